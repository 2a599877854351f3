// The main window's commands, its nine menu descriptions and the command handlers of the view, tab,
// font and help commands.

#include "MainViewModel.h"

#include "AppFolders.h"
#include "Graphics.h"
#include "SQLViewModel.h"
#include "SQLite3.Metadata.Items.h"
#include "ShellOpen.h"
#include "DataTransferWizard.Intf.h"
#include "DataViewModel.h"
#include "HelpAboutViewModel.h"
#include "LogViewModel.h"
#include "TabViewModels.h"
#include "UI.ViewFactory.h"

#include "System.ScopeGuard.h"

namespace {

// The short-cut word: key code in the low byte, shift 0x2000, ctrl 0x4000.
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut vkDelete = 0x2E;
constexpr TShortCut vkF3 = 0x72;
constexpr TShortCut vkF5 = 0x74;
constexpr TShortCut vkAdd = 0x6B;      // the keypad's +
constexpr TShortCut vkSubtract = 0x6D; // the keypad's -
constexpr TShortCut vkSlash = 0xBF;    // the slash-and-question-mark key
constexpr TShortCut Ctrl(char Key) { return scCtrl | static_cast<TShortCut>(Key); }

const QString cSQLiteHomePage = QStringLiteral("https://www.sqlite.org/");
const QString cSQLiteDocumentation = QStringLiteral("https://www.sqlite.org/docs.html");
const QString cFeedbackAddress = QStringLiteral("mailto:support@varnhollow.example");

// Runs Fill between BeginUpdate and EndUpdate of an emptied menu (EndUpdate also after an error).
template <class F> void FillMenu(TDroqMenu* Menu, F Fill) {
  Menu->BeginUpdate();
  auto end = ScopeExit([Menu] { Menu->EndUpdate(); });
  Menu->Clear();
  Fill(*Menu);
}

// An item running the command named "ac" + its name without the "mi".
void Item(TDroqMenu& Menu, const QString& Name, const QString& Parent = QString()) {
  Menu.Add(Name, Parent, QStringLiteral("ac") + Name.mid(2));
}

} // namespace

