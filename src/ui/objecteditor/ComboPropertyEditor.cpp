/*
 * Edits an enumeration or a pick list in a combo box. AddPropertyEditor chooses the style and the
 * first entries; once a source is attached, the helper binds it to the box in both directions.
 * Enumerations are bound by ItemIndex, so their entries must stand in index order. Other
 * properties are bound by text, which enters through the helper's Text so that a fixed list is
 * refreshed before the match, and leaves directly from the box.
 */
#include "ComboPropertyEditor.h"

#include "Binding.Properties.h"
#include "ComboBox.h"
#include "PickListProperty.h"
#include "SysUtils.h"


// Called here because a base destructor could no longer reach this class's DetachSource or its
// ComboBox.
TComboBoxHelper::~TComboBoxHelper() { ReleaseSource(); }

QString TComboBoxHelper::Text() const { return ComboBox ? ComboBox->currentText() : QString(); }

void TComboBoxHelper::SetText(const QString& Value) {
  if (!ComboBox)
    return;
  if (ComboBox->Style() == csDropDownList) {
    RefreshItems();
    // Without a match findText gives -1, which leaves the list with nothing selected.
    ComboBox->setCurrentIndex(ComboBox->findText(Value, Qt::MatchFixedString));
  } else
    ComboBox->SetText(Value);
}

void TComboBoxHelper::RefreshItems() {
  if (!OnGetItems || !ComboBox)
    return;
  QStringList items = ComboBox->Items();
  OnGetItems(this, Source(), items);
  // Refilling can lose the selection, so the text is read first and looked up again in a fixed
  // list; a text no longer offered ends as no selection. The blocker lasts to the end of the
  // method, so listeners do not take the refill for a user's change.
  const QString text = ComboBox->currentText();
  const QSignalBlocker block(ComboBox);
  ComboBox->SetItems(items);
  if (ComboBox->Style() == csDropDownList)
    ComboBox->setCurrentIndex(ComboBox->findText(text, Qt::MatchFixedString));
}

void TComboBoxHelper::AttachSource() {
  if (!Source() || !ComboBox)
    return;
  TPropertyBinding* binding = TPropertyBinding::Instance();
  if (IsEnumeration) {
    binding->Add(Source(), PropertyName, ComboBox, QStringLiteral("ItemIndex"));
    binding->Add(ComboBox, QStringLiteral("ItemIndex"), Source(), PropertyName, QStringLiteral("OnChange"));
  } else {
    binding->Add(Source(), PropertyName, this, QStringLiteral("Text"));
    binding->Add(ComboBox, QStringLiteral("Text"), Source(), PropertyName, QStringLiteral("OnChange"));
  }
}

void TComboBoxHelper::DetachSource() {
  TPropertyBinding* binding = TPropertyBinding::Instance();
  // The box may be destroyed before the helper, hence the test. The helper needs its own removal
  // because incoming text is bound to it and not to the box.
  if (ComboBox)
    binding->RemoveBindingsForObject(ComboBox);
  binding->RemoveBindingsForObject(this);
}

bool TComboPropertyEditor::HandlesProperty(const QMetaProperty& PropInfo, TProperty* Prop) const {
  if (PropInfo.isEnumType() && !PropInfo.isFlagType() && PropInfo.metaType() != QMetaType::fromType<bool>())
    return true;
  auto* pickList = qobject_cast<TPickListProperty*>(Prop);
  return pickList && (pickList->EditorType() == TPickListProperty::plDropDown ||
                      pickList->EditorType() == TPickListProperty::plDropDownList);
}

void TComboPropertyEditor::AddPropertyEditor(const QMetaObject* SourceClass, const QString& PropertyName,
                                                TProperty* Prop, QObject* Row,
                                                TObjectEditorHelper* EditorHelper) const {
  QWidget* row = AsWinControl(Row);
  auto* pickList = qobject_cast<TPickListProperty*>(Prop);
  const bool isEnum = IsCheckedEnumPickList(SourceClass, PropertyName, pickList);
  auto* helper = new TComboBoxHelper(EditorHelper);
  helper->PropertyName = PropertyName;
  helper->IsEnumeration = isEnum;
  auto* combo = new TDroqComboBox(row);
  combo->setObjectName(QStringLiteral("cmb") + PropertyName);
  combo->SetDropDownCount(20);
  combo->SetAutoComplete(true);
  // An enumeration stays a fixed list even if its pick list asks for plDropDown, since free text
  // has no index to store.
  const bool editable = !isEnum && pickList && pickList->EditorType() == TPickListProperty::plDropDown;
  combo->SetStyle(editable ? csDropDown : csDropDownList);
  if (pickList)
    combo->SetItems(pickList->Items());
  combo->setEnabled(!AttributeIsTrue(Prop, QStringLiteral("ReadOnly")));
  SetAlign(combo, alClient);
  EditorHelper->Add(combo, LayoutCentered);
  helper->ComboBox = combo;
  if (pickList)
    helper->OnGetItems = pickList->OnGetItems;
  // Refilled at each opening, so the entries can follow the source's present state. With helper as
  // the context, the connection ends when the helper is destroyed.
  QObject::connect(combo, &TDroqComboBox::OnDropDown, helper, [helper] { helper->RefreshItems(); });
}

void ComboPropertyEditorModuleStart() { TObjectEditor::RegisterPropertyEditor<TComboPropertyEditor>(); }
void ComboPropertyEditorModuleStop() {
  TObjectEditor::UnregisterPropertyEditor(&TComboPropertyEditor::staticMetaObject);
}
