#include "SQLite3.Database.h"
#include "SQLite3.ReadLocks.h"
#include "SQLite3.StatementGuard.h"

#include "Data.Conversions.h"
#include "Data.QuoteTools.h"
#include "SQLite3.DataTypes.Storage.h"
#include "SQLite3.Parser.Queries.h"
#include "SQLite3.Parser.h"
#include "SQLite3.ReadLocks.h"
#include "SQLite3.SplitSQL.h"
#include "SQLite3.TinyParser.h"
#include "System.Logging.h"
#include "System.MainThread.h"
#include "System.ScopeGuard.h"
#include "System.AfterCommit.h"
#include "System.Services.h"
#include "TextEncoding.h"

#include <QMetaMethod>
#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

QString ColumnText(const TSQLite3Driver* driver, sqlite3_stmt* statement, int column) {
  const void* text = driver->sqlite3_column_text16(statement, column);
  return EngineText16(text, driver->sqlite3_column_bytes16(statement, column));
}

// The parser's answer, or scUnknown when the parser fails on the text.
TSQLCommand ParsedMainCommand(const QString& SQL) {
  try {
    return TSQLiteParser::GetParser(SQL)->GetMainSQLCommand();
  } catch (const Exception&) {
    return scUnknown;
  }
}

// A row change is no key statement: a text that holds one statement of that kind and nothing after
// it is shown as it is, without the masking scan that scripts would pay once per statement.
bool PlainRowChange(TSQLCommand Command, QStringView SQL) {
  if (Command != scInsert && Command != scUpdate && Command != scDelete)
    return false;
  const qsizetype semicolon = SQL.indexOf(QChar(u';'));
  return semicolon < 0 || SQL.mid(semicolon + 1).trimmed().isEmpty();
}

} // namespace

// ---- Handles ---------------------------------------------------------------------------------------

void TDLSQLiteDatabase::RemoveHandle(TSQLiteSQLHandle* Handle) {
  const auto at = std::find(FSQLHandles.begin(), FSQLHandles.end(), Handle);
  if (at != FSQLHandles.end())
    FSQLHandles.erase(at);
}

std::unique_ptr<TSQLiteSQLHandle> TDLSQLiteDatabase::CreateSQLHandle(const QString& SQL) {
  return std::make_unique<TSQLiteSQLHandle>(SQL, this);
}

TSQLiteSQLHandle* TDLSQLiteDatabase::KeptSelect(const QString& SQL) {
  constexpr std::size_t cKept = 8;
  auto at = std::find_if(FKeptSelects.begin(), FKeptSelects.end(),
                         [&SQL](const std::unique_ptr<TSQLiteSQLHandle>& handle) { return handle->SQL() == SQL; });
  if (at == FKeptSelects.end()) {
    if (FKeptSelects.size() >= cKept)
      FKeptSelects.erase(FKeptSelects.begin());
    FKeptSelects.push_back(std::make_unique<TSQLiteSQLHandle>(SQL, this));
  } else {
    std::rotate(at, at + 1, FKeptSelects.end());
  }
  TSQLiteSQLHandle* handle = FKeptSelects.back().get();
  if (handle->Prepared() && GetConnected()) {
    handle->Reset();
    return handle;
  }
  // New, or finalized when the connection closed: prepared from its start again.
  handle->FNext = 0;
  try {
    Prepare(handle);
  } catch (...) {
    FKeptSelects.pop_back();
    throw;
  }
  return handle;
}

// ---- Preparing -------------------------------------------------------------------------------------

QByteArray TDLSQLiteDatabase::EngineSQL(const QString& SQL) const {
  // The engine parses UTF-8: converting here is several times cheaper than its own conversion of
  // UTF-16, which dominated scripts of many small statements.
  QByteArray utf8 = SQL.toUtf8();
  if (utf8.contains('\0'))
    throw CreateDatabaseError(QStringLiteral("The SQL text contains a NUL character, where SQLite would stop reading "
                                             "it; nothing was run."),
                              false);
  return utf8;
}

void RefuseStatementInsideStatement(const TDLSQLiteDatabase* Database, const QString& SQL) {
  ESQLiteException error = Database->CreateDatabaseError(cStatementInsideStatement, false);
  Database->AddErrorContext(error, SQL, nullptr);
  throw error;
}

