/*
 * Opens an ODBC connection, runs SQL on it and hands out the results as row sources; on top of
 * that, whole tables are read and counted by name. The connection handle is shared: each result
 * holds it too, so disconnecting gives up one share and the driver connection closes with the
 * last. Table queries build their SQL inside a callback, because the quote pair may change between
 * attempts. DoConnect must run first, as it settles that pair from the driver's answer.
 */
#include "OdbcDatabase.h"

#include "OdbcApi.h"

#include <functional>

namespace {

// "FILE NAME=" names a file of connection settings; the driver manager reads such a file as FILEDSN.
QString DriverConnectionString(const QString& Text) {
  static const QString fileName = QStringLiteral("FILE NAME=");
  // Matched only at the very start, in any letter case: "file name=C:\a.dsn" becomes
  // "FILEDSN=C:\a.dsn".
  if (Text.startsWith(fileName, Qt::CaseInsensitive))
    return QStringLiteral("FILEDSN=") + Text.mid(fileName.size());
  return Text;
}

} // namespace

TOdbcConnection::TOdbcConnection(QObject* Owner) : QObject(Owner) {}

TOdbcConnection::~TOdbcConnection() { SetConnected(false); }

void* TOdbcConnection::Handle() const { return FConnection ? FConnection->Get() : SQL_NULL_HDBC; }

void TOdbcConnection::SetConnected(bool Value) {
  // Setting the current state again does nothing, so a changed connection string takes effect only
  // after a disconnect.
  if (Value == GetConnected())
    return;
  if (!Value) {
    // An open transaction is rolled back; closing goes on whatever the driver answers.
    if (FTransactionLevel > 0) {
      // The destructor comes through here as well, and an exception leaving it would end the
      // program.
      try {
        EndTransaction(SQL_ROLLBACK);
      } catch (const Exception&) {
      }
    }
    // Row sources still out hold the handle; the last one closes it.
    FConnection.reset();
    return;
  }
  struct TConnection : odbc::THandle {
    using odbc::THandle::THandle;
    // Set only after a successful connect, so a handle that never connected is not disconnected.
    // The shared pointer remembers the derived type, so this destructor runs even when the last
    // holder has a shared_ptr<void>.
    bool Open = false;
    ~TConnection() {
      if (Open)
        SQLDisconnect(Get());
    }
  };
  auto connection = std::make_shared<TConnection>(SQL_HANDLE_DBC, odbc::Environment());
  std::vector<SQLWCHAR> text = odbc::ToWide(DriverConnectionString(FConnectionString));
  SQLSMALLINT outLength = 0;
  const SQLRETURN rc = SQLDriverConnectW(connection->Get(), nullptr, text.data(), SQLSMALLINT(text.size() - 1), nullptr,
                                         0, &outLength, SQL_DRIVER_NOPROMPT);
  // The string held the password: it is not kept in this copy longer than needed.
  std::fill(text.begin(), text.end(), SQLWCHAR(0));
  // Check raises on failure, so it comes after the wipe, and FConnection is assigned only below
  // it: a failed attempt leaves GetConnected false.
  odbc::Check(rc, SQL_HANDLE_DBC, connection->Get(), QStringLiteral("Could not connect"));
  connection->Open = true;
  FConnection = std::move(connection);
  FTransactionLevel = 0;
}

