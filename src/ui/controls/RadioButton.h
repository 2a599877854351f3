/*
 * Adds Caption and Checked to QRadioButton and passes its clicks on with the button as sender.
 */
#pragma once
// A radio button; the radio buttons of one parent form a group. Transparent.

#include <QRadioButton>

class TDroqRadioButton : public QRadioButton {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ text WRITE setText)
  Q_PROPERTY(bool Checked READ isChecked WRITE setChecked)

public:
  explicit TDroqRadioButton(QWidget* Parent = nullptr) : QRadioButton(Parent) {
    setAutoFillBackground(false);
    // clicked comes from the user or click(), not from setChecked(), so SetChecked() raises no
    // OnClick.
    connect(this, &QRadioButton::clicked, this, [this] { emit OnClick(this); });
  }

  QString Caption() const { return text(); }
  void SetCaption(const QString& Value) { setText(Value); }
  bool Checked() const { return isChecked(); }
  // In a group of several, false has no effect on the checked button; checking another one clears
  // it.
  void SetChecked(bool Value) { setChecked(Value); }

signals:
  void OnClick(QObject* Sender);

private:
};
