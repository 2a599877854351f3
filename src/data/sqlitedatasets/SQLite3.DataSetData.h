#pragma once
// The record of the SQLite data sets. SQLite keeps every value with a storage class of its own,
// whatever the declared type of its column, so a record keeps each value as the engine delivered it,
// with its class, and converts on every read to the type of the data-set field. The grid can then show
// any stored value under its column's type, and mark the values whose class does not fit that type.
// Writes choose the class from the field type and, for date-times and GUIDs, from the process-wide
// storage forms (DefaultTimeType, DefaultNumTimeType, DefaultGuidType).

#include "Data.DataSetData.h"

#include <QHash>
#include <QVariant>
#include <utility>
#include <vector>

class TEncoding;

// Storage classes are the engine's numbers (sqlite3_column_type): 1 SQLITE_INTEGER, 2 SQLITE_FLOAT,
// 3 SQLITE_TEXT, 4 SQLITE_BLOB, 5 SQLITE_NULL. Stored bytes by class: INTEGER a signed 64-bit little-endian integer,
// FLOAT a double, TEXT UTF-16 code units without a terminator, BLOB the bytes, NULL none.
//
// GetField gives the value in the buffer form of TDLRecData, converted by field type and class. The
// text of an INTEGER or FLOAT value can be longer than its eight stored bytes: a string buffer must
// have room for GetFieldTextLength + 1 units (GetFieldText avoids the buffer altogether).
// A text value as the engine stores it, in UTF-8 bytes that its UTF-16 form does not give back. Bound
// as a blob and read as text in the condition (cast(? as text)), it equals the stored value exactly.
struct TStoredUtf8 {
  QByteArray Bytes;
};
Q_DECLARE_METATYPE(TStoredUtf8)

class TDLSQLiteRecData : public TDLRecData {
public:
  TDLSQLiteRecData(TDLDataSetData* dataSetData, TBookmarkDataClass bookmarkDataClass);

  void Init() override;
  void Reuse() override;
  void Assign(const TDLRecData& source) override;
  void CopyField(const TDLRecData& source, const TFieldDef& destField, const TFieldDef& sourceField) override;
  void SetIndex(qint64 value) override;
  bool GetField(const TFieldDef& field, void* buffer) override;
  void SetField(const TFieldDef& field, const void* buffer) override;
  QByteArray GetNativeData(const TFieldDef& field) override;
  void SetNativeData(const TFieldDef& field, const QByteArray& bytes) override;
  QByteArray GetBlobData(const TFieldDef& field) override;
  void SetBlobData(const TFieldDef& field, const QByteArray& bytes) override;

  int GetStorageClass(const TFieldDef& field) const;
  void SetStorageClass(const TFieldDef& field, int value);
  // A value as the engine delivered it, for loaders: LoadSlot with the value's storage class.
  void LoadValue(int slot, int storageClass, const void* data, int size, quint8 flags) {
    FStorageClass[std::size_t(slot)] = storageClass;
    LoadSlot(slot, data, size, flags);
  }
  // The stored value by its class: qint64, double, QString, QByteArray, or an invalid QVariant (null).
  QVariant GetActualValue(const TFieldDef& field) const;
  // Whether the field has a value whose class does not fit the field's type.
  bool IsSuspicious(const TFieldDef& field) const;

  // The value of a string field as text (false when it has none); the length GetField writes.
  bool GetFieldText(const TFieldDef& field, QString& text) const;
  int GetFieldTextLength(const TFieldDef& field) const;
  // The same text as a view: into the stored bytes for a text or blob value, else into Holder. Valid
  // until the value changes or the record is reused.
  bool GetFieldTextView(const TFieldDef& field, QStringView& view, QString& holder) const;
  bool GetSlotTextView(int slot, QStringView& view, QString& holder) const;
  // The value's text (GetFieldText) stops at a zero unit with more after it.
  bool TextCut(const TFieldDef& field) const;

  // When set, native text bytes are exchanged in this encoding instead of UTF-16. Not owned.
  const TEncoding* Encoding() const { return FEncoding; }
  void SetEncoding(const TEncoding* value) { FEncoding = value; }

  // A text the engine handed over in other units than it stores (bytes that are not UTF-8, U+FFFE or
  // U+FFFF, which it gives as U+FFFD): its stored UTF-8 bytes, kept beside the text so that the row
  // can be matched as the engine holds it. Kept until the slot's value changes.
  void KeepStoredUtf8(int slot, const QByteArray& utf8);
  // The stored UTF-8 bytes of the field's text when they were kept and the value is still that text.
  bool GetStoredUtf8(const TFieldDef& field, QByteArray& utf8) const;
  // The value to match the row by: GetActualValue, or a TStoredUtf8 for a text kept as its bytes.
  QVariant GetIdentityValue(const TFieldDef& field) const;

  // The class a value written through a field of that type gets.
  static int DefaultStorageClass(TFieldType type);

private:
  // The value's text for the string types, by class.
  QString ValueText(int slot) const;

  std::vector<int> FStorageClass;
  const TEncoding* FEncoding = nullptr;
  // By slot: the UTF-16 bytes the engine gave and the UTF-8 bytes it stores (KeepStoredUtf8); rare.
  QHash<int, std::pair<QByteArray, QByteArray>> FStoredUtf8;
};
