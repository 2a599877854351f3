/*
 * Edits a colour property in a combo box whose items carry the colour number as their data. The
 * constructor fills the list; after that both a user's choice and a value set from outside go
 * through SetSelected, which finds or adds the item, stores the colour and emits OnChange if it is
 * new. The start function also registers the conversions between TColorValue and numbers or text,
 * so that Qt's variants can carry a colour as either.
 */
#include "ColorPropertyEditor.h"

#include "UI.Tools.h"
#include "UI.UxGuide.Intf.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>

namespace {

struct TNamedColor {
  TColor Color;
  const char* Name;
};

// Standard, extended, then system colours (0x80000000 + the system colour's index), as BGR numbers.
const TNamedColor KColors[] = {
    {RGBColor(0, 0, 0), "Black"},
    {RGBColor(128, 0, 0), "Maroon"},
    {RGBColor(0, 128, 0), "Green"},
    {RGBColor(128, 128, 0), "Olive"},
    {RGBColor(0, 0, 128), "Navy"},
    {RGBColor(128, 0, 128), "Purple"},
    {RGBColor(0, 128, 128), "Teal"},
    {RGBColor(128, 128, 128), "Gray"},
    {RGBColor(192, 192, 192), "Silver"},
    {RGBColor(255, 0, 0), "Red"},
    {RGBColor(0, 255, 0), "Lime"},
    {RGBColor(255, 255, 0), "Yellow"},
    {RGBColor(0, 0, 255), "Blue"},
    {RGBColor(255, 0, 255), "Fuchsia"},
    {RGBColor(0, 255, 255), "Aqua"},
    {RGBColor(255, 255, 255), "White"},
    {RGBColor(192, 220, 192), "Money Green"},
    {RGBColor(166, 202, 240), "Sky Blue"},
    {RGBColor(255, 251, 240), "Cream"},
    {RGBColor(160, 160, 164), "Medium Gray"},
    {int(0xFF000005u), "Window Background"},
    {int(0xFF000008u), "Window Text"},
    {int(0xFF00000Fu), "Button Face"},
    {int(0xFF000012u), "Button Text"},
    {int(0xFF00000Du), "Highlight Background"},
    {int(0xFF00000Eu), "Highlight Text"},
    {int(0xFF000010u), "Button Shadow"},
    {int(0xFF000011u), "Gray Text"},
};

bool DefaultPickColor(TColor& Color) {
  // A cancelled dialog gives an invalid QColor; Color is then left as it was.
  const QColor chosen = QColorDialog::getColor(ColorToQColor(Color));
  if (!chosen.isValid())
    return false;
  Color = QColorToColor(chosen);
  return true;
}

QIcon Swatch(TColor Color) {
  QPixmap pixmap(16, 16);
  // These two values stand for no particular colour, so their swatch is just the black frame.
  if (Color == clNone || Color == clDefault)
    pixmap.fill(Qt::transparent);
  else
    pixmap.fill(ColorToQColor(Color));
  QPainter painter(&pixmap);
  painter.setPen(Qt::black);
  // A one-pixel pen draws the right and bottom edges at x + width and y + height, so 15 puts them
  // on the last pixel of the 16.
  painter.drawRect(0, 0, 15, 15);
  return QIcon(pixmap);
}

} // namespace

bool (*TColorBox::PickColor)(TColor& Color) = DefaultPickColor;

TColorBox::TColorBox(QWidget* Parent) : QComboBox(Parent) {
  setEditable(false);
  // Read while the list is empty, so the custom entry is item 0. Its invalid data tells it from
  // the colours, and IndexOfColor passes over it.
  FCustomIndex = count();
  addItem(QStringLiteral("Custom..."), QVariant());
  for (const TNamedColor& c : KColors)
    AddColor(c.Color, QString::fromLatin1(c.Name));
  AddColor(clNone, QStringLiteral("None"));
  AddColor(clDefault, QStringLiteral("Default"));
  setCurrentIndex(IndexOfColor(FSelected.Value));
  // The activated signal comes from the user's choices and not from setCurrentIndex, so
  // SetSelected can move the index without calling Activated again.
  connect(this, &QComboBox::activated, this, &TColorBox::Activated);
}

int TColorBox::AddColor(TColor Color, const QString& Name) {
  addItem(Swatch(Color), Name, QVariant(qint64(Color)));
  return count() - 1;
}

int TColorBox::IndexOfColor(TColor Color) const {
  for (int i = 0; i < count(); ++i)
    if (itemData(i).isValid() && itemData(i).toLongLong() == qint64(Color))
      return i;
  return -1;
}

