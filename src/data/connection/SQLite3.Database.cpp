/*
 * Opens, creates and closes one engine connection, and turns engine result codes into exceptions
 * that carry the alias, the file, the statement and its parameters. DoConnect and CreateDatabase
 * both go through OpenHandle, which makes the connection usable step by step, and both fall back
 * on DoDisconnect when a step fails. FDB is the shared state: it is non-null from the open call
 * until the close, and GetConnected reads nothing else. The file name, the open mode and the
 * driver can change only while it is null. Failing codes meet in CheckError, and AddErrorContext
 * masks key values before a statement reaches a message.
 */
#include "SQLite3.Database.h"

#include "Data.QuoteTools.h"
#include "DbCommon.TypeMapping.h"
#include "SQLite3.DataTypes.Storage.h"
#include "SQLite3.Parser.h"
#include "System.Async.h"
#include "System.Logging.h"
#include "System.ScopeGuard.h"
#include "System.Services.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace {

const QString cMemory = QStringLiteral(":memory:");

// The whole name must match: ":MEMORY:" counts, a path that merely contains ":memory:" does not.
bool IsMemoryName(const QString& FileName) { return FileName.compare(cMemory, Qt::CaseInsensitive) == 0; }

} // namespace

// ---- Construction ----------------------------------------------------------------------------------

TDLSQLiteDatabase::TDLSQLiteDatabase(QObject* AOwner)
    : TBaseDatabase(AOwner), FTypeMappings(std::make_unique<TDLTypeMappings>()) {
  FTypeMappings->Assign(SQLiteDefaultTypeMappings());
  FAsync = CreateAsync();
}

// The periodic job is stopped before the close, so that it does not reset statements of a
// connection that is going away. A failure of the close is reported here, because an exception
// leaving a destructor would end the program.
void TDLSQLiteDatabase::CloseForDestruction() {
  FDestroying = true;
  if (FAsync)
    FAsync->StopAllTasks();
  try {
    SetConnected(false);
  } catch (...) {
    HandleException();
  }
}

TDLSQLiteDatabase::~TDLSQLiteDatabase() {
  // A subclass's own disconnect steps must run from its destructor: here they are gone already.
  CloseForDestruction();
  FAsync.reset();
  // A handle may outlive the connection, and its destructor would then reach into freed memory to
  // remove itself from the list. The connection's own kept handles are members, destroyed only
  // after this body, so they need the detaching as well.
  for (TSQLiteSQLHandle* handle : FSQLHandles)
    handle->FDatabase = nullptr;
  FSQLHandles.clear();
}

// ---- Properties ------------------------------------------------------------------------------------

void TDLSQLiteDatabase::SetSQLite3Driver(TSQLite3Driver* value) {
  if (value == FSQLite3Driver)
    return;
  // FDB belongs to the library that opened it, and closing goes through FSQLite3Driver: a swap
  // while open would hand the handle to another driver.
  Assert(!GetConnected(), QStringLiteral("Cannot change the SQLite driver while connected"));
  FSQLite3Driver = value;
}

void TDLSQLiteDatabase::SetFileName(const QString& value) {
  if (GetConnected())
    throw CreateDatabaseError(QStringLiteral("Cannot change FileName while connected"), false);
  FFileName = value;
}

void TDLSQLiteDatabase::SetOpenReadOnly(bool value) {
  if (GetConnected())
    throw Exception(QStringLiteral("Cannot set ReadOnly while connected"));
  FOpenReadOnly = value;
}

void TDLSQLiteDatabase::SetStringOptions(TStringOptions value) {
  FStringOptions = value ? value : TStringOptions(soUseMemo);
}

void TDLSQLiteDatabase::SetTypeMappings(const TDLTypeMappings& value) {
  // GetTypeMappings returns a reference to this very list, so a caller may pass it back; assigning
  // it to itself is skipped.
  if (&value != FTypeMappings.get())
    FTypeMappings->Assign(value);
}

bool TDLSQLiteDatabase::SupportsDataType(TFieldType DataType) const {
  return FTypeMappings->SupportsDataType(DataType);
}

