/*
 * Runs the data grid on SQLite tables and in-memory data sets, from the first paint to sorting,
 * filtering, editing and deleting. A test fills a table, attaches the data set with Show and sends
 * mouse and key events to the view, its header or a cell editor; results are read back from the
 * cells, the controller, the data set or the database. Columns are built later from the event
 * loop, so after a reopen the tests wait for them. Global settings that a test changes are put
 * back when it ends. Some tests need no grid and check the order clause, filter, link and text-fit
 * helpers alone.
 */
#include "GridCellDelegate.h"
#include "DataGrid.h"
#include "Data.BufferedData.h"
#include "Data.Fields.h"
#include "Data.MemDataSet.h"
#include "GridFixtures.h"
#include "SQLite3.SQLDataSet.h"
#include "SQLite3.Table.h"
#include "Settings.h"
#include "System.ScopeGuard.h"
#include "System.Services.h"

#include <QApplication>
#include <QBuffer>
#include <cmath>
#include <QImage>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Counts the exceptions reported while it lives.
class TReportedErrors {
public:
  TReportedErrors() {
    SetExceptionHandler([this](std::exception_ptr) { ++Count; });
  }
  // The handler holds a pointer to this object, so it must be gone before the object is. It is
  // cleared, not set back to an earlier one, so two of these must not overlap.
  ~TReportedErrors() { SetExceptionHandler(nullptr); }
  int Count = 0;
};

// A PNG of noise padded to exactly Size bytes (readers stop at the image's end).
QByteArray NoisePng(int Size) {
  // Three bytes of noise per pixel do not compress.
  const int side = int(std::sqrt(Size / 3.3));
  // Dividing by 3.3 instead of 3 leaves room for what PNG adds: Size 50000 gives a side of 123,
  // hence 123 * 123 * 3 = 45,387 bytes of colour.
  QImage image(side, side, QImage::Format_RGB32);
  // The fixed seed gives the same picture on each run.
  QRandomGenerator random(7);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      image.setPixel(x, y, random.generate() | 0xFF000000u);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  // The padding added next is Size minus this length, so the picture itself must not be larger
  // than Size.
  EXPECT_LE(bytes.size(), Size);
  bytes.append(QByteArray(Size - bytes.size(), '\0'));
  return bytes;
}

TEST_F(GridTest, AMillionRowsShowWindowByWindowAndCtrlEndReachesTheLastRow) {
  Db.Execute(QStringLiteral("create table big(id integer primary key, name text)"));
  Db.Execute(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 1000000) "
                            "insert into big select i, 'name ' || i from n"));
  TDLSQLDataSet ds;
  ds.SetDatabase(&Db);
  ds.SetSQLStr(QStringLiteral("select * from big"));
  ds.Open();
  Show(&ds);
  // Paints at once instead of waiting for the event loop, so the read counts below include the
  // first screen.
  View()->viewport()->repaint();
  // The first screen: the rows of at most two windows are read, and the count is what was read.
  EXPECT_LE(ds.LastRecNo(), 2 * DefaultBufferLimit);
  EXPECT_EQ(Controller()->rowCount(), ds.LastRecNo());
  // The rest of the million rows is still unread, so the row count so far is not the final one.
  EXPECT_TRUE(Controller()->canFetchMore(QModelIndex()));

  // A paint reads each visible row once, not once per cell.
  Controller()->ClearRowCache();
  // The cache was just emptied, so the paint has to read its rows again. RowReads is a running
  // total, hence the difference further down.
  const int reads = Controller()->RowReads();
  View()->viewport()->repaint();
  const int first = View()->rowAt(0);
  const int last = View()->rowAt(View()->viewport()->height() - 1);
  // rowAt gives -1 where there is no row, which would make the expected count of reads
  // meaningless.
  ASSERT_GE(first, 0);
  ASSERT_GT(last, first);
  // Both ends are counted: rows 0 to 19 on screen would mean 20 reads, whatever the number of
  // columns.
  EXPECT_EQ(Controller()->RowReads() - reads, last - first + 1);

  TReportedErrors errors;
  View()->setFocus();
  // Going to the last row forces the whole result to be read, after which the row count is exact.
  QTest::keyClick(View(), Qt::Key_End, Qt::ControlModifier);
  QApplication::processEvents();
  EXPECT_TRUE(ds.ValidRecordCount());
  EXPECT_EQ(Controller()->rowCount(), 1000000);
  EXPECT_EQ(View()->currentIndex().row(), 999999);
  EXPECT_EQ(Cell(999999, QStringLiteral("id")), QStringLiteral("1000000"));
  // The current index alone does not prove that the view scrolled; the row's rectangle must also
  // lie on screen.
  const QRect lastRow = View()->visualRect(Controller()->index(999999, 0));
  EXPECT_TRUE(View()->viewport()->rect().intersects(lastRow));

  // Page Down inside an editor on the last page stays on the last row.
  const QModelIndex name = Controller()->index(999999, ColumnOf(QStringLiteral("name")));
  View()->setCurrentIndex(name);
  View()->edit(name);
  auto* editor = Editor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), QStringLiteral("name 1000000"));
  // The key goes to the cell editor, not the view, so the editor has to pass the move on to the
  // grid.
  QTest::keyClick(editor, Qt::Key_PageDown);
  QApplication::processEvents();
  // Record numbers start at 1 and grid rows at 0, so record 1,000,000 is row 999,999.
  EXPECT_EQ(ds.RecNo(), 1000000);
  EXPECT_EQ(View()->currentIndex().row(), 999999);
  EXPECT_TRUE(View()->IsEditing());
  EXPECT_EQ(errors.Count, 0);
}

