// The backup dialog: what it shows after a complete, cancelled or refused backup, and which files
// exist afterwards.

#include "BackupDialog.h"

#include "Button.h"
#include "Edit.h"
#include "Labels.h"
#include "MessageDlg.h"
#include "ProgressBar.h"
#include "SQLite3.Database.h"
#include "SQLite3.Driver.h"
#include "TestEngine.h"
#include "WidgetOptionDialog.h"
#include "UI.OpenDialog.Intf.h"
#include "WidgetOpenDialog.h"
#include "UxGuide.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Answers every message box that opens with OK and keeps its text.
class TMessageAnswers {
public:
  // A modal box holds the test inside click() until it closes, so the answer has to come from an
  // event. The timer fires in the box's own event loop, every 5 ms. Modal widgets of other classes
  // are left open.
  TMessageAnswers() {
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      if (auto* form = qobject_cast<TMessageForm*>(QApplication::activeModalWidget())) {
        // The text is read before done() closes the form.
        Texts.append(form->Message->text());
        form->done(mrOk);
      }
    });
    FTimer.start(5);
  }
  // Tests compare the whole list, so an unexpected extra box fails them as well as a wrong text.
  QStringList Texts;

private:
  QTimer FTimer;
};

class BackupDialogTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    UxGuideModuleStart();
    WidgetOptionDialogModuleStart();
    WidgetOpenDialogModuleStart();
  }

  // The driver and file name are set before the database is created, and the form gets its
  // database and start folder before FormShow(), which is called directly, without showing a
  // window.
  void SetUp() override {
    Db.SetSQLite3Driver(Engine());
    Db.SetFileName(Dir.filePath(QStringLiteral("src.db")));
    Db.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
    // The recursion counts i from 1 to 3000, giving 3000 blobs of 300 bytes: 900,000 bytes, or
    // about 220 blocks of 4096. That size lets the first test ask for a bar maximum above 200.
    Db.Execute(QStringLiteral("create table t(x); with recursive n(i) as (select 1 union all select i + 1 from n "
                              "where i < 3000) insert into t select randomblob(300) from n"));
    Form = std::make_unique<TfrmBackupDatabase>();
    Form->FDatabase = &Db;
    Form->odOpenDB->SetInitialDir(Dir.path());
    Form->FormShow();
  }

  // Sorted by name, so results compare directly with literal lists, and a stray file left beside
  // the databases shows up too.
  QStringList Files() const { return QDir(Dir.path()).entryList(QDir::Files, QDir::Name); }

  // Members are destroyed in reverse order: the form goes before the database it points to, and
  // the database before its folder is removed.
  QTemporaryDir Dir;
  TDLSQLiteDatabase Db;
  std::unique_ptr<TfrmBackupDatabase> Form;
  TMessageAnswers Answers;
};

TEST_F(BackupDialogTest, ACompleteBackupFillsTheBarAndTakesTheName) {
  EXPECT_FALSE(Form->btnStart->isEnabled());
  Form->edFileName->SetText(QStringLiteral("copy.db"));
  // SetText moves no focus, so the exit handler is called by hand; it turns the bare name into a
  // full path.
  Form->edFileNameExit();
  EXPECT_EQ(Form->edFileName->Text(), Dir.filePath(QStringLiteral("copy.db")));
  ASSERT_TRUE(Form->btnStart->isEnabled());
  Form->btnStart->click();

  EXPECT_EQ(Answers.Texts, QStringList());
  EXPECT_EQ(Form->lblProgress->text(), QStringLiteral("Backup complete!"));
  // Without this lower bound, an untouched bar with equal value and maximum could pass the next
  // check.
  EXPECT_GT(Form->pbProgress->maximum(), 200);
  EXPECT_EQ(Form->pbProgress->value(), Form->pbProgress->maximum());
  EXPECT_FALSE(Form->btnStart->isEnabled());
  EXPECT_TRUE(Form->btnClose->isEnabled());
  EXPECT_EQ(Files(), (QStringList{QStringLiteral("copy.db"), QStringLiteral("src.db")}));

  // Another name is another backup: Start is there for it, and not for the one made.
  Form->edFileName->SetText(Dir.filePath(QStringLiteral("second.db")));
  ASSERT_TRUE(Form->btnStart->isEnabled());
  Form->btnStart->click();
  EXPECT_EQ(Answers.Texts, QStringList());
  EXPECT_FALSE(Form->btnStart->isEnabled());
  EXPECT_EQ(Files(), (QStringList{QStringLiteral("copy.db"), QStringLiteral("second.db"), QStringLiteral("src.db")}));
  // Going to another name and back must not enable Start again for second.db, which has already
  // been written.
  Form->edFileName->SetText(Dir.filePath(QStringLiteral("copy.db")));
  Form->edFileName->SetText(Dir.filePath(QStringLiteral("second.db")));
  EXPECT_FALSE(Form->btnStart->isEnabled());
}

