/*
 * Drives a set of records through its states (inactive, browse, edit, insert), gives typed access
 * to the fields of the current record and tells attached links what changed. Fields keep no value
 * of their own: reads and writes go through the data set, whose state decides whether a write is
 * allowed. Moves fetch into a spare buffer that is swapped with the active one on success, and the
 * cursor is put back on the active record before work relative to it. Edit or Insert opens a
 * change that Post or Cancel ends; moving away settles it through CheckBrowseMode. Number
 * formatting for display lives here too.
 */
#include "DataSet.h"

#include "Data.Conversions.h"
#include "Data.QuoteTools.h"
#include "Data.Tools.h"
#include "SQLite3.DataTypes.Storage.h"
#include "System.ScopeGuard.h"
#include "System.Services.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <QUuid>
#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <type_traits>

namespace {

// The types for which an empty string is a value of its own; SetAsString clears any other non-blob
// field when it gets one.
bool IsTextType(TFieldType type) {
  return type == ftString || type == ftWideString || type == ftMemo || type == ftWideMemo || type == ftFixedChar ||
         type == ftFixedWideChar;
}

// The text without the blanks the engine itself skips around a number (space, tab, line feed,
// vertical tab, form feed, carriage return): a line separator or a non-breaking space stays, and
// keeps the text from being read as a number.
QString EngineTrimmed(const QString& text) {
  const auto blank = [](QChar c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
  qsizetype from = 0, to = text.size();
  while (from < to && blank(text[from]))
    ++from;
  while (to > from && blank(text[to - 1]))
    --to;
  return text.mid(from, to - from);
}

// The engine reads a number from ASCII alone: a blank, a digit or a sign from elsewhere (a non-breaking
// space, a line separator, U+2212 MINUS SIGN), which the conversions here would take, keeps the text
// from being one.
bool NotAsciiText(const QString& text) {
  return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() > 127; });
}

// A whole number from a value; a text is one only when it is one whole (the conversion stops at a
// NUL character, which would keep "1" of "1<NUL>abc").
qint64 WholeNumber(const QVariant& value, bool& ok) {
  if (value.typeId() == QMetaType::QString && (value.toString().contains(QChar(0)) || NotAsciiText(value.toString()))) {
    ok = false;
    return 0;
  }
  return value.toLongLong(&ok);
}

// One table for the whole program, built on the first call, so a registration made during static
// initialisation finds it ready. Types not listed keep a null entry, which CreateField reports as
// an error and CreateFields skips.
std::array<TFieldClass, cFieldTypeCount>& FieldClassTable() {
  static std::array<TFieldClass, cFieldTypeCount> table = [] {
    std::array<TFieldClass, cFieldTypeCount> t{};
    t[ftString] = &CreateFieldOf<TStringField>;
    t[ftWideString] = &CreateFieldOf<TWideStringField>;
    t[ftGuid] = &CreateFieldOf<TGuidField>;
    t[ftInteger] = &CreateFieldOf<TIntegerField>;
    t[ftSmallint] = &CreateFieldOf<TSmallintField>;
    t[ftLargeint] = &CreateFieldOf<TLargeintField>;
    t[ftBoolean] = &CreateFieldOf<TBooleanField>;
    t[ftFloat] = &CreateFieldOf<TFloatField>;
    t[ftCurrency] = &CreateFieldOf<TCurrencyField>;
    t[ftDateTime] = &CreateFieldOf<TDateTimeField>;
    t[ftDate] = &CreateFieldOf<TDateField>;
    t[ftTime] = &CreateFieldOf<TTimeField>;
    t[ftBlob] = &CreateFieldOf<TBlobField>;
    t[ftGraphic] = &CreateFieldOf<TGraphicField>;
    t[ftMemo] = &CreateFieldOf<TMemoField>;
    t[ftWideMemo] = &CreateFieldOf<TWideMemoField>;
    return t;
  }();
  return table;
}

} // namespace

TFieldClass DefaultFieldClass(TFieldType type) {
  return type >= 0 && type < cFieldTypeCount ? FieldClassTable()[type] : nullptr;
}

// Affects fields created from now on; existing fields keep their class. A type outside the table
// is ignored.
void SetDefaultFieldClass(TFieldType type, TFieldClass fieldClass) {
  if (type >= 0 && type < cFieldTypeCount)
    FieldClassTable()[type] = fieldClass;
}

// TField::CheckCanSet lets a write through in these states. The ones beside edit and insert allow,
// for example, an OnCalcFields handler running under dsCalcFields to store its results while the
// data set is otherwise just browsing.
bool IsWritableState(TDataSetState state) {
  switch (state) {
  case dsEdit:
  case dsInsert:
  case dsSetKey:
  case dsCalcFields:
  case dsFilter:
  case dsNewValue:
  case dsInternalCalc:
    return true;
  default:
    return false;
  }
}

// ---- TDataLink -------------------------------------------------------------------------------------

TDataLink::~TDataLink() { SetDataSet(nullptr); }

// Leaves the old data set before joining the new one, as the data set keeps plain pointers to its
// links. The destructor comes through here with null, so no pointer to a destroyed link stays
// behind.
void TDataLink::SetDataSet(TDataSet* dataSet) {
  if (FDataSet == dataSet)
    return;
  if (FDataSet)
    FDataSet->RemoveLink(this);
  FDataSet = dataSet;
  if (FDataSet)
    FDataSet->AddLink(this);
}

// ---- TField ----------------------------------------------------------------------------------------

TField::TField() = default;
TField::~TField() = default;

// Raises while the owning data set is open or opening; a field not yet attached can be renamed
// freely. CreateField and CreateFields write FDef directly and so avoid this check.
void TField::SetFieldName(const QString& value) {
  if (FDataSet)
    FDataSet->CheckInactive();
  FDef.Name = value;
}

// GetDataSize works out a text field's buffer from this size, so it must not change while records
// are open.
void TField::SetSize(int value) {
  if (FDataSet)
    FDataSet->CheckInactive();
  FDef.Size = value;
}

// Searched for on every call rather than stored, so it stays right when fields are removed; -1
// means the field has no data set.
int TField::Index() const {
  if (!FDataSet)
    return -1;
  for (int i = 0; i < FDataSet->FieldCount(); ++i)
    if (FDataSet->Fields(i) == this)
      return i;
  return -1;
}

