/*
 * Edits a flag property as a column of check boxes. The editor first checks that the property's
 * items agree with the enumeration's bits, then adds one box per item in ordinal order, so a box's
 * position in CheckBoxes is its bit number. The helper acts as its own control: Value packs the
 * boxes into a mask or spreads a mask over them, and a click on a box is passed on as the helper's
 * OnChange.
 */
#include "CheckListPropertyEditor.h"

#include "CheckBox.h"
#include "CheckListProperty.h"
#include "SysUtils.h"

#include <QMetaEnum>
#include <bit>

int TCheckListHelper::Value() const {
  int result = 0;
  // Boxes 0 and 2 checked give 1 | 4 = 5. The limit of 32 keeps the shift within the mask's width,
  // and a box already destroyed counts as unchecked.
  for (int i = 0; i < CheckBoxes.size() && i < 32; ++i)
    if (CheckBoxes[i] && CheckBoxes[i]->isChecked())
      result |= int(1u << i);
  return result;
}

void TCheckListHelper::SetValue(int Value) {
  for (int i = 0; i < CheckBoxes.size() && i < 32; ++i)
    if (CheckBoxes[i])
      CheckBoxes[i]->setChecked((unsigned(Value) >> i) & 1u);
}

bool TCheckListPropertyEditor::HandlesProperty(const QMetaProperty& PropInfo, TProperty* /*Prop*/) const {
  return PropInfo.isFlagType();
}

int TCheckListPropertyEditor::GetHeightUnits(TProperty* Prop) const {
  auto* list = qobject_cast<TCheckListProperty*>(Prop);
  return list ? int(list->Items().size()) : 1;
}

void TCheckListPropertyEditor::AddPropertyEditor(const QMetaObject* SourceClass, const QString& PropertyName,
                                                    TProperty* Prop, QObject* Row,
                                                    TObjectEditorHelper* EditorHelper) const {
  QWidget* row = AsWinControl(Row);
  const int index = SourceClass->indexOfProperty(PropertyName.toLatin1().constData());
  Assert(index >= 0, QStringLiteral("Property not found: ") + PropertyName);
  const QMetaEnum set = SourceClass->property(index).enumerator();
  int lowest = 32, highest = -1;
  for (int i = 0; i < set.keyCount(); ++i) {
    const unsigned bit = unsigned(set.value(i));
    // Skips zero and combined values: 6 & 5 is 4, so 6 is no element, while 4 & 3 is 0, so 4 is
    // one, with ordinal 2.
    if (bit == 0 || (bit & (bit - 1)) != 0)
      continue;
    const int ordinal = std::countr_zero(bit);
    lowest = std::min(lowest, ordinal);
    highest = std::max(highest, ordinal);
  }
  // With no single-bit key, lowest is still 32, so an enumeration without elements fails this
  // check too.
  Assert(lowest == 0, QStringLiteral("The set's elements do not start at 0"));
  Assert(highest < 32, QStringLiteral("The set has more than 32 elements"));
  auto* list = qobject_cast<TCheckListProperty*>(Prop);
  // Compared with highest + 1 and not with the number of keys, because the items include blanks
  // for unused bits.
  Assert(list != nullptr && list->Items().size() == highest + 1,
         QStringLiteral("The check list does not match the set ") + PropertyName);
  auto* helper = new TCheckListHelper(EditorHelper);
  helper->PropertyName = PropertyName;
  auto* panel = new QWidget(row);
  panel->setObjectName(QStringLiteral("pnl") + PropertyName);
  SetAlign(panel, alClient);
  for (const QString& item : list->Items()) {
    auto* box = new TDroqCheckBox(panel);
    box->SetCaption(item);
    SetAlign(box, alTop);
    EditorHelper->Add(box, LayoutTextBoxHeight);
    QObject::connect(box, &TDroqCheckBox::OnClick, helper, [helper] { emit helper->OnChange(helper); });
    helper->CheckBoxes.append(box);
  }
  helper->Control = helper;
  helper->ControlProperty = QStringLiteral("Value");
  helper->ChangeEvent = QStringLiteral("OnChange");
}

void CheckListPropertyEditorModuleStart() { TObjectEditor::RegisterPropertyEditor<TCheckListPropertyEditor>(); }
void CheckListPropertyEditorModuleStop() {
  TObjectEditor::UnregisterPropertyEditor(&TCheckListPropertyEditor::staticMetaObject);
}
