/*
 * Keeps the records in a vector of owning pointers whose order is the record order. Every access
 * by position is checked against the vector's own size first. Replacing, deleting or clearing
 * frees the record, so a raw pointer from GetItems must not be used after that; the two sorts only
 * move the owning pointers, and raw pointers stay good through them.
 */
#include "Data.ListData.h"

#include "SysUtils.h"

#include <algorithm>

TDLListData::TDLListData(const TFieldDefs& fields, TDLDataSet* dataSet) : TDLDataSetData(fields, dataSet) {}

TDLListData::~TDLListData() = default;

// Positions are those of the held list: a subclass may answer a Count of its own (the windowed stores).
void TDLListData::CheckIndex(int index, int count) const {
  if (index < 0 || index >= count)
    throw EArgumentException(QStringLiteral("List index out of bounds (%1)").arg(index));
}

TDLRecData* TDLListData::GetItems(int index) {
  CheckIndex(index, int(FList.size()));
  return FList[index].get();
}

void TDLListData::SetItems(int index, std::unique_ptr<TDLRecData> value) {
  Assert(value != nullptr);
  CheckIndex(index, int(FList.size()));
  FList[index] = std::move(value);
}

void TDLListData::Clear() { FList.clear(); }

void TDLListData::Delete(int index) {
  CheckIndex(index, int(FList.size()));
  FList.erase(FList.begin() + index);
}

int TDLListData::Append(std::unique_ptr<TDLRecData> recData) {
  Assert(recData != nullptr);
  FList.push_back(std::move(recData));
  return GetCount();
}

void TDLListData::Insert(int index, std::unique_ptr<TDLRecData> recData) {
  Assert(recData != nullptr);
  // One past the last position is allowed, so that inserting at the end works: with 3 records, 0
  // to 3 pass and 4 throws.
  CheckIndex(index, int(FList.size()) + 1);
  FList.insert(FList.begin() + index, std::move(recData));
}

void TDLListData::Sort(const TFieldDef* field, bool ascending) {
  if (!field)
    return;
  FSortField = field;
  FAscending = ascending;
  std::stable_sort(FList.begin(), FList.end(),
                   [field, ascending](const std::unique_ptr<TDLRecData>& a, const std::unique_ptr<TDLRecData>& b) {
                     const int r = a->CompareTo(b.get(), field);
                     // Both tests are strict, so equal records answer false in either direction
                     // and a descending sort does not reverse them.
                     return ascending ? r < 0 : r > 0;
                   });
}

void TDLListData::StableSortRecords(const std::function<bool(const TDLRecData*, const TDLRecData*)>& less) {
  std::stable_sort(FList.begin(), FList.end(),
                   [&less](const std::unique_ptr<TDLRecData>& a, const std::unique_ptr<TDLRecData>& b) {
                     return less(a.get(), b.get());
                   });
}
