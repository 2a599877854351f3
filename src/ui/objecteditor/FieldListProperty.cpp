/*
 * Registers a property kind that claims nothing by type: its HandlesProperty answers false
 * whatever it is given.
 */
#include "FieldListProperty.h"

bool TFieldListProperty::HandlesProperty(const QMetaProperty& /*PropInfo*/) const { return false; }

void ObjectEditorFieldListPropModuleStart() { RegisterPropertyClass(&TFieldListProperty::staticMetaObject); }

void ObjectEditorFieldListPropModuleStop() { UnregisterPropertyClass(&TFieldListProperty::staticMetaObject); }
