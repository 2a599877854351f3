#pragma once
// Start-up and shut-down of the program: the modules in their fixed order (stopped in the reverse
// order whatever ends the program), the application object that hands exceptions escaping an event
// handler to HandleException, the crash reports written for a terminate or a fatal signal, and the
// run of the main window.

#include <QApplication>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// The application: an exception that escapes an event handler is reported (HandleException) and the
// event counts as not handled; the program goes on.
class TDroqApplication : public QApplication {
public:
  TDroqApplication(int& argc, char** argv);
  bool notify(QObject* Receiver, QEvent* Event) override;
};

// The modules of the program, started in order by Start and stopped in the reverse order when the
// object goes.
class TProgramModules {
public:
  TProgramModules() = default;
  ~TProgramModules();
  TProgramModules(const TProgramModules&) = delete;
  TProgramModules& operator=(const TProgramModules&) = delete;

  // Starts every module of the program; an exception leaves the ones started so far to the destructor.
  void Start();

private:
  void Add(const std::function<void()>& Start, std::function<void()> Stop);
  std::vector<std::function<void()>> FStops;
};

// Shows a reported exception in a message dialog and writes it to the diagnostic log.
void InstallExceptionHandler();
// A terminate or a fatal signal writes "CrashReport.txt" in the user data folder (the reason and a
// backtrace), then the program ends as it would have.
void InstallCrashReports();
// The path the crash reports go to.
QString CrashReportFileName();

class TViewModel;

// The program block after the modules, up to the event loop: language, splash, the main view model
// with its window, shown. The view model frees itself when its window closes; the caller frees it when
// it is still there at the end.
TViewModel* StartMainWindow(const QStringList& Arguments);
// StartMainWindow, then the event loop. Answers the loop's exit code.
int RunMainWindow(const QStringList& Arguments);
