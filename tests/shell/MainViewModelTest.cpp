// The main window's view model without any window: construction and destruction, the engine choice,
// the command list and the menu descriptions, the tabs, the status texts and the command line.

#include "MainViewModel.h"
#include "CommandIds.h"
#include "DatabaseCommands.h"
#include "ObjectCommands.h"
#include "ViewCommands.h"

#include "Binding.Action.h"
#include "Binding.Properties.h"
#include "Data.QuoteTools.h"
#include "Graphics.h"
#include "KeyValueSettings.Intf.h"
#include "SQLViewModel.h"
#include "SQLite3.Driver.h"
#include "SQLite3.Query.h"
#include "Settings.h"
#include "ShellOpen.h"
#include "TabViewModels.h"
#include "TestSupport.h"
#include "TreeFixtures.h"
#include "VersionCheck.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QPointer>
#include <QThread>
#include <tuple>

namespace {

// Counts the update checks instead of running them.
class TCountingMainViewModel : public TQuenlorMainViewModel {
public:
  // The count goes up first and the base method still runs after it, so a check counted here is
  // also started for real. That is why TearDown waits for VersionCheckRunning to fall before the
  // next test begins.
  void RunUpdateCheck(bool Silent) override {
    ++Checks;
    LastSilent = Silent;
    TQuenlorMainViewModel::RunUpdateCheck(Silent);
  }
  // Both values are static so that a test can read them after it has deleted the model. SetUp puts
  // Checks back to zero but leaves LastSilent alone, so LastSilent means something only after a
  // check has been counted.
  static inline int Checks = 0;
  static inline bool LastSilent = false;
};

// Runs the event loop for at least the given time, for showing that something does not happen,
// where WaitFor would have no condition to wait for. The short sleep keeps the loop from using a
// whole processor while no events are pending.
void ProcessEventsFor(int Milliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < Milliseconds) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
}

// The items of a menu as "parent/name:action" lines, separators as "parent/|".
QStringList Lines(const TDroqMenu* Menu) {
  QStringList lines;
  for (int i = 0; i < Menu->Count(); ++i) {
    const TDroqMenuItem* item = Menu->Items(i);
    // A top-level item has an empty parent name and gets no prefix: "miFind:acFind" at the top,
    // "miTable/miNewTable:acNewTable" one level down. An item without a command keeps its colon,
    // as in "miOpenRecentSQLScript:".
    const QString prefix = item->ParentName().isEmpty() ? QString() : item->ParentName() + QLatin1Char('/');
    lines.append(item->IsSeparator() ? prefix + QLatin1Char('|') : prefix + item->Name() + QLatin1Char(':') + item->ActionName());
  }
  return lines;
}

// The names of the children of Parent (separators as "|").
QStringList Children(const TDroqMenu* Menu, const QString& Parent) {
  // A menu is one flat list whose items name their parent, so a single pass finds the children in
  // the order they were added. An empty Parent matches the top level, and grandchildren are left
  // out.
  QStringList names;
  for (int i = 0; i < Menu->Count(); ++i)
    if (Menu->Items(i)->ParentName() == Parent)
      names.append(Menu->Items(i)->IsSeparator() ? QStringLiteral("|") : Menu->Items(i)->Name());
  return names;
}

// The names come from each object's own meta-object, so a tab shows up under its real class
// although the list hands out base pointers. A tab class without Q_OBJECT would appear under the
// name of its base.
QStringList ClassNames(const TViewModelList* List) {
  QStringList names;
  for (int i = 0; i < List->Count(); ++i)
    names.append(QLatin1String(List->Items(i)->metaObject()->className()));
  return names;
}

// The events and methods of the main window's view that the main view binds to the model by name.
class TFakeMainView : public QObject {
  Q_OBJECT

public:
  // The counters show how often the model fired the event bound to the slot of that kind, so an
  // event bound twice would show as 2.
  int Executes = 0;
  int Closes = 0;
  int TreePanels = 0;

public slots:
  // The slots are bound by their names as strings, so the compiler does not notice a rename.
  // Change the strings in the binding test together with them.
  void Execute(QObject*) { ++Executes; }
  void ViewModelClose(QObject*) { ++Closes; }
  void ViewTreePanel(QObject*) { ++TreePanels; }

signals:
  // CanClose is a pointer so that the receiver can write its answer into the sender's variable.
  // This needs a direct call: the sender reads the variable as soon as emit returns.
  void OnCloseQuery(QObject* Sender, bool* CanClose);
  void OnViewClose(QObject* Sender);
  void AfterExecute(QObject* Sender, const QString& SQL);
  void AfterInitialization(QObject* Sender);
  void AfterLoadSettings(QObject* Sender);
  void OnDropFile(QObject* Sender, const QString& FileName);
  void OnPopup(QObject* Sender);
  void OnCloseUp(QObject* Sender);
  void OnOpenRecentDatabase(QObject* Sender, const QString& FileName);
  void OnOpenRecentSQLScript(QObject* Sender, const QString& FileName);
};

// The place of the engine on 64-bit x86 Debian-like systems. The tests that need a second engine
// copy this file under another name, and their asserted copy stops them where it does not exist.
const QString cSystemEngineFile = QStringLiteral("/usr/lib/x86_64-linux-gnu/libsqlite3.so.0");

// The service modules last for the whole suite, while settings, driver module, folders and model
// belong to one test. A test puts its settings in place first and then calls Make, because the
// model reads them while it is being built.
class MainViewModelTest : public ::testing::Test {
protected:
  // The scope sits in an optional so that its life is set by hand: made before the first test,
  // ended after the last one and not left to the order in which static objects are destroyed at
  // exit.
  static void SetUpTestSuite() {
    Modules.emplace();
    StartMainViewModelModules(*Modules);
  }
  static void TearDownTestSuite() { Modules.reset(); }

  // The quote characters are a process-wide value that one of the tests changes, so they are set
  // again here. The settings module has to run before a test calls Settings() or Make().
  void SetUp() override {
    SetQuoteChars(qcBrackets);
    SettingsModuleStart();
    TCountingMainViewModel::Checks = 0;
  }

  // The model goes first, since its destructor still stores the time of the last check in the
  // settings. Deleting is harmless when a test has already freed the model, because the QPointer
  // is null by then. The shell handler is emptied because the help test's one refers to a list on
  // that test's stack.
  void TearDown() override {
    delete Model.data();
    SettingsModuleStop();
    SQLite3DriverModuleStop();
    SetShellOpenHandler({});
    // A check a model started sets the time of the last check when it ends: it ends in this test.
    EXPECT_TRUE(WaitFor([] { return !VersionCheckRunning; }));
    // This time is shared by the whole process. Left standing, it would carry over into the next
    // test, so it is cleared after the wait, when no running check can set it again.
    LastVersionCheck = QDateTime();
  }

  // The pointer owns nothing: the smart pointer from CreateService is gone at the end of the
  // statement. Callers rely on the settings module to keep the object alive and to give the same
  // one at the next call.
  TQuenlorSettings* Settings() const { return TQuenlorSettingsServiceFactory().CreateService().get(); }
  // The same object seen as plain stored texts. Tests use it to put a raw "LastUpdateCheck" into
  // the store, including text that is no date at all.
  IKeyValueSettings* KeyValues() const { return Settings(); }

