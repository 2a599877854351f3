/*
 * Drives the ODBC data-source builder and the connection string editor as a user would, against
 * the private ODBC configuration of TOdbcTestConfig. The builder is filled directly through its
 * widgets, while the editor is handled by a TDialogScript that must be prepared before the dialog
 * opens. What counts in the tests is that a password is masked on screen yet kept in the resulting
 * string, and that a file DSN is shown by name but returned with its path.
 */
#include "OdbcConnectionEditor.h"
#include "DialogScript.h"
#include "OdbcFixtures.h"
#include "UxGuide.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>

namespace {

class OdbcEditorTest : public ::testing::Test {
protected:
  // Runs once before the suite's tests. The first use of Instance() also sets the ODBC environment
  // variables, so it has to come before anything asks for sources or drivers.
  static void SetUpTestSuite() {
    UxGuideModuleStart();
    TOdbcTestConfig::Instance().AddDsn(QStringLiteral("PlurnTestDsn"), QStringLiteral("SQLite3"),
                                       QDir::temp().filePath(QStringLiteral("plurn-odbc-dsn.db")));
  }
};

TEST_F(OdbcEditorTest, BuilderListsSourcesAndDriversAndBuildsTheString) {
  EXPECT_TRUE(OdbcDataSourceNames().contains(QStringLiteral("PlurnTestDsn")));
  const QStringList drivers = OdbcDriverNames();
  EXPECT_TRUE(drivers.contains(QStringLiteral("SQLite3")) && drivers.contains(QStringLiteral("PostgreSQL Unicode")));

  TfrmDataSourceBuilder builder;
  builder.DriverBox()->setCurrentText(QStringLiteral("SQLite3"));
  builder.Grid()->setItem(0, 0, new QTableWidgetItem(QStringLiteral("Database")));
  // The semicolon would end the value early in a connection string, so the builder has to put
  // braces around it. The grid holds the keyword in column 0 and the value in column 1.
  builder.Grid()->setItem(0, 1, new QTableWidgetItem(QStringLiteral("/tmp/a;b.db")));
  EXPECT_EQ(builder.ConnectionString(), QStringLiteral("DRIVER={SQLite3};Database={/tmp/a;b.db}"));

  // DRIVER goes to the driver box, which leaves PWD as the first grid row. A driver that is not
  // installed must survive the round trip too.
  builder.SetConnectionString(QStringLiteral("DRIVER={No Such Driver};PWD=hidden"));
  EXPECT_EQ(builder.Grid()->item(0, 1)->text(), QStringLiteral("******"));
  EXPECT_EQ(builder.ConnectionString(), QStringLiteral("DRIVER={No Such Driver};PWD=hidden"));
  QString message;
  // The unknown driver makes the connection fail. The message may be shown to the user, so it must
  // not contain the password.
  EXPECT_FALSE(builder.TestConnection(message));
  EXPECT_FALSE(message.isEmpty());
  EXPECT_FALSE(message.contains(QStringLiteral("hidden")));
}

TEST_F(OdbcEditorTest, EditorMasksThePasswordAndCancelKeepsTheString) {
  const QString given = QStringLiteral("DRIVER={SQLite3};Database=/tmp/x.db;PWD=s3cret");
  {
    TfrmConnEdit editor;
    TDialogScript script;
    // Prepared before Edit, which returns only after the dialog has closed; the step then runs on
    // the open dialog.
    script.Then([](QDialog* Dialog) {
      auto* edit = static_cast<TfrmConnEdit*>(Dialog)->ConnectionStringEdit();
      EXPECT_EQ(edit->text(), QStringLiteral("DRIVER={SQLite3};Database=/tmp/x.db;PWD=******"));
      // The edited text still holds the asterisks. The expected result has both y.db and the real
      // password, so the mask must be swapped back for the original value.
      edit->setText(edit->text().replace(QStringLiteral("x.db"), QStringLiteral("y.db")));
      TDialogScript::Click(Dialog, QStringLiteral("OK"));
    });
    EXPECT_EQ(editor.Edit(given), QStringLiteral("DRIVER={SQLite3};Database=/tmp/y.db;PWD=s3cret"));
  }
  QString kept = given;
  TDialogScript cancel;
  cancel.Press(QStringLiteral("Cancel"));
  EXPECT_FALSE(EditConnectionString(kept));
  EXPECT_EQ(kept, given);
}

TEST_F(OdbcEditorTest, AFileDsnOfTheFolderShowsByNameAndReturnsItsPath) {
  const QString folder = DataLinkDir();
  // Compared as QDir objects, so a different spelling of the same folder does not matter.
  EXPECT_EQ(QDir(folder), QDir(TOdbcTestConfig::Instance().FileDsnFolder()));
  QFile file(QDir(folder).filePath(QStringLiteral("orders.dsn")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("[ODBC]\nDRIVER=SQLite3\nDatabase=/tmp/orders.db\n");
  file.close();
  QStringList files;
  EXPECT_EQ(GetDataLinkFiles(files), 1);
  EXPECT_EQ(files, QStringList({"orders.dsn"}));

  const QString path = QDir(folder).filePath(QStringLiteral("orders.dsn"));
  // Both prefixes select the same file in the combo box, and both come back in the FILEDSN= form.
  for (const QString& given : {QStringLiteral("FILE NAME=") + path, QStringLiteral("FILEDSN=") + path}) {
    TfrmConnEdit editor;
    TDialogScript script;
    script.Then([](QDialog* Dialog) {
      auto* form = static_cast<TfrmConnEdit*>(Dialog);
      EXPECT_TRUE(form->UseDataLinkFileRadioButton()->isChecked());
      EXPECT_EQ(form->DataLinkFileComboBox()->currentText(), QStringLiteral("orders.dsn"));
      TDialogScript::Click(Dialog, QStringLiteral("OK"));
    });
    EXPECT_EQ(editor.Edit(given), QStringLiteral("FILEDSN=") + path);
  }
  // The folder is shared by the whole test program, and a file left behind would upset the count
  // of exactly one above.
  file.remove();
}

} // namespace

namespace {

// Run by hand under xvfb-run with --gtest_also_run_disabled_tests and DROQ_SCREENSHOT_DIR set: the
// connection editor and the data-source builder as they show.
TEST_F(OdbcEditorTest, DISABLED_Screenshot) {
  const QDir folder(qEnvironmentVariable("DROQ_SCREENSHOT_DIR"));
  TfrmDataSourceBuilder builder;
  builder.DriverBox()->setCurrentText(QStringLiteral("SQLite3"));
  builder.SetConnectionString(QStringLiteral("DRIVER={SQLite3};Database=/tmp/x.db;PWD=s3cret"));
  builder.show();
  // Lets the pending show and layout events run before the picture is taken.
  QApplication::processEvents();
  EXPECT_TRUE(builder.grab().toImage().save(folder.filePath(QStringLiteral("odbc-builder.png"))));
  TDialogScript script;
  script.Then([&folder](QDialog* Dialog) {
    QApplication::processEvents();
    EXPECT_TRUE(Dialog->grab().toImage().save(folder.filePath(QStringLiteral("odbc-editor.png"))));
    TDialogScript::Click(Dialog, QStringLiteral("Cancel"));
  });
  TfrmConnEdit editor;
  editor.Edit(QStringLiteral("DRIVER={SQLite3};Database=/tmp/x.db;PWD=s3cret"));
}

} // namespace
