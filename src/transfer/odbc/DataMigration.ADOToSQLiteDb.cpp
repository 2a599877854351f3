/*
 * Copies tables from an ADO source into a SQLite database, one option object per table. Execute
 * first refuses a run in which two source tables would land on one destination name, then passes
 * TransferTables to RunSQLiteDestination, which supplies the transaction, the foreign key switch
 * and the error reporting. The steps for a table run in a fixed order: drop, create, empty, copy
 * rows, create indexes, all of them naming the table through DestinationName. FAborted is the
 * shared stop flag: the loops here set it, and the run frame reads it to decide whether the work
 * is kept.
 */
#include "DataMigration.ADOToSQLiteDb.h"

#include "ADO.Odbc.h"
#include "DataMigration.SQLiteToSQLite.h"
#include "Data.QuoteTools.h"
#include "SQLite3.Database.h"
#include "SQLite3.SQLGen.h"
#include "SysUtils.h"

#include <QCoreApplication>
#include <QHash>

namespace {
constexpr const char* cContext = "TADOToSQLiteDb";

// The engine compares table names with A to Z folded, nothing else.
QString FoldAtoZ(QString Name) {
  // Letters outside A to Z stay as they are, so names that differ only in the case of an accented
  // letter remain two different keys.
  for (QChar& c : Name)
    if (c.unicode() >= 'A' && c.unicode() <= 'Z')
      c = QChar(c.unicode() + ('a' - 'A'));
  return Name;
}
} // namespace

// While the base constructor runs, virtual calls do not reach this class yet, so its CreateOptions
// makes the base's options. The second call replaces them, and the cast in Options() relies on it.
TADOToSQLiteDb::TADOToSQLiteDb(QObject* parent) : TDataMigrationService(parent) { CreateOptions(); }

TADOToSQLiteDb::~TADOToSQLiteDb() = default;

TADOToSQLiteDbOptions* TADOToSQLiteDb::Options() const {
  return static_cast<TADOToSQLiteDbOptions*>(TDataMigrationService::Options());
}

// The pair serves two purposes: SetSource and SetDest assert against it, and the registry measures
// class distances from it.
const QMetaObject* TADOToSQLiteDb::SourceClass() const { return &TADODatabase::staticMetaObject; }
const QMetaObject* TADOToSQLiteDb::DestClass() const { return &TDLSQLiteDatabase::staticMetaObject; }

// Keeps the two sources in step: InitDetailOptions lists tables from the metadata, CopyData reads
// rows from its database. Null does not clear the source, it fails the assertion in SetSource.
void TADOToSQLiteDb::SetSourceMetadata(TADOMetadata* Value) {
  FSourceMetadata = Value;
  SetSource(Value ? Value->Database() : nullptr);
}

// Asserts when no destination is set or the object has been destroyed, since the base holds it in
// a QPointer.
TDLSQLiteDatabase* TADOToSQLiteDb::DestDatabase() const {
  auto* database = qobject_cast<TDLSQLiteDatabase*>(Dest());
  Assert(database != nullptr, QStringLiteral("Invalid class typecast"));
  return database;
}

// Clears the table list too, so call it before InitDetailOptions or before adding options by hand.
// RemoveDBOPrefix, PrefixIndexName and IncludeConstraints are left as they were.
void TADOToSQLiteDb::InitGlobalOptions() {
  TADOToSQLiteDbOptions* options = Options();
  options->EmptyDestination = false;
  options->DropDestination = false;
  options->HideExceptions = false;
  options->UseTransaction = true;
  options->ObjectOptions()->Clear();
}

void TADOToSQLiteDb::InitDetailOptions() {
  Assert(FSourceMetadata != nullptr, QStringLiteral("No source metadata"));
  TObjectOptionList* list = Options()->ObjectOptions();
  list->Clear();
  TBaseTableInfoList* tables = FSourceMetadata->Tables();
  for (int i = 0; i < tables->Count(); ++i) {
    auto option = std::make_unique<TObjectOption>();
    // SetSource also clones the table into the option's Dest, so the destination's description can
    // be changed without touching the source metadata.
    option->SetSource(tables->Items(i));
    list->Add(option.release());
  }
}

