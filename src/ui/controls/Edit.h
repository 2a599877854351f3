#pragma once
// The one-line text box.

#include "Graphics.h"

#include <QLineEdit>

enum TBorderStyle { bsNone, bsSingle };

class TDroqEdit : public QLineEdit {
  Q_OBJECT
  Q_PROPERTY(QString Text READ text WRITE setText)
  Q_PROPERTY(bool ReadOnly READ isReadOnly WRITE setReadOnly)
  Q_PROPERTY(int Color READ Color WRITE SetColor)

public:
  explicit TDroqEdit(QWidget* Parent = nullptr);

  QString Text() const { return text(); }
  void SetText(const QString& Value) { setText(Value); }
  bool ReadOnly() const { return isReadOnly(); }
  void SetReadOnly(bool Value) { setReadOnly(Value); }
  // The background colour; clWindow-like system colours resolve through the palette.
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  // Stored only; it does not change the drawing.
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value) { FBorderStyle = Value; }

signals:
  void OnChange(QObject* Sender);

private:
  TColor FColor;
  TBorderStyle FBorderStyle = bsSingle;
};

// Gives Control's base (background) role the colour.
void SetControlColor(QWidget* Control, TColor Value);
