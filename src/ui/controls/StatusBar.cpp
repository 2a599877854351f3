/*
 * Keeps the bar's panels in one list, in the order they were added, and colours their text as a
 * group. Adding a panel, or a palette or style change of the bar, sets the colour again on all of
 * them.
 */
#include "StatusBar.h"

#include "UI.Tools.h"

#include <QApplication>
#include <QEvent>

TDroqStatusPanel::TDroqStatusPanel(TStatusPanelStyle Style, QWidget* Parent) : QLabel(Parent), FStyle(Style) {
  setFrameShape(QFrame::NoFrame);
}

TDroqStatusBar::TDroqStatusBar(QWidget* Parent) : QStatusBar(Parent) { setSizeGripEnabled(true); }

TDroqStatusPanel* TDroqStatusBar::AddPanel(TStatusPanelStyle Style, int Width) {
  auto* panel = new TDroqStatusPanel(Style, this);
  if (Width > 0) {
    panel->SetWidth(Width);
    addWidget(panel);
  } else {
    addWidget(panel, 1);
  }
  FPanels.append(panel);
  UpdateFontColor();
  return panel;
}

void TDroqStatusBar::SetSimplePanel(bool) {
  if (FPanels.isEmpty())
    AddPanel(spsText, 0);
  // Drops panels from the end, so the first one keeps its text. removeWidget only takes a panel
  // out of the bar; the delete frees it.
  while (FPanels.size() > 1) {
    TDroqStatusPanel* panel = FPanels.takeLast();
    removeWidget(panel);
    delete panel;
  }
}

QString TDroqStatusBar::SimpleText() const { return SimplePanel() ? FPanels.first()->text() : QString(); }

void TDroqStatusBar::SetSimpleText(const QString& Value) {
  if (SimplePanel())
    FPanels.first()->setText(Value);
}

void TDroqStatusBar::SetParentFont(bool Value) {
  if (Value)
    setFont(QFont());
  setAttribute(Qt::WA_SetFont, !Value);
}

void TDroqStatusBar::UpdateFontColor() {
  if (FPanels.isEmpty())
    return;
  QPalette palette = this->palette();
  palette.setColor(QPalette::WindowText, SkinPainterActive() ? (IsDarkSkin() ? QColor(Qt::white) : QColor(Qt::black))
                                                             : QApplication::palette(this).color(QPalette::WindowText));
  // Set on the panels and not on the bar, whose own PaletteChange would call this method again.
  for (TDroqStatusPanel* panel : FPanels)
    panel->setPalette(palette);
}

void TDroqStatusBar::changeEvent(QEvent* Event) {
  QStatusBar::changeEvent(Event);
  if (Event->type() == QEvent::PaletteChange || Event->type() == QEvent::StyleChange)
    UpdateFontColor();
}