TEST_F(GridTest, CellsShowValuesTruthfully) {
  const int savedMax = DefaultMaxBlobSize;
  // The limit is global to the program; the guard puts it back even when an ASSERT leaves the test
  // early.
  auto restore = ScopeExit([savedMax] { DefaultMaxBlobSize = savedMax; });
  DefaultMaxBlobSize = 100000;
  const QByteArray png = NoisePng(50000);
  const QString longText = QString(2000, u'x');
  // Nine letters, a blank and a line break come first, 12 characters in all, then 1,990 more. A
  // cut made at the first blank or line end would show here.
  const QString earlyBlank = QStringLiteral("aaaaaaaaa \r\n") + QString(1990, u'y');
  Db.Execute(QStringLiteral("create table c(id integer primary key, txt text, b blob)"));
  Db.Execute(QStringLiteral("insert into c values (1, null, null), (2, '%1', randomblob(150000)), "
                            "(3, '%2', X'%3'), (4, 'plain', cast('text bytes, not a picture' as blob))")
                 .arg(longText, earlyBlank, QString::fromLatin1(png.toHex())));
  TDLSQLDataSet ds;
  ds.SetDatabase(&Db);
  ds.SetSQLStr(QStringLiteral("select * from c order by id"));
  ds.Open();
  Show(&ds);
  const int txt = ColumnOf(QStringLiteral("txt"));
  const int b = ColumnOf(QStringLiteral("b"));
  struct TCase {
    const char* What;
    int Row, Column;
    QString Text;
    TGridEditProperties* Properties;
  };
  // The first 1,024 characters stay and the mark is added behind them, so the cell text has 1,029
  // characters.
  const QString cut = QString(1024, u'x') + QStringLiteral("(...)");
  const QString earlyCut = earlyBlank.left(1024) + QStringLiteral("(...)");
  // Rows count from 0, so row 1 is the record with id 2. The picture cell has no text because the
  // image is drawn instead, and a blob of readable text still gets the plain label.
  const TCase cases[] = {
      {"NULL text", 0, txt, QStringLiteral("(null)"), Grid->EmptyLabelEditor()},
      {"NULL blob", 0, b, QStringLiteral("(null)"), Grid->EmptyLabelEditor()},
      {"150,000-byte blob under MaxBlobSize 100,000", 1, b, QStringLiteral("(blob)"), Grid->BlobLabelEditor()},
      {"2,000-character text", 1, txt, cut, Grid->TextEditEditor()},
      {"long text with an early blank", 2, txt, earlyCut, Grid->TextEditEditor()},
      {"50,000-byte PNG", 2, b, QString(), Grid->ImageEditor(ifPNG)},
      {"text bytes in a blob", 3, b, QStringLiteral("(blob)"), Grid->BlobLabelEditor()},
  };
  // Text and editor are checked as a pair, since a cell could show the right words through the
  // wrong kind of editor.
  for (const TCase& c : cases) {
    EXPECT_EQ(Grid->CellText(c.Row, c.Column), c.Text) << c.What;
    EXPECT_EQ(Grid->CellProperties(c.Row, c.Column), c.Properties) << c.What;
  }
  EXPECT_EQ(Grid->EmptyLabelEditor()->Alignment(), Qt::AlignCenter);
  // The editor gets the whole value, not the cut text.
  EXPECT_EQ(Controller()->data(Controller()->index(1, txt), Qt::EditRole).toString(), longText);

  Grid->SetShowNullValues(false);
  EXPECT_FALSE(Grid->ShowNullValues());
  EXPECT_EQ(Grid->CellText(0, txt), QString());
  Grid->SetShowNullValues(true);

  // Turning pictures off makes the same bytes an ordinary blob with a label; turning them on
  // brings the image editor back without a reload.
  Grid->SetShowImages(false);
  EXPECT_EQ(Grid->CellProperties(2, b), Grid->BlobLabelEditor());
  EXPECT_EQ(Grid->CellText(2, b), QStringLiteral("(blob)"));
  Grid->SetShowImages(true);
  EXPECT_EQ(Grid->CellProperties(2, b), Grid->ImageEditor(ifPNG));

  // A smaller limit: the value is not loaded with its row, and the grid says so.
  DefaultMaxBlobSize = 40000;
  ds.Close();
  // The limit counts when rows are read, so the data set has to be opened again. The 50,000-byte
  // picture is now above 40,000.
  ds.Open();
  ASSERT_TRUE(WaitFor([this] { return View()->ColumnCount() > 0; }));
  EXPECT_EQ(Grid->CellText(2, b), QStringLiteral("(blob)"));
  // NULL must stay distinct from a value that was left out because of its size.
  EXPECT_EQ(Grid->CellText(0, b), QStringLiteral("(null)"));
}

