// A picture of the grid as a user sees it: "(null)", a picture, a cut text and sort marks on two
// headers. Written to the file named by DROQ_GRID_SCREENSHOT when that is set (run it under xvfb-run
// with QT_QPA_PLATFORM=xcb to see the platform's own drawing).

#include "DBGrid.DX.CellDelegate.h"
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

} // namespace
