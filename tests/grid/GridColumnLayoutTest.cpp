/*
 * Runs small SQLite tables through a real grid and reads back column widths, hint timers, painted
 * pixels and cell editors. Each test with a grid creates its table first and then calls Open,
 * which runs the query in Ds and shows it; expected widths are worked out from the same font
 * metrics plus Room. Column builds and width changes happen later than the call that asks for
 * them, so a test notes a counter, triggers the change, and then waits or processes events before
 * it looks. The hint pauses are set through free functions, not on the grid, so they outlast one
 * test. The wrapping of hint text is tested as a plain function without a grid.
 */
#include "GridCellDelegate.h"
#include "DataGrid.h"
#include "GridFixtures.h"
#include "SQLite3.SQLDataSet.h"
#include "UI.Application.h"

#include <QBuffer>
#include <cmath>
#include <QHeaderView>
#include <QImage>
#include <QMouseEvent>
#include <QStyle>
#include <QTest>

namespace {

// A grid in a font of a known size, over a query of the test database.
class GridColumnLayoutTest : public GridTest {
protected:
  // A size in pixels, unlike one in points, does not depend on the screen's resolution. It is set
  // before Open shows data, so the columns and TextWidth measure with the same font.
  void SetUp() override {
    GridTest::SetUp();
    QFont font = Grid->font();
    font.setPixelSize(14);
    Grid->setFont(font);
  }
  // The table named in the SQL must already exist. Grid options that have to act on the first
  // build, such as the stretch column, are set before this call.
  void Open(const QString& Sql) {
    Ds.SetDatabase(&Db);
    Ds.SetSQLStr(Sql);
    Ds.Open();
    Show(&Ds);
  }
  int Width(const QString& FieldName) const { return View()->columnWidth(ColumnOf(FieldName)); }
  // Rounds the fractional advance up, so 70.2 gives 71: rounding down would ask for a column a
  // fraction too narrow for its text.
  int TextWidth(const QString& Text) const {
    return int(std::ceil(QFontMetricsF(View()->font()).horizontalAdvance(Text)));
  }
  // What a column takes beside its text: the room the cell draws around it.
  int Room() const { return std::max(8, View()->Delegate()->TextRoom()); }
  // Waits for the build that a refresh or a re-open schedules.
  void WaitForBuild(int Builds) {
    // Builds must be read before the change is triggered; read afterwards, it could already
    // include the build and the wait would time out. The column count is checked too, so that a
    // moment without columns is not taken for the finished layout.
    ASSERT_TRUE(WaitFor([&] { return Grid->ColumnBuildCount() > Builds && View()->ColumnCount() > 0; }));
  }
  TDLSQLDataSet Ds;
};

TEST_F(GridColumnLayoutTest, WidthsComeFromTheHeaderTheCurrentRecordAndTheFirst49Records) {
  // a: a long value in record 10; b: in record 1, the current one; c: in record 60, never measured;
  // d: binary values; e: amounts.
  const QString longValue(200, u'W');
  Db.Execute(QStringLiteral("create table w(a text, b text, c text, d blob, e currency)"));
  // The recursive query makes 70 rows, i from 1 to 70, enough to go past the 49 that are scanned.
  // One arg call fills all three %1 places with the 200 letters.
  Db.Execute(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 70) "
                            "insert into w select case when i = 10 then '%1' else 'x' end, "
                            "case when i = 1 then '%1' else 'x' end, case when i = 60 then '%1' else 'x' end, "
                            "x'0102', 123456789012.5 from n")
                 .arg(longValue));
  Open(QStringLiteral("select * from w"));
  const int w = TextWidth(QStringLiteral("W"));
  // Makes sure that 50 letters are wider than 400, otherwise columns a and b could not show that
  // they have different limits.
  ASSERT_GT(50 * w, 400);
  // Record 10 is within the scan, and its 200 letters ask for far more than the 400 a scanned
  // value may get.
  EXPECT_EQ(Width(QStringLiteral("a")), 400);
  // The current record is held to the width of 50 W instead, so b becomes wider than a although
  // both hold the same text.
  EXPECT_EQ(Width(QStringLiteral("b")), 50 * w);
  // The long value in record 60 is never read; the header and the 'x' values ask for less than the
  // minimum of 64.
  EXPECT_EQ(Width(QStringLiteral("c")), 64);
  EXPECT_GE(Width(QStringLiteral("d")), 5 * w);
  // All rows hold the same amount, so the text of the current record stands for the whole column.
  // The width is expected to leave space for a '$' in front of it.
  const QString amount = Ds.GetActualDisplayValue(Ds.FieldByName(QStringLiteral("e")));
  ASSERT_FALSE(amount.isEmpty());
  EXPECT_EQ(Width(QStringLiteral("e")), std::clamp(TextWidth(u'$' + amount) + Room(), 64, 400));
  EXPECT_EQ(Grid->WidthScanRecords(), 49);
  // The scan leaves the data set where it was.
  EXPECT_EQ(Ds.RecNo(), 1);
  EXPECT_FALSE(Ds.ControlsDisabled());
  // From record 30 only 41 records are left, so counting 49 again shows that the scan restarts at
  // the first record, and the record number shows that it comes back to 30 afterwards.
  Ds.SetRecNo(30);
  const int builds = Grid->ColumnBuildCount();
  Grid->RefreshColumns();
  WaitForBuild(builds);
  EXPECT_EQ(Ds.RecNo(), 30);
  EXPECT_EQ(Grid->WidthScanRecords(), 49);
}

