#pragma once
// The storage side of the data sets: a record store (TDLDataSetData) holds records (TDLRecData), each
// a flag byte and a byte array per field; every record owns a bookmark holder (TBookmarkData). The
// process-wide blob cache bounds the memory that loaded blob values take.
//
// The data-set layer describes its fields to a store with TFieldDef (name, type, size, required); the
// per-field operations of a record take the field description and find the field's slot by name.

#include "DB.h"
#include "FieldDef.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <typeinfo>
#include <vector>

class QIODevice;
class TDLDataSet; // the data set over a store; a store only keeps the pointer
class TDLDataSetData;
class TDLRecData;
class TBlobCache;

using TFieldTypes = QSet<TFieldType>;

// The hidden read-only 64-bit field that carries the record number, labelled "RecNo".
inline const QString RecNoFieldName = QStringLiteral("{57B7525E-9944-428E-A7B5-2C932F2035E7}");

enum TBookmarkFlag { bfCurrent, bfBOF, bfEOF, bfInserted };

// Flag bits of a field in a record.
enum : quint8 { rfHasData = 1, rfFullData = 2, rfModified = 4 };

// Guards records against use while they are being torn down (a destructor of a subclass or the blob
// cache calling back into a dying record). Checking memory that was already freed is not possible in
// C++ and is not attempted.
class TDLValidObject {
public:
  TDLValidObject() = default;
  TDLValidObject(const TDLValidObject&) = delete;
  TDLValidObject& operator=(const TDLValidObject&) = delete;
  virtual ~TDLValidObject() { FLive = false; }
  // Raises "Error 223. Accessing destroyed object." once destruction has begun.
  void CheckValid() const;

protected:
  void MarkDestroyed() { FLive = false; }

private:
  bool FLive = true;
};

// Knows the bookmark of one record. What a bookmark holds is the store's choice.
class TBookmarkData {
public:
  explicit TBookmarkData(TDLRecData* recData) : FRecData(recData) {}
  virtual ~TBookmarkData() = default;
  // Stores that take the bookmark from the stored record at position CurRec override it.
  virtual void UpdateBookmark(int curRec);
  virtual const void* GetBookmarkPtr() = 0;
  virtual void GetBookmarkData(void* data) = 0;
  virtual void SetBookmarkData(const void* data) = 0;
  virtual QByteArray GetBookmark() = 0;
  virtual void SetBookmark(const QByteArray& value) = 0;
  virtual int GetBookmarkSize() = 0;

  const void* BookmarkPtr() { return GetBookmarkPtr(); }
  TDLRecData* RecData() const { return FRecData; }

private:
  TDLRecData* FRecData; // not owned
};

// Class references: factories that make a bookmark holder for a record, and a record for a store.
using TBookmarkDataClass = std::unique_ptr<TBookmarkData> (*)(TDLRecData* recData);
using TDLRecDataClass = std::unique_ptr<TDLRecData> (*)(TDLDataSetData* dataSetData,
                                                        TBookmarkDataClass bookmarkDataClass);
template <class T> std::unique_ptr<TBookmarkData> CreateBookmarkDataOf(TDLRecData* recData) {
  return std::make_unique<T>(recData);
}
template <class T>
std::unique_ptr<TDLRecData> CreateRecDataOf(TDLDataSetData* dataSetData, TBookmarkDataClass bookmarkDataClass) {
  return std::make_unique<T>(dataSetData, bookmarkDataClass);
}

// One row: a flag byte and the value bytes per field of the data set, calculated fields included.
// Byte arrays are shared, never changed in place: Assign, CopyField and GetRawData hand on the same
// array.
//
// Field buffers of GetField / SetField, by field type:
//   ftString, ftMemo, ftWideString, ftWideMemo  zero-terminated UTF-16 (char16_t); GetField needs room
//                                               for (stored bytes div 2) + 1 units
//   ftInteger  qint32            ftLargeint  qint64          ftBoolean  one byte
//   ftFloat    double            ftDate, ftTime, ftDateTime  double (days since 1899-12-30)
//   ftCurrency qint64, the amount times 10,000 (stored and compared in that one form)
//   ftGuid     QUuid
// Text of every string type is stored as UTF-16, so GetAsString and the field classes read what
// SetField wrote. Blobs go through GetBlobData / SetBlobData only.
class TDLRecData : public TDLValidObject {
public:
  // Asserts that both are given. A subclass's own Init must be run by its own constructor.
  TDLRecData(TDLDataSetData* dataSetData, TBookmarkDataClass bookmarkDataClass);
  ~TDLRecData() override;