// Does nothing while closed. A driver without the entry point leaves the flag false, whatever was
// asked for.
void TDLSQLiteDatabase::SetLoadExtensionEnabled(bool value) {
  if (!FDB || value == FLoadExtensionEnabled)
    return;
  FLoadExtensionEnabled = value;
  if (FSQLite3Driver->sqlite3_enable_load_extension)
    CheckError(FSQLite3Driver->sqlite3_enable_load_extension(FDB, value ? 1 : 0));
  else
    FLoadExtensionEnabled = false;
}

// A missing file is reported before a failed open is. FCorruptedFile is set by whatever made
// DoConnect fail, so dsAccessError does not prove that the file is damaged.
TDatabaseStatus TDLSQLiteDatabase::GetStatus() const {
  if (GetConnected())
    return dsConnected;
  if (!QFileInfo(FFileName).isFile())
    return dsUnavailable;
  return FCorruptedFile ? dsAccessError : dsDisconnected;
}

bool TDLSQLiteDatabase::Exists() const { return IsMemoryName(FFileName) || QFileInfo(FFileName).isFile(); }

void TDLSQLiteDatabase::CheckConnected() const {
  if (!GetConnected())
    throw CreateDatabaseError(QStringLiteral("Database not connected."), false);
}

// ---- Errors ----------------------------------------------------------------------------------------

ESQLiteException TDLSQLiteDatabase::CreateDatabaseError(const QString& Message, bool IsFatal) const {
  // The error is returned, not raised: the caller writes the throw. No statement is passed on, so
  // the message gets no SQL block.
  ESQLiteException error(Message);
  error.FIsFatal = IsFatal;
  AddErrorContext(error, QString(), nullptr);
  return error;
}

int TDLSQLiteDatabase::CheckError(int ErrorCode, const QString& SQL, const TParams* Params) const {
  if (ErrorCode == SQLITE_OK || ErrorCode == SQLITE_ROW || ErrorCode == SQLITE_DONE)
    return ErrorCode;
  // The driver's check may raise an error of its own; if it returns, the generic error below is
  // raised instead. Both are thrown inside this try, so that the one handler adds the same context
  // to either.
  try {
    if (FSQLite3Driver)
      FSQLite3Driver->sqlite3drv_check_error_msg(FDB, ErrorCode);
    // A failing code never passes as success, whatever the driver made of it.
    ESQLiteException error(GetSQLiteErrorText(ErrorCode));
    // Kept as text, code 5 as "5"; RunProbes compares this parameter to recognise a failure.
    error.SetParam(QStringLiteral("ErrorCode"), QString::number(ErrorCode));
    throw error;
  } catch (ESQLiteException& E) {
    AddErrorContext(E, SQL, Params);
    throw;
  }
}

void TDLSQLiteDatabase::AddErrorContext(ESQLiteException& E, const QString& SQL, const TParams* Params) const {
  E.SetParam(QStringLiteral("Database Alias"), GetAliasName());
  E.SetParam(QStringLiteral("File"), FFileName);
  const QString shown = MaskSQLKeys(SQL);
  // A difference means that the statement holds a key. The engine's message may quote part of the
  // statement, so it is masked too.
  if (shown != SQL)
    E.SetMessage(MaskKeysInMessage(E.Message(), SQL));
  if (!shown.isEmpty())
    E.SetParam(QStringLiteral("SQL"), shown);
  if (Params)
    for (int i = 0; i < Params->Count(); ++i) {
      const TParam& param = Params->Items(i);
      // Numbered from 1 while the list counts from 0: the first parameter, a text, becomes "SQL
      // param 1(text)". A null is listed without a type.
      const QString name = QStringLiteral("SQL param %1").arg(i + 1);
      if (param.IsNull()) {
        E.SetParam(name, QStringLiteral("null"));
        continue;
      }
      switch (param.DataType()) {
      case ftString:
      case ftMemo:
      case ftWideString:
      case ftWideMemo:
        E.SetParam(name + QStringLiteral("(text)"), param.AsString());
        break;
      case ftSmallint:
      case ftInteger:
      case ftWord:
        E.SetParam(name + QStringLiteral("(integer)"), QString::number(param.AsLargeInt()));
        break;
      case ftBoolean:
        E.SetParam(name + QStringLiteral("(boolean)"), param.AsBoolean() ? QStringLiteral("-1") : QStringLiteral("0"));
        break;
      case ftFloat:
      case ftCurrency:
        // Written in the default locale with up to 15 significant digits, so the decimal separator
        // may be a comma.
        E.SetParam(name + QStringLiteral("(float)"), QLocale().toString(param.AsFloat(), 'g', 15));
        break;
      case ftLargeint:
        E.SetParam(name + QStringLiteral("(int64)"), QString::number(param.AsLargeInt()));
        break;
      // Values of other types, when not null, are left out of the context.
      default:
        break;
      }
    }
  // The message gets the shortened statement, the "SQL" parameter the full masked one.
  // MessageWithoutStatement rebuilds this block from that parameter, so the two must be changed
  // together.
  if (!shown.trimmed().isEmpty())
    E.SetMessage(E.Message() + QLatin1String(cStatementBlock) + ShortenSQL(shown));
}

