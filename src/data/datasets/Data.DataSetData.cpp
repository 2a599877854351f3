/*
 * Implements the record store's shared parts: each record keeps one slot of flags and bytes per
 * field, and the store maps field names to slots. Field calls resolve a slot through FieldSlot,
 * and most values then pass through StoreBytes and SetFlags, which also tell the process-wide blob
 * cache about changes. The cache is a linked list threaded through the records themselves, with a
 * running total of the bytes it may drop. When a new member pushes that total over the limit, the
 * oldest members lose their unmodified blobs and the full-data mark with them. A record must
 * therefore leave the list before it dies or is reused.
 */
#include "Data.DataSetData.h"

#include "Data.Conversions.h"
#include "SysUtils.h"

#include <QIODevice>
#include <QUuid>
#include <QtEndian>
#include <cstring>

namespace {
bool IsBlobType(TFieldType type) { return type == ftBlob || type == ftGraphic; }

// The types GetField and SetField exchange through a field buffer.
void CheckBufferType(TFieldType type) {
  switch (type) {
  case ftString:
  case ftMemo:
  case ftWideString:
  case ftWideMemo:
  case ftInteger:
  case ftBoolean:
  case ftFloat:
  case ftCurrency:
  case ftDate:
  case ftTime:
  case ftDateTime:
  case ftLargeint:
  case ftGuid:
    return;
  // Blobs end up here as well: they have no fixed buffer form, so they travel as byte arrays
  // through other calls.
  default:
    throw EAssertionFailed(QStringLiteral("Assertion failure"));
  }
}
} // namespace

void TDLValidObject::CheckValid() const {
  if (!FLive)
    throw Exception(QStringLiteral("Error 223. Accessing destroyed object."));
}

void TBookmarkData::UpdateBookmark(int /*curRec*/) {}

// --- TDLRecData ---

TDLRecData::TDLRecData(TDLDataSetData* dataSetData, TBookmarkDataClass bookmarkDataClass) : FDataSetData(dataSetData) {
  // The field list is read on the next line and the factory is called further down, so both
  // pointers must be valid from here on.
  Assert(dataSetData != nullptr && bookmarkDataClass != nullptr);
  FSlots.resize(dataSetData->Fields().size());
  // Qualified because a virtual call in a constructor would not reach a subclass's override
  // anyway.
  TDLRecData::Init();
  // Made last, so the factory receives a record whose slots already exist.
  FBookmarkData = bookmarkDataClass(this);
}

TDLRecData::~TDLRecData() {
  // Unlinking comes first: the neighbours in the list and the cache's total still refer to this
  // record, and would point at freed memory if it stayed a member.
  BlobCache().Remove(this);
  FBookmarkData.reset();
  // Set after the holder is gone; from here CheckValid raises for anything that still calls into
  // the record.
  MarkDestroyed();
}

int TDLRecData::FieldSlot(const TFieldDef& field) const {
  CheckValid();
  const int slot = FDataSetData->GetFieldIndex(field);
  // The slots were sized from the store's fields at construction, so this rejects an unknown name
  // (-1) as well as an index past this record's own slots.
  if (slot < 0 || slot >= int(FSlots.size()))
    throw EArgumentException(QStringLiteral("Range check error"));
  return slot;
}

// A store without a record number field has index -1, which no slot from FieldSlot equals, so the
// answer is then false for all of them.
bool TDLRecData::IsRecNoSlot(int slot) const { return slot == FDataSetData->RecNoFieldIndex(); }

bool TDLRecData::IsBlobSlot(int slot) const { return IsBlobType(FDataSetData->Fields().at(slot).DataType); }

void TDLRecData::SetFlags(int slot, quint8 flags) {
  const quint8 old = FSlots[slot].Flags;
  FSlots[slot].Flags = flags;
  // Only the modified bit decides whether a blob may be dropped, so other flag changes need no
  // report. Going from 3 to 7, the XOR gives 4, the modified bit: the blob's bytes leave the
  // cache's total.
  if (FInBlobCache && ((old ^ flags) & rfModified) && IsBlobSlot(slot))
    BlobStateChanged();
}

