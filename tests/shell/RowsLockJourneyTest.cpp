// A header sort and Ctrl+End on the Data tab while another program holds the file with an exclusive
// lock: the tab waits for the lock with its Stop shown, and either reads the rows once the lock goes,
// or, when the lock outlasts the timeout or the user stops the wait, leaves the rows shown as they
// were and says so in one box naming the user's action. Driven through the program's window; the file
// is read through a connection of its own.

#include "DataView.h"
#include "DatabaseCommands.h"
#include "DialogAnswers.h"
#include "LockOutcomes.h"
#include "MainWindowFixtures.h"
#include "MetadataList.h"
#include "SQLite3.Database.h"
#include "SQLite3.Driver.h"
#include "SQLite3.Metadata.h"
#include "SQLiteDBGrid.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

enum class TRoad { Sort, Last };

class RowsLockJourneyTest : public MainWindowTest {
protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    FFile = FDir.filePath(QStringLiteral("rows.db"));
    TTempDatabase maker;
    // More rows than one window holds: the last ones and a new order are read from the file.
    maker.Exec(QStringLiteral("create table t(id integer primary key, name text);"
                              "with recursive n(i) as (select 1 union all select i + 1 from n where i < 5000) "
                              "insert into t select i, printf('n%05d', 5001 - i) from n;"));
    ASSERT_TRUE(QFile::copy(maker.FileName(), FFile));
    StartWindow({QStringLiteral("plurn"), QStringLiteral("-ns")});
    ASSERT_TRUE(ViewModel);
    Panel->Form()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Panel->Form(), cEventTimeoutMs));
    ViewModel->DatabaseCommands()->OpenDatabase(FFile);
    FDatabase = ViewModel->MetadataList()->CurrentMetadata()->Database();
    SelectTableInTree(QStringLiteral("t"));
    ShowDataTab(FView);
    const auto shown = [&] { return Grid()->DataSet()->Active() && Cell(0, "id") == QStringLiteral("1"); };
    if (!WaitFor(shown, 2000)) {
      QTest::mouseClick(FView->RefreshButton(), Qt::LeftButton);
      ASSERT_TRUE(WaitFor(shown));
    }
  }

  TSQLiteDBGrid* Grid() const { return FView->Grid(); }
  TDroqGridDBTableView* View() const { return Grid()->View(); }
  int Column(const char* Field) const {
    for (int i = 0; i < View()->ColumnCount(); ++i)
      if (View()->Columns(i)->FieldName() == QLatin1String(Field))
        return i;
    return -1;
  }
  QString Cell(int Row, const char* Field) const {
    return View()->model()->index(Row, Column(Field)).data().toString();
  }
  void Act(TRoad Road) {
    if (Road == TRoad::Sort) {
      TDroqGridHeader* header = View()->Header();
      QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                        QPoint(header->sectionViewportPosition(Column("name")) + 6, 4));
    } else {
      View()->setFocus();
      QTest::keyClick(View(), Qt::Key_End, Qt::ControlModifier);
    }
  }

  QTemporaryDir FDir;
  QString FFile;
  TDLSQLiteDatabase* FDatabase = nullptr;
  TQuenlorDataView* FView = nullptr;
};

