#include "Grid.PendingMessages.h"

#include "SysUtils.h"
#include "System.MainThread.h"
#include "System.ScopeGuard.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPointer>
#include <QShortcut>
#include <QWidget>
#include <QWindow>
#include <memory>
#include <vector>

namespace {

enum class TInputKind {
  None,     // not input: paints, timers, focus and the like go on
  Typing,   // kept and delivered once
  Close,    // the close box: kept once per window
  Shortcut, // a command's key
  Pointer,  // dropped
};

TInputKind KindOf(const QEvent* Event) {
  switch (Event->type()) {
  case QEvent::KeyPress:
  case QEvent::KeyRelease:
  case QEvent::InputMethod:
    return TInputKind::Typing;
  case QEvent::Shortcut:
    return TInputKind::Shortcut;
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonRelease:
  case QEvent::MouseButtonDblClick:
  case QEvent::MouseMove:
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
    return TInputKind::Pointer;
  case QEvent::Close:
    // The close box of a window; a close the program asks for itself is no input.
    return Event->spontaneous() ? TInputKind::Close : TInputKind::None;
  default:
    // A shortcut override only asks the focused widget whether it takes a key itself; the answer
    // decides whether the key is typing or a command's shortcut.
    return TInputKind::None;
  }
}

struct THeldInput {
  QPointer<QObject> Receiver;
  std::unique_ptr<QEvent> Event; // null for a close
};

// The input kept for other windows, across every pump of the outermost hold.
std::vector<THeldInput> GHeld;
std::size_t GDropped = 0;
int GHoldDepth = 0;

void Deliver() {
  std::vector<THeldInput> held;
  held.swap(GHeld);
  for (THeldInput& item : held) {
    if (!item.Receiver)
      continue;
    if (!item.Event) {
      // A close event alone would only ask; the window closes as its close box closes it.
      QPointer<QObject> receiver = item.Receiver;
      QMetaObject::invokeMethod(
          receiver.data(),
          [receiver] {
            if (auto* widget = qobject_cast<QWidget*>(receiver.data()))
              widget->close();
            else if (auto* window = qobject_cast<QWindow*>(receiver.data()))
              window->close();
          },
          Qt::QueuedConnection);
      continue;
    }
    QCoreApplication::postEvent(item.Receiver, item.Event.release());
  }
}

// Holds back the input that is not for the window while the pump runs.
class TInputGate : public QObject {
public:
  explicit TInputGate(QWidget* Window) : FWindow(Window) { qApp->installEventFilter(this); }
  ~TInputGate() override { qApp->removeEventFilter(this); }

protected:
  bool eventFilter(QObject* Receiver, QEvent* Event) override {
    const TInputKind kind = KindOf(Event);
    if (kind == TInputKind::None)
      return false;
    if (kind == TInputKind::Shortcut) {
      if (ShortcutBelongs(Receiver))
        return false;
      ++GDropped;
      return true;
    }
    if (Belongs(Receiver, Event, kind))
      return false;
    switch (kind) {
    case TInputKind::Typing:
      if (IsCommandKey(Receiver, Event)) {
        ++GDropped;
        break;
      }
      Keep(Receiver, std::unique_ptr<QEvent>(Event->clone()));
      break;
    case TInputKind::Close:
      for (const THeldInput& item : GHeld)
        if (!item.Event && item.Receiver == Receiver)
          return true;
      Keep(Receiver, nullptr);
      break;
    default:
      ++GDropped;
      break;
    }
    return true;
  }

private:
  static void Keep(QObject* Receiver, std::unique_ptr<QEvent> Event) {
    if (GHeld.size() >= MaxHeldInput) {
      ++GDropped;
      return;
    }
    GHeld.push_back({Receiver, std::move(Event)});
  }

