#pragma once
// Multi-line text and string lists: a plain memo, or the code memo when the property names a
// "Syntax".

#include "WidgetObjectEditor.h"

class TMemoHelper : public TControlPropertyHelper {
  Q_OBJECT

public:
  using TControlPropertyHelper::TControlPropertyHelper;
  ~TMemoHelper() override;
  QWidget* Memo() const { return qobject_cast<QWidget*>(Control.data()); }
  // Re-applies the editor theme to the code memo's highlighter.
  Q_INVOKABLE void HighlightersChange(QObject* Sender);

protected:
  void AttachSource() override;
  void DetachSource() override;
};

class TMemoPropertyEditor : public TWidgetPropertyEditor {
  Q_OBJECT

public:
  Q_INVOKABLE TMemoPropertyEditor() = default;
  bool HandlesProperty(const QMetaProperty& PropInfo, TProperty* Prop) const override;
  void AddPropertyEditor(const QMetaObject* SourceClass, const QString& PropertyName, TProperty* Prop, QObject* Row,
                         TObjectEditorHelper* EditorHelper) const override;
  int GetHeightUnits(TProperty* /*Prop*/) const override { return 10; }
};

void MemoPropertyEditorModuleStart();
void MemoPropertyEditorModuleStop();
