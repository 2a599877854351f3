#pragma once
// Windowed record stores for results far larger than what should be held in memory. A store holds the
// records of one window of consecutive positions (from Offset, about Limit of them) and asks its
// owner to load another window whenever a record outside it is requested; the owner runs its
// statement with that offset and limit and appends the rows. Positions are absolute (0-based in the
// whole result) everywhere in the interface; the window is internal.
//
// TDLBufferedReadOnlyData serves read-only results with the record number as bookmark;
// TDLBufferedEditableData serves editable ones with a bookmark that also carries the record's key
// values, so that a record is found again after edits have moved it.

#include "Data.ListData.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <typeinfo>
#include <utility>
#include <vector>

// The Limit of every new buffered store.
inline constexpr int DefaultBufferLimit = 512;

class TDLBufferedData;

// Asks the owner to load the window: append the records from position Offset on, at most Limit.
using TLoadRecordsEvent = std::function<void(TDLBufferedData* sender, qint64 offset, qint64 limit)>;

// What a buffered store asks of the data set that owns and fills it.
class IBufferedDataOwner {
public:
  virtual ~IBufferedDataOwner() = default;
  // The number of records of the whole result as far as the owner knows it (for a result not read to
  // its end an estimate above the rows seen). Answered without asking the store.
  virtual int UnfilteredCount() = 0;
  // The number of records the owner shows.
  virtual int RecordCount() = 0;
  // The number of record buffers the owner keeps at once.
  virtual int RecordBufferCount() = 0;
  // The ';'-separated key fields of the records (editable stores).
  virtual QString KeyFieldNames() = 0;
  // The owner is filling the store now, or is painting: a record asked for meanwhile is answered from
  // what is held, never by loading another window into it.
  virtual bool LoadingRecords() { return false; }
  // UnfilteredCount is the result's length, not an estimate: no window need reach past it.
  virtual bool CountKnown() { return false; }
};

class TDLBufferedData : public TDLListData {
public:
  TDLBufferedData(const TFieldDefs& fields, IBufferedDataOwner* owner, TDLDataSet* dataSet = nullptr);

  // Null when the result has no record at Index.
  TDLRecData* GetItems(int index) override;
  void SetItems(int index, std::unique_ptr<TDLRecData> value) override;
  // The owner's UnfilteredCount, not the number held.
  int GetCount() override;
  // Limit grows to twice the owner's record buffers when that is more (no reload).
  void UpdateBufferCount() override;
  void Delete(int index) override;
  // Answers the record's 1-based number, which the record and its bookmark take.
  int Append(std::unique_ptr<TDLRecData> recData) override;
  void Insert(int index, std::unique_ptr<TDLRecData> recData) override;
  // The held records are kept as spares for the next window.
  void Clear() override;
  std::vector<std::unique_ptr<TDLRecData>> TakeSpareRecords() override;
  // Records of a store of the same type with as many fields, of one class, up to twice Limit.
  void AdoptSpareRecords(std::vector<std::unique_ptr<TDLRecData>>& records, const std::type_info& source) override;
  // Both true only when every record of the result is held.
  bool Sortable() override;
  bool AllRecordsLoaded() override;
  TFieldTypes SupportedTypes() const override;
  // The field types a buffered store holds as they are (SupportedTypes of every buffered store).
  static TFieldTypes NativeTypes();
  // An assertion failure unless every record is held.
  void Sort(const TFieldDef* field, bool ascending) override;
  // One key of SortHeld: the field and whether it ascends.
  using TSortKey = std::pair<const TFieldDef*, bool>;
  // Puts the records held in the order of Keys, the first deciding first (ties keep their order);
  // with no keys, in the order Rank gives (a record it does not know goes last). The records are
  // numbered by their new places.
  void SortHeld(const std::vector<TSortKey>& keys, const std::function<int(const TDLRecData*)>& rank);

