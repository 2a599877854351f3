#include "TextEncoding.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr char16_t cReplacementChar = 0xFFFD;

// iconv's name of the UTF-16 form that QString holds in memory.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr const char* cNativeUtf16 = "UTF-16LE";
#else
constexpr const char* cNativeUtf16 = "UTF-16BE";
#endif

const iconv_t cNoIconv = reinterpret_cast<iconv_t>(-1);

struct TCodePageOfName {
  const char* Name;
  int CodePage;
};

// Windows code page numbers of the charsets the detector can report; callers choose by them.
const TCodePageOfName cCodePages[] = {
    {"ASCII", 20127},      {"US-ASCII", 20127},    {"IBM852", 852},         {"IBM855", 855},
    {"IBM862", 862},       {"IBM865", 865},        {"IBM866", 866},         {"KOI8-R", 20866},
    {"KOI8-U", 21866},     {"SHIFT_JIS", 932},     {"CP932", 932},          {"GB2312", 936},
    {"GBK", 936},          {"UHC", 949},           {"CP949", 949},          {"BIG5", 950},
    {"EUC-JP", 51932},     {"EUC-KR", 51949},      {"ISO-2022-JP", 50220},  {"ISO-2022-KR", 50225},
    {"HZ-GB-2312", 52936}, {"GB18030", 54936},     {"MAC-CYRILLIC", 10007}, {"MAC-CENTRALEUROPE", 10029},
    {"TIS-620", 874},      {"ISO-8859-13", 28603}, {"ISO-8859-15", 28605},
};

int CodePageOfName(const QString& name) {
  for (const auto& entry : cCodePages)
    if (name == QLatin1String(entry.Name))
      return entry.CodePage;
  bool ok = false;
  if (name.startsWith(QLatin1String("WINDOWS-"))) {
    const int number = name.mid(8).toInt(&ok);
    if (ok)
      return number;
  }
  if (name.startsWith(QLatin1String("ISO-8859-"))) {
    const int part = name.mid(9).toInt(&ok);
    if (ok && part >= 1 && part <= 9)
      return 28590 + part;
  }
  return -1;
}

// Writes one character that the charset cannot hold.
void AppendUnmappable(QByteArray& out, qsizetype& length) {
  if (length >= out.size())
    out.resize(out.size() * 2 + 16);
  out[length++] = '?';
}

// The character at a UTF-16 position and its length in units (a lone surrogate is one unit).
char32_t CharacterAt(const char16_t* units, size_t left, size_t& length) {
  if (QChar::isHighSurrogate(units[0]) && left >= 2 && QChar::isLowSurrogate(units[1])) {
    length = 2;
    return QChar::surrogateToUcs4(units[0], units[1]);
  }
  length = 1;
  return units[0];
}

std::unique_ptr<char16_t[]> SingleByteTable(iconv_t cd);

// The byte of each UTF-16 unit in a charset of one byte per character: the decoding table turned
// round; -1 where no byte or more than one decodes to the unit (those are left to the converter).
using TByteOfUnit = std::vector<int16_t>;

// Made once per charset and kept: encoding many short texts must not build it each time.
std::shared_ptr<const TByteOfUnit> ByteOfUnitTable(const QString& charset) {
  static std::mutex lock;
  static std::unordered_map<QString, std::shared_ptr<const TByteOfUnit>> tables;
  const std::lock_guard<std::mutex> guard(lock);
  if (const auto found = tables.find(charset); found != tables.end())
    return found->second;
  std::shared_ptr<TByteOfUnit> table;
  const iconv_t cd = iconv_open(cNativeUtf16, charset.toLatin1().constData());
  if (cd != cNoIconv) {
    if (const std::unique_ptr<char16_t[]> chars = SingleByteTable(cd)) {
      table = std::make_shared<TByteOfUnit>(0x10000, int16_t(-1));
      std::vector<bool> seen(0x10000);
      for (int byte = 0; byte < 256; ++byte) {
        const char16_t unit = chars[byte];
        if (unit == cReplacementChar || QChar::isSurrogate(unit))
          continue;
        (*table)[unit] = seen[unit] ? int16_t(-1) : int16_t(byte);
        seen[unit] = true;
      }
    }
    iconv_close(cd);
  }
  tables.emplace(charset, table);
  return table;
}

