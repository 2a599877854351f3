#pragma once
// The field classes of the data layer: text, number and blob fields that read the record bytes of a
// TDLDataSet directly (text as UTF-16, NULL from the has-data bit, blobs through TDLBlobStream), and
// fall back to the framework's behaviour on any other data set. DataFieldsModuleStart makes them the
// default field classes of the process.

#include "DataSet.h"

#include <QByteArray>
#include <algorithm>
#include <optional>

class TDLDataSet;

// Installs the classes below into the default field-class table; the table is not restored at the end.
void DataFieldsModuleStart();

class TDLBlobField : public TBlobField {
public:
  bool GetIsNull() override;
  void Clear() override;
  QVariant GetAsVariant() override;
  // UTF-16 text of the bytes; an odd last byte is dropped, NULL gives empty text.
  QString GetAsWideString() override;
};

class TDLGraphicField : public TDLBlobField {
public:
  TDLGraphicField() { SetDataType(ftGraphic); }
};

class TDLMemoField : public TMemoField {
public:
  bool GetIsNull() override;
  void Clear() override;
  QVariant GetAsVariant() override;
};

class TDLWideMemoField : public TWideMemoField {
public:
  bool GetIsNull() override;
  void Clear() override;
  QVariant GetAsVariant() override;
  QString GetAsString() override { return GetAsWideString(); }
  QString GetAsWideString() override;
};

// Helpers of the field classes below.
namespace DataFieldsDetail {
// On a TDLDataSet with an active record: the stored text and whether the field has a value. Else none.
std::optional<bool> StoredText(TField* field, QString& text);
// The same as a view valid until the record or the value changes (TDLDataSet::GetFieldStringView).
std::optional<bool> StoredTextView(TField* field, QStringView& view, QString& holder);
// Room for a stored value longer than the declared size.
int StoredDataSize(const TField* field, int platformSize);
// Sets has-data when the text reads back empty: an empty text is a value, not NULL.
void MarkEmptyTextNotNull(TField* field);
QString ScaledNumberText(TFloatField* field, int scale, bool displayText);
} // namespace DataFieldsDetail

// A text field that reads the stored UTF-16 text of a TDLDataSet's record.
template <class TBase> class TDLTextField : public TBase {
public:
  QString GetAsString() override {
    QString text;
    return GetStoredText(text) ? text : QString();
  }
  QVariant GetAsVariant() override {
    QString text;
    return GetStoredText(text) ? QVariant(text) : QVariant();
  }
  QStringView GetAsStringView(QString& holder) override {
    QStringView view;
    if (const std::optional<bool> stored = DataFieldsDetail::StoredTextView(this, view, holder))
      return *stored ? view : QStringView();
    holder = GetAsString();
    return holder;
  }
  int GetDataSize() const override { return DataFieldsDetail::StoredDataSize(this, TBase::GetDataSize()); }

protected:
  bool GetStoredText(QString& text) {
    if (const std::optional<bool> stored = DataFieldsDetail::StoredText(this, text))
      return *stored;
    const QVariant value = TBase::GetAsVariant();
    text = value.toString();
    return value.isValid();
  }
};

class TDLStringField : public TDLTextField<TStringField> {
public:
  void SetAsString(const QString& value) override;
};

// A typed text is kept whole, whatever the declared size: the engine does not enforce the size, and
// cutting would lose what the user typed.
class TDLWideStringField : public TDLTextField<TWideStringField> {
public:
  QString GetAsWideString() override { return GetAsString(); }
  void SetAsString(const QString& value) override;
  void SetAsWideString(const QString& value) override { SetAsString(value); }
};

// Scale sets the decimals of the text: fixed for currency, the least exponent digits for the general
// form of a float (so a float's scale does not fix its decimals). -1 at creation.
template <class TBase> class TDLScaledField : public TBase {
public:
  int Scale() const { return FScale; }
  QString FieldText(bool displayText) override { return DataFieldsDetail::ScaledNumberText(this, FScale, displayText); }

protected:
  void StoreScale(int value) {
    if (value != FScale) {
      FScale = value;
      this->PropertyChanged(false);
    }
  }

private:
  int FScale = -1;
};

class TDLFloatField : public TDLScaledField<TFloatField> {
public:
  // Negative becomes 0; above Precision becomes Precision.
  void SetScale(int value) { StoreScale(std::clamp(value, 0, Precision())); }
};

class TDLCurrencyField : public TDLScaledField<TCurrencyField> {
public:
  // Above Precision becomes Precision; a negative scale stands for the currency decimals.
  void SetScale(int value) { StoreScale(std::min(value, Precision())); }
};

// A memory stream over one blob value of the active record of a TDLDataSet. It reads the value when
// made and writes the whole content back when freed, if it was written to.
class TDLBlobStream : public TBlobStreamBase {
public:
  // Raises "Field is ReadOnly <name>" / "Not editing " for a write stream that may not write, and
  // "Invalid class typecast" when the field's data set is no TDLDataSet.
  TDLBlobStream(TField* field, TBlobStreamMode mode);
  ~TDLBlobStream() override;

  qint64 Read(void* buffer, qint64 count) override;
  qint64 Write(const void* buffer, qint64 count) override;
  qint64 Seek(qint64 offset, int origin) override;
  qint64 Size() const override { return FSize; }
  qint64 Position() const override { return FPosition; }
  // Marks the stream written; the size stays.
  void Truncate() { FModified = true; }
  qint64 Capacity() const { return FCapacity; }
  bool Modified() const { return FModified; }

private:
  // Blob values grow in 8 KiB steps, memo values in 64-byte steps.
  void SetCapacity(qint64 newCapacity);

  TField* FField;
  TDLDataSet* FDataSet;
  TDLRecData* FBuffer = nullptr;
  TBlobStreamMode FMode;
  bool FModified = false;
  bool FSystemAlloc;
  QByteArray FData;
  qint64 FSize = 0;
  qint64 FPosition = 0;
  qint64 FCapacity = 0;
};
