#include "Grid.StoppableWrite.h"

namespace {

QPointer<TStoppableRun>& WriteStop() {
  static QPointer<TStoppableRun> run;
  return run;
}

} // namespace

void SetOwnWriteStop(TStoppableRun* Run) { WriteStop() = Run; }

TStoppableRun* OwnWriteStop() { return WriteStop().data(); }

TStoppableWrite::TStoppableWrite(TDLSQLiteDatabase* Database) : FWait(Database) {
  TStoppableRun* run = OwnWriteStop();
  if (run && Database && run->Begin(Database))
    FRun = run;
}

TStoppableWrite::~TStoppableWrite() {
  if (FRun)
    FRun->End();
}
