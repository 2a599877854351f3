/*
 * Derives the hex editor's colours from the application palette while a skin painter is active;
 * otherwise it returns early and the colours already set stay.
 */
#include "HexEditor.h"

#include "UI.Tools.h"

#include <QApplication>
#include <QPalette>

QColor MixColors3To1(const QColor& A, const QColor& B) {
  // Integer division rounds down: black mixed with white gives (3 * 0 + 255) / 4 = 63 per channel,
  // white mixed with black 765 / 4 = 191.
  return QColor((3 * A.red() + B.red()) / 4, (3 * A.green() + B.green()) / 4, (3 * A.blue() + B.blue()) / 4);
}

void TDroqHexEditor::SetDefaultThemeColors() {
  if (!SkinPainterActive())
    return;
  const QPalette p = QApplication::palette();
  THexColors c;
  c.AddressText = p.color(QPalette::ButtonText);
  c.AddressBkGnd = p.color(QPalette::Button);
  c.BkGnd = p.color(QPalette::Disabled, QPalette::Base);
  c.DigitTextOdd = p.color(QPalette::Text);
  // Reads DigitTextOdd, so that colour must be assigned first.
  c.DigitTextEven = MixColors3To1(c.DigitTextOdd, IsDarkColor(c.DigitTextOdd) ? QColor(Qt::white) : QColor(Qt::black));
  c.DigitBkGnd = p.color(QPalette::Base);
  c.HorzLines = p.color(QPalette::Mid);
  c.InactiveCaretBkGnd = Qt::white;
  c.InactiveCaretSelBkGnd = Qt::black;
  c.InactiveCaretSelText = Qt::white;
  c.InactiveCaretText = Qt::black;
  c.LinesHighLight = p.color(QPalette::Mid);
  c.SelBkGnd = c.SelBkGndFocused = p.color(QPalette::Highlight);
  c.SelText = c.SelTextFocused = p.color(QPalette::HighlightedText);
  c.Separators = p.color(QPalette::Dark);
  c.TextText = p.color(QPalette::Text);
  c.TextBkgnd = p.color(QPalette::Base);
  c.VertLines = p.color(QPalette::Mid);
  SetColors(c);
}
