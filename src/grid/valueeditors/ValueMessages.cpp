/*
 * Shows the value editors' error boxes and Yes/No questions through MessageDlg.
 */
#include "ValueMessages.h"

#include "MessageDlg.h"

void ShowValueError(const QString& Text) { MessageDlg(Text, mtError, {mbOK}); }

bool ConfirmValueAction(const QString& Text) { return MessageDlg(Text, mtConfirmation, {mbYes, mbNo}) == mrYes; }
