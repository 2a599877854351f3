// A small program around the single-instance component, for tests that need real processes. It says
// on standard output what happened, one line each:
//   "first" / "alone"         Init's answer (receiving, or a start that goes on by itself)
//   "handed over windows N"   a later start that handed over; N windows were visible
//   "shown"                   the window is up (then minimised, so a hand-over must bring it back)
//   "received <JSON array>"   a hand-over's arguments, then "front 1" when the window is no longer
//                             minimised and "active 1" once the desktop activated it (then the
//                             window goes back to the task bar for the next hand-over)
// PROBE_SINGLE=0 makes no component (the setting off); PROBE_BLOCK_MS makes the handler block.

#include "OneInstance.h"
#include "UI.Application.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace {

void Say(const QString& Line) {
  std::fputs((Line + QLatin1Char('\n')).toUtf8().constData(), stdout);
  std::fflush(stdout);
}

class TReceiver : public QObject {
public:
  void InstanceStarted(QObject*, const QStringList& Params) {
    Say(QStringLiteral("received ") +
        QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(Params)).toJson(QJsonDocument::Compact)));
    QWidget* form = ApplicationMainForm();
    Say(QStringLiteral("front %1").arg(form && form->isVisible() && !form->isMinimized() ? 1 : 0));
    // The desktop activates the window when it gets to it, later on a loaded machine: asked until it
    // has (or a generous while has passed), never once after a fixed time.
    auto* clock = new QElapsedTimer;
    clock->start();
    auto* poll = new QTimer(form);
    QObject::connect(poll, &QTimer::timeout, form, [form, poll, clock] {
      const bool active = form->isActiveWindow();
      if (!active && clock->elapsed() < 60000)
        return;
      poll->stop();
      poll->deleteLater();
      delete clock;
      Say(QStringLiteral("active %1").arg(active ? 1 : 0));
      form->setWindowState(Qt::WindowMinimized);
    });
    poll->start(20);
    // A handler that waits for the user, as a key dialog for the handed-over file would.
    if (const int block = qEnvironmentVariableIntValue("PROBE_BLOCK_MS"))
      QThread::msleep(ulong(block));
  }
};

} // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  TReceiver receiver;
  std::unique_ptr<TOneInstance> one;
  if (qEnvironmentVariable("PROBE_SINGLE") != QStringLiteral("0")) {
    try {
      one = std::make_unique<TOneInstance>();
      one->SetUseHaltToExit(true);
      one->SetOnInstanceStarted(TOnInstanceStarted(&receiver, &TReceiver::InstanceStarted));
      Say(one->Init() ? QStringLiteral("first") : QStringLiteral("alone"));
    } catch (const EInstanceHandedOver&) {
      int visible = 0;
      for (QWidget* widget : QApplication::topLevelWidgets())
        visible += widget->isVisible() ? 1 : 0;
      Say(QStringLiteral("handed over windows %1").arg(visible));
      return 0;
    }
  }
  auto form = std::make_unique<QWidget>();
  form->resize(200, 100);
  QWidget* window = form.get();
  AddApplicationForm(std::move(form));
  window->show();
  window->setWindowState(Qt::WindowMinimized);
  Say(QStringLiteral("shown"));
  const int result = QApplication::exec();
  FreeApplicationForms();
  return result;
}
