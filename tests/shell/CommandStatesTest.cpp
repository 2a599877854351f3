// The command states of the main view model over real databases, data sets and controls: which
// commands one run enables, who owns the shared keys, how runs are merged, the captions; and the
// status texts and settings-driven properties of the model.

#include "CommandIds.h"
#include "DatabaseCommands.h"
#include "MainViewModel.h"
#include "SQLCommands.h"

#include "ClipObjects.h"
#include "Data.QuoteTools.h"
#include "SQLViewModel.h"
#include "SQLite3.Driver.h"
#include "SQLite3.Metadata.Items.h"
#include "SQLite3.Query.h"
#include "SQLite3.SQLClasses.Tools.h"
#include "SQLite3.SQLGen.h"
#include "SQLite3.SQLClasses.h"
#include "Settings.h"
#include "SQLEditor.h"
#include "ShellOpen.h"
#include "TestSupport.h"
#include "TreeFixtures.h"
#include "UI.TreeViewAdapter.Intf.h"
#include "UxGuide.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QTimer>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTreeView>
#include <functional>

namespace {

// The tests drive a real main view model over temporary SQLite files, change what it looks at
// (selection, current object, data set, focused control), and read back the enabled state,
// shortcut, caption and visibility of its commands. A change normally only queues a run of
// EnableActions, so tests either call it directly or let the event loop run, and EnableActionsRuns
// tells how many runs took place. Modules are started once per suite, while settings, model and
// files are new for each test. The model keeps pointers to objects the tests own, so many tests
// set these back to null before the objects go. The derived fixture adds tests of status texts, of
// settings that end in global values, and of switching the SQLite library.
class CommandStatesTest : public ::testing::Test {
protected:
  // The scope starts the modules in this order and is ended by TearDownTestSuite. The clipboard
  // module has nothing to stop, so it gets an empty stop function.
  static void SetUpTestSuite() {
    Modules.emplace();
    StartMainViewModelModules(*Modules);
    Modules->Start(ClipObjectsModuleStart, [] {});
    Modules->Start(UxGuideModuleStart, UxGuideModuleStop);
  }
  static void TearDownTestSuite() { Modules.reset(); }

  void SetUp() override {
    SetQuoteChars(qcBrackets);
    SettingsModuleStart();
    Model = new TQuenlorMainViewModel();
    // A new model queues a run of its own. Waiting for it here keeps it out of the counts that
    // tests take as their starting point.
    WaitFor([&] { return Model->EnableActionsRuns() > 0; });
  }

  void TearDown() override {
    // The model goes first, while the settings and the driver it works with still exist. A test
    // may have replaced the model; the QPointer then holds the new one.
    delete Model.data();
    SettingsModuleStop();
    SQLite3DriverModuleStop();
  }

  // A database with two tables (one named a"b]), a view and a virtual table.
  QString MakeDatabase(const QString& Name) {
    TDLSQLiteDatabase maker;
    maker.SetSQLite3Driver(SQLite3DriverList().SQLite3Driver());
    maker.SetFileName(Folders.Root() + QLatin1Char('/') + Name);
    maker.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
    // Inside double quotes a quote is written twice, so "a""b]" creates the name a"b]. It holds a
    // character of both quoting styles, which makes it a hard case for captions and quoting.
    maker.Execute(QStringLiteral("create table t(a); insert into t values (1), (2);"
                                 "create table \"a\"\"b]\"(x); create view v as select a from t;"
                                 "create virtual table r using rtree(id, x0, x1);"));
    return maker.GetFileName();
  }

  TMetadataBaseItem* Object(TDLSQLiteMetadata* Metadata, const char* Name) {
    // Starts as null, so a name for which FindObject sets nothing comes back as null.
    TMetadataBaseItem* item = nullptr;
    Metadata->FindObject(QLatin1String(Name), item);
    return item;
  }

  // Selects Items in the tree and makes Current the current object.
  void Select(std::initializer_list<QObject*> Items, QObject* Current) {
    Selection.Clear();
    for (QObject* item : Items)
      Selection.Add(item);
    // The model gets the address of the fixture's own list, which is refilled on each call. The
    // list is a member because it must outlive the model, and TearDown deletes the model before
    // members are destroyed.
    Model->SetSelection(&Selection);
    Model->SetCurrentObject(Current);
  }

  TQuenlorSettings* Settings() const { return TQuenlorSettingsServiceFactory().CreateService().get(); }
  // Name must be in the model's action list, since the item found is used without a null check;
  // the same holds for Key and Caption.
  bool Enabled(TCommandId Name) const { return Model->Actions()->GetItemByName(Name)->Enabled(); }
  TShortCut Key(TCommandId Name) const { return Model->Actions()->GetItemByName(Name)->Shortcut(); }
  QString Caption(TCommandId Name) const { return Model->Actions()->GetItemByName(Name)->Caption(); }

