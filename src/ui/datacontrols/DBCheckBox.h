#pragma once
// Data-aware check box over a Boolean field; a null value shows unchecked.

#include "DB.DataSource.h"

#include <QCheckBox>

class TDroqDBCheckBox : public QCheckBox, public TFieldLinkedControl {
  Q_OBJECT

public:
  explicit TDroqDBCheckBox(QWidget* Parent = nullptr);

private:
  void ShowValue();
};
