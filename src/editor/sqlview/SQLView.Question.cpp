// The view's question, apart: the message dialog's label alignments and the settings' grid alignments
// share their names.

#include "MessageDlg.h"

#include <QCoreApplication>

// The question belongs to Owner's window: while a statement runs, only the Stop button and what it
// opens take input.
bool AskStopQueryExecution(QWidget* Owner) {
  std::unique_ptr<TMessageForm> form = CreateMessageForm(
      QCoreApplication::translate("TQuenlorSQLView", "Stop query execution?"), mtConfirmation, {mbYes, mbNo});
  form->setParent(Owner, form->windowFlags());
  return ShowMessageForm(std::move(form), 0, -1, -1, QString()) == mrYes;
}
