/*
 * Keeps one start-up splash form alive between calls that make, show and free it. MakeSplash has
 * to come first; showing and closing do nothing while there is no form, so callers need not check
 * whether a splash was made. Its place comes from the main window's saved placement.
 */
#include "Splash.h"

#include "HelpAboutViewModel.h"
#include "System.Logging.h"
#include "System.Services.h"
#include "UI.BinaryTools.h"
#include "UI.Bootstrap.h"
#include "UI.FormPlacement.Intf.h"
#include "UI.FormPlacement.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <memory>

namespace {

// Turns null by itself if the form is destroyed elsewhere, so CloseSplash cannot delete it twice.
QPointer<QWidget> GSplash;

} // namespace

bool NoSplashRequested(const QStringList& Arguments) {
  for (int i = 1; i < Arguments.size(); ++i)
    if (Arguments[i].compare(QStringLiteral("-ns"), Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

void MakeSplash(const QStringList& Arguments) {
  TLogging::Log(QStringLiteral("MakeSplash"));
  if (NoSplashRequested(Arguments))
    return;
  std::unique_ptr<TViewModel> viewModel;
  QObject* view = nullptr;
  CreateServiceClasses(&TQuenlorHelpAboutViewModel::staticMetaObject, viewModel, view);
  auto* form = qobject_cast<QWidget*>(view);
  if (!form)
    return;
  form->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  PlaceSplashOnMainMonitor(form);
  GSplash = form;
  // The view model goes now; the form keeps its texts.
}

void ShowSplash() {
  TLogging::Log(QStringLiteral("ShowSplash"));
  if (!GSplash)
    return;
  GSplash->show();
  QApplication::processEvents();
  // Start-up holds the event loop from here on: the splash keeps the picture it has.
  GSplash->setUpdatesEnabled(false);
}

void CloseSplash(const QString& Caller) {
  if (!GSplash)
    return;
  QWidget* form = GSplash.data();
  // Cleared before the delete, so that code running during the form's destruction already finds no
  // splash.
  GSplash = nullptr;
  delete form;
  TLogging::Log(QStringLiteral("CloseSplash called from [") + Caller + QLatin1Char(']'));
  TLogging::CheckStartupTime(14.0 / 86400.0);
}

QWidget* SplashForm() { return GSplash.data(); }

void PlaceSplashOnMainMonitor(QWidget* Form) {
  const std::shared_ptr<IPlacementSettings> settings = TryGetService<IPlacementSettings>();
  if (!settings || !Form)
    return;
  const QString prefix = QStringLiteral("TQuenlorMainViewModel=");
  QString text;
  // No break here: when several lines carry the prefix, the last one wins.
  for (const QString& line : settings->Placements())
    if (line.startsWith(prefix, Qt::CaseInsensitive))
      text = line.mid(prefix.size());
  if (text.isEmpty())
    return;
  TWindowPlacement placement;
  try {
    placement = TWindowPlacement::FromHex(text);
  } catch (...) {
    return;
  }
  if (!placement.NormalRectValid())
    return;
  QList<QRect> monitors;
  for (const QScreen* screen : QGuiApplication::screens())
    monitors.append(screen->geometry());
  // A negative index means there is no monitor to centre on, and the form stays where it is.
  const int index = NearestMonitor(placement.NormalRect(), monitors);
  if (index < 0)
    return;
  // For a monitor with left edge 1920 and width 1920, a form 600 wide moves to 1920 + 1320 / 2 =
  // 2580.
  const QRect monitor = monitors[index];
  if (auto* form = qobject_cast<TDroqForm*>(Form))
    form->SetPosition(poDesigned);
  // Integer division toward zero, as the placement's own arithmetic does.
  Form->move(monitor.left() + (monitor.width() - Form->width()) / 2,
             monitor.top() + (monitor.height() - Form->height()) / 2);
}
