/*
 * Sizes and centres a form at construction, then keeps a border switch and a selected flag in step
 * with the window. The border switch rewrites the window flags; the selected flag follows window
 * activation through changeEvent. Both setters ignore an unchanged value.
 */
#include "ViewForm.h"

#include "UI.UxGuide.Intf.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

TViewForm::TViewForm(QWidget* Owner) : TDroqForm(Owner) {
  setWindowTitle(QStringLiteral("ViewForm"));
  resize(635, 337);
  const auto guide = GetUxGuide();
  if (guide->GetMainForm()) {
    resize(50 * guide->GetHorzBaseUnits(), 5 * guide->GetVertBaseUnits());
  } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    resize(screen->geometry().width() * 4 / 5, screen->geometry().height() * 4 / 5);
  }
  SetPosition(poOwnerFormCenter);
}

TViewForm::~TViewForm() = default;

void TViewForm::SetHideBorder(bool Value) {
  if (FHideBorder == Value)
    return;
  FHideBorder = Value;
  // Read before setWindowFlags, which hides the widget: a form that was showing has to be shown
  // again.
  const bool visible = isVisible();
  Qt::WindowFlags flags = windowFlags();
  if (Value) {
    flags = (flags & ~(Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                       Qt::WindowCloseButtonHint)) |
            Qt::CustomizeWindowHint;
  } else {
    flags =
        (flags & ~Qt::CustomizeWindowHint) | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  }
  setWindowFlags(flags);
  if (visible)
    show();
}

void TViewForm::SetSelected(bool Value) {
  if (FSelected == Value)
    return;
  FSelected = Value;
  emit OnSelectedChanged(this);
}

int TViewForm::Execute() {
  // Takes ownership for the modal run, so the form is deleted even if ShowModal throws. The form
  // must live on the heap, and the caller must not touch it afterwards.
  std::unique_ptr<TViewForm> self(this);
  return ShowModal();
}

void TViewForm::changeEvent(QEvent* Event) {
  TDroqForm::changeEvent(Event);
  if (Event->type() == QEvent::ActivationChange)
    SetSelected(isActiveWindow());
}
