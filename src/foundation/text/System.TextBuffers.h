#pragma once
// Reading the characters of a stream of any size in blocks of 1 MiB (less for a shorter stream of known
// size), decoded with a given encoding.
// The delimited-text import and the SQL script reader use it.

#include "TextEncoding.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <memory>

class QIODevice;

class TBuffer {
public:
  static constexpr qsizetype cBlockSize = 1048576;

  // The stream is not owned; reading starts at its current position. When that is its start and the
  // text begins with the encoding's byte-order mark, the mark is skipped. A block size other than
  // cBlockSize is for tests that put the block boundary where they want it.
  TBuffer(QIODevice* stream, const TEncoding& encoding, qsizetype blockSize = cBlockSize);
  virtual ~TBuffer();
  TBuffer(const TBuffer&) = delete;
  TBuffer& operator=(const TBuffer&) = delete;

  // The next character of the text; false at its end.
  bool GetChar(QChar& character) {
    if (FCurrent >= FChars.size() && !ReadBlocks())
      return false;
    character = FChars.constData()[FCurrent++];
    return true;
  }

  // The decoded characters not read yet (at least one; none at the end of the text), for readers that
  // scan runs of characters; Skip marks the first Count of them read.
  QStringView Pending() {
    if (FCurrent >= FChars.size() && !ReadBlocks())
      return {};
    return QStringView(FChars.constData() + FCurrent, FChars.size() - FCurrent);
  }
  void Skip(qsizetype count) { FCurrent += count; }

protected:
  // Decodes blocks until characters are waiting; false at the end of the text.
  bool ReadBlocks();

  QIODevice* FStream;
  QString FChars;
  QByteArray FBytes;
  qsizetype FCurrent = 0;
  TEncoding FEncoding;

private:
  bool ReadBlock();

  std::unique_ptr<TTextDecoder> FDecoder;
  // Bytes of a character cut at the end of the last block, waiting at the start of FBytes.
  qsizetype FCarried = 0;
  bool FFirstBlock = true;
  // The decoder has seen the end of the text.
  bool FEnded = false;
};

class TStringBuffer : public TBuffer {
public:
  using TBuffer::TBuffer;

  // Fills text, whose length the caller has set, with the next characters until it is full or the text
  // ends; answers how many were read. The rest of text stays as it was.
  qsizetype ReadBuffer(QString& text) { return ReadBuffer(text.data(), text.size()); }
  qsizetype ReadBuffer(QChar* text, qsizetype length);
};
