#include "SQLViewModel.h"

#include "BaseSettings.Intf.h"
#include "Data.QuoteTools.h"
#include "DataSetHelper.h"
#include "Dialogs.h"
#include "SQLLiteral.h"
#include "SQLScript.h"
#include "SQLite3.BusyAnswer.h"
#include "SQLite3.Database.h"
#include "SQLite3.DatabaseExt.h"
#include "SQLite3.Parser.h"
#include "SQLite3.ParserTools.h"
#include "SQLite3.ReadLocks.h"
#include "SQLite3.TinyParser.h"
#include "System.Async.h"
#include "System.Exceptions.h"
#include "System.Logging.h"
#include "System.ScopeGuard.h"

#include <QMetaMethod>
#include <exception>
#include <functional>
#include <vector>

namespace {

bool StatementReadOnly(const TSQLite3Driver* Driver, sqlite3_stmt* Statement) {
  // Without the entry nothing counts as read-only: a statement that might write is never re-run.
  return Driver->sqlite3_stmt_readonly && Driver->sqlite3_stmt_readonly(Statement) != 0;
}

// What a statement is, from preparing it on the connection and dropping it again: nothing runs and
// no event fires (it is no statement of the user's).
struct TStatementFacts {
  int Result = SQLITE_ERROR;
  bool Prepared = false;
  int Columns = 0;
};

TStatementFacts InspectStatement(TDLSQLiteDatabase* Database, QStringView SQL) {
  TStatementFacts facts;
  if (!Database || !Database->GetConnected())
    return facts;
  const TSQLite3Driver* driver = Database->GetSQLite3Driver();
  const QByteArray utf8 = SQL.toUtf8();
  TSQLiteStatement statement(driver);
  facts.Result = driver->sqlite3_prepare_v2(Database->Handle(), utf8.constData(), static_cast<int>(utf8.size() + 1),
                                            statement.Receive(), nullptr);
  if (statement) {
    facts.Prepared = true;
    facts.Columns = driver->sqlite3_column_count(statement);
  }
  return facts;
}

bool IsRowChange(QStringView Word) {
  return SameWord(Word, "INSERT") || SameWord(Word, "REPLACE") || SameWord(Word, "UPDATE") || SameWord(Word, "DELETE");
}

QString ParamCacheKey(const QString& Name) { return Name.toLower(); }

const QString cResultOutOfDate =
    QStringLiteral("Result out of date: its query ran long and is not run again by itself; Refresh runs it again");

} // namespace

const TEventType& GetSQLEventType() {
  static const TEventType type = TEventType::Of<QObject*, QString*>(QStringLiteral("TGetSQLEvent"));
  return type;
}

void SQLViewModelModuleStart() { RegisterEventHandler<TGetSQLEventSourceInfo>(GetSQLEventType()); }

// ---- Life ------------------------------------------------------------------------------------------

TQuenlorSQLViewModel::TQuenlorSQLViewModel(QObject* parent)
    : TViewModel(parent), FQuery(std::make_unique<TDLQuery>()), FAsync(CreateAsync()),
      FWatch(this, [this] { return MayCheck(); }, [this] { CheckRefresh(); }) {
  FQuery->SetCacheBlobs(false);
  UpdateFileNameCaption();
}

TQuenlorSQLViewModel::~TQuenlorSQLViewModel() { FAsync.reset(); }

// ---- Properties ------------------------------------------------------------------------------------

namespace {

bool IsBlank(const QString& Text) {
  for (QChar c : Text)
    if (!c.isSpace())
      return false;
  return true;
}

} // namespace

// Whether the editor answers the signal: a model on its own (tests, a tab not yet shown) has none.
template <typename Signal>
bool TQuenlorSQLViewModel::AskEditor(Signal Which, QString& Text) const {
  auto* self = const_cast<TQuenlorSQLViewModel*>(this);
  if (!self->isSignalConnected(QMetaMethod::fromSignal(Which)))
    return false;
  (self->*Which)(self, &Text);
  return true;
}

