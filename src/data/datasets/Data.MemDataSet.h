#pragma once
// TDLMemDataSet: a data set whose rows live only in memory. The caller declares fields (or field
// definitions), opens it and edits rows with the ordinary data-set operations. Its store gives every
// record a serial number when it makes it; the number is the record's bookmark (4 bytes, machine
// order), so bookmarks name records, not positions, and survive sorting and filtering.

#include "DLDataSet.h"
#include "Data.ListData.h"

#include <QHash>
#include <deque>
#include <vector>

class TMemBookmarkData : public TBookmarkData {
public:
  using TBookmarkData::TBookmarkData;
  // Takes the number of the stored record at CurRec.
  void UpdateBookmark(int curRec) override;
  const void* GetBookmarkPtr() override { return &FBookmarkData; }
  void GetBookmarkData(void* data) override;
  void SetBookmarkData(const void* data) override;
  QByteArray GetBookmark() override;
  // The bookmark must be exactly 4 bytes long (EAssertionFailed otherwise).
  void SetBookmark(const QByteArray& value) override;
  int GetBookmarkSize() override { return 4; }

  quint32 Number() const { return FBookmarkData; }

private:
  friend class TDLMemDataSetData;
  quint32 FBookmarkData = 0;
  // Where the record stood when the store last numbered its positions.
  int FPositionHint = -1;
};

// Finding a record by bookmark goes through a map from serial number to record; the record's
// position comes from a hint that the store keeps while the list changes only at its ends, and is
// renumbered once after other changes. The records lie in a double-ended queue rather than the list
// store's vector, so deleting rows from the front (a selection deleted in order) does not move every
// later record each time: selecting and deleting many rows stays linear.
class TDLMemDataSetData : public TDLListData {
public:
  explicit TDLMemDataSetData(const TFieldDefs& fields, TDLDataSet* dataSet = nullptr);

  std::unique_ptr<TDLRecData> CreateRecData(TDLRecDataClass recDataClass) override;
  int GetBookmarkIndex(const QByteArray& bookmark) override;
  bool AllRecordsLoaded() override { return true; }
  int GetBookmarkSize() override { return 4; }
  bool BookmarkValid(const QByteArray& bookmark) override;
  int CompareBookmarks(const QByteArray& bookmark1, const QByteArray& bookmark2) override;
  bool Sortable() override { return true; }

  TDLRecData* GetItems(int index) override;
  int GetCount() override { return int(FItems.size()); }
  void SetItems(int index, std::unique_ptr<TDLRecData> value) override;
  void Clear() override;
  void Delete(int index) override;
  int Append(std::unique_ptr<TDLRecData> recData) override;
  void Insert(int index, std::unique_ptr<TDLRecData> recData) override;
  void Sort(const TFieldDef* field, bool ascending) override;
  // Orders the records by the keys (field, ascending), equal ones in the order they were added; no
  // key: the order they were added.
  using TSortKeys = std::vector<std::pair<const TFieldDef*, bool>>;
  void SortBy(const TSortKeys& keys);

  quint32 LastBookmark() const { return FLastBookmark; }

private:
  static TMemBookmarkData* MemBookmark(TDLRecData* rec);
  void CheckIndex(int index, int count) const;
  void Track(TDLRecData* rec, int position);
  void Untrack(TDLRecData* rec);
  void Changed(int index, int shift);
  void Renumber();

  quint32 FLastBookmark = 0;
  std::deque<std::unique_ptr<TDLRecData>> FItems;
  QHash<quint32, TDLRecData*> FRecords; // the stored records by number, not owned
  // Positions from FDirtyFrom on may have moved by FShift since the last numbering; FShiftValid is
  // false once changes were not all before the records they moved.
  int FDirtyFrom = 0;
  int FShift = 0;
  bool FShiftValid = true;
};

// A change of the filter re-opens the data set; the memory data set keeps its store through that
// re-opening, since the store is the only place its rows live.
class TDLMemDataSet : public TDLDataSet {
public:
  void SetFilterText(const QString& value) override;
  void SetFiltered(bool value) override;

  // One field definition per field, in field order (existing definitions stay; does not open).
  void CreateDataSet();
  bool Sortable() override { return true; }
  std::unique_ptr<TDLDataSetData> CreateDataSetData() override;

  // Loaders' road for many new rows. While a row made by Append is being filled, PostAppended stores
  // it as Post would and readies the next one as Append would, without the per-row events, state
  // changes and re-reading that nothing observes while controls are disabled. It answers false, doing
  // nothing, when something would observe them (handlers, a filter, key fields, enabled controls, a
  // subclass) or the row is no appended one; the caller then posts as usual. After a true answer the
  // readied row must be ended with EndAppending, which cancels it and leaves the data set browsing
  // the last row, as the Post of that row would have left it.
  bool PostAppended();
  void EndAppending();

  // Orders the records by the fields (name, descending) and keeps that order: SortAgain puts records
  // added since into it. No field: the order the records were added. The cursor goes to the first.
  void SortRecords(const QList<QPair<QString, bool>>& fieldsDescending);
  void SortAgain();
  bool SortedByFields() const { return !FSortFields.isEmpty(); }
  // The records in the order they were added, the kept order staying for the next SortAgain.
  void OrderAsAdded();

protected:
  void InternalInitFieldDefs() override;
  void InternalClose() override;

private:
  void ApplySort(const QList<QPair<QString, bool>>& fieldsDescending);

  bool FReopening = false;
  std::unique_ptr<TDLDataSetData> FKeptStore;
  QList<QPair<QString, bool>> FSortFields;
};