  // An optional lets the scope begin and end with the suite and not with the program. The derived
  // fixture uses this same variable, filled anew for its own suite.
  static inline std::optional<TServiceScope> Modules;
  TTempDataFolder Folders;
  QPointer<TQuenlorMainViewModel> Model;
  TDroqSelectionList Selection;
};

// One step of a table-driven test: Arrange changes the model, then the commands in On must be
// enabled and those in Off disabled. Commands in neither list are not checked.
struct TStateCase {
  const char* Situation;
  std::function<void()> Arrange;
  std::vector<TCommandId> On;
  std::vector<TCommandId> Off;
};

} // namespace

TEST_F(CommandStatesTest, OneRunEnablesWhatCanActOnWhatTheUserLooksAt) {
  Model->DatabaseCommands()->OpenDatabase(MakeDatabase(QStringLiteral("one.db")));
  TDLSQLiteMetadata* one = Model->CurrentMetadata();
  ASSERT_NE(one, nullptr);
  TDLSQLiteDatabaseExt* database = one->Database();
  QLineEdit lineEdit;
  TQuenlorSQLViewModel* sql = nullptr;
  // Keeps the last SQL tab in the list, should there be more than one.
  for (int i = 0; i < Model->ViewModels()->Count(); ++i)
    if (auto* tab = qobject_cast<TQuenlorSQLViewModel*>(Model->ViewModels()->Items(i)))
      sql = tab;
  ASSERT_NE(sql, nullptr);
  TQuenlorMainViewModel* m = Model.data();
  // Made here but opened only in the grid case, so the earlier cases run without a data set. It
  // must live on through the later cases, which still use it.
  auto query = std::make_unique<TDLQuery>();
  query->SetDatabase(database);
  query->SetSQL(QStringLiteral("select a from t"));

  // The order matters: each case changes only what differs from the one before. The transaction
  // cases, for example, still have the tab selected in the first case, and the savepoint is set
  // inside the transaction begun just before it.
  const TStateCase cases[] = {
      {"unapplied design changes",
       [&] {
         // Gives acCommentText and the copy commands something to act on, so the commands that are
         // off in this case are off because of the design changes alone.
         sql->SetSelectedSQL(QStringLiteral("select 1"));
         m->SetSelectedViewModel(sql);
         m->SetActiveControl(&lineEdit);
         m->SetDesignModified(true);
       },
       {Cmd::acViewSQLTab, Cmd::acViewDataTab, Cmd::acHelpAbout, Cmd::acIncreaseFontSize, Cmd::acCommentText,
        Cmd::acCopyText, Cmd::acPasteText, Cmd::acFileExit},
       {Cmd::acFileNew, Cmd::acFileNewMemory, Cmd::acFileOpen, Cmd::acFileClose, Cmd::acFileCloseAll, Cmd::acExecuteSQL,
        Cmd::acNewTable, Cmd::acBeginTransaction, Cmd::acFileAttach, Cmd::acCloseSQLTab, Cmd::acNewSQLTab,
        Cmd::acSaveSQLScript, Cmd::acDatabaseRefresh}},
      {"no transaction",
       [&] { m->SetDesignModified(false); },
       {Cmd::acBeginTransaction, Cmd::acSavepoint, Cmd::acExecuteSQL, Cmd::acCloseSQLTab, Cmd::acFileClose},
       {Cmd::acCommit, Cmd::acRollback, Cmd::acReleaseSavepoint, Cmd::acRollbackToSavepoint, Cmd::acFileDetach}},
      {"an open transaction",
       [&] { database->Execute(QStringLiteral("BEGIN")); },
       {Cmd::acCommit, Cmd::acRollback},
       {Cmd::acBeginTransaction, Cmd::acReleaseSavepoint, Cmd::acRollbackToSavepoint}},
      {"a savepoint",
       [&] { database->Execute(QStringLiteral("SAVEPOINT s")); },
       {Cmd::acReleaseSavepoint, Cmd::acRollbackToSavepoint, Cmd::acCommit},
       {Cmd::acBeginTransaction}},
      {"a virtual table alone",
       [&] {
         // Ends the transaction and, with it, the savepoint nested inside, so the next cases start
         // clean.
         database->Execute(QStringLiteral("ROLLBACK"));
         // With no control active, acDeleteItem stays off while its menu twin acDeleteItem_Menu is
         // on.
         m->SetActiveControl(nullptr);
         TMetadataBaseItem* r = Object(one, "r");
         Select({r}, r);
       },
       {Cmd::acEmptyTable, Cmd::acRenameTable, Cmd::acDeleteItem_Menu, Cmd::acCopyItem},
       {Cmd::acReindexTable, Cmd::acDeleteItem}},
      {"a table with the tree focused",
       [&] {
         TMetadataBaseItem* t = Object(one, "t");
         Select({t}, t);
       },
       {Cmd::acReindexTable, Cmd::acEmptyTable, Cmd::acDeleteItem_Menu, Cmd::acCopyItem},
       {Cmd::acDeleteItem, Cmd::acCopyText}},
      {"a view",
       [&] {
         // A view can be copied and deleted, but has no rows or indexes of its own to empty or
         // rebuild.
         TMetadataBaseItem* v = Object(one, "v");
         Select({v}, v);
       },
       {Cmd::acDeleteItem_Menu, Cmd::acCopyItem},
       {Cmd::acRenameTable, Cmd::acReindexTable, Cmd::acEmptyTable}},
      {"a grid with rows but no search text",
       [&] {
         // The only column holds integers, so the image editor stays off although there are rows.
         query->Open();
         m->SetCurrentDataSet(query.get());
       },
       {Cmd::acFind, Cmd::acCopyRecords, Cmd::acRecordEditor, Cmd::acSelectColumns},
       {Cmd::acFindNext, Cmd::acFindPrev, Cmd::acImageEditor}},
      {"a grid with rows and a search text",
       [&] { m->SQLCommands()->SetDataSearchText(QStringLiteral("2")); },
       {Cmd::acFind, Cmd::acFindNext, Cmd::acFindPrev},
       {}},
      {"a text editor beside the grid",
       [&] { m->SetActiveControl(&lineEdit); },
       {Cmd::acCopyText, Cmd::acDeleteText},
       {Cmd::acCopyRecords, Cmd::acPasteRecords, Cmd::acCopyItem, Cmd::acPasteItem}},
  };
  for (const TStateCase& c : cases) {
    c.Arrange();
    // Runs the rules at once, without waiting for the run that the changes have queued.
    Model->EnableActions();
    for (TCommandId name : c.On)
      EXPECT_TRUE(Enabled(name)) << c.Situation << ": " << name;
    for (TCommandId name : c.Off)
      EXPECT_FALSE(Enabled(name)) << c.Situation << ": " << name;
  }
  // The query is freed at the end of this test, but the model lives until TearDown and must not
  // keep a pointer to it.
  Model->SetCurrentDataSet(nullptr);
}