  // Replaces the pointer without deleting what it held, and a QPointer does not own. A test that
  // makes a second model therefore deletes the first one before calling this again.
  TQuenlorMainViewModel* Make() {
    Model = new TCountingMainViewModel();
    return Model.data();
  }

  // A database file with the two tables of the command-line check.
  QString MakeDatabase(const QString& Name) {
    // Uses the driver of the process, so the tests call Make first, which chooses and loads the
    // engine. The connection ends with this function, and the caller opens the file afresh by the
    // name returned. The alias later comes from Name: "one.db" becomes "one".
    TDLSQLiteDatabase maker;
    maker.SetSQLite3Driver(SQLite3DriverList().SQLite3Driver());
    maker.SetFileName(Folders.Root() + QLatin1Char('/') + Name);
    maker.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
    // Inside the quotes a doubled quote stands for one, so the second table is really called "x" =
    // 0; DELETE FROM t; -- with the quotes around x in the name. Pasted unquoted into a statement,
    // it would empty t, which is why tests count the two rows of t afterwards.
    maker.Execute(QStringLiteral("create table t(a); insert into t values (1), (2);"
                                 "create table \"\"\"x\"\" = 0; DELETE FROM t; --\"(b);"));
    return maker.GetFileName();
  }

  static inline std::optional<TServiceScope> Modules;
  // GoogleTest builds a new fixture object for each test, so a library copied into the folder by
  // one test is not found by the engine search of another.
  TTempDataFolder Folders;
  // Turns null by itself when the model is destroyed, also when the model is freed from inside by
  // the view's close. Tests check this, and TearDown depends on it to avoid a second delete.
  QPointer<TQuenlorMainViewModel> Model;
};

} // namespace

// Compares the whole list of names at once, so a missing, an extra and a misplaced command all
// show up in one message. Captions, pictures and shortcuts are then sampled, and the enabled
// states are checked before and after the first state run.
TEST_F(MainViewModelTest, CommandsComeInTheirOrderWithCaptionsPicturesAndShortcuts) {
  TQuenlorMainViewModel* model = Make();
  const TDroqActionList* actions = model->Actions();
  const QStringList names = {Cmd::acFileNew,
                             Cmd::acFileNewMemory,
                             Cmd::acFileOpen,
                             Cmd::acFileOpenDemo,
                             Cmd::acFileClose,
                             Cmd::acFileCloseAll,
                             Cmd::acFileRenameAlias,
                             Cmd::acFileAttach,
                             Cmd::acFileDetach,
                             Cmd::acFileExit,
                             Cmd::acViewTreePanel,
                             Cmd::acViewDatabaseTab,
                             Cmd::acViewDataTab,
                             Cmd::acViewDDLTab,
                             Cmd::acViewDesignTab,
                             Cmd::acViewSQLTab,
                             Cmd::acViewSchemaTab,
                             Cmd::acViewSQLLog,
                             Cmd::acViewExtensionsTab,
                             Cmd::acViewQueryBuilder,
                             Cmd::acBuildSQL,
                             Cmd::acBuildAndExecuteSQL,
                             Cmd::acEditInQueryBuilder,
                             Cmd::acDatabaseRefresh,
                             Cmd::acIntegrityCheck,
                             Cmd::acVacuum,
                             Cmd::acReindexAllTables,
                             Cmd::acApplyDbProperties,
                             Cmd::acCancelDbProperties,
                             Cmd::acLoadExtension,
                             Cmd::acUnloadExtension,
                             Cmd::acNewTable,
                             Cmd::acNewView,
                             Cmd::acNewVirtualTable,
                             Cmd::acRenameTable,
                             Cmd::acReindexTable,
                             Cmd::acEmptyTable,
                             Cmd::acDeleteItem,
                             Cmd::acDeleteItem_Menu,
                             Cmd::acCopyItem,
                             Cmd::acPasteItem,
                             Cmd::acClearText,
                             Cmd::acCutText,
                             Cmd::acCopyText,
                             Cmd::acPasteText,
                             Cmd::acSelectAllText,
                             Cmd::acDeleteText,
                             Cmd::acRecordEditor,
                             Cmd::acTextEditor,
                             Cmd::acImageEditor,
                             Cmd::acHexEditor,
                             Cmd::acToggleCellSelect,
                             Cmd::acSetCellsToValue,
                             Cmd::acSetCellsToNull,
                             Cmd::acDeleteSelectedRows,
                             Cmd::acSelectColumns,
                             Cmd::acGenerateRandomData,
                             Cmd::acCopyRecords,
                             Cmd::acPasteRecords,
                             Cmd::acCloneRecord,
                             Cmd::acShowCustomFormatDialog,
                             Cmd::acViewSQLResults,
                             Cmd::acFormatSQL,
                             Cmd::acExecuteSQL,
                             Cmd::acExecuteCurrentSQLLine,
                             Cmd::acExecuteCurrentSQLStatement,
                             Cmd::acStopQuery,
                             Cmd::acNewSQLTab,
                             Cmd::acCloseSQLTab,
                             Cmd::acCloseSQLTabFromTab,
                             Cmd::acCloseOtherSQLTabsFromTab,
                             Cmd::acOpenSQLScript,
                             Cmd::acSaveSQLScript,
                             Cmd::acSaveSQLScriptAs,
                             Cmd::acFind,
                             Cmd::acFindNext,
                             Cmd::acFindPrev,
                             Cmd::acReplace,
                             Cmd::acCommentText,
                             Cmd::acBeginTransaction,
                             Cmd::acSavepoint,
                             Cmd::acCommit,
                             Cmd::acReleaseSavepoint,
                             Cmd::acRollback,
                             Cmd::acRollbackToSavepoint,
                             Cmd::acToolsOptions,
                             Cmd::acDataTransferWizard,
                             Cmd::acIncreaseFontSize,
                             Cmd::acDecreaseFontSize,
                             Cmd::acHelpContents,
                             Cmd::acQuenlorHomepage,
                             Cmd::acSQLiteOnlineHelp,
                             Cmd::acSQLiteHomepage,
                             Cmd::acSendFeedback,
                             Cmd::acCheckForNewVersion,
                             Cmd::acHelpAbout};
  // Guards the expected list itself: a command dropped by mistake both here and in the model would
  // otherwise pass the comparison. Adding a command means changing this number as well as the
  // list.
  ASSERT_EQ(names.size(), 96);
  QStringList actual;
  for (int i = 0; i < actions->Count(); ++i)
    actual.append(actions->Items(i)->Name());
  EXPECT_EQ(actual, names);

  struct TCase {
    TCommandId Name;
    const char* Caption;
    const char* Picture;
    TShortCut Shortcut;
  };
  // A shortcut is one number, a key code with modifier bits or-ed into it: 0x4000 | 'C' gives
  // 0x4043. The two delete commands share caption and picture and differ here in the shortcut
  // alone, so the pair must not be merged.
  const TCase cases[] = {
      {Cmd::acFileDetach, "Detach Database", "", 0},
      {Cmd::acDeleteItem, "Delete", "pngDeleteItem", 0x2E},
      {Cmd::acDeleteItem_Menu, "Delete", "pngDeleteItem", 0},
      {Cmd::acCopyRecords, "Copy Records", "pngCopy", 0x4000 | 'C'},
      {Cmd::acToggleCellSelect, "Switch to Cell Select Mode", "", 0},
      {Cmd::acExecuteCurrentSQLLine, "Execute SQL (current line)", "pngExecuteSQL", 0x2000 | 0x74},
      {Cmd::acExecuteCurrentSQLStatement, "Execute SQL (current statement)", "pngExecuteSQL", 0x4000 | 0x74},
      {Cmd::acFindPrev, "Find previous...", "pngFindPrev", 0x2000 | 0x72},
      {Cmd::acCommentText, "Comment/Uncomment Text", "pngCommentText", 0x4000 | 0xBF},
      {Cmd::acIncreaseFontSize, "Increase Font Size", "pngIncreaseFontSize", 0x4000 | 0x6B},
      {Cmd::acDecreaseFontSize, "Decrease Font Size", "pngDecreaseFontSize", 0x4000 | 0x6D},
      {Cmd::acSaveSQLScriptAs, "Save SQL Script as...", "pngSaveSQLScript", 0},
      {Cmd::acHelpAbout, "About Quenlor", "pngHelpAbout", 0},
  };
  for (const TCase& c : cases) {
    const TDroqAction* action = actions->GetItemByName(c.Name);
    // An assertion and not an expectation, because the lines below use the pointer. A misspelt
    // command stops the test here with its name instead of crashing it.
    ASSERT_NE(action, nullptr) << c.Name;
    EXPECT_EQ(action->Caption(), QLatin1String(c.Caption)) << c.Name;
    EXPECT_EQ(action->ImageName(), QLatin1String(c.Picture)) << c.Name;
    EXPECT_EQ(action->Shortcut(), c.Shortcut) << c.Name;
  }

  // Every command is made enabled; the first run of the command states follows in the message loop.
  for (int i = 0; i < actions->Count(); ++i)
    EXPECT_TRUE(actions->Items(i)->Enabled()) << qPrintable(actual[i]);
  // Until this first run all commands are still enabled, so the disabled ones below can be checked
  // only after it. The run is queued, which is why the test has to let the event loop work.
  ASSERT_TRUE(WaitFor([&] { return Model->EnableActionsRuns() == 1; }));
  for (TCommandId name :
       {Cmd::acFileExit, Cmd::acViewTreePanel, Cmd::acViewSQLTab, Cmd::acFileOpen, Cmd::acFileNewMemory,
        Cmd::acIncreaseFontSize, Cmd::acHelpContents, Cmd::acHelpAbout, Cmd::acNewSQLTab, Cmd::acStopQuery})
    EXPECT_TRUE(actions->GetItemByName(name)->Enabled()) << name;
  // No database is open in this test. These six commands are therefore expected to be off after
  // the run, while the ten above stay on.
  for (TCommandId name : {Cmd::acDatabaseRefresh, Cmd::acNewTable, Cmd::acCloseSQLTab, Cmd::acFileClose,
                          Cmd::acFileCloseAll, Cmd::acExecuteSQL})
    EXPECT_FALSE(actions->GetItemByName(name)->Enabled()) << name;
}

