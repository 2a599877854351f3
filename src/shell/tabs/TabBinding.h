#pragma once
// Binding by name for the tab view factories: a binding is made only where both ends publish the
// name, so a setting or a model member that this build does not have yet is bound once it exists.

class QObject;

namespace TabBinding {

// Source's property to Target's; with ChangeEvent the binding follows that event of Source.
void Property(QObject* Source, const char* SourceProperty, QObject* Target, const char* TargetProperty,
              const char* ChangeEvent = nullptr);
// Source's event to Target's published method.
void Event(QObject* Source, const char* SourceEvent, QObject* Target, const char* Method);

} // namespace TabBinding
