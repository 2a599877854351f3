// The program started as a user starts it: with a database on the command line, with a missing engine
// library, twice in a row with the same data folder, and once on a real X server for a picture. Each
// start is a child process (this test program, one disabled test run on purpose) so that the command
// line, the engine and the settings file are its own.

#include "AppFolders.h"
#include "BaseSettings.Intf.h"
#include "CommandIds.h"
#include "DatabaseCommands.h"
#include "DbCacheSettings.Intf.h"
#include "DialogAnswers.h"
#include "HelpAboutViewModel.h"
#include "KeyValueSettings.Intf.h"
#include "MainWindowFixtures.h"
#include "MenuActions.h"
#include "MetadataList.h"
#include "PageControl.h"
#include "RadioButton.h"
#include "SQLite3.Database.h"
#include "SQLite3.DatabaseExt.h"
#include "SQLite3.Driver.h"
#include "SQLite3.Metadata.h"
#include "SchemaTreeView.h"
#include "Splash.h"
#include "StatusBar.h"
#include "TestEngine.h"
#include "TestSupport.h"
#include "UI.Actions.h"
#include "UI.AlignLayout.h"
#include "UI.ImageTools.h"
#include "UISettings.Intf.h"
#include "Version.h"
#include "ViewCommands.h"
#include "ViewForm.h"

#include <QDir>
#include <csignal>
#include <exception>
#include <QDirIterator>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QWindow>

