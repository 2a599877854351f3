// The engine's own command-line shell, a real process of its own, holds the file while the user works
// in the real window, in rollback-journal and in WAL mode. Each road waits for the shell's lock as
// long as the busy timeout says: a lock that goes meanwhile lets it through, as the shell's own
// write with the same timeout goes through; one that outlasts the timeout fails it with one box
// about the user's action, a true status and no transaction left open but the user's, and the file
// stays whole.

#include "BackupDialog.h"
#include "CommandIds.h"
#include "DatabaseCommands.h"
#include "DbPropertiesView.h"
#include "DialogAnswers.h"
#include "LockOutcomes.h"
#include "MainWindowFixtures.h"
#include "MetadataList.h"
#include "SQLView.h"
#include "SQLite3.Database.h"
#include "SQLite3.DatabaseExt.h"
#include "SQLite3.Metadata.h"
#include "SQLite3.ReadLocks.h"
#include "SessionFixtures.h"
#include "ShellProgram.h"
#include "TestSupport.h"
#include "UI.Actions.h"
#include "ViewCommands.h"
#include "ViewForm.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

namespace {

class LockSweepJourneyTest : public MainWindowTest {
protected:
  void SetUp() override {
    if (TShellProgram::Binary().isEmpty())
      GTEST_SKIP() << "the sqlite3 shell is not on PATH: the sweep needs it as the other program";
    MainWindowTest::SetUp();
  }

  // A table t of 100 rows with an index, and a table log, in the journal mode given.
  QString MakeFile(const QString& Mode) {
    const QString file = FDir.filePath(QStringLiteral("sweep-%1.db").arg(Mode));
    TTempDatabase maker;
    maker.Exec(
        QStringLiteral("create table t(a integer primary key, b text); create index t_b on t(b); create table log(x);"
                       "with recursive n(i) as (select 1 union all select i + 1 from n where i < 100) "
                       "insert into t(b) select hex(randomblob(100)) from n;"));
    EXPECT_TRUE(QFile::copy(maker.FileName(), file));
    EXPECT_EQ(FileColumn(file, QStringLiteral("pragma journal_mode = ") + Mode), QStringList{Mode});
    return file;
  }

  // Puts the SQL in the editor, lets the command states follow and presses F5 there.
  void Run(TQuenlorSQLView* View, const QString& SQL) {
    View->SetSQL(SQL);
    Panel->Form()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Panel->Form(), cEventTimeoutMs));
    View->SQLEditor()->setFocus();
    ASSERT_TRUE(WaitFor([this] { return Enabled(Cmd::acExecuteSQL); }));
    QTest::keyClick(View->SQLEditor(), Qt::Key_F5);
    ASSERT_TRUE(WaitFor([this] { return !Panel->QueryStatus().startsWith(QStringLiteral("Executing")); }));
  }

  void SweepSQLTab(bool Wal);
  void SweepRoads(bool Wal);
  void SweepBesideWriter(bool Wal);

  bool Enabled(const TCommandId& Command) { return ViewModel->Actions()->GetItemByName(Command)->Enabled(); }

  QTemporaryDir FDir;
};

struct TScript {
  const char* SQL;
  // Whether it only reads: a reader goes beside a writer's lock.
  bool Reads;
  // The rows it adds to t.
  int Adds;
};

const TScript cScripts[] = {
    {"insert into t(b) values ('new');", false, 1},
    {"update t set b = 'changed' where a = 1;", false, 0},
    {"create table n(x);", false, 0},
    {"drop table n;", false, 0},
    // After a result, so that the grid shows one while the next result opens.
    {"select count(*) from t;", true, 0},
    {"insert into t(b) values ('new') returning a;", false, 1},
    {"pragma user_version = 5;", false, 0},
    {"vacuum;", false, 0},
    {"begin; insert into t(b) values ('new'); commit;", false, 1},
    {"savepoint a; insert into t(b) values ('new'); release a;", false, 1},
    {"begin immediate; insert into t(b) values ('new'); commit;", false, 1},
};

// Where the shell's own run of the script, with the same timeout, fails under the lock: in WAL mode
// readers never wait and an exclusive lock is a writer's; in rollback-journal mode an exclusive lock
// keeps out readers too, and every write needs all readers gone.
bool Blocked(bool Wal, TLock Lock, const TScript& Script) {
  if (Wal)
    return Lock != TLock::Shared && !Script.Reads;
  return Lock == TLock::Exclusive || !Script.Reads;
}

