#include "EncodingDetectorCharset.h"

#include "SysUtils.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <uchardet.h>

namespace {

constexpr qint64 cDetectionSampleSize = 1000000;

bool StartsWith(const char* buffer, qsizetype size, const char* mark, qsizetype markSize) {
  return size >= markSize && memcmp(buffer, mark, size_t(markSize)) == 0;
}

// The detector names UTF-16 and UTF-32 only by their byte-order mark and leaves the byte order to us.
QString CharsetWithByteOrder(const QString& charset, const char* buffer, qsizetype size) {
  if (charset == QLatin1String("UTF-16"))
    return StartsWith(buffer, size, "\xFE\xFF", 2) ? QStringLiteral("UTF-16BE") : QStringLiteral("UTF-16LE");
  if (charset == QLatin1String("UTF-32"))
    return StartsWith(buffer, size, "\0\0\xFE\xFF", 4) ? QStringLiteral("UTF-32BE") : QStringLiteral("UTF-32LE");
  return charset;
}

// A text in an 8-bit charset can pass for UTF-16. In real UTF-16 the byte before a carriage return is
// mostly the zero half of a character; in 8-bit text it is mostly a printable character.
bool LooksLikeFalseUtf16(const char* buffer, qsizetype size) {
  qsizetype zeros = 0;
  qsizetype lowBytes = 0;
  for (qsizetype i = 0; i + 1 < size; ++i) {
    if (buffer[i + 1] != '\r')
      continue;
    const uchar byte = uchar(buffer[i]);
    if (byte == 0)
      ++zeros;
    if (byte < 0x50)
      ++lowBytes;
  }
  return lowBytes > 10 * zeros;
}

bool IsAscii(const char* buffer, qsizetype size) {
  for (qsizetype i = 0; i < size; ++i)
    if (uchar(buffer[i]) >= 0x80)
      return false;
  return true;
}

// Sample: the bytes are the start of a longer text.
TEncoding Detect(const char* buffer, qsizetype size, bool Sample = false) {
  if (!buffer || size <= 0)
    return TEncoding::UTF8();
  // Bytes that read as UTF-8 are UTF-8: a short UTF-8 text with a few accented letters passes for a
  // single-byte charset too often for a guess to decide it. The guess decides only for other bytes,
  // and for 7-bit bytes, which may be a charset of escapes.
  if (!IsAscii(buffer, size) && IsValidUtf8(buffer, size, Sample))
    return TEncoding::UTF8();
  QString charset;
  {
    const uchardet_t detector = uchardet_new();
    uchardet_handle_data(detector, buffer, size_t(size));
    uchardet_data_end(detector);
    charset = QString::fromLatin1(uchardet_get_charset(detector)).toUpper();
    uchardet_delete(detector);
  }
  charset = CharsetWithByteOrder(charset, buffer, size);
  if (charset.startsWith(QLatin1String("UTF-16")) && LooksLikeFalseUtf16(buffer, size))
    charset = QStringLiteral("WINDOWS-1252");
  // Plain ASCII and what the detector cannot name are read in the system's encoding, which holds ASCII
  // and keeps any character typed later.
  if (charset == QLatin1String("ASCII"))
    return TEncoding::Default();
  return TEncoding::GetEncoding(charset).value_or(TEncoding::Default());
}

} // namespace

TEncoding TEncodingDetectorCharset::GetStreamEncoding(QIODevice* stream) const {
  const qint64 size = stream->isSequential() ? stream->bytesAvailable() : stream->size();
  if (size <= 0)
    return TEncodingDetector::GetStreamEncoding(stream);
  const qint64 start = stream->pos();
  const QByteArray sample = stream->read(qMin(size, cDetectionSampleSize));
  if (!stream->isSequential())
    stream->seek(start);
  return Detect(sample.constData(), sample.size(), sample.size() < size);
}

TEncoding TEncodingDetectorCharset::GetFileEncoding(const QString& fileName) const {
  if (!QFileInfo(fileName).isFile())
    return TEncodingDetector::GetFileEncoding(fileName);
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
  return GetStreamEncoding(&file);
}

TEncoding TEncodingDetectorCharset::GetBytesEncoding(const char* buffer, qsizetype size) const {
  if (size <= 0)
    return TEncodingDetector::GetBytesEncoding(buffer, size);
  return Detect(buffer, size);
}

const TEncodingDetectorCharset& TEncodingDetectorCharset::ClassRef() {
  static const TEncodingDetectorCharset detector;
  return detector;
}

void EncodingCharsetModuleStart() { RegisterEncodingDetector(TEncodingDetectorCharset::ClassRef()); }

void EncodingCharsetModuleStop() { UnregisterEncodingDetector(); }