bool TField::IsBlob() const {
  switch (FDef.DataType) {
  case ftBlob:
  case ftMemo:
  case ftGraphic:
  case ftFmtMemo:
  case ftParadoxOle:
  case ftDBaseOle:
  case ftTypedBinary:
  case ftOraBlob:
  case ftOraClob:
  case ftWideMemo:
    return true;
  default:
    return false;
  }
}

// Returns false for a null value and leaves it to the caller to have preset the variable. A
// non-null buffer must hold at least GetDataSize bytes; a null one merely asks whether there is a
// value.
bool TField::GetData(void* buffer) {
  if (!FDataSet)
    throw EDatabaseError(QStringLiteral("Field '%1' has no dataset").arg(DisplayName()));
  return FDataSet->GetFieldData(this, buffer);
}

void TField::CheckCanSet() {
  if (!FDataSet)
    throw EDatabaseError(QStringLiteral("Field '%1' has no dataset").arg(DisplayName()));
  // Read-only does not bind lookup fields, nor any field while a key is being entered or
  // calculated fields are being worked out.
  if (FReadOnly && FFieldKind != fkLookup && FDataSet->State() != dsSetKey && FDataSet->State() != dsCalcFields)
    throw EDatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(DisplayName()));
  if (!IsWritableState(FDataSet->State()))
    FDataSet->DatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
}

// The buffer must be laid out as GetDataSize describes for the field's type; null clears the
// field.
void TField::SetData(const void* buffer) {
  CheckCanSet();
  FDataSet->SetFieldData(this, buffer);
}

int TField::GetDataSize() const {
  switch (FDef.DataType) {
  case ftString:
  case ftWideString:
  case ftFixedChar:
  case ftFixedWideChar:
    // Bytes, not characters: UTF-16 units plus a terminator, so a size of 20 gives (20 + 1) * 2 =
    // 42.
    return (FDef.Size + 1) * 2;
  case ftGuid:
    // 38 characters of a GUID in braces and a closing NUL, one byte apiece.
    return 39;
  case ftInteger:
    return 4;
  case ftSmallint:
    return 2;
  case ftBoolean:
    return 2;
  case ftLargeint:
  case ftCurrency:
  case ftFloat:
  case ftDate:
  case ftTime:
  case ftDateTime:
    return 8;
  // Blobs have no fixed buffer; their content goes through streams or GetFieldBytes.
  default:
    return 0;
  }
}

bool TField::GetIsNull() { return !GetData(nullptr); }

void TField::Clear() { SetData(nullptr); }

// Reads into a local whose width matches GetDataSize for the type; the two switches must change
// together, or the data set would write past the variable. Null gives an invalid variant, which
// callers test for.
QVariant TField::ReadVariant() {
  switch (FDef.DataType) {
  case ftString:
  case ftWideString:
  case ftFixedChar:
  case ftFixedWideChar: {
    if (!FDataSet)
      throw EDatabaseError(QStringLiteral("Field '%1' has no dataset").arg(DisplayName()));
    QString text;
    if (!FDataSet->GetFieldString(this, text))
      return QVariant();
    return text;
  }
  case ftGuid: {
    char buffer[40] = {};
    if (!GetData(buffer))
      return QVariant();
    return QString::fromLatin1(buffer);
  }
  case ftInteger: {
    qint32 v = 0;
    return GetData(&v) ? QVariant(v) : QVariant();
  }
  case ftSmallint: {
    qint16 v = 0;
    return GetData(&v) ? QVariant(int(v)) : QVariant();
  }
  case ftLargeint: {
    qint64 v = 0;
    return GetData(&v) ? QVariant(v) : QVariant();
  }
  case ftBoolean: {
    quint16 v = 0;
    return GetData(&v) ? QVariant(v != 0) : QVariant();
  }
  case ftFloat: {
    double v = 0;
    return GetData(&v) ? QVariant(v) : QVariant();
  }
  case ftCurrency: {
    qint64 v = 0;
    // Currency is kept as a scaled whole number; WriteVariant multiplies by the same factor.
    return GetData(&v) ? QVariant(double(v) / cCurrencyScale) : QVariant();
  }
  case ftDate:
  case ftTime:
  case ftDateTime: {
    double v = 0;
    if (!GetData(&v))
      return QVariant();
    // All three types share one double counted in days; date and time fields hand out just their
    // half of it.
    const QDateTime dt = DateTimeNumberToQDateTime(v);
    if (FDef.DataType == ftDate)
      return dt.date();
    if (FDef.DataType == ftTime)
      return dt.time();
    return dt;
  }
  default:
    return QVariant();
  }
}