  virtual void SetIndex(qint64 value);
  virtual void CopyField(const TDLRecData& source, const TFieldDef& destField, const TFieldDef& sourceField);
  virtual QByteArray GetNativeData(const TFieldDef& field);
  virtual void SetNativeData(const TFieldDef& field, const QByteArray& bytes);
  virtual void Init();
  virtual void Assign(const TDLRecData& source);
  virtual void CopyFrom(const TDLRecData* source);
  virtual bool GetField(const TFieldDef& field, void* buffer);
  virtual void SetField(const TFieldDef& field, const void* buffer);
  virtual QByteArray GetBlobData(const TFieldDef& field);
  virtual void SetBlobData(const TFieldDef& field, const QByteArray& bytes);
  virtual void UpdateBookmark(int curRec);

  bool GetHasData(const TFieldDef& field) const;
  void SetHasData(const TFieldDef& field, bool value);
  bool GetFullData(const TFieldDef& field) const;
  void SetFullData(const TFieldDef& field, bool value);
  bool GetModified(const TFieldDef& field) const;
  void SetModified(const TFieldDef& field, bool value);
  void ClearModifiedFlag();
  QByteArray GetRawData(const TFieldDef& field) const;
  void SetRawData(const TFieldDef& field, const QByteArray& bytes);
  void SetData(const TFieldDef& field, const void* buffer, int size);
  // For loaders that fill whole windows: the slot's bytes and flags in one step, without a look-up by
  // name; a modified mark stays. The slot's own buffer is written over when nothing shares it. Slot is
  // a store index other than the record number's.
  void LoadSlot(int slot, const void* data, int size, quint8 flags);
  // Makes a record that left its store as good as a new one of the same store, keeping the buffers of
  // small values for the next values (a windowed store refills the same number of records again and
  // again).
  virtual void Reuse();
  QString GetAsString(const TFieldDef& field) const;
  void SetAsString(const TFieldDef& field, const QString& text);
  bool GetAsBoolean(const TFieldDef& field) const;
  void SetAsBoolean(const TFieldDef& field, bool value);
  // Empties the bytes and clears full data; has-data stays (the value exists but is not loaded).
  void DiscardData(const TFieldDef& field);
  qint64 TotalBlobSize() const;
  void DiscardBlobs();
  // Records without a value first; text by code point; the result is meaningful by its sign.
  int CompareTo(const TDLRecData* dest, const TFieldDef* field);
  qint64 GetIndex() const { return FIndex; }
  // Per field: the flag byte, a signed little-endian 32-bit length, the bytes. Read back only into a
  // record of the same fields; a cut-short stream raises EInOutError.
  void SaveToStream(QIODevice& stream) const;
  void LoadFromStream(QIODevice& stream);

  // A record being edited or inserted keeps its blobs whatever the blob cache's budget.
  bool Editing() const { return FEditing; }
  void SetEditing(bool value);

  TBookmarkFlag BookmarkFlag() const { return FBookmarkFlag; }
  void SetBookmarkFlag(TBookmarkFlag value) { FBookmarkFlag = value; }
  TDLDataSetData* DataSetData() const { return FDataSetData; }
  TBookmarkData* BookmarkData() const { return FBookmarkData.get(); }
  int FieldCount() const { return int(FSlots.size()); }

  // For several reads of one value: the field's slot, found once (FieldSlot's checks), and whether
  // the value there exists but is not held whole (GetHasData and not GetFullData).
  int SlotOf(const TFieldDef& field) const { return FieldSlot(field); }
  bool SlotLeftOut(int slot) const {
    return (IsRecNoSlot(slot) || (Flags(slot) & rfHasData)) && !(Flags(slot) & rfFullData);
  }

protected:
  // The field's slot; an unknown field raises EArgumentException "Range check error".
  int FieldSlot(const TFieldDef& field) const;
  bool IsRecNoSlot(int slot) const;
  quint8 Flags(int slot) const { return FSlots[slot].Flags; }
  void SetFlags(int slot, quint8 flags);
  const QByteArray& Bytes(int slot) const { return FSlots[slot].Bytes; }
  // Stores the bytes and sets full data; offers the record to the blob cache for a non-empty blob.
  void StoreBytes(int slot, const QByteArray& bytes);

private:
  friend class TBlobCache;
  friend class TDLBufferedData; // hands spare records from one store to the next
  struct TSlot {
    QByteArray Bytes;
    quint8 Flags = 0;
  };
  bool IsBlobSlot(int slot) const;
  // The blob bytes the cache may drop: none while editing, and never a modified value.
  qint64 DiscardableBlobSize() const;
  void DiscardDiscardableBlobs();
  void BlobStateChanged();

  TDLDataSetData* FDataSetData; // not owned
  TBookmarkFlag FBookmarkFlag = bfCurrent;
  std::vector<TSlot> FSlots;
  std::unique_ptr<TBookmarkData> FBookmarkData;
  qint64 FIndex = 0;
  bool FEditing = false;
  // Membership of the blob cache's list, oldest first.
  bool FInBlobCache = false;
  qint64 FCachedBlobSize = 0;
  TDLRecData* FCachePrev = nullptr;
  TDLRecData* FCacheNext = nullptr;
};

