/*
 * Holds rows in memory and finds each one again by a serial number. The store maps the number to
 * the record while it holds it, and works out the position from a hint plus a running shift,
 * renumbering all hints when that fails. The data set on top sorts through the store, carries it
 * across the close and re-open of a filter change, and has a short road for adding many rows.
 * Whatever changes the list must keep map, hints and shift in step.
 */
#include "Data.MemDataSet.h"

#include "Data.Conversions.h"
#include "SQLite3.DataTypes.Storage.h"
#include "SysUtils.h"
#include "System.ScopeGuard.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

// --- TMemBookmarkData ---

void TMemBookmarkData::UpdateBookmark(int curRec) {
  TDLDataSetData* store = RecData()->DataSetData();
  // A position outside the store leaves the number untouched. Only the number is taken over below,
  // not the position hint, which describes the stored record.
  if (curRec < 0 || curRec >= store->Count())
    return;
  TDLRecData* stored = store->Items(curRec);
  if (stored != RecData())
    FBookmarkData = static_cast<TMemBookmarkData*>(stored->BookmarkData())->FBookmarkData;
}

void TMemBookmarkData::GetBookmarkData(void* data) { std::memcpy(data, &FBookmarkData, sizeof(FBookmarkData)); }

void TMemBookmarkData::SetBookmarkData(const void* data) { std::memcpy(&FBookmarkData, data, sizeof(FBookmarkData)); }

QByteArray TMemBookmarkData::GetBookmark() {
  return QByteArray(reinterpret_cast<const char*>(&FBookmarkData), sizeof(FBookmarkData));
}

void TMemBookmarkData::SetBookmark(const QByteArray& value) {
  Assert(value.size() == int(sizeof(FBookmarkData)), QStringLiteral("Invalid bookmark size"));
  std::memcpy(&FBookmarkData, value.constData(), sizeof(FBookmarkData));
}

// --- TDLMemDataSetData ---

namespace {
bool BookmarkNumber(const QByteArray& bookmark, quint32& number) {
  if (bookmark.size() != 4)
    return false;
  std::memcpy(&number, bookmark.constData(), 4);
  return true;
}
} // namespace

TDLMemDataSetData::TDLMemDataSetData(const TFieldDefs& fields, TDLDataSet* dataSet) : TDLListData(fields, dataSet) {}

TMemBookmarkData* TDLMemDataSetData::MemBookmark(TDLRecData* rec) {
  return static_cast<TMemBookmarkData*>(rec->BookmarkData());
}

std::unique_ptr<TDLRecData> TDLMemDataSetData::CreateRecData(TDLRecDataClass recDataClass) {
  // Stops before the counter wraps, since a number given twice would let one bookmark name two
  // records. Numbers start at 1 and are spent even if the record is never stored.
  if (FLastBookmark == 0xFFFFFFFFu)
    throw EIntOverflow();
  std::unique_ptr<TDLRecData> rec = recDataClass(this, &CreateBookmarkDataOf<TMemBookmarkData>);
  MemBookmark(rec.get())->FBookmarkData = ++FLastBookmark;
  return rec;
}

// FShift must already include the change that placed the record, as in Insert. With FShift at -1,
// a record at position 4 gets hint 5, and 5 - 1 gives 4 again.
void TDLMemDataSetData::Track(TDLRecData* rec, int position) {
  TMemBookmarkData* bookmark = MemBookmark(rec);
  FRecords.insert(bookmark->FBookmarkData, rec);
  // Stored so that the shifted reading gives the position now.
  bookmark->FPositionHint = position - FShift;
}

void TDLMemDataSetData::Untrack(TDLRecData* rec) {
  auto it = FRecords.find(MemBookmark(rec)->FBookmarkData);
  if (it != FRecords.end() && it.value() == rec)
    FRecords.erase(it);
}

void TDLMemDataSetData::Renumber() {
  const int count = GetCount();
  for (int i = 0; i < count; ++i)
    MemBookmark(GetItems(i))->FPositionHint = i;
  FShift = 0;
}