  // A key of one of the receiving window's commands that its focused widget does not take itself. A
  // command disabled during the operation gets no shortcut event: its key would come as plain typing
  // and, delivered at the end, reach the widget's own handling of it (Delete in a grid asks to delete
  // its rows), so that the command ran after all.
  static bool IsCommandKey(QObject* Receiver, QEvent* Event) {
    const auto* key = dynamic_cast<const QKeyEvent*>(Event);
    if (!key || key->key() == 0 || key->key() == Qt::Key_unknown)
      return false;
    switch (key->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
      return false;
    default:
      break;
    }
    QWidget* widget = qobject_cast<QWidget*>(Receiver);
    if (!widget)
      if (auto* window = qobject_cast<QWindow*>(Receiver))
        for (QWidget* top : QApplication::topLevelWidgets())
          if (top->windowHandle() == window) {
            widget = top->focusWidget() ? top->focusWidget() : top;
            break;
          }
    if (!widget)
      return false;
    const QKeySequence keys(QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key())));
    QWidget* top = widget->window();
    bool command = false;
    for (const QAction* action : top->findChildren<QAction*>())
      if (action->shortcuts().contains(keys)) {
        command = true;
        break;
      }
    if (!command)
      for (const QShortcut* shortcut : top->findChildren<QShortcut*>())
        if (shortcut->keys().contains(keys)) {
          command = true;
          break;
        }
    if (!command)
      return false;
    // The focused widget that takes the key itself (an editor's Delete) gets it as typing, as it would
    // outside the operation.
    QKeyEvent override(QEvent::ShortcutOverride, key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                       ushort(key->count()));
    override.ignore();
    QCoreApplication::sendEvent(widget, &override);
    return !override.isAccepted();
  }

  // The window's own widgets, and the widgets of windows opened from them (a drop-down list).
  bool IsWindowWidget(const QWidget* Widget) const {
    for (const QWidget* w = Widget; w; w = w->parentWidget())
      if (w == FWindow)
        return true;
    return false;
  }

  // A shortcut reaches a command (an action) or a widget; only the window's own widgets (a button's
  // mnemonic in the Stop question) take theirs.
  bool ShortcutBelongs(QObject* Receiver) const {
    if (!FWindow)
      return true;
    if (auto* widget = qobject_cast<QWidget*>(Receiver))
      return IsWindowWidget(widget);
    if (auto* shortcut = qobject_cast<QShortcut*>(Receiver)) {
      auto* parent = qobject_cast<QWidget*>(shortcut->parent());
      return parent && IsWindowWidget(parent);
    }
    return false;
  }

  bool Belongs(QObject* Receiver, QEvent* Event, TInputKind Kind) {
    if (!FWindow)
      return true;
    if (auto* widget = qobject_cast<QWidget*>(Receiver))
      return IsWindowWidget(widget);
    if (auto* window = qobject_cast<QWindow*>(Receiver)) {
      // The window system's window of a top-level widget: the window holding ours lets keys on to
      // its focused widget, which decides, and pointer input only to our widgets (a press passed on
      // would move the focus to the widget under it, even though that widget never sees it).
      for (QWidget* top : QApplication::topLevelWidgets())
        if (top->windowHandle() == window) {
          if (IsWindowWidget(top))
            return true;
          if (top != FWindow->window())
            return false;
          return Kind != TInputKind::Pointer || PointerBelongs(top, Event);
        }
      return false;
    }
    // Input for objects that are neither widgets nor windows (the application itself) goes on.
    return true;
  }

  // A press on our widget keeps the pointer ours until its release.
  bool PointerBelongs(QWidget* Top, QEvent* Event) {
    const auto* mouse = dynamic_cast<const QSinglePointEvent*>(Event);
    if (!mouse)
      return false;
    QWidget* under = Top->childAt(Top->mapFromGlobal(mouse->globalPosition().toPoint()));
    const bool ours = FPointerPressed || (under && IsWindowWidget(under));
    if (Event->type() == QEvent::MouseButtonPress && ours)
      FPointerPressed = true;
    else if (Event->type() == QEvent::MouseButtonRelease && mouse->buttons() == Qt::NoButton)
      FPointerPressed = false;
    return ours;
  }

  QPointer<QWidget> FWindow;
  bool FPointerPressed = false;
};

bool GPumping = false;

} // namespace

TInputHold::TInputHold() {
  Assert(CurrentThreadIsMain(), QStringLiteral("TInputHold lives on the main thread only."));
  ++GHoldDepth;
}

TInputHold::~TInputHold() {
  if (--GHoldDepth == 0)
    Deliver();
}

std::size_t HeldInputCount() { return GHeld.size(); }

std::size_t DroppedInputCount() { return GDropped; }

void ProcessPendingMessages(QWidget* Window) {
  Assert(CurrentThreadIsMain(), QStringLiteral("ProcessPendingMessages runs on the main thread only."));
  if (GPumping || !Window)
    return;
  GPumping = true;
  auto done = ScopeExit([] { GPumping = false; });
  TInputHold hold;
  TInputGate gate(Window);
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}
