// Another program holds the file while the user works in the real window: the Database tab's Backup,
// Vacuum, Reindex and Check, closing a database inside the user's transaction, and writing beside a
// program that commits again and again in WAL mode. Each road waits for the lock as long as the busy
// timeout says (a lock that goes meanwhile lets it through), then succeeds or fails with one message
// about what the user asked for; the file stays whole and no transaction is left open but the
// user's. The other program is an engine connection of the test's own; where the window's thread
// waits inside the engine, it lets go from a thread of its own.

#include "BackupDialog.h"
#include "Button.h"
#include "CommandIds.h"
#include "DatabaseCommands.h"
#include "DbPropertiesView.h"
#include "DialogAnswers.h"
#include "Edit.h"
#include "LockOutcomes.h"
#include "MainWindowFixtures.h"
#include "MenuActions.h"
#include "MetadataList.h"
#include "ObjectDesignView.h"
#include "OtherProgram.h"
#include "SQLView.h"
#include "SQLite3.DatabaseExt.h"
#include "SQLite3.Metadata.Items.h"
#include "SQLite3.ReadLocks.h"
#include "SessionFixtures.h"
#include "TestSupport.h"
#include "ViewCommands.h"
#include "ViewForm.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {


class LockJourneyTest : public MainWindowTest {
protected:
  // A database of a table t (an index, 400 rows over many pages) and a table log, opened in the
  // window.
  QString OpenFile(bool Wal = false) {
    FFile = FDir.filePath(QStringLiteral("shop.db"));
    TTempDatabase maker;
    maker.Exec(QStringLiteral("create table t(a integer primary key, b text); create index t_b on t(b);"
                              "create table log(x);"
                              "with recursive n(i) as (select 1 union all select i + 1 from n where i < 400) "
                              "insert into t(b) select hex(randomblob(200)) from n;"));
    EXPECT_TRUE(QFile::copy(maker.FileName(), FFile));
    if (Wal)
      FileColumn(FFile, QStringLiteral("pragma journal_mode = wal"));
    StartWindow({QStringLiteral("plurn"), QStringLiteral("-ns")});
    if (!ViewModel)
      return QString();
    ViewModel->DatabaseCommands()->OpenDatabase(FFile);
    WaitFor([this] { return Connection() != nullptr; });
    return FFile;
  }

  TDLSQLiteDatabaseExt* Connection() const {
    TDLSQLiteMetadata* current = ViewModel->CurrentMetadata();
    return current ? current->Database() : nullptr;
  }

  void SetBusyTimeout(int Ms) { Connection()->Execute(QStringLiteral("pragma busy_timeout = %1").arg(Ms)); }

  void Command(const TCommandId& Id) {
    TMenuAction* action = GetActionList(Panel->Frame())->FindAction(QString(Id));
    ASSERT_NE(action, nullptr) << Id.Name();
    ViewModel->EnableActions();
    ASSERT_TRUE(action->isEnabled()) << Id.Name();
    action->trigger();
    QCoreApplication::processEvents();
  }

  TQuenlorDbPropertiesView* DatabaseTab() {
    ViewModel->ViewCommands()->acViewDatabaseTabExecute(nullptr);
    return VisibleView<TQuenlorDbPropertiesView>();
  }

  TQuenlorSQLView* SQLTab() {
    ViewModel->ViewCommands()->acViewSQLTabExecute(nullptr);
    return VisibleView<TQuenlorSQLView>();
  }

  // Types the SQL into the emptied editor and presses F5; answers the run's status once it ended.
  QString TypeAndRun(const QString& SQL) {
    TQuenlorSQLView* view = SQLTab();
    EXPECT_NE(view, nullptr);
    if (!view)
      return QString();
    view->SetSQL(QString());
    Panel->SetQueryStatus(QString());
    Panel->Form()->raise();
    Panel->Form()->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(Panel->Form(), cEventTimeoutMs));
    view->SQLEditor()->setFocus();
    QTest::keyClicks(view->SQLEditor(), SQL);
    QCoreApplication::processEvents();
    EXPECT_TRUE(WaitFor([this] {
      ViewModel->EnableActions();
      TMenuAction* run = GetActionList(Panel->Frame())->FindAction(QString(Cmd::acExecuteSQL));
      return run && run->isEnabled();
    }));
    QTest::keyClick(view->SQLEditor(), Qt::Key_F5);
    EXPECT_TRUE(WaitFor([this] { return !Panel->QueryStatus().isEmpty() && !RunInProgressShown(); }))
        << qPrintable(view->SQL()) << " | " << qPrintable(Panel->QueryStatus());
    return Panel->QueryStatus();
  }
  bool RunInProgressShown() const { return Panel->QueryStatus() == QStringLiteral("Executing query..."); }

  QStringList Rows(const QString& SQL) const { return FileColumn(FFile, SQL); }

  QTemporaryDir FDir;
  QString FFile;
  TDialogAnswers FDialogs;
};

