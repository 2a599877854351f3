// The connection's schema snapshot and the facts of a table. The snapshot holds every schema table as
// read at its schema_version; a table's facts come from its stored CREATE text and those of its
// indexes, worked out once per snapshot and kept in its row. Where the texts cannot tell exactly (the
// columns of a view or a virtual table, a text the grammar does not read, constraints whose order
// decides which automatic index is which), the engine's pragmas are asked instead, once per snapshot
// too.

#include "SQLite3.SchemaSnapshot.h"

#include "SQLite3.Database.h"

#include "Data.QuoteTools.h"
#include "SQLite3.SchemaReader.Private.h"
#include "SQLite3.Parser.h"
#include "SQLite3.ParserTools.h"
#include "SQLite3.SQLClasses.Schema.h"
#include "SQLite3.SQLClasses.Table.h"
#include "SysUtils.h"

#include <algorithm>
#include <vector>

using namespace SQLiteSchemaDetail;

namespace {

const QString cTable = QStringLiteral("table");
const QString cView = QStringLiteral("view");
const QString cIndex = QStringLiteral("index");
const QString cTrigger = QStringLiteral("trigger");

// More tables than this changed by one script: the schema is read whole.
constexpr qsizetype cMaxEditedTables = 32;

// The columns of index_list and index_info rows.
enum { ilName = 1, ilUnique = 2 };
enum { iiName = 2 };

QStringList RowIDsBeside(const QStringList& Columns) {
  QStringList rowIDs;
  for (const char* alias : {"rowid", "_rowid_", "oid"})
    if (!Columns.contains(QLatin1String(alias), Qt::CaseInsensitive))
      rowIDs.append(QLatin1String(alias));
  return rowIDs;
}

bool IsRowIDName(const QString& Name) {
  for (const char* alias : {"rowid", "_rowid_", "oid"})
    if (SameName(Name, QLatin1String(alias)))
      return true;
  return false;
}

// The automatic index the key of a table gets when it is not the row id: the first the table makes.
bool IsAutoIndexOf(const QString& IndexName, const QString& TableName) {
  return SameName(IndexName, QStringLiteral("sqlite_autoindex_") + TableName + QStringLiteral("_1"));
}

bool IsReplace(const QString& ConflictClause) {
  return ConflictClause.contains(QLatin1String("REPLACE"), Qt::CaseInsensitive);
}

// The definitions as the engine lists a table's indexes: the key of a row-id alias column first (no
// index of its own), then index_list's entries; the key's automatic index is marked primary.
void AddIndexDef(TTableFacts& Facts, const QString& Name, TIndexOptions Options, const QStringList& Columns) {
  Facts.Indexes.append({Name, Options, Columns.join(QLatin1Char(';'))});
  Facts.IndexColumns.append(Columns);
}

// Fills Facts from the stored texts of a table and its indexes, as the engine reads them when it
// loads the schema. False when the texts cannot tell everything exactly; the engine is asked then.
bool FactsFromText(const TDDLItem& Row, TTableFacts& Facts) {
  const std::unique_ptr<TSQLStmt> parsed = TryParseStatement(Row.SQL);
  const auto* table = dynamic_cast<const TCreateTableStmt*>(parsed.get());
  if (!table || table->AsSelectStmt())
    return false;
  Facts.WithoutRowID = table->WithoutRowid();
  Facts.Strict = table->Strict();

  struct TColumn {
    QString Name;
    QString Collation;
    // Declared exactly INTEGER: the type a row-id alias needs.
    bool Integer = false;
  };
  std::vector<TColumn> columns;
  QHash<QString, int> byName;
  for (int i = 0; i < table->ColumnDefs().Count(); ++i) {
    const TColumnDef* def = table->ColumnDefs().Items(i);
    const QString name = UnquoteIdentifier(def->ColumnName());
    if (name.isEmpty() || byName.contains(NameKey(name)))
      return false;
    byName.insert(NameKey(name), i);
    const QStringList& words = def->TypeName().Names();
    TColumn column;
    column.Name = name;
    column.Collation =
        def->CollateValue().isEmpty() ? QStringLiteral("BINARY") : UnquoteIdentifier(def->CollateValue());
    column.Integer = words.size() == 1 && SameName(UnquoteIdentifier(words.first()), QStringLiteral("INTEGER")) &&
                     def->TypeName().Size().isEmpty() && def->TypeName().Scale().isEmpty();
    columns.push_back(column);
    Facts.SelectColumns.append(name);
    if (def->GeneratedExpr().isEmpty())
      Facts.Columns.append(name);
  }
  const auto columnOf = [&](const QString& Text) { return byName.value(NameKey(UnquoteIdentifier(Text)), -1); };

  // The key, on a column or as a table constraint (never both: the engine refuses that).
  std::vector<int> key;
  QStringList keyCollations;
  bool keyDescending = false;
  for (int i = 0; i < table->ColumnDefs().Count(); ++i) {
    const TColumnDef* def = table->ColumnDefs().Items(i);
    if (!def->PrimaryKey())
      continue;
    if (!key.empty() || IsReplace(def->PrimaryKeyConflictClause()))
      return false;
    key.push_back(i);
    keyCollations.append(columns[std::size_t(i)].Collation);
    keyDescending = def->PrimaryKeyOrderDir().compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0;
  }
  const TIndexColumnList& keyTerms = table->PrimaryKeyColumns();
  if (!keyTerms.IsEmpty()) {
    if (!key.empty() || IsReplace(table->PrimaryKeyConflictClause()))
      return false;
    for (int k = 0; k < keyTerms.Count(); ++k) {
      const TIndexColumn* term = keyTerms.Items(k);
      const int at = term->ColumnName().isEmpty() ? -1 : columnOf(term->ColumnName());
      if (at < 0 || std::find(key.begin(), key.end(), at) != key.end())
        return false;
      key.push_back(at);
      keyCollations.append(term->Collation().isEmpty() ? columns[std::size_t(at)].Collation
                                                       : UnquoteIdentifier(term->Collation()));
    }
    keyDescending =
        keyTerms.Count() == 1 && keyTerms.Items(0)->OrderDir().compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0;
  }
  QStringList keyColumns;
  for (const int at : key)
    keyColumns.append(columns[std::size_t(at)].Name);
  Facts.PrimaryKey = keyColumns;
  // The key as table_info shows it: one column declared INTEGER. The engine makes such a column the
  // row id's alias (no index of its own) unless it is descending; a WITHOUT ROWID table makes its
  // key index for it only when the table ends, after every other automatic index.
  const bool integerKey = key.size() == 1 && columns[std::size_t(key.front())].Integer;
  const bool aliasKey = integerKey && !keyDescending;
  Facts.RowIDs = Facts.WithoutRowID ? QStringList() : RowIDsBeside(Facts.SelectColumns);
  if (aliasKey && !Facts.WithoutRowID)
    Facts.RowIDAlias = keyColumns.front();

  // The automatic indexes in the order the engine makes them: the column constraints column by
  // column, then the table constraints; one on the columns and collations of an earlier one is not
  // made. Where the texts lose the order (PRIMARY KEY and UNIQUE on one column, or both as table
  // constraints) or REPLACE reorders the indexes, the engine is asked.
  struct TAutoIndex {
    QStringList Columns;
    QStringList Collations;
  };
  std::vector<TAutoIndex> autos;
  // Answers the position of the index made, or of the earlier one that stands for it.
  const auto addAuto = [&](const QStringList& Columns, const QStringList& Collations) {
    for (std::size_t at = 0; at < autos.size(); ++at) {
      const TAutoIndex& made = autos[at];
      bool same = made.Columns.size() == Columns.size();
      for (qsizetype k = 0; same && k < Columns.size(); ++k)
        same = SameName(made.Columns.at(k), Columns.at(k)) &&
               made.Collations.at(k).compare(Collations.at(k), Qt::CaseInsensitive) == 0;
      if (same)
        return int(at);
    }
    autos.push_back({Columns, Collations});
    return int(autos.size()) - 1;
  };
  bool keyAtEnd = false;
  // The key's own index; a WITHOUT ROWID table is stored in it and lists no row for it.
  int keyIndex = -1;
  const auto addKey = [&] {
    if (aliasKey)
      keyAtEnd = Facts.WithoutRowID;
    else
      keyIndex = addAuto(keyColumns, keyCollations);
  };
  for (int i = 0; i < table->ColumnDefs().Count(); ++i) {
    const TColumnDef* def = table->ColumnDefs().Items(i);
    if ((def->PrimaryKey() && def->Unique()) || (def->Unique() && IsReplace(def->UniqueConflictClause())))
      return false;
    if (def->PrimaryKey())
      addKey();
    if (def->Unique())
      addAuto({columns[std::size_t(i)].Name}, {columns[std::size_t(i)].Collation});
  }
  if (!keyTerms.IsEmpty() && table->UniqueConstraints().Count() > 0)
    return false;
  if (!keyTerms.IsEmpty())
    addKey();
  for (int u = 0; u < table->UniqueConstraints().Count(); ++u) {
    const TUniqueTableConstraint* unique = table->UniqueConstraints().Items(u);
    if (IsReplace(unique->ConflictClause()))
      return false;
    QStringList names, collations;
    for (int k = 0; k < unique->Columns().Count(); ++k) {
      const TIndexColumn* term = unique->Columns().Items(k);
      const int at = term->ColumnName().isEmpty() ? -1 : columnOf(term->ColumnName());
      if (at < 0)
        return false;
      names.append(columns[std::size_t(at)].Name);
      collations.append(term->Collation().isEmpty() ? columns[std::size_t(at)].Collation
                                                    : UnquoteIdentifier(term->Collation()));
    }
    addAuto(names, collations);
  }
  if (keyAtEnd)
    keyIndex = addAuto(keyColumns, keyCollations);

  // The automatic index rows carry their numbers: they must be exactly the indexes made (but the
  // key's of a WITHOUT ROWID table).
  QList<const TDDLItem*> created;
  const QString prefix = QStringLiteral("sqlite_autoindex_") + Row.RawName + u'_';
  std::vector<QString> automatic(autos.size());
  std::vector<bool> listed(autos.size(), false);
  if (Facts.WithoutRowID && keyIndex >= 0) {
    automatic[std::size_t(keyIndex)] = prefix + QString::number(keyIndex + 1);
    listed[std::size_t(keyIndex)] = true;
  }
  for (const TDDLItem* index : Row.Indexes) {
    if (!index->SQL.isEmpty()) {
      created.append(index);
      continue;
    }
    bool number = false;
    const int at = index->RawName.size() > prefix.size() && SameName(index->RawName.left(prefix.size()), prefix)
                       ? index->RawName.mid(prefix.size()).toInt(&number) - 1
                       : -1;
    if (!number || at < 0 || at >= int(automatic.size()) || listed[std::size_t(at)])
      return false;
    automatic[std::size_t(at)] = index->RawName;
    listed[std::size_t(at)] = true;
  }
  if (std::find(listed.begin(), listed.end(), false) != listed.end())
    return false;

  // index_list's order: the engine puts each index it loads in front of those before it, and loads
  // the table (with its automatic indexes) before the indexes made on it later.
  if (integerKey)
    AddIndexDef(Facts, QString(), TIndexOptions(ixPrimary | ixUnique), keyColumns);
  const auto keyFlag = [&](const QString& Name) {
    return !key.empty() && !integerKey && IsAutoIndexOf(Name, Row.RawName) ? TIndexOptions(ixPrimary) : TIndexOptions();
  };
  for (qsizetype i = created.size() - 1; i >= 0; --i) {
    const TDDLItem* index = created.at(i);
    const std::unique_ptr<TSQLStmt> parsedIndex = TryParseStatement(index->SQL);
    const auto* statement = dynamic_cast<const TCreateIndexStmt*>(parsedIndex.get());
    if (!statement)
      return false;
    QStringList names;
    for (int k = 0; k < statement->Columns().Count(); ++k) {
      const TIndexColumn* term = statement->Columns().Items(k);
      if (term->ColumnName().isEmpty()) {
        // A quoted text stands for a column of that name when there is one: the engine decides.
        if (term->ExprText().trimmed().startsWith(u'\''))
          return false;
        names.append(QString());
        continue;
      }
      const int at = columnOf(term->ColumnName());
      if (at >= 0)
        names.append(columns[std::size_t(at)].Name);
      else if (IsRowIDName(UnquoteIdentifier(term->ColumnName())) && !Facts.WithoutRowID)
        names.append(aliasKey ? keyColumns.first() : QString());
      else
        return false;
    }
    AddIndexDef(Facts, index->RawName,
                (statement->Unique() ? TIndexOptions(ixUnique) : TIndexOptions()) | keyFlag(index->RawName), names);
  }
  for (qsizetype n = qsizetype(autos.size()) - 1; n >= 0; --n) {
    const QString& name = automatic[std::size_t(n)];
    AddIndexDef(Facts, name, TIndexOptions(ixUnique) | keyFlag(name), autos[std::size_t(n)].Columns);
  }
  return true;
}

} // namespace

