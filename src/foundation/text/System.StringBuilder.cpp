/*
 * Keeps the text at the front of an array whose size is the capacity, with a separate count of the
 * characters in use. Appending, inserting, removing and replacing text all end in Splice, which
 * trusts the range it is given, so the public methods check their arguments first. Growth runs
 * from Splice through SetLength and ExpandCapacity to SetCapacity, the one place that resizes the
 * array. Whatever lies in the array past the count is leftover and not part of the text.
 */
#include "System.StringBuilder.h"

#include <QLocale>
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace {

[[noreturn]] void RaiseIndexError(qint64 index) {
  throw ERangeError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

[[noreturn]] void RaiseCapacityError(qint64 capacity) {
  throw ERangeError(QStringLiteral("List capacity out of bounds (%1)").arg(capacity));
}

[[noreturn]] void RaiseBufferExceeded(const char* name1, qint64 value1, const char* name2, qint64 value2) {
  throw ERangeError(QStringLiteral("Input buffer exceeded for %1 = %2, %3 = %4")
                        .arg(QLatin1String(name1))
                        .arg(value1)
                        .arg(QLatin1String(name2))
                        .arg(value2));
}

// Doubling in 32-bit arithmetic: an overflow gives a negative value, as the growth rule expects.
int Doubled(int value) { return static_cast<int>(static_cast<quint32>(value) * 2u); }

} // namespace

void TStringBuilder::CheckNotNegative(qint64 value, const char* name) {
  if (value < 0)
    throw ERangeError(QStringLiteral("Parameter %1 cannot be a negative value").arg(QLatin1String(name)));
}

void TStringBuilder::CheckBounds(qint64 index) const {
  if (index < 0 || index >= FLength)
    RaiseIndexError(index);
}

TStringBuilder::TStringBuilder() { SetCapacity(DefaultCapacity); }

TStringBuilder::TStringBuilder(int capacity) { SetCapacity(capacity); }

// The maximum must be set before the body runs, because SetCapacity checks the starting capacity
// against it.
TStringBuilder::TStringBuilder(int capacity, int maxCapacity) : FMaxCapacity(maxCapacity) { SetCapacity(capacity); }

TStringBuilder::TStringBuilder(const QString& value) : TStringBuilder() { Append(value); }

TStringBuilder::TStringBuilder(const QString& value, int capacity) : TStringBuilder(capacity) { Append(value); }

TStringBuilder::TStringBuilder(const QString& value, int startIndex, int length, int capacity)
    : TStringBuilder(capacity) {
  // Append would reject these values too, but checking here lets the error name this constructor's
  // own parameter, StrLength instead of Count.
  CheckNotNegative(startIndex, "StartIndex");
  CheckNotNegative(length, "StrLength");
  Append(value, startIndex, length);
}

QString TStringBuilder::ValueText(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

// With 'g' the precision counts significant digits, not decimals, and very large or small values
// come out with an exponent.
QString TStringBuilder::FloatText(double value, int precision) {
  QLocale locale = QLocale::system();
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return locale.toString(value, 'g', precision);
}

// Doubles the capacity, or the wanted length if that is still too small: from 16, a length of 17
// gives 32 and a length of 40 gives 80. The maximum then caps the result.
void TStringBuilder::ExpandCapacity(int newLength) {
  int capacity = Doubled(Capacity());
  if (capacity < newLength)
    capacity = Doubled(newLength);
  if (capacity > FMaxCapacity)
    capacity = FMaxCapacity;
  // Past 1073741823 doubling wraps to a negative number, which also slips under the maximum check;
  // the exact length is used then.
  if (capacity < 0)
    capacity = newLength;
  SetCapacity(capacity);
}

// Halves once the text fills a quarter or less: capacity 64 with 16 characters drops to 32, with
// 17 it stays. Halving rather than trimming to the length leaves room for the next appends.
void TStringBuilder::ReduceCapacity() {
  if (static_cast<qint64>(Capacity()) >= 4LL * FLength)
    SetCapacity(std::max(Capacity() / 2, FLength));
}

void TStringBuilder::SetCapacity(int value) {
  // Refusing a value below the length keeps text from being cut off; it also catches negative
  // values, as the length is never below 0.
  if (value < FLength || value > FMaxCapacity)
    RaiseCapacityError(value);
  const auto size = static_cast<std::size_t>(value);
  if (size < FData.size()) {
    // Resizing a vector downwards keeps its memory, so the release has to be requested separately.
    FData.resize(size);
    FData.shrink_to_fit();
  } else {
    FData.resize(size);
  }
}

void TStringBuilder::SetLength(int value) {
  CheckNotNegative(value, "Value");
  if (value > FMaxCapacity)
    RaiseCapacityError(value);
  if (value > Capacity()) {
    // An allocation that fails leaves the builder as it was (FLength is only set below).
    ExpandCapacity(value);
  }
  // Cells past the old length may still hold characters from text removed earlier, so they are
  // cleared before they become part of the text.
  if (value > FLength)
    std::fill(FData.begin() + FLength, FData.begin() + value, QChar(u'\0'));
  FLength = value;
}

// Chars must not point into FData, since growing may move the array. Replacing 2 characters at
// index 1 of "abcdef" by "XYZ" grows the length from 6 to 7, moves the 3 characters "def" from
// index 3 to 4 and gives "aXYZdef".
void TStringBuilder::Splice(int startIndex, int count, const QChar* chars, qsizetype charCount) {
  // Computed in 64 bits and checked before anything changes, so a result that is too long raises
  // with the text intact.
  const qint64 newLength = static_cast<qint64>(FLength) - count + charCount;
  if (newLength > FMaxCapacity)
    RaiseCapacityError(newLength);
  // SetLength changes FLength, but the tail has to be measured from the length before the growth.
  const int oldLength = FLength;
  if (newLength > oldLength)
    SetLength(static_cast<int>(newLength));
  const int tail = oldLength - startIndex - count;
  if (tail > 0 && count != charCount)
    std::memmove(FData.data() + startIndex + charCount, FData.data() + startIndex + count, tail * sizeof(QChar));
  if (charCount > 0)
    std::copy(chars, chars + charCount, FData.begin() + startIndex);
  // Needed when the text got shorter; after growth SetLength has already stored this value.
  FLength = static_cast<int>(newLength);
}

TStringBuilder& TStringBuilder::Append(const QString& value) {
  Splice(FLength, 0, value.constData(), value.size());
  return *this;
}

TStringBuilder& TStringBuilder::Append(const QString& value, int startIndex, int count) {
  CheckNotNegative(startIndex, "StartIndex");
  CheckNotNegative(count, "Count");
  // The sum is made in 64 bits so that two large values cannot wrap and pass the check.
  if (static_cast<qint64>(startIndex) + count > value.size())
    RaiseIndexError(startIndex);
  Splice(FLength, 0, value.constData() + startIndex, count);
  return *this;
}

TStringBuilder& TStringBuilder::Append(const QChar* value) {
  if (!value)
    return *this;
  return Append(reinterpret_cast<const char16_t*>(value));
}

TStringBuilder& TStringBuilder::Append(const char16_t* value) {
  if (!value)
    return *this;
  // The length is found by scanning for the terminating zero, so the array must have one.
  Splice(FLength, 0, reinterpret_cast<const QChar*>(value), std::char_traits<char16_t>::length(value));
  return *this;
}

TStringBuilder& TStringBuilder::Append(QChar value) {
  Splice(FLength, 0, &value, 1);
  return *this;
}

TStringBuilder& TStringBuilder::Append(char value) { return Append(ValueText(value)); }

TStringBuilder& TStringBuilder::Append(QChar value, int repeatCount) {
  CheckNotNegative(repeatCount, "Count");
  return Append(QString(repeatCount, value));
}

TStringBuilder& TStringBuilder::Append(const char* value) { return Append(ValueText(value)); }

TStringBuilder& TStringBuilder::Append(const QByteArray& value) { return Append(ValueText(value)); }

// The platform's line break: a line feed on this system.
TStringBuilder& TStringBuilder::AppendLine() { return Append(QChar(u'\n')); }

TStringBuilder& TStringBuilder::AppendLine(const QString& value) { return Append(value).AppendLine(); }

TStringBuilder& TStringBuilder::Insert(int index, const QString& value) {
  CheckNotNegative(index, "Index");
  // An index equal to the length is allowed and appends; CheckBounds would refuse it.
  if (index > FLength)
    RaiseIndexError(index);
  Splice(index, 0, value.constData(), value.size());
  return *this;
}

TStringBuilder& TStringBuilder::Remove(int startIndex, int removeLength) {
  CheckNotNegative(startIndex, "StartIndex");
  CheckNotNegative(removeLength, "RemLength");
  if (removeLength == 0)
    return *this;
  // With both values not negative, testing the last removed character covers the whole range:
  // start 8 and length 3 in a text of 10 raise for index 10.
  CheckBounds(static_cast<qint64>(startIndex) + removeLength - 1);
  Splice(startIndex, removeLength, nullptr, 0);
  ReduceCapacity();
  return *this;
}

void TStringBuilder::CheckReplaceRange(int startIndex, int count) const {
  CheckNotNegative(startIndex, "StartIndex");
  CheckNotNegative(count, "Count");
  if (static_cast<qint64>(startIndex) + count > FLength)
    RaiseBufferExceeded("StartIndex", startIndex, "Count", count);
}

TStringBuilder& TStringBuilder::Replace(const QString& oldValue, const QString& newValue) {
  return Replace(oldValue, newValue, 0, FLength);
}

TStringBuilder& TStringBuilder::Replace(const QString& oldValue, const QString& newValue, int startIndex, int count) {
  CheckReplaceRange(startIndex, count);
  // An empty old text occurs everywhere; replacing it would never end.
  if (oldValue.isEmpty() || count < oldValue.size())
    return *this;
  // Works on a copy of the range, so a match reaching across its edge is not found, and one Splice
  // writes the result back: in "banana", replacing "an" by "o" within the first 3 characters gives
  // "boana".
  const QString range(FData.data() + startIndex, count);
  QString replaced = range;
  replaced.replace(oldValue, newValue, Qt::CaseSensitive);
  if (replaced != range)
    Splice(startIndex, count, replaced.constData(), replaced.size());
  return *this;
}

TStringBuilder& TStringBuilder::Replace(QChar oldChar, QChar newChar) { return Replace(oldChar, newChar, 0, FLength); }

TStringBuilder& TStringBuilder::Replace(QChar oldChar, QChar newChar, int startIndex, int count) {
  CheckReplaceRange(startIndex, count);
  // One character for one leaves the length alone, so this is done in place without Splice.
  std::replace(FData.begin() + startIndex, FData.begin() + startIndex + count, oldChar, newChar);
  return *this;
}

TStringBuilder& TStringBuilder::Clear() {
  // The length goes first, because SetCapacity refuses a capacity below it.
  SetLength(0);
  SetCapacity(DefaultCapacity);
  return *this;
}

void TStringBuilder::CopyTo(int sourceIndex, std::span<QChar> destination, int destinationIndex, int count) const {
  CheckNotNegative(count, "Count");
  CheckNotNegative(destinationIndex, "DestinationIndex");
  if (static_cast<qint64>(destinationIndex) + count > static_cast<qint64>(destination.size()))
    RaiseBufferExceeded("DestinationIndex", destinationIndex, "Count", count);
  // A count of 0 returns before the source index is looked at, though the destination range has
  // been checked by then.
  if (count == 0)
    return;
  CheckBounds(sourceIndex);
  CheckBounds(static_cast<qint64>(sourceIndex) + count - 1);
  std::copy(FData.begin() + sourceIndex, FData.begin() + sourceIndex + count, destination.begin() + destinationIndex);
}

int TStringBuilder::EnsureCapacity(int capacity) {
  if (capacity > FMaxCapacity)
    RaiseIndexError(capacity);
  // Grows to exactly the requested capacity, without doubling, and never shrinks.
  if (Capacity() < capacity)
    SetCapacity(capacity);
  return Capacity();
}

// Builders with the same text but different maximum capacities are not equal; the current capacity
// does not matter.
bool TStringBuilder::Equals(const TStringBuilder* other) const {
  return other && other->FLength == FLength && other->FMaxCapacity == FMaxCapacity &&
         std::equal(FData.begin(), FData.begin() + FLength, other->FData.begin());
}

QChar TStringBuilder::Chars(int index) const {
  CheckNotNegative(index, "Index");
  CheckBounds(index);
  return FData[index];
}

void TStringBuilder::SetChars(int index, QChar value) {
  CheckNotNegative(index, "Index");
  CheckBounds(index);
  FData[index] = value;
}

QString TStringBuilder::ToString() const { return QString(FData.data(), FLength); }

QString TStringBuilder::ToString(int startIndex, int strLength) const {
  // A length of 0 gives an empty text whatever the start index, even one out of range.
  if (strLength == 0)
    return QString();
  CheckNotNegative(startIndex, "StartIndex");
  CheckNotNegative(strLength, "StrLength");
  CheckBounds(startIndex);
  CheckBounds(static_cast<qint64>(startIndex) + strLength - 1);
  return QString(FData.data() + startIndex, strLength);
}
