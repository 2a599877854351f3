#include "System.TextBuffers.h"

#include <QIODevice>
#include <cstring>

TBuffer::TBuffer(QIODevice* stream, const TEncoding& encoding)
    : FStream(stream), FBytes(cBlockSize, Qt::Uninitialized), FEncoding(encoding),
      FDecoder(std::make_unique<TTextDecoder>(encoding)) {}

TBuffer::~TBuffer() = default;

bool TBuffer::ReadBlocks() {
  while (FCurrent >= FChars.size())
    if (!ReadBlock())
      return false;
  return true;
}

bool TBuffer::ReadBlock() {
  FChars.clear();
  FCurrent = 0;
  const bool atStart = FFirstBlock && FStream->pos() == 0;
  FFirstBlock = false;

  // Fill the block whole, so that a short read never passes for the end of the text.
  qsizetype count = FCarried;
  while (count < cBlockSize) {
    const qint64 read = FStream->read(FBytes.data() + count, cBlockSize - count);
    if (read <= 0)
      break;
    count += read;
  }
  if (count == 0)
    return false;

  const QByteArray& preamble = FEncoding.GetPreamble();
  if (atStart && !preamble.isEmpty() && QByteArrayView(FBytes.constData(), count).startsWith(preamble))
    FCurrent = 1;

  qsizetype used = 0;
  FChars = FDecoder->Decode(FBytes.constData(), count, &used);
  FCarried = count - used;
  if (FCarried > 0 && count < cBlockSize) {
    // The text ends inside a character.
    FChars.append(QChar(0xFFFD));
    FCarried = 0;
  } else if (FCarried > 0) {
    // A character cut at the end of the block: its bytes start the next block.
    std::memmove(FBytes.data(), FBytes.constData() + used, size_t(FCarried));
  }
  return !FChars.isEmpty();
}

qsizetype TStringBuffer::ReadBuffer(QChar* text, qsizetype length) {
  qsizetype filled = 0;
  while (filled < length && ReadBlocks()) {
    const qsizetype count = qMin(length - filled, FChars.size() - FCurrent);
    std::memcpy(static_cast<void*>(text + filled), FChars.constData() + FCurrent, size_t(count) * sizeof(QChar));
    FCurrent += count;
    filled += count;
  }
  return filled;
}