// A database the engine holds read-only (opened so, or a file the user cannot write): nothing that
// would write to it is offered; a file opened so is read-only the same way.
TEST_F(CommandStatesTest, AReadOnlyDatabaseOffersNothingThatWritesToIt) {
  const QString file = MakeDatabase(QStringLiteral("ro.db"));
  // The same file is opened twice, first writable, then read-only. The writable round shows that
  // the commands can be on at all, so their being off in the second round comes from the open
  // mode.
  for (const bool openedReadOnly : {false, true}) {
    Model->DatabaseCommands()->OpenDatabase(file, QStringLiteral("ro"), openedReadOnly);
    TDLSQLiteMetadata* ro = Model->CurrentMetadata();
    ASSERT_NE(ro, nullptr);
    // An open data set with rows is needed: without it the row commands would be off in both
    // rounds and the comparison would say nothing.
    auto query = std::make_unique<TDLQuery>();
    query->SetDatabase(ro->Database());
    query->SetSQL(QStringLiteral("select a from t"));
    query->Open();
    Model->SetCurrentDataSet(query.get());
    Model->EnableActions();
    const bool readOnly = openedReadOnly;
    for (TCommandId name :
         {Cmd::acVacuum, Cmd::acReindexAllTables, Cmd::acDeleteSelectedRows, Cmd::acPasteRecords, Cmd::acCloneRecord})
      EXPECT_EQ(Enabled(name), !readOnly) << (readOnly ? "read-only: " : "writable: ") << name;
    // These only read, so they stay on in both rounds.
    for (TCommandId name : {Cmd::acIntegrityCheck, Cmd::acDatabaseRefresh, Cmd::acCopyRecords})
      EXPECT_TRUE(Enabled(name)) << name;
    // Let go in this order: the model forgets the query, the query is freed, and only then is the
    // database under it closed.
    Model->SetCurrentDataSet(nullptr);
    query.reset();
    Model->DatabaseCommands()->acFileCloseExecute(nullptr);
  }
}

