#pragma once
// The rows a data set writes on the user's word (the post of an edited or inserted row, the delete
// of a row) are the program's own writes: they meet another program's lock as a paste does, with the
// window painting and its Stop shown at once. That wait belongs to the layer that owns the window's
// Stop (TStoppableWrite), which this layer cannot see: that layer registers here how such a wait
// begins, as the main window registers its Stop, and the data set opens one around each write
// (TOwnWrite). Without a registration a write waits on the engine's own busy timeout.
//
//   TOwnWrite write(database);
//   try { ... the row's statements ... }
//   catch (...) { if (write.Outermost()) RaiseCouldNot(...); throw; }

#include <memory>

class TDLSQLiteDatabase;

// One wait of the program's own write, begun by the registered maker, ended by its destruction.
class TOwnWriteWait {
public:
  virtual ~TOwnWriteWait() = default;
};
using TOwnWriteWaitMaker = std::unique_ptr<TOwnWriteWait> (*)(TDLSQLiteDatabase* Database);
// Null: none; the writes wait on the engine's timeout.
void SetOwnWriteWaitMaker(TOwnWriteWaitMaker Maker);

// Marks Database as inside one of the program's own writes for its lifetime (held by the write that
// waits stoppably). A write of a data set meanwhile is a part of that write (a row of a paste): the
// write waits for it and names it in its box. Main thread only; elsewhere it marks nothing.
class TOwnWriteMark {
public:
  explicit TOwnWriteMark(const TDLSQLiteDatabase* Database);
  ~TOwnWriteMark();
  TOwnWriteMark(const TOwnWriteMark&) = delete;
  TOwnWriteMark& operator=(const TOwnWriteMark&) = delete;

private:
  const TDLSQLiteDatabase* FDatabase = nullptr;
};
bool InOwnWrite(const TDLSQLiteDatabase* Database);

// A data set's write of one row: begins the registered wait for its lifetime, unless it is a part of
// a write that waits already (InOwnWrite, or a run's stoppable wait), which then costs a look-up.
// Off the main thread it begins nothing.
class TOwnWrite {
public:
  explicit TOwnWrite(TDLSQLiteDatabase* Database);
  ~TOwnWrite();
  TOwnWrite(const TOwnWrite&) = delete;
  TOwnWrite& operator=(const TOwnWrite&) = delete;

  // The write is the user's action itself, not a part of a larger one: its box names it.
  bool Outermost() const { return FOutermost; }

private:
  std::unique_ptr<TOwnWriteWait> FWait;
  bool FOutermost = true;
};