int TDLSQLiteDatabase::PrepareStatement(const QString& SQL, TSQLiteStatement& Statement) {
  CheckConnected();
  if (FRunningStatements > 0)
    RefuseStatementInsideStatement(this, SQL);
  Statement.Finalize();
  const QByteArray utf8 = EngineSQL(SQL);
  DoBeforePrepare(SQL);
  // The terminator goes with the length.
  const int result = FSQLite3Driver->sqlite3_prepare_v2(FDB, utf8.constData(), static_cast<int>(utf8.size() + 1),
                                                        Statement.Receive(FSQLite3Driver), nullptr);
  DoAfterPrepare(SQL, result);
  return result;
}

void TDLSQLiteDatabase::PrepareStatementChecked(const QString& SQL, TSQLiteStatement& Statement) {
  CheckError(PrepareStatement(SQL, Statement), SQL);
}

void TDLSQLiteDatabase::Prepare(TSQLiteSQLHandle* SQLHandle) {
  CheckConnected();
  SQLHandle->Finalize();
  SQLHandle->SetCurrent(SQLHandle->FNext);
  // The next call moves on even when this statement fails to prepare.
  auto next = ScopeExit([SQLHandle] { ++SQLHandle->FNext; });
  SQLHandle->FPreparedGeneration = FSchemaGeneration;
  PrepareStatementChecked(SQLHandle->CurrentStatement(), SQLHandle->FStatement);
}

// ---- Executing -------------------------------------------------------------------------------------

TSQLCommand TDLSQLiteDatabase::MainCommand(const QString& SQL) {
  // Asked before and after each statement runs: the second time answers from the first.
  if (SQL.constData() == FLastCommandSQL.constData() && SQL.size() == FLastCommandSQL.size())
    return FLastCommand;
  FLastCommand = ClassifyStatement(SQL);
  FLastCommandSQL = SQL;
  return FLastCommand;
}

TSQLCommand TDLSQLiteDatabase::ClassifyStatement(const QString& SQL) {
  // Scripts hold INSERT, UPDATE and DELETE statements by the thousand, and a data set runs its
  // SELECT for every window it reads; their first word settles what the connection needs to know, so
  // they skip the grammar parser.
  const QStringView text(SQL);
  qsizetype start = 0;
  while (start < text.size() && text[start].isSpace())
    ++start;
  QStringView word;
  if (start < text.size() && text[start].isLetter()) {
    qsizetype end = start;
    while (end < text.size() && (text[end].isLetterOrNumber() || text[end] == u'_' || text[end] == u'$'))
      ++end;
    word = text.mid(start, end - start);
  } else if (start < text.size() && (text[start] == u'-' || text[start] == u'/')) {
    // Perhaps a comment first: the tokenizer finds the first word, looking near the start only (a
    // long comment goes to the parser).
    constexpr int cLookAhead = 64;
    const QStringView head = text.left(cLookAhead);
    TTokenSpan first{ttUnknown, false, -1, 0};
    ScanTokens(head, [&first](const TTokenSpan& token) {
      if (first.Start < 0)
        first = token;
    });
    if (first.Start >= 0 && first.Kind == ttUnknown && !first.IsIdent && first.Start + first.Size < head.size())
      word = head.mid(first.Start, first.Size);
  }
  if (SameWord(word, "INSERT") || SameWord(word, "REPLACE"))
    return scInsert;
  if (SameWord(word, "UPDATE"))
    return scUpdate;
  if (SameWord(word, "DELETE"))
    return scDelete;
  if (SameWord(word, "SELECT"))
    return scSelect;
  return ParsedMainCommand(SQL);
}