QByteArray IconvEncode(const QString& text, const QString& charset) {
  const iconv_t cd = iconv_open(charset.toLatin1().constData(), cNativeUtf16);
  if (cd == cNoIconv)
    return text.toLatin1();
  // A charset of one byte per character takes most characters from the table; the converter only
  // gets what the table does not settle.
  const std::shared_ptr<const TByteOfUnit> byteOfUnit = ByteOfUnitTable(charset);
  const auto inTable = [&byteOfUnit](char16_t unit) { return byteOfUnit && (*byteOfUnit)[unit] >= 0; };
  QByteArray out(text.size() + 16, Qt::Uninitialized);
  qsizetype length = 0;
  const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
  const size_t total = size_t(text.size());
  // Characters the charset lacks, once met. The converter stops at each and is restarted after it, so
  // a text full of them would restart it per character; a known one is written as "?" at once and the
  // converter only gets the runs between them.
  std::unordered_set<char32_t> lacking;
  size_t at = 0;
  // The end of the run being converted: where the next known lacking character stands. A character
  // found lacking inside the run stops the converter by itself, so each character is looked at once.
  size_t runEnd = 0;
  while (at < total) {
    if (inTable(units[at])) {
      if (length >= out.size())
        out.resize(out.size() * 2 + 16);
      out[length++] = char((*byteOfUnit)[units[at]]);
      ++at;
      continue;
    }
    size_t charLength = 0;
    if (lacking.count(CharacterAt(units + at, total - at, charLength))) {
      AppendUnmappable(out, length);
      at += charLength;
      continue;
    }
    if (at >= runEnd) {
      runEnd = at + charLength;
      if (!lacking.empty() || byteOfUnit)
        while (runEnd < total && !inTable(units[runEnd]) &&
               !lacking.count(CharacterAt(units + runEnd, total - runEnd, charLength)))
          runEnd += charLength;
      else
        runEnd = total;
    }
    char* in = reinterpret_cast<char*>(const_cast<char16_t*>(units + at));
    size_t inLeft = (runEnd - at) * 2;
    while (inLeft > 0) {
      char* outPtr = out.data() + length;
      size_t outLeft = size_t(out.size() - length);
      const size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
      const int error = errno;
      length = outPtr - out.data();
      if (result != size_t(-1))
        break;
      if (error == E2BIG) {
        out.resize(out.size() * 2);
        continue;
      }
      // A character the charset lacks, or a lone surrogate: "?" stands for it.
      const size_t position = size_t(reinterpret_cast<char16_t*>(in) - units);
      lacking.insert(CharacterAt(units + position, total - position, charLength));
      AppendUnmappable(out, length);
      in += charLength * 2;
      inLeft -= std::min(inLeft, charLength * 2);
      break;
    }
    at = size_t(reinterpret_cast<char16_t*>(in) - units);
    if (inLeft == 0)
      at = std::max(at, runEnd);
  }
  // Close any shift state (ISO-2022 charsets).
  for (;;) {
    char* outPtr = out.data() + length;
    size_t outLeft = size_t(out.size() - length);
    const size_t result = iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    length = outPtr - out.data();
    if (result != size_t(-1) || errno != E2BIG)
      break;
    out.resize(out.size() * 2 + 16);
  }
  iconv_close(cd);
  out.truncate(length);
  return out;
}

// The bytes of a UTF-8 character cut at the end of the block are left out.
qsizetype Utf8CompleteLength(const char* bytes, qsizetype count) {
  qsizetype i = count;
  int continuations = 0;
  while (i > 0 && continuations < 3 && (uchar(bytes[i - 1]) & 0xC0) == 0x80) {
    --i;
    ++continuations;
  }
  if (i == 0)
    return count;
  const uchar lead = uchar(bytes[i - 1]);
  int need = 1;
  if (lead >= 0xF0 && lead < 0xF8)
    need = 4;
  else if (lead >= 0xE0 && lead < 0xF0)
    need = 3;
  else if (lead >= 0xC0 && lead < 0xE0)
    need = 2;
  return need > continuations + 1 ? i - 1 : count;
}