TEST_F(CommandStatesTest, CopyNeedsOneDatabaseAndPasteTheCopiedObjects) {
  Model->DatabaseCommands()->OpenDatabase(MakeDatabase(QStringLiteral("one.db")));
  TDLSQLiteMetadata* one = Model->CurrentMetadata();
  Model->DatabaseCommands()->OpenDatabase(MakeDatabase(QStringLiteral("two.db")));
  TDLSQLiteMetadata* two = Model->CurrentMetadata();
  ASSERT_NE(one, two);
  TMetadataBaseItem* t1 = Object(one, "t");
  TMetadataBaseItem* t2 = Object(two, "t");
  // Both tables are named t but belong to different databases, and a copy takes its objects from
  // one database only.
  Select({t1, t2}, t2);
  Model->EnableActions();
  EXPECT_FALSE(Enabled(Cmd::acCopyItem));
  Select({t1, Object(one, "v")}, t1);
  Model->EnableActions();
  EXPECT_TRUE(Enabled(Cmd::acCopyItem));
  // An index or any other item in the selection is nothing to copy.
  Select({t1, one}, t1);
  Model->EnableActions();
  EXPECT_FALSE(Enabled(Cmd::acCopyItem));

  // An empty set of objects is enough: what counts for paste is the kind of data on the clipboard,
  // not how much it holds.
  TClipObjects objects;
  CopyClipObjectsToClipboard(objects);
  Model->EnableActions();
  EXPECT_TRUE(Enabled(Cmd::acPasteItem));
  // Plain text replaces the copied objects. That it spells a table's name does not make it an
  // object to paste.
  QGuiApplication::clipboard()->setText(QStringLiteral("t"));
  Model->EnableActions();
  EXPECT_FALSE(Enabled(Cmd::acPasteItem));
}

TEST_F(CommandStatesTest, EachSharedKeyHasOneOwnerForTheFocusedControl) {
  Model->DatabaseCommands()->OpenDatabase(MakeDatabase(QStringLiteral("keys.db")));
  QLineEdit text;
  QTreeView tree;
  QObject grid;
  // A child of the grid stands for a control inside it: the model has to find the grid through the
  // parent of the focused object.
  QObject cell(&grid);
  // The grid is a plain QObject here, so the model learns about the filter row through this
  // dynamic property.
  grid.setProperty("IsFilterRowFocused", false);
  Model->SetCurrentGrid(&grid);
  struct TCase {
    const char* Situation;
    QObject* Focus;
    bool Editing;
    bool FilterRow;
    const char* CopyOwner;
  };
  // A null owner means no command may hold the keys. A cell editor and a filter row lie inside the
  // grid, but handle copy, paste and delete as text themselves.
  const TCase cases[] = {
      {"text editor", &text, false, false, Cmd::acCopyText}, {"grid", &cell, false, false, Cmd::acCopyRecords},
      {"cell editor", &cell, true, false, nullptr},          {"filter row", &cell, false, true, nullptr},
      {"tree", &tree, false, false, Cmd::acCopyItem},
  };
  const std::pair<TCommandId, TCommandId> groups[] = {{Cmd::acCopyText, Cmd::acPasteText},
                                                      {Cmd::acCopyRecords, Cmd::acPasteRecords},
                                                      {Cmd::acCopyItem, Cmd::acPasteItem}};
  for (const TCase& c : cases) {
    grid.setProperty("IsFilterRowFocused", c.FilterRow);
    Model->SetIsGridEditing(c.Editing);
    Model->SetActiveControl(c.Focus);
    Model->EnableActions();
    QStringList copy, paste, del;
    for (const auto& [copyName, pasteName] : groups) {
      // A shortcut is the key code with 0x4000 added for Ctrl, so Ctrl+C is 0x4000 | 0x43 =
      // 0x4043. Del, compared below, is the bare code 0x2E.
      if (Key(copyName) == (0x4000 | 'C'))
        copy.append(QLatin1String(copyName));
      if (Key(pasteName) == (0x4000 | 'V'))
        paste.append(QLatin1String(pasteName));
    }
    for (TCommandId name : {Cmd::acDeleteText, Cmd::acDeleteSelectedRows, Cmd::acDeleteItem})
      if (Key(name) == 0x2E)
        del.append(QLatin1String(name));
    // One name or none, so a second holder of the key fails the comparison just as a missing one
    // does.
    const QStringList expected = c.CopyOwner ? QStringList{QLatin1String(c.CopyOwner)} : QStringList{};
    EXPECT_EQ(copy, expected) << c.Situation;
    // Paste and Del are compared by number: one holder where the case has an owner, none where it
    // has not.
    EXPECT_EQ(paste.size(), expected.size()) << c.Situation;
    EXPECT_EQ(del.size(), expected.size()) << c.Situation;
    // Visibility follows the filter row alone; a cell editor leaves these commands in place.
    for (TCommandId name : {Cmd::acRecordEditor, Cmd::acCopyRecords, Cmd::acCloneRecord})
      EXPECT_EQ(Model->Actions()->GetItemByName(name)->Visible(), !c.FilterRow) << c.Situation;
  }
  // The grid is a local of this test, so the model must let go of it.
  Model->SetCurrentGrid(nullptr);
}

