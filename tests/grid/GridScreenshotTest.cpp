// A picture of the grid as a user sees it: "(null)", a picture, a cut text and sort marks on two
// headers. Written to the file named by DROQ_GRID_SCREENSHOT when that is set (run it under xvfb-run
// with QT_QPA_PLATFORM=xcb to see the platform's own drawing).

#include "GridCellDelegate.h"
#include "GridFixtures.h"
#include "SQLite3.SQLDataSet.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace {

QByteArray PicturePng() {
  QImage image(64, 64, QImage::Format_ARGB32);
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, 64, 64);
  gradient.setColorAt(0, QColor(30, 110, 220));
  gradient.setColorAt(1, QColor(250, 190, 40));
  painter.fillRect(image.rect(), gradient);
  painter.setBrush(Qt::white);
  painter.drawEllipse(QPoint(32, 32), 14, 14);
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

TEST_F(GridTest, ScreenshotShowsNullPicturesCutTextAndSortMarks) {
  Db.Execute(QStringLiteral("create table shot(id integer primary key, name text, note text, picture blob)"));
  Db.Execute(QStringLiteral("insert into shot values (1, 'apple', 'short note', X'%1'), (2, null, '%2', null), "
                            "(3, 'cherry', 'see https://example.org', X'00010203'), (4, 'banana', null, X'%1')")
                 .arg(QString::fromLatin1(PicturePng().toHex()), QString(1500, u'w')));
  TDLSQLDataSet ds;
  ds.SetDatabase(&Db);
  ds.SetSQLStr(QStringLiteral("select * from shot"));
  ds.Open();
  Grid->resize(760, 300);
  Grid->SetSorting(true);
  Grid->SetShowFilter(true);
  Grid->SetShowHyperlinks(true);
  Grid->SetReadOnly(true);
  Show(&ds);
  View()->verticalHeader()->setDefaultSectionSize(44);
  View()->SetColumnSort(View()->Columns(ColumnOf(QStringLiteral("name"))), soAscending, false);
  View()->SetColumnSort(View()->Columns(ColumnOf(QStringLiteral("id"))), soDescending, true);
  ApplyGridSortOrder(Grid.get());
  View()->Columns(ColumnOf(QStringLiteral("note")))->SetWidth(260);
  View()->Columns(ColumnOf(QStringLiteral("picture")))->SetWidth(90);
  QApplication::processEvents();

  EXPECT_EQ(Grid->OrderClause(), QStringLiteral("order by [name], [id] DESC"));
  EXPECT_EQ(View()->SortedColumns().size(), 2);
  // Sorted: NULL name first, then apple, banana, cherry.
  EXPECT_EQ(Grid->CellText(0, ColumnOf(QStringLiteral("name"))), QStringLiteral("(null)"));
  EXPECT_TRUE(Grid->CellText(0, ColumnOf(QStringLiteral("note"))).endsWith(QStringLiteral("(...)")));
  EXPECT_EQ(Grid->CellProperties(1, ColumnOf(QStringLiteral("picture"))), Grid->ImageEditor(ifPNG));
  EXPECT_EQ(Grid->CellText(3, ColumnOf(QStringLiteral("picture"))), QStringLiteral("(blob)"));

  const QImage shot = Grid->grab().toImage();
  // The sort marks: dark pixels at the right end of the two sorted headers, none on the others.
  const QImage header = View()->Header()->grab().toImage();
  const auto marked = [&](const QString& Field) {
    const int right = View()->Header()->sectionViewportPosition(ColumnOf(Field)) +
                      View()->Header()->sectionSize(ColumnOf(Field)) - 1;
    int dark = 0;
    for (int x = right - 16; x < right - 2; ++x)
      for (int y = 2; y < View()->Header()->height() - View()->Header()->FilterRowHeight() - 2; ++y)
        dark += header.pixelColor(QPoint(x, y) * header.devicePixelRatio()).lightness() < 100;
    return dark > 4;
  };
  EXPECT_TRUE(marked(QStringLiteral("id")));
  EXPECT_TRUE(marked(QStringLiteral("name")));
  EXPECT_FALSE(marked(QStringLiteral("picture")));
  ASSERT_FALSE(shot.isNull());
  // The picture is drawn into its cell: its blue corner shows there.
  const QRect cell = View()->visualRect(Controller()->index(1, ColumnOf(QStringLiteral("picture"))));
  const QPoint origin = View()->viewport()->mapTo(Grid.get(), cell.center());
  bool blue = false;
  for (int dx = -20; dx <= 20 && !blue; ++dx)
    for (int dy = -20; dy <= 20 && !blue; ++dy) {
      const QColor c = shot.pixelColor((origin + QPoint(dx, dy)) * shot.devicePixelRatio());
      blue = c.blue() > 150 && c.red() < 100;
    }
  EXPECT_TRUE(blue);
  if (const QString file = qEnvironmentVariable("DROQ_GRID_SCREENSHOT"); !file.isEmpty()) {
    EXPECT_TRUE(shot.save(file));
  }
}

