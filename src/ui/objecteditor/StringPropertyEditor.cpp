/*
 * Puts a one-line edit into a property row and tells a TControlPropertyHelper how the edit is
 * bound to the property. AddEdit does this for plain text. AddBrowseEdit adds a button whose click
 * runs a TBrowseRuntime, which hands the edit's text to a chooser and writes the answer back.
 */
#include "StringPropertyEditor.h"

#include "Button.h"
#include "Data.Identifier.h"
#include "Edit.h"
#include "StringProperty.h"
#include "System.SignalGuard.h"

bool TStringPropertyEditor::HandlesProperty(const QMetaProperty& PropInfo, TProperty* Prop) const {
  const QMetaType type = PropInfo.metaType();
  if (type != QMetaType::fromType<QString>() && type != QMetaType::fromType<TIdentString>())
    return false;
  // A property of another class, or none at all, counts as one-line text; only a TStringProperty
  // can ask for several lines.
  auto* text = qobject_cast<TStringProperty*>(Prop);
  return !text || !text->MultiLine();
}

TDroqEdit* TStringPropertyEditor::AddEdit(const QString& PropertyName, TProperty* Prop, QWidget* Row,
                                             TObjectEditorHelper* EditorHelper) {
  auto* helper = new TControlPropertyHelper(EditorHelper);
  helper->PropertyName = PropertyName;
  auto* edit = new TDroqEdit(Row);
  edit->setObjectName(QStringLiteral("edt") + PropertyName);
  edit->SetReadOnly(AttributeIsTrue(Prop, QStringLiteral("ReadOnly")));
  SetAlign(edit, alClient);
  EditorHelper->Add(edit, LayoutCentered);
  // The helper can bind only once these are filled in: Text is the property bound on the control,
  // and OnChange the signal that carries typed text back.
  helper->Control = edit;
  helper->ControlProperty = QStringLiteral("Text");
  helper->ChangeEvent = QStringLiteral("OnChange");
  return edit;
}

void TBrowseRuntime::Browse() {
  if (!Edit || !Choose)
    return;
  // Choose works on a copy, so a chooser that changes the text and then answers false leaves the
  // edit as it was.
  QString text = Edit->text();
  if (Choose(text))
    Edit->SetText(text);
}

TDroqEdit* TStringPropertyEditor::AddBrowseEdit(const QString& PropertyName, TProperty* Prop, QWidget* Row,
                                                TObjectEditorHelper* EditorHelper,
                                                std::function<bool(QString& Text)> Choose) {
  TDroqEdit* edit = AddEdit(PropertyName, Prop, Row, EditorHelper);
  // Owned by the row and used as the connection's context, so the click handler lasts no longer
  // than the row.
  auto* runtime = new TBrowseRuntime(Row);
  auto* button = new TDroqButton(Row);
  button->setObjectName(QStringLiteral("btn") + PropertyName);
  button->SetCaption(QStringLiteral("..."));
  SetAlign(button, alRight);
  EditorHelper->Add(button, LayoutSquareButton);
  runtime->Edit = edit;
  runtime->Choose = std::move(Choose);
  // The dialog runs program code (the open dialog service): its failure must not reach Qt's dispatch.
  QObject::connect(button, &TDroqButton::OnClick, runtime, [runtime] { RunFromSignal([runtime] { runtime->Browse(); }); });
  return edit;
}

void TStringPropertyEditor::AddPropertyEditor(const QMetaObject* /*SourceClass*/, const QString& PropertyName,
                                                 TProperty* Prop, QObject* Row,
                                                 TObjectEditorHelper* EditorHelper) const {
  AddEdit(PropertyName, Prop, AsWinControl(Row), EditorHelper);
}

void StringPropertyEditorModuleStart() { TObjectEditor::RegisterPropertyEditor<TStringPropertyEditor>(); }
void StringPropertyEditorModuleStop() {
  TObjectEditor::UnregisterPropertyEditor(&TStringPropertyEditor::staticMetaObject);
}
