/*
 * Runs the SQL tab commands on the selected tab, or on the tab whose popup menu was last used, and
 * does nothing when there is none. Closing goes through the async queue, and the tab is looked up
 * only when the queued call runs. Code completion is connected by InitCodeCompletion and has to be
 * released by DoneCodeCompletion before this object goes, because the lookups capture it.
 * UpdateCommandStates derives the enabling of the commands from the given terms, the remembered
 * search texts and the open tabs; the setters of those texts schedule a new pass when a text
 * changes.
 */
#include "SQLCommands.h"
#include "CommandIds.h"

#include "AutoComplete.h"
#include "BaseSettings.Intf.h"
#include "Binding.Properties.h"
#include "CommandContext.h"
#include "CompletionLookups.h"
#include "CompletionProposal.h"
#include "DataSearch.h"
#include "MetadataList.h"
#include "SQLViewModel.h"
#include "SQLite3.Metadata.h"
#include "ScriptFileClaims.h"
#include "EditorSearch.h"
#include "System.Async.h"
#include "System.FileTools.h"
#include "System.Logging.h"
#include "System.Rtti.h"
#include "UI.ViewModel.h"

#include <QPointer>

TQuenlorSQLCommands::TQuenlorSQLCommands(IQuenlorCommandContext& Context, QObject* Parent)
    : QObject(Parent), FContext(Context) {}

// Defaulted here, where ScriptFileClaims.h makes the claims type complete; FScriptFiles is filled
// from make_unique, and deleting its object needs the full type.
TQuenlorSQLCommands::~TQuenlorSQLCommands() = default;

// ---- SQL tabs --------------------------------------------------------------------------------------

void TQuenlorSQLCommands::acNewSQLTabExecute(QObject* /*Sender*/) { NewSQLTab(); }

// The tab joins the list before it is selected. BuildQueryBuilderSQL relies on the selection, as
// it fetches the new tab through SelectedSQLTab right afterwards.
void TQuenlorSQLCommands::NewSQLTab() {
  auto* tab = new TQuenlorSQLViewModel();
  FContext.ViewModels()->Add(tab);
  tab->SetSelected(true);
}

void TQuenlorSQLCommands::acViewSQLResultsExecute(QObject* /*Sender*/) {
  // Selecting comes first, since SelectedSQLTab below is asked for the tab this call brings to the
  // front.
  FContext.SelectTabViewModel(&TQuenlorSQLViewModel::staticMetaObject);
  if (TQuenlorSQLViewModel* tab = FContext.SelectedSQLTab())
    tab->ShowSQLResults();
}

void TQuenlorSQLCommands::acFormatSQLExecute(QObject* /*Sender*/) {
  if (TQuenlorSQLViewModel* tab = FContext.SelectedSQLTab())
    tab->FormatSQL();
}

void TQuenlorSQLCommands::acExecuteSQLExecute(QObject* /*Sender*/) {
  if (TQuenlorSQLViewModel* tab = FContext.SelectedSQLTab())
    tab->ExecuteSQL();
}

void TQuenlorSQLCommands::acExecuteCurrentSQLLineExecute(QObject* /*Sender*/) {
  if (TQuenlorSQLViewModel* tab = FContext.SelectedSQLTab())
    tab->ExecuteSQLCurrentLine();
}

void TQuenlorSQLCommands::acExecuteCurrentSQLStatementExecute(QObject* /*Sender*/) {
  if (TQuenlorSQLViewModel* tab = FContext.SelectedSQLTab())
    tab->ExecuteSQLCurrentStatement();
}

// Queued rather than done here, so the tab is not removed while the handler of the command that
// closes it is still running. Without an async service nothing happens.
void TQuenlorSQLCommands::acCloseSQLTabExecute(QObject* /*Sender*/) {
  if (FContext.Async())
    FContext.Async()->DoLater(TThreadMethod(this, &TQuenlorSQLCommands::CloseSelectedSQLTab), toIfNotQueued);
}

void TQuenlorSQLCommands::acCloseSQLTabFromTabExecute(QObject* /*Sender*/) {
  if (FContext.Async())
    FContext.Async()->DoLater(TThreadMethod(this, &TQuenlorSQLCommands::ClosePopupSQLTab), toIfNotQueued);
}

void TQuenlorSQLCommands::acCloseOtherSQLTabsFromTabExecute(QObject* /*Sender*/) {
  if (FContext.Async())
    FContext.Async()->DoLater(TThreadMethod(this, &TQuenlorSQLCommands::CloseOtherSQLTabs), toIfNotQueued);
}

void TQuenlorSQLCommands::CloseSelectedSQLTab() {
  TQuenlorSQLViewModel* tab = FContext.SelectedSQLTab();
  // CanClose may refuse, and the tab then stays in the list.
  if (tab && tab->CanClose())
    FContext.ViewModels()->Remove(tab);
}

void TQuenlorSQLCommands::ClosePopupSQLTab() {
  TQuenlorSQLViewModel* tab = PopupSQLTab();
  if (tab && tab->CanClose())
    FContext.ViewModels()->Remove(tab);
}