TEST_F(CommandStatesTest, ABurstOfChangesRunsOnceAndThePopupTabRunsAtOnce) {
  QLineEdit a, b, c;
  const int before = Model->EnableActionsRuns();
  Model->SetActiveControl(&a);
  Model->SetActiveControl(&b);
  Model->SetActiveControl(&c);
  // Nothing has run yet: the three changes only queued a run, and the event loop has not had its
  // turn.
  EXPECT_EQ(Model->EnableActionsRuns(), before);
  // Two rounds, so that work queued during the first is also done before the count is read.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(Model->EnableActionsRuns(), before + 1);

  // A popup menu is about to show the commands, so their states must be right now and not after
  // the next round of events. Opening the tree's menu below follows the same rule.
  Model->SetLastPopupTab(&a);
  EXPECT_EQ(Model->EnableActionsRuns(), before + 2);
  Model->TreePopupMenuPopup(nullptr);
  EXPECT_EQ(Model->EnableActionsRuns(), before + 3);
  Model->TreePopupMenuCloseUp(nullptr);
  Model->SetActiveControl(nullptr);
}

TEST_F(CommandStatesTest, CtrlSBelongsToSaveOnlyWhileAnSQLTabIsSelected) {
  // The indexes rely on the model's list of views: the one at 0 is not an SQL tab, the one at 4
  // is.
  Model->SetSelectedViewModel(Model->ViewModels()->Items(0));
  EXPECT_EQ(Key(Cmd::acSaveSQLScript), 0);
  Model->SetSelectedViewModel(Model->ViewModels()->Items(4));
  EXPECT_EQ(Key(Cmd::acSaveSQLScript), 0x4000 | 'S');
}

TEST_F(CommandStatesTest, CaptionsNameTheObjectACommandWillTouch) {
  Model->DatabaseCommands()->OpenDatabase(MakeDatabase(QStringLiteral("names.db")));
  TDLSQLiteMetadata* one = Model->CurrentMetadata();
  TMetadataBaseItem* t = Object(one, "t");
  TMetadataBaseItem* odd = Object(one, "a\"b]");
  TMetadataBaseItem* v = Object(one, "v");
  ASSERT_NE(odd, nullptr);
  struct TCase {
    std::initializer_list<QObject*> Selected;
    QObject* Current;
    const char* Reindex;
    const char* Empty;
    const char* Delete;
    const char* Rename;
  };
  // With several objects selected, reindex, empty and delete speak of all of them, while rename
  // still names the current one. Where the selection has no table, as with v, the table commands
  // fall back to their plain captions.
  const TCase cases[] = {
      {{t, odd}, t, "Reindex Selected Tables", "Empty Selected Tables", "Delete Selected Objects", "Rename Table t"},
      {{odd}, odd, "Reindex Table a\"b]", "Empty Table a\"b]", "Delete Table a\"b]", "Rename Table a\"b]"},
      {{v}, v, "Reindex Table", "Empty Table", "Delete View v", "Rename Table"},
      {{}, nullptr, "Reindex Table", "Empty Table", "Delete", "Rename Table"},
  };
  for (const TCase& c : cases) {
    Select(c.Selected, c.Current);
    Model->EnableActions();
    EXPECT_EQ(Caption(Cmd::acReindexTable), QString::fromUtf8(c.Reindex));
    EXPECT_EQ(Caption(Cmd::acEmptyTable), QString::fromUtf8(c.Empty));
    EXPECT_EQ(Caption(Cmd::acDeleteItem), QString::fromUtf8(c.Delete));
    // The menu twin has to carry the same caption, whichever of the two the user sees.
    EXPECT_EQ(Caption(Cmd::acDeleteItem_Menu), QString::fromUtf8(c.Delete));
    EXPECT_EQ(Caption(Cmd::acRenameTable), QString::fromUtf8(c.Rename));
  }
}

TEST_F(CommandStatesTest, AReadOnlyEditorCanBeSearchedButNotReplacedIn) {
  TDroqSQLEditor memo;
  Model->SetActiveControl(&memo);
  Model->EnableActions();
  EXPECT_TRUE(Enabled(Cmd::acReplace));
  EXPECT_FALSE(Enabled(Cmd::acFindNext));
  // Changed while the editor is already the active control: the run below must read the flag
  // afresh and not rely on what it found when the editor was set.
  memo.setReadOnly(true);
  Model->SQLCommands()->SetEditorSearchText(QStringLiteral("x"));
  Model->EnableActions();
  EXPECT_FALSE(Enabled(Cmd::acReplace));
  EXPECT_TRUE(Enabled(Cmd::acFind));
  EXPECT_TRUE(Enabled(Cmd::acFindNext));
  Model->SetActiveControl(nullptr);
}