QString TQuenlorSQLViewModel::SQL() const {
  if (FSQLStale) {
    QString text;
    if (AskEditor(&TQuenlorSQLViewModel::OnGetSQL, text))
      FSQL = text;
    FSQLStale = false;
  }
  return FSQL;
}

void TQuenlorSQLViewModel::SetSQL(const QString& Value) {
  if (SQL() == Value)
    return;
  FSQL = Value;
  FSQLStale = false;
  NotifyPropertyChanged(QStringLiteral("SQL"));
  if (FSelectedSQL.isEmpty())
    SetSelectedSQL(Value);
  SetHasSQL(!IsBlank(Value));
  // Clearing an untitled tab leaves nothing to lose.
  SetSaved(FFileName.trimmed().isEmpty() && !FHasSQL);
}

void TQuenlorSQLViewModel::EditorSQLChange(QObject* /*Sender*/) {
  FSQLStale = true;
  SetSaved(FFileName.trimmed().isEmpty() && !FHasSQL);
}

QString TQuenlorSQLViewModel::SelectedSQL() const {
  QString text;
  return AskEditor(&TQuenlorSQLViewModel::OnGetSelectedSQL, text) ? text : FSelectedSQL;
}

void TQuenlorSQLViewModel::SetSelectedSQL(const QString& Value) {
  if (FSelectedSQL == Value)
    return;
  FSelectedSQL = Value;
  NotifyPropertyChanged(QStringLiteral("SelectedSQL"));
  SetHasSelectedSQL(!IsBlank(Value));
}

QString TQuenlorSQLViewModel::CurrentSQLLine() const {
  QString text;
  return AskEditor(&TQuenlorSQLViewModel::OnGetCurrentSQLLine, text) ? text : FCurrentSQLLine;
}

void TQuenlorSQLViewModel::SetCurrentSQLLine(const QString& Value) {
  if (FCurrentSQLLine == Value)
    return;
  FCurrentSQLLine = Value;
  NotifyPropertyChanged(QStringLiteral("CurrentSQLLine"));
  SetHasCurrentSQLLine(!IsBlank(Value));
}

void TQuenlorSQLViewModel::SetHasSQL(bool Value) {
  if (FHasSQL == Value)
    return;
  FHasSQL = Value;
  NotifyPropertyChanged(QStringLiteral("HasSQL"));
}

void TQuenlorSQLViewModel::SetHasSelectedSQL(bool Value) {
  if (FHasSelectedSQL == Value)
    return;
  FHasSelectedSQL = Value;
  NotifyPropertyChanged(QStringLiteral("HasSelectedSQL"));
}

void TQuenlorSQLViewModel::SetHasCurrentSQLLine(bool Value) {
  if (FHasCurrentSQLLine == Value)
    return;
  FHasCurrentSQLLine = Value;
  NotifyPropertyChanged(QStringLiteral("HasCurrentSQLLine"));
}

void TQuenlorSQLViewModel::SetMetadata(TDLSQLiteMetadata* Value) {
  if (FMetadata == Value)
    return;
  FMetadata = Value;
  TVersions now;
  if (TRefreshWatch::ReadVersions(Value ? Value->Database() : nullptr, now))
    FWatch.SetLast(now);
  // The status texts stay with the last run: a run that changes the schema makes the open-database
  // list hand the model over again, and its "Query executed" must still show.
  NotifyPropertyChanged(QStringLiteral("Metadata"));
}

void TQuenlorSQLViewModel::SetShowImages(bool Value) {
  if (FShowImages == Value)
    return;
  FShowImages = Value;
  FQuery->SetCacheBlobs(Value);
  NotifyPropertyChanged(QStringLiteral("ShowImages"));
  if (FQuery->Active() && FQuery->State() == dsBrowse && AutoRefreshData())
    RefreshResult();
}

void TQuenlorSQLViewModel::SetShowRecordNumbers(bool Value) {
  if (FShowRecordNumbers == Value)
    return;
  FShowRecordNumbers = Value;
  NotifyPropertyChanged(QStringLiteral("ShowRecordNumbers"));
  if (FQuery->Active() && FQuery->State() == dsBrowse && AutoRefreshData())
    RefreshResult();
}