// ---- The snapshot ----------------------------------------------------------------------------------

QStringList TSQLiteSchemaSnapshot::SnapshotSchemaNames() {
  // The engine makes temp with the first temporary object of any kind; not every such statement
  // refreshes the list.
  const bool listed = std::any_of(FDatabase.FDatabaseNames.cbegin(), FDatabase.FDatabaseNames.cend(),
                                  [](const QString& name) { return SameName(name, QStringLiteral("temp")); });
  if (!listed && FDatabase.FSQLite3Driver->sqlite3_db_readonly && FDatabase.FSQLite3Driver->sqlite3_db_readonly(FDatabase.FDB, "temp") >= 0)
    FDatabase.RefreshDatabaseList();
  return FDatabase.FDatabaseNames;
}

std::shared_ptr<TDDLInternalCache> TSQLiteSchemaSnapshot::SchemaSnapshot(const TSnapshotProgress& Progress) {
  FDatabase.CheckConnected();
  if (FDatabase.FSchemaSnapshot && FSchemaAnswersDepth > 0 && FSnapshotCheckedSerial == FDatabase.FStatementSerial)
    return FDatabase.FSchemaSnapshot;
  return CheckSchemaSnapshot(Progress);
}

std::shared_ptr<TDDLInternalCache> TSQLiteSchemaSnapshot::CheckSchemaSnapshot(const TSnapshotProgress& Progress) {
  const QStringList names = SnapshotSchemaNames();
  // The versions before the rows: a change committed in between is read again next time, never
  // missed.
  // Inside a transaction that has read nothing yet, the versions last read stand: the check does
  // not begin the transaction's read (the rows are read only when the snapshot is behind them).
  const QList<qint64> versions = FDatabase.ReadVersionNumbers(0);
  const bool inTransaction = FDatabase.GetInTransaction();
  // A rollback takes a schema's version back to a number another connection may reach with other
  // rows: what a transaction read is not kept beyond it.
  const bool keep = FDatabase.FSchemaSnapshot && (!FSnapshotInTransaction || inTransaction);
  if (!keep || !FDatabase.FSchemaSnapshot->Matches(names, versions)) {
    auto next = std::make_shared<TDDLInternalCache>();
    int rows = 0;
    // The engine keeps these texts as UTF-8: read as such, they are converted once, not twice.
    const auto text = [this](sqlite3_stmt* statement, int column) {
      const auto* bytes = reinterpret_cast<const char*>(FDatabase.FSQLite3Driver->sqlite3_column_text(statement, column));
      if (!bytes)
        return QString();
      QByteArrayView utf8(bytes, FDatabase.FSQLite3Driver->sqlite3_column_bytes(statement, column));
      // fromUtf8 drops a leading byte-order mark, and a name may begin with U+FEFF (even twice).
      if (!utf8.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(utf8);
      QString marks;
      while (utf8.startsWith("\xEF\xBB\xBF")) {
        marks += QChar(0xFEFF);
        utf8 = utf8.sliced(3);
      }
      return marks + QString::fromUtf8(utf8);
    };
    // The four types every row has are shared, not made once per row.
    const auto typeText = [&](sqlite3_stmt* statement) {
      const auto* bytes = reinterpret_cast<const char*>(FDatabase.FSQLite3Driver->sqlite3_column_text(statement, 1));
      const QByteArrayView type(bytes, bytes ? FDatabase.FSQLite3Driver->sqlite3_column_bytes(statement, 1) : 0);
      if (type == QByteArrayView("table"))
        return cTable;
      if (type == QByteArrayView("index"))
        return cIndex;
      if (type == QByteArrayView("view"))
        return cView;
      if (type == QByteArrayView("trigger"))
        return cTrigger;
      return text(statement, 1);
    };
    const auto readRows = [&](TDatabaseDDL* schema, const QString& SQL, const QStringList& Values) {
      FDatabase.Schema().QueryRows(SQL, Values, [&](sqlite3_stmt* statement) {
        const QString name = text(statement, 0);
        // A table's or a view's row names itself as its table: the same text, shared.
        const auto* tableBytes = FDatabase.FSQLite3Driver->sqlite3_column_text(statement, 2);
        const auto* nameBytes = FDatabase.FSQLite3Driver->sqlite3_column_text(statement, 0);
        const int tableSize = FDatabase.FSQLite3Driver->sqlite3_column_bytes(statement, 2);
        const bool sameName = tableBytes && nameBytes && tableSize == FDatabase.FSQLite3Driver->sqlite3_column_bytes(statement, 0) &&
                              std::equal(tableBytes, tableBytes + tableSize, nameBytes);
        schema->AddStoredRow(name, typeText(statement), sameName ? name : text(statement, 2), text(statement, 3));
        if (Progress)
          Progress(QStringLiteral("Reading metadata objects"), ++rows, 0);
      });
    };
    bool anyMoved = false;
    for (qsizetype i = 0; i < names.size(); ++i) {
      const QString& name = names.at(i);
      const qint64 version = i < versions.size() ? versions.at(i) : -1;
      const TDatabaseDDL* previous = keep ? FDatabase.FSchemaSnapshot->FindSchema(name) : nullptr;
      anyMoved = anyMoved || !previous || previous->SchemaVersion() != version;
    }
    for (qsizetype i = 0; i < names.size(); ++i) {
      const QString& name = names.at(i);
      const qint64 version = i < versions.size() ? versions.at(i) : -1;
      const TDatabaseDDL* previous = keep ? FDatabase.FSchemaSnapshot->FindSchema(name) : nullptr;
      if (previous && previous->DatabaseName() != name)
        previous = nullptr;
      // A temporary view may read any schema; the others read their own schema's tables only.
      const bool temp = SameName(name, QStringLiteral("temp"));
      if (previous && previous->SchemaVersion() == version) {
        next->CopySchema(*previous, version, !temp || !anyMoved);
        continue;
      }
      // This connection's own statements explain the move: only the rows of their tables are read.
      const auto edits = FSchemaEdits.constFind(name);
      if (previous && edits != FSchemaEdits.constEnd() && !edits->Whole && edits->From == previous->SchemaVersion() &&
          edits->To == version && edits->Tables.size() <= cMaxEditedTables) {
        TDatabaseDDL* schema = next->CopySchema(*previous, version, false, edits->Tables);
        for (const QString& table : edits->Tables)
          readRows(schema,
                   QStringLiteral("select name, type, tbl_name, sql from %1 where tbl_name = ?1 collate nocase")
                       .arg(MasterTable(name)),
                   {table});
        continue;
      }
      TDatabaseDDL* schema = next->NewSchema(name, version);
      schema->AddSchemaTableRow();
      readRows(schema, QStringLiteral("select name, type, tbl_name, sql from %1").arg(MasterTable(name)), {});
    }
    next->Link();
    FDatabase.FSchemaSnapshot = std::move(next);
    ++FDatabase.FSchemaGeneration;
    FSnapshotInTransaction = inTransaction;
    FSchemaEdits.clear();
  }
  FSnapshotCheckedSerial = FDatabase.FStatementSerial;
  return FDatabase.FSchemaSnapshot;
}

// ---- This connection's schema statements -----------------------------------------------------------

bool TSQLiteSchemaSnapshot::IsSchemaCommand(TSQLCommand Command) {
  switch (Command) {
  case scAlterTable:
  case scCreateIndex:
  case scCreateTable:
  case scCreateTrigger:
  case scCreateView:
  case scCreateVirtualTable:
  case scDropIndex:
  case scDropTable:
  case scDropTrigger:
  case scDropView:
    return true;
  default:
    return false;
  }
}

QStringList TSQLiteSchemaSnapshot::TablesTouchedBy(const QString& SQL, TSQLCommand Command) {
  const std::unique_ptr<TSQLStmt> parsed = TryParseStatement(SQL);
  const TSQLStmt* statement = parsed.get();
  // The tbl_name of the rows of a dropped index or trigger, from the snapshot (the statement may
  // leave the schema to the engine's search: every schema that holds one counts).
  const auto ownerOf = [this](const QString& Type, const QString& Name) {
    QStringList tables;
    for (int i = 0; i < FDatabase.FSchemaSnapshot->Count(); ++i)
      if (const TDDLItem* row = FDatabase.FSchemaSnapshot->Schema(i)->Find(Type, Name))
        tables.append(row->RawTableName);
    return tables;
  };
  switch (Command) {
  case scCreateIndex:
    if (const auto* create = dynamic_cast<const TCreateIndexStmt*>(statement))
      return {UnquoteIdentifier(create->TableName())};
    break;
  case scCreateTable:
    // AUTOINCREMENT makes the engine's sqlite_sequence table along with it.
    if (const auto* create = dynamic_cast<const TCreateTableStmt*>(statement))
      if (!SQL.contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive))
        return {UnquoteIdentifier(create->TableName())};
    break;
  case scCreateView:
    if (const auto* create = dynamic_cast<const TCreateViewStmt*>(statement))
      return {UnquoteIdentifier(create->ViewName())};
    break;
  case scCreateTrigger:
    if (const auto* create = dynamic_cast<const TCreateTriggerStmt*>(statement))
      return {UnquoteIdentifier(create->TableName())};
    break;
  case scDropView:
    if (const auto* drop = dynamic_cast<const TDropViewStmt*>(statement))
      return {UnquoteIdentifier(drop->ViewName())};
    break;
  case scDropTable:
    // A virtual table takes its shadow tables with it.
    if (const auto* drop = dynamic_cast<const TDropTableStmt*>(statement)) {
      const QString name = UnquoteIdentifier(drop->TableName());
      for (int i = 0; i < FDatabase.FSchemaSnapshot->Count(); ++i)
        if (const TDDLItem* row = FDatabase.FSchemaSnapshot->Schema(i)->Find(cTable, name); row && row->IsVirtual)
          return {};
      return {name};
    }
    break;
  case scDropIndex:
    if (const auto* drop = dynamic_cast<const TDropIndexStmt*>(statement))
      return ownerOf(QStringLiteral("index"), UnquoteIdentifier(drop->IndexName()));
    break;
  case scDropTrigger:
    if (const auto* drop = dynamic_cast<const TDropTriggerStmt*>(statement))
      return ownerOf(QStringLiteral("trigger"), UnquoteIdentifier(drop->TriggerName()));
    break;
  default:
    break;
  }
  return {};
}

