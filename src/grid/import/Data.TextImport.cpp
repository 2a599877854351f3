/*
 * Turns delimited text into typed columns and then into rows. Detection gives each column a bit
 * set of possible types, strikes out bits value by value and builds the data set's fields from
 * what is left. Loading keeps its state in FRun, which BeginImport fills and ImportNext advances
 * record by record, handing each record to the current target: a data set, a table of values in
 * memory or a parameterised statement. Both passes use the same number readers, so with the same
 * separators a column detected as numeric is read as numbers again. A cancel flag raised through
 * the progress handler stops either pass.
 */
#include "Data.TextImport.h"

#include "DataSet.h"
#include "Data.BinaryTools.h"
#include "Data.CSVParser.h"
#include "Data.QuoteTools.h"
#include "Data.TSVParser.h"
#include "Data.Tools.h"
#include "System.ScopeGuard.h"

#include <QIODevice>
#include <QLocale>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>

namespace {

// Records between two progress calls, which are also the points where detection notices a cancel.
constexpr int cProgressStep = 1024;

// ASCII digits only: QChar::isDigit would also accept the digits of other scripts, which the casts
// to char in PlainFloat would garble.
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Sign, digits with at most one decimal separator, an optional exponent; nothing else. Long texts are
// left to the general reader.
bool PlainFloat(QStringView s, QChar decimalSeparator, double& value) {
  // Each character read writes at most one character here, so the length check below is enough to
  // keep n within the buffer.
  char plain[64];
  if (s.size() >= qsizetype(sizeof(plain)))
    return false;
  int n = 0;
  qsizetype i = 0;
  // A leading plus is dropped, not copied, because std::from_chars does not accept one.
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
    if (s[i] == u'-')
      plain[n++] = '-';
    ++i;
  }
  int digits = 0;
  for (; i < s.size() && IsDigit(s[i].unicode()); ++i, ++digits)
    plain[n++] = char(s[i].unicode());
  // The separator is rewritten as a point, the only one std::from_chars knows: with a decimal
  // comma "3,14" becomes "3.14".
  if (i < s.size() && s[i] == decimalSeparator) {
    plain[n++] = '.';
    for (++i; i < s.size() && IsDigit(s[i].unicode()); ++i, ++digits)
      plain[n++] = char(s[i].unicode());
  }
  // Digits on either side of the separator count together, so ".5" and "5." pass while "-" and "."
  // do not.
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
  // Anything left over, even a trailing blank, makes the text no plain number.
  if (i != s.size())
    return false;
  double result = 0;
  // from_chars ignores the locale and reports an error for a number out of range, so "1e999" gives
  // false here and not infinity.
  const auto [end, error] = std::from_chars(plain, plain + n, result);
  if (error != std::errc() || end != plain + n)
    return false;
  // Written on success alone; a refused text leaves the caller's value as it was.
  value = result;
  return true;
}

// NarrowField uses this to strike out the wide string type, which leaves such a column a wide
// memo.
bool HasLineBreakOrZero(QStringView text) {
  for (const QChar c : text)
    if (c.unicode() == u'\r' || c.unicode() == u'\n' || c.unicode() == 0)
      return true;
  return false;
}

// Thousands separators stand only between groups of three digits, after a first group of one to three
// digits, all in one run of digits: "99855,880" is no grouped number (a decimal comma, more likely).
bool SoundGrouping(QStringView text, QChar separator) {
  const qsizetype first = text.indexOf(separator);
  if (first < 0)
    return true;
  // Counts the digits directly before the first separator, going backwards, so a sign in front
  // does no harm: "-1,234" has a lead of 1, while "99855,880" has 5 and is refused.
  qsizetype lead = 0;
  while (first - lead > 0 && IsDigit(text[first - lead - 1].unicode()))
    ++lead;
  if (lead < 1 || lead > 3)
    return false;
  // Each round starts on a separator, needs three digits after it and steps to the character
  // behind them. In "1,234,567" i goes 1, 5, 9 and ends at the text's end.
  qsizetype i = first;
  while (i < text.size() && text[i] == separator) {
    for (int k = 1; k <= 3; ++k)
      if (i + k >= text.size() || !IsDigit(text[i + k].unicode()))
        return false;
    i += 4;
  }
  // A fourth digit after a group, as in "1,2345", breaks the grouping.
  if (i < text.size() && IsDigit(text[i].unicode()))
    return false;
  // A separator further on, as in "1,234.5,678", would stand outside the integer part.
  return text.indexOf(separator, i) < 0;
}

