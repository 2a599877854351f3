/*
 * Runs the real program inside a test process and drives it through its widgets as a user would.
 * StartProgramModules sets up the data folder, the service scope and the modules once; later calls
 * do nothing until EndProgramModules takes them down. On top of that StartWindow makes the view
 * model and its panel, and the click and command helpers work on these two guarded pointers,
 * mostly waiting for the result because the program answers through the event loop. TearDown
 * removes the window but leaves the modules running for the suite's next test. RunChild instead
 * starts this test program again and passes it a data folder through the environment.
 */
#include "MainWindowFixtures.h"

#include "AppFolders.h"
#include "DataView.h"
#include "DatabaseCommands.h"
#include "Folders.h"
#include "MenuActions.h"
#include "MetadataList.h"
#include "SQLiteDBGrid.h"
#include "SchemaTreeView.h"
#include "ServiceScope.h"
#include "SQLView.h"
#include "Splash.h"
#include "SysUtils.h"
#include "System.Services.h"
#include "TestSupport.h"
#include "UI.Application.h"
#include "ViewCommands.h"
#include "ViewForm.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QMainWindow>
#include <QProcess>
#include <QTabBar>
#include <QTest>
#include <optional>

namespace {

// The factories the program's modules register go with them, so a session suite after a window suite
// starts its own.
std::optional<TServiceScope> GProgramScope;
// Doubles as the flag for running modules: both the start and the end function test it first, so
// calling either twice is harmless.
std::unique_ptr<TProgramModules> GModules;
// Set only when no parent chose a folder; a child's folder belongs to its parent and is not
// removed here.
std::unique_ptr<QTemporaryDir> GRoot;

class TModulesEnvironment : public ::testing::Environment {
public:
  void TearDown() override { EndProgramModules(); }
};

// Googletest takes ownership of the environment. Its TearDown runs after the last test and ends
// modules that a suite left running.
[[maybe_unused]] const auto* const GEnvironment = ::testing::AddGlobalTestEnvironment(new TModulesEnvironment);

} // namespace

QString ChildRoot() { return qEnvironmentVariable("DROQ_MAIN_WINDOW_ROOT"); }
bool IsChild() { return !ChildRoot().isEmpty(); }

void StartProgramModules() {
  if (GModules)
    return;
  QString root = ChildRoot();
  if (root.isEmpty()) {
    GRoot = std::make_unique<QTemporaryDir>();
    root = GRoot->path();
  }
  QDir dir(root);
  for (const char* sub : {"user", "common", "bin"})
    dir.mkpath(QLatin1String(sub));
  // The folders are redirected before any module starts, so the modules find the test's folders
  // and not the user's.
  SetSpecialFolderOverride(dir.filePath(QStringLiteral("user")), dir.filePath(QStringLiteral("common")));
  SetApplicationExeName(dir.filePath(QStringLiteral("bin/plurn")));
  SetPortableMode(false);
  GProgramScope.emplace();
  // Assigned before Start, so that after a failed start EndProgramModules sees the modules and
  // cleans up instead of returning early.
  GModules = std::make_unique<TProgramModules>();
  try {
    GModules->Start();
  } catch (...) {
    // Stops what started, so that the next suite starts them all again.
    EndProgramModules();
    throw;
  }
  FailOnReports();
}

TCollectedReports::TCollectedReports() {
  // The handler keeps a pointer to this object, so the object must stay where it is; its
  // destructor installs another handler before Messages goes.
  SetExceptionHandler([this](std::exception_ptr Error) { Messages.append(ExceptionMessage(Error)); });
}

void EndProgramModules() {
  if (!GModules)
    return;
  // The modules go before the scope that holds their factories, and the temporary folder after
  // both, when nothing started here still uses it.
  GModules.reset();
  GProgramScope.reset();
  GRoot.reset();
  SetSpecialFolderOverride(QString(), QString());
  SetApplicationExeName(QString());
  SetExceptionHandler(nullptr);
}

void FailOnReports() {
  SetExceptionHandler([](std::exception_ptr Error) {
    try {
      // An exception_ptr shows its type only when it is thrown again. Exception is caught first,
      // so that its own Message() is reported.
      std::rethrow_exception(Error);
    } catch (const Exception& e) {
      ADD_FAILURE() << "reported: " << e.Message().toStdString();
    } catch (const std::exception& e) {
      ADD_FAILURE() << "reported: " << e.what();
    } catch (...) {
      ADD_FAILURE() << "reported: unknown exception";
    }
  });
}

