#include "DataMigration.SQLiteToSQLiteDb.h"

#include "OdbcToSQLiteDb.h"

#include "Data.QuoteTools.h"
#include "DataMigration.SQLiteScriptToSQLite.h"
#include "DataMigration.SQLiteToSQLiteScript.h"
#include "SQLite3.Database.h"
#include "SQLite3.ReadLocks.h"
#include "System.ScopeGuard.h"
#include "SQLite3.SQLClasses.Tools.h"
#include "SysUtils.h"
#include "SQLite3.DDLCache.h"
#include "SQLite3.Metadata.Items.h"
#include "SQLite3.SQLGen.h"
#include "SQLite3.TinyParser.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <list>

TSQLiteToSQLiteDb::TSQLiteToSQLiteDb(QObject* parent) : TSQLiteToSQLite(parent) {}

TSQLiteToSQLiteDb::~TSQLiteToSQLiteDb() { FinishInserts(); }

const QMetaObject* TSQLiteToSQLiteDb::DestClass() const { return &TDLSQLiteDatabase::staticMetaObject; }

TDLSQLiteDatabase* TSQLiteToSQLiteDb::DestDatabase() const {
  auto* database = qobject_cast<TDLSQLiteDatabase*>(Dest());
  Assert(database != nullptr, QStringLiteral("Invalid class typecast"));
  return database;
}

void TSQLiteToSQLiteDb::Execute() {
  const bool settled = SortObjectOptions();
  FAborted = false;
  TDLSQLiteDatabase* dest = DestDatabase();
  // Another program's lock on either file, when someone can stop the run (the wizard's Cancel): the
  // wait goes in slices for as long as that connection's busy timeout says, the window gets its turn
  // between them, and a stop ends it as at any other check. Otherwise the engine waits as usual.
  std::list<TStoppableBusyWait> waits;
  QList<TDLSQLiteDatabase*> heardOn;
  const TProgressEvent heard(this, &TSQLiteToSQLiteDb::LockWaitProgress);
  auto unheard = ScopeExit([&] {
    for (TDLSQLiteDatabase* connection : std::as_const(heardOn))
      connection->OnProgress().Remove(heard);
  });
  if (!OnCheckAbort.IsEmpty())
    for (TDLSQLiteDatabase* connection : {dest, SourceDatabase()})
      if (connection && !heardOn.contains(connection)) {
        connection->OnProgress().Add(heard);
        heardOn.append(connection);
        waits.emplace_back(connection);
      }
  RunSQLiteDestination(dest, Options()->UseTransaction, Options()->HideExceptions, FAborted,
                       [this, settled] { TransferObjects(settled); });
}

void TSQLiteToSQLiteDb::LockWaitProgress(QObject* Sender, bool& Continue) {
  // The engine's progress inside a statement is no turn for the window: only a wait for a lock is.
  auto* database = qobject_cast<TDLSQLiteDatabase*>(Sender);
  if (!database || !TStoppableBusyWait::Waiting(database))
    return;
  QCoreApplication::processEvents();
  DoCheckAbort(FAborted);
  if (FAborted)
    Continue = false;
}

void TSQLiteToSQLiteDb::ExecuteSQL(const QString& SQL) { SQLiteDestination::ExecuteSQL(DestDatabase(), SQL); }

void TSQLiteToSQLiteDb::InsertRecord(const TSourceRow& Row, const TQualifiedName& Table, const QStringList& Columns) {
  TDLSQLiteDatabase* dest = DestDatabase();
  TSQLite3Driver* driver = dest->GetSQLite3Driver();
  if (!FInsert || FInsertTable != Table || FInsertColumns != Columns) {
    FinishInserts();
    QStringList marks;
    for (int i = 0; i < Columns.size(); ++i)
      marks.append(QStringLiteral("?"));
    FInsertSQL = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                     .arg(Table.Quoted(), JoinRawIdentifierList(Columns, true), marks.join(QStringLiteral(", ")));
    FInsert = PrepareEngineStatement(dest, FInsertSQL);
    FInsertTable = Table;
    FInsertColumns = Columns;
  }
  for (int i = 0; i < Row.ColumnCount; ++i) {
    const int rc = driver->sqlite3_bind_value(FInsert, i + 1, Row.Value(i));
    if (rc != SQLITE_OK)
      dest->CheckError(rc, FInsertSQL);
  }
  // No row goes in once the engine ended the run's transaction: it would be saved on its own.
  dest->CheckTransactionHeld();
  const int rc = driver->sqlite3_step(FInsert);
  const int resetRc = driver->sqlite3_reset(FInsert);
  if (rc != SQLITE_DONE)
    dest->CheckError(resetRc != SQLITE_OK ? resetRc : rc, FInsertSQL);
}