// ---- The Database tab ----------------------------------------------------------------------------------

enum class TRoad { Backup, Vacuum, Reindex, Check };

// Backup and Check read the file: only an exclusive lock stops them. Vacuum and Reindex write it:
// any other program's lock does, a reader's too, since the commit must wait for every reader.
bool Blocks(TRoad Road, TLock Lock) {
  return Road == TRoad::Vacuum || Road == TRoad::Reindex || Lock == TLock::Exclusive;
}

TEST_F(LockJourneyTest, TheDatabaseTabsRoadsWaitForAnotherProgramsLockThenSucceedOrSayWhy) {
  ASSERT_FALSE(OpenFile().isEmpty());
  TQuenlorDbPropertiesView* view = DatabaseTab();
  ASSERT_NE(view, nullptr);
  TDLSQLiteDatabaseExt* database = Connection();
  const QStringList before = Rows(QStringLiteral("select count(*) || ':' || sum(length(b)) from t"));
  const struct {
    TRoad Road;
    const char* Name;
    TDroqButton* Button;
    QString Done;
    QString Failed;
  } roads[] = {
      {TRoad::Backup, "backup", view->BackupButton(), QStringLiteral("Backup complete!"),
       QStringLiteral("Could not back up the database: the database is locked by another program\n")},
      {TRoad::Vacuum, "vacuum", view->VacuumButton(), QStringLiteral("Vacuum completed OK"),
       QStringLiteral("Could not vacuum the database: the database is locked by another program\n")},
      {TRoad::Reindex, "reindex", view->ReindexButton(), QStringLiteral("Reindex completed OK"),
       QStringLiteral("Could not reindex the database: the database is locked by another program\n")},
      {TRoad::Check, "check", view->IntegrityCheckButton(), QStringLiteral("Integrity check result: ok"),
       QStringLiteral("Could not check the integrity of the database: the database is locked by another program\n")},
  };
  int backups = 0;
  for (const auto& road : roads)
    for (TLock lock : {TLock::Shared, TLock::Reserved, TLock::Exclusive})
      for (bool outlasts : {false, true}) {
        SCOPED_TRACE(QStringLiteral("%1 under %2, %3 the timeout")
                         .arg(QLatin1String(road.Name), QLatin1String(LockName(lock)),
                              QLatin1String(outlasts ? "longer than" : "shorter than"))
                         .toStdString());
        const bool blocked = Blocks(road.Road, lock);
        // A short lock goes as soon as the road waits for it, long before this timeout; a long one
        // outlasts this small one.
        SetBusyTimeout(outlasts ? 150 : cEventTimeoutMs);
        TOtherProgram other(FFile);
        other.Hold(lock);
        const QString target = FDir.filePath(QStringLiteral("backup%1.db").arg(++backups));
        QPointer<TfrmBackupDatabase> backupForm;
        const auto waiting = [&] {
          if (road.Road == TRoad::Backup)
            return backupForm && ProgressText(backupForm) == QStringLiteral("Waiting for the database...");
          return TStoppableBusyWait::Waiting(database) && view->StopButton()->isVisible();
        };
        TWhen letGo(waiting, [&] {
          if (!outlasts)
            other.Release();
        });
        QStringList shown;
        QString label;
        if (road.Road == TRoad::Backup) {
          // Names the file, presses Start, and once the copy ended, Close.
          FDialogs.Add([&](QWidget* Dialog) {
            backupForm = qobject_cast<TfrmBackupDatabase*>(Dialog);
            ASSERT_NE(backupForm, nullptr) << Dialog->metaObject()->className();
            backupForm->edFileName->SetText(target);
            QTimer::singleShot(0, backupForm, [&] {
              QTest::mouseClick(backupForm->btnStart, Qt::LeftButton);
              label = ProgressText(backupForm);
              EXPECT_TRUE(backupForm->btnClose->isEnabled());
              backupForm->btnClose->click();
            });
          });
          if (blocked && outlasts)
            FDialogs.Add(NoteMessage(shown));
        } else if (!(blocked && outlasts)) {
          FDialogs.Add(NoteMessage(shown));
        }
        {
          TCollectedReports reports;
          QTest::mouseClick(road.Button, Qt::LeftButton);
          ASSERT_TRUE(WaitFor([&] { return FDialogs.Done(); }));
          shown += reports.Messages;
          reports.Messages.clear();
        }
        EXPECT_EQ(letGo.Happened, blocked) << "the road waited for the lock";
        EXPECT_FALSE(view->StopButton()->isVisible());
        const bool fails = blocked && outlasts;
        if (road.Road == TRoad::Backup)
          EXPECT_EQ(label == road.Done, !fails) << qPrintable(label);
        // A complete backup says so in its dialog, every other end in one box.
        if (road.Road == TRoad::Backup && !fails) {
          EXPECT_EQ(shown, QStringList());
        } else {
          ASSERT_EQ(shown.size(), 1) << qPrintable(shown.join(u'|'));
          if (fails)
            EXPECT_TRUE(shown[0].startsWith(road.Failed)) << qPrintable(shown[0]);
          else
            EXPECT_EQ(shown[0], road.Done);
        }
        EXPECT_FALSE(database->GetInTransaction());
        // The backup made its file only when it was complete, under the chosen name alone.
        if (road.Road == TRoad::Backup) {
          EXPECT_EQ(QFile::exists(target), !(blocked && outlasts));
          if (QFile::exists(target)) {
            EXPECT_EQ(FileColumn(target, QStringLiteral("pragma integrity_check")), QStringList{QStringLiteral("ok")});
            EXPECT_EQ(FileColumn(target, QStringLiteral("select count(*) || ':' || sum(length(b)) from t")), before);
          }
        }
        EXPECT_EQ(QDir(FDir.path()).entryList({QStringLiteral("*.part*")}, QDir::Files), QStringList());
        EXPECT_TRUE(other.Held() == (blocked && outlasts) || !blocked);
        other.Release();
        EXPECT_EQ(Rows(QStringLiteral("pragma integrity_check")), QStringList{QStringLiteral("ok")});
        EXPECT_EQ(Rows(QStringLiteral("select count(*) || ':' || sum(length(b)) from t")), before);
      }
  EXPECT_EQ(FDialogs.Unexpected, 0) << qPrintable(FDialogs.Seen.join(u','));
}

