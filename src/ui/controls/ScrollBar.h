/*
 * Wraps Qt's scroll bar so that its range, position and step sizes can be read and set as Min,
 * Max, Position and PageSize, by call or as Qt properties. That state stays in QScrollBar itself;
 * only LargeChange has a field here.
 */
#pragma once
// A free-standing scroll bar.

#include <QScrollBar>

enum TScrollBarKind { sbHorizontal, sbVertical };

class TDroqScrollBar : public QScrollBar {
  Q_OBJECT
  Q_PROPERTY(int Min READ minimum WRITE setMinimum)
  Q_PROPERTY(int Max READ maximum WRITE setMaximum)
  Q_PROPERTY(int Position READ value WRITE setValue)
  Q_PROPERTY(int PageSize READ pageStep WRITE setPageStep)

public:
  explicit TDroqScrollBar(QWidget* Parent = nullptr) : QScrollBar(Qt::Vertical, Parent) {
    // Fires for a change by the user and by SetPosition alike, but not when the value stays the
    // same.
    connect(this, &QScrollBar::valueChanged, this, [this] { emit OnScroll(this); });
  }

  TScrollBarKind Kind() const { return orientation() == Qt::Horizontal ? sbHorizontal : sbVertical; }
  void SetKind(TScrollBarKind Value) { setOrientation(Value == sbHorizontal ? Qt::Horizontal : Qt::Vertical); }
  int Min() const { return minimum(); }
  void SetMin(int Value) { setMinimum(Value); }
  int Max() const { return maximum(); }
  void SetMax(int Value) { setMaximum(Value); }
  int Position() const { return value(); }
  // Qt clamps the value to Min..Max: with Max 100, 120 gives 100.
  void SetPosition(int Value) { setValue(Value); }
  int PageSize() const { return pageStep(); }
  void SetPageSize(int Value) { setPageStep(Value); }
  int SmallChange() const { return singleStep(); }
  void SetSmallChange(int Value) { setSingleStep(Value); }
  int LargeChange() const { return FLargeChange; }
  void SetLargeChange(int Value) { FLargeChange = Value; }

signals:
  void OnScroll(QObject* Sender);

private:
  int FLargeChange = 1;
};
