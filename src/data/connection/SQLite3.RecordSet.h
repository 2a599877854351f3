#pragma once
// A small in-memory table of text: column names and rows of one text per column. The connection
// answers short schema and catalogue queries with one, read by row number and column name.

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class IRecordSet {
public:
  virtual ~IRecordSet() = default;

  // Column names in column order.
  virtual const QStringList& GetNames() const = 0;
  virtual const QList<QStringList>& GetRecs() const = 0;
  virtual int GetRecordCount() const = 0;
  // Removes all columns and all rows.
  virtual void Clear() = 0;
  // Columns can only be added while there are no rows.
  virtual void AddField(const QString& Name) = 0;
  // Appends a row holding an empty text per column.
  virtual void Append() = 0;
  // By the first column whose name equals FieldName in any letter case.
  virtual QString GetValueByName(int RecNo, const QString& FieldName) const = 0;
  virtual void SetValueByName(int RecNo, const QString& FieldName, const QString& Value) = 0;
  // RecNo and FieldNo from 0.
  virtual QString GetValue(int RecNo, int FieldNo) const = 0;
  virtual void SetValue(int RecNo, int FieldNo, const QString& Value) = 0;
};

// Positions and names outside the table raise EAssertionFailed and change nothing.
class TRecordSet : public IRecordSet {
public:
  const QStringList& GetNames() const override { return FNames; }
  const QList<QStringList>& GetRecs() const override { return FRecs; }
  int GetRecordCount() const override { return int(FRecs.size()); }
  void Clear() override;
  void AddField(const QString& Name) override;
  void Append() override;
  QString GetValueByName(int RecNo, const QString& FieldName) const override;
  void SetValueByName(int RecNo, const QString& FieldName, const QString& Value) override;
  QString GetValue(int RecNo, int FieldNo) const override;
  void SetValue(int RecNo, int FieldNo, const QString& Value) override;

private:
  void CheckRecNo(int RecNo) const;
  void CheckFieldNo(int FieldNo) const;
  int FieldIndex(const QString& FieldName) const;

  QStringList FNames;
  QList<QStringList> FRecs;
};

std::shared_ptr<IRecordSet> CreateRecordSet();