// The backup's wait for a lock that does not go ends at the user's Cancel: no file, no error, and
// Start can be pressed again.
TEST_F(LockJourneyTest, CancelEndsTheBackupsWaitForALock) {
  ASSERT_FALSE(OpenFile().isEmpty());
  TQuenlorDbPropertiesView* view = DatabaseTab();
  ASSERT_NE(view, nullptr);
  SetBusyTimeout(cEventTimeoutMs * 10);
  TOtherProgram other(FFile);
  other.Hold(TLock::Exclusive);
  const QString target = FDir.filePath(QStringLiteral("copy.db"));
  QPointer<TfrmBackupDatabase> form;
  TWhen cancel([&] { return form && ProgressText(form) == QStringLiteral("Waiting for the database..."); },
               [&] { QTest::mouseClick(form->btnStart, Qt::LeftButton); });
  QStringList shown;
  bool startAgain = false;
  FDialogs.Add([&](QWidget* Dialog) {
    form = qobject_cast<TfrmBackupDatabase*>(Dialog);
    ASSERT_NE(form, nullptr);
    form->edFileName->SetText(target);
    QTimer::singleShot(0, form, [&] {
      QTest::mouseClick(form->btnStart, Qt::LeftButton);
      startAgain = form->btnStart->isEnabled() && form->btnStart->Caption() == QStringLiteral("Start");
      form->btnClose->click();
    });
  });
  FDialogs.Add(NoteMessage(shown));
  QTest::mouseClick(view->BackupButton(), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return FDialogs.Done(); }));
  EXPECT_TRUE(cancel.Happened);
  EXPECT_EQ(shown, QStringList{QStringLiteral("Backup operation was canceled.")});
  EXPECT_TRUE(startAgain);
  EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files), QStringList{QStringLiteral("shop.db")});
  other.Release();
  EXPECT_EQ(Rows(QStringLiteral("pragma integrity_check")), QStringList{QStringLiteral("ok")});
  EXPECT_EQ(FDialogs.Unexpected, 0) << qPrintable(FDialogs.Seen.join(u','));
}

// ---- Closing inside the user's transaction ---------------------------------------------------------------