void TDLSQLiteDatabase::ExecuteNext(TSQLiteSQLHandle* SQLHandle, const TParams* Params) {
  CheckConnected();
  // Whatever happens, savepoints cannot outlive the transaction (an error may have rolled it back).
  auto savepoints = ScopeExit([this] {
    if (!GetInTransaction())
      FSavepoints.clear();
  });
  if (!SQLHandle->Prepared())
    return;
  if (FRunningStatements > 0)
    RefuseStatementInsideStatement(this, SQLHandle->CurrentStatement());
  // No statement of an operation runs in autocommit mode once the engine ended its transaction.
  CheckTransactionHeld();
  if (FDatabaseListStale)
    RefreshDatabaseList();
  const QString sql = SQLHandle->CurrentStatement();
  const TSQLCommand command = MainCommand(sql);
  CheckHeldTransactionStays(sql, command);
  const bool wasInTransaction = GetInTransaction();
  // Outside a transaction the marks of the last one are stale, whoever ended it.
  if (!wasInTransaction) {
    FTransactionMarked = false;
    NoteTransactionLocks(this, scUnknown, QString());
  }
  FReadAfterStatementError.clear();
  FHandlerFailure = nullptr;
  {
    // The statement about to run is not among those whose read locks must go.
    FExecutingHandle = SQLHandle;
    auto executing = ScopeExit([this] { FExecutingHandle = nullptr; });
    DoBeforeExecute(sql);
  }
  // Any statement may change the schema: a scope's snapshot is checked again after it.
  ++FStatementSerial;
  // A schema statement of this connection tells the snapshot which rows to read again.
  const bool schemaStatement = FSchemaSnapshot && IsSchemaCommand(command);
  const QStringList schemas = schemaStatement ? FDatabaseNames : QStringList();
  QList<qint64> before;
  if (schemaStatement) {
    // A failing read is the statement's to meet; without the versions the schema is read whole.
    try {
      before = ReadVersionNumbers(0);
    } catch (const Exception& E) {
      before.clear();
      FReadAfterStatementError = E.Message();
    }
  }
  // The reads just before the statement may have met an error that made the engine end the
  // transaction: the statement does not run in autocommit mode instead.
  CheckTransactionHeld();
  if (wasInTransaction && !GetInTransaction())
    throw CreateDatabaseError(FReadAfterStatementError.isEmpty()
                                  ? cTransactionEndedByEngine
                                  : FReadAfterStatementError + u'\n' + cTransactionEndedByEngine,
                              false);
  const qint64 changesBefore = GetTotalChanges();
  {
    auto finalize = ScopeExit([SQLHandle] { SQLHandle->Finalize(); });
    const int result = FSQLite3Driver->sqlite3_step(SQLHandle->FStatement);
    if (result != SQLITE_ROW && result != SQLITE_DONE)
      CheckError(result, sql, Params);
  }
  if (schemaStatement && FSchemaSnapshot)
    NoteSchemaEdit(sql, command, schemas, before);
  DoAfterExecute(sql);
  FinishStatement(command, wasInTransaction, changesBefore);
}

void TDLSQLiteDatabase::FinishStatement(TSQLCommand Command, bool WasInTransaction, qint64 ChangesBefore) {
  std::exception_ptr handlerFailure = std::exchange(FHandlerFailure, nullptr);
  MarkTransactionStart();
  CheckTransactionKept(Command, WasInTransaction);
  if (!handlerFailure)
    return;
  try {
    std::rethrow_exception(handlerFailure);
  } catch (const EAbort&) {
    // A handler's quiet stop stays quiet.
    throw;
  } catch (...) {
  }
  // The statement ran and the connection's bookkeeping is done: what failed is a handler after it.
  // Where the statement left the engine in autocommit mode having written, or ended the transaction,
  // its work is in the file.
  const bool committed =
      !GetInTransaction() &&
      (WasInTransaction || GetTotalChanges() != ChangesBefore || IsSchemaCommand(Command));
  const QString message = ExceptionMessage(handlerFailure);
  throw EAfterStatementError(
      committed ? cSaved + QStringLiteral("a handler after the statement failed: ") + message : message, committed);
}

void TDLSQLiteDatabase::RaiseHandlerFailure() {
  if (std::exception_ptr failure = std::exchange(FHandlerFailure, nullptr))
    std::rethrow_exception(failure);
}

void TDLSQLiteDatabase::BeginRuns(TSQLiteSQLHandle* SQLHandle) {
  CheckTransactionHeld();
  Prepare(SQLHandle);
  DoBeforeExecute(SQLHandle->SQL());
}

void TDLSQLiteDatabase::RunPrepared(TSQLiteSQLHandle* SQLHandle, const TParams* Params) {
  if (FRunningStatements > 0)
    RefuseStatementInsideStatement(this, SQLHandle->SQL());
  CheckTransactionHeld();
  BindParams(SQLHandle, Params);
  const int result = FSQLite3Driver->sqlite3_step(SQLHandle->FStatement);
  if (result != SQLITE_ROW && result != SQLITE_DONE)
    CheckError(result, SQLHandle->SQL(), Params);
  FSQLite3Driver->sqlite3_reset(SQLHandle->FStatement);
}

