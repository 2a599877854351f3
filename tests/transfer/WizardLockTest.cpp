// The wizard's SQLite-to-SQLite transfer while another program holds one of the two files: the run
// waits for the lock as long as the busy timeout says, with the wizard's Cancel heard; a lock that goes
// meanwhile lets it through, one that stays ends it with one message that says why, and the
// destination is as it was, whole, with no transaction left open.

#include "WizardFixtures.h"

#include "Memo.h"
#include "OtherProgram.h"
#include "SQLite3.ReadLocks.h"

#include <QAbstractButton>
#include <QTest>

namespace {

using W = TDataTransferWizardForm;

class WizardLockTest : public WizardTest {
protected:
  void SetUp() override {
    WizardTest::SetUp();
    Dest = Open(QStringLiteral("dest"), QStringLiteral("CREATE TABLE a(x); INSERT INTO a VALUES ('old');"));
    Source = Open(QStringLiteral("cur"), QStringLiteral("CREATE TABLE a(x); CREATE TABLE b(y);"
                                                        "INSERT INTO a VALUES (1), (2); INSERT INTO b VALUES ('b');"));
  }
  // Walks a new wizard to its last page before the run.
  void Prepare() {
    MakeForm();
    ASSERT_EQ(Walk(W::pgReadyToStart).last(), W::pgReadyToStart);
  }
  void SetBusyTimeout(int Ms) {
    for (TDLSQLiteMetadata* database : {Dest, Source})
      database->Database()->Execute(QStringLiteral("pragma busy_timeout = %1").arg(Ms));
  }
  bool Waiting() const {
    return TStoppableBusyWait::Waiting(Dest->Database()) || TStoppableBusyWait::Waiting(Source->Database());
  }
  // The destination as another program reads it.
  QStringList DestRows(const QString& SQL) const { return FileColumn(Dest->Database()->GetFileName(), SQL); }

  TDLSQLiteMetadata* Dest = nullptr;
  TDLSQLiteMetadata* Source = nullptr;
};

TEST_F(WizardLockTest, ARunWaitsForAnotherProgramsLockThenCompletesOrSaysWhy) {
  for (bool onDest : {true, false})
    for (TLock lock : {TLock::Shared, TLock::Reserved, TLock::Exclusive})
      for (bool outlasts : {false, true}) {
        SCOPED_TRACE(QStringLiteral("%1 under %2, %3 the timeout")
                         .arg(QLatin1String(onDest ? "destination" : "source"), QLatin1String(LockName(lock)),
                              QLatin1String(outlasts ? "longer than" : "shorter than"))
                         .toStdString());
        // The copy writes the destination, whose commit waits for every reader; it only reads the
        // source, which only a writer's exclusive lock keeps from it.
        const bool blocked = onDest || lock == TLock::Exclusive;
        Dest->Database()->Execute(QStringLiteral("DROP TABLE IF EXISTS b; DELETE FROM a; INSERT INTO a VALUES ('old');"));
        Prepare();
        SetBusyTimeout(outlasts ? 150 : cEventTimeoutMs);
        TOtherProgram other(onDest ? Dest->Database()->GetFileName() : Source->Database()->GetFileName());
        other.Hold(lock);
        TWhen letGo([this] { return Waiting(); }, [&] {
          if (!outlasts)
            other.Release();
        });
        Reports.clear();
        Form->next();
        ASSERT_TRUE(WaitForRun());
        EXPECT_EQ(letGo.Happened, blocked) << "the run waited for the lock";
        const QString log = LogLines().join(u'\n');
        if (blocked && outlasts) {
          ASSERT_EQ(Reports.size(), 1) << qPrintable(Reports.join(u'|'));
          EXPECT_TRUE(Reports[0].startsWith(
              QStringLiteral("Could not transfer the data: the database is locked by another program\n")))
              << qPrintable(Reports[0]);
          EXPECT_TRUE(log.contains(QStringLiteral("Data transfer error: ") + Reports[0])) << qPrintable(log);
          EXPECT_FALSE(log.contains(QStringLiteral("Data transfer complete"))) << qPrintable(log);
        } else {
          EXPECT_EQ(Reports, QStringList());
          EXPECT_TRUE(log.contains(QStringLiteral("\nData transfer complete\nTotal time")))
              << qPrintable(log);
        }
        EXPECT_FALSE(Dest->Database()->GetInTransaction());
        EXPECT_FALSE(Source->Database()->GetInTransaction());
        other.Release();
        EXPECT_EQ(DestRows(QStringLiteral("pragma integrity_check")), QStringList{QStringLiteral("ok")});
        EXPECT_EQ(DestRows(QStringLiteral("SELECT x FROM a ORDER BY x")),
                  blocked && outlasts ? QStringList{"old"} : QStringList({"1", "2"}));
        EXPECT_EQ(DestRows(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'b'")),
                  QStringList{QString::number(blocked && outlasts ? 0 : 1)});
        Form.reset();
      }
}

// A lock that would outlast any patience: the wizard's Cancel ends the wait (for the first write
// under another program's write lock, for the commit under its read), and the run is aborted without
// an error, the destination as it was.
TEST_F(WizardLockTest, CancelEndsTheRunsWaitForALock) {
  for (TLock lock : {TLock::Reserved, TLock::Shared}) {
    SCOPED_TRACE(LockName(lock));
    Prepare();
    SetBusyTimeout(cEventTimeoutMs * 10);
    TOtherProgram other(Dest->Database()->GetFileName());
    other.Hold(lock);
    TWhen cancel([this] { return Waiting(); },
                 [this] { QTest::mouseClick(Form->button(QWizard::CancelButton), Qt::LeftButton); });
    Reports.clear();
    Form->next();
    ASSERT_TRUE(WaitForRun());
    EXPECT_TRUE(cancel.Happened);
    EXPECT_EQ(Reports, QStringList());
    EXPECT_EQ(LogLines().last(), QStringLiteral("Data transfer aborted"));
    EXPECT_TRUE(Form->isVisible());
    EXPECT_FALSE(Dest->Database()->GetInTransaction());
    other.Release();
    EXPECT_EQ(DestRows(QStringLiteral("pragma integrity_check")), QStringList{QStringLiteral("ok")});
    EXPECT_EQ(DestRows(QStringLiteral("SELECT x FROM a")), QStringList{"old"});
    EXPECT_EQ(DestRows(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'b'")), QStringList{"0"});
    Form.reset();
  }
}

} // namespace
