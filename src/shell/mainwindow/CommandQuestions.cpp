/*
 * Wraps MessageDlg in three fixed forms; in the question, every answer but mrYes counts as a
 * refusal.
 */
#include "CommandQuestions.h"

#include "MessageDlg.h"

bool ConfirmCommand(const QString& Question) { return MessageDlg(Question, mtConfirmation, {mbYes, mbNo}) == mrYes; }

void ShowCommandWarning(const QString& Text) { MessageDlg(Text, mtWarning, {mbOK}); }

void ShowCommandInformation(const QString& Text) { MessageDlg(Text, mtInformation, {mbOK}); }