bool TQuenlorSQLViewModel::ShowRecordCount() const { return FQuery->RecordCounting(); }

void TQuenlorSQLViewModel::SetShowRecordCount(bool Value) {
  if (FQuery->RecordCounting() == Value)
    return;
  FQuery->SetRecordCounting(Value);
  NotifyPropertyChanged(QStringLiteral("ShowRecordCount"));
}

void TQuenlorSQLViewModel::SetMaxBlobSize(int Value) {
  if (FMaxBlobSize == Value)
    return;
  FMaxBlobSize = Value;
  NotifyPropertyChanged(QStringLiteral("MaxBlobSize"));
  if (FQuery->Active() && FQuery->State() == dsBrowse && AutoRefreshData())
    ScheduleRefresh();
}

void TQuenlorSQLViewModel::SetNumTimeType(DateTimeTypes::TNumTimeType Value) {
  if (FNumTimeType == Value)
    return;
  FNumTimeType = Value;
  NotifyPropertyChanged(QStringLiteral("NumTimeType"));
  if (FQuery->Active() && FQuery->State() == dsBrowse && AutoRefreshData())
    ScheduleRefresh();
}

void TQuenlorSQLViewModel::SetQueryStatus(const QString& Value) {
  if (FQueryStatus == Value)
    return;
  FQueryStatus = Value;
  NotifyPropertyChanged(QStringLiteral("QueryStatus"));
}

void TQuenlorSQLViewModel::SetRowsAffectedStatus(const QString& Value) {
  if (FRowsAffectedStatus == Value)
    return;
  FRowsAffectedStatus = Value;
  NotifyPropertyChanged(QStringLiteral("RowsAffectedStatus"));
}

void TQuenlorSQLViewModel::SetRecordNumberStatus(const QString& Value) {
  if (FRecordNumberStatus == Value)
    return;
  FRecordNumberStatus = Value;
  NotifyPropertyChanged(QStringLiteral("RecordNumberStatus"));
}

void TQuenlorSQLViewModel::SetMainFormActive(bool Value) {
  if (FMainFormActive == Value)
    return;
  FMainFormActive = Value;
  FWatch.Start();
  NotifyPropertyChanged(QStringLiteral("MainFormActive"));
}

void TQuenlorSQLViewModel::SetOptionsFormActive(bool Value) {
  if (FOptionsFormActive == Value)
    return;
  FOptionsFormActive = Value;
  NotifyPropertyChanged(QStringLiteral("OptionsFormActive"));
}

void TQuenlorSQLViewModel::SetGridEditing(bool Value) {
  if (FGridEditing == Value)
    return;
  FGridEditing = Value;
  // An edit may have held a change back.
  if (!Value)
    FWatch.Start();
  NotifyPropertyChanged(QStringLiteral("GridEditing"));
}

void TQuenlorSQLViewModel::SetSelected(bool Value) {
  // The status of the last run stays until the next run: a question or another tab taking the
  // focus for a moment does not take it away.
  TViewModel::SetSelected(Value);
  FWatch.Start();
}

bool TQuenlorSQLViewModel::AutoRefreshData() const {
  const auto settings = TryGetService<IQuenlorBaseSettings>();
  return settings && settings->AutoRefreshData();
}

// ---- Commands --------------------------------------------------------------------------------------

void TQuenlorSQLViewModel::ExecuteSQL() { RunScript(SelectedSQL()); }

void TQuenlorSQLViewModel::ExecuteSQLCurrentLine() { RunScript(CurrentSQLLine()); }

void TQuenlorSQLViewModel::ExecuteSQLCurrentStatement() { RunScript(GetCurrentSQLStatement()); }

QString TQuenlorSQLViewModel::GetCurrentSQLStatement() {
  QString sql;
  emit OnGetCurrentSQLStatement(this, &sql);
  return sql;
}

void TQuenlorSQLViewModel::FormatSQL() { SetSQL(FormatSQLScript(SQL())); }

void TQuenlorSQLViewModel::ShowSQLResults() { emit OnShowSQLResults(this); }

