// The repair dialog: when Start is offered, what the log shows, and that a run can be neither closed
// nor leave a replaced file half-written.

#include "RepairDialog.h"

#include "Button.h"
#include "Edit.h"
#include "Memo.h"
#include "MessageDlg.h"
#include "RadioButton.h"
#include "SQLite3.Database.h"
#include "SQLite3.Driver.h"
#include "TestEngine.h"
#include "WidgetOptionDialog.h"
#include "WidgetOpenDialog.h"
#include "UxGuide.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Drives the repair form through its widgets on a real SQLite file in a temporary directory, then
// checks buttons, message boxes, log lines and the files left behind. SetUp builds x.db, connects
// Db to it and hands the form two handlers that close and reopen that connection. Clicking Start
// returns only when the run is over, so whatever must happen during a run comes from zero-interval
// timers: one answers message boxes, others press Escape or click Start again. File digests taken
// before and after show whether a file was touched.
QByteArray Hash(const QString& file) {
  QFile f(file);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Answers every message box: Yes to a question, OK to the rest; keeps the texts.
class TMessageAnswers {
public:
  // The timer also fires inside a message box's own event loop, which is how a box gets closed
  // while the click that opened it is still waiting. The lambda may hold this because the timer is
  // a member and dies with the object.
  TMessageAnswers() {
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      if (auto* form = qobject_cast<TMessageForm*>(QApplication::activeModalWidget())) {
        const QString text = form->Message->text();
        Texts.append(text);
        // The last character decides: "Overwrite existing file?" gets mrYes, while a plain notice
        // gets mrOk.
        form->done(text.endsWith(u'?') ? mrYes : mrOk);
      }
    });
    FTimer.start(0);
  }
  QStringList Texts;

private:
  QTimer FTimer;
};

class RepairDialogTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    UxGuideModuleStart();
    WidgetOptionDialogModuleStart();
    WidgetOpenDialogModuleStart();
  }

  void SetUp() override {
    {
      // The inner scope ends this connection before Db opens the same file.
      TDLSQLiteDatabase maker;
      maker.SetSQLite3Driver(Engine());
      maker.SetFileName(Path(QStringLiteral("x.db")));
      maker.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
      // Gives 5000 rows with random text, so the file's content differs from one test to the next
      // and digests can be compared only within a test.
      maker.Execute(QStringLiteral("create table t(x, y); with recursive n(i) as (select 1 union all select i + 1 "
                                   "from n where i < 5000) insert into t select i, hex(randomblob(50)) from n"));
    }
    Db.SetSQLite3Driver(Engine());
    Db.SetFileName(Path(QStringLiteral("x.db")));
    Db.SetConnected(true);
    Form = std::make_unique<TfrmRepair>();
    Form->FDatabase = &Db;
    // This file is not created by the tests; being listed as open is enough to rule it out as a
    // destination.
    Form->FOpenFileNames = {Path(QStringLiteral("other.db"))};
    // The caller's handlers: the connection lets go of the file and comes back.
    Form->FBeforeRepair = [this](QObject*) { Db.SetConnected(false); };
    Form->FAfterRepair = [this](QObject*) { Db.SetConnected(true); };
  }

  QString Path(const QString& name) const { return Dir.filePath(name); }
  QStringList Files() const { return QDir(Dir.path()).entryList(QDir::Files, QDir::Name); }
  QStringList Log() const { return Form->mmoLog->toPlainText().split(u'\n'); }

  // Members are destroyed in reverse order: the form goes before the Db it points to, and Db
  // before the directory that holds its file.
  QTemporaryDir Dir;
  TDLSQLiteDatabase Db;
  std::unique_ptr<TfrmRepair> Form;
  TMessageAnswers Answers;
};