void TSQLiteSchemaSnapshot::NoteSchemaEdit(const QString& SQL, TSQLCommand Command, const QStringList& Schemas,
                                       const QList<qint64>& Before) {
  QList<qint64> after;
  try {
    after = FDatabase.ReadVersionNumbers(0);
  } catch (const Exception&) {
    // The statement ran; what it changed is then read whole.
    after.clear();
  }
  if (Schemas != FDatabase.FDatabaseNames || Before.size() != Schemas.size() || after.size() != Schemas.size()) {
    for (const QString& name : Schemas + FDatabase.FDatabaseNames)
      FSchemaEdits[name].Whole = true;
    return;
  }
  QStringList tables;
  bool tablesKnown = false;
  for (qsizetype i = 0; i < Schemas.size(); ++i) {
    if (after.at(i) == Before.at(i))
      continue;
    if (!tablesKnown) {
      tables = TablesTouchedBy(SQL, Command);
      tablesKnown = true;
    }
    TSchemaEdits& edits = FSchemaEdits[Schemas.at(i)];
    const TDatabaseDDL* schema = FDatabase.FSchemaSnapshot->FindSchema(Schemas.at(i));
    // The move is this statement's alone when it starts where the snapshot (or the edit before)
    // left the version and goes one step.
    const qint64 base = edits.To >= 0 ? edits.To : (schema ? schema->SchemaVersion() : -1);
    if (edits.Whole || tables.isEmpty() || base < 0 || Before.at(i) != base || after.at(i) != Before.at(i) + 1) {
      edits.Whole = true;
      continue;
    }
    if (edits.From < 0)
      edits.From = Before.at(i);
    edits.To = after.at(i);
    for (const QString& table : tables)
      if (!std::any_of(edits.Tables.cbegin(), edits.Tables.cend(),
                       [&](const QString& known) { return SameName(known, table); }))
        edits.Tables.append(table);
  }
}

