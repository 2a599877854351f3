// The grid's writes (paste, one value into the selected cells) when the engine fails under them: an
// I/O error right after their savepoint that ends the transaction, a handler that fails after the
// release that committed, and every engine step of each failed in turn.

#include "DBGrid.h"
#include "Data.MemDataSet.h"
#include "EngineStandIn.h"
#include "FaultSweep.h"
#include "GridFixtures.h"
#include "GridTools.h"
#include "SQLite3.Table.h"
#include "System.AfterCommit.h"

#include <QItemSelectionModel>

namespace {

class GridWritesFaultTest : public GridTest {
protected:
  void SetUp() override {
    GridTest::SetUp();
    Grid = std::make_unique<TDroqDBGrid>();
    Grid->resize(800, 600);
    Db.Execute(QStringLiteral("create table t(id integer primary key, name text, n integer)"));
    Table.SetDatabase(&Db);
    Table.SetTableName(QStringLiteral("t"));
    Table.Open();
    Show(&Table);
    Reset();
  }

  // The rows every case starts from, shown.
  TDLSQLiteDatabase* Reset() {
    // A failed write may have closed the data set (its read afterwards failing too).
    Table.Close();
    Db.Execute(QStringLiteral("delete from t; insert into t values (1, 'a', 10), (2, 'b', 20), (3, 'c', 30)"));
    Table.Open();
    QApplication::processEvents();
    return &Db;
  }

  void Paste() {
    TDLMemDataSet source;
    source.CreateField(ftWideString, QStringLiteral("name"), 50);
    source.CreateField(ftWideString, QStringLiteral("n"), 50);
    source.Open();
    for (const char* name : {"x", "y"}) {
      source.Append();
      source.Fields(0)->SetAsString(QString::fromLatin1(name));
      source.Fields(1)->SetAsString(QStringLiteral("5"));
      source.Post();
    }
    static_cast<TDroqDBGrid*>(Grid.get())->PasteDataSet(&source, false);
  }

  // 7 into column n of the first two rows.
  void SetCells() {
    int column = -1;
    for (int i = 0; i < View()->ColumnCount(); ++i)
      if (View()->Columns(i)->FieldName() == QLatin1String("n"))
        column = i;
    View()->selectionModel()->setCurrentIndex(Controller()->index(0, column), QItemSelectionModel::NoUpdate);
    View()->selectionModel()->clearSelection();
    for (int row : {0, 1})
      View()->selectionModel()->select(Controller()->index(row, column),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    SetSelectedCellsValue(Grid.get(), &Db, QVariant(qint64(7)));
  }

  QStringList FileRows() const {
    return FileColumn(Db.GetFileName(), QStringLiteral("select name || n from t order by id"));
  }

  struct TWrite {
    const char* Name;
    std::function<void()> Run;
    QStringList Written;
  };
  std::vector<TWrite> Writes() {
    return {{"paste", [this] { Paste(); }, {"a10", "b20", "c30", "x5", "y5"}},
            {"set cells", [this] { SetCells(); }, {"a7", "b7", "c30"}}};
  }

  TDLTable Table;
};

const QStringList cOld = {"a10", "b20", "c30"};

// The read right after the write began its transaction meets an I/O error, and the engine rolls the
// transaction back: the write stops before any row, says so, and the file is as it was.
TEST_F(GridWritesFaultTest, AWriteWhoseTransactionTheEngineEndedAtItsStartWritesNothing) {
  for (const TWrite& write : Writes()) {
    SCOPED_TRACE(write.Name);
    Reset();
    TStatementTexts texts(Engine());
    bool begun = false;
    int failed = 0;
    int writes = 0;
    QString message;
    {
      TEngineStandIn<&TSQLite3Driver::sqlite3_step> step(Engine(), [&](sqlite3_stmt* S) -> std::optional<int> {
        if (texts.StartsWith(S, "begin"))
          begun = true;
        else if (texts.StartsWith(S, "insert") || texts.StartsWith(S, "update"))
          ++writes;
        else if (begun && failed == 0) {
          // The read that follows the transaction's start.
          ++failed;
          Engine()->sqlite3_exec(Db.Handle(), "rollback", nullptr, nullptr, nullptr);
          return SQLITE_IOERR_READ;
        }
        return std::nullopt;
      });
      try {
        write.Run();
      } catch (const Exception& E) {
        message = E.Message();
      }
    }
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(writes, 0);
    EXPECT_TRUE(message.contains(cTransactionEndedByEngine)) << qPrintable(message);
    EXPECT_FALSE(Db.GetInTransaction());
    EXPECT_EQ(FileRows(), cOld);
  }
}

// A handler of the connection fails after the commit of the write: the write is reported saved,
// once, and not undone.
TEST_F(GridWritesFaultTest, AHandlerThatFailsAfterTheCommitReportsTheWriteSaved) {
  THandler<QObject*, const QString&> failing([](QObject*, const QString& SQL) {
    if (SQL.startsWith(QLatin1String("commit")))
      throw Exception(QStringLiteral("the handler broke"));
  });
  for (const TWrite& write : Writes()) {
    SCOPED_TRACE(write.Name);
    Reset();
    Db.AfterExecute().Add(failing.Event());
    QString message;
    try {
      write.Run();
    } catch (const Exception& E) {
      message = E.Message();
    }
    Db.AfterExecute().Remove(failing.Event());
    EXPECT_TRUE(message.startsWith(cSaved)) << qPrintable(message);
    EXPECT_TRUE(message.contains(QStringLiteral("the handler broke"))) << qPrintable(message);
    EXPECT_FALSE(Db.GetInTransaction());
    EXPECT_EQ(FileRows(), write.Written);
  }
}

TEST_F(GridWritesFaultTest, EveryEngineStepFailedInTurnLeavesTheOldOrTheNewAndSaysWhich) {
  for (const TWrite& write : Writes()) {
    SCOPED_TRACE(write.Name);
    SweepEngineFailures(Engine(), [this] { return Reset(); }, write.Run);
    if (HasFailure())
      return;
  }
}

} // namespace
