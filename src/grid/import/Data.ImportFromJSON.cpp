#include "Data.ImportFromJSON.h"

#include "DataSet.h"
#include "Data.ExportToJSON.h"
#include "Data.MemDataSet.h"
#include "SQLite3.DataTypes.Storage.h"
#include "System.ScopeGuard.h"

#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

namespace {

class EJSONInvalidCast : public Exception {
public:
  using Exception::Exception;
};

struct TTypeWord {
  const char* Word;
  TFieldType Type;
};

// A text type becomes a wide memo when its size is 0. A Boolean column is an integer one, as the engine
// stores it: it carries true and false as 1 and 0, and any other number a Boolean column held.
const TTypeWord cTypeWords[] = {
    {"String", ftWideString},   {"WideString", ftWideString}, {"Memo", ftWideString},     {"WideMemo", ftWideString},
    {"FixedChar", ftWideString}, {"FixedWideChar", ftWideString}, {"text", ftWideString}, {"Currency", ftCurrency},
    {"Float", ftFloat},          {"Single", ftFloat},          {"Integer", ftLargeint},    {"Smallint", ftLargeint},
    {"Word", ftLargeint},        {"AutoInc", ftLargeint},      {"LongWord", ftLargeint},   {"ShortInt", ftLargeint},
    {"Byte", ftLargeint},        {"Largeint", ftLargeint},     {"Int64", ftLargeint},      {"Time", ftTime},
    {"Date", ftDate},            {"DateTime", ftDateTime},     {"Boolean", ftLargeint},     {"Blob", ftBlob},
    {"Graphic", ftGraphic},      {"GUID", ftGuid},             {"any", ftBlob}};

// The bytes an "any" column's field holds: a tag naming the storage class, then the value.
constexpr char cAnyText = 't', cAnyInteger = 'i', cAnyFloat = 'f', cAnyBlob = 'b';

QByteArray AnyBytes(char tag, const void* data, qsizetype size) {
  QByteArray bytes(1, tag);
  bytes.append(static_cast<const char*>(data), size);
  return bytes;
}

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

// A member's value as the loader sees it, whichever reader found it. Numbers are kept as Qt's reader
// keeps them: an integer when the text is one that fits 64 bits or when its value is a whole number
// within them, else a double.
struct TJSONScalar {
  enum TKind { jkNull, jkBool, jkNumber, jkString, jkObject, jkOther };
  TKind Kind = jkNull;
  bool Bool = false;
  bool IsInt = false;
  qint64 Int = 0;
  double Double = 0;
  QString Text;
  QJsonObject Object;