void TSQLiteSchemaSnapshot::BeginSchemaAnswers() {
  if (FSchemaAnswersDepth++ > 0 || !FDatabase.GetConnected())
    return;
  // Checked now, before the open prepares anything: a schema another connection changed is read
  // again, which also makes the engine take the change up. A failure here (a locked file) is the
  // open's to report.
  try {
    CheckSchemaSnapshot({});
  } catch (const Exception&) {
  }
}

void TSQLiteSchemaSnapshot::EndSchemaAnswers() {
  if (FSchemaAnswersDepth > 0)
    --FSchemaAnswersDepth;
}

// ---- Rows and facts --------------------------------------------------------------------------------

const TDDLItem* TSQLiteSchemaSnapshot::TableRow(const TDDLInternalCache& Snapshot, const QString& Schema,
                                            const QString& Name) {
  const TDatabaseDDL* schema = Snapshot.FindSchema(SchemaOrMain(Schema));
  if (!schema)
    return nullptr;
  const TDDLItem* row = schema->Find(cTable, Name);
  return row ? row : schema->Find(cView, Name);
}

std::shared_ptr<const TTableFacts> TSQLiteSchemaSnapshot::FactsOf(const QString& Schema, const QString& Name) {
  // The snapshot is held while its row is used: a question asked meanwhile may replace it.
  const std::shared_ptr<TDDLInternalCache> snapshot = SchemaSnapshot();
  const TDDLItem* row = TableRow(*snapshot, Schema, Name);
  if (!row)
    return nullptr;
  if (row->Facts)
    return row->Facts;
  auto facts = std::make_shared<TTableFacts>();
  facts->Table = TQualifiedName(row->DatabaseName, row->RawName);
  if (row->ItemType == cView) {
    facts->IsView = true;
    ReadFactsFromEngine(*row, *facts);
  } else {
    facts->Exists = true;
    facts->IsVirtual = row->IsVirtual;
    if (row->IsVirtual || !FactsFromText(*row, *facts)) {
      TTableFacts fresh;
      fresh.Table = facts->Table;
      fresh.Exists = true;
      fresh.IsVirtual = row->IsVirtual;
      *facts = fresh;
      ReadFactsFromEngine(*row, *facts);
    }
    // The schema tables have no stored text of their own: the engine never listed row ids for them.
    if (row->IsSchemaTable)
      facts->RowIDs.clear();
  }
  row->Facts = facts;
  return facts;
}