// Close Database and Close All with the user's transaction open, Commit chosen, while another program
// reads the file: a read that ends within the timeout lets the commit through and the database
// closes; one that outlasts it gives one message that names the database and says the changes are
// kept in the transaction, which stays open, and the next Close commits them.
TEST_F(LockJourneyTest, ACommitAtCloseWaitsForAnotherProgramsReadAndKeepsTheChangesWhenItStays) {
  int closes = 0;
  for (const TCommandId* close : {&Cmd::acFileClose, &Cmd::acFileCloseAll})
    for (bool outlasts : {false, true}) {
      const QString mine = QStringLiteral("mine%1").arg(++closes);
      SCOPED_TRACE(QStringLiteral("%1, the read %2 the timeout")
                       .arg(QLatin1String(close->Name()), QLatin1String(outlasts ? "outlasts" : "ends within"))
                       .toStdString());
      if (!ViewModel)
        ASSERT_FALSE(OpenFile().isEmpty());
      else {
        ViewModel->DatabaseCommands()->OpenDatabase(FFile);
        ASSERT_TRUE(WaitFor([this] { return Connection() != nullptr; }));
      }
      SetBusyTimeout(outlasts ? 150 : cEventTimeoutMs);
      EXPECT_TRUE(TypeAndRun(QStringLiteral("begin; insert into t(b) values ('%1');").arg(mine))
                      .startsWith(QStringLiteral("Query executed in ")));
      ASSERT_TRUE(Connection()->GetInTransaction());
      TOtherProgram other(FFile);
      other.Hold(TLock::Shared);
      if (!outlasts)
        other.ReleaseWhenAWriterWaits(FFile);
      const QString alias = Connection()->GetAliasName();
      {
        TCollectedReports reports;
        FDialogs.Add(ChooseOption(QStringLiteral("Commit")));
        Command(*close);
        ASSERT_TRUE(WaitFor([&] { return FDialogs.Done(); }));
        QCoreApplication::processEvents();
        if (outlasts) {
          ASSERT_EQ(reports.Messages.size(), 1) << qPrintable(reports.Messages.join(u'|'));
          const QString message = reports.Messages[0];
          EXPECT_TRUE(message.startsWith(
              QStringLiteral("Could not commit the transaction of %1: the database is locked by another program\n").arg(alias)))
              << qPrintable(message);
          EXPECT_TRUE(message.contains(QStringLiteral("The transaction is still open: its changes are kept, not yet saved.")))
              << qPrintable(message);
          reports.Messages.clear();
        } else {
          EXPECT_EQ(reports.Messages, QStringList());
        }
      }
      other.StopWatching();
      if (outlasts) {
        ASSERT_EQ(ViewModel->MetadataList()->Count(), 1);
        EXPECT_TRUE(Connection()->GetInTransaction());
        other.Release();
        // The lock gone, the next Close commits what was kept.
        FDialogs.Add(ChooseOption(QStringLiteral("Commit")));
        Command(*close);
        ASSERT_TRUE(WaitFor([&] { return FDialogs.Done(); }));
      } else {
        EXPECT_TRUE(other.WaitSeen()) << "the commit waited for the read";
      }
      ASSERT_TRUE(WaitFor([this] { return ViewModel->MetadataList()->Count() == 0; }));
      EXPECT_EQ(Rows(QStringLiteral("select count(*) from t where b = '%1'").arg(mine)), QStringList{QStringLiteral("1")});
      EXPECT_EQ(Rows(QStringLiteral("pragma integrity_check")), QStringList{QStringLiteral("ok")});
    }
  EXPECT_EQ(FDialogs.Unexpected, 0) << qPrintable(FDialogs.Seen.join(u','));
}

// The user's own Commit while another program reads the file waits stoppably: the window's Stop for
// the program's writes shows, a confirmed Stop ends the wait, and the one message names the database
// and says the changes are kept in the transaction, which stays open.
TEST_F(LockJourneyTest, StopEndsTheCommitsWaitAndTheChangesStayInTheOpenTransaction) {
  ASSERT_FALSE(OpenFile().isEmpty());
  SetBusyTimeout(600000);
  EXPECT_TRUE(TypeAndRun(QStringLiteral("begin; insert into t(b) values ('kept');")).startsWith(QStringLiteral("Query executed in ")));
  ASSERT_TRUE(Connection()->GetInTransaction());
  TOtherProgram other(FFile);
  other.Hold(TLock::Shared);
  QAbstractButton* stop = Panel->WriteStopButton();
  ASSERT_NE(stop, nullptr);
  const QString alias = Connection()->GetAliasName();
  {
    TCollectedReports reports;
    FDialogs.Add(ChooseOption(QStringLiteral("Yes")));
    TButtonPresser user(stop, [stop] { return stop->isVisible(); });
    Command(Cmd::acCommit);
    ASSERT_TRUE(WaitFor([&] { return !reports.Messages.isEmpty(); }));
    ASSERT_EQ(reports.Messages.size(), 1) << qPrintable(reports.Messages.join(u'|'));
    EXPECT_TRUE(reports.Messages[0].startsWith(
        QStringLiteral("Could not commit the transaction of %1: the database is locked by another program\n").arg(alias)))
        << qPrintable(reports.Messages[0]);
    EXPECT_TRUE(reports.Messages[0].contains(QStringLiteral("The transaction is still open: its changes are kept, not yet saved.")));
  }
  EXPECT_FALSE(stop->isVisible());
  EXPECT_TRUE(Connection()->GetInTransaction());
  other.Release();
  Command(Cmd::acCommit);
  EXPECT_FALSE(Connection()->GetInTransaction());
  EXPECT_EQ(Rows(QStringLiteral("select count(*) from t where b = 'kept'")), QStringList{QStringLiteral("1")});
  EXPECT_EQ(FDialogs.Unexpected, 0) << qPrintable(FDialogs.Seen.join(u','));
}

