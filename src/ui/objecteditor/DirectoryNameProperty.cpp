/*
 * Matches properties declared with the folder-name type and lets Qt's variants convert that type
 * to and from plain text.
 */
#include "DirectoryNameProperty.h"

bool TDirectoryNameProperty::HandlesProperty(const QMetaProperty& PropInfo) const {
  return PropInfo.metaType() == QMetaType::fromType<TDirectoryName>();
}

void ObjectEditorDirectoryNamePropModuleStart() {
  // The stop function leaves the converters in place, so a later start must not register them
  // again.
  if (!QMetaType::hasRegisteredConverterFunction<TDirectoryName, QString>()) {
    QMetaType::registerConverter<TDirectoryName, QString>([](const TDirectoryName& Value) { return QString(Value); });
    QMetaType::registerConverter<QString, TDirectoryName>([](const QString& Value) { return TDirectoryName(Value); });
  }
  RegisterPropertyClass(&TDirectoryNameProperty::staticMetaObject);
}

void ObjectEditorDirectoryNamePropModuleStop() { UnregisterPropertyClass(&TDirectoryNameProperty::staticMetaObject); }
