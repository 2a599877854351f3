/*
 * Copies tables of an ODBC source into a SQLite database. A run first makes sure that no two
 * tables end up under one destination name, then handles the tables one by one: drop, create,
 * empty, copy the rows, build the indexes, with the options deciding which steps happen. The
 * source metadata must be set and refreshed before the detail options are filled, since these take
 * one entry from each table item. One name mapping serves all steps, so they agree on the
 * destination table, and a shared abort flag is polled between tables and between rows.
 */
#include "OdbcToSQLiteDb.h"

#include "OdbcApi.h"
#include "DataMigration.SQLiteToSQLite.h"
#include "Data.QuoteTools.h"
#include "SQLite3.Database.h"
#include "SQLite3.SQLGen.h"
#include "SysUtils.h"
#include "TextEncoding.h"

#include <QCoreApplication>
#include <QHash>
#include <cmath>
#include <vector>

namespace {
constexpr const char* cContext = "TOdbcToSQLiteDb";

// The engine compares table names with A to Z folded, nothing else.
QString FoldAtoZ(QString Name) {
  // ORDERS becomes orders, but Ä stays as it is. Full Unicode lowering would report Ä and ä as a
  // clash where the engine sees two tables.
  for (QChar& c : Name)
    if (c.unicode() >= 'A' && c.unicode() <= 'Z')
      c = QChar(c.unicode() + ('a' - 'A'));
  return Name;
}
// The rows (counted from 1 in the source's order) where a column held a NaN, which the engine cannot
// store: the first few of them, and how many in all.
class TNaNRows {
public:
  explicit TNaNRows(int Columns) : FRows(size_t(Columns)), FCounts(size_t(Columns), 0) {}
  // Column counts from 0, Row from 1. The count goes on after the list of shown rows is full, so
  // memory stays bounded however many NaNs a column has.
  void Add(int Column, qint64 Row) {
    if (FRows[size_t(Column)].size() < cShown)
      FRows[size_t(Column)].push_back(Row);
    ++FCounts[size_t(Column)];
  }
  // "row 3" / "rows 3, 7" / "rows 3, 7, ... (25 values)"; empty without a NaN.
  QString RowsText(int Column) const {
    const std::vector<qint64>& rows = FRows[size_t(Column)];
    const qint64 count = FCounts[size_t(Column)];
    if (count == 0)
      return QString();
    QStringList numbers;
    for (const qint64 row : rows)
      numbers.append(QString::number(row));
    if (count == 1)
      return QCoreApplication::translate(cContext, "row %1").arg(numbers.first());
    QString text = QCoreApplication::translate(cContext, "rows %1").arg(numbers.join(QStringLiteral(", ")));
    // With 25 NaNs the first ten row numbers are listed, followed by ", ... (25 values)".
    if (count > qint64(rows.size()))
      text += QCoreApplication::translate(cContext, ", ... (%1 values)").arg(count);
    return text;
  }

private:
  static constexpr size_t cShown = 10;
  std::vector<std::vector<qint64>> FRows;
  std::vector<qint64> FCounts;
};

} // namespace

TOdbcToSQLiteDb::TOdbcToSQLiteDb(QObject* parent) : TDataMigrationService(parent) { CreateOptions(); }

TOdbcToSQLiteDb::~TOdbcToSQLiteDb() = default;

TOdbcToSQLiteDbOptions* TOdbcToSQLiteDb::Options() const {
  // The cast is not checked at run time, so the options object must really be a
  // TOdbcToSQLiteDbOptions.
  return static_cast<TOdbcToSQLiteDbOptions*>(TDataMigrationService::Options());
}

const QMetaObject* TOdbcToSQLiteDb::SourceClass() const { return &TOdbcDatabase::staticMetaObject; }
const QMetaObject* TOdbcToSQLiteDb::DestClass() const { return &TDLSQLiteDatabase::staticMetaObject; }

void TOdbcToSQLiteDb::SetSourceMetadata(TOdbcMetadata* Value) {
  FSourceMetadata = Value;
  // The database is taken from the metadata at this moment, so the metadata should already have
  // its database when it is passed in.
  SetSource(Value ? Value->Database() : nullptr);
}

TDLSQLiteDatabase* TOdbcToSQLiteDb::DestDatabase() const {
  // A missing destination fails here as well as one of another class, since the cast gives null
  // for both.
  auto* database = qobject_cast<TDLSQLiteDatabase*>(Dest());
  Assert(database != nullptr, QStringLiteral("Invalid class typecast"));
  return database;
}

