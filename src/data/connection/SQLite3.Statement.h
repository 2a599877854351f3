#pragma once
// One prepared engine statement, finalized exactly once on every path: when the holder goes (an
// exception included), when it receives a new statement, or when Finalize is called. Moving hands
// the statement over; nothing else finalizes a statement by hand.
//
//   TSQLiteStatement statement(driver);
//   CheckError(driver->sqlite3_prepare_v2(db, sql, -1, statement.Receive(), nullptr));
//   driver->sqlite3_step(statement.Get());

#include "SQLite3.Driver.h"

#include <utility>

class TSQLiteStatement {
public:
  TSQLiteStatement() = default;
  explicit TSQLiteStatement(const TSQLite3Driver* Driver) : FDriver(Driver) {}
  ~TSQLiteStatement() { Finalize(); }

  TSQLiteStatement(const TSQLiteStatement&) = delete;
  TSQLiteStatement& operator=(const TSQLiteStatement&) = delete;
  TSQLiteStatement(TSQLiteStatement&& Other) noexcept
      : FDriver(Other.FDriver), FStatement(std::exchange(Other.FStatement, nullptr)) {}
  TSQLiteStatement& operator=(TSQLiteStatement&& Other) noexcept {
    if (this != &Other) {
      Finalize();
      FDriver = Other.FDriver;
      FStatement = std::exchange(Other.FStatement, nullptr);
    }
    return *this;
  }

  sqlite3_stmt* Get() const { return FStatement; }
  // Stands where the engine's calls take the statement. A temporary holder finalizes its statement
  // at the end of the full expression, so its handle would dangle: that conversion does not compile.
  operator sqlite3_stmt*() const& { return FStatement; }
  operator sqlite3_stmt*() const&& = delete;
  const TSQLite3Driver* Driver() const { return FDriver; }

  // Where a prepare writes the new statement: the one held before is finalized first.
  sqlite3_stmt** Receive() {
    Finalize();
    return &FStatement;
  }
  sqlite3_stmt** Receive(const TSQLite3Driver* Driver) {
    Finalize();
    FDriver = Driver;
    return &FStatement;
  }

  // The engine's answer to the finalize (it repeats the last step's error, which was reported when
  // it happened); SQLITE_OK when nothing was held.
  int Finalize() noexcept {
    sqlite3_stmt* statement = std::exchange(FStatement, nullptr);
    return statement && FDriver ? FDriver->sqlite3_finalize(statement) : SQLITE_OK;
  }

private:
  const TSQLite3Driver* FDriver = nullptr;
  sqlite3_stmt* FStatement = nullptr;
};
