#pragma once
// The edit repository of the data grid: one item per way a cell shows and edits its value. An item's
// properties are shared by every cell that uses it, so a handler that adjusts them (alignment,
// decimals) does so just before the cell draws or edits. TGridEmptyLabelProperties always shows
// its own text in place of the cell's value: the null label "(null)" and the blob label "(blob)".

#include "UI.Graphics.h"

#include <QString>
#include <QStringList>
#include <functional>

enum TGridEditKind {
  ekText,      // a line of text
  ekRichText,  // text whose links can be clicked
  ekNumber,    // a number, optionally with a value-selector button
  ekCurrency,  // an amount
  ekLabel,     // a fixed text (TGridEmptyLabelProperties)
  ekImage,     // a picture of one format
  ekDate,      // a date picker without time
  ekDateTime,  // a date and time picker
  ekCheckBox,  // a check box
  ekComboBox   // a drop-down list, fixed or editable
};

class TGridEditProperties {
public:
  explicit TGridEditProperties(TGridEditKind Kind);
  virtual ~TGridEditProperties();
  TGridEditProperties(const TGridEditProperties&) = delete;
  TGridEditProperties& operator=(const TGridEditProperties&) = delete;

  TGridEditKind Kind() const { return FKind; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  // Horizontal and vertical alignment of the shown value; left and centred by default.
  Qt::Alignment Alignment() const { return FAlignment; }
  void SetAlignment(Qt::Alignment Value) { FAlignment = Value; }
  // A button at the editor's right (the value selector of a number); the grid reports its click.
  bool HasButton() const { return FHasButton; }
  void SetHasButton(bool Value) { FHasButton = Value; }
  // Decimals of a currency value; -1 for the locale's.
  int Decimals() const { return FDecimals; }
  void SetDecimals(int Value) { FDecimals = Value; }

private:
  TGridEditKind FKind;
  bool FReadOnly = false;
  Qt::Alignment FAlignment = Qt::AlignLeft | Qt::AlignVCenter;
  bool FHasButton = false;
  int FDecimals = -1;
};

// Text whose links (http, https, mailto and other schemes written as scheme://...) are drawn as
// links; a click on one is handed to OnURLClick.
class TGridRichTextProperties : public TGridEditProperties {
public:
  TGridRichTextProperties() : TGridEditProperties(ekRichText) {}
  bool AutoURLDetect = true;
  bool PlainText = true;
  bool WordWrap = false;
  std::function<void(const QString& URL)> OnURLClick;
};

// A picture of one format, drawn inside the cell: stretched keeping its proportions, or at its own
// size when it is smaller and Stretch is off.
class TGridImageProperties : public TGridEditProperties {
public:
  TGridImageProperties(TImageFormat Format, const QString& GraphicClassName, bool Stretch, bool Proportional = true)
      : TGridEditProperties(ekImage), FFormat(Format), FGraphicClassName(GraphicClassName), FStretch(Stretch),
        FProportional(Proportional) {}
  TImageFormat Format() const { return FFormat; }
  const QString& GraphicClassName() const { return FGraphicClassName; }
  bool Stretch() const { return FStretch; }
  bool Proportional() const { return FProportional; }

private:
  TImageFormat FFormat;
  QString FGraphicClassName;
  bool FStretch;
  bool FProportional;
};

// The drop-down list of the list editors and the mapping grid: fixed (only the items) or editable.
// OnGetItems refills the items each time the list opens.
class TGridComboBoxProperties : public TGridEditProperties {
public:
  TGridComboBoxProperties() : TGridEditProperties(ekComboBox) {}
  QStringList Items;
  bool Editable = true;
  int DropDownRows = 8;
  std::function<void(QStringList& Items)> OnGetItems;
};

// A check box; the value is true for "True" (any letter case) or "1".
class TGridCheckBoxProperties : public TGridEditProperties {
public:
  TGridCheckBoxProperties() : TGridEditProperties(ekCheckBox) { SetAlignment(Qt::AlignCenter); }
};

// The label item that always shows its own text, centred both ways unless told otherwise.
class TGridEmptyLabelProperties : public TGridEditProperties {
public:
  explicit TGridEmptyLabelProperties(const QString& Text = QString());
  const QString& Text() const { return FText; }
  void SetText(const QString& Value) { FText = Value; }

private:
  QString FText;
};
