#pragma once
// Data-aware multi-line text, edited as plain text.

#include "DB.DataSource.h"

#include <QTextEdit>

class TDroqDBRichEdit : public QTextEdit {
  Q_OBJECT

public:
  explicit TDroqDBRichEdit(QWidget* Parent = nullptr);

  TDataSource* DataSource() const { return FLink.DataSource(); }
  void SetDataSource(TDataSource* Value) { FLink.SetDataSource(Value); }
  QString DataField() const { return FLink.FieldName(); }
  void SetDataField(const QString& Value) { FLink.SetFieldName(Value); }
  TFieldDataLink* DataBinding() { return &FLink; }

private:
  void ShowValue();
  void Edited();

  TFieldDataLink FLink;
  bool FWriting = false;
};