  double AsDouble() const { return IsInt ? double(Int) : Double; }
};

TJSONScalar ScalarOf(const QJsonValue& value) {
  TJSONScalar scalar;
  switch (value.type()) {
  case QJsonValue::Null:
  case QJsonValue::Undefined:
    break;
  case QJsonValue::Bool:
    scalar.Kind = TJSONScalar::jkBool;
    scalar.Bool = value.toBool();
    break;
  case QJsonValue::Double: {
    scalar.Kind = TJSONScalar::jkNumber;
    const QVariant variant = value.toVariant();
    scalar.IsInt = variant.typeId() == QMetaType::LongLong;
    if (scalar.IsInt)
      scalar.Int = variant.toLongLong();
    else
      scalar.Double = value.toDouble();
    break;
  }
  case QJsonValue::String:
    scalar.Kind = TJSONScalar::jkString;
    scalar.Text = value.toString();
    break;
  case QJsonValue::Object:
    scalar.Kind = TJSONScalar::jkObject;
    scalar.Object = value.toObject();
    break;
  default:
    scalar.Kind = TJSONScalar::jkOther;
    break;
  }
  return scalar;
}

// The number exactly as written when it is an integer (64-bit values beyond a double's precision
// included); a number with a fraction raises.
qint64 JSONInt64(const TJSONScalar& value) {
  if (value.Kind != TJSONScalar::jkNumber)
    InvalidCast(QStringLiteral("not a number"));
  if (value.IsInt)
    return value.Int;
  const double number = value.Double;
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

// The digits at Text[At], Count of them; false when one is no digit.
bool FixedDigits(QStringView text, qsizetype at, int count, int& value) {
  value = 0;
  for (qsizetype i = at; i < at + count; ++i) {
    const char16_t c = text[i].unicode();
    if (c < u'0' || c > u'9')
      return false;
    value = value * 10 + (c - u'0');
  }
  return true;
}

enum class TFixedForm { NotFixed, Invalid, Valid };

// The forms the copy writes ("yyyy-mm-dd", "hh:nn:ss.zzz", both apart by a space; seconds and their
// fraction may be missing) read directly, with the values TryTextToDateTime gives them; any other
// text is NotFixed and goes to TryTextToDateTime.
TFixedForm FixedDateTime(QStringView text, double& result) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  qsizetype at = 0;
  const bool hasDate = text.size() >= 10 && text[4] == u'-' && text[7] == u'-';
  if (hasDate) {
    if (!FixedDigits(text, 0, 4, year) || !FixedDigits(text, 5, 2, month) || !FixedDigits(text, 8, 2, day))
      return TFixedForm::NotFixed;
    at = 10;
    if (at < text.size()) {
      if (text[at] != u' ')
        return TFixedForm::NotFixed;
      ++at;
    }
  }
  if (at < text.size() || !hasDate) {
    // hh:nn, then :ss, then .z to .zzz
    const qsizetype rest = text.size() - at;
    if (!(rest == 5 || rest == 8 || (rest >= 10 && rest <= 12)) || text[at + 2] != u':' ||
        !FixedDigits(text, at, 2, hour) || !FixedDigits(text, at + 3, 2, minute))
      return TFixedForm::NotFixed;
    if (rest >= 8 && (text[at + 5] != u':' || !FixedDigits(text, at + 6, 2, second)))
      return TFixedForm::NotFixed;
    if (rest >= 10) {
      if (text[at + 8] != u'.' || !FixedDigits(text, at + 9, int(rest - 9), msec))
        return TFixedForm::NotFixed;
      for (qsizetype n = rest - 9; n < 3; ++n)
        msec *= 10;
    }
  }
  if (hasDate)
    return TryEncodeDateTime(year, month, day, hour, minute, second, msec, result) ? TFixedForm::Valid
                                                                                   : TFixedForm::Invalid;
  if (hour > 23 || minute > 59 || second > 59)
    return TFixedForm::Invalid;
  result = double(((hour * 60 + minute) * 60 + second) * 1000 + msec) / cMSecsPerDay;
  return TFixedForm::Valid;
}

// Dates and times travel in their fixed forms with ":"; a writer that used the locale's own time
// separator (given) is read too. A bare number is no date here.
double JSONDateTime(const QString& text, QChar separator) {
  QString fixed = text.trimmed();
  if (separator != u':' && !fixed.contains(u':')) {
    qsizetype position = fixed.indexOf(u' ') + 1; // the time part
    for (int replaced = 0; replaced < 2; ++replaced) {
      position = fixed.indexOf(separator, position);
      if (position < 0)
        break;
      fixed[position] = u':';
    }
  }
  double result = 0;
  const TFixedForm form = FixedDateTime(fixed, result);
  if (form == TFixedForm::Valid)
    return result;
  const bool dateOrTime = fixed.contains(u'-') || fixed.contains(u':');
  if (form == TFixedForm::Invalid || !dateOrTime || !TryTextToDateTime(fixed, ntJulianDay, result))
    throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(text));
  return result;
}

// A member of an "any" column: a string is a text, a whole number an integer, {"float":...} a real,
// {"blob":...} a blob.
void SetAnyFromJSON(TField* field, const TJSONScalar& value) {
  switch (value.Kind) {
  case TJSONScalar::jkString:
    field->SetAsBytes(AnyBytes(cAnyText, value.Text.constData(), value.Text.size() * qsizetype(sizeof(QChar))));
    return;
  case TJSONScalar::jkBool:
  case TJSONScalar::jkNumber: {
    if (value.Kind == TJSONScalar::jkBool || value.IsInt) {
      const qint64 number = value.Kind == TJSONScalar::jkBool ? qint64(value.Bool) : value.Int;
      field->SetAsBytes(AnyBytes(cAnyInteger, &number, sizeof number));
    } else {
      field->SetAsBytes(AnyBytes(cAnyFloat, &value.Double, sizeof value.Double));
    }
    return;
  }
  case TJSONScalar::jkObject: {
    const QJsonValue blob = value.Object.value(QLatin1String("blob"));
    if (blob.isString()) {
      field->SetAsBytes(AnyBytes(cAnyBlob, nullptr, 0) + Base64ToBytes(blob.toString()));
      return;
    }
    const QJsonValue real = value.Object.value(QLatin1String("float"));
    double number = 0;
    if (real.isDouble())
      number = real.toDouble();
    else if (real.toString() == QLatin1String("Infinity") || real.toString() == QLatin1String("-Infinity"))
      number = real.toString().startsWith(u'-') ? -std::numeric_limits<double>::infinity()
                                                : std::numeric_limits<double>::infinity();
    else
      break;
    field->SetAsBytes(AnyBytes(cAnyFloat, &number, sizeof number));
    return;
  }
  default:
    break;
  }
  InvalidCast(QStringLiteral("%1 is no value of an \"any\" column").arg(field->FieldName()));
}

