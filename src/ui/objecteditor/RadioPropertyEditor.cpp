/*
 * Shows a pick list as a column of radio buttons and ties the checked button to one property of
 * the edited object. AddPropertyEditor makes the buttons in the order of the list's items, so a
 * button's position serves as an index into both. The binding carries the source's value to the
 * helper, and a separate OnChange connection carries a click back.
 */
#include "RadioPropertyEditor.h"

#include "Binding.Properties.h"
#include "PickListProperty.h"
#include "RadioButton.h"
#include "SysUtils.h"


TRadioGroupHelper::TRadioGroupHelper(QObject* Owner) : TPropertyEditorHelper(Owner), FButtons(false) {}

// Released here because a virtual call from the base destructor would no longer reach this class's
// DetachSource.
TRadioGroupHelper::~TRadioGroupHelper() { ReleaseSource(); }

int TRadioGroupHelper::Index() const {
  int result = -1;
  for (int i = 0; i < FButtons.Count(); ++i)
    if (FButtons.Items(i)->isChecked())
      result = i;
  return result;
}

// With three buttons, 7 checks the last one and -1 the first. SetValue relies on this, since
// indexOf gives -1 for a text that is not among the items.
void TRadioGroupHelper::SetIndex(int Value) {
  if (FButtons.Count() == 0)
    return;
  Value = std::clamp(Value, 0, FButtons.Count() - 1);
  FButtons.Items(Value)->setChecked(true);
}

QString TRadioGroupHelper::Value() const {
  const int index = Index();
  return index >= 0 && index < FItems.size() ? FItems[index] : QString();
}

void TRadioGroupHelper::SetValue(const QString& Value) { SetIndex(int(FItems.indexOf(Value))); }

void TRadioGroupHelper::AttachSource() {
  if (!Source())
    return;
  // Enumerations are bound by ordinal, other properties by text; the click handler below has to
  // write back the same kind.
  const QString bound = BindsIndex ? QStringLiteral("Index") : QStringLiteral("Value");
  TPropertyBinding::Instance()->Add(Source(), PropertyName, this, bound);
  // Written back only when the user clicks: an unknown value shows the first choice without
  // replacing it.
  FClickConnection = connect(this, &TRadioGroupHelper::OnChange, this, [this] {
    if (!Source())
      return;
    const QVariant value = BindsIndex ? QVariant(Index()) : QVariant(Value());
    Source()->setProperty(PropertyName.toLatin1().constData(), value);
  });
}

void TRadioGroupHelper::DetachSource() {
  // The click handler has to go too, or a later attach would add a second one and write each click
  // twice.
  disconnect(FClickConnection);
  TPropertyBinding::Instance()->RemoveBindingsForObject(this);
}

bool TRadioPropertyEditor::HandlesProperty(const QMetaProperty& /*PropInfo*/, TProperty* Prop) const {
  auto* pickList = qobject_cast<TPickListProperty*>(Prop);
  return pickList && pickList->EditorType() == TPickListProperty::plRadioGroup;
}

// One unit per choice, since each button is laid out at one text box height.
int TRadioPropertyEditor::GetHeightUnits(TProperty* Prop) const {
  auto* pickList = qobject_cast<TPickListProperty*>(Prop);
  return pickList ? int(pickList->Items().size()) : 1;
}

void TRadioPropertyEditor::AddPropertyEditor(const QMetaObject* SourceClass, const QString& PropertyName,
                                                TProperty* Prop, QObject* Container,
                                                TObjectEditorHelper* ObjectEditorHelper) const {
  auto* pickList = qobject_cast<TPickListProperty*>(Prop);
  Assert(pickList != nullptr, QStringLiteral("Not a pick list: ") + PropertyName);
  const int index = SourceClass->indexOfProperty(PropertyName.toLatin1().constData());
  const bool isEnum = IsCheckedEnumPickList(SourceClass, PropertyName, pickList);
  // An enumeration without a meta-enum (declared outside a Q_OBJECT or Q_NAMESPACE) is still bound by
  // its ordinal: its values do not convert from the choices' texts.
  const bool plainEnum = index >= 0 && !isEnum &&
                         SourceClass->property(index).metaType().flags().testFlag(QMetaType::IsEnumeration);
  QWidget* container = AsWinControl(Container);
  auto* helper = new TRadioGroupHelper(ObjectEditorHelper);
  helper->SetItems(pickList->Items());
  helper->BindsIndex = isEnum || plainEnum;
  auto* panel = new QWidget(container);
  panel->setObjectName(QStringLiteral("pnl") + PropertyName);
  SetAlign(panel, alClient);
  const bool readOnly = AttributeIsTrue(Prop, QStringLiteral("ReadOnly"));
  for (int i = 0; i < pickList->Items().size(); ++i) {
    auto* button = new TDroqRadioButton(panel);
    SetAlign(button, alTop);
    ObjectEditorHelper->Add(button, LayoutTextBoxHeight);
    button->SetCaption(pickList->GetDisplayValue(i));
    helper->FButtons.Add(button);
    // The helper is the connection's context, so the connection ends when the helper is deleted.
    QObject::connect(button, &TDroqRadioButton::OnClick, helper, [helper] { emit helper->OnChange(helper); });
    button->setEnabled(!readOnly);
  }
  helper->PropertyName = PropertyName;
}

void RadioPropertyEditorModuleStart() { TObjectEditor::RegisterPropertyEditor<TRadioPropertyEditor>(); }
void RadioPropertyEditorModuleStop() {
  TObjectEditor::UnregisterPropertyEditor(&TRadioPropertyEditor::staticMetaObject);
}