QString DecodeUtf16(const char* bytes, qsizetype count, bool bigEndian, qsizetype* used) {
  qsizetype units = count / 2;
  if (units > 0) {
    const char* last = bytes + (units - 1) * 2;
    const char16_t unit = bigEndian ? qFromBigEndian<char16_t>(last) : qFromLittleEndian<char16_t>(last);
    if (QChar::isHighSurrogate(unit))
      --units; // its low half is in the next block
  }
  QString text(units, Qt::Uninitialized);
  if (bigEndian)
    qFromBigEndian<char16_t>(bytes, units, text.data());
  else
    qFromLittleEndian<char16_t>(bytes, units, text.data());
  *used = units * 2;
  return text;
}

QString DecodeWithQt(QStringConverter::Encoding encoding, const char* bytes, qsizetype count) {
  // The byte-order mark stays a character: the callers skip it themselves where it belongs.
  QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
  return decoder.decode(QByteArrayView(bytes, count));
}

} // namespace

const TEncoding& TEncoding::UTF8() {
  static const TEncoding encoding(TKind::Utf8, QStringLiteral("UTF-8"), 65001, QByteArray("\xEF\xBB\xBF", 3));
  return encoding;
}

const TEncoding& TEncoding::Unicode() {
  static const TEncoding encoding(TKind::Utf16LE, QStringLiteral("UTF-16LE"), 1200, QByteArray("\xFF\xFE", 2));
  return encoding;
}

const TEncoding& TEncoding::BigEndianUnicode() {
  static const TEncoding encoding(TKind::Utf16BE, QStringLiteral("UTF-16BE"), 1201, QByteArray("\xFE\xFF", 2));
  return encoding;
}

const TEncoding& TEncoding::Default() {
  static const TEncoding encoding(TKind::Utf8, QStringLiteral("UTF-8"), 65001, QByteArray());
  return encoding;
}

std::optional<TEncoding> TEncoding::GetEncoding(const QString& charsetName) {
  const QString name = charsetName.trimmed().toUpper();
  if (name.isEmpty())
    return std::nullopt;
  if (name == QLatin1String("UTF-8") || name == QLatin1String("UTF8"))
    return UTF8();
  if (name == QLatin1String("UTF-16LE") || name == QLatin1String("UTF-16"))
    return Unicode();
  if (name == QLatin1String("UTF-16BE"))
    return BigEndianUnicode();
  if (name == QLatin1String("UTF-32LE") || name == QLatin1String("UTF-32"))
    return TEncoding(TKind::Utf32LE, QStringLiteral("UTF-32LE"), 12000, QByteArray("\xFF\xFE\0\0", 4));
  if (name == QLatin1String("UTF-32BE"))
    return TEncoding(TKind::Utf32BE, QStringLiteral("UTF-32BE"), 12001, QByteArray("\0\0\xFE\xFF", 4));
  if (name == QLatin1String("ISO-8859-1") || name == QLatin1String("LATIN1"))
    return TEncoding(TKind::Latin1, QStringLiteral("ISO-8859-1"), 28591, QByteArray());
  const iconv_t cd = iconv_open(cNativeUtf16, name.toLatin1().constData());
  if (cd == cNoIconv)
    return std::nullopt;
  iconv_close(cd);
  return TEncoding(TKind::Iconv, name, CodePageOfName(name), QByteArray());
}

QByteArray TEncoding::GetBytes(const QString& text) const {
  switch (FKind) {
  case TKind::Utf8:
    return text.toUtf8();
  case TKind::Utf16LE:
  case TKind::Utf16BE: {
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    if (FKind == TKind::Utf16BE)
      qToBigEndian<char16_t>(text.constData(), text.size(), bytes.data());
    else
      qToLittleEndian<char16_t>(text.constData(), text.size(), bytes.data());
    return bytes;
  }
  case TKind::Utf32LE:
  case TKind::Utf32BE: {
    QStringEncoder encoder(FKind == TKind::Utf32BE ? QStringConverter::Utf32BE : QStringConverter::Utf32LE,
                           QStringConverter::Flag::Stateless);
    return encoder.encode(text);
  }
  case TKind::Latin1:
    return text.toLatin1();
  case TKind::Iconv:
    return IconvEncode(text, FName);
  }
  return QByteArray();
}

QString TEncoding::GetString(const QByteArray& bytes) const { return GetString(bytes.constData(), bytes.size()); }

QString TEncoding::GetString(const char* bytes, qsizetype count) const {
  TTextDecoder decoder(*this);
  qsizetype used = 0;
  QString text = decoder.Decode(bytes, count, &used);
  if (used < count)
    text.append(QChar(cReplacementChar));
  return text;
}