// Menu items refer to commands by name, so a misspelt name would give a dead item and no compile
// error. The first loop looks up every named command in all nine menus; the rest fixes order,
// nesting, captions and pictures of chosen parts.
TEST_F(MainViewModelTest, MenusNameExistingCommandsWithTheirSeparatorsSubMenusAndOwnCaptions) {
  TQuenlorMainViewModel* model = Make();
  const TDroqMenu* menus[] = {model->MainMenu(),         model->ToolbarMenu(),   model->TreePopupMenu(),
                              model->MainDataPopupMenu(), model->DataPopupMenu(), model->SQLPopupMenu(),
                              model->SQLTabPopupMenu(),   model->TextPopupMenu(), model->ExtensionPopupMenu()};
  for (const TDroqMenu* menu : menus) {
    ASSERT_NE(menu, nullptr);
    ASSERT_GT(menu->Count(), 0);
    for (int i = 0; i < menu->Count(); ++i) {
      const TDroqMenuItem* item = menu->Items(i);
      // Separators and sub-menu heads such as miFileReopen carry no command and are passed over.
      if (!item->ActionName().isEmpty()) {
        EXPECT_NE(model->Actions()->GetItemByName(item->ActionName()), nullptr) << qPrintable(item->ActionName());
      }
    }
  }

  const TDroqMenu* main = model->MainMenu();
  EXPECT_EQ(Children(main, QString()), QStringList({"miFile", "miView", "miDatabase", "miObject", "miSQL",
                                                     "miTransaction", "miTools", "miHelp"}));
  EXPECT_EQ(Children(main, "miFile"),
            QStringList({"miFileNew", "miFileNewMemory", "miFileOpen", "miFileReopen", "miFileOpenDemo", "miFileClose",
                         "miFileCloseAll", "miFileRenameAlias", "|", "miFileAttach", "miFileDetach", "|",
                         "miFileExit"}));
  EXPECT_EQ(main->GetItemByName("miFileDetach")->Caption(), QStringLiteral("Detach Database"));
  EXPECT_TRUE(main->GetItemByName("miFileReopen")->IsSubItem());
  EXPECT_EQ(main->GetItemByName("miFileReopen")->ImageName(), QStringLiteral("pngFileOpen"));
  EXPECT_EQ(main->GetItemByName("miViewSQLResults")->Caption(), QStringLiteral("SQL tab results"));
  // The main menu uses the delete command without a shortcut, while the tree's popup menu further
  // down uses acDeleteItem, which has one. Swapping them would tie the key to the wrong command.
  EXPECT_EQ(main->GetItemByName("miDeleteItem")->ActionName(), QLatin1String(Cmd::acDeleteItem_Menu));
  EXPECT_EQ(Children(main, "miSQL"),
            QStringList({"miExecuteSQL", "miExecuteCurrentSQLLine", "miExecuteCurrentSQLStatement", "|", "miFormatSQL",
                         "|", "miNewSQLTab", "miCloseSQLTab", "|", "miOpenSQLScript", "miOpenRecentSQLScript",
                         "miSaveSQLScript", "miSaveSQLScriptAs"}));
  // Leaves out the first six children, whose names are not checked here. Since exactly two must
  // remain, the line also fixes the Help menu at eight children.
  EXPECT_EQ(Children(main, "miHelp").mid(6), QStringList({"|", "miHelpAbout"}));

  const TDroqMenu* toolbar = model->ToolbarMenu();
  EXPECT_EQ(Children(toolbar, QString()),
            QStringList({"miFile", "miDatabase", "miTable", "miSQL", "miTransaction", "miTools", "miHelp"}));
  EXPECT_EQ(toolbar->GetItemByName("miTable")->Caption(), QStringLiteral("Table"));
  // The slash in the filter keeps the children and drops the miTable item itself, whose own line
  // has a colon after the name.
  EXPECT_EQ(Lines(toolbar).filter(QStringLiteral("miTable/")),
            QStringList({"miTable/miNewTable:acNewTable", "miTable/miReindexTable:acReindexTable",
                         "miTable/miNewView:acNewView"}));
  // Looks through the lines of all levels, so a separator inside one of the toolbar's sub-menus
  // would fail here too.
  EXPECT_TRUE(Lines(toolbar).filter(QStringLiteral("|")).isEmpty());

  const TDroqMenu* tree = model->TreePopupMenu();
  EXPECT_EQ(tree->GetItemByName("miDeleteItem")->ActionName(), QLatin1String(Cmd::acDeleteItem));
  EXPECT_EQ(tree->GetItemByName("miFileReopen")->ImageName(), QStringLiteral("pngDatabaseReopen"));
  EXPECT_EQ(tree->GetItemByName("miFileUnloadExtension")->Caption(), QStringLiteral("Unload Extension"));
  // Counts the separators of the top level alone; one inside a sub-menu has a parent name and is
  // not among these children.
  EXPECT_EQ(Children(tree, QString()).count(QStringLiteral("|")), 5);

  const TDroqMenu* sql = model->SQLPopupMenu();
  // Without an own caption the item shows its command's.
  EXPECT_EQ(sql->GetItemByName("miViewSQLResults")->Caption(), QString());
  EXPECT_EQ(model->Actions()->GetItemByName(Cmd::acViewSQLResults)->Caption(), QStringLiteral("Show results window"));
  EXPECT_EQ(Children(sql, "miEdit"),
            QStringList({"miCutText", "miCopyText", "miPasteText", "miSelectAllText", "miDeleteText"}));
  EXPECT_EQ(Lines(model->SQLTabPopupMenu()),
            QStringList({"miNewSQLTab:acNewSQLTab", "miCloseSQLTab:acCloseSQLTabFromTab",
                         "miCloseOtherSQLTabs:acCloseOtherSQLTabsFromTab", "miOpenSQLScript:acOpenSQLScript",
                         "miOpenRecentSQLScript:"}));
  EXPECT_EQ(Lines(model->DataPopupMenu()), QStringList({"miCopyRecords:acCopyRecords", "|", "miFind:acFind",
                                                          "miFindNext:acFindNext", "miFindPrev:acFindPrev"}));
  EXPECT_EQ(Lines(model->ExtensionPopupMenu()),
            QStringList({"miLoadExtension:acLoadExtension", "miUnloadExtension:acUnloadExtension"}));
}