TEST_F(GridTest, ANullBlobOfAMemoryDataSetIsNull) {
  TDLMemDataSet ds;
  ds.CreateField(ftInteger, QStringLiteral("id"));
  ds.CreateField(ftBlob, QStringLiteral("b"));
  ds.Open();
  // This first record never sets b, so its blob is NULL; the second one gets a picture of 20,000
  // bytes.
  ds.Append();
  ds.FieldByName(QStringLiteral("id"))->SetAsLargeInt(1);
  ds.Post();
  ds.Append();
  ds.FieldByName(QStringLiteral("id"))->SetAsLargeInt(2);
  ds.FieldByName(QStringLiteral("b"))->SetAsBytes(NoisePng(20000));
  ds.Post();
  Show(&ds);
  EXPECT_EQ(Grid->CellText(0, ColumnOf(QStringLiteral("b"))), QStringLiteral("(null)"));
  EXPECT_EQ(Grid->CellProperties(1, ColumnOf(QStringLiteral("b"))), Grid->ImageEditor(ifPNG));
  // A value above the limit is no picture, whatever it holds.
  const int savedMax = DefaultMaxBlobSize;
  auto restore = ScopeExit([savedMax] { DefaultMaxBlobSize = savedMax; });
  DefaultMaxBlobSize = 10000;
  // Drops the rows held from before, so the picture is judged anew against 10,000 bytes.
  Controller()->ClearRowCache();
  EXPECT_EQ(Grid->CellProperties(1, ColumnOf(QStringLiteral("b"))), Grid->BlobLabelEditor());
}

class GridSortTest : public GridTest {
protected:
  void SetUp() override {
    GridTest::SetUp();
    // The third column is named a"b]: inside a quoted SQL name a double quote is written twice.
    Db.Execute(QStringLiteral("create table s(Id integer primary key, Name text, \"a\"\"b]\" text)"));
    // Two rows share the name a, so a second sort column has something to decide.
    Db.Execute(QStringLiteral("insert into s values (1, 'b', 'x'), (2, 'a', 'y'), (3, 'a', 'z')"));
    Ds.SetDatabase(&Db);
    Grid->SetSorting(true);
    // The header only announces the new sorting; this connection turns it into the data set's
    // order clause. Without it a click would change nothing but the header.
    QObject::connect(Controller(), &TDroqGridDBDataController::OnSortingChanged, Grid.get(),
                     [this] { ApplyGridSortOrder(Grid.get()); });
  }
  void ClickHeader(const QString& Field, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    TDroqGridHeader* header = View()->Header();
    const int section = ColumnOf(Field);
    // Mouse events of a Qt item view go to its viewport. The click lands 6 pixels inside the
    // section's left edge.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Modifiers,
                      QPoint(header->sectionViewportPosition(section) + 6, 4));
  }
  TDLSQLDataSet Ds;
};

TEST_F(GridSortTest, HeaderClicksBecomeTheOrderClause) {
  Ds.SetSQLStr(QStringLiteral("select * from s"));
  Ds.Open();
  Show(&Ds);
  EXPECT_EQ(Grid->OrderClause(), QString());
  ClickHeader(QStringLiteral("Name"));
  // Shift adds a column behind the ones already sorted, and a second Shift click on it turns it to
  // descending.
  ClickHeader(QStringLiteral("Id"), Qt::ShiftModifier);
  ClickHeader(QStringLiteral("Id"), Qt::ShiftModifier);
  EXPECT_EQ(Grid->OrderClause(), QStringLiteral("order by [Name], [Id] DESC"));
  EXPECT_EQ(Ds.OrderClause(), Grid->OrderClause());
  // By name the two a rows, 2 and 3, come before b; the descending Id then puts 3 in front of 2,
  // giving 3, 2, 1.
  EXPECT_EQ(Cell(0, QStringLiteral("Id")), QStringLiteral("3"));
  EXPECT_EQ(Cell(1, QStringLiteral("Id")), QStringLiteral("2"));
  EXPECT_EQ(Cell(2, QStringLiteral("Id")), QStringLiteral("1"));
  ASSERT_EQ(View()->SortedColumns().size(), 2);

  // A plain click sorts by that column alone; a name holding "]" is written in double quotes.
  ClickHeader(QStringLiteral("a\"b]"));
  EXPECT_EQ(Grid->OrderClause(), QStringLiteral("order by \"a\"\"b]\""));
  EXPECT_EQ(Cell(0, QStringLiteral("Id")), QStringLiteral("1"));
  // A Ctrl click takes the column out of the sorting; it was the last one, so the clause becomes
  // empty.
  ClickHeader(QStringLiteral("a\"b]"), Qt::ControlModifier);
  EXPECT_EQ(Grid->OrderClause(), QString());
  EXPECT_TRUE(View()->SortedColumns().isEmpty());
}

