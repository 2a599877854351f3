#include "Grid.StoppableWrite.h"

namespace {

QPointer<TStoppableRun>& WriteStop() {
  static QPointer<TStoppableRun> run;
  return run;
}

struct TRowWrite : TOwnWriteWait {
  explicit TRowWrite(TDLSQLiteDatabase* Database) : Write(Database) {}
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

TStoppableWrite::TStoppableWrite(TDLSQLiteDatabase* Database)
    : FMark(Database), FWait(Database), FDatabase(Database) {
  TStoppableRun* run = OwnWriteStop();
  if (!run || !Database || !run->Begin(Database))
    return;
  FRun = run;
  // After the run's own handler: it answers the wait the user saw, this one every later wait.
  Database->OnProgress().Add(TProgressEvent(this, &TStoppableWrite::Progress));
}

TStoppableWrite::~TStoppableWrite() {
  if (!FRun)
    return;
  if (FDatabase)
    FDatabase->OnProgress().Remove(TProgressEvent(this, &TStoppableWrite::Progress));
  FRun->End();
}

void TStoppableWrite::Progress(QObject*, bool& Continue) {
  if (FRun && FRun->StopConfirmed() && TStoppableBusyWait::Waiting(FDatabase.data()))
    Continue = false;
}