void SetFieldFromJSON(TField* field, const TJSONScalar& value, QChar timeSeparator, bool any = false) {
  if (any) {
    SetAnyFromJSON(field, value);
    return;
  }
  const bool isText = value.Kind == TJSONScalar::jkString;
  switch (field->DataType()) {
  case ftString:
  case ftMemo:
  case ftFixedChar:
  case ftWideString:
  case ftFixedWideChar:
  case ftWideMemo:
  case ftGuid:
    if (!isText)
      InvalidCast(QStringLiteral("%1 is not a text").arg(field->FieldName()));
    field->SetAsString(value.Text);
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
    // A Boolean column's true and false are the engine's 1 and 0.
    field->SetAsLargeInt(value.Kind == TJSONScalar::jkBool ? qint64(value.Bool) : JSONInt64(value));
    break;
  case ftBoolean:
    if (value.Kind != TJSONScalar::jkBool)
      InvalidCast(QStringLiteral("%1 is not a Boolean").arg(field->FieldName()));
    field->SetAsBoolean(value.Bool);
    break;
  case ftFloat:
  case ftSingle:
  case ftCurrency:
    if (value.Kind != TJSONScalar::jkNumber)
      InvalidCast(QStringLiteral("%1 is not a number").arg(field->FieldName()));
    field->SetAsFloat(value.AsDouble());
    break;
  case ftDate:
  case ftTime:
  case ftDateTime:
    if (!isText)
      InvalidCast(QStringLiteral("%1 is not a text").arg(field->FieldName()));
    if (auto* dateTime = dynamic_cast<TDateTimeField*>(field))
      dateTime->SetAsDateTime(JSONDateTime(value.Text, timeSeparator));
    break;
  case ftBlob:
  case ftGraphic:
    if (!isText)
      InvalidCast(QStringLiteral("%1 is not a text").arg(field->FieldName()));
    // "" is no bytes, a value and not null; anything else that is not Base64 leaves the value null.
    if (value.Text.isEmpty())
      field->SetAsBytes(QByteArray(""));
    else if (IsBase64Text(value.Text))
      field->SetAsBytes(Base64ToBytes(value.Text));
    break;
  default:
    break;
  }
}

void CreateFieldsFromJSON(TDataSet* dataSet, const QJsonArray& columns, QStringList& anyFields) {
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
    if (word.compare(QLatin1String("any"), Qt::CaseInsensitive) == 0)
      anyFields << name;
    if (dataSet->FindField(name))
      throw Exception(QStringLiteral("Error: duplicate field name: '%1'").arg(name));
    TField* field = dataSet->CreateField(type, name, type == ftWideString ? size : 0);
    field->SetFieldKind(fkData);
  }
}

// Fields from "columns" when the data set has none yet, then the data set open for rows.
// AnyFields receives the names of the "any" columns made.
void PrepareFields(TDataSet* dataSet, const QJsonValue& columns, QStringList& anyFields) {
  if (dataSet->FieldCount() == 0 && columns.isArray())
    CreateFieldsFromJSON(dataSet, columns.toArray(), anyFields);
  if (!dataSet->Active()) {
    if (dataSet->FieldDefs().isEmpty())
      CallCreateTable(dataSet);
    dataSet->Open();
  }
}

// Appends rows, through the memory data set's road for many rows when it takes them (the same
// records, the same state after each row or failure), else by Append and Post.
class TRowAppender {
public:
  TRowAppender(TDataSet* dataSet, const QStringList& anyFields)
      : FDataSet(dataSet), FMemory(dynamic_cast<TDLMemDataSet*>(dataSet)), FAny(size_t(dataSet->FieldCount()), 0) {
    for (const QString& name : anyFields)
      if (TField* field = dataSet->FindField(name))
        FAny[size_t(field->Index())] = 1;
  }
  TRowAppender(const TRowAppender&) = delete;
  TRowAppender& operator=(const TRowAppender&) = delete;

  // Ends the row the memory data set readied, if any; due once the rows end, however they end.
  void Finish() {
    if (FReadied) {
      FReadied = false;
      FMemory->EndAppending();
    }
  }