void TDLRecData::StoreBytes(int slot, const QByteArray& bytes) {
  FSlots[slot].Bytes = bytes;
  // The mark must be set before the record is offered to the cache, because Add may drop these
  // very bytes at once and clear the mark again. Setting it afterwards would declare a dropped
  // value loaded.
  FSlots[slot].Flags |= rfFullData;
  if (IsBlobSlot(slot)) {
    // A record that is already a member must report its new size itself, since Add measures only
    // records that join.
    if (FInBlobCache)
      BlobStateChanged();
    if (!bytes.isEmpty())
      BlobCache().Add(this);
  }
}

void TDLRecData::SetIndex(qint64 value) {
  // The number is kept twice: as FIndex, and as bytes in the hidden field's slot so that ordinary
  // field reads find it. This is the writer to use for that slot; the field setters for values
  // skip it.
  FIndex = value;
  const int slot = FDataSetData->RecNoFieldIndex();
  if (slot >= 0) {
    FSlots[slot].Bytes = Int64ToBytes(value);
    FSlots[slot].Flags |= rfHasData | rfFullData;
  }
}

void TDLRecData::CopyField(const TDLRecData& source, const TFieldDef& destField, const TFieldDef& sourceField) {
  const int dest = FieldSlot(destField);
  const int src = source.FieldSlot(sourceField);
  // The record number belongs to the record's own position and is not taken from another record.
  if (IsRecNoSlot(dest))
    return;
  // The modified mark goes on before the bytes, so a copied blob does not count as droppable when
  // StoreBytes offers the record to the cache.
  SetFlags(dest, source.Flags(src) | rfModified);
  StoreBytes(dest, source.Bytes(src));
}

QByteArray TDLRecData::GetNativeData(const TFieldDef& field) { return Bytes(FieldSlot(field)); }

void TDLRecData::SetNativeData(const TFieldDef& field, const QByteArray& bytes) {
  const int slot = FieldSlot(field);
  if (IsRecNoSlot(slot))
    return;
  // Marked modified first, so the blob cache never takes the new value.
  SetFlags(slot, Flags(slot) | rfModified);
  StoreBytes(slot, bytes);
}

void TDLRecData::Init() {
  CheckValid();
  for (TSlot& s : FSlots)
    s = TSlot();
  if (FInBlobCache)
    BlobStateChanged();
}

void TDLRecData::Assign(const TDLRecData& source) {
  CheckValid();
  source.CheckValid();
  Assert(source.FSlots.size() == FSlots.size());
  for (size_t i = 0; i < FSlots.size(); ++i) {
    // Every field becomes modified, which also keeps the copied blobs from being dropped. The
    // arrays are shared with the source, so a large blob costs no second copy.
    FSlots[i].Flags = source.FSlots[i].Flags | rfModified;
    FSlots[i].Bytes = source.FSlots[i].Bytes;
  }
  if (FInBlobCache)
    BlobStateChanged();
}

void TDLRecData::CopyFrom(const TDLRecData* source) {
  if (!source || !source->FDataSetData)
    return;
  for (const TFieldDef& sourceField : source->FDataSetData->Fields()) {
    // Fields are paired by name, so the two stores may order them differently; source fields
    // unknown here are skipped, and fields found only here keep their values.
    const int dest = FDataSetData->GetFieldIndex(sourceField.Name);
    if (dest >= 0)
      CopyField(*source, FDataSetData->Fields().at(dest), sourceField);
  }
}