namespace {

// An observer that counts how often the model announces a new ItemDescription; announcements of
// other properties add nothing.
class TItemAnnouncements : public QObject {
public:
  int Count = 0;
  void Changed(QObject*, const QString& Name) { Count += Name == QLatin1String("ItemDescription") ? 1 : 0; }
};

class MainViewModelPropertiesTest : public CommandStatesTest {
protected:
  // These setters write values that outlive the model, so a changed one would reach the next test.
  // They need a living model and so come before the inherited TearDown, which deletes it.
  void TearDown() override {
    SetQuoteChars(qcBrackets);
    Model->SetCapitalization(cpUpperCase);
    Model->SetTabWidth(FTabWidth);
    Model->SetMaxBlobSize(FMaxBlobSize);
    CommandStatesTest::TearDown();
  }

  // A table of 2000 rows.
  QString MakeLongTable() {
    TDLSQLiteDatabase maker;
    maker.SetSQLite3Driver(SQLite3DriverList().SQLite3Driver());
    maker.SetFileName(Folders.Root() + QStringLiteral("/long.db"));
    maker.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
    // The recursive query starts at 1 and adds rows while i is below 2000, so the last row holds
    // 2000.
    maker.Execute(QStringLiteral("create table n(i); with recursive c(i) as (select 1 union all select i + 1 from c "
                                 "where i < 2000) insert into n select i from c;"));
    return maker.GetFileName();
  }

  // Read when the fixture is constructed, before SetUp and the test body can change the globals.
  int FTabWidth = SQLIndentWidth;
  int FMaxBlobSize = DefaultMaxBlobSize;
};

} // namespace

TEST_F(MainViewModelPropertiesTest, TheRecordStatusCountsWhatIsKnown) {
  Model->DatabaseCommands()->OpenDatabase(MakeLongTable());
  auto query = std::make_unique<TDLQuery>();
  query->SetDatabase(Model->CurrentMetadata()->Database());
  query->SetSQL(QStringLiteral("select i from n"));
  query->Open();
  // An opened query stands on record 1, so two steps lead to record 3.
  query->Next();
  query->Next();
  Model->SetCurrentDataSet(query.get());
  ASSERT_TRUE(WaitFor([&] { return Model->RecordNumberStatus().startsWith(QStringLiteral("Record 3 of ")); }));
  // The end of the result has not been reached, so its size is unknown. The status then gives the
  // rows fetched so far as a lower bound, which must be below 2000 for this part to mean anything.
  ASSERT_FALSE(query->ValidRecordCount());
  EXPECT_EQ(Model->RecordNumberStatus(), QStringLiteral("Record 3 of at least %1").arg(query->LastRecNo()));
  EXPECT_LT(query->LastRecNo(), 2000);
  // Going to the last row fetches the whole result and makes the count known. The way back ends on
  // record 3 again, so only the total in the text changes.
  query->Last();
  query->First();
  query->Next();
  query->Next();
  ASSERT_TRUE(WaitFor([&] { return Model->RecordNumberStatus() == QStringLiteral("Record 3 of 2000"); }))
      << qPrintable(Model->RecordNumberStatus());

  Settings()->SetShowResults(srText);
  // Asks for the status directly, so the text can be read on the next line without waiting.
  Model->UpdateRecordNumberStatus();
  EXPECT_EQ(Model->RecordNumberStatus(), QString());
  // The setting is put back to the grid before the data set is released.
  Settings()->SetShowResults(srGrid);
  Model->SetCurrentDataSet(nullptr);
}

TEST_F(MainViewModelPropertiesTest, DescriptionsNameTheFileAndFollowABurstOnce) {
  const QString file = MakeDatabase(QStringLiteral("ro.db"));
  Model->DatabaseCommands()->OpenDatabase(file, QStringLiteral("ro"), true);
  ASSERT_TRUE(WaitFor([&] { return !Model->DatabaseDescription().isEmpty(); }));
  EXPECT_EQ(Model->DatabaseDescription(), QStringLiteral("Database: ro (read-only)"));
  EXPECT_EQ(Model->FileDescription(), QStringLiteral("File: ") + file);

  TDLSQLiteMetadata* metadata = Model->CurrentMetadata();
  TItemAnnouncements announcements;
  Model->AddObserver(TPropertyChangedEvent(&announcements, &TItemAnnouncements::Changed));
  // Two changes without a round of events between them; only the second may be described.
  Model->SetCurrentObject(Object(metadata, "t"));
  Model->SetCurrentObject(Object(metadata, "v"));
  ASSERT_TRUE(WaitFor([&] { return !Model->ItemDescription().isEmpty(); }));
  // The text is already there. The extra time lets a second announcement arrive, if the model
  // wrongly made one for each change.
  QTest::qWait(150);
  EXPECT_EQ(Model->ItemDescription(), QStringLiteral("View: v"));
  EXPECT_EQ(announcements.Count, 1);
  // An equal pair of object and method takes the observer out again. It has to go before the local
  // object does, since the model lives on until TearDown.
  Model->RemoveObserver(TPropertyChangedEvent(&announcements, &TItemAnnouncements::Changed));
}

