// The main window's command list (each command's caption, picture, key and the part that runs it),
// its nine menus, and the few commands that are the window's own.

#include "MainViewModel.h"
#include "CommandIds.h"

#include "DatabaseCommands.h"
#include "MainMenus.h"
#include "ObjectCommands.h"
#include "RowCommands.h"
#include "SQLCommands.h"
#include "ViewCommands.h"

#include "System.ScopeGuard.h"

namespace {

// The short-cut word: key code in the low byte, shift 0x2000, ctrl 0x4000.
constexpr TShortCut scShift = 0x2000;
// The modifiers lie above the low byte, so they combine with a key code by a plain OR without
// touching it: Ctrl with F5 is 0x4000 | 0x74 = 0x4074.
constexpr TShortCut scCtrl = 0x4000;
// These are Windows virtual-key codes, not characters. As a character 0x2E would be a full stop;
// here it is the Delete key.
constexpr TShortCut vkDelete = 0x2E;
constexpr TShortCut vkF3 = 0x72;
constexpr TShortCut vkF5 = 0x74;
constexpr TShortCut vkAdd = 0x6B;      // the keypad's +
constexpr TShortCut vkSubtract = 0x6D; // the keypad's -
// This code belongs to a key position, and the slash-and-question-mark label holds for the US
// layout. Other layouts can have a different character on it.
constexpr TShortCut vkSlash = 0xBF;    // the slash-and-question-mark key
// Pass an upper-case letter or a digit, for which the ASCII value equals the virtual-key code:
// Ctrl('C') is 0x4000 | 0x43 = 0x4043. A lower-case letter means another key, as 'v' is 0x76, the
// code of F7.
constexpr TShortCut Ctrl(char Key) { return scCtrl | static_cast<TShortCut>(Key); }


} // namespace

