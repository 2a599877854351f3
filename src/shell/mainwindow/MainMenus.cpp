/*
 * Builds the item lists of the window's menus: the main menu, the toolbar menu and the popups.
 * Each public function makes a new TDroqMenu, fills it within one update and hands it to the
 * caller, so the menus share no items. Links are made by text: an item gives its parent's name and
 * its command's name. The helper Item derives the command from the item's name, while entries that
 * need another command or their own caption call Add directly. Commands are neither run nor
 * enabled here.
 */
#include "MainMenus.h"
#include "CommandIds.h"

#include "System.ScopeGuard.h"

#include <QCoreApplication>

namespace {

// The captions are translated as the main view model's own texts.
QString tr(const char* Text) { return QCoreApplication::translate("TQuenlorMainViewModel", Text); }

// Runs Fill between BeginUpdate and EndUpdate of an emptied menu (EndUpdate also after an error).
template <class F> void FillMenu(TDroqMenu* Menu, F Fill) {
  Menu->BeginUpdate();
  // Made only after BeginUpdate has returned, so a BeginUpdate that throws is not followed by an
  // EndUpdate.
  auto end = ScopeExit([Menu] { Menu->EndUpdate(); });
  Menu->Clear();
  Fill(*Menu);
}

// An item running the command named "ac" + its name without the "mi".
void Item(TDroqMenu& Menu, const QString& Name, const QString& Parent = QString()) {
  // "miVacuum" gives "acVacuum". The first two characters are cut whatever they are, and the
  // result is plain text, so a misspelt item name still compiles and simply names another command.
  Menu.Add(Name, Parent, QStringLiteral("ac") + Name.mid(2));
}

} // namespace