void TQuenlorMainViewModel::CreateActions() {
  FActions = std::make_unique<TDroqActionList>();
  TDroqActionList& a = *FActions;
  using VM = TQuenlorMainViewModel;
  auto handler = [this](void (VM::*Method)(QObject*)) { return TNotifyEvent(this, Method); };
  const TNotifyEvent none;
  a.BeginUpdate();
  auto end = ScopeExit([&a] { a.EndUpdate(); });
  a.Clear();
  // File and the database list.
  a.Add("acFileNew", tr("New Database"), "pngFileNew", handler(&VM::acFileNewExecute));
  a.Add("acFileNewMemory", tr("New In-Memory Database"), "pngFileNew", handler(&VM::acFileNewMemoryExecute));
  a.Add("acFileOpen", tr("Open Database"), "pngFileOpen", handler(&VM::acFileOpenExecute));
  a.Add("acFileOpenDemo", tr("Open Demo Database"), "pngFileOpen", handler(&VM::acFileOpenDemoExecute));
  a.Add("acFileClose", tr("Close Database"), "pngFileClose", handler(&VM::acFileCloseExecute));
  a.Add("acFileCloseAll", tr("Close All Databases"), "pngFileCloseAll", handler(&VM::acFileCloseAllExecute));
  a.Add("acFileRenameAlias", tr("Rename Database Alias"), "pngRenameDatabase", handler(&VM::acFileRenameAliasExecute));
  a.Add("acFileAttach", tr("Attach Database"), "pngFileAttach", handler(&VM::acFileAttachExecute));
  a.Add("acFileDetach", tr("Detach Database"), "", handler(&VM::acFileDetachExecute));
  a.Add("acFileExit", tr("Exit"), "pngFileExit", handler(&VM::acFileExitExecute));
  // View.
  a.Add("acViewTreePanel", tr("Tree panel"), "pngTree", handler(&VM::acViewTreePanelExecute));
  a.Add("acViewDatabaseTab", tr("Database tab"), "pngTab", handler(&VM::acViewDatabaseTabExecute));
  a.Add("acViewDataTab", tr("Data tab"), "pngTab", handler(&VM::acViewDataTabExecute));
  a.Add("acViewDDLTab", tr("DDL tab"), "pngTab", handler(&VM::acViewDDLTabExecute));
  a.Add("acViewDesignTab", tr("Design tab"), "pngTab", handler(&VM::acViewDesignTabExecute));
  a.Add("acViewSQLTab", tr("SQL tab"), "pngTab", handler(&VM::acViewSQLTabExecute));
  a.Add("acViewSchemaTab", tr("Schema tab"), "pngTab", handler(&VM::acViewSchemaTabExecute));
  a.Add("acViewSQLLog", tr("SQL Log"), "pngTab", handler(&VM::acViewSQLLogExecute));
  a.Add("acViewExtensionsTab", tr("Extensions tab"), "pngTab", handler(&VM::acViewExtensionsTabExecute));
  a.Add("acViewQueryBuilder", tr("Query Builder"), "pngTab", handler(&VM::acViewQueryBuilderExecute));
  a.Add("acBuildSQL", tr("Build SQL"), "pngNewSQLTab", handler(&VM::acBuildSQLExecute));
  a.Add("acBuildAndExecuteSQL", tr("Build and Execute SQL"), "pngExecuteSQL", handler(&VM::acBuildAndExecuteSQLExecute));
  a.Add("acEditInQueryBuilder", tr("Edit in Query Builder"), "pngTab", handler(&VM::acEditInQueryBuilderExecute));
  // The database tab binds its own handlers to these six.
  a.Add("acDatabaseRefresh", tr("Refresh"), "pngDatabaseRefresh");
  a.Add("acIntegrityCheck", tr("Check"), "pngDatabaseCheck");
  a.Add("acVacuum", tr("Vacuum"), "pngDatabaseVacuum");
  a.Add("acReindexAllTables", tr("Reindex All Tables"), "pngReindexAllTables");
  a.Add("acApplyDbProperties", tr("Apply"), "pngApply");
  a.Add("acCancelDbProperties", tr("Cancel"), "pngCancel");
  // Extensions and schema objects.
  a.Add("acLoadExtension", tr("Load Extension"), "pngFileLoadExtension", handler(&VM::acLoadExtensionExecute));
  a.Add("acUnloadExtension", tr("Unload Extension"), "", handler(&VM::acUnloadExtensionExecute));
  a.Add("acNewTable", tr("New Table"), "pngNewTable", handler(&VM::acNewTableExecute));
  a.Add("acNewView", tr("New View"), "pngNewView", handler(&VM::acNewViewExecute));
  a.Add("acNewVirtualTable", tr("New Virtual Table"), "pngNewVirtualTable", handler(&VM::acNewVirtualTableExecute));
  a.Add("acRenameTable", tr("Rename Table"), "pngRenameTable", handler(&VM::acRenameTableExecute));
  a.Add("acReindexTable", tr("Reindex Table"), "pngReindexTable", handler(&VM::acReindexTableExecute));
  a.Add("acEmptyTable", tr("Empty Table"), "pngEmptyTable", handler(&VM::acEmptyTableExecute));
  a.Add("acDeleteItem", tr("Delete"), "pngDeleteItem", handler(&VM::acDeleteItemExecute), vkDelete);
  a.Add("acDeleteItem_Menu", tr("Delete"), "pngDeleteItem", handler(&VM::acDeleteItemExecute));
  a.Add("acCopyItem", tr("Copy"), "pngCopy", handler(&VM::acCopyItemExecute), Ctrl('C'));
  a.Add("acPasteItem", tr("Paste"), "pngPaste", handler(&VM::acPasteItemExecute), Ctrl('V'));
  // Text in the focused editor.
  a.Add("acClearText", tr("Clear"), "pngClear", handler(&VM::acClearTextExecute));
  a.Add("acCutText", tr("Cut"), "pngCut", handler(&VM::acCutTextExecute), Ctrl('X'));
  a.Add("acCopyText", tr("Copy"), "pngCopy", handler(&VM::acCopyTextExecute), Ctrl('C'));
  a.Add("acPasteText", tr("Paste"), "pngPaste", handler(&VM::acPasteTextExecute), Ctrl('V'));
  a.Add("acSelectAllText", tr("Select All"), "pngSelectAll", handler(&VM::acSelectAllTextExecute), Ctrl('A'));
  a.Add("acDeleteText", tr("Delete"), "pngDeleteItem", handler(&VM::acDeleteTextExecute), vkDelete);
  // The current grid, data set and field.
  a.Add("acRecordEditor", tr("Record Editor"), "pngRecordEditor", handler(&VM::acRecordEditorExecute));
  a.Add("acTextEditor", tr("Text Editor"), "pngTextEditor", handler(&VM::acTextEditorExecute));
  a.Add("acImageEditor", tr("Image Editor"), "pngImageEditor", handler(&VM::acImageEditorExecute));
  a.Add("acHexEditor", tr("Hex Editor"), "pngHexEditor", handler(&VM::acHexEditorExecute));
  a.Add("acToggleCellSelect", tr("Switch to Cell Select Mode"), "", none);
  a.Add("acSetCellsToValue", tr("Set Cells To Value"), "pngSetCellsToValue", handler(&VM::acSetCellsToValueExecute));
  a.Add("acSetCellsToNull", tr("Set Cells To Null"), "pngSetCellsToNull", handler(&VM::acSetCellsToNullExecute));
  a.Add("acDeleteSelectedRows", tr("Delete Selected Rows"), "pngDeleteItem", handler(&VM::acDeleteSelectedRowsExecute));
  a.Add("acSelectColumns", tr("Select Columns"), "pngSelectColumns", handler(&VM::acSelectColumnsExecute));
  a.Add("acGenerateRandomData", tr("Generate Random Data"), "pngGenerateRandomData", handler(&VM::acGenerateRandomDataExecute));
  a.Add("acCopyRecords", tr("Copy Records"), "pngCopy", handler(&VM::acCopyRecordsExecute), Ctrl('C'));
  a.Add("acPasteRecords", tr("Paste Records"), "pngPaste", handler(&VM::acPasteRecordsExecute), Ctrl('V'));
  a.Add("acCloneRecord", tr("Clone Record"), "pngCopy", handler(&VM::acCloneRecordExecute));
  a.Add("acShowCustomFormatDialog", tr("Custom Format Cells"), "", handler(&VM::acShowCustomFormatDialogExecute));
  // SQL tabs.
  a.Add("acViewSQLResults", tr("Show results window"), "pngTab", handler(&VM::acViewSQLResultsExecute));
  a.Add("acFormatSQL", tr("Format SQL"), "pngFormatSQL", handler(&VM::acFormatSQLExecute));
  a.Add("acExecuteSQL", tr("Execute SQL"), "pngExecuteSQL", handler(&VM::acExecuteSQLExecute), vkF5);
  a.Add("acExecuteCurrentSQLLine", tr("Execute SQL (current line)"), "pngExecuteSQL",
        handler(&VM::acExecuteCurrentSQLLineExecute), scShift | vkF5);
  a.Add("acExecuteCurrentSQLStatement", tr("Execute SQL (current statement)"), "pngExecuteSQL",
        handler(&VM::acExecuteCurrentSQLStatementExecute), scCtrl | vkF5);
  a.Add("acStopQuery", tr("Stop Query"), "pngStopQuery", none);
  a.Add("acNewSQLTab", tr("New SQL Tab"), "pngNewSQLTab", handler(&VM::acNewSQLTabExecute));
  a.Add("acCloseSQLTab", tr("Close SQL Tab"), "pngCloseSQLTab", handler(&VM::acCloseSQLTabExecute));
  a.Add("acCloseSQLTabFromTab", tr("Close SQL Tab"), "pngCloseSQLTab", handler(&VM::acCloseSQLTabFromTabExecute));
  a.Add("acCloseOtherSQLTabsFromTab", tr("Close Other SQL Tabs"), "pngCloseSQLTab", handler(&VM::acCloseOtherSQLTabsFromTabExecute));
  a.Add("acOpenSQLScript", tr("Open SQL Script"), "pngLoadSQLScript", handler(&VM::acOpenSQLScriptExecute));
  a.Add("acSaveSQLScript", tr("Save SQL Script"), "pngSaveSQLScript", handler(&VM::acSaveSQLScriptExecute), Ctrl('S'));
  a.Add("acSaveSQLScriptAs", tr("Save SQL Script as..."), "pngSaveSQLScript", handler(&VM::acSaveSQLScriptAsExecute));
  // Find.
  a.Add("acFind", tr("Find..."), "pngFind", handler(&VM::acFindExecute), Ctrl('F'));
  a.Add("acFindNext", tr("Find next..."), "pngFindNext", handler(&VM::acFindNextExecute), vkF3);
  a.Add("acFindPrev", tr("Find previous..."), "pngFindPrev", handler(&VM::acFindPrevExecute), scShift | vkF3);
  a.Add("acReplace", tr("Replace..."), "pngReplace", handler(&VM::acReplaceExecute), Ctrl('H'));
  a.Add("acCommentText", tr("Comment/Uncomment Text"), "pngCommentText", handler(&VM::acCommentTextExecute), scCtrl | vkSlash);
  // Transactions.
  a.Add("acBeginTransaction", tr("Begin Transaction"), "pngBeginTransaction", handler(&VM::acBeginTransactionExecute));
  a.Add("acSavepoint", tr("New Savepoint"), "pngSavepoint", handler(&VM::acSavepointExecute));
  a.Add("acCommit", tr("Commit"), "pngCommit", handler(&VM::acCommitExecute));
  a.Add("acReleaseSavepoint", tr("Release Savepoint"), "pngReleaseSavepoint", handler(&VM::acReleaseSavepointExecute));
  a.Add("acRollback", tr("Rollback"), "pngRollback", handler(&VM::acRollbackExecute));
  a.Add("acRollbackToSavepoint", tr("Rollback To Savepoint"), "pngRollbackToSavepoint", handler(&VM::acRollbackToSavepointExecute));
  // Tools and help.
  a.Add("acToolsOptions", tr("Options"), "pngToolsOptions", handler(&VM::acToolsOptionsExecute));
  a.Add("acDataTransferWizard", tr("Data Transfer Wizard\u2026"), "", handler(&VM::acDataTransferWizardExecute));
  a.Add("acIncreaseFontSize", tr("Increase Font Size"), "pngIncreaseFontSize", handler(&VM::acIncreaseFontSizeExecute),
        scCtrl | vkAdd);
  a.Add("acDecreaseFontSize", tr("Decrease Font Size"), "pngDecreaseFontSize", handler(&VM::acDecreaseFontSizeExecute),
        scCtrl | vkSubtract);
  a.Add("acHelpContents", tr("Contents"), "pngHelpContents", handler(&VM::acHelpContentsExecute));
  a.Add("acQuenlorHomepage", tr("Quenlor Homepage"), "pngQuenlorHomepage", handler(&VM::acQuenlorHomepageExecute));
  a.Add("acSQLiteOnlineHelp", tr("SQLite Online Help"), "pngSQLiteOnlineHelp", handler(&VM::acSQLiteOnlineHelpExecute));
  a.Add("acSQLiteHomepage", tr("SQLite Homepage"), "pngSQLiteHomepage", handler(&VM::acSQLiteHomepageExecute));
  a.Add("acSendFeedback", tr("Send Feedback"), "pngSendFeedback", handler(&VM::acSendFeedbackExecute));
  a.Add("acCheckForNewVersion", tr("Check For New Version"), "pngCheckForNewVersion",
        handler(&VM::acCheckForNewVersionExecute));
  a.Add("acHelpAbout", tr("About Quenlor"), "pngHelpAbout", handler(&VM::acHelpAboutExecute));
}

