#pragma once
// Storage for the SQL log's rows between the engine's callback and the data set. A long script logs
// hundreds of thousands of rows of which the cap keeps the newest few thousand, so adding a row must
// cost no allocation: rows are plain values in a ring that grows only while the log is filling up,
// and their texts are copied into large blocks that are dropped or reused whole, never one string at a
// time.

#include <QString>
#include <QStringView>

#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

// A first-in first-out ring of trivially copyable values; its room doubles when it is full, up to the
// usual most (past it only when needed), and is never given back, since a log that once held its cap
// will hold it again.
template <typename T> class TRing {
public:
  explicit TRing(std::size_t UsualMost) : FUsualMost(UsualMost) {}

  std::size_t size() const { return FCount; }
  bool empty() const { return FCount == 0; }
  T& operator[](std::size_t Index) { return FItems[Slot(Index)]; }
  const T& operator[](std::size_t Index) const { return FItems[Slot(Index)]; }
  T& front() { return (*this)[0]; }
  const T& front() const { return (*this)[0]; }

  // Room for one more value; push_back after it cannot fail.
  void MakeRoom() {
    if (FCount == FItems.size())
      Grow();
  }
  // The new last value, left as it was before: the caller sets what it needs.
  T& push_back() {
    MakeRoom();
    T& item = (*this)[FCount];
    ++FCount;
    return item;
  }
  void pop_front(std::size_t Count) {
    Count = Count < FCount ? Count : FCount;
    FHead = FItems.empty() ? 0 : Slot(Count);
    FCount -= Count;
  }
  void clear() {
    FHead = 0;
    FCount = 0;
  }

private:
  // Index < FItems.size() for every caller.
  std::size_t Slot(std::size_t Index) const {
    const std::size_t slot = FHead + Index;
    return slot < FItems.size() ? slot : slot - FItems.size();
  }
  void Grow() {
    const std::size_t size = FItems.size();
    const std::size_t doubled = size == 0 ? 64 : size * 2;
    std::vector<T> items(size < FUsualMost && doubled > FUsualMost ? FUsualMost : doubled);
    for (std::size_t i = 0; i < FCount; ++i)
      items[i] = (*this)[i];
    FItems.swap(items);
    FHead = 0;
  }

  std::size_t FUsualMost;
  std::vector<T> FItems;
  std::size_t FHead = 0;
  std::size_t FCount = 0;
};

// UTF-16 texts kept in order of addition, each zero-terminated, in blocks that are released whole
// once every text in them has been dropped. A text never spans two blocks.
class TLogTextStore {
public:
  // A copy of Text, valid until DropBefore passes its Ticket or Clear runs. Ticket: a number that
  // grows with each call, by which DropBefore finds the blocks to release.
  const char16_t* Add(QStringView Text, qint64 Ticket);
  // Releases the blocks whose texts all have tickets below FirstKept.
  void DropBefore(qint64 FirstKept);
  void Clear();

private:
  struct TBlock {
    std::unique_ptr<char16_t[]> Data;
    std::size_t Size = 0;
    std::size_t Used = 0;
    qint64 LastTicket = 0;
  };
  void Release(TBlock&& Block, std::size_t MaxSpares);

  std::deque<TBlock> FBlocks;
  // Emptied blocks of the usual size, kept for the next texts so that a log at its cap allocates
  // nothing; a few, since the cap's half of texts fits in that many.
  std::vector<TBlock> FSpares;
};
