#include "Data.TextImport.h"

#include "DB.DataSet.h"
#include "Data.BinaryTools.h"
#include "Data.CSVParser.h"
#include "Data.QuoteTools.h"
#include "Data.TSVParser.h"
#include "Data.Tools.h"
#include "System.ScopeGuard.h"

#include <QIODevice>
#include <QLocale>
#include <charconv>
#include <limits>
#include <memory>

namespace {

constexpr int cProgressStep = 1024;

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Optional sign, then decimal digits only; false on overflow.
bool PlainInt64(QStringView s, qint64& value) {
  qsizetype i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
    negative = s[i++] == u'-';
  if (i >= s.size())
    return false;
  // Accumulated as a negative number, whose range holds the minimum.
  qint64 result = 0;
  for (; i < s.size(); ++i) {
    const char16_t c = s[i].unicode();
    if (!IsDigit(c))
      return false;
    const int digit = c - u'0';
    if (result < (std::numeric_limits<qint64>::min() + digit) / 10)
      return false;
    result = result * 10 - digit;
  }
  if (!negative) {
    if (result == std::numeric_limits<qint64>::min())
      return false;
    result = -result;
  }
  value = result;
  return true;
}

// Sign, digits with at most one decimal separator, an optional exponent; nothing else. Long texts are
// left to the general reader.
bool PlainFloat(QStringView s, QChar decimalSeparator, double& value) {
  char plain[64];
  if (s.size() >= qsizetype(sizeof(plain)))
    return false;
  int n = 0;
  qsizetype i = 0;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
    if (s[i] == u'-')
      plain[n++] = '-';
    ++i;
  }
  int digits = 0;
  for (; i < s.size() && IsDigit(s[i].unicode()); ++i, ++digits)
    plain[n++] = char(s[i].unicode());
  if (i < s.size() && s[i] == decimalSeparator) {
    plain[n++] = '.';
    for (++i; i < s.size() && IsDigit(s[i].unicode()); ++i, ++digits)
      plain[n++] = char(s[i].unicode());
  }
  if (digits == 0)
    return false;
  if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
    plain[n++] = 'e';
    ++i;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
      plain[n++] = char(s[i++].unicode());
    int exponentDigits = 0;
    for (; i < s.size() && IsDigit(s[i].unicode()); ++i, ++exponentDigits)
      plain[n++] = char(s[i].unicode());
    if (exponentDigits == 0)
      return false;
  }
  if (i != s.size())
    return false;
  double result = 0;
  const auto [end, error] = std::from_chars(plain, plain + n, result);
  if (error != std::errc() || end != plain + n)
    return false;
  value = result;
  return true;
}

bool IsFloatType(TFieldType type) { return type == ftFloat || type == ftCurrency || type == ftSingle; }