  // Appends one row: the fields in their order, each from its member (Member answers false for a
  // missing one); a failure cancels the row and goes on.
  template <class TMember> void AppendRow(QChar timeSeparator, TMember&& member) {
    if (!FReadied)
      FDataSet->Append();
    FReadied = false;
    try {
      TJSONScalar value;
      for (int i = 0; i < FDataSet->FieldCount(); ++i) {
        TField* field = FDataSet->Fields(i);
        // A missing member or a null leaves the new row's value null.
        if (member(i, field, value) && value.Kind != TJSONScalar::jkNull)
          SetFieldFromJSON(field, value, timeSeparator, FAny[size_t(i)] != 0);
      }
      if (FMemory && FMemory->PostAppended())
        FReadied = true;
      else
        FDataSet->Post();
    } catch (...) {
      if (FMemory && FBulk)
        FMemory->EndAppending();
      else
        FDataSet->Cancel();
      throw;
    }
    FBulk = FBulk || FReadied;
  }

private:
  TDataSet* FDataSet;
  TDLMemDataSet* FMemory;
  std::vector<char> FAny; // by field index: an "any" column
  bool FReadied = false;  // a row readied by the memory data set waits
  bool FBulk = false;    // rows went the memory data set's road
};

// A reader of our own for the common document: building Qt's whole tree and looking every member up
// in it cost more than the rows themselves. It reads the document twice: first checking that it is
// JSON that Qt's reader takes and reads the same way (strict grammar, valid UTF-8, nesting within
// cMaxDepth), touching nothing; then loading the rows straight from the text. Anything it is not sure
// of is left to Qt's reader, so errors and values stay Qt's.
class TJSONText {
public:
  static constexpr int cMaxDepth = 64;
  // The bytes inside a string that need no attention: ASCII but the quote, the backslash and the
  // control characters.
  static constexpr std::array<bool, 256> cPlainBytes = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x80; ++c)
      plain[size_t(c)] = c != '"' && c != '\\';
    return plain;
  }();

  TJSONText(const char* begin, const char* end) : FBegin(begin), FEnd(end) {}

  // Checks the whole document and finds the top-level "columns" and "rows" (the last of each, as
  // Qt's reader keeps them); false for anything left to Qt's reader.
  bool Check() {
    const char* p = FBegin;
    if (FEnd - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0)
      p += 3;
    p = SkipSpace(p);
    if (p == FEnd || *p != '{')
      return false;
    p = SkipSpace(p + 1);
    if (p != FEnd && *p == '}')
      p = SkipSpace(p + 1);
    else
      for (;;) {
        if (p == FEnd || *p != '"')
          return false;
        const char* key = p + 1;
        if (!CheckString(p))
          return false;
        const std::string_view name(key, size_t(p - 1 - key));
        p = SkipSpace(p);
        if (p == FEnd || *p != ':')
          return false;
        p = SkipSpace(p + 1);
        const char* value = p;
        if (!CheckValue(p, 1))
          return false;
        // A top-level name written with escapes might spell one of ours.
        if (name.find('\\') != std::string_view::npos)
          return false;
        if (name == "columns")
          FColumns = {value, p};
        else if (name == "rows")
          FRows = value;
        p = SkipSpace(p);
        if (p == FEnd)
          return false;
        if (*p == '}') {
          p = SkipSpace(p + 1);
          break;
        }
        if (*p != ',')
          return false;
        p = SkipSpace(p + 1);
      }
    return p == FEnd;
  }

  // The "columns" value's text, empty when there is none.
  QByteArray Columns() const {
    return QByteArray::fromRawData(FColumns.first, FColumns.second - FColumns.first);
  }
  const char* Rows() const { return FRows; }

  // ---- Reading a checked document ----

  static bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

  const char* SkipSpace(const char* p) const {
    while (p != FEnd && IsSpace(*p))
      ++p;
    return p;
  }

  // Past the string at P (its opening quote); Escaped tells whether it holds escapes, Ascii whether
  // its bytes are all ASCII.
  static const char* SkipString(const char* p, bool& escaped, bool& ascii) {
    escaped = false;
    ascii = true;
    for (++p;;) {
      while (cPlainBytes[uchar(*p)])
        ++p;
      if (*p == '"')
        return p + 1;
      if (*p == '\\') {
        escaped = true;
        p += 2;
      } else {
        ascii = false;
        ++p;
      }
    }
  }

  // Past the value at P.
  const char* SkipValue(const char* p) const {
    bool escaped = false, ascii = true;
    switch (*p) {
    case '"':
      return SkipString(p, escaped, ascii);
    case '{':
    case '[': {
      int depth = 0;
      for (;;) {
        const char c = *p;
        if (c == '"') {
          p = SkipString(p, escaped, ascii);
          continue;
        }
        ++p;
        if (c == '{' || c == '[')
          ++depth;
        else if ((c == '}' || c == ']') && --depth == 0)
          return p;
      }
    }
    case 't':
    case 'n':
      return p + 4;
    case 'f':
      return p + 5;
    default:
      while (p != FEnd && IsNumberChar(*p))
        ++p;
      return p;
    }
  }

  // The string at P (its opening quote) as Qt's reader makes it: UTF-8 decoded, every escape one
  // UTF-16 unit. Like Qt's reader, it drops a byte-order mark at the start of a text without escapes
  // and keeps one beside escapes.
  static QString DecodeString(const char* p, const char* end, bool escaped, bool ascii) {
    const char* begin = p + 1;
    const qsizetype size = end - 1 - begin;
    if (!escaped)
      return ascii ? QString::fromLatin1(begin, size) : QString::fromUtf8(begin, size);
    QString text;
    text.reserve(size);
    const char* run = begin;
    for (const char* q = begin; q != end - 1;) {
      if (*q != '\\') {
        ++q;
        continue;
      }
      AppendUtf8(text, run, q);
      const char c = q[1];
      q += 2;
      switch (c) {
      case 'b':
        text += QChar(u'\b');
        break;
      case 'f':
        text += QChar(u'\f');
        break;
      case 'n':
        text += QChar(u'\n');
        break;
      case 'r':
        text += QChar(u'\r');
        break;
      case 't':
        text += QChar(u'\t');
        break;
      case 'u':
        text += QChar(char16_t((HexDigit(q[0]) << 12) | (HexDigit(q[1]) << 8) | (HexDigit(q[2]) << 4) | HexDigit(q[3])));
        q += 4;
        break;
      default: // '"', '\\', '/'
        text += QChar(char16_t(c));
        break;
      }
      run = q;
    }
    AppendUtf8(text, run, end - 1);
    return text;
  }

  // Checked UTF-8 as UTF-16, every character kept.
  static void AppendUtf8(QString& text, const char* begin, const char* end) {
    for (const auto* q = reinterpret_cast<const uchar*>(begin); q != reinterpret_cast<const uchar*>(end);) {
      char32_t c = *q;
      const int length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      if (length > 1) {
        c &= 0x7Fu >> length;
        for (int i = 1; i < length; ++i)
          c = (c << 6) | (q[i] & 0x3Fu);
      }
      q += length;
      if (c < 0x10000) {
        text += QChar(char16_t(c));
      } else {
        text += QChar(QChar::highSurrogate(c));
        text += QChar(QChar::lowSurrogate(c));
      }
    }
  }

  // The value at P into Value, as ScalarOf reads Qt's; answers the end of the value.
  const char* ReadScalar(const char* p, TJSONScalar& value) const {
    value.IsInt = false;
    if (*p == '"') {
      bool escaped = false, ascii = true;
      const char* end = SkipString(p, escaped, ascii);
      value.Kind = TJSONScalar::jkString;
      value.Text = DecodeString(p, end, escaped, ascii);
      return end;
    }
    const char* end = SkipValue(p);
    switch (*p) {
    case 't':
    case 'f':
      value.Kind = TJSONScalar::jkBool;
      value.Bool = *p == 't';
      break;
    case 'n':
      value.Kind = TJSONScalar::jkNull;
      break;
    case '{':
      // Only the members of an "any" column are objects; they are small and rare.
      value.Kind = TJSONScalar::jkObject;
      value.Object = QJsonDocument::fromJson(QByteArray(p, end - p)).object();
      break;
    case '[':
      value.Kind = TJSONScalar::jkOther;
      break;
    default:
      value.Kind = TJSONScalar::jkNumber;
      ReadNumber(p, end, value);
      break;
    }
    return end;
  }

  // The number P..End as Qt's reader keeps it: an integer when the text is one within 64 bits, else
  // the double, itself an integer when it is a whole number within 64 bits. False when Qt's reader
  // refuses the number.
  static bool ReadNumber(const char* p, const char* end, TJSONScalar& value) {
    value.IsInt = false;
    // The usual short integer, exactly.
    const bool negative = *p == '-';
    const char* digits = p + (negative ? 1 : 0);
    if (end - digits <= 18 && std::all_of(digits, end, [](char c) { return c >= '0' && c <= '9'; })) {
      qint64 number = 0;
      for (const char* q = digits; q != end; ++q)
        number = number * 10 + (*q - '0');
      value.IsInt = true;
      value.Int = negative ? -number : number;
      return true;
    }
    const bool exponent = std::find_if(p, end, [](char c) { return c == 'e' || c == 'E'; }) != end;
    if (!exponent && end - p <= cPlainNumberLength && !IntegerText(p, end)) {
      // A decimal without exponent, short enough to be far from overflow and underflow: its correctly
      // rounded double, as Qt's conversion gives it too.
      const auto parsed = std::from_chars(p, end, value.Double);
      if (parsed.ec == std::errc() && parsed.ptr == end)
        return WholeToInt(value);
    }
    const QByteArray text = QByteArray::fromRawData(p, end - p);
    bool ok = false;
    if (IntegerText(p, end)) {
      value.Int = text.toLongLong(&ok);
      if (ok) {
        value.IsInt = true;
        return true;
      }
    }
    value.Double = text.toDouble(&ok);
    return ok && WholeToInt(value);
  }

  // A whole number within 64 bits becomes an integer, as in Qt's reader.
  static bool WholeToInt(TJSONScalar& value) {
    if (std::isfinite(value.Double) && value.Double == std::trunc(value.Double) &&
        value.Double >= -9223372036854775808.0 && value.Double < 9223372036854775808.0) {
      value.IsInt = true;
      value.Int = qint64(value.Double);
    }
    return true;
  }

