#pragma once
// The record store that keeps every record of its data set in one owning list, in record order, and
// sorts by one field. Subclasses supply the record class and the bookmarks.

#include "Data.DataSetData.h"

#include <functional>
#include <utility>

class TDLListData : public TDLDataSetData {
public:
  explicit TDLListData(const TFieldDefs& fields, TDLDataSet* dataSet = nullptr);
  ~TDLListData() override;

  TDLRecData* GetItems(int index) override;
  // Asserts that Value is given; the record that was there is freed.
  void SetItems(int index, std::unique_ptr<TDLRecData> value) override;
  int GetCount() override { return int(FList.size()); }
  void Clear() override;
  void Delete(int index) override;
  // Answers the record's 1-based position.
  int Append(std::unique_ptr<TDLRecData> recData) override;
  void Insert(int index, std::unique_ptr<TDLRecData> recData) override;
  bool Sortable() override { return false; }

  // Sorts by Field (records without a value first, reversed when descending) and remembers the field
  // and direction; nothing happens without a field. Records that compare equal keep their order.
  virtual void Sort(const TFieldDef* field, bool ascending);
  const TFieldDef* SortField() const { return FSortField; }
  bool Ascending() const { return FAscending; }

protected:
  // Hands the held records over and holds none.
  std::vector<std::unique_ptr<TDLRecData>> TakeRecords() { return std::exchange(FList, {}); }
  // Holds Records, in their order, in place of the records held (which are freed).
  void PutRecords(std::vector<std::unique_ptr<TDLRecData>> records) { FList = std::move(records); }
  // Puts the records in the order Less gives; records that compare equal keep their order.
  void StableSortRecords(const std::function<bool(const TDLRecData*, const TDLRecData*)>& less);

private:
  void CheckIndex(int index, int count) const;

  std::vector<std::unique_ptr<TDLRecData>> FList;
  const TFieldDef* FSortField = nullptr; // not owned
  bool FAscending = true;
};