void TQuenlorMainViewModel::CreateMainMenu() {
  FMainMenu = std::make_unique<TDroqMenu>();
  FillMenu(FMainMenu.get(), [](TDroqMenu& m) {
    m.Add("miFile", "", "", tr("File"));
    for (const char* name : {"miFileNew", "miFileNewMemory", "miFileOpen"})
      Item(m, name, "miFile");
    m.AddSubItem("miFileReopen", "miFile", tr("Open Recent Database"), "pngFileOpen");
    for (const char* name : {"miFileOpenDemo", "miFileClose", "miFileCloseAll", "miFileRenameAlias"})
      Item(m, name, "miFile");
    m.AddSeparator("miFile");
    Item(m, "miFileAttach", "miFile");
    m.Add("miFileDetach", "miFile", "acFileDetach", tr("Detach Database"));
    m.AddSeparator("miFile");
    Item(m, "miFileExit", "miFile");

    m.Add("miView", "", "", tr("View"));
    for (const char* name : {"miViewTreePanel", "miViewDatabaseTab", "miViewDataTab", "miViewDDLTab", "miViewDesignTab",
                             "miViewSQLTab", "miViewSchemaTab", "miViewSQLLog", "miViewExtensionsTab", "miViewQueryBuilder"})
      Item(m, name, "miView");
    m.Add("miViewSQLResults", "miView", "acViewSQLResults", tr("SQL tab results"));

    m.Add("miDatabase", "", "", tr("Database"));
    for (const char* name : {"miDatabaseRefresh", "miIntegrityCheck", "miVacuum", "miReindexAllTables"})
      Item(m, name, "miDatabase");

    m.Add("miObject", "", "", tr("Object"));
    for (const char* name : {"miNewTable", "miNewView", "miNewVirtualTable", "miRenameTable", "miReindexTable",
                             "miEmptyTable"})
      Item(m, name, "miObject");
    m.Add("miDeleteItem", "miObject", "acDeleteItem_Menu");

    m.Add("miSQL", "", "", tr("SQL"));
    for (const char* name : {"miExecuteSQL", "miExecuteCurrentSQLLine", "miExecuteCurrentSQLStatement"})
      Item(m, name, "miSQL");
    m.AddSeparator("miSQL");
    Item(m, "miFormatSQL", "miSQL");
    m.AddSeparator("miSQL");
    Item(m, "miNewSQLTab", "miSQL");
    Item(m, "miCloseSQLTab", "miSQL");
    m.AddSeparator("miSQL");
    Item(m, "miOpenSQLScript", "miSQL");
    m.AddSubItem("miOpenRecentSQLScript", "miSQL", tr("Open Recent SQL Script"), "pngLoadSQLScript");
    Item(m, "miSaveSQLScript", "miSQL");
    Item(m, "miSaveSQLScriptAs", "miSQL");

    m.Add("miTransaction", "", "", tr("Transaction"));
    for (const char* name : {"miBeginTransaction", "miSavepoint", "miCommit", "miReleaseSavepoint", "miRollback",
                             "miRollbackToSavepoint"})
      Item(m, name, "miTransaction");

    m.Add("miTools", "", "", tr("Tools"));
    Item(m, "miDataTransferWizard", "miTools");
    Item(m, "miToolsOptions", "miTools");
    m.AddSeparator("miTools");
    Item(m, "miIncreaseFontSize", "miTools");
    Item(m, "miDecreaseFontSize", "miTools");

    m.Add("miHelp", "", "", tr("Help"));
    for (const char* name : {"miHelpContents", "miQuenlorHomepage", "miSQLiteOnlineHelp", "miSQLiteHomepage",
                             "miSendFeedback", "miCheckForNewVersion"})
      Item(m, name, "miHelp");
    m.AddSeparator("miHelp");
    Item(m, "miHelpAbout", "miHelp");
  });
}

