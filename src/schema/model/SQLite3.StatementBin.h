#pragma once
// Parse trees freed away from the main thread. A full refresh reads thousands of CREATE texts, and
// freeing their statements (many small blocks, most of them taken by the parsing threads, whose
// heaps the main thread would have to lock) costs the main thread about as much as parsing them
// costs a worker. The statements a refresh is done with go to the task pool in batches; without a
// running pool they are freed at once.

#include "SQLite3.SQLClasses.h"

#include <memory>
#include <vector>

class TStatementBin {
public:
  TStatementBin() = default;
  TStatementBin(const TStatementBin&) = delete;
  TStatementBin& operator=(const TStatementBin&) = delete;
  ~TStatementBin();

  // Keeps Statement until its batch is full, then hands the batch on.
  void Put(std::unique_ptr<TSQLStmt> Statement);
  // Hands on what is kept now.
  void Flush();

  // Puts the statement in Bin instead of deleting it.
  struct TPut {
    TStatementBin* Bin = nullptr;
    void operator()(TSQLStmt* Statement) const;
  };
  template <class T> using TPtr = std::unique_ptr<T, TPut>;

private:
  std::vector<std::unique_ptr<TSQLStmt>> FStatements;
};