private:
  static constexpr qsizetype cPlainNumberLength = 40;

  static bool IsNumberChar(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
  }

  static int HexDigit(char c) {
    if (c >= '0' && c <= '9')
      return c - '0';
    if (c >= 'a' && c <= 'f')
      return c - 'a' + 10;
    return c - 'A' + 10;
  }

  // Qt's reader tries a text without exponent and with only zeros after the point as a 64-bit integer.
  static bool IntegerText(const char* p, const char* end) {
    const char* point = std::find(p, end, '.');
    if (std::find_if(p, end, [](char c) { return c == 'e' || c == 'E'; }) != end)
      return false;
    return std::all_of(point == end ? end : point + 1, end, [](char c) { return c == '0'; });
  }

  bool CheckValue(const char*& p, int depth) const {
    if (p == FEnd)
      return false;
    switch (*p) {
    case '"':
      return CheckString(p);
    case '{':
    case '[':
      return CheckContainer(p, depth);
    case 't':
      return CheckWord(p, "true");
    case 'f':
      return CheckWord(p, "false");
    case 'n':
      return CheckWord(p, "null");
    default:
      return CheckNumber(p);
    }
  }

  bool CheckWord(const char*& p, std::string_view word) const {
    if (size_t(FEnd - p) < word.size() || std::memcmp(p, word.data(), word.size()) != 0)
      return false;
    p += word.size();
    return true;
  }

  // An object or an array; deeper nesting than cMaxDepth is left to Qt's reader.
  bool CheckContainer(const char*& p, int depth) const {
    if (depth >= cMaxDepth)
      return false;
    const bool object = *p == '{';
    const char close = object ? '}' : ']';
    p = SkipSpace(p + 1);
    if (p != FEnd && *p == close) {
      ++p;
      return true;
    }
    for (;;) {
      if (object) {
        if (p == FEnd || *p != '"' || !CheckString(p))
          return false;
        p = SkipSpace(p);
        if (p == FEnd || *p != ':')
          return false;
        p = SkipSpace(p + 1);
      }
      if (!CheckValue(p, depth + 1))
        return false;
      p = SkipSpace(p);
      if (p == FEnd)
        return false;
      if (*p == close) {
        ++p;
        return true;
      }
      if (*p != ',')
        return false;
      p = SkipSpace(p + 1);
    }
  }

  // A string with the standard escapes only, no control characters and valid UTF-8 (what Qt's UTF-8
  // reader takes: no overlong forms, no surrogates, nothing beyond U+10FFFF).
  bool CheckString(const char*& p) const {
    const auto* q = reinterpret_cast<const uchar*>(p + 1);
    const auto* end = reinterpret_cast<const uchar*>(FEnd);
    while (q != end) {
      if (cPlainBytes[*q]) {
        ++q;
        continue;
      }
      const uchar c = *q;
      if (c == '"') {
        p = reinterpret_cast<const char*>(q + 1);
        return true;
      }
      if (c < 0x20)
        return false;
      if (c == '\\') {
        if (end - q < 2)
          return false;
        const uchar e = q[1];
        if (e == 'u') {
          if (end - q < 6 || !std::all_of(q + 2, q + 6, [](uchar h) { return (h >= '0' && h <= '9') || ((h | 0x20) >= 'a' && (h | 0x20) <= 'f'); }))
            return false;
          q += 6;
        } else if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't')
          q += 2;
        else
          return false;
        continue;
      }
      if (c < 0x80) {
        ++q;
        continue;
      }
      int length = 0;
      uchar low = 0x80, high = 0xBF;
      if (c >= 0xC2 && c <= 0xDF)
        length = 2;
      else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0)
          low = 0xA0;
        else if (c == 0xED)
          high = 0x9F;
      } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0)
          low = 0x90;
        else if (c == 0xF4)
          high = 0x8F;
      } else
        return false;
      if (end - q < length || q[1] < low || q[1] > high)
        return false;
      for (int i = 2; i < length; ++i)
        if (q[i] < 0x80 || q[i] > 0xBF)
          return false;
      q += length;
    }
    return false;
  }

  // A number of the strict grammar that Qt's reader converts.
  bool CheckNumber(const char*& p) const {
    const char* q = p;
    const auto digit = [&] { return q != FEnd && *q >= '0' && *q <= '9'; };
    if (q != FEnd && *q == '-')
      ++q;
    if (!digit())
      return false;
    if (*q == '0')
      ++q;
    else
      while (digit())
        ++q;
    bool plain = true;
    if (q != FEnd && *q == '.') {
      ++q;
      if (!digit())
        return false;
      while (digit())
        ++q;
    }
    if (q != FEnd && (*q == 'e' || *q == 'E')) {
      plain = false;
      ++q;
      if (q != FEnd && (*q == '+' || *q == '-'))
        ++q;
      if (!digit())
        return false;
      while (digit())
        ++q;
    }
    // A number that ends the text is Qt's error; so is one whose double overflows or underflows,
    // which takes an exponent or a long text.
    if (q == FEnd)
      return false;
    TJSONScalar value;
    if ((!plain || q - p > cPlainNumberLength) && !ReadNumber(p, q, value))
      return false;
    p = q;
    return true;
  }

  const char* FBegin;
  const char* FEnd;
  std::pair<const char*, const char*> FColumns{nullptr, nullptr};
  const char* FRows = nullptr;
};