bool IsIntegerFieldType(TFieldType type) {
  switch (type) {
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

bool IsTextType(TFieldType type) {
  return type == ftString || type == ftMemo || type == ftWideString || type == ftWideMemo;
}

std::unique_ptr<TTextParser> CreateParser(QIODevice* stream, QChar delimiter, const TEncoding& encoding) {
  stream->seek(0);
  std::unique_ptr<TTextParser> parser;
  if (delimiter == u'\t')
    parser = std::make_unique<TTSVParser>(stream, encoding);
  else
    parser = std::make_unique<TCSVParser>(stream, encoding);
  parser->SetDelimiter(delimiter);
  return parser;
}

// Name, or Name_1, Name_2 ... : the first that no earlier name has, letter case ignored.
QString UniqueName(const QString& name, const QStringList& used) {
  if (!used.contains(name, Qt::CaseInsensitive))
    return name;
  for (int counter = 1;; ++counter) {
    const QString candidate = QStringLiteral("%1_%2").arg(name).arg(counter);
    if (!used.contains(candidate, Qt::CaseInsensitive))
      return candidate;
  }
}

QString LineMessage(qint64 line, const QString& message) { return QStringLiteral("Line %1: %2").arg(line).arg(message); }

} // namespace

bool ImportTextToFloat(const QString& Text, double& Value, const TFormatSettings& Settings) {
  if (PlainFloat(Text, Settings.DecimalSeparator, Value))
    return true;
  if (Text.isEmpty())
    return false;
  if (Text.front().isSpace() || Text.back().isSpace() || Text.front() == u'(' ||
      (!Settings.ThousandSeparator.isNull() && Text.contains(Settings.ThousandSeparator)) || Text.size() >= 63)
    return TryTextToFloat(Text, Value, Settings);
  return false;
}

bool ImportTextToInt64(const QString& Text, qint64& Value, const TFormatSettings& Settings) {
  if (PlainInt64(Text, Value))
    return true;
  if (!Settings.ThousandSeparator.isNull() && Text.contains(Settings.ThousandSeparator))
    return TryTextToInt64(Text, Value, Settings);
  return false;
}

TFormatSettings TTextImporter::ImportSettings(QChar DecimalSeparator) {
  TFormatSettings settings = TFormatSettings::Create(QLocale::system());
  settings.DecimalSeparator = DecimalSeparator;
  settings.ThousandSeparator = DecimalSeparator == u'.' ? u',' : u'.';
  return settings;
}

void TTextImporter::NarrowField(TFieldInfo& Info, const QVariant& Value, bool IsCSV, const TFormatSettings& Settings) {
  if (IsNullValue(Value))
    return;
  const QString text = Value.toString();
  Info.MaxLength = std::max(Info.MaxLength, int(text.size()));
  if (text.isEmpty()) {
    // A quoted empty field is a text.
    if (IsCSV)
      Info.FieldTypes &= TypeBit(ftWideString) | TypeBit(ftWideMemo);
    return;
  }
  if (IsBlobLiteral(text)) {
    Info.FieldTypes = TypeBit(ftBlob);
    return;
  }
  quint64 types = Info.FieldTypes;
  if ((types & TypeBit(ftBoolean)) && text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) != 0 &&
      text.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) != 0)
    types &= ~TypeBit(ftBoolean);
  // Codes with leading zeros stay text.
  const bool leadingZero = text.size() > 1 && text.front() == u'0' && !text.contains(Settings.DecimalSeparator);
  if (leadingZero)
    types &= ~(TypeBit(ftFloat) | TypeBit(ftLargeint));
  double floatValue = 0;
  if ((types & TypeBit(ftFloat)) && !ImportTextToFloat(text, floatValue, Settings))
    types &= ~TypeBit(ftFloat);
  if ((types & TypeBit(ftWideString)) &&
      (text.contains(u'\r') || text.contains(u'\n') || text.contains(QChar(u'\0'))))
    types &= ~TypeBit(ftWideString);
  qint64 intValue = 0;
  if ((types & TypeBit(ftLargeint)) && !ImportTextToInt64(text, intValue, Settings))
    types &= ~TypeBit(ftLargeint);
  Info.FieldTypes = types;
}

TFieldType TTextImporter::FieldTypeOf(const TFieldInfo& Info, int& Size) {
  const quint64 types = Info.FieldTypes;
  Size = 0;
  if ((types & TypeBit(ftWideString)) && Info.MaxLength == 0) {
    Size = 50;
    return ftWideString;
  }
  if (types & TypeBit(ftBoolean))
    return ftBoolean;
  if (types & TypeBit(ftLargeint))
    return ftLargeint;
  if (types & TypeBit(ftFloat))
    return ftFloat;
  if (types & TypeBit(ftWideString)) {
    Size = Info.MaxLength;
    return ftWideString;
  }
  if (types & TypeBit(ftBlob))
    return ftBlob;
  if (types & TypeBit(ftWideMemo))
    return ftWideMemo;
  return ftMemo;
}

void TTextImporter::Progress(const QString& Msg) {
  if (FOnProgress)
    FOnProgress(this, Msg, FCanceled);
}