QString MessageWithoutStatement(const Exception& Failure) {
  const QString& message = Failure.Message();
  const auto* engine = dynamic_cast<const ESQLiteException*>(&Failure);
  if (!engine)
    return message;
  const QString statement = engine->GetParam(QStringLiteral("SQL"));
  if (statement.trimmed().isEmpty())
    return message;
  const QString block = QLatin1String(cStatementBlock) + ShortenSQL(statement);
  // The block is cut only from the very end. Where a note was added after it, as
  // TSavepointGuard::Fail does, the message comes back whole.
  return message.endsWith(block) ? message.chopped(block.size()) : message;
}

// Seven lines give the first five and "..."; five lines stay as they are. The second trim drops
// blank lines left at the cut, so that the dots follow text directly.
QString ShortenSQL(const QString& SQL) {
  constexpr int cMaxLines = 5;
  QStringList lines = SQL.trimmed().split(QLatin1Char('\n'));
  const bool cut = lines.size() > cMaxLines;
  if (cut)
    lines.erase(lines.begin() + cMaxLines, lines.end());
  for (QString& line : lines)
    if (line.endsWith(QLatin1Char('\r')))
      line.chop(1);
  QString result = lines.join(QLatin1Char('\n')).trimmed();
  if (cut)
    result += QStringLiteral("...");
  return result;
}

// ---- Opening ---------------------------------------------------------------------------------------

void TDLSQLiteDatabase::DoConnect() {
  if (GetConnected())
    return;
  FCorruptedFile = false;
  // Runs when DoConnect leaves, after the base class's part, and after a failed open as well.
  auto afterwards = ScopeExit([this] {
    RefreshDatabaseList();
    // What the file holds now is where change detection starts, not a change: the clients read it
    // when AfterConnect fires, and a notice here would make them read it twice.
    FSchemaVersion = GetSchemaVersion();
    FDataVersion = GetDataVersion();
    FTotalChanges = GetTotalChanges();
    FCommittedChanges = FTotalChanges;
    FCommittedSchemaVersion = FSchemaVersion;
  });
  try {
    FSavepoints.clear();
    if (!FSQLite3Driver || !FSQLite3Driver->sqlite3drv_driver_present())
      throw CreateDatabaseError(QStringLiteral("SQLite Library not loaded"), true);
    if (!IsMemoryName(FFileName) && !QFileInfo(FFileName).isFile())
      throw CreateDatabaseError(QStringLiteral("File %1 does not exist").arg(FFileName), true);
    OpenHandle(false);
    InstallCollationCallbacks();
  } catch (...) {
    FCorruptedFile = true;
    // The engine can hand out a handle even when opening fails, and a later step can fail with the
    // file open. Left in place, FDB would make the connection look open.
    if (FDB)
      DoDisconnect();
    throw;
  }
  TBaseDatabase::DoConnect();
}