// Fills the action list from one table of id, caption, picture, handler and, for some, a
// short-cut. The five command parts must exist before this runs, because their addresses are taken
// as each line is added. It must also run before the main view is initialized, which builds the
// menus from Actions().
void TQuenlorMainViewModel::CreateActions() {
  // A second call destroys the earlier list, so pointers to it or to its actions must not be kept
  // across one.
  FActions = std::make_unique<TDroqActionList>();
  TDroqActionList& a = *FActions;
  using VM = TQuenlorMainViewModel;
  using DB = TQuenlorDatabaseCommands;
  using Obj = TQuenlorObjectCommands;
  using Sql = TQuenlorSQLCommands;
  using Row = TQuenlorRowCommands;
  using View = TQuenlorViewCommands;
  // For the few commands that the view model runs itself; the helpers below bind to its parts.
  auto handler = [this](void (VM::*Method)(QObject*)) { return TNotifyEvent(this, Method); };
  // Reads the part's address at the moment of the call, so replacing the part afterwards would
  // leave the actions bound to the old one. The parameter type ties each helper to its class:
  // db(&DB::acFileOpenExecute) compiles, while passing a method of an unrelated part does not.
  auto db = [this](void (DB::*Method)(QObject*)) { return TNotifyEvent(FDatabaseCommands.get(), Method); };
  auto obj = [this](void (Obj::*Method)(QObject*)) { return TNotifyEvent(FObjectCommands.get(), Method); };
  auto sql = [this](void (Sql::*Method)(QObject*)) { return TNotifyEvent(FSQLCommands.get(), Method); };
  auto row = [this](void (Row::*Method)(QObject*)) { return TNotifyEvent(FRowCommands.get(), Method); };
  auto view = [this](void (View::*Method)(QObject*)) { return TNotifyEvent(FViewCommands.get(), Method); };
  // An event with no target, for commands that are listed here but get no handler from this table.
  const TNotifyEvent none;
  a.BeginUpdate();
  // Runs on every way out of the function, an exception from one of the Add calls included, so
  // BeginUpdate is always matched. Capturing the reference is fine because the list belongs to the
  // view model and outlives this scope.
  auto end = ScopeExit([&a] { a.EndUpdate(); });
  a.Clear();
  // File and the database list.
  a.Add(Cmd::acFileNew, tr("New Database"), "pngFileNew", db(&DB::acFileNewExecute));
  a.Add(Cmd::acFileNewMemory, tr("New In-Memory Database"), "pngFileNew", db(&DB::acFileNewMemoryExecute));
  a.Add(Cmd::acFileOpen, tr("Open Database"), "pngFileOpen", db(&DB::acFileOpenExecute));
  a.Add(Cmd::acFileOpenDemo, tr("Open Demo Database"), "pngFileOpen", db(&DB::acFileOpenDemoExecute));
  a.Add(Cmd::acFileClose, tr("Close Database"), "pngFileClose", db(&DB::acFileCloseExecute));
  a.Add(Cmd::acFileCloseAll, tr("Close All Databases"), "pngFileCloseAll", db(&DB::acFileCloseAllExecute));
  a.Add(Cmd::acFileRenameAlias, tr("Rename Database Alias"), "pngRenameDatabase", db(&DB::acFileRenameAliasExecute));
  a.Add(Cmd::acFileAttach, tr("Attach Database"), "pngFileAttach", db(&DB::acFileAttachExecute));
  a.Add(Cmd::acFileDetach, tr("Detach Database"), "", db(&DB::acFileDetachExecute));
  // The view model does not close anything itself. The handler emits OnClose, which the main view
  // has bound to its panel.
  a.Add(Cmd::acFileExit, tr("Exit"), "pngFileExit", handler(&VM::acFileExitExecute));
  // View.
  a.Add(Cmd::acViewTreePanel, tr("Tree panel"), "pngTree", handler(&VM::acViewTreePanelExecute));
  a.Add(Cmd::acViewDatabaseTab, tr("Database tab"), "pngTab", view(&View::acViewDatabaseTabExecute));
  a.Add(Cmd::acViewDataTab, tr("Data tab"), "pngTab", view(&View::acViewDataTabExecute));
  a.Add(Cmd::acViewDDLTab, tr("DDL tab"), "pngTab", view(&View::acViewDDLTabExecute));
  a.Add(Cmd::acViewDesignTab, tr("Design tab"), "pngTab", view(&View::acViewDesignTabExecute));
  a.Add(Cmd::acViewSQLTab, tr("SQL tab"), "pngTab", view(&View::acViewSQLTabExecute));
  a.Add(Cmd::acViewSchemaTab, tr("Schema tab"), "pngTab", view(&View::acViewSchemaTabExecute));
  a.Add(Cmd::acViewSQLLog, tr("SQL Log"), "pngTab", view(&View::acViewSQLLogExecute));
  a.Add(Cmd::acViewExtensionsTab, tr("Extensions tab"), "pngTab", view(&View::acViewExtensionsTabExecute));
  // From here to acEditInQueryBuilder the handlers come from the SQL part, although the commands
  // are listed among the view commands.
  a.Add(Cmd::acViewQueryBuilder, tr("Query Builder"), "pngTab", sql(&Sql::acViewQueryBuilderExecute));
  a.Add(Cmd::acBuildSQL, tr("Build SQL"), "pngNewSQLTab", sql(&Sql::acBuildSQLExecute));
  a.Add(Cmd::acBuildAndExecuteSQL, tr("Build and Execute SQL"), "pngExecuteSQL", sql(&Sql::acBuildAndExecuteSQLExecute));
  a.Add(Cmd::acEditInQueryBuilder, tr("Edit in Query Builder"), "pngTab", sql(&Sql::acEditInQueryBuilderExecute));
  // The database tab binds its own handlers to these six.
  a.Add(Cmd::acDatabaseRefresh, tr("Refresh"), "pngDatabaseRefresh");
  // Added without a handler argument, as are its neighbours in this group, so look for their
  // behaviour outside this table.
  a.Add(Cmd::acIntegrityCheck, tr("Check"), "pngDatabaseCheck");
  a.Add(Cmd::acVacuum, tr("Vacuum"), "pngDatabaseVacuum");
  a.Add(Cmd::acReindexAllTables, tr("Reindex All Tables"), "pngReindexAllTables");
  a.Add(Cmd::acApplyDbProperties, tr("Apply"), "pngApply");
  a.Add(Cmd::acCancelDbProperties, tr("Cancel"), "pngCancel");
  // Extensions and schema objects.
  a.Add(Cmd::acLoadExtension, tr("Load Extension"), "pngFileLoadExtension", db(&DB::acLoadExtensionExecute));
  // Loading and unloading extensions goes to the database part; the schema object commands that
  // follow go to the object part.
  a.Add(Cmd::acUnloadExtension, tr("Unload Extension"), "", db(&DB::acUnloadExtensionExecute));
  a.Add(Cmd::acNewTable, tr("New Table"), "pngNewTable", obj(&Obj::acNewTableExecute));
  a.Add(Cmd::acNewView, tr("New View"), "pngNewView", obj(&Obj::acNewViewExecute));
  a.Add(Cmd::acNewVirtualTable, tr("New Virtual Table"), "pngNewVirtualTable", obj(&Obj::acNewVirtualTableExecute));
  a.Add(Cmd::acRenameTable, tr("Rename Table"), "pngRenameTable", obj(&Obj::acRenameTableExecute));
  a.Add(Cmd::acReindexTable, tr("Reindex Table"), "pngReindexTable", obj(&Obj::acReindexTableExecute));
  a.Add(Cmd::acEmptyTable, tr("Empty Table"), "pngEmptyTable", obj(&Obj::acEmptyTableExecute));
  // Delete is also the key of acDeleteText further down, so the key alone does not settle which
  // command is meant.
  a.Add(Cmd::acDeleteItem, tr("Delete"), "pngDeleteItem", obj(&Obj::acDeleteItemExecute), vkDelete);
  // Same handler as acDeleteItem but without the key. Being a separate action, it has its own id,
  // and a change to one entry's caption or picture does not reach the other.
  a.Add(Cmd::acDeleteItem_Menu, tr("Delete"), "pngDeleteItem", obj(&Obj::acDeleteItemExecute));
  // Bound to the object part's method, not to the view model's own method of the same name. Ctrl+C
  // is given to acCopyText and acCopyRecords as well.
  a.Add(Cmd::acCopyItem, tr("Copy"), "pngCopy", obj(&Obj::acCopyItemExecute), Ctrl('C'));
  // Ctrl+V is likewise shared with acPasteText and acPasteRecords. When changing one of these
  // short-cuts, consider all three commands, as they use the same key in different contexts.
  a.Add(Cmd::acPasteItem, tr("Paste"), "pngPaste", obj(&Obj::acPasteItemExecute), Ctrl('V'));
  // Text in the focused editor.
  a.Add(Cmd::acClearText, tr("Clear"), "pngClear", sql(&Sql::acClearTextExecute));
  a.Add(Cmd::acCutText, tr("Cut"), "pngCut", sql(&Sql::acCutTextExecute), Ctrl('X'));
  a.Add(Cmd::acCopyText, tr("Copy"), "pngCopy", sql(&Sql::acCopyTextExecute), Ctrl('C'));
  a.Add(Cmd::acPasteText, tr("Paste"), "pngPaste", sql(&Sql::acPasteTextExecute), Ctrl('V'));
  a.Add(Cmd::acSelectAllText, tr("Select All"), "pngSelectAll", sql(&Sql::acSelectAllTextExecute), Ctrl('A'));
  a.Add(Cmd::acDeleteText, tr("Delete"), "pngDeleteItem", sql(&Sql::acDeleteTextExecute), vkDelete);
  // The current grid, data set and field.
  a.Add(Cmd::acRecordEditor, tr("Record Editor"), "pngRecordEditor", row(&Row::acRecordEditorExecute));
  a.Add(Cmd::acTextEditor, tr("Text Editor"), "pngTextEditor", row(&Row::acTextEditorExecute));
  a.Add(Cmd::acImageEditor, tr("Image Editor"), "pngImageEditor", row(&Row::acImageEditorExecute));
  a.Add(Cmd::acHexEditor, tr("Hex Editor"), "pngHexEditor", row(&Row::acHexEditorExecute));
  // Takes the empty event, as acStopQuery does below. The id still lets menus and other code refer
  // to the action.
  a.Add(Cmd::acToggleCellSelect, tr("Switch to Cell Select Mode"), "", none);
  a.Add(Cmd::acSetCellsToValue, tr("Set Cells To Value"), "pngSetCellsToValue", row(&Row::acSetCellsToValueExecute));
  a.Add(Cmd::acSetCellsToNull, tr("Set Cells To Null"), "pngSetCellsToNull", row(&Row::acSetCellsToNullExecute));
  a.Add(Cmd::acDeleteSelectedRows, tr("Delete Selected Rows"), "pngDeleteItem", row(&Row::acDeleteSelectedRowsExecute));
  a.Add(Cmd::acSelectColumns, tr("Select Columns"), "pngSelectColumns", row(&Row::acSelectColumnsExecute));
  a.Add(Cmd::acGenerateRandomData, tr("Generate Random Data"), "pngGenerateRandomData", row(&Row::acGenerateRandomDataExecute));
  a.Add(Cmd::acCopyRecords, tr("Copy Records"), "pngCopy", row(&Row::acCopyRecordsExecute), Ctrl('C'));
  a.Add(Cmd::acPasteRecords, tr("Paste Records"), "pngPaste", row(&Row::acPasteRecordsExecute), Ctrl('V'));
  a.Add(Cmd::acCloneRecord, tr("Clone Record"), "pngCopy", row(&Row::acCloneRecordExecute));
  a.Add(Cmd::acShowCustomFormatDialog, tr("Custom Format Cells"), "", row(&Row::acShowCustomFormatDialogExecute));
  // SQL tabs.
  a.Add(Cmd::acViewSQLResults, tr("Show results window"), "pngTab", sql(&Sql::acViewSQLResultsExecute));
  a.Add(Cmd::acFormatSQL, tr("Format SQL"), "pngFormatSQL", sql(&Sql::acFormatSQLExecute));
  // Three ways to execute share one key and differ by modifier: F5 is 0x0074, Shift+F5 is 0x2074
  // and Ctrl+F5 is 0x4074.
  a.Add(Cmd::acExecuteSQL, tr("Execute SQL"), "pngExecuteSQL", sql(&Sql::acExecuteSQLExecute), vkF5);
  a.Add(Cmd::acExecuteCurrentSQLLine, tr("Execute SQL (current line)"), "pngExecuteSQL",
        sql(&Sql::acExecuteCurrentSQLLineExecute), scShift | vkF5);
  a.Add(Cmd::acExecuteCurrentSQLStatement, tr("Execute SQL (current statement)"), "pngExecuteSQL",
        sql(&Sql::acExecuteCurrentSQLStatementExecute), scCtrl | vkF5);
  a.Add(Cmd::acStopQuery, tr("Stop Query"), "pngStopQuery", none);
  a.Add(Cmd::acNewSQLTab, tr("New SQL Tab"), "pngNewSQLTab", sql(&Sql::acNewSQLTabExecute));
  a.Add(Cmd::acCloseSQLTab, tr("Close SQL Tab"), "pngCloseSQLTab", sql(&Sql::acCloseSQLTabExecute));
  // Caption and picture match acCloseSQLTab, but the handler is a different one, so tell the two
  // apart by id and not by the text shown.
  a.Add(Cmd::acCloseSQLTabFromTab, tr("Close SQL Tab"), "pngCloseSQLTab", sql(&Sql::acCloseSQLTabFromTabExecute));
  a.Add(Cmd::acCloseOtherSQLTabsFromTab, tr("Close Other SQL Tabs"), "pngCloseSQLTab", sql(&Sql::acCloseOtherSQLTabsFromTabExecute));
  a.Add(Cmd::acOpenSQLScript, tr("Open SQL Script"), "pngLoadSQLScript", sql(&Sql::acOpenSQLScriptExecute));
  a.Add(Cmd::acSaveSQLScript, tr("Save SQL Script"), "pngSaveSQLScript", sql(&Sql::acSaveSQLScriptExecute), Ctrl('S'));
  a.Add(Cmd::acSaveSQLScriptAs, tr("Save SQL Script as..."), "pngSaveSQLScript", sql(&Sql::acSaveSQLScriptAsExecute));
  // Find.
  a.Add(Cmd::acFind, tr("Find..."), "pngFind", sql(&Sql::acFindExecute), Ctrl('F'));
  a.Add(Cmd::acFindNext, tr("Find next..."), "pngFindNext", sql(&Sql::acFindNextExecute), vkF3);
  // Shift reverses the direction of F3: 0x2000 | 0x72 = 0x2072 against plain 0x0072 for the next
  // match.
  a.Add(Cmd::acFindPrev, tr("Find previous..."), "pngFindPrev", sql(&Sql::acFindPrevExecute), scShift | vkF3);
  a.Add(Cmd::acReplace, tr("Replace..."), "pngReplace", sql(&Sql::acReplaceExecute), Ctrl('H'));
  // Works out to 0x4000 | 0xBF = 0x40BF. The key code fills the whole low byte and still leaves
  // the modifier bits alone.
  a.Add(Cmd::acCommentText, tr("Comment/Uncomment Text"), "pngCommentText", sql(&Sql::acCommentTextExecute), scCtrl | vkSlash);
  // Transactions.
  a.Add(Cmd::acBeginTransaction, tr("Begin Transaction"), "pngBeginTransaction", db(&DB::acBeginTransactionExecute));
  // Savepoints and transactions alike are run by the database part, each through a handler of its
  // own.
  a.Add(Cmd::acSavepoint, tr("New Savepoint"), "pngSavepoint", db(&DB::acSavepointExecute));
  a.Add(Cmd::acCommit, tr("Commit"), "pngCommit", db(&DB::acCommitExecute));
  a.Add(Cmd::acReleaseSavepoint, tr("Release Savepoint"), "pngReleaseSavepoint", db(&DB::acReleaseSavepointExecute));
  a.Add(Cmd::acRollback, tr("Rollback"), "pngRollback", db(&DB::acRollbackExecute));
  a.Add(Cmd::acRollbackToSavepoint, tr("Rollback To Savepoint"), "pngRollbackToSavepoint", db(&DB::acRollbackToSavepointExecute));
  // Tools and help.
  a.Add(Cmd::acToolsOptions, tr("Options"), "pngToolsOptions", view(&View::acToolsOptionsExecute));
  // The caption ends in a single ellipsis character, unlike the three dots of "Save SQL Script
  // as...". A translation is looked up by the exact source text, so swapping one form for the
  // other loses the existing translation.
  a.Add(Cmd::acDataTransferWizard, tr("Data Transfer Wizard\u2026"), "", db(&DB::acDataTransferWizardExecute));
  // Gives 0x406B, which is the keypad's plus. The plus on the main key row has a different code
  // and does not match this short-cut.
  a.Add(Cmd::acIncreaseFontSize, tr("Increase Font Size"), "pngIncreaseFontSize", view(&View::acIncreaseFontSizeExecute),
        scCtrl | vkAdd);
  // Gives 0x406D, again the keypad's key and not the hyphen on the main row.
  a.Add(Cmd::acDecreaseFontSize, tr("Decrease Font Size"), "pngDecreaseFontSize", view(&View::acDecreaseFontSizeExecute),
        scCtrl | vkSubtract);
  a.Add(Cmd::acHelpContents, tr("Contents"), "pngHelpContents", view(&View::acHelpContentsExecute));
  a.Add(Cmd::acQuenlorHomepage, tr("Quenlor Homepage"), "pngQuenlorHomepage", view(&View::acQuenlorHomepageExecute));
  a.Add(Cmd::acSQLiteOnlineHelp, tr("SQLite Online Help"), "pngSQLiteOnlineHelp", view(&View::acSQLiteOnlineHelpExecute));
  a.Add(Cmd::acSQLiteHomepage, tr("SQLite Homepage"), "pngSQLiteHomepage", view(&View::acSQLiteHomepageExecute));
  a.Add(Cmd::acSendFeedback, tr("Send Feedback"), "pngSendFeedback", view(&View::acSendFeedbackExecute));
  // Stands among the help commands, but the view model runs it itself through RunUpdateCheck,
  // whereas its neighbours go to the view part.
  a.Add(Cmd::acCheckForNewVersion, tr("Check For New Version"), "pngCheckForNewVersion",
        handler(&VM::acCheckForNewVersionExecute));
  a.Add(Cmd::acHelpAbout, tr("About Quenlor"), "pngHelpAbout", view(&View::acHelpAboutExecute));
}