void TSQLiteSchemaSnapshot::ReadFactsFromEngine(const TDDLItem& Row, TTableFacts& Facts) {
  const QString& schema = Row.DatabaseName;
  const QString& name = Row.RawName;
  // Key number and index in Columns; a key has a handful of columns at most.
  std::vector<std::pair<int, qsizetype>> keyColumns;
  QStringList types;
  FDatabase.Schema().QueryRows(PragmaSQL(QStringLiteral("table_info"), schema, name), {}, [&](sqlite3_stmt* statement) {
    Facts.Columns.append(ColumnString(FDatabase.FSQLite3Driver, statement, tiName));
    types.append(ColumnString(FDatabase.FSQLite3Driver, statement, tiType));
    const int pk = FDatabase.FSQLite3Driver->sqlite3_column_int(statement, tiPk);
    if (pk != 0)
      keyColumns.emplace_back(pk, Facts.Columns.size() - 1);
  });
  for (int number = 1;; ++number) {
    const auto at = std::find_if(keyColumns.cbegin(), keyColumns.cend(),
                                 [number](const std::pair<int, qsizetype>& key) { return key.first == number; });
    if (at == keyColumns.cend())
      break;
    Facts.PrimaryKey.append(Facts.Columns.at(at->second));
  }
  FDatabase.Schema().GetFieldNamesFromSQL(QStringLiteral("select * from %1").arg(QuoteRawQualifiedName(schema, name)),
                       Facts.SelectColumns);
  const TSQLiteParserRef parser = TSQLiteParser::GetParser(Row.SQL);
  if (!Row.SQL.isEmpty()) {
    Facts.WithoutRowID = parser->IsWithoutRowID();
    Facts.Strict = parser->IsStrict();
  }
  if (!Row.SQL.isEmpty() && parser->GetSQLCommand() == scCreateTable && !Facts.WithoutRowID)
    Facts.RowIDs = RowIDsBeside(Facts.SelectColumns);

  // The key as table_info shows it: one column declared INTEGER is the row id's alias.
  const bool integerKey =
      keyColumns.size() == 1 && types.at(keyColumns.front().second).toUpper() == QLatin1String("INTEGER");
  if (integerKey)
    AddIndexDef(Facts, QString(), TIndexOptions(ixPrimary | ixUnique), Facts.PrimaryKey);
  // table_info does not tell a descending key; such a key is rare enough to be taken as the alias.
  if (integerKey && !Facts.WithoutRowID)
    Facts.RowIDAlias = Facts.PrimaryKey.front();
  QStringList indexes;
  QList<bool> unique;
  FDatabase.Schema().QueryRows(PragmaSQL(QStringLiteral("index_list"), schema, name), {}, [&](sqlite3_stmt* statement) {
    indexes.append(ColumnString(FDatabase.FSQLite3Driver, statement, ilName));
    unique.append(ColumnString(FDatabase.FSQLite3Driver, statement, ilUnique) == QLatin1String("1"));
  });
  for (qsizetype i = 0; i < indexes.size(); ++i) {
    TIndexOptions options = unique.at(i) ? TIndexOptions(ixUnique) : TIndexOptions();
    if (!keyColumns.empty() && !integerKey && IsAutoIndexOf(indexes.at(i), name))
      options |= ixPrimary;
    QStringList columns;
    FDatabase.Schema().QueryRows(PragmaSQL(QStringLiteral("index_info"), schema, indexes.at(i)), {},
              [&](sqlite3_stmt* statement) { columns.append(ColumnString(FDatabase.FSQLite3Driver, statement, iiName)); });
    AddIndexDef(Facts, indexes.at(i), options, columns);
  }
}

TTableFacts TSQLiteSchemaSnapshot::GetTableFacts(const TQualifiedName& Table) {
  FDatabase.CheckConnected();
  if (const std::shared_ptr<const TTableFacts> facts = FactsOf(Table.Schema, Table.Name))
    return *facts;
  TTableFacts none;
  none.Table = TQualifiedName(Table.SchemaOrMain(), Table.Name);
  return none;
}