namespace {

const QString cHostileName = QStringLiteral("\"x\" = 0; DELETE FROM t; --");
// A key engine beside the program, named as an engine, and the key of the encrypted file.
const QString cKeyEngine = QStringLiteral("libsqlcipher_shim.so");
const QByteArray cSecretKey = QByteArrayLiteral("secret key");
// Debian's spatial extension, which links the system's engine.
const QString cSpatialExtension = QStringLiteral("/usr/lib/x86_64-linux-gnu/mod_spatialite.so");

// Every node text of the tree, depth first.
void CollectTexts(const TSchemaTreePanel* Tree, const TSchemaTreeNode* Node, QStringList& Texts, int Depth = 0) {
  if (Depth > 16)
    return;
  const int count = Node ? Node->ChildCount() : Tree->TopLevelCount();
  for (int i = 0; i < count; ++i) {
    const TSchemaTreeNode* child = Node ? Node->Child(i) : Tree->TopLevelNode(i);
    Texts.append(child->Text());
    CollectTexts(Tree, child, Texts, Depth + 1);
  }
}

bool TreeShows(const TSchemaTreePanel* Tree, const QString& Text) {
  QStringList texts;
  CollectTexts(Tree, nullptr, texts);
  for (const QString& t : texts)
    if (t == Text || t.startsWith(Text + QStringLiteral(" (")))
      return true;
  return false;
}

TSchemaTreeNode* FindByText(TSchemaTreePanel* Tree, TSchemaTreeNode* Node, const QString& Text, int Depth = 0) {
  if (Depth > 16)
    return nullptr;
  const int count = Node ? Node->ChildCount() : Tree->TopLevelCount();
  for (int i = 0; i < count; ++i) {
    TSchemaTreeNode* child = Node ? Node->Child(i) : Tree->TopLevelNode(i);
    if (child->Text() == Text || child->Text().startsWith(Text + QStringLiteral(" (")))
      return child;
    if (TSchemaTreeNode* found = FindByText(Tree, child, Text, Depth + 1))
      return found;
  }
  return nullptr;
}

// A database with the table t (three rows) and a table whose name reads like an injection.
QString MakeShop(const QTemporaryDir& Dir) {
  const QString file = Dir.filePath(QStringLiteral("shop.db"));
  TTempDatabase maker;
  maker.Exec(QStringLiteral("create table t(a); insert into t values (1), (2), (3);"
                            "create table \"\"\"x\"\" = 0; DELETE FROM t; --\"(b);"));
  QFile::copy(maker.FileName(), file);
  return file;
}

int RowsOfT(const QString& File) {
  TTempDatabase reader;
  return reader
      .Column(QStringLiteral("attach database '%1' as shop; select count(*) from shop.t")
                  .arg(QString(File).replace(u'\'', QStringLiteral("''"))))
      .value(0)
      .toInt();
}

bool SettingsFileExists(const QString& Root) {
  QDirIterator files(Root, {QStringLiteral("Settings.json")}, QDir::Files, QDirIterator::Subdirectories);
  return files.hasNext();
}

class MainWindowChild : public MainWindowTest {
protected:
  void SetUp() override {
    if (!IsChild())
      GTEST_SKIP() << "runs as a child of MainWindowTest";
    MainWindowTest::SetUp();
  }
  QStringList Arguments() const { return QCoreApplication::arguments(); }
  QString DatabaseArgument() const {
    for (const QString& a : Arguments().mid(1))
      if (!a.startsWith(u'-'))
        return a;
    return QString();
  }
  // Tools, Options: the engine page shows Checked as the one in use (when given); Name is chosen, OK.
  void ChooseEngine(const QString& Name, const QString& Checked = QString()) {
    TDialogAnswers answers;
    answers.Add([&](QWidget* Form) {
      auto* engines = Form->findChild<QWidget*>(QStringLiteral("pnlSQLiteLibrary"));
      ASSERT_NE(engines, nullptr);
      QStringList checked;
      TDroqRadioButton* choice = nullptr;
      for (TDroqRadioButton* radio : engines->findChildren<TDroqRadioButton*>()) {
        if (radio->isChecked())
          checked.append(radio->text());
        if (radio->text().startsWith(Name + u' '))
          choice = radio;
      }
      if (!Checked.isEmpty()) {
        ASSERT_EQ(checked.size(), 1);
        EXPECT_TRUE(checked[0].startsWith(Checked + u' ')) << qPrintable(checked[0]);
      }
      ASSERT_NE(choice, nullptr) << qPrintable(Name);
      QTest::mouseClick(choice, Qt::LeftButton);
      QTest::mouseClick(Form->findChild<QAbstractButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
    });
    TMenuAction* options = GetActionList(Panel->Frame())->FindAction(Cmd::acToolsOptions);
    ASSERT_NE(options, nullptr);
    options->trigger();
    EXPECT_TRUE(answers.Done());
    EXPECT_EQ(answers.Unexpected, 0) << qPrintable(answers.Seen.join(u','));
  }
};

void ExpectChildPasses(const QString& Test, const QStringList& Arguments, const QString& Root,
                       const QProcessEnvironment& Environment = QProcessEnvironment::systemEnvironment(),
                       const QString& Launcher = QString()) {
  QString output;
  const int code = RunChild(QStringLiteral("MainWindowChild.DISABLED_") + Test, Arguments + QStringList{
                                QStringLiteral("--gtest_also_run_disabled_tests")},
                            Root, output, Environment, Launcher);
  EXPECT_EQ(code, 0) << output.toStdString();
}

} // namespace

// ---- Children -------------------------------------------------------------------------------------------

TEST_F(MainWindowChild, DISABLED_OpensTheCommandLineDatabase) {
  const bool noSplash = NoSplashRequested(Arguments());
  StartWindow(Arguments());
  if (noSplash) {
    EXPECT_EQ(SplashForm(), nullptr);
  }
  const QString file = DatabaseArgument();
  const QString alias = QFileInfo(file).completeBaseName();
  ASSERT_TRUE(WaitFor([this] { return TreeShows(Panel->TreeView(), QStringLiteral("t")); }));
  EXPECT_TRUE(TreeShows(Panel->TreeView(), alias));
  EXPECT_TRUE(TreeShows(Panel->TreeView(), cHostileName));
  EXPECT_TRUE(WaitFor([this, alias] { return Panel->DatabaseLabel()->text() == QStringLiteral("Database: ") + alias; }))
      << Panel->DatabaseLabel()->text().toStdString();
  EXPECT_EQ(Panel->FileLabel()->toolTip(), QStringLiteral("File: ") + file);
  EXPECT_EQ(Panel->DriverLabel()->text(),
            QStringLiteral("SQLite library: ") + SQLite3DriverList().SQLite3Driver()->GetDescription());
  // The splash is gone a second after the first show at the latest.
  EXPECT_TRUE(WaitFor([] { return SplashForm() == nullptr; }));
}

#ifdef DROQ_SQLCIPHER_SHIM
// On the system's engine, the key engine beside the program is chosen in the options; the shop and
// the encrypted file open.
TEST_F(MainWindowChild, DISABLED_ChoosesTheKeyEngine) {
  ASSERT_EQ(Arguments().size(), 4) << qPrintable(Arguments().join(u' '));
  // The engine of an earlier run (a first start would take the one beside the program by itself).
  GetBaseSettings()->SetSQLiteLibrary(cSystemSQLiteLibrary);
  {
    // Two files on the command line open neither, and the start says so once the window shows.
    TCollectedReports reports;
    StartWindow(Arguments());
    ASSERT_EQ(reports.Messages.size(), 1) << qPrintable(reports.Messages.join(u'|'));
    EXPECT_TRUE(reports.Messages[0].startsWith(
        QStringLiteral("Only one database file can be opened from the command line; nothing was opened:")))
        << qPrintable(reports.Messages[0]);
    EXPECT_TRUE(reports.Messages[0].endsWith(Arguments().last())) << qPrintable(reports.Messages[0]);
  }
  ChooseEngine(cKeyEngine, cSystemSQLiteLibrary);
  ASSERT_EQ(SQLite3DriverList().SQLite3Driver()->sqlite3drv_filename(), cKeyEngine);
  ASSERT_TRUE(WaitFor([this] { return ViewModel->SupportsEncryption(); }));
  // The key is not kept: the next start cannot open the file without it.
  GetBaseSettings()->SetRememberEncryptionKeys(false);
  ViewModel->DatabaseCommands()->OpenDatabase(DatabaseArgument());
  ViewModel->MetadataList()->OpenDatabase(Arguments().last(), QStringLiteral("secret"), false, cSecretKey);
  ASSERT_EQ(ViewModel->MetadataList()->Count(), 2);
  CloseWindow();
}

// A remembered database had the system's spatial extension loaded (which brings the system's engine
// into the process's global scope): the start reopens it, the options describe every engine, and a
// switch to the engine with keys and back neither crashes nor loses it. That old engine cannot read
// the database's STRICT table: it stays in the session and opens again, with its diagram, on the way
// back.
TEST_F(MainWindowChild, DISABLED_SwitchesEnginesAfterTheSpatialExtension) {
  const QString file = qEnvironmentVariable("DROQ_SPATIAL_DATABASE");
  ASSERT_FALSE(file.isEmpty());
  GetBaseSettings()->SetSQLiteLibrary(cSystemSQLiteLibrary);
  GetBaseSettings()->SetRememberOpenDatabases(true);
  {
    auto item = std::make_unique<TDbCacheItem>();
    item->SetFileName(file);
    item->SetAliasName(QStringLiteral("geo"));
    item->SetLayout(QStringLiteral("the diagram"));
    auto extension = std::make_unique<TSQLiteExtension>();
    extension->SetFileName(cSpatialExtension);
    item->Extensions()->Add(extension.release());
    GetDbCacheSettings()->DbCache()->Add(item.release());
  }
  TCollectedReports reports;
  StartWindow({QStringLiteral("plurn"), QStringLiteral("-ns")});
  // The options view describes the engines, the one with keys too, once the start is over.
  ASSERT_TRUE(WaitFor([this] { return ViewModel->ViewCommands()->SettingsViewBuilds() > 0; }));
  const auto geo = [this] {
    TDLSQLiteMetadata* metadata = ViewModel->MetadataList()->FindAlias(QStringLiteral("geo"));
    return metadata ? metadata->Database() : nullptr;
  };
  ASSERT_NE(geo(), nullptr) << qPrintable(reports.Messages.join(u'|'));
  EXPECT_EQ(geo()->GetRecordCount(QStringLiteral("select spatialite_version()")), 1);
  EXPECT_TRUE(reports.Messages.isEmpty()) << qPrintable(reports.Messages.join(u'|'));

  ChooseEngine(QStringLiteral("libsqlcipher.so.0"), cSystemSQLiteLibrary);
  EXPECT_EQ(SQLite3DriverList().SQLite3Driver()->sqlite3drv_filename(), QStringLiteral("libsqlcipher.so.0"));
  EXPECT_EQ(geo(), nullptr);
  ASSERT_EQ(reports.Messages.size(), 1) << qPrintable(reports.Messages.join(u'|'));
  EXPECT_TRUE(reports.Messages[0].contains(QStringLiteral("It stays in the session"))) << qPrintable(reports.Messages[0]);
  ASSERT_EQ(ViewModel->DatabaseCommands()->NotReopened().size(), 1);

  ChooseEngine(cSystemSQLiteLibrary, QStringLiteral("libsqlcipher.so.0"));
  ASSERT_NE(geo(), nullptr);
  EXPECT_EQ(geo()->GetRecordCount(QStringLiteral("select * from books")), 2);
  EXPECT_EQ(ViewModel->MetadataList()->GetLayout(QStringLiteral("geo")), QStringLiteral("the diagram"));
  EXPECT_TRUE(ViewModel->DatabaseCommands()->NotReopened().isEmpty());
  CloseWindow();
}

// The chosen engine is gone: the window starts on the system's engine, then says which library failed
// and why, and what did not reopen, each in a box shown over the painted window. The options show the
// engine in use.
TEST_F(MainWindowChild, DISABLED_StartsWithoutTheChosenEngine) {
  TProgramReports reports;
  auto answers = std::make_unique<TDialogAnswers>();
  QStringList shown;
  const auto readable = [&shown, this](QWidget* Box) {
    auto* box = qobject_cast<QMessageBox*>(Box);
    ASSERT_NE(box, nullptr);
    shown.append(box->text());
    EXPECT_EQ(SplashForm(), nullptr);
    EXPECT_TRUE(Panel && Panel->Form()->windowHandle() && Panel->Form()->windowHandle()->isExposed());
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->updatesEnabled());
    box->accept();
  };
  answers->Add(readable);
  answers->Add(readable);
  StartWindow(Arguments());
  ASSERT_TRUE(WaitFor([&] { return answers->Done(); })) << qPrintable(shown.join(u'|'));
  EXPECT_EQ(answers->Unexpected, 0);
  answers.reset();
  ASSERT_EQ(shown.size(), 2);
  EXPECT_TRUE(shown[0].startsWith(QStringLiteral("The SQLite library \"%1\" could not be loaded.").arg(cKeyEngine)))
      << qPrintable(shown[0]);
  EXPECT_TRUE(shown[0].contains(cKeyEngine + QStringLiteral(": cannot open shared object file"))) << qPrintable(shown[0]);
  EXPECT_TRUE(shown[0].endsWith(QStringLiteral("\"libsqlite3.so.0\" is used instead."))) << qPrintable(shown[0]);
  EXPECT_TRUE(shown[1].contains(QStringLiteral("not a database"))) << qPrintable(shown[1]);