QString TADOToSQLiteDb::DestinationName(const QString& Name) const {
  static const QLatin1String prefix("DBO.");
  QString name = Name;
  const bool remove = Options()->RemoveDBOPrefix;
  if (remove && name.startsWith(prefix, Qt::CaseInsensitive))
    name = name.mid(prefix.size());
  name = UnquoteIdentifier(name);
  // A prefix inside a quoted name ("dbo.Orders" as one name) goes too.
  if (remove && name.startsWith(prefix, Qt::CaseInsensitive))
    name = name.mid(prefix.size());
  return name;
}

// Maps each folded destination name to the source table that claimed it first. With
// RemoveDBOPrefix, dbo.Orders and orders both give the key "orders", and the second one raises.
void TADOToSQLiteDb::CheckDestinationNames() const {
  // The engine compares table names with A to Z folded.
  QHash<QString, QString> seen;
  TObjectOptionList* list = Options()->ObjectOptions();
  for (int i = 0; i < list->Count(); ++i) {
    auto* dest = qobject_cast<TADOTableInfo*>(list->Items(i)->Dest());
    auto* source = qobject_cast<TADOTableInfo*>(list->Items(i)->Source());
    // TransferTables skips the same entries, so a table that will not be copied cannot cause a
    // clash.
    if (!dest || !source)
      continue;
    const QString destName = DestinationName(dest->TableName());
    const QString key = FoldAtoZ(destName);
    const TQualifiedName sourceName = source->SourceName();
    const QString shown = QuoteRawQualifiedNameIfNeeded(sourceName.Schema, sourceName.Name);
    if (seen.contains(key))
      throw Exception(QCoreApplication::translate(cContext, "Tables %1 and %2 would both be imported into table %3")
                          .arg(seen.value(key), shown, QuoteRawIdentifierIfNeeded(destName)));
    seen.insert(key, shown);
  }
}

void TADOToSQLiteDb::Execute() {
  FAborted = false;
  try {
    // Runs ahead of the run frame, so a clash is reported before the destination is touched. The
    // frame reports its own failures, which is why this try covers the check alone.
    CheckDestinationNames();
  } catch (const Exception& e) {
    DoTransferError(e.Message());
    if (!Options()->HideExceptions)
      throw;
    return;
  }
  RunSQLiteDestination(DestDatabase(), Options()->UseTransaction, Options()->HideExceptions, FAborted,
                       [this] { TransferTables(); });
}

void TADOToSQLiteDb::ExecuteSQL(const QString& SQL) { SQLiteDestination::ExecuteSQL(DestDatabase(), SQL); }

// Step must be a literal marked with QT_TRANSLATE_NOOP in this same context, otherwise the lookup
// finds no translation and the source text is logged.
void TADOToSQLiteDb::Log(const char* Step, const QString& Name) {
  DoLog(QCoreApplication::translate(cContext, Step) + QStringLiteral(": ") + Name);
}

void TADOToSQLiteDb::TransferTables() {
  TADOToSQLiteDbOptions* options = Options();
  TObjectOptionList* list = options->ObjectOptions();
  const int n = list->Count();
  for (int i = 0; i < n; ++i) {
    // Counts finished tables: three tables report 0, 1 and 2 of 3 here, and 3 of 3 after the loop.
    DoProgress(i, n);
    DoCheckAbort(FAborted);
    if (FAborted)
      break;
    TObjectOption* option = list->Items(i);
    auto* dest = qobject_cast<TADOTableInfo*>(option->Dest());
    auto* source = qobject_cast<TADOTableInfo*>(option->Source());
    if (!dest || !source)
      continue;
    if (options->DropDestination)
      DropTable(dest);
    if (option->IncludeStructure())
      CreateTable(dest, !options->IncludeConstraints);
    if (options->EmptyDestination)
      EmptyTable(dest);
    if (option->IncludeData())
      CopyData(source, DestinationName(dest->TableName()));
    // CopyData may have stopped in the middle of the table; building indexes over rows about to be
    // rolled back would only delay the stop.
    if (FAborted)
      break;
    // After the rows: one sort per index instead of an index insert per row.
    if (option->IncludeStructure())
      CreateIndexes(dest);
  }
  // Reached after an abort as well, so a progress display always ends full unless a step throws.
  DoProgress(n, n);
}

