// The program's entry block: the application object, the modules, the main window's run.

#include "OneInstance.h"
#include "Startup.h"
#include "SysUtils.h"
#include "Version.h"

#include <QMessageBox>

int main(int argc, char* argv[]) {
  TDroqApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Plurn"));
  QApplication::setApplicationVersion(QStringLiteral(DROQ_VERSION_TEXT));
  try {
    TProgramModules modules;
    modules.Start();
    InstallCrashReports();
    return RunMainWindow(QApplication::arguments());
  } catch (const EInstanceHandedOver&) {
    // The running instance took the command line; the modules stopped on the way here.
    return 0;
  } catch (const Exception& e) {
    QMessageBox::critical(nullptr, QStringLiteral("Error"), e.Message());
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, QStringLiteral("Error"), QString::fromLocal8Bit(e.what()));
  }
  return 1;
}
