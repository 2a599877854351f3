/*
 * A QCheckBox that offers its caption, checked state and click handler under property-style names,
 * and passes Qt's click signal on to the one stored handler.
 */
#pragma once
// A check box with a caption.

#include "System.Events.h"

#include <QCheckBox>

class TDroqCheckBox : public QCheckBox {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ text WRITE setText)
  Q_PROPERTY(bool Checked READ isChecked WRITE setChecked)

public:
  explicit TDroqCheckBox(QWidget* Parent = nullptr) : QCheckBox(Parent) {
    // Bound to clicked, not toggled, so setting the state from code does not run the handler.
    connect(this, &QCheckBox::clicked, this, [this] { FOnClick(this); });
  }

  QString Caption() const { return text(); }
  void SetCaption(const QString& Value) { setText(Value); }
  bool Checked() const { return isChecked(); }
  void SetChecked(bool Value) { setChecked(Value); }
  TNotifyEvent OnClick() const { return FOnClick; }
  void SetOnClick(const TNotifyEvent& Value) { FOnClick = Value; }

private:
  TNotifyEvent FOnClick;
};