void TADOToSQLiteDb::DropTable(TADOTableInfo* Table) {
  Log(QT_TRANSLATE_NOOP("TADOToSQLiteDb", "Drop table"), Table->TableName());
  ExecuteSQL(GetDropTableSQL(QString(), DestinationName(Table->TableName())));
}

void TADOToSQLiteDb::CreateTable(TADOTableInfo* Table, bool NamesAndTypesOnly) {
  Log(QT_TRANSLATE_NOOP("TADOToSQLiteDb", "Create table"), Table->TableName());
  const QString destName = DestinationName(Table->TableName());
  const QString quoted = QuoteRawIdentifier(destName);
  ExecuteSQL(GetBaseCreateTableSQL(Table, NamesAndTypesOnly, quoted));
}

void TADOToSQLiteDb::CreateIndexes(TADOTableInfo* Table) {
  const QString destName = DestinationName(Table->TableName());
  const QString quoted = QuoteRawIdentifier(destName);
  TBaseIndexInfoList* indexes = Table->Indexes();
  if (indexes->Count() == 0)
    return;
  Log(QT_TRANSLATE_NOOP("TADOToSQLiteDb", "Create indexes"), Table->TableName());
  for (int i = 0; i < indexes->Count(); ++i) {
    const TBaseIndexInfo* index = indexes->Items(i);
    // The engine keeps names beginning with "sqlite_" for itself; such an index (a SQLite source's
    // automatic one) gets the table's name before its own, as PrefixIndexName would give it.
    const bool reserved = UnquoteIdentifier(index->IndexName()).startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive);
    // SQLite index names are unique per database, not per table, so equal index names on two
    // tables clash unless PrefixIndexName is set.
    if (!Options()->PrefixIndexName && !reserved) {
      ExecuteSQL(GetBaseCreateIndexSQL(Table, index, quoted));
      continue;
    }
    // The prefixed name is for this statement only: the option's item keeps its name, so a second run
    // prefixes once again from the source's name.
    TADOIndexInfo renamed;
    // Both parts are unquoted before joining, then quoted as one name: table Orders and index
    // IX_Date give Orders_IX_Date.
    renamed.SetIndexName(QuoteRawIdentifier(destName + u'_' + UnquoteIdentifier(index->IndexName())));
    renamed.SetOptions(index->Options());
    renamed.SetIndexFields(index->IndexFields());
    ExecuteSQL(GetBaseCreateIndexSQL(Table, &renamed, quoted));
  }
}

void TADOToSQLiteDb::EmptyTable(TADOTableInfo* Table) {
  Log(QT_TRANSLATE_NOOP("TADOToSQLiteDb", "Empty table"), Table->TableName());
  ExecuteSQL(GetDeleteSQL(QString(), DestinationName(Table->TableName())));
}

