#include "SchemaObjects.h"

#include "SQLite3.DDLCache.h"
#include "Data.QuoteTools.h"
#include "Grid.StoppableWrite.h"
#include "SQLite3.Database.h"
#include "SQLite3.Metadata.Items.h"
#include "SQLite3.SQLGen.h"
#include "SysUtils.h"
#include "System.AfterCommit.h"
#include "System.ScopeGuard.h"

#include <QHash>
#include <QSet>

namespace {

// Names as the engine compares them: A to Z without letter case, everything else exactly.
QString Folded(const QString& Text) {
  QString result = Text;
  for (QChar& c : result)
    if (c >= u'A' && c <= u'Z')
      c = QChar(c.unicode() + 32);
  return result;
}

QString KeyOf(const QString& Schema, const QString& Name) {
  return Folded(SchemaOrMain(Schema)) + QChar(0) + Folded(Name);
}

// An item's name as a value: the model holds it as SQL text quoted where needed, read here once.
TQualifiedName NameOf(const QString& ItemName) { return TQualifiedName::Parse(ItemName); }

// Always with the schema: an unqualified name finds a temporary object of that name first.
TQualifiedName WithSchema(const TQualifiedName& Name) { return TQualifiedName(Name.SchemaOrMain(), Name.Name); }

} // namespace

// ---- The drop order --------------------------------------------------------------------------------

TDropList::TDropList(const QList<QObject*>& Items) {
  QHash<QString, int> tables;
  QSet<QString> seen;
  // The foreign keys of each table entry, as the parents' keys; resolved once every table is known.
  std::vector<QStringList> parentKeys;
  for (QObject* item : Items) {
    TEntry entry;
    QStringList parents;
    if (auto* table = qobject_cast<TSQLiteTableInfo*>(item)) {
      entry.Kind = dkTable;
      entry.Name = NameOf(table->TableName());
      // A foreign key's parent is a table of the child's own schema.
      for (int i = 0; i < table->ForeignKeys()->Count(); ++i)
        parents.append(KeyOf(entry.Name.Schema, UnquoteIdentifier(table->ForeignKeys()->Items(i)->ParentTableName())));
    } else if (auto* view = qobject_cast<TSQLiteViewInfo*>(item)) {
      entry.Kind = dkView;
      entry.Name = NameOf(view->ViewName());
    } else if (auto* virtualTable = qobject_cast<TSQLiteVirtualTableInfo*>(item)) {
      entry.Kind = dkVirtualTable;
      entry.Name = NameOf(virtualTable->TableName());
    } else {
      continue;
    }
    const QString key = KeyOf(entry.Name.Schema, entry.Name.Name);
    if (entry.Name.IsEmpty() || seen.contains(key))
      continue;
    seen.insert(key);
    if (entry.Kind == dkTable)
      tables.insert(key, static_cast<int>(FEntries.size()));
    FEntries.push_back(std::move(entry));
    parentKeys.push_back(std::move(parents));
  }
  for (int child = 0; child < static_cast<int>(FEntries.size()); ++child)
    for (const QString& key : parentKeys[child]) {
      const int parent = tables.value(key, -1);
      // A table that references itself waits for nobody.
      if (parent < 0 || parent == child)
        continue;
      FEntries[child].Parents.append(parent);
      ++FEntries[parent].ReferencedBy;
    }
}

QStringList TDropList::DropStatements() {
  QStringList statements;
  statements.reserve(static_cast<int>(FEntries.size()));
  const int count = static_cast<int>(FEntries.size());
  for (const TKind kind : {dkView, dkVirtualTable})
    for (int i = count - 1; i >= 0; --i)
      if (FEntries[i].Kind == kind) {
        const TQualifiedName& name = FEntries[i].Name;
        statements.append(kind == dkView ? GetDropViewSQL(name.SchemaOrMain(), name.Name)
                                         : GetDropTableSQL(name.SchemaOrMain(), name.Name));
      }
  // Tables no other table references go first; dropping one frees its parents in turn.
  std::vector<int> ready;
  for (int i = count - 1; i >= 0; --i)
    if (FEntries[i].Kind == dkTable && !IsReferencedByOtherTable(i))
      ready.push_back(i);
  int dropped = 0;
  for (std::size_t next = 0; next < ready.size(); ++next) {
    const TEntry& entry = FEntries[ready[next]];
    statements.append(GetDropTableSQL(entry.Name.SchemaOrMain(), entry.Name.Name));
    ++dropped;
    for (int parent : entry.Parents)
      if (--FEntries[parent].ReferencedBy == 0)
        ready.push_back(parent);
  }
  int tables = 0;
  for (const TEntry& entry : FEntries)
    tables += entry.Kind == dkTable ? 1 : 0;
  if (dropped < tables)
    throw Exception(QStringLiteral("Could not delete all the selected objects."));
  return statements;
}

// ---- Running statements ----------------------------------------------------------------------------

void ExecuteSingleStatement(TDLSQLiteDatabase* Database, const QString& SQL) {
  if (Database->CreateSQLHandle(SQL)->Count() != 1)
    throw Exception(QStringLiteral("Not a single statement: %1").arg(SQL));
  Database->Execute(SQL);
}

