/*
 * Holds the caller's SQL text, names its parameters from a prepared statement and runs it with
 * their values bound. FSQL keeps the text as given, while the base's FSQLStr holds the string that
 * is run, which carries the filter when DoBeforeOpen could write one into it. Opening first builds
 * that string, then binds each window's statement in DoStatementPrepared. When the master's row
 * changes, the link closes and reopens the query, so that the binding reads the new row's fields.
 */
#include "SQLite3.Query.h"

#include "SQLite3.Database.h"
#include "SQLite3.Parser.h"
#include "SQLite3.SplitSQL.h"
#include "System.ScopeGuard.h"

#include <algorithm>
#include <climits>

// ---- Master link ----------------------------------------------------------------------------------

void TDLDataLink::DataEvent(TDataEvent event, qintptr info) {
  switch (event) {
  case deUpdateState: {
    const bool active = DataSet()->Active();
    // Only a change between open and closed counts here; other state changes of the master leave
    // the rows alone.
    if (active != FActive) {
      FActive = active;
      if (FDataSet->Active())
        RefreshParams();
    }
    break;
  }
  case deDataSetChange:
  case deDataSetScroll:
    if (FDataSet->Active())
      RefreshParams();
    break;
  case deRecordChange:
    if (info == 0 && FDataSet->Active())
      RefreshParams();
    break;
  case deCheckBrowseMode:
    // An edit pending here is settled while the master still stands on its row, before a reopen
    // would close the data set under it.
    if (FDataSet->Active())
      FDataSet->CheckBrowseMode();
    break;
  default:
    break;
  }
}

void TDLDataLink::DataSetDestroyed() {
  // With this reset, the first state event from another, active master counts as a change and
  // reopens an active query.
  FActive = false;
  FDataSet->FFilterPlace = TDLQuery::fpUnknown;
}

// Controls stay disabled over the close and reopen, and ScopeExit enables them again even when
// Open throws. Without an active master nothing is reopened: the query keeps the rows it has.
void TDLDataLink::RefreshParams() {
  FDataSet->DisableControls();
  auto enable = ScopeExit([this] { FDataSet->EnableControls(); });
  TDataSet* master = DataSet();
  if (master && master->Active() && master->State() != dsSetKey) {
    FDataSet->Close();
    FDataSet->Open();
  }
}

// ---- Query ----------------------------------------------------------------------------------------

TDLQuery::TDLQuery(QObject* owner) : TDLSQLDataSet(owner) {}

TDLQuery::~TDLQuery() {
  // The base's destructor closes the data set; the link must not hear of it any more.
  FDataLink.SetDataSet(nullptr);
}

void TDLQuery::SetSQLLines(const QStringList& value) {
  FSQL = value;
  SQLChanged();
}

void TDLQuery::SQLChanged() {
  Close();
  const QString text = SQL();
  FParams.Clear();
  FParamsRead = false;
  // Must come before the naming: a changed SQL string drops the kept statements, and
  // ReadParamNames keeps its own only when FSQLStr equals this text.
  SetSQLStr(text);
  // Other statements, and a text set while disconnected, get their names at the first call of
  // Params made with a connection.
  if (FDatabase && FDatabase->GetConnected() && FDatabase->IsSelectSQL(text))
    ReadParamNames(true);
  DataEvent(dePropertyChange);
}

void TDLQuery::SetPreparedSQL(const QString& value, std::unique_ptr<TSQLiteSQLHandle> statement) {
  Close();
  FSQL = value.split(u'\n');
  FParams.Clear();
  FParamsRead = false;
  const QString text = SQL();
  SetSQLStr(text);
  // The statement is used only if it is the whole of this text and belongs to this database.
  // Otherwise it is destroyed on return and the names are read as after SetSQL.
  if (statement && statement->Prepared() && statement->Count() == 1 && statement->SQL() == text && FDatabase &&
      statement->Database() == FDatabase) {
    FDatabase->CreateParams(statement.get(), FParams);
    FParamsRead = true;
    KeepStatement(std::move(statement), text);
  } else if (FDatabase && FDatabase->GetConnected() && FDatabase->IsSelectSQL(text)) {
    ReadParamNames(true);
  }
  DataEvent(dePropertyChange);
}