// Bindings made by string fail at run time and not while compiling, so this test makes them
// against a stand-alone view object. It then fires some of the events to see that they arrive,
// with the view's close last because the model does not survive it.
TEST_F(MainViewModelTest, EveryNameTheMainViewBindsExistsWithItsSignature) {
  Make();
  TFakeMainView view;
  TActionBinding* events = TActionBinding::Instance();
  events->Add(Model, "OnExecute", &view, "Execute");
  events->Add(Model, "OnClose", &view, "ViewModelClose");
  events->Add(Model, "OnViewTreePanel", &view, "ViewTreePanel");
  // Each event reaches the model, or the command part that runs it.
  QObject* objects = Model->ObjectCommands();
  // Two handlers live in the command parts and not in the model: AfterExecuteSQL in the object
  // commands and OpenRecentDatabase in the database commands. A handler moved from one to another
  // needs its target changed in this table.
  QObject* databases = Model->DatabaseCommands();
  // One row is the view's signal, the object that receives it and the name of the method there. A
  // name or signature that does not fit is expected to show as an exception from Add, and the
  // method's name is printed with it.
  const std::tuple<const char*, QObject*, const char*> toModel[] = {
      {"OnCloseQuery", Model, "ViewCloseQuery"},
      {"AfterExecute", objects, "AfterExecuteSQL"},
      {"AfterInitialization", Model, "MainViewAfterInitialization"},
      {"AfterLoadSettings", Model, "MainViewAfterLoadSettings"},
      {"OnDropFile", Model, "DropFile"},
      {"OnPopup", Model, "TreePopupMenuPopup"},
      {"OnCloseUp", Model, "TreePopupMenuCloseUp"},
      {"OnOpenRecentDatabase", databases, "OpenRecentDatabase"},
      {"OnOpenRecentSQLScript", Model, "OpenRecentSQLScript"},
      {"OnViewClose", Model, "ViewClose"},
  };
  for (const auto& [event, target, method] : toModel)
    EXPECT_NO_THROW(events->Add(&view, QLatin1String(event), target, QLatin1String(method))) << method;

  // The settings reach the model's properties of the same names, and CellSelect goes back.
  QObject* settings = Settings();
  TPropertyBinding* properties = TPropertyBinding::Instance();
  // The same name is used on both sides of the binding, so renaming a property in the settings or
  // in the model alone breaks its row here.
  for (const char* name : {"QuoteChars", "Capitalization", "CellSelect", "SQLiteLibrary", "DblClickOpensRecordEditor",
                           "ShowImages", "ThumbTracking", "TabWidth", "MaxBlobSize", "HorzAlignment", "VertAlignment",
                           "TimeType", "NumTimeType", "GuidType", "TypeMappings", "SortDatabases"})
    EXPECT_NO_THROW(properties->Add(settings, QLatin1String(name), Model, QLatin1String(name))) << name;
  EXPECT_NO_THROW(properties->Add(Model, "CellSelect", settings, "CellSelect"));
  // The value is read back with no event loop in between, so the binding has to carry it over
  // during the setter call.
  Settings()->SetTabWidth(7);
  EXPECT_EQ(Model->TabWidth(), 7);
  // Sets the opposite of what the settings hold. With an equal value the comparison below would
  // pass even if nothing were carried back.
  Model->SetCellSelect(!Settings()->CellSelect());
  EXPECT_EQ(Settings()->CellSelect(), Model->CellSelect());
  // What the view shows and what it tells.
  for (const char* name : {"TreeViewAdapter", "Title", "QueryStatus", "RecordNumberStatus", "RowsAffectedStatus",
                           "DatabaseDescription", "ItemDescription", "DriverDescription", "FileDescription",
                           "DesignModified"})
    EXPECT_GE(Model->metaObject()->indexOfProperty(name), 0) << name;
  for (const char* name : {"SelectedViewModel", "CurrentDataSet", "CurrentField", "CurrentGrid", "IsGridEditing",
                           "Selection", "ActiveControl", "LastPopupTab"}) {
    const int index = Model->metaObject()->indexOfProperty(name);
    // Stops before property() is asked with a negative index, which would give an empty property
    // and a misleading message about writing.
    ASSERT_GE(index, 0) << name;
    EXPECT_TRUE(Model->metaObject()->property(index).isWritable()) << name;
  }

  // Execute fires OnExecute directly, and the two commands fire OnViewTreePanel and OnClose. A
  // count of exactly 1 shows both that the event arrived and that it was bound once.
  Model->Execute();
  Model->Actions()->GetItemByName(Cmd::acViewTreePanel)->Execute();
  Model->Actions()->GetItemByName(Cmd::acFileExit)->Execute();
  EXPECT_EQ(view.Executes, 1);
  EXPECT_EQ(view.TreePanels, 1);
  EXPECT_EQ(view.Closes, 1);
  // Starts as true, so the later check shows that the model, with nothing opened or changed, does
  // not refuse the close.
  bool canClose = true;
  emit view.OnCloseQuery(&view, &canClose);
  EXPECT_TRUE(canClose);
  emit view.AfterLoadSettings(&view);
  EXPECT_EQ(Model->QueryStatus(), QStringLiteral("Ready"));
  // The view's close frees the model.
  emit view.OnViewClose(&view);
  // No events are processed after the signal, so the handler must have deleted the model before
  // emit returned. Nothing in a test may touch the model after this signal.
  EXPECT_TRUE(Model.isNull());
}

