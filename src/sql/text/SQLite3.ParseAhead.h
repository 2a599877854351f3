#pragma once
// Statements parsed on worker threads ahead of one reader. The reader (the thread that made the
// object) takes each text's statement as it reaches it: done, it is handed over; being parsed, the
// reader waits for it; not reached yet, the reader parses it itself and the workers skip it. The
// workers take the texts in the order given, so a reader walking the same order finds most of them
// done while it works on what it took. A text that does not parse is parsed again by the reader,
// which raises the parser's error.

#include "SQLite3.SQLClasses.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

class TParseAhead {
public:
  TParseAhead() = default;
  TParseAhead(const TParseAhead&) = delete;
  TParseAhead& operator=(const TParseAhead&) = delete;
  // Stops the workers and frees what was not taken.
  ~TParseAhead();

  // Starts Threads workers on Texts, after stopping any earlier start; a repeated text is parsed once
  // (its first taker gets it). With fewer than Minimum texts, or no thread, nothing starts and every
  // text is parsed by its reader.
  void Start(const QStringList& Texts, int Threads, qsizetype Minimum);
  // The workers end after the text each is parsing and are joined; statements not taken are freed.
  void Stop();

  // The statement of SQL, owned by the caller: parsed ahead, else parsed now. Raises "Parsing
  // unsuccessful: " as ParseStatement does.
  std::unique_ptr<TSQLStmt> Take(const QString& SQL);

private:
  enum TState : int { sFree, sParsing, sDone, sTaken };
  struct TSlot {
    std::atomic<int> State{sFree};
    std::unique_ptr<TSQLStmt> Statement; // written by whoever moved State from sFree
  };

  void Work();

  std::vector<QString> FTexts;
  std::unique_ptr<TSlot[]> FSlots;
  QHash<QString, qsizetype> FIndex;
  std::atomic<qsizetype> FNext{0};
  std::atomic<bool> FStopping{false};
  std::vector<std::thread> FWorkers;
};
