/*
 * Tracks whether the focus lies inside a panel and, on selection, moves it to a suitable control.
 * The application object reports focus changes, FocusChanged turns crossings of the panel's edge
 * into SetSelected calls, and SetSelected asks GetDefaultControl for a target when needed. The
 * base finds that target by a recursive walk over the child widgets, sorted by their place in the
 * window.
 */
#include "ViewPanel.h"

#include "Button.h"
#include "CheckBox.h"
#include "ComboBox.h"
#include "Edit.h"
#include "Memo.h"
#include "PageControl.h"
#include "RadioButton.h"
#include "SpinEdit.h"

#include <QApplication>
#include <QGuiApplication>
#include <algorithm>

namespace {

// Deep enough for any form; a deeper tree is not searched further.
constexpr int cMaxDepth = 64;

bool CanFocus(const QWidget* w) {
  // Visibility is asked relative to the window, so the controls of a window that is not shown yet
  // still count.
  return w->isEnabled() && w->isVisibleTo(w->window()) && w->focusPolicy() != Qt::NoFocus;
}

void Collect(QWidget* Parent, QList<QWidget*>& Found, int Depth) {
  if (Depth > cMaxDepth)
    return;
  // Only the current page is walked; the return below keeps the general child loop from entering
  // the other pages.
  if (auto* pages = qobject_cast<TDroqPageControl*>(Parent)) {
    if (QWidget* page = pages->currentWidget()) {
      if (IsInputControl(page) && CanFocus(page))
        Found.append(page);
      Collect(page, Found, Depth + 1);
    }
    return;
  }
  for (QObject* child : Parent->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (!w || w->isWindow())
      continue;
    if (IsInputControl(w) && CanFocus(w))
      Found.append(w);
    Collect(w, Found, Depth + 1);
  }
}

} // namespace

bool IsInputControl(const QWidget* Control) {
  if (!Control)
    return false;
  if (auto* radio = qobject_cast<const TDroqRadioButton*>(Control))
    return radio->isChecked();
  return qobject_cast<const TDroqEdit*>(Control) || qobject_cast<const TDroqComboBox*>(Control) ||
         qobject_cast<const TDroqCheckBox*>(Control) || qobject_cast<const TDroqMemo*>(Control) ||
         qobject_cast<const TDroqSpinEdit*>(Control) || qobject_cast<const TDroqButton*>(Control) ||
         Control->inherits("QsciScintilla") || Control->inherits("TStandInListGrid") || Control->inherits("TDroqGridDBTableView");
}

QList<QWidget*> FocusableInputControls(QWidget* Root) {
  QList<QWidget*> found;
  Collect(Root, found, 0);
  QWidget* window = Root->window();
  // Positions are mapped to the window because controls of different parents have unrelated local
  // coordinates. The row decides first: (200, 10) comes before (5, 40). Controls at the same point
  // keep their tree order, parent before child.
  std::stable_sort(found.begin(), found.end(), [window](QWidget* a, QWidget* b) {
    const QPoint pa = a->mapTo(window, QPoint(0, 0));
    const QPoint pb = b->mapTo(window, QPoint(0, 0));
    return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
  });
  return found;
}

TViewPanel::TViewPanel(QWidget* Owner) : QFrame(Owner) {
  connect(qApp, &QApplication::focusChanged, this, &TViewPanel::FocusChanged);
  connect(qApp, &QGuiApplication::screenAdded, this, [this] { DisplayChanged(); });
  connect(qApp, &QGuiApplication::screenRemoved, this, [this] { DisplayChanged(); });
  connect(qApp, &QGuiApplication::primaryScreenChanged, this, [this] { DisplayChanged(); });
}

TViewPanel::~TViewPanel() {
  // Children are deleted after this body; a focused child dying moves the focus, and a half-destroyed
  // panel must not hear of it.
  disconnect(qApp, nullptr, this, nullptr);
}

void TViewPanel::FocusChanged(QWidget* Old, QWidget* Now) {
  // A move between two controls of the panel makes both flags true and changes nothing.
  const bool wasInside = Old && isAncestorOf(Old);
  const bool isInside = Now && (Now == this || isAncestorOf(Now));
  if (isInside && !wasInside)
    SetSelected(true);
  else if (wasInside && !isInside)
    SetSelected(false);
}

void TViewPanel::SetSelected(bool Value) {
  if (FSelected == Value)
    return;
  // Stored before the focus moves: setFocus below can come back through FocusChanged into
  // SetSelected(true), which the guard above then ends.
  FSelected = Value;
  if (Value) {
    QWidget* active = window()->focusWidget();
    if (!active || !IsInputControl(active) || !isAncestorOf(active)) {
      // Climbs from the innermost sheet outwards, so with nested page controls each one turns to
      // the page that holds this panel.
      for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* sheet = qobject_cast<TDroqTabSheet*>(w))
          if (TDroqPageControl* pages = sheet->PageControl()) {
            pages->setCurrentWidget(sheet);
            w = pages;
          }
      QWidget* control = GetDefaultControl();
      if (control && CanFocus(control))
        control->setFocus(Qt::OtherFocusReason);
    }
  }
  emit OnSelectedChange(this);
}

void TViewPanel::setVisible(bool Visible) {
  const bool wasVisible = isVisible();
  QFrame::setVisible(Visible);
  if (Visible && !wasVisible && isVisible())
    DoOnShow();
}

QWidget* TViewPanel::GetDefaultControl() {
  const QList<QWidget*> controls = FocusableInputControls(this);
  return controls.isEmpty() ? nullptr : controls.first();
}

void TViewPanel::DoOnShow() { emit OnShow(this); }