void TField::WriteVariant(const QVariant& value) {
  // A null variant clears the field unless it is typed as text. That one goes on as an empty
  // string, which a text field takes and a number, boolean or date field refuses with
  // EConvertError.
  if (value.isNull() && value.typeId() != QMetaType::QString) {
    Clear();
    return;
  }
  switch (FDef.DataType) {
  case ftString:
  case ftWideString:
  case ftFixedChar:
  case ftFixedWideChar: {
    const QString text = value.toString();
    // The field's buffer ends at the first NUL: a text holding one is refused, never cut.
    if (text.contains(QChar(0)))
      throw EConvertError(QStringLiteral("The text holds a NUL character, which this field cannot keep"));
    // utf16 returns NUL-terminated data owned by the string, so text has to outlive this call.
    SetData(text.utf16());
    return;
  }
  case ftGuid: {
    // The buffer ends at the first NUL: a text holding one is no GUID.
    if (value.toString().contains(QChar(0)))
      throw EConvertError(QStringLiteral("'%1' is not a valid GUID value").arg(value.toString()));
    const QByteArray text = value.toString().toLatin1();
    SetData(text.constData());
    return;
  }
  case ftInteger:
  case ftSmallint: {
    bool ok = false;
    const qint64 v = WholeNumber(value, ok);
    // Checked before the narrowing casts: 40000 is fine for an ftInteger field but raises for
    // ftSmallint instead of wrapping to a negative number.
    const qint64 low = FDef.DataType == ftInteger ? -2147483648LL : -32768;
    const qint64 high = FDef.DataType == ftInteger ? 2147483647LL : 32767;
    if (!ok || v < low || v > high)
      throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(value.toString()));
    if (FDef.DataType == ftInteger) {
      const qint32 w = qint32(v);
      SetData(&w);
    } else {
      const qint16 w = qint16(v);
      SetData(&w);
    }
    return;
  }
  case ftLargeint: {
    bool ok = false;
    const qint64 v = WholeNumber(value, ok);
    if (!ok)
      throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(value.toString()));
    SetData(&v);
    return;
  }
  case ftBoolean: {
    bool v = false;
    if (value.typeId() == QMetaType::QString) {
      // Text must be true or false in any case, or 1 or 0; another word raises instead of counting
      // as true. Values that are not text follow QVariant's own rules.
      const QString s = EngineTrimmed(value.toString());
      if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || s == QLatin1String("1"))
        v = true;
      else if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || s == QLatin1String("0"))
        v = false;
      else
        throw EConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(s));
    } else
      v = value.toBool();
    const quint16 w = v ? 1 : 0;
    SetData(&w);
    return;
  }
  case ftFloat:
  case ftCurrency: {
    bool ok = false;
    const bool isText = value.typeId() == QMetaType::QString;
    // Text is read in the C locale, so the decimal separator is a point whatever the user's
    // settings are.
    const double v = isText ? QLocale::c().toDouble(EngineTrimmed(value.toString()), &ok) : value.toDouble(&ok);
    if (isText && NotAsciiText(value.toString()))
      ok = false;
    // A text is a number here only when nothing of it is lost: NaN (stored as NULL) and the
    // infinities stay refused, and so does a whole number with more digits than a double keeps.
    if (ok && isText) {
      // 9007199254740993 reads as the double 9007199254740992, differs from the exact whole number
      // and is refused. The magnitude test comes first because casting 2^63 or more to qint64 is
      // undefined: 9223372036854775807 rounds up to exactly that and stops there.
      qint64 whole = 0;
      ok = std::isfinite(v) && (!PlainTextToInt64(EngineTrimmed(value.toString()), whole) ||
                                (std::fabs(v) < 9223372036854775808.0 && qint64(v) == whole));
    }
    if (!ok)
      throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(value.toString()));
    if (FDef.DataType == ftFloat)
      SetData(&v);
    else {
      // Rounded, not truncated: most decimal fractions have no exact double, and the product can
      // land just below the intended whole number.
      const qint64 scaled = qint64(std::llround(v * cCurrencyScale));
      SetData(&scaled);
    }
    return;
  }
  case ftDate:
  case ftTime:
  case ftDateTime: {
    // Days are the unit stored. A double is taken as that number directly, a date counts from its
    // midnight, and a time becomes a fraction of a day: 06:00 is 21600000 / 86400000 = 0.25.
    // Anything else is read as ISO 8601 text.
    double v = 0;
    if (value.typeId() == QMetaType::QDateTime)
      v = QDateTimeToDateTimeNumber(value.toDateTime());
    else if (value.typeId() == QMetaType::QDate)
      v = QDateTimeToDateTimeNumber(QDateTime(value.toDate(), QTime(0, 0)));
    else if (value.typeId() == QMetaType::QTime)
      v = value.toTime().msecsSinceStartOfDay() / 86400000.0;
    else if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
      v = value.toDouble();
    else {
      const QDateTime dt = QDateTime::fromString(value.toString().trimmed(), Qt::ISODateWithMs);
      if (!dt.isValid())
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(value.toString()));
      v = QDateTimeToDateTimeNumber(dt);
    }
    SetData(&v);
    return;
  }
  default:
    if (IsBlob() && value.typeId() == QMetaType::QByteArray)
      SetAsBytes(value.toByteArray());
    else if (IsBlob())
      SetAsString(value.toString()); // a memo keeps its text as the memo's own bytes
    else
      throw EDatabaseError(QStringLiteral("Cannot access field '%1' as type Variant").arg(DisplayName()));
  }
}

// A null blob gives an invalid variant and not an empty byte array, so the two stay
// distinguishable.
QVariant TField::GetAsVariant() { return IsBlob() ? (IsNull() ? QVariant() : QVariant(GetAsBytes())) : ReadVariant(); }

void TField::SetAsVariant(const QVariant& value) { WriteVariant(value); }

// Locale-independent text with fixed date and time patterns; FieldText and GetText are the ones
// that apply display formats. A null field gives a null string.
QString TField::GetAsString() {
  if (IsBlob())
    return BytesToString(GetAsBytes());
  const QVariant v = ReadVariant();
  if (!v.isValid())
    return QString();
  switch (FDef.DataType) {
  case ftFloat:
  case ftCurrency:
    // Any decimal of up to fifteen digits survives a trip through double, so 0.1 reads as 0.1
    // without a tail of rounding digits.
    return QString::number(v.toDouble(), 'g', 15);
  case ftBoolean:
    return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
  case ftDateTime:
    return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
  case ftDate:
    return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
  case ftTime:
    return v.toTime().toString(QStringLiteral("hh:mm:ss.zzz"));
  default:
    return v.toString();
  }
}

// Memos are encoded by StringToBytes, other blobs as UTF-8. Empty text clears a number, date,
// boolean or GUID field, where WriteVariant alone would treat it as a value to convert; text
// fields and blobs take it as content.
void TField::SetAsString(const QString& value) {
  if (IsBlob())
    WriteBlobBytes(FDef.DataType == ftMemo || FDef.DataType == ftWideMemo ? StringToBytes(value) : value.toUtf8());
  else if (value.isEmpty() && !IsTextType(FDef.DataType))
    Clear();
  else
    WriteVariant(value);
}

namespace {
// The value converted by Convert; a value that does not convert raises EConvertError with Message.
template <class T> T ConvertedValue(const QVariant& value, T (QVariant::*convert)(bool*) const, const char* message) {
  bool ok = false;
  const T result = (value.*convert)(&ok);
  // A null field arrives as an invalid variant and passes as 0 without an error; callers who need
  // the difference ask IsNull.
  if (!ok && value.isValid())
    throw EConvertError(QLatin1String(message).arg(value.toString()));
  return result;
}
} // namespace

qint64 TField::GetAsLargeInt() {
  return ConvertedValue(GetAsVariant(), &QVariant::toLongLong, "'%1' is not a valid integer value");
}

void TField::SetAsLargeInt(qint64 value) { WriteVariant(value); }

double TField::GetAsFloat() {
  return ConvertedValue(GetAsVariant(), &QVariant::toDouble, "'%1' is not a valid floating point value");
}

void TField::SetAsFloat(double value) { WriteVariant(value); }

// Null reads as false, so TBooleanField::FieldText asks IsNull first.
bool TField::GetAsBoolean() { return GetAsVariant().toBool(); }

