#include "Data.ExportToJSON.h"

#include "SQLite3.DataTypes.Storage.h"

#include <cmath>

namespace {

bool IsJSONType(TFieldType Type) {
  switch (Type) {
  case ftString:
  case ftSmallint:
  case ftInteger:
  case ftWord:
  case ftBoolean:
  case ftFloat:
  case ftCurrency:
  case ftDate:
  case ftTime:
  case ftDateTime:
  case ftAutoInc:
  case ftBlob:
  case ftMemo:
  case ftGraphic:
  case ftFixedChar:
  case ftWideString:
  case ftLargeint:
  case ftGuid:
  case ftFixedWideChar:
  case ftWideMemo:
  case ftLongWord:
  case ftShortint:
  case ftByte:
  case ftSingle:
    return true;
  default:
    return false;
  }
}

bool IsIntegerType(TFieldType Type) {
  switch (Type) {
  case ftSmallint:
  case ftInteger:
  case ftWord:
  case ftAutoInc:
  case ftLargeint:
  case ftLongWord:
  case ftShortint:
  case ftByte:
    return true;
  default:
    return false;
  }
}

// A JSON string of Text, as ASCII.
void AppendString(QByteArray& Out, QStringView Text) {
  static constexpr char cHex[] = "0123456789ABCDEF";
  Out += '"';
  for (const QChar c : Text) {
    const char16_t u = c.unicode();
    if (u < 0x20 || u > 0x7F) {
      const char escape[6] = {'\\', 'u', cHex[u >> 12], cHex[(u >> 8) & 15], cHex[(u >> 4) & 15], cHex[u & 15]};
      Out.append(escape, 6);
    } else if (u == '"' || u == '\\') {
      Out += '\\';
      Out += char(u);
    } else {
      Out += char(u);
    }
  }
  Out += '"';
}

void AppendFloat(QByteArray& Out, double Value) {
  // JSON has no form for these; a standard reader takes null.
  if (!std::isfinite(Value))
    Out += "null";
  else
    Out += QByteArray::number(Value, 'g', QLocale::FloatingPointShortest);
}

double DateTimeOf(TField* Field) {
  if (auto* dateTime = dynamic_cast<TDateTimeField*>(Field))
    return dateTime->GetAsDateTime();
  return Field->AsFloat();
}

} // namespace

QString BytesToBase64(const char* Bytes, qsizetype Count) {
  const QByteArray plain = QByteArray::fromRawData(Bytes, Count).toBase64();
  QString result;
  result.reserve(plain.size() + plain.size() / 76 * 2);
  for (qsizetype at = 0; at < plain.size(); at += 76) {
    if (at > 0)
      result += u"\r\n";
    result += QLatin1StringView(plain.constData() + at, std::min<qsizetype>(76, plain.size() - at));
  }
  return result;
}

QString BytesToBase64(const QByteArray& Bytes) { return BytesToBase64(Bytes.constData(), Bytes.size()); }

QByteArray Base64ToBytes(QStringView Text) {
  QByteArray ascii;
  ascii.reserve(Text.size());
  for (const QChar c : Text)
    if (!c.isSpace())
      ascii += c.unicode() < 0x80 ? char(c.unicode()) : '?';
  return QByteArray::fromBase64(ascii);
}

QString JSONTypeWord(TFieldType Type) {
  if (IsIntegerType(Type))
    return QStringLiteral("integer");
  switch (Type) {
  case ftString:
  case ftMemo:
  case ftFixedChar:
  case ftWideString:
  case ftFixedWideChar:
  case ftWideMemo:
    return QStringLiteral("text");
  case ftBoolean:
    return QStringLiteral("boolean");
  case ftFloat:
  case ftSingle:
    return QStringLiteral("float");
  case ftCurrency:
    return QStringLiteral("currency");
  case ftDate:
    return QStringLiteral("date");
  case ftTime:
    return QStringLiteral("time");
  case ftDateTime:
    return QStringLiteral("datetime");
  case ftBlob:
    return QStringLiteral("blob");
  case ftGraphic:
    return QStringLiteral("graphic");
  case ftGuid:
    return QStringLiteral("guid");
  default:
    return QString();
  }
}

bool TJSONExporter::Written(TField* Field) const {
  const TFieldType type = Field->DataType();
  return IsJSONType(type) && (FIncludeBlobs || (type != ftBlob && type != ftGraphic));
}

void TJSONExporter::BeginExport(QIODevice& /*Stream*/) { Out() += "{\"columns\":["; }

void TJSONExporter::WriteHeader(QIODevice& /*Stream*/) {
  QByteArray& out = Out();
  bool first = true;
  for (TField* field : Fields()) {
    if (!Written(field))
      continue;
    if (!first)
      out += ',';
    first = false;
    out += "{\"name\":";
    AppendString(out, field->FieldName());
    out += ",\"type\":";
    AppendString(out, JSONTypeWord(field->DataType()));
    out += ",\"size\":";
    out += QByteArray::number(field->Size());
    out += '}';
  }
  out += "],\"rows\":[";
}

void TJSONExporter::WriteRecord(QIODevice& /*Stream*/, int RecNo) {
  QByteArray& out = Out();
  if (RecNo > 0)
    out += ',';
  out += '{';
  bool first = true;
  for (TField* field : Fields()) {
    if (!Written(field))
      continue;
    const TFieldType type = field->DataType();
    QByteArray blob;
    if (type == ftBlob || type == ftGraphic)
      blob = BlobBytes(field);
    if (field->IsNull())
      continue;
    if (!first)
      out += ',';
    first = false;
    AppendString(out, field->FieldName());
    out += ':';
    if (IsIntegerType(type))
      out += QByteArray::number(field->AsLargeInt());
    else if (type == ftBoolean)
      out += field->AsBoolean() ? "true" : "false";
    else if (type == ftFloat || type == ftCurrency || type == ftSingle)
      AppendFloat(out, field->AsFloat());
    else if (type == ftDate)
      AppendString(out, DateToText(DateTimeOf(field)));
    else if (type == ftTime)
      AppendString(out, TimeToText(DateTimeOf(field)));
    else if (type == ftDateTime)
      AppendString(out, DateTimeToText(DateTimeOf(field)));
    else if (type == ftBlob || type == ftGraphic)
      AppendString(out, BytesToBase64(blob));
    else
      AppendString(out, field->AsString());
  }
  out += '}';
}

void TJSONExporter::EndExport(QIODevice& /*Stream*/) { Out() += "]}"; }