void TTextImporter::DetectFields(TDataSet* DataSet, QIODevice* Stream, bool AutoDetect, QChar Delimiter,
                                 QChar DecimalSeparator, const TEncoding& Encoding, bool HasFieldNames) {
  if (FCanceled)
    return;
  const std::unique_ptr<TTextParser> parser = CreateParser(Stream, Delimiter, Encoding);
  const bool isCSV = Delimiter != u'\t';
  const TFormatSettings settings = ImportSettings(DecimalSeparator);
  const quint64 allTypes = AutoDetect ? TypeBit(ftBoolean) | TypeBit(ftFloat) | TypeBit(ftWideString) |
                                            TypeBit(ftLargeint) | TypeBit(ftWideMemo)
                                      : TypeBit(ftWideMemo);

  const TVariantArray first = parser->ReadValues();
  TFieldInfoArray infos(size_t(first.size()));
  QStringList used;
  for (qsizetype i = 0; i < first.size(); ++i) {
    TFieldInfo& info = infos[size_t(i)];
    info.FieldName = HasFieldNames ? UniqueName(first[i].toString(), used) : QStringLiteral("Field_%1").arg(i + 1);
    used.append(info.FieldName);
    info.FieldTypes = allTypes;
  }

  if (AutoDetect) {
    qint64 lines = 1;
    if (!HasFieldNames)
      for (qsizetype i = 0; i < first.size(); ++i)
        NarrowField(infos[size_t(i)], first[i], isCSV, settings);
    while (!parser->Eof()) {
      try {
        const TVariantArray values = parser->ReadValues();
        const qsizetype count = std::min(values.size(), qsizetype(infos.size()));
        for (qsizetype i = 0; i < count; ++i)
          NarrowField(infos[size_t(i)], values[i], isCSV, settings);
      } catch (...) {
        // A record that cannot be read types nothing.
      }
      if (++lines % cProgressStep == 0) {
        Progress(QStringLiteral("Detecting fields, %1 lines read").arg(lines));
        if (FCanceled)
          return;
      }
    }
  }

  DataSet->DisableControls();
  auto enable = ScopeExit([&] { DataSet->EnableControls(); });
  DataSet->Close();
  DataSet->FieldDefs().clear();
  DataSet->ClearFields();
  for (const TFieldInfo& info : infos) {
    if (DataSet->FindField(info.FieldName))
      throw Exception(QStringLiteral("Error: duplicate field name: '%1'").arg(info.FieldName));
    int size = 0;
    const TFieldType type = FieldTypeOf(info, size);
    TField* field = DataSet->CreateField(type, info.FieldName, size);
    field->SetFieldKind(fkData);
  }
}

void TTextImporter::LoadDataSet(TDataSet* DataSet, QIODevice* Stream, QChar Delimiter, QChar DecimalSeparator,
                                const TEncoding& Encoding, bool SkipFirstRow) {
  DataSet->Open();
  DataSet->DisableControls();
  auto enable = ScopeExit([&] { DataSet->EnableControls(); });
  TTextImportTargetDataSet target(DataSet);
  Import(DataSet, Stream, Delimiter, DecimalSeparator, Encoding, SkipFirstRow, target);
}

void TTextImporter::SQLImport(TDataSet* DataSet, QIODevice* Stream, const TQualifiedName& TableName, QChar Delimiter,
                              QChar DecimalSeparator, const TEncoding& Encoding, bool SkipFirstRow) {
  Assert(bool(FOnSQLCallback), QStringLiteral("SQLImport needs OnSQLCallback"));
  TTextImportDestSQL target(DataSet, TableName, FOnSQLCallback);
  Import(DataSet, Stream, Delimiter, DecimalSeparator, Encoding, SkipFirstRow, target);
}

void TTextImporter::Import(TDataSet* DataSet, QIODevice* Stream, QChar Delimiter, QChar DecimalSeparator,
                           const TEncoding& Encoding, bool SkipFirstRow, TTextImportTarget& Target) {
  if (FCanceled)
    return;
  const std::unique_ptr<TTextParser> parser = CreateParser(Stream, Delimiter, Encoding);
  const TFormatSettings settings = ImportSettings(DecimalSeparator);
  QStringList names;
  for (int i = 0; i < DataSet->FieldCount(); ++i)
    if (DataSet->Fields(i)->Visible())
      names.append(DataSet->Fields(i)->FieldName());

  qint64 line = 0;
  qint64 imported = 0;
  qint64 skipped = 0;
  const auto fail = [&](const QString& message) {
    const QString text = LineMessage(line, message);
    if (!FIgnoreErrors)
      return false;
    FErrors.append(text);
    ++skipped;
    return true;
  };

  if (SkipFirstRow) {
    ++line;
    try {
      const TVariantArray header = parser->ReadValues();
      names.clear();
      for (const QVariant& value : header)
        names.append(UniqueName(value.toString(), names));
    } catch (Exception& e) {
      e.SetMessage(LineMessage(line, e.Message()));
      throw;
    }
  }

  // The fields that type the values, by position; looked up once.
  std::vector<TFieldType> types;
  types.reserve(size_t(names.size()));
  for (const QString& name : names) {
    const TField* field = DataSet->FindField(name);
    types.push_back(field ? field->DataType() : ftUnknown);
  }

  while (!parser->Eof()) {
    if (FCanceled)
      return;
    ++line;
    try {
      TVariantArray values = parser->ReadValues();
      if (values.isEmpty()) {
        if (!parser->LastError().isEmpty()) {
          FErrors.append(LineMessage(line, parser->LastError()));
          ++skipped;
        }
        continue;
      }
      if (IsBlankRecord(values))
        continue;
      const qsizetype count = std::min(values.size(), names.size());
      for (qsizetype i = 0; i < count; ++i) {
        const TFieldType type = types[size_t(i)];
        QVariant& value = values[i];
        if (IsNullValue(value))
          continue;
        if (IsFloatType(type)) {
          double number = 0;
          if (ImportTextToFloat(value.toString(), number, settings))
            value = number;
        } else if (IsIntegerFieldType(type)) {
          qint64 number = 0;
          if (ImportTextToInt64(value.toString(), number, settings))
            value = number;
        }
      }
      Target.AddRecord(names, values);
      ++imported;
      if (imported % cProgressStep == 0)
        Progress(QStringLiteral("%1 rows imported, %2 rows skipped").arg(imported).arg(skipped));
    } catch (Exception& e) {
      if (!fail(e.Message())) {
        e.SetMessage(LineMessage(line, e.Message()));
        throw;
      }
    } catch (std::exception& e) {
      if (!fail(QString::fromUtf8(e.what())))
        throw Exception(LineMessage(line, QString::fromUtf8(e.what())));
    }
  }
  Progress(QStringLiteral("%1 rows imported, %2 rows skipped").arg(imported).arg(skipped));
}

