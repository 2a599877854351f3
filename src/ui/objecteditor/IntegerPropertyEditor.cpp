/*
 * Edits whole-number properties in one of two spin boxes, chosen by the width of the property's
 * type. The 64-bit box keeps its own value and limits beside the text of its line edit: typing
 * goes through validate and TextEdited, while code and limit changes go through SetValue.
 * AddPropertyEditor sets the limits from the type first and from the property's attributes after,
 * then leaves the binding to a common helper.
 */
#include "IntegerPropertyEditor.h"

#include "SpinEdit.h"

#include <QLineEdit>
#include <climits>

TDroqInt64SpinEdit::TDroqInt64SpinEdit(QWidget* Parent) : QAbstractSpinBox(Parent) {
  lineEdit()->setText(QStringLiteral("0"));
  // textEdited fires for typing only, not for setText, so SetValue can rewrite the text without
  // coming back through TextEdited.
  connect(lineEdit(), &QLineEdit::textEdited, this, &TDroqInt64SpinEdit::TextEdited);
}

void TDroqInt64SpinEdit::SetValue(qint64 Value) {
  Value = std::clamp(Value, FMin, FMax);
  const QString text = QString::number(Value);
  // Text and value are compared apart. After typing "007" the value is already 7, and SetValue(7)
  // still tidies the text to "7" but emits no OnChange. Equal text is left alone, which keeps the
  // cursor where it is.
  if (lineEdit()->text() != text)
    lineEdit()->setText(text);
  if (Value == FValue)
    return;
  FValue = Value;
  emit OnChange(this);
}

void TDroqInt64SpinEdit::SetMin(qint64 Value) {
  FMin = Value;
  // Max is pulled up with Min because the clamp in SetValue needs Min <= Max. With limits 0 to 10
  // and a value of 5, SetMin(20) gives 20 to 20 and the value becomes 20.
  FMax = std::max(FMax, FMin);
  SetValue(FValue);
}

void TDroqInt64SpinEdit::SetMax(qint64 Value) {
  FMax = Value;
  FMin = std::min(FMin, FMax);
  SetValue(FValue);
}

void TDroqInt64SpinEdit::stepBy(int Steps) {
  qint64 value = FValue;
  if (Steps > 0)
    value = FMax - value < Steps ? FMax : value + Steps;
  else if (Steps < 0)
    value = value - FMin < -qint64(Steps) ? FMin : value + Steps;
  SetValue(value);
}

QValidator::State TDroqInt64SpinEdit::validate(QString& Input, int& /*Pos*/) const {
  // An empty box or a lone minus sign is the start of a number, so typing may go on.
  if (Input.isEmpty() || Input == QStringLiteral("-"))
    return QValidator::Intermediate;
  bool ok = false;
  const qint64 value = Input.toLongLong(&ok);
  if (!ok)
    return QValidator::Invalid;
  // A number out of range is not refused, since more digits may bring it in: with limits 10 to 99,
  // "1" must be allowed on the way to "15".
  return value >= FMin && value <= FMax ? QValidator::Acceptable : QValidator::Intermediate;
}

// Puts back the last accepted value when editing ends on unfinished text: with limits 10 to 99 and
// a value of 15, a leftover "1" becomes "15" again.
void TDroqInt64SpinEdit::fixup(QString& Input) const { Input = QString::number(FValue); }

QAbstractSpinBox::StepEnabled TDroqInt64SpinEdit::stepEnabled() const {
  StepEnabled result = StepNone;
  if (isReadOnly())
    return result;
  if (FValue > FMin)
    result |= StepDownEnabled;
  if (FValue < FMax)
    result |= StepUpEnabled;
  return result;
}

void TDroqInt64SpinEdit::TextEdited(const QString& Text) {
  bool ok = false;
  const qint64 value = Text.toLongLong(&ok);
  // Unfinished or out-of-range text leaves FValue as it was, and the text itself is not corrected
  // while the user types.
  if (ok && value >= FMin && value <= FMax && value != FValue) {
    FValue = value;
    emit OnChange(this);
  }
}