  // The shop reopened on the system's engine, which the status bar and the setting name.
  TSQLite3Driver* driver = SQLite3DriverList().SQLite3Driver();
  ASSERT_TRUE(driver->DriverLoaded());
  EXPECT_EQ(driver->sqlite3drv_filename(), cSystemSQLiteLibrary);
  EXPECT_EQ(GetBaseSettings()->SQLiteLibrary(), cSystemSQLiteLibrary);
  EXPECT_EQ(Panel->DriverLabel()->text(), QStringLiteral("SQLite library: ") + driver->GetDescription());
  EXPECT_FALSE(ViewModel->SupportsEncryption());
  ASSERT_TRUE(WaitFor([this] { return TreeShows(Panel->TreeView(), QStringLiteral("shop")); }));

  // The options show the engine in use; OK keeps it.
  ChooseEngine(cSystemSQLiteLibrary, cSystemSQLiteLibrary);
  EXPECT_EQ(driver->sqlite3drv_filename(), cSystemSQLiteLibrary);
  CloseWindow();
}
#endif

TEST_F(MainWindowChild, DISABLED_StoresItsLayout) {
  // A table with details has nodes below it to expand.
  GetAppUISettings()->SetShowObjectDetails(true);
  StartWindow(Arguments());
  ASSERT_TRUE(WaitFor([this] { return FindByText(Panel->TreeView(), nullptr, QStringLiteral("t")) != nullptr; }));
  TSchemaTreeNode* table = FindByText(Panel->TreeView(), nullptr, QStringLiteral("t"));
  Panel->TreeView()->SetExpanded(table, true);
  ASSERT_TRUE(Panel->TreeView()->IsExpanded(table));
  Panel->TreeView()->SetCurrentNode(table);
  SetAlignSize(Panel->TreeView(), 333);
  Panel->TreeView()->resize(333, Panel->TreeView()->height());
  Panel->PageControl()->setCurrentIndex(2);
  Panel->Frame()->findChild<QToolBar*>(QStringLiteral("bar_miHelp"))->hide();
  CloseWindow();
  EXPECT_TRUE(ViewModel.isNull());
}