bool TDLRecData::GetField(const TFieldDef& field, void* buffer) {
  const int slot = FieldSlot(field);
  CheckBufferType(field.DataType);
  // The record number counts as present even if its slot lacks the has-data flag.
  const bool hasData = IsRecNoSlot(slot) || (Flags(slot) & rfHasData);
  // A null buffer merely asks whether a value exists. When there is no value the buffer is left
  // untouched, so callers must check the result or preset the buffer.
  if (!hasData || !buffer)
    return hasData;
  const QByteArray& bytes = Bytes(slot);
  switch (field.DataType) {
  case ftString:
  case ftMemo:
  case ftWideString:
  case ftWideMemo: {
    char16_t* out = static_cast<char16_t*>(buffer);
    const uchar* in = reinterpret_cast<const uchar*>(bytes.constData());
    qsizetype n = 0;
    // Units are put together byte by byte, low byte first, whatever the array's alignment or the
    // host's byte order. Copying ends at the first zero unit, and an odd last byte is ignored: 5
    // bytes give at most 2 units plus the terminator.
    for (; n < bytes.size() / 2; ++n) {
      const char16_t u = char16_t(in[2 * n] | (in[2 * n + 1] << 8));
      if (u == 0)
        break;
      out[n] = u;
    }
    out[n] = 0;
    break;
  }
  case ftInteger:
    *static_cast<qint32*>(buffer) = BytesToInt32(bytes);
    break;
  // Exactly one byte is passed on as it is, without being reduced to 0 or 1; a value of another
  // length reads as 0.
  case ftBoolean:
    *static_cast<quint8*>(buffer) = bytes.size() == 1 ? quint8(bytes.at(0)) : 0;
    break;
  case ftFloat:
    *static_cast<double*>(buffer) = BytesToDouble(bytes);
    break;
  case ftCurrency:
    *static_cast<qint64*>(buffer) = BytesToCurrency(bytes);
    break;
  case ftDate:
  case ftTime:
  case ftDateTime:
    *static_cast<double*>(buffer) = BytesToDateTime(bytes);
    break;
  case ftLargeint:
    *static_cast<qint64*>(buffer) = BytesToInt64(bytes);
    break;
  case ftGuid:
    *static_cast<QUuid*>(buffer) = BytesToGUID(bytes);
    break;
  default:
    break;
  }
  return true;
}

void TDLRecData::SetField(const TFieldDef& field, const void* buffer) {
  const int slot = FieldSlot(field);
  // Clearing exchanges no buffer, so any field, a blob too, may be cleared.
  if (buffer)
    CheckBufferType(field.DataType);
  QByteArray bytes;
  if (buffer) {
    switch (field.DataType) {
    case ftString:
    case ftMemo:
    case ftWideString:
    case ftWideMemo:
      bytes = WideTextToBytes(static_cast<const char16_t*>(buffer));
      break;
    case ftInteger:
      bytes = Int32ToBytes(*static_cast<const qint32*>(buffer));
      break;
    case ftBoolean:
      bytes = QByteArray(1, char(*static_cast<const quint8*>(buffer)));
      break;
    case ftFloat:
      bytes = DoubleToBytes(*static_cast<const double*>(buffer));
      break;
    case ftCurrency:
      bytes = CurrencyToBytes(*static_cast<const qint64*>(buffer));
      break;
    case ftDate:
    case ftTime:
    case ftDateTime:
      bytes = DateTimeToBytes(*static_cast<const double*>(buffer));
      break;
    case ftLargeint:
      bytes = Int64ToBytes(*static_cast<const qint64*>(buffer));
      break;
    case ftGuid:
      bytes = GUIDToBytes(*static_cast<const QUuid*>(buffer));
      break;
    default:
      break;
    }
  }
  // Tested only after the conversion, so a wrong field type still raises for the record number
  // field, while a valid write to it is ignored.
  if (IsRecNoSlot(slot))
    return;
  quint8 flags = Flags(slot) | rfModified;
  // A null buffer clears the value, yet the field still counts as modified and fully known. Flags
  // 3 become 7 with the modified bit, 6 without has-data, and stay 6 when full data is added
  // below.
  flags = buffer ? (flags | rfHasData) : (flags & ~rfHasData);
  StoreBytes(slot, bytes);
  SetFlags(slot, flags | rfFullData);
}

QByteArray TDLRecData::GetBlobData(const TFieldDef& field) { return Bytes(FieldSlot(field)); }

// Neither has-data nor modified is set here. A caller that edits a blob must set the modified flag
// itself, or the cache may drop the new bytes.
void TDLRecData::SetBlobData(const TFieldDef& field, const QByteArray& bytes) { SetRawData(field, bytes); }

void TDLRecData::UpdateBookmark(int curRec) { FBookmarkData->UpdateBookmark(curRec); }

bool TDLRecData::GetHasData(const TFieldDef& field) const {
  const int slot = FieldSlot(field);
  return IsRecNoSlot(slot) || (Flags(slot) & rfHasData);
}

void TDLRecData::SetHasData(const TFieldDef& field, bool value) {
  const int slot = FieldSlot(field);
  SetFlags(slot, value ? (Flags(slot) | rfHasData) : (Flags(slot) & ~rfHasData));
}

