// The extensions tab in the program's window: the View menu's command opens it, it follows the
// selected database and an extension loaded into it, and a picture of it on a real X server.

#include "CommandIds.h"
#include "DBGrid.h"
#include "DatabaseCommands.h"
#include "ExtensionsView.h"
#include "ExtensionsViewModel.h"
#include "MainWindowFixtures.h"
#include "MetadataList.h"
#include "TestSupport.h"
#include "ViewForm.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// A fixed system path; the tests that load it themselves skip when the file is absent.
const QString cImpexp = QStringLiteral("/usr/lib/x86_64-linux-gnu/libsqlite3_mod_impexp.so");

// Call it once per directory: the file name is fixed and QFile::copy does not replace an existing
// file.
QString MakeDatabase(const QTemporaryDir& Dir) {
  const QString file = Dir.filePath(QStringLiteral("ext.db"));
  TTempDatabase maker;
  maker.Exec(QStringLiteral("create table t(a)"));
  QFile::copy(maker.FileName(), file);
  return file;
}

class ExtensionsTabWindowTest : public MainWindowTest {
protected:
  // Opens the database, loads impexp into it and shows the extensions tab through its command.
  TQuenlorExtensionsView* OpenExtensionsTab(const QString& File) {
    // Returns null when the window has no model or the database did not open, so callers assert
    // the result before using it.
    StartWindow({QStringLiteral("plurn"), QStringLiteral("-ns")});
    if (!ViewModel)
      return nullptr;
    ViewModel->DatabaseCommands()->OpenDatabase(File);
    TDLSQLiteMetadata* model = ViewModel->MetadataList()->CurrentMetadata();
    if (!model)
      return nullptr;
    // Loaded before the tab opens, so the tab's first listing already has one row to show.
    model->Database()->LoadExtension(cImpexp, QString());
    ViewModel->Actions()->GetItemByName(Cmd::acViewExtensionsTab)->Execute();
    return VisibleView<TQuenlorExtensionsView>();
  }

  QTemporaryDir FDir;
};

TEST_F(ExtensionsTabWindowTest, TheCommandOpensTheTabOnTheSelectedDatabase) {
  if (!QFile::exists(cImpexp))
    GTEST_SKIP() << "impexp is not installed";
  TQuenlorExtensionsView* view = OpenExtensionsTab(MakeDatabase(FDir));
  ASSERT_NE(view, nullptr);
  TDataSet* extensions = view->ExtensionsDataSource()->DataSet();
  ASSERT_NE(extensions, nullptr);
  // The list is awaited, not read at once; its single row is impexp. The function count below
  // relies on that row being current.
  ASSERT_TRUE(WaitFor([&] { return extensions->Active() && extensions->RecordCount() == 1; }));
  TDataSet* functions = view->FunctionsDataSource()->DataSet();
  ASSERT_NE(functions, nullptr);
  EXPECT_EQ(functions->RecordCount(), 9);
  EXPECT_NE(ViewModel->CurrentExtension(), nullptr) << "the extension commands act on the current row";
  // The command selects the one tab again rather than making another.
  ViewModel->Actions()->GetItemByName(Cmd::acViewExtensionsTab)->Execute();
  // Counts the views in the whole form, so a second tab would be found even if it were hidden.
  EXPECT_EQ(Panel->Form()->findChildren<TQuenlorExtensionsView*>().size(), 1);
  EXPECT_FALSE(view->ExtensionPopupMenu()->isEmpty());
}

// Runs in the child process that ScreenshotUnderXvfb starts, and takes the database and the
// picture's file name from environment variables set there.
TEST_F(ExtensionsTabWindowTest, DISABLED_Screenshot) {
  TQuenlorExtensionsView* view = OpenExtensionsTab(qEnvironmentVariable("DROQ_EXTENSIONS_TAB_DATABASE"));
  ASSERT_NE(view, nullptr);
  Panel->Form()->resize(1024, 700);
  TDataSet* extensions = view->ExtensionsDataSource()->DataSet();
  ASSERT_TRUE(WaitFor([&] { return extensions && extensions->Active() && extensions->RecordCount() == 1; }));
  // The condition never holds, so this is a plain pause that lets the window finish painting
  // before it is grabbed.
  WaitFor([] { return false; }, 300);
  EXPECT_EQ(view->FunctionsGrid()->CellText(0, 0), QStringLiteral("export_csv"));
  const QImage picture = Panel->Form()->grab().toImage();
  ASSERT_FALSE(picture.isNull());
  EXPECT_TRUE(picture.save(qEnvironmentVariable("DROQ_SCREENSHOT_FILE")));
}

// Starts this test program again under xvfb-run to run the disabled test above, then checks its
// exit code and the picture it leaves.
TEST_F(ExtensionsTabWindowTest, ScreenshotUnderXvfb) {
  const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
  if (xvfb.isEmpty() || !QFile::exists(cImpexp))
    GTEST_SKIP() << "xvfb-run or impexp is not installed";
  const QString picture = ScreenshotFileName(QStringLiteral("extensions-tab.png"));
  // A picture from an earlier run would satisfy the last check even if the child saved nothing.
  QFile::remove(picture);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Makes the child draw through the X server xvfb-run provides, whatever platform this process
  // uses.
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  environment.insert(QStringLiteral("DROQ_SCREENSHOT_FILE"), picture);
  environment.insert(QStringLiteral("DROQ_EXTENSIONS_TAB_DATABASE"), MakeDatabase(FDir));
  QString output;
  // Without the extra flag GoogleTest would pass over the DISABLED_ test and still exit with 0,
  // leaving no picture.
  const int code = RunChild(QStringLiteral("ExtensionsTabWindowTest.DISABLED_Screenshot"),
                            {QStringLiteral("--gtest_also_run_disabled_tests")}, FDir.filePath(QStringLiteral("data")),
                            output, environment, xvfb);
  EXPECT_EQ(code, 0) << output.toStdString();
  EXPECT_TRUE(QFile::exists(picture));
}

} // namespace