void TQuenlorSQLCommands::CloseOtherSQLTabs() {
  TQuenlorSQLViewModel* keep = PopupSQLTab();
  if (!keep)
    return;
  // A question may run the event loop: each tab is looked at through a guard, never a stale index.
  QList<QPointer<TQuenlorSQLViewModel>> others;
  // Collected from the end, so the tabs are also closed from last to first: with A, B, C, D open
  // and B kept, the order is D, C, A.
  for (int i = FContext.ViewModels()->Count() - 1; i >= 0; --i)
    if (auto* sql = qobject_cast<TQuenlorSQLViewModel*>(FContext.ViewModels()->Items(i)); sql && sql != keep)
      others.append(sql);
  // The guard turns null when a tab is destroyed, and IndexOf catches one that has left the list
  // but still lives. A tab that refuses to close is passed over and the others are still tried.
  for (const QPointer<TQuenlorSQLViewModel>& tab : std::as_const(others))
    if (tab && FContext.ViewModels()->IndexOf(tab.data()) >= 0 && tab->CanClose())
      FContext.ViewModels()->Remove(tab.data());
  FContext.EnableActions();
}

void TQuenlorSQLCommands::acOpenSQLScriptExecute(QObject* /*Sender*/) {
  TQuenlorSQLViewModel* tab = FContext.SelectedSQLTab();
  QString fileName;
  // Without a selected SQL tab the prompt belongs to an empty one, which GetEmptySQLTab selects,
  // and adds if need be, before the question appears.
  if (tab ? tab->PromptSQLFileName(fileName, false) : GetEmptySQLTab()->PromptSQLFileName(fileName, false))
    OpenSQLScript(fileName);
}

void TQuenlorSQLCommands::acSaveSQLScriptExecute(QObject* /*Sender*/) {
  if (TQuenlorSQLViewModel* tab = FContext.SelectedSQLTab())
    tab->Save();
}

void TQuenlorSQLCommands::acSaveSQLScriptAsExecute(QObject* /*Sender*/) {
  if (TQuenlorSQLViewModel* tab = FContext.SelectedSQLTab())
    tab->SaveAs();
}

void TQuenlorSQLCommands::OpenSQLScript(const QString& FileName) {
  // The last tab that holds the file already reads it again (asking first for unsaved text), else an
  // empty one, else a new one.
  TQuenlorSQLViewModel* holder = nullptr;
  // Untitled tabs have an empty FileName and never match, even if their generated file is the one
  // being opened.
  for (int i = 0; i < FContext.ViewModels()->Count(); ++i)
    if (auto* sql = qobject_cast<TQuenlorSQLViewModel*>(FContext.ViewModels()->Items(i)))
      if (!sql->FileName().isEmpty() && SameFileName(sql->FileName(), FileName))
        holder = sql;
  if (!holder) {
    GetEmptySQLTab()->Open(FileName);
    return;
  }
  holder->SetSelected(true);
  holder->Open(FileName);
}

// ---- Code completion --------------------------------------------------------------------------------

void TQuenlorSQLCommands::InitCodeCompletion() {
  // Held in a named local so that it lives until the method returns, early return included.
  const auto log = TLogging::BeginProc(QStringLiteral("TQuenlorSQLCommands.InitCodeCompletion"));
  TCompletionProposal* proposal = GetCompletionProposal();
  // The database is looked up anew at each call, so a change of the current metadata needs no
  // reconnecting; with no metadata the lookups get null.
  ConnectCompletionLookups(proposal, [this]() -> TDLSQLiteDatabase* {
    TDLSQLiteMetadata* metadata = FContext.CurrentMetadata();
    return metadata ? metadata->Database() : nullptr;
  });
  // The bindings need a QObject, hence the cast from the interface. Only a raw pointer is kept, so
  // the settings object has to be owned elsewhere. If there is none, the lookups stay connected
  // and the proposal keeps its own defaults.
  auto* settings = dynamic_cast<QObject*>(TryGetService<IQuenlorBaseSettings>().get());
  if (!settings)
    return;
  TPropertyBinding* bindings = TPropertyBinding::Instance();
  // Properties are bound by name, so renaming one on either side means changing its string here;
  // the compiler will not notice.
  bindings->Add(settings, QStringLiteral("CodeCompletionEnabled"), proposal, QStringLiteral("Enabled"));
  bindings->Add(settings, QStringLiteral("CodeCompletionAutoInvoke"), proposal, QStringLiteral("AutoInvoke"));
  bindings->Add(settings, QStringLiteral("CodeCompletionDelay"), proposal, QStringLiteral("TimerInterval"));
  bindings->Add(settings, QStringLiteral("CodeTemplateEnabled"), GetAutoComplete(), QStringLiteral("Enabled"));
  bindings->Add(settings, QStringLiteral("CodeTemplates"), GetAutoComplete(), QStringLiteral("Text"));
}

void TQuenlorSQLCommands::DoneCodeCompletion() {
  // From here on every lookup adds nothing: the handlers would reach a model that is going.
  if (TCompletionProposal* proposal = CompletionProposalIfAny())
    proposal->ClearEvents();
}