// Whether the text holds a blank the engine does not take for one (the engine's are the ASCII space,
// tab, line feed, vertical tab, form feed and carriage return): with a non-breaking, figure, narrow or
// ideographic space, or a line separator, the engine reads the text as no number, so it stays a text.
bool HoldsOtherBlank(QStringView text) {
  for (const QChar c : text)
    if (c.unicode() > 0x7F && c.isSpace())
      return true;
  return false;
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


// The record's values as variants; float and integer fields' numbers as numbers.
TVariantArray ParsedValues(const QStringList& names, const TTextRecord& record, const std::vector<TFieldType>& types,
                           const TFormatSettings& settings) {
  // A number text that cannot be read as its field's type stays a text, so nothing is lost and the
  // target decides what to do with it. Values beyond the names count as ftUnknown and stay texts
  // too. The types must be at least as many as the names, since they are indexed by the same
  // position.
  TVariantArray values;
  values.reserve(record.Count());
  for (qsizetype i = 0; i < record.Count(); ++i) {
    const TFieldType type = i < names.size() ? types[size_t(i)] : ftUnknown;
    double floatValue = 0;
    qint64 intValue = 0;
    if (record.IsNull(i))
      values.append(QVariant());
    else if (IsFloatType(type) && ImportTextToFloat(record.View(i), floatValue, settings))
      values.append(floatValue);
    else if (IsIntegerFieldType(type) && ImportTextToInt64(record.View(i), intValue, settings))
      values.append(intValue);
    else
      values.append(record.View(i).toString());
  }
  return values;
}

std::unique_ptr<TTextParser> CreateParser(QIODevice* stream, QChar delimiter, const TEncoding& encoding) {
  // Detection and loading read the same stream one after the other, so each parser has to begin at
  // the start; the stream must therefore allow seeking.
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
  // With "a" and "A_1" in use, "A" becomes "A_2". The search ends because the list of used names
  // is finite.
  if (!used.contains(name, Qt::CaseInsensitive))
    return name;
  for (int counter = 1;; ++counter) {
    // Both marks are filled by one arg call, so a column name that itself contains "%2" is not
    // filled in a second time.
    const QString candidate = QStringLiteral("%1_%2").arg(name, QString::number(counter));
    if (!used.contains(candidate, Qt::CaseInsensitive))
      return candidate;
  }
}

// The message goes in last, so percent marks inside it are not taken for places to fill.
QString LineMessage(qint64 line, const QString& message) { return QStringLiteral("Line %1: %2").arg(line).arg(message); }

} // namespace

bool ImportTextToFloat(QStringView Text, double& Value, const TFormatSettings& Settings) {
  // The quick path for ordinary values; what follows sees only the texts it refused.
  if (PlainFloat(Text, Settings.DecimalSeparator, Value))
    return true;
  // The front() and back() calls further down need at least one character.
  if (Text.isEmpty())
    return false;
  // Checked before the general reader gets the text, so that "99855,880" with a comma for
  // thousands is refused and not read as 99855880.
  if (!Settings.ThousandSeparator.isNull() && !SoundGrouping(Text, Settings.ThousandSeparator))
    return false;
  if (HoldsOtherBlank(Text))
    return false;
  // Only forms PlainFloat does not cover go on to the general reader: blanks around, an opening
  // parenthesis, thousands separators, or great length. For other texts, such as "12abc",
  // PlainFloat's refusal is final.
  if (Text.front().isSpace() || Text.back().isSpace() || Text.front() == u'(' ||
      (!Settings.ThousandSeparator.isNull() && Text.contains(Settings.ThousandSeparator)) || Text.size() >= 63)
    return TryTextToFloat(Text.toString(), Value, Settings);
  return false;
}

bool ImportTextToNumber(QStringView Text, QVariant& Value, const TFormatSettings& Settings) {
  qint64 whole = 0;
  // Integers are tried first because a double holds whole numbers exactly only up to 2^53:
  // 9007199254740993 read as a real would come out as 9007199254740992.
  if (ImportTextToInt64(Text, whole, Settings)) {
    Value = whole;
    return true;
  }
  double real = 0;
  if (ImportTextToFloat(Text, real, Settings) && std::isfinite(real)) {
    Value = real;
    return true;
  }
  return false;
}

bool ImportTextToInt64(QStringView Text, qint64& Value, const TFormatSettings& Settings) {
  if (PlainTextToInt64(Text, Value))
    return true;
  // The separator has to be present and well placed. With a comma for thousands "1,234" reads as
  // 1234, while "12,34" is refused.
  if (!Settings.ThousandSeparator.isNull() && Text.contains(Settings.ThousandSeparator) &&
      SoundGrouping(Text, Settings.ThousandSeparator))
    return TryTextToInt64(Text.toString(), Value, Settings);
  return false;
}

TFormatSettings TTextImporter::ImportSettings(QChar DecimalSeparator) {
  TFormatSettings settings = TFormatSettings::Create(QLocale::system());
  settings.DecimalSeparator = DecimalSeparator;
  // A decimal separator other than a point gets the point for thousands, so the two can never be
  // the same character.
  settings.ThousandSeparator = DecimalSeparator == u'.' ? u',' : u'.';
  return settings;
}

