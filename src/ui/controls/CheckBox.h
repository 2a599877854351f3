/*
 * Puts the Caption and Checked names over QCheckBox and passes its clicked signal on as OnClick,
 * so SetChecked, which makes Qt emit no clicked, changes the state without raising OnClick.
 */
#pragma once
// A check box with a caption.

#include <QCheckBox>

class TDroqCheckBox : public QCheckBox {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ text WRITE setText)
  Q_PROPERTY(bool Checked READ isChecked WRITE setChecked)

public:
  explicit TDroqCheckBox(QWidget* Parent = nullptr) : QCheckBox(Parent) {
    connect(this, &QCheckBox::clicked, this, [this] { emit OnClick(this); });
  }

  QString Caption() const { return text(); }
  void SetCaption(const QString& Value) { setText(Value); }
  bool Checked() const { return isChecked(); }
  void SetChecked(bool Value) { setChecked(Value); }

signals:
  void OnClick(QObject* Sender);

private:
};
