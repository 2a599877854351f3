/*
 * Checks that a burst of statements reaches the log grid as one update and that logged text is
 * only displayed, not run again. Each test opens an in-memory connection whose statements feed the
 * log model; the view shows that model's data set, and its clear signal goes back to the model.
 * Log rows reach the grid later than the statements behind them, so a test waits for the display
 * before it reads cells.
 */
#include "LogView.h"

#include "Button.h"
#include "GridDBDataController.h"
#include "DataGrid.h"
#include "LogViewModel.h"
#include "MetadataList.h"
#include "SQLite3.Database.h"
#include "SQLite3.Driver.h"
#include "SQLite3.Metadata.h"
#include "TestEngine.h"
#include "TestSupport.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class SQLLogViewTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(ProcessEngine()->DriverLoaded());
    // In memory: no file, so no change check of the connection's own logs reads at a moment of its
    // choosing; every row the log gets is a statement of the test.
    List = std::make_unique<TMetadataList>();
    List->OpenDatabase(QStringLiteral(":memory:"), QStringLiteral("view"), false, QByteArray());
    Log = std::make_unique<TQuenlorLogViewModel>();
    Log->SetMetadataList(List.get());
    View = std::make_unique<TQuenlorLogView>(nullptr);
    View->resize(900, 500);
    View->SetDataSet(Log->DataSet());
    QObject::connect(View.get(), &TQuenlorLogView::OnClear, Log.get(), &TQuenlorLogViewModel::Clear);
    View->show();
    // A reset and an insertion both count, so the tests hold whichever of the two brings the new
    // rows.
    QObject::connect(Controller(), &QAbstractItemModel::modelReset, [this] { ++Updates; });
    QObject::connect(Controller(), &QAbstractItemModel::rowsInserted, [this] { ++Updates; });
  }
  void TearDown() override {
    // The view goes before the log whose data set it shows, and the log before the list it was
    // given.
    View.reset();
    Log.reset();
    List.reset();
  }

  TDLSQLiteDatabase* Db() const { return List->CurrentMetadata()->Database(); }
  TDroqGridDBDataController* Controller() const { return View->Grid()->DataController(); }
  int ColumnOf(const QString& name) const {
    for (int i = 0; i < View->Grid()->View()->ColumnCount(); ++i)
      if (View->Grid()->View()->Columns(i)->FieldName() == name)
        return i;
    return -1;
  }
  // A quiet log is not enough: the grid must also have its SQL column, which ColumnOf reports as
  // -1 until then.
  void WaitForDisplay() {
    ASSERT_TRUE(WaitFor([this] { return !Log->DisplayPending() && ColumnOf(QStringLiteral("SQL")) >= 0; }, 60000));
    QApplication::processEvents();
  }

  std::unique_ptr<TMetadataList> List;
  std::unique_ptr<TQuenlorLogViewModel> Log;
  std::unique_ptr<TQuenlorLogView> View;
  int Updates = 0;
};

TEST_F(SQLLogViewTest, ABurstUpdatesTheGridOnceOnTheNewestRow) {
  Db()->Execute(QStringLiteral("create table t(a)"));
  WaitForDisplay();
  Updates = 0;
  // One transaction: the statements, not the disk, are what is measured here.
  QString script = QStringLiteral("begin;\n");
  for (int i = 0; i < 998; ++i)
    script += QStringLiteral("insert into t values (%1);\n").arg(i);
  Db()->Execute(script + QStringLiteral("commit;\n"));
  // Nothing reaches the grid while the statements run.
  EXPECT_EQ(Updates, 0);
  WaitForDisplay();
  EXPECT_EQ(Updates, 1);
  const int rows = Controller()->rowCount();
  EXPECT_EQ(rows, Log->DataSet()->RecordCount());
  // The create table, begin, 998 inserts and commit make 1 + 1 + 998 + 1 = 1001 statements;
  // further rows are allowed.
  EXPECT_GE(rows, 1001);
  EXPECT_EQ(View->Grid()->View()->FocusedRow(), rows - 1);
  EXPECT_EQ(View->Grid()->CellText(rows - 1, ColumnOf(QStringLiteral("ID"))), QString::number(Log->LastID()));

  QTest::mouseClick(View->ClearButton(), Qt::LeftButton);
  EXPECT_EQ(Log->DataSet()->RecordCount(), 0);
  EXPECT_EQ(Log->LastID(), 0);
  QApplication::processEvents();
  WaitForDisplay();
  EXPECT_EQ(Controller()->rowCount(), Log->DataSet()->RecordCount());
  // Clearing restarts the numbering at 0, so the last ID equals the row count again, however many
  // statements were logged since.
  EXPECT_EQ(Log->LastID(), Log->DataSet()->RecordCount());
}

TEST_F(SQLLogViewTest, AStatementShowsAsTextAndRunsNoMore) {
  Db()->Execute(QStringLiteral("create table t(a); insert into t values (1), (2);"));
  // The whole odd text is one string literal, so running it once deletes nothing; only a piece of
  // it run by itself could.
  const QString odd = QStringLiteral("SELECT '\"x\" = 0; DELETE FROM t; --'");
  Db()->Execute(odd);
  WaitForDisplay();
  int found = -1;
  for (int row = 0; row < Controller()->rowCount(); ++row)
    if (View->Grid()->CellText(row, ColumnOf(QStringLiteral("SQL"))) == odd)
      found = row;
  ASSERT_GE(found, 0);
  // Showing it, its hint and a second look at the grid run nothing.
  View->Grid()->View()->setCurrentIndex(Controller()->index(found, ColumnOf(QStringLiteral("SQL"))));
  QApplication::processEvents();
  // Both inserted rows are still there; a DELETE run from the displayed text would leave 0.
  EXPECT_EQ(Db()->GetStringValue(QStringLiteral("select count(*) from t")), QStringLiteral("2"));
  EXPECT_FALSE(View->Grid()->CellText(found, ColumnOf(QStringLiteral("Stack"))).trimmed().isEmpty());
  EXPECT_TRUE(View->Grid()->CellText(found, ColumnOf(QStringLiteral("ErrorCode"))).isEmpty());
}

} // namespace