TEST_F(MainViewModelTest, TabsComeInOrderAndTheViewCommandsSelectOrMakeThem) {
  TQuenlorMainViewModel* model = Make();
  TViewModelList* tabs = model->ViewModels();
  EXPECT_EQ(ClassNames(tabs), QStringList({"TQuenlorDbPropertiesViewModel", "TQuenlorDataViewModel",
                                           "TQuenlorDDLViewModel", "TQuenlorDesignViewModel", "TQuenlorSQLViewModel"}));

  struct TCase {
    TCommandId Command;
    int Index;
  };
  // The order is mixed on purpose of the check: the expected indexes run 2, 0, 4, 1, 3, so each
  // command has to move the selection, and one that did nothing would fail.
  for (const TCase& c : {TCase{Cmd::acViewDDLTab, 2}, TCase{Cmd::acViewDatabaseTab, 0}, TCase{Cmd::acViewSQLTab, 4},
                         TCase{Cmd::acViewDataTab, 1}, TCase{Cmd::acViewDesignTab, 3}}) {
    model->Actions()->GetItemByName(c.Command)->Execute();
    EXPECT_EQ(tabs->Selected(), tabs->Items(c.Index)) << c.Command;
  }

  // With no SQL tab, the SQL tab command makes one at the end.
  tabs->Remove(tabs->Items(4));
  model->Actions()->GetItemByName(Cmd::acViewSQLTab)->Execute();
  // Five tabs at the start, four after the removal and five again now. The new tab is the last one
  // because the removed one was last as well.
  ASSERT_EQ(tabs->Count(), 5);
  EXPECT_TRUE(qobject_cast<TQuenlorSQLViewModel*>(tabs->Items(4)));
  EXPECT_EQ(tabs->Selected(), tabs->Items(4));
  EXPECT_EQ(model->GetViewModel(&TQuenlorSQLViewModel::staticMetaObject), tabs->Items(4));

  // The schema tab is made by its command, once.
  model->Actions()->GetItemByName(Cmd::acViewSchemaTab)->Execute();
  model->Actions()->GetItemByName(Cmd::acViewDataTab)->Execute();
  model->Actions()->GetItemByName(Cmd::acViewSchemaTab)->Execute();
  // Two runs of the schema command add one tab: 5 + 1 = 6. Going through the Data tab in between
  // makes the second run find and select the existing tab, since it is no longer the selected one.
  ASSERT_EQ(tabs->Count(), 6);
  EXPECT_TRUE(qobject_cast<TQuenlorSchemaViewModel*>(tabs->Items(5)));
  EXPECT_EQ(tabs->Selected(), tabs->Items(5));
}

// Works with two models in turn: first with a library whose name does not mark it as an engine,
// then with one whose name does. Both halves check the setting too, since the model writes back
// the name that really loaded.
TEST_F(MainViewModelTest, TheEngineIsChosenAmongEngineNamedLibrariesOnlyAndTheSettingGetsANameThatLoaded) {
  // A working engine under a name that does not say so is never tried: the system's engine is taken.
  ASSERT_TRUE(QFile::copy(cSystemEngineFile, Folders.ExeFolder() + "/libother.so"));
  Settings()->SetSQLiteLibrary(QString());
  Make();
  EXPECT_EQ(Settings()->SQLiteLibrary(), cSystemSQLiteLibrary);
  EXPECT_EQ(Model->SQLiteLibrary(), cSystemSQLiteLibrary);
  EXPECT_TRUE(Model->DriverDescription().startsWith(QStringLiteral("SQLite library: libsqlite3.so.0 ")))
      << qPrintable(Model->DriverDescription());
  // The model is deleted before the driver module it works with is stopped. Stopping the module
  // makes the second half choose an engine from the start instead of keeping the loaded one.
  delete Model.data();
  SQLite3DriverModuleStop();

  // An engine-named library beside the executable comes first.
  ASSERT_TRUE(QFile::copy(cSystemEngineFile, Folders.ExeFolder() + "/libsqlite3-beside.so"));
  // The first half left the system library's name in the setting. It is emptied so that the new
  // file is found by the search and not hidden by that name.
  Settings()->SetSQLiteLibrary(QString());
  Make();
  // The setting holds the bare file name without the folder, even though the library was found
  // beside the executable.
  EXPECT_EQ(Settings()->SQLiteLibrary(), QStringLiteral("libsqlite3-beside.so"));
  EXPECT_TRUE(SQLite3DriverList().SQLite3Driver()->DriverLoaded());
}

// Covers the same kind of wrong name at two moments. At construction the model falls back to the
// system's library and corrects the setting; later, in the setter, the loaded engine and the old
// name stay.
TEST_F(MainViewModelTest, ANamedLibraryThatDoesNotLoadGivesWayToTheSystemsAndTheSettingSaysSo) {
  Settings()->SetSQLiteLibrary(QStringLiteral("libmissing.so"));
  Make();
  EXPECT_TRUE(SQLite3DriverList().SQLite3Driver()->DriverLoaded());
  EXPECT_TRUE(Model->DriverDescription().startsWith(QStringLiteral("SQLite library: libsqlite3.so.0 ")))
      << qPrintable(Model->DriverDescription());
  EXPECT_EQ(Settings()->SQLiteLibrary(), cSystemSQLiteLibrary);
  EXPECT_EQ(Model->SQLiteLibrary(), cSystemSQLiteLibrary);
  // A library setting naming no existing file changes nothing.
  Model->SetSQLiteLibrary(QStringLiteral("libstillmissing.so"));
  EXPECT_EQ(Model->SQLiteLibrary(), cSystemSQLiteLibrary);
  EXPECT_TRUE(SQLite3DriverList().SQLite3Driver()->DriverLoaded());
}