TEST_F(MainWindowChild, DISABLED_RestoresItsLayout) {
  StartWindow(Arguments());
  ASSERT_TRUE(WaitFor([this] { return FindByText(Panel->TreeView(), nullptr, QStringLiteral("t")) != nullptr; }));
  EXPECT_EQ(AlignSize(Panel->TreeView()), 333);
  EXPECT_EQ(Panel->PageControl()->currentIndex(), 2);
  EXPECT_TRUE(Panel->Frame()->findChild<QToolBar*>(QStringLiteral("bar_miHelp"))->isHidden());
  EXPECT_FALSE(Panel->Frame()->findChild<QToolBar*>(QStringLiteral("bar_miFile"))->isHidden());
  // The command-line database opens after the layout is applied (the databases of the last run come
  // before it); applied again, the stored nodes come back.
  TSchemaTreeNode* table = FindByText(Panel->TreeView(), nullptr, QStringLiteral("t"));
  ASSERT_NE(table, nullptr);
  EXPECT_TRUE(GetAppUISettings()->ExpandedNodes().contains(Panel->TreeView()->NodePath(table), Qt::CaseInsensitive));
  Panel->TreeView()->SetExpanded(table, false);
  Panel->LoadLayout();
  table = FindByText(Panel->TreeView(), nullptr, QStringLiteral("t"));
  EXPECT_TRUE(Panel->TreeView()->IsExpanded(table));
  EXPECT_EQ(Panel->TreeView()->CurrentNode(), table);
}