void TDLSQLiteDatabase::EndRuns(const QStringList& Statements) {
  // Row changes: they neither begin nor end a transaction, and outside one each run wrote and
  // committed (-1: changes that always differ).
  const bool wasInTransaction = GetInTransaction();
  FHandlerFailure = nullptr;
  std::exception_ptr handlerFailure;
  for (const QString& sql : Statements) {
    DoAfterExecute(sql);
    if (!handlerFailure)
      handlerFailure = std::exchange(FHandlerFailure, nullptr);
  }
  FHandlerFailure = handlerFailure;
  FinishStatement(scInsert, wasInTransaction, -1);
}

void TDLSQLiteDatabase::Execute(const QString& SQL, const TParams* Params) {
  CheckConnected();
  const auto logItem = TLogging::BeginProc(QStringLiteral("TDLSQLiteDatabase.Execute"),
                                           TLogging::Active() ? MaskSQLKeys(SQL) : QString());
  TSQLiteSQLHandle handle(SQL, this);
  const bool bind = Params && !Params->IsEmpty();
  while (!handle.Complete()) {
    Prepare(&handle);
    if (bind)
      BindParams(&handle, Params);
    ExecuteNext(&handle, Params);
  }
}

void TDLSQLiteDatabase::Execute(const QString& SQL, std::initializer_list<QVariant> Values) {
  TParams params;
  for (const QVariant& value : Values) {
    TParam& param = params.Add();
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
      param.SetAsLargeInt(value.toLongLong());
      break;
    case QMetaType::Bool:
      param.SetAsBoolean(value.toBool());
      break;
    case QMetaType::QString:
    case QMetaType::QChar:
    case QMetaType::Char:
      param.SetAsString(value.toString());
      break;
    case QMetaType::Double:
    case QMetaType::Float:
      param.SetAsFloat(value.toDouble());
      break;
    default:
      break;
    }
  }
  Execute(SQL, &params);
}

// ---- Parameters ------------------------------------------------------------------------------------

void TDLSQLiteDatabase::BindParams(TSQLiteSQLHandle* SQLHandle, const TParams* Params) {
  Assert(SQLHandle != nullptr);
  if (!SQLHandle->Prepared() || !Params)
    return;
  const TSQLite3Driver* driver = FSQLite3Driver;
  sqlite3_stmt* statement = SQLHandle->FStatement;
  const int count = driver->sqlite3_bind_parameter_count(statement);
  for (int i = 0; i < Params->Count(); ++i) {
    const TParam& param = Params->Items(i);
    const QString& name = param.Name();
    int position;
    if (name.isEmpty())
      position = i + 1;
    else if (name.startsWith(u'$') || name.startsWith(u':') || name.startsWith(u'@'))
      position = driver->sqlite3_bind_parameter_index(statement, name.toUtf8().constData());
    else if (name.startsWith(u'?')) {
      if (name.size() == 1)
        position = i + 1;
      else {
        bool ok = false;
        position = name.mid(1).toInt(&ok);
        if (!ok)
          throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(name.mid(1)));
      }
    } else
      position = -1; // refused by the engine with its range error
    if (position == 0 || position > count)
      continue;

    int result = SQLITE_OK;
    if (param.IsNull()) {
      result = driver->sqlite3_bind_null(statement, position);
    } else {
      // A text goes over as UTF-8, the form the file keeps it in, in a buffer the engine takes
      // over, so that it neither converts nor copies it. Never as UTF-16: the engine reads a
      // leading U+FEFF or U+FFFE as a byte-order mark and drops or swaps what follows, and pairs a
      // lone surrogate with the unit after it. A lone surrogate, which has no UTF-8 form, is U+FFFD.
      auto bindText = [&](const QString& text) {
        int size = 0;
        char* utf8 = MallocUtf8(text, size);
        return driver->sqlite3_bind_text(statement, position, utf8, size, &std::free);
      };
      switch (param.DataType()) {
      case ftString:
      case ftMemo:
      case ftFixedChar:
      case ftWideString:
      case ftFixedWideChar:
      case ftWideMemo:
        result = bindText(param.AsString());
        break;
      case ftSmallint:
      case ftInteger:
      case ftWord:
      case ftAutoInc:
      case ftLongWord:
      case ftShortint:
      case ftByte:
      case ftLargeint:
        result = driver->sqlite3_bind_int64(statement, position, param.AsLargeInt());
        break;
      case ftBoolean:
        result = driver->sqlite3_bind_int(statement, position, param.AsBoolean() ? 1 : 0);
        break;
      case ftFloat:
      case ftCurrency:
      case ftBCD:
      case ftFMTBcd:
        result = driver->sqlite3_bind_double(statement, position, param.AsFloat());
        break;
      case ftDate:
        result = bindText(DateToText(param.AsDateTime()));
        break;
      case ftTime:
        result = bindText(TimeToText(param.AsDateTime()));
        break;
      case ftDateTime:
        result = bindText(DateTimeToText(param.AsDateTime()));
        break;
      case ftVarBytes:
      case ftBlob:
      case ftGraphic:
        if (param.Value().typeId() == QMetaType::QByteArray) {
          const QByteArray bytes = param.AsBytes();
          // An empty array is an empty blob, not NULL: the engine needs a pointer for that.
          result = driver->sqlite3_bind_blob(statement, position, bytes.isNull() ? "" : bytes.constData(),
                                             static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        }
        break;
      case ftGuid: {
        const QUuid guid =
            param.Value().typeId() == QMetaType::QUuid ? param.Value().toUuid() : StringToGUID(param.AsString());
        const QByteArray bytes = GUIDToBytes(guid);
        result = driver->sqlite3_bind_blob(statement, position, bytes.constData(), static_cast<int>(bytes.size()),
                                           SQLITE_TRANSIENT);
        break;
      }
      default:
        throw CreateDatabaseError(
            QStringLiteral("Unsupported field type in BindParams: %1").arg(FieldTypeName(param.DataType())), false);
      }
    }
    CheckError(result, SQLHandle->CurrentStatement(), Params);
  }
}

