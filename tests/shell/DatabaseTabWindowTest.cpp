// The Database tab in the program's window: the page follows the open database and the SQL run in
// it, the window's commands run it, the shell's repair handlers close and reopen the database with
// its attachments, and a picture of the tab on a real X server.

#include "Button.h"
#include "DBGrid.h"
#include "DbPropertiesDialogs.Intf.h"
#include "DbPropertiesView.h"
#include "DbPropertiesViewModel.h"
#include "GroupBox.h"
#include "MainWindowFixtures.h"
#include "DatabaseCommands.h"
#include "ViewCommands.h"
#include "MetadataList.h"
#include "SessionFixtures.h"
#include "DialogAnswers.h"
#include "SQLite3.Driver.h"
#include "SQLite3.DatabaseExt.h"
#include "System.ScopeGuard.h"
#include "TestSupport.h"
#include "UI.Actions.h"
#include "ViewForm.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString MakeDatabase(const QTemporaryDir& Dir, const QString& Name, const QString& Script) {
  const QString file = Dir.filePath(Name);
  TTempDatabase maker;
  maker.Exec(Script);
  QFile::copy(maker.FileName(), file);
  return file;
}

// Answers the page's text input with Cancel and records its caption.
class TCancellingDialogs : public IDbPropertiesDialogs {
public:
  void ShowInformation(const QString&) override {}
  void ShowMemo(const QString&, const QString&, const QString&) override {}
  bool TextInput(const QString& Caption, const QString&, const QStringList&, QString&) override {
    Inputs.append(Caption);
    return false;
  }
  void Backup(TDLSQLiteDatabase*) override {}
  void Repair(TDLSQLiteDatabase*, const TRepairNotify&, const TRepairNotify&) override {}
  QStringList Inputs;
};

// The backup dialog cannot be made; the repair dialog counts its showings.
class TFailingBackupDialogs : public TCancellingDialogs {
public:
  void Backup(TDLSQLiteDatabase*) override { throw Exception(QStringLiteral("The backup dialog cannot be shown")); }
  void Repair(TDLSQLiteDatabase*, const TRepairNotify&, const TRepairNotify&) override { ++Repairs; }
  int Repairs = 0;
};

class DatabaseTabWindowTest : public MainWindowTest {
protected:
  // Opens the database with a second file attached as a"b] and shows the Database tab.
  TQuenlorDbPropertiesView* OpenDatabaseTab() {
    StartWindow({QStringLiteral("plurn"), QStringLiteral("-ns")});
    if (!ViewModel)
      return nullptr;
    ViewModel->DatabaseCommands()->OpenDatabase(MakeDatabase(FDir, QStringLiteral("shop.db"),
                                         QStringLiteral("create table t(a integer primary key, b text unique);"
                                                        "create view v as select * from t;")));
    Database = ViewModel->MetadataList()->CurrentMetadata()->Database();
    Other = MakeDatabase(FDir, QStringLiteral("other.db"), QStringLiteral("create table o(x);"));
    Database->Execute(QStringLiteral("attach '%1' as \"a\"\"b]\"").arg(Other));
    Page = qobject_cast<TQuenlorDbPropertiesViewModel*>(
        ViewModel->GetViewModel(&TQuenlorDbPropertiesViewModel::staticMetaObject));
    ViewModel->ViewCommands()->acViewDatabaseTabExecute(nullptr);
    TQuenlorDbPropertiesView* view = nullptr;
    WaitFor([&] {
      for (auto* v : Panel->Form()->findChildren<TQuenlorDbPropertiesView*>())
        if (v->isVisible())
          view = v;
      return view != nullptr && Page && Page->DbDataSet()->RecordCount() == 2;
    });
    return view;
  }
  QStringList Schemas() {
    QStringList names;
    for (int i = 0; i < Page->DbDataSet()->Items()->Count(); ++i)
      names.append(Page->DbDataSet()->Items()->Items(i)->Database());
    return names;
  }

  QTemporaryDir FDir;
  TDLSQLiteDatabaseExt* Database = nullptr;
  QString Other;
  QPointer<TQuenlorDbPropertiesViewModel> Page;
};