TEST_F(MainWindowChild, DISABLED_Screenshot) {
  StartWindow(Arguments());
  Panel->Form()->resize(1024, 700);
  ASSERT_TRUE(WaitFor([this] { return TreeShows(Panel->TreeView(), QStringLiteral("t")); }));
  ASSERT_TRUE(WaitFor([] { return SplashForm() == nullptr; }));
  WaitFor([] { return false; }, 300);

  auto* menu = Panel->Form()->findChild<QMenuBar*>(QStringLiteral("bar_MainMenu"));
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->isVisible());
  auto* file = Panel->Frame()->findChild<QToolBar*>(QStringLiteral("bar_miFile"));
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->isVisible());
  for (QAction* action : file->actions())
    EXPECT_FALSE(action->icon().isNull());
  EXPECT_TRUE(Panel->TreeView()->isVisible());
  EXPECT_TRUE(TreeShows(Panel->TreeView(), cHostileName));
  EXPECT_EQ(Panel->PageControl()->count(), 5);
  EXPECT_TRUE(Panel->PageControl()->isVisible());
  EXPECT_TRUE(Panel->StatusBar()->isVisible());

  const QImage picture = Panel->Form()->grab().toImage();
  ASSERT_FALSE(picture.isNull());
  EXPECT_TRUE(picture.save(qEnvironmentVariable("DROQ_SCREENSHOT_FILE")));
  QSet<QRgb> colours;
  for (int y = 0; y < picture.height(); y += 7)
    for (int x = 0; x < picture.width(); x += 7)
      colours.insert(picture.pixel(x, y));
  EXPECT_GT(colours.size(), 10);
}