void TQuenlorSQLViewModel::QueryAborted(QObject* /*Sender*/) {
  FQueryAborted = true;
  // Outside a run the stop ended the result's own work (a sort, a filter, a window of rows, a
  // refresh): the rows it left stay as they are, and the result is not run again on its own.
  if (!FRunning)
    FResultReadOnly = false;
}

void TQuenlorSQLViewModel::TypeMappingsChanged(QObject* /*Sender*/) {
  if (AutoRefreshData())
    ScheduleRefresh();
}

QString TQuenlorSQLViewModel::FormatMilliseconds(qint64 Milliseconds) {
  return QStringLiteral("%1 ms").arg(Milliseconds);
}

// ---- Running a script ------------------------------------------------------------------------------

void TQuenlorSQLViewModel::RunScript(const QString& Script) {
  // A run asked for while this tab's run or refresh pumps the window would close the result it steps.
  if (FRunning) {
    TLogging::Log(this, QStringLiteral("A run asked for while one is in progress was dropped"));
    return;
  }
  FQueryAborted = false;
  FRunCancelled = false;
  FRunFailed = false;
  FInTransactionBefore = false;
  emit OnQueryStarted(this);
  auto stopped = ScopeExit([this] { emit OnQueryStopped(this); });
  const QPointer<TDLSQLiteMetadata> metadata = FMetadata;
  const QPointer<TDLSQLiteDatabase> database = metadata ? metadata->Database() : nullptr;
  if (Script.isEmpty() || !database)
    return;

  FRunning = true;
  auto running = ScopeExit([this] { FRunning = false; });
  // A statement that meets another program's lock waits with the window painting and Stop offered.
  TStoppableBusyWait lockWait(database);
  FLockWait = &lockWait;
  auto waitEnds = ScopeExit([this] { FLockWait = nullptr; });
  // The checks at the end of the run are the program's own: see EndOfRunCheck.
  const int uncaught = std::uncaught_exceptions();
  const auto failing = [uncaught] { return std::uncaught_exceptions() > uncaught; };
  metadata->BeginUpdate();
  auto endUpdate = ScopeExit([this, metadata, database] {
    if (metadata)
      EndOfRunCheck(database, [&] { metadata->EndUpdate(); });
  });
  SetQueryStatus(QStringLiteral("Executing query..."));
  SetRowsAffectedStatus(QString());
  FTimer.Start();
  FSincePump.start();
  const qint64 before = database->GetTotalChanges();
  FQuery->SetDatabase(database);
  // A result the user stopped before any row came holds nothing worth keeping under this run.
  if (FQuery->Active() && FQuery->HoldsOnlyLoadedRows() && FQuery->RecordCount() == 0)
    FQuery->Close();
  // The schema model waits for the end of the run; so does everyone else who listens to the
  // connection: one check when the run ends instead of one after every statement. (A data set that
  // opens meanwhile reads the schema afresh, not from what the connection kept.)
  database->DisableChangeNotifications();
  auto notify = ScopeExit([this, database] {
    if (database)
      EndOfRunCheck(database, [&] { database->EnableChangeNotifications(); });
  });
  auto finish = ScopeExit([this, database, before, failing] {
    // The result's stopped loading counts only when this run opened it (RunStatement notes it). A
    // run that ends with an error did not execute.
    FRunFailed = failing() && !FQueryAborted;
    if (FRunFailed)
      SetQueryStatus(QStringLiteral("Query failed after ") + FormatMilliseconds(FTimer.Total()));
    else
      SetRunStatus(FTimer.Total(), FQueryAborted);
    const qint64 after = database ? database->GetTotalChanges() : before;
    const qint64 changed = after - before;
    SetRowsAffectedStatus(
        (changed == 1 ? QStringLiteral("%1 row affected, %2 total") : QStringLiteral("%1 rows affected, %2 total"))
            .arg(changed)
            .arg(after));
  });

  std::vector<TSQLRange> pieces;
  SplitScriptRanges(Script, pieces);
  const qsizetype resultPiece = FindResultPiece(Script, pieces, database);
  TParams params;
  const qsizetype count = qsizetype(pieces.size());
  auto isStatement = [&](qsizetype i) {
    return IsSQLStatementText(QStringView(Script).mid(pieces[i].Start, pieces[i].Length));
  };
  try {
    for (qsizetype i = 0; i < count && !FQueryAborted && !FRunCancelled;) {
      if (!isStatement(i)) {
        RunDotCommand(Script.mid(pieces[i].Start, pieces[i].Length), params);
        ++i;
        continue;
      }
      // The statements up to the next dot-command or the result run from one text, as the connection
      // runs a script: the cut is the same, and no statement is copied or cut again on its own.
      qsizetype last = i;
      if (i != resultPiece)
        while (last + 1 < count && last + 1 != resultPiece && isStatement(last + 1))
          ++last;
      const qsizetype end = pieces[last].Start + pieces[last].Length;
      RunStatement(Script.mid(pieces[i].Start, end - pieces[i].Start), params, i == resultPiece);
      i = last + 1;
    }
  } catch (const ESQLiteException& E) {
    // The engine's answer to the user's Stop (the statement interrupted, or its wait for another
    // program's lock given up) ends the run as stopped: the status says so, and it is no error.
    if (!FQueryAborted || !IsStopAnswer(E))
      throw;
    // Unless the engine ended the user's open transaction with the statement (it rolls the whole
    // transaction back when it interrupts some statements): what was done in it before is gone.
    if (FInTransactionBefore && database && database->GetConnected() && !database->GetInTransaction())
      throw ECustomException(QStringLiteral("Query aborted. ") + cEngineRolledBackTransaction);
  }
}

