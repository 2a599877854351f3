/*
 * Gives QListWidget's rows an index and a string list; the widget itself holds the only copy of
 * both.
 */
#pragma once
// A list of texts with one current item.

#include <QListWidget>
#include <QStringList>

class TDroqListBox : public QListWidget {
  Q_OBJECT
  Q_PROPERTY(int ItemIndex READ currentRow WRITE setCurrentRow)

public:
  explicit TDroqListBox(QWidget* Parent = nullptr) : QListWidget(Parent) {}

  // -1 while no row is current.
  int ItemIndex() const { return currentRow(); }
  void SetItemIndex(int Value) { setCurrentRow(Value); }
  QStringList Items() const;
  void SetItems(const QStringList& Value);

signals:
  void OnResize(QObject* Sender);

protected:
  void resizeEvent(QResizeEvent* Event) override;

private:
};
