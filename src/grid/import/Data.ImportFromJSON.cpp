#include "Data.ImportFromJSON.h"

#include "DB.DataSet.h"
#include "Data.ExportToJSON.h"
#include "Data.MemDataSet.h"
#include "SQLite3.DataTypes.Storage.h"
#include "System.ScopeGuard.h"

#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <cmath>
#include <limits>

namespace {

class EJSONInvalidCast : public Exception {
public:
  using Exception::Exception;
};

struct TTypeWord {
  const char* Word;
  TFieldType Type;
};

// A text type becomes a wide memo when its size is 0.
const TTypeWord cTypeWords[] = {
    {"String", ftWideString},   {"WideString", ftWideString}, {"Memo", ftWideString},     {"WideMemo", ftWideString},
    {"FixedChar", ftWideString}, {"FixedWideChar", ftWideString}, {"text", ftWideString}, {"Currency", ftCurrency},
    {"Float", ftFloat},          {"Single", ftFloat},          {"Integer", ftLargeint},    {"Smallint", ftLargeint},
    {"Word", ftLargeint},        {"AutoInc", ftLargeint},      {"LongWord", ftLargeint},   {"ShortInt", ftLargeint},
    {"Byte", ftLargeint},        {"Largeint", ftLargeint},     {"Int64", ftLargeint},      {"Time", ftTime},
    {"Date", ftDate},            {"DateTime", ftDateTime},     {"Boolean", ftBoolean},     {"Blob", ftBlob},
    {"Graphic", ftGraphic},      {"GUID", ftGuid}};

[[noreturn]] void InvalidCast(const QString& what) { throw EJSONInvalidCast(QStringLiteral("Invalid class typecast: %1").arg(what)); }

QJsonObject AsObject(const QJsonValue& value, const char* where) {
  if (!value.isObject())
    InvalidCast(QStringLiteral("%1 is not an object").arg(QLatin1String(where)));
  return value.toObject();
}

QString MemberText(const QJsonObject& object, const char* name) {
  const QJsonValue value = object.value(QLatin1String(name));
  if (!value.isString())
    throw EConvertError(QStringLiteral("Conversion error: \"%1\" is not a text").arg(QLatin1String(name)));
  return value.toString();
}

int MemberInt(const QJsonObject& object, const char* name) {
  const QJsonValue value = object.value(QLatin1String(name));
  const double number = value.toDouble(std::numeric_limits<double>::quiet_NaN());
  if (!value.isDouble() || number != std::floor(number) || number < 0 || number > std::numeric_limits<int>::max())
    throw EConvertError(QStringLiteral("Conversion error: \"%1\" is not an integer").arg(QLatin1String(name)));
  return int(number);
}

// The number exactly as written when it is an integer (64-bit values beyond a double's precision
// included); a number with a fraction raises.
qint64 JSONInt64(const QJsonValue& value) {
  if (!value.isDouble())
    InvalidCast(QStringLiteral("not a number"));
  const QVariant variant = value.toVariant();
  if (variant.typeId() == QMetaType::LongLong)
    return variant.toLongLong();
  const double number = value.toDouble();
  if (number != std::floor(number) || std::fabs(number) >= 9223372036854775808.0)
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(number, 0, 'g', 17));
  return qint64(number);
}

// The separator between hours, minutes and seconds in the user's time format.
QChar LocaleTimeSeparator() {
  for (const QChar c : QLocale::system().timeFormat(QLocale::ShortFormat))
    if (!c.isLetter())
      return c;
  return u':';
}

double JSONDateTime(const QString& text) {
  // Dates and times travel in their fixed forms with ":"; a writer that used the locale's own time
  // separator is read too. A bare number is no date here.
  QString fixed = text.trimmed();
  const QChar separator = LocaleTimeSeparator();
  if (separator != u':' && !fixed.contains(u':')) {
    qsizetype position = fixed.indexOf(u' ') + 1; // the time part
    for (int replaced = 0; replaced < 2; ++replaced) {
      position = fixed.indexOf(separator, position);
      if (position < 0)
        break;
      fixed[position] = u':';
    }
  }
  bool plainNumber = false;
  fixed.toDouble(&plainNumber);
  double result = 0;
  if (plainNumber || !TryTextToDateTime(fixed, ntJulianDay, result))
    throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(text));
  return result;
}