// Types are struck out one value at a time, so the order of the values hardly matters. Take an
// unquoted column of "12", "1.5" and "abc": "12" removes boolean and blob, "1.5" removes the
// integer, "abc" removes the float, and a wide string as long as the longest value remains. The
// one step that adds types is the return from blob alone to the text types.
void TTextImporter::NarrowField(TFieldInfo& Info, QStringView text, bool IsNull, bool IsQuoted, bool IsCSV,
                                const TFormatSettings& Settings) {
  if (IsNull)
    return;
  // Counted before the blob branch returns, so that a column which later turns from blob to text
  // is wide enough for its literals as well.
  Info.MaxLength = std::max(Info.MaxLength, int(text.size()));
  // A column is binary only while every value is a blob literal; a text beside them makes it a text
  // column, whichever comes first, so that no text is read as bytes.
  const quint64 textTypes = TypeBit(ftWideString) | TypeBit(ftWideMemo);
  // In tab-separated text an empty field says nothing about the type, so there the set is left
  // alone.
  if (text.isEmpty()) {
    // A quoted empty field is a text.
    if (IsCSV)
      Info.FieldTypes = Info.FieldTypes == TypeBit(ftBlob) ? textTypes : Info.FieldTypes & textTypes;
    return;
  }
  // The blob bit is still set only while no other kind of value has been seen. Leaving it as the
  // sole bit marks the column as blob, which the comparisons with TypeBit(ftBlob) in this method
  // rely on.
  if (!IsQuoted && IsHexBlobLiteral(text) && (Info.FieldTypes & TypeBit(ftBlob))) {
    Info.FieldTypes = TypeBit(ftBlob);
    return;
  }
  // A value that is no unquoted literal ends a pure blob column: it restarts from the two text
  // types, so number types cannot come back. In other columns just the blob bit goes.
  quint64 types = Info.FieldTypes == TypeBit(ftBlob) ? textTypes : Info.FieldTypes & ~TypeBit(ftBlob);
  if ((types & TypeBit(ftBoolean)) && text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) != 0 &&
      text.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) != 0)
    types &= ~TypeBit(ftBoolean);
  // Codes with leading zeros stay text.
  const bool leadingZero = text.size() > 1 && text.front() == u'0' && !text.contains(Settings.DecimalSeparator);
  // "007" loses both number types, as reading it as 7 would drop the zeros. A lone "0" is kept as
  // a number, and so is "0.5" when the point is the decimal separator.
  if (leadingZero)
    types &= ~(TypeBit(ftFloat) | TypeBit(ftLargeint));
  double floatValue = 0;
  if ((types & TypeBit(ftFloat)) && !ImportTextToFloat(text, floatValue, Settings))
    types &= ~TypeBit(ftFloat);
  // The wide memo bit stays, so the column still has a type to fall back on.
  if ((types & TypeBit(ftWideString)) && HasLineBreakOrZero(text))
    types &= ~TypeBit(ftWideString);
  qint64 intValue = 0;
  if ((types & TypeBit(ftLargeint)) && !ImportTextToInt64(text, intValue, Settings))
    types &= ~TypeBit(ftLargeint);
  Info.FieldTypes = types;
}

TFieldType TTextImporter::FieldTypeOf(const TFieldInfo& Info, int& Size) {
  const quint64 types = Info.FieldTypes;
  Size = 0;
  // Must come first: a column with nothing but nulls and empty texts may still have all its bits,
  // and the next test would make it boolean. With no length to go by it gets a width of 50.
  if ((types & TypeBit(ftWideString)) && Info.MaxLength == 0) {
    Size = 50;
    return ftWideString;
  }
  if (types & TypeBit(ftBoolean))
    return ftBoolean;
  // Before the float test, because a column of whole numbers still has both bits set.
  if (types & TypeBit(ftLargeint))
    return ftLargeint;
  if (types & TypeBit(ftFloat))
    return ftFloat;
  // The length is at least 1 here, since a wide string column with length 0 has returned above.
  if (types & TypeBit(ftWideString)) {
    Size = Info.MaxLength;
    return ftWideString;
  }
  // In a set narrowed by NarrowField the blob bit stands alone by now, as a column that kept the
  // wide string bit has already returned.
  if (types & TypeBit(ftBlob))
    return ftBlob;
  if (types & TypeBit(ftWideMemo))
    return ftWideMemo;
  // Reached by a set with none of the tested bits, such as the default 0 of a fresh TFieldInfo.
  return ftMemo;
}

void TTextImporter::Progress(const QString& Msg) {
  // The flag goes by reference, so the handler sets it in place. It stays set afterwards: if
  // detection was canceled, a later load with the same importer stops in BeginImport.
  if (FOnProgress)
    FOnProgress(this, Msg, FCanceled);
}