// The second picture: alternate rows, a text stored in an INTEGER column in the inactive colours and
// the solid black outline of the focused cell. Written beside the first as "...-layout.png".
TEST_F(GridTest, ScreenshotShowsAlternateRowsASuspiciousValueAndTheFocusOutline) {
  Db.Execute(QStringLiteral("create table look(id integer, name text, amount real)"));
  Db.Execute(QStringLiteral("insert into look values (1, 'apple', 1.5), ('two', 'banana', 2.5), (3, 'cherry', 3.5), "
                            "(4, 'damson', 4.5)"));
  TDLSQLDataSet ds;
  ds.SetDatabase(&Db);
  ds.SetSQLStr(QStringLiteral("select * from look"));
  ds.Open();
  Grid->resize(500, 200);
  Grid->SetAlternateRowColor(true);
  Grid->SetOddRowColor(0x00C0E0F0);
  Grid->SetEvenRowColor(0x00FFFFFF);
  Show(&ds);
  Grid->activateWindow();
  View()->setFocus();
  const QModelIndex focused = Controller()->index(2, ColumnOf(QStringLiteral("name")));
  View()->selectionModel()->setCurrentIndex(focused, QItemSelectionModel::NoUpdate);
  ASSERT_TRUE(WaitFor([this] { return View()->hasFocus(); }));
  View()->viewport()->repaint();

  const QImage shot = Grid->grab().toImage();
  const auto pixel = [&](const QPoint& ViewportPoint) {
    return shot.pixelColor(View()->viewport()->mapTo(Grid.get(), ViewportPoint) * shot.devicePixelRatio());
  };
  const auto rightEnd = [&](int Row, int Column) {
    const QRect rect = View()->visualRect(Controller()->index(Row, Column));
    return QPoint(rect.right() - 3, rect.center().y());
  };
  const int amount = ColumnOf(QStringLiteral("amount"));
  EXPECT_EQ(pixel(rightEnd(0, amount)), QColor(0xFF, 0xFF, 0xFF));
  EXPECT_EQ(pixel(rightEnd(1, amount)), QColor(0xF0, 0xE0, 0xC0));
  EXPECT_EQ(pixel(rightEnd(1, ColumnOf(QStringLiteral("id")))), SuspiciousBackgroundColor(View()->palette()));
  // The outline: every pixel of the cell's border is black.
  const QRect rect = View()->visualRect(focused);
  int black = 0, border = 0;
  for (int x = rect.left(); x <= rect.right(); ++x)
    for (int y : {rect.top(), rect.bottom()}) {
      ++border;
      black += pixel(QPoint(x, y)) == QColor(Qt::black);
    }
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x : {rect.left(), rect.right()}) {
      ++border;
      black += pixel(QPoint(x, y)) == QColor(Qt::black);
    }
  EXPECT_EQ(black, border);
  // Inside the outline the cell's own colour.
  EXPECT_NE(pixel(rect.topLeft() + QPoint(1, 1)), QColor(Qt::black));
  if (QString file = qEnvironmentVariable("DROQ_GRID_SCREENSHOT"); !file.isEmpty()) {
    if (file.endsWith(QStringLiteral(".png")))
      file.chop(4);
    file += QStringLiteral("-layout.png");
    EXPECT_TRUE(shot.save(file));
  }
}

} // namespace