// Sets up descriptions only, with no widgets. The main view later combines them with the action
// list to build the real bars and pop-up menus, so this has to run before the view is initialized.
void TQuenlorMainViewModel::CreateMenus() {
  FMainMenu = MainMenuItems();
  FToolbarMenu = ToolbarMenuItems();
  FTreePopupMenu = TreePopupMenuItems();
  FMainDataPopupMenu = MainDataPopupMenuItems();
  FDataPopupMenu = DataPopupMenuItems();
  // Initialize does not hand this menu or the extension menu to the main panel; the other seven go
  // through it.
  FSQLPopupMenu = SQLPopupMenuItems();
  FSQLTabPopupMenu = SQLTabPopupMenuItems();
  FTextPopupMenu = TextPopupMenuItems();
  FExtensionPopupMenu = ExtensionPopupMenuItems();
}

// ---- Handlers --------------------------------------------------------------------------------------

void TQuenlorMainViewModel::acFileExitExecute(QObject* /*Sender*/) { emit OnClose(this); }

// Showing or hiding the tree is left to the panel, whose ViewTreePanel is bound to this event in
// Initialize. Until that binding exists the command has no effect.
void TQuenlorMainViewModel::acViewTreePanelExecute(QObject* /*Sender*/) { emit OnViewTreePanel(this); }

void TQuenlorMainViewModel::acCheckForNewVersionExecute(QObject* /*Sender*/) { RunUpdateCheck(false); }