void TDLQuery::ReadParamNames(bool select) {
  FParams.Clear();
  if (!FDatabase || !FDatabase->GetConnected())
    return;
  FParamsRead = true;
  const QString text = SQL();
  // One prepare serves the names and the open. A text that does not prepare has no names; its
  // open reports why.
  if (select && text == FSQLStr) {
    // A kept statement stays owned by the base's list and is only borrowed here; a new one is
    // handed over after its names are read.
    TSQLiteSQLHandle* kept = KeptStatement(text);
    std::unique_ptr<TSQLiteSQLHandle> statement;
    if (!kept) {
      statement = FDatabase->PrepareValidSelect(text);
      kept = statement.get();
    }
    FDatabase->CreateParams(kept, FParams);
    if (statement && statement->Count() == 1)
      KeepStatement(std::move(statement), text);
    return;
  }
  FDatabase->CreateParams(text, FParams);
}

void TDLQuery::SetSQLStrText(const QString& value) {
  TDLSQLDataSet::SetSQLStrText(value);
  FFilterPlace = fpUnknown;
}

TParams& TDLQuery::Params() {
  if (FParams.IsEmpty() && !FParamsRead && FDatabase && FDatabase->GetConnected())
    ReadParamNames(FDatabase->IsSelectSQL(SQL()));
  return FParams;
}

void TDLQuery::SetParams(const TParams& value) {
  TParams& params = Params();
  // Names this text does not have are passed over, and parameters missing from the given list keep
  // their values.
  for (int i = 0; i < value.Count(); ++i)
    if (TParam* param = params.FindParam(value[i].Name())) {
      param->SetDataType(value[i].DataType());
      param->SetValue(value[i].Value());
    }
}

void TDLQuery::SetDataSource(TDataSet* value) {
  // Checked before the link changes, so a refused master leaves the previous one in place.
  CheckMasterLink(this, value);
  FDataLink.SetDataSet(value);
  FFilterPlace = fpUnknown;
}

QString TDLQuery::StripTrailingSemicolons(const QString& text) {
  QString result = text;
  // Trimming again after each cut also removes separated semicolons: "select 1 ; ;" becomes
  // "select 1 ;" and then "select 1".
  for (;;) {
    result = result.trimmed();
    if (!result.endsWith(u';'))
      return result;
    result.chop(1);
  }
}

TDLQuery::TFilterPlace TDLQuery::FilterPlace() {
  if (FFilterPlace != fpUnknown)
    return FFilterPlace;
  // Stored first, so that every early return below leaves row filtering as the remembered answer.
  FFilterPlace = fpRows;
  if (!FDatabase || !FDatabase->GetConnected())
    return FFilterPlace;
  const QString text = SQL();
  QStringList statements;
  SplitSQL(text, statements);
  int count = 0;
  for (const QString& statement : statements)
    if (!StripTrailingSemicolons(statement).isEmpty())
      ++count;
  if (count != 1)
    return FFilterPlace;
  const QString base = StripTrailingSemicolons(text);
  // The trial clause stands on a new line, or a trailing "--" comment would swallow it. A text
  // such as "select * from t where a > 1" rejects a second WHERE and has its loaded rows filtered.
  if (!FDatabase->IsSelectSQL(base) || !FDatabase->IsValidSQL(base + QStringLiteral("\r\n WHERE 1=1")))
    return FFilterPlace;
  // A WHERE that prepares binds only to the last part of a compound SELECT and runs before grouping,
  // DISTINCT and window functions: there it goes around the whole SELECT instead.
  if (FDatabase->IsSimpleSelect(base))
    FFilterPlace = fpWhere;
  else if (FDatabase->IsValidSQL(QStringLiteral("select * from (") + base + QStringLiteral("\r\n) WHERE 1=1")))
    FFilterPlace = fpSubquery;
  return FFilterPlace;
}

bool TDLQuery::GetServerFilter() {
  // A stopped result filters the rows it holds.
  return !HoldsOnlyLoadedRows() && FilterPlace() != fpRows && !FClientFilter;
}