// A field's name in the forms a member name is compared in.
struct TFieldKey {
  TField* Field = nullptr;
  QByteArray Utf8; // empty when the name is no valid UTF-16 (it then matches escaped names only)
};

// The rows of a checked document into the data set, member by member as LoadJSONDataSet reads them.
void LoadCheckedRows(TDataSet* dataSet, const TJSONText& text, const QStringList& anyFields) {
  const char* p = text.Rows();
  if (!p || *p != '[')
    return;
  std::vector<TFieldKey> keys(size_t(dataSet->FieldCount()));
  for (int i = 0; i < dataSet->FieldCount(); ++i) {
    keys[size_t(i)].Field = dataSet->Fields(i);
    const QString& name = keys[size_t(i)].Field->FieldName();
    if (name.isValidUtf16())
      keys[size_t(i)].Utf8 = name.toUtf8();
  }
  const auto sameName = [](const TFieldKey& key, const char* name, qsizetype size) {
    return key.Utf8.size() == size && (size == 0 ? key.Field->FieldName().isEmpty()
                                                 : std::memcmp(key.Utf8.constData(), name, size_t(size)) == 0);
  };
  // Where each field's member value starts in the current row, null for none.
  std::vector<const char*> members(keys.size());
  const QChar timeSeparator = LocaleTimeSeparator();
  TRowAppender appender(dataSet, anyFields);
  auto finish = ScopeExit([&] { appender.Finish(); });
  p = text.SkipSpace(p + 1);
  while (*p != ']') {
    if (*p != '{')
      InvalidCast(QStringLiteral("a row is not an object"));
    std::fill(members.begin(), members.end(), nullptr);
    size_t expected = 0; // members usually come in field order
    p = text.SkipSpace(p + 1);
    while (*p != '}') {
      bool escaped = false, ascii = true;
      const char* nameEnd = TJSONText::SkipString(p, escaped, ascii);
      const char* name = p + 1;
      const qsizetype size = nameEnd - 1 - name;
      size_t found = keys.size();
      if (!escaped) {
        if (expected < keys.size() && sameName(keys[expected], name, size))
          found = expected;
        else
          for (size_t i = 0; i < keys.size() && found == keys.size(); ++i)
            if (sameName(keys[i], name, size))
              found = i;
      } else {
        const QString decoded = TJSONText::DecodeString(p, nameEnd, true, false);
        for (size_t i = 0; i < keys.size() && found == keys.size(); ++i)
          if (keys[i].Field->FieldName() == decoded)
            found = i;
      }
      p = text.SkipSpace(text.SkipSpace(nameEnd) + 1); // past the ':'
      // The last of members of the same name counts, as in Qt's reader.
      if (found < keys.size()) {
        members[found] = p;
        expected = found + 1;
      }
      p = text.SkipSpace(text.SkipValue(p));
      if (*p == ',')
        p = text.SkipSpace(p + 1);
    }
    appender.AppendRow(timeSeparator, [&](int i, TField*, TJSONScalar& value) {
      const char* member = members[size_t(i)];
      if (!member)
        return false;
      text.ReadScalar(member, value);
      return true;
    });
    p = text.SkipSpace(p + 1);
    if (*p == ',')
      p = text.SkipSpace(p + 1);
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

void LoadJSONDataSet(TDataSet* DataSet, const QJsonObject& Document, QStringList* AnyFields) {
  QStringList anyFields;
  PrepareFields(DataSet, Document.value(QLatin1String("columns")), anyFields);
  if (AnyFields)
    *AnyFields = anyFields;
  const QJsonValue rows = Document.value(QLatin1String("rows"));
  if (rows.isArray()) {
    DataSet->DisableControls();
    auto enable = ScopeExit([&] { DataSet->EnableControls(); });
    const QJsonArray array = rows.toArray();
    const QChar timeSeparator = LocaleTimeSeparator();
    TRowAppender appender(DataSet, anyFields);
    auto finish = ScopeExit([&] { appender.Finish(); });
    for (const QJsonValue& element : array) {
      const QJsonObject row = AsObject(element, "a row");
      appender.AppendRow(timeSeparator, [&](int, TField* field, TJSONScalar& value) {
        const auto member = row.constFind(field->FieldName());
        if (member == row.constEnd())
          return false;
        value = ScalarOf(*member);
        return true;
      });
    }
  }
  DataSet->First();
}

bool LoadJSONText(TDataSet* DataSet, const QByteArray& Bytes, QStringList* AnyFields) {
  TJSONText text(Bytes.constData(), Bytes.constData() + Bytes.size());
  if (!text.Check())
    return false;
  const QByteArray columns = text.Columns();
  QStringList anyFields;
  PrepareFields(DataSet, columns.startsWith('[') ? QJsonValue(QJsonDocument::fromJson(columns).array()) : QJsonValue(),
                anyFields);
  if (AnyFields)
    *AnyFields = anyFields;
  if (text.Rows() && *text.Rows() == '[') {
    DataSet->DisableControls();
    auto enable = ScopeExit([&] { DataSet->EnableControls(); });
    LoadCheckedRows(DataSet, text, anyFields);
  }
  DataSet->First();
  return true;
}

void LoadFromJSON(TDLMemDataSet& DataSet, QIODevice* Stream, QStringList* AnyFields) {
  Stream->seek(0);
  const QByteArray bytes = Stream->readAll();
  if (LoadJSONText(&DataSet, bytes, AnyFields))
    return;
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError)
    throw Exception(QStringLiteral("Not a JSON DATASET: %1 at offset %2").arg(error.errorString()).arg(error.offset));
  if (!document.isObject())
    throw Exception(QStringLiteral("Not a JSON DATASET: the text is no JSON object"));
  LoadJSONDataSet(&DataSet, document.object(), AnyFields);
}

QVariant AnyColumnValue(TField* Field) {
  if (Field->IsNull())
    return {};
  const QByteArray bytes = Field->GetAsBytes();
  if (bytes.isEmpty())
    return {};
  const char* data = bytes.constData() + 1;
  const qsizetype size = bytes.size() - 1;
  switch (bytes[0]) {
  case cAnyText:
    return QString(reinterpret_cast<const QChar*>(data), size / qsizetype(sizeof(QChar)));
  case cAnyInteger: {
    qint64 number = 0;
    std::memcpy(&number, data, std::min<size_t>(sizeof number, size_t(size)));
    return number;
  }
  case cAnyFloat: {
    double number = 0;
    std::memcpy(&number, data, std::min<size_t>(sizeof number, size_t(size)));
    return number;
  }
  default:
    return QByteArray(data, size);
  }
}