int TDLMemDataSetData::GetBookmarkIndex(const QByteArray& bookmark) {
  quint32 number = 0;
  if (!BookmarkNumber(bookmark, number))
    return -1;
  TDLRecData* rec = FRecords.value(number, nullptr);
  if (!rec)
    return -1;
  const int count = GetCount();
  const int hint = MemBookmark(rec)->FPositionHint;
  // A hint is a guess, so a candidate counts only if the record standing there is the one sought.
  // The plain hint fits records ahead of a change, the shifted one those behind it: deleting
  // position 2 of 5 freshly numbered records makes FShift -1, so hint 1 is still right and hint 4
  // is found at 3.
  for (int candidate : {hint, hint + FShift})
    if (candidate >= 0 && candidate < count && GetItems(candidate) == rec)
      return candidate;
  // Both guesses failed, as can happen after changes in mixed places; one pass over the list makes
  // every hint exact again.
  Renumber();
  const int position = MemBookmark(rec)->FPositionHint;
  return position >= 0 && position < count && GetItems(position) == rec ? position : -1;
}

bool TDLMemDataSetData::BookmarkValid(const QByteArray& bookmark) {
  return bookmark.size() == 4 && GetBookmarkIndex(bookmark) >= 0;
}

int TDLMemDataSetData::CompareBookmarks(const QByteArray& bookmark1, const QByteArray& bookmark2) {
  if (bookmark1 == bookmark2 && bookmark1.isEmpty() == bookmark2.isEmpty())
    return 0;
  if (bookmark1.isEmpty())
    return -1;
  if (bookmark2.isEmpty())
    return 1;
  // Zeroed first, so that a bookmark shorter than four bytes leaves the remaining bytes zero.
  quint32 a = 0, b = 0;
  std::memcpy(&a, bookmark1.constData(), std::min<qsizetype>(4, bookmark1.size()));
  std::memcpy(&b, bookmark2.constData(), std::min<qsizetype>(4, bookmark2.size()));
  return CompareCardinal(a, b);
}

void TDLMemDataSetData::CheckIndex(int index, int count) const {
  if (index < 0 || index >= count)
    throw EArgumentException(QStringLiteral("List index out of bounds (%1)").arg(index));
}

TDLRecData* TDLMemDataSetData::GetItems(int index) {
  CheckIndex(index, GetCount());
  return FItems[index].get();
}

void TDLMemDataSetData::SetItems(int index, std::unique_ptr<TDLRecData> value) {
  Assert(value != nullptr);
  CheckIndex(index, GetCount());
  TDLRecData* rec = value.get();
  // Must come before the assignment, which frees the old record: Untrack reads the number from it.
  Untrack(FItems[index].get());
  FItems[index] = std::move(value);
  Track(rec, index);
}

// FLastBookmark is kept, so a bookmark taken before the clearing does not match a record created
// later.
void TDLMemDataSetData::Clear() {
  FItems.clear();
  FRecords.clear();
  FShift = 0;
}

void TDLMemDataSetData::Delete(int index) {
  CheckIndex(index, GetCount());
  Untrack(FItems[index].get());
  FItems.erase(FItems.begin() + index);
  // The count is already the reduced one. Removing the last record moves no other, so the shift
  // changes only when records stood behind the deleted one.
  if (index < GetCount())
    --FShift;
}

int TDLMemDataSetData::Append(std::unique_ptr<TDLRecData> recData) {
  Assert(recData != nullptr);
  TDLRecData* rec = recData.get();
  FItems.push_back(std::move(recData));
  Track(rec, GetCount() - 1);
  return GetCount();
}

void TDLMemDataSetData::Insert(int index, std::unique_ptr<TDLRecData> recData) {
  Assert(recData != nullptr);
  CheckIndex(index, GetCount() + 1);
  TDLRecData* rec = recData.get();
  const bool atEnd = index == GetCount();
  FItems.insert(FItems.begin() + index, std::move(recData));
  if (!atEnd)
    ++FShift;
  Track(rec, index);
}

void TDLMemDataSetData::Sort(const TFieldDef* field, bool ascending) {
  if (!field)
    return;
  // The base remembers the field and direction; its own list is empty.
  TDLListData::Sort(field, ascending);
  std::stable_sort(FItems.begin(), FItems.end(),
                   [field, ascending](const std::unique_ptr<TDLRecData>& a, const std::unique_ptr<TDLRecData>& b) {
                     const int r = a->CompareTo(b.get(), field);
                     return ascending ? r < 0 : r > 0;
                   });
  Renumber();
}

void TDLMemDataSetData::SortBy(const TSortKeys& keys) {
  // The sort need not be stable, because the serial number decides between records that are equal
  // in all keys. With no keys it decides alone, which gives the order of creation.
  std::sort(FItems.begin(), FItems.end(),
            [&keys](const std::unique_ptr<TDLRecData>& a, const std::unique_ptr<TDLRecData>& b) {
              for (const auto& [field, ascending] : keys)
                if (const int r = a->CompareTo(b.get(), field); r != 0)
                  return ascending ? r < 0 : r > 0;
              return MemBookmark(a.get())->Number() < MemBookmark(b.get())->Number();
            });
  Renumber();
}

