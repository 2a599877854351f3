#pragma once
// Enumerations (other than Boolean) and pick lists edited as a drop-down list, fixed or editable.

#include "WidgetObjectEditor.h"

class TDroqComboBox;

class TComboBoxHelper : public TPropertyEditorHelper {
  Q_OBJECT
  Q_PROPERTY(QString Text READ Text WRITE SetText)

public:
  using TPropertyEditorHelper::TPropertyEditorHelper;
  ~TComboBoxHelper() override;

  QString Text() const;
  // A fixed list selects the entry equal to Value (letter case aside) after refreshing its entries.
  void SetText(const QString& Value);
  // Refills the entries through OnGetItems, when there is one.
  void RefreshItems();

  TGetItemsEvent OnGetItems;
  QPointer<TDroqComboBox> ComboBox;
  bool IsEnumeration = false;

protected:
  void AttachSource() override;
  void DetachSource() override;
};

class TComboPropertyEditor : public TWidgetPropertyEditor {
  Q_OBJECT

public:
  Q_INVOKABLE TComboPropertyEditor() = default;
  bool HandlesProperty(const QMetaProperty& PropInfo, TProperty* Prop) const override;
  void AddPropertyEditor(const QMetaObject* SourceClass, const QString& PropertyName, TProperty* Prop, QObject* Row,
                         TObjectEditorHelper* EditorHelper) const override;
};

void ComboPropertyEditorModuleStart();
void ComboPropertyEditorModuleStop();