TEST_F(DatabaseTabWindowTest, ThePageFollowsTheDatabaseAndTheWindowsCommands) {
  TQuenlorDbPropertiesView* view = OpenDatabaseTab();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(Schemas(), (QStringList{"main", "a\"b]"})) << "the attach run in the window reloaded the page";
  EXPECT_EQ(view->DbDataSource()->DataSet(), Page->DbDataSet());
  EXPECT_GT(Page->DbPropertiesDataSet()->RecordCount(), 0);

  // Apply and Cancel follow Modified through the window's commands.
  EXPECT_FALSE(view->ApplyButton()->isEnabled());
  EXPECT_FALSE(view->CancelButton()->isEnabled());
  Page->SetModified(true);
  EXPECT_TRUE(view->ApplyButton()->isEnabled());
  EXPECT_TRUE(view->CancelButton()->isEnabled());
  view->CancelButton()->click();
  EXPECT_FALSE(Page->Modified());
  EXPECT_FALSE(view->ApplyButton()->isEnabled());

  // Refresh through its button: an attachment made without a notice shows.
  Database->Attachments().Attach(Other, QStringLiteral("quiet"), QByteArray());
  view->RefreshButton()->click();
  EXPECT_EQ(Schemas(), (QStringList{"main", "a\"b]", "quiet"}));
  ASSERT_TRUE(view->IntegrityCheckButton()->isEnabled());

  // Enter in a pragma grid asks for the current row's value; the row stays.
  auto dialogs = std::make_shared<TCancellingDialogs>();
  Page->SetDialogs(dialogs);
  Page->DbPropertiesDataSet()->SetRecNo(2);
  QApplication::processEvents();
  const QString name = Page->DbPropertiesDataSet()->CurrentItem()->Name();
  QTest::keyClick(view->DbPropertiesGrid()->View(), Qt::Key_Return);
  EXPECT_EQ(dialogs->Inputs, QStringList{QStringLiteral("Modify ") + name});
  EXPECT_EQ(Page->DbPropertiesDataSet()->RecNo(), 2);
  EXPECT_TRUE(view->BackupButton()->isVisible());
  EXPECT_TRUE(view->RepairButton()->isVisible());
}

// A click whose bound command fails: the error is shown from the frame where Qt called in, never
// thrown through the button's signal, and the page's buttons go on working.
TEST_F(DatabaseTabWindowTest, AButtonsFailingCommandIsShownAndThePageGoesOn) {
  TQuenlorDbPropertiesView* view = OpenDatabaseTab();
  ASSERT_NE(view, nullptr);
  auto dialogs = std::make_shared<TFailingBackupDialogs>();
  Page->SetDialogs(dialogs);
  QStringList shown;
  SetExceptionHandler([&shown](std::exception_ptr Error) { shown.append(ExceptionMessage(Error)); });
  auto restore = ScopeExit([] { SetExceptionHandler([](std::exception_ptr) { ADD_FAILURE() << "reported"; }); });
  QTest::mouseClick(view->BackupButton(), Qt::LeftButton);
  EXPECT_EQ(shown, QStringList{QStringLiteral("The backup dialog cannot be shown")});
  QTest::mouseClick(view->RepairButton(), Qt::LeftButton);
  EXPECT_EQ(dialogs->Repairs, 1);
  EXPECT_EQ(shown.size(), 1);
  EXPECT_TRUE(Panel->Form()->isVisible());
}

// Records what the page tells the user.
class TRecordingDialogs : public TCancellingDialogs {
public:
  void ShowInformation(const QString& Text) override { Shown.append(Text); }
  void ShowMemo(const QString&, const QString& Title, const QString&) override { Shown.append(Title); }
  QStringList Shown;
};