TEST_F(MainViewModelTest, AnotherLibraryOpensTheDatabasesAgainWithTheSameItemSelected) {
  Make();
  Model->DatabaseCommands()->OpenDatabase(MakeDatabase(QStringLiteral("one.db")));
  Model->DatabaseCommands()->OpenDatabase(MakeDatabase(QStringLiteral("two.db")));
  // "two" was opened last, so selecting t in "one" makes the check strict: a model that simply
  // left the last opened database current would fail.
  Model->MetadataList()->SelectItem(QStringLiteral("one"), QStringLiteral("t"));
  ASSERT_NE(Model->CurrentObject(), nullptr);

  // The copy has to exist before the setter runs, because a name without a file leaves the engine
  // as it is.
  ASSERT_TRUE(QFile::copy(cSystemEngineFile, Folders.ExeFolder() + "/libsqlite3-second.so"));
  Model->SetSQLiteLibrary(QStringLiteral("libsqlite3-second.so"));
  EXPECT_EQ(SQLite3DriverList().SQLite3Driver()->sqlite3drv_filename(), QStringLiteral("libsqlite3-second.so"));
  EXPECT_TRUE(Model->DriverDescription().startsWith(QStringLiteral("SQLite library: libsqlite3-second.so ")));
  QStringList aliases;
  Model->GetAliasNames(aliases);
  // The order in which the databases are opened again is not part of the check, so the names are
  // sorted before they are compared.
  aliases.sort();
  EXPECT_EQ(aliases, QStringList({"one", "two"}));
  ASSERT_NE(Model->CurrentMetadata(), nullptr);
  EXPECT_EQ(Model->CurrentMetadata()->AliasName(), QStringLiteral("one"));
  // The current object is asked for again instead of keeping a pointer from before the switch,
  // since the databases were closed and opened anew in between.
  auto* table = qobject_cast<TMetadataBaseItem*>(Model->CurrentObject());
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->Name(), QStringLiteral("t"));
  EXPECT_EQ(Model->CurrentMetadata()->Database()->GetRecordCount(QStringLiteral("select * from t")), 2);
}

// Each case stores a time, sets the number of days, makes a model and counts the checks that
// arrive. With 14 days, a check 20 days ago is due and one from yesterday is not; 0 days turns
// checks off however old the last one is; unreadable text counts as due.
TEST_F(MainViewModelTest, TheStartUpUpdateCheckRunsOnceWhenItsDaysHavePassed) {
  struct TCase {
    const char* Stored; // "LastUpdateCheck"
    int Days;           // CheckUpdateDays
    int Checks;
  };
  const QString twentyDaysAgo = LastVersionCheckToText(QDateTime::currentDateTime().addDays(-20));
  const QString yesterday = LastVersionCheckToText(QDateTime::currentDateTime().addDays(-1));
  const QLocale locale = QLocale::system();
  // The stored time may also be in the system locale's own form, a short date followed by a long
  // time. The cases need both forms to be read with the same result.
  const QString oldFormat = locale.dateFormat(QLocale::ShortFormat) + ' ' + locale.timeFormat(QLocale::LongFormat);
  const QString oldForm = locale.toString(QDateTime::currentDateTime().addDays(-20), oldFormat);
  const QString oldFormYesterday = locale.toString(QDateTime::currentDateTime().addDays(-1), oldFormat);
  // The first part of a pair is the text that goes into the store; the field Stored merely labels
  // the case in failure messages.
  const std::pair<QString, TCase> cases[] = {
      {twentyDaysAgo, {"20 days ago", 14, 1}}, {yesterday, {"yesterday", 14, 0}},
      {twentyDaysAgo, {"checks off", 0, 0}},   {QStringLiteral("garbage"), {"unreadable", 14, 1}},
      {oldForm, {"locale form, 20 days ago", 14, 1}},  {oldFormYesterday, {"locale form, yesterday", 14, 0}},
  };
  for (const auto& [stored, c] : cases) {
    // Both settings must be in place before Make, because the model reads the last check while it
    // is being built.
    KeyValues()->SetValues(QStringLiteral("LastUpdateCheck"), stored);
    Settings()->SetCheckUpdateDays(c.Days);
    TCountingMainViewModel::Checks = 0;
    Make();
    EXPECT_EQ(TCountingMainViewModel::Checks, 0) << c.Stored << ": not before the event loop runs";
    // The check comes through the scheduler, late on a loaded machine; then no second one comes.
    EXPECT_TRUE(WaitFor([&] { return TCountingMainViewModel::Checks >= c.Checks; })) << c.Stored;
    // For the cases that expect no check the wait above ends at once, so it is this time that
    // shows none arrives. For the others it shows that no second one follows.
    ProcessEventsFor(100);
    EXPECT_EQ(TCountingMainViewModel::Checks, c.Checks) << c.Stored;
    // LastSilent keeps its value from an earlier check, so it is looked at only where this case
    // ran one.
    if (c.Checks) {
      EXPECT_TRUE(TCountingMainViewModel::LastSilent);
    }
    delete Model.data();
  }

  // The addresses of the check are secure ones.
  Make();
  Model->Actions()->GetItemByName(Cmd::acCheckForNewVersion)->Execute();
  // Read straight after the command, before any events run, so the queued start-up check of this
  // model cannot have set the flag instead.
  EXPECT_FALSE(TCountingMainViewModel::LastSilent);
  const TUpdateInfo& info = Model->UpdateInfo();
  EXPECT_EQ(info.ProductName, QStringLiteral("Quenlor Plurn (x64)"));
  for (const QString& url : {info.UrlHomePage, info.UrlVersion, info.UrlInstaller, info.UrlMD5, info.UrlSignature})
    EXPECT_TRUE(url.startsWith(QStringLiteral("https://"))) << qPrintable(url);
  EXPECT_EQ(info.UrlSignature, info.UrlInstaller + QStringLiteral(".sig"));
  EXPECT_TRUE(info.UrlMD5.endsWith(QStringLiteral("/v5/QuenlorPlurnSetup64.md5")));
}

TEST_F(MainViewModelTest, DestroyingStoresTheLastCheckAsIso8601AndNoJobRunsAfterwards) {
  // Whole seconds: the stored form has no fraction.
  const QDateTime when(QDate::currentDate().addDays(-3), QTime(10, 30, 15));
  KeyValues()->SetValues(QStringLiteral("LastUpdateCheck"),
                         QLocale::system().toString(when, QLocale::LongFormat));
  Settings()->SetCheckUpdateDays(1);
  Make();
  // Only the date is compared here, as the locale's long form need not bring the time back
  // exactly. The next line then sets the exact time that the destructor has to store.
  EXPECT_EQ(LastVersionCheck.date(), when.date());
  LastVersionCheck = when;
  // Queued: the settings view, the update check; repeating: the auto-save.
  delete Model.data();
  // Gives jobs left in the queue time to run without their model. One that still pointed to it
  // would show up here, as a count or as a crash.
  ProcessEventsFor(150);
  EXPECT_EQ(TCountingMainViewModel::Checks, 0);
  const QString stored = KeyValues()->GetValues(QStringLiteral("LastUpdateCheck"));
  EXPECT_EQ(QDateTime::fromString(stored, Qt::ISODate), when.toOffsetFromUtc(when.offsetFromUtc()))
      << qPrintable(stored);
  EXPECT_EQ(LastVersionCheckFromText(stored), when);

  // The settings view is built once after construction and once more for a burst of guide changes.
  Make();
  ProcessEventsFor(50);
  EXPECT_EQ(Model->ViewCommands()->SettingsViewBuilds(), 1);
  Model->ViewCommands()->UxGuideChanged(nullptr, QStringLiteral("BaseUnits"));
  Model->ViewCommands()->UxGuideChanged(nullptr, QStringLiteral("BaseUnits"));
  ProcessEventsFor(50);
  // Two guide changes in a row lead to one more build, 2 in all and not 3, so the rebuild is
  // queued once and shared by changes that come before it runs.
  EXPECT_EQ(Model->ViewCommands()->SettingsViewBuilds(), 2);
}

