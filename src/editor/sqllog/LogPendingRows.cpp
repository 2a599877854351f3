#include "LogPendingRows.h"

#include <algorithm>
#include <cstring>

namespace {

// Texts per block: room for a few hundred statements of a script; a longer text gets a block of its own.
constexpr std::size_t cBlockChars = 32 * 1024;
// While a burst runs, a trim frees many blocks at once that the next rows fill again; once the rows
// have gone to the data set, a few are kept for the next burst.
constexpr std::size_t cMaxSpares = 64;
constexpr std::size_t cIdleSpares = 4;

} // namespace

const char16_t* TLogTextStore::Add(QStringView Text, qint64 Ticket) {
  const std::size_t needed = std::size_t(Text.size()) + 1;
  if (FBlocks.empty() || FBlocks.back().Size - FBlocks.back().Used < needed) {
    TBlock block;
    if (needed <= cBlockChars && !FSpares.empty()) {
      block = std::move(FSpares.back());
      FSpares.pop_back();
    } else {
      block.Size = std::max(needed, cBlockChars);
      block.Data = std::make_unique_for_overwrite<char16_t[]>(block.Size);
    }
    block.Used = 0;
    FBlocks.push_back(std::move(block));
  }
  TBlock& block = FBlocks.back();
  char16_t* text = block.Data.get() + block.Used;
  std::memcpy(text, Text.utf16(), std::size_t(Text.size()) * sizeof(char16_t));
  text[Text.size()] = u'\0';
  block.Used += needed;
  block.LastTicket = Ticket;
  return text;
}

void TLogTextStore::DropBefore(qint64 FirstKept) {
  while (!FBlocks.empty() && FBlocks.front().LastTicket < FirstKept) {
    Release(std::move(FBlocks.front()), cMaxSpares);
    FBlocks.pop_front();
  }
}

void TLogTextStore::Clear() {
  for (TBlock& block : FBlocks)
    Release(std::move(block), cIdleSpares);
  FBlocks.clear();
  if (FSpares.size() > cIdleSpares)
    FSpares.resize(cIdleSpares);
}

void TLogTextStore::Release(TBlock&& Block, std::size_t MaxSpares) {
  if (Block.Size == cBlockChars && FSpares.size() < MaxSpares)
    FSpares.push_back(std::move(Block));
}