bool TQuenlorSQLViewModel::IsStopAnswer(const ESQLiteException& E) { return IsInterruptError(E) || IsBusyAnswer(E); }

void TQuenlorSQLViewModel::EndOfRunCheck(TDLSQLiteDatabase* Database, const std::function<void()>& Check) {
  // What the run changed is told to the schema model and the connection's listeners here. The user
  // hears of the run's own error only: a version read that meets another program's lock is logged,
  // and the change stays owed to the next check. It never waits out the busy timeout: after a failed
  // or stopped run the statement just did, or the user stopped it; after one that ran (a ROLLBACK
  // under another program's exclusive lock) the window would wait after the run said it was done.
  try {
    if (Database && Database->GetConnected())
      WithoutBusyWait(Database, Check);
    else
      Check();
  } catch (const std::exception& e) {
    TLogging::Log(this, QStringLiteral("Change check at the end of a run failed"), QString::fromUtf8(e.what()));
  }
}

void TQuenlorSQLViewModel::SetRunStatus(qint64 Milliseconds, bool Aborted) {
  SetQueryStatus((Aborted ? QStringLiteral("Query aborted after ") : QStringLiteral("Query executed in ")) +
                 FormatMilliseconds(Milliseconds));
}

qsizetype TQuenlorSQLViewModel::FindResultPiece(const QString& Script, const std::vector<TSQLRange>& Pieces,
                                                TDLSQLiteDatabase* Database) {
  for (qsizetype i = qsizetype(Pieces.size()) - 1; i >= 0; --i) {
    const QStringView piece = QStringView(Script).mid(Pieces[i].Start, Pieces[i].Length);
    if (IsSQLStatementText(piece) && MayReturnRows(piece, Database))
      return i;
  }
  return -1;
}

