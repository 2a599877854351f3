#include "Grid.PendingMessages.h"

#include "SysUtils.h"
#include "System.MainThread.h"
#include "System.ScopeGuard.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <memory>
#include <utility>
#include <vector>

namespace {

bool IsUserInput(const QEvent* Event) {
  switch (Event->type()) {
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonRelease:
  case QEvent::MouseButtonDblClick:
  case QEvent::MouseMove:
  case QEvent::KeyPress:
  case QEvent::KeyRelease:
  case QEvent::ShortcutOverride:
  case QEvent::Wheel:
  case QEvent::TouchBegin:
  case QEvent::TouchUpdate:
  case QEvent::TouchEnd:
  case QEvent::TouchCancel:
  case QEvent::TabletPress:
  case QEvent::TabletMove:
  case QEvent::TabletRelease:
  case QEvent::ContextMenu:
  case QEvent::NativeGesture:
  case QEvent::InputMethod:
    return true;
  case QEvent::Close:
    // The close box of a window; a close the program asks for itself is no input.
    return Event->spontaneous();
  default:
    return false;
  }
}

// Holds back the input that is not for the window while the pump runs.
class TInputGate : public QObject {
public:
  explicit TInputGate(QWidget* Window) : FWindow(Window) { qApp->installEventFilter(this); }
  ~TInputGate() override {
    qApp->removeEventFilter(this);
    for (auto& [receiver, event] : FHeld)
      if (receiver)
        QCoreApplication::postEvent(receiver, event.release());
  }

protected:
  bool eventFilter(QObject* Receiver, QEvent* Event) override {
    if (!IsUserInput(Event) || Belongs(Receiver))
      return false;
    FHeld.emplace_back(Receiver, std::unique_ptr<QEvent>(Event->clone()));
    return true;
  }

private:
  // The window's own widgets, and the widgets of windows opened from them (a drop-down list).
  bool IsWindowWidget(const QWidget* Widget) const {
    for (const QWidget* w = Widget; w; w = w->parentWidget())
      if (w == FWindow)
        return true;
    return false;
  }

  bool Belongs(QObject* Receiver) const {
    if (!FWindow)
      return true;
    if (auto* widget = qobject_cast<QWidget*>(Receiver))
      return IsWindowWidget(widget);
    if (auto* window = qobject_cast<QWindow*>(Receiver)) {
      // The window system's window of a top-level widget: the window holding ours lets its input on
      // to its widgets, which decide one by one.
      for (QWidget* top : QApplication::topLevelWidgets())
        if (top->windowHandle() == window)
          return top == FWindow->window() || IsWindowWidget(top);
      return false;
    }
    // Input for objects that are neither widgets nor windows (the application itself) goes on.
    return true;
  }

  QPointer<QWidget> FWindow;
  std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> FHeld;
};

bool GPumping = false;

} // namespace

void ProcessPendingMessages(QWidget* Window) {
  Assert(CurrentThreadIsMain(), QStringLiteral("ProcessPendingMessages runs on the main thread only."));
  if (GPumping || !Window)
    return;
  GPumping = true;
  auto done = ScopeExit([] { GPumping = false; });
  TInputGate gate(Window);
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}