int RunChild(const QString& Test, const QStringList& Arguments, const QString& Root, QString& Output,
             const QProcessEnvironment& Environment, const QString& Launcher,
             const QStringList& LauncherArguments) {
  QProcess child;
  child.setProcessChannelMode(QProcess::MergedChannels);
  QProcessEnvironment environment = Environment;
  environment.insert(QStringLiteral("DROQ_MAIN_WINDOW_ROOT"), Root);
  child.setProcessEnvironment(environment);
  QStringList arguments{QStringLiteral("--gtest_filter=") + Test};
  arguments += Arguments;
  if (Launcher.isEmpty()) {
    child.start(QCoreApplication::applicationFilePath(), arguments);
  } else {
    arguments.prepend(QCoreApplication::applicationFilePath());
    child.start(Launcher, QStringList{QStringLiteral("-a")} + LauncherArguments + arguments);
  }
  // After two minutes the child is killed and waited for, so that its output so far can still be
  // read below.
  if (!child.waitForFinished(120000)) {
    child.kill();
    child.waitForFinished();
  }
  Output = QString::fromLocal8Bit(child.readAll());
  // The exit code alone is not enough: a filter that matches no test runs nothing and still exits
  // with 0, which becomes -1 here. Other codes are passed on.
  if (!Output.contains(QStringLiteral("[  PASSED  ] 1 test")))
    return child.exitCode() == 0 ? -1 : child.exitCode();
  // A child can pass its test and then crash while shutting down; that gives -2.
  return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -2;
}

void MainWindowTest::SetUp() { StartProgramModules(); }

void MainWindowTest::TearDown() {
  if (ViewModel)
    CloseWindow();
  // CloseWindow may run out of time, so a view model still there is deleted. It has to be gone
  // before the next call, which frees the forms only when the pointer is null.
  delete ViewModel.data();
  FreeClosedWindowForms();
  CloseSplash(QStringLiteral("MainWindowTest"));
  QCoreApplication::processEvents();
}

void MainWindowTest::FreeClosedWindowForms() {
  // The program frees its forms only when it ends, and shows one main window a run: a closed window
  // is only hidden. Left behind, it would stay the application's main form, and the next window would
  // never count as the active one (a data tab then refreshes for nobody).
  if (!ViewModel)
    FreeApplicationForms();
}

void MainWindowTest::StartWindow(const QStringList& Arguments) {
  // A restart within the test begins as a new run of the program does.
  FreeClosedWindowForms();
  ViewModel = qobject_cast<TQuenlorMainViewModel*>(StartMainWindow(Arguments));
  ASSERT_TRUE(ViewModel);
  Panel = TQuenlorMainViewPanel::Current();
  ASSERT_TRUE(Panel);
  // As in the program, the main window is the first form: a form an earlier test left behind is not.
  ASSERT_EQ(ApplicationMainForm(), Panel->Form()) << "a form of an earlier test is still there";
  ASSERT_TRUE(WaitFor([this] { return Panel->Form()->isVisible(); }));
  // The window is on the screen and has told what failed while it was being shown.
  ASSERT_TRUE(WaitFor([this] { return !Panel->StartupReportsHeld(); }));
  QCoreApplication::processEvents();
}

// Looks through every visible tab bar under the form, nested ones too, and ignores ampersands in
// the captions. When several tabs match, the last one found is clicked.
void MainWindowTest::ClickMainTab(const QString& Caption) {
  ASSERT_TRUE(Panel);
  QTabBar* bar = nullptr;
  int tab = -1;
  for (QTabBar* candidate : Panel->Form()->findChildren<QTabBar*>())
    for (int i = 0; i < candidate->count(); ++i)
      if (candidate->isVisible() && candidate->tabText(i).remove(u'&') == Caption) {
        bar = candidate;
        tab = i;
      }
  ASSERT_NE(bar, nullptr) << Caption.toStdString();
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(tab).center());
}

TButtonPresser::TButtonPresser(QAbstractButton* Button, std::function<bool()> Ready) {
  FTimer.setInterval(50);
  QObject::connect(&FTimer, &QTimer::timeout, [this, Button, Ready] {
    if (Pressed || !Button->isEnabled() || (Ready && !Ready()))
      return;
    // Set before the click, because the click may run an event loop in which this timer fires
    // again. Once it is set, the condition above no longer touches Button, which may then be
    // deleted.
    Pressed = true;
    QTest::mouseClick(Button, Qt::LeftButton);
  });
  FTimer.start();
}

