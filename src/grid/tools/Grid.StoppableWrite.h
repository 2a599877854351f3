#pragma once
// The program's own writes (a paste, set cells, Empty Table, Delete, Rename, a design's Apply, a
// data set's post or delete of a row, through TOwnWrite of the data layer) meet
// another program's lock as a run does: while a TStoppableWrite lives, a statement of the connection
// that meets the lock waits as long as the busy timeout says (TStoppableBusyWait), the window paints,
// and the Stop the window offers for these writes (SetOwnWriteStop) shows at once; a Stop the user
// confirms ends the wait, and the statement fails with the engine's busy answer. Input meanwhile is
// held once and delivered once, as in every run. The write's own guard (TSavepointGuard) undoes what
// it began; the caller names the user's action in the one box (RaiseCouldNot).
//
//   TStoppableWrite write(database);
//   TSavepointGuard savepoint(database, ...);
//   ... the work, savepoint.Release() ...

#include "Grid.StoppableRun.h"
#include "SQLite3.OwnWrite.h"
#include "SQLite3.ReadLocks.h"

#include <QPointer>

// The Stop of the program's own writes (the main window's, in its status bar); null: none, and the
// writes wait for a lock without the window's turn. While one is set, the data sets' writes of a row
// wait through a TStoppableWrite too (SetOwnWriteWaitMaker); without one, on the engine's timeout.
void SetOwnWriteStop(TStoppableRun* Run);
TStoppableRun* OwnWriteStop();

// Once the user confirmed Stop, every later wait of the same write for the lock ends at once too (a
// write may wait more than once: the reads that prepare it, its BEGIN, its COMMIT).
class TStoppableWrite : public QObject {
public:
  // When the write becomes a run (RunInProgress, the window's commands held): at once, or only once
  // it waits for a lock, for a write of one row that mostly never waits (a data set's post).
  enum class TShow { Now, AtFirstWait };

  explicit TStoppableWrite(TDLSQLiteDatabase* Database, TShow Show = TShow::Now);
  ~TStoppableWrite() override;
  TStoppableWrite(const TStoppableWrite&) = delete;
  TStoppableWrite& operator=(const TStoppableWrite&) = delete;

private:
  void Progress(QObject* Sender, bool& Continue);

  // A row a data set writes meanwhile is a part of this write: it adds no wait of its own.
  TOwnWriteMark FMark;
  TStoppableBusyWait FWait;
  QPointer<TDLSQLiteDatabase> FDatabase;
  // Begun by this write; a write inside another one (or inside a run) watches nothing of its own.
  QPointer<TStoppableRun> FRun;
  bool FRunAtFirstWait = false;
  bool FWatching = false;
};
