#include "Grid.StoppableWrite.h"

namespace {

QPointer<TStoppableRun>& WriteStop() {
  static QPointer<TStoppableRun> run;
  return run;
}

struct TRowWrite : TOwnWriteWait {
  explicit TRowWrite(TDLSQLiteDatabase* Database) : Write(Database, TStoppableWrite::TShow::AtFirstWait) {}
  TStoppableWrite Write;
};

std::unique_ptr<TOwnWriteWait> BeginRowWrite(TDLSQLiteDatabase* Database) {
  return std::make_unique<TRowWrite>(Database);
}

} // namespace

void SetOwnWriteStop(TStoppableRun* Run) {
  WriteStop() = Run;
  SetOwnWriteWaitMaker(Run ? &BeginRowWrite : nullptr);
}

TStoppableRun* OwnWriteStop() { return WriteStop().data(); }

TStoppableWrite::TStoppableWrite(TDLSQLiteDatabase* Database, TShow Show)
    : FMark(Database), FWait(Database), FDatabase(Database) {
  TStoppableRun* run = OwnWriteStop();
  if (!run || !Database)
    return;
  if (Show == TShow::AtFirstWait) {
    FRunAtFirstWait = true;
  } else {
    if (!run->Begin(Database))
      return;
    FRun = run;
  }
  // The run's own handler answers the wait the user saw when he stopped it, this one every later
  // wait of the write.
  FWatching = true;
  Database->OnProgress().Add(TProgressEvent(this, &TStoppableWrite::Progress));
}

TStoppableWrite::~TStoppableWrite() {
  if (FWatching && FDatabase)
    FDatabase->OnProgress().Remove(TProgressEvent(this, &TStoppableWrite::Progress));
  if (FRun)
    FRun->End();
}

void TStoppableWrite::Progress(QObject*, bool& Continue) {
  if (!TStoppableBusyWait::Waiting(FDatabase.data()))
    return;
  if (FRunAtFirstWait) {
    // The run watches the connection from the next slice of the wait on: the Stop shows then.
    FRunAtFirstWait = false;
    TStoppableRun* run = OwnWriteStop();
    if (run && run->Begin(FDatabase.data()))
      FRun = run;
    return;
  }
  if (FRun && FRun->StopConfirmed())
    Continue = false;
}
