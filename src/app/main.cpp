// Start-up and shut-down of the program: the modules start in their fixed order, the main window
// runs the message loop, and the modules stop in the reverse order.

#include "AppFolders.h"
#include "BaseSettings.h"
#include "Binding.ActionHandlers.Data.h"
#include "Binding.ActionHandlers.Vcl.h"
#include "Binding.Converters.h"
#include "Binding.Properties.h"
#include "ClipObjects.h"
#include "Data.DateTime.h"
#include "Data.Fields.h"
#include "Dialogs.h"
#include "Folders.h"
#include "Localization.h"
#include "MetadataList.h"
#include "ObjectEditor.Base.h"
#include "ObjectEditor.Vcl.Modules.h"
#include "Profiler.h"
#include "SQLite3.Driver.h"
#include "SQLite3.DriverHack.h"
#include "SQLite3.DriverHackExtensionDetail.h"
#include "SQLite3.Keywords.h"
#include "SQLite3.Metadata.Items.h"
#include "SQLite3.Metadata.h"
#include "UI.BusyCursor.h"
#include "UI.Progress.h"
#include "Settings.h"
#include "SysUtils.h"
#include "System.Async.h"
#include "System.Encoding.Chsdet.h"
#include "System.Logging.LogFile.h"
#include "System.Logging.h"
#include "System.MainThread.h"
#include "System.Services.h"
#include "System.TaskPool.h"
#include "UI.DX.h"
#include "UI.Dialogs.Vcl.h"
#include "UI.ImageTools.h"
#include "UI.OpenDialog.Vcl.h"
#include "UI.UxGuide.Vcl.h"
#include "UI.ViewFactory.h"
#include "Version.h"
#include "WndProcHook.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QStatusBar>
#include <functional>
#include <vector>

namespace {

// Stops the started modules in the reverse order, whatever ends the program.
class TModuleStack {
public:
  ~TModuleStack() {
    for (auto it = FStops.rbegin(); it != FStops.rend(); ++it)
      (*it)();
  }
  void Start(const std::function<void()>& start, std::function<void()> stop) {
    start();
    FStops.push_back(std::move(stop));
  }

private:
  std::vector<std::function<void()>> FStops;
};

} // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Plurn"));
  QApplication::setApplicationVersion(QStringLiteral(DROQ_VERSION_TEXT));

  TModuleStack modules;
  try {
    modules.Start(AppFoldersModuleStart, AppFoldersModuleStop);
    modules.Start(FoldersModuleStart, FoldersModuleStop);
    // The data folders must be known before anything is stored in them.
    GetUserDataFolder();
    GetCommonDataFolder();
    modules.Start(TLogging::ModuleStart, TLogging::ModuleStop);
    modules.Start(FileLoggerModuleStart, FileLoggerModuleStop);
    modules.Start(ProfilerModuleStart, ProfilerModuleStop);
    // Failures of background work reach the application's exception handler on the main thread.
    SetThreadExceptionHandler([](const std::exception_ptr& error, void*) {
      try {
        std::rethrow_exception(error);
      } catch (...) {
        HandleException();
      }
    });
    modules.Start(TaskPoolModuleStart, TaskPoolModuleStop);
    modules.Start(AsyncModuleStart, AsyncModuleStop);
    modules.Start(EncodingChsdetModuleStart, [] {});
    modules.Start(SQLiteKeywordsModuleStart, SQLiteKeywordsModuleStop);
    modules.Start(SQLite3DriverModuleStart, SQLite3DriverModuleStop);
    modules.Start(SQLite3DriverHackModuleStart, [] {});
    modules.Start(SQLite3DriverHackExtensionDetailModuleStart, [] {});
    modules.Start(BaseSettingsModuleStart, [] {});
    modules.Start(DataFieldsModuleStart, [] {});
    modules.Start(InitDateTimeFieldClasses, [] {});
    modules.Start(SQLiteMetadataItemsModuleStart, [] {});
    modules.Start(SQLiteMetadataModuleStart, ProgressModuleStop);
    modules.Start(MetadataListModuleStart, [] {});
    modules.Start(BusyCursorModuleStart, BusyCursorModuleStop);
    modules.Start(UxGuideModuleStart, UxGuideModuleStop);
    modules.Start(ViewFactoryModuleStart, ViewFactoryModuleStop);
    // A settings file that cannot be written is reported; the program still ends.
    modules.Start(SettingsModuleStart, [] {
      try {
        SettingsModuleStop();
      } catch (...) {
        HandleException();
      }
    });
    modules.Start(PropertyConvertersModuleStart, PropertyConvertersModuleStop);
    modules.Start(PropertyBindingModuleStart, PropertyBindingModuleStop);
    modules.Start(ActionBindingModuleStart, ActionBindingModuleStop);
    modules.Start(ActionHandlersVclModuleStart, [] {});
    modules.Start(ActionHandlersDataModuleStart, [] {});
    modules.Start(ImageToolsModuleStart, ImageToolsIntfModuleStop);
    modules.Start(RecentFilesManagerModuleStart, RecentFilesManagerModuleStop);
    modules.Start(LocalizationModuleStart, LocalizationModuleStop);
    ApplyLanguageSetting();
    modules.Start(ClipObjectsModuleStart, [] {});
    modules.Start(OpenDialogVclModuleStart, [] {});
    modules.Start(DialogsVclModuleStart, [] {});
    // Hook records of destroyed controls wait in the releaser; both go before the application object.
    modules.Start([] {}, WndProcHookModuleStop);
    modules.Start(ObjectEditorModulesStart, ObjectEditorModulesStop);
    modules.Start(ObjectEditorVclModulesStart, ObjectEditorVclModulesStop);
    modules.Start(DialogsModuleStart, DialogsModuleStop);
  } catch (const Exception& e) {
    QMessageBox::critical(nullptr, QStringLiteral("Error"), e.Message());
    return 1;
  }

  TLogging::Log(QStringLiteral("dpr start"));
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Quenlor Plurn 5"));
  window.setCentralWidget(new QLabel(QStringLiteral("No database is open."), &window));
  window.statusBar()->showMessage(QStringLiteral("Ready"));
  window.resize(1024, 700);
  window.show();

  TLogging::Log(QStringLiteral("before Application.Run"));
  const int result = QApplication::exec();
  TLogging::Log(QStringLiteral("after Application.Run"));
  return result;
}