// Values around the narrowest width a column takes, some prone to kerning and ligatures: each
// column is as wide as its widest text asks, whether or not that text needed measuring.
TEST_F(GridColumnLayoutTest, ValuesNearTheNarrowestWidthGiveTheMeasuredWidth) {
  // One value outside ASCII and an empty one, beside the repeated pieces collected below.
  QStringList values = {QStringLiteral("x\u00e4y"), QStringLiteral("")};
  // Keeps the repeats whose width plus Room falls on either side of 64. With a Room of 8, texts
  // from 46 to 64 pixels are taken, which ask for columns of 54 to 72.
  for (const QString& piece : {QStringLiteral("AV"), QStringLiteral("To "), QStringLiteral("ffi"), QStringLiteral("7"),
                               QStringLiteral("W"), QStringLiteral("i ")})
    for (int n = 1; n < 40; ++n)
      if (const int width = TextWidth(piece.repeated(n)); width >= 64 - Room() - 10 && width <= 64)
        values << piece.repeated(n);
  // Each value gets a column of its own, c0, c1 and so on, so that no value hides the width of
  // another. The values contain no quotes and can be put between quotes as they are.
  QStringList columns, literals;
  for (qsizetype i = 0; i < values.size(); ++i) {
    columns << QStringLiteral("c%1 text").arg(i);
    literals << u'\'' + values[i] + u'\'';
  }
  Db.Execute(QStringLiteral("create table n(%1)").arg(columns.join(u',')));
  // The current record is measured in full with the header: the values are in the second.
  Db.Execute(QStringLiteral("insert into n values (%1), (%2)")
                 .arg(QStringList(literals.size(), QStringLiteral("''")).join(u','), literals.join(u',')));
  Open(QStringLiteral("select * from n"));
  for (qsizetype i = 0; i < values.size(); ++i) {
    const QString name = QStringLiteral("c%1").arg(i);
    // The minimum of 64 is applied to the value, then the header may widen the result. With a Room
    // of 8, a text of 50 asks for 58 and gets 64, while one of 60 gets 68.
    EXPECT_EQ(Width(name), std::max(TextWidth(name) + Room(), std::clamp(TextWidth(values[i]) + Room(), 64, 400)))
        << qPrintable(values[i]);
    // Drawn whole, not cut short by the cell's own margins.
    const QModelIndex cell = Controller()->index(1, ColumnOf(name));
    EXPECT_TRUE(View()->Delegate()->TextFits(View()->visualRect(cell), values[i])) << qPrintable(values[i]);
  }
}

// A width set by hand has to survive both a rebuild and a re-open as long as the fields stay the
// same, and is dropped once the list of fields changes.
TEST_F(GridColumnLayoutTest, TheSameFieldsKeepADraggedWidthOtherFieldsStartAfresh) {
  Db.Execute(QStringLiteral("create table t(a text, b text); insert into t values ('one', 'two')"));
  Open(QStringLiteral("select * from t"));
  // The width before the drag, which has to come back when the fields change.
  const int measured = Width(QStringLiteral("a"));
  View()->horizontalHeader()->resizeSection(ColumnOf(QStringLiteral("a")), 300);

  // A rebuild over the same fields, then the table read again.
  int builds = Grid->ColumnBuildCount();
  Grid->RefreshColumns();
  WaitForBuild(builds);
  EXPECT_EQ(Width(QStringLiteral("a")), 300);
  // Counted before Close, so that a build caused by either closing or opening ends the wait.
  builds = Grid->ColumnBuildCount();
  Ds.Close();
  Ds.Open();
  WaitForBuild(builds);
  EXPECT_EQ(Width(QStringLiteral("a")), 300);

  // A column added to the table: every width is measured again.
  Db.Execute(QStringLiteral("alter table t add column c text"));
  builds = Grid->ColumnBuildCount();
  Ds.Close();
  Ds.Open();
  WaitForBuild(builds);
  // Three columns prove that the re-opened query sees the new field; without it the old width
  // would rightly still be there.
  ASSERT_EQ(View()->ColumnCount(), 3);
  EXPECT_EQ(Width(QStringLiteral("a")), measured);
}