// The caller owns the returned menu. Every top entry has an empty parent and an empty command and
// is added before the entries that name it as their parent.
std::unique_ptr<TDroqMenu> MainMenuItems() {
  auto menu = std::make_unique<TDroqMenu>();
  FillMenu(menu.get(), [](TDroqMenu& m) {
    m.Add("miFile", "", "", tr("File"));
    for (const char* name : {"miFileNew", "miFileNewMemory", "miFileOpen"})
      Item(m, name, "miFile");
    // The loop over the file commands is split here so that this submenu stands between miFileOpen
    // and miFileOpenDemo. It gets a caption and a picture but no command, and no entries are put
    // into it here.
    m.AddSubItem("miFileReopen", "miFile", tr("Open Recent Database"), "pngFileOpen");
    for (const char* name : {"miFileOpenDemo", "miFileClose", "miFileCloseAll", "miFileRenameAlias"})
      Item(m, name, "miFile");
    m.AddSeparator("miFile");
    Item(m, "miFileAttach", "miFile");
    // The command is the one Item would derive, but Item passes no caption, so an entry with its
    // own text calls Add.
    m.Add("miFileDetach", "miFile", Cmd::acFileDetach, tr("Detach Database"));
    m.AddSeparator("miFile");
    Item(m, "miFileExit", "miFile");

    m.Add("miView", "", "", tr("View"));
    for (const char* name : {"miViewTreePanel", "miViewDatabaseTab", "miViewDataTab", "miViewDDLTab", "miViewDesignTab",
                             "miViewSQLTab", "miViewSchemaTab", "miViewSQLLog", "miViewExtensionsTab", "miViewQueryBuilder"})
      Item(m, name, "miView");
    m.Add("miViewSQLResults", "miView", Cmd::acViewSQLResults, tr("SQL tab results"));

    m.Add("miDatabase", "", "", tr("Database"));
    for (const char* name : {"miDatabaseRefresh", "miIntegrityCheck", "miVacuum", "miReindexAllTables"})
      Item(m, name, "miDatabase");

    m.Add("miObject", "", "", tr("Object"));
    for (const char* name : {"miNewTable", "miNewView", "miNewVirtualTable", "miRenameTable", "miReindexTable",
                             "miEmptyTable"})
      Item(m, name, "miObject");
    // Item would derive acDeleteItem, the command of the tree popup's entry of the same name; the
    // main menu has a command of its own for deleting.
    m.Add("miDeleteItem", "miObject", Cmd::acDeleteItem_Menu);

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
    // The same submenu name, caption and picture return in SQLPopupMenuItems and
    // SQLTabPopupMenuItems, so a change here belongs there too.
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
  return menu;
}

// A shorter selection than the main menu, with some entries grouped differently:
// miViewQueryBuilder stands under SQL instead of View, and miTable takes the place of miObject.
// Item names may repeat those of the main menu because this is a separate TDroqMenu.
std::unique_ptr<TDroqMenu> ToolbarMenuItems() {
  auto menu = std::make_unique<TDroqMenu>();
  FillMenu(menu.get(), [](TDroqMenu& m) {
    m.Add("miFile", "", "", tr("File"));
    for (const char* name : {"miFileNew", "miFileNewMemory", "miFileOpen", "miFileClose", "miFileRenameAlias",
                             "miFileAttach"})
      Item(m, name, "miFile");
    // The item name carries "File" but the command does not: Item would derive
    // "acFileLoadExtension".
    m.Add("miFileLoadExtension", "miFile", Cmd::acLoadExtension);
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
  return menu;
}

// All entries stand at the top level, so Item is called without a parent and the separators get an
// empty one.
std::unique_ptr<TDroqMenu> TreePopupMenuItems() {
  auto menu = std::make_unique<TDroqMenu>();
  FillMenu(menu.get(), [](TDroqMenu& m) {
    for (const char* name : {"miFileNew", "miFileNewMemory", "miFileOpen"})
      Item(m, name);
    // The main menu's submenu of this name has another picture, pngFileOpen.
    m.AddSubItem("miFileReopen", "", tr("Open Recent Database"), "pngDatabaseReopen");
    for (const char* name : {"miFileOpenDemo", "miFileClose", "miFileCloseAll", "miFileRenameAlias", "miDatabaseRefresh"})
      Item(m, name);
    m.AddSeparator("");
    Item(m, "miFileAttach");
    m.Add("miFileDetach", "", Cmd::acFileDetach, tr("Detach Database"));
    m.AddSeparator("");
    m.Add("miFileLoadExtension", "", Cmd::acLoadExtension);
    // Needs Add for two reasons: the command name has no "File" in it, and the caption is its own.
    m.Add("miFileUnloadExtension", "", Cmd::acUnloadExtension, tr("Unload Extension"));
    m.AddSeparator("");
    for (const char* name : {"miNewTable", "miNewVirtualTable", "miRenameTable", "miReindexTable", "miEmptyTable"})
      Item(m, name);
    // Runs acDeleteItem, unlike the main menu's entry of this name, which runs acDeleteItem_Menu.
    Item(m, "miDeleteItem");
    m.AddSeparator("");
    Item(m, "miNewView");
    m.AddSeparator("");
    Item(m, "miCopyItem");
    Item(m, "miPasteItem");
  });
  return menu;
}

// The fuller of the two data popups: it has the editors, the commands that set, delete, generate
// and paste data, and the column choices. DataPopupMenuItems offers just copying and searching.
std::unique_ptr<TDroqMenu> MainDataPopupMenuItems() {
  auto menu = std::make_unique<TDroqMenu>();
  FillMenu(menu.get(), [](TDroqMenu& m) {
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
  return menu;
}

// No entry here changes data; one added to MainDataPopupMenuItems does not appear in this menu by
// itself.
std::unique_ptr<TDroqMenu> DataPopupMenuItems() {
  auto menu = std::make_unique<TDroqMenu>();
  FillMenu(menu.get(), [](TDroqMenu& m) {
    Item(m, "miCopyRecords");
    m.AddSeparator("");
    for (const char* name : {"miFind", "miFindNext", "miFindPrev"})
      Item(m, name);
  });
  return menu;
}

std::unique_ptr<TDroqMenu> SQLPopupMenuItems() {
  auto menu = std::make_unique<TDroqMenu>();
  FillMenu(menu.get(), [](TDroqMenu& m) {
    // Added without a caption, whereas the main menu gives this item the text "SQL tab results".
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
    // The one submenu filled in this function: the text commands below name "miEdit" as their
    // parent, so renaming it means changing both places.
    m.AddSubItem("miEdit", "", tr("Edit"));
    for (const char* name : {"miCutText", "miCopyText", "miPasteText", "miSelectAllText", "miDeleteText"})
      Item(m, name, "miEdit");
  });
  return menu;
}

std::unique_ptr<TDroqMenu> SQLTabPopupMenuItems() {
  auto menu = std::make_unique<TDroqMenu>();
  FillMenu(menu.get(), [](TDroqMenu& m) {
    Item(m, "miNewSQLTab");
    // In the main menu and the SQL popup the item of this name runs acCloseSQLTab. Here it takes
    // the FromTab command, as does the entry below, so Item cannot derive either.
    m.Add("miCloseSQLTab", "", Cmd::acCloseSQLTabFromTab);
    m.Add("miCloseOtherSQLTabs", "", Cmd::acCloseOtherSQLTabsFromTab);
    Item(m, "miOpenSQLScript");
    m.AddSubItem("miOpenRecentSQLScript", "", tr("Open Recent SQL Script"), "pngLoadSQLScript");
  });
  return menu;
}

// Copying, selecting and searching only; cut, paste and delete are found in the Edit submenu of
// SQLPopupMenuItems.
std::unique_ptr<TDroqMenu> TextPopupMenuItems() {
  auto menu = std::make_unique<TDroqMenu>();
  FillMenu(menu.get(), [](TDroqMenu& m) {
    Item(m, "miCopyText");
    Item(m, "miSelectAllText");
    m.AddSeparator("");
    for (const char* name : {"miFind", "miFindNext", "miFindPrev", "miReplace"})
      Item(m, name);
  });
  return menu;
}

std::unique_ptr<TDroqMenu> ExtensionPopupMenuItems() {
  auto menu = std::make_unique<TDroqMenu>();
  FillMenu(menu.get(), [](TDroqMenu& m) {
    // These names have no "File" in them, so Item derives acLoadExtension and acUnloadExtension,
    // the names that the tree popup's constants are called by.
    Item(m, "miLoadExtension");
    Item(m, "miUnloadExtension");
  });
  return menu;
}
