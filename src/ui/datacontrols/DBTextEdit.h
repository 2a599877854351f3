#pragma once
// Data-aware one-line text box: shows its field's text and writes what the user types into it,
// putting the data set into edit state first.

#include "DB.DataSource.h"
#include "Labels.h"

#include <QLineEdit>

class TDroqDBTextEdit : public QLineEdit {
  Q_OBJECT

public:
  explicit TDroqDBTextEdit(QWidget* Parent = nullptr);

  TDataSource* DataSource() const { return FLink.DataSource(); }
  void SetDataSource(TDataSource* Value) { FLink.SetDataSource(Value); }
  QString DataField() const { return FLink.FieldName(); }
  void SetDataField(const QString& Value) { FLink.SetFieldName(Value); }
  TFieldDataLink* DataBinding() { return &FLink; }
  TAlignment Alignment() const;
  void SetAlignment(TAlignment Value);

private:
  void ShowValue();
  void Edited(const QString& Text);

  TFieldDataLink FLink;
  bool FWriting = false;
};
