/*
 * A push button that can size itself to its caption and close its dialog with a result. With
 * automatic width on, the size is worked out again whenever the caption or font changes or the
 * button is shown.
 */
#include "Button.h"

#include "UI.UxGuide.Intf.h"

#include <QDialog>
#include <QEvent>
#include <QFontMetrics>

// Gives the caption as drawn, for measuring: "&Save && Exit" becomes "Save & Exit". A lone "&" at
// the end counts as "_", and an empty result becomes one space.
QString ButtonCaptionText(const QString& Caption) {
  QString result;
  for (qsizetype i = 0; i < Caption.size(); ++i) {
    if (Caption[i] != QLatin1Char('&')) {
      result += Caption[i];
    } else if (i + 1 < Caption.size()) {
      result += Caption[++i];
    } else {
      result += QLatin1Char('_');
    }
  }
  return result.isEmpty() ? QStringLiteral(" ") : result;
}

TDroqButton::TDroqButton(QWidget* Parent) : QPushButton(Parent) {
  setAutoDefault(false);
  connect(this, &QPushButton::clicked, this, &TDroqButton::Clicked);
}

void TDroqButton::SetCaption(const QString& Value) {
  setText(Value);
  if (FAutoWidth)
    AdjustWidth();
}

void TDroqButton::SetAutoWidth(bool Value) {
  FAutoWidth = Value;
  if (FAutoWidth)
    AdjustWidth();
}

void TDroqButton::SetDefault(bool Value) {
  setDefault(Value);
  setAutoDefault(Value);
}

int TDroqButton::GetOptimalWidth() const {
  const QFontMetrics metrics(font());
  const int width =
      metrics.horizontalAdvance(ButtonCaptionText(text())) + 3 * metrics.horizontalAdvance(QLatin1Char('R')) + 16;
  // The guide's command button width is the lower limit, so short captions do not make narrow
  // buttons.
  return std::max(width, GetUxGuide()->GetCommandButtonWidth());
}

void TDroqButton::AdjustWidth() {
  resize(GetOptimalWidth(), height());
  updateGeometry();
}

QSize TDroqButton::sizeHint() const {
  const QSize hint = QPushButton::sizeHint();
  return FAutoWidth ? QSize(GetOptimalWidth(), hint.height()) : hint;
}

void TDroqButton::changeEvent(QEvent* Event) {
  QPushButton::changeEvent(Event);
  if (Event->type() == QEvent::FontChange && FAutoWidth)
    AdjustWidth();
}

void TDroqButton::showEvent(QShowEvent* Event) {
  QPushButton::showEvent(Event);
  if (FAutoWidth)
    AdjustWidth();
}

void TDroqButton::Clicked() {
  emit OnClick(this);
  // Read after the handlers have run, so a directly connected one can still set or clear the
  // result. Zero leaves the dialog open.
  if (FModalResult != 0)
    if (auto* dialog = qobject_cast<QDialog*>(window()))
      dialog->done(FModalResult);
}