namespace {

// The character of each byte when the charset has one byte per character and no shift state; none when
// a byte starts a longer sequence, shifts, or makes other than one character.
std::unique_ptr<char16_t[]> SingleByteTable(iconv_t cd) {
  auto table = std::make_unique<char16_t[]>(256);
  for (int byte = 0; byte < 256; ++byte) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char in = char(byte);
    char* inPtr = &in;
    size_t inLeft = 1;
    char16_t out[4];
    char* outPtr = reinterpret_cast<char*>(out);
    size_t outLeft = sizeof(out);
    const size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    const size_t units = (sizeof(out) - outLeft) / 2;
    if (result == size_t(-1) && errno == EILSEQ)
      table[byte] = cReplacementChar;
    else if (result != size_t(-1) && units == 1)
      table[byte] = out[0];
    else
      return nullptr;
  }
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  return table;
}

bool IsBase64Char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// The length of the longest start of a UTF-7 block that ends in the plain state: after a byte
// outside any shifted run ("+" up to the first byte that is no base64 digit, a "-" there included)
// that does not directly follow a run either. The converter reads a run cut by the end of its input,
// and the end of a broken run, otherwise than within the whole text; so no block ends there.
qsizetype Utf7CompleteLength(const char* bytes, qsizetype count) {
  qsizetype complete = 0;
  qsizetype i = 0;
  bool afterRun = false;
  while (i < count) {
    if (bytes[i] != '+') {
      if (!afterRun)
        complete = i + 1;
      afterRun = false;
      ++i;
      continue;
    }
    qsizetype end = i + 1;
    while (end < count && IsBase64Char(bytes[end]))
      ++end;
    if (end == count)
      break;
    if (bytes[end] == '-')
      ++end;
    i = end;
    afterRun = true;
  }
  return complete;
}

} // namespace

TTextDecoder::TTextDecoder(const TEncoding& encoding) : FEncoding(encoding) {
  if (FEncoding.Kind() != TEncoding::TKind::Iconv)
    return;
  FUtf7 = FEncoding.EncodingName() == QLatin1String("UTF-7");
  const QByteArray name = FEncoding.EncodingName().toLatin1();
  FIconv = iconv_open(cNativeUtf16, name.constData());
  if (FIconv == cNoIconv)
    return;
  FByteTable = SingleByteTable(static_cast<iconv_t>(FIconv));
  if (!FByteTable) {
    // The probe may leave a character in the converter that a reset does not drop (windows-1258
    // holds a base letter back for a combining mark): decode with a fresh one.
    iconv_close(static_cast<iconv_t>(FIconv));
    FIconv = iconv_open(cNativeUtf16, name.constData());
  }
}

TTextDecoder::~TTextDecoder() {
  if (FIconv && FIconv != cNoIconv)
    iconv_close(static_cast<iconv_t>(FIconv));
}

