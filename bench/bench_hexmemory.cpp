// Peak resident memory of the hex editor with a big file: loading it (LoadFromFile) and copying
// nearly all of it (Copy), beside what the same bytes cost without the editor: QFile::readAll of the
// file, and one plain copy of the selection. A copy of a selection at the text cap (text too) is shown
// beside the cap's own size.
//
//   bench_hexmemory [MEGABYTES]      (default 512)
//
// Each step's peak is the kernel's high-water mark of resident memory, reset before the step
// (/proc/self/clear_refs) and taken above the resident memory before it; figures are multiples of
// the file size (or of the selection size). The closing line gives the editor's figures and ratios.

#include "BenchProcess.h"
#include "HexEditor.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// The peak resident memory that Step adds, in bytes.
qint64 PeakOf(const std::function<void()>& Step) {
  QFile reset(QStringLiteral("/proc/self/clear_refs"));
  if (!reset.open(QIODevice::WriteOnly) || reset.write("5") != 1)
    qFatal("cannot reset the peak of resident memory");
  reset.close();
  const qint64 before = StatusKiB("VmRSS:");
  Step();
  return (StatusKiB("VmHWM:") - before) * 1024;
}

double Mb(qint64 Bytes) { return double(Bytes) / (1024 * 1024); }

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const qint64 megabytes = argc > 1 ? std::atoll(argv[1]) : 512;
  const qint64 size = megabytes * 1024 * 1024;

  QTemporaryDir dir;
  const QString fileName = dir.filePath(QStringLiteral("data.bin"));
  {
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
      qFatal("cannot write %s", qPrintable(fileName));
    QByteArray chunk(1024 * 1024, Qt::Uninitialized);
    for (qint64 written = 0; written < size; written += chunk.size()) {
      for (qsizetype i = 0; i < chunk.size(); ++i)
        chunk[i] = static_cast<char>(((written + i) * 131) >> 3);
      file.write(chunk.constData(), std::min<qint64>(chunk.size(), size - written));
    }
  }

  qint64 checksum = 0;
  const qint64 readAll = PeakOf([&] {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
      qFatal("cannot read %s", qPrintable(fileName));
    const QByteArray bytes = file.readAll();
    checksum += bytes.size();
  });

  TDroqHexEditor editor;
  const qint64 load = PeakOf([&] { editor.LoadFromFile(fileName); });
  checksum += editor.Size();

  // All but the first byte: a part of the data, which is copied (all of it would be shared).
  const qint64 selection = editor.Size() - 1;
  const qint64 plainCopy = PeakOf([&] {
    const QByteArray copy(editor.Data().constData() + 1, selection);
    checksum += copy.at(copy.size() - 1);
  });
  editor.SetSelection(THexPosition{1, 0}, THexPosition{editor.Size(), 0});
  const qint64 copy = PeakOf([&] { editor.Copy(); });
  checksum += QApplication::clipboard()->mimeData()->formats().size();
  QApplication::clipboard()->clear();

  const qint64 cap = std::min(THexView::MaxCopyTextSize, editor.Size());
  editor.SetSelection(THexPosition{0, 0}, THexPosition{cap, 0});
  const qint64 capCopy = PeakOf([&] { editor.Copy(); });
  checksum += QApplication::clipboard()->text().size();
  QApplication::clipboard()->clear();

  std::printf("file: %.0f MB, checksum %lld\n", Mb(size), static_cast<long long>(checksum));
  std::printf("  load:  LoadFromFile peak %8.1f MB (%.2fx)   QFile::readAll peak %8.1f MB (%.2fx)\n", Mb(load),
              double(load) / size, Mb(readAll), double(readAll) / size);
  std::printf(
      "  copy all but one byte (%.0f MB):   Copy peak %8.1f MB (%.2fx)   one plain copy peak %8.1f MB (%.2fx)\n",
      Mb(selection), Mb(copy), double(copy) / selection, Mb(plainCopy), double(plainCopy) / selection);
  std::printf("  copy at the text cap (%.0f MB, digits as text too): Copy peak %8.1f MB (%.2fx)\n", Mb(cap),
              Mb(capCopy), double(capCopy) / cap);
  std::printf("bench_hexmemory ratios: load %.2fx the file (goal 1.5, readAll %.2fx), copy %.2fx the selection "
              "(one plain copy %.2fx)\n",
              double(load) / size, double(readAll) / size, double(copy) / selection, double(plainCopy) / selection);
  return 0;
}
