/*
 * Shows the message in an error box whose one button is OK.
 */
#include "ErrorDialog.h"

#include "MessageDlg.h"

void ShowErrorDialog(const QString& Message) { MessageDlg(Message, mtError, {mbOK}); }
