// The command handlers of SQL tabs, the after-execute notice, the design tab's reload, the grid's
// double click, transactions and savepoints.

#include "MainViewModel.h"

#include "Data.QuoteTools.h"
#include "Dialogs.GenericTextInput.h"
#include "SQLViewModel.h"
#include "SQLite3.DatabaseExt.h"
#include "SQLite3.Metadata.h"
#include "SQLite3.Parser.h"
#include "SQLite3.Query.h"
#include "SQLite3.SplitSQL.h"
#include "SQLite3.Table.h"
#include "System.Async.h"
#include "TabViewModels.h"

#include <QPointer>

namespace {

// The statement's first keyword; white space, semicolons and comments before it skipped. A view into
// SQL: this runs once per executed statement.
QStringView FirstKeyword(const QString& SQL) {
  const QStringView text(SQL);
  qsizetype i = 0;
  while (i < text.size()) {
    if (text[i].isSpace() || text[i] == u';') {
      ++i;
      continue;
    }
    const qsizetype next = SkipQuotedOrComment(text, i);
    // A quoted name or text is no keyword: the statement starts there.
    if (next == i || text[i] == u'"' || text[i] == u'[' || text[i] == u'`' || text[i] == u'\'')
      break;
    i = next;
  }
  qsizetype end = i;
  while (end < text.size() && (text[end].isLetter() || text[end] == u'_'))
    ++end;
  return text.mid(i, end - i);
}

} // namespace

// ---- SQL tabs --------------------------------------------------------------------------------------

void TQuenlorMainViewModel::acCloseSQLTabExecute(QObject* /*Sender*/) {
  if (FAsync)
    FAsync->DoLater(TThreadMethod(this, &TQuenlorMainViewModel::CloseSelectedSQLTab), toIfNotQueued);
}

void TQuenlorMainViewModel::acCloseSQLTabFromTabExecute(QObject* /*Sender*/) {
  if (FAsync)
    FAsync->DoLater(TThreadMethod(this, &TQuenlorMainViewModel::ClosePopupSQLTab), toIfNotQueued);
}

void TQuenlorMainViewModel::acCloseOtherSQLTabsFromTabExecute(QObject* /*Sender*/) {
  if (FAsync)
    FAsync->DoLater(TThreadMethod(this, &TQuenlorMainViewModel::CloseOtherSQLTabs), toIfNotQueued);
}

void TQuenlorMainViewModel::CloseSelectedSQLTab() {
  TQuenlorSQLViewModel* tab = SelectedSQLTab();
  if (tab && tab->CanClose())
    FViewModels->Remove(tab);
}

void TQuenlorMainViewModel::ClosePopupSQLTab() {
  TQuenlorSQLViewModel* tab = PopupSQLTab();
  if (tab && tab->CanClose())
    FViewModels->Remove(tab);
}

void TQuenlorMainViewModel::CloseOtherSQLTabs() {
  TQuenlorSQLViewModel* keep = PopupSQLTab();
  if (!keep)
    return;
  // A question may run the event loop: each tab is looked at through a guard, never a stale index.
  QList<QPointer<TQuenlorSQLViewModel>> others;
  for (int i = FViewModels->Count() - 1; i >= 0; --i)
    if (auto* sql = qobject_cast<TQuenlorSQLViewModel*>(FViewModels->Items(i)); sql && sql != keep)
      others.append(sql);
  for (const QPointer<TQuenlorSQLViewModel>& tab : std::as_const(others))
    if (tab && FViewModels->IndexOf(tab.data()) >= 0 && tab->CanClose())
      FViewModels->Remove(tab.data());
  EnableActions();
}

void TQuenlorMainViewModel::acOpenSQLScriptExecute(QObject* /*Sender*/) {
  TQuenlorSQLViewModel* tab = SelectedSQLTab();
  QString fileName;
  if (tab ? tab->PromptSQLFileName(fileName, false) : GetEmptySQLTab()->PromptSQLFileName(fileName, false))
    OpenSQLScript(fileName);
}

void TQuenlorMainViewModel::acSaveSQLScriptExecute(QObject* /*Sender*/) {
  if (TQuenlorSQLViewModel* tab = SelectedSQLTab())
    tab->Save();
}

