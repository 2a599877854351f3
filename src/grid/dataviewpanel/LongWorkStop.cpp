#include "LongWorkStop.h"

#include "Button.h"
#include "Grid.PendingMessages.h"
#include "MessageDlg.h"
#include "SQLite3.Database.h"
#include "SQLite3.SQLDataSet.h"
#include "System.MainThread.h"
#include "System.ScopeGuard.h"
#include "System.SignalGuard.h"

#include <QCoreApplication>
#include <QWidget>

// The question belongs to Owner's window: while a statement runs, only the Stop button and what it
// opens take input.
bool AskStopQueryExecution(QWidget* Owner) {
  std::unique_ptr<TMessageForm> form = CreateMessageForm(
      QCoreApplication::translate("TQuenlorSQLView", "Stop query execution?"), mtConfirmation, {mbYes, mbNo});
  form->setParent(Owner, form->windowFlags());
  return ShowMessageForm(std::move(form), 0, -1, -1, QString()) == mrYes;
}

TLongWorkStop::TLongWorkStop(TDroqButton* Button, QWidget* Painted, QObject* Parent)
    : QObject(Parent), FButton(Button), FPainted(Painted) {
  FButton->setVisible(false);
  connect(FButton, &TDroqButton::OnClick, this, [this] { RunFromSignal([this] { StopClicked(); }); });
}

TLongWorkStop::~TLongWorkStop() { Unhook(); }

void TLongWorkStop::SetDataSet(TDataSet* Value) {
  auto* dataSet = dynamic_cast<TDLSQLDataSet*>(Value);
  if (dataSet == FDataSet)
    return;
  if (FDataSet)
    disconnect(FDataSet, nullptr, this, nullptr);
  Unhook();
  FDataSet = dataSet;
  if (!FDataSet)
    return;
  connect(FDataSet, &TDLSQLDataSet::LongWorkStarted, this, [this] { RunFromSignal([this] { WorkStarted(); }); });
  connect(FDataSet, &TDLSQLDataSet::LongWorkEnded, this, [this] { RunFromSignal([this] { WorkEnded(); }); });
}

void TLongWorkStop::WorkStarted() {
  // Rows a paint asks for are read without the pump.
  if (Watching() || !FDataSet || !FDataSet->Database() || (FPainted && FPainted->paintingActive()))
    return;
  FConnection = FDataSet->Database();
  FConnection->OnProgress().Add(TProgressEvent(this, &TLongWorkStop::Progress));
  FStopPending = false;
  FStarted.start();
  FLastPump.invalidate();
}

void TLongWorkStop::WorkEnded() { Unhook(); }

void TLongWorkStop::Unhook() {
  if (FConnection)
    FConnection->OnProgress().Remove(TProgressEvent(this, &TLongWorkStop::Progress));
  FConnection = nullptr;
  FStopPending = false;
  FButton->setVisible(false);
}

void TLongWorkStop::Progress(QObject*, bool& Continue) {
  if (!Watching() || FInPump || FStarted.elapsed() <= StopDelayMs)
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
  FButton->setVisible(true);
  FButton->setEnabled(true);
  ProcessPendingMessages(FButton);
  // The stop goes to the statement the user saw running, once.
  if (FStopPending) {
    FStopPending = false;
    Continue = false;
  }
}

void TLongWorkStop::StopClicked() {
  if (!Watching() || FStopPending)
    return;
  if (AskStopQueryExecution(FButton) && Watching())
    FStopPending = true;
}
