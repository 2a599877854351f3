#pragma once
// Binding by name for the tab view factories: a binding is made only where both ends publish the
// name, so a setting or a model member that this build does not have yet is bound once it exists.

class QAbstractButton;
class QObject;
class QWidget;

namespace TabBinding {

// Source's property to Target's; with ChangeEvent the binding follows that event of Source.
void Property(QObject* Source, const char* SourceProperty, QObject* Target, const char* TargetProperty,
              const char* ChangeEvent = nullptr);
// Source's event to Target's published method.
void Event(QObject* Source, const char* SourceEvent, QObject* Target, const char* Method);
// The button runs the command Action of the window Commands (where the main view built its menus) and
// follows its state, as a control given an action does; nothing when either is missing.
void LinkButton(QAbstractButton* Button, QWidget* Commands, const char* Action);

} // namespace TabBinding
