/*
 * Ties properties declared as TFileName to the file-name kind and gives that type its text
 * conversions.
 */
#include "FileNameProperty.h"

bool TFileNameProperty::HandlesProperty(const QMetaProperty& PropInfo) const {
  return PropInfo.metaType() == QMetaType::fromType<TFileName>();
}

void ObjectEditorFileNamePropModuleStart() {
  // Stop leaves the converters registered, so a later start finds them here and does not register
  // them twice.
  if (!QMetaType::hasRegisteredConverterFunction<TFileName, QString>()) {
    QMetaType::registerConverter<TFileName, QString>([](const TFileName& Value) { return QString(Value); });
    QMetaType::registerConverter<QString, TFileName>([](const QString& Value) { return TFileName(Value); });
  }
  RegisterPropertyClass(&TFileNameProperty::staticMetaObject);
}

void ObjectEditorFileNamePropModuleStop() { UnregisterPropertyClass(&TFileNameProperty::staticMetaObject); }