void TDLSQLiteDatabase::GetParamNames(const QString& SQL, QStringList& ParamNames) {
  ParamNames.clear();
  if (!GetConnected())
    return;
  TSQLiteStatement statement;
  const int result = PrepareStatement(SQL, statement);
  if (result == SQLITE_OK)
    StatementParamNames(statement, ParamNames);
}

void TDLSQLiteDatabase::GetParamNames(const TSQLiteSQLHandle* SQLHandle, QStringList& ParamNames) const {
  ParamNames.clear();
  StatementParamNames(SQLHandle ? SQLHandle->Statement() : nullptr, ParamNames);
}

void TDLSQLiteDatabase::StatementParamNames(sqlite3_stmt* statement, QStringList& ParamNames) const {
  if (!statement)
    return;
  const int count = FSQLite3Driver->sqlite3_bind_parameter_count(statement);
  for (int i = 1; i <= count; ++i) {
    const char* name = FSQLite3Driver->sqlite3_bind_parameter_name(statement, i);
    ParamNames.append(name ? QString::fromUtf8(name) : QString());
  }
}

void TDLSQLiteDatabase::CreateParams(const QString& SQL, TParams& Params) {
  Params.Clear();
  QStringList names;
  GetParamNames(SQL, names);
  for (const QString& name : names)
    Params.CreateParam(ftUnknown, name);
}

void TDLSQLiteDatabase::CreateParams(const TSQLiteSQLHandle* SQLHandle, TParams& Params) const {
  Params.Clear();
  QStringList names;
  GetParamNames(SQLHandle, names);
  for (const QString& name : names)
    Params.CreateParam(ftUnknown, name);
}

// ---- Reading ---------------------------------------------------------------------------------------

void TDLSQLiteDatabase::StepRows(sqlite3_stmt* Statement, const QString& SQL, const std::function<void()>& OnRow) {
  if (FRunningStatements > 0)
    RefuseStatementInsideStatement(this, SQL);
  for (;;) {
    const int result = FSQLite3Driver->sqlite3_step(Statement);
    if (result == SQLITE_ROW) {
      OnRow();
      continue;
    }
    // An interrupted or failing statement is never taken for one that ran to its end.
    if (result != SQLITE_DONE)
      CheckError(result, SQL);
    return;
  }
}

