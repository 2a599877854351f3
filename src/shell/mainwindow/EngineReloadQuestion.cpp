/*
 * Reduces a Yes/No message box to a bool; any answer but Yes gives false.
 */
#include "EngineReloadQuestion.h"

#include "MessageDlg.h"

bool ConfirmEngineReload(const QString& Question) { return MessageDlg(Question, mtConfirmation, {mbYes, mbNo}) == mrYes; }
