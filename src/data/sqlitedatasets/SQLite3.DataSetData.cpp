/*
 * Holds the field values of one SQLite record as bytes, with the SQLite storage class of each slot
 * beside them, since a column may hold a value of another class than its type suggests. Reading
 * picks the conversion from both the field type and the slot's class, and writing has to keep
 * bytes, flags and class in step. Text is held as UTF-16 units; FEncoding, when set, converts it
 * on the way to and from native data. The original UTF-8 of a text can be kept aside and counts
 * only while the slot still holds the text it came with.
 */
#include "SQLite3.DataSetData.h"

#include "Data.Conversions.h"
#include "FormatSettings.h"
#include "SQLite3.DataTypes.Storage.h"
#include "SysUtils.h"
#include "TextEncoding.h"

#include <QLocale>
#include <QUuid>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <sqlite3.h>

namespace {

// The user's number format, read once like the platform's format settings.
QChar UserDecimalSeparator() {
  static const QChar separator = TFormatSettings::Create(QLocale::system()).DecimalSeparator;
  return separator;
}

// A double as the user writes numbers: up to 15 significant digits, the user's decimal separator, no
// grouping.
QString FloatToText(double value) {
  QString text = QString::number(value, 'g', 15);
  const QChar separator = UserDecimalSeparator();
  if (separator != u'.')
    text.replace(u'.', separator);
  return text;
}

// A number written with the user's decimal separator (and no grouping); false when it is none.
bool TextToFloat(const QString& text, double& value) {
  QString s = text.trimmed();
  const QChar separator = UserDecimalSeparator();
  if (separator != u'.') {
    // With a comma as separator "1,5" is read as 1.5, while "1.5" is refused rather than taken for
    // a number.
    if (s.contains(u'.'))
      return false;
    s.replace(separator, u'.');
  }
  bool ok = false;
  value = QLocale::c().toDouble(s, &ok);
  return ok;
}

// Rounds to the nearest integer, halves to even; a value beyond the 64-bit range takes the nearest end.
qint64 RoundToInt64Saturated(double value) {
  // NaN would pass both range checks below, and casting it to an integer is undefined.
  if (std::isnan(value))
    return 0;
  const double rounded = std::nearbyint(value);
  // The bound is 2^63, because the largest qint64, 2^63 - 1, has no exact double. The lower end,
  // -2^63, is exact and may be cast, hence the strict comparison there.
  if (rounded >= 9223372036854775808.0)
    return std::numeric_limits<qint64>::max();
  if (rounded < -9223372036854775808.0)
    return std::numeric_limits<qint64>::min();
  return static_cast<qint64>(rounded);
}

// Whole numbers decide by being non-zero, other text by its first letter: "2" and "True" are true,
// "0", "yes" and "1.5" are false.
bool TextToBoolean(const QString& text) {
  bool ok = false;
  const int number = text.trimmed().toInt(&ok);
  if (ok)
    return number != 0;
  return text.startsWith(u't') || text.startsWith(u'T');
}

// Text that is no whole number, or one beyond 64 bits, gives 0; "1.5" therefore gives 0, not 1.
qint64 TextToInt64(const QString& text) {
  bool ok = false;
  const qint64 value = text.trimmed().toLongLong(&ok);
  return ok ? value : 0;
}

// A GUID text: the braced 38-character form, or the 36 characters without braces.
bool TryTextToGUID(const QString& text, QUuid& guid) {
  QString s = text;
  // Adding the braces brings 36 characters to the 38 that the next check requires.
  if (s.size() == 36)
    s = u'{' + s + u'}';
  if (s.size() != 38)
    return false;
  try {
    // When StringToGUID throws, the assignment does not happen and guid keeps the caller's value.
    guid = StringToGUID(s);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// The date-time a stored value names in the current numeric form; 0 when it names none.
double ValueToDateTime(int storageClass, const QByteArray& bytes) {
  double result = 0;
  try {
    switch (storageClass) {
    case SQLITE_INTEGER:
      result = Int64ToDateTime(BytesToInt64(bytes), DefaultNumTimeType);
      break;
    case SQLITE_FLOAT:
      result = NumberToDateTime(BytesToDouble(bytes), DefaultNumTimeType);
      break;
    case SQLITE_TEXT:
      result = TextToDateTime(BytesToString(bytes), DefaultNumTimeType);
      break;
    case SQLITE_BLOB: // a blob that holds a date-time text, as the engine casts text to blob
      // Blob bytes are decoded as UTF-8 here, unlike a text slot, whose bytes are already UTF-16
      // units.
      result = TextToDateTime(QString::fromUtf8(bytes), DefaultNumTimeType);
      break;
    default:
      break;
    }
  } catch (const Exception&) {
    return 0;
  }
  // The converted number is checked once more, so a result outside the valid date range also
  // becomes 0 and callers need no error path.
  return IsValidDateTime(result) ? result : 0;
}

// The text written for a date-time value under a text storage form.
QString DateTimeValueText(TFieldType type, double value, bool iso) {
  // The ISO choice matters only for the combined date and time; dates and times alone have one
  // text form each.
  switch (type) {
  case ftDate:
    return DateToText(value);
  case ftTime:
    return TimeToText(value);
  default:
    return iso ? DateTimeToIsoText(value) : DateTimeToText(value);
  }
}

// The stored form of a date-time value under the current storage forms, with its class.
QByteArray DateTimeValueBytes(TFieldType type, double value, int& storageClass) {
  // DefaultTimeType is asked first, and only ttNumeric goes on to the second switch, where
  // DefaultNumTimeType picks between an integer and a floating-point form.
  switch (DefaultTimeType) {
  case ttTextISO8601:
  case ttText:
    storageClass = SQLITE_TEXT;
    return StringToBytes(DateTimeValueText(type, value, DefaultTimeType == ttTextISO8601));
  case ttNumeric:
    break;
  }
  switch (DefaultNumTimeType) {
  case ntJulianDay:
    storageClass = SQLITE_FLOAT;
    return DoubleToBytes(DateTimeToJulianDay(value));
  case ntUnixTimeSec:
  case ntUnixTimeMilliSec:
  case ntUnixTimeMicroSec:
    storageClass = SQLITE_INTEGER;
    return Int64ToBytes(DateTimeToUnixTime(value, DefaultNumTimeType));
  case ntBorland:
    storageClass = SQLITE_FLOAT;
    return DoubleToBytes(value);
  case ntMicrosoftTicks:
    storageClass = SQLITE_INTEGER;
    return Int64ToBytes(DateTimeToTicks(value));
  }
  throw EArgumentException(QStringLiteral("Unknown date-time storage form"));
}

// GUIDToString gives the braced 38 characters; taking 36 from position 1 drops both braces for
// gtText.
QByteArray GuidValueBytes(const QUuid& guid, int& storageClass) {
  switch (DefaultGuidType) {
  case gtBlob:
    storageClass = SQLITE_BLOB;
    return GUIDToBytes(guid);
  case gtText:
    storageClass = SQLITE_TEXT;
    return StringToBytes(GUIDToString(guid).mid(1, 36));
  case gtTextWithBraces:
    storageClass = SQLITE_TEXT;
    return StringToBytes(GUIDToString(guid));
  }
  throw EArgumentException(QStringLiteral("Unknown GUID storage form"));
}

// No buffer size is passed, so the caller must provide room for text.size() + 1 units, the last
// being the terminating zero.
void WriteText(void* buffer, const QString& text) {
  char16_t* out = static_cast<char16_t*>(buffer);
  std::memcpy(out, text.utf16(), size_t(text.size()) * sizeof(char16_t));
  out[text.size()] = 0;
}

} // namespace

// The base is constructed first, so FieldCount() can size the class list: one entry per field,
// starting as NULL.
TDLSQLiteRecData::TDLSQLiteRecData(TDLDataSetData* dataSetData, TBookmarkDataClass bookmarkDataClass)
    : TDLRecData(dataSetData, bookmarkDataClass), FStorageClass(size_t(FieldCount()), SQLITE_NULL) {}

// The class that goes with bytes in the data layer's own form. SetField does not use it for dates
// and GUIDs, whose class follows the current storage settings.
int TDLSQLiteRecData::DefaultStorageClass(TFieldType type) {
  switch (type) {
  case ftBoolean:
  case ftLargeint:
    return SQLITE_INTEGER;
  case ftFloat:
  case ftCurrency:
    return SQLITE_FLOAT;
  case ftBlob:
  case ftGraphic:
  case ftGuid:
    return SQLITE_BLOB;
  default:
    return SQLITE_TEXT;
  }
}

// Classes and kept UTF-8 are dropped together with the values they describe. FEncoding stays,
// whereas Reuse clears it as well.
void TDLSQLiteRecData::Init() {
  TDLRecData::Init();
  std::fill(FStorageClass.begin(), FStorageClass.end(), SQLITE_NULL);
  FStoredUtf8.clear();
}

void TDLSQLiteRecData::Reuse() {
  TDLRecData::Reuse();
  std::fill(FStorageClass.begin(), FStorageClass.end(), SQLITE_NULL);
  FEncoding = nullptr;
  FStoredUtf8.clear();
}

void TDLSQLiteRecData::Assign(const TDLRecData& source) {
  TDLRecData::Assign(source);
  if (const auto* other = dynamic_cast<const TDLSQLiteRecData*>(&source)) {
    FStorageClass = other->FStorageClass;
    FEncoding = other->FEncoding;
    FStoredUtf8 = other->FStoredUtf8;
  } else {
    // The kept UTF-8 described the values held before the assignment.
    FStoredUtf8.clear();
  }
}

// Remembers the slot's present bytes together with their original UTF-8, so call it after the text
// has been stored. Later writes need not remove the entry: GetStoredUtf8 compares the remembered
// bytes with the slot's and ignores the entry when they differ.
void TDLSQLiteRecData::KeepStoredUtf8(int slot, const QByteArray& utf8) {
  FStoredUtf8.insert(slot, {Bytes(slot), utf8});
}

bool TDLSQLiteRecData::GetStoredUtf8(const TFieldDef& field, QByteArray& utf8) const {
  if (FStoredUtf8.isEmpty())
    return false;
  const int slot = FieldSlot(field);
  const auto kept = FStoredUtf8.constFind(slot);
  // The slot may have taken another value since: the bytes kept are for the text they came with.
  if (kept == FStoredUtf8.cend() || FStorageClass[size_t(slot)] != SQLITE_TEXT || kept->first != Bytes(slot))
    return false;
  utf8 = kept->second;
  return true;
}

// Prefers the original UTF-8, so two texts with equal units but different kept bytes remain
// distinct. Without a valid kept entry the value comes from GetActualValue.
QVariant TDLSQLiteRecData::GetIdentityValue(const TFieldDef& field) const {
  QByteArray utf8;
  if (GetStoredUtf8(field, utf8))
    return QVariant::fromValue(TStoredUtf8{utf8});
  return GetActualValue(field);
}

void TDLSQLiteRecData::CopyField(const TDLRecData& source, const TFieldDef& destField, const TFieldDef& sourceField) {
  TDLRecData::CopyField(source, destField, sourceField);
  const int dest = FieldSlot(destField);
  if (IsRecNoSlot(dest))
    return;
  // The old entry goes first, because the source may have none to replace it.
  FStoredUtf8.remove(dest);
  if (const auto* other = dynamic_cast<const TDLSQLiteRecData*>(&source)) {
    // The class must travel with the bytes, or an integer copied into a text column would be read
    // as UTF-16 units.
    FStorageClass[dest] = other->FStorageClass[other->FieldSlot(sourceField)];
    if (const auto kept = other->FStoredUtf8.constFind(other->FieldSlot(sourceField)); kept != other->FStoredUtf8.cend())
      FStoredUtf8.insert(dest, *kept);
  }
  else // bytes in the data layer's own form: the class their type writes
    FStorageClass[dest] = (Flags(dest) & rfHasData) ? DefaultStorageClass(destField.DataType) : SQLITE_NULL;
}

// Marks the record number slot as an integer, without which ValueText would give empty text for
// it. A negative slot means the data set has no such field.
void TDLSQLiteRecData::SetIndex(qint64 value) {
  TDLRecData::SetIndex(value);
  const int slot = DataSetData()->RecNoFieldIndex();
  if (slot >= 0)
    FStorageClass[slot] = SQLITE_INTEGER;
}

int TDLSQLiteRecData::GetStorageClass(const TFieldDef& field) const { return FStorageClass[FieldSlot(field)]; }

// Changes the class alone. The caller must see that the slot's bytes have the form of that class,
// since readers interpret them by it.
void TDLSQLiteRecData::SetStorageClass(const TFieldDef& field, int value) { FStorageClass[FieldSlot(field)] = value; }

// Chooses the text form by class, not field type, and does not look at rfHasData; callers check
// that first.
QString TDLSQLiteRecData::ValueText(int slot) const {
  const QByteArray& bytes = Bytes(slot);
  switch (FStorageClass[slot]) {
  case SQLITE_INTEGER:
    return QString::number(BytesToInt64(bytes));
  case SQLITE_FLOAT:
    return FloatToText(BytesToDouble(bytes));
  case SQLITE_TEXT:
  case SQLITE_BLOB: {
    // The UTF-16 units up to the first zero unit.
    const QString text = BytesToString(QByteArray::fromRawData(bytes.constData(), bytes.size() & ~qsizetype(1)));
    // Units 'a', 0, 'b' give "a"; TextCut tells whether a value holds such a zero. An odd last
    // byte was already masked off above, so 5 bytes count as 2 units.
    const qsizetype zero = text.indexOf(QChar(0));
    return zero < 0 ? text : text.left(zero);
  }
  default:
    return QString();
  }
}

bool TDLSQLiteRecData::GetFieldText(const TFieldDef& field, QString& text) const {
  const int slot = FieldSlot(field);
  // The record number slot counts as filled whatever its flags say.
  const bool hasData = IsRecNoSlot(slot) || (Flags(slot) & rfHasData);
  text = hasData ? ValueText(slot) : QString();
  return hasData;
}

bool TDLSQLiteRecData::GetFieldTextView(const TFieldDef& field, QStringView& view, QString& holder) const {
  return GetSlotTextView(FieldSlot(field), view, holder);
}

// Avoids a copy where it can by pointing view straight at the record's bytes; such a view must not
// be used after the slot changes or the record goes. Otherwise the text is built in holder, which
// must then outlive the view.
bool TDLSQLiteRecData::GetSlotTextView(int slot, QStringView& view, QString& holder) const {
  const bool hasData = IsRecNoSlot(slot) || (Flags(slot) & rfHasData);
  const QByteArray& bytes = Bytes(slot);
  const int storageClass = FStorageClass[slot];
  // The stored bytes are little-endian units: the text's own units on such a machine, when aligned.
  if (hasData && (storageClass == SQLITE_TEXT || storageClass == SQLITE_BLOB) &&
      std::endian::native == std::endian::little && quintptr(bytes.constData()) % alignof(char16_t) == 0) {
    view = QStringView(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    // Up to the first zero unit, as ValueText reads it (asked of the scan directly: indexOf first
    // dispatches on the needle, a cost a grid search paid for every value).
    view.truncate(QtPrivate::qustrchr(view, u'\0') - view.utf16());
    return true;
  }
  // Numbers, misaligned bytes and big-endian machines come here, as do slots without data, which
  // give an empty view and false.
  holder = hasData ? ValueText(slot) : QString();
  view = holder;
  return hasData;
}

// Answers whether ValueText leaves something out because the value contains a zero unit. Numbers
// and empty slots are never cut.
bool TDLSQLiteRecData::TextCut(const TFieldDef& field) const {
  const int slot = FieldSlot(field);
  if (IsRecNoSlot(slot) || !(Flags(slot) & rfHasData) ||
      (FStorageClass[slot] != SQLITE_TEXT && FStorageClass[slot] != SQLITE_BLOB))
    return false;
  const QByteArray& bytes = Bytes(slot);
  return BytesToString(QByteArray::fromRawData(bytes.constData(), bytes.size() & ~qsizetype(1))).contains(QChar(0));
}

// Counts UTF-16 units without the terminating zero, so a buffer for GetField on a text field needs
// one unit more.
int TDLSQLiteRecData::GetFieldTextLength(const TFieldDef& field) const {
  QString text;
  GetFieldText(field, text);
  return int(text.size());
}

// Converts the stored value to the field type's buffer form and answers whether there is a value.
// Text arrives as zero-terminated UTF-16, dates as double, booleans as one byte, currency as a
// scaled 64-bit integer and GUIDs as QUuid. Values that cannot be converted give zero, false or a
// null GUID, still with true; IsSuspicious is the way to notice many of these.
bool TDLSQLiteRecData::GetField(const TFieldDef& field, void* buffer) {
  const int slot = FieldSlot(field);
  const bool hasData = IsRecNoSlot(slot) || (Flags(slot) & rfHasData);
  const TFieldType type = field.DataType;
  const bool converted = IsTextFieldType(type) || IsDateTimeType(type) || type == ftBoolean || type == ftFloat ||
                         type == ftCurrency || type == ftLargeint || type == ftGuid;
  if (!converted)
    return TDLRecData::GetField(field, buffer);
  // A null buffer only asks whether there is a value; without data the buffer is left untouched.
  if (!hasData || !buffer)
    return hasData;
  const QByteArray& bytes = Bytes(slot);
  const int storageClass = FStorageClass[slot];
  if (IsTextFieldType(type)) {
    WriteText(buffer, ValueText(slot));
  } else if (IsDateTimeType(type)) {
    *static_cast<double*>(buffer) = ValueToDateTime(storageClass, bytes);
  } else if (type == ftBoolean) {
    bool value = false;
    switch (storageClass) {
    case SQLITE_INTEGER:
      value = BytesToInt64(bytes) != 0;
      break;
    case SQLITE_FLOAT:
      // Rounding comes before the test, with halves going to even: 0.5 becomes 0 and is false, 0.6
      // becomes 1 and is true.
      value = RoundToInt64Saturated(BytesToDouble(bytes)) != 0;
      break;
    case SQLITE_TEXT:
      value = TextToBoolean(BytesToString(bytes));
      break;
    case SQLITE_BLOB:
      value = BytesToInt64(bytes) != 0;
      break;
    }
    *static_cast<quint8*>(buffer) = value ? 1 : 0;
  } else if (type == ftFloat || type == ftCurrency) {
    double value = 0;
    switch (storageClass) {
    case SQLITE_INTEGER:
      value = double(BytesToInt64(bytes));
      break;
    case SQLITE_FLOAT:
    case SQLITE_BLOB:
      value = BytesToDouble(bytes);
      break;
    case SQLITE_TEXT:
      // An overflowing text can leave infinity in value when the parse fails, so it is reset.
      if (!TextToFloat(BytesToString(bytes), value))
        value = 0;
      break;
    }
    // Currency is multiplied by cCurrencyScale and rounded to a 64-bit integer, stopping at the
    // range's ends instead of overflowing.
    if (type == ftFloat)
      *static_cast<double*>(buffer) = value;
    else
      *static_cast<qint64*>(buffer) = RoundToInt64Saturated(value * double(cCurrencyScale));
  } else if (type == ftLargeint) {
    qint64 value = 0;
    switch (storageClass) {
    case SQLITE_INTEGER:
    case SQLITE_BLOB:
      value = BytesToInt64(bytes);
      break;
    case SQLITE_FLOAT:
      // Beyond the 64-bit range the nearest end; GetActualValue keeps the stored double.
      value = RoundToInt64Saturated(BytesToDouble(bytes));
      break;
    case SQLITE_TEXT:
      value = TextToInt64(BytesToString(bytes));
      break;
    }
    *static_cast<qint64*>(buffer) = value;
  } else { // ftGuid
    // Starts as the null GUID, which is what integer and floating-point values give.
    QUuid guid;
    if (storageClass == SQLITE_TEXT) {
      if (!TryTextToGUID(BytesToString(bytes), guid))
        guid = QUuid();
    } else if (storageClass == SQLITE_BLOB) {
      guid = BytesToGUID(bytes);
    }
    *static_cast<QUuid*>(buffer) = guid;
  }
  return true;
}

// Stores a value from a buffer in the form GetField delivers, or NULL when buffer is null. The
// record number slot cannot be written.
void TDLSQLiteRecData::SetField(const TFieldDef& field, const void* buffer) {
  const int slot = FieldSlot(field);
  if (IsRecNoSlot(slot))
    return;
  const TFieldType type = field.DataType;
  if (!buffer) {
    // Setting NULL is a change too, so rfModified is raised while rfHasData is cleared.
    SetFlags(slot, (Flags(slot) | rfModified) & ~rfHasData);
    StoreBytes(slot, QByteArray());
    FStorageClass[slot] = SQLITE_NULL;
    return;
  }
  int storageClass = SQLITE_NULL;
  QByteArray bytes;
  if (IsDateTimeType(type))
    bytes = DateTimeValueBytes(type, *static_cast<const double*>(buffer), storageClass);
  else if (type == ftGuid)
    bytes = GuidValueBytes(*static_cast<const QUuid*>(buffer), storageClass);
  else {
    // The base stores these types in the data layer's own form, so the class is the type's
    // default, whatever the slot held before.
    FStorageClass[slot] = DefaultStorageClass(type);
    TDLRecData::SetField(field, buffer);
    return;
  }
  // Nothing has been changed up to here, so an exception from the date or GUID conversion leaves
  // the old value intact.
  SetFlags(slot, Flags(slot) | rfModified | rfHasData);
  StoreBytes(slot, bytes);
  FStorageClass[slot] = storageClass;
}

// Text leaves in the encoding FEncoding names; without one, and for other classes, the stored
// bytes go out as they are.
QByteArray TDLSQLiteRecData::GetNativeData(const TFieldDef& field) {
  const int slot = FieldSlot(field);
  if (FStorageClass[slot] == SQLITE_TEXT && FEncoding)
    return FEncoding->GetBytes(BytesToString(Bytes(slot)));
  return Bytes(slot);
}

void TDLSQLiteRecData::SetNativeData(const TFieldDef& field, const QByteArray& bytes) {
  const int slot = FieldSlot(field);
  if (IsRecNoSlot(slot))
    return;
  // A class set beforehand is respected, so SetStorageClass has to come before this call when the
  // value differs from the type's default. Empty bytes leave a NULL class as NULL, which means an
  // empty text needs its class set first.
  if (FStorageClass[slot] == SQLITE_NULL && !bytes.isEmpty())
    FStorageClass[slot] = DefaultStorageClass(field.DataType);
  if (FStorageClass[slot] == SQLITE_TEXT && FEncoding)
    TDLRecData::SetNativeData(field, StringToBytes(FEncoding->GetString(bytes)));
  else
    TDLRecData::SetNativeData(field, bytes);
}

QByteArray TDLSQLiteRecData::GetBlobData(const TFieldDef& field) {
  const int slot = FieldSlot(field);
  // Fields other than memos hand out their bytes unchanged, whatever the class.
  if (field.DataType != ftMemo && field.DataType != ftWideMemo)
    return Bytes(slot);
  switch (FStorageClass[slot]) {
  case SQLITE_INTEGER:
  case SQLITE_FLOAT:
    // A number in a memo column is given as the UTF-16 bytes of its text, so that memo readers
    // find text and not a binary number.
    return StringToBytes(ValueText(slot));
  case SQLITE_TEXT:
  case SQLITE_BLOB:
    return Bytes(slot);
  default:
    return QByteArray();
  }
}

void TDLSQLiteRecData::SetBlobData(const TFieldDef& field, const QByteArray& bytes) {
  TDLRecData::SetBlobData(field, bytes);
  const int slot = FieldSlot(field);
  if (!IsRecNoSlot(slot))
    FStorageClass[slot] = DefaultStorageClass(field.DataType);
}

// The variant's type follows the storage class, not the field: text in an ftLargeint column comes
// back as a string. Unlike ValueText, text is not cut at a zero unit. A NULL class gives an
// invalid variant.
QVariant TDLSQLiteRecData::GetActualValue(const TFieldDef& field) const {
  const int slot = FieldSlot(field);
  const QByteArray& bytes = Bytes(slot);
  switch (FStorageClass[slot]) {
  case SQLITE_INTEGER:
    return QVariant::fromValue(BytesToInt64(bytes));
  case SQLITE_FLOAT:
    return QVariant::fromValue(BytesToDouble(bytes));
  case SQLITE_TEXT:
    return QVariant::fromValue(BytesToString(bytes));
  case SQLITE_BLOB:
    return QVariant::fromValue(bytes);
  default:
    return QVariant();
  }
}

// Tells whether a value's class does not fit its column type, so that GetField might show
// something other than what is stored. NULL is never suspicious.
bool TDLSQLiteRecData::IsSuspicious(const TFieldDef& field) const {
  const int slot = FieldSlot(field);
  if (!(IsRecNoSlot(slot) || (Flags(slot) & rfHasData)))
    return false;
  const int storageClass = FStorageClass[slot];
  switch (field.DataType) {
  case ftString:
  case ftMemo:
  case ftWideString:
  case ftWideMemo:
    return storageClass == SQLITE_INTEGER || storageClass == SQLITE_FLOAT || storageClass == SQLITE_BLOB;
  case ftBoolean:
  case ftLargeint:
    return storageClass == SQLITE_FLOAT || storageClass == SQLITE_TEXT || storageClass == SQLITE_BLOB;
  // An integer in a floating-point column is accepted, while the reverse is reported above, since
  // reading it would round.
  case ftFloat:
  case ftCurrency:
    return storageClass == SQLITE_TEXT || storageClass == SQLITE_BLOB;
  case ftDate:
  case ftTime:
  case ftDateTime: {
    // A blob is reported even if ValueToDateTime could read a date from it. Numbers pass, and text
    // passes when it parses as a date-time.
    if (storageClass == SQLITE_BLOB)
      return true;
    double unused;
    return storageClass == SQLITE_TEXT && !TryTextToDateTime(BytesToString(Bytes(slot)), DefaultNumTimeType, unused);
  }
  case ftBlob:
  case ftGraphic:
    return storageClass == SQLITE_INTEGER || storageClass == SQLITE_FLOAT || storageClass == SQLITE_TEXT;
  case ftGuid: {
    // A blob is the accepted binary form here; text must have one of the two forms TryTextToGUID
    // reads.
    if (storageClass == SQLITE_INTEGER || storageClass == SQLITE_FLOAT)
      return true;
    QUuid unused;
    return storageClass == SQLITE_TEXT && !TryTextToGUID(BytesToString(Bytes(slot)), unused);
  }
  default:
    return false;
  }
}