void TSQLiteToSQLiteDb::FinishInserts() {
  // A connection closed meanwhile kept the engine's connection for the statements still open: the
  // finalize frees both.
  FInsert.Finalize();
}

bool TSQLiteToSQLiteDb::DestTriggerExists(const TQualifiedName& Trigger) {
  const QString sql = QStringLiteral("SELECT count(*) FROM %1 WHERE type = 'trigger' AND name = %2")
                          .arg(QuoteRawQualifiedName(Trigger.SchemaOrMain(), QStringLiteral("sqlite_master")),
                               sqlwriting::StringLiteral(Trigger.Name));
  return DestDatabase()->GetStringValue(sql).toLongLong() > 0;
}

bool TSQLiteToSQLiteDb::DestHasSchema(const QString& Schema) {
  const QString sql = QStringLiteral("SELECT count(*) FROM pragma_database_list WHERE name = %1 COLLATE NOCASE")
                          .arg(sqlwriting::StringLiteral(Schema));
  return DestDatabase()->GetStringValue(sql).toLongLong() > 0;
}

namespace {

// The names a trigger's text uses as tables or views: after INTO, UPDATE [OR ...], FROM and JOIN,
// and the later members of a FROM list.
QStringList TriggerTableNames(const QString& SQL) {
  struct TWord {
    TTokenType Kind;
    bool Ident;
    QString Text;
  };
  std::vector<TWord> words;
  ScanTokens(QStringView(SQL), [&](const TTokenSpan& Token) {
    words.push_back({Token.Kind, Token.IsIdent, SQL.mid(Token.Start, Token.Size)});
  });
  QStringList names;
  bool expect = false;   // the next word is a table's name
  bool fromList = false; // a comma starts another member of a FROM list
  for (size_t i = 0; i < words.size(); ++i) {
    const TWord& word = words[i];
    const bool keyword = word.Kind == ttUnknown && !word.Ident;
    if (word.Kind == ttComma) {
      expect = fromList;
      continue;
    }
    if (word.Kind != ttUnknown) {
      expect = false;
      if (word.Kind != ttDot)
        fromList = fromList && word.Kind != ttSemicolon && word.Kind != ttCloseParen;
      continue;
    }
    const bool distinct = i > 0 && words[i - 1].Kind == ttUnknown && SameWord(words[i - 1].Text, "DISTINCT");
    if (keyword && (SameWord(word.Text, "INTO") || SameWord(word.Text, "UPDATE") || SameWord(word.Text, "JOIN") ||
                    (SameWord(word.Text, "FROM") && !distinct))) {
      expect = true;
      fromList = SameWord(word.Text, "FROM") || SameWord(word.Text, "JOIN");
      continue;
    }
    if (expect && keyword && (SameWord(word.Text, "OR") || SameWord(word.Text, "OF") || SameWord(word.Text, "ON"))) {
      // UPDATE OR REPLACE t: the conflict word follows; a trigger's UPDATE OF names columns, its
      // UPDATE ON the trigger's own table.
      if (SameWord(word.Text, "OR"))
        ++i;
      else
        expect = false;
      continue;
    }
    if (!expect) {
      if (keyword && !fromList)
        continue;
      // Inside a FROM list a word after a name is an alias or ends the list.
      if (keyword && (SameWord(word.Text, "WHERE") || SameWord(word.Text, "GROUP") || SameWord(word.Text, "ORDER") ||
                      SameWord(word.Text, "LIMIT") || SameWord(word.Text, "ON") || SameWord(word.Text, "USING") ||
                      SameWord(word.Text, "SET") || SameWord(word.Text, "WINDOW") || SameWord(word.Text, "END")))
        fromList = false;
      continue;
    }
    expect = false;
    // A qualified name: the part after the dot is the table's.
    size_t last = i;
    while (last + 2 < words.size() && words[last + 1].Kind == ttDot && words[last + 2].Kind == ttUnknown)
      last += 2;
    names.append(UnquoteIdentifier(words[last].Text));
    i = last;
  }
  return names;
}

// Whether Dest holds a table or view of that name in the schema where the copy will put it.
bool DestHasObject(TDLSQLiteDatabase* Dest, const QString& Schema, const QString& Name) {
  QString schema = QStringLiteral("main");
  if (!Schema.isEmpty() && Schema.compare(QLatin1String("main"), Qt::CaseInsensitive) != 0) {
    const QString has = Dest->GetStringValue(
        QStringLiteral("SELECT count(*) FROM pragma_database_list WHERE name = %1 COLLATE NOCASE")
            .arg(sqlwriting::StringLiteral(Schema)));
    if (has.toLongLong() > 0)
      schema = Schema;
  }
  const QString sql =
      QStringLiteral("SELECT count(*) FROM %1 WHERE type IN ('table', 'view') AND name = %2 COLLATE NOCASE")
          .arg(QuoteRawQualifiedName(schema, QStringLiteral("sqlite_master")), sqlwriting::StringLiteral(Name));
  return Dest->GetStringValue(sql).toLongLong() > 0;
}

QString ItemName(QObject* Item) {
  auto* item = qobject_cast<TMetadataBaseItem*>(Item);
  return item ? item->Name() : QString();
}

// What a copy of Item into Dest would break, beside Items that travel with it. Each trigger and each
// foreign key is reported once, with the first name it lacks.
void MissingReferencesOf(TDLSQLiteDatabase* Dest, QObject* Item, const QSet<QString>& Copied,
                         QHash<QString, bool>& Known, QList<TMissingReference>& Result) {
  const TQualifiedName owner = ItemQualifiedName(ItemName(Item));
  const auto lacks = [&](const QString& Name) {
    const QString key = AsciiLower(Name);
    if (Copied.contains(key))
      return false;
    auto found = Known.find(key);
    if (found == Known.end())
      found = Known.insert(key, !DestHasObject(Dest, owner.Schema, Name));
    return found.value();
  };
  const auto triggers = [&](auto* List, auto&& SQLOf) {
    for (int i = 0; i < List->Count(); ++i) {
      auto* trigger = List->Items(i);
      for (const QString& name : TriggerTableNames(SQLOf(trigger)))
        if (lacks(name)) {
          Result.append(
              TMissingReference{owner.Name, QStringLiteral("trigger"), ItemQualifiedName(trigger->TriggerName()).Name, name});
          break;
        }
    }
  };
  if (auto* table = qobject_cast<TSQLiteTableInfo*>(Item)) {
    for (int i = 0; i < table->ForeignKeys()->Count(); ++i) {
      const TSQLiteForeignKeyInfo* key = table->ForeignKeys()->Items(i);
      const QString parent = UnquoteIdentifier(key->ParentTableName());
      if (lacks(parent))
        Result.append(
            TMissingReference{owner.Name, QStringLiteral("foreign key"), key->ChildKey().join(QStringLiteral(", ")), parent});
    }
    triggers(table->Triggers(), [&](const TBaseTriggerInfo* Trigger) {
      const auto* trigger = qobject_cast<const TSQLiteTriggerInfo*>(Trigger);
      return trigger ? GetTableTriggerSQL(table, trigger) : QString();
    });
  } else if (auto* view = qobject_cast<TSQLiteViewInfo*>(Item)) {
    triggers(view->Triggers(), [&](const TSQLiteTriggerInfo* Trigger) { return GetViewTriggerSQL(view, Trigger); });
  }
}

QSet<QString> CopiedNames(const QList<QObject*>& Items) {
  QSet<QString> names;
  for (QObject* item : Items)
    names.insert(AsciiLower(ItemQualifiedName(ItemName(item)).Name));
  return names;
}

} // namespace

