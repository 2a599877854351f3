// The DDL and schema tabs in the program's window: the selected table's text, "Format SQL", the
// schema tab's command, and a picture of the DDL tab on a real X server.

#include "CheckBox.h"
#include "CommandIds.h"
#include "DDLView.h"
#include "DatabaseCommands.h"
#include "MainWindowFixtures.h"
#include "MetadataList.h"
#include "SQLEditor.h"
#include "SQLLexer.h"
#include "SQLite3.ParserTools.h"
#include "SchemaView.h"
#include "TestSupport.h"
#include "UI.Settings.Intf.h"
#include "ViewCommands.h"
#include "ViewForm.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds the schema in a temporary database and copies it out, so that the file has a fixed base
// name. The schema tab prints that name: tabs.db gives "Database: [tabs]". QFile::copy does not
// overwrite, so each call needs a directory that has no tabs.db yet.
QString MakeDatabase(const QTemporaryDir& Dir) {
  const QString file = Dir.filePath(QStringLiteral("tabs.db"));
  TTempDatabase maker;
  maker.Exec(QStringLiteral("create table t(a integer primary key, b text not null default 'x');"
                            "create index ix_b on t(b);"));
  QFile::copy(maker.FileName(), file);
  return file;
}

class SchemaTabsWindowTest : public MainWindowTest {
protected:
  // Opens the database, selects its table t and shows the DDL tab.
  TQuenlorDDLView* OpenDDLTab(const QString& File) {
    StartWindow({QStringLiteral("plurn"), QStringLiteral("-ns")});
    // A gtest ASSERT can't be used in a function that returns a value, so a failed start or a
    // missing table comes back as null and the caller asserts on it.
    if (!ViewModel)
      return nullptr;
    ViewModel->DatabaseCommands()->OpenDatabase(File);
    TMetadataList* list = ViewModel->MetadataList();
    TBaseTableInfo* table = nullptr;
    if (!list->CurrentMetadata() || !list->CurrentMetadata()->FindTable(QStringLiteral("t"), table))
      return nullptr;
    // The selection comes before the tab, so the view is returned with t already chosen.
    list->SetCurrentItem(table);
    ViewModel->ViewCommands()->acViewDDLTabExecute(nullptr);
    return VisibleView<TQuenlorDDLView>();
  }

  // gtest builds a new fixture for each test, so each has its own directory.
  QTemporaryDir FDir;
};

TEST_F(SchemaTabsWindowTest, TheDDLTabShowsTheSelectedTableAndTheSchemaTabItsDatabase) {
  TQuenlorDDLView* view = OpenDDLTab(MakeDatabase(FDir));
  ASSERT_NE(view, nullptr);
  // SQLite keeps the text of a statement but writes its leading CREATE TABLE or CREATE INDEX in
  // capitals. That is why the script's "create table t(" is expected as "CREATE TABLE t(", while
  // "on" and the column types stay in lower case.
  const QString stored = QStringLiteral("CREATE TABLE t(a integer primary key, b text not null default 'x');\n\n"
                                        "CREATE INDEX ix_b on t(b);\n");
  EXPECT_EQ(view->Text(), stored);
  ASSERT_FALSE(view->ShowFormatted());
  // A click toggles the box, so the unformatted start checked above matters. The second click must
  // bring back the stored text exactly.
  view->FormatSQLCheckBox()->click();
  EXPECT_EQ(view->Text(), FormatSQLScript(stored));
  // Formatting turns t into [t]. Without this check, a formatter that returned its input unchanged
  // would pass the comparison above.
  EXPECT_TRUE(view->Text().startsWith(QStringLiteral("CREATE TABLE [t](")));
  view->FormatSQLCheckBox()->click();
  EXPECT_EQ(view->Text(), stored);

  ViewModel->Actions()->GetItemByName(Cmd::acViewSchemaTab)->Execute();
  TQuenlorSchemaView* schema = VisibleView<TQuenlorSchemaView>();
  ASSERT_NE(schema, nullptr);
  // The text may arrive after the tab is shown, so it is polled for. On a timeout the message
  // prints what the tab held.
  ASSERT_TRUE(WaitFor([schema] { return schema->Text().contains(QStringLiteral("\r\nTable [t]\r\n")); }))
      << schema->Text().toStdString();
  EXPECT_TRUE(schema->Text().startsWith(QStringLiteral("Database: [tabs]\r\n")));
  // A table made in the selected database: the refresh brings its block.
  ViewModel->MetadataList()->CurrentMetadata()->Database()->Execute(QStringLiteral("create table fresh(z)"));
  EXPECT_TRUE(WaitFor([schema] { return schema->Text().contains(QStringLiteral("\r\nTable [fresh]\r\n")); }));

  // Both memos take the editor font.
  std::shared_ptr<IUISettings> settings = TryGetService<IUISettings>();
  ASSERT_TRUE(settings);
  TFont font;
  // The font is copied first, and the larger size goes in through the setter, which is what the
  // views are expected to follow.
  font.Assign(settings->EditorFont());
  font.SetSize(font.Size() + 3);
  settings->SetEditorFont(&font);
  EXPECT_EQ(view->SQLEditor()->Font().pointSize(), font.Size());
  EXPECT_EQ(schema->SQLEditor()->Font().pointSize(), font.Size());
}

