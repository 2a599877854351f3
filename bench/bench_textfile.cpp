// Loading big text files: a 200 MB UTF-8 SQL script and a 200 MB windows-1252 text, read whole
// (detection and LoadTextFromFile) and character by character through the block reader, beside a
// plain read of the same bytes in the same blocks. The files are made in a temporary folder.

#include "EncodingDetectorCharset.h"
#include "System.FileTools.h"
#include "System.TextBuffers.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

namespace {

// An upper bound, not an exact size: each file holds whole lines only, so it may end a few bytes
// short. The megabytes here are decimal, 200 of them.
constexpr qint64 cFileSize = 200 * 1000 * 1000;

// Writes whole lines until the file holds cFileSize bytes; answers the number of characters.
qint64 WriteFile(const QString& fileName, const QString& line, const char* charset) {
  // No byte order mark is written, since the encoder adds one only on request, so detection has
  // nothing but the text itself to go by.
  QStringEncoder encoder(charset);
  const QByteArray lineBytes = encoder.encode(line);
  const int linesPerChunk = 4096;
  const QByteArray chunk = lineBytes.repeated(linesPerChunk);
  QFile file(fileName);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    qFatal("cannot write %s", qPrintable(fileName));
  qint64 lines = 0;
  // Big chunks of 4096 lines do most of the work, then single lines fill the rest, so the file
  // ends less than one line below cFileSize.
  while (file.size() + chunk.size() <= cFileSize) {
    file.write(chunk);
    lines += linesPerChunk;
  }
  while (file.size() + lineBytes.size() <= cFileSize) {
    file.write(lineBytes);
    ++lines;
  }
  // Counts UTF-16 units, the same unit as QString::size(), so the result can be compared directly
  // with what the readers deliver. A "\r\n" counts as two.
  return lines * line.size();
}

// The count that run returns is a check on the work: a reader that loses or invents characters
// ends the program instead of showing a good time. The unit is the caller's choice, bytes for the
// plain read and characters for the decoding runs.
double Seconds(const std::function<qint64()>& run, qint64 expected, const char* what) {
  QElapsedTimer timer;
  timer.start();
  const qint64 count = run();
  const double seconds = timer.nsecsElapsed() / 1e9;
  if (count != expected)
    qFatal("%s: %lld instead of %lld", what, static_cast<long long>(count), static_cast<long long>(expected));
  return seconds;
}

// All four are seconds for one pass over the whole file.
struct TFigures {
  double PlainRead, Load, ReadBuffer, GetChar;
};

TFigures Measure(const QString& fileName, qint64 chars, const char* expectedCharset) {
  TFigures f{};
  const qint64 size = QFile(fileName).size();
  // Plain read in the reader's block size; it also brings the file into the page cache for all runs.
  auto plainRead = [&] {
    QFile file(fileName);
    file.open(QIODevice::ReadOnly);
    QByteArray block(TBuffer::cBlockSize, Qt::Uninitialized);
    qint64 total = 0;
    for (qint64 n; (n = file.read(block.data(), block.size())) > 0;)
      total += n;
    return total;
  };
  Seconds(plainRead, size, "warm-up");
  f.PlainRead = Seconds(plainRead, size, "plain read");

  // Detected once outside the timed runs and handed to both block readers. LoadTextFromFile gets
  // only the file name, so its figure includes finding the encoding. A wrong charset stops the
  // bench, because the runs would then time a different decoding.
  const TEncoding encoding = DetectFileEncoding(fileName);
  if (encoding.EncodingName() != QLatin1String(expectedCharset))
    qFatal("detected %s instead of %s", qPrintable(encoding.EncodingName()), expectedCharset);
  f.Load = Seconds([&] { return qint64(LoadTextFromFile(fileName).size()); }, chars, "LoadTextFromFile");

  f.ReadBuffer = Seconds(
      [&] {
        QFile file(fileName);
        file.open(QIODevice::ReadOnly);
        // The reader works on a pointer to file, so file is declared first and outlives it.
        TStringBuffer reader(&file, encoding);
        // One buffer of 262144 characters serves all calls; each call returns how many it
        // delivered, and zero ends the loop.
        QString text(0x40000, Qt::Uninitialized);
        qint64 total = 0;
        for (qsizetype n; (n = reader.ReadBuffer(text)) > 0;)
          total += n;
        return total;
      },
      chars, "ReadBuffer");

  f.GetChar = Seconds(
      [&] {
        QFile file(fileName);
        file.open(QIODevice::ReadOnly);
        TBuffer reader(&file, encoding);
        qint64 total = 0;
        QChar c;
        // One call per character, so this figure shows the cost of the call itself on top of
        // reading and decoding.
        while (reader.GetChar(c))
          ++total;
        return total;
      },
      chars, "GetChar");
  return f;
}

void Print(const char* name, const TFigures& f) {
  // Every rate is based on file bytes, not characters, which keeps the columns comparable: 0.100 s
  // gives 2000 MB/s.
  const double mb = cFileSize / 1e6;
  std::printf("%-13s plain read %6.3f s (%6.0f MB/s) | LoadTextFromFile %6.3f s (%6.0f MB/s) | "
              "ReadBuffer %6.3f s (%6.0f MB/s) | GetChar %6.3f s (%6.0f MB/s)\n",
              name, f.PlainRead, mb / f.PlainRead, f.Load, mb / f.Load, f.ReadBuffer, mb / f.ReadBuffer, f.GetChar,
              mb / f.GetChar);
}

} // namespace

int main() {
  EncodingCharsetModuleStart();
  QTemporaryDir dir;
  if (!dir.isValid())
    qFatal("no temporary folder");

  const QString utf8Name = dir.filePath(QStringLiteral("script.sql"));
  // Mixes one-byte ASCII, two-byte accented and Cyrillic letters, and three-byte Chinese
  // characters and euro sign. Each is a single QChar, so the file has fewer characters than bytes.
  const QString utf8Line =
      QStringLiteral("INSERT INTO \"Kunden\" (\"Id\", \"Name\", \"Notiz\") VALUES (42, 'Caf\u00e9 M\u00fcller', "
                     "'\u041f\u0440\u0438\u0432\u0435\u0442 \u4e2d\u6587 \u20ac 12,50');\n");
  const qint64 utf8Chars = WriteFile(utf8Name, utf8Line, "UTF-8");

  const QString ansiName = dir.filePath(QStringLiteral("text-1252.txt"));
  // The euro sign and the dash are bytes 0x80 and 0x96 in windows-1252, which are control codes in
  // ISO 8859-1, so they tell the two charsets apart. Here one character is one byte.
  const QString ansiLine =
      QStringLiteral("Le caf\u00e9 co\u00fbte 3 \u20ac \u2013 \u00ab na\u00efve \u00bb, d\u00e9j\u00e0 vu; "
                     "Stra\u00dfe \u00e0 la cr\u00e8me br\u00fbl\u00e9e.\r\n");
  const qint64 ansiChars = WriteFile(ansiName, ansiLine, "windows-1252");

  const TFigures utf8 = Measure(utf8Name, utf8Chars, "UTF-8");
  const TFigures ansi = Measure(ansiName, ansiChars, "WINDOWS-1252");
  Print("UTF-8", utf8);
  Print("windows-1252", ansi);
  std::printf("textfile (200 MB): UTF-8 load %.3f s, reader %.3f s; windows-1252 load %.3f s, reader %.3f s; "
              "beside plain read %.3f s / %.3f s\n",
              utf8.Load, utf8.ReadBuffer, ansi.Load, ansi.ReadBuffer, utf8.PlainRead, ansi.PlainRead);
  return 0;
}
