#pragma once
// A growable text buffer over an array of UTF-16 characters. Its capacity grows by doubling, shrinks
// again when most of it is unused after a removal, and never exceeds the maximum capacity given when
// it was made. Every index is 0-based; range errors raise ERangeError.

#include "SysUtils.h"

#include <QByteArray>
#include <QChar>
#include <QString>
#include <concepts>
#include <span>
#include <type_traits>
#include <vector>

namespace StringBuilderDetail {
template <typename T>
concept Integer = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char8_t> &&
                  !std::same_as<T, char16_t> && !std::same_as<T, char32_t> && !std::same_as<T, wchar_t>;

template <typename T>
concept HasToString = requires(const T& value) {
  { value.ToString() } -> std::convertible_to<QString>;
};
} // namespace StringBuilderDetail

class TStringBuilder {
public:
  static constexpr int DefaultCapacity = 16;
  static constexpr int DefaultMaxCapacity = 2147483647;

  TStringBuilder();
  explicit TStringBuilder(int capacity);
  TStringBuilder(int capacity, int maxCapacity);
  explicit TStringBuilder(const QString& value);
  TStringBuilder(const QString& value, int capacity);
  TStringBuilder(const QString& value, int startIndex, int length, int capacity);

  // A text, a range of one, a zero-terminated array, a character (n times), an 8-bit text.
  TStringBuilder& Append(const QString& value);
  TStringBuilder& Append(const QString& value, int startIndex, int count);
  TStringBuilder& Append(const QChar* value);
  TStringBuilder& Append(const char16_t* value);
  TStringBuilder& Append(QChar value);
  TStringBuilder& Append(char value);
  TStringBuilder& Append(QChar value, int repeatCount);
  TStringBuilder& Append(const char* value);
  TStringBuilder& Append(const QByteArray& value);
  // Numbers, booleans and objects with a ToString() by their text.
  template <typename T>
  requires(StringBuilderDetail::Integer<T> || std::floating_point<T> || std::same_as<T, bool> ||
           StringBuilderDetail::HasToString<T>) TStringBuilder& Append(const T& value) {
    return Append(ValueText(value));
  }

  // Qt's "%1".."%n" placeholders, filled in the order of the arguments.
  template <typename... Args> TStringBuilder& AppendFormat(const QString& format, const Args&... args) {
    QString text = format;
    ((text = text.arg(ArgText(args))), ...);
    return Append(text);
  }

  TStringBuilder& AppendLine();
  TStringBuilder& AppendLine(const QString& value);

  // The same kinds of value as Append, inserted at Index (0 to Length).
  TStringBuilder& Insert(int index, const QString& value);
  template <typename T> TStringBuilder& Insert(int index, const T& value) { return Insert(index, ValueText(value)); }

  TStringBuilder& Remove(int startIndex, int removeLength);

  TStringBuilder& Replace(const QString& oldValue, const QString& newValue);
  TStringBuilder& Replace(const QString& oldValue, const QString& newValue, int startIndex, int count);
  TStringBuilder& Replace(QChar oldChar, QChar newChar);
  TStringBuilder& Replace(QChar oldChar, QChar newChar, int startIndex, int count);

  TStringBuilder& Clear();
  void CopyTo(int sourceIndex, std::span<QChar> destination, int destinationIndex, int count) const;
  int EnsureCapacity(int capacity);
  bool Equals(const TStringBuilder* other) const;

  QChar Chars(int index) const;
  void SetChars(int index, QChar value);
  int Length() const { return FLength; }
  void SetLength(int value);
  int Capacity() const { return static_cast<int>(FData.size()); }
  void SetCapacity(int value);
  int MaxCapacity() const { return FMaxCapacity; }

  QString ToString() const;
  QString ToString(int startIndex, int strLength) const;

private:
  static QString ValueText(const QString& value) { return value; }
  static QString ValueText(QChar value) { return QString(value); }
  static QString ValueText(char value) { return QString(QChar::fromLatin1(value)); }
  static QString ValueText(const char16_t* value) { return value ? QString::fromUtf16(value) : QString(); }
  static QString ValueText(const char* value) { return QString::fromLocal8Bit(value); }
  static QString ValueText(const QByteArray& value) { return QString::fromLocal8Bit(value); }
  static QString ValueText(bool value);
  // The user's locale, no digit grouping, as many significant digits as the type holds.
  static QString FloatText(double value, int precision);
  template <StringBuilderDetail::Integer T> static QString ValueText(T value) {
    if constexpr (std::is_signed_v<T>)
      return QString::number(static_cast<qlonglong>(value));
    else
      return QString::number(static_cast<qulonglong>(value));
  }
  template <std::floating_point T> static QString ValueText(T value) {
    return FloatText(static_cast<double>(value), std::same_as<T, float> ? 7 : 15);
  }
  template <StringBuilderDetail::HasToString T> static QString ValueText(const T& value) { return value.ToString(); }

  template <typename T> static auto ArgText(const T& value) {
    if constexpr (std::floating_point<T>)
      return value;
    else
      return ValueText(value);
  }

  // Replaces Count characters at StartIndex by CharCount characters; the range is checked by the caller.
  void Splice(int startIndex, int count, const QChar* chars, qsizetype charCount);
  void CheckReplaceRange(int startIndex, int count) const;
  // Grows the capacity for a length the caller has checked against the maximum.
  void ExpandCapacity(int newLength);
  void ReduceCapacity();
  void CheckBounds(qint64 index) const;
  static void CheckNotNegative(qint64 value, const char* name);

  std::vector<QChar> FData; // its size is the capacity
  int FLength = 0;
  int FMaxCapacity = DefaultMaxCapacity;
};