void TTextImportTargetDataSet::AddRecord(const QStringList& FieldNames, const TVariantArray& Values) {
  if (FieldNames != FNames) {
    FNames = FieldNames;
    FFields.clear();
    for (const QString& name : FieldNames)
      FFields.push_back(FDataSet->FindField(name));
  }
  FDataSet->Append();
  try {
    const qsizetype count = std::min(FieldNames.size(), Values.size());
    for (qsizetype i = 0; i < count; ++i) {
      TField* field = FFields[size_t(i)];
      if (!field)
        continue;
      const QVariant& value = Values[i];
      const bool isText = value.typeId() == QMetaType::QString;
      const bool counts = !IsNullValue(value) && !(isText && value.toString().isEmpty());
      if (!counts) {
        // A text field keeps the difference between null and an empty text.
        if (IsTextType(field->DataType())) {
          if (IsNullValue(value))
            field->Clear();
          else
            field->SetAsString(QString());
        }
        continue;
      }
      if (isText) {
        // A text goes through the field's own conversion from text.
        const QString text = value.toString();
        if (IsBlobLiteral(text))
          field->SetAsBytes(TextToBytes(text));
        else
          field->SetAsString(text);
      } else if (value.typeId() == QMetaType::Double && IsFloatType(field->DataType()))
        field->SetAsFloat(value.toDouble());
      else if (value.typeId() == QMetaType::LongLong && IsIntegerFieldType(field->DataType()))
        field->SetAsLargeInt(value.toLongLong());
      else
        field->SetAsVariant(value);
    }
    FDataSet->Post();
  } catch (...) {
    FDataSet->Cancel();
    throw;
  }
}

void TTextImportDestSQL::AddRecord(const QStringList& FieldNames, const TVariantArray& Values) {
  if (FieldNames != FNames || FSQL.isEmpty()) {
    FNames = FieldNames;
    QStringList columns;
    QStringList marks;
    for (const QString& name : FieldNames) {
      columns.append(QuoteRawIdentifier(name));
      marks.append(QStringLiteral("?"));
    }
    FSQL = QStringLiteral("insert into %1(%2) values(%3)")
               .arg(FTableName.Quoted(), columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    FParams.Clear();
    for (qsizetype i = 0; i < FieldNames.size(); ++i)
      FParams.Add();
  }
  for (qsizetype i = 0; i < FieldNames.size(); ++i) {
    TParam& param = FParams[int(i)];
    const QVariant value = i < Values.size() ? Values[i] : QVariant();
    if (IsNullValue(value)) {
      param.SetDataType(ftString);
      param.Clear();
    } else if (value.typeId() == QMetaType::LongLong) {
      param.SetAsLargeInt(value.toLongLong());
    } else if (value.typeId() == QMetaType::Double) {
      param.SetAsFloat(value.toDouble());
    } else {
      const QString text = value.toString();
      if (IsBlobLiteral(text))
        param.SetAsBlob(TextToBytes(text));
      else
        param.SetAsString(text);
    }
  }
  FOnCallback(FSQL, FParams);
}
