/*
 * Carries the program from its first module to its last clean-up. TProgramModules starts the
 * modules in a fixed order and stops them in reverse; the main window is built and the event loop
 * run by RunMainWindow. Exceptions from event handlers and background threads go through
 * HandleException to one handler that logs and shows them. Fatal signals and uncaught exceptions
 * take another path, which appends a report to a file whose path was prepared beforehand.
 */
#include "Startup.h"
#include "Grid.StoppableRun.h"

#include "AppFolders.h"
#include "AutoComplete.h"
#include "BaseSettings.h"
#include "EditorThemes.h"
#include "Binding.ActionHandlers.Data.h"
#include "Binding.ActionHandlers.Forms.h"
#include "Binding.Action.h"
#include "Binding.Converters.h"
#include "Binding.Properties.h"
#include "ClipObjects.h"
#include "ClipTools.h"
#include "DBGrid.ListGrid.h"
#include "DDLViewFactory.h"
#include "LogViewFactory.h"
#include "DbPropertiesViewFactory.h"
#include "DataViewFactory.h"
#include "ExtensionsViewFactory.h"
#include "QueryBuilderViewFactory.h"
#include "DesignViewFactory.h"
#include "Data.DateTime.h"
#include "Data.Fields.h"
#include "DataSearch.h"
#include "DataTransferWizard.h"
#include "Dialogs.h"
#include "ExtensionOptions.h"
#include "SettingsViewModel.h"
#include "Folders.h"
#include "Localization.h"
#include "MainViewFactory.h"
#include "MapFieldsDialog.h"
#include "MainViewModel.h"
#include "MetadataList.h"
#include "ObjectEditor.Base.h"
#include "ObjectEditorWidgetsModules.h"
#include "Profiler.h"
#include "SQLViewFactory.h"
#include "SQLViewModel.h"
#include "SQLite3.Driver.h"
#include "SQLite3.DriverHack.h"
#include "SQLite3.DriverHackExtensionDetail.h"
#include "SQLite3.Keywords.h"
#include "SQLite3.Metadata.Items.h"
#include "SQLite3.Metadata.h"
#include "Settings.h"
#include "Splash.h"
#include "SysUtils.h"
#include "System.Async.h"
#include "EncodingDetectorCharset.h"
#include "System.Logging.LogFile.h"
#include "System.Logging.h"
#include "System.ScopeGuard.h"
#include "System.MainThread.h"
#include "System.Services.h"
#include "System.TaskPool.h"
#include "UI.BusyCursor.h"
#include "UI.Bootstrap.h"
#include "MenuActions.h"
#include "WidgetOptionDialog.h"
#include "UI.ImageTools.h"
#include "WidgetOpenDialog.h"
#include "UI.Progress.h"
#include "UxGuide.h"
#include "UI.ViewFactory.h"
#include "ControlHooks.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <csignal>
#include <cstring>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

// ---- The application object ----------------------------------------------------------------------------

TDroqApplication::TDroqApplication(int& argc, char** argv) : QApplication(argc, argv) {}

// Qt does not support exceptions passing through its event loop, so each one ends here. The event
// then counts as not handled, and the program goes on with the next one.
bool TDroqApplication::notify(QObject* Receiver, QEvent* Event) {
  try {
    return QApplication::notify(Receiver, Event);
  } catch (...) {
    HandleException();
    return false;
  }
}

// ---- Exceptions and crash reports ---------------------------------------------------------------------------

void InstallExceptionHandler() {
  SetExceptionHandler([](std::exception_ptr Error) {
    QString text;
    try {
      // Throwing the stored exception again is the way to learn its type; the last branch takes
      // whatever is neither an Exception nor a std::exception.
      std::rethrow_exception(Error);
    } catch (const Exception& e) {
      text = e.Message();
    } catch (const std::exception& e) {
      text = QString::fromLocal8Bit(e.what());
    } catch (...) {
      text = QStringLiteral("Unknown exception");
    }
    TLogging::Log(QStringLiteral("Exception\r\n") + text);
    // Widgets may be used on the main thread only, and only with a QApplication; in other cases
    // the text goes to stderr. The cast comes first, so that qApp is not used while there is no
    // application. The text is captured by value because the box may open after this handler has
    // returned.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) && QThread::currentThread() == qApp->thread())
      // During a run the box waits for its end: it would take the input the Stop button needs.
      AfterRun(qApp, [text] { QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationName(), text); });
    else
      fprintf(stderr, "%s\n", qPrintable(text));
  });
}