QString TTextDecoder::Decode(const char* bytes, qsizetype count, qsizetype* used, bool last) {
  switch (FEncoding.Kind()) {
  case TEncoding::TKind::Utf8:
    *used = Utf8CompleteLength(bytes, count);
    return DecodeWithQt(QStringConverter::Utf8, bytes, *used);
  case TEncoding::TKind::Utf16LE:
  case TEncoding::TKind::Utf16BE:
    return DecodeUtf16(bytes, count, FEncoding.Kind() == TEncoding::TKind::Utf16BE, used);
  case TEncoding::TKind::Utf32LE:
  case TEncoding::TKind::Utf32BE:
    *used = count / 4 * 4;
    return DecodeWithQt(FEncoding.Kind() == TEncoding::TKind::Utf32BE ? QStringConverter::Utf32BE
                                                                      : QStringConverter::Utf32LE,
                        bytes, *used);
  case TEncoding::TKind::Latin1:
    *used = count;
    return QString::fromLatin1(bytes, count);
  case TEncoding::TKind::Iconv:
    break;
  }

  if (FByteTable) {
    QString text(count, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype i = 0; i < count; ++i)
      out[i] = FByteTable[uchar(bytes[i])];
    *used = count;
    return text;
  }
  const iconv_t cd = static_cast<iconv_t>(FIconv);
  if (cd == cNoIconv) {
    *used = count;
    return QString::fromLatin1(bytes, count);
  }
  const qsizetype given = count;
  if (FUtf7 && !last)
    count = Utf7CompleteLength(bytes, count);
  // No charset makes more UTF-16 units than bytes but for a few that compose; those grow the text.
  QString text(count + 16, Qt::Uninitialized);
  qsizetype length = 0;
  char* in = const_cast<char*>(bytes);
  size_t inLeft = size_t(count);
  while (inLeft > 0) {
    char* outPtr = reinterpret_cast<char*>(text.data() + length);
    size_t outLeft = size_t(text.size() - length) * 2;
    const size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    const int error = errno;
    length = (outPtr - reinterpret_cast<char*>(text.data())) / 2;
    if (result != size_t(-1))
      break;
    if (error == E2BIG) {
      text.resize(text.size() * 2);
      continue;
    }
    if (error == EINVAL)
      break; // a character cut at the end
    // An undecodable byte: U+FFFD stands for it and decoding goes on after it, from the initial
    // shift state. What the converter would make of its state after the error depends on where its
    // input ended; starting afresh keeps the text the same however it arrives in blocks.
    if (length >= text.size())
      text.resize(text.size() * 2);
    text[length++] = QChar(cReplacementChar);
    ++in;
    --inLeft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  *used = count - qsizetype(inLeft);
  Q_ASSERT(*used <= given);
  if (last && *used == given) {
    // The end of the text: what the converter still holds back (windows-1258 keeps a letter for a
    // combining mark that may follow) is text too.
    for (;;) {
      char* outPtr = reinterpret_cast<char*>(text.data() + length);
      size_t outLeft = size_t(text.size() - length) * 2;
      const size_t result = iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
      length = (outPtr - reinterpret_cast<char*>(text.data())) / 2;
      if (result != size_t(-1) || errno != E2BIG)
        break;
      text.resize(text.size() * 2 + 16);
    }
  }
  text.truncate(length);
  return text;
}

bool IsValidUtf8(const char* bytes, qsizetype count, bool MayEndMidCharacter) {
  const auto* p = reinterpret_cast<const uchar*>(bytes);
  const auto* const end = p + count;
  while (p < end) {
    const uchar lead = *p;
    if (lead < 0x80) {
      ++p;
      continue;
    }
    int length = 0;
    uchar low = 0x80, high = 0xBF; // the range of the byte after the lead
    if (lead >= 0xC2 && lead <= 0xDF)
      length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0)
        low = 0xA0; // no overlong form
      else if (lead == 0xED)
        high = 0x9F; // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0)
        low = 0x90;
      else if (lead == 0xF4)
        high = 0x8F; // nothing above U+10FFFF
    } else
      return false;
    for (int i = 1; i < length; ++i) {
      if (p + i == end)
        return MayEndMidCharacter;
      const uchar next = p[i];
      if (i == 1 ? (next < low || next > high) : (next < 0x80 || next > 0xBF))
        return false;
    }
    p += length;
  }
  return true;
}

// The UTF-8 of a text in a buffer from std::malloc, Size its bytes. A surrogate pair is its one
// character; a lone surrogate, which has no UTF-8 form, is U+FFFD.
char* MallocUtf8(QStringView text, int& size) {
  char* const buffer = static_cast<char*>(std::malloc(size_t(text.size()) * 3 + 1));
  if (!buffer)
    throw std::bad_alloc();
  char* out = buffer;
  const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
  const char16_t* const end = p + text.size();
  while (p < end) {
    char32_t c = *p++;
    if (c < 0x80) {
      *out++ = char(c);
      continue;
    }
    if (c >= 0xD800 && c < 0xE000) {
      if (c < 0xDC00 && p < end && *p >= 0xDC00 && *p < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (*p++ - 0xDC00);
        *out++ = char(0xF0 | (c >> 18));
        *out++ = char(0x80 | ((c >> 12) & 0x3F));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
        continue;
      }
      c = 0xFFFD;
    }
    if (c < 0x800) {
      *out++ = char(0xC0 | (c >> 6));
      *out++ = char(0x80 | (c & 0x3F));
    } else {
      *out++ = char(0xE0 | (c >> 12));
      *out++ = char(0x80 | ((c >> 6) & 0x3F));
      *out++ = char(0x80 | (c & 0x3F));
    }
  }
  size = static_cast<int>(out - buffer);
  return buffer;
}