TEST_F(MainWindowChild, DISABLED_StartsCentred) {
  StartWindow(Arguments());
  QWidget* form = Panel->Form();
  const QRect area = form->screen()->availableGeometry();
  ASSERT_TRUE(WaitFor([&] { return (form->frameGeometry().center() - area.center()).manhattanLength() <= 2; }))
      << form->frameGeometry().x() << "," << form->frameGeometry().y() << " on " << area.width() << "x"
      << area.height();
  EXPECT_TRUE(area.contains(form->frameGeometry()));
  EXPECT_GE(form->width(), area.width() / 2);
  EXPECT_GE(form->height(), area.height() / 2);
}

// Where the window's frame is put, and the size of its inside, by the user before closing.
const QRect cMovedTo(37, 41, 660, 640);

TEST_F(MainWindowChild, DISABLED_IsMovedAndClosed) {
  StartWindow(Arguments());
  QWidget* form = Panel->Form();
  form->move(cMovedTo.topLeft());
  form->resize(cMovedTo.size());
  ASSERT_TRUE(WaitFor([&] { return form->frameGeometry().topLeft() == cMovedTo.topLeft(); }));
  CloseWindow();
  EXPECT_TRUE(ViewModel.isNull());
}

TEST_F(MainWindowChild, DISABLED_ComesBackWhereItWasClosed) {
  StartWindow(Arguments());
  QWidget* form = Panel->Form();
  EXPECT_TRUE(WaitFor([&] { return form->frameGeometry().topLeft() == cMovedTo.topLeft(); }))
      << form->frameGeometry().x() << "," << form->frameGeometry().y();
  EXPECT_EQ(form->size(), cMovedTo.size());
  EXPECT_FALSE(form->isMaximized());
  CloseWindow();
}

TEST_F(MainWindowChild, DISABLED_CrashesWithAReport) {
  InstallCrashReports();
  if (Arguments().contains(QStringLiteral("terminate")))
    std::terminate();
  raise(SIGSEGV);
}

// ---- The starts ----------------------------------------------------------------------------------------------

TEST_F(MainWindowTest, OneArgumentOpensItsDatabaseAndAHostileTableNameStaysAName) {
  QTemporaryDir dir;
  const QString file = MakeShop(dir);
  ExpectChildPasses(QStringLiteral("OpensTheCommandLineDatabase"), {file}, dir.filePath(QStringLiteral("run1")));
  ExpectChildPasses(QStringLiteral("OpensTheCommandLineDatabase"), {QStringLiteral("-NS"), file},
                    dir.filePath(QStringLiteral("run2")));
  EXPECT_EQ(RowsOfT(file), 3);
}

TEST_F(MainWindowTest, TheFirstStartIsCentredAndEveryLaterStartComesBackWhereTheWindowWasClosed) {
  QTemporaryDir dir;
  const QString root = dir.filePath(QStringLiteral("run"));
  ExpectChildPasses(QStringLiteral("StartsCentred"), {QStringLiteral("-ns")}, root);
  ExpectChildPasses(QStringLiteral("IsMovedAndClosed"), {QStringLiteral("-ns")}, root);
  // Start after start, the window does not move.
  for (int run = 0; run < 3; ++run)
    ExpectChildPasses(QStringLiteral("ComesBackWhereItWasClosed"), {QStringLiteral("-ns")}, root);
}