void TField::SetAsBoolean(bool value) { WriteVariant(value); }

// The data set may supply the bytes directly; failing that, a blob is read through a stream and
// another field through its variant. The IsBlob test also prevents endless recursion, since
// GetAsVariant calls this method for blobs.
QByteArray TField::GetAsBytes() {
  QByteArray result;
  if (FDataSet && FDataSet->GetFieldBytes(this, result))
    return result;
  if (!IsBlob())
    return GetAsVariant().toByteArray();
  if (!FDataSet)
    return result;
  std::unique_ptr<TBlobStreamBase> stream = FDataSet->CreateBlobStream(this, bmRead);
  if (stream)
    result = stream->ReadAll();
  return result;
}

// Checked here because SetFieldBytes does not pass through SetData, where the state and read-only
// tests normally happen. The check also guarantees that FDataSet is set for the call that follows.
void TField::SetAsBytes(const QByteArray& value) {
  CheckCanSet();
  if (FDataSet->SetFieldBytes(this, value))
    return;
  if (!IsBlob()) {
    WriteVariant(value);
    return;
  }
  WriteBlobBytes(value);
}

// Checks again because SetAsString comes here directly, without SetAsBytes.
void TField::WriteBlobBytes(const QByteArray& value) {
  CheckCanSet();
  std::unique_ptr<TBlobStreamBase> stream = FDataSet->CreateBlobStream(this, bmWrite);
  if (stream)
    stream->Write(value.constData(), value.size());
}

QString TField::FieldText(bool /*displayText*/) { return GetAsString(); }

// A handler replaces FieldText entirely, including the overrides in the derived fields, and has to
// deal with null values itself.
QString TField::GetText(bool displayText) {
  return OnGetText ? OnGetText(this, displayText) : FieldText(displayText);
}

// Reads through the normal path while the state says dsOldValue, so that the data set can choose
// the earlier values. The guard restores the state even when the read raises; until then other
// code would see the temporary state.
QVariant TField::OldValue() {
  if (!FDataSet)
    return QVariant();
  const TDataSetState saved = FDataSet->SetTempState(dsOldValue);
  auto restore = ScopeExit([this, saved] { FDataSet->RestoreState(saved); });
  return GetAsVariant();
}

// A layout change is reported apart from a mere change of appearance; while the data set is
// closed, nothing is sent.
void TField::PropertyChanged(bool layoutAffected) {
  if (FDataSet && FDataSet->Active())
    FDataSet->DataEvent(layoutAffected ? deLayoutChange : dePropertyChange, 0);
}

TStringField::TStringField() {
  SetDataType(ftString);
  SetSize(20);
}

TWideStringField::TWideStringField() { SetDataType(ftWideString); }

// CreateField keeps this size and overwrites the one set by other field constructors.
TGuidField::TGuidField() {
  SetDataType(ftGuid);
  SetSize(38);
}

TIntegerField::TIntegerField() { SetDataType(ftInteger); }

TSmallintField::TSmallintField() { SetDataType(ftSmallint); }

TLargeintField::TLargeintField() { SetDataType(ftLargeint); }