bool TQuenlorSQLViewModel::MayReturnRows(QStringView Piece, TDLSQLiteDatabase* Database) {
  // Only these statements can have result columns; a script's thousands of INSERTs are passed over
  // by their first word, without a prepare or a parse.
  const QStringView word = LeadingWord(Piece);
  if (SameWord(word, "SELECT") || SameWord(word, "VALUES") || SameWord(word, "EXPLAIN"))
    return true;
  const bool rowChange = IsRowChange(word);
  const bool returning = rowChange && HasReturningWord(Piece);
  if (rowChange ? !returning : !(SameWord(word, "WITH") || SameWord(word, "PRAGMA")))
    return false;
  const TStatementFacts facts = InspectStatement(Database, Piece);
  if (facts.Prepared)
    return facts.Columns > 0;
  if (facts.Result == SQLITE_OK)
    return false; // nothing to prepare
  // It does not prepare before the statements ahead of it have run (they make its table, attach its
  // schema): its text decides.
  if (rowChange || SameWord(word, "PRAGMA"))
    return true;
  TSQLCommand command = scUnknown;
  try {
    command = TSQLiteParser::GetParser(Piece.toString())->GetMainSQLCommand();
  } catch (const Exception&) {
    command = scUnknown;
  }
  if (command == scInsert || command == scUpdate || command == scDelete)
    return HasReturningWord(Piece);
  return true;
}

void TQuenlorSQLViewModel::RunDotCommand(const QString& Piece, TParams& ScriptParams) {
  TTokenizer tokenizer;
  tokenizer.SetText(Piece);
  int count = tokenizer.TokenCount();
  if (count > 0 && tokenizer.Tokens(count - 1)->FTokenType == ttSemicolon)
    --count;
  auto word = [&](int index) -> QStringView { return tokenizer.Tokens(index)->FValue; };
  if (count > 0 && tokenizer.Tokens(0)->FTokenType == ttDot) {
    if (count == 3 && SameWord(word(1), "RESET") && SameWord(word(2), "PARAMS")) {
      ScriptParams.Clear();
      return;
    }
    if (count == 6) {
      const TToken* value = tokenizer.Tokens(5);
      const bool valueKind =
          value->FTokenType == ttNumber || value->FTokenType == ttLiteral || SameWord(word(5), "NULL");
      if (SameWord(word(1), "SET") && SameWord(word(2), "PARAM") && tokenizer.Tokens(3)->FTokenType == ttParam &&
          word(4) == u"=" && valueKind) {
        const QString name = tokenizer.Tokens(3)->FValue;
        TParam* param = ScriptParams.FindParam(name);
        if (!param)
          param = &ScriptParams.CreateParam(ftUnknown, name);
        ParseParamValueText(value->FValue, *param);
      }
      // Another six-token form (a negative number, a bare word) is passed over.
      return;
    }
  }
  throw ECustomException(QStringLiteral("Extended syntax error"));
}

bool TQuenlorSQLViewModel::AskParamValues(TParams& Params) {
  for (int i = 0; i < Params.Count(); ++i) {
    TParam& param = Params[i];
    if (param.Value().isValid())
      continue;
    const QString key = ParamCacheKey(param.Name());
    QString value = FParamCache.value(key);
    FTimer.Pause();
    bool answered = false;
    {
      auto resume = ScopeExit([this] { FTimer.Resume(); });
      answered = InputQuery(QStringLiteral("Missing parameter value"),
                            QStringLiteral("Please enter the value for ") + param.Name() + u':', value, value, true,
                            true, false);
    }
    if (!answered)
      return false;
    FParamCache.insert(key, value);
    ParseParamValueText(value, param);
  }
  return true;
}

