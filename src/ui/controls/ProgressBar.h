/*
 * Names QProgressBar's range and value Min, Max and Position, storing nothing itself, and hides
 * the percentage text.
 */
#pragma once
// A progress bar with whole-number bounds.

#include <QProgressBar>

class TDroqProgressBar : public QProgressBar {
  Q_OBJECT
  Q_PROPERTY(int Min READ minimum WRITE setMinimum)
  Q_PROPERTY(int Max READ maximum WRITE setMaximum)
  Q_PROPERTY(int Position READ value WRITE setValue)

public:
  explicit TDroqProgressBar(QWidget* Parent = nullptr) : QProgressBar(Parent) { setTextVisible(false); }

  int Min() const { return minimum(); }
  // A minimum above the maximum raises the maximum with it.
  void SetMin(int Value) { setMinimum(Value); }
  int Max() const { return maximum(); }
  void SetMax(int Value) { setMaximum(Value); }
  int Position() const { return value(); }
  // A value outside the bounds is ignored, not clamped: with 0 to 100, setting 150 changes
  // nothing.
  void SetPosition(int Value) { setValue(Value); }
};
