#include "System.TextBuffers.h"

#include <QIODevice>
#include <cstring>

namespace {

// A block no larger than what is left of a stream of known size: a short text (a paste, a sample
// read for detection) does not take a whole block each time. A stream that grows meanwhile is read
// on in blocks of this size. A size of nothing left may be a file that tells no size (as those of
// /proc): the block stays whole.
qsizetype FittingBlockSize(QIODevice* stream, qsizetype blockSize) {
  if (stream && !stream->isSequential()) {
    const qint64 left = stream->size() - stream->pos();
    if (left > 0 && left < blockSize)
      blockSize = qsizetype(left);
  }
  return qMax<qsizetype>(blockSize, 4);
}

} // namespace

TBuffer::TBuffer(QIODevice* stream, const TEncoding& encoding, qsizetype blockSize)
    : FStream(stream), FBytes(FittingBlockSize(stream, blockSize), Qt::Uninitialized), FEncoding(encoding),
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

  qsizetype count = FCarried;
  bool ended = false;
  qsizetype used = 0;
  for (;;) {
    // Fill the block whole, so that a short read never passes for the end of the text.
    while (count < FBytes.size()) {
      const qint64 read = FStream->read(FBytes.data() + count, FBytes.size() - count);
      if (read <= 0) {
        ended = true;
        break;
      }
      count += read;
    }
    if (count == 0) {
      // The text ended with the last block; what the converter still holds back comes out once.
      if (FEnded)
        return false;
      FEnded = true;
      FChars = FDecoder->Decode(FBytes.constData(), 0, &used, true);
      return true;
    }
    FEnded = ended;
    FChars = FDecoder->Decode(FBytes.constData(), count, &used, ended);
    if (used > 0 || ended)
      break;
    // Nothing could be decoded without the bytes after the block (a shifted run longer than the
    // block): read on into a larger one.
    FBytes.resize(FBytes.size() * 2);
  }

  const QByteArray& preamble = FEncoding.GetPreamble();
  if (atStart && !preamble.isEmpty() && QByteArrayView(FBytes.constData(), count).startsWith(preamble))
    FCurrent = 1;

  FCarried = count - used;
  if (FCarried > 0 && ended) {
    // The text ends inside a character.
    FChars.append(QChar(0xFFFD));
    FCarried = 0;
  } else if (FCarried > 0) {
    // A character cut at the end of the block: its bytes start the next block.
    std::memmove(FBytes.data(), FBytes.constData() + used, size_t(FCarried));
  }
  // A block may decode to no character (the first half of a surrogate pair in a shifted run): that is
  // not the end of the text.
  return true;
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
