#pragma once
// A captioned frame around related controls.

#include <QGroupBox>

class TDroqGroupBox : public QGroupBox {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ title WRITE setTitle)
  Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)

public:
  explicit TDroqGroupBox(QWidget* Parent = nullptr) : QGroupBox(Parent) {}

  QString Caption() const { return title(); }
  void SetCaption(const QString& Value) { setTitle(Value); }
  // Sized to its content: the size hint of its layout is kept fixed.
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool Value);

signals:
  void OnResize(QObject* Sender);

protected:
  void resizeEvent(QResizeEvent* Event) override;

private:
  bool FAutoSize = false;
};
