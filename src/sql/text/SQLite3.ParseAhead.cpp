#include "SQLite3.ParseAhead.h"

#include "SQLite3.ParserTools.h"

TParseAhead::~TParseAhead() { Stop(); }

void TParseAhead::Start(const QStringList& Texts, int Threads, qsizetype Minimum) {
  Stop();
  if (Threads < 1 || Texts.size() < Minimum)
    return;
  FTexts.reserve(std::size_t(Texts.size()));
  FIndex.reserve(Texts.size());
  for (const QString& text : Texts)
    if (!FIndex.contains(text)) {
      FIndex.insert(text, qsizetype(FTexts.size()));
      FTexts.push_back(text);
    }
  FSlots = std::make_unique<TSlot[]>(FTexts.size());
  FNext = 0;
  FStopping = false;
  for (int i = 0; i < Threads; ++i)
    FWorkers.emplace_back([this] { Work(); });
}

void TParseAhead::Stop() {
  FStopping = true;
  for (std::thread& worker : FWorkers)
    worker.join();
  FWorkers.clear();
  FSlots.reset();
  FIndex.clear();
  FTexts.clear();
}

void TParseAhead::Work() {
  // Each parse has a parser of its own; the statement is a plain object, handed to the reader
  // through its slot's state.
  const qsizetype count = qsizetype(FTexts.size());
  for (qsizetype i; !FStopping.load(std::memory_order_relaxed) && (i = FNext.fetch_add(1)) < count;) {
    TSlot& slot = FSlots[std::size_t(i)];
    int expected = sFree;
    if (!slot.State.compare_exchange_strong(expected, sParsing))
      continue; // the reader got there first
    try {
      slot.Statement = TryParseStatement(FTexts[std::size_t(i)]);
    } catch (...) {
      // Left empty: the reader parses it again and meets the error.
    }
    slot.State.store(sDone, std::memory_order_release);
    slot.State.notify_all();
  }
}

std::unique_ptr<TSQLStmt> TParseAhead::Take(const QString& SQL) {
  const auto found = FIndex.constFind(SQL);
  if (found == FIndex.cend())
    return ParseStatement(SQL);
  TSlot& slot = FSlots[std::size_t(found.value())];
  int state = sFree;
  if (slot.State.compare_exchange_strong(state, sTaken))
    return ParseStatement(SQL); // not reached by a worker: read here
  while (state == sParsing) {
    slot.State.wait(sParsing, std::memory_order_acquire);
    state = slot.State.load(std::memory_order_acquire);
  }
  if (state == sTaken || !slot.Statement)
    return ParseStatement(SQL); // taken before (a repeated text), or it failed ahead
  slot.State.store(sTaken, std::memory_order_relaxed);
  return std::move(slot.Statement);
}