TEST_F(MainViewModelTest, AnOpenedDatabaseKeepsItsRowsAndTheDescriptionsFollowIt) {
  Make();
  const QString fileName = MakeDatabase(QStringLiteral("shop.db"));
  Model->DatabaseCommands()->OpenDatabase(fileName);
  TDLSQLiteMetadata* metadata = Model->MetadataList()->FindAlias(QStringLiteral("shop"));
  ASSERT_NE(metadata, nullptr);
  EXPECT_EQ(Model->CurrentMetadata(), metadata);
  TMetadataBaseItem* item = nullptr;
  EXPECT_TRUE(metadata->FindObject(QStringLiteral("t"), item));
  // The name is asked for in its plain form with single quotes around x, the way the engine keeps
  // it, and not in the doubled form used in the create statement.
  EXPECT_TRUE(metadata->FindObject(QStringLiteral("\"x\" = 0; DELETE FROM t; --"), item));
  // Still two rows after the database was opened and its tables were read: the text inside the
  // second table's name was not run as a statement.
  EXPECT_EQ(metadata->Database()->GetRecordCount(QStringLiteral("select * from t")), 2);

  // The descriptions are brought up to date in the message loop and not inside OpenDatabase, so
  // the test waits for them. The file description is read after the same wait.
  ASSERT_TRUE(WaitFor([&] { return !Model->DatabaseDescription().isEmpty(); }));
  EXPECT_EQ(Model->DatabaseDescription(), QStringLiteral("Database: shop"));
  EXPECT_EQ(Model->FileDescription(), QStringLiteral("File: ") + fileName);

  // A second open of the same file only selects it; a memory database has no file.
  Model->DatabaseCommands()->acFileNewMemoryExecute(nullptr);
  EXPECT_EQ(Model->MetadataList()->Count(), 2);
  ASSERT_TRUE(WaitFor([&] { return Model->DatabaseDescription() == QStringLiteral("Database: memory"); }));
  EXPECT_EQ(Model->FileDescription(), QStringLiteral("File: <none>"));
  Model->DatabaseCommands()->InstanceStarted(nullptr, {fileName});
  EXPECT_EQ(Model->MetadataList()->Count(), 2);
  // Compares the pointer, so the database must be the very object opened first and not a second
  // one with the same alias.
  EXPECT_EQ(Model->CurrentMetadata(), metadata);

  Model->DatabaseCommands()->acFileCloseAllExecute(nullptr);
  ASSERT_TRUE(WaitFor([&] { return Model->DatabaseDescription() == QStringLiteral("No database"); }));
  EXPECT_EQ(Model->FileDescription(), QString());

  Model->SetDesignModified(true);
  // This text follows the flag at once, with no wait for the message loop, unlike the database and
  // file descriptions.
  EXPECT_EQ(Model->QueryStatus(), QStringLiteral("Modified - click apply to save changes."));
  Model->SetDesignModified(false);
  EXPECT_EQ(Model->QueryStatus(), QStringLiteral("Ready"));
}

TEST_F(MainViewModelTest, TheCommandLineNamesADatabaseOnlyWithExactlyOneFileAndSwitchesDoNotCount) {
  // The content is no database at all. The function looks at whether the file exists, not at what
  // is in it.
  const QString file = Folders.WriteFile(QStringLiteral("a.db"), "x");
  const QString other = Folders.WriteFile(QStringLiteral("b.db"), "x");
  // A switch is passed over before or after the file and in either case. A missing file and a
  // folder both give an empty name, and so do two existing files, as neither is preferred. The
  // function is static, so no model is made.
  const std::pair<QStringList, QString> cases[] = {
      {{file}, file},
      {{QStringLiteral("-ns"), file}, file},
      {{file, QStringLiteral("-NS")}, file},
      {{file, other}, QString()},
      {{QStringLiteral("-ns")}, QString()},
      {{Folders.Root() + QStringLiteral("/missing.db")}, QString()},
      {{Folders.Root()}, QString()},
      {{}, QString()},
  };
  for (const auto& [arguments, expected] : cases)
    EXPECT_EQ(TQuenlorDatabaseCommands::CommandLineDatabase(arguments), expected) << qPrintable(arguments.join(' '));
}