bool TDLRecData::GetFullData(const TFieldDef& field) const { return Flags(FieldSlot(field)) & rfFullData; }

void TDLRecData::SetFullData(const TFieldDef& field, bool value) {
  const int slot = FieldSlot(field);
  SetFlags(slot, value ? (Flags(slot) | rfFullData) : (Flags(slot) & ~rfFullData));
}

bool TDLRecData::GetModified(const TFieldDef& field) const { return Flags(FieldSlot(field)) & rfModified; }

void TDLRecData::SetModified(const TFieldDef& field, bool value) {
  const int slot = FieldSlot(field);
  if (IsRecNoSlot(slot))
    return;
  SetFlags(slot, value ? (Flags(slot) | rfModified) : (Flags(slot) & ~rfModified));
}

void TDLRecData::ClearModifiedFlag() {
  CheckValid();
  for (TSlot& s : FSlots)
    s.Flags &= ~rfModified;
  // Blobs that were protected by the flag become droppable now, so the cache's total has to be
  // counted again. Nothing is evicted at this point.
  if (FInBlobCache)
    BlobStateChanged();
}

QByteArray TDLRecData::GetRawData(const TFieldDef& field) const { return Bytes(FieldSlot(field)); }

void TDLRecData::SetRawData(const TFieldDef& field, const QByteArray& bytes) {
  const int slot = FieldSlot(field);
  if (!IsRecNoSlot(slot))
    StoreBytes(slot, bytes);
}

void TDLRecData::SetData(const TFieldDef& field, const void* buffer, int size) {
  const int slot = FieldSlot(field);
  if (IsRecNoSlot(slot))
    return;
  // A null buffer or a size of zero or less stores an empty value that still counts as fully
  // loaded.
  StoreBytes(slot, buffer && size > 0 ? QByteArray(static_cast<const char*>(buffer), size) : QByteArray());
}

void TDLRecData::LoadSlot(int slot, const void* data, int size, quint8 flags) {
  TSlot& s = FSlots[std::size_t(slot)];
  if (size > 0) {
    // Writing in place is allowed only while no one else shares the array; otherwise a copy handed
    // out earlier would change under its holder. Enough capacity means the resize needs no new
    // allocation.
    if (s.Bytes.isDetached() && s.Bytes.capacity() >= size) {
      s.Bytes.resize(size);
      std::memcpy(s.Bytes.data(), data, std::size_t(size));
    } else {
      s.Bytes = QByteArray(static_cast<const char*>(data), size);
    }
  } else if (s.Bytes.isDetached()) {
    s.Bytes.resize(0);
  } else {
    s.Bytes = QByteArray();
  }
  // The loader's flags replace has-data and full data, while an existing modified bit survives:
  // old flags 5 with new flags 3 give 7. As in StoreBytes, this precedes Add, which may clear full
  // data.
  s.Flags = flags | (s.Flags & rfModified);
  if (IsBlobSlot(slot)) {
    if (FInBlobCache)
      BlobStateChanged();
    if (size > 0)
      BlobCache().Add(this);
  }
}

void TDLRecData::Reuse() {
  CheckValid();
  // Larger buffers would keep the memory of values long gone.
  constexpr qsizetype cKeptCapacity = 256;
  // Leaving the cache first lets the slots below be emptied without reporting sizes, and gives the
  // record a new place as the youngest member when it next loads a blob.
  BlobCache().Remove(this);
  for (TSlot& s : FSlots) {
    if (s.Bytes.isDetached() && s.Bytes.capacity() <= cKeptCapacity)
      s.Bytes.resize(0);
    else
      s.Bytes = QByteArray();
    s.Flags = 0;
  }
  FBookmarkFlag = bfCurrent;
  FIndex = 0;
  FEditing = false;
}

QString TDLRecData::GetAsString(const TFieldDef& field) const { return BytesToString(Bytes(FieldSlot(field))); }

void TDLRecData::SetAsString(const TFieldDef& field, const QString& text) {
  const int slot = FieldSlot(field);
  if (!IsRecNoSlot(slot))
    StoreBytes(slot, StringToBytes(text));
}

bool TDLRecData::GetAsBoolean(const TFieldDef& field) const { return BytesToBoolean(Bytes(FieldSlot(field))); }

