#pragma once
// The bottom bar of the backup and repair dialogs: Start on the left and Close on the right, both as
// high as a command button and at least as wide as one, growing with their captions. Close ends the
// dialog with the modal result OK and answers Escape; it is the default button only where asked.

#include <QMargins>

class QWidget;
class TDroqButton;

struct TStartCloseBar {
  QWidget* Panel = nullptr;
  TDroqButton* Start = nullptr;
  TDroqButton* Close = nullptr;
};

// The bar "pnlBottom" with "btnStart" and "btnClose", inside Margins; the caller adds Panel to its layout.
TStartCloseBar MakeStartCloseBar(QWidget* Parent, const QMargins& Margins, bool CloseIsDefault);