void TTextImporter::DetectFields(TDataSet* DataSet, QIODevice* Stream, bool AutoDetect, QChar Delimiter,
                                 QChar DecimalSeparator, const TEncoding& Encoding, bool HasFieldNames) {
  if (FCanceled)
    return;
  const std::unique_ptr<TTextParser> parser = CreateParser(Stream, Delimiter, Encoding);
  // Has to match the choice made in CreateParser, since NarrowField treats empty fields
  // differently for the two parsers.
  const bool isCSV = Delimiter != u'\t';
  const TFormatSettings settings = ImportSettings(DecimalSeparator);
  const quint64 textTypes = TypeBit(ftWideString) | TypeBit(ftWideMemo) | TypeBit(ftBlob);
  // The set each column starts from. Without AutoDetect it holds one type and is not narrowed, so
  // FieldTypeOf answers ftWideMemo.
  const quint64 allTypes = !AutoDetect ? TypeBit(ftWideMemo)
                           : FKeepTexts ? textTypes
                                        : textTypes | TypeBit(ftBoolean) | TypeBit(ftFloat) | TypeBit(ftLargeint);

  FMalformedLines.clear();
  // A read that fails without an error text is not listed as malformed.
  const auto noteMalformed = [&](qint64 line) {
    if (!parser->LastError().isEmpty())
      FMalformedLines.append(LineMessage(line, parser->LastError()));
  };
  TTextRecord record;
  if (!parser->ReadRecord(record))
    noteMalformed(1);
  // The first record settles the number of columns for good; later records can neither add nor
  // remove one.
  TFieldInfoArray infos(size_t(record.Count()));
  // A record with more values than the first line has columns would lose the values beyond them:
  // it is malformed too, unless those values are empty.
  const auto noteExtraValues = [&](qint64 line) {
    // One message per record is enough, hence the return. With 3 columns, a record of 5 values
    // whose last is "x" is listed once, as 5 values against 3 columns.
    for (qsizetype i = qsizetype(infos.size()); i < record.Count(); ++i)
      if (!record.IsNull(i) && !record.View(i).isEmpty()) {
        FMalformedLines.append(LineMessage(line, QStringLiteral("%1 values, but the first line has %2 columns.")
                                                     .arg(record.Count())
                                                     .arg(infos.size())));
        return;
      }
  };
  QStringList used;
  for (qsizetype i = 0; i < record.Count(); ++i) {
    TFieldInfo& info = infos[size_t(i)];
    // A header name comes first, then the caller's name for the position, then Field_1, Field_2
    // and so on, counted from one.
    info.FieldName = HasFieldNames         ? UniqueName(record.View(i).toString(), used)
                     : i < FColumnNames.size() ? UniqueName(FColumnNames[i], used)
                                               : UniqueName(QStringLiteral("Field_%1").arg(i + 1), used);
    used.append(info.FieldName);
    info.FieldTypes = allTypes;
  }

  if (AutoDetect) {
    // The first record has been read already, so the record about to be read is lines + 1. These
    // are counts of records as the parser delivers them.
    qint64 lines = 1;
    // Without a name line the first record is data and has to narrow the types like the others.
    if (!HasFieldNames)
      for (qsizetype i = 0; i < record.Count(); ++i)
        NarrowField(infos[size_t(i)], record.View(i), record.IsNull(i), record.IsQuoted(i), isCSV, settings);
    while (!parser->Eof()) {
      try {
        if (!parser->ReadRecord(record))
          noteMalformed(lines + 1);
        else
          noteExtraValues(lines + 1);
        // A short record leaves the columns it does not reach as they were; values beyond the last
        // column have no column to narrow.
        const qsizetype count = std::min(record.Count(), qsizetype(infos.size()));
        for (qsizetype i = 0; i < count; ++i)
          NarrowField(infos[size_t(i)], record.View(i), record.IsNull(i), record.IsQuoted(i), isCSV, settings);
      } catch (...) {
        // A record that cannot be read types nothing.
      }
      // Outside the try block, so a record that threw is counted too and later messages keep the
      // right number.
      if (++lines % cProgressStep == 0) {
        Progress(QStringLiteral("Detecting fields, %1 lines read").arg(lines));
        // Leaves before the data set is touched, so a canceled detection keeps its existing
        // fields.
        if (FCanceled)
          return;
      }
    }
  }

  DataSet->DisableControls();
  // Runs on an exception too, so a failure while the fields are being made does not leave the
  // controls disabled.
  auto enable = ScopeExit([&] { DataSet->EnableControls(); });
  DataSet->Close();
  DataSet->FieldDefs().clear();
  DataSet->ClearFields();
  for (const TFieldInfo& info : infos) {
    // UniqueName has already made the names differ, letter case ignored; this catches names that
    // the data set's own lookup still takes for the same.
    if (DataSet->FindField(info.FieldName))
      throw Exception(QStringLiteral("Error: duplicate field name: '%1'").arg(info.FieldName));
    int size = 0;
    const TFieldType type = FieldTypeOf(info, size);
    TField* field = DataSet->CreateField(type, info.FieldName, size);
    field->SetFieldKind(fkData);
  }
}

