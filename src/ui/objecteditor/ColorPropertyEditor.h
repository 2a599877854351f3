#pragma once
// Colour properties. A colour property is declared with the type TColorValue, so that it can be told
// from a whole number (which gets the spin edit); it holds a TColor and is stored as that number:
//
//   Q_PROPERTY(TColorValue Background READ Background WRITE SetBackground)
//   TColorValue Background() const;
//   void SetBackground(const TColorValue& Value);

#include "Graphics.h"
#include "WidgetObjectEditor.h"

#include <QComboBox>
#include <QMetaType>

struct TColorValue {
  TColor Value = clBlack;
  TColorValue() = default;
  TColorValue(TColor AValue) : Value(AValue) {} // NOLINT(google-explicit-constructor)
  operator TColor() const { return Value; }     // NOLINT(google-explicit-constructor)
  friend bool operator==(const TColorValue& A, const TColorValue& B) { return A.Value == B.Value; }
  friend bool operator!=(const TColorValue& A, const TColorValue& B) { return A.Value != B.Value; }
};
Q_DECLARE_METATYPE(TColorValue)

inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;

// The colour box: standard, extended and system colours, none, default and a custom entry that asks
// for any colour, each shown with its name.
class TColorBox : public QComboBox {
  Q_OBJECT
  Q_PROPERTY(TColorValue Selected READ Selected WRITE SetSelected)

public:
  explicit TColorBox(QWidget* Parent = nullptr);

  TColorValue Selected() const { return FSelected; }
  // A colour not in the list is added as a custom colour.
  void SetSelected(const TColorValue& Value);
  // The colour dialog of the custom entry; replaceable for tests. Answers false on cancel.
  static bool (*PickColor)(TColor& Color);

signals:
  void OnChange(QObject* Sender);

private:
  void Activated(int Index);
  int IndexOfColor(TColor Color) const;
  int AddColor(TColor Color, const QString& Name);

  TColorValue FSelected;
  int FCustomIndex = -1;
};

class TColorPropertyEditor : public TWidgetPropertyEditor {
  Q_OBJECT

public:
  Q_INVOKABLE TColorPropertyEditor() = default;
  bool HandlesProperty(const QMetaProperty& PropInfo, TProperty* Prop) const override;
  void AddPropertyEditor(const QMetaObject* SourceClass, const QString& PropertyName, TProperty* Prop, QObject* Row,
                         TObjectEditorHelper* EditorHelper) const override;
};

// Registers TColorValue's conversions to and from numbers, and the editor.
void ColorPropertyEditorModuleStart();
void ColorPropertyEditorModuleStop();