void TQuenlorMainViewModel::CreateToolbarMenu() {
  FToolbarMenu = std::make_unique<TDroqMenu>();
  FillMenu(FToolbarMenu.get(), [](TDroqMenu& m) {
    m.Add("miFile", "", "", tr("File"));
    for (const char* name : {"miFileNew", "miFileNewMemory", "miFileOpen", "miFileClose", "miFileRenameAlias",
                             "miFileAttach"})
      Item(m, name, "miFile");
    m.Add("miFileLoadExtension", "miFile", "acLoadExtension");
    Item(m, "miFileExit", "miFile");
    m.Add("miDatabase", "", "", tr("Database"));
    for (const char* name : {"miDatabaseRefresh", "miIntegrityCheck", "miVacuum", "miReindexAllTables"})
      Item(m, name, "miDatabase");
    m.Add("miTable", "", "", tr("Table"));
    for (const char* name : {"miNewTable", "miReindexTable", "miNewView"})
      Item(m, name, "miTable");
    m.Add("miSQL", "", "", tr("SQL"));
    Item(m, "miExecuteSQL", "miSQL");
    Item(m, "miViewQueryBuilder", "miSQL");
    m.Add("miTransaction", "", "", tr("Transaction"));
    for (const char* name : {"miBeginTransaction", "miCommit", "miRollback"})
      Item(m, name, "miTransaction");
    m.Add("miTools", "", "", tr("Tools"));
    for (const char* name : {"miToolsOptions", "miIncreaseFontSize", "miDecreaseFontSize"})
      Item(m, name, "miTools");
    m.Add("miHelp", "", "", tr("Help"));
    for (const char* name : {"miHelpContents", "miCheckForNewVersion", "miHelpAbout"})
      Item(m, name, "miHelp");
  });
}

