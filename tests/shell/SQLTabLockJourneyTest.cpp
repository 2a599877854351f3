// The SQL tab's run while another program holds the file: a single statement or a script of its own
// transaction, under a shared, reserved or exclusive lock held for less or for more than the busy
// timeout. A short lock is waited out and the write goes through; a long one ends in one box about
// the user's statement, a true status and a true transaction state, and the file stays whole.

#include "CommandIds.h"
#include "DatabaseCommands.h"
#include "DialogAnswers.h"
#include "MainWindowFixtures.h"
#include "MetadataList.h"
#include "SQLView.h"
#include "SQLViewModel.h"
#include "SQLite3.Database.h"
#include "SQLite3.Driver.h"
#include "SQLite3.ReadLocks.h"
#include "SessionFixtures.h"
#include "TestSupport.h"
#include "UI.Actions.h"
#include "ViewCommands.h"
#include "ViewForm.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Another program's connection to the file, holding what Take leaves it holding until Release.
class TOtherProgram {
public:
  TOtherProgram(const QString& File, const QString& Take) {
    FConnection.SetSQLite3Driver(SQLite3DriverList().SQLite3Driver());
    FConnection.SetFileName(File);
    FConnection.Open();
    FConnection.Execute(QStringLiteral("pragma busy_timeout = 0"));
    // The program's own short reads (its row counts after the open, a result's rows) may hold the
    // file a moment; the window goes on meanwhile.
    const bool taken = WaitFor([&] {
      try {
        FConnection.Execute(Take);
        return true;
      } catch (const ESQLiteException&) {
        Release();
        return false;
      }
    });
    EXPECT_TRUE(taken) << qPrintable(Take);
  }
  ~TOtherProgram() { Release(); }
  void Release() {
    if (FConnection.GetConnected() && FConnection.GetInTransaction())
      FConnection.Execute(QStringLiteral("rollback;"));
  }
  bool Holds() const { return FConnection.GetConnected() && FConnection.GetInTransaction(); }

private:
  TDLSQLiteDatabase FConnection;
};

class SQLTabLockJourneyTest : public MainWindowTest {
protected:
  // Puts the SQL in the editor, lets the command states follow and presses F5 there.
  void Run(TQuenlorSQLView* View, const QString& SQL) {
    View->SetSQL(SQL);
    Panel->Form()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Panel->Form(), cEventTimeoutMs));
    View->SQLEditor()->setFocus();
    ASSERT_TRUE(WaitFor([this] { return Enabled(Cmd::acExecuteSQL); }));
    QTest::keyClick(View->SQLEditor(), Qt::Key_F5);
  }

  bool Enabled(const TCommandId& Command) { return ViewModel->Actions()->GetItemByName(Command)->Enabled(); }

  QTemporaryDir FDir;
};

QString MakeShop(const QTemporaryDir& Dir) {
  const QString file = Dir.filePath(QStringLiteral("shop.db"));
  TTempDatabase maker;
  maker.Exec(QStringLiteral("create table orders(id integer primary key, qty integer);"
                            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 100) "
                            "insert into orders select i, 1 from n;"));
  QFile::copy(maker.FileName(), file);
  return file;
}

struct TLockCase {
  const char* Lock;
  // What the other program runs to hold the lock.
  const char* Take;
};

const TLockCase cLocks[] = {
    {"shared", "begin; select count(*) from orders;"},
    {"reserved", "begin immediate; update orders set qty = 9 where id = 1;"},
    {"exclusive", "begin exclusive; update orders set qty = 9 where id = 1;"},
};

struct TScriptCase {
  const char* Script;
  // Per lock (shared, reserved, exclusive) held past the timeout: the statement the box names, or
  // null where the run goes through beside the lock without waiting.
  const char* FailsAt[3];
  // Whether the user's own BEGIN is still open after that failure.
  bool LeftOpen[3];
  // The rows the script adds when it goes through.
  int Adds;
};