TEST_F(GridSortTest, AClauseTheEngineRejectsLeavesTheGridUnsorted) {
  // ORDER BY cannot follow LIMIT.
  Ds.SetSQLStr(QStringLiteral("select * from s limit 10"));
  Ds.Open();
  Show(&Ds);
  TReportedErrors errors;
  ClickHeader(QStringLiteral("Name"));
  QApplication::processEvents();
  // The refused clause is undone in three places: the header's marks, the grid's clause and the
  // data set's clause.
  EXPECT_TRUE(View()->SortedColumns().isEmpty());
  EXPECT_EQ(Grid->OrderClause(), QString());
  EXPECT_EQ(Ds.OrderClause(), QString());
  // The data set is open again with its rows as before.
  EXPECT_EQ(Cell(0, QStringLiteral("Id")), QStringLiteral("1"));
  // The refusal is handled on the spot: no exception reaches the handler and no dialog is left
  // open.
  EXPECT_EQ(errors.Count, 0);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(GridSortTest, ATableTakesTheHeaderSortInPlaceOfItsKeyOrder) {
  TDLTable table;
  table.SetDatabase(&Db);
  table.SetTableName(QStringLiteral("s"));
  table.Open();
  Show(&table);
  ClickHeader(QStringLiteral("Name"));
  // A second plain click on the same column reverses its direction.
  ClickHeader(QStringLiteral("Name"));
  EXPECT_EQ(table.OrderClause(), QStringLiteral("order by [Name] DESC"));
  ASSERT_EQ(View()->SortedColumns().size(), 1);
  // Descending by name puts b, the record with Id 1, in front of the two a rows.
  EXPECT_EQ(Cell(0, QStringLiteral("Id")), QStringLiteral("1"));
  EXPECT_EQ(Cell(1, QStringLiteral("Name")), QStringLiteral("a"));
}

TEST(GridOrderClauseTest, QuotesEveryName) {
  EXPECT_EQ(GridOrderClause({}), QString());
  // The flag next to each name means descending.
  EXPECT_EQ(GridOrderClause({{QStringLiteral("Name"), false}, {QStringLiteral("Id"), true}}),
            QStringLiteral("order by [Name], [Id] DESC"));
  // SQLite has no way to write "]" inside square brackets, so such a name goes into double quotes
  // with its own double quotes doubled.
  EXPECT_EQ(GridOrderClause({{QStringLiteral("a\"b]"), false}}), QStringLiteral("order by \"a\"\"b]\""));
  // The whole text stays one quoted name, so the semicolon inside it does not end the clause.
  EXPECT_EQ(GridOrderClause({{QStringLiteral("x]; drop table t; --"), true}}),
            QStringLiteral("order by \"x]; drop table t; --\" DESC"));
}

class GridFilterTest : public GridTest {
protected:
  // Types a value into a column's filter-row cell and presses Enter.
  void TypeFilter(const QString& Field, const QString& Value) {
    QLineEdit* editor = View()->Header()->FilterEditor(ColumnOf(Field));
    // An ASSERT that fails in here leaves only this helper; the calling test goes on to its own
    // checks.
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->isVisible());
    editor->setFocus();
    editor->selectAll();
    // Typing an empty text would send no keys and leave the old value, so the selected text is
    // removed with Delete instead.
    if (Value.isEmpty())
      QTest::keyClick(editor, Qt::Key_Delete);
    else
      QTest::keyClicks(editor, Value);
    // Return is what hands the typed value over to the filter.
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
  }
};