void TQuenlorMainViewModel::CreateTreePopupMenu() {
  FTreePopupMenu = std::make_unique<TDroqMenu>();
  FillMenu(FTreePopupMenu.get(), [](TDroqMenu& m) {
    for (const char* name : {"miFileNew", "miFileNewMemory", "miFileOpen"})
      Item(m, name);
    m.AddSubItem("miFileReopen", "", tr("Open Recent Database"), "pngDatabaseReopen");
    for (const char* name : {"miFileOpenDemo", "miFileClose", "miFileCloseAll", "miFileRenameAlias", "miDatabaseRefresh"})
      Item(m, name);
    m.AddSeparator("");
    Item(m, "miFileAttach");
    m.Add("miFileDetach", "", "acFileDetach", tr("Detach Database"));
    m.AddSeparator("");
    m.Add("miFileLoadExtension", "", "acLoadExtension");
    m.Add("miFileUnloadExtension", "", "acUnloadExtension", tr("Unload Extension"));
    m.AddSeparator("");
    for (const char* name : {"miNewTable", "miNewVirtualTable", "miRenameTable", "miReindexTable", "miEmptyTable"})
      Item(m, name);
    Item(m, "miDeleteItem");
    m.AddSeparator("");
    Item(m, "miNewView");
    m.AddSeparator("");
    Item(m, "miCopyItem");
    Item(m, "miPasteItem");
  });
}

