#pragma once
// A pick list edited as one radio button per choice.

#include "WidgetObjectEditor.h"
#include "System.Collections.h"

#include "RadioButton.h"

class TRadioGroupHelper : public TPropertyEditorHelper {
  Q_OBJECT
  Q_PROPERTY(QStringList Items READ Items WRITE SetItems)
  Q_PROPERTY(QString Value READ Value WRITE SetValue)
  Q_PROPERTY(int Index READ Index WRITE SetIndex)

public:
  explicit TRadioGroupHelper(QObject* Owner = nullptr);
  ~TRadioGroupHelper() override;

  QStringList Items() const { return FItems; }
  void SetItems(const QStringList& Value) { FItems = Value; }
  // Items[Index], empty without a checked choice.
  QString Value() const;
  // An unknown value checks the first choice.
  void SetValue(const QString& Value);
  // The last checked button, -1 when none.
  int Index() const;
  // Kept within the buttons.
  void SetIndex(int Value);

  // Not owning: the buttons belong to this helper as children of its panel.
  TDroqObjectList<TDroqRadioButton> FButtons;
  bool BindsIndex = false;

signals:
  void OnChange(QObject* Sender);

protected:
  void AttachSource() override;
  void DetachSource() override;

private:
  QStringList FItems;
  QMetaObject::Connection FClickConnection;
};

class TRadioPropertyEditor : public TWidgetPropertyEditor {
  Q_OBJECT

public:
  Q_INVOKABLE TRadioPropertyEditor() = default;
  bool HandlesProperty(const QMetaProperty& PropInfo, TProperty* Prop) const override;
  void AddPropertyEditor(const QMetaObject* SourceClass, const QString& PropertyName, TProperty* Prop,
                         QObject* Container, TObjectEditorHelper* ObjectEditorHelper) const override;
  bool RequiresSeparators() const override { return true; }
  int GetHeightUnits(TProperty* Prop) const override;
};

void RadioPropertyEditorModuleStart();
void RadioPropertyEditorModuleStop();