TEST_F(MainViewModelPropertiesTest, QuotesCaseAndIndentReachTheStatementWriter) {
  Model->SetQuoteChars(qcDoubleQuotes);
  // An empty database name is written as main, in the same quotes as the table.
  EXPECT_EQ(GetDropTableSQL(QString(), QStringLiteral("my t")), QStringLiteral("DROP TABLE IF EXISTS \"main\".\"my t\""));
  Model->SetQuoteChars(qcBrackets);
  Model->SetCapitalization(cpLowerCase);
  // The case setting changes the keywords only; the quoted names stay as they are.
  EXPECT_EQ(GetDropTableSQL(QString(), QStringLiteral("my t")), QStringLiteral("drop table if exists [main].[my t]"));
  Model->SetTabWidth(5);
  // A line break followed by five spaces, one for each unit of the width set above.
  EXPECT_TRUE(sqlwriting::NewIndentedLine().endsWith(QStringLiteral("\n     ")));
  Model->SetMaxBlobSize(77);
  EXPECT_EQ(DefaultMaxBlobSize, 77);
}

namespace {

// The modal results of the message dialog's Yes and No.
constexpr int mrYes = 6;
constexpr int mrNo = 7;
constexpr int mrCancel = 2;

// Closes the next modal dialog with Result; counts the dialogs it closed.
class TAnswerDialogs {
public:
  // A modal dialog blocks the code that opened it, so the answer has to come from a timer that
  // fires inside the dialog's own event loop. The object must therefore exist before the call that
  // may ask. Its timer goes with it, so later dialogs are not answered.
  explicit TAnswerDialogs(int Result) {
    QObject::connect(&FTimer, &QTimer::timeout, [this, Result] {
      // With no modal widget open the cast gives null and the tick does nothing.
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        ++Count;
        dialog->done(Result);
      }
    });
    FTimer.start(5);
  }
  int Count = 0;

private:
  QTimer FTimer;
};

// Empty for null and for objects that are not metadata items, so a lost selection shows up as a
// failed comparison and not as a crash.
QString ItemName(QObject* Item) {
  auto* item = qobject_cast<TMetadataBaseItem*>(Item);
  return item ? item->Name() : QString();
}

QStringList Aliases(const TQuenlorMainViewModel* Model) {
  QStringList aliases;
  Model->GetAliasNames(aliases);
  // Sorted, because a switch may bring the databases back in another order.
  aliases.sort();
  return aliases;
}

} // namespace

