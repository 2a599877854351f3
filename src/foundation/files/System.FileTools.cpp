/*
 * Reads and writes whole text files through a chosen encoding, and answers questions about file
 * names. Saving text encodes it in one piece and writes mark and text straight to the target,
 * whereas saving bytes goes through a temporary file that CommitSaveFile puts in place. Loading
 * settles the encoding first, skips its mark, then decodes in blocks until the stream ends.
 * Failures to open or write raise EInOutError with the device's own reason; the name checks and
 * the move answer with a plain result instead.
 */
#include "System.FileTools.h"

#include "SysUtils.h"
#include "System.Encoding.h"
#include "System.TextBuffers.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A write that takes fewer bytes than given counts as a failure, just as the -1 of an error does.
void WriteBytes(QIODevice* stream, const QByteArray& bytes) {
  if (stream->write(bytes) != bytes.size())
    throw EInOutError(QStringLiteral("Stream write error. %1").arg(stream->errorString()));
}

// Drops the temporary file, so the old file stays as it was.
[[noreturn]] void AbandonSave(QSaveFile& file) {
  // Read before cancelWriting, which puts its own error text in place of the real cause.
  const QString reason = file.errorString();
  file.cancelWriting();
  throw EInOutError(QStringLiteral("Cannot write file \"%1\". %2").arg(file.fileName(), reason));
}

} // namespace

qint64 FileSizeByName(const QString& fileName) {
  const QFileInfo info(fileName);
  return info.isFile() ? info.size() : 0;
}

void SaveTextToStream(const QString& text, QIODevice* stream, const TEncoding* encoding) {
  const TEncoding& chosen = encoding ? *encoding : TEncoding::UTF8();
  const QByteArray bytes = chosen.GetBytes(text);
  if (bytes.isEmpty())
    return;
  if (!chosen.GetPreamble().isEmpty())
    WriteBytes(stream, chosen.GetPreamble());
  WriteBytes(stream, bytes);
}

void SaveTextToFile(const QString& text, const QString& fileName, const TEncoding* encoding) {
  QFile file(fileName);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw EInOutError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()));
  SaveTextToStream(text, &file, encoding);
  // QFile buffers what it is given, so a full disk may show only here; the closing in the
  // destructor could not report it.
  if (!file.flush())
    throw EInOutError(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, file.errorString()));
}

void CommitSaveFile(QSaveFile& file) {
  if (!file.flush())
    AbandonSave(file);
  if (!file.commit())
    throw EInOutError(QStringLiteral("Cannot write file \"%1\". %2").arg(file.fileName(), file.errorString()));
}

void SaveBytesToFile(const QByteArray& bytes, const QString& fileName) {
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly))
    throw EInOutError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()));
  if (file.write(bytes) != bytes.size())
    AbandonSave(file);
  CommitSaveFile(file);
}

QString LoadTextFromStream(QIODevice* stream, const TEncoding* encoding) {
  // Peeking leaves the position alone, so a stream without a mark is decoded from its first byte.
  const QByteArray head = stream->peek(4);
  TEncoding chosen = TEncoding::Default();
  if (encoding)
    chosen = *encoding;
  else if (head.startsWith(TEncoding::UTF8().GetPreamble()))
    chosen = TEncoding::UTF8();
  else if (head.startsWith(TEncoding::Unicode().GetPreamble()))
    chosen = TEncoding::Unicode();
  else if (head.startsWith(TEncoding::BigEndianUnicode().GetPreamble()))
    chosen = TEncoding::BigEndianUnicode();
  const QByteArray& preamble = chosen.GetPreamble();
  if (!preamble.isEmpty() && head.startsWith(preamble))
    stream->skip(preamble.size());

  // Read in blocks straight into the text: no charset makes more characters than bytes but for a few
  // that compose, and those grow the text.
  TStringBuffer reader(stream, chosen);
  // At least 16 characters: a size of 0 would stay 0 when doubled, and the loop would never end.
  QString text(qMax<qint64>(stream->bytesAvailable(), 16), Qt::Uninitialized);
  qsizetype length = 0;
  for (;;) {
    const qsizetype room = text.size() - length;
    length += reader.ReadBuffer(text.data() + length, room);
    // A block that falls short of the room is taken as the end of the stream. Text that fills it
    // exactly needs another round: 100 ASCII bytes in UTF-8 fill 100 characters, the text grows to
    // 200, the next read brings 0, and truncate cuts it back to 100.
    if (length < text.size())
      break;
    text.resize(text.size() * 2);
  }
  text.truncate(length);
  return text;
}

QString LoadTextFromFile(const QString& fileName, const TEncoding* encoding) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
  if (encoding)
    return LoadTextFromStream(&file, encoding);
  // Passed on as an explicit encoding, so a mark no longer chooses one but is still skipped when
  // it matches.
  const TEncoding detected = DetectFileEncoding(fileName);
  return LoadTextFromStream(&file, &detected);
}

void LoadStringsFromFile(QStringList& strings, const QString& fileName) {
  // A string list takes its text line by line, whatever the line break.
  QString text = LoadTextFromFile(fileName);
  // Pairs go first, or each would become two breaks. "a\r\nb\r" turns into "a\nb\n", which splits
  // into "a", "b" and an empty text.
  text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  strings = text.split(QLatin1Char('\n'));
  // Drops just the one empty text after a final break, so blank lines before it stay; an empty
  // file gives an empty list.
  if (!strings.isEmpty() && strings.last().isEmpty())
    strings.removeLast();
}

QString CanonicalFileName(const QString& fileName) {
  // Made absolute, ":memory:" would turn into a file name in the current directory.
  if (fileName.isEmpty() || fileName.compare(QLatin1String(":memory:"), Qt::CaseInsensitive) == 0)
    return fileName;
  const QFileInfo info(fileName);
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? QFileInfo(info.absoluteFilePath()).absoluteFilePath() : canonical;
}

bool SameFileName(const QString& fileName1, const QString& fileName2) {
  return fileName1 == fileName2 || CanonicalFileName(fileName1) == CanonicalFileName(fileName2);
}

bool FileOrLinkExists(const QString& fileName) {
  struct stat st {};
  // lstat looks at the link itself, where stat would follow it and miss a dangling one.
  return ::lstat(QFile::encodeName(fileName).constData(), &st) == 0;
}

QString UniqueFileName(const QString& fileName, const QString& suffix) {
  QString candidate = fileName + suffix;
  // Nothing is reserved here: the name was free only when checked. MoveFileNoReplace refuses one
  // that has been taken since.
  for (int n = 1; FileOrLinkExists(candidate); ++n)
    candidate = fileName + suffix + QStringLiteral("_%1").arg(n);
  return candidate;
}

bool MoveFileNoReplace(const QString& from, const QString& to) {
  const QByteArray source = QFile::encodeName(from);
  const QByteArray target = QFile::encodeName(to);
  if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
    return true;
  // Any other error, such as EEXIST for a taken name, is a final refusal, and the source keeps its
  // name.
  if (errno != EINVAL && errno != ENOSYS)
    return false;
  // A file system without the no-replace rename: a hard link fails the same way on an existing name.
  if (::link(source.constData(), target.constData()) != 0)
    return false;
  ::unlink(source.constData());
  return true;
}
