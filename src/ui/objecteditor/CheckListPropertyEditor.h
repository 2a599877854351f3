#pragma once
// Sets (Q_FLAG properties): one check box per element; the runtime's Value is the bit mask.

#include "WidgetObjectEditor.h"

class TDroqCheckBox;

class TCheckListHelper : public TControlPropertyHelper {
  Q_OBJECT
  Q_PROPERTY(int Value READ Value WRITE SetValue)

public:
  using TControlPropertyHelper::TControlPropertyHelper;
  // Bit i set when box i is checked.
  int Value() const;
  void SetValue(int Value);
  QList<QPointer<TDroqCheckBox>> CheckBoxes;

signals:
  void OnChange(QObject* Sender);
};

class TCheckListPropertyEditor : public TWidgetPropertyEditor {
  Q_OBJECT

public:
  Q_INVOKABLE TCheckListPropertyEditor() = default;
  bool HandlesProperty(const QMetaProperty& PropInfo, TProperty* Prop) const override;
  void AddPropertyEditor(const QMetaObject* SourceClass, const QString& PropertyName, TProperty* Prop, QObject* Row,
                         TObjectEditorHelper* EditorHelper) const override;
  bool RequiresSeparators() const override { return true; }
  int GetHeightUnits(TProperty* Prop) const override;
};

void CheckListPropertyEditorModuleStart();
void CheckListPropertyEditorModuleStop();