bool TIntegerPropertyEditor::HandlesProperty(const QMetaProperty& PropInfo, TProperty* /*Prop*/) const {
  switch (PropInfo.metaType().id()) {
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::Short:
  case QMetaType::UShort:
  case QMetaType::Long:
  case QMetaType::ULong:
  case QMetaType::LongLong:
  case QMetaType::ULongLong:
    return true;
  default:
    return false;
  }
}

namespace {

bool WholeNumber(TProperty* Prop, const QString& Key, qint64& Value) {
  bool ok = false;
  // A missing or malformed attribute answers false and leaves 0 in Value, so callers may use Value
  // only on true.
  Value = Prop->GetValue(Key).trimmed().toLongLong(&ok);
  return ok;
}

} // namespace

void TIntegerPropertyEditor::AddPropertyEditor(const QMetaObject* /*SourceClass*/, const QString& PropertyName,
                                                  TProperty* Prop, QObject* Row,
                                                  TObjectEditorHelper* EditorHelper) const {
  QWidget* row = AsWinControl(Row);
  QMetaProperty info;
  const QMetaObject* sourceClass = EditorHelper->SourceClass;
  // Without a source class or a property of that name the type counts as Int, which leads to the
  // 32-bit box.
  const int index = sourceClass ? sourceClass->indexOfProperty(PropertyName.toLatin1().constData()) : -1;
  const int type = index >= 0 ? sourceClass->property(index).metaType().id() : QMetaType::Int;
  // UInt needs the wide box because it reaches 4294967295, past INT_MAX (2147483647); Long and
  // ULong have 64 bits on some platforms.
  const bool wide = type == QMetaType::LongLong || type == QMetaType::ULongLong || type == QMetaType::UInt ||
                    type == QMetaType::Long || type == QMetaType::ULong;
  auto* helper = new TControlPropertyHelper(EditorHelper);
  helper->PropertyName = PropertyName;
  const bool readOnly = AttributeIsTrue(Prop, QStringLiteral("ReadOnly"));
  qint64 limit = 0;
  QAbstractSpinBox* spin = nullptr;
  if (wide) {
    auto* edit = new TDroqInt64SpinEdit(row);
    if (type == QMetaType::UInt)
      edit->SetMin(0), edit->SetMax(std::numeric_limits<quint32>::max());
    else if (type == QMetaType::ULongLong || type == QMetaType::ULong)
      edit->SetMin(0);
    // The attributes come after the limits of the type and replace them. If Min and Max contradict
    // each other, Max wins, being set last.
    if (WholeNumber(Prop, QStringLiteral("Min"), limit))
      edit->SetMin(limit);
    if (WholeNumber(Prop, QStringLiteral("Max"), limit))
      edit->SetMax(limit);
    spin = edit;
  } else {
    auto* edit = new TDroqSpinEdit(row);
    // Without Min and Max the box takes every value of the property.
    edit->setRange(INT_MIN, INT_MAX);
    if (type == QMetaType::UShort)
      edit->SetMin(0);
    if (WholeNumber(Prop, QStringLiteral("Min"), limit))
      edit->SetMin(int(std::clamp<qint64>(limit, INT_MIN, INT_MAX)));
    // Clamped before the cast: a Max of 5000000000 becomes 2147483647, where a bare cast to int
    // would leave 705032704.
    if (WholeNumber(Prop, QStringLiteral("Max"), limit))
      edit->SetMax(int(std::clamp<qint64>(limit, INT_MIN, INT_MAX)));
    spin = edit;
  }
  spin->setObjectName(QStringLiteral("spn") + PropertyName);
  spin->setReadOnly(readOnly);
  SetAlign(spin, alClient);
  EditorHelper->Add(spin, LayoutCentered);
  helper->Control = spin;
  helper->ControlProperty = QStringLiteral("Value");
  helper->ChangeEvent = QStringLiteral("OnChange");
}

void IntegerPropertyEditorModuleStart() { TObjectEditor::RegisterPropertyEditor<TIntegerPropertyEditor>(); }
void IntegerPropertyEditorModuleStop() {
  TObjectEditor::UnregisterPropertyEditor(&TIntegerPropertyEditor::staticMetaObject);
}