// The SQL tab's single statements and scripts of their own transaction. Under a lock longer than the
// timeout: "Query failed after N ms", one box naming a statement of the script, the user's BEGIN (where
// it ran) left open and ended at once while the lock stays, the file as it was.
// Under a lock the shell lets go once the run waits: Stop offered at once, and the run goes through.
void LockSweepJourneyTest::SweepSQLTab(bool Wal) {
  const QString file = MakeFile(QLatin1String(Wal ? "wal" : "delete"));
  TQuenlorSQLView* view = OpenSQLTab(file);
  ASSERT_NE(view, nullptr);
  TDLSQLiteDatabase* database = ViewModel->MetadataList()->CurrentMetadata()->Database();
  TShellProgram shell(file);
  ASSERT_TRUE(shell.Started);
  int rows = 100;
  for (TLock lock : {TLock::Shared, TLock::Reserved, TLock::Exclusive})
    for (const TScript& script : cScripts)
      for (bool outlasts : {true, false}) {
        const bool blocked = Blocked(Wal, lock, script);
        if (!blocked && !outlasts)
          continue;
        SCOPED_TRACE(QStringLiteral("%1 under %2 in %3 mode, the lock %4 the timeout")
                         .arg(QLatin1String(script.SQL), QLatin1String(LockName(lock)),
                              QLatin1String(Wal ? "WAL" : "rollback-journal"),
                              QLatin1String(outlasts ? "outlasts" : "ends within"))
                         .toStdString());
        database->Execute(QStringLiteral("pragma busy_timeout = %1").arg(outlasts ? 100 : cEventTimeoutMs));
        TProgramReports reports;
        TDialogAnswers answers;
        QStringList prompts;
        if (blocked && outlasts)
          answers.Add(ChooseOption(QStringLiteral("OK"), &prompts));
        shell.Hold(lock);
        bool stopOffered = false;
        TWhen letGo([&] { return TStoppableBusyWait::Waiting(database); },
                    [&] {
                      stopOffered = view->StopButton()->isEnabled();
                      if (!outlasts)
                        shell.LetGo();
                    });
        Run(view, QString::fromLatin1(script.SQL));
        EXPECT_EQ(letGo.Happened, blocked) << "the run waited for the lock";
        if (blocked) {
          EXPECT_TRUE(stopOffered);
        }
        if (!(blocked && outlasts)) {
          EXPECT_TRUE(Panel->QueryStatus().startsWith(QStringLiteral("Query executed in ")))
              << qPrintable(Panel->QueryStatus());
          EXPECT_FALSE(database->GetInTransaction());
          rows += script.Adds;
        } else {
          ASSERT_TRUE(WaitFor([&] { return answers.Done(); })) << qPrintable(Panel->QueryStatus());
          EXPECT_TRUE(Panel->QueryStatus().startsWith(QStringLiteral("Query failed after ")))
              << qPrintable(Panel->QueryStatus());
          ASSERT_EQ(prompts.size(), 1);
          // The engine's message, then the user's statement it failed.
          const QString box = prompts[0];
          const QString head = QStringLiteral("database is locked\n\nSQL Statement:\n\n");
          const qsizetype at = box.indexOf(head);
          ASSERT_GE(at, 0) << qPrintable(box);
          const QString statement = box.mid(at + head.size()).trimmed();
          EXPECT_FALSE(statement.isEmpty());
          EXPECT_TRUE(QString::fromLatin1(script.SQL).contains(statement)) << qPrintable(box);
          EXPECT_TRUE(shell.Held());
          // Nothing of the program's own is open beside the user's transaction, which the
          // Rollback button (or a ROLLBACK the user runs) ends at once while the lock stays: a
          // rollback needs no lock, and the program's look at the file after it does not wait.
          const bool savepoint = QString::fromLatin1(script.SQL).startsWith(QStringLiteral("savepoint"));
          EXPECT_EQ(database->SavepointCount() > 0, savepoint && database->GetInTransaction());
          EXPECT_TRUE(WaitFor([&] { return Enabled(Cmd::acRollback) == database->GetInTransaction(); }));
          if (database->GetInTransaction()) {
            TWhen waited([&] { return TStoppableBusyWait::Waiting(database); }, [] {});
            if (savepoint)
              Run(view, QStringLiteral("rollback;"));
            else
              Command(Cmd::acRollback);
            EXPECT_FALSE(waited.Happened) << "the rollback waited for the lock";
            EXPECT_FALSE(database->GetInTransaction());
          }
        }
        EXPECT_EQ(answers.Unexpected, 0) << answers.Seen.join(u',').toStdString();
        shell.Release();
        EXPECT_EQ(FileColumn(file, QStringLiteral("select count(*) from t")), QStringList{QString::number(rows)});
        EXPECT_EQ(FileColumn(file, QStringLiteral("pragma integrity_check")), QStringList{QStringLiteral("ok")});
      }
}