TEST_F(GridFilterTest, FilterRowValuesNeverChangeTheClause) {
  // A column name that itself looks like SQL, with double quotes and a semicolon in it.
  const QString hostile = QStringLiteral("\"x\" = 0; DELETE FROM t; --\"");
  Db.Execute(QStringLiteral("create table t(id integer primary key, \"order\" text, %1 text)")
                 .arg(QuoteRawIdentifier(hostile)));
  Db.Execute(QStringLiteral("insert into t values (1, 'a', 'p'), (2, 'b', 'q'), (3, 'b', '''; DROP TABLE t; -')"));
  TDLTable table;
  table.SetDatabase(&Db);
  table.SetTableName(QuoteRawIdentifier(QStringLiteral("t")));
  table.Open();
  Grid->SetShowFilter(true);
  Show(&table);
  ASSERT_EQ(Controller()->rowCount(), 3);
  TReportedErrors errors;
  // Each change of the filter reopens the data set once, turning it on, changing it or clearing it.
  int opens = 0;
  // Set after the first Open, so only the reopenings caused by the filter are counted.
  table.AfterOpen = [&opens](TDataSet*) { ++opens; };

  TypeFilter(QStringLiteral("order"), QStringLiteral("b"));
  // The field name is bracketed because order is an SQL keyword; rows 2 and 3 hold b.
  EXPECT_EQ(table.Filter(), QStringLiteral("[order] = 'b'"));
  EXPECT_TRUE(table.Filtered());
  EXPECT_EQ(Controller()->rowCount(), 2);
  EXPECT_EQ(opens, 1);

  TypeFilter(QStringLiteral("order"), QString());
  EXPECT_EQ(opens, 2);
  EXPECT_FALSE(table.Filtered());
  TypeFilter(hostile, QStringLiteral("'; DROP TABLE t; --"));
  EXPECT_EQ(opens, 3);
  // The quote in the value is doubled, so the text stays one string. The name holds no "]", so
  // brackets will do in spite of its double quotes.
  EXPECT_EQ(table.Filter(), QStringLiteral("[\"x\" = 0; DELETE FROM t; --\"] = '''; DROP TABLE t; --'"));
  // No row matches: the stored text ends in one dash, the typed one in two.
  EXPECT_EQ(Controller()->rowCount(), 0);
  EXPECT_EQ(Db.GetStringValue(QStringLiteral("select count(*) from t")), QStringLiteral("3"));
  EXPECT_EQ(errors.Count, 0);

  // The filter box's clear button shows every row again.
  auto* clear = Grid->findChild<QWidget*>(QStringLiteral("FilterBox"))->findChild<QToolButton*>();
  ASSERT_NE(clear, nullptr);
  // The button empties the filter as a single change, which makes this the fourth reopening, and
  // also blanks the cell in the filter row.
  clear->click();
  QApplication::processEvents();
  EXPECT_FALSE(table.Filtered());
  EXPECT_EQ(opens, 4);
  EXPECT_EQ(Controller()->rowCount(), 3);
  EXPECT_EQ(View()->Header()->FilterEditor(ColumnOf(hostile))->text(), QString());
}

TEST_F(GridFilterTest, TheFilterLanguageReadsTheSameText) {
  // An in-memory data set evaluates the filter text itself instead of passing it to SQLite, so
  // both readers must agree on quoting and LIKE.
  TDLMemDataSet ds;
  ds.CreateField(ftInteger, QStringLiteral("id"));
  ds.CreateField(ftWideString, QStringLiteral("order"), 20);
  ds.Open();
  for (const auto& [id, text] : {std::pair{1, "it's"}, {2, "b"}, {3, "ab_c"}}) {
    ds.Append();
    ds.FieldByName(QStringLiteral("id"))->SetAsLargeInt(id);
    ds.FieldByName(QStringLiteral("order"))->SetAsString(QString::fromUtf8(text));
    ds.Post();
  }
  Grid->SetShowFilter(true);
  Show(&ds);
  TypeFilter(QStringLiteral("order"), QStringLiteral("it's"));
  EXPECT_EQ(ds.Filter(), QStringLiteral("[order] = 'it''s'"));
  EXPECT_EQ(Controller()->rowCount(), 1);
  // A percent sign in the value switches the condition from = to LIKE. The rows b and ab_c contain
  // a b, it's does not.
  TypeFilter(QStringLiteral("order"), QStringLiteral("%b%"));
  EXPECT_EQ(ds.Filter(), QStringLiteral("[order] LIKE '%b%'"));
  EXPECT_EQ(Controller()->rowCount(), 2);
}

TEST(FilterCriteriaTest, BuildsQuotedConditions) {
  TDroqFilterCriteria criteria;
  int notices = 0;
  QObject::connect(&criteria, &TDroqFilterCriteria::OnChanged, [&notices] { ++notices; });
  // The name needs double quotes because of "]", and the line break in the value becomes a blank.
  criteria.SetValue(QStringLiteral("a]b"), QStringLiteral("x\ny"));
  criteria.SetValue(QStringLiteral("n"), QStringLiteral("1%"));
  EXPECT_EQ(criteria.FilterText(), QStringLiteral("\"a]b\" = 'x y' AND [n] LIKE '1%'"));
  // Setting the value a field already has is no change, so the notices stay at 2.
  criteria.SetValue(QStringLiteral("n"), QStringLiteral("1%"));
  EXPECT_EQ(notices, 2);
  criteria.BeginUpdate();
  // An empty value removes the field's condition. Both removals fall inside one update and give a
  // single notice, the third.
  criteria.SetValue(QStringLiteral("n"), QString());
  criteria.SetValue(QStringLiteral("a]b"), QString());
  criteria.EndUpdate();
  EXPECT_EQ(notices, 3);
  EXPECT_TRUE(criteria.IsEmpty());
}