// One import in progress: the parser and where it stands.
struct TTextImporter::TRun {
  // Reads from the caller's stream, which must outlive the run.
  std::unique_ptr<TTextParser> Parser;
  // Set only by BeginLoadDataSet, whose target has to live on between steps; the other ways in
  // keep the target on their own stack.
  std::unique_ptr<TTextImportTarget> OwnedTarget;
  // Not owned: either OwnedTarget or an object of the caller.
  TTextImportTarget* Target = nullptr;
  TFormatSettings Settings;
  QStringList Names;
  std::vector<TFieldType> Types; // of the fields that type the values, by position
  // Kept here so that one record object serves the whole run.
  TTextRecord Record;
  // Counts each record tried, the name line, blank and failed ones included, for use in messages.
  qint64 Line = 0;
  qint64 Imported = 0;
  qint64 Skipped = 0;
  // Set at the end of the text or on a cancel; from then on ImportNext answers 0.
  bool Ended = false;
};

TTextImporter::TTextImporter() = default;
// Defined here and not in the header because destroying the unique_ptr needs the complete TRun.
TTextImporter::~TTextImporter() = default;

void TTextImporter::LoadDataSet(TDataSet* DataSet, QIODevice* Stream, QChar Delimiter, QChar DecimalSeparator,
                                const TEncoding& Encoding, bool SkipFirstRow) {
  DataSet->Open();
  DataSet->DisableControls();
  auto enable = ScopeExit([&] { DataSet->EnableControls(); });
  TTextImportTargetDataSet target(DataSet);
  // The run points at the local target, so it must not outlive this call. Being declared after the
  // target, this guard runs before the target is destroyed.
  auto end = ScopeExit([&] { FRun.reset(); });
  BeginImport(DataSet, Stream, Delimiter, DecimalSeparator, Encoding, SkipFirstRow, target);
  ImportNext(std::numeric_limits<qint64>::max());
}

void TTextImporter::BeginLoadDataSet(TDataSet* DataSet, QIODevice* Stream, QChar Delimiter, QChar DecimalSeparator,
                                     const TEncoding& Encoding, bool SkipFirstRow) {
  DataSet->Open();
  // Made on the heap so that the address handed to BeginImport stays good when ownership moves
  // into the run below.
  auto target = std::make_unique<TTextImportTargetDataSet>(DataSet);
  BeginImport(DataSet, Stream, Delimiter, DecimalSeparator, Encoding, SkipFirstRow, *target);
  // There is no run when the importer was canceled; the target is then simply destroyed on return.
  if (FRun)
    FRun->OwnedTarget = std::move(target);
}

qint64 TTextImporter::LoadNext(TDataSet* DataSet, qint64 MaxRecords) {
  // Controls are disabled for one step at a time, so between steps the caller finds them enabled
  // again.
  DataSet->DisableControls();
  auto enable = ScopeExit([&] { DataSet->EnableControls(); });
  return ImportNext(MaxRecords);
}

qint64 TTextImporter::LoadNextInto(TTextImportTarget& Target, qint64 MaxRecords) {
  if (!FRun)
    return 0;
  TTextImportTarget* const own = FRun->Target;
  FRun->Target = &Target;
  // Puts the run's own target back even when the step throws, so the run does not keep pointing at
  // the caller's object.
  auto restore = ScopeExit([&] {
    if (FRun)
      FRun->Target = own;
  });
  return ImportNext(MaxRecords);
}

void TTextImporter::SQLImport(TDataSet* DataSet, QIODevice* Stream, const TQualifiedName& TableName, QChar Delimiter,
                              QChar DecimalSeparator, const TEncoding& Encoding, bool SkipFirstRow) {
  Assert(bool(FOnSQLCallback), QStringLiteral("SQLImport needs OnSQLCallback"));
  TTextImportDestSQL target(DataSet, TableName, FOnSQLCallback);
  auto end = ScopeExit([&] { FRun.reset(); });
  BeginImport(DataSet, Stream, Delimiter, DecimalSeparator, Encoding, SkipFirstRow, target);
  ImportNext(std::numeric_limits<qint64>::max());
}

void TTextImporter::BeginImport(TDataSet* DataSet, QIODevice* Stream, QChar Delimiter, QChar DecimalSeparator,
                                const TEncoding& Encoding, bool SkipFirstRow, TTextImportTarget& Target) {
  // An earlier run is dropped first, even if the importer is canceled and no new one begins.
  FRun.reset();
  if (FCanceled)
    return;
  auto run = std::make_unique<TRun>();
  run->Parser = CreateParser(Stream, Delimiter, Encoding);
  run->Settings = ImportSettings(DecimalSeparator);
  run->Target = &Target;
  // Without a name line, values are matched to the visible fields by position, so hidden fields
  // take no value from the text.
  for (int i = 0; i < DataSet->FieldCount(); ++i)
    if (DataSet->Fields(i)->Visible())
      run->Names.append(DataSet->Fields(i)->FieldName());

  if (SkipFirstRow) {
    ++run->Line;
    try {
      const TVariantArray header = run->Parser->ReadValues();
      if (header.isEmpty() && !run->Parser->LastError().isEmpty()) {
        FErrors.append(LineMessage(run->Line, run->Parser->LastError()));
        ++run->Skipped;
      }
      // The names in the text replace those of the data set, so values now find their fields by
      // name and the column order may differ.
      run->Names.clear();
      // Repeated names must be numbered just as DetectFields does it: a header of "a" and "A"
      // gives "a" and "A_1" in both places. Otherwise the second column would not find its field.
      for (const QVariant& value : header)
        run->Names.append(UniqueName(value.toString(), run->Names));
    } catch (Exception& e) {
      e.SetMessage(LineMessage(run->Line, e.Message()));
      throw;
    }
  }

  // Kept parallel to Names, with ftUnknown for a name the data set lacks, because the targets
  // index it by position.
  run->Types.reserve(size_t(run->Names.size()));
  for (const QString& name : run->Names) {
    const TField* field = DataSet->FindField(name);
    run->Types.push_back(field ? field->DataType() : ftUnknown);
  }
  // Stored last, so an exception in the steps above leaves no half-built run behind.
  FRun = std::move(run);
}