void MainWindowTest::SelectTableInTree(const QString& Table) {
  ASSERT_TRUE(ViewModel && Panel);
  TDLSQLiteMetadata* metadata = ViewModel->MetadataList()->CurrentMetadata();
  ASSERT_NE(metadata, nullptr);
  // A table, else a view or another object of that name.
  TBaseTableInfo* table = nullptr;
  TMetadataBaseItem* item = nullptr;
  if (metadata->FindTable(Table, table))
    item = table;
  else
    ASSERT_TRUE(metadata->FindObject(Table, item)) << qPrintable(Table);
  TSchemaTreePanel* tree = Panel->TreeView();
  TSchemaTreeNode* node = nullptr;
  // The tree may fill after the metadata is there, so the node is waited for.
  ASSERT_TRUE(WaitFor([&] { return (node = tree->FindNode(item)) != nullptr; }));
  // A node under a collapsed parent has no visible rectangle to click, so its whole chain of
  // parents is opened first.
  for (TSchemaTreeNode* parent = node->Parent(); parent; parent = parent->Parent())
    tree->SetExpanded(parent, true);
  TSchemaTreeList* list = tree->TreeView();
  list->scrollTo(tree->IndexOf(node));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(tree->IndexOf(node)).center());
  ASSERT_TRUE(WaitFor([&] { return ViewModel->MetadataList()->CurrentItem() == item; }));
}

void MainWindowTest::ShowDataTab(TQuenlorDataView*& View) {
  ClickMainTab(QStringLiteral("Data"));
  View = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    for (TQuenlorDataView* view : Panel->Form()->findChildren<TQuenlorDataView*>())
      if (view->isVisible())
        View = view;
    return View != nullptr;
  }));
  // Columns alone are not enough: the data set must be open too.
  const auto shown = [&] { return View->Grid()->View()->ColumnCount() > 0 && View->Grid()->DataSet()->Active(); };
  if (!WaitFor(shown, 2000)) {
    QTest::mouseClick(View->RefreshButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitFor(shown));
  }
}

TMenuAction* MainWindowTest::WindowAction(TCommandId Id) const { return GetActionList(Panel->Frame())->FindAction(Id); }

void MainWindowTest::Command(TCommandId Id) {
  TMenuAction* action = WindowAction(Id);
  ASSERT_NE(action, nullptr) << Id;
  // Brings the enabled states up to date first, since trigger does nothing on a disabled action.
  ViewModel->EnableActions();
  ASSERT_TRUE(action->isEnabled()) << Id;
  action->trigger();
  QCoreApplication::processEvents();
}

QModelIndex MainWindowTest::TreeNode(const QString& Text) {
  TSchemaTreeList* tree = Panel->TreeView()->TreeView();
  // Searches level by level from the invisible root, so the match nearest the root wins. Nodes
  // visited on the way stay expanded.
  QList<QModelIndex> pending{QModelIndex()};
  while (!pending.isEmpty()) {
    const QModelIndex parent = pending.takeFirst();
    // Expanded before its rows are counted, so children that are added on expansion are found as
    // well.
    if (parent.isValid())
      tree->expand(parent);
    for (int row = 0; row < tree->model()->rowCount(parent); ++row) {
      const QModelIndex index = tree->model()->index(row, 0, parent);
      const QString text = index.data().toString();
      // "Tables" finds "Tables" and "Tables (3)", but not "Tables2".
      if (text == Text || text.startsWith(Text + QStringLiteral(" (")))
        return index;
      pending.append(index);
    }
  }
  return QModelIndex();
}

void MainWindowTest::ClickTreeNode(const QString& Text) {
  TSchemaTreeList* tree = Panel->TreeView()->TreeView();
  const QModelIndex index = TreeNode(Text);
  ASSERT_TRUE(index.isValid()) << qPrintable(Text);
  tree->scrollTo(index);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualRect(index).center());
  QCoreApplication::processEvents();
}

void MainWindowTest::CloseWindow() {
  if (Panel)
    Panel->Form()->close();
  // The result is not checked: after 2 seconds the view model may still exist, and callers that
  // need it gone delete it themselves.
  WaitFor([this] { return ViewModel.isNull(); }, 2000);
  QCoreApplication::processEvents();
}

QWidget* MainWindowTest::MainForm() const { return Panel->Form(); }

TQuenlorSQLView* MainWindowTest::OpenSQLTab(const QString& File) {
  StartWindow({QStringLiteral("plurn"), QStringLiteral("-ns")});
  // A failed assertion in StartWindow returns only to here, so the pointer is tested before it is
  // used.
  if (!ViewModel)
    return nullptr;
  ViewModel->DatabaseCommands()->OpenDatabase(File);
  ViewModel->ViewCommands()->acViewSQLTabExecute(nullptr);
  return VisibleView<TQuenlorSQLView>();
}