const char* const cInsert = "insert into orders(qty) values (5)";
const char* const cReturning = "insert into orders(qty) values (5) returning id";
const char* const cSelect = "select count(*) from orders";
const char* const cUpdate = "update orders set qty = 2 where id = 2";

const TScriptCase cScripts[] = {
    {"insert into orders(qty) values (5);", {cInsert, cInsert, cInsert}, {false, false, false}, 1},
    // Under a shared lock the insert takes its reserved lock and only the COMMIT waits.
    {"begin; insert into orders(qty) values (5); commit;", {"commit", cInsert, cInsert}, {true, true, true}, 1},
    // A statement whose rows the result shows.
    {"insert into orders(qty) values (5) returning id;", {cReturning, cReturning, cReturning}, {false, false, false}, 1},
    {"select count(*) from orders;", {nullptr, nullptr, cSelect}, {false, false, false}, 0},
    // The result in the middle of the user's transaction.
    {"begin; update orders set qty = 2 where id = 2; select qty from orders where id = 2; commit;",
     {"commit", cUpdate, cUpdate},
     {true, true, true},
     0},
};

// A lock that outlasts the busy timeout: the run fails with one box that names the user's statement
// above the engine's message, "Query failed after N ms", the file as it was, and the user's BEGIN,
// where it ran, still open with Commit and Rollback offered (and nothing else of the program's open).
TEST_F(SQLTabLockJourneyTest, ALockLongerThanTheTimeoutFailsTheRunWithOneBox) {
  const QString file = MakeShop(FDir);
  TQuenlorSQLView* view = OpenSQLTab(file);
  ASSERT_NE(view, nullptr);
  TDLSQLiteDatabase* database = ViewModel->MetadataList()->CurrentMetadata()->Database();
  database->Execute(QStringLiteral("pragma busy_timeout = 200"));
  for (const TScriptCase& script : cScripts)
    for (int lock = 0; lock < 3; ++lock) {
      SCOPED_TRACE(std::string(script.Script) + " under " + cLocks[lock].Lock);
      TDialogAnswers answers;
      QStringList prompts;
      answers.Add(ChooseOption(QStringLiteral("OK"), &prompts));
      TProgramReports reports;
      {
        TOtherProgram other(file, QString::fromLatin1(cLocks[lock].Take));
        Run(view, QString::fromLatin1(script.Script));
        ASSERT_TRUE(WaitFor([&] { return !Panel->QueryStatus().startsWith(QStringLiteral("Executing")); }));
        if (!script.FailsAt[lock]) {
          // The lock keeps nobody from reading, nor from writing until its commit.
          EXPECT_TRUE(Panel->QueryStatus().startsWith(QStringLiteral("Query executed in ")))
              << qPrintable(Panel->QueryStatus());
          EXPECT_TRUE(answers.Seen.isEmpty()) << answers.Seen.join(u',').toStdString();
          continue;
        }
        ASSERT_TRUE(WaitFor([&] { return answers.Done(); }))
            << qPrintable(Panel->QueryStatus()) << " " << answers.Seen.join(u',').toStdString();
        EXPECT_TRUE(other.Holds());
      }
      EXPECT_TRUE(Panel->QueryStatus().startsWith(QStringLiteral("Query failed after ")))
          << qPrintable(Panel->QueryStatus());
      ASSERT_EQ(prompts.size(), 1) << answers.Seen.join(u',').toStdString();
      // The box: the engine's message, then the statement it failed.
      const QString box = prompts[0];
      EXPECT_TRUE(box.contains(QStringLiteral("database is locked\n\nSQL Statement:\n\n") +
                               QString::fromLatin1(script.FailsAt[lock])))
          << qPrintable(box);
      EXPECT_FALSE(box.contains(QStringLiteral("schema_version"))) << qPrintable(box);
      EXPECT_FALSE(box.contains(QStringLiteral("data_version"))) << qPrintable(box);
      const bool open = script.LeftOpen[lock];
      EXPECT_EQ(database->GetInTransaction(), open);
      // Nothing of the program's own is left open beside the user's BEGIN.
      EXPECT_EQ(database->SavepointCount(), 0);
      EXPECT_TRUE(WaitFor(
          [&] { return Enabled(Cmd::acCommit) == open && Enabled(Cmd::acRollback) == open && Enabled(Cmd::acExecuteSQL); }));
      EXPECT_EQ(answers.Unexpected, 0) << answers.Seen.join(u',').toStdString();
      if (open) {
        // The transaction is the user's: the file is read once it is rolled back (a COMMIT that waited
        // keeps the engine's pending lock, which lets nobody begin a read meanwhile).
        Run(view, QStringLiteral("rollback;"));
        ASSERT_TRUE(WaitFor([&] { return Panel->QueryStatus().startsWith(QStringLiteral("Query executed in ")); }))
            << qPrintable(Panel->QueryStatus());
        EXPECT_FALSE(database->GetInTransaction());
        EXPECT_TRUE(WaitFor([&] { return !Enabled(Cmd::acCommit) && !Enabled(Cmd::acRollback); }));
      }
      EXPECT_EQ(FileColumn(file, QStringLiteral("select count(*) || '/' || sum(qty) from orders")),
                QStringList{QStringLiteral("100/100")});
    }
  // A write goes through once nobody holds the file.
  Run(view, QStringLiteral("begin; insert into orders(qty) values (5); commit;"));
  ASSERT_TRUE(WaitFor([&] { return Panel->QueryStatus().startsWith(QStringLiteral("Query executed in ")); }))
      << qPrintable(Panel->QueryStatus());
  EXPECT_EQ(FileColumn(file, QStringLiteral("select count(*) from orders")), QStringList{QStringLiteral("101")});
}