namespace {
// GetAsString's text of a whole number: the number, or null text for no value.
template <class TNumber> QStringView WholeNumberText(TField* field, QString& holder) {
  TNumber value = 0;
  if (!field->GetData(&value)) {
    holder.clear();
    return holder;
  }
  // The digits go into the holder's own buffer: QString::setNum makes a new text for every value.
  using TMagnitude = std::make_unsigned_t<TNumber>;
  // Ample room: the longest text, -9223372036854775808, has 20 characters.
  char16_t digits[24];
  char16_t* const end = std::end(digits);
  char16_t* first = end;
  // Negated in the unsigned type, because the minimum value has no positive counterpart in the
  // signed one.
  TMagnitude magnitude = value < 0 ? TMagnitude(0) - TMagnitude(value) : TMagnitude(value);
  // Digits are produced from the last to the first; testing at the end makes zero yield one digit
  // instead of an empty text.
  do {
    *--first = char16_t(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0)
    *--first = u'-';
  holder.resize(end - first);
  // The non-const data call detaches a shared string, so copies of holder taken earlier keep their
  // text.
  std::copy(first, end, reinterpret_cast<char16_t*>(holder.data()));
  return holder;
}
} // namespace

// The data type is set apart from the class and can differ from it. The fast path runs just for
// the type whose stored width equals qint32; others take the general route.
QStringView TIntegerField::GetAsStringView(QString& holder) {
  return DataType() == ftInteger ? WholeNumberText<qint32>(this, holder) : TField::GetAsStringView(holder);
}

QStringView TLargeintField::GetAsStringView(QString& holder) {
  return DataType() == ftLargeint ? WholeNumberText<qint64>(this, holder) : TField::GetAsStringView(holder);
}

TBooleanField::TBooleanField() { SetDataType(ftBoolean); }

QString TBooleanField::FieldText(bool /*displayText*/) {
  if (IsNull())
    return QString();
  return GetAsBoolean() ? QStringLiteral("True") : QStringLiteral("False");
}

TFloatField::TFloatField() { SetDataType(ftFloat); }

// Clamped before the comparison: asking for 20 stores 15, and asking again is no change and sends
// no event.
void TFloatField::SetPrecision(int value) { ChangeProperty(FPrecision, std::clamp(value, 2, 15)); }

// Compares first, so that setting the same value again does not make the links redraw.
template <class T> void TFloatField::ChangeProperty(T& member, const T& value) {
  if (value != member) {
    member = value;
    PropertyChanged(false);
  }
}

void TFloatField::SetCurrency(bool value) { ChangeProperty(FCurrency, value); }
void TFloatField::SetDisplayFormat(const QString& value) { ChangeProperty(FDisplayFormat, value); }
void TFloatField::SetEditFormat(const QString& value) { ChangeProperty(FEditFormat, value); }

// Edit text falls back to the display format when no edit format is set. A format takes precedence
// over FCurrency; without one, a currency is shown with its symbol but edited as a plain fixed
// number.
QString TFloatField::FieldText(bool displayText) {
  if (IsNull())
    return QString();
  const double value = GetAsFloat();
  const QString format = displayText || FEditFormat.isEmpty() ? FDisplayFormat : FEditFormat;
  if (!format.isEmpty())
    return FormatFloat(format, value);
  if (FCurrency)
    return FloatToStrF(value, displayText ? ffCurrency : ffFixed, FPrecision, CurrencyDecimals());
  return FloatToStrF(value, ffGeneral, FPrecision, 0);
}

TCurrencyField::TCurrencyField() {
  SetDataType(ftCurrency);
  SetCurrency(true);
}

TDateTimeField::TDateTimeField() { SetDataType(ftDateTime); }

// Null gives 0.0, the same as a stored zero; ask IsNull to tell them apart.
double TDateTimeField::GetAsDateTime() {
  double v = 0;
  return GetData(&v) ? v : 0.0;
}

void TDateTimeField::SetAsDateTime(double value) { SetData(&value); }

TDateField::TDateField() { SetDataType(ftDate); }

TTimeField::TTimeField() { SetDataType(ftTime); }

TBlobField::TBlobField() { SetDataType(ftBlob); }

// For display a blob shows a placeholder, its type name without the first two characters in
// parentheses; the content itself is loaded for editing alone.
QString TBlobField::FieldText(bool displayText) {
  if (displayText)
    return IsNull() ? QString() : QStringLiteral("(%1)").arg(FieldTypeName(DataType()).mid(2));
  return GetAsString();
}

TGraphicField::TGraphicField() { SetDataType(ftGraphic); }

TMemoField::TMemoField() { SetDataType(ftMemo); }

TWideMemoField::TWideMemoField() { SetDataType(ftWideMemo); }

// ---- Number text ------------------------------------------------------------------------------------

int CurrencyDecimals() { return 2; }

// Fixed and currency forms use digits and ignore precision; the general form does the opposite.
// Currency follows the system locale, the others the C locale. Out-of-range counts are clamped
// rather than refused.
QString FloatToStrF(double value, TFloatFormat format, int precision, int digits) {
  const QLocale locale = QLocale::c();
  switch (format) {
  case ffFixed:
    return locale.toString(value, 'f', std::clamp(digits, 0, 18));
  case ffCurrency:
    return QLocale::system().toCurrencyString(value, QString(), std::clamp(digits, 0, 18));
  case ffGeneral:
  default: {
    // Precision significant digits without trailing zeros; scientific form only for very large or
    // very small magnitudes.
    QString text = locale.toString(value, 'g', std::clamp(precision, 1, 17));
    return text;
  }
  }
}

// Takes a pattern apart into leading text, digit placeholders and trailing text, then builds the
// number from its rounded digits. With #,##0.00 the value 1234.5 becomes 1234.50 and then
// 1,234.50.
QString FormatFloat(const QString& format, double value) {
  // Sections: positive;negative;zero. A negative section prints the magnitude.
  const QStringList sections = format.split(u';');
  QString pattern = sections.value(0);
  bool signInPattern = false;
  // A negative section brings its own sign: -5 under 0;(0) gives (5). With that section missing or
  // empty, the first is used and a minus is put in front.
  if (value < 0 && sections.size() > 1 && !sections.at(1).isEmpty()) {
    pattern = sections.at(1);
    signInPattern = true;
  } else if (value == 0 && sections.size() > 2 && !sections.at(2).isEmpty())
    pattern = sections.at(2);
  // Literal text survives before the first and after the last placeholder: $0.00 net keeps the
  // dollar sign and the word. Anything between the two positions belongs to the digit pattern.
  qsizetype first = -1, last = -1;
  for (qsizetype i = 0; i < pattern.size(); ++i)
    if (pattern.at(i) == u'0' || pattern.at(i) == u'#' || pattern.at(i) == u'.' || pattern.at(i) == u',') {
      if (first < 0)
        first = i;
      last = i;
    }
  // A section without placeholders is printed as it stands, so a zero section can be a word.
  if (first < 0)
    return pattern;
  const QString digitsPattern = pattern.mid(first, last - first + 1);
  const qsizetype dot = digitsPattern.indexOf(u'.');
  const QString intPattern = dot < 0 ? digitsPattern : digitsPattern.left(dot);
  const QString fracPattern = dot < 0 ? QString() : digitsPattern.mid(dot + 1);
  const int minInt = int(intPattern.count(u'0'));
  const int minFrac = int(fracPattern.count(u'0'));
  // Zeros are mandatory decimals and # optional ones: 0.0## rounds to three places, then trims
  // trailing zeros down to one, giving 1.25 for 1.25 and 2.0 for 2.
  const int maxFrac = minFrac + int(fracPattern.count(u'#'));
  const QString text = QLocale::c().toString(std::fabs(value), 'f', maxFrac);
  QString intText = text.section(u'.', 0, 0);
  QString fracText = text.section(u'.', 1, 1);
  // Judged after rounding, so -0.001 under 0.00 prints as 0.00 without a minus sign.
  const bool zero = !text.contains(QRegularExpression(QStringLiteral("[1-9]")));
  while (fracText.size() > minFrac && fracText.endsWith(u'0'))
    fracText.chop(1);
  // Without a 0 before the point a lone zero is dropped: 0.5 under #.00 prints .50.
  if (intText == QLatin1String("0") && minInt == 0)
    intText.clear();
  while (intText.size() < minInt)
    intText.prepend(u'0');
  if (intPattern.contains(u','))
    for (qsizetype i = intText.size() - 3; i > 0; i -= 3)
      intText.insert(i, u',');
  QString number = intText;
  if (!fracText.isEmpty())
    number += u'.' + fracText;
  // Happens for zero under a pattern of # alone, where both parts have been emptied.
  if (number.isEmpty())
    number = QStringLiteral("0");
  const QString sign = value < 0 && !signInPattern && !zero ? QStringLiteral("-") : QString();
  // The minus goes before the leading text: -5 under $0 gives -$5.
  return sign + pattern.left(first) + number + pattern.mid(last + 1);
}

// Rewinds first, so the whole content is returned whatever the position was, and shrinks the
// result when Read delivers less than Size announced.
QByteArray TBlobStreamBase::ReadAll() {
  QByteArray result;
  Seek(0, 0);
  result.resize(Size());
  const qint64 n = Read(result.data(), result.size());
  result.resize(n);
  return result;
}

// ---- TDataSet --------------------------------------------------------------------------------------

TDataSet::TDataSet() = default;

// The list is emptied and each link's pointer cleared before its callback runs, so a link that
// detaches or attaches elsewhere in there does not call back into this dying object.
TDataSet::~TDataSet() {
  const std::vector<TDataLink*> links = FLinks;
  FLinks.clear();
  for (TDataLink* link : links) {
    link->FDataSet = nullptr;
    link->DataSetDestroyed();
  }
}

QString TDataSet::NamedMessage(const QString& message) const {
  return FName.isEmpty() ? message : FName + QStringLiteral(": ") + message;
}

// Does not return: FieldByName and CreateField go on to use a pointer they have just tested,
// relying on this.
void TDataSet::DatabaseError(const QString& message) const { throw EDatabaseError(NamedMessage(message)); }

void TDataSet::CheckActive() const {
  if (FState == dsInactive)
    DatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void TDataSet::CheckFieldsChangeable() const {
  // An opening data set adds the columns its statement needs beside the chosen fields (a hidden
  // row id) and drops those of the previous open.
  if (FState != dsOpening)
    CheckInactive();
}

void TDataSet::CheckInactive() const {
  if (FState != dsInactive)
    DatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
}

void TDataSet::CheckCanModifyOrRaise() {
  if (!GetCanModify())
    DatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
}

// A real change of state drops the modified mark, so a record counts as modified through writes
// made after the edit or insert began. Setting the current state again neither clears the mark nor
// tells the links.
void TDataSet::SetState(TDataSetState value) {
  if (FState == value)
    return;
  FState = value;
  FModified = false;
  DataEvent(deUpdateState);
}

void TDataSet::InternalHandleException() { HandleException(); }

void TDataSet::SetActive(bool value) {
  if (value == Active())
    return;
  if (value) {
    DoBeforeOpen();
    // Noted before the open can create fields of its own.
    FDefaultFields = FFields.empty();
    FState = dsOpening;
    {
      // Goes back to inactive whether the open succeeds or raises. Being assigned directly,
      // dsOpening is not announced to links; on success SetState then makes the real change to
      // browse.
      auto restore = ScopeExit([this] { FState = dsInactive; });
      OpenCursor();
    }
    SetState(dsBrowse);
    try {
      FetchFirst();
      DoAfterOpen();
    } catch (...) {
      // A data set that cannot show its first record (a filter that fails, a store that cannot
      // load) does not stay half open.
      CloseCursor();
      SetState(dsInactive);
      throw;
    }
    DataEvent(deDataSetChange);
  } else {
    DoBeforeClose();
    // The cursor and buffers go first, so that links told of the inactive state find the closing
    // already done.
    CloseCursor();
    SetState(dsInactive);
    DoAfterClose();
  }
}

void TDataSet::OpenCursor() {
  try {
    InternalOpen();
    FActiveBuffer = AllocRecordBuffer();
    FCalcBuffer = AllocRecordBuffer();
    FPeekBuffer = AllocRecordBuffer();
    FFetchBuffer = AllocRecordBuffer();
  } catch (...) {
    // Undoes whatever part was reached: buffers still null are skipped, and InternalClose runs if
    // the cursor did open. The error goes on to the caller of SetActive.
    FreeBuffers();
    if (IsCursorOpen())
      InternalClose();
    DestroyDefaultFields();
    throw;
  }
}

void TDataSet::FreeBuffers() {
  for (TRecordBuffer* buffer : {&FActiveBuffer, &FCalcBuffer, &FPeekBuffer, &FFetchBuffer})
    if (*buffer)
      FreeRecordBuffer(*buffer);
  // Nulled so that a second call, or a later failed open, does not free them twice.
  FActiveBuffer = FCalcBuffer = FPeekBuffer = FFetchBuffer = nullptr;
}

void TDataSet::CloseCursor() {
  FreeBuffers();
  FHasRecord = false;
  FBOF = FEOF = true;
  InternalClose();
}

// The record is read into a spare buffer and swapped in on success, so a failed fetch leaves the
// active record and its position untouched. A pointer to the active buffer must not be kept across
// a move, as the two change places.
bool TDataSet::FetchInto(TGetMode mode) {
  if (GetRecord(FFetchBuffer, mode, false) != grOK)
    return false;
  std::swap(FActiveBuffer, FFetchBuffer);
  FActivePos = CursorPosition();
  FHasRecord = true;
  return true;
}

// Other reads may have moved the cursor; this brings it back to the record on show. Without a
// record it stays where it is.
void TDataSet::UpdateCursorPos() {
  if (FHasRecord)
    SetCursorPosition(FActivePos);
}

// Positions and loads without firing scroll events, which is why SetActive uses it in place of
// First. An empty set gets an initialised blank buffer and both end flags; otherwise FBOF alone is
// set.
void TDataSet::FetchFirst() {
  InternalFirst();
  const bool found = FetchInto(gmNext);
  if (!found) {
    FHasRecord = false;
    InternalInitRecord(FActiveBuffer);
  }
  FBOF = true;
  FEOF = !found;
}

void TDataSet::First() {
  CheckBrowseMode();
  DoBeforeScroll();
  FetchFirst();
  DoAfterScroll();
  DataEvent(deDataSetChange);
}

// Fetches backwards from the end. FEOF is set even though the last record is active, and FBOF is
// set too when there is none.
void TDataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  InternalLast();
  const bool found = FetchInto(gmPrior);
  if (!found) {
    FHasRecord = false;
    InternalInitRecord(FActiveBuffer);
  }
  UpdateCursorPos();
  FEOF = true;
  FBOF = !found;
  DoAfterScroll();
  DataEvent(deDataSetChange);
}

// Returns the signed number of records really moved. From the third of five records a distance of
// 5 moves 2, sets FEOF and returns 2, with the fifth record active.
int TDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  // Comes after CheckBrowseMode, so even a distance of zero settles a pending edit.
  if (distance == 0)
    return 0;
  DoBeforeScroll();
  UpdateCursorPos();
  int moved = 0;
  const TGetMode mode = distance > 0 ? gmNext : gmPrior;
  const int steps = distance > 0 ? distance : -distance;
  if (!FHasRecord) {
    FEOF = FBOF = true;
  } else {
    // A flag is set again by running into an end: landing exactly on the last record leaves FEOF
    // false.
    FBOF = FEOF = false;
    while (moved < steps) {
      if (!FetchInto(mode)) {
        if (mode == gmNext)
          FEOF = true;
        else
          FBOF = true;
        break;
      }
      ++moved;
    }
  }
  // A failed fetch may leave the cursor elsewhere; it belongs with the active record.
  UpdateCursorPos();
  DoAfterScroll();
  if (moved)
    DataEvent(deDataSetScroll, distance > 0 ? moved : -moved);
  return distance > 0 ? moved : -moved;
}

