#pragma once
// Text encodings: a charset with its byte-order mark (preamble), turning text into bytes and back.
// The Unicode encodings and Latin-1 are converted by Qt, every other charset by iconv under the name
// the charset detector reports (windows-1252, KOI8-R, SHIFT_JIS, GB18030 ...).
//
// An encoding is a small value: copy it freely. Bytes that cannot be decoded become U+FFFD; characters
// a charset cannot hold become "?".

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

class TEncoding {
public:
  enum class TKind { Utf8, Utf16LE, Utf16BE, Utf32LE, Utf32BE, Latin1, Iconv };

  // UTF-8 with its byte-order mark EF BB BF.
  static const TEncoding& UTF8();
  // UTF-16 little-endian with the mark FF FE.
  static const TEncoding& Unicode();
  // UTF-16 big-endian with the mark FE FF.
  static const TEncoding& BigEndianUnicode();
  // The system's 8-bit encoding, without a mark. Linux systems run on UTF-8 (Qt assumes the same).
  static const TEncoding& Default();

  // The encoding of a charset name (any letter case, iconv's spelling); none when neither Qt nor
  // iconv knows the charset.
  static std::optional<TEncoding> GetEncoding(const QString& charsetName);

  TKind Kind() const { return FKind; }
  // "UTF-8", "UTF-16LE", "WINDOWS-1252" ...
  const QString& EncodingName() const { return FName; }
  // The Windows code page number of the charset (65001, 1200, 1252 ...); -1 when it has none.
  int CodePage() const { return FCodePage; }
  // The byte-order mark written before the text; empty for most charsets.
  const QByteArray& GetPreamble() const { return FPreamble; }

  QByteArray GetBytes(const QString& text) const;
  // All bytes as text; an incomplete character at the end becomes U+FFFD.
  QString GetString(const QByteArray& bytes) const;
  QString GetString(const char* bytes, qsizetype count) const;

  bool operator==(const TEncoding& other) const {
    return FKind == other.FKind && FName == other.FName && FPreamble == other.FPreamble;
  }

private:
  TEncoding(TKind kind, const QString& name, int codePage, const QByteArray& preamble)
      : FKind(kind), FName(name), FCodePage(codePage), FPreamble(preamble) {}

  TKind FKind;
  QString FName;
  int FCodePage;
  QByteArray FPreamble;
};

// Decodes a text that arrives in blocks. It keeps the shift state of charsets that have one across
// blocks; a character cut at the end of a block is left for the next block.
class TTextDecoder {
public:
  explicit TTextDecoder(const TEncoding& encoding);
  ~TTextDecoder();
  TTextDecoder(const TTextDecoder&) = delete;
  TTextDecoder& operator=(const TTextDecoder&) = delete;

  // Decodes count bytes and answers in *used how many of them the text holds: all but the bytes of a
  // character cut at the end, and, unless the block is the last of the text, those of a shifted run
  // the block ends in (UTF-7), so that the text comes out as the whole-text decoding gives it
  // wherever the blocks are cut. Undecodable bytes inside the block become U+FFFD.
  QString Decode(const char* bytes, qsizetype count, qsizetype* used, bool last = true);

private:
  TEncoding FEncoding;
  void* FIconv = nullptr; // iconv_t of an iconv charset
  // The character of every byte, for an iconv charset of one byte per character: a table lookup
  // decodes several times faster than iconv.
  std::unique_ptr<char16_t[]> FByteTable;
  bool FUtf7 = false;
};

// The bytes are well-formed UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
// MayEndMidCharacter: the bytes are the start of a longer text, so a character cut off at the end
// does not count against them.
bool IsValidUtf8(const char* bytes, qsizetype count, bool MayEndMidCharacter = false);
// The UTF-8 of a text in a buffer from std::malloc (the caller frees it, or hands it to an owner that
// does), Size its bytes: a surrogate pair as its character, a lone surrogate as U+FFFD.
char* MallocUtf8(QStringView text, int& size);