class GridLayoutTest : public GridTest {
protected:
  void SetUp() override {
    GridTest::SetUp();
    Db.Execute(QStringLiteral("create table r(id integer primary key, v text)"));
    Db.Execute(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 10) "
                              "insert into r select i, 'v' || i from n"));
    Ds.SetDatabase(&Db);
    Ds.SetSQLStr(QStringLiteral("select * from r"));
    Ds.Open();
    Show(&Ds);
  }
  TDLSQLDataSet Ds;
};

TEST_F(GridLayoutTest, ABurstOfLayoutNoticesRebuildsTheColumnsOnce) {
  const int builds = Grid->ColumnBuildCount();
  // The data set announces 50 layout changes in a row before the event loop gets a turn, so they
  // can be answered by one rebuild.
  for (int i = 0; i < 50; ++i)
    Ds.DataEvent(deLayoutChange);
  EXPECT_TRUE(WaitFor([&] { return Grid->ColumnBuildCount() > builds; }));
  // Leaves time for a second rebuild to show up, since the wait above ends at the first one.
  QTest::qWait(50);
  EXPECT_EQ(Grid->ColumnBuildCount(), builds + 1);
  EXPECT_EQ(View()->ColumnCount(), 2);

  // Closing removes the columns at once; opening builds them again.
  Ds.Close();
  // Checked without running the event loop, so the columns must be gone as soon as Close returns.
  EXPECT_EQ(View()->ColumnCount(), 0);
  Ds.Open();
  EXPECT_TRUE(WaitFor([this] { return View()->ColumnCount() == 2; }));
}

