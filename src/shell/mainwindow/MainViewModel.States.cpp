// The command states of the main window: one run reads the terms once and hands them to each command
// part, which sets its commands' Enabled, Visible, shared keys and captions. See
// docs/command-states.md.

#include "MainViewModel.h"

#include "CommandStates.h"
#include "DatabaseCommands.h"
#include "Grid.StoppableRun.h"
#include "ObjectCommands.h"
#include "RowCommands.h"
#include "SQLCommands.h"
#include "System.Async.h"

void TQuenlorMainViewModel::ScheduleEnableActions() {
  if (!FAsync || FAsyncEnableActionsPending)
    return;
  FAsyncEnableActionsPending = true;
  FAsync->DoLater(TThreadMethod(this, &TQuenlorMainViewModel::EnableActions), toIfNotQueued);
}

void TQuenlorMainViewModel::TreePopupMenuPopup(QObject* /*Sender*/) {
  FTreePopupMenuVisible = true;
  EnableActions();
}

void TQuenlorMainViewModel::TreePopupMenuCloseUp(QObject* /*Sender*/) { FTreePopupMenuVisible = false; }

void TQuenlorMainViewModel::EnableActions() {
  FAsyncEnableActionsPending = false;
  ++FEnableActionsRuns;
  if (FActions && RunInProgress()) {
    DisableCommandsDuringRun(FActions.get());
    return;
  }
  EnsureValidMetadata();
  if (!FActions)
    return;
  const TCommandTerms terms = ReadCommandTerms(*this, FTreePopupMenuVisible);
  UpdateEncryptionSupport();
  FDatabaseCommands->UpdateCommandStates(terms);
  FObjectCommands->UpdateCommandStates(terms);
  FSQLCommands->UpdateCommandStates(terms);
  FRowCommands->UpdateCommandStates(terms);
}