TEST_F(MainViewModelPropertiesTest, SwitchingTheEngineKeepsEveryDatabaseAndAsksBeforeLosingData) {
#ifndef DROQ_SQLCIPHER_SHIM
  GTEST_SKIP() << "no engine with keys was built";
#else
  Model->DatabaseCommands()->OpenDatabase(MakeDatabase(QStringLiteral("one.db")));
  Model->DatabaseCommands()->OpenDatabase(MakeDatabase(QStringLiteral("two.db")));
  // The database opened last is two. Selecting t in one makes sure the switch restores the user's
  // choice and not just the latest database.
  Model->MetadataList()->SelectItem(QStringLiteral("one"), QStringLiteral("t"));
  const QString original = Model->SQLiteLibrary();
  TSQLite3Driver* driver = SQLite3DriverList().SQLite3Driver();
  // Kept beside the library setting, since the checks below compare the driver's own file name as
  // well.
  const QString originalFile = driver->sqlite3drv_filename();
  // Run after each switch: the same aliases, the same current database and the same object. A
  // failed ASSERT in a lambda leaves only the lambda, so the test goes on.
  auto expectSameItem = [&](const char* Step) {
    EXPECT_EQ(Aliases(Model), QStringList({"one", "two"})) << Step;
    ASSERT_NE(Model->CurrentMetadata(), nullptr) << Step;
    EXPECT_EQ(Model->CurrentMetadata()->AliasName(), QStringLiteral("one")) << Step;
    EXPECT_EQ(ItemName(Model->CurrentObject()), QStringLiteral("t")) << Step;
  };

  Model->SetSQLiteLibrary(QStringLiteral(DROQ_SQLCIPHER_SHIM));
  EXPECT_EQ(driver->sqlite3drv_filename(), QStringLiteral(DROQ_SQLCIPHER_SHIM));
  Model->EnableActions();
  EXPECT_TRUE(Model->SupportsEncryption());
  expectSameItem("to the engine with keys");
  Model->SetSQLiteLibrary(original);
  EXPECT_EQ(driver->sqlite3drv_filename(), originalFile);
  Model->EnableActions();
  EXPECT_FALSE(Model->SupportsEncryption());
  expectSameItem("back");

  // The file does not exist, so it cannot be loaded. The setting and the driver must both be back
  // at the library that worked.
  Model->SetSQLiteLibrary(Folders.Root() + QStringLiteral("/missing.so"));
  EXPECT_EQ(Model->SQLiteLibrary(), original);
  EXPECT_EQ(driver->sqlite3drv_filename(), originalFile);

  // An open transaction: "No" keeps the library, the connection and its transaction.
  TDLSQLiteDatabaseExt* connection = Model->CurrentMetadata()->Database();
  connection->Execute(QStringLiteral("BEGIN; insert into t values (3);"));
  {
    // The block limits the answerer to this one call. A count of exactly 1 means the question
    // came, and came once.
    TAnswerDialogs no(mrNo);
    Model->SetSQLiteLibrary(QStringLiteral(DROQ_SQLCIPHER_SHIM));
    EXPECT_EQ(no.Count, 1);
  }
  EXPECT_EQ(driver->sqlite3drv_filename(), originalFile);
  // The same pointer, so the connection was not closed and reopened behind the user's back; that
  // would have lost the transaction.
  EXPECT_EQ(Model->CurrentMetadata()->Database(), connection);
  EXPECT_TRUE(connection->GetInTransaction());
  // Ends the transaction, so the next question can only come from the in-memory database.
  connection->Execute(QStringLiteral("ROLLBACK"));

  // An in-memory database with a table asks as well; without either nothing is asked.
  Model->DatabaseCommands()->acFileNewMemoryExecute(nullptr);
  // An in-memory database exists only in its connection, so closing that for a switch would lose
  // this table.
  Model->CurrentMetadata()->Database()->Execute(QStringLiteral("create table m(x)"));
  {
    TAnswerDialogs no(mrNo);
    Model->SetSQLiteLibrary(QStringLiteral(DROQ_SQLCIPHER_SHIM));
    EXPECT_EQ(no.Count, 1);
  }
  EXPECT_EQ(driver->sqlite3drv_filename(), originalFile);
  // The databases one and two, plus the in-memory one.
  EXPECT_EQ(Model->MetadataList()->Count(), 3);
#endif
}

TEST_F(MainViewModelPropertiesTest, AKeyedDatabaseComesBackWithItsKeyAfterTheSwitch) {
#ifndef DROQ_SQLCIPHER_SHIM
  GTEST_SKIP() << "no engine with keys was built";
#else
  delete Model.data();
  // Set between the two models, so the new one starts with the engine that knows keys. A switch
  // here would already be the thing under test.
  Settings()->SetSQLiteLibrary(QStringLiteral(DROQ_SQLCIPHER_SHIM));
  Model = new TQuenlorMainViewModel();
  const QString file = Folders.Root() + QStringLiteral("/keyed.db");
  {
    // The block ends the maker's connection before the model opens the same file.
    TDLSQLiteDatabase maker;
    maker.SetSQLite3Driver(SQLite3DriverList().SQLite3Driver());
    maker.SetFileName(file);
    maker.CreateDatabase(0, 1024, QStringLiteral("UTF-8"), QByteArrayLiteral("right"));
    maker.Execute(QStringLiteral("create table k(a); insert into k values (1);"));
  }
  ASSERT_TRUE(Model->DatabaseCommands()->OpenDatabaseWithKey(file, QStringLiteral("keyed"), false, QByteArrayLiteral("right")));
  const QString copy = Folders.Root() + QStringLiteral("/libsqlcipher-copy.so");
  // The same engine under another path: the model sees a different library and has to switch,
  // while the file stays readable afterwards.
  ASSERT_TRUE(QFile::copy(QStringLiteral(DROQ_SQLCIPHER_SHIM), copy));
  // Would cancel a question for the key. A count of 0 shows that none was asked and the remembered
  // key was used.
  TAnswerDialogs cancel(mrCancel);
  Model->SetSQLiteLibrary(copy);
  EXPECT_EQ(cancel.Count, 0);
  EXPECT_EQ(Model->SQLiteLibrary(), copy);
  ASSERT_NE(Model->CurrentMetadata(), nullptr);
  // Reading the row proves that the key was really applied, since without it the engine cannot
  // read the file's pages.
  EXPECT_EQ(Model->CurrentMetadata()->Database()->GetRecordCount(QStringLiteral("select * from k")), 1);
#endif
}
