#include "Data.ExportToJSON.h"

#include "SQLite3.DataTypes.Storage.h"
#include "SQLiteRowDataSet.h"

#include <cmath>
#include <sqlite3.h>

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

// A column whose values differ in storage class (or hold a real JSON has no number for): "any".
constexpr int cAnyClass = -2;

// The storage class of a stored value; 0 for NULL.
int StorageClassOf(const QVariant& Value) {
  switch (Value.typeId()) {
  case QMetaType::QByteArray:
    return SQLITE_BLOB;
  case QMetaType::QString:
    return SQLITE_TEXT;
  case QMetaType::LongLong:
    return SQLITE_INTEGER;
  case QMetaType::Double:
    return SQLITE_FLOAT;
  default:
    return 0;
  }
}

// Whether a field of Kind carries values of the storage class Class under its own type word.
bool KindKeeps(TExportKind Kind, int Class) {
  switch (Kind) {
  case TExportKind::Text:
  case TExportKind::FixedText:
    return Class == SQLITE_TEXT;
  case TExportKind::Integer:
    return Class == SQLITE_INTEGER;
  case TExportKind::Float:
    return Class == SQLITE_FLOAT;
  case TExportKind::Blob:
    return Class == SQLITE_BLOB;
  default:
    // A date, Boolean or GUID column is typed by what it stores: its field would read a text that
    // is no date as a date all the same.
    return false;
  }
}

const char* ClassWord(int Class) {
  switch (Class) {
  case cAnyClass:
    return "any";
  case SQLITE_BLOB:
    return "blob";
  case SQLITE_INTEGER:
    return "integer";
  case SQLITE_FLOAT:
    return "float";
  default:
    return "text";
  }
}

// A stored value in the form of its class: a number, a string, Base64 of a blob.
void AppendStored(QByteArray& Out, const QVariant& Value) {
  switch (StorageClassOf(Value)) {
  case SQLITE_BLOB:
    AppendString(Out, BytesToBase64(Value.toByteArray()));
    break;
  case SQLITE_INTEGER:
    Out += QByteArray::number(Value.toLongLong());
    break;
  case SQLITE_FLOAT:
    AppendFloat(Out, Value.toDouble());
    break;
  default:
    AppendString(Out, Value.toString());
    break;
  }
}

// A value of an "any" column, whose class its form names: a text a string, an integer a number,
// a real {"float":number} ("Infinity" and "-Infinity" as strings), a blob {"blob":Base64}.
void AppendAnyValue(QByteArray& Out, const QVariant& Value) {
  switch (StorageClassOf(Value)) {
  case SQLITE_BLOB:
    Out += "{\"blob\":";
    AppendString(Out, BytesToBase64(Value.toByteArray()));
    Out += '}';
    break;
  case SQLITE_FLOAT: {
    const double value = Value.toDouble();
    Out += "{\"float\":";
    if (std::isfinite(value))
      AppendFloat(Out, value);
    else
      Out += value < 0 ? "\"-Infinity\"" : "\"Infinity\"";
    Out += '}';
    break;
  }
  default:
    AppendStored(Out, Value);
    break;
  }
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

void TJSONExporter::FindStoredClasses() {
  const QList<TField*>& fields = Fields();
  FStoredClass.assign(size_t(fields.size()), 0);
  FStored = dynamic_cast<ISQLiteRowDataSet*>(FDataSet) != nullptr;
  if (!FStored)
    return;
  std::vector<int> seen(size_t(fields.size()), 0);
  VisitRecords([&] {
    for (qsizetype i = 0; i < fields.size(); ++i) {
      int& known = seen[size_t(i)];
      QVariant stored;
      if (known == cAnyClass || !Written(fields[i]) || !StoredValue(fields[i], stored))
        continue;
      const int storageClass = StorageClassOf(stored);
      if (storageClass == 0)
        continue;
      if ((known != 0 && known != storageClass) ||
          (storageClass == SQLITE_FLOAT && !std::isfinite(stored.toDouble())))
        known = cAnyClass;
      else
        known = storageClass;
    }
  });
  for (qsizetype i = 0; i < fields.size(); ++i) {
    const int known = seen[size_t(i)];
    if (known == cAnyClass || (known > 0 && !KindKeeps(ExportFieldType(fields[i]->DataType()).Kind, known)))
      FStoredClass[size_t(i)] = known;
  }
}

void TJSONExporter::WriteHeader(QIODevice& /*Stream*/) {
  FindStoredClasses();
  QByteArray& out = Out();
  bool first = true;
  const QList<TField*>& fields = Fields();
  for (qsizetype i = 0; i < fields.size(); ++i) {
    TField* field = fields[i];
    if (!Written(field))
      continue;
    if (!first)
      out += ',';
    first = false;
    const int storedClass = FStoredClass[size_t(i)];
    out += "{\"name\":";
    AppendString(out, field->FieldName());
    out += ",\"type\":";
    AppendString(out, storedClass ? QString::fromLatin1(ClassWord(storedClass)) : JSONTypeWord(field->DataType()));
    out += ",\"size\":";
    // A stored text is never cut to the declared size.
    out += QByteArray::number(storedClass || FStored ? 0 : field->Size());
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
  // The member's name, after a comma unless it is the record's first.
  const auto key = [&out, &first](const TField* field) {
    if (!first)
      out += ',';
    first = false;
    AppendString(out, field->FieldName());
    out += ':';
  };
  const QList<TField*>& fields = Fields();
  for (qsizetype i = 0; i < fields.size(); ++i) {
    TField* field = fields[i];
    if (!Written(field))
      continue;
    if (FStored) {
      // Over the engine's rows every value is written as stored: a text with a NUL in it whole, a
      // text in a date column as the text.
      QVariant stored;
      StoredValue(field, stored);
      if (!stored.isValid())
        continue;
      key(field);
      if (FStoredClass[size_t(i)] == cAnyClass)
        AppendAnyValue(out, stored);
      else
        AppendStored(out, stored);
      continue;
    }
    const TExportKind kind = ExportFieldType(field->DataType()).Kind;
    QByteArray blob;
    if (kind == TExportKind::Blob)
      blob = BlobBytes(field);
    if (field->IsNull())
      continue;
    key(field);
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