void TQuenlorMainViewModel::CreateMainDataPopupMenu() {
  FMainDataPopupMenu = std::make_unique<TDroqMenu>();
  FillMenu(FMainDataPopupMenu.get(), [](TDroqMenu& m) {
    for (const char* name : {"miRecordEditor", "miTextEditor", "miImageEditor", "miHexEditor"})
      Item(m, name);
    m.AddSeparator("");
    Item(m, "miSetCellsToValue");
    Item(m, "miSetCellsToNull");
    m.AddSeparator("");
    Item(m, "miDeleteSelectedRows");
    Item(m, "miGenerateRandomData");
    m.AddSeparator("");
    for (const char* name : {"miToggleCellSelect", "miSelectColumns", "miShowCustomFormatDialog"})
      Item(m, name);
    m.AddSeparator("");
    for (const char* name : {"miCopyRecords", "miPasteRecords", "miCloneRecord"})
      Item(m, name);
    m.AddSeparator("");
    for (const char* name : {"miFind", "miFindNext", "miFindPrev"})
      Item(m, name);
  });
}

void TQuenlorMainViewModel::CreateDataPopupMenu() {
  FDataPopupMenu = std::make_unique<TDroqMenu>();
  FillMenu(FDataPopupMenu.get(), [](TDroqMenu& m) {
    Item(m, "miCopyRecords");
    m.AddSeparator("");
    for (const char* name : {"miFind", "miFindNext", "miFindPrev"})
      Item(m, name);
  });
}

void TQuenlorMainViewModel::CreateSQLPopupMenu() {
  FSQLPopupMenu = std::make_unique<TDroqMenu>();
  FillMenu(FSQLPopupMenu.get(), [](TDroqMenu& m) {
    Item(m, "miViewSQLResults");
    m.AddSeparator("");
    for (const char* name : {"miExecuteSQL", "miExecuteCurrentSQLLine", "miExecuteCurrentSQLStatement"})
      Item(m, name);
    m.AddSeparator("");
    Item(m, "miFormatSQL");
    Item(m, "miCommentText");
    Item(m, "miEditInQueryBuilder");
    m.AddSeparator("");
    Item(m, "miNewSQLTab");
    Item(m, "miCloseSQLTab");
    m.AddSeparator("");
    Item(m, "miOpenSQLScript");
    m.AddSubItem("miOpenRecentSQLScript", "", tr("Open Recent SQL Script"), "pngLoadSQLScript");
    Item(m, "miSaveSQLScript");
    Item(m, "miSaveSQLScriptAs");
    m.AddSeparator("");
    for (const char* name : {"miFind", "miFindNext", "miFindPrev", "miReplace"})
      Item(m, name);
    m.AddSeparator("");
    m.AddSubItem("miEdit", "", tr("Edit"));
    for (const char* name : {"miCutText", "miCopyText", "miPasteText", "miSelectAllText", "miDeleteText"})
      Item(m, name, "miEdit");
  });
}

void TQuenlorMainViewModel::CreateSQLTabPopupMenu() {
  FSQLTabPopupMenu = std::make_unique<TDroqMenu>();
  FillMenu(FSQLTabPopupMenu.get(), [](TDroqMenu& m) {
    Item(m, "miNewSQLTab");
    m.Add("miCloseSQLTab", "", "acCloseSQLTabFromTab");
    m.Add("miCloseOtherSQLTabs", "", "acCloseOtherSQLTabsFromTab");
    Item(m, "miOpenSQLScript");
    m.AddSubItem("miOpenRecentSQLScript", "", tr("Open Recent SQL Script"), "pngLoadSQLScript");
  });
}

