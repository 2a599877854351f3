/*
 * Connects field objects to the active record of their data set, for null tests, texts and blobs.
 * The helpers look for a TDLDataSet behind the field and, where they need one, its active record;
 * without these they fall back to plain field data, do nothing or report that they have no answer.
 * Blob content is edited through a stream that holds its own copy: it is loaded on construction
 * and written back on destruction, so the record sees the new bytes only once the stream is gone.
 * A start routine registers the field classes by field type.
 */
#include "Data.Fields.h"

#include "Data.Conversions.h"
#include "DLDataSet.h"
#include "System.Services.h"

#include <algorithm>
#include <cstring>

namespace {

// Null means that the field has no data set or one of another kind, and callers then take their
// fallback path.
TDLDataSet* DLDataSetOf(const TField* field) {
  TDataSet* dataSet = field->DataSet();
  return dataSet ? dataSet->AsDLDataSet() : nullptr;
}

bool BlobFieldIsNull(TField* field) {
  if (TDLDataSet* dataSet = DLDataSetOf(field))
    return dataSet->FieldIsNull(field);
  // Called without a buffer, GetData only tells whether there is a value.
  return !field->GetData(nullptr);
}

QString BlobWideText(TField* field) {
  if (field->IsNull())
    return QString();
  const QByteArray bytes = field->GetAsBytes();
  // Two bytes make one UTF-16 unit, and an odd last byte is dropped: 5 bytes give 2 characters.
  // The QString copies them, so the byte array may go afterwards.
  const qsizetype units = bytes.size() / 2;
  return QString(reinterpret_cast<const QChar*>(bytes.constData()), units);
}

} // namespace

namespace DataFieldsDetail {

// There are three outcomes: nullopt means no record could be asked and the caller must get the
// text another way, while true or false is the data set's own answer.
std::optional<bool> StoredText(TField* field, QString& text) {
  if (TDLDataSet* dataSet = DLDataSetOf(field))
    if (dataSet->GetActiveRecData()) {
      // Through the data set: an SQLite record may hold a number where the column's type made a
      // text field, and only its data set knows how to turn that into text.
      text.clear();
      return dataSet->GetFieldString(field, text);
    }
  return std::nullopt;
}

// Same three outcomes as StoredText. The view owns no characters, so the caller has to keep holder
// alive and unchanged while using it.
std::optional<bool> StoredTextView(TField* field, QStringView& view, QString& holder) {
  if (TDLDataSet* dataSet = DLDataSetOf(field))
    if (dataSet->GetActiveRecData())
      return dataSet->GetFieldStringView(field, view, holder);
  return std::nullopt;
}

// Never less than platformSize: with 20 and 50 raw bytes the result is 52, with 20 and 10 raw
// bytes it is 22. Without an active record platformSize comes back as it is, with nothing added.
int StoredDataSize(const TField* field, int platformSize) {
  if (TDLDataSet* dataSet = DLDataSetOf(field))
    if (TDLRecData* rec = dataSet->GetActiveRecData())
      return int(std::max<qsizetype>(platformSize, rec->GetRawData(field->Def()).size())) + 2;
  return platformSize;
}

// Keeps an empty text distinct from NULL. The record itself is asked, so the flag is set only if
// its stored text is really empty.
void MarkEmptyTextNotNull(TField* field) {
  if (TDLDataSet* dataSet = DLDataSetOf(field))
    if (TDLRecData* rec = dataSet->GetActiveRecData())
      if (rec->GetAsString(field->Def()).isEmpty())
        rec->SetHasData(field->Def(), true);
}

QString ScaledNumberText(TFloatField* field, int scale, bool displayText) {
  if (field->IsNull())
    return QString();
  const double value = field->GetAsFloat();
  // The edit format counts only for edit text, and an empty one gives way to the display format.
  const QString format = displayText || field->EditFormat().isEmpty() ? field->DisplayFormat() : field->EditFormat();
  if (!format.isEmpty())
    return FormatFloat(format, value);
  // A negative scale means that none is given: currency then uses the CurrencyDecimals setting,
  // other numbers use 0.
  if (field->Currency())
    return FloatToStrF(value, displayText ? ffCurrency : ffFixed, field->Precision(),
                       scale < 0 ? CurrencyDecimals() : scale);
  return FloatToStrF(value, ffGeneral, field->Precision(), std::max(scale, 0));
}

} // namespace DataFieldsDetail