// ---- Commit, Close and the Database tab's Backup, Vacuum, Reindex and Check ------------------------------

enum class TRoad { Commit, Close, Backup, Vacuum, Reindex, Check };

struct TRoadCase {
  TRoad Road;
  const char* Name;
  // The roads that end the user's transaction find one open, of a row 'mine'.
  bool InTransaction;
};

const TRoadCase cRoads[] = {
    {TRoad::Commit, "Commit", true},  {TRoad::Close, "Close Database", true}, {TRoad::Backup, "Backup", false},
    {TRoad::Vacuum, "Vacuum", false}, {TRoad::Reindex, "Reindex", false},     {TRoad::Check, "Check", false},
};

// Where the shell's own run of the same work, with the same timeout, fails under the lock: a commit
// and a vacuum or reindex write, a backup or check reads. Beside the user's open transaction only a
// reader can lock.
bool Blocks(bool Wal, TLock Lock, TRoad Road) {
  const bool reads = Road == TRoad::Backup || Road == TRoad::Check;
  if (Wal)
    return Lock != TLock::Shared && !reads;
  return Lock == TLock::Exclusive || !reads;
}


void LockSweepJourneyTest::SweepRoads(bool Wal) {
  const QString file = MakeFile(QLatin1String(Wal ? "wal" : "delete"));
  TQuenlorSQLView* view = OpenSQLTab(file);
  ASSERT_NE(view, nullptr);
  TShellProgram shell(file);
  ASSERT_TRUE(shell.Started);
  int rows = 100;
  int backups = 0;
  for (const TRoadCase& road : cRoads)
    for (TLock lock : {TLock::Shared, TLock::Reserved, TLock::Exclusive})
      for (bool outlasts : {true, false}) {
        // The user's own write lock leaves the shell only a read.
        if (road.InTransaction && lock != TLock::Shared)
          continue;
        const bool blocked = Blocks(Wal, lock, road.Road);
        if (!blocked && !outlasts)
          continue;
        SCOPED_TRACE(QStringLiteral("%1 under %2 in %3 mode, the lock %4 the timeout")
                         .arg(QLatin1String(road.Name), QLatin1String(LockName(lock)),
                              QLatin1String(Wal ? "WAL" : "rollback-journal"),
                              QLatin1String(outlasts ? "outlasts" : "ends within"))
                         .toStdString());
        if (ViewModel->MetadataList()->Count() == 0) {
          ViewModel->DatabaseCommands()->OpenDatabase(file);
          ASSERT_TRUE(WaitFor([this] { return ViewModel->CurrentMetadata() != nullptr; }));
        }
        auto* database = ViewModel->CurrentMetadata()->Database();
        const QString alias = database->GetAliasName();
        if (road.InTransaction) {
          ViewModel->ViewCommands()->acViewSQLTabExecute(nullptr);
          view = VisibleView<TQuenlorSQLView>();
          ASSERT_NE(view, nullptr);
          Run(view, QStringLiteral("begin; insert into t(b) values ('mine');"));
          ASSERT_TRUE(database->GetInTransaction()) << qPrintable(Panel->QueryStatus());
        }
        TQuenlorDbPropertiesView* tab = nullptr;
        if (!road.InTransaction) {
          ViewModel->ViewCommands()->acViewDatabaseTabExecute(nullptr);
          tab = VisibleView<TQuenlorDbPropertiesView>();
          ASSERT_NE(tab, nullptr);
        }
        database->Execute(QStringLiteral("pragma busy_timeout = %1").arg(outlasts ? 100 : cEventTimeoutMs));
        shell.Hold(lock);
        const bool fails = blocked && outlasts;
        QPointer<TfrmBackupDatabase> backupForm;
        QAbstractButton* stop = road.InTransaction ? static_cast<QAbstractButton*>(Panel->WriteStopButton())
                                                   : static_cast<QAbstractButton*>(tab->StopButton());
        bool stopOffered = false;
        TWhen letGo(
            [&] {
              if (road.Road == TRoad::Backup)
                return backupForm && ProgressText(backupForm) == QStringLiteral("Waiting for the database...");
              return TStoppableBusyWait::Waiting(database);
            },
            [&] {
              stopOffered = road.Road == TRoad::Backup ? backupForm->btnStart->isEnabled() : stop->isVisible();
              if (!outlasts)
                shell.LetGo();
            });
        TDialogAnswers answers;
        QStringList boxes;
        QString backupLabel;
        const QString target = FDir.filePath(QStringLiteral("backup%1.db").arg(++backups));
        TCollectedReports reports;
        switch (road.Road) {
        case TRoad::Commit:
          Command(Cmd::acCommit);
          break;
        case TRoad::Close:
          answers.Add(ChooseOption(QStringLiteral("Commit")));
          Command(Cmd::acFileClose);
          break;
        case TRoad::Backup:
          answers.Add([&](QWidget* Dialog) {
            backupForm = qobject_cast<TfrmBackupDatabase*>(Dialog);
            ASSERT_NE(backupForm, nullptr) << Dialog->metaObject()->className();
            backupForm->edFileName->SetText(target);
            QTimer::singleShot(0, backupForm, [&] {
              QTest::mouseClick(backupForm->btnStart, Qt::LeftButton);
              backupLabel = ProgressText(backupForm);
              backupForm->btnClose->click();
            });
          });
          if (fails)
            answers.Add(NoteMessage(boxes));
          QTest::mouseClick(tab->BackupButton(), Qt::LeftButton);
          break;
        case TRoad::Vacuum:
        case TRoad::Reindex:
        case TRoad::Check:
          if (!fails)
            answers.Add(NoteMessage(boxes));
          QTest::mouseClick(road.Road == TRoad::Vacuum    ? tab->VacuumButton()
                            : road.Road == TRoad::Reindex ? tab->ReindexButton()
                                                          : tab->IntegrityCheckButton(),
                            Qt::LeftButton);
          break;
        }
        ASSERT_TRUE(WaitFor([&] {
          return answers.Done() && !TStoppableBusyWait::Waiting(database) &&
                 (road.InTransaction || !tab->StopButton()->isVisible()) &&
                 (!fails || !reports.Messages.isEmpty() || !boxes.isEmpty());
        }));
        QCoreApplication::processEvents();
        EXPECT_EQ(letGo.Happened, blocked) << "the road waited for the lock";
        if (blocked) {
          EXPECT_TRUE(stopOffered) << "Stop is offered while the road waits";
        }
        const QStringList said = boxes + reports.Messages;
        reports.Messages.clear();
        const QString failed = QStringLiteral(": the database is locked by another program\n");
        switch (road.Road) {
        case TRoad::Commit:
        case TRoad::Close:
          if (fails) {
            ASSERT_EQ(said.size(), 1) << qPrintable(said.join(u'|'));
            EXPECT_TRUE(said[0].startsWith(QStringLiteral("Could not commit the transaction of ") + alias + failed))
                << qPrintable(said[0]);
            EXPECT_TRUE(database->GetInTransaction());
            Command(Cmd::acRollback);
          } else {
            EXPECT_EQ(said, QStringList());
            rows += 1;
          }
          break;
        case TRoad::Backup:
          EXPECT_EQ(backupLabel == QStringLiteral("Backup complete!"), !fails) << qPrintable(backupLabel);
          EXPECT_EQ(said.size(), fails ? 1 : 0) << qPrintable(said.join(u'|'));
          if (fails && !said.isEmpty()) {
            EXPECT_TRUE(said[0].startsWith(QStringLiteral("Could not back up the database") + failed))
                << qPrintable(said[0]);
          }
          EXPECT_EQ(QFile::exists(target), !fails);
          if (!fails) {
            EXPECT_EQ(FileColumn(target, QStringLiteral("select count(*) from t")), QStringList{QString::number(rows)});
          }
          EXPECT_EQ(QDir(FDir.path()).entryList({QStringLiteral("*.part*")}, QDir::Files), QStringList());
          break;
        case TRoad::Vacuum:
        case TRoad::Reindex:
        case TRoad::Check: {
          const int at = int(road.Road) - int(TRoad::Vacuum);
          const QString action[] = {QStringLiteral("vacuum the database"), QStringLiteral("reindex the database"),
                                    QStringLiteral("check the integrity of the database")};
          const QString done[] = {QStringLiteral("Vacuum completed OK"), QStringLiteral("Reindex completed OK"),
                                  QStringLiteral("Integrity check result: ok")};
          ASSERT_EQ(said.size(), 1) << qPrintable(said.join(u'|'));
          if (fails)
            EXPECT_TRUE(said[0].startsWith(QStringLiteral("Could not ") + action[at] + failed)) << qPrintable(said[0]);
          else
            EXPECT_EQ(said[0], done[at]);
          break;
        }
        }
        EXPECT_EQ(answers.Unexpected, 0) << answers.Seen.join(u',').toStdString();
        EXPECT_EQ(shell.Held(), fails || !blocked);
        shell.Release();
        if (ViewModel->CurrentMetadata()) {
          EXPECT_FALSE(ViewModel->CurrentMetadata()->Database()->GetInTransaction());
        }
        EXPECT_EQ(FileColumn(file, QStringLiteral("select count(*) from t")), QStringList{QString::number(rows)});
        EXPECT_EQ(FileColumn(file, QStringLiteral("pragma integrity_check")), QStringList{QStringLiteral("ok")});
      }
}

