/*
 * Recognises text properties by their exact meta-type and reads from the attributes whether the
 * text may span several lines; a text other than True, in whatever case, means one line.
 */
#include "StringProperty.h"

#include "Data.Identifier.h"

bool TStringProperty::HandlesProperty(const QMetaProperty& PropInfo) const {
  const QMetaType type = PropInfo.metaType();
  return type == QMetaType::fromType<QString>() || type == QMetaType::fromType<TIdentString>();
}

bool TStringProperty::MultiLine() const {
  return GetValue(QStringLiteral("MultiLine")).compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0;
}

void ObjectEditorStringPropModuleStart() {
  DataIdentifierModuleStart();
  RegisterPropertyClass(&TStringProperty::staticMetaObject);
}

void ObjectEditorStringPropModuleStop() { UnregisterPropertyClass(&TStringProperty::staticMetaObject); }