void DataFieldsModuleStart() {
  SetDefaultFieldClass(ftString, &CreateFieldOf<TDLStringField>);
  SetDefaultFieldClass(ftWideString, &CreateFieldOf<TDLWideStringField>);
  SetDefaultFieldClass(ftFloat, &CreateFieldOf<TDLFloatField>);
  SetDefaultFieldClass(ftCurrency, &CreateFieldOf<TDLCurrencyField>);
  for (TFieldType type : {ftBlob, ftFmtMemo, ftParadoxOle, ftDBaseOle, ftTypedBinary, ftOraBlob})
    SetDefaultFieldClass(type, &CreateFieldOf<TDLBlobField>);
  SetDefaultFieldClass(ftGraphic, &CreateFieldOf<TDLGraphicField>);
  SetDefaultFieldClass(ftMemo, &CreateFieldOf<TDLMemoField>);
  SetDefaultFieldClass(ftWideMemo, &CreateFieldOf<TDLWideMemoField>);
  SetDefaultFieldClass(ftOraClob, &CreateFieldOf<TDLWideMemoField>);
}

// ---- Blob and memo fields ---------------------------------------------------------------------------

bool TDLBlobField::GetIsNull() { return BlobFieldIsNull(this); }
void TDLBlobField::Clear() { SetData(nullptr); }

// A NULL blob gives an invalid QVariant, an empty one a valid QVariant with no bytes.
QVariant TDLBlobField::GetAsVariant() { return IsNull() ? QVariant() : QVariant(GetAsBytes()); }

QString TDLBlobField::GetAsWideString() { return BlobWideText(this); }

bool TDLMemoField::GetIsNull() { return BlobFieldIsNull(this); }
void TDLMemoField::Clear() { SetData(nullptr); }
QVariant TDLMemoField::GetAsVariant() { return IsNull() ? QVariant() : QVariant(GetAsString()); }

bool TDLWideMemoField::GetIsNull() { return BlobFieldIsNull(this); }
void TDLWideMemoField::Clear() { SetData(nullptr); }
QVariant TDLWideMemoField::GetAsVariant() { return IsNull() ? QVariant() : QVariant(GetAsWideString()); }
// The data set knows how its records hold a text: an SQLite record may hold a number or a blob
// where the column's declared type made a memo, and must not be read as raw UTF-16.
QString TDLWideMemoField::GetAsWideString() {
  if (TDLDataSet* dataSet = DLDataSetOf(this)) {
    QString text;
    return dataSet->GetFieldString(this, text) ? text : QString();
  }
  return BlobWideText(this);
}

// ---- Text fields ------------------------------------------------------------------------------------

void TDLStringField::SetAsString(const QString& value) {
  TStringField::SetAsString(value);
  // Has to follow the inherited call, because the check reads what that call has stored.
  if (value.isEmpty())
    DataFieldsDetail::MarkEmptyTextNotNull(this);
}

void TDLWideStringField::SetAsString(const QString& value) {
  TWideStringField::SetAsString(value);
  // The record keeps the text up to its first NUL character, so only then can it be empty.
  if (value.isEmpty() || value.front().isNull())
    DataFieldsDetail::MarkEmptyTextNotNull(this);
}

// ---- TDLBlobStream ----------------------------------------------------------------------------------