TEST_F(BackupDialogTest, CancelInTheFirstStepLeavesNoFileAndStartAvailable) {
  Form->edFileName->SetText(Dir.filePath(QStringLiteral("copy.db")));
  // Clicked again while the first progress call lets events through.
  QTimer::singleShot(0, Form->btnStart, [this] { Form->btnStart->click(); });
  // The timer above is queued first because this click returns only after the backup has ended;
  // the second click lands inside it and acts as cancel.
  Form->btnStart->click();

  EXPECT_EQ(Answers.Texts, QStringList{QStringLiteral("Backup operation was canceled.")});
  EXPECT_EQ(Files(), QStringList{QStringLiteral("src.db")});
  EXPECT_EQ(Form->pbProgress->value(), 0);
  EXPECT_EQ(Form->lblProgress->text(), QString());
  EXPECT_EQ(Form->btnStart->Caption(), QStringLiteral("Start"));
  EXPECT_TRUE(Form->btnStart->isEnabled());
  EXPECT_TRUE(Form->btnClose->isEnabled());
}

TEST_F(BackupDialogTest, RefusedBackupsMakeNoFileAndTouchNone) {
  QFile existing(Dir.filePath(QStringLiteral("taken.db")));
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.write("mine");
  existing.close();

  const QString missingFolder = Dir.filePath(QStringLiteral("no/such/folder/copy.db"));
  for (const QString& target : {Dir.filePath(QStringLiteral("taken.db")), missingFolder}) {
    // Cleared on each pass, so the size check counts only this target's box and guards the index
    // that follows.
    Answers.Texts.clear();
    Form->edFileName->SetText(target);
    Form->btnStart->click();
    ASSERT_EQ(Answers.Texts.size(), 1) << qPrintable(target);
    EXPECT_NE(Answers.Texts[0].indexOf(target == missingFolder ? QStringLiteral("Unable to open the database file")
                                                                : QStringLiteral("taken.db already exists.")),
              -1)
        << qPrintable(Answers.Texts[0]);
    EXPECT_NE(Form->lblProgress->text(), QStringLiteral("Backup complete!"));
    EXPECT_TRUE(Form->btnStart->isEnabled());
  }
  EXPECT_EQ(Files(), (QStringList{QStringLiteral("src.db"), QStringLiteral("taken.db")}));
  ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
  // The four bytes written earlier must survive, which shows the refusal left the existing file's
  // content alone.
  EXPECT_EQ(existing.readAll(), QByteArray("mine"));

  // This database has a key but is given no file name, and the target name is free, so the
  // expected message can only come from the key.
  TDLSQLiteDatabase keyed;
  keyed.SetSQLite3Driver(Engine());
  keyed.SetEncryptionKeys(QStringLiteral("main"), QByteArray("secret"));
  Form->FDatabase = &keyed;
  Answers.Texts.clear();
  Form->edFileName->SetText(Dir.filePath(QStringLiteral("copy.db")));
  Form->btnStart->click();
  EXPECT_EQ(Answers.Texts, QStringList{QStringLiteral("Cannot backup encrypted database.")});
  EXPECT_EQ(Files(), (QStringList{QStringLiteral("src.db"), QStringLiteral("taken.db")}));
}

} // namespace