// RemoveDBOPrefix, PrefixIndexName and IncludeConstraints are not touched here and keep their
// values. The table entries are dropped, so InitDetailOptions has to come after this call.
void TOdbcToSQLiteDb::InitGlobalOptions() {
  TOdbcToSQLiteDbOptions* options = Options();
  options->EmptyDestination = false;
  options->DropDestination = false;
  options->HideExceptions = false;
  options->UseTransaction = true;
  options->ObjectOptions()->Clear();
}

void TOdbcToSQLiteDb::InitDetailOptions() {
  Assert(FSourceMetadata != nullptr, QStringLiteral("No source metadata"));
  TObjectOptionList* list = Options()->ObjectOptions();
  list->Clear();
  TBaseTableInfoList* tables = FSourceMetadata->Tables();
  for (int i = 0; i < tables->Count(); ++i) {
    auto option = std::make_unique<TObjectOption>();
    option->SetSource(tables->Items(i));
    list->Add(option.release());
  }
}

// Takes an item's name, which may be quoted, and returns the raw name; callers quote it where the
// SQL needs that. With the option on, dbo."Order Details" loses its first four characters and then
// its quotes, giving Order Details.
QString TOdbcToSQLiteDb::DestinationName(const QString& Name) const {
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

void TOdbcToSQLiteDb::CheckDestinationNames() const {
  // The engine compares table names with A to Z folded.
  QHash<QString, QString> seen;
  TObjectOptionList* list = Options()->ObjectOptions();
  for (int i = 0; i < list->Count(); ++i) {
    auto* dest = qobject_cast<TOdbcTableInfo*>(list->Items(i)->Dest());
    auto* source = qobject_cast<TOdbcTableInfo*>(list->Items(i)->Source());
    // TransferTables passes over the same entries, so they cannot cause a clash.
    if (!dest || !source)
      continue;
    const QString destName = DestinationName(dest->TableName());
    const QString key = FoldAtoZ(destName);
    const TQualifiedName sourceName = source->SourceName();
    const QString shown = QuoteRawQualifiedNameIfNeeded(sourceName.Schema, sourceName.Name);
    // A source may hold both Orders and ORDERS. Both fold to orders, and the second would drop,
    // refill or fail on the table just made for the first, so the run is refused with both source
    // names in the message.
    if (seen.contains(key))
      throw Exception(QCoreApplication::translate(cContext, "Tables %1 and %2 would both be imported into table %3")
                          .arg(seen.value(key), shown, QuoteRawIdentifierIfNeeded(destName)));
    seen.insert(key, shown);
  }
}

void TOdbcToSQLiteDb::Execute() {
  // A run that was aborted leaves the flag set, and the next one would stop before its first
  // table.
  FAborted = false;
  try {
    // Checked before the destination is touched, so a clash leaves it unchanged. The error is
    // reported in either case; HideExceptions only decides whether the caller also gets the
    // exception.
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

void TOdbcToSQLiteDb::ExecuteSQL(const QString& SQL) { SQLiteDestination::ExecuteSQL(DestDatabase(), SQL); }

// Callers mark Step with QT_TRANSLATE_NOOP and it is translated only here, so the context in their
// macro must stay equal to cContext or the lookup finds nothing.
void TOdbcToSQLiteDb::Log(const char* Step, const QString& Name) {
  DoLog(QCoreApplication::translate(cContext, Step) + QStringLiteral(": ") + Name);
}

void TOdbcToSQLiteDb::TransferTables() {
  TOdbcToSQLiteDbOptions* options = Options();
  TObjectOptionList* list = options->ObjectOptions();
  const int n = list->Count();
  for (int i = 0; i < n; ++i) {
    DoProgress(i, n);
    DoCheckAbort(FAborted);
    if (FAborted)
      break;
    TObjectOption* option = list->Items(i);
    auto* dest = qobject_cast<TOdbcTableInfo*>(option->Dest());
    auto* source = qobject_cast<TOdbcTableInfo*>(option->Source());
    if (!dest || !source)
      continue;
    // The order matters: a drop after the create would remove the new table, and emptying after
    // the copy would remove the new rows.
    if (options->DropDestination)
      DropTable(dest);
    if (option->IncludeStructure())
      CreateTable(dest, !options->IncludeConstraints);
    if (options->EmptyDestination)
      EmptyTable(dest);
    if (option->IncludeData())
      CopyData(source, DestinationName(dest->TableName()));
    // An abort during the copy ends the run before time is spent on indexes.
    if (FAborted)
      break;
    // After the rows: one sort per index instead of an index insert per row.
    if (option->IncludeStructure())
      CreateIndexes(dest);
  }
  DoProgress(n, n);
}

void TOdbcToSQLiteDb::DropTable(TOdbcTableInfo* Table) {
  Log(QT_TRANSLATE_NOOP("TOdbcToSQLiteDb", "Drop table"), Table->TableName());
  // The raw name goes in here, as in EmptyTable, while the create statements are given a name
  // already quoted.
  ExecuteSQL(GetDropTableSQL(QString(), DestinationName(Table->TableName())));
}

void TOdbcToSQLiteDb::CreateTable(TOdbcTableInfo* Table, bool NamesAndTypesOnly) {
  Log(QT_TRANSLATE_NOOP("TOdbcToSQLiteDb", "Create table"), Table->TableName());
  const QString destName = DestinationName(Table->TableName());
  const QString quoted = QuoteRawIdentifier(destName);
  ExecuteSQL(GetBaseCreateTableSQL(Table, NamesAndTypesOnly, quoted));
}

void TOdbcToSQLiteDb::CreateIndexes(TOdbcTableInfo* Table) {
  const QString destName = DestinationName(Table->TableName());
  const QString quoted = QuoteRawIdentifier(destName);
  TBaseIndexInfoList* indexes = Table->Indexes();
  // The primary key was made with the table.
  std::vector<const TBaseIndexInfo*> made;
  for (int i = 0; i < indexes->Count(); ++i)
    if (!indexes->Items(i)->Options().testFlag(ixPrimary))
      made.push_back(indexes->Items(i));
  if (made.empty())
    return;
  Log(QT_TRANSLATE_NOOP("TOdbcToSQLiteDb", "Create indexes"), Table->TableName());
  for (const TBaseIndexInfo* index : made) {
    // The engine keeps names beginning with "sqlite_" for itself; such an index (a SQLite source's
    // automatic one) gets the table's name before its own, as PrefixIndexName would give it.
    const bool reserved = UnquoteIdentifier(index->IndexName()).startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive);
    if (!Options()->PrefixIndexName && !reserved) {
      ExecuteSQL(GetBaseCreateIndexSQL(Table, index, quoted));
      continue;
    }
    // The prefixed name is for this statement only: the option's item keeps its name, so a second run
    // prefixes once again from the source's name.
    TOdbcIndexInfo renamed;
    // On table Orders an index sqlite_autoindex_Orders_1 becomes Orders_sqlite_autoindex_Orders_1.
    // The parts are joined raw and quoted as a whole, because quotes inside the joined name would
    // become part of it.
    renamed.SetIndexName(QuoteRawIdentifier(destName + u'_' + UnquoteIdentifier(index->IndexName())));
    renamed.SetOptions(index->Options());
    renamed.SetIndexFields(index->IndexFields());
    ExecuteSQL(GetBaseCreateIndexSQL(Table, &renamed, quoted));
  }
}

void TOdbcToSQLiteDb::EmptyTable(TOdbcTableInfo* Table) {
  Log(QT_TRANSLATE_NOOP("TOdbcToSQLiteDb", "Empty table"), Table->TableName());
  ExecuteSQL(GetDeleteSQL(QString(), DestinationName(Table->TableName())));
}

void TOdbcToSQLiteDb::CopyData(TOdbcTableInfo* Source, const QString& DestName) {
  Log(QT_TRANSLATE_NOOP("TOdbcToSQLiteDb", "Copy data"), DestName);
  // The parameter Source hides the method of that name, hence this->.
  auto* database = qobject_cast<TOdbcDatabase*>(this->Source());
  Assert(database != nullptr, QStringLiteral("No source database"));
  const TQualifiedName sourceName = Source->SourceName();
  // Used for progress only. The loop runs until Eof, so a count that changes meanwhile neither
  // cuts off rows nor adds any.
  const qint64 total = database->GetRecordCount(sourceName);
  std::shared_ptr<TDroqOdbcDataSet> rows = database->OpenTableIntf(sourceName);
  qint64 done = 0;
  // Runs on every way out, abort and exception included, and reports the rows done as the total:
  // if 300 were expected and 250 came, the last report is 250 of 250.
  auto closeTable = ScopeExit([&] { DoTableProgress(DestName, done, done); });

  TDLSQLiteDatabase* dest = DestDatabase();
  TSQLite3Driver* driver = dest->GetSQLite3Driver();
  const int count = rows->GetFieldCount();
  QStringList columns, marks;
  for (int i = 0; i < count; ++i) {
    columns.append(rows->Column(i).Name);
    marks.append(QStringLiteral("?"));
  }
  // Columns are named in the statement, so the destination's may stand in another order. Three
  // columns give three marks: ?, ?, ?.
  const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                          .arg(QuoteRawIdentifier(DestName), JoinRawIdentifierList(columns, true),
                               marks.join(QStringLiteral(", ")));
  // Prepared once and run again for each row with new bindings, which spares parsing the SQL per
  // row.
  const TSQLiteStatement insert = PrepareEngineStatement(dest, sql);
  std::vector<TDroqOdbcDataSet::TValue> values(static_cast<size_t>(count));
  TNaNRows nans(count);
  // Binding a blob with a null pointer stores NULL, so an empty blob needs some non-null address
  // to stay an empty blob.
  static const char cEmpty[1] = {0};
  while (!rows->Eof()) {
    for (int i = 0; i < count; ++i) {
      TDroqOdbcDataSet::TValue& value = values[size_t(i)];
      rows->Value(i, value);
      int rc = SQLITE_OK;
      switch (value.Kind) {
      case TOdbcValueKind::Null:
        // Fields count from 0, statement parameters from 1, hence i + 1 in every bind.
        rc = driver->sqlite3_bind_null(insert, i + 1);
        break;
      case TOdbcValueKind::Integer:
        rc = driver->sqlite3_bind_int64(insert, i + 1, value.Integer);
        break;
      case TOdbcValueKind::Float:
        // The engine stores a NaN as NULL; the log names each such value.
        if (std::isnan(value.Float))
          nans.Add(i, done + 1);
        rc = driver->sqlite3_bind_double(insert, i + 1, value.Float);
        break;
      case TOdbcValueKind::Text:
      {
        // As UTF-8: the engine's UTF-16 reading takes a leading U+FEFF or U+FFFE for a byte-order mark.
        int size = 0;
        char* utf8 = MallocUtf8(QStringView(value.Text, value.TextUnits), size);
        // The engine takes over the buffer and releases it through std::free, even when the bind
        // fails, so it must not be freed here.
        rc = driver->sqlite3_bind_text(insert, i + 1, utf8, size, &std::free);
      }
        break;
      case TOdbcValueKind::Blob:
        // SQLITE_STATIC makes the engine use the bytes without copying them. They have to stay in
        // place until the step below is done, which is why rows->Next comes only after it.
        rc = driver->sqlite3_bind_blob(insert, i + 1, value.BlobSize ? value.Blob : cEmpty, int(value.BlobSize),
                                       SQLITE_STATIC);
        break;
      }
      if (rc != SQLITE_OK)
        dest->CheckError(rc, sql);
    }
    // No row goes in once the engine ended the run's transaction: it would be saved on its own.
    dest->CheckTransactionHeld();
    const int rc = driver->sqlite3_step(insert);
    // Reset before the result is looked at, so the statement is ready for the next row. After a
    // failed step the reset returns the error too, and its code is preferred for the message.
    const int resetRc = driver->sqlite3_reset(insert);
    if (rc != SQLITE_DONE)
      dest->CheckError(resetRc != SQLITE_OK ? resetRc : rc, sql);
    // Counted only once the row is stored; until then the current row is done + 1, the number
    // recorded for a NaN.
    ++done;
    rows->Next();
    if (done % 100 == 0)
      DoTableProgress(DestName, done, total);
    // Polled after each complete row, so an abort never leaves one half bound.
    DoCheckAbort(FAborted);
    if (FAborted)
      break;
  }
  // Reached after an abort too, so NaNs among the rows copied until then are still logged.
  for (int i = 0; i < count; ++i)
    if (const QString rowsText = nans.RowsText(i); !rowsText.isEmpty())
      DoLog(QCoreApplication::translate(cContext, "NaN stored as NULL: %1.%2, %3")
                .arg(QuoteRawIdentifierIfNeeded(DestName), QuoteRawIdentifierIfNeeded(columns.at(i)), rowsText));
}

// ---- TBaseDatabaseToSQLite ---------------------------------------------------------------------

const QMetaObject* TBaseDatabaseToSQLite::SourceClass() const { return &TBaseDatabase::staticMetaObject; }
const QMetaObject* TBaseDatabaseToSQLite::DestClass() const { return &TDLSQLiteDatabase::staticMetaObject; }