// Vacuum and Check wait on the engine as a run does: the window offers the same Stop (here while
// another program holds the file), a confirmed Stop ends the statement without a word of success or
// an error, and the file is as it was; without the lock they run to their end and say so.
TEST_F(DatabaseTabWindowTest, VacuumAndCheckOfferStop) {
  TQuenlorDbPropertiesView* view = OpenDatabaseTab();
  ASSERT_NE(view, nullptr);
  auto dialogs = std::make_shared<TRecordingDialogs>();
  Page->SetDialogs(dialogs);
  const QString file = Database->GetFileName();
  Database->Execute(QStringLiteral("detach \"a\"\"b]\"; insert into t(b) values ('x'), ('y');"));
  // A wait far longer than any test: only Stop ends it in time.
  Database->Execute(QStringLiteral("pragma busy_timeout = 600000"));
  TDLSQLiteDatabase other;
  other.SetSQLite3Driver(SQLite3DriverList().SQLite3Driver());
  other.SetFileName(file);
  other.Open();
  const struct {
    TDroqButton* Button;
    QString Done;
  } cases[] = {{view->VacuumButton(), QStringLiteral("Vacuum completed OK")},
               {view->IntegrityCheckButton(), QStringLiteral("Integrity check result: ok")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(qPrintable(c.Done));
    dialogs->Shown.clear();
    other.Execute(QStringLiteral("begin exclusive; update t set b = 'z' where a = 1;"));
    TDialogAnswers answers;
    QStringList prompts;
    const TDialogAnswers::TAnswer yes = ChooseOption(QStringLiteral("Yes"), &prompts);
    answers.Add([&](QWidget* Dialog) {
      other.Execute(QStringLiteral("rollback"));
      yes(Dialog);
    });
    {
      TButtonPresser user(view->StopButton(), [&] { return view->StopButton()->isVisible(); });
      QTest::mouseClick(c.Button, Qt::LeftButton);
      EXPECT_TRUE(user.Pressed);
    }
    ASSERT_EQ(prompts.size(), 1) << answers.Seen.join(u',').toStdString();
    EXPECT_TRUE(prompts[0].contains(QStringLiteral("Stop query execution?"))) << qPrintable(prompts[0]);
    EXPECT_TRUE(dialogs->Shown.isEmpty()) << dialogs->Shown.join(u',').toStdString();
    EXPECT_FALSE(view->StopButton()->isVisible());
    EXPECT_EQ(answers.Unexpected, 0) << answers.Seen.join(u',').toStdString();
    EXPECT_EQ(other.GetStringValue(QStringLiteral("select group_concat(b) from t")), QStringLiteral("x,y"));

    QTest::mouseClick(c.Button, Qt::LeftButton);
    EXPECT_EQ(dialogs->Shown, QStringList{c.Done});
  }
  EXPECT_EQ(other.GetStringValue(QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
}

TEST_F(DatabaseTabWindowTest, TheRepairHandlersCloseAndReopenTheDatabaseWithItsAttachments) {
  TQuenlorDbPropertiesView* view = OpenDatabaseTab();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(Page->BeforeRepair && Page->AfterRepair);
  TDLSQLiteMetadata* metadata = ViewModel->MetadataList()->CurrentMetadata();
  const QString alias = metadata->AliasName();

  Page->BeforeRepair(nullptr);
  EXPECT_FALSE(Database->GetConnected());
  EXPECT_EQ(Database->WatchedFiles(), QStringList());
  EXPECT_EQ(Database->QueryQueueCount(), 0);

  Page->AfterRepair(nullptr);
  ASSERT_TRUE(Database->GetConnected());
  EXPECT_EQ(ViewModel->MetadataList()->CurrentMetadata(), metadata);
  EXPECT_EQ(metadata->AliasName(), alias);
  QStringList names;
  Database->GetDatabaseNames(names);
  EXPECT_EQ(names, (QStringList{"main", "a\"b]"}));
  EXPECT_EQ(Database->GetStringValue(QStringLiteral("select count(*) from \"a\"\"b]\".o")), QStringLiteral("0"));
  EXPECT_FALSE(Database->WatchedFiles().isEmpty());
  EXPECT_TRUE(WaitFor([&] { return Schemas() == QStringList{"main", "a\"b]"}; }));
}

TEST_F(DatabaseTabWindowTest, DISABLED_Screenshot) {
  TQuenlorDbPropertiesView* view = OpenDatabaseTab();
  ASSERT_NE(view, nullptr);
  Panel->Form()->resize(1400, 760);
  WaitFor([] { return false; }, 300);
  for (TDroqGroupBox* box :
       {static_cast<TDroqGroupBox*>(view->DbGroupBox()), view->DbPropertiesGroupBox(), view->LibPropertiesGroupBox()})
    EXPECT_TRUE(box->isVisible() && !box->title().isEmpty());
  // Stop shows only while a command runs.
  for (TDroqButton* button : view->findChildren<TDroqButton*>())
    EXPECT_EQ(button->isVisible(), button != view->StopButton()) << button->Caption().toStdString();
  EXPECT_EQ(view->findChildren<TDroqButton*>().size(), 9);
  // In the row's order, none over another.
  const QList<TDroqButton*> row = {view->ApplyButton(),          view->CancelButton(), view->RefreshButton(),
                                   view->IntegrityCheckButton(), view->VacuumButton(), view->ReindexButton(),
                                   view->RepairButton(),         view->BackupButton()};
  for (qsizetype i = 1; i < row.size(); ++i)
    EXPECT_LE(row[i - 1]->geometry().right(), row[i]->x()) << row[i]->Caption().toStdString();
  const QImage picture = Panel->Form()->grab().toImage();
  ASSERT_FALSE(picture.isNull());
  EXPECT_TRUE(picture.save(qEnvironmentVariable("DROQ_SCREENSHOT_FILE")));
}

TEST_F(DatabaseTabWindowTest, ScreenshotUnderXvfb) {
  const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
  if (xvfb.isEmpty())
    GTEST_SKIP() << "xvfb-run is not installed";
  const QString picture = ScreenshotFileName(QStringLiteral("database-tab.png"));
  QFile::remove(picture);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  environment.insert(QStringLiteral("DROQ_SCREENSHOT_FILE"), picture);
  QString output;
  const int code = RunChild(QStringLiteral("DatabaseTabWindowTest.DISABLED_Screenshot"),
                            {QStringLiteral("--gtest_also_run_disabled_tests")}, FDir.filePath(QStringLiteral("data")),
                            output, environment, xvfb);
  EXPECT_EQ(code, 0) << output.toStdString();
  EXPECT_TRUE(QFile::exists(picture));
}

} // namespace
