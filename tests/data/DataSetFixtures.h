#pragma once
// Data sets over the list store for the data-set tests: records carry running-number bookmarks, as
// the memory store gives them; the store can re-sort itself after every post, as a sorted store does.

#include "Data.Conversions.h"
#include "DLDataSet.h"
#include "Data.Fields.h"
#include "Data.ListData.h"

#include <QBuffer>
#include <cstring>
#include <functional>

class TSerialBookmarkData : public TBookmarkData {
public:
  using TBookmarkData::TBookmarkData;
  void UpdateBookmark(int curRec) override {
    TDLDataSetData* store = RecData()->DataSetData();
    if (curRec >= 0 && curRec < store->Count())
      FNumber = static_cast<TSerialBookmarkData*>(store->Items(curRec)->BookmarkData())->FNumber;
  }
  const void* GetBookmarkPtr() override { return &FNumber; }
  void GetBookmarkData(void* data) override { std::memcpy(data, &FNumber, 4); }
  void SetBookmarkData(const void* data) override { std::memcpy(&FNumber, data, 4); }
  QByteArray GetBookmark() override { return IntToBytes(qint32(FNumber)); }
  void SetBookmark(const QByteArray& value) override { FNumber = quint32(BytesToInt32(value)); }
  int GetBookmarkSize() override { return 4; }
  quint32 FNumber = 0;
};

class TTestListData : public TDLListData {
public:
  using TDLListData::TDLListData;
  std::unique_ptr<TDLRecData> CreateRecData(TDLRecDataClass recDataClass) override {
    std::unique_ptr<TDLRecData> rec = recDataClass(this, &CreateBookmarkDataOf<TSerialBookmarkData>);
    static_cast<TSerialBookmarkData*>(rec->BookmarkData())->FNumber = ++FLastBookmark;
    return rec;
  }
  int GetBookmarkIndex(const QByteArray& bookmark) override {
    if (bookmark.size() != 4)
      return -1;
    const quint32 number = quint32(BytesToInt32(bookmark));
    for (int i = 0; i < GetCount(); ++i)
      if (static_cast<TSerialBookmarkData*>(GetItems(i)->BookmarkData())->FNumber == number)
        return i;
    return -1;
  }
  bool AllRecordsLoaded() override { return true; }
  int GetBookmarkSize() override { return 4; }
  bool BookmarkValid(const QByteArray& bookmark) override { return GetBookmarkIndex(bookmark) >= 0; }
  int CompareBookmarks(const QByteArray& a, const QByteArray& b) override {
    return CompareCardinal(quint32(BytesToInt32(a)), quint32(BytesToInt32(b)));
  }
  void RecordUpdated() override {
    if (!SortFieldName.isEmpty())
      Sort(&Fields().at(GetFieldIndex(SortFieldName)), true);
  }

  QString SortFieldName;

private:
  quint32 FLastBookmark = 0;
};

// Its rows outlive a close and re-open (as a filter change does), kept in their stream form.
class TTestDataSet : public TDLDataSet {
public:
  std::unique_ptr<TDLDataSetData> CreateDataSetData() override {
    auto store = std::make_unique<TTestListData>(StoreFieldDefs(), this);
    store->SortFieldName = SortFieldName;
    for (const QByteArray& row : FSavedRows) {
      std::unique_ptr<TDLRecData> rec = store->CreateRecData(RecDataClass());
      QBuffer buffer;
      buffer.setData(row);
      buffer.open(QIODevice::ReadOnly);
      rec->LoadFromStream(buffer);
      store->Append(std::move(rec));
    }
    FSavedRows.clear();
    return store;
  }
  void InternalClose() override {
    FSavedRows.clear();
    for (int i = 0; Recs() && i < Recs()->Count(); ++i) {
      QBuffer buffer;
      buffer.open(QIODevice::WriteOnly);
      Recs()->Items(i)->SaveToStream(buffer);
      FSavedRows.append(buffer.data());
    }
    TDLDataSet::InternalClose();
  }
  TTestListData* Store() const { return static_cast<TTestListData*>(Recs()); }
  // The store re-sorts by this field after every post.
  QString SortFieldName;

private:
  QList<QByteArray> FSavedRows;
};

// Appends and posts one record; each value goes to the field of the same position.
inline void AddRecord(TDataSet& ds, const QVariantList& values) {
  ds.Append();
  for (int i = 0; i < values.size(); ++i)
    ds.Fields(i)->SetValue(values.at(i));
  ds.Post();
}
