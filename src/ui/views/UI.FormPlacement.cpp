#include "UI.FormPlacement.h"

#include "Button.h"
#include "System.Logging.h"
#include "System.Services.h"
#include "System.SignalGuard.h"
#include "UI.Application.h"
#include "UI.FormPlacement.Intf.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <limits>

namespace {

// The area the rectangles share. Not QRect::intersected, which overflows for a rectangle at the lowest
// coordinate; a double, since each side may span the whole 32-bit range.
double CommonArea(const QRect& a, const QRect& b) {
  const qint64 width = std::min<qint64>(a.right(), b.right()) - std::max<qint64>(a.left(), b.left()) + 1;
  const qint64 height = std::min<qint64>(a.bottom(), b.bottom()) - std::max<qint64>(a.top(), b.top()) + 1;
  return width > 0 && height > 0 ? double(width) * double(height) : 0;
}

// The squared distance between the rectangles, a double for the same reason.
double Distance(const QRect& a, const QRect& b) {
  const double dx = double(std::max<qint64>({0, qint64(b.left()) - a.right(), qint64(a.left()) - b.right()}));
  const double dy = double(std::max<qint64>({0, qint64(b.top()) - a.bottom(), qint64(a.top()) - b.bottom()}));
  return dx * dx + dy * dy;
}

QList<QRect> MonitorRects() {
  QList<QRect> rects;
  for (const QScreen* screen : QGuiApplication::screens())
    rects.append(screen->geometry());
  return rects;
}

QString PlacementLine(const QStringList& Lines, const QString& Name, qsizetype* Index = nullptr) {
  const QString prefix = Name + QLatin1Char('=');
  for (qsizetype i = 0; i < Lines.size(); ++i)
    if (Lines[i].startsWith(prefix, Qt::CaseInsensitive)) {
      if (Index)
        *Index = i;
      return Lines[i].mid(prefix.size());
    }
  if (Index)
    *Index = -1;
  return QString();
}

} // namespace

int NearestMonitor(const QRect& Rect, const QList<QRect>& Monitors) {
  int best = -1;
  double bestArea = 0;
  for (int i = 0; i < Monitors.size(); ++i) {
    const double area = CommonArea(Rect, Monitors[i]);
    if (area > bestArea) {
      bestArea = area;
      best = i;
    }
  }
  if (best >= 0)
    return best;
  double bestDistance = std::numeric_limits<double>::infinity();
  for (int i = 0; i < Monitors.size(); ++i)
    if (const double d = Distance(Rect, Monitors[i]); d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  return best;
}

TPlacementFit FitPlacement(int ShowCmd, const QRect& Normal, const QList<QRect>& Monitors,
                           const std::optional<QRect>& MainFormBounds) {
  TPlacementFit fit;
  fit.ShowCmd = ShowCmd == SW_SHOWMINIMIZED ? SW_SHOWNORMAL : ShowCmd;
  fit.Normal = Normal;
  const int m1 = NearestMonitor(Normal, Monitors);
  const int m2 = MainFormBounds ? NearestMonitor(*MainFormBounds, Monitors) : m1;
  if (m2 < 0)
    return fit;
  const QRect target = Monitors[m2];
  // A maximised window is maximised on the screen of its normal rectangle, so that rectangle moves too.
  if (fit.ShowCmd == SW_SHOWMAXIMIZED && (target.left() != 0 || target.top() != 0))
    fit.MaximizeBounds = target;
  // In 64 bits: a stored rectangle may lie anywhere in the 32-bit range, and its size is cut to the
  // monitor's, so that no window is ever made larger than the monitor it opens on.
  const qint64 width = std::min(qint64(Normal.right()) - Normal.left() + 1, qint64(target.width()));
  const qint64 height = std::min(qint64(Normal.bottom()) - Normal.top() + 1, qint64(target.height()));
  qint64 left = Normal.left();
  qint64 top = Normal.top();
  if (m1 != m2) {
    left += qint64(target.left()) - Monitors[m1].left();
    top += qint64(target.top()) - Monitors[m1].top();
  }
  const bool inside = left >= target.left() && top >= target.top() &&
                      left + width <= qint64(target.left()) + target.width() &&
                      top + height <= qint64(target.top()) + target.height();
  if (!inside) {
    left = target.left() + (target.width() - width) / 2;
    top = target.top() + (target.height() - height) / 2;
  }
  fit.Normal = QRect(int(left), int(top), int(width), int(height));
  return fit;
}

TDroqForm::TDroqForm(QWidget* Owner) : QDialog(Owner) {}

TDroqForm::~TDroqForm() = default;

void TDroqForm::SetName(const QString& Value) {
  setObjectName(Value);
  if (!FPersistPlacement)
    return;
  FPosition = poDefaultPosOnly;
  RestorePlacement(false);
}

int TDroqForm::ShowModal() {
  FSaved = false;
  return exec();
}

void TDroqForm::showEvent(QShowEvent* Event) {
  FSaved = false;
  ApplyPosition();
  QDialog::showEvent(Event);
  if (FPersistPlacement)
    RestorePlacement(true);
  emit OnShow(this);
}

void TDroqForm::ApplyPosition() {
  QRect area;
  switch (FPosition) {
  case poOwnerFormCenter: {
    QWidget* owner = parentWidget() ? parentWidget()->window() : ApplicationMainForm();
    if (owner && owner != this && owner->isVisible()) {
      area = owner->geometry();
      break;
    }
    [[fallthrough]];
  }
  case poScreenCenter: {
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (s)
      area = s->availableGeometry();
    break;
  }
  default:
    return;
  }
  // move() places the frame, so the frame's size is what is centred.
  const QSize size = frameGeometry().size();
  if (area.isValid())
    move(area.left() + (area.width() - size.width()) / 2, area.top() + (area.height() - size.height()) / 2);
}

void TDroqForm::closeEvent(QCloseEvent* Event) {
  bool canClose = true;
  // A handler that failed to answer (a commit asked for before closing) keeps the form.
  try {
    EmitRaising(this, [&] { emit OnCloseQuery(this, &canClose); });
  } catch (...) {
    canClose = false;
    HandleException();
  }
  if (!canClose) {
    Event->ignore();
    return;
  }
  TCloseAction action = caHide;
  emit OnClose(this, &action);
  if (action == caNone) {
    Event->ignore();
    return;
  }
  if (action == caMinimize) {
    Event->ignore();
    showMinimized();
    return;
  }
  if (FPersistPlacement)
    SavePlacement();
  QDialog::closeEvent(Event);
  if (action == caFree && Event->isAccepted())
    deleteLater();
}

void TDroqForm::done(int Result) {
  if (FPersistPlacement && isVisible())
    SavePlacement();
  QDialog::done(Result);
}

void TDroqForm::reject() {
  // Closing the window of a modal form cancels it.
  done(mrCancel);
}

void TDroqForm::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
    for (TDroqButton* button : findChildren<TDroqButton*>())
      if (button->Cancel() && button->isVisible() && button->isEnabled()) {
        button->click();
        return;
      }
    Event->accept();
    return;
  }
  QDialog::keyPressEvent(Event);
}

