#pragma once
// Data-aware check box over a Boolean field; a null value shows unchecked.

#include "DB.DataSource.h"

#include <QCheckBox>

class TDroqDBCheckBox : public QCheckBox {
  Q_OBJECT

public:
  explicit TDroqDBCheckBox(QWidget* Parent = nullptr);

  TDataSource* DataSource() const { return FLink.DataSource(); }
  void SetDataSource(TDataSource* Value) { FLink.SetDataSource(Value); }
  QString DataField() const { return FLink.FieldName(); }
  void SetDataField(const QString& Value) { FLink.SetFieldName(Value); }
  TFieldDataLink* DataBinding() { return &FLink; }

private:
  void ShowValue();

  TFieldDataLink FLink;
};
