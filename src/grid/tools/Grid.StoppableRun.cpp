#include "Grid.StoppableRun.h"

#include "Button.h"
#include "Grid.PendingMessages.h"
#include "MessageDlg.h"
#include "SQLite3.Database.h"
#include "SQLite3.ReadLocks.h"
#include "SQLite3.SQLDataSet.h"
#include "System.MainThread.h"
#include "System.ScopeGuard.h"
#include "System.SignalGuard.h"

#include <QCoreApplication>
#include <QWidget>
#include <utility>
#include <vector>

namespace {

// Main thread only, as every run.
int GRunCount = 0;
bool GRunShown = false;

struct TAfterRunCall {
  QPointer<QObject> Context;
  std::function<void()> Call;
};
std::vector<TAfterRunCall> GAfterRun;

void RunStarted() { ++GRunCount; }

void RunShown() {
  if (GRunShown)
    return;
  GRunShown = true;
  emit RunNotifier()->RunShown();
}

void RunFinished() {
  if (--GRunCount > 0)
    return;
  GRunShown = false;
  std::vector<TAfterRunCall> waiting;
  waiting.swap(GAfterRun);
  for (TAfterRunCall& item : waiting) {
    if (!item.Context)
      continue;
    // From the event loop: the end of a run is deep inside the command that ran it.
    QObject* context = item.Context;
    QMetaObject::invokeMethod(
        context, [context, call = std::move(item.Call)]() mutable { AfterRun(context, std::move(call)); },
        Qt::QueuedConnection);
  }
  emit RunNotifier()->RunEnded();
}

} // namespace

// The question belongs to Owner's window: while a statement runs, only the Stop button and what it
// opens take input.
bool AskStopQueryExecution(QWidget* Owner) {
  std::unique_ptr<TMessageForm> form = CreateMessageForm(
      QCoreApplication::translate("TQuenlorSQLView", "Stop query execution?"), mtConfirmation, {mbYes, mbNo});
  form->setParent(Owner, form->windowFlags());
  return ShowMessageForm(std::move(form), 0, -1, -1, QString()) == mrYes;
}

bool RunInProgress() { return GRunCount > 0; }

void AfterRun(QObject* Context, std::function<void()> Call) {
  if (!Context || !Call)
    return;
  if (!RunInProgress()) {
    RunFromSignal([&Call] { Call(); });
    return;
  }
  GAfterRun.push_back({Context, std::move(Call)});
}

TRunNotifier* RunNotifier() {
  static TRunNotifier notifier;
  return &notifier;
}

// ---- TStoppableRun ----------------------------------------------------------------------------------

TStoppableRun::TStoppableRun(TDroqButton* Button, TLook Look, QObject* Parent)
    : QObject(Parent), FButton(Button), FLook(Look) {
  OfferStop(false);
  connect(FButton, &TDroqButton::OnClick, this, [this] { RunFromSignal([this] { StopClicked(); }); });
}

TStoppableRun::~TStoppableRun() {
  if (FDataSet)
    disconnect(FDataSet, nullptr, this, nullptr);
  if (FRunning)
    End();
}

bool TStoppableRun::Begin(TDLSQLiteDatabase* Connection) {
  Assert(CurrentThreadIsMain(), QStringLiteral("A stoppable run lives on the main thread only."));
  if (FRunning || !Connection)
    return false;
  FRunning = true;
  FConnection = Connection;
  Connection->OnProgress().Add(TProgressEvent(this, &TStoppableRun::Progress));
  FInputHold = std::make_unique<TInputHold>();
  FStopConfirmed = false;
  FStopPending = false;
  FStarted.start();
  FLastPump.invalidate();
  RunStarted();
  return true;
}

void TStoppableRun::End() {
  if (!FRunning)
    return;
  FRunning = false;
  FWorkRun = false;
  FStopPending = false;
  FLockWait.reset();
  if (FConnection)
    FConnection->OnProgress().Remove(TProgressEvent(this, &TStoppableRun::Progress));
  FConnection = nullptr;
  OfferStop(false);
  // The input kept during the run is delivered before the work that waited for the run's end.
  FInputHold.reset();
  RunFinished();
}

void TStoppableRun::OfferStop(bool Value) {
  if (FLook == TLook::Show)
    FButton->setVisible(Value);
  FButton->setEnabled(Value);
}

void TStoppableRun::Progress(QObject*, bool& Continue) {
  if (!FRunning || FInPump || !FStarted.isValid())
    return;
  // A wait for another program's lock is offered Stop at once: it may last the whole busy timeout.
  if (FStarted.elapsed() <= StopDelayMs && !TStoppableBusyWait::Waiting(FConnection.data()))
    return;
  if (FLastPump.isValid() && FLastPump.elapsed() <= ProgressIntervalMs)
    return;
  FInPump = true;
  auto done = ScopeExit([this] {
    FInPump = false;
    FLastPump.start();
  });
  // No timer or deferred call of the program runs in the middle of the statement.
  TMainThreadCallHold hold;
  RunShown();
  OfferStop(true);
  ProcessPendingMessages(FButton);
  // The stop goes to the statement the user saw running, once.
  if (FStopPending) {
    FStopPending = false;
    Continue = false;
  }
}

void TStoppableRun::StopClicked() {
  if (!FRunning || FStopConfirmed)
    return;
  if (!AskStopQueryExecution(FButton) || !FRunning)
    return;
  FStopConfirmed = true;
  FStopPending = true;
  emit OnStop(this);
}

void TStoppableRun::WatchDataSet(TDataSet* DataSet, QWidget* Painted) {
  auto* dataSet = dynamic_cast<TDLSQLDataSet*>(DataSet);
  FPainted = Painted;
  if (dataSet == FDataSet)
    return;
  if (FDataSet)
    disconnect(FDataSet, nullptr, this, nullptr);
  if (FWorkRun)
    End();
  FDataSet = dataSet;
  if (!FDataSet)
    return;
  connect(FDataSet, &TDLSQLDataSet::LongWorkStarted, this, [this] { RunFromSignal([this] { WorkStarted(); }); });
  connect(FDataSet, &TDLSQLDataSet::LongWorkEnded, this, [this] { RunFromSignal([this] { WorkEnded(); }); });
}

void TStoppableRun::WorkStarted() {
  // A run watches its own statements already. Rows a paint asks for are read without the pump.
  if (FRunning || !FDataSet || !FDataSet->Database() || (FPainted && FPainted->paintingActive()))
    return;
  FWorkRun = Begin(FDataSet->Database());
  // Rows, a sort or a count that meet another program's lock wait with Stop offered at once.
  if (FWorkRun)
    FLockWait = std::make_unique<TStoppableBusyWait>(FDataSet->Database());
}

void TStoppableRun::WorkEnded() {
  if (FWorkRun)
    End();
}