TEST_F(GridColumnLayoutTest, TheStretchColumnTakesTheSpareWidth) {
  Db.Execute(QStringLiteral("create table s(a text, b text, c text); insert into s values ('1', '2', '3')"));
  Grid->SetStretchColumn(1);
  Open(QStringLiteral("select * from s"));
  // The row header would take its own share of the 600 pixels and upset the sum below.
  View()->verticalHeader()->hide();
  View()->horizontalHeader()->resizeSection(0, 100);
  View()->horizontalHeader()->resizeSection(2, 100);
  Grid->resize(600, 400);
  const int arrow = Grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, View());
  // The 202 is the two columns of 100 and 2 pixels more. With a scroll bar extent of 16, the
  // stretch column gets 600 - 202 - 16 = 382.
  EXPECT_EQ(View()->columnWidth(1), 600 - 202 - arrow);
  // The dragged columns keep their widths.
  EXPECT_EQ(View()->columnWidth(0), 100);
  EXPECT_EQ(View()->columnWidth(2), 100);
}

TEST_F(GridColumnLayoutTest, ABurstOfWideningsIsAppliedOnce) {
  Db.Execute(QStringLiteral("create table b(a text); insert into b values ('x')"));
  Open(QStringLiteral("select * from b"));
  // Lets the width changes left over from opening finish, so that the counter stands still before
  // the burst.
  QApplication::processEvents();
  const int applied = Grid->ColumnWidthApplyCount();
  TDroqGridColumn* column = View()->Columns(ColumnOf(QStringLiteral("a")));
  // The lengths run from 0 to 39 again and again, and the last one, 1000 % 40, is 0. The final
  // width therefore shows that the widest request wins, not the latest.
  for (int i = 1; i <= 1000; ++i)
    Grid->AdjustColumnWidthByText(column, QString(i % 40, u'i'));
  // Nothing is applied while the calls are running; the single pass comes when events are
  // processed.
  EXPECT_EQ(Grid->ColumnWidthApplyCount(), applied);
  QApplication::processEvents();
  EXPECT_EQ(Grid->ColumnWidthApplyCount(), applied + 1);
  EXPECT_EQ(Width(QStringLiteral("a")), std::clamp(TextWidth(QString(39, u'i')) + Room(), 64, 400));
}

TEST_F(GridColumnLayoutTest, TypingWidensTheColumnAheadOfTheText) {
  Db.Execute(QStringLiteral("create table e(a text); insert into e values ('x')"));
  Grid->SetAdjustColumnByText(true);
  Open(QStringLiteral("select * from e"));
  const QModelIndex cell = Controller()->index(0, ColumnOf(QStringLiteral("a")));
  View()->setCurrentIndex(cell);
  View()->edit(cell);
  QLineEdit* editor = Editor();
  ASSERT_NE(editor, nullptr);
  // Setting the text in code does not count as typing for a QLineEdit, so a real key press
  // follows.
  editor->setText(QString(30, u'M'));
  QTest::keyClick(editor, Qt::Key_M);
  QApplication::processEvents();
  // The expected width is that of the 30 letters present before the key plus "1H", not that of the
  // 31 letters after it, which leaves space ahead of the cursor.
  EXPECT_EQ(Width(QStringLiteral("a")), std::clamp(TextWidth(QString(30, u'M') + QStringLiteral("1H")) + Room(), 64, 400));
}

