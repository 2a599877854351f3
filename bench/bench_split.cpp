// Splits an SQL script into statements and prints them, each followed by a line holding exactly
// "-- ----", then a closing line with the count and the time of both splitters below.
//
//   bench_split [--engine] [--quiet] SCRIPT
//
// The script is read as text (UTF-8 decoded, as the program holds scripts) and split twice into the
// same list of statement strings: by SplitSQL, and by the usual loop over the engine's
// sqlite3_complete, which needs the text as UTF-8 bytes (cut after each ";" that completes a
// statement) and its statements decoded again. The closing line gives both times from the text and
// from the file's bytes (where the loop needs no encoding, and SplitSQL the decoding), with parts.
// The statements printed are SplitSQL's, or with --engine the loop's; --quiet prints only the
// closing line. bench/make_split_dump.sh makes dumps to measure on.

#include "SQLite3.SplitSQL.h"

#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <utility>
#include <vector>

namespace {

void PrintPiece(const char* data, std::size_t size) {
  std::fwrite(data, 1, size, stdout);
  std::fputs("\n-- ----\n", stdout);
}

struct TOurs {
  QStringList pieces;
  double splitMs = 0;
};

TOurs SplitOurs(const QString& text) {
  TOurs result;
  QElapsedTimer timer;
  timer.start();
  SplitSQL(text, result.pieces);
  result.splitMs = timer.nsecsElapsed() / 1e6;
  return result;
}

struct TEngines {
  QStringList pieces;
  double encodeMs = 0;
  double loopMs = 0;
  double decodeMs = 0;
};

using TComplete = int (*)(const char*);

TEngines SplitByEngine(const QString& text) {
  void* library = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::fprintf(stderr, "bench_split: %s\n", dlerror());
    std::exit(2);
  }
  const auto complete = reinterpret_cast<TComplete>(dlsym(library, "sqlite3_complete"));
  if (!complete) {
    std::fprintf(stderr, "bench_split: no sqlite3_complete in libsqlite3.so.0\n");
    std::exit(2);
  }
  TEngines result;
  std::vector<std::pair<qsizetype, qsizetype>> cuts; // start, length

  QElapsedTimer timer;
  timer.start();
  QByteArray bytes = text.toUtf8();
  result.encodeMs = timer.nsecsElapsed() / 1e6;
  timer.restart();
  char* s = bytes.data();
  const qsizetype n = bytes.size();
  qsizetype start = 0;
  for (qsizetype i = 0; i < n; ++i) {
    if (s[i] != ';')
      continue;
    // The engine reads up to a NUL: end the candidate right after this ";" for the call.
    const char saved = s[i + 1];
    s[i + 1] = 0;
    const bool done = complete(s + start) != 0;
    s[i + 1] = saved;
    if (done) {
      cuts.emplace_back(start, i + 1 - start);
      start = i + 1;
    }
  }
  if (start < n)
    cuts.emplace_back(start, n - start);
  result.loopMs = timer.nsecsElapsed() / 1e6;
  timer.restart();
  result.pieces.reserve(static_cast<qsizetype>(cuts.size()));
  for (const auto& [from, size] : cuts)
    result.pieces.append(QString::fromUtf8(s + from, size));
  result.decodeMs = timer.nsecsElapsed() / 1e6;
  dlclose(library);
  return result;
}

} // namespace

int main(int argc, char** argv) {
  bool engine = false, quiet = false;
  const char* fileName = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--engine") == 0)
      engine = true;
    else if (std::strcmp(argv[i], "--quiet") == 0)
      quiet = true;
    else
      fileName = argv[i];
  }
  if (!fileName) {
    std::fprintf(stderr, "usage: bench_split [--engine] [--quiet] SCRIPT\n");
    return 2;
  }
  QFile file(QString::fromLocal8Bit(fileName));
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "bench_split: cannot read %s\n", fileName);
    return 2;
  }
  const QByteArray bytes = file.readAll();
  QElapsedTimer timer;
  timer.start();
  const QString text = QString::fromUtf8(bytes);
  const double readMs = timer.nsecsElapsed() / 1e6;

  // The chosen splitter runs first; each keeps its pieces, so that neither reuses the other's memory.
  TOurs ours;
  TEngines engines;
  if (engine) {
    engines = SplitByEngine(text);
    ours = SplitOurs(text);
  } else {
    ours = SplitOurs(text);
    engines = SplitByEngine(text);
  }

  if (!quiet)
    for (const QString& piece : engine ? engines.pieces : ours.pieces) {
      const QByteArray utf8 = piece.toUtf8();
      PrintPiece(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    }
  std::printf("bench_split: %.1f MB, %lld statements (sqlite3_complete loop: %lld); from the text: SplitSQL "
              "%.1f ms, loop %.1f ms (%.1f encoding + %.1f loop + %.1f decoding the statements); from the file's "
              "bytes: SplitSQL %.1f ms (%.1f decoding first), loop %.1f ms\n",
              bytes.size() / 1e6, static_cast<long long>(ours.pieces.size()),
              static_cast<long long>(engines.pieces.size()), ours.splitMs,
              engines.encodeMs + engines.loopMs + engines.decodeMs, engines.encodeMs, engines.loopMs, engines.decodeMs,
              readMs + ours.splitMs, readMs, engines.loopMs + engines.decodeMs);
  return 0;
}
