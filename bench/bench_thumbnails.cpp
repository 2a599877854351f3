// Thumbnails of pictures: MakeThumbnail on 500 JPEG pictures of 2000 x 1500 (20 different pictures,
// each used 25 times), beside the plain Qt road on the same bytes: QImageReader, scaled to 200 x 150
// with the same transformation, saved as BMP. Both must give thumbnails of the same size.

#include "UI.ImageTools.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <cstdio>

namespace {

constexpr int cPictures = 500;
constexpr int cDistinct = 20;
constexpr int cWidth = 2000;
constexpr int cHeight = 1500;

// A photograph-like picture: gradients and circles, different for every seed.
QByteArray MakePicture(int Seed) {
  QImage image(cWidth, cHeight, QImage::Format_RGB32);
  QLinearGradient gradient(0, 0, cWidth, cHeight);
  // Hues wrap at 360: seed 19 gives 703 % 360 = 343. As 37 and 360 share no factor, the 20 seeds
  // all start from different hues.
  gradient.setColorAt(0, QColor::fromHsv((Seed * 37) % 360, 200, 230));
  gradient.setColorAt(1, QColor::fromHsv((Seed * 91 + 120) % 360, 150, 90));
  QPainter painter(&image);
  painter.fillRect(image.rect(), gradient);
  painter.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < 60; ++i) {
    painter.setBrush(QColor::fromHsv((Seed * 13 + i * 29) % 360, 180, 200, 160));
    // The remainders keep every centre inside the picture: seed 1 with i = 2 lands at (759, 399).
    // Radii grow from 40 x 30 to 217 x 148, and parts beyond the edge are clipped.
    painter.drawEllipse(QPoint((i * 331 + Seed * 97) % cWidth, (i * 173 + Seed * 53) % cHeight), 40 + i * 3,
                        30 + i * 2);
  }
  // The painter is still in scope here, so painting is ended explicitly before the image is saved.
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG", 85);
  return bytes;
}

// Bytes that do not decode as BMP give a null image of size 0 x 0, which can never pass for a 200
// x 150 thumbnail.
QSize BmpSize(const QByteArray& Bytes) { return QImage::fromData(Bytes, "BMP").size(); }

} // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QList<QByteArray> pictures;
  // The pictures are encoded before the clock starts, so making them is in neither figure.
  for (int i = 0; i < cDistinct; ++i)
    pictures.append(MakePicture(i));
  TImageTools tools;

  QElapsedTimer timer;
  timer.start();
  // Reused for every picture, so after the loop it holds only the last thumbnail.
  QByteArray ours;
  int made = 0;
  for (int i = 0; i < cPictures; ++i)
    made += tools.MakeThumbnail(pictures[i % cDistinct], ours) ? 1 : 0;
  const qint64 oursNs = timer.nsecsElapsed();

  timer.restart();
  QByteArray plain;
  for (int i = 0; i < cPictures; ++i) {
    QBuffer input;
    input.setData(pictures[i % cDistinct]);
    input.open(QIODevice::ReadOnly);
    // No scaled size is set on the reader, so the full 2000 x 1500 picture is decoded before
    // scaling.
    const QImage image = QImageReader(&input).read();
    // Ignoring the aspect ratio distorts nothing here, as both sizes are 4:3.
    const QImage scaled = image.scaled(200, 150, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    plain.clear();
    QBuffer output(&plain);
    output.open(QIODevice::WriteOnly);
    scaled.save(&output, "BMP");
  }
  const qint64 plainNs = timer.nsecsElapsed();

  // The count covers all 500 calls, while the sizes are compared for the last picture only, number
  // 499 % 20 = 19. Pixels are not compared.
  const bool same = made == cPictures && BmpSize(ours) == BmpSize(plain) && BmpSize(ours) == QSize(200, 150);
  std::printf("pictures: %d JPEG of %d x %d (%d different), %d thumbnails made\n", cPictures, cWidth, cHeight,
              cDistinct, made);
  std::printf("MakeThumbnail: %.0f ms (%.1f ms a picture)\n", oursNs / 1e6, oursNs / 1e6 / cPictures);
  std::printf("QImageReader + scaled + BMP: %.0f ms (%.1f ms a picture)\n", plainNs / 1e6, plainNs / 1e6 / cPictures);
  // A ratio below 1 means MakeThumbnail was faster than the plain road.
  std::printf("bench_thumbnails: %.0f ms (MakeThumbnail) vs %.0f ms (plain Qt), ratio %.2f%s\n", oursNs / 1e6,
              plainNs / 1e6, double(oursNs) / double(plainNs), same ? "" : " -- THUMBNAILS DIFFER");
  return same ? 0 : 1;
}
