/*
 * Runs the wizard against real database files without touching the user's settings or keyring.
 * SetUp redirects the session bus, collects reported exceptions in Reports and creates the
 * database list; tests then open databases into that list and call MakeForm, which needs it. Walk
 * and WaitForRun drive the form by its own Next button state, as a user would, so a test sees the
 * same page order and the same stops. TearDown undoes SetUp in reverse, starting with the form.
 */
#include "WizardFixtures.h"

#include "DataMigration.h"
#include "DataTransferWizard.h"
#include "Memo.h"
#include "SQLite3.Driver.h"
#include "Settings.h"
#include "System.Async.h"
#include "EncodingDetectorCharset.h"
#include "System.TaskPool.h"
#include "TestEngine.h"
#include "WidgetOptionDialog.h"
#include "WidgetOpenDialog.h"
#include "UxGuide.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>

void WizardTest::SetUpTestSuite() {
  // Started once per process, since derived suites such as WizardRunTest come through here too.
  static bool started = false;
  if (started)
    return;
  started = true;
  TaskPoolModuleStart();
  AsyncModuleStart();
  SQLiteMetadataModuleStart();
  MetadataListModuleStart();
  DataMigrationModuleStart();
  UxGuideModuleStart();
  WidgetOptionDialogModuleStart();
  WidgetOpenDialogModuleStart();
  EncodingCharsetModuleStart();
  DataTransferWizardModuleStart();
}

void WizardTest::SetUp() {
  // No test here reaches a real keyring; the one that needs a Secret Service starts its own.
  FOldBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
  // Points at a socket path inside the temporary folder where no bus listens, so a connection
  // attempt fails quickly.
  qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray("unix:path=") + Path(QStringLiteral("no-bus")).toUtf8());
  SetExceptionHandler([this](std::exception_ptr e) { Reports.append(ExceptionMessage(e)); });
  SettingsModuleStart();
  ASSERT_TRUE(ProcessEngine()->DriverLoaded());
  List = std::make_unique<TMetadataList>();
}

void WizardTest::TearDown() {
  // The form works on the list through a plain pointer, so it goes first. The exception handler
  // captures this fixture and must be cleared before the fixture dies.
  Form.reset();
  List.reset();
  SettingsModuleStop();
  SetExceptionHandler(nullptr);
  qputenv("DBUS_SESSION_BUS_ADDRESS", FOldBus);
}

QString WizardTest::Path(const QString& Name) const { return Folders.Root() + QLatin1Char('/') + Name; }

QString WizardTest::Create(const QString& Name, const QString& Script) {
  QFile::remove(Path(Name));
  TDLSQLiteDatabase maker;
  maker.SetSQLite3Driver(SQLite3DriverList().SQLite3Driver());
  maker.SetFileName(Path(Name));
  maker.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
  if (!Script.isEmpty())
    maker.Execute(Script);
  return Path(Name);
}

TDLSQLiteMetadata* WizardTest::Open(const QString& Alias, const QString& Script) {
  List->OpenDatabase(Create(Alias + QStringLiteral(".db"), Script), Alias, false, QByteArray());
  return List->CurrentMetadata();
}

TDataTransferWizardForm* WizardTest::MakeForm() {
  Form = std::make_unique<TDataTransferWizardForm>();
  Form->SetMetadataList(List.get());
  Form->show();
  Form->restart();
  return Form.get();
}

bool WizardTest::WaitForRun() {
  // Next stays disabled from the page change until the run has ended.
  return WaitFor(
      [this] { return !Form->InProgress() && Form->Page(TDataTransferWizardForm::pgInProgress)->NextEnabled(); });
}

QList<int> WizardTest::Walk(int Stop) {
  QList<int> pages;
  // The limit keeps a wizard that loops between pages from hanging the test.
  for (int guard = 0; guard < 40; ++guard) {
    const int id = Form->currentId();
    if (id == TDataTransferWizardForm::pgInProgress) {
      // Next is disabled during a run, so testing it below without this wait would end the walk
      // here.
      EXPECT_TRUE(WaitForRun());
    }
    pages.append(id);
    if (id == Stop || id == TDataTransferWizardForm::pgFinish || !Form->button(QWizard::NextButton)->isEnabled())
      break;
    Form->next();
  }
  return pages;
}

QStringList WizardTest::LogLines() const { return Form->FInProgressLog->toPlainText().split(QLatin1Char('\n')); }

QStringList WizardTest::Rows(TDLSQLiteMetadata* Database, const QString& SQL) {
  QStringList rows;
  Database->Database()->GetValues(SQL, rows);
  return rows;
}