void RunInSavepoint(TDLSQLiteDatabase* Database, const QString& Name, const std::function<void()>& Work,
                    TGuardLock Lock) {
  Database->DisableChangeNotifications();
  auto notify = ScopeExit([Database] { Database->EnableChangeNotifications(); });
  const TStoppableWrite write(Database);
  TSavepointGuard savepoint(Database, QuoteRawIdentifier(Name), Lock);
  try {
    Work();
    savepoint.Release();
  } catch (...) {
    savepoint.Fail();
    throw;
  }
  // Committed: the views that follow the database read it again, and their failure is theirs.
  notify.Dismiss();
  RefreshAfterCommit([Database] { Database->EnableChangeNotifications(); });
}

// ---- The commands' work ----------------------------------------------------------------------------

namespace {

QStringList SchemasOf(const QList<TQualifiedName>& Names) {
  QStringList schemas;
  for (const TQualifiedName& name : Names)
    schemas.append(name.SchemaOrMain());
  return schemas;
}

// "t", or "the selected tables" (What) for more than one.
QString NamedOrSelected(const QList<TQualifiedName>& Names, const QString& What) {
  return Names.size() == 1 ? Names.front().QuotedIfNeeded() : What;
}

} // namespace

void DeleteSchemaObjects(TDLSQLiteDatabase* Database, TDropList& Objects) {
  // The order first: tables that reference each other stop the command before anything is dropped.
  const QStringList statements = Objects.DropStatements();
  QList<TQualifiedName> names;
  for (const TDropList::TEntry& entry : Objects.Entries())
    names.append(entry.Name);
  try {
    RunInSavepoint(
        Database, QStringLiteral("quenlor_delete_objects"),
        [&] {
          for (const QString& sql : statements)
            ExecuteSingleStatement(Database, sql);
        },
        GuardLockFor(SchemasOf(names)));
  } catch (...) {
    RaiseCouldNot(QStringLiteral("delete ") + NamedOrSelected(names, QStringLiteral("the selected objects")), true);
  }
}

void EmptySchemaTables(TDLSQLiteDatabase* Database, const QList<TQualifiedName>& Tables) {
  try {
    RunInSavepoint(
        Database, QStringLiteral("quenlor_empty_tables"),
        [&] {
          for (const TQualifiedName& table : Tables)
            ExecuteSingleStatement(Database, GetDeleteSQL(table.SchemaOrMain(), table.Name));
        },
        GuardLockFor(SchemasOf(Tables)));
  } catch (...) {
    RaiseCouldNot(QStringLiteral("empty ") + NamedOrSelected(Tables, QStringLiteral("the selected tables")), true);
  }
}

void ReindexSchemaTables(TDLSQLiteDatabase* Database, const QList<TQualifiedName>& Tables) {
  try {
    RunInSavepoint(
        Database, QStringLiteral("quenlor_reindex_tables"),
        [&] {
          for (const TQualifiedName& table : Tables)
            ExecuteSingleStatement(Database, QStringLiteral("REINDEX ") + WithSchema(table).Quoted());
        },
        GuardLockFor(SchemasOf(Tables)));
  } catch (...) {
    RaiseCouldNot(QStringLiteral("reindex ") + NamedOrSelected(Tables, QStringLiteral("the selected tables")), true);
  }
}

QString FreeTemporaryTableName(TDLSQLiteDatabase* Database, const QString& Schema) {
  const std::shared_ptr<TDDLInternalCache> snapshot = Database->Snapshot().SchemaSnapshot();
  const TDatabaseDDL* rows = snapshot->FindSchema(SchemaOrMain(Schema));
  for (int i = 0;; ++i) {
    const QString name = QStringLiteral("_quenlor_temp_table_%1").arg(i);
    if (!rows || !rows->FindObject(name))
      return name;
  }
}

TQualifiedName RenameSchemaTable(TDLSQLiteDatabase* Database, const TQualifiedName& Table, const QString& NewName) {
  const TQualifiedName renamed(Table.Schema, NewName);
  if (NewName == Table.Name)
    return renamed;
  const auto rename = [Database](const TQualifiedName& From, const QString& To) {
    ExecuteSingleStatement(Database, GetRenameTableSQL(WithSchema(From).Quoted(), QuoteRawIdentifier(To)));
  };
  try {
    RunInSavepoint(
        Database, QStringLiteral("quenlor_rename_table"),
        [&] {
          if (Folded(NewName) != Folded(Table.Name)) {
            rename(Table, NewName);
            return;
          }
          // The engine takes names without letter case: a rename to the same name in other letters
          // goes through a name of its own.
          const QString temporary = FreeTemporaryTableName(Database, Table.SchemaOrMain());
          rename(Table, temporary);
          rename(TQualifiedName(Table.Schema, temporary), NewName);
        },
        GuardLockFor({Table.SchemaOrMain()}));
  } catch (...) {
    RaiseCouldNot(QStringLiteral("rename ") + Table.QuotedIfNeeded(), true);
  }
  return renamed;
}