// Nine letters and a blank make 10 characters a word. Eight words take 79 and a ninth would reach
// 89, so the blank after the eighth becomes a line break, and 20 words split into 8, 8 and 4.
TEST(GridHintTextTest, WrapsAtTheLastBlankBeforeEachRunOver80) {
  QStringList words;
  for (int i = 0; i < 20; ++i)
    words.append(QString(9, QChar(u'a' + i)));
  // With no blank to break at, a run of 200 characters stays in one piece.
  const QString noBlanks(200, u'x');
  const struct {
    QString Text, Wrapped;
  } cases[] = {
      {noBlanks, noBlanks},
      {words.join(u' '), words.mid(0, 8).join(u' ') + QStringLiteral("\r\n") + words.mid(8, 8).join(u' ') +
                             QStringLiteral("\r\n") + words.mid(16).join(u' ')},
      // A line break starts the count again and forgets the blank before it.
      {QString(10, u'a') + u' ' + QString(50, u'b') + u'\n' + QString(50, u'c') + u' ' + QString(40, u'd'),
       QString(10, u'a') + u' ' + QString(50, u'b') + u'\n' + QString(50, u'c') + QStringLiteral("\r\n") +
           QString(40, u'd')},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WrapHintText(c.Text, 80).toStdString(), c.Wrapped.toStdString());
}

TEST_F(GridColumnLayoutTest, AHintWaitsThenStaysAsLongAsItTakesToRead) {
  Db.Execute(QStringLiteral("create table h(a text); insert into h values ('1'), ('2'), ('3'), ('4')"));
  Open(QStringLiteral("select * from h"));
  SetApplicationHintPause(500);
  SetApplicationHintHidePause(2500);
  // The time shown is 100 ms a character, kept between one and ten hide pauses: 30 characters give
  // 3000, 10 give 1000 raised to 2500, and 400 give 40000 cut to 25000.
  const struct {
    int Length, Shown;
  } cases[] = {{30, 3000}, {10, 2500}, {400, 25000}};
  int row = 0;
  for (const auto& c : cases) {
    // Each case takes a new row, because a cell whose hint has expired does not show it again.
    const QModelIndex cell = Controller()->index(row++, 0);
    // A text without blanks is not wrapped, so the length of the hint can be compared with the
    // length of the text.
    const QString text(c.Length, u'h');
    // The first request over a cell returns nothing and only starts the timer with the pause.
    EXPECT_EQ(Grid->GetCellHint(cell, text), QString());
    EXPECT_EQ(Grid->HintTimer()->Interval(), 500u);
    EXPECT_TRUE(Grid->HintTimer()->Enabled());
    // Calling the tick by hand stands for the timer running out, so the test does not have to wait
    // 25 seconds.
    Grid->HintTimerTick();
    EXPECT_EQ(Grid->GetCellHint(cell, text).size(), c.Length);
    EXPECT_EQ(Grid->HintTimer()->Interval(), quint32(c.Shown)) << c.Length;
    // Expired: hidden over the same cell.
    Grid->HintTimerTick();
    EXPECT_EQ(Grid->GetCellHint(cell, text), QString());
  }
}

