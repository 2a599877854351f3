#pragma once
// A list of field names shown as one quoted line, chosen with the field chooser (or typed when the
// property offers no fields).

#include "WidgetObjectEditor.h"

class TDroqEdit;

class TFieldListHelper : public TPropertyEditorHelper {
  Q_OBJECT
  Q_PROPERTY(QStringList List READ List WRITE SetList)
  Q_PROPERTY(QString Value READ Value WRITE SetValue)
  Q_PROPERTY(QString Caption MEMBER Caption)
  Q_PROPERTY(QString Prompt MEMBER Prompt)

public:
  using TPropertyEditorHelper::TPropertyEditorHelper;
  ~TFieldListHelper() override;

  QStringList List() const { return FList; }
  void SetList(const QStringList& Value);
  // The entries quoted with the configured pair, joined by ", ".
  QString Value() const;
  // Split as an identifier list (items trimmed and unquoted).
  void SetValue(const QString& Value);
  // The "..." button.
  void Choose();

  TGetItemsEvent OnGetItems;
  QPointer<TDroqEdit> Edit;
  QString Caption, Prompt, DisplayName;

signals:
  void OnChange(QObject* Sender);

protected:
  void AttachSource() override;
  void DetachSource() override;

private:
  QStringList FList;
};

class TFieldListPropertyEditor : public TWidgetPropertyEditor {
  Q_OBJECT

public:
  Q_INVOKABLE TFieldListPropertyEditor() = default;
  bool HandlesProperty(const QMetaProperty& PropInfo, TProperty* Prop) const override;
  void AddPropertyEditor(const QMetaObject* SourceClass, const QString& PropertyName, TProperty* Prop, QObject* Row,
                         TObjectEditorHelper* EditorHelper) const override;
};

void FieldListPropertyEditorModuleStart();
void FieldListPropertyEditorModuleStop();
