#pragma once
// Statement parameters: an ordered list of named, typed values. A parameter without a value is null
// (bound as SQL NULL), which is not the same as an empty text. Names keep their prefix (":a", "$b",
// "@c", "?1"); a nameless parameter binds by its position in the list.

#include "DB.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

class TParam {
public:
  TParam() = default;
  TParam(const QString& Name, TFieldType DataType) : FName(Name), FDataType(DataType) {}

  const QString& Name() const { return FName; }
  void SetName(const QString& value) { FName = value; }
  TFieldType DataType() const { return FDataType; }
  void SetDataType(TFieldType value) { FDataType = value; }
  // The value as stored; a null QVariant for a null parameter. Date-time kinds hold a double (days
  // since 1899-12-30) or a QDate/QTime/QDateTime; byte kinds a QByteArray.
  const QVariant& Value() const { return FValue; }
  // Keeps the data type; ftUnknown becomes the type the variant suggests.
  void SetValue(const QVariant& value);
  bool IsNull() const { return FValue.isNull(); }
  // Back to null; the data type stays.
  void Clear() { FValue = QVariant(); }

  // Each setter stores the value and its data type.
  void SetAsString(const QString& value);
  void SetAsInteger(int value);
  void SetAsLargeInt(qint64 value);
  void SetAsBoolean(bool value);
  void SetAsFloat(double value);
  // Currency as its decimal amount.
  void SetAsCurrency(double value);
  // Date-time numbers (days since 1899-12-30).
  void SetAsDate(double value);
  void SetAsTime(double value);
  void SetAsDateTime(double value);
  void SetAsBlob(const QByteArray& value);

  QString AsString() const { return FValue.toString(); }
  qint64 AsLargeInt() const { return FValue.toLongLong(); }
  double AsFloat() const { return FValue.toDouble(); }
  bool AsBoolean() const { return FValue.toBool(); }
  // The date-time number of the value: a number as it is, a QDate/QTime/QDateTime encoded.
  double AsDateTime() const;
  QByteArray AsBytes() const { return FValue.toByteArray(); }

private:
  QString FName;
  TFieldType FDataType = ftUnknown;
  QVariant FValue;
};

// An owning list of parameters in binding order.
class TParams {
public:
  int Count() const { return static_cast<int>(FItems.size()); }
  bool IsEmpty() const { return FItems.empty(); }
  // Raises ERangeError outside 0 .. Count - 1.
  TParam& Items(int Index) const;
  TParam& operator[](int Index) const { return Items(Index); }
  // Appends a null parameter.
  TParam& CreateParam(TFieldType DataType, const QString& Name);
  TParam& Add() { return CreateParam(ftUnknown, QString()); }
  // The first parameter of that name (exact letter case first, then any); null when none.
  TParam* FindParam(const QString& Name) const;
  // As FindParam; raises EDatabaseError "Parameter 'X' not found" when none.
  TParam& ParamByName(const QString& Name) const;
  void Clear() { FItems.clear(); }

private:
  std::vector<std::unique_ptr<TParam>> FItems;
};