TEST_F(MainViewModelTest, DefaultAliasesAvoidTheNamesInUse) {
  struct TCase {
    const char* FileName;
    QStringList Used;
    const char* Alias;
  };
  // The first free number from 1 is appended: with "sales" and "[sales(1)]" in use the result is
  // "sales(2)". Names in use are compared without regard to case and without their brackets. Only
  // the last extension is cut off, so "sales.backup.db" gives "sales.backup".
  const TCase cases[] = {
      {"/data/sales.db", {}, "sales"},
      {"/data/sales.db", {"SALES"}, "sales(1)"},
      {"/data/sales.db", {"sales", "[sales(1)]"}, "sales(2)"},
      {"/data/sales.backup.db", {}, "sales.backup"},
      {":MEMORY:", {}, "memory"},
      {":memory:", {"memory"}, "memory(1)"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(TQuenlorDatabaseCommands::MakeDefaultAlias(QLatin1String(c.FileName), c.Used), QLatin1String(c.Alias))
        << c.FileName;
}

// The data set belongs to the test and not to the model, so either may die first, and both orders
// are tried. The model puts its handlers into the data set's events while it is current and has to
// take them out again in time.
TEST_F(MainViewModelTest, TheCurrentDataSetIsHookedWhileCurrentAndDropsWhenItDies) {
  Make();
  Model->DatabaseCommands()->OpenDatabase(MakeDatabase(QStringLiteral("rows.db")));
  auto query = std::make_unique<TDLQuery>();
  query->SetDatabase(Model->CurrentMetadata()->Database());
  query->SetSQL(QStringLiteral("select a from t"));
  query->Open();
  Model->SetCurrentDataSet(query.get());
  // The status is worked out in the message loop after the change. Only the beginning of the text
  // is checked, so the total after "of" is left open.
  ASSERT_TRUE(WaitFor([&] { return !Model->RecordNumberStatus().isEmpty(); }));
  EXPECT_TRUE(Model->RecordNumberStatus().startsWith(QStringLiteral("Record 1 of "))) << qPrintable(Model->RecordNumberStatus());
  query->Next();
  ASSERT_TRUE(WaitFor([&] { return Model->RecordNumberStatus().startsWith(QStringLiteral("Record 2 of ")); }));

  Model->SetCurrentField(query->Fields(0));
  EXPECT_EQ(Model->CurrentField(), query->Fields(0));

  // Another data set takes the hooks over: the first one's events reach nothing any more, and the
  // first one's field is no field of the current data set.
  auto other = std::make_unique<TDLQuery>();
  Model->SetCurrentDataSet(other.get());
  EXPECT_EQ(Model->CurrentField(), nullptr);
  // An event converts to false when no handler is set. This shows that the old data set was really
  // released, because a handler left behind would mix its events with those of the new one.
  EXPECT_FALSE(static_cast<bool>(query->AfterScroll));
  EXPECT_FALSE(static_cast<bool>(query->AfterOpen));
  EXPECT_TRUE(static_cast<bool>(other->AfterOpen));

  other.reset();
  // The model has to learn of the destruction by itself and clear both pointers at once; otherwise
  // it would go on with freed memory. The same happens when an assertion ends the test early, as
  // the data sets go before TearDown deletes the model.
  EXPECT_EQ(Model->CurrentDataSet(), nullptr);
  EXPECT_EQ(Model->CurrentField(), nullptr);

  // The data set outlives the model without calling into it.
  Model->SetCurrentDataSet(query.get());
  delete Model.data();
  // The close below may fire events of the data set. With the model already deleted, a handler
  // still in place would be called on a freed object.
  EXPECT_FALSE(static_cast<bool>(query->AfterScroll));
  query->Close();
}

TEST_F(MainViewModelTest, SettingsDrivenPropertiesForwardToTheirProcessWideValues) {
  Make();
  Model->SetCellSelect(true);
  // The caption names the mode the command would switch to, not the present one: with cell select
  // on, it offers row select.
  EXPECT_EQ(Model->Actions()->GetItemByName(Cmd::acToggleCellSelect)->Caption(),
            QStringLiteral("Switch to Row Select Mode"));
  Model->SetCellSelect(false);
  EXPECT_EQ(Model->Actions()->GetItemByName(Cmd::acToggleCellSelect)->Caption(),
            QStringLiteral("Switch to Cell Select Mode"));

  // The setter changes the characters for the whole process, which QuoteIdentifier, called without
  // the model, makes visible. The name has a space in it, so it needs quoting in either style.
  Model->SetQuoteChars(qcDoubleQuotes);
  EXPECT_EQ(QuoteIdentifier(QStringLiteral("my name")), QStringLiteral("\"my name\""));
  Model->SetQuoteChars(qcBrackets);
  EXPECT_EQ(QuoteIdentifier(QStringLiteral("my name")), QStringLiteral("[my name]"));

  // An SQL tab brings its texts; any other tab empties them.
  auto* sql = qobject_cast<TQuenlorSQLViewModel*>(Model->ViewModels()->Items(4));
  // The text is set before the tab is selected, so it has to be fetched at the moment of selection
  // and not just followed as it changes.
  sql->SetSQL(QStringLiteral("select 1;"));
  Model->SetSelectedViewModel(sql);
  EXPECT_EQ(Model->SQL(), QStringLiteral("select 1;"));
  Model->SetSelectedViewModel(Model->ViewModels()->Items(0));
  EXPECT_EQ(Model->SQL(), QString());
}

// The database is opened before the mappings are set, so the new ones must reach a connection that
// already exists. The signal is counted to see that one change gives one announcement.
TEST_F(MainViewModelTest, NewTypeMappingsReachEveryConnectionSortedAndAreAnnouncedOnce) {
  Make();
  Model->DatabaseCommands()->OpenDatabase(MakeDatabase(QStringLiteral("types.db")));
  int changes = 0;
  QObject::connect(Model.data(), &TQuenlorMainViewModel::OnTypeMappingsChanged, [&](QObject*) { ++changes; });
  TDLTypeMappingsExt mappings;
  // Added out of alphabetical order, so that finding AMOUNT at index 0 afterwards proves the
  // sorting.
  mappings.AddTypeMapping(QStringLiteral("ZIPCODE"), ftString);
  mappings.AddTypeMapping(QStringLiteral("AMOUNT"), ftCurrency);
  Model->SetTypeMappings(&mappings);
  ASSERT_EQ(Model->TypeMappings()->Count(), 2);
  EXPECT_EQ(Model->TypeMappings()->Items(0)->DeclaredType(), QStringLiteral("AMOUNT"));
  // The type is asked for in lower case while it was added in capitals, so the look-up has to
  // ignore case.
  const TDLTypeMapping* mapping =
      Model->CurrentMetadata()->Database()->GetTypeMappings().FindDeclaredType(QStringLiteral("zipcode"));
  ASSERT_NE(mapping, nullptr);
  EXPECT_EQ(changes, 1);
  // The same content again changes nothing.
  TDLTypeMappingsExt same;
  // The same two mappings in the other order. They must compare as equal all the same, which keeps
  // the count at 1.
  same.AddTypeMapping(QStringLiteral("AMOUNT"), ftCurrency);
  same.AddTypeMapping(QStringLiteral("ZIPCODE"), ftString);
  Model->SetTypeMappings(&same);
  EXPECT_EQ(changes, 1);
}

TEST_F(MainViewModelTest, FontSizesStepWithinTheirLimitsFontByFont) {
  Make();
  IUISettings* ui = Settings();
  TFont font;
  // One font object serves for all three settings, which works because each setter takes over the
  // size of that moment. The sizes are chosen for the limits: 30 at the top, 4 at the bottom and
  // 10 in between.
  font.SetSize(30);
  ui->SetApplicationFont(&font);
  font.SetSize(10);
  ui->SetMenuFont(&font);
  font.SetSize(4);
  ui->SetEditorFont(&font);
  Model->Actions()->GetItemByName(Cmd::acIncreaseFontSize)->Execute();
  // Already at the upper limit, so the step up leaves it at 30, while the other two go on to 11
  // and 5. One font at its limit does not hold the others back.
  EXPECT_EQ(ui->ApplicationFont()->Size(), 30);
  EXPECT_EQ(ui->MenuFont()->Size(), 11);
  EXPECT_EQ(ui->EditorFont()->Size(), 5);
  Model->Actions()->GetItemByName(Cmd::acDecreaseFontSize)->Execute();
  Model->Actions()->GetItemByName(Cmd::acDecreaseFontSize)->Execute();
  // Two steps down from 30, 11 and 5 give 28, 9 and 4. The last font reaches 4 with the first step
  // and stays there with the second.
  EXPECT_EQ(ui->ApplicationFont()->Size(), 28);
  EXPECT_EQ(ui->MenuFont()->Size(), 9);
  EXPECT_EQ(ui->EditorFont()->Size(), 4);
}

TEST_F(MainViewModelTest, HelpCommandsOpenTheirAddresses) {
  Make();
  QStringList opened;
  // Takes the place of the real opening, so no browser or mail program starts during the test.
  // Operation and text are joined by a space, so an entry with an empty operation begins with that
  // space, which the expected texts below include.
  SetShellOpenHandler([&](const QString& Text, const QString& Operation) { opened.append(Operation + ' ' + Text); });
  for (TCommandId name : {Cmd::acHelpContents, Cmd::acQuenlorHomepage, Cmd::acSQLiteOnlineHelp, Cmd::acSQLiteHomepage,
                          Cmd::acSendFeedback})
    Model->Actions()->GetItemByName(name)->Execute();
  ASSERT_EQ(opened.size(), 5);
  // The help file is opened as a local file from the executable's folder with the operation
  // "open"; the four other entries have an empty operation.
  EXPECT_EQ(opened[0], QStringLiteral("open ") + Folders.ExeFolder() + QStringLiteral("/Quenlor.chm"));
  EXPECT_TRUE(opened[1].startsWith(QStringLiteral(" https://")));
  EXPECT_EQ(opened[2], QStringLiteral(" https://www.sqlite.org/docs.html"));
  EXPECT_EQ(opened[3], QStringLiteral(" https://www.sqlite.org/"));
  EXPECT_TRUE(opened[4].startsWith(QStringLiteral(" mailto:")));
}

#include "MainViewModelTest.moc"