void TOdbcConnection::BeginTrans() {
  Assert(GetConnected(), QStringLiteral("Not connected"));
  if (FTransactionLevel == 0)
    odbc::Check(SQLSetConnectAttr(Handle(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
                SQL_HANDLE_DBC, Handle());
  // Counted only once autocommit is off, so a failed switch leaves level 0. Begin, Begin, Commit,
  // Commit goes 1, 2, 1, 0 and reaches the driver's commit once.
  ++FTransactionLevel;
}

// Shared end of commit and rollback. The level is 0 before the result is checked, so it is 0 even
// when this raises.
void TOdbcConnection::EndTransaction(short Completion) {
  const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, Handle(), Completion);
  FTransactionLevel = 0;
  SQLSetConnectAttr(Handle(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
  odbc::Check(rc, SQL_HANDLE_DBC, Handle());
}

void TOdbcConnection::CommitTrans() {
  if (FTransactionLevel <= 0)
    return;
  if (FTransactionLevel == 1)
    EndTransaction(SQL_COMMIT);
  else
    --FTransactionLevel;
}

void TOdbcConnection::RollbackTrans() {
  if (FTransactionLevel <= 0)
    return;
  // Goes to level 0 from any depth; the outer levels' later CommitTrans calls then return at once.
  EndTransaction(SQL_ROLLBACK);
}

std::unique_ptr<odbc::THandle> TOdbcConnection::NewStatement() const {
  if (!GetConnected())
    throw EOdbcError(QStringLiteral("Not connected"));
  return std::make_unique<odbc::THandle>(SQL_HANDLE_STMT, Handle());
}

std::shared_ptr<TDroqOdbcDataSet> TOdbcConnection::ExecuteQuery(const QString& SQL) {
  std::unique_ptr<odbc::THandle> statement = NewStatement();
  SQLHSTMT stmt = statement->Get();
  std::vector<SQLWCHAR> text = odbc::ToWide(SQL);
  odbc::Check(SQLPrepareW(stmt, text.data(), SQLINTEGER(text.size() - 1)), SQL_HANDLE_STMT, stmt);
  odbc::Check(SQLExecute(stmt), SQL_HANDLE_STMT, stmt);
  SQLUINTEGER extensions = 0;
  // A driver that does not answer counts as having no extensions, which makes the data set fetch
  // row by row when long columns need it.
  if (!odbc::Succeeded(SQLGetInfo(Handle(), SQL_GETDATA_EXTENSIONS, &extensions, sizeof(extensions), nullptr)))
    extensions = 0;
  return std::make_shared<TDroqOdbcDataSet>(std::move(statement), FConnection, unsigned(extensions));
}

// ---- TOdbcDatabase ------------------------------------------------------------------------------

TOdbcDatabase::TOdbcDatabase(QObject* Owner) : TBaseDatabase(Owner), FConnection(std::make_unique<TOdbcConnection>()) {}

TOdbcDatabase::~TOdbcDatabase() {
  // Set before the connection goes, since DoConnect and DoDisconnect would otherwise use the null
  // pointer.
  FDestroying = true;
  FConnection.reset();
}

bool TOdbcDatabase::GetConnected() const { return FConnection && FConnection->GetConnected(); }

void TOdbcDatabase::DoConnect() {
  if (FDestroying)
    return;
  FConnection->SetConnected(true);
  const QString quote = odbc::InfoText(FConnection->Handle(), SQL_IDENTIFIER_QUOTE_CHAR).trimmed();
  // ODBC drivers without identifier quotes report a blank, which trimming makes empty; anything
  // but one character leads to trial. A driver answering ` gives the pair ``.
  FQuotesByTrial = quote.size() != 1;
  FQuoteChars = FQuotesByTrial ? QStringLiteral("\"\"") : quote + quote;
}

void TOdbcDatabase::DoDisconnect() {
  if (!FDestroying)
    FConnection->SetConnected(false);
}

QString TOdbcDatabase::QuoteOdbcTableName(const TQualifiedName& Table) const {
  const QChar open = FQuoteChars.at(0);
  const QChar close = FQuoteChars.at(1);
  const auto quote = [&](const QString& Name) {
    QString inner = Name;
    // Only the closing character can end the name early, so only it is doubled: with [], a]b
    // becomes [a]]b].
    inner.replace(close, QString(2, close));
    return open + inner + close;
  };
  return Table.Schema.isEmpty() ? quote(Table.Name) : quote(Table.Schema) + u'.' + quote(Table.Name);
}

void TOdbcDatabase::NextQuoteChars() {
  if (FQuoteChars == QLatin1String("\"\""))
    FQuoteChars = QStringLiteral("[]");
  else if (FQuoteChars == QLatin1String("[]"))
    FQuoteChars = QStringLiteral("``");
  else
    FQuoteChars = QStringLiteral("\"\"");
}

// Runs Query until it succeeds or each of the three pairs has been tried. Any EOdbcError counts as
// a wrong pair, a missing table included. The last pair tried stays in use: starting from "", a
// full failure ends on ``, and the next call begins there.
template <class T> T TOdbcDatabase::WithQuotes(const std::function<T()>& Query) {
  const int attempts = FQuotesByTrial ? 3 : 1;
  for (int attempt = 1;; ++attempt) {
    try {
      return Query();
    } catch (const EOdbcError&) {
      if (attempt >= attempts)
        throw;
      NextQuoteChars();
    }
  }
}

std::shared_ptr<TDroqOdbcDataSet> TOdbcDatabase::OpenTableIntf(const TQualifiedName& Table) {
  return WithQuotes<std::shared_ptr<TDroqOdbcDataSet>>(
      [&] { return FConnection->ExecuteQuery(QStringLiteral("select * from ") + QuoteOdbcTableName(Table)); });
}

std::shared_ptr<IDroqDataSet> TOdbcDatabase::OpenTableIntf(const QString& TableName) {
  return OpenTableIntf(TQualifiedName::Parse(TableName));
}

qint64 TOdbcDatabase::GetRecordCount(const TQualifiedName& Table) {
  try {
    return WithQuotes<qint64>([&] {
      std::shared_ptr<TDroqOdbcDataSet> rows =
          FConnection->ExecuteQuery(QStringLiteral("select count(*) as C from ") + QuoteOdbcTableName(Table));
      // The count may arrive as an integer or as a decimal; the variant conversion takes both, and
      // a NULL gives 0.
      return rows->Eof() ? qint64(0) : rows->Variant(0).toLongLong();
    });
  } catch (const Exception&) {
    // Callers cannot tell an empty table from a failed query by this result.
    return 0;
  }
}
