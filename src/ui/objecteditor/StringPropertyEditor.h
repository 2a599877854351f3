#pragma once
// Text properties (QString and TIdentString) on one line; multi-line text goes to the memo editor.

#include "WidgetObjectEditor.h"

#include <QPointer>
#include <functional>

class TDroqEdit;

// What a "..." button beside a text box works on: Choose starts from the box's text and answers the
// chosen text (false on cancel), which then replaces the box's text.
class TBrowseRuntime : public QObject {
  Q_OBJECT

public:
  using QObject::QObject;
  QPointer<TDroqEdit> Edit;
  std::function<bool(QString& Text)> Choose;
  void Browse();
};

class TStringPropertyEditor : public TWidgetPropertyEditor {
  Q_OBJECT

public:
  Q_INVOKABLE TStringPropertyEditor() = default;
  bool HandlesProperty(const QMetaProperty& PropInfo, TProperty* Prop) const override;
  void AddPropertyEditor(const QMetaObject* SourceClass, const QString& PropertyName, TProperty* Prop, QObject* Row,
                         TObjectEditorHelper* EditorHelper) const override;

protected:
  // The edit, for the editors that add a "..." button beside it.
  static TDroqEdit* AddEdit(const QString& PropertyName, TProperty* Prop, QWidget* Row,
                            TObjectEditorHelper* EditorHelper);
  // The edit and a "..." button beside it that runs Choose on the edit's text.
  static TDroqEdit* AddBrowseEdit(const QString& PropertyName, TProperty* Prop, QWidget* Row,
                                  TObjectEditorHelper* EditorHelper, std::function<bool(QString& Text)> Choose);
};

void StringPropertyEditorModuleStart();
void StringPropertyEditorModuleStop();
