/*
 * Shows a list of names as one quoted line in a read-only box beside a "..." button. The helper
 * stands in the middle of two pairs of bindings: the source with List, and Value with the box's
 * Text. List and Value are two forms of the same FList, so a change from the source, the box or
 * the button ends in SetList, whose OnChange is the signal that both outgoing bindings name.
 */
#include "FieldListPropertyEditor.h"

#include "Binding.Properties.h"
#include "Button.h"
#include "Data.QuoteTools.h"
#include "Dialogs.GenericTextInput.h"
#include "Edit.h"
#include "FieldListProperty.h"
#include "SelectFields.h"

// Called while Edit and this class's DetachSource still exist; a base destructor would reach
// neither.
TFieldListHelper::~TFieldListHelper() { ReleaseSource(); }

void TFieldListHelper::SetList(const QStringList& Value) {
  // Stopping at an equal list keeps the two-way bindings from sending one change round in circles.
  if (Value == FList)
    return;
  FList = Value;
  emit OnChange(this);
}

QString TFieldListHelper::Value() const { return JoinIdentifierList(FList, true); }

void TFieldListHelper::SetValue(const QString& Value) {
  // Compares the quoted form first, so text that merely comes back from the box is not split
  // again.
  if (Value == this->Value())
    return;
  QStringList list;
  SplitIdentifierList(Value, list);
  SetList(list);
}

void TFieldListHelper::Choose() {
  QStringList items;
  if (OnGetItems) {
    OnGetItems(this, Source(), items);
    // A source that offers no fields ends the choice here; typing is for properties without
    // OnGetItems.
    if (items.isEmpty())
      return;
    // The chooser gets a copy, so FList changes only when the choice is confirmed.
    QStringList chosen = FList;
    if (SelectFields(items, items, chosen, QStringLiteral("Select ") + DisplayName))
      SetList(chosen);
    return;
  }
  QString value = Value();
  if (ExecuteTextInput(Caption, Prompt, {}, value))
    SetValue(value);
}

void TFieldListHelper::AttachSource() {
  if (!Source())
    return;
  TPropertyBinding* binding = TPropertyBinding::Instance();
  binding->Add(Source(), PropertyName, this, QStringLiteral("List"));
  binding->Add(this, QStringLiteral("List"), Source(), PropertyName, QStringLiteral("OnChange"));
  // The box shows Value but the signal is OnChange of the list, since Value is computed from FList
  // and has no signal of its own.
  if (Edit) {
    binding->Add(this, QStringLiteral("Value"), Edit, QStringLiteral("Text"), QStringLiteral("OnChange"));
    binding->Add(Edit, QStringLiteral("Text"), this, QStringLiteral("Value"), QStringLiteral("OnChange"));
  }
}

void TFieldListHelper::DetachSource() {
  TPropertyBinding* binding = TPropertyBinding::Instance();
  binding->RemoveBindingsForObject(this);
  if (Edit)
    binding->RemoveBindingsForObject(Edit);
}

bool TFieldListPropertyEditor::HandlesProperty(const QMetaProperty& /*PropInfo*/, TProperty* Prop) const {
  return qobject_cast<TFieldListProperty*>(Prop) != nullptr;
}

void TFieldListPropertyEditor::AddPropertyEditor(const QMetaObject* /*SourceClass*/, const QString& PropertyName,
                                                    TProperty* Prop, QObject* Row,
                                                    TObjectEditorHelper* EditorHelper) const {
  QWidget* row = AsWinControl(Row);
  auto* helper = new TFieldListHelper(EditorHelper);
  helper->PropertyName = PropertyName;
  auto* edit = new TDroqEdit(row);
  edit->setObjectName(QStringLiteral("edt") + PropertyName);
  edit->SetReadOnly(true);
  SetAlign(edit, alClient);
  EditorHelper->Add(edit, LayoutCentered);
  helper->Edit = edit;
  helper->OnGetItems = Prop->OnGetItems;
  helper->DisplayName = Prop->GetValue(QStringLiteral("Label"));
  helper->Caption = helper->DisplayName;
  helper->Prompt = helper->DisplayName;
  auto* button = new TDroqButton(row);
  button->setParent(row);
  button->setObjectName(QStringLiteral("btn") + PropertyName);
  button->SetCaption(QStringLiteral("..."));
  SetAlign(button, alRight);
  EditorHelper->Add(button, LayoutSquareButton);
  // The box accepts no typing, so hiding the button takes away the user's remaining way to change
  // a ReadOnly property.
  button->setVisible(!AttributeIsTrue(Prop, QStringLiteral("ReadOnly")));
  QObject::connect(button, &TDroqButton::OnClick, helper, &TFieldListHelper::Choose);
}

void FieldListPropertyEditorModuleStart() { TObjectEditor::RegisterPropertyEditor<TFieldListPropertyEditor>(); }
void FieldListPropertyEditorModuleStop() {
  TObjectEditor::UnregisterPropertyEditor(&TFieldListPropertyEditor::staticMetaObject);
}