TDLBlobStream::TDLBlobStream(TField* field, TBlobStreamMode mode)
    : FField(field), FDataSet(DLDataSetOf(field)), FMode(mode),
      FSystemAlloc(field->DataType() != ftMemo && field->DataType() != ftWideMemo) {
  if (!FDataSet)
    throw Exception(QStringLiteral("Invalid class typecast"));
  FBuffer = FDataSet->GetActiveRecData();
  // Without an active record the stream stays empty, the checks below are skipped and the
  // destructor stores nothing.
  if (!FBuffer)
    return;
  if (mode == bmWrite || mode == bmReadWrite) {
    if (field->ReadOnly())
      throw Exception(QStringLiteral("Field is ReadOnly ") + field->DisplayName());
    if (FDataSet->State() != dsEdit && FDataSet->State() != dsInsert)
      throw Exception(QStringLiteral("Not editing "));
  }
  // Loading goes through Write, which marks the stream as modified and moves to the end. Both are
  // reset, so a bmReadWrite stream that is never written to leaves the record alone.
  if (mode == bmRead || mode == bmReadWrite) {
    const QByteArray bytes = FBuffer->GetBlobData(field->Def());
    Write(bytes.constData(), bytes.size());
    FModified = false;
    FPosition = 0;
  }
  // Opening for writing empties the blob at once, so closing without a write leaves an empty
  // value, not NULL.
  if (mode == bmWrite) {
    Truncate();
    FBuffer->SetBlobData(field->Def(), QByteArray());
    FBuffer->SetHasData(field->Def(), true);
  }
}

TDLBlobStream::~TDLBlobStream() {
  if (!FModified || !FBuffer)
    return;
  // The bytes go in before the change event, so listeners find the new value. No exception may
  // leave a destructor, hence the catch-all. FBuffer dates from construction, so the stream must
  // be destroyed while that record still exists.
  try {
    FField->SetModified(true);
    const TFieldDef& def = FField->Def();
    // FData is as long as the capacity; only the first FSize bytes are content.
    FBuffer->SetBlobData(def, FData.left(FSize));
    FBuffer->SetHasData(def, true);
    FBuffer->SetModified(def, true);
    FDataSet->DataEvent(deFieldChange, reinterpret_cast<qintptr>(FField));
  } catch (...) {
    HandleException();
  }
}

// Rounds up to blocks of 8192 bytes, or 64 for memos: 10000 becomes 16384, and 100 becomes 128 in
// a memo. With FSystemAlloc a request equal to FSize stays exact.
void TDLBlobStream::SetCapacity(qint64 newCapacity) {
  if (FSystemAlloc) {
    if (newCapacity > 0 && newCapacity != FSize)
      newCapacity = (newCapacity + 8191) & ~qint64(8191);
  } else if (newCapacity > 0)
    newCapacity = (newCapacity + 63) & ~qint64(63);
  if (newCapacity == FCapacity)
    return;
  if (newCapacity == 0) {
    FData = QByteArray();
  } else {
    try {
      FData.resize(newCapacity);
    } catch (const std::bad_alloc&) {
      throw Exception(QStringLiteral("Out of memory while expanding internal memory stream"));
    }
  }
  // Set last, so a failed allocation leaves the old capacity in force.
  FCapacity = newCapacity;
}

qint64 TDLBlobStream::Read(void* buffer, qint64 count) {
  // A position beyond the end makes the difference negative, and the clamp turns that into a read
  // of 0 bytes.
  const qint64 n = std::max<qint64>(0, std::min(count, FSize - FPosition));
  if (n > 0)
    std::memcpy(buffer, FData.constData() + FPosition, size_t(n));
  FPosition += n;
  return n;
}

qint64 TDLBlobStream::Write(const void* buffer, qint64 count) {
  if (count <= 0)
    return 0;
  const qint64 end = FPosition + count;
  if (end > FCapacity)
    SetCapacity(end);
  std::memcpy(FData.data() + FPosition, buffer, size_t(count));
  FPosition = end;
  // Overwriting inside the content keeps its size: 3 bytes written at position 4 of 10 move the
  // position to 7 and leave the size at 10.
  FSize = std::max(FSize, end);
  FModified = true;
  return count;
}

qint64 TDLBlobStream::Seek(qint64 offset, int origin) {
  // Origin 0 counts from the start, 1 from the current position and any other value from the end:
  // offset -4 from the end of 10 bytes gives 6. Only the lower bound is enforced.
  const qint64 base = origin == 0 ? 0 : origin == 1 ? FPosition : FSize;
  FPosition = std::max<qint64>(0, base + offset);
  return FPosition;
}