void TDLQuery::DoBeforeOpen() {
  const QString text = SQL();
  QString sql = text;
  FClientFilter = false;
  if (Filtered() && !Filter().isEmpty() && FDatabase) {
    // Connects before FilterPlace is asked, since without a connection it would settle on fpRows
    // and remember that.
    CheckDatabase();
    const TFilterPlace place = FilterPlace();
    if (place != fpRows) {
      // For "select * from t;" and a resulting filter "a = 1", the statement run is "select * from
      // t", a line break and "WHERE a = 1". An empty result means the SQL cannot take the filter,
      // and GetServerFilter then answers false.
      const QString filter = FixFilterExpression(Filter());
      if (filter.isEmpty())
        FClientFilter = true;
      else if (place == fpWhere)
        sql = StripTrailingSemicolons(text) + QStringLiteral("\r\n WHERE ") + filter;
      else
        sql = QStringLiteral("select * from (") + StripTrailingSemicolons(text) + QStringLiteral("\r\n)\r\n WHERE ") +
              filter;
    }
  }
  const TFilterPlace place = FFilterPlace;
  SetSQLStr(sql);
  // The place was worked out for this very text; a new SQL string does not change it.
  FFilterPlace = place;
  TDLSQLDataSet::DoBeforeOpen();
}

void TDLQuery::BindMasterParams(TParams& bound) {
  for (int i = 0; i < FParams.Count(); ++i)
    bound.CreateParam(FParams[i].DataType(), FParams[i].Name()).SetValue(FParams[i].Value());
  // An EXPLAIN runs with values missing: it neither needs a master nor raises for an unset
  // parameter.
  if (TSQLiteParser::GetParser(SQL())->IsExplainSQL())
    return;
  TDataSet* master = DataSource();
  for (int i = 0; i < bound.Count(); ++i) {
    TParam& param = bound[i];
    // Only an invalid QVariant counts as unset. A null that has a type is a value, so the master
    // does not replace it.
    if (param.Value().isValid())
      continue;
    // The message names the parameter as the statement writes it; the master's field goes without ":".
    if (!master)
      throw EDatabaseError(QStringLiteral("Required param not set: ") + param.Name());
    QString name = param.Name();
    if (name.startsWith(u':'))
      name.remove(0, 1);
    // Taken afresh at every execution: the caller's list keeps no master value.
    param.SetValue(MasterFieldValue(master, master->FieldByName(name)));
  }
}

void TDLQuery::BindParams(TSQLiteSQLHandle* handle) {
  // Named from the statement itself, which is not prepared again.
  if (FParams.IsEmpty())
    FDatabase->CreateParams(handle, FParams);
  TParams bound;
  BindMasterParams(bound);
  if (FDatabase)
    FDatabase->BindParams(handle, &bound);
}

// The base calls this for each window statement it opens, a reused one included, so values are
// bound afresh before its rows are stepped.
void TDLQuery::DoStatementPrepared(TSQLiteSQLHandle* handle) {
  TDLSQLDataSet::DoStatementPrepared(handle);
  BindParams(handle);
}

void TDLQuery::ExecSQL() {
  CheckDatabase();
  // Puts the plain text back in place of one that carries a filter from an earlier open.
  SetSQLStr(SQL());
  SetAborted(false);
  auto handle = FDatabase->CreateSQLHandle(SQL());
  while (!handle->Complete() && !Aborted()) {
    // Each statement is prepared only at its turn: in "create table t(a); insert into t values(1)"
    // the second cannot prepare until the first has run.
    FDatabase->Prepare(handle.get());
    if (!handle->Prepared())
      continue;
    BindParams(handle.get());
    FDatabase->ExecuteNext(handle.get(), &FParams);
  }
}

void TDLQuery::CalcRecordCount() {
  if (FParams.IsEmpty()) {
    TDLSQLDataSet::CalcRecordCount();
    return;
  }
  if (FEofReached || !FDatabase)
    return;
  // The counting statement needs the same values as the rows, so it is bound through BindParams
  // too.
  const qint64 count = CountBoundRows(FDatabase, FCurrentSQL, [this](TSQLiteSQLHandle* handle) { BindParams(handle); });
  // A negative count means unknown and changes nothing. Otherwise FLastRecNo becomes the exact
  // total, capped at INT_MAX: 3000000000 rows are held as 2147483647.
  if (count >= 0) {
    FEofReached = true;
    FLastRecNo = int(std::min<qint64>(count, INT_MAX));
  }
}