TEST_F(LockSweepJourneyTest, TheSQLTabWaitsForTheShellsLockAsTheShellWouldInRollbackJournalMode) { SweepSQLTab(false); }
TEST_F(LockSweepJourneyTest, TheSQLTabWaitsForTheShellsLockAsTheShellWouldInWalMode) { SweepSQLTab(true); }

} // namespace

TEST_F(LockSweepJourneyTest, CommitCloseAndTheDatabaseTabWaitForTheShellsLockInRollbackJournalMode) {
  SweepRoads(false);
}
TEST_F(LockSweepJourneyTest, CommitCloseAndTheDatabaseTabWaitForTheShellsLockInWalMode) { SweepRoads(true); }

// ---- Another program that commits again and again ---------------------------------------------------

// The shell commits every 100 to 200 ms; each of its locks is short, so every statement and script of
// the SQL tab, and the Commit of the user's transaction, waits its turn (under the program's own
// timeout) and goes through.
void LockSweepJourneyTest::SweepBesideWriter(bool Wal) {
  const QString file = MakeFile(QLatin1String(Wal ? "wal" : "delete"));
  TQuenlorSQLView* view = OpenSQLTab(file);
  ASSERT_NE(view, nullptr);
  TDLSQLiteDatabase* database = ViewModel->MetadataList()->CurrentMetadata()->Database();
  TShellWriter writer(file, QStringLiteral("insert into log(x) values (1)"));
  ASSERT_TRUE(writer.Started);
  int rows = 100;
  const auto twoCommitsLater = [&](int commits) { return WaitFor([&] { return writer.Commits >= commits + 2; }); };
  for (const TScript& script : cScripts) {
    SCOPED_TRACE(script.SQL);
    const int commits = writer.Commits;
    TProgramReports reports;
    TDialogAnswers answers;
    Run(view, QString::fromLatin1(script.SQL));
    EXPECT_TRUE(Panel->QueryStatus().startsWith(QStringLiteral("Query executed in ")))
        << qPrintable(Panel->QueryStatus());
    EXPECT_FALSE(database->GetInTransaction());
    EXPECT_TRUE(answers.Seen.isEmpty()) << answers.Seen.join(u',').toStdString();
    rows += script.Adds;
    ASSERT_TRUE(twoCommitsLater(commits));
  }
  {
    SCOPED_TRACE("Commit");
    Run(view, QStringLiteral("begin; insert into t(b) values ('mine');"));
    ASSERT_TRUE(database->GetInTransaction());
    const int commits = writer.Commits;
    TCollectedReports reports;
    Command(Cmd::acCommit);
    EXPECT_FALSE(database->GetInTransaction());
    EXPECT_EQ(reports.Messages, QStringList());
    rows += 1;
    ASSERT_TRUE(twoCommitsLater(commits));
  }
  EXPECT_EQ(writer.Errors(), QString());
  EXPECT_EQ(FileColumn(file, QStringLiteral("select count(*) from t")), QStringList{QString::number(rows)});
  EXPECT_EQ(FileColumn(file, QStringLiteral("pragma integrity_check")), QStringList{QStringLiteral("ok")});
}

TEST_F(LockSweepJourneyTest, TheUsersWritesGoThroughBesideAShellThatCommitsAgainAndAgainInRollbackJournalMode) {
  SweepBesideWriter(false);
}
TEST_F(LockSweepJourneyTest, TheUsersWritesGoThroughBesideAShellThatCommitsAgainAndAgainInWalMode) {
  SweepBesideWriter(true);
}
