/*
 * Runs the main view model inside a test against a temporary folder, with the modules it needs
 * started once per suite and the settings module started for each test. Start makes a model, Exit
 * frees it and stops settings and driver, and Restart joins the two, so state passes between runs
 * only through what was stored. Model, Reports and Dialogs are shared by the helpers and the
 * tests; the helpers that read Model need Start to have run.
 */
#include "SessionFixtures.h"

#include "ObjectEditorWidgetsModules.h"
#include "SQLViewModel.h"
#include "SQLite3.Database.h"
#include "SQLite3.Driver.h"
#include "TreeFixtures.h"
#include "EncodingDetectorCharset.h"
#include "WidgetOptionDialog.h"
#include "WidgetOpenDialog.h"
#include "UxGuide.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QSettings>

void SessionTest::SetUpTestSuite() {
  Modules.emplace();
  StartMainViewModelModules(*Modules);
  Modules->Start(UxGuideModuleStart, UxGuideModuleStop);
  Modules->Start(ObjectEditorWidgetsModulesStart, ObjectEditorWidgetsModulesStop);
  Modules->Start(WidgetOpenDialogModuleStart, [] {});
  Modules->Start(WidgetOptionDialogModuleStart, [] {});
  // The program's charset detector, as start-up registers it.
  Modules->Start(EncodingCharsetModuleStart, EncodingCharsetModuleStop);
}

void SessionTest::TearDownTestSuite() { Modules.reset(); }

void SessionTest::SetUp() {
  // Both formats are redirected into the temporary folder before the settings module starts, so
  // that settings kept through QSettings stay out of the user's own.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Folders.Root() + QStringLiteral("/qt"));
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Folders.Root() + QStringLiteral("/qt"));
  SetExceptionHandler([this](std::exception_ptr e) { Reports.append(ExceptionMessage(e)); });
  SettingsModuleStart();
}

void SessionTest::TearDown() {
  // Model is a QPointer and turns null when its object is deleted, so this does nothing after
  // Exit.
  delete Model.data();
  // A test may end between two runs, with the settings module stopped.
  if (TryGetService<IQuenlorBaseSettings>())
    SettingsModuleStop();
  SQLite3DriverModuleStop();
  SetExceptionHandler(nullptr);
  // A dialog that no test step expected fails the test here, with the dialogs seen as the message.
  EXPECT_EQ(Dialogs.Unexpected, 0) << qPrintable(Dialogs.Seen.join(u','));
}

TQuenlorSettings* SessionTest::Settings() const { return TQuenlorSettingsServiceFactory().CreateService().get(); }

TQuenlorMainViewModel* SessionTest::Start(bool KeyEngine, bool Show) {
  if (KeyEngine)
    Settings()->SetSQLiteLibrary(QStringLiteral(DROQ_SQLCIPHER_SHIM));
  Model = new TQuenlorMainViewModel();
  if (Show)
    Model->MainViewAfterInitialization(nullptr);
  return Model.data();
}

void SessionTest::Exit() {
  // The model goes first, while the settings it stores into are still running.
  delete Model.data();
  SettingsModuleStop();
  SQLite3DriverModuleStop();
}

TQuenlorMainViewModel* SessionTest::Restart(bool KeyEngine) {
  Exit();
  SettingsModuleStart();
  return Start(KeyEngine);
}

QString SessionTest::MakeDatabase(const QString& Name, const QByteArray& Key) const {
  TDLSQLiteDatabase maker;
  maker.SetSQLite3Driver(SQLite3DriverList().SQLite3Driver());
  maker.SetFileName(Path(Name));
  maker.CreateDatabase(0, Key.isEmpty() ? 4096 : 1024, QStringLiteral("UTF-8"), Key);
  maker.Execute(QStringLiteral("create table t(a); insert into t values (1), (2);"));
  return maker.GetFileName();
}

QStringList SessionTest::Aliases() const {
  QStringList names;
  Model->GetAliasNames(names);
  return names;
}

QList<TQuenlorSQLViewModel*> SessionTest::SQLTabs() const {
  QList<TQuenlorSQLViewModel*> tabs;
  for (int i = 0; i < Model->ViewModels()->Count(); ++i)
    if (auto* tab = qobject_cast<TQuenlorSQLViewModel*>(Model->ViewModels()->Items(i)))
      tabs.append(tab);
  return tabs;
}

bool SessionTest::CloseQuery() {
  // Starts as true, so the window may close unless the query clears it.
  bool canClose = true;
  Model->ViewCloseQuery(nullptr, &canClose);
  return canClose;
}

TDialogAnswers::TAnswer ChooseOption(const QString& Caption, QStringList* Prompts) {
  // The answer runs after this function has returned, so it copies what it needs. Prompts is
  // copied as a pointer, and its list must live until the dialog has been answered.
  return [=](QWidget* form) {
    if (Prompts) {
      QStringList texts{form->windowTitle()};
      for (const QLabel* label : form->findChildren<QLabel*>())
        if (!label->text().isEmpty())
          texts.append(label->text());
      Prompts->append(texts.join(u'|'));
    }
    for (QAbstractButton* button : form->findChildren<QAbstractButton*>())
      if (button->text().remove(QLatin1Char('&')) == Caption) {
        button->click();
        return;
      }
    ADD_FAILURE() << "no button " << qPrintable(Caption);
  };
}

QByteArray ReadAll(const QString& FileName) {
  QFile file(FileName);
  // A file that cannot be opened gives the same empty result as an empty file.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