// A lock that goes before the busy timeout is up: the run waits for it (the other program lets go
// only once the statement waits) and writes, as the engine's own shell does with the same timeout.
TEST_F(SQLTabLockJourneyTest, ALockShorterThanTheTimeoutIsWaitedOut) {
  const QString file = MakeShop(FDir);
  TQuenlorSQLView* view = OpenSQLTab(file);
  ASSERT_NE(view, nullptr);
  TDLSQLiteDatabase* database = ViewModel->MetadataList()->CurrentMetadata()->Database();
  auto* tab = qobject_cast<TQuenlorSQLViewModel*>(ViewModel->SelectedViewModel());
  ASSERT_NE(tab, nullptr);
  // Far longer than the wait for the release can take.
  database->Execute(QStringLiteral("pragma busy_timeout = 60000"));
  int rows = 100;
  for (const TScriptCase& script : cScripts)
    for (int lock = 0; lock < 3; ++lock) {
      SCOPED_TRACE(std::string(script.Script) + " under " + cLocks[lock].Lock);
      TProgramReports reports;
      TDialogAnswers answers;
      TOtherProgram other(file, QString::fromLatin1(cLocks[lock].Take));
      // The order of events: the statement waits, the other program lets go, the run ends.
      QStringList events;
      QTimer watch;
      watch.setInterval(5);
      QObject::connect(&watch, &QTimer::timeout, [&] {
        if (other.Holds() && TStoppableBusyWait::Waiting(database)) {
          events.append(QStringLiteral("waiting"));
          other.Release();
          events.append(QStringLiteral("released"));
        }
      });
      const QMetaObject::Connection stopped =
          QObject::connect(tab, &TQuenlorSQLViewModel::OnQueryStopped, [&] { events.append(QStringLiteral("ended")); });
      watch.start();
      Run(view, QString::fromLatin1(script.Script));
      ASSERT_TRUE(WaitFor([&] { return events.contains(QStringLiteral("ended")); })) << qPrintable(Panel->QueryStatus());
      watch.stop();
      QObject::disconnect(stopped);
      // A statement the lock does not keep waiting goes through beside it.
      if (script.FailsAt[lock])
        EXPECT_EQ(events, (QStringList{QStringLiteral("waiting"), QStringLiteral("released"), QStringLiteral("ended")}));
      else
        EXPECT_EQ(events, QStringList{QStringLiteral("ended")});
      other.Release();
      EXPECT_TRUE(Panel->QueryStatus().startsWith(QStringLiteral("Query executed in ")))
          << qPrintable(Panel->QueryStatus());
      EXPECT_FALSE(database->GetInTransaction());
      EXPECT_TRUE(WaitFor([&] { return !Enabled(Cmd::acCommit) && !Enabled(Cmd::acRollback); }));
      EXPECT_EQ(FileColumn(file, QStringLiteral("select count(*) from orders")), QStringList{QString::number(rows += script.Adds)});
      EXPECT_TRUE(answers.Seen.isEmpty()) << answers.Seen.join(u',').toStdString();
    }
}