void TColorBox::SetSelected(const TColorValue& Value) {
  int index = IndexOfColor(Value.Value);
  if (index < 0) {
    // A new colour goes right below the custom entry, the latest on top, with its #rrggbb form as
    // the text. Nothing is inserted above the custom entry, so FCustomIndex stays right.
    insertItem(FCustomIndex + 1, Swatch(Value.Value), ColorToQColor(Value.Value).name(), QVariant(qint64(Value.Value)));
    index = FCustomIndex + 1;
  }
  // Done before the test for equality: after the user opens the custom entry and confirms the
  // present colour, the box must leave that entry although no change is reported.
  setCurrentIndex(index);
  if (FSelected == Value)
    return;
  // Stored before the signal, so that a listener reading Selected gets the new colour.
  FSelected = Value;
  emit OnChange(this);
}

void TColorBox::Activated(int Index) {
  if (Index == FCustomIndex) {
    // The picker works on a copy, so a cancel leaves FSelected untouched and the index can go back
    // to its item.
    TColor color = FSelected.Value;
    if (PickColor(color))
      SetSelected(color);
    else
      setCurrentIndex(IndexOfColor(FSelected.Value));
    return;
  }
  SetSelected(TColor(itemData(Index).toLongLong()));
}

bool TColorPropertyEditor::HandlesProperty(const QMetaProperty& PropInfo, TProperty* /*Prop*/) const {
  return PropInfo.metaType() == QMetaType::fromType<TColorValue>();
}

void TColorPropertyEditor::AddPropertyEditor(const QMetaObject* /*SourceClass*/, const QString& PropertyName,
                                                TProperty* Prop, QObject* Row,
                                                TObjectEditorHelper* EditorHelper) const {
  QWidget* row = AsWinControl(Row);
  auto* helper = new TControlPropertyHelper(EditorHelper);
  helper->PropertyName = PropertyName;
  auto* box = new TColorBox(row);
  box->setObjectName(QStringLiteral("clb") + PropertyName);
  box->setEnabled(!AttributeIsTrue(Prop, QStringLiteral("ReadOnly")));
  SetAlign(box, alClient);
  // Centred once, from the row's height now.
  const int textBox = GetUxGuide()->GetTextBoxHeight();
  // A negative assigned size falls back to the widget's height. A row of 31 with a text box of 22
  // gives a top margin of 4 and a bottom margin of 5; in a row lower than the text box both are 0.
  const int rowHeight = AssignedAlignSize(row) >= 0 ? AssignedAlignSize(row) : row->height();
  const int top = std::max(0, (rowHeight - textBox) / 2);
  SetControlMargins(box, 0, top, 0, std::max(0, rowHeight - top - textBox));
  helper->Control = box;
  helper->ControlProperty = QStringLiteral("Selected");
  helper->ChangeEvent = QStringLiteral("OnChange");
}

void ColorPropertyEditorModuleStart() {
  // One converter stands for the whole group. The stop function leaves them registered, so a
  // second start must pass over them, as Qt rejects a duplicate conversion.
  if (!QMetaType::hasRegisteredConverterFunction<TColorValue, int>()) {
    QMetaType::registerConverter<TColorValue, int>([](const TColorValue& Value) { return Value.Value; });
    QMetaType::registerConverter<int, TColorValue>([](int Value) { return TColorValue(Value); });
    QMetaType::registerConverter<TColorValue, qlonglong>(
        [](const TColorValue& Value) { return qlonglong(Value.Value); });
    QMetaType::registerConverter<qlonglong, TColorValue>([](qlonglong Value) { return TColorValue(TColor(Value)); });
    QMetaType::registerConverter<TColorValue, QString>(
        [](const TColorValue& Value) { return QString::number(Value.Value); });
    // The text form is a decimal number, not a name; toLongLong answers 0 for text it cannot read.
    QMetaType::registerConverter<QString, TColorValue>(
        [](const QString& Value) { return TColorValue(TColor(Value.trimmed().toLongLong())); });
    QMetaType::registerConverter<TColorValue, double>([](const TColorValue& Value) { return double(Value.Value); });
    QMetaType::registerConverter<double, TColorValue>([](double Value) { return TColorValue(TColor(qint64(Value))); });
  }
  TObjectEditor::RegisterPropertyEditor<TColorPropertyEditor>();
}

void ColorPropertyEditorModuleStop() {
  TObjectEditor::UnregisterPropertyEditor(&TColorPropertyEditor::staticMetaObject);
}