QList<TMissingReference> FindMissingReferences(TDLSQLiteDatabase* Dest, const QList<QObject*>& Items) {
  QList<TMissingReference> result;
  const QSet<QString> copied = CopiedNames(Items);
  QHash<QString, bool> known;
  for (QObject* item : Items)
    MissingReferencesOf(Dest, item, copied, known, result);
  return result;
}

QStringList ContentlessTables(const QList<QObject*>& Items) {
  QStringList names;
  for (QObject* item : Items)
    if (auto* table = qobject_cast<TSQLiteVirtualTableInfo*>(item); table && IsContentlessFullText(table))
      names.append(ItemQualifiedName(table->TableName()).Name);
  return names;
}

void CopySchemaObjects(TDLSQLiteMetadata* Source, TDLSQLiteDatabase* Dest, const QList<QObject*>& Items,
                       bool KeepMissingReferences) {
  TSQLiteToSQLiteDb service;
  service.InitGlobalOptions();
  TSQLiteToSQLiteOptions* options = service.Options();
  options->EmptyDestination = false;
  options->DropDestination = false;
  options->IncludeDBProperties = false;
  options->UseTransaction = true;
  options->PreserveRowID = true;
  service.SetDestDatabase(Dest);
  service.SetSourceMetadata(Source);
  for (QObject* item : Items) {
    auto option = std::make_unique<TObjectOption>();
    option->SetSource(item);
    options->ObjectOptions()->Add(option.release());
  }
  if (!KeepMissingReferences) {
    // The copies lose what names an object left behind; the source's items stay as they are.
    const QSet<QString> copied = CopiedNames(Items);
    QHash<QString, bool> known;
    for (int i = 0; i < options->ObjectOptions()->Count(); ++i) {
      QObject* dest = options->ObjectOptions()->Items(i)->Dest();
      QList<TMissingReference> missing;
      MissingReferencesOf(Dest, dest, copied, known, missing);
      for (const TMissingReference& reference : missing) {
        if (auto* table = qobject_cast<TSQLiteTableInfo*>(dest)) {
          if (reference.Kind == QLatin1String("foreign key")) {
            for (int k = table->ForeignKeys()->Count() - 1; k >= 0; --k)
              if (table->ForeignKeys()->Items(k)->ChildKey().join(QStringLiteral(", ")) == reference.Name &&
                  UnquoteIdentifier(table->ForeignKeys()->Items(k)->ParentTableName()) == reference.Missing)
                table->ForeignKeys()->Delete(k);
            continue;
          }
          for (int t = table->Triggers()->Count() - 1; t >= 0; --t)
            if (ItemQualifiedName(table->Triggers()->Items(t)->TriggerName()).Name == reference.Name)
              table->Triggers()->Delete(t);
        } else if (auto* view = qobject_cast<TSQLiteViewInfo*>(dest)) {
          for (int t = view->Triggers()->Count() - 1; t >= 0; --t)
            if (ItemQualifiedName(view->Triggers()->Items(t)->TriggerName()).Name == reference.Name)
              view->Triggers()->Delete(t);
        }
      }
    }
  }
  service.Execute();
}

void DataMigrationModuleStart() {
  static bool started = false;
  if (started)
    return;
  started = true;
  RegisterDataMigrationService(&TSQLiteToSQLiteDb::staticMetaObject);
  RegisterDataMigrationService(&TSQLiteToSQLiteScript::staticMetaObject);
  RegisterDataMigrationService(&TSQLiteScriptToSQLite::staticMetaObject);
  RegisterDataMigrationService(&TBaseDatabaseToSQLite::staticMetaObject);
}