// Reloads from wherever the cursor stands, so callers position it first. When the current record
// is gone, as after a delete, the next one is taken, then the previous; with none left the set
// counts as empty.
void TDataSet::Resync() {
  CheckActive();
  bool found = FetchInto(gmCurrent);
  if (!found)
    found = FetchInto(gmNext);
  if (!found)
    found = FetchInto(gmPrior);
  if (!found) {
    FHasRecord = false;
    InternalInitRecord(FActiveBuffer);
  }
  UpdateCursorPos();
  FBOF = FEOF = !found;
  DataEvent(deDataSetChange);
}

// An empty bookmark is ignored before any pending edit is posted. InternalGotoBookmark just places
// the cursor; Resync then loads the record and tells the links.
void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  if (bookmark.isEmpty())
    return;
  CheckBrowseMode();
  DoBeforeScroll();
  InternalGotoBookmark(bookmark);
  Resync();
  DoAfterScroll();
}

void TDataSet::Refresh() {
  Fire(BeforeRefresh);
  CheckBrowseMode();
  UpdateCursorPos();
  try {
    InternalRefresh();
  } catch (...) {
    // The refresh may have left the data set closed, hence the test. After an error the records
    // are shown again, AfterRefresh is not fired and the error is passed on.
    if (Active())
      Resync();
    throw;
  }
  if (Active())
    Resync();
  Fire(AfterRefresh);
}