// Stop while a statement waits for the lock ends the wait at once, whatever the statement: the run
// reads "Query aborted after N ms" with no box but the Stop question, the user's BEGIN stays open
// where it ran (the engine's busy answer ends no transaction), and the file is as it was.
TEST_F(SQLTabLockJourneyTest, StopEndsTheWaitOfAnyStatement) {
  const QString file = MakeShop(FDir);
  TQuenlorSQLView* view = OpenSQLTab(file);
  ASSERT_NE(view, nullptr);
  TDLSQLiteDatabase* database = ViewModel->MetadataList()->CurrentMetadata()->Database();
  // A wait far longer than any test: only Stop can end it in time.
  database->Execute(QStringLiteral("pragma busy_timeout = 600000"));
  struct TStopCase {
    int Lock;
    const char* Script;
    bool LeftOpen;
  };
  const TStopCase cases[] = {
      {2, "insert into orders(qty) values (5);", false},
      {1, "begin; insert into orders(qty) values (5); commit;", true},
      {0, "begin; insert into orders(qty) values (5); commit;", true},
      {2, "select count(*) from orders;", false},
      {1, "insert into orders(qty) values (5) returning id;", false},
  };
  for (const TStopCase& stop : cases) {
    SCOPED_TRACE(std::string(stop.Script) + " under " + cLocks[stop.Lock].Lock);
    TDialogAnswers answers;
    QStringList prompts;
    answers.Add(ChooseOption(QStringLiteral("Yes"), &prompts));
    TProgramReports reports;
    {
      TOtherProgram other(file, QString::fromLatin1(cLocks[stop.Lock].Take));
      {
        TButtonPresser user(view->StopButton(), [database] { return TStoppableBusyWait::Waiting(database); });
        Run(view, QString::fromLatin1(stop.Script));
        ASSERT_TRUE(WaitFor([&] { return Panel->QueryStatus().startsWith(QStringLiteral("Query aborted after ")); }))
            << qPrintable(Panel->QueryStatus()) << " " << answers.Seen.join(u',').toStdString();
        EXPECT_TRUE(user.Pressed);
      }
      EXPECT_TRUE(other.Holds());
    }
    ASSERT_EQ(prompts.size(), 1) << answers.Seen.join(u',').toStdString();
    EXPECT_TRUE(prompts[0].contains(QStringLiteral("Stop query execution?"))) << qPrintable(prompts[0]);
    EXPECT_EQ(database->GetInTransaction(), stop.LeftOpen);
    EXPECT_TRUE(WaitFor([&] { return Enabled(Cmd::acCommit) == stop.LeftOpen && Enabled(Cmd::acExecuteSQL); }));
    if (stop.LeftOpen) {
      Run(view, QStringLiteral("rollback;"));
      ASSERT_TRUE(WaitFor([&] { return Panel->QueryStatus().startsWith(QStringLiteral("Query executed in ")); }))
          << qPrintable(Panel->QueryStatus());
    }
    EXPECT_EQ(FileColumn(file, QStringLiteral("select count(*) || '/' || sum(qty) from orders")),
              QStringList{QStringLiteral("100/100")});
    EXPECT_EQ(answers.Unexpected, 0) << answers.Seen.join(u',').toStdString();
  }
}

} // namespace