#ifdef DROQ_SQLCIPHER_SHIM
TEST_F(MainWindowTest, AChosenEngineThatIsGoneGivesWayToTheSystemsAndTheStartUpErrorsShowOverThePaintedWindow) {
  QTemporaryDir dir;
  const QString shop = MakeShop(dir);
  const QString secret = dir.filePath(QStringLiteral("secret.db"));
  {
    TDLSQLiteDatabase maker;
    maker.SetSQLite3Driver(KeyEngine());
    maker.SetFileName(secret);
    maker.CreateDatabase(0, 1024, QStringLiteral("UTF-8"), cSecretKey);
    maker.Execute(QStringLiteral("create table s(a); insert into s values (1);"));
  }
  const QString root = dir.filePath(QStringLiteral("data"));
  const QString keyEngine = QDir(root).filePath(QStringLiteral("bin/")) + cKeyEngine;
  ASSERT_TRUE(QDir().mkpath(QFileInfo(keyEngine).path()));
  ASSERT_TRUE(QFile::copy(QStringLiteral(DROQ_SQLCIPHER_SHIM), keyEngine));
  ExpectChildPasses(QStringLiteral("ChoosesTheKeyEngine"), {QStringLiteral("-ns"), shop, secret}, root);
  ASSERT_TRUE(QFile::remove(keyEngine));
  // With the splash this time: it must not hide the boxes.
  ExpectChildPasses(QStringLiteral("StartsWithoutTheChosenEngine"), {}, root);
  // Back beside the program, the key engine can be chosen again.
  ASSERT_TRUE(QFile::copy(QStringLiteral(DROQ_SQLCIPHER_SHIM), keyEngine));
  ExpectChildPasses(QStringLiteral("ChoosesTheKeyEngine"), {QStringLiteral("-ns"), shop, secret}, root);
  EXPECT_EQ(RowsOfT(shop), 3);
}
#endif

TEST_F(MainWindowTest, LayoutSurvivesARestart) {
  QTemporaryDir dir;
  const QString file = MakeShop(dir);
  const QString root = dir.filePath(QStringLiteral("data"));
  ExpectChildPasses(QStringLiteral("StoresItsLayout"), {QStringLiteral("-ns"), file}, root);
  EXPECT_TRUE(SettingsFileExists(root));
  ExpectChildPasses(QStringLiteral("RestoresItsLayout"), {QStringLiteral("-ns"), file}, root);
}

TEST_F(MainWindowTest, ScreenshotUnderXvfb) {
  const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
  if (xvfb.isEmpty())
    GTEST_SKIP() << "xvfb-run is not installed";
  QTemporaryDir dir;
  const QString file = MakeShop(dir);
  const QString picture = ScreenshotFileName(QStringLiteral("main-window.png"));
  QFile::remove(picture);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  environment.insert(QStringLiteral("DROQ_SCREENSHOT_FILE"), picture);
  ExpectChildPasses(QStringLiteral("Screenshot"), {QStringLiteral("-ns"), file}, dir.filePath(QStringLiteral("data")),
                    environment, xvfb);
  EXPECT_TRUE(QFile::exists(picture));
}

TEST_F(MainWindowTest, TheSpatialExtensionInARememberedDatabaseNeitherCrashesEngineSwitchesNorLosesIt) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address checker refuses engines that bind their own routines first";
#endif
  if (!QFileInfo::exists(cSpatialExtension) || !QFileInfo::exists(QStringLiteral("/usr/lib/x86_64-linux-gnu/libsqlcipher.so.0")))
    GTEST_SKIP() << "the system's spatial extension or its engine with keys is not installed";
  QTemporaryDir dir;
  TTempDatabase maker;
  maker.Exec(QStringLiteral("create table books(id integer primary key, title text) strict;"
                            "insert into books(title) values ('a'), ('b');"));
  const QString file = dir.filePath(QStringLiteral("geo.db"));
  ASSERT_TRUE(QFile::copy(maker.FileName(), file));
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("DROQ_SPATIAL_DATABASE"), file);
  ExpectChildPasses(QStringLiteral("SwitchesEnginesAfterTheSpatialExtension"), {}, dir.filePath(QStringLiteral("data")),
                    environment);
}