QString TDLSQLiteDatabase::GetStringValue(const QString& SQL) {
  if (!GetConnected())
    return QString();
  TSQLiteStatement statement;
  PrepareStatementChecked(SQL, statement);
  if (!statement)
    return QString();
  const int result = FSQLite3Driver->sqlite3_step(statement);
  if (result == SQLITE_ROW)
    return ColumnText(FSQLite3Driver, statement, 0);
  CheckError(result, SQL);
  return QString();
}

void TDLSQLiteDatabase::GetValues(const QString& SQL, QStringList& Values) { GetColumnValues(SQL, Values, 0); }

void TDLSQLiteDatabase::GetColumnValues(const QString& SQL, QStringList& Values, int ColumnIndex) {
  CheckConnected();
  TSQLiteStatement statement;
  PrepareStatementChecked(SQL, statement);
  if (statement)
    StepRows(statement, SQL, [&] { Values.append(ColumnText(FSQLite3Driver, statement, ColumnIndex)); });
}

std::shared_ptr<IRecordSet> TDLSQLiteDatabase::GetRecordSet(const QString& SQL) {
  CheckConnected();
  auto records = CreateRecordSet();
  TSQLiteStatement statement;
  PrepareStatementChecked(SQL, statement);
  if (!statement)
    return records;
  const int count = FSQLite3Driver->sqlite3_column_count(statement);
  for (int column = 0; column < count; ++column) {
    const void* name = FSQLite3Driver->sqlite3_column_name16(statement, column);
    records->AddField(EngineText16(name));
  }
  StepRows(statement, SQL, [&] {
    records->Append();
    const int row = records->GetRecordCount() - 1;
    for (int column = 0; column < count; ++column)
      records->SetValue(row, column, ColumnText(FSQLite3Driver, statement, column));
  });
  return records;
}

qint64 TDLSQLiteDatabase::GetRecordCount(const QString& SQL) { return HasSQLCursor(SQL) ? CountRows(SQL) : 0; }

qint64 TDLSQLiteDatabase::CountRows(const QString& SQL) {
  CheckConnected();
  const TSQLCommand command = ParsedMainCommand(SQL);
  if (command == scSelect) {
    try {
      bool ok = false;
      const qint64 count = GetStringValue(QStringLiteral("select count(*) from (%1)").arg(SQL)).toLongLong(&ok);
      if (ok && count >= 0)
        return count;
    } catch (const ESQLiteException& E) {
      // Not every SELECT can be wrapped (a trailing semicolon, a VALUES list): it is counted by
      // stepping below. A count the user stopped stays stopped.
      if (IsInterruptError(E))
        throw;
    }
  } else if (command != scExplain) {
    // A PRAGMA, or a statement the parser cannot read, may change the database; it ran once already.
    return -1;
  }
  TSQLiteStatement statement;
  PrepareStatementChecked(SQL, statement);
  qint64 rows = 0;
  if (statement)
    StepRows(statement, SQL, [&rows] { ++rows; });
  return rows;
}

bool TDLSQLiteDatabase::HasSQLCursor(const QString& SQL) {
  TSQLCommand command = scUnknown;
  TSQLiteParserRef parser;
  try {
    parser = TSQLiteParser::GetParser(SQL);
    command = parser->GetMainSQLCommand();
  } catch (const Exception&) {
    command = scUnknown;
  }
  switch (command) {
  case scUnknown: {
    CheckConnected();
    TSQLiteStatement statement;
    PrepareStatementChecked(SQL, statement);
    return statement && FSQLite3Driver->sqlite3_column_count(statement) > 0;
  }
  case scExplain:
  case scPragma:
    return true;
  case scSelect: {
    const TTokenInfos& tokens = parser->GetTokens();
    if (tokens.size() < 2)
      return false;
    return tokens[1].CurrentString.compare(QLatin1String("icu_load_collation"), Qt::CaseInsensitive) != 0;
  }
  default:
    return false;
  }
}

bool TDLSQLiteDatabase::IsValidSQL(const QString& SQL) {
  CheckConnected();
  TSQLiteStatement statement;
  if (PrepareStatement(SQL, statement) != SQLITE_OK)
    return false;
  if (statement && IsSelectSQL(SQL)) {
    const int result = FSQLite3Driver->sqlite3_step(statement);
    return result == SQLITE_OK || result == SQLITE_ROW || result == SQLITE_DONE;
  }
  return true;
}