// With controls disabled, links see one change at the end instead of a closed and reopened set;
// the guard enables them again even if the open raises.
void TDataSet::ReopenAtFirst() {
  DisableControls();
  auto enableControls = ScopeExit([this] { EnableControls(); });
  Close();
  Open();
  First();
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  // Asked first, so links can hand over input they still hold; that may set FModified and turn the
  // cancel below into a post. While controls are disabled the links are not asked.
  DataEvent(deCheckBrowseMode);
  if (FState == dsEdit || FState == dsInsert) {
    if (FModified)
      Post();
    else
      Cancel();
  } else if (FState == dsSetKey)
    Post();
}

// With no record to change, editing turns into an insert. The state changes after InternalEdit, so
// an error there leaves the data set browsing.
void TDataSet::Edit() {
  if (FState == dsEdit || FState == dsInsert)
    return;
  CheckActive();
  if (!FHasRecord) {
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModifyOrRaise();
  DoBeforeEdit();
  UpdateCursorPos();
  InternalEdit();
  GetCalcFields(FActiveBuffer);
  SetState(dsEdit);
  FActiveBuffer->SetEditing(true);
  DataEvent(deRecordChange);
  DoAfterEdit();
}

// The blank record overwrites the active buffer, while FActivePos and FHasRecord still describe
// the record shown before. Cancel depends on that to find its way back.
void TDataSet::BeginInsertAppend(bool append) {
  CheckBrowseMode();
  CheckCanModifyOrRaise();
  DoBeforeInsert();
  DoBeforeScroll();
  if (append)
    InternalLast();
  else
    UpdateCursorPos();
  InternalInitRecord(FActiveBuffer);
  SetBookmarkFlag(FActiveBuffer, append ? bfEOF : bfInserted);
  InternalInsert();
  SetState(dsInsert);
  FActiveBuffer->SetEditing(true);
  FEOF = FBOF = false;
  try {
    // A handler that fails must not leave a half-filled new record open, so the insert is
    // cancelled before the error goes on.
    DoOnNewRecord();
  } catch (...) {
    Cancel();
    throw;
  }
  // Defaults set by the handler do not count as changes: a new record left untouched is then
  // cancelled by CheckBrowseMode, not posted.
  FModified = false;
  DataEvent(deDataSetChange);
  DoAfterInsert();
  DoAfterScroll();
}

void TDataSet::Insert() { BeginInsertAppend(false); }

void TDataSet::Append() { BeginInsertAppend(true); }

// Does nothing outside edit and insert. If DoBeforePost or InternalPost raises, the state is still
// edit or insert and the entered values can be corrected and posted again.
void TDataSet::Post() {
  CheckActive();
  if (FState != dsEdit && FState != dsInsert)
    return;
  DataEvent(deCheckBrowseMode);
  DoBeforePost();
  InternalPost();
  FActiveBuffer->SetEditing(false);
  SetState(dsBrowse);
  ShowPostedRecord();
}

// Resyncs from where InternalPost left the cursor, not from FActivePos, which still belongs to the
// record active before an insert.
void TDataSet::ShowPostedRecord() {
  Resync();
  DoAfterPost();
}

void TDataSet::Cancel() {
  CheckActive();
  if (FState != dsEdit && FState != dsInsert)
    return;
  DoBeforeCancel();
  const bool wasInsert = FState == dsInsert;
  InternalCancel();
  FActiveBuffer->SetEditing(false);
  SetState(dsBrowse);
  // An insert into an empty set has no record to return to but still needs Resync: beginning it
  // cleared FBOF and FEOF, and Resync sets them again.
  if (wasInsert || FHasRecord) {
    UpdateCursorPos();
    Resync();
  }
  DoAfterCancel();
}

// In insert state this gives up the new record and deletes nothing stored. A record being edited
// is deleted without being posted first; Resync then shows a neighbour.
void TDataSet::Delete() {
  CheckActive();
  if (FState == dsInsert || FState == dsSetKey) {
    Cancel();
    return;
  }
  if (!FHasRecord)
    DatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
  DataEvent(deCheckBrowseMode);
  DoBeforeDelete();
  DoBeforeScroll();
  UpdateCursorPos();
  InternalDelete();
  FActiveBuffer->SetEditing(false);
  SetState(dsBrowse);
  Resync();
  DoAfterDelete();
  DoAfterScroll();
}

// Calls nest; the first one remembers the state, for comparison when the last EnableControls
// arrives.
void TDataSet::DisableControls() {
  if (FDisableCount++ == 0) {
    FDisabledState = FState;
    FChangedWhileDisabled = false;
  }
}

void TDataSet::EnableControls() {
  // An unmatched call is ignored rather than driving the count below zero, and inner calls of a
  // nest stop here too.
  if (FDisableCount == 0 || --FDisableCount > 0)
    return;
  if (FState != FDisabledState)
    DataEvent(deUpdateState);
  if (FChangedWhileDisabled || FState != FDisabledState)
    DataEvent(deDataSetChange);
}

void TDataSet::DataEvent(TDataEvent event, qintptr info) {
  // Marked before the disabled test, so a write made while controls are off still makes
  // CheckBrowseMode post.
  if (event == deFieldChange)
    FModified = true;
  if (FDisableCount > 0) {
    // Events are dropped, not queued; EnableControls replaces them with one general change.
    FChangedWhileDisabled = true;
    return;
  }
  // Walks a copy, because a link may attach or detach others while handling the event. The search
  // in the live list skips links removed meanwhile, which may already be destroyed.
  for (TDataLink* link : std::vector<TDataLink*>(FLinks))
    if (std::find(FLinks.begin(), FLinks.end(), link) != FLinks.end())
      link->DataEvent(event, info);
}

void TDataSet::AddLink(TDataLink* link) { FLinks.push_back(link); }

void TDataSet::RemoveLink(TDataLink* link) {
  FLinks.erase(std::remove(FLinks.begin(), FLinks.end(), link), FLinks.end());
}

// An exact spelling wins over a match by SameIdentifier. That matters because CreateFields does
// not check for duplicates, so two names that match loosely can both exist.
TField* TDataSet::FindField(const QString& name) const {
  for (const auto& field : FFields)
    if (field->FieldName() == name)
      return field.get();
  for (const auto& field : FFields)
    if (SameIdentifier(field->FieldName(), name))
      return field.get();
  return nullptr;
}

TField* TDataSet::FieldByName(const QString& name) const {
  TField* field = FindField(name);
  if (!field)
    DatabaseError(QStringLiteral("Field '%1' not found").arg(name));
  return field;
}

// Takes ownership. The returned pointer stays valid while further fields are added, as the list
// moves the owning pointers and not the fields; it ends with RemoveField or ClearFields.
TField* TDataSet::AddField(std::unique_ptr<TField> field) {
  Assert(field != nullptr);
  CheckFieldsChangeable();
  if (FindField(field->FieldName()))
    DatabaseError(QStringLiteral("Duplicate field name '%1'").arg(field->FieldName()));
  field->FDataSet = this;
  FFields.push_back(std::move(field));
  return FFields.back().get();
}

TField* TDataSet::CreateField(TFieldType type, const QString& name, int size) {
  const TFieldClass fieldClass = GetFieldClass(type);
  if (!fieldClass)
    DatabaseError(QStringLiteral("Field '%1' is of an unknown type").arg(name));
  std::unique_ptr<TField> field = fieldClass();
  field->FDef.Name = name;
  field->FDef.DataType = type;
  // A GUID field keeps the 38 from its constructor, whatever size is passed.
  if (field->DataType() != ftGuid)
    field->FDef.Size = size;
  return AddField(std::move(field));
}

// Destroys the field, so pointers to it become invalid; a pointer not in the list changes nothing.
void TDataSet::RemoveField(TField* field) {
  CheckFieldsChangeable();
  FFields.erase(std::remove_if(FFields.begin(), FFields.end(), [field](const auto& f) { return f.get() == field; }),
                FFields.end());
}

void TDataSet::ClearFields() {
  CheckInactive();
  FFields.clear();
}

TFieldClass TDataSet::GetFieldClass(TFieldType type) { return DefaultFieldClass(type); }

bool TDataSet::GetFieldString(TField* field, QString& text) {
  // One zero unit more than the field's data needs, so the text is terminated even if the data
  // fills its space: 42 bytes give 42 / 2 + 1 = 22 units.
  std::vector<char16_t> buffer(size_t(std::max(field->GetDataSize(), 2) / 2 + 1), 0);
  if (!GetFieldData(field, buffer.data()))
    return false;
  text = QString::fromUtf16(buffer.data());
  return true;
}

// Unlike SetState, this neither tells the links nor clears FModified, so a short switch leaves a
// running edit as it was. The caller must restore the returned state.
TDataSetState TDataSet::SetTempState(TDataSetState value) {
  const TDataSetState saved = FState;
  FState = value;
  return saved;
}

void TDataSet::CreateFields() {
  for (const TFieldDef& def : FFieldDefs) {
    const TFieldClass fieldClass = GetFieldClass(def.DataType);
    // Definitions without a field class are left out, so positions in FFields and FFieldDefs need
    // not agree.
    if (!fieldClass)
      continue;
    std::unique_ptr<TField> field = fieldClass();
    field->FDef = def;
    field->FDataSet = this;
    FFields.push_back(std::move(field));
  }
}

// The shape of the result depends on the count: no name gives an invalid variant, one name the
// plain value, several a list in the order given. Empty items are skipped; an unknown name raises.
QVariant TDataSet::FieldValues(const QString& fieldNames) {
  QVariantList values;
  qsizetype pos = 0;
  while (pos < fieldNames.size()) {
    const QString name = NextListItem(fieldNames, pos, u';');
    if (!name.isEmpty())
      values.append(FieldByName(name)->GetAsVariant());
  }
  if (values.isEmpty())
    return QVariant();
  if (values.size() == 1)
    return values.first();
  return values;
}

// Points FCalcBuffer at the given record and opens it for writing through dsCalcFields while the
// handler runs. Both are saved and put back by the guard, so a call in the middle of an edit, or a
// handler that raises, leaves the earlier state intact.
void TDataSet::GetCalcFields(TRecordBuffer buffer) {
  if (!OnCalcFields || !buffer)
    return;
  const TDataSetState saved = FState;
  const TRecordBuffer savedCalc = FCalcBuffer;
  FState = dsCalcFields;
  FCalcBuffer = buffer;
  auto restore = ScopeExit([this, saved, savedCalc] {
    FState = saved;
    FCalcBuffer = savedCalc;
  });
  OnCalcFields(this);
}

// Lets reader look at another row while the active record stays in place. Calculated fields are
// filled in before FPeeking goes on. The reader must not call ReadRecord itself: the inner call
// would reuse FPeekBuffer and switch FPeeking off for the outer one. False means there is no such
// row, and reader was not called.
bool TDataSet::ReadRecord(int row, const std::function<void()>& reader) {
  CheckActive();
  if (row < 0 || !FetchRecordAt(row, FPeekBuffer))
    return false;
  GetCalcFields(FPeekBuffer);
  FPeeking = true;
  auto peeked = ScopeExit([this] { FPeeking = false; });
  reader();
  return true;
}