void TDLRecData::SetAsBoolean(const TFieldDef& field, bool value) {
  const int slot = FieldSlot(field);
  if (!IsRecNoSlot(slot))
    StoreBytes(slot, BooleanToBytes(value));
}

void TDLRecData::DiscardData(const TFieldDef& field) {
  const int slot = FieldSlot(field);
  FSlots[slot].Bytes = QByteArray();
  // The modified bit stays as it was. With has-data set and full data clear, SlotLeftOut reports
  // the value as existing but not held.
  FSlots[slot].Flags &= ~rfFullData;
  if (FInBlobCache && IsBlobSlot(slot))
    BlobStateChanged();
}

// Counts modified blobs and those of a record being edited too, unlike DiscardableBlobSize; the
// cache uses it to see whether a member still holds anything.
qint64 TDLRecData::TotalBlobSize() const {
  qint64 total = 0;
  for (int i = 0; i < int(FSlots.size()); ++i)
    if (IsBlobSlot(i))
      total += FSlots[i].Bytes.size();
  return total;
}

// Drops every blob without regard to the modified flag or editing, so unsaved blob values are
// lost; the cache uses DiscardDiscardableBlobs instead.
void TDLRecData::DiscardBlobs() {
  for (const TFieldDef& field : FDataSetData->Fields())
    if (IsBlobType(field.DataType))
      DiscardData(field);
}

qint64 TDLRecData::DiscardableBlobSize() const {
  if (FEditing)
    return 0;
  qint64 total = 0;
  for (int i = 0; i < int(FSlots.size()); ++i)
    if (IsBlobSlot(i) && !(FSlots[i].Flags & rfModified))
      total += FSlots[i].Bytes.size();
  return total;
}

void TDLRecData::DiscardDiscardableBlobs() {
  if (FEditing)
    return;
  // Empty blobs are passed over so that they keep their full-data mark; a value that is really
  // empty would otherwise look as if it had to be loaded again.
  for (int i = 0; i < int(FSlots.size()); ++i)
    if (IsBlobSlot(i) && !(FSlots[i].Flags & rfModified) && !FSlots[i].Bytes.isEmpty()) {
      FSlots[i].Bytes = QByteArray();
      FSlots[i].Flags &= ~rfFullData;
    }
  BlobStateChanged();
}

void TDLRecData::BlobStateChanged() {
  if (FInBlobCache)
    BlobCache().SizeChanged(this, DiscardableBlobSize());
}

void TDLRecData::SetEditing(bool value) {
  if (FEditing == value)
    return;
  FEditing = value;
  // Starting an edit takes this record's blobs out of the cache's total, and ending it puts the
  // unmodified ones back.
  BlobStateChanged();
}

int TDLRecData::CompareTo(const TDLRecData* dest, const TFieldDef* field) {
  Assert(dest != nullptr && field != nullptr);
  TDLRecData* other = const_cast<TDLRecData*>(dest);
  const bool mine = GetHasData(*field);
  // A missing value compares as 0 against 1 and so sorts first. If both are missing the result is
  // 0 and the method ends here, before any bytes are read.
  int r = CompareByte(mine, other->GetHasData(*field));
  if (r != 0 || !mine)
    return r;
  // The type of the sample zero fixes the type of both buffers, so it must match what GetField
  // writes for that field type: a qint32 sample for ftLargeint would be overrun by 8 bytes written
  // into 4.
  auto typed = [&](auto zero, auto compare) {
    auto a = zero, b = zero;
    GetField(*field, &a);
    other->GetField(*field, &b);
    return compare(a, b);
  };
  switch (field->DataType) {
  case ftInteger:
    return typed(qint32(0), CompareInt32);
  case ftBoolean:
    return typed(quint8(0), [](quint8 a, quint8 b) { return CompareByte(a, b); });
  case ftFloat:
    return typed(0.0, CompareFloat);
  case ftCurrency:
    return typed(qint64(0), CompareCurrency);
  case ftDate:
  case ftTime:
  case ftDateTime:
    return typed(0.0, CompareDateTime);
  case ftLargeint:
    return typed(qint64(0), CompareInt64);
  case ftString:
  case ftMemo:
  case ftWideString:
  case ftWideMemo:
    // Raw bytes are compared because text has no fixed length and would need a buffer sized for
    // each value.
    return CompareTextBytes(GetRawData(*field), other->GetRawData(*field));
  default:
    return CompareBytes(GetRawData(*field), other->GetRawData(*field));
  }
}

