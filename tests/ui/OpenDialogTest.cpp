// The file dialog service: a new dialog per request, its kind fixed first, the chosen file returned.

#include "WidgetOpenDialog.h"

#include "SysUtils.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs Answer on the modal file dialog as soon as it is shown.
void AnswerFileDialog(std::function<void(QFileDialog*)> Answer) {
  // Execute blocks in the dialog's own event loop, so this must be called before it; the zero
  // timer then fires inside that loop. Answer is copied into the timer, but locals it captured by
  // reference must live until Execute returns. The assertion leaves just the lambda, so without a
  // dialog Answer is not run.
  QTimer::singleShot(0, [Answer] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    Answer(dialog);
  });
}

// Qt's file dialog stores its state in the user's Qt settings: keep them in a temporary folder.
void KeepQtSettingsInTempFolder() {
  // Static, so the folder outlasts the single tests and Qt can still write its settings there
  // between them.
  static QTemporaryDir folder;
  static const bool done = [] {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
    return true;
  }();
  (void)done;
}

class OpenDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The paths must be redirected before a dialog is made, because QSettings objects that already
    // exist keep their old location.
    KeepQtSettingsInTempFolder();
    WidgetOpenDialogModuleStart();
    ASSERT_TRUE(Folder.isValid());
  }
  // Leaves an empty file, closed when the QFile goes out of scope. EXPECT is used because the
  // ASSERT macros need a function that returns void.
  QString MakeFile(const QString& Name) {
    const QString path = Folder.filePath(Name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    return path;
  }

  QTemporaryDir Folder;
};

TEST_F(OpenDialogTest, EveryRequestIsANewDialog) {
  // Both pointers are held at once, so different addresses really mean two objects and not one
  // address used again.
  const std::shared_ptr<IOpenDialog> first = GetService<IOpenDialog>();
  const std::shared_ptr<IOpenDialog> second = GetService<IOpenDialog>();
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first.get(), second.get());
  first->SetIsSaveDialog(true);
  EXPECT_TRUE(first->GetIsSaveDialog());
  EXPECT_FALSE(second->GetIsSaveDialog());
}

TEST_F(OpenDialogTest, IsSaveDialogAfterAnotherPropertyIsAnAssertion) {
  const std::shared_ptr<IOpenDialog> dialog = GetService<IOpenDialog>();
  dialog->SetIsSaveDialog(true);
  dialog->SetIsSaveDialog(false); // still before the dialog exists
  // Reading the title is enough to end the phase in which the kind may change. The next
  // SetIsSaveDialog throws and leaves the earlier value, false, in place.
  EXPECT_EQ(dialog->GetTitle(), QString());
  EXPECT_THROW(dialog->SetIsSaveDialog(true), EAssertionFailed);
  EXPECT_FALSE(dialog->GetIsSaveDialog());
}

TEST_F(OpenDialogTest, PropertiesReadBackAsGiven) {
  const std::shared_ptr<IOpenDialog> dialog = GetService<IOpenDialog>();
  EXPECT_EQ(dialog->GetOptions(), TOpenOptions(ofHideReadOnly) | ofEnableSizing);
  // SetOptions replaces the whole set: the two defaults checked above are gone from the value read
  // back below.
  dialog->SetOptions(ofFileMustExist | ofShareAware);
  dialog->SetOptionsEx(ofExNoPlacesBar);
  dialog->SetFilter(QStringLiteral("Databases|*.db;*.sqlite|All files|*.*"));
  EXPECT_EQ(dialog->GetOptions(), ofFileMustExist | ofShareAware);
  EXPECT_EQ(dialog->GetOptionsEx(), TOpenOptionsEx(ofExNoPlacesBar));
  EXPECT_EQ(dialog->GetFilter(), QStringLiteral("Databases|*.db;*.sqlite|All files|*.*"));
}

// Parts between bars are read in pairs, description then patterns. Semicolons become spaces, and
// *.* becomes *, which in Qt also matches names without a dot.
TEST(OpenDialogFilter, FilterBecomesNameFilters) {
  EXPECT_EQ(FilterToNameFilters(QStringLiteral("Databases|*.db;*.sqlite|All files|*.*")),
            QStringList({"Databases (*.db *.sqlite)", "All files (*)"}));
  EXPECT_EQ(FilterToNameFilters(QString()), QStringList());
  // A description without patterns is dropped.
  EXPECT_EQ(FilterToNameFilters(QStringLiteral("SQL|*.sql|Broken")), QStringList({"SQL (*.sql)"}));
  // Qt's own form passes unchanged.
  EXPECT_EQ(FilterToNameFilters(QStringLiteral("Databases (*.db *.DB);;All files (*)")),
            QStringList({"Databases (*.db *.DB)", "All files (*)"}));
}

TEST_F(OpenDialogTest, ChosenFileComesBackInFileName) {
  const QString existing = MakeFile(QStringLiteral("data.db"));
  const std::shared_ptr<IOpenDialog> dialog = GetService<IOpenDialog>();
  dialog->SetInitialDir(Folder.path());
  // The options are read and extended, since setting ofFileMustExist alone would drop the
  // defaults. The flag shows up in Qt as the ExistingFile mode checked below.
  dialog->SetOptions(dialog->GetOptions() | ofFileMustExist);
  dialog->SetTitle(QStringLiteral("Open database"));
  QString title;
  AnswerFileDialog([&](QFileDialog* d) {
    title = d->windowTitle();
    EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(d->fileMode(), QFileDialog::ExistingFile);
    d->selectFile(existing);
    // QFileDialog::accept is protected, while QDialog::accept is public and virtual. The cast
    // makes the call compile and still runs the file dialog's own version.
    static_cast<QDialog*>(d)->accept();
  });
  ASSERT_TRUE(dialog->Execute());
  EXPECT_EQ(title, QStringLiteral("Open database"));
  EXPECT_EQ(dialog->GetFileName(), existing);

  // Cancelled: the file name stays.
  AnswerFileDialog([](QFileDialog* d) { d->reject(); });
  EXPECT_FALSE(dialog->Execute());
  EXPECT_EQ(dialog->GetFileName(), existing);
}

TEST_F(OpenDialogTest, SaveDialogAddsTheDefaultExtension) {
  const std::shared_ptr<IOpenDialog> dialog = GetService<IOpenDialog>();
  dialog->SetIsSaveDialog(true);
  dialog->SetDefaultExt(QStringLiteral("sql"));
  // The name has no extension, so the default one is added: script comes back as script.sql.
  dialog->SetFileName(Folder.filePath(QStringLiteral("script")));
  dialog->SetOptions(dialog->GetOptions() | ofOverwritePrompt);
  bool confirmsOverwrite = false;
  AnswerFileDialog([&](QFileDialog* d) {
    EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
    // Qt's option is the negative one, so the prompt is on when DontConfirmOverwrite is off. No
    // script.sql exists in the fresh folder, so accepting raises no question that would block the
    // test.
    confirmsOverwrite = !d->testOption(QFileDialog::DontConfirmOverwrite);
    static_cast<QDialog*>(d)->accept();
  });
  ASSERT_TRUE(dialog->Execute());
  EXPECT_TRUE(confirmsOverwrite);
  EXPECT_EQ(dialog->GetFileName(), Folder.filePath(QStringLiteral("script.sql")));
}

} // namespace
