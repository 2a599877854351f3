/*
 * Checks how one value is written into the selected cells of a grid that shows an SQLite table.
 * The tests select cells or rows through the view's selection model, call SetSelectedCellsValue
 * and then read the table back by SQL, either through the same connection or from the file by its
 * name. A small fixture with five rows covers values, failures and transactions; a second one with
 * 3000 rows covers records that have to be read again before they are written. Db and Grid come
 * from the base fixture, and the text of grid cells is read only after pending events have been
 * processed.
 */
#include "GridFixtures.h"
#include "GridTools.h"
#include "EngineStandIn.h"
#include "TestSupport.h"
#include "Data.QuoteTools.h"
#include "SQLite3.Table.h"

#include <QItemSelectionModel>
#include <QSet>
#include <algorithm>

namespace {

// Serves as a column name. Put unquoted into an update it would read as an assignment to x, a
// DELETE that empties t and a comment that hides the rest, so a statement with this name works
// only when it is quoted as an identifier.
const QString cHostile = QStringLiteral("\"x\" = 0; DELETE FROM t; --");

// Five rows in a table whose "v" refuses 99 in the third row, shown by a table data set.
class SetCellsTest : public GridTest {
protected:
  void SetUp() override {
    GridTest::SetUp();
    // The other rows accept 99, so a write of it to all five can fail after some rows have already
    // been changed.
    Db.Execute(QStringLiteral("create table t(id integer primary key, a text, b integer, v integer "
                              "check (v <> 99 or id <> 3), %1 text)")
                   .arg(QuoteRawIdentifier(cHostile)));
    // The values go in by position, so the select has to follow the table's column order. For i =
    // 3 the row is 3, 'a3', 30, 3, 'h3'.
    Db.Execute(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 5) "
                              "insert into t select i, 'a' || i, i * 10, i, 'h' || i from n"));
    Table.SetDatabase(&Db);
    Table.SetTableName(QStringLiteral("t"));
    Table.Open();
    Show(&Table);
  }
  // Row counts from 0 in the order shown, so row 1 is id 2 as long as no lower id has been
  // inserted.
  QModelIndex Index(int Row, const QString& Field) const { return Controller()->index(Row, ColumnOf(Field)); }
  // Selects whole rows; the focus goes to Field's column without changing the selection.
  void SelectRows(const QList<int>& Rows, const QString& Field) {
    // NoUpdate moves the focus and leaves the selection alone. clearSelection keeps the focus; it
    // has to run before the loop, which only adds rows, or those of an earlier call would stay
    // selected. For an empty list value(0) yields row 0.
    View()->selectionModel()->setCurrentIndex(Index(Rows.value(0), Field), QItemSelectionModel::NoUpdate);
    View()->selectionModel()->clearSelection();
    for (int row : Rows)
      View()->selectionModel()->select(Index(row, Field), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  QString Column(const QString& Name) {
    // group_concat leaves nulls out, so coalesce turns them into the word NULL and every value
    // keeps its place. The query runs on Db itself and therefore also sees changes that are not
    // committed yet.
    return Db.GetStringValue(QStringLiteral("select group_concat(coalesce(%1, 'NULL'), ',') from (select %1 from t "
                                            "order by id)")
                                 .arg(QuoteRawIdentifier(Name)));
  }
  // Whether the connection still has the savepoint open.
  bool SavepointOpen() {
    try {
      // SQLite reports an error when no savepoint of this name is open. When there is one, the
      // statement releases it, so asking changes the state that is asked about.
      Db.Execute(QStringLiteral("release savepoint quenlor_set_cells"));
      return true;
    } catch (const Exception&) {
      return false;
    }
  }
  // As a member of the derived fixture it is destroyed before Db, which the base holds and this
  // table reads from.
  TDLTable Table;
};

TEST_F(SetCellsTest, ANullGoesIntoEverySelectedCell) {
  // With cell selection on, the fields to write come from the selected cells and not from the
  // focused column.
  Grid->SetCellSelect(true);
  // Rows 1 to 3 by columns a and b: six cells in the records with ids 2, 3 and 4. Column v lies
  // outside and has to keep its values.
  View()->selectionModel()->select(QItemSelection(Index(1, QStringLiteral("a")), Index(3, QStringLiteral("b"))),
                                   QItemSelectionModel::ClearAndSelect);
  QList<TBookmark> bookmarks;
  GetSelectedBookmarks(Grid.get(), bookmarks);
  // Bookmarks stand for rows, not cells: six selected cells give three.
  EXPECT_EQ(bookmarks.size(), 3);
  QStringList fields;
  GetSelectedFieldNames(Grid.get(), fields);
  EXPECT_EQ(fields, QStringList({QStringLiteral("a"), QStringLiteral("b")}));

  SetSelectedCellsValue(Grid.get(), &Db, QVariant());
  EXPECT_EQ(Column(QStringLiteral("a")), QStringLiteral("a1,NULL,NULL,NULL,a5"));
  EXPECT_EQ(Column(QStringLiteral("b")), QStringLiteral("10,NULL,NULL,NULL,50"));
  EXPECT_EQ(Column(QStringLiteral("v")), QStringLiteral("1,2,3,4,5"));
  EXPECT_FALSE(Db.GetInTransaction());
  // Lets updates that the grid may have queued run before its text is read.
  QApplication::processEvents();
  EXPECT_EQ(Cell(2, QStringLiteral("b")), QStringLiteral("(null)"));
}

TEST_F(SetCellsTest, ARowSelectionWritesTheFocusedColumnOfRecordsFoundAgainAfterARefresh) {
  // Whole rows are selected, yet the field list below holds only b, the column with the focus.
  SelectRows({1, 3}, QStringLiteral("b"));
  QStringList fields;
  GetSelectedFieldNames(Grid.get(), fields);
  EXPECT_EQ(fields, QStringList({QStringLiteral("b")}));
  // A row comes before them: the bookmarks still name ids 2 and 4.
  Db.Execute(QStringLiteral("insert into t(id, a, b, v) values (0, 'a0', 0, 0)"));
  // The new id 0 moves ids 2 and 4 from rows 1 and 3 to rows 2 and 4. A write by the old row
  // numbers would hit ids 1 and 3 and leave 0,7,20,7,40,50 in b.
  Table.Refresh();
  QApplication::processEvents();
  // The focused column decides what is written, so the focus is put on b again; NoUpdate keeps the
  // selection as the refresh left it.
  View()->selectionModel()->setCurrentIndex(Index(0, QStringLiteral("b")), QItemSelectionModel::NoUpdate);
  SetSelectedCellsValue(Grid.get(), &Db, QVariant(qint64(7)));
  EXPECT_EQ(Column(QStringLiteral("b")), QStringLiteral("0,10,7,30,7,50"));
  EXPECT_EQ(Column(QStringLiteral("a")), QStringLiteral("a0,a1,a2,a3,a4,a5"));
}

TEST_F(SetCellsTest, NoSelectedRowOpensAndReleasesTheSavepointAndChangesNothing) {
  // There is a focused column but no row, so the call has a field to write and no record to write
  // it to.
  View()->selectionModel()->setCurrentIndex(Index(0, QStringLiteral("a")), QItemSelectionModel::NoUpdate);
  View()->selectionModel()->clearSelection();
  QStringList statements;
  QObject::connect(&Db, &TDLSQLiteDatabase::BeforeExecute, &Db,
                   [&statements](QObject*, const QString& SQL) { statements.append(SQL); });
  SetSelectedCellsValue(Grid.get(), &Db, QVariant(QStringLiteral("z")));
  // No release statement is expected: the call began the transaction itself, and in SQLite a
  // commit also ends the savepoints inside it. The list is compared before Column runs a query of
  // its own.
  EXPECT_EQ(statements, QStringList({QStringLiteral("begin immediate"), QStringLiteral("savepoint quenlor_set_cells"),
                                     QStringLiteral("commit")}));
  EXPECT_EQ(Column(QStringLiteral("a")), QStringLiteral("a1,a2,a3,a4,a5"));
}

// The change began the transaction; the read that marks the transaction's start then fails. The
// transaction is open all the same: the change goes on, is committed, and no transaction stays open
// to gather later edits.
TEST_F(SetCellsTest, AReadThatFailsRightAfterTheSavepointBeganDoesNotFailTheChange) {
  SelectRows({0, 1}, QStringLiteral("b"));
  TStatementTexts texts(Engine());
  bool begun = false;
  int failed = 0;
  {
    // Stands in for sqlite3_step until the block ends. A returned code replaces the engine's step,
    // while nullopt lets the real one run, so the begin itself succeeds and the transaction really
    // is open when the error comes.
    TEngineStandIn<&TSQLite3Driver::sqlite3_step> step(Engine(), [&](sqlite3_stmt* S) -> std::optional<int> {
      if (texts.StartsWith(S, "begin")) {
        begun = true;
        return std::nullopt;
      }
      // The counter limits the error to the first step after the begin; the updates and the commit
      // then run normally.
      if (begun && failed == 0) {
        ++failed;
        return SQLITE_IOERR_READ;
      }
      return std::nullopt;
    });
    EXPECT_NO_THROW(SetSelectedCellsValue(Grid.get(), &Db, QVariant(qint64(7))));
  }
  // Proves that the error was met; without this the test would also pass if no step followed the
  // begin.
  EXPECT_EQ(failed, 1);
  EXPECT_FALSE(Db.GetInTransaction());
  // Reads by file name and not through Db, so the rows must have been committed.
  EXPECT_EQ(FileColumn(Db.GetFileName(), QStringLiteral("select b from t order by id")),
            QStringList({"7", "7", "30", "40", "50"}));
}

TEST_F(SetCellsTest, AFailureUndoesTheCallAndTheGridShowsTheDatabase) {
  for (const bool outerTransaction : {true, false}) {
    SCOPED_TRACE(outerTransaction ? "inside a transaction" : "without a transaction");
    if (outerTransaction) {
      Db.BeginTransaction();
      // Made before the call's savepoint, this change must survive when the call is undone.
      Db.Execute(QStringLiteral("update t set a = 'before' where id = 5"));
    }
    // The check refuses 99 at id 3 only, so the other rows have to be restored and not just left
    // unwritten.
    SelectRows({0, 1, 2, 3, 4}, QStringLiteral("v"));
    EXPECT_THROW(SetSelectedCellsValue(Grid.get(), &Db, QVariant(qint64(99))), Exception);
    EXPECT_EQ(Column(QStringLiteral("v")), QStringLiteral("1,2,3,4,5"));
    // The call may end only a transaction that it began: the caller's stays open, its own is gone.
    EXPECT_EQ(Db.GetInTransaction(), outerTransaction);
    EXPECT_EQ(Table.State(), dsBrowse);
    QApplication::processEvents();
    for (int row = 0; row < 5; ++row)
      EXPECT_EQ(Cell(row, QStringLiteral("v")), QString::number(row + 1)) << row;
    if (outerTransaction) {
      // The caller's own change stays in its transaction; the savepoint is gone.
      EXPECT_EQ(Db.GetStringValue(QStringLiteral("select a from t where id = 5")), QStringLiteral("before"));
      // Asked before the Rollback, which would end the savepoint anyway and make the answer
      // meaningless.
      EXPECT_FALSE(SavepointOpen());
      Db.Rollback();
    }
  }
}

TEST_F(SetCellsTest, ARowChangedOrDeletedSinceItWasReadStopsTheCallAndWritesNothing) {
  // Elsewhere is the SQL run behind the grid's back, and B is column b as that SQL leaves it,
  // without a single 7 from the failed call.
  struct TCase {
    const char* Name;
    const char* Elsewhere;
    const char* B;
  };
  // The first case changes a column that is not being written, and the third keeps the key and the
  // value of b and differs in a alone. A comparison of key and written column would miss both.
  const TCase cases[] = {
      {"a value changed", "update t set a = 'other' where id = 4", "10,20,30,40,50"},
      {"the row deleted", "delete from t where id = 4", "10,20,30,50"},
      {"the key taken by a new row", "delete from t where id = 4; insert into t values (4, 'new', 40, 4, 'h4')",
       "10,20,30,40,50"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Reads the rows again, with id 4 as the end of the previous pass restored it.
    Table.Refresh();
    QApplication::processEvents();
    // These are ids 2, 3 and 4. Only the last one clashes, so ids 2 and 3 must come out unchanged
    // too.
    SelectRows({1, 2, 3}, QStringLiteral("b"));
    // The grid still holds the rows as read; the table changes beside it.
    Db.Execute(QString::fromLatin1(c.Elsewhere));
    QString message;
    try {
      SetSelectedCellsValue(Grid.get(), &Db, QVariant(qint64(7)));
    } catch (const Exception& E) {
      message = E.Message();
    }
    // The message stays empty when nothing is thrown, so this also checks that the call failed.
    EXPECT_EQ(message, QStringLiteral("Row changed or deleted elsewhere."));
    EXPECT_EQ(Column(QStringLiteral("b")), QString::fromLatin1(c.B));
    EXPECT_FALSE(Db.GetInTransaction());
    // Restores id 4 for the next case; the delete does no harm where the row is already gone.
    Db.Execute(QStringLiteral("delete from t where id = 4; insert into t values (4, 'a4', 40, 4, 'h4')"));
  }
}

TEST_F(SetCellsTest, AColumnNamedLikeSQLChangesOnlyThatColumn) {
  // Rows 0 and 2 are ids 1 and 3, so h1 and h3 are the values to be replaced.
  SelectRows({0, 2}, cHostile);
  SetSelectedCellsValue(Grid.get(), &Db, QVariant(QStringLiteral("set")));
  EXPECT_EQ(Column(cHostile), QStringLiteral("set,h2,set,h4,h5"));
  EXPECT_EQ(Column(QStringLiteral("a")), QStringLiteral("a1,a2,a3,a4,a5"));
  // All five rows still being there shows that the DELETE inside the name was not run.
  EXPECT_EQ(Db.GetStringValue(QStringLiteral("select count(*) from t")), QStringLiteral("5"));
}

TEST_F(SetCellsTest, NothingHappensWithoutAConnectionOrAnOpenDataSet) {
  SelectRows({0}, QStringLiteral("a"));
  // The three calls lack the connection, the grid and the open data set in turn. A write that went
  // through would show as NULL in place of a1.
  SetSelectedCellsValue(Grid.get(), nullptr, QVariant());
  SetSelectedCellsValue(nullptr, &Db, QVariant());
  Table.Close();
  SetSelectedCellsValue(Grid.get(), &Db, QVariant());
  EXPECT_EQ(Column(QStringLiteral("a")), QStringLiteral("a1,a2,a3,a4,a5"));
  EXPECT_FALSE(Db.GetInTransaction());
}

// Rows over several windows of the store, a third of them selected as cells of two columns: the
// records the store does not hold are read from the table, and after the write the selection is
// found again where the records stand.
class SetCellsOverWindowsTest : public GridTest {
protected:
  // A multiple of 3, so that every third row makes exactly 1000.
  static constexpr int cRows = 3000;

  void SetUp() override {
    GridTest::SetUp();
    Db.Execute(QStringLiteral("create table t(id integer primary key, a text, b text)"));
    Db.Execute(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                              "insert into t select i, 'a' || i, 'b' || i from n")
                   .arg(cRows));
  }
  void Open(const QString& Order) {
    Table.SetDatabase(&Db);
    Table.SetTableName(QStringLiteral("t"));
    Table.Open();
    if (!Order.isEmpty())
      Table.SetOrderClause(Order);
    // Every row known to the grid, as after a look at the end.
    Table.Last();
    Table.First();
    Show(&Table);
    // Needed for a selection of cells in two columns; otherwise only the focused column would be
    // written.
    Grid->SetCellSelect(true);
  }
  QString IdAt(int Row) {
    QString id;
    // The fields stand for the record of Row while the callback runs, so the id is copied out
    // inside it.
    Table.ReadRecord(Row, [&] { id = Table.FieldByName(QStringLiteral("id"))->AsString(); });
    return id;
  }
  // Every third row's cells of a and b; the ids those rows hold.
  QStringList SelectEveryThirdRow() {
    QItemSelection selection;
    QStringList ids;
    // Rows 0, 3, 6 up to 2997, which in key order hold ids 1, 4, 7 up to 2998.
    for (int row = 0; row < cRows; row += 3) {
      selection.select(Controller()->index(row, ColumnOf(QStringLiteral("a"))),
                       Controller()->index(row, ColumnOf(QStringLiteral("b"))));
      ids << IdAt(row);
    }
    View()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // Sorts as text, with 10 before 2. That is enough, since the lists it is compared with are
    // sorted the same way.
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  // The ids of the rows the view shows selected.
  QStringList SelectedIds() {
    // A set, so that a row covered by more than one range counts once.
    QSet<int> rows;
    for (const QItemSelectionRange& range : View()->selectionModel()->selection())
      for (int row = range.top(); row <= range.bottom(); ++row)
        rows.insert(row);
    QStringList ids;
    for (int row : rows)
      ids << IdAt(row);
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  TDLTable Table;
};

TEST_F(SetCellsOverWindowsTest, EverySelectedCellIsWrittenAndTheSelectionStaysOnItsRecords) {
  struct TCase {
    const char* Name;
    const char* Order;
    // Run before the write.
    const char* Before;
    // Every record stays selected; otherwise those moved far leave the selection, and no other
    // record joins it.
    bool AllKept;
  };
  // Ordered by a, the written records move behind the others, since 'z' sorts after any 'a' value.
  // In the last case id 2998, the last selected record, fires the trigger; id 2 is not selected,
  // and the records after it move up one row. That case stands last because the reset only updates
  // rows and would not bring id 2 back.
  const TCase cases[] = {
      {"no row moves", "", "", true},
      {"the rows are ordered by the column written", "order by [a]", "", false},
      {"a trigger deletes a row before them", "",
       "create trigger gone after update of a on t when new.id = 2998 begin delete from t where id = 2; end", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Table.Close();
    // The trigger has to go before the update, which also writes a in id 2998 and would fire it.
    Db.Execute(QStringLiteral("drop trigger if exists gone; update t set a = 'a' || id, b = 'b' || id"));
    if (*c.Before)
      Db.Execute(QString::fromLatin1(c.Before));
    Open(QString::fromLatin1(c.Order));
    const QStringList ids = SelectEveryThirdRow();
    ASSERT_EQ(ids.size(), cRows / 3);

    SetSelectedCellsValue(Grid.get(), &Db, QVariant(QStringLiteral("z")));
    // Both columns must be written in exactly the selected records, wherever these stand now.
    QStringList written = FileColumn(Db.GetFileName(), QStringLiteral("select id from t where a = 'z' and b = 'z'"));
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written.join(u' ').toStdString(), ids.join(u' ').toStdString());
    // Records outside the selection must still hold 'a' and their id.
    EXPECT_EQ(FileColumn(Db.GetFileName(), QStringLiteral("select count(*) from t where a <> 'z' and a <> 'a' || id")),
              QStringList({"0"}));
    EXPECT_FALSE(Db.GetInTransaction());
    QApplication::processEvents();
    const QStringList selected = SelectedIds();
    if (c.AllKept)
      EXPECT_EQ(selected, ids);
    // With a changed order some records may have left the selection, so only the absence of
    // strangers is checked.
    for (const QString& id : selected)
      EXPECT_TRUE(ids.contains(id)) << qPrintable(id);
  }
}

// The table changed under records whose windows the store no longer holds: the rows now where they
// stood are other records, which are never written in their place.
TEST_F(SetCellsOverWindowsTest, AnotherRecordWhereASelectedOneStoodStopsTheCallAndWritesNothing) {
  Open(QString());
  QItemSelection selection;
  // Far apart and far from the start; in key order these rows hold ids 1501 and 2401.
  for (int row : {1500, 2400})
    selection.select(Controller()->index(row, ColumnOf(QStringLiteral("a"))),
                     Controller()->index(row, ColumnOf(QStringLiteral("b"))));
  View()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  // Without a refresh the grid does not learn of this. Rows 1500 and 2400 of the table are now ids
  // 1502 and 2402, which a write by position would change.
  Db.Execute(QStringLiteral("delete from t where id = 5"));
  QString message;
  try {
    SetSelectedCellsValue(Grid.get(), &Db, QVariant(QStringLiteral("z")));
  } catch (const Exception& E) {
    message = E.Message();
  }
  EXPECT_EQ(message, QStringLiteral("Row changed or deleted elsewhere."));
  EXPECT_EQ(FileColumn(Db.GetFileName(), QStringLiteral("select count(*) from t where a = 'z' or b = 'z'")),
            QStringList({"0"}));
  EXPECT_FALSE(Db.GetInTransaction());
}

} // namespace