void TDLRecData::SaveToStream(QIODevice& stream) const {
  CheckValid();
  for (const TSlot& s : FSlots) {
    char head[5];
    head[0] = char(s.Flags);
    // The length follows the flag byte. A 3-byte value with flags 3 gives the header 03 03 00 00
    // 00 and takes 8 bytes in the stream. The bookmark, index and editing state are not written.
    qToLittleEndian<qint32>(qint32(s.Bytes.size()), head + 1);
    if (stream.write(head, 5) != 5 || stream.write(s.Bytes) != s.Bytes.size())
      throw EInOutError(QStringLiteral("Could not write record data"));
  }
}

void TDLRecData::LoadFromStream(QIODevice& stream) {
  CheckValid();
  for (TSlot& s : FSlots) {
    char head[5];
    if (stream.read(head, 5) != 5)
      throw EInOutError(QStringLiteral("Record data cut short"));
    // The length comes from the stream, so a negative one is refused before it reaches read, and a
    // count larger than what is left shows up as a short result.
    const qint32 n = qFromLittleEndian<qint32>(head + 1);
    if (n < 0)
      throw EInOutError(QStringLiteral("Invalid record data"));
    QByteArray bytes = stream.read(n);
    if (bytes.size() != n)
      throw EInOutError(QStringLiteral("Record data cut short"));
    // A slot changes only once its bytes have arrived whole; slots read before a failure keep
    // their new values.
    s.Flags = quint8(head[0]);
    s.Bytes = bytes;
  }
  if (FInBlobCache)
    BlobStateChanged();
}

// --- TDLDataSetData ---

TDLDataSetData::TDLDataSetData(const TFieldDefs& fields, TDLDataSet* dataSet) : FDataSet(dataSet), FFieldDefs(fields) {
  for (int i = 0; i < fields.size(); ++i) {
    // If a name occurs twice, the later index replaces the earlier one.
    FFields.insert(fields[i].Name, i);
    if (fields[i].Name == RecNoFieldName)
      FRecNoField = i;
  }
}

TDLDataSetData::~TDLDataSetData() = default;

int TDLDataSetData::GetFieldIndex(const QString& name) const {
  // Name texts lie a few allocation steps apart, so their addresses share their low bits: multiplying
  // spreads them over the whole cache (taking low bits left most entries unused and names evicting
  // each other on every record). A name may sit in any of four neighbouring entries: with one entry
  // per name, two of a table's ten names shared an entry more often than not, and evicted each other
  // on every record.
  constexpr int cWays = 4;
  const quint64 hash = quint64(quintptr(name.constData())) * 0x9E3779B97F4A7C15ull;
  // The top six bits choose one of 64 entries, and clearing the lowest two moves to the start of a
  // group of four: 22 becomes 20, so entries 20 to 23 are searched.
  TNameCacheEntry* set = FNameCache + ((hash >> (64 - cNameCacheBits)) & ~quint64(cWays - 1));
  TNameCacheEntry* free = nullptr;
  for (int way = 0; way < cWays; ++way) {
    TNameCacheEntry& entry = set[way];
    if (entry.Name.isNull()) {
      if (!free)
        free = &entry;
    } else if (entry.Name.constData() == name.constData() && entry.Name.size() == name.size()) {
      return entry.Slot;
    }
  }
  // Unknown names are cached too, with slot -1. That stays correct because the index is filled in
  // the constructor and not changed afterwards.
  const int slot = FFields.value(name, -1);
  // With all four entries taken, two other bits of the hash pick the one to replace, so no usage
  // record is needed.
  TNameCacheEntry& entry = free ? *free : set[(hash >> 8) & (cWays - 1)];
  entry.Name = name;
  entry.Slot = slot;
  return slot;
}

int TDLDataSetData::Append(std::unique_ptr<TDLRecData> /*recData*/) { return -1; }

// The base holds no records, so the one passed in is freed on return.
void TDLDataSetData::Insert(int /*index*/, std::unique_ptr<TDLRecData> /*recData*/) {}

