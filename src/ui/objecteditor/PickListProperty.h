#pragma once
// The property kind of enumerations (other than Boolean): one choice per value, from ordinal 0 up.

#include "BaseListProperty.h"

class TPickListProperty : public TBaseListProperty {
  Q_OBJECT
  Q_PROPERTY(TPickListEditorType EditorType READ EditorType WRITE SetEditorType)

public:
  // How a pick list is edited: radio group, editable drop-down list, fixed drop-down list.
  enum TPickListEditorType { plRadioGroup, plDropDown, plDropDownList };
  Q_ENUM(TPickListEditorType)

  Q_INVOKABLE TPickListProperty() = default;
  bool HandlesProperty(const QMetaProperty& PropInfo) const override;
  // Items from the enumeration's names (which must start at ordinal 0), copied to DisplayValues.
  void Initialize(const QMetaProperty& PropInfo) override;

  TPickListEditorType EditorType() const { return FEditorType; }
  void SetEditorType(TPickListEditorType Value) { FEditorType = Value; }

private:
  TPickListEditorType FEditorType = plRadioGroup;
};

using TPickListEditorType = TPickListProperty::TPickListEditorType;

// Whether SourceClass's property PropertyName is an enumeration with a meta-enum (bound by its values'
// names). Such an enumeration must run from 0 to at most 31, and PickList, which it then needs
// (EInvalidCast without one), must offer one item per value.
bool IsCheckedEnumPickList(const QMetaObject* SourceClass, const QString& PropertyName,
                           const TPickListProperty* PickList);

void ObjectEditorPickListPropModuleStart();
void ObjectEditorPickListPropModuleStop();