// The abstract record store. The data set makes its store when it opens and frees it when it closes.
class TDLDataSetData {
public:
  // Builds the name index from the fields in their order (names match exactly).
  explicit TDLDataSetData(const TFieldDefs& fields, TDLDataSet* dataSet = nullptr);
  virtual ~TDLDataSetData();
  TDLDataSetData(const TDLDataSetData&) = delete;
  TDLDataSetData& operator=(const TDLDataSetData&) = delete;

  virtual TDLRecData* GetItems(int index) = 0;
  virtual void SetItems(int index, std::unique_ptr<TDLRecData> value) = 0;
  virtual int GetCount() = 0;
  // Called before every record fetch of the data set; a store that loads rows on demand loads here.
  virtual void UpdateBufferCount() {}
  virtual void Clear() = 0;
  virtual std::unique_ptr<TDLRecData> CreateRecData(TDLRecDataClass recDataClass) = 0;
  // -1 when no record has that bookmark.
  virtual int GetBookmarkIndex(const QByteArray& bookmark) = 0;
  virtual void Delete(int index) = 0;
  // Adds a record at the end and answers its 1-based position; the base holds no records: it drops
  // the record and answers -1.
  virtual int Append(std::unique_ptr<TDLRecData> recData);
  virtual void Insert(int index, std::unique_ptr<TDLRecData> recData);
  virtual bool Sortable() = 0;
  virtual bool AllRecordsLoaded() = 0;
  virtual int GetBookmarkSize() = 0;
  virtual bool BookmarkValid(const QByteArray& bookmark) = 0;
  virtual int CompareBookmarks(const QByteArray& bookmark1, const QByteArray& bookmark2) = 0;
  // Called after every post and every delete, and after the records were put in another order.
  virtual void RecordUpdated() {}
  // Records the store no longer needs, bound to no store, for the data set's next store (a reopen);
  // the store is emptied. None from a store that keeps none.
  virtual std::vector<std::unique_ptr<TDLRecData>> TakeSpareRecords() { return {}; }
  // Takes over records TakeSpareRecords gave out of a store of the type Source; those that do not fit
  // this store are let go.
  virtual void AdoptSpareRecords(std::vector<std::unique_ptr<TDLRecData>>& /*records*/,
                                 const std::type_info& /*source*/) {}
  // The field types the store holds natively.
  virtual TFieldTypes SupportedTypes() const { return DefaultSupportedTypes(); }

  // A type this store holds, for any field type.
  TFieldType DataTypeToSupportedDataType(TFieldType dataType) const;
  // The base store's answers, for callers that have no store yet.
  static TFieldTypes DefaultSupportedTypes();
  static TFieldType DataTypeToSupportedDataType(TFieldType dataType, const TFieldTypes& supported);

  // The field's slot, -1 when its name is not in the index.
  int GetFieldIndex(const TFieldDef& field) const { return GetFieldIndex(field.Name); }
  int GetFieldIndex(const QString& name) const;
  const TFieldDefs& Fields() const { return FFieldDefs; }
  int RecNoFieldIndex() const { return FRecNoField; }
  TDLRecData* Items(int index) { return GetItems(index); }
  int Count() { return GetCount(); }
  TDLDataSet* DataSet() const { return FDataSet; }

private:
  // Field descriptions usually share their name's text with the store's, so a look-up first tries
  // the slot last found for that very text; the cache holds the text, which keeps it from being reused.
  struct TNameCacheEntry {
    QString Name;
    int Slot = -1;
  };
  static constexpr int cNameCacheBits = 6;
  static constexpr int cNameCacheSize = 1 << cNameCacheBits;

  TDLDataSet* FDataSet; // not owned
  QHash<QString, int> FFields;
  mutable TNameCacheEntry FNameCache[cNameCacheSize];
  TFieldDefs FFieldDefs;
  int FRecNoField = -1;
};

inline constexpr bool BlobCacheEnabled = true;
inline constexpr qint64 BlobCacheLimit = 268435456; // 256 MiB

// Keeps the memory of loaded blobs near BlobCacheLimit over all data sets: when a record joins and the
// blobs of the members exceed the limit, the oldest members lose their blobs (the data set loads them
// again on demand) until the rest fits. Modified values and records being edited are never dropped
// and do not count against the limit. Main thread only; records leave it when they die.
class TBlobCache {
public:
  void Add(TDLRecData* data);
  void Remove(TDLRecData* data);
  void DiscardOldBlobs();
  int Count() const { return FCount; }
  bool Contains(const TDLRecData* data) const { return data && data->FInBlobCache; }
  // Blob bytes of the members that the cache may drop.
  qint64 Size() const { return FTotal; }

private:
  friend class TDLRecData;
  void SizeChanged(TDLRecData* data, qint64 newSize);

  TDLRecData* FFirst = nullptr;
  TDLRecData* FLast = nullptr;
  int FCount = 0;
  qint64 FTotal = 0;
  bool FModified = false;
};

TBlobCache& BlobCache();