  // The records held and where they stand, taken out of the store by TakeHeld: work that may be
  // stopped before it read a replacement (a sort) puts them back with RestoreHeld, so that a stop
  // leaves the rows as they were.
  struct THeldWindow {
    int Offset = 0;
    int BackSteps = 0;
    qint64 LastRecNo = 0;
    std::vector<std::unique_ptr<TDLRecData>> Records;
  };
  // Holds nothing afterwards; the records keep their numbers and bookmarks.
  THeldWindow TakeHeld();
  // Holds Window's records at their places again, in place of what is held now.
  void RestoreHeld(THeldWindow window);

  int Offset() const { return FOffset; }
  // A negative value raises "Invalid offset"; a different value empties the held records.
  void SetOffset(int value);
  int Limit() const { return FLimit; }
  // A different value empties the held records.
  void SetLimit(int value);
  bool SmartBuffering() const { return FSmartBuffering; }
  void SetSmartBuffering(bool value) { FSmartBuffering = value; }
  // The highest 1-based record number ever held.
  qint64 LastRecNo() const { return FLastRecNo; }
  const TLoadRecordsEvent& OnLoadRecords() const { return FOnLoadRecords; }
  void SetOnLoadRecords(TLoadRecordsEvent value) { FOnLoadRecords = std::move(value); }
  // The number of records held now.
  int HeldCount() { return TDLListData::GetCount(); }
  // Offset <= Index < Offset + held: the record is held now, read without loading a window.
  bool IsHeld(int index) { return index >= FOffset && index - FOffset < HeldCount(); }
  IBufferedDataOwner* Owner() const { return FOwner; }

protected:
  // Loads the window that holds Index when it is not held; false when the result has no such record.
  bool EnsureHeld(int index);
  // The held record at absolute position Index, without loading; null when it is not held.
  TDLRecData* HeldItem(int index) { return IsHeld(index) ? TDLListData::GetItems(index - FOffset) : nullptr; }
  // A record made by RecDataClass: a spare one made as good as new when there is one, else a new one
  // with bookmarks of BookmarkDataClass. Windows are refilled again and again while a user scrolls;
  // reusing their records saves most of the allocations per row.
  std::unique_ptr<TDLRecData> NewRecData(TDLRecDataClass recDataClass, TBookmarkDataClass bookmarkDataClass);

private:
  // Beyond twice Limit the held records are dropped; the window moves on past them.
  void DropHeldWhenFull();
  void Renumber();
  void EmptyHeld();

  int FOffset = 0;
  int FLimit = DefaultBufferLimit;
  bool FSmartBuffering = false;
  int FBackSteps = 0;
  qint64 FLastRecNo = 0;
  TLoadRecordsEvent FOnLoadRecords;
  IBufferedDataOwner* FOwner; // not owned
  // Records that left the window, all of the class FSpareClass made (FSpareType).
  std::vector<std::unique_ptr<TDLRecData>> FSpares;
  TDLRecDataClass FSpareClass = nullptr;
  const std::type_info* FSpareType = nullptr;
};

// The bookmark holders of the buffered stores. Copying a bookmark into a raw buffer is not supported
// (GetBookmark and GetBookmarkPtr are).
class TBufferedBookmarkData : public TBookmarkData {
public:
  using TBookmarkData::TBookmarkData;
  void GetBookmarkData(void* data) override;
};

// The record's 1-based number.
class TBufferedReadOnlyBookmarkData : public TBufferedBookmarkData {
public:
  using TBufferedBookmarkData::TBufferedBookmarkData;
  void UpdateBookmark(int curRec) override { FBookmarkData = quint32(curRec + 1); }
  const void* GetBookmarkPtr() override { return &FBookmarkData; }
  void SetBookmarkData(const void* data) override;
  QByteArray GetBookmark() override;
  // Asserts exactly 4 bytes.
  void SetBookmark(const QByteArray& value) override;
  int GetBookmarkSize() override { return 4; }

private:
  quint32 FBookmarkData = 1;
};