std::unique_ptr<TSQLiteSQLHandle> TDLSQLiteDatabase::PrepareValidSelect(const QString& SQL) {
  CheckConnected();
  auto handle = CreateSQLHandle(SQL);
  handle->SetCurrent(handle->FNext++);
  handle->FPreparedGeneration = FSchemaGeneration;
  if (PrepareStatement(handle->CurrentStatement(), handle->FStatement) != SQLITE_OK)
    return nullptr;
  return handle;
}

void TDLSQLiteDatabase::CheckValidSQL(const QString& SQL) {
  CheckConnected();
  TSQLiteStatement statement;
  PrepareStatementChecked(SQL, statement);
  if (statement && IsSelectSQL(SQL))
    CheckError(FSQLite3Driver->sqlite3_step(statement), SQL);
}

bool TDLSQLiteDatabase::IsSelectSQL(const QString& SQL) const { return ParsedMainCommand(SQL) == scSelect; }

bool TDLSQLiteDatabase::IsSimpleSelect(const QString& SQL) const {
  return TSQLiteParser::GetParser(SQL)->IsSimpleSelect();
}

bool TDLSQLiteDatabase::HasOrderBy(const QString& SQL) const { return TSQLiteParser::GetParser(SQL)->HasOrderBy(); }

QString TDLSQLiteDatabase::FixFilterExpression(const QString& FilterExpression, const TFieldDefs& Fields) const {
  // Hook: the SQL data set adds its columns whose source name differs from the field name.
  QStringList names;
  for (const TFieldDef& field : Fields) {
    switch (field.DataType) {
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftGuid:
      names.append(field.Name);
      break;
    default:
      break;
    }
  }
  return RewriteFilterExpression(FilterExpression, names);
}

QString TDLSQLiteDatabase::FormatFieldsList(const QString& Value) const {
  QStringList names;
  SplitIdentifierList(Value, names, u';');
  for (QString& name : names)
    name = QuoteIdentifier(name);
  return names.join(QStringLiteral(", "));
}

void TDLSQLiteDatabase::Interrupt() {
  if (FDB)
    FSQLite3Driver->sqlite3_interrupt(FDB);
}

void TDLSQLiteDatabase::ResetHandles() {
  for (TSQLiteSQLHandle* handle : FSQLHandles)
    if (handle != FExecutingHandle)
      handle->Reset();
  FLastLockTime = 0;
}

qint64 TDLSQLiteDatabase::GetChanges() const { return FDB ? FSQLite3Driver->sqlite3_changes(FDB) : 0; }

qint64 TDLSQLiteDatabase::GetTotalChanges() const { return FDB ? FSQLite3Driver->sqlite3_total_changes(FDB) : 0; }

qint64 TDLSQLiteDatabase::GetLastInsertRowID() const {
  return FDB ? FSQLite3Driver->sqlite3_last_insert_rowid(FDB) : 0;
}

// ---- Events ----------------------------------------------------------------------------------------

// Masking a text scans it: the statement events do it only when someone listens.

void TDLSQLiteDatabase::DoBeforePrepare(const QString& SQL) {
  static const QMetaMethod signal = QMetaMethod::fromSignal(&TDLSQLiteDatabase::BeforePrepare);
  if (isSignalConnected(signal))
    emit BeforePrepare(this, MaskSQLKeys(SQL));
}

void TDLSQLiteDatabase::DoAfterPrepare(const QString& SQL, int ErrorCode) {
  static const QMetaMethod signal = QMetaMethod::fromSignal(&TDLSQLiteDatabase::AfterPrepare);
  if (isSignalConnected(signal))
    emit AfterPrepare(this, MaskSQLKeys(SQL), ErrorCode);
}

void TDLSQLiteDatabase::DoBeforeExecute(const QString& SQL) {
  NoteStatementStart(this);
  // Open result sets of data sets hold read locks that a write would wait for.
  if (MainCommand(SQL) != scSelect)
    ResetHandles();
  static const QMetaMethod signal = QMetaMethod::fromSignal(&TDLSQLiteDatabase::BeforeExecute);
  if (isSignalConnected(signal))
    emit BeforeExecute(this, MaskSQLKeys(SQL));
}