TFieldTypes TDLDataSetData::DefaultSupportedTypes() {
  return {ftString, ftInteger, ftBoolean, ftFloat,      ftCurrency, ftDate, ftTime,    ftDateTime,
          ftBlob,   ftMemo,    ftGraphic, ftWideString, ftLargeint, ftGuid, ftWideMemo};
}

TFieldType TDLDataSetData::DataTypeToSupportedDataType(TFieldType dataType) const {
  return DataTypeToSupportedDataType(dataType, SupportedTypes());
}

TFieldType TDLDataSetData::DataTypeToSupportedDataType(TFieldType dataType, const TFieldTypes& supported) {
  // A type the store holds is kept, so the cases below matter only for the rest. With the default
  // set ftInteger stays as it is, while ftSmallint and ftWord widen to ftLargeint.
  if (supported.contains(dataType))
    return dataType;
  switch (dataType) {
  case ftSmallint:
  case ftInteger:
  case ftWord:
  case ftAutoInc:
    return ftLargeint;
  case ftBCD:
  case ftFMTBcd:
    return ftFloat;
  case ftBytes:
  case ftVarBytes:
  case ftFmtMemo:
  case ftParadoxOle:
  case ftDBaseOle:
  case ftTypedBinary:
  case ftOraBlob:
  case ftVariant:
    return ftBlob;
  case ftOraClob:
    return ftMemo;
  case ftDataSet:
  case ftInterface:
  case ftIDispatch:
    return ftUnknown;
  default:
    return ftWideString;
  }
}

// --- TBlobCache ---

void TBlobCache::Add(TDLRecData* data) {
  if (!BlobCacheEnabled || !data)
    return;
  if (!data->FInBlobCache) {
    data->FInBlobCache = true;
    // Starts at zero so that the SizeChanged call below adds the record's whole droppable size to
    // the total.
    data->FCachedBlobSize = 0;
    data->FCachePrev = FLast;
    data->FCacheNext = nullptr;
    (FLast ? FLast->FCacheNext : FFirst) = data;
    FLast = data;
    ++FCount;
    // Lets DiscardOldBlobs run once for this newcomer. Adding an existing member again leaves it
    // clear, so no eviction follows and the member keeps its place in the age order.
    FModified = true;
    SizeChanged(data, data->DiscardableBlobSize());
  }
  DiscardOldBlobs();
}

void TBlobCache::Remove(TDLRecData* data) {
  if (!data || !data->FInBlobCache)
    return;
  // Subtracts the size last reported rather than measuring again, so the total stays exact even if
  // the slots have changed since.
  FTotal -= data->FCachedBlobSize;
  (data->FCachePrev ? data->FCachePrev->FCacheNext : FFirst) = data->FCacheNext;
  (data->FCacheNext ? data->FCacheNext->FCachePrev : FLast) = data->FCachePrev;
  data->FCachePrev = data->FCacheNext = nullptr;
  data->FInBlobCache = false;
  data->FCachedBlobSize = 0;
  --FCount;
}

void TBlobCache::SizeChanged(TDLRecData* data, qint64 newSize) {
  // Only the difference goes into the total: a member that shrinks from 10 bytes to 4 lowers it by
  // 6.
  FTotal += newSize - data->FCachedBlobSize;
  data->FCachedBlobSize = newSize;
}

void TBlobCache::DiscardOldBlobs() {
  if (!FModified)
    return;
  // Dropping the oldest members until the rest fits keeps exactly the newest members whose blobs sum
  // to at most the limit, without walking the whole list on every addition.
  TDLRecData* data = FFirst;
  // With three members of 100 MiB each, the total of 300 exceeds 256, so the oldest is emptied and
  // the loop stops at 200. The newcomer itself can be emptied if it is too large alone.
  while (data && FTotal > BlobCacheLimit) {
    // Read before Remove, which clears the record's links.
    TDLRecData* next = data->FCacheNext;
    data->DiscardDiscardableBlobs();
    // Members still holding modified or edited blobs stay listed, so their bytes count again once
    // they become droppable.
    if (data->TotalBlobSize() == 0)
      Remove(data);
    data = next;
  }
  FModified = false;
}

TBlobCache& BlobCache() {
  static TBlobCache cache;
  return cache;
}