TEST_F(GridColumnLayoutTest, TheMouseOverACutTextShowsItsHintAfterThePause) {
  Db.Execute(QStringLiteral("create table m(a text, b text); insert into m values ('%1', 'x')")
                 .arg(QStringLiteral("word ").repeated(40)));
  Grid->SetShowCellHints(true);
  Open(QStringLiteral("select * from m"));
  // 80 pixels are far too few for the 200 characters of column a, so its text is cut.
  View()->horizontalHeader()->resizeSection(0, 80);
  SetApplicationHintPause(20);
  SetApplicationHintHidePause(100);
  // sendEvent returns after the view has handled the move, so the hint state can be checked
  // straight away.
  const auto moveTo = [this](const QModelIndex& Cell) {
    const QPoint at = View()->visualRect(Cell).center();
    QMouseEvent move(QEvent::MouseMove, at, View()->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(View()->viewport(), &move);
  };
  moveTo(Controller()->index(0, 0));
  EXPECT_TRUE(Grid->ShownHint().isEmpty());
  ASSERT_TRUE(WaitFor([this] { return !Grid->ShownHint().isEmpty(); }));
  // The 200 characters contain blanks and are longer than a hint line, so they arrive wrapped.
  EXPECT_TRUE(Grid->ShownHint().contains(QStringLiteral("\r\n")));
  // Shown for 100 ms a character at most ten hide pauses, then hidden for good over that cell.
  EXPECT_EQ(Grid->HintTimer()->Interval(), 1000u);
  ASSERT_TRUE(WaitFor([this] { return Grid->ShownHint().isEmpty(); }));
  // Three times the pause of 20 ms, long enough for a wrongly restarted hint to appear.
  QTest::qWait(60);
  EXPECT_TRUE(Grid->ShownHint().isEmpty());
  // A text the cell shows whole has no hint.
  moveTo(Controller()->index(0, 1));
  QTest::qWait(60);
  EXPECT_TRUE(Grid->ShownHint().isEmpty());
  SetApplicationHintPause(500);
  SetApplicationHintHidePause(2500);
}

// The colour of the middle of a cell's right end (no text there).
QColor CellColor(TDroqGridDBTableView* View, int Row, int Column) {
  // Painted now instead of at the next event, so the picture shows the state just set.
  View->viewport()->repaint();
  const QImage image = View->viewport()->grab().toImage();
  const QRect rect = View->visualRect(View->model()->index(Row, Column));
  // The rectangle is in logical pixels and the image in device pixels: at a ratio of 2, the point
  // (97, 10) is read at (194, 20).
  return image.pixelColor(QPoint(rect.right() - 3, rect.center().y()) * image.devicePixelRatio());
}

TEST_F(GridColumnLayoutTest, AValueWhoseClassDoesNotFitItsColumnIsDrawnInTheInactiveColours) {
  // SQLite keeps a text that is not a number as text even in an integer column, which is how the
  // second row gets a value of the wrong class.
  Db.Execute(QStringLiteral("create table s(n integer, t text); insert into s values (1, 'a'), ('text', 'b')"));
  Open(QStringLiteral("select * from s"));
  const int n = ColumnOf(QStringLiteral("n"));
  EXPECT_FALSE(Grid->IsSuspiciousCell(0, View()->Columns(n)));
  EXPECT_TRUE(Grid->IsSuspiciousCell(1, View()->Columns(n)));
  EXPECT_FALSE(Grid->IsSuspiciousCell(1, View()->Columns(ColumnOf(QStringLiteral("t")))));
  const QPalette palette = View()->palette();
  EXPECT_EQ(CellColor(View(), 1, n), SuspiciousBackgroundColor(palette));
  // The switch turns off the test as well as the colour, so the cell goes back to the plain base
  // colour.
  Grid->SetHighlightSuspiciousValues(false);
  EXPECT_FALSE(Grid->IsSuspiciousCell(1, View()->Columns(n)));
  EXPECT_EQ(CellColor(View(), 1, n), palette.color(QPalette::Base));
}

QByteArray PictureBytes(const char* Format) {
  // The image plugins read GIF but do not write it: one pixel, by hand.
  if (qstrcmp(Format, "GIF") == 0)
    return QByteArray::fromHex("47494638396101000100800000000000ffffff21f90401000000002c00000000010001000002024401003b");
  QImage image(16, 16, QImage::Format_RGB32);
  image.fill(QColor(40, 120, 200));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // An EXPECT, because the ASSERT macros can only be used in functions that return void. The bytes
  // are complete in the array once save returns.
  EXPECT_TRUE(image.save(&buffer, Format)) << Format;
  return bytes;
}

TEST_F(GridColumnLayoutTest, PictureCellsReadSixFormatsAndAMetafileIsABlob) {
  Db.Execute(QStringLiteral("create table p(id integer, pic blob)"));
  const struct {
    const char* Format;
    TImageFormat Shown;
  } cases[] = {{"BMP", ifBMP}, {"ICO", ifICO}, {"JPEG", ifJPG}, {"GIF", ifGIF}, {"PNG", ifPNG}, {"TIFF", ifTIFF}};
  // Ids count from 0 and the query sorts by them, so an id is also the row number and the index
  // into cases.
  int id = 0;
  for (const auto& c : cases)
    Db.Execute(QStringLiteral("insert into p values (%1, x'%2')")
                   .arg(id++)
                   .arg(QString::fromLatin1(PictureBytes(c.Format).toHex())));
  // A placeable metafile's header.
  Db.Execute(QStringLiteral("insert into p values (%1, x'D7CDC69A0000000000000000000000000000000000000000')").arg(id));
  Open(QStringLiteral("select * from p order by id"));
  const int pic = ColumnOf(QStringLiteral("pic"));
  // Compares addresses: every format has its own editor object in the grid, and the cell must get
  // exactly that one.
  for (int row = 0; row < int(std::size(cases)); ++row)
    EXPECT_EQ(Grid->CellProperties(row, pic), Grid->ImageEditor(cases[row].Shown)) << cases[row].Format;
  // After the loop id is 6, the row of the metafile. It is shown as the blob label, not as a
  // picture.
  EXPECT_EQ(Grid->CellText(id, pic).toStdString(), "(blob)");
}

} // namespace