void TDLSQLiteDatabase::DoAfterExecute(const QString& SQL) {
  const TSQLCommand command = MainCommand(SQL);
  NoteTransactionLocks(this, command, SQL);
  // Row changes cannot change the text encoding: only other statements are searched for the word.
  if (command != scInsert && command != scUpdate && command != scDelete &&
      SQL.contains(QLatin1String("encoding"), Qt::CaseInsensitive))
    ClearCachedEncoding();
  switch (command) {
  case scAttach: {
    const auto parser = TSQLiteParser::GetParser(SQL);
    FEncryptionKeys.insert(UnquoteIdentifier(parser->GetDatabaseName()), parser->GetEncryptionKey());
    break;
  }
  case scCommit:
  case scEnd:
    // The transaction is over and its marks with it: the next one marks its own start. Nothing is
    // read here, so nothing after a commit that succeeded can fail it.
    FSavepoints.clear();
    FTransactionMarked = false;
    break;
  case scDetach:
    FEncryptionKeys.remove(UnquoteIdentifier(TSQLiteParser::GetParser(SQL)->GetDatabaseName()));
    break;
  case scPragma:
  case scExplain:
    // Compiling a key pragma applies it, explained or not.
    CapturePragmaKey(SQL);
    break;
  case scRelease:
    FSavepoints.Release(TSQLiteParser::GetParser(SQL)->GetSavepointName());
    break;
  case scRollback:
    FSavepoints.Rollback(TSQLiteParser::GetParser(SQL)->GetSavepointName());
    ++FRollbacks;
    break;
  case scSavepoint:
    FSavepoints.Savepoint(TSQLiteParser::GetParser(SQL)->GetSavepointName());
    break;
  default:
    break;
  }
  switch (command) {
  case scAttach:
  case scCreateTable:
  case scCreateView:
  case scCreateVirtualTable:
  case scDetach:
  case scDropTable:
  case scDropView:
    try {
      RefreshDatabaseList();
    } catch (const Exception& E) {
      // The statement ran: the list is read again before the next statement instead.
      FDatabaseListStale = true;
      TLogging::Log(this, QStringLiteral("Database list not read after a statement"), E.Message());
    }
    break;
  default:
    break;
  }
  if (!FAfterExecute.IsEmpty()) {
    // A handler's failure is raised once the connection's own bookkeeping is done (the change check
    // here, the marks of a transaction the statement began, the steps of a subclass): it comes
    // after a statement that ran, and must not leave the connection's state behind.
    try {
      FAfterExecute.Call(this, PlainRowChange(command, SQL) ? SQL : MaskSQLKeys(SQL));
    } catch (...) {
      if (!FHandlerFailure)
        FHandlerFailure = std::current_exception();
    }
  }
  if (FChangeLockCount == 0 && command != scPragma && command != scSelect)
    CheckDatabaseChangesAfter(command);
}

void TDLSQLiteDatabase::DoOnProgress(bool& Continue) {
  // Whoever raises it (the engine, the row loading, the busy wait, a script between statements), a
  // statement is running: its handlers start none, and the connection does not close under it.
  ++FRunningStatements;
  auto running = ScopeExit([this] { --FRunningStatements; });
  FOnProgress.Call(this, Continue);
}

// ---- Engine callbacks ------------------------------------------------------------------------------

int TDLSQLiteDatabase::ProgressCallback(void* Data) {
  auto* database = static_cast<TDLSQLiteDatabase*>(Data);
  bool proceed = true;
  ++database->FRunningStatements;
  auto running = ScopeExit([database] { --database->FRunningStatements; });
  // Nothing may unwind through the engine: a failing handler stops the statement and is reported.
  try {
    database->DoOnProgress(proceed);
  } catch (...) {
    HandleException();
    return 1;
  }
  return proceed ? 0 : 1;
}

void TDLSQLiteDatabase::ProfileCallback(void* Data, const char* SQL, sqlite3_uint64 Time) {
  if (!CurrentThreadIsMain())
    return;
  auto* database = static_cast<TDLSQLiteDatabase*>(Data);
  if (database->FProfileMuted > 0)
    return;
  static const QMetaMethod signal = QMetaMethod::fromSignal(&TDLSQLiteDatabase::OnProfile);
  if (!database->isSignalConnected(signal))
    return;
  ++database->FRunningStatements;
  auto running = ScopeExit([database] { --database->FRunningStatements; });
  try {
    emit database->OnProfile(database, MaskSQLKeys(QString::fromUtf8(SQL)), Time);
  } catch (...) {
    HandleException();
  }
}
