#include "Data.ExportToJSON.h"

#include "SQLite3.DataTypes.Storage.h"

#include <cmath>

namespace {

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

QString JSONTypeWord(TFieldType Type) { return QString::fromLatin1(ExportFieldType(Type).JSONWord); }

bool TJSONExporter::Written(TField* Field) const {
  const TExportFieldType& form = ExportFieldType(Field->DataType());
  return form.JSON && (FIncludeBlobs || form.Kind != TExportKind::Blob);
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
    const TExportKind kind = ExportFieldType(field->DataType()).Kind;
    QByteArray blob;
    if (kind == TExportKind::Blob)
      blob = BlobBytes(field);
    if (field->IsNull())
      continue;
    if (!first)
      out += ',';
    first = false;
    AppendString(out, field->FieldName());
    out += ':';
    switch (kind) {
    case TExportKind::Integer:
      out += QByteArray::number(field->AsLargeInt());
      break;
    case TExportKind::Boolean: {
      qint64 stored = 0;
      if (StoredNumber(field, stored))
        out += QByteArray::number(stored);
      else
        out += field->AsBoolean() ? "true" : "false";
      break;
    }
    case TExportKind::Float:
      AppendFloat(out, field->AsFloat());
      break;
    case TExportKind::Date:
      AppendString(out, DateToText(DateTimeOf(field)));
      break;
    case TExportKind::Time:
      AppendString(out, TimeToText(DateTimeOf(field)));
      break;
    case TExportKind::DateTime:
      AppendString(out, DateTimeToText(DateTimeOf(field)));
      break;
    case TExportKind::Blob:
      AppendString(out, BytesToBase64(blob));
      break;
    default:
      // Text and GUIDs.
      AppendString(out, field->AsString());
      break;
    }
  }
  out += '}';
}

void TJSONExporter::EndExport(QIODevice& /*Stream*/) { Out() += "]}"; }