void TDLSQLiteDatabase::OpenHandle(bool Create) {
  const auto logItem = TLogging::BeginProc(QStringLiteral("TDLSQLiteDatabase.OpenHandle"), FFileName);
  FOpening = true;
  auto opened = ScopeExit([this] { FOpening = false; });

  // Creating ignores FOpenReadOnly, since a new file has to be written.
  int flags = Create ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE
                     : (FOpenReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE);
  flags |= SQLITE_OPEN_FULLMUTEX;
  // The engine knows the in-memory name only in lower case; any other spelling would make a file.
  const QString name = IsMemoryName(FFileName) ? cMemory : FFileName;
  CheckError(FSQLite3Driver->sqlite3_open_v2(name.toUtf8().constData(), &FDB, flags, nullptr));
  // The function takes variable arguments, so the null needs the pointer type the engine reads.
  // The result is not checked: an engine that does not know the option is opened all the same.
  FSQLite3Driver->sqlite3_db_config(FDB, SQLITE_DBCONFIG_DEFENSIVE, 1, static_cast<int*>(nullptr));
  // The key must be in place before the first read of the file, which RunProbes makes. The
  // progress and profile callbacks come after both, so neither step is reported to them.
  ApplyMainKey();
  RunProbes();
  FSQLite3Driver->sqlite3_progress_handler(FDB, 100, &TDLSQLiteDatabase::ProgressCallback, this);
  if (FSQLite3Driver->sqlite3drv_supports_profile())
    FSQLite3Driver->sqlite3_profile(FDB, &TDLSQLiteDatabase::ProfileCallback, this);
  FSQLite3Driver->sqlite3_busy_timeout(FDB, 3000);
  Execute(QStringLiteral("pragma full_column_names = 0"));
  // The engine keeps this setting per connection, not in the file, and ignores a change inside a
  // transaction: it is set at each open, before any work.
  Execute(QStringLiteral("pragma foreign_keys = ON"));
  // Cleared first, because the setter returns early when the value is unchanged: a flag still true
  // from the last connection would leave the new one without the call.
  FLoadExtensionEnabled = false;
  SetLoadExtensionEnabled(true);
  try {
    // Savepoints are what TSavepointGuard builds on, so an engine that refuses one is rejected
    // here. The plain rollback also ends the transaction the savepoint opened.
    Execute(QStringLiteral("savepoint test"));
    Execute(QStringLiteral("rollback"));
  } catch (const Exception&) {
    throw CreateDatabaseError(QStringLiteral("SQLite versions prior to 3.6.8 are not supported"), true);
  }
  // trusted_schema stays as the engine sets it, as in the shell and the other programs that write
  // the file: its full-text tables' triggers must run. The engine keeps load_extension() out of any
  // schema either way.
  FSchemaSnapshot.reset();
  FSnapshot->ForgetEdits();
}

// Opening alone does not read the file, so a wrong key or a foreign file shows only at the first
// query. This one makes the engine read the schema and returns no rows. Code 26 is its answer for
// a file that is no database: with a key stored the message names the key as a possible cause,
// without one a version 2 file is told apart, and otherwise the engine's text stays. Other errors
// pass on unchanged.
void TDLSQLiteDatabase::RunProbes() {
  try {
    Execute(QStringLiteral("select name from sqlite_master limit 0, 0"));
  } catch (ESQLiteException& E) {
    if (E.GetParam(QStringLiteral("ErrorCode")) == QLatin1String("26")) {
      E.FIsFatal = true;
      if (!FEncryptionKeys.value(QStringLiteral("main")).isEmpty())
        E.SetMessage(QStringLiteral("File is encrypted or not a SQLite3 database or encryption key does not match"));
      else if (GetSQLiteFileVersion(FFileName) == 2)
        E.SetMessage(QStringLiteral("Database version is not supported"));
    }
    throw;
  }
}

