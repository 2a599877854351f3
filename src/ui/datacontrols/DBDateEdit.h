#pragma once
// Data-aware date, date-and-time and time boxes. Values are the data sets' date-time numbers (days
// since 1899-12-30, the fraction the time of day); a null value shows the box empty.

#include "DB.DataSource.h"
#include "SQLite3.DataTypes.Storage.h"

#include <QDateTimeEdit>

enum TDateEditKind { ckDate, ckDateTime };

class TDroqDBDateEdit : public QDateTimeEdit {
  Q_OBJECT

public:
  explicit TDroqDBDateEdit(QWidget* Parent = nullptr);

  TDataSource* DataSource() const { return FLink.DataSource(); }
  void SetDataSource(TDataSource* Value) { FLink.SetDataSource(Value); }
  QString DataField() const { return FLink.FieldName(); }
  void SetDataField(const QString& Value) { FLink.SetFieldName(Value); }
  TFieldDataLink* DataBinding() { return &FLink; }
  TDateEditKind Kind() const { return FKind; }
  void SetKind(TDateEditKind Value);

protected:
  // Which parts of the value the box shows and writes.
  virtual void ApplyKind();
  TFieldDataLink FLink;

private:
  void ShowValue();
  void Edited(const QDateTime& Value);

  TDateEditKind FKind = ckDate;
  bool FWriting = false;
};

class TDroqDBTimeEdit : public TDroqDBDateEdit {
  Q_OBJECT

public:
  explicit TDroqDBTimeEdit(QWidget* Parent = nullptr);

protected:
  void ApplyKind() override;
};