qint64 TTextImporter::ImportNext(qint64 MaxRecords) {
  if (!FRun || FRun->Ended)
    return 0;
  TRun& run = *FRun;
  // Answers true when the error has been recorded and the import goes on, false when the caller
  // must throw.
  const auto fail = [&](const QString& message) {
    if (!FIgnoreErrors)
      return false;
    FErrors.append(LineMessage(run.Line, message));
    ++run.Skipped;
    return true;
  };

  qint64 added = 0;
  // The limit counts stored rows; blank, malformed and failed records do not use it up.
  while (added < MaxRecords && !run.Parser->Eof()) {
    // Looked at before each read, so rows already stored remain and the run cannot be resumed.
    if (FCanceled) {
      run.Ended = true;
      return added;
    }
    // Raised before the read, so that a message names the record being worked on.
    ++run.Line;
    try {
      if (!run.Parser->ReadRecord(run.Record)) {
        // Listed and skipped whatever FIgnoreErrors says, as that setting governs errors thrown as
        // exceptions.
        if (!run.Parser->LastError().isEmpty()) {
          FErrors.append(LineMessage(run.Line, run.Parser->LastError()));
          ++run.Skipped;
        }
        continue;
      }
      // Blank records count neither as imported nor as skipped, yet they have already moved the
      // line number.
      if (run.Record.IsBlank())
        continue;
      run.Target->AddParsedRecord(run.Names, run.Record, run.Types, run.Settings);
      ++run.Imported;
      ++added;
      if (run.Imported % cProgressStep == 0)
        Progress(QStringLiteral("%1 rows imported, %2 rows skipped").arg(run.Imported).arg(run.Skipped));
    } catch (Exception& e) {
      if (!fail(e.Message())) {
        // The exception is changed in place and thrown on, so its class survives; a foreign
        // std::exception is wrapped in an Exception below.
        e.SetMessage(LineMessage(run.Line, e.Message()));
        throw;
      }
    } catch (std::exception& e) {
      if (!fail(QString::fromUtf8(e.what())))
        throw Exception(LineMessage(run.Line, QString::fromUtf8(e.what())));
    }
  }
  // Checked after the loop so that a step which reaches its limit on the very last record still
  // ends the run and reports the totals.
  if (run.Parser->Eof()) {
    run.Ended = true;
    Progress(QStringLiteral("%1 rows imported, %2 rows skipped").arg(run.Imported).arg(run.Skipped));
  }
  return added;
}

void TTextImportTarget::AddParsedRecord(const QStringList& FieldNames, const TTextRecord& Record,
                                        const std::vector<TFieldType>& Types, const TFormatSettings& Settings) {
  AddRecord(FieldNames, ParsedValues(FieldNames, Record, Types, Settings));
}

void TTextImportTargetDataSet::AddParsedRecord(const QStringList& FieldNames, const TTextRecord& Record,
                                               const std::vector<TFieldType>& Types, const TFormatSettings& Settings) {
  // The variants made by ParsedValues do not say which values were quoted, so that is collected
  // here for Store.
  std::vector<bool> quoted(size_t(Record.Count()));
  for (qsizetype i = 0; i < Record.Count(); ++i)
    quoted[size_t(i)] = Record.IsQuoted(i);
  Store(FieldNames, ParsedValues(FieldNames, Record, Types, Settings), &quoted);
}

void TTextImportTargetDataSet::AddRecord(const QStringList& FieldNames, const TVariantArray& Values) {
  Store(FieldNames, Values, nullptr);
}