void TQuenlorMainViewModel::CreateTextPopupMenu() {
  FTextPopupMenu = std::make_unique<TDroqMenu>();
  FillMenu(FTextPopupMenu.get(), [](TDroqMenu& m) {
    Item(m, "miCopyText");
    Item(m, "miSelectAllText");
    m.AddSeparator("");
    for (const char* name : {"miFind", "miFindNext", "miFindPrev", "miReplace"})
      Item(m, name);
  });
}

void TQuenlorMainViewModel::CreateExtensionPopupMenu() {
  FExtensionPopupMenu = std::make_unique<TDroqMenu>();
  FillMenu(FExtensionPopupMenu.get(), [](TDroqMenu& m) {
    Item(m, "miLoadExtension");
    Item(m, "miUnloadExtension");
  });
}

// ---- Handlers --------------------------------------------------------------------------------------

void TQuenlorMainViewModel::acFileExitExecute(QObject* /*Sender*/) { emit OnClose(this); }

void TQuenlorMainViewModel::acViewTreePanelExecute(QObject* /*Sender*/) { emit OnViewTreePanel(this); }

void TQuenlorMainViewModel::acViewDatabaseTabExecute(QObject* /*Sender*/) {
  SelectTabViewModel(&TQuenlorDbPropertiesViewModel::staticMetaObject);
}

void TQuenlorMainViewModel::acViewDataTabExecute(QObject* /*Sender*/) {
  SelectTabViewModel(&TQuenlorDataViewModel::staticMetaObject);
}

void TQuenlorMainViewModel::acViewDDLTabExecute(QObject* /*Sender*/) {
  SelectTabViewModel(&TQuenlorDDLViewModel::staticMetaObject);
}

void TQuenlorMainViewModel::acViewDesignTabExecute(QObject* /*Sender*/) {
  SelectTabViewModel(&TQuenlorDesignViewModel::staticMetaObject);
}

void TQuenlorMainViewModel::acNewTableExecute(QObject* /*Sender*/) {
  DesignNewObject(&TSQLiteTableInfo::staticMetaObject);
}

void TQuenlorMainViewModel::acNewViewExecute(QObject* /*Sender*/) {
  DesignNewObject(&TSQLiteViewInfo::staticMetaObject);
}

void TQuenlorMainViewModel::acNewVirtualTableExecute(QObject* /*Sender*/) {
  DesignNewObject(&TSQLiteVirtualTableInfo::staticMetaObject);
}

void TQuenlorMainViewModel::DesignNewObject(const QMetaObject* SourceClass) {
  auto* design = qobject_cast<TQuenlorDesignViewModel*>(GetViewModel(&TQuenlorDesignViewModel::staticMetaObject));
  if (!design)
    return;
  design->SetSourceObject(nullptr);
  design->SetSourceClass(SourceClass);
  design->ResetTab();
  design->SetSelected(true);
}

void TQuenlorMainViewModel::acViewSQLTabExecute(QObject* /*Sender*/) {
  SelectTabViewModel(&TQuenlorSQLViewModel::staticMetaObject);
}

void TQuenlorMainViewModel::acViewSchemaTabExecute(QObject* /*Sender*/) {
  SelectTabViewModel(&TQuenlorSchemaViewModel::staticMetaObject);
}

// The log is made on first opening, so nothing is logged before; it follows the open databases.
void TQuenlorMainViewModel::acViewSQLLogExecute(QObject* /*Sender*/) {
  bool found = false;
  for (int i = 0; i < FViewModels->Count() && !found; ++i)
    found = qobject_cast<TQuenlorLogViewModel*>(FViewModels->Items(i)) != nullptr;
  if (!found) {
    auto log = std::make_unique<TQuenlorLogViewModel>();
    log->SetMetadataList(MetadataList());
    FViewModels->Add(log.release());
  }
  SelectTabViewModel(&TQuenlorLogViewModel::staticMetaObject);
}

void TQuenlorMainViewModel::acViewExtensionsTabExecute(QObject* /*Sender*/) {
  SelectTabViewModel(&TQuenlorExtensionsViewModel::staticMetaObject);
}

void TQuenlorMainViewModel::acDataTransferWizardExecute(QObject* /*Sender*/) {
  const std::shared_ptr<IDataTransferWizard> wizard = GetService<IDataTransferWizard>();
  wizard->SetMetadataList(MetadataList());
  wizard->Execute();
}