void TQuenlorSQLViewModel::RunStatement(const QString& SQL, const TParams& ScriptParams, bool IsResult) {
  TDLSQLiteDatabase* database = FQuery->Database();
  const TSQLite3Driver* driver = database->GetSQLite3Driver();
  // One prepare per statement: its parameters and, for the result, what it is, are read from the
  // statement that then runs.
  auto handle = database->CreateSQLHandle(SQL);
  while (!handle->Complete() && !FQueryAborted) {
    if (!PumpBetweenStatements(database))
      break;
    // Whatever the connection runs for the statement (its prepare, its result's column reads and row
    // windows) waits for another program's lock once, from the statement's first wait.
    if (FLockWait)
      FLockWait->BeginStatement();
    database->Prepare(handle.get());
    if (!handle->Prepared())
      continue;
    sqlite3_stmt* statement = handle->Statement();
    TParams params;
    const int count = driver->sqlite3_bind_parameter_count(statement);
    for (int i = 1; i <= count; ++i) {
      const char* name = driver->sqlite3_bind_parameter_name(statement, i);
      // A nameless "?" is named by its position, which binds it where it stands and tells the user which.
      params.CreateParam(ftUnknown, name ? QString::fromUtf8(name) : QStringLiteral("?%1").arg(i));
    }
    for (int s = 0; s < ScriptParams.Count() && count > 0; ++s)
      for (int i = 0; i < params.Count(); ++i)
        if (params[i].Name().compare(ScriptParams[s].Name(), Qt::CaseInsensitive) == 0) {
          params[i].SetDataType(ScriptParams[s].DataType());
          params[i].SetValue(ScriptParams[s].Value());
        }
    const QString current = handle->CurrentStatement();
    const QStringView word = LeadingWord(current);
    // An EXPLAIN runs with its parameters unbound: it only shows the plan.
    if (count > 0 && !SameWord(word, "EXPLAIN") && !AskParamValues(params)) {
      FRunCancelled = true;
      return;
    }
    // A statement chosen by its text (it did not prepare before the script ran) that has no result
    // columns after all runs like any other, and the previous result stays.
    FInTransactionBefore = database->GetInTransaction();
    if (!IsResult || driver->sqlite3_column_count(statement) == 0) {
      database->BindParams(handle.get(), &params);
      database->ExecuteNext(handle.get(), &params);
      continue;
    }
    // Auto refresh re-runs only what reads and nothing else: a RETURNING, PRAGMA or EXPLAIN result
    // would do its work again.
    FResultReadOnly = (SameWord(word, "SELECT") || SameWord(word, "VALUES") || SameWord(word, "WITH")) &&
                      StatementReadOnly(driver, statement);
    FQuery->Close();
    FQuery->SetFilter(QString());
    FQuery->SetFiltered(false);
    // The result opens on this very statement: its parameters, columns and first rows come from it.
    FQuery->SetPreparedSQL(SQL, std::move(handle));
    TParams& target = FQuery->Params();
    for (int i = 0; i < std::min(target.Count(), params.Count()); ++i) {
      target[i].SetDataType(params[i].DataType());
      target[i].SetValue(params[i].Value());
    }
    FWatch.RunStarted();
    OpenResult();
    FWatch.RunEnded();
    if (FQuery->Aborted()) {
      // Stopped while its rows loaded: the run ends as aborted, and a result the user stopped is
      // never run again on its own.
      FQueryAborted = true;
      FResultReadOnly = false;
    }
    TVersions now;
    if (TRefreshWatch::ReadVersions(database, now))
      FWatch.SetLast(now);
    return;
  }
}

bool TQuenlorSQLViewModel::PumpBetweenStatements(TDLSQLiteDatabase* Database) {
  // A statement too short to reach the engine's progress callback still lets the window paint and
  // offer Stop between statements; a look at the clock keeps that nearly free per statement.
  if (FSincePump.elapsed() < PumpIntervalMs)
    return true;
  FSincePump.start();
  bool proceed = true;
  Database->ReportProgress(proceed);
  if (!proceed)
    FQueryAborted = true;
  return !FQueryAborted;
}

void TQuenlorSQLViewModel::OpenResult() {
  FQuery->Close();
  RebuildResultFields();
  WatchDatabase();
}

void TQuenlorSQLViewModel::RebuildResultFields() {
  // Every column in result order, the record-number column first while ShowRecordNumbers is on; opens
  // the query.
  RebuildDataSetFields(FQuery.get(), nullptr, QString(), FShowRecordNumbers);
}

// ---- Auto refresh ----------------------------------------------------------------------------------

bool TQuenlorSQLViewModel::ResultRefreshable() const {
  const TDLSQLiteDatabase* database = FQuery->Database();
  return FResultReadOnly && FQuery->Active() && FQuery->State() == dsBrowse && !FQuery->HoldsOnlyLoadedRows() &&
         database && database->GetConnected();
}

void TQuenlorSQLViewModel::WatchDatabase() { FWatch.Watch(FQuery->Database()); }