TEST_F(RepairDialogTest, StartIsOfferedOnlyForADestinationThatIsNoOpenDatabase) {
  Form->show();
  EXPECT_EQ(Form->edFileName->Text(), Path(QStringLiteral("x_repaired.db")));
  EXPECT_TRUE(Form->btnStart->isEnabled());

  // Both links give x.db a second name that a comparison of path texts would not catch.
  ASSERT_TRUE(QFile::link(Path(QStringLiteral("x.db")), Path(QStringLiteral("symlink.db"))));
  ASSERT_EQ(::link(QFile::encodeName(Path(QStringLiteral("x.db"))).constData(),
                   QFile::encodeName(Path(QStringLiteral("hard.db"))).constData()),
            0);
  for (const auto& [name, allowed] :
       {std::pair{"x.db", false}, std::pair{"./x.db", false}, std::pair{"symlink.db", false},
        std::pair{"hard.db", false}, std::pair{"other.db", false}, std::pair{"new.db", true}}) {
    Form->edFileName->SetText(Path(QString::fromUtf8(name)));
    EXPECT_EQ(Form->btnStart->isEnabled(), allowed) << name;
  }
  Form->edFileName->SetText(QString());
  EXPECT_FALSE(Form->btnStart->isEnabled());

  Form->rbSameDatabase->setChecked(true);
  // The name field is still empty from the step above, so Start no longer depends on it in this
  // mode.
  EXPECT_TRUE(Form->btnStart->isEnabled());
  EXPECT_FALSE(Form->edFileName->isEnabled());
  EXPECT_FALSE(Form->btnFileName->isEnabled());
}

TEST_F(RepairDialogTest, TheLogCountsInOneLineAndEscapeCannotCloseARun) {
  Form->show();
  Form->edFileName->SetText(Path(QStringLiteral("copy.db")));
  int escapes = 0;
  QTimer escape;
  QObject::connect(&escape, &QTimer::timeout, [&] {
    // Ticks outside a run are not counted. The first tick during a run sends Escape and later ones
    // only count, so escapes above zero proves that the key was pressed while the copy was going
    // on.
    if (Form->Processing() && escapes++ == 0)
      QTest::keyClick(Form.get(), Qt::Key_Escape);
  });
  escape.start(0);
  Form->btnStart->click();

  EXPECT_EQ(escapes > 0, true);
  EXPECT_TRUE(Form->isVisible()) << "closed during the run";
  // copy.db does not exist yet, so there is nothing to ask about.
  EXPECT_EQ(Answers.Texts, QStringList());
  const QStringList log = Log();
  const qsizetype copying = log.indexOf(QStringLiteral("Copying table t"));
  ASSERT_NE(copying, -1) << qPrintable(log.join(u'\n'));
  EXPECT_EQ(log.value(copying + 1), QStringLiteral("Copied 5000 records."));
  EXPECT_EQ(log.value(copying + 2), QStringLiteral("Records copied: 5000, skipped: 0"));
  // Progress must rewrite one line instead of adding more. The filter is case-sensitive, so
  // "Records copied: 5000" does not match "Copied ".
  EXPECT_EQ(log.filter(QStringLiteral("Copied ")).size(), 1);
  // The total time comes last, which puts the verdict one line before it.
  EXPECT_EQ(log.value(log.size() - 2), QStringLiteral("Repair successful!"));
  EXPECT_TRUE(log.last().startsWith(QStringLiteral("Total time: 00:00:"))) << qPrintable(log.last());
  EXPECT_EQ(Form->btnStart->Caption(), QStringLiteral("Start"));
  if (const QByteArray folder = qgetenv("PLURN_SCREENSHOTS"); !folder.isEmpty())
    Form->grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/repair-dialog.png"));

  Form->btnClose->click();
  EXPECT_FALSE(Form->isVisible());
}

TEST_F(RepairDialogTest, AStoppedOverwriteLeavesTheOldFileWhole) {
  {
    TDLSQLiteDatabase other;
    other.SetSQLite3Driver(Engine());
    other.SetFileName(Path(QStringLiteral("y.db")));
    other.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
    other.Execute(QStringLiteral("create table kept(z)"));
  }
  // Taken after the scope above has closed y.db, so the digest covers the finished file.
  const QByteArray y = Hash(Path(QStringLiteral("y.db")));
  Form->show();
  Form->edFileName->SetText(Path(QStringLiteral("y.db")));
  bool stopped = false;
  QTimer stop;
  QObject::connect(&stop, &QTimer::timeout, [&] {
    // While a run is on, the Start button stops it. The check for a modal widget keeps this click
    // from landing while the overwrite question is still open.
    if (Form->Processing() && !stopped && !QApplication::activeModalWidget()) {
      stopped = true;
      Form->btnStart->click();
    }
  });
  stop.start(0);
  Form->btnStart->click();

  EXPECT_EQ(Answers.Texts, (QStringList{QStringLiteral("Overwrite existing file?"), QStringLiteral("Stop repair?")}));
  EXPECT_TRUE(Log().contains(QStringLiteral("Repair aborted!"))) << qPrintable(Log().join(u'\n'));
  EXPECT_EQ(Hash(Path(QStringLiteral("y.db"))), y);
  // Besides y.db being unchanged, no temporary file may remain from the stopped copy.
  EXPECT_EQ(Files(), (QStringList{QStringLiteral("x.db"), QStringLiteral("y.db")}));
}

