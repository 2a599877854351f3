// Opens 256 MB in the hex editor, jumps to the last row and paints a page, beside a plain copy of
// the same bytes into a new QByteArray (the least any editor that held its own copy would pay).
//
//   bench_hexview [MEGABYTES]
//
// Each side runs five times; the closing line gives the best time of each and their ratio (editor
// time / copy time; below 1 means the editor is faster than one copy of the data).

#include "HexEditor.h"
#include "UxGuide.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  UxGuideModuleStart();
  const qint64 megabytes = argc > 1 ? std::atoll(argv[1]) : 256;
  QByteArray data(megabytes * 1024 * 1024, Qt::Uninitialized);
  for (qint64 i = 0; i < data.size(); ++i)
    data[i] = static_cast<char>((i * 131) >> 3);

  double best[2] = {1e30, 1e30};
  qint64 checksum = 0;
  for (int run = 0; run < 5; ++run) {
    {
      QElapsedTimer timer;
      timer.start();
      QByteArray copy(data.constData(), data.size());
      checksum += copy.at(copy.size() - 1);
      best[0] = std::min(best[0], timer.nsecsElapsed() / 1e6);
    }
    {
      TDroqHexEditor editor;
      editor.resize(800, 600);
      QImage page(editor.size(), QImage::Format_ARGB32_Premultiplied);
      QElapsedTimer timer;
      timer.start();
      editor.SetAsBytes(data);
      editor.SetTopRow(static_cast<int>(editor.GetRowCount() - 1));
      editor.render(&page);
      checksum += editor.GetTopRow();
      best[1] = std::min(best[1], timer.nsecsElapsed() / 1e6);
    }
  }
  std::printf("data: %lld MB, rows %lld, checksum %lld\n", static_cast<long long>(megabytes),
              static_cast<long long>(data.size() / 16 + 1), static_cast<long long>(checksum));
  std::printf("hex editor (load, last row, paint): %.3f ms; QByteArray copy: %.3f ms; ratio %.4f\n", best[1], best[0],
              best[1] / best[0]);
  UxGuideModuleStop();
  return 0;
}