void TDroqForm::SavePlacement() {
  if (FSaved || objectName().isEmpty())
    return;
  auto settings = TryGetService<IPlacementSettings>();
  if (!settings)
    return;
  FSaved = true;
  const QString line = objectName() + QLatin1Char('=') + GetFormPlacement(this).ToHex();
  QStringList lines = settings->Placements();
  qsizetype index = -1;
  PlacementLine(lines, objectName(), &index);
  if (index >= 0) {
    lines[index] = line;
  } else {
    lines.append(line);
  }
  settings->SetPlacements(lines);
}

void TDroqForm::RestorePlacement(bool ApplyShow) {
  // Without placement settings a form opens as one without a stored placement: over its owner.
  auto settings = TryGetService<IPlacementSettings>();
  const QString text = settings ? PlacementLine(settings->Placements(), objectName()) : QString();
  if (!text.isEmpty()) {
    try {
      ApplyPlacement(text, ApplyShow);
      return;
    } catch (const Exception& e) {
      // A damaged line costs the user nothing: the form opens where it would without one.
      TLogging::Log(this, QStringLiteral("Placement of ") + objectName() + QStringLiteral(" ignored: ") + e.Message());
    }
  }
  if (!ApplyShow)
    FPosition = poOwnerFormCenter;
}

void TDroqForm::ApplyPlacement(const QString& Text, bool ApplyShow) {
  TWindowPlacement placement = TWindowPlacement::FromHex(Text);
  // No window of ours was ever stored so: the line is damaged or made up.
  if (!placement.NormalRectValid())
    throw Exception(QStringLiteral("Invalid window rectangle"));
  // Other forms follow the main form onto its monitor; the main form itself comes back on the monitor
  // it was on.
  std::optional<QRect> mainBounds;
  if (QWidget* mainForm = ApplicationMainForm(); mainForm && mainForm != this)
    mainBounds = mainForm->geometry();
  const TPlacementFit fit =
      FitPlacement(static_cast<int>(placement.ShowCmd), placement.NormalRect(), MonitorRects(), mainBounds);
  placement.ShowCmd = fit.ShowCmd;
  placement.SetNormalRect(fit.Normal);
  if (fit.ShowCmd == SW_SHOWMAXIMIZED) {
    setWindowState(windowState() | Qt::WindowMaximized);
  } else {
    setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
  }
  if (!ApplyShow)
    placement.ShowCmd = SW_HIDE;
  SetFormPlacement(this, placement);
}