void TQuenlorMainViewModel::acSaveSQLScriptAsExecute(QObject* /*Sender*/) {
  if (TQuenlorSQLViewModel* tab = SelectedSQLTab())
    tab->SaveAs();
}

// ---- After execute, design tab, grid ---------------------------------------------------------------

void TQuenlorMainViewModel::AfterExecuteSQL(QObject* /*Sender*/, const QString& SQL) {
  // The first keyword tells enough, and a 200,000-statement script must not be parsed twice.
  const QStringView keyword = FirstKeyword(SQL);
  if (FAsync && (keyword.compare(QLatin1String("ROLLBACK"), Qt::CaseInsensitive) == 0 ||
                 keyword.compare(QLatin1String("ALTER"), Qt::CaseInsensitive) == 0))
    FAsync->DoLater(TThreadMethod(this, &TQuenlorMainViewModel::ReloadDesignTab), toIfNotQueued);
  ScheduleEnableActions();
}

void TQuenlorMainViewModel::ReloadDesignTab() {
  TViewModel* design = nullptr;
  for (int i = 0; FViewModels && i < FViewModels->Count(); ++i)
    if (qobject_cast<TQuenlorDesignViewModel*>(FViewModels->Items(i)))
      design = FViewModels->Items(i);
  if (!design || design->property("Modified").toBool())
    return;
  // The design tab publishes its object; none and back makes it read the changed schema.
  const QVariant source = design->property("SourceObject");
  if (!source.isValid())
    return;
  design->setProperty("SourceObject", QVariant::fromValue<QObject*>(nullptr));
  design->setProperty("SourceObject", source);
}

void TQuenlorMainViewModel::GridDblClick(QObject* Sender) {
  if (!FDblClickOpensRecordEditor)
    return;
  if (Sender && Sender->property("IsFilterRowFocused").toBool())
    return;
  acRecordEditorExecute(Sender);
}

QString TQuenlorMainViewModel::TableNameOfSQL(const QString& SQL) {
  const QString first = TSQLiteParser::GetParser(SQL)->GetFirstTableName();
  return TQualifiedName::Parse(first).Name;
}

QString TQuenlorMainViewModel::TableNameOfDataSet(QObject* DataSet) {
  if (auto* table = qobject_cast<TDLTable*>(DataSet))
    return table->Table().Name;
  if (auto* query = qobject_cast<TDLQuery*>(DataSet))
    if (TSQLiteParser::GetParser(query->SQL())->GetTableCount() == 1)
      return TableNameOfSQL(query->SQL());
  return QString();
}

// ---- Transactions ---------------------------------------------------------------

void TQuenlorMainViewModel::acBeginTransactionExecute(QObject* /*Sender*/) {
  TDLSQLiteDatabaseExt* database = FCurrentMetadata ? FCurrentMetadata->Database() : nullptr;
  if (database && database->GetConnected() && !database->GetInTransaction())
    database->BeginTransaction();
  ScheduleEnableActions();
}

void TQuenlorMainViewModel::acCommitExecute(QObject* /*Sender*/) {
  TDLSQLiteDatabaseExt* database = FCurrentMetadata ? FCurrentMetadata->Database() : nullptr;
  if (database && database->GetConnected() && database->GetInTransaction())
    database->Commit();
  ScheduleEnableActions();
}

bool TQuenlorMainViewModel::PromptSavepointName(QString& Name) {
  Name.clear();
  return ExecuteTextInput(tr("Savepoint"), tr("Savepoint name"), {}, Name);
}

void TQuenlorMainViewModel::acSavepointExecute(QObject* /*Sender*/) {
  TDLSQLiteDatabaseExt* database = FCurrentMetadata ? FCurrentMetadata->Database() : nullptr;
  if (!database || !database->GetConnected())
    return;
  QString name;
  if (!PromptSavepointName(name))
    return;
  // The typed text is a name, never SQL: quoted whole, whatever quotes or semicolons it holds.
  database->Execute(QStringLiteral("SAVEPOINT ") + QuoteRawIdentifier(name));
  ScheduleEnableActions();
}
