/*
 * Stores each statement parameter as a variant beside a data type, and finds parameters by
 * position or by name. The typed setters overwrite both type and value, while SetValue fills in
 * only a type that is still unknown. Lookups hand out references to separately allocated
 * parameters, so these survive later additions to the list but not its Clear.
 */
#include "DB.Params.h"

#include "DataSet.h"
#include "SQLite3.DataTypes.Storage.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

void TParam::SetValue(const QVariant& value) {
  FValue = value;
  // A null value leaves an unknown type unknown, so a later value can still decide it.
  if (FDataType != ftUnknown || value.isNull())
    return;
  switch (value.typeId()) {
  case QMetaType::Bool:
    FDataType = ftBoolean;
    break;
  case QMetaType::Int:
  case QMetaType::Short:
  case QMetaType::UShort:
  case QMetaType::SChar:
  case QMetaType::UChar:
    FDataType = ftInteger;
    break;
  // An unsigned 32-bit value such as 3000000000 does not fit a signed int, so it takes the 64-bit
  // type.
  case QMetaType::UInt:
  case QMetaType::LongLong:
  case QMetaType::ULongLong:
  case QMetaType::Long:
  case QMetaType::ULong:
    FDataType = ftLargeint;
    break;
  case QMetaType::Double:
  case QMetaType::Float:
    FDataType = ftFloat;
    break;
  case QMetaType::QDate:
    FDataType = ftDate;
    break;
  case QMetaType::QTime:
    FDataType = ftTime;
    break;
  case QMetaType::QDateTime:
    FDataType = ftDateTime;
    break;
  case QMetaType::QByteArray:
    FDataType = ftBlob;
    break;
  case QMetaType::QUuid:
    FDataType = ftGuid;
    break;
  // Any other variant, a QString included, counts as wide text; the stored variant itself is not
  // converted.
  default:
    FDataType = ftWideString;
    break;
  }
}

void TParam::SetAsString(const QString& value) {
  FDataType = ftWideString;
  FValue = value;
}

void TParam::SetAsInteger(int value) {
  FDataType = ftInteger;
  FValue = value;
}

void TParam::SetAsLargeInt(qint64 value) {
  FDataType = ftLargeint;
  FValue = value;
}

void TParam::SetAsBoolean(bool value) {
  FDataType = ftBoolean;
  FValue = value;
}

void TParam::SetAsFloat(double value) {
  FDataType = ftFloat;
  FValue = value;
}

void TParam::SetAsCurrency(double value) {
  FDataType = ftCurrency;
  FValue = value;
}

void TParam::SetAsDate(double value) {
  FDataType = ftDate;
  FValue = value;
}

void TParam::SetAsTime(double value) {
  FDataType = ftTime;
  FValue = value;
}

void TParam::SetAsDateTime(double value) {
  FDataType = ftDateTime;
  FValue = value;
}

void TParam::SetAsBlob(const QByteArray& value) {
  FDataType = ftBlob;
  FValue = value;
}

double TParam::AsDateTime() const {
  switch (FValue.typeId()) {
  case QMetaType::QDate:
    return EncodeDateTime(FValue.toDate(), QTime(0, 0));
  case QMetaType::QTime:
    return EncodeDateTime(QDate(), FValue.toTime());
  case QMetaType::QDateTime: {
    const QDateTime value = FValue.toDateTime();
    return EncodeDateTime(value.date(), value.time());
  }
  default:
    // Everything else is read as a number already in date-time form; a text that is no number
    // gives 0.
    return FValue.toDouble();
  }
}

TParam& TParams::Items(int Index) const {
  if (Index < 0 || Index >= Count())
    throw ERangeError(QStringLiteral("List index out of bounds (%1)").arg(Index));
  return *FItems[static_cast<size_t>(Index)];
}

TParam& TParams::CreateParam(TFieldType DataType, const QString& Name) {
  FItems.push_back(std::make_unique<TParam>(Name, DataType));
  return *FItems.back();
}

TParam* TParams::FindParam(const QString& Name) const {
  for (const auto& item : FItems)
    if (item->Name() == Name)
      return item.get();
  // The second pass runs only without an exact match: in a list of ":A" and ":a", asking for ":a"
  // returns the second.
  for (const auto& item : FItems)
    if (item->Name().compare(Name, Qt::CaseInsensitive) == 0)
      return item.get();
  return nullptr;
}

TParam& TParams::ParamByName(const QString& Name) const {
  if (TParam* param = FindParam(Name))
    return *param;
  throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(Name));
}