// The DDL follows the selection while its tab is hidden, but the memo is only filled when the user
// brings the tab up: a whole database's text is costly to lay out and is seldom looked at.
TEST_F(SchemaTabsWindowTest, AHiddenDDLTabFillsItsMemoWhenItsTabIsClicked) {
  // OpenDDLTab is not used here because it would bring the tab up.
  StartWindow({QStringLiteral("plurn"), QStringLiteral("-ns")});
  ASSERT_NE(ViewModel, nullptr);
  ViewModel->DatabaseCommands()->OpenDatabase(MakeDatabase(FDir));
  TMetadataList* list = ViewModel->MetadataList();
  TBaseTableInfo* table = nullptr;
  ASSERT_TRUE(list->CurrentMetadata() && list->CurrentMetadata()->FindTable(QStringLiteral("t"), table));
  list->SetCurrentItem(table);
  // A hidden view has to be found through the form's object tree. Exactly one is expected, which
  // makes first() below unambiguous.
  const QList<TQuenlorDDLView*> views = Panel->Form()->findChildren<TQuenlorDDLView*>();
  ASSERT_EQ(views.size(), 1);
  TQuenlorDDLView* view = views.first();
  ASSERT_FALSE(view->isVisible());
  EXPECT_TRUE(view->Text().startsWith(QStringLiteral("CREATE TABLE t(")));
  // The view already has its text while the editor inside it is still empty.
  EXPECT_TRUE(view->SQLEditor()->Text().isEmpty());

  ClickMainTab(QStringLiteral("DDL"));
  ASSERT_TRUE(WaitFor([view] { return view->isVisible(); }));
  EXPECT_EQ(view->SQLEditor()->Text(), view->Text());
  EXPECT_TRUE(view->SQLEditor()->Text().startsWith(QStringLiteral("CREATE TABLE t(")));
}

// The DISABLED_ prefix keeps this out of a normal run. ScreenshotUnderXvfb starts it in a child
// process and passes the database and the picture's file name in environment variables.
TEST_F(SchemaTabsWindowTest, DISABLED_Screenshot) {
  TQuenlorDDLView* view = OpenDDLTab(qEnvironmentVariable("DROQ_DDL_TAB_DATABASE"));
  ASSERT_NE(view, nullptr);
  Panel->Form()->resize(1024, 700);
  if (!view->ShowFormatted())
    view->FormatSQLCheckBox()->click();
  // The condition never holds, so the whole wait is spent before the checks and the grab.
  WaitFor([] { return false; }, 300);
  EXPECT_TRUE(view->FormatSQLCheckBox()->isVisible());
  EXPECT_TRUE(view->FormatSQLCheckBox()->isChecked());
  EXPECT_TRUE(view->Text().startsWith(QStringLiteral("CREATE TABLE"))) << view->Text().toStdString();
  // The first word is painted as a keyword.
  TDroqSQLEditor* memo = view->SQLEditor();
  // Scintilla styles text lazily. Styling from 0 to -1, the end of the document, makes the style
  // read at position 0 valid.
  memo->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
  EXPECT_EQ(memo->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, 0UL), TDroqSQLLexer::StyleOf(tkKey));
  const QImage picture = Panel->Form()->grab().toImage();
  ASSERT_FALSE(picture.isNull());
  EXPECT_TRUE(picture.save(qEnvironmentVariable("DROQ_SCREENSHOT_FILE")));
}

TEST_F(SchemaTabsWindowTest, ScreenshotUnderXvfb) {
  const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
  if (xvfb.isEmpty())
    GTEST_SKIP() << "xvfb-run is not installed";
  const QString picture = ScreenshotFileName(QStringLiteral("ddl-tab.png"));
  // An old picture is removed first, so the file found at the end must come from this run.
  QFile::remove(picture);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // The child needs the xcb platform to draw on the X server that xvfb-run provides, whatever
  // platform this process uses.
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  environment.insert(QStringLiteral("DROQ_SCREENSHOT_FILE"), picture);
  environment.insert(QStringLiteral("DROQ_DDL_TAB_DATABASE"), MakeDatabase(FDir));
  QString output;
  const int code = RunChild(QStringLiteral("SchemaTabsWindowTest.DISABLED_Screenshot"),
                            {QStringLiteral("--gtest_also_run_disabled_tests")}, FDir.filePath(QStringLiteral("data")),
                            output, environment, xvfb);
  EXPECT_EQ(code, 0) << output.toStdString();
  EXPECT_TRUE(QFile::exists(picture));
}

} // namespace