// The selected SQL tab, or null when another tab is selected.
TQuenlorSQLViewModel* TQuenlorMainViewModel::SelectedSQLTab() const {
  return qobject_cast<TQuenlorSQLViewModel*>(SelectedViewModel());
}

void TQuenlorMainViewModel::acViewSQLResultsExecute(QObject* /*Sender*/) {
  SelectTabViewModel(&TQuenlorSQLViewModel::staticMetaObject);
  if (TQuenlorSQLViewModel* tab = SelectedSQLTab())
    tab->ShowSQLResults();
}

void TQuenlorMainViewModel::acFormatSQLExecute(QObject* /*Sender*/) {
  if (TQuenlorSQLViewModel* tab = SelectedSQLTab())
    tab->FormatSQL();
}

void TQuenlorMainViewModel::acExecuteSQLExecute(QObject* /*Sender*/) {
  if (TQuenlorSQLViewModel* tab = SelectedSQLTab())
    tab->ExecuteSQL();
}

void TQuenlorMainViewModel::acExecuteCurrentSQLLineExecute(QObject* /*Sender*/) {
  if (TQuenlorSQLViewModel* tab = SelectedSQLTab())
    tab->ExecuteSQLCurrentLine();
}

void TQuenlorMainViewModel::acExecuteCurrentSQLStatementExecute(QObject* /*Sender*/) {
  if (TQuenlorSQLViewModel* tab = SelectedSQLTab())
    tab->ExecuteSQLCurrentStatement();
}

void TQuenlorMainViewModel::acNewSQLTabExecute(QObject* /*Sender*/) { NewSQLTab(); }

void TQuenlorMainViewModel::NewSQLTab() {
  auto* tab = new TQuenlorSQLViewModel();
  FViewModels->Add(tab);
  tab->SetSelected(true);
}

void TQuenlorMainViewModel::ChangeFontSizes(int Step) {
  auto settings = TryGetService<IUISettings>();
  if (!settings)
    return;
  using TGetter = TFont* (IUISettings::*)() const;
  using TSetter = void (IUISettings::*)(TFont*);
  const std::pair<TGetter, TSetter> fonts[] = {{&IUISettings::ApplicationFont, &IUISettings::SetApplicationFont},
                                               {&IUISettings::MenuFont, &IUISettings::SetMenuFont},
                                               {&IUISettings::EditorFont, &IUISettings::SetEditorFont}};
  for (const auto& [getter, setter] : fonts) {
    TFont* stored = (settings.get()->*getter)();
    if (!stored)
      continue;
    const int size = stored->Size();
    if (Step > 0 ? size >= 30 : size <= 4)
      continue;
    TFont copy;
    copy.Assign(stored);
    copy.SetSize(size + Step);
    (settings.get()->*setter)(&copy);
  }
}

void TQuenlorMainViewModel::acIncreaseFontSizeExecute(QObject* /*Sender*/) { ChangeFontSizes(1); }

void TQuenlorMainViewModel::acDecreaseFontSizeExecute(QObject* /*Sender*/) { ChangeFontSizes(-1); }

void TQuenlorMainViewModel::acHelpContentsExecute(QObject* /*Sender*/) {
  ShellOpen(ApplicationExeFolder() + QStringLiteral("Quenlor.chm"), QStringLiteral("open"));
}

void TQuenlorMainViewModel::acQuenlorHomepageExecute(QObject* /*Sender*/) { ShellOpen(cHomePage); }

void TQuenlorMainViewModel::acSQLiteOnlineHelpExecute(QObject* /*Sender*/) { ShellOpen(cSQLiteDocumentation); }

void TQuenlorMainViewModel::acSQLiteHomepageExecute(QObject* /*Sender*/) { ShellOpen(cSQLiteHomePage); }

void TQuenlorMainViewModel::acSendFeedbackExecute(QObject* /*Sender*/) { ShellOpen(cFeedbackAddress); }

void TQuenlorMainViewModel::acCheckForNewVersionExecute(QObject* /*Sender*/) { RunUpdateCheck(false); }

void TQuenlorMainViewModel::acHelpAboutExecute(QObject* /*Sender*/) {
  auto* about = new TQuenlorHelpAboutViewModel();
  QObject* view = nullptr;
  try {
    TViewFactory::CreateView(about, view);
  } catch (...) {
    delete about;
    throw;
  }
  // Runs the modal window; the about view model frees itself when its view closes.
  about->Execute();
}
