// Splits an SQL script into statements and prints them, each followed by a line holding exactly
// "-- ----", then a closing line with the count and the time of both splitters below.
//
//   bench_split [--engine] [--quiet] SCRIPT
//
// The script is split twice, from the same bytes of the file to the same list of statement strings
// (QString, what the program runs and shows): by SplitSQL on the text decoded from UTF-8, and by the
// usual loop over the engine's sqlite3_complete on the raw bytes (cut after each ";" that completes
// a statement), its statements then decoded. The closing line gives both totals and their parts.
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
  double decodeMs = 0;
  double splitMs = 0;
};

TOurs SplitOurs(const QByteArray& bytes) {
  TOurs result;
  QElapsedTimer timer;
  timer.start();
  const QString text = QString::fromUtf8(bytes);
  result.decodeMs = timer.nsecsElapsed() / 1e6;
  timer.restart();
  SplitSQL(text, result.pieces);
  result.splitMs = timer.nsecsElapsed() / 1e6;
  return result;
}

struct TEngines {
  QStringList pieces;
  double loopMs = 0;
  double decodeMs = 0;
};

using TComplete = int (*)(const char*);

TEngines SplitByEngine(const QByteArray& bytes) {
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
  std::string buffer(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  std::vector<std::pair<std::size_t, std::size_t>> cuts; // start, length
  TEngines result;

  QElapsedTimer timer;
  timer.start();
  char* s = buffer.data();
  const std::size_t n = buffer.size();
  std::size_t start = 0;
  for (std::size_t i = 0; i < n; ++i) {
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
    result.pieces.append(QString::fromUtf8(s + from, static_cast<qsizetype>(size)));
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

  // The chosen splitter runs first; each keeps its pieces, so that neither reuses the other's memory.
  TOurs ours;
  TEngines engines;
  if (engine) {
    engines = SplitByEngine(bytes);
    ours = SplitOurs(bytes);
  } else {
    ours = SplitOurs(bytes);
    engines = SplitByEngine(bytes);
  }

  if (!quiet)
    for (const QString& piece : engine ? engines.pieces : ours.pieces) {
      const QByteArray utf8 = piece.toUtf8();
      PrintPiece(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    }
  std::printf("bench_split: %.1f MB, %lld statements by SplitSQL in %.1f ms (%.1f decoding + %.1f splitting), "
              "%lld by the sqlite3_complete loop in %.1f ms (%.1f loop + %.1f decoding the statements)\n",
              bytes.size() / 1e6, static_cast<long long>(ours.pieces.size()), ours.decodeMs + ours.splitMs,
              ours.decodeMs, ours.splitMs, static_cast<long long>(engines.pieces.size()),
              engines.loopMs + engines.decodeMs, engines.loopMs, engines.decodeMs);
  return 0;
}