// Prepares one INSERT and runs it for each source row, binding values by type.
void TADOToSQLiteDb::CopyData(TADOTableInfo* Source, const QString& DestName) {
  Log(QT_TRANSLATE_NOOP("TADOToSQLiteDb", "Copy data"), DestName);
  auto* database = qobject_cast<TADODatabase*>(this->Source());
  Assert(database != nullptr, QStringLiteral("No source database"));
  const TQualifiedName sourceName = Source->SourceName();
  const qint64 total = database->GetRecordCount(sourceName);
  std::shared_ptr<TDroqAdoDataSet> rows = database->OpenTableIntf(sourceName);
  qint64 done = 0;
  // Runs on every exit, errors and aborts included. With 250 rows copied, listeners see 100 and
  // 200 of the counted total, then 250 of 250, even if the count differed.
  auto closeTable = ScopeExit([&] { DoTableProgress(DestName, done, done); });

  TDLSQLiteDatabase* dest = DestDatabase();
  TSQLite3Driver* driver = dest->GetSQLite3Driver();
  const int count = rows->GetFieldCount();
  QStringList columns, marks;
  for (int i = 0; i < count; ++i) {
    columns.append(rows->Column(i).Name);
    marks.append(QStringLiteral("?"));
  }
  const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                          .arg(QuoteRawIdentifier(DestName), JoinRawIdentifierList(columns, true),
                               marks.join(QStringLiteral(", ")));
  sqlite3_stmt* insert = PrepareEngineStatement(dest, sql);
  auto finalize = ScopeExit([&] { driver->sqlite3_finalize(insert); });
  // One slot per column, because the bound text and blobs of a whole row must stay alive together
  // until the step.
  std::vector<TDroqAdoDataSet::TValue> values(static_cast<size_t>(count));
  // Binding a null pointer would store NULL; this non-null address keeps empty text and empty
  // blobs distinct from it.
  static const char cEmpty[1] = {0};
  while (!rows->Eof()) {
    for (int i = 0; i < count; ++i) {
      TDroqAdoDataSet::TValue& value = values[size_t(i)];
      rows->Value(i, value);
      int rc = SQLITE_OK;
      switch (value.Kind) {
      case TAdoValueKind::Null:
        rc = driver->sqlite3_bind_null(insert, i + 1);
        break;
      case TAdoValueKind::Integer:
        rc = driver->sqlite3_bind_int64(insert, i + 1, value.Integer);
        break;
      case TAdoValueKind::Float:
        rc = driver->sqlite3_bind_double(insert, i + 1, value.Float);
        break;
      case TAdoValueKind::Text:
        // The length is in bytes, two per UTF-16 unit, so 3 units give 6. SQLITE_STATIC means the
        // engine makes no copy: the buffer must not change before sqlite3_step has run.
        rc = driver->sqlite3_bind_text16(insert, i + 1, value.TextUnits ? static_cast<const void*>(value.Text) : cEmpty,
                                         int(value.TextUnits * 2), SQLITE_STATIC);
        break;
      case TAdoValueKind::Blob:
        rc = driver->sqlite3_bind_blob(insert, i + 1, value.BlobSize ? value.Blob : cEmpty, int(value.BlobSize),
                                       SQLITE_STATIC);
        break;
      }
      if (rc != SQLITE_OK)
        dest->CheckError(rc, sql);
    }
    const int rc = driver->sqlite3_step(insert);
    // The statement must be reset before it can be bound again. Reset comes before the error check
    // because it may return a more specific code than the step, and that one is preferred.
    const int resetRc = driver->sqlite3_reset(insert);
    if (rc != SQLITE_DONE)
      dest->CheckError(resetRc != SQLITE_OK ? resetRc : rc, sql);
    ++done;
    rows->Next();
    if (done % 100 == 0)
      DoTableProgress(DestName, done, total);
    // Asked after every row, the current one already inserted. With UseTransaction an abort undoes
    // it with the rest of the run.
    DoCheckAbort(FAborted);
    if (FAborted)
      break;
  }
}

// ---- TBaseDatabaseToSQLite ---------------------------------------------------------------------

const QMetaObject* TBaseDatabaseToSQLite::SourceClass() const { return &TBaseDatabase::staticMetaObject; }
// Equal to TADOToSQLiteDb's, so between these two services the source class alone decides which
// one FindDataMigrationService finds closer.
const QMetaObject* TBaseDatabaseToSQLite::DestClass() const { return &TDLSQLiteDatabase::staticMetaObject; }