class TDLBufferedReadOnlyData : public TDLBufferedData {
public:
  using TDLBufferedData::TDLBufferedData;
  std::unique_ptr<TDLRecData> CreateRecData(TDLRecDataClass recDataClass) override;
  // Raises "Dataset is read-only".
  void Delete(int index) override;
  // The number minus 1; -1 for a bookmark of another length. The number 0 raises EIntOverflow.
  int GetBookmarkIndex(const QByteArray& bookmark) override;
  int GetBookmarkSize() override { return 4; }
  // Exactly 4 bytes holding a number from 1 to the owner's record count.
  bool BookmarkValid(const QByteArray& bookmark) override;
  // An empty bookmark sorts first; otherwise by number.
  int CompareBookmarks(const QByteArray& bookmark1, const QByteArray& bookmark2) override;
};

// The bytes of an editable bookmark, little-endian: signature 0x083DA4E6, the store's update count
// when it was made, the record's 1-based number, the key's length n, then the key. The key is the
// signature again, then per key field one byte 1, the 4-byte length and the stored bytes when the
// field has a value, or one byte 0 when it has none.
class TBookmarkRec {
public:
  static constexpr quint32 cSignature = 0x083DA4E6;

  static TBookmarkRec Encode(quint32 updateCount, quint32 recNo, const QByteArray& key);
  // Empty unless the bytes start with the signature and declare a key of at least one byte that they
  // hold.
  static TBookmarkRec GetFromPointer(const QByteArray& bookmark);
  // The same from memory the framework hands over; null gives an empty one.
  static TBookmarkRec GetFromPointer(const void* bookmark);

  bool IsValid() const { return FData.size() >= 16; }
  quint32 UpdateCount() const;
  quint32 RecNo() const;
  QByteArray Key() const;
  // The key without a copy, for comparing in place; valid while this bookmark lives.
  QByteArrayView KeyView() const { return IsValid() ? QByteArrayView(FData).sliced(16) : QByteArrayView(); }
  const QByteArray& Data() const { return FData; }
  // With the same update count by record number (-1, 0, 1); otherwise the keys byte by byte over the
  // shorter length (the difference of the first differing bytes, 0 when one is a prefix of the other).
  int CompareTo(const TBookmarkRec& dest) const;

private:
  QByteArray FData;
};

class TDLBufferedEditableData;

class TBufferedEditableBookmarkData : public TBufferedBookmarkData {
public:
  using TBufferedBookmarkData::TBufferedBookmarkData;
  void UpdateBookmark(int curRec) override { FRecNo = quint32(curRec + 1); }
  // Both refresh the bytes from the store's update count, the number and the record's current key.
  const void* GetBookmarkPtr() override;
  QByteArray GetBookmark() override;
  // Both take only the record number (0 for an invalid bookmark).
  void SetBookmarkData(const void* data) override;
  void SetBookmark(const QByteArray& value) override;
  int GetBookmarkSize() override { return int(GetBookmark().size()); }

  quint32 RecNo() const { return FRecNo; }
  // The key of the record's current field values.
  QByteArray GetKeyValue() const;

private:
  void Refresh();

  quint32 FRecNo = 0;
  QByteArray FBookmarkData;
};

class TDLBufferedEditableData : public TDLBufferedData {
public:
  using TDLBufferedData::TDLBufferedData;
  std::unique_ptr<TDLRecData> CreateRecData(TDLRecDataClass recDataClass) override;
  int GetBookmarkIndex(const QByteArray& bookmark) override;
  void RecordUpdated() override;
  int GetBookmarkSize() override { return 4; }
  bool BookmarkValid(const QByteArray& bookmark) override;
  int CompareBookmarks(const QByteArray& bookmark1, const QByteArray& bookmark2) override;

  // Changes with every post and delete and whenever the records are put in another order, and is
  // never the same in two stores: a bookmark made by another store (the one before a refresh) or
  // before a move of records is never taken at its record number.
  quint32 UpdateCount() const { return FUpdateCount; }
  // The key of a record of this store.
  QByteArray KeyOf(const TDLRecData& record);

private:
  bool KeyAt(int index, const QByteArray& key);

  quint32 FUpdateCount = NextUpdateCount();
  int FLastBookmarkIndex = -1;
  // KeyOf's names, split from FKeySource, and the field slot each was last found at.
  QString FKeySource;
  QStringList FKeyNames;
  std::vector<int> FKeySlots;

  static quint32 NextUpdateCount();
};
