/*
 * Binds QObjects by the names of their properties, signals and methods, and ties buttons to
 * actions. Property and Event look both names up in the meta-objects first and pass the pair to
 * the shared binding instances only if both ends have them; otherwise they return without a
 * message.
 */
#include "TabBinding.h"

#include "Binding.Action.h"
#include "Binding.Properties.h"
#include "UI.DX.h"

#include <QAbstractButton>
#include <QAction>

#include <QMetaMethod>
#include <QObject>

namespace {

bool HasProperty(const QObject* Object, const char* Name) {
  const QMetaObject* meta = Object->metaObject();
  // Starts past QObject's own properties, so objectName is not found. The comparison ignores case:
  // "caption" matches Caption.
  for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i)
    if (qstricmp(meta->property(i).name(), Name) == 0)
      return true;
  return false;
}

bool HasMethod(const QObject* Object, const char* Name) {
  // Method names, unlike property names, must match in case. Base classes are searched too, and
  // overloads are not told apart, as name() has no parameters.
  for (const QMetaObject* m = Object->metaObject(); m; m = m->superClass())
    for (int i = m->methodOffset(); i < m->methodCount(); ++i)
      if (m->method(i).name() == Name)
        return true;
  return false;
}

} // namespace

namespace TabBinding {

void Property(QObject* Source, const char* SourceProperty, QObject* Target, const char* TargetProperty,
              const char* ChangeEvent) {
  if (!Source || !Target || !HasProperty(Source, SourceProperty) || !HasProperty(Target, TargetProperty))
    return;
  TPropertyBinding::Instance()->Add(Source, QLatin1String(SourceProperty), Target, QLatin1String(TargetProperty),
                                    ChangeEvent ? QLatin1String(ChangeEvent) : QString());
}

void Event(QObject* Source, const char* SourceEvent, QObject* Target, const char* Method) {
  if (!Source || !Target || !HasMethod(Source, SourceEvent) || !HasMethod(Target, Method))
    return;
  TActionBinding::Instance()->Add(Source, QLatin1String(SourceEvent), Target, QLatin1String(Method));
}

void LinkButton(QAbstractButton* Button, QWidget* Commands, const char* Action) {
  QAction* action = Button && Commands ? GetActionList(Commands)->FindAction(QLatin1String(Action)) : nullptr;
  if (!action)
    return;
  const auto follow = [Button, action] {
    Button->setEnabled(action->isEnabled());
    Button->setToolTip(action->toolTip());
  };
  // Needed once now, since changed reports only later changes of the action.
  follow();
  // Each of the two connections has the other object as its context, so both end when either the
  // button or the action is destroyed.
  QObject::connect(action, &QAction::changed, Button, follow);
  QObject::connect(Button, &QAbstractButton::clicked, action, [action] { action->trigger(); });
}

} // namespace TabBinding