namespace {

// Made before anything goes wrong: a signal handler may not allocate.
char GCrashReportPath[4096] = {};

// Plain write on a descriptor, since buffered streams must not be used inside a signal handler.
// The result is dropped: a report that cannot be written has nowhere to be reported.
void WriteText(int File, const char* Text) {
  const ssize_t written = write(File, Text, strlen(Text));
  (void)written;
}

void WriteCrashReport(const char* Reason) {
  // The path stays empty until InstallCrashReports has filled it, and also when it was too long
  // for the buffer.
  if (!GCrashReportPath[0])
    return;
  // O_APPEND keeps the earlier reports in the file, and 0600 lets the owner alone read a newly
  // created one.
  const int file = open(GCrashReportPath, O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (file < 0)
    return;
  WriteText(file, "Plurn crash report\nReason: ");
  WriteText(file, Reason);
  WriteText(file, "\nBacktrace:\n");
  void* frames[64];
  const int count = backtrace(frames, 64);
  // Writes the symbols straight to the descriptor; backtrace_symbols would allocate memory for its
  // result, which a signal handler may not do.
  backtrace_symbols_fd(frames, count, file);
  WriteText(file, "\n");
  close(file);
}

// The reasons are string literals, so that choosing one needs no formatting and no memory. A
// signal without a case keeps the general text.
void FatalSignal(int Signal) {
  const char* reason = "fatal signal";
  switch (Signal) {
  case SIGSEGV: reason = "SIGSEGV (invalid memory access)"; break;
  case SIGABRT: reason = "SIGABRT (abort)"; break;
  case SIGFPE: reason = "SIGFPE (arithmetic error)"; break;
  case SIGILL: reason = "SIGILL (illegal instruction)"; break;
  case SIGBUS: reason = "SIGBUS (bus error)"; break;
  default: break;
  }
  WriteCrashReport(reason);
  // The default action ends the program as it would have ended without the report.
  signal(Signal, SIG_DFL);
  raise(Signal);
}

void Terminate() {
  // The abort that follows writes no second report.
  signal(SIGABRT, SIG_DFL);
  WriteCrashReport("terminate (an exception nobody caught)");
  // A terminate handler must not return.
  abort();
}

} // namespace

QString CrashReportFileName() { return QDir(GetUserDataFolder()).filePath(QStringLiteral("CrashReport.txt")); }

void InstallCrashReports() {
  // The folder is made now, because the report's open creates the file but not the folders above
  // it.
  QDir().mkpath(GetUserDataFolder());
  const QByteArray path = QFile::encodeName(CrashReportFileName());
  // The terminating zero needs a byte too, so the longest path that fits has 4095 bytes. With a
  // longer one neither the terminate handler nor the signal handlers are installed.
  if (path.size() >= int(sizeof(GCrashReportPath)))
    return;
  memcpy(GCrashReportPath, path.constData(), size_t(path.size()) + 1);
  std::set_terminate(Terminate);
  for (int s : {SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS})
    signal(s, FatalSignal);
}

// ---- Modules --------------------------------------------------------------------------------------------------

TProgramModules::~TProgramModules() {
  // Last started, first stopped: a module can still use the ones started before it while it stops.
  // Each stop has its own try, so that a failing one neither keeps the others from running nor
  // lets an exception leave the destructor.
  for (auto it = FStops.rbegin(); it != FStops.rend(); ++it) {
    try {
      (*it)();
    } catch (...) {
      HandleException();
    }
  }
}

void TProgramModules::Add(const std::function<void()>& Start, std::function<void()> Stop) {
  // The stop is recorded only once the start has returned. If a start throws, that module gets no
  // stop, while those already recorded still run when this object is destroyed.
  Start();
  FStops.push_back(std::move(Stop));
}

// The order of these lines is the order of dependence, and the destructor walks it backwards, so
// moving a line changes both start-up and shutdown. A module with nothing to stop passes an empty
// lambda and not an empty std::function, because every entry is called.
void TProgramModules::Start() {
  Add(AppFoldersModuleStart, AppFoldersModuleStop);
  Add(FoldersModuleStart, FoldersModuleStop);
  // The data folders must be known before anything is stored in them.
  GetUserDataFolder();
  GetCommonDataFolder();
  Add(TLogging::ModuleStart, TLogging::ModuleStop);
  Add(FileLoggerModuleStart, FileLoggerModuleStop);
  Add(ProfilerModuleStart, ProfilerModuleStop);
  // Failures of background work reach the application's exception handler on the main thread.
  Add(
      [] {
        SetThreadExceptionHandler([](const std::exception_ptr& error, void*) {
          // HandleException takes no argument and is called from a catch block, so the stored
          // error is thrown again to become the current exception.
          try {
            std::rethrow_exception(error);
          } catch (...) {
            HandleException();
          }
        });
      },
      [] {});
  // After logging, because the handler writes to the log; on the way down it is therefore removed
  // before logging stops.
  Add(InstallExceptionHandler, [] { SetExceptionHandler(nullptr); });
  Add(TaskPoolModuleStart, TaskPoolModuleStop);
  Add(AsyncModuleStart, AsyncModuleStop);
  Add(EncodingCharsetModuleStart, EncodingCharsetModuleStop);
  Add(SQLiteKeywordsModuleStart, SQLiteKeywordsModuleStop);
  Add(SQLite3DriverModuleStart, SQLite3DriverModuleStop);
  Add(SQLite3DriverHackModuleStart, [] {});
  Add(SQLite3DriverHackExtensionDetailModuleStart, [] {});
  Add(BaseSettingsModuleStart, [] {});
  Add(DataFieldsModuleStart, [] {});
  Add(InitDateTimeFieldClasses, [] {});
  Add(SQLiteMetadataItemsModuleStart, [] {});
  Add(SQLiteMetadataModuleStart, ProgressModuleStop);
  Add(MetadataListModuleStart, [] {});
  Add(BusyCursorModuleStart, BusyCursorModuleStop);
  Add(UxGuideModuleStart, UxGuideModuleStop);
  Add(ViewFactoryModuleStart, ViewFactoryModuleStop);
  // The scheme classes and the default schemes before the settings file is read.
  Add(EditorThemesModuleStart, EditorThemesModuleStop);
  // A settings file that cannot be written is reported; the program still ends.
  Add(SettingsModuleStart, [] {
    try {
      SettingsModuleStop();
    } catch (...) {
      HandleException();
    }
  });
  Add(PropertyConvertersModuleStart, PropertyConvertersModuleStop);
  Add(PropertyBindingModuleStart, PropertyBindingModuleStop);
  Add(ActionBindingModuleStart, ActionBindingModuleStop);
  Add(ActionHandlersFormsModuleStart, [] {});
  Add(ActionHandlersDataModuleStart, [] {});
  Add(ImageToolsModuleStart, ImageToolsIntfModuleStop);
  Add(RecentFilesManagerModuleStart, RecentFilesManagerModuleStop);
  Add(LocalizationModuleStart, LocalizationModuleStop);
  Add(ClipToolsModuleStart, [] {});
  Add(ClipObjectsModuleStart, [] {});
  Add(WidgetOpenDialogModuleStart, [] {});
  Add(WidgetOptionDialogModuleStart, [] {});
  // Hook records of destroyed controls wait in the releaser; both go before the application object.
  Add([] {}, ControlHooksModuleStop);
  Add(ObjectEditorModulesStart, ObjectEditorModulesStop);
  Add(ObjectEditorWidgetsModulesStart, ObjectEditorWidgetsModulesStop);
  Add(DBGridModuleStart, [] {});
  Add(MapFieldsDialogModuleStart, [] {});
  Add(DialogsModuleStart, DialogsModuleStop);
  Add(ExtensionOptionsModuleStart, ExtensionOptionsModuleStop);
  Add(OptionsModuleStart, OptionsModuleStop);
  Add(SQLViewModelModuleStart, [] {});
  Add(CompletionModuleStart, CompletionModuleStop);
  Add(DataSearchModuleStart, [] {});
  Add(MainViewModelModuleStart, [] {});
  Add(DataTransferWizardModuleStart, [] {});
  // Real tab views register before the main view's placeholders.
  Add(SQLViewFactoryModuleStart, [] {});
  Add(DDLViewFactoryModuleStart, [] {});
  Add(LogViewFactoryModuleStart, [] {});
  Add(DbPropertiesViewFactoryModuleStart, DbPropertiesViewFactoryModuleStop);
  Add(DataViewFactoryModuleStart, [] {});
  Add(ExtensionsViewFactoryModuleStart, [] {});
  Add(QueryBuilderViewFactoryModuleStart, [] {});
  Add(DesignViewFactoryModuleStart, DesignViewFactoryModuleStop);
  // Started last, so the main view's factory is the first to be stopped.
  Add(MainViewFactoryModuleStart, MainViewFactoryModuleStop);
}

// ---- The program block --------------------------------------------------------------------------------------------

TViewModel* StartMainWindow(const QStringList& Arguments) {
  // Comes before the splash, which is the first window with texts to be made.
  ApplyLanguageSetting();
  MakeSplash(Arguments);
  // The view model shows the splash once it knows this start goes on (a later start of a single
  // instance hands over and ends unseen), before the slow part: the engine and the window.
  std::unique_ptr<TViewModel> viewModel;
  QObject* view = nullptr;
  CreateServiceClasses(&TQuenlorMainViewModel::staticMetaObject, viewModel, view);
  auto* main = qobject_cast<TQuenlorMainViewModel*>(viewModel.get());
  // Execute runs before the event loop has started. The unique_ptr still owns the view model here,
  // so an exception from Execute frees it.
  if (main)
    main->Execute();
  // Ownership passes to the caller, who must delete the view model.
  return viewModel.release();
}

int RunMainWindow(const QStringList& Arguments) {
  // A QPointer, since the view model may be destroyed while the event loop runs; it is then null,
  // and the delete below does nothing.
  QPointer<TViewModel> mainViewModel;
  // Runs on every way out, after the exit code has been taken. If StartMainWindow throws, the
  // pointer is still null and only a splash left on screen is freed. Declared after mainViewModel,
  // so that it runs while that pointer still exists.
  const auto cleanUp = ScopeExit([&] {
    CloseSplash(QStringLiteral("RunMainWindow"));
    delete mainViewModel.data();
  });
  mainViewModel = StartMainWindow(Arguments);
  TLogging::Log(QStringLiteral("before Application.Run"));
  const int result = QApplication::exec();
  TLogging::Log(QStringLiteral("after Application.Run"));
  return result;
}