void TTextImportTargetDataSet::Store(const QStringList& FieldNames, const TVariantArray& Values,
                                     const std::vector<bool>* Quoted) {
  // The fields are looked up once and reused while the names stay the same, so the data set must
  // keep its field objects during a run.
  if (FieldNames != FNames) {
    FNames = FieldNames;
    FFields.clear();
    for (const QString& name : FieldNames)
      FFields.push_back(FDataSet->FindField(name));
  }
  // Stands before the try block: if Append itself fails there is no new row for Cancel to drop.
  FDataSet->Append();
  try {
    const qsizetype count = std::min(FieldNames.size(), Values.size());
    for (qsizetype i = 0; i < count; ++i) {
      TField* field = FFields[size_t(i)];
      if (!field)
        continue;
      const QVariant& value = Values[i];
      const bool isText = value.typeId() == QMetaType::QString;
      // A null or an empty text is not stored as a value; in fields other than text fields the
      // appended row is left as it is.
      const bool counts = !IsNullValue(value) && !(isText && value.toString().isEmpty());
      if (!counts) {
        // A text field keeps the difference between null and an empty text.
        if (IsTextFieldType(field->DataType())) {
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
        // AddRecord passes no flags, so its values count as unquoted and a blob literal for a
        // binary field becomes bytes.
        const bool quoted = Quoted && (*Quoted)[size_t(i)];
        if (!quoted && IsBinaryFieldType(field->DataType()) && IsHexBlobLiteral(text))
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
    // Drops the half-filled row, so that with errors ignored the next record starts with a fresh
    // one.
    FDataSet->Cancel();
    throw;
  }
}

namespace {

// The value Store leaves in a field of Type for a value as read; false when only the field knows.
// A value of a text whose every text is quoted (QuotedTexts): a quoted value is a text, an unquoted
// one a blob literal, an integer or a real (the infinities as 9e999 and -9e999, or "inf" and "-inf").
// False for another.
bool StoredClassValue(const QString& text, bool quoted, QVariant& held) {
  // Quoting decides before the form is looked at: a quoted "12" stays a text, while an unquoted 12
  // in a text column becomes an integer.
  if (quoted) {
    held = text;
    return true;
  }
  if (IsHexBlobLiteral(text)) {
    held = TextToBytes(text);
    return true;
  }
  qint64 whole = 0;
  if (PlainTextToInt64(text, whole)) {
    held = whole;
    return true;
  }
  double real = 0;
  // The point is fixed here; the import's own decimal separator plays no part in these forms.
  if (PlainFloat(text, u'.', real)) {
    held = real;
    return true;
  }
  // Spelled out because PlainFloat refuses them: the first two are out of range for a double, and
  // the others have no digits.
  if (text == QLatin1String("9e999") || text == QLatin1String("-9e999") || text == QLatin1String("inf") ||
      text == QLatin1String("-inf")) {
    held = text.startsWith(u'-') ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return true;
  }
  return false;
}

bool HeldValue(const QVariant& value, bool quoted, TFieldType type, QVariant& held, bool quotedTexts) {
  const bool isText = value.typeId() == QMetaType::QString;
  if (IsNullValue(value)) {
    held = QVariant();
    return true;
  }
  // A text that fits none of the forms goes on to the rules by field type below.
  if (quotedTexts && isText && StoredClassValue(value.toString(), quoted, held))
    return true;
  if (isText && value.toString().isEmpty()) {
    // A text field keeps an empty text; any other field stays null.
    if (!IsTextFieldType(type))
      held = QVariant();
    else if (type == ftWideString || type == ftWideMemo)
      held = QStringLiteral("");
    else
      return false;
    return true;
  }
  if (isText) {
    // A held text goes to the engine as it stands, a NUL character too; only a record would cut it.
    const QString text = value.toString();
    if (!quoted && IsBinaryFieldType(type) && IsHexBlobLiteral(text))
      held = TextToBytes(text);
    else if (type == ftWideString || type == ftWideMemo)
      held = text;
    else
      return false;
    return true;
  }
  // Only the exact pairs are taken over. A number for another numeric type, such as ftInteger or
  // ftCurrency, answers false and goes through the data set.
  if ((value.typeId() == QMetaType::Double && type == ftFloat) ||
      (value.typeId() == QMetaType::LongLong && type == ftLargeint)) {
    held = value;
    return true;
  }
  return false;
}

} // namespace

TTextImportTargetValues::TTextImportTargetValues(TDataSet* DataSet, TTextRowValues& Rows, bool QuotedTexts)
    : FDataSetTarget(DataSet), FDataSet(DataSet), FRows(Rows), FQuotedTexts(QuotedTexts) {
  // The width of a row in the flat Values array; positions are worked out from it, so it must not
  // change while rows are held.
  FRows.Columns = DataSet->FieldCount();
}

void TTextImportTargetValues::AddRecord(const QStringList& FieldNames, const TVariantArray& Values) {
  FDataSetTarget.AddRecord(FieldNames, Values);
  FRows.InDataSet.push_back(1);
  // Adds a row of invalid variants for the record now in the data set, so that row numbers in
  // Values and InDataSet stay in step.
  FRows.Values.resize(FRows.Values.size() + size_t(FRows.Columns));
}

void TTextImportTargetValues::AddParsedRecord(const QStringList& FieldNames, const TTextRecord& Record,
                                              const std::vector<TFieldType>& Types, const TFormatSettings& Settings) {
  if (FieldNames != FNames) {
    FNames = FieldNames;
    FColumns.clear();
    FTypes.clear();
    for (const QString& name : FieldNames) {
      const TField* field = FDataSet->FindField(name);
      FColumns.push_back(field ? field->Index() : -1);
      FTypes.push_back(field ? field->DataType() : ftUnknown);
    }
  }
  const TVariantArray values = ParsedValues(FieldNames, Record, Types, Settings);
  const size_t start = FRows.Values.size();
  // The new slots are invalid variants, so fields that get no value from this record read as null.
  FRows.Values.resize(start + size_t(FRows.Columns));
  const qsizetype count = std::min(FieldNames.size(), values.size());
  for (qsizetype i = 0; i < count; ++i) {
    const int column = FColumns[size_t(i)];
    if (column < 0)
      continue;
    if (!HeldValue(values[i], Record.IsQuoted(i), FTypes[size_t(i)], FRows.Values[start + size_t(column)],
                   FQuotedTexts)) {
      // The partly filled row is taken back before the data set is called, so an exception from
      // there leaves the rows as they were. With 3 columns and start 6, the size goes from 9 to 6
      // and, after success, to 9 again with only empty slots.
      FRows.Values.resize(start);
      FDataSetTarget.AddParsedRecord(FieldNames, Record, Types, Settings);
      FRows.InDataSet.push_back(1);
      FRows.Values.resize(start + size_t(FRows.Columns));
      return;
    }
  }
  FRows.InDataSet.push_back(0);
}

void TTextImportDestSQL::Prepare(const QStringList& FieldNames) {
  // The second test covers a first call with no names, where the list equals the initial FNames
  // but no statement exists yet.
  if (FieldNames != FNames || FSQL.isEmpty()) {
    FNames = FieldNames;
    QStringList columns;
    QStringList marks;
    for (const QString& name : FieldNames) {
      columns.append(QuoteRawIdentifier(name));
      marks.append(QStringLiteral("?"));
    }
    // The three parts are filled in by one call, so a percent mark in a quoted name is not taken
    // for a place to fill.
    FSQL = QStringLiteral("insert into %1(%2) values(%3)")
               .arg(FTableName.Quoted(), columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    // One parameter per question mark, in the order of the names, since they are matched by
    // position.
    FParams.Clear();
    for (qsizetype i = 0; i < FieldNames.size(); ++i)
      FParams.Add();
  }
}

void TTextImportDestSQL::SetText(TParam& Param, const QString& Text, bool Literal) {
  if (Literal && IsHexBlobLiteral(Text))
    Param.SetAsBlob(TextToBytes(Text));
  else
    Param.SetAsString(Text);
}

void TTextImportDestSQL::AddParsedRecord(const QStringList& FieldNames, const TTextRecord& Record,
                                         const std::vector<TFieldType>& Types, const TFormatSettings& Settings) {
  Prepare(FieldNames);
  QVariant number;
  for (qsizetype i = 0; i < FieldNames.size(); ++i) {
    TParam& param = FParams[int(i)];
    const TFieldType type = Types[size_t(i)];
    // A record shorter than the names gives null for the rest. The parameters are reused for each
    // record, so every one must be set anew or it would carry the previous record's value.
    if (i >= Record.Count() || Record.IsNull(i)) {
      param.SetDataType(ftString);
      param.Clear();
    } else if ((IsFloatType(type) || IsIntegerFieldType(type)) &&
               ImportTextToNumber(Record.View(i), number, Settings)) {
      // A float column's numbers go as reals, except a whole number a double cannot hold exactly,
      // which goes as the integer so that no digit is lost (a numeric column keeps it whole, a real
      // one rounds it as it would round the text); NaN and the infinities go as their text (a NaN
      // bound as a number would be NULL).
      if (number.typeId() == QMetaType::LongLong && IsFloatType(type)) {
        const qint64 whole = number.toLongLong();
        const double real = double(whole);
        // The bound comes first because converting 2^63 back to qint64 is undefined, and the
        // largest qint64 rounds up to just that. 5 survives the round trip and goes as a real;
        // 9007199254740993 comes back as 9007199254740992 and stays an integer.
        if (std::fabs(real) < 9223372036854775808.0 && qint64(real) == whole)
          number = real;
      }
      if (number.typeId() == QMetaType::LongLong)
        param.SetAsLargeInt(number.toLongLong());
      else
        param.SetAsFloat(number.toDouble());
    } else {
      SetText(param, Record.View(i).toString(), !Record.IsQuoted(i) && IsBinaryFieldType(type));
    }
  }
  // Called once all parameters are set; an exception from the callback is handled by ImportNext
  // like any other storing error.
  FOnCallback(FSQL, FParams);
}

void TTextImportDestSQL::AddRecord(const QStringList& FieldNames, const TVariantArray& Values) {
  Prepare(FieldNames);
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
      // Neither quoting nor field types are known here, so any text in the form of a blob literal
      // is bound as bytes.
      SetText(param, value.toString(), true);
    }
  }
  FOnCallback(FSQL, FParams);
}