void TDLSQLiteDatabase::CreateDatabase(int AutoVacuum, int PageSize, const QString& Encoding,
                                       const QByteArray& EncryptionKey) {
  if (GetConnected())
    throw CreateDatabaseError(QStringLiteral("Already connected"), true);
  // The connection is closed, so this only stores the key; OpenHandle applies it to the new file.
  SetEncryptionKeys(QStringLiteral("main"), EncryptionKey);
  try {
    if (!FSQLite3Driver || !FSQLite3Driver->sqlite3drv_driver_present())
      throw CreateDatabaseError(QStringLiteral("SQLite Library not loaded"), true);
    // Anything at that path is refused, a directory too, whereas DoConnect asks for a regular
    // file.
    if (!IsMemoryName(FFileName) && QFileInfo::exists(FFileName))
      throw CreateDatabaseError(QStringLiteral("File %1 already exists").arg(FFileName), true);
    OpenHandle(true);
    InstallCollationCallbacks();
    // Turning auto-vacuum on writes the new file's header, after which page size and encoding are
    // fixed: they go first.
    FPragmas->DatabaseParams().SetPageSize(PageSize);
    FPragmas->DatabaseParams().SetEncoding(Encoding);
    FPragmas->DatabaseParams().SetAutoVacuum(AutoVacuum);
  } catch (...) {
    DoDisconnect();
    throw;
  }
  TBaseDatabase::DoConnect();
}

// ---- Closing ---------------------------------------------------------------------------------------

void TDLSQLiteDatabase::CheckMayClose() const {
  if (GetConnected() && FRunningStatements > 0)
    throw CreateDatabaseError(QStringLiteral("The database cannot be closed while a statement runs: stop the statement "
                                             "first."),
                              false);
}

void TDLSQLiteDatabase::SetConnected(bool value) {
  // Asked before the base class starts, so that a refused close has not begun to disconnect.
  // DoDisconnect called directly, as after a failed open, skips this question.
  if (!value)
    CheckMayClose();
  TBaseDatabase::SetConnected(value);
}

void TDLSQLiteDatabase::ReportProgress(bool& Continue) {
  // Its handlers pump the window; the work that reports is still inside the connection.
  ++FRunningStatements;
  // Lowered also when a handler raises, which is one way to stop the work; otherwise the
  // connection could not be closed again. A counter, not a flag, lets reports nest.
  auto running = ScopeExit([this] { --FRunningStatements; });
  DoOnProgress(Continue);
}

void TDLSQLiteDatabase::DoDisconnect() {
  FSchemaSnapshot.reset();
  FSnapshot->ForgetEdits();
  // The two scope exits run in reverse order: rollback and base class first, then the engine's
  // close, then the refresh, which finds the connection closed. They run even when the rollback
  // raises, so the handle is closed all the same.
  auto afterwards = ScopeExit([this] { RefreshDatabaseList(); });
  auto close = ScopeExit([this] {
    if (FDB) {
      if (FSQLite3Driver->sqlite3drv_supports_profile())
        FSQLite3Driver->sqlite3_profile(FDB, nullptr, nullptr);
      FSQLite3Driver->sqlite3_progress_handler(FDB, 100, nullptr, nullptr);
      // The engine refuses to close while statements exist. The handle objects stay with their
      // owners, only without a statement.
      for (TSQLiteSQLHandle* handle : FSQLHandles)
        handle->FStatement.Finalize();
      FSQLite3Driver->sqlite3_close(FDB);
      FDB = nullptr;
    }
    FSavepoints.clear();
  });
  // Closing would roll back as well; doing it here lets the statement events and the bookkeeping
  // see it.
  if (GetInTransaction())
    Rollback();
  TBaseDatabase::DoDisconnect();
}

void TDLSQLiteDatabase::DoLoadExtension() { emit OnLoadExtension(this); }

// ---- File version ----------------------------------------------------------------------------------

int GetSQLiteFileVersion(const QString& FileName) {
  QFile file(FileName);
  if (!QFileInfo(FileName).isFile() || !file.open(QIODevice::ReadOnly))
    return 0;
  const QByteArray head = file.read(50);
  if (head.startsWith("SQLite format 3"))
    return 3;
  // A version 2 file has other words before its name, hence the search instead of a prefix test.
  // An encrypted file normally matches neither and gives 0, as an empty one does.
  return head.contains("SQLite 2") ? 2 : 0;
}