void SetFieldFromJSON(TField* field, const QJsonValue& value) {
  switch (field->DataType()) {
  case ftString:
  case ftMemo:
  case ftFixedChar:
  case ftWideString:
  case ftFixedWideChar:
  case ftWideMemo:
  case ftGuid:
    if (!value.isString())
      InvalidCast(QStringLiteral("%1 is not a text").arg(field->FieldName()));
    field->SetAsString(value.toString());
    break;
  case ftSmallint:
  case ftInteger:
  case ftWord:
  case ftAutoInc:
  case ftLongWord:
  case ftShortint:
  case ftByte: {
    const qint64 number = JSONInt64(value);
    if (number < std::numeric_limits<qint32>::min() || number > std::numeric_limits<qint32>::max())
      throw ERangeError(QStringLiteral("Range check error"));
    field->SetAsLargeInt(number);
    break;
  }
  case ftLargeint:
    field->SetAsLargeInt(JSONInt64(value));
    break;
  case ftBoolean:
    if (!value.isBool())
      InvalidCast(QStringLiteral("%1 is not a Boolean").arg(field->FieldName()));
    field->SetAsBoolean(value.toBool());
    break;
  case ftFloat:
  case ftSingle:
  case ftCurrency:
    if (!value.isDouble())
      InvalidCast(QStringLiteral("%1 is not a number").arg(field->FieldName()));
    field->SetAsFloat(value.toDouble());
    break;
  case ftDate:
  case ftTime:
  case ftDateTime:
    if (!value.isString())
      InvalidCast(QStringLiteral("%1 is not a text").arg(field->FieldName()));
    if (auto* dateTime = dynamic_cast<TDateTimeField*>(field))
      dateTime->SetAsDateTime(JSONDateTime(value.toString()));
    break;
  case ftBlob:
  case ftGraphic: {
    if (!value.isString())
      InvalidCast(QStringLiteral("%1 is not a text").arg(field->FieldName()));
    const QString text = value.toString();
    // Anything else (the "" of no bytes among it) leaves the new row's value null.
    if (IsBase64Text(text))
      field->SetAsBytes(Base64ToBytes(text));
    break;
  }
  default:
    break;
  }
}

void CreateFieldsFromJSON(TDataSet* dataSet, const QJsonArray& columns) {
  dataSet->Close();
  dataSet->FieldDefs().clear();
  dataSet->ClearFields();
  for (const QJsonValue& element : columns) {
    const QJsonObject column = AsObject(element, "a column");
    const QString name = MemberText(column, "name");
    const QString word = MemberText(column, "type");
    const int size = MemberInt(column, "size");
    TFieldType type = ftUnknown;
    for (const TTypeWord& entry : cTypeWords)
      if (word.compare(QLatin1String(entry.Word), Qt::CaseInsensitive) == 0) {
        type = entry.Type;
        break;
      }
    if (type == ftUnknown)
      throw Exception(QStringLiteral("Unsupported data type ") + word);
    if (type == ftWideString && size == 0)
      type = ftWideMemo;
    if (dataSet->FindField(name))
      throw Exception(QStringLiteral("Error: duplicate field name: '%1'").arg(name));
    TField* field = dataSet->CreateField(type, name, type == ftWideString ? size : 0);
    field->SetFieldKind(fkData);
  }
}

} // namespace

bool IsBase64Text(const QString& Text) {
  if (Text.isEmpty())
    return false;
  qsizetype end = Text.size();
  for (int padding = 0; padding < 2 && end > 0 && Text[end - 1] == u'='; ++padding)
    --end;
  for (qsizetype i = 0; i < end; ++i) {
    const char16_t c = Text[i].unicode();
    const bool valid = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
                       c == u'+' || c == u'/' || c == u'\r' || c == u'\n';
    if (!valid)
      return false;
  }
  return true;
}

void CallCreateTable(TDataSet* DataSet) {
  if (auto* memDataSet = dynamic_cast<TDLMemDataSet*>(DataSet))
    memDataSet->CreateDataSet();
}

void LoadJSONDataSet(TDataSet* DataSet, const QJsonObject& Document) {
  const QJsonValue columns = Document.value(QLatin1String("columns"));
  if (DataSet->FieldCount() == 0 && columns.isArray())
    CreateFieldsFromJSON(DataSet, columns.toArray());
  if (!DataSet->Active()) {
    if (DataSet->FieldDefs().isEmpty())
      CallCreateTable(DataSet);
    DataSet->Open();
  }
  const QJsonValue rows = Document.value(QLatin1String("rows"));
  if (rows.isArray()) {
    DataSet->DisableControls();
    auto enable = ScopeExit([&] { DataSet->EnableControls(); });
    const QJsonArray array = rows.toArray();
    for (const QJsonValue& element : array) {
      const QJsonObject row = AsObject(element, "a row");
      DataSet->Append();
      try {
        for (int i = 0; i < DataSet->FieldCount(); ++i) {
          TField* field = DataSet->Fields(i);
          // A missing member or a null leaves the new row's value null.
          const auto member = row.constFind(field->FieldName());
          if (member != row.constEnd() && !member->isNull())
            SetFieldFromJSON(field, *member);
        }
        DataSet->Post();
      } catch (...) {
        DataSet->Cancel();
        throw;
      }
    }
  }
  DataSet->First();
}

void LoadFromJSON(TDLMemDataSet& DataSet, QIODevice* Stream) {
  Stream->seek(0);
  const QByteArray bytes = Stream->readAll();
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError)
    throw Exception(QStringLiteral("Not a JSON DATASET: %1 at offset %2").arg(error.errorString()).arg(error.offset));
  if (!document.isObject())
    throw Exception(QStringLiteral("Not a JSON DATASET: the text is no JSON object"));
  LoadJSONDataSet(&DataSet, document.object());
}
