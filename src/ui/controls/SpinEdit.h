/*
 * Puts the Value, Min, Max and ReadOnly names over QSpinBox, which holds that state itself; the
 * colour and the border style are kept in fields here.
 */
#pragma once
// A whole-number box with up and down buttons.

#include "Edit.h"

#include <QSpinBox>

class TDroqSpinEdit : public QSpinBox {
  Q_OBJECT
  Q_PROPERTY(int Value READ value WRITE setValue)
  Q_PROPERTY(int Min READ minimum WRITE setMinimum)
  Q_PROPERTY(int Max READ maximum WRITE setMaximum)
  Q_PROPERTY(bool ReadOnly READ isReadOnly WRITE setReadOnly)
  Q_PROPERTY(int Color READ Color WRITE SetColor)

public:
  explicit TDroqSpinEdit(QWidget* Parent = nullptr);

  int Value() const { return value(); }
  void SetValue(int Value) { setValue(Value); }
  int Min() const { return minimum(); }
  // Raising the minimum above the value moves the value too, so OnChange can fire: at 0..100 with
  // value 0, SetMin(5) gives value 5.
  void SetMin(int Value) { setMinimum(Value); }
  int Max() const { return maximum(); }
  void SetMax(int Value) { setMaximum(Value); }
  bool ReadOnly() const { return isReadOnly(); }
  void SetReadOnly(bool Value) { setReadOnly(Value); }
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value) { FBorderStyle = Value; }

signals:
  void OnChange(QObject* Sender);

private:
  TColor FColor;
  TBorderStyle FBorderStyle = bsSingle;
};