TEST_F(RowsLockJourneyTest, ASortOrAJumpUnderALockWaitsStoppablyAndKeepsTheRowsShown) {
  struct TCase {
    TRoad Road;
    TOutcome Outcome;
    const char* Name;
    const char* Action;
  };
  const TCase cases[] = {
      {TRoad::Sort, TOutcome::ShortLock, "sort, a lock that goes", nullptr},
      {TRoad::Sort, TOutcome::LongLock, "sort, a lock that stays", "Could not sort the rows of t"},
      {TRoad::Sort, TOutcome::Stopped, "sort, stopped", "Could not sort the rows of t"},
      {TRoad::Last, TOutcome::ShortLock, "Ctrl+End, a lock that goes", nullptr},
      {TRoad::Last, TOutcome::LongLock, "Ctrl+End, a lock that stays", "Could not read the rows of t"},
      {TRoad::Last, TOutcome::Stopped, "Ctrl+End, stopped", "Could not read the rows of t"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case starts from the rows as the table holds them, the cursor on the first.
    if (!Grid()->OrderClause().isEmpty()) {
      TDroqGridHeader* header = View()->Header();
      QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::ControlModifier,
                        QPoint(header->sectionViewportPosition(Column("name")) + 6, 4));
    }
    QTest::keyClick(View(), Qt::Key_Home, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return Grid()->OrderClause().isEmpty() && View()->currentIndex().row() == 0; }));
    TDLSQLiteDatabase other;
    other.SetSQLite3Driver(FDatabase->GetSQLite3Driver());
    other.SetFileName(FFile);
    other.Open();
    FDatabase->Execute(BusyTimeoutFor(c.Outcome));
    other.Execute(QStringLiteral("begin exclusive; insert into t values (9999, 'other');"));
    QAbstractButton* stop = FView->StopButton();
    {
      TCollectedReports reports;
      TDialogAnswers answers;
      const TLockOutcome outcome(c.Outcome, stop, answers, [&] { other.Execute(QStringLiteral("rollback")); });
      Act(c.Road);
      if (c.Action) {
        ASSERT_TRUE(WaitFor([&] { return !reports.Messages.isEmpty(); }));
      }
      EXPECT_FALSE(stop->isVisible());
      if (other.GetInTransaction())
        other.Execute(QStringLiteral("rollback"));
      if (c.Action) {
        ASSERT_EQ(reports.Messages.size(), 1) << qPrintable(reports.Messages.join(u'|'));
        EXPECT_TRUE(reports.Messages[0].startsWith(QString::fromLatin1(c.Action) +
                                                   QStringLiteral(": the database is locked by another program\n")))
            << qPrintable(reports.Messages[0]);
        EXPECT_FALSE(reports.Messages[0].contains(QLatin1String("select"), Qt::CaseInsensitive))
            << qPrintable(reports.Messages[0]);
        reports.Messages.clear();
        // The rows stay as they were shown, in their order, readable and where the cursor was.
        EXPECT_TRUE(Grid()->OrderClause().isEmpty()) << qPrintable(Grid()->OrderClause());
        EXPECT_EQ(Cell(0, "id"), QStringLiteral("1"));
        EXPECT_EQ(Cell(1, "name"), QStringLiteral("n04999"));
        EXPECT_EQ(View()->currentIndex().row(), 0);
      } else if (c.Road == TRoad::Sort) {
        EXPECT_TRUE(outcome.Released());
        ASSERT_TRUE(WaitFor([&] { return Cell(0, "id") == QStringLiteral("5000"); })) << qPrintable(Cell(0, "id"));
        EXPECT_FALSE(Grid()->OrderClause().isEmpty());
      } else {
        EXPECT_TRUE(outcome.Released());
        ASSERT_TRUE(WaitFor([&] { return Grid()->DataSet()->RecNo() == 5000; }));
        EXPECT_EQ(Grid()->DataSet()->FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("n00001"));
      }
      if (c.Outcome == TOutcome::Stopped) {
        EXPECT_TRUE(outcome.Pressed());
        EXPECT_EQ(outcome.Prompts().size(), 1);
      }
      EXPECT_EQ(answers.Unexpected, 0) << qPrintable(answers.Seen.join(u','));
    }
    EXPECT_FALSE(FDatabase->GetInTransaction());
    FDatabase->Execute(QStringLiteral("pragma busy_timeout = 3000"));
    other.Close();
    EXPECT_EQ(FileColumn(FFile, QStringLiteral("select count(*) from t")), QStringList{QStringLiteral("5000")});
  }
}

} // namespace