TEST_F(GridLayoutTest, AClickBesideTheColumnsSelectsTheRowAtItsHeight) {
  // The right edge of the last column; the check below makes sure that there is empty space beside
  // it to click on.
  const int right = View()->columnViewportPosition(1) + View()->columnWidth(1);
  ASSERT_LT(right + 20, View()->viewport()->width());
  // The vertical middle of row 5, which is record 6.
  const int y = View()->rowViewportPosition(5) + View()->rowHeight(5) / 2;
  QTest::mouseClick(View()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(right + 20, y));
  EXPECT_EQ(View()->currentIndex().row(), 5);
  EXPECT_TRUE(View()->selectionModel()->isRowSelected(5, QModelIndex()));
  EXPECT_EQ(Ds.RecNo(), 6);
  EXPECT_EQ(Grid->GetSelectedCount(), 1);
  // Below the last row: the last row.
  QTest::mouseClick(View()->viewport(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(20, View()->viewport()->height() - 3));
  EXPECT_EQ(View()->currentIndex().row(), 9);
}

TEST_F(GridLayoutTest, TheSelectionIsKeptByBookmarks) {
  View()->selectionModel()->select(QItemSelection(Controller()->index(2, 0), Controller()->index(3, 1)),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // Select without Clear adds row 6 to rows 2 and 3, so the selection has a gap.
  View()->selectionModel()->select(Controller()->index(6, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
  EXPECT_EQ(Grid->GetSelectedCount(), 3);
  // A row added elsewhere: the re-read resets the model; the same records are selected again.
  Db.Execute(QStringLiteral("insert into r values (0, 'v0')"));
  // The new id 0 sorts to the front, so a selection kept by row number would now mark ids 2, 3 and
  // 6.
  Ds.Refresh();
  QApplication::processEvents();
  ASSERT_EQ(Controller()->rowCount(), 11);
  // Ids 3, 4 and 7, one row further down now.
  EXPECT_EQ(View()->selectionModel()->selectedRows().size(), 3);
  for (int row : {3, 4, 7})
    EXPECT_TRUE(View()->selectionModel()->isRowSelected(row, QModelIndex())) << row;
  // False means without asking. Eight of the eleven records remain, and the selection is empty
  // because its records are gone.
  Grid->DeleteSelected(false);
  EXPECT_EQ(Db.GetStringValue(QStringLiteral("select group_concat(id) from (select id from r order by id)")),
            QStringLiteral("0,1,2,5,6,8,9,10"));
  EXPECT_EQ(Grid->GetSelectedCount(), 0);
  EXPECT_EQ(Controller()->rowCount(), 8);
}

TEST_F(GridLayoutTest, DeleteKeyAsksFirst) {
  View()->setFocus();
  View()->setCurrentIndex(Controller()->index(0, 0));
  // The answer has to be arranged first, because DeleteSelected does not return while its question
  // is open.
  AnswerDialog(QStringLiteral("No"));
  Grid->DeleteSelected(true);
  EXPECT_EQ(Db.GetStringValue(QStringLiteral("select count(*) from r")), QStringLiteral("10"));
  AnswerDialog(QStringLiteral("Yes"));
  Grid->DeleteSelected(true);
  // The current record was id 1, so 2 is the smallest id left.
  EXPECT_EQ(Db.GetStringValue(QStringLiteral("select min(id) from r")), QStringLiteral("2"));
}

class TCountingGrid : public TDataGrid {
public:
  // Counts the request instead of opening a record editor, so no form can block the test.
  void EditRecord() override { ++Edits; }
  int Edits = 0;
};

TEST_F(GridLayoutTest, DoubleClicksRunTheRecordEditorOrTheEvent) {
  // Read-only, so that the double click raises the event and does not open a cell editor.
  Grid->SetReadOnly(true);
  int clicks = 0;
  QObject::connect(Grid.get(), &TDataGrid::OnDblClick, [&clicks] { ++clicks; });
  QTest::mouseDClick(View()->viewport(), Qt::LeftButton, Qt::NoModifier, CellCenter(1, 1));
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(View()->IsEditing());

  // A second grid on the same data source, this time with the record editor switched on for double
  // clicks.
  TCountingGrid grid;
  grid.SetRecordEditorOnDblClick(true);
  grid.SetReadOnly(true);
  grid.resize(400, 300);
  grid.SetDataSource(&Source);
  grid.show();
  ASSERT_TRUE(WaitFor([&grid] { return grid.View()->ColumnCount() > 0; }));
  QTest::mouseDClick(grid.View()->viewport(), Qt::LeftButton, Qt::NoModifier,
                     grid.View()->visualRect(grid.DataController()->index(1, 1)).center());
  EXPECT_EQ(grid.Edits, 1);
}

TEST_F(GridLayoutTest, EditingWritesOnlyWhatChanged) {
  // Written past the data set, so it has to be reopened to see the NULL.
  Db.Execute(QStringLiteral("update r set v = null where id = 1"));
  Ds.Close();
  Ds.Open();
  ASSERT_TRUE(WaitFor([this] { return View()->ColumnCount() == 2; }));
  const QModelIndex cell = Controller()->index(0, ColumnOf(QStringLiteral("v")));
  View()->setCurrentIndex(cell);
  View()->edit(cell);
  auto* editor = Editor();
  ASSERT_NE(editor, nullptr);
  // Leaving a NULL cell's editor unchanged keeps the NULL.
  QTest::keyClick(editor, Qt::Key_Escape);
  // Escape closed the first editor; this second one is left with Down, the way that could write an
  // empty text.
  View()->edit(cell);
  editor = Editor();
  QTest::keyClick(editor, Qt::Key_Down);
  EXPECT_EQ(Db.GetStringValue(QStringLiteral("select v is null from r where id = 1")), QStringLiteral("1"));
  // Down moved the data set on; typing there writes the value back.
  EXPECT_EQ(Ds.RecNo(), 2);
  // Fetched again because Down moved on to another row, so the earlier pointer may no longer be
  // the current editor.
  editor = Editor();
  ASSERT_NE(editor, nullptr);
  editor->setText(QStringLiteral("edited"));
  QTest::keyClick(editor, Qt::Key_Return);
  // Read from the database, so Return must have posted the record and not just changed the field.
  EXPECT_EQ(Db.GetStringValue(QStringLiteral("select v from r where id = 2")), QStringLiteral("edited"));
}

TEST(GridLinkTest, FindsLinksOfAnyScheme) {
  const QList<TGridLinkSpan> links =
      FindGridLinks(QStringLiteral("see https://example.org/a?b=1, mail mailto:x@y.z or file:///etc/passwd."));
  // The comma and the full stop behind a link do not belong to it, as the texts below show.
  ASSERT_EQ(links.size(), 3);
  EXPECT_EQ(links[0].URL, QStringLiteral("https://example.org/a?b=1"));
  EXPECT_EQ(links[1].URL, QStringLiteral("mailto:x@y.z"));
  EXPECT_EQ(links[2].URL, QStringLiteral("file:///etc/passwd"));
  // Web and mail links count as direct; a file link does not, although it is recognised as a link.
  EXPECT_TRUE(IsDirectLinkScheme(links[0].URL));
  EXPECT_TRUE(IsDirectLinkScheme(links[1].URL));
  EXPECT_FALSE(IsDirectLinkScheme(links[2].URL));
  EXPECT_TRUE(FindGridLinks(QStringLiteral("no link: http:// alone")).isEmpty());
}

// What the quick check lets through unmeasured is exactly what eliding keeps whole: texts prone to
// kerning and ligatures, in plain, bold, small, spaced and capitalised fonts, at widths around each
// text's own. A short text in a wide cell is taken without shaping.
TEST(GridTextFitTest, PassesOnlyTextsThatElidingKeepsWhole) {
  // Kerning pairs, ligatures, narrow and wide letters, blanks, an empty text, a tab and letters
  // outside ASCII: cases where adding up single widths can differ from the shaped text.
  const QString texts[] = {QStringLiteral("1000000"),      QStringLiteral("name 999999"),
                           QStringLiteral("AVAVAV WAWA To Ty Yo LT"), QStringLiteral("fi fl ffi ffl"),
                           QStringLiteral("iiiiiiiiiiii"), QStringLiteral("WWWWWWWW"),
                           QStringLiteral("   "),          QStringLiteral(""),
                           QStringLiteral("tab\there"),    QStringLiteral("\u00e4\u00f6\u00fc abc")};
  QFont bold = QApplication::font();
  bold.setBold(true);
  bold.setPointSize(14);
  QFont small = QApplication::font();
  small.setPixelSize(8);
  QFont spaced = QApplication::font();
  spaced.setLetterSpacing(QFont::AbsoluteSpacing, 3);
  QFont words = QApplication::font();
  words.setWordSpacing(6);
  QFont capitals = QApplication::font();
  capitals.setCapitalization(QFont::AllUppercase);
  const QFont fonts[] = {QApplication::font(), bold, small, spaced, words, capitals};
  TGridTextFit fit;
  int checked = 0;
  for (const QFont& font : fonts) {
    const QFontMetrics metrics(font);
    for (const QString& text : texts) {
      const int own = metrics.horizontalAdvance(text);
      // From 12 pixels too narrow to 40 too wide, pixel by pixel, because mistakes would lie close
      // to the text's own width.
      for (int width = std::max(own - 12, 0); width <= own + 40; ++width)
        if (fit.SurelyFits(font, text, width)) {
          ++checked;
          // The check works one way: a yes must mean that Qt leaves the text whole, while a no is
          // allowed at any width.
          EXPECT_EQ(metrics.elidedText(text, Qt::ElideRight, width), text)
              << qPrintable(text) << " in " << qPrintable(font.toString()) << " at " << width;
        }
    }
  }
  // Without a single yes the loop would have compared nothing and passed for no reason.
  EXPECT_GT(checked, 0);
  EXPECT_TRUE(fit.SurelyFits(QApplication::font(), QStringLiteral("name 5"), 400));
  // Plenty of room and still a no: letters outside ASCII and fonts with letter spacing are left to
  // real measuring.
  EXPECT_FALSE(fit.SurelyFits(QApplication::font(), QStringLiteral("\u00e4"), 400));
  EXPECT_FALSE(fit.SurelyFits(spaced, QStringLiteral("name 5"), 400));
}

TEST_F(GridTest, LinksOpenDirectlyOnlyForWebAndMail) {
  Db.Execute(QStringLiteral("create table l(id integer primary key, v text)"));
  Db.Execute(QStringLiteral("insert into l values (1, 'https://example.org/page'), (2, 'javascript://x%0Aalert(1)')"));
  TDLSQLDataSet ds;
  ds.SetDatabase(&Db);
  ds.SetSQLStr(QStringLiteral("select * from l"));
  ds.Open();
  Grid->SetShowHyperlinks(true);
  Show(&ds);
  QStringList opened;
  auto saved = TDataGrid::URLOpener();
  auto restore = ScopeExit([saved] { TDataGrid::URLOpener() = saved; });
  // Records the address instead of starting a browser. The opener is shared by all grids, so the
  // guard above puts the saved one back.
  TDataGrid::URLOpener() = [&opened](const QString& URL) { opened.append(URL); };
  const int v = ColumnOf(QStringLiteral("v"));
  EXPECT_EQ(Grid->CellProperties(0, v), Grid->RichEditEditor());

  // A click on the drawn link opens it.
  const QRect cell = View()->visualRect(Controller()->index(0, v));
  QPoint onLink;
  // Walks along the middle of the cell one pixel at a time until the delegate reports a link, then
  // steps 2 pixels further in, away from the link's edge.
  for (int x = cell.left(); x < cell.right() && onLink.isNull(); ++x)
    if (!View()->Delegate()->LinkAt(cell, Controller()->index(0, v), QPoint(x, cell.center().y())).isEmpty())
      onLink = QPoint(x + 2, cell.center().y());
  ASSERT_FALSE(onLink.isNull());
  QTest::mouseClick(View()->viewport(), Qt::LeftButton, Qt::NoModifier, onLink);
  EXPECT_EQ(opened, QStringList{QStringLiteral("https://example.org/page")});

  // Another scheme asks first.
  AnswerDialog(QStringLiteral("No"));
  Grid->URLClick(QStringLiteral("javascript://x%0Aalert(1)"));
  // The answer No leaves the list at the one link opened by the click; Yes below adds the second.
  EXPECT_EQ(opened.size(), 1);
  AnswerDialog(QStringLiteral("Yes"));
  Grid->URLClick(QStringLiteral("javascript://x%0Aalert(1)"));
  EXPECT_EQ(opened.size(), 2);
}

} // namespace