void TQuenlorSQLViewModel::CheckRefresh() {
  if (!FMainFormActive || !AutoRefreshData() || FRefreshPending || FRunning || !ResultRefreshable())
    return;
  if (!FWatch.Changed(FQuery->Database()) || FGridEditing)
    return;
  ScheduleRefresh();
}

void TQuenlorSQLViewModel::MetadataChange(QObject* Sender) {
  if (!AutoRefreshData() || FRefreshPending || !FQuery->Active())
    return;
  const auto* metadata = qobject_cast<TDLSQLiteMetadata*>(Sender);
  if (!metadata || !metadata->Database() || metadata->Database() != FQuery->Database())
    return;
  if (ResultRefreshable())
    CheckRefresh();
}

void TQuenlorSQLViewModel::ScheduleRefresh() {
  FRefreshPending = true;
  FAsync->DoLater(TThreadMethod(this, &TQuenlorSQLViewModel::RefreshResult), toIfNotQueued);
}

void TQuenlorSQLViewModel::RefreshResult() {
  // Whatever happens, a later check may schedule the next one.
  auto done = ScopeExit([this] { FRefreshPending = false; });
  if ((!FMainFormActive && !FOptionsFormActive) || FRunning || !FResultReadOnly)
    return;
  const QPointer<TDLSQLiteDatabase> database = FQuery->Database();
  if (!database || !database->GetConnected())
    return;
  // A statement that ran long is not run again behind the user's back: the rows stay, said to be out
  // of date, until the user's Refresh or a run.
  if (FWatch.RanLong()) {
    TVersions now;
    if (TRefreshWatch::ReadVersions(database, now))
      FWatch.SetLast(now);
    SetQueryStatus(cResultOutOfDate);
    return;
  }
  TReadLocks locks;
  auto release = ScopeExit([&] { ReleaseReadLocks(locks); });
  TVersions taken;
  if (!TakeReadLocks(database, locks) || !TRefreshWatch::ReadVersions(database, taken)) {
    // The rows stay as they are; the versions last seen stay too, so the next check tries again. A
    // failed run's status stays: the lock that failed it is what keeps the refresh waiting.
    if (!FRunFailed) {
      FPostponedStatus = QStringLiteral("Refresh postponed: the database is locked by another connection");
      SetQueryStatus(FPostponedStatus);
    }
    return;
  }
  FQuery->DisableControls();
  auto enable = ScopeExit([this] { FQuery->EnableControls(); });
  const TBookmark bookmark = FQuery->Active() ? FQuery->GetBookmark() : TBookmark();
  // The window waits for the refresh as for a run: the view offers Stop for it too.
  THiresTimer timer;
  timer.Start();
  // Nothing else of this tab runs meanwhile: a run would close the result the refresh steps.
  FRunning = true;
  auto running = ScopeExit([this] { FRunning = false; });
  emit OnRefreshStarted(this);
  {
    auto stopped = ScopeExit([this] { emit OnRefreshStopped(this); });
    try {
      // Preparing is the whole check: a trial step would run the query once more.
      if (InspectStatement(database, FQuery->SQL()).Result == SQLITE_OK && FQuery->Active()) {
        FQuery->SetKeepOrderClause(true);
        FQuery->Close();
        FQuery->SetCacheBlobs(FShowImages);
        FWatch.RunStarted();
        OpenResult();
        FWatch.RunEnded();
      } else {
        FQuery->Close();
      }
    } catch (const std::exception& e) {
      FQuery->Close();
      TLogging::Log(this, QStringLiteral("Result refresh failed"), QString::fromUtf8(e.what()));
    }
  }
  if (FQuery->Active() && FQuery->Aborted()) {
    // Stopped by the user: the rows loaded so far stay, and the result is not run again on its own.
    FResultReadOnly = false;
    SetRunStatus(timer.Total(), true);
  } else if (FQuery->Active() && !bookmark.isEmpty())
    FQuery->TryGotoBookmark(bookmark);
  FWatch.SetLast(taken);
  if (!FPostponedStatus.isEmpty() && FQueryStatus == FPostponedStatus)
    SetQueryStatus(QString());
  FPostponedStatus.clear();
}