TEST_F(MainWindowTest, TerminateAndFatalSignalsWriteACrashReport) {
  const struct {
    const char* Argument;
    const char* Reason;
  } cases[] = {{"segv", "SIGSEGV"}, {"terminate", "terminate"}};
  for (const auto& c : cases) {
    QTemporaryDir dir;
    QString output;
    const int code = RunChild(QStringLiteral("MainWindowChild.DISABLED_CrashesWithAReport"),
                              {QLatin1String(c.Argument), QStringLiteral("--gtest_also_run_disabled_tests")},
                              dir.path(), output);
    EXPECT_NE(code, 0);
    QDirIterator reports(dir.path(), {QStringLiteral("CrashReport.txt")}, QDir::Files, QDirIterator::Subdirectories);
    ASSERT_TRUE(reports.hasNext()) << c.Argument;
    QFile report(reports.next());
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QString text = QString::fromLocal8Bit(report.readAll());
    EXPECT_TRUE(text.contains(QLatin1String(c.Reason))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Backtrace:"))) << text.toStdString();
  }
}

// ---- In this process ------------------------------------------------------------------------------------------

TEST_F(MainWindowTest, ClosingStoresTheLayoutFreesTheViewModelAndDropsPendingCalls) {
  StartWindow({QStringLiteral("plurn"), QStringLiteral("-ns")});
  GetKeyValueSettings()->SetValues(QStringLiteral("SelectedTab"), QString());
  Panel->PageControl()->setCurrentIndex(1);
  CloseWindow();
  EXPECT_TRUE(ViewModel.isNull());
  EXPECT_EQ(GetKeyValueSettings()->GetValues(QStringLiteral("SelectedTab")), QStringLiteral("1"));

  // A deferred header change that has not run when the panel goes is dropped.
  Panel->SetItemLabelCaption(QStringLiteral("Table: late"));
  delete Panel->Form();
  EXPECT_TRUE(Panel.isNull());
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
}

// The title bar and the about window tell the one version of the build.
TEST_F(MainWindowTest, TheTitleAndTheAboutWindowTellTheBuildsVersion) {
  StartWindow({QStringLiteral("plurn"), QStringLiteral("-ns")});
  const QString build = QStringLiteral(DROQ_VERSION_TEXT);
  const QString number = build.section(u'.', 0, 1);
  EXPECT_EQ(Panel->Form()->windowTitle(), QStringLiteral("Quenlor Plurn ") + number + QStringLiteral(" (x64)"));
  EXPECT_EQ(TQuenlorHelpAboutViewModel().Version(), QStringLiteral("Version: ") + build + QStringLiteral(" (x64)"));
  EXPECT_EQ(MainWindowTitle(QStringLiteral("5.5.35.646")), QStringLiteral("Quenlor Plurn 5.5 (x64)"));
}

// Each item of the View menu shows the picture its command names.
TEST_F(MainWindowTest, TheViewMenuShowsEachCommandsPicture) {
  StartWindow({QStringLiteral("plurn"), QStringLiteral("-ns")});
  auto* view = Panel->Form()->findChild<QMenu*>(QStringLiteral("bar_MainMenu_miView"));
  ASSERT_NE(view, nullptr);
  const auto near = [](QImage a, QImage b) {
    a = a.convertToFormat(QImage::Format_ARGB32);
    b = b.convertToFormat(QImage::Format_ARGB32);
    if (a.size() != b.size())
      return false;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x) {
        const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
        if (std::abs(qAlpha(p) - qAlpha(q)) > 2 ||
            (qAlpha(p) > 32 && (std::abs(qRed(p) - qRed(q)) > 8 || std::abs(qGreen(p) - qGreen(q)) > 8 ||
                                std::abs(qBlue(p) - qBlue(q)) > 8)))
          return false;
      }
    return true;
  };
  QHash<QString, QImage> shown;
  for (QAction* action : view->actions()) {
    auto* item = qobject_cast<TBarItem*>(action);
    if (!item || !item->Action())
      continue;
    const QString picture = ViewModel->Actions()->GetItemByName(item->Action()->objectName())->ImageName();
    ASSERT_FALSE(picture.isEmpty()) << qPrintable(item->objectName());
    const QImage expected(FindGlyphResource(picture + QStringLiteral("_16")));
    ASSERT_FALSE(expected.isNull()) << qPrintable(picture);
    const QImage image = item->icon().pixmap(expected.size()).toImage();
    EXPECT_TRUE(near(image, expected)) << qPrintable(item->objectName()) << " " << qPrintable(picture);
    shown.insert(picture, image);
  }
  ASSERT_TRUE(shown.contains(QStringLiteral("pngTree")) && shown.contains(QStringLiteral("pngTab")));
  EXPECT_FALSE(near(shown.value(QStringLiteral("pngTree")), shown.value(QStringLiteral("pngTab"))));
}