// --- TDLMemDataSet ---

void TDLMemDataSet::SortRecords(const QList<QPair<QString, bool>>& fieldsDescending) {
  FSortFields = fieldsDescending;
  ApplySort(FSortFields);
}

void TDLMemDataSet::SortAgain() {
  if (!FSortFields.isEmpty())
    ApplySort(FSortFields);
}

void TDLMemDataSet::OrderAsAdded() {
  if (!FSortFields.isEmpty())
    ApplySort({});
}

void TDLMemDataSet::ApplySort(const QList<QPair<QString, bool>>& fieldsDescending) {
  if (!Active())
    return;
  CheckBrowseMode();
  TDLMemDataSetData::TSortKeys keys;
  for (const auto& [name, descending] : fieldsDescending)
    keys.emplace_back(&FieldByName(name)->Def(), !descending);
  DisableControls();
  auto enable = ScopeExit([this] { EnableControls(); });
  static_cast<TDLMemDataSetData*>(Recs())->SortBy(keys);
  First();
}

void TDLMemDataSet::CreateDataSet() {
  for (int i = 0; i < FieldCount(); ++i) {
    const TField* field = Fields(i);
    FieldDefs().append(TFieldDef{field->FieldName(), field->DataType(), field->Size(), field->Required()});
  }
}

void TDLMemDataSet::InternalInitFieldDefs() {
  // CreateDataSet appends without looking at what is there, so running it over existing
  // definitions would add the fields a second time.
  if (FieldDefs().isEmpty())
    CreateDataSet();
}

void TDLMemDataSet::SetFilterText(const QString& value) {
  // If the base call closes and re-opens the data set, InternalClose moves the store to FKeptStore
  // and CreateDataSetData hands it back. The flag must therefore be set before the call. The guard
  // clears it even when the call throws, and frees a store that was not taken back by then.
  FReopening = true;
  auto reset = ScopeExit([this] {
    FReopening = false;
    FKeptStore.reset();
  });
  TDLDataSet::SetFilterText(value);
}

void TDLMemDataSet::SetFiltered(bool value) {
  FReopening = true;
  auto reset = ScopeExit([this] {
    FReopening = false;
    FKeptStore.reset();
  });
  TDLDataSet::SetFiltered(value);
}

void TDLMemDataSet::InternalClose() {
  // Must come before the base close, which then finds FRecs empty. On an ordinary close the store
  // stays in FRecs.
  if (FReopening)
    FKeptStore = std::move(FRecs);
  TDLDataSet::InternalClose();
}

std::unique_ptr<TDLDataSetData> TDLMemDataSet::CreateDataSetData() {
  // Handing the store over empties FKeptStore, so the next ordinary open makes a fresh one.
  if (FKeptStore)
    return std::move(FKeptStore);
  return std::make_unique<TDLMemDataSetData>(StoreFieldDefs(), this);
}

bool TDLMemDataSet::PostAppended() {
  TDLRecData* active = ActiveBuffer();
  // The exact type is asked for because a subclass may override steps that this road skips.
  const bool unobserved = typeid(*this) == typeid(TDLMemDataSet) && ControlsDisabled() && KeyFieldNames().isEmpty() &&
                          !FilterActive() && !BeforeInsert && !AfterInsert && !BeforePost && !AfterPost &&
                          !BeforeScroll && !AfterScroll && !BeforeCancel && !AfterCancel && !OnNewRecord &&
                          !OnCalcFields;
  if (!unobserved || State() != dsInsert || !active || active->BookmarkFlag() != bfEOF || !FRecs)
    return false;
  // What Post's InternalPost does for an appended row.
  std::unique_ptr<TDLRecData> rec = NewRecData();
  // A copy is stored, since the active buffer itself is used again for the next row.
  rec->Assign(*active);
  FRecs->Append(std::move(rec));
  FCurRec = GetUnfilteredCount() - 1;
  FRecs->RecordUpdated();
  // What Append does to the buffer for the next row.
  InternalInitRecord(active);
  // Marks the buffer as an appended row again, which the next PostAppended requires.
  SetBookmarkFlag(active, bfEOF);
  return true;
}

void TDLMemDataSet::EndAppending() {
  Cancel();
  // An empty store has no last row to go to, so the cursor is then left as Cancel put it.
  if (State() == dsBrowse && GetUnfilteredCount() > 0) {
    FCurRec = GetUnfilteredCount() - 1;
    Resync();
  }
}
