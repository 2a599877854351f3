#pragma once
// The real start-up of the program inside a test: the modules of main(), a private data folder, the
// main view model with its window. Tests that need a fresh process (the command line, the engine
// library, a restart) run a child: this test program again, filtered to one test, with the arguments
// and the data folder the parent chooses.

#include "CommandIds.h"
#include "MainView.h"
#include "MainViewModel.h"
#include "Startup.h"

#include <QModelIndex>
#include <QPointer>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

class QAbstractButton;
class TMenuAction;
class TQuenlorDataView;
class TQuenlorSQLView;

// Clicks Button once, as a user would, as soon as it can be pressed and Ready (when given) says the
// run got far enough; it polls, because the run that enables the button holds the event loop busy.
class TButtonPresser {
public:
  explicit TButtonPresser(QAbstractButton* Button, std::function<bool()> Ready = {});
  bool Pressed = false;

private:
  QTimer FTimer;
};

// The data folder of a child: set by the parent in DROQ_MAIN_WINDOW_ROOT.
QString ChildRoot();
bool IsChild();

// Starts the program's modules, in the data folder of ChildRoot() or a temporary one, unless they run.
void StartProgramModules();
// Stops them (a suite's end), so the next suite finds the services as the program found them.
void EndProgramModules();
// The tests' exception handler: a reported exception is a test failure (the program would show it in
// a modal box, which nobody closes in a test).
void FailOnReports();

// While it lives, the application's exception handler collects the messages of what is reported;
// then each report fails the test again.
class TCollectedReports {
public:
  TCollectedReports();
  ~TCollectedReports() { FailOnReports(); }
  QStringList Messages;
};

// While it lives, the program's own exception handler shows each report in a message box; then each
// report fails the test again.
class TProgramReports {
public:
  TProgramReports() { InstallExceptionHandler(); }
  ~TProgramReports() { FailOnReports(); }
};

// A child run: this program with --gtest_filter=Test, Arguments after it (they stay in the
// application's arguments), Root as its data folder. Answers the exit code; Output gets what it wrote.
// A Launcher (xvfb-run) starts it with "-a", then LauncherArguments, then the program.
int RunChild(const QString& Test, const QStringList& Arguments, const QString& Root, QString& Output,
             const QProcessEnvironment& Environment = QProcessEnvironment::systemEnvironment(),
             const QString& Launcher = QString(), const QStringList& LauncherArguments = {});

class MainWindowTest : public ::testing::Test {
protected:
  static void TearDownTestSuite() { EndProgramModules(); }
  void SetUp() override;
  void TearDown() override;

  // Makes the main view model and its window, shown, after the first show and what it reported.
  void StartWindow(const QStringList& Arguments = {});
  // Closes the window as the user does and lets the closing run.
  void CloseWindow();
  // Once the window's view model is gone, frees the forms it left, as the program's end does.
  void FreeClosedWindowForms();
  // Clicks the main window's tab of that caption ("Data", "DDL") in its visible tab bar.
  void ClickMainTab(const QString& Caption);
  // Clicks the table's node in the current database's schema tree and waits until it is the current item.
  void SelectTableInTree(const QString& Table);
  // Clicks the Data tab and waits for its grid to show the current table. Without a window manager the
  // window may never be the active one, and the tab then opens its table only at the user's Refresh.
  void ShowDataTab(TQuenlorDataView*& View);
  // The window's own action of a command, as its menus and toolbars hold it; null when there is none.
  TMenuAction* WindowAction(TCommandId Id) const;
  // Runs a command of the window's menus as its menu item does; it must be there and enabled.
  void Command(TCommandId Id);
  // The schema tree's node that shows Text (or "Text (...)"), its parents expanded; an invalid index
  // when there is none.
  QModelIndex TreeNode(const QString& Text);
  // Clicks that node as the user does.
  void ClickTreeNode(const QString& Text);
  // Starts the window without a session, opens File and shows the SQL tab; its view, null when none shows.
  TQuenlorSQLView* OpenSQLTab(const QString& File);
  // The window's form, for finding its views.
  QWidget* MainForm() const;
  // Waits for the window's visible view of that kind (the one last found); null when none shows.
  template <class TView> TView* VisibleView() const {
    TView* view = nullptr;
    WaitFor([&] {
      for (TView* v : MainForm()->findChildren<TView*>())
        if (v->isVisible())
          view = v;
      return view != nullptr;
    });
    return view;
  }

  QPointer<TQuenlorMainViewModel> ViewModel;
  QPointer<TQuenlorMainViewPanel> Panel;
};

inline void PrintTo(const QString& value, std::ostream* os) { *os << '"' << value.toStdString() << '"'; }