TEST_F(RepairDialogTest, WithoutTheCallersHandlersNoRepairInPlaceIsOffered) {
  Form->FBeforeRepair = nullptr;
  Form->FAfterRepair = nullptr;
  // Chosen before show(), so the checks below also prove that the form goes back to the new-file
  // choice.
  Form->rbSameDatabase->setChecked(true);
  Form->show();
  EXPECT_FALSE(Form->rbSameDatabase->isEnabled());
  EXPECT_TRUE(Form->rbNewDatabase->isChecked());
  EXPECT_TRUE(Form->edFileName->isEnabled());
}

TEST_F(RepairDialogTest, InPlaceTheCallersHandlersLetGoOfTheFileAndComeBack) {
  Form->show();
  Form->rbSameDatabase->setChecked(true);
  Form->btnStart->click();

  EXPECT_EQ(Answers.Texts, QStringList());
  EXPECT_TRUE(Log().contains(QStringLiteral("Repair successful!"))) << qPrintable(Log().join(u'\n'));
  EXPECT_EQ(Files(), QStringList{QStringLiteral("x.db")});
  ASSERT_TRUE(Db.GetConnected());
  // A second connection opened by path sees the file that is there now. If Db still held the
  // replaced file, its insert would be missing here and the count would be 5000 instead of 5001.
  TDLSQLiteDatabase check;
  check.SetSQLite3Driver(Engine());
  check.SetFileName(Path(QStringLiteral("x.db")));
  check.SetConnected(true);
  Db.Execute(QStringLiteral("insert into t values (5001, 'after')"));
  sqlite3_stmt* count = nullptr;
  ASSERT_EQ(Engine()->sqlite3_prepare_v2(check.Handle(), "select count(*) from t", -1, &count, nullptr), SQLITE_OK);
  ASSERT_EQ(Engine()->sqlite3_step(count), SQLITE_ROW);
  EXPECT_EQ(Engine()->sqlite3_column_int(count, 0), 5001) << "the dialog's connection writes to the repaired file";
  Engine()->sqlite3_finalize(count);
}

// A connection open read-only: "Same file" is refused with a message, clicked as a user would, and the
// file stays the one it was (content, mode, inode).
TEST_F(RepairDialogTest, SameFileIsRefusedForADatabaseOpenReadOnly) {
  // SetUp connected Db for writing, so it must be closed and opened again for the read-only
  // setting to apply.
  Db.SetConnected(false);
  Db.SetOpenReadOnly(true);
  Db.SetConnected(true);
  struct stat before {};
  ASSERT_EQ(::stat(QFile::encodeName(Path(QStringLiteral("x.db"))).constData(), &before), 0);
  const QByteArray content = Hash(Path(QStringLiteral("x.db")));
  Form->show();
  // A point near the left edge, halfway down, aims at the radio button's indicator; the middle of
  // a wide widget may lie beyond its label.
  QTest::mouseClick(Form->rbSameDatabase, Qt::LeftButton, {}, QPoint(4, Form->rbSameDatabase->height() / 2));
  ASSERT_TRUE(Form->rbSameDatabase->isChecked());
  QTest::mouseClick(Form->btnStart, Qt::LeftButton);

  ASSERT_EQ(Answers.Texts.size(), 1) << qPrintable(Log().join(u'\n'));
  EXPECT_TRUE(Answers.Texts[0].contains(QLatin1String("read-only"))) << qPrintable(Answers.Texts[0]);
  EXPECT_TRUE(Log().filter(QStringLiteral("read-only")).size() == 1) << qPrintable(Log().join(u'\n'));
  struct stat after {};
  ASSERT_EQ(::stat(QFile::encodeName(Path(QStringLiteral("x.db"))).constData(), &after), 0);
  // A file swapped in by renaming would have another inode even if its content were equal.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(Hash(Path(QStringLiteral("x.db"))), content);
  EXPECT_EQ(Files(), QStringList{QStringLiteral("x.db")});
  EXPECT_FALSE(Form->Processing());
}

} // namespace