// ---- Command states ---------------------------------------------------------------------------------

TQuenlorSQLViewModel* TQuenlorSQLCommands::PopupSQLTab() const {
  // The tab whose view container and the last popup tab pass the IsInsideObject test; null without
  // a popup tab or a view model list. If several match, the last one counts.
  TQuenlorSQLViewModel* found = nullptr;
  if (FContext.ViewModels() && FContext.LastPopupTab())
    for (int i = 0; i < FContext.ViewModels()->Count(); ++i)
      if (auto* sql = qobject_cast<TQuenlorSQLViewModel*>(FContext.ViewModels()->Items(i)))
        if (IsInsideObject(sql->ViewContainer(), FContext.LastPopupTab()))
          found = sql;
  return found;
}

// The popup tab is itself one of the SQL tabs, so two tabs mean at least one other to close.
bool TQuenlorSQLCommands::HasOtherSQLTabs() const { return PopupSQLTab() && SQLTabs().size() >= 2; }

// An unchanged text schedules nothing, so repeating a search with the same words causes no new
// pass over the command states.
void TQuenlorSQLCommands::SetEditorSearchText(const QString& Value) {
  if (FEditorSearchText != Value) {
    FEditorSearchText = Value;
    FContext.ScheduleEnableActions();
  }
}

void TQuenlorSQLCommands::SetDataSearchText(const QString& Value) {
  if (FDataSearchText != Value) {
    FDataSearchText = Value;
    FContext.ScheduleEnableActions();
  }
}

void TQuenlorSQLCommands::SetFindDialogText(const QString& Value) {
  if (FFindDialogText != Value) {
    FFindDialogText = Value;
    FContext.ScheduleEnableActions();
  }
}

// The key belongs to the save command only while an SQL tab is selected; on other tabs it is set
// to 0, which leaves the key free.
void TQuenlorSQLCommands::SetSaveShortcut() {
  if (TDroqAction* save = FContext.Actions() ? FContext.Actions()->GetItemByName(QLatin1String(Cmd::acSaveSQLScript)) : nullptr)
    save->SetShortcut(qobject_cast<TQuenlorSQLViewModel*>(FContext.SelectedViewModel()) ? scSaveKey : 0);
}

void TQuenlorSQLCommands::UpdateCommandStates(const TCommandTerms& Terms) {
  TDroqActionList* actions = FContext.Actions();
  const bool nm = !Terms.M;
  const bool OT = HasOtherSQLTabs();
  const bool WT = !FEditorSearchText.isEmpty();
  const bool XT = !FFindDialogText.isEmpty();
  const bool ST = !FDataSearchText.isEmpty();
  EnableCommands(actions, {Cmd::acNewSQLTab, Cmd::acOpenSQLScript, Cmd::acSaveSQLScript, Cmd::acSaveSQLScriptAs, Cmd::acCloseSQLTabFromTab},
                 nm);
  EnableCommands(actions, {Cmd::acCutText, Cmd::acCopyText, Cmd::acPasteText, Cmd::acSelectAllText, Cmd::acDeleteText}, Terms.T);
  // The grid's share of the find rules, used by all three find commands but not by replace.
  const bool gridFind = Terms.DR && nm && !Terms.F;
  EnableCommands(actions, {Cmd::acFind}, Terms.W || Terms.X || gridFind);
  // Each target needs its own remembered text: with a term for the memo but an empty
  // FEditorSearchText, a text left from a data search does not enable the command.
  EnableCommands(actions, {Cmd::acFindNext}, (Terms.W && WT) || (Terms.X && XT) || (gridFind && ST));
  EnableCommands(actions, {Cmd::acFindPrev}, (Terms.W && WT) || (gridFind && ST));
  EnableCommands(actions, {Cmd::acReplace}, Terms.W && !Terms.ReadOnlyMemo);
  EnableCommands(actions, {Cmd::acFormatSQL, Cmd::acExecuteSQL, Cmd::acExecuteCurrentSQLStatement}, Terms.Sel && nm);
  EnableCommands(actions, {Cmd::acExecuteCurrentSQLLine}, Terms.Ln && nm);
  EnableCommands(actions, {Cmd::acEditInQueryBuilder}, Terms.Sel && Terms.Q && nm);
  // QueryBuilderSQL is empty without a builder tab or current metadata, which disables both
  // commands. As nm is tested first, the SQL is not fetched when nm is false.
  EnableCommands(actions, {Cmd::acBuildSQL, Cmd::acBuildAndExecuteSQL}, nm && !QueryBuilderSQL().trimmed().isEmpty());
  EnableCommands(actions, {Cmd::acCloseSQLTab}, Terms.Q && nm);
  EnableCommands(actions, {Cmd::acCloseOtherSQLTabsFromTab}, OT && nm);
  SetCommandKeys(actions, koText, Terms.KeyOwner,
                 {{Cmd::acCutText, scCutKey}, {Cmd::acCopyText, scCopyKey}, {Cmd::acPasteText, scPasteKey}, {Cmd::acDeleteText, scDeleteKey}});
  SetSaveShortcut();
}