// ---- A writer in WAL mode ------------------------------------------------------------------------------

// Another program commits every 100 to 200 ms on a file in WAL mode; each of its locks is short, so
// the user's writes wait their turn and go through: statements of the SQL tab, inside a transaction
// and outside, and the designer's Apply.
TEST_F(LockJourneyTest, TheUsersWritesGoThroughBesideAProgramThatCommitsAgainAndAgainInWalMode) {
  ASSERT_FALSE(OpenFile(/*Wal=*/true).isEmpty());
  TBusyWriter writer(FFile, QStringLiteral("insert into log(x) values (1)"));
  ASSERT_TRUE(WaitFor([&] { return writer.Commits > 0; }));
  const QStringList scripts = {QStringLiteral("insert into t(b) values ('one');"),
                               QStringLiteral("begin; insert into t(b) values ('two'); commit;"),
                               QStringLiteral("update t set b = 'three' where b = 'one';"),
                               QStringLiteral("begin; delete from t where b = 'two'; insert into t(b) values ('four'); commit;")};
  for (const QString& script : scripts) {
    SCOPED_TRACE(script.toStdString());
    const int commits = writer.Commits;
    const QString status = TypeAndRun(script);
    EXPECT_TRUE(status.startsWith(QStringLiteral("Query executed in "))) << qPrintable(status);
    EXPECT_FALSE(Connection()->GetInTransaction());
    // Another commit of the writer's lies between two of the user's statements.
    ASSERT_TRUE(WaitFor([&] { return writer.Commits > commits; }));
  }
  EXPECT_EQ(Rows(QStringLiteral("select b from t where b in ('one', 'two', 'three', 'four') order by b")),
            (QStringList{"four", "three"}));

  // The designer renames a column: the table is made again while the writer goes on.
  SelectTableInTree(QStringLiteral("t"));
  Command(Cmd::acViewDesignTab);
  TQuenlorObjectDesignView* designer = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    for (auto* v : Panel->Form()->findChildren<TQuenlorObjectDesignView*>())
      if (v->isVisible() && v->SourceClass() == &TSQLiteTableInfo::staticMetaObject)
        designer = v;
    return designer != nullptr;
  }));
  auto* apply = designer->findChild<QAbstractButton*>(QStringLiteral("btnApply"));
  ASSERT_NE(apply, nullptr);
  for (const char* name : {"c", "b"}) {
    SCOPED_TRACE(name);
    const int commits = writer.Commits;
    auto* table = qobject_cast<TSQLiteTableInfo*>(designer->Target());
    ASSERT_NE(table, nullptr);
    table->FieldByName(QLatin1String(name[0] == 'c' ? "b" : "c"))->SetFieldName(QLatin1String(name));
    ASSERT_TRUE(WaitFor([&] { return apply->isEnabled(); }));
    TCollectedReports reports;
    QTest::mouseClick(apply, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] {
      return !reports.Messages.isEmpty() ||
             Rows(QStringLiteral("select count(*) from pragma_table_info('t') where name = '%1'").arg(QLatin1String(name))) ==
                 QStringList{QStringLiteral("1")};
    }));
    EXPECT_EQ(reports.Messages, QStringList());
    reports.Messages.clear();
    EXPECT_FALSE(Connection()->GetInTransaction());
    ASSERT_TRUE(WaitFor([&] { return writer.Commits > commits; }));
  }
  EXPECT_EQ(Rows(QStringLiteral("select count(*) from t")), QStringList{QStringLiteral("402")});
  EXPECT_EQ(Rows(QStringLiteral("pragma integrity_check")), QStringList{QStringLiteral("ok")});
  EXPECT_EQ(FDialogs.Unexpected, 0) << qPrintable(FDialogs.Seen.join(u','));
}

} // namespace
