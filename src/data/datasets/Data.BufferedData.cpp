/*
 * Keeps a window of a larger result in memory: FOffset is the absolute 0-based position of the
 * first held record, and callers pass absolute indexes that are turned into window positions here.
 * EnsureHeld moves the window when a record outside it is wanted and has FOnLoadRecords fill it,
 * which appends rows through Append. Records leaving the window go to a pool of spares that
 * NewRecData draws on, and the pool can pass to the next store. Read-only bookmarks are bare
 * record numbers; editable ones add an update count and a key, so that a record can be found again
 * after the numbers have changed.
 */
#include "Data.BufferedData.h"

#include "Data.Conversions.h"
#include "Data.QuoteTools.h"
#include "SQLite3.DataTypes.Storage.h"
#include "SysUtils.h"

#include <QStringList>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>

namespace {

// The byte order is fixed, so the offsets and values that UInt32At reads back do not depend on the
// machine.
void AppendUInt32(QByteArray& bytes, quint32 value) {
  char buffer[4];
  qToLittleEndian(value, buffer);
  bytes.append(buffer, 4);
}

// Gives 0 when fewer than four bytes remain at the offset, so a cut-off bookmark reads as record
// number 0 or key length 0, which the callers reject.
quint32 UInt32At(const QByteArray& bytes, qsizetype offset) {
  return bytes.size() >= offset + 4 ? qFromLittleEndian<quint32>(bytes.constData() + offset) : 0;
}

} // namespace

// --- TDLBufferedData ---

TDLBufferedData::TDLBufferedData(const TFieldDefs& fields, IBufferedDataOwner* owner, TDLDataSet* dataSet)
    : TDLListData(fields, dataSet), FOwner(owner) {
  Assert(owner != nullptr, QStringLiteral("A buffered store needs an owner"));
}

// Held records have no position of their own in the list, only FOffset plus their place, so a new
// offset makes the window meaningless and empties it.
void TDLBufferedData::SetOffset(int value) {
  if (value < 0)
    throw Exception(QStringLiteral("Invalid offset"));
  if (value != FOffset)
    EmptyHeld();
  FOffset = value;
}

void TDLBufferedData::Clear() { EmptyHeld(); }

// Moves the records out together with the figures that place them, for RestoreHeld to put back.
// The braces evaluate left to right, so the figures are read before the records go.
TDLBufferedData::THeldWindow TDLBufferedData::TakeHeld() {
  return THeldWindow{FOffset, FBackSteps, FLastRecNo, TakeRecords()};
}

void TDLBufferedData::RestoreHeld(THeldWindow window) {
  // The present records go to the spares while this window is being replaced; FOffset can then be
  // set directly, as nothing is held that it could misplace.
  EmptyHeld();
  FOffset = window.Offset;
  FBackSteps = window.BackSteps;
  FLastRecNo = window.LastRecNo;
  PutRecords(std::move(window.Records));
}

// Moves the window's records to the spares and leaves FOffset alone. The pool is capped at two
// windows (FLimit 50 keeps up to 100 records); what is not kept is destroyed with the local
// vector.
void TDLBufferedData::EmptyHeld() {
  std::vector<std::unique_ptr<TDLRecData>> records = TakeRecords();
  const std::size_t keep = std::size_t(std::max(FLimit, 1)) * 2;
  for (std::unique_ptr<TDLRecData>& record : records) {
    // Only records of exactly the pool's type and made for this store may be reused, since
    // NewRecData hands out a spare without looking at it again.
    if (FSpares.size() >= keep || !FSpareType || typeid(*record) != *FSpareType || record->DataSetData() != this)
      continue;
    record->Reuse();
    FSpares.push_back(std::move(record));
  }
}

// Empties the window into the pool and gives the pool away. The records are cut loose from this
// store, which may be gone before another adopts them, and the class and type are reset along with
// the pool they describe.
std::vector<std::unique_ptr<TDLRecData>> TDLBufferedData::TakeSpareRecords() {
  EmptyHeld();
  for (std::unique_ptr<TDLRecData>& record : FSpares)
    record->FDataSetData = nullptr;
  FSpareClass = nullptr;
  FSpareType = nullptr;
  return std::exchange(FSpares, {});
}

// Fills the pool of a store that has none yet. Adopted entries are left null in the caller's
// vector, and rejected ones stay there. The field count must match because a record's slots were
// laid out for the earlier store's fields.
void TDLBufferedData::AdoptSpareRecords(std::vector<std::unique_ptr<TDLRecData>>& records,
                                        const std::type_info& source) {
  // The store's type decides the records' bookmark holders; the fields, their slots.
  if (records.empty() || source != typeid(*this) || !FSpares.empty() || FSpareClass)
    return;
  const std::type_info& recordType = typeid(*records.front());
  const std::size_t keep = std::size_t(std::max(FLimit, 1)) * 2;
  for (std::unique_ptr<TDLRecData>& record : records) {
    if (FSpares.size() >= keep || typeid(*record) != recordType || record->FieldCount() != Fields().size())
      continue;
    record->FDataSetData = this;
    FSpares.push_back(std::move(record));
  }
  // FSpareClass stays null here: with FSpareType set, that marks the pool as adopted until the
  // first NewRecData confirms it.
  if (!FSpares.empty())
    FSpareType = &recordType;
}

// Hands out a spare when the class is the one the pool belongs to, otherwise makes a record. A
// spare keeps the bookmark holder it was created with, so one store must pass the same
// bookmarkDataClass each time.
std::unique_ptr<TDLRecData> TDLBufferedData::NewRecData(TDLRecDataClass recDataClass,
                                                        TBookmarkDataClass bookmarkDataClass) {
  if (recDataClass == FSpareClass && !FSpares.empty()) {
    std::unique_ptr<TDLRecData> record = std::move(FSpares.back());
    FSpares.pop_back();
    return record;
  }
  std::unique_ptr<TDLRecData> record = recDataClass(this, bookmarkDataClass);
  // The first call after an adoption always creates a record, because only a finished record shows
  // which type the class makes. If the types agree the pool survives and serves from the second
  // call on; if not, it is dropped.
  if (recDataClass != FSpareClass) {
    // Records taken over from the previous store serve when the class makes records of their type.
    const bool adopted = !FSpareClass && FSpareType && *FSpareType == typeid(*record);
    if (!adopted)
      FSpares.clear();
    FSpareClass = recDataClass;
    FSpareType = &typeid(*record);
  }
  return record;
}

void TDLBufferedData::SetLimit(int value) {
  if (value != FLimit)
    EmptyHeld();
  FLimit = value;
}

// Makes the record at an absolute index available and tells whether it is. While the owner is
// loading, no new window is started, as the load in progress would have its own window emptied
// under it.
bool TDLBufferedData::EnsureHeld(int index) {
  if (!IsHeld(index) && !(FOwner && FOwner->LoadingRecords())) {
    int start;
    if (FSmartBuffering) {
      // Reading forward the window starts at the record, reading backward it ends there, and a jump
      // puts the record in the middle.
      if (FOffset < index) {
        if (FBackSteps > 0)
          --FBackSteps;
      } else if (FBackSteps < 2) {
        ++FBackSteps;
      }
      // FBackSteps runs from 0 (forward) to 2 (backward). With FLimit 100 and records 400 to 499
      // held, asking for 500 at 0 steps starts at 500. Asking for 399 instead raises it to 1 and
      // starts at 349; asking then for 348 raises it to 2 and gives 248.
      start = index - (FLimit * FBackSteps) / 2;
    } else {
      start = index - FLimit / 2;
    }
    // Keeps the wanted record inside the window: in the backward case above 248 becomes 249, and
    // records 249 to 348 are loaded.
    start = std::max(start, index - FLimit + 1);
    // A window at the end of a result of known length ends with its last record: the last record
    // (Last) comes with the rows shown above it, and no second window is read to paint them.
    if (FOwner && FOwner->CountKnown())
      start = std::min(start, FOwner->UnfilteredCount() - FLimit);
    // A result shorter than FLimit gave a negative start just above. The upper bound that follows
    // keeps start + FLimit within int.
    start = std::max(start, 0);
    start = std::min(start, INT_MAX - FLimit);
    SetOffset(start);
    // One window, also while the owner has no rows yet (count 0): asking it for every row would read
    // the whole result before the first record shows, and the store would then drop all but the last
    // windows of it again. Also when the window starts where it did (a request beyond the end of the
    // result): the owner appends the whole window again.
    EmptyHeld();
    if (FOnLoadRecords)
      FOnLoadRecords(this, FOffset, FLimit);
  }
  // Remembers the furthest record end reached so far; it does not fall when the window moves back.
  // The sum is made in 64 bits because offset and count together may pass INT_MAX.
  if (HeldCount() > 0)
    FLastRecNo = std::max<qint64>(FLastRecNo, qint64(FOffset) + HeldCount());
  // Asked again, since the load may have brought fewer rows than requested, or none.
  return IsHeld(index);
}

// Returns null when the record cannot be brought into the window. The pointer belongs to the store
// and does not outlast a call that moves the window.
TDLRecData* TDLBufferedData::GetItems(int index) {
  if (!EnsureHeld(index))
    return nullptr;
  return TDLListData::GetItems(index - FOffset);
}

void TDLBufferedData::SetItems(int index, std::unique_ptr<TDLRecData> value) {
  if (!EnsureHeld(index))
    throw EArgumentException(QStringLiteral("List index out of bounds (%1)").arg(index));
  TDLListData::SetItems(index - FOffset, std::move(value));
}

// The size of the whole result as the owner knows it, not the number of records held.
int TDLBufferedData::GetCount() { return FOwner->UnfilteredCount(); }

// Only ever raises the limit, and without SetLimit, so that the records held stay where they are.
void TDLBufferedData::UpdateBufferCount() { FLimit = std::max(FLimit, 2 * FOwner->RecordBufferCount()); }

void TDLBufferedData::Delete(int index) {
  if (!EnsureHeld(index))
    throw EArgumentException(QStringLiteral("List index out of bounds (%1)").arg(index));
  TDLListData::Delete(index - FOffset);
  // The records behind the deleted one have moved up by one, so their numbers and bookmarks must
  // follow.
  Renumber();
}

// Bounds the memory used while rows are appended one after another. With FLimit 100, FOffset 300
// and 200 records held, the window is emptied and FOffset becomes 500, the position the next
// record would have had anyway.
void TDLBufferedData::DropHeldWhenFull() {
  const int held = HeldCount();
  if (held >= 2 * FLimit) {
    EmptyHeld();
    // The next record keeps its absolute position.
    FOffset = int(std::min<qint64>(qint64(FOffset) + held, INT_MAX));
  }
}

int TDLBufferedData::Append(std::unique_ptr<TDLRecData> recData) {
  Assert(recData != nullptr);
  DropHeldWhenFull();
  // Kept because the smart pointer is empty after the move, while the record still needs its
  // number.
  TDLRecData* record = recData.get();
  TDLListData::Append(std::move(recData));
  // Taken after the append, so it is the record's 1-based number: the first record in a window at
  // offset 500 gets 501, and its bookmark the 0-based position 500.
  const int number = FOffset + HeldCount();
  record->SetIndex(number);
  record->UpdateBookmark(number - 1);
  return number;
}

// The window may be dropped or moved before the insert, so the index is tested again afterwards.
// The new record stays owned by the parameter until then and is freed if the index is refused.
void TDLBufferedData::Insert(int index, std::unique_ptr<TDLRecData> recData) {
  Assert(recData != nullptr);
  DropHeldWhenFull();
  // Inserting right after the last held record needs no other window.
  if (!(index >= FOffset && index - FOffset <= HeldCount()))
    EnsureHeld(index);
  if (!(index >= FOffset && index - FOffset <= HeldCount()))
    throw EArgumentException(QStringLiteral("List index out of bounds (%1)").arg(index));
  TDLListData::Insert(index - FOffset, std::move(recData));
  Renumber();
}

// Restores the rule that the record at place i has number FOffset + i + 1, over the whole window.
// It is needed after each change that shifts records within it.
void TDLBufferedData::Renumber() {
  const int held = HeldCount();
  for (int i = 0; i < held; ++i) {
    TDLRecData* record = TDLListData::GetItems(i);
    record->SetIndex(qint64(FOffset) + i + 1);
    // The record numbers of the bookmarks move with the positions.
    record->UpdateBookmark(FOffset + i);
  }
}

// Records can be put in order here only when the whole result is held; sorting one window would
// not sort the result.
bool TDLBufferedData::Sortable() { return GetCount() == HeldCount(); }

bool TDLBufferedData::AllRecordsLoaded() { return GetCount() == HeldCount(); }

TFieldTypes TDLBufferedData::SupportedTypes() const { return NativeTypes(); }

TFieldTypes TDLBufferedData::NativeTypes() {
  return {ftString, ftBoolean, ftFloat,   ftCurrency,   ftDate,     ftTime, ftDateTime,
          ftBlob,   ftMemo,    ftGraphic, ftWideString, ftLargeint, ftGuid, ftWideMemo};
}

void TDLBufferedData::Sort(const TFieldDef* field, bool ascending) {
  Assert(Sortable());
  TDLListData::Sort(field, ascending);
  // The records stand elsewhere: a bookmark made before names its record by its key alone.
  RecordUpdated();
}

// Orders the held records by the keys in turn, a later key deciding only where the earlier ones
// tie; full ties keep their present order because the sort is stable. Without keys the rank
// function gives the order.
void TDLBufferedData::SortHeld(const std::vector<TSortKey>& keys, const std::function<int(const TDLRecData*)>& rank) {
  StableSortRecords([&keys, &rank](const TDLRecData* a, const TDLRecData* b) {
    if (keys.empty())
      return rank(a) < rank(b);
    for (const auto& [field, ascending] : keys) {
      const int r = const_cast<TDLRecData*>(a)->CompareTo(b, field);
      if (r != 0)
        return ascending ? r < 0 : r > 0;
    }
    return false;
  });
  Renumber();
  RecordUpdated();
}

// --- bookmark holders ---

void TBufferedBookmarkData::GetBookmarkData(void* /*data*/) { Assert(false); }

// Reads four bytes, so the pointer must not be null.
void TBufferedReadOnlyBookmarkData::SetBookmarkData(const void* data) {
  FBookmarkData = qFromLittleEndian<quint32>(data);
}

QByteArray TBufferedReadOnlyBookmarkData::GetBookmark() {
  QByteArray bytes;
  AppendUInt32(bytes, FBookmarkData);
  return bytes;
}

void TBufferedReadOnlyBookmarkData::SetBookmark(const QByteArray& value) {
  Assert(value.size() == 4);
  FBookmarkData = UInt32At(value, 0);
}

// --- TDLBufferedReadOnlyData ---

std::unique_ptr<TDLRecData> TDLBufferedReadOnlyData::CreateRecData(TDLRecDataClass recDataClass) {
  return NewRecData(recDataClass, &CreateBookmarkDataOf<TBufferedReadOnlyBookmarkData>);
}

void TDLBufferedReadOnlyData::Delete(int /*index*/) { throw Exception(QStringLiteral("Dataset is read-only")); }

// Turns the 1-based number into a 0-based position: the bytes 2A 00 00 00 are 42 and give 41. A
// wrong length gives -1, while 0 or a number beyond int raises. The record count is not consulted;
// BookmarkValid does that.
int TDLBufferedReadOnlyData::GetBookmarkIndex(const QByteArray& bookmark) {
  if (bookmark.size() != 4)
    return -1;
  const quint32 number = UInt32At(bookmark, 0);
  if (number == 0 || number > quint32(INT_MAX))
    throw EIntOverflow();
  return int(number) - 1;
}

bool TDLBufferedReadOnlyData::BookmarkValid(const QByteArray& bookmark) {
  if (bookmark.size() != 4)
    return false;
  const quint32 number = UInt32At(bookmark, 0);
  return number >= 1 && qint64(number) <= Owner()->RecordCount();
}

// An empty bookmark sorts before any other, and two empty ones are equal. Otherwise the order is
// that of the record numbers.
int TDLBufferedReadOnlyData::CompareBookmarks(const QByteArray& bookmark1, const QByteArray& bookmark2) {
  if (bookmark1.isEmpty() || bookmark2.isEmpty())
    return bookmark1.isEmpty() == bookmark2.isEmpty() ? 0 : (bookmark1.isEmpty() ? -1 : 1);
  return CompareCardinal(UInt32At(bookmark1, 0), UInt32At(bookmark2, 0));
}

// --- TBookmarkRec ---

TBookmarkRec TBookmarkRec::Encode(quint32 updateCount, quint32 recNo, const QByteArray& key) {
  // The layout is signature at byte 0, update count at 4, record number at 8, key length at 12 and
  // the key from 16 on. The readers below use these offsets as plain numbers, so they must change
  // together.
  TBookmarkRec result;
  result.FData.reserve(16 + key.size());
  AppendUInt32(result.FData, cSignature);
  AppendUInt32(result.FData, updateCount);
  AppendUInt32(result.FData, recNo);
  AppendUInt32(result.FData, quint32(key.size()));
  result.FData.append(key);
  return result;
}

// Gives an empty, invalid result unless the signature matches and the stated key is wholly there.
// Bytes after the key are cut off, so a longer buffer yields the same bookmark.
TBookmarkRec TBookmarkRec::GetFromPointer(const QByteArray& bookmark) {
  TBookmarkRec result;
  if (UInt32At(bookmark, 0) != cSignature)
    return result;
  const quint32 length = UInt32At(bookmark, 12);
  if (length < 1 || qint64(length) > bookmark.size() - 16)
    return result;
  result.FData = bookmark.left(16 + qsizetype(length));
  return result;
}

// The size is taken from the length field, so the memory must hold the 16 header bytes and the key
// they announce. The upper limit keeps 16 + length within int.
TBookmarkRec TBookmarkRec::GetFromPointer(const void* bookmark) {
  if (!bookmark)
    return {};
  const char* bytes = static_cast<const char*>(bookmark);
  if (qFromLittleEndian<quint32>(bytes) != cSignature)
    return {};
  const quint32 length = qFromLittleEndian<quint32>(bytes + 12);
  if (length < 1 || length > quint32(INT_MAX - 16))
    return {};
  return GetFromPointer(QByteArray(bytes, 16 + qsizetype(length)));
}

quint32 TBookmarkRec::UpdateCount() const { return IsValid() ? UInt32At(FData, 4) : 0; }

quint32 TBookmarkRec::RecNo() const { return IsValid() ? UInt32At(FData, 8) : 0; }

QByteArray TBookmarkRec::Key() const { return IsValid() ? FData.mid(16) : QByteArray(); }

// Record numbers are comparable only within one state of the store. Across states the keys decide,
// byte by byte as unsigned values, so the sign follows the key bytes and not the order of the
// records.
int TBookmarkRec::CompareTo(const TBookmarkRec& dest) const {
  if (UpdateCount() == dest.UpdateCount())
    return CompareCardinal(RecNo(), dest.RecNo());
  const QByteArray a = Key();
  const QByteArray b = dest.Key();
  const qsizetype n = std::min(a.size(), b.size());
  for (qsizetype i = 0; i < n; ++i)
    if (a[i] != b[i])
      return int(quint8(a[i])) - int(quint8(b[i]));
  return 0;
}

// --- TBufferedEditableBookmarkData ---

QByteArray TBufferedEditableBookmarkData::GetKeyValue() const {
  auto* store = dynamic_cast<TDLBufferedEditableData*>(RecData()->DataSetData());
  Assert(store != nullptr);
  return store->KeyOf(*RecData());
}

// Builds the bookmark on demand from the store's present update count and the record's present
// key. The old bytes stay when nothing changed, so a pointer from GetBookmarkPtr remains good
// until a refresh finds a difference.
void TBufferedEditableBookmarkData::Refresh() {
  auto* store = static_cast<TDLBufferedEditableData*>(RecData()->DataSetData());
  const TBookmarkRec current = TBookmarkRec::Encode(store->UpdateCount(), FRecNo, GetKeyValue());
  if (current.Data() != FBookmarkData)
    FBookmarkData = current.Data();
}

const void* TBufferedEditableBookmarkData::GetBookmarkPtr() {
  Refresh();
  return FBookmarkData.constData();
}

QByteArray TBufferedEditableBookmarkData::GetBookmark() {
  Refresh();
  return FBookmarkData;
}

// Only the record number is taken over, 0 from an invalid bookmark; the update count and key are
// made afresh by the next Refresh.
void TBufferedEditableBookmarkData::SetBookmarkData(const void* data) {
  FRecNo = TBookmarkRec::GetFromPointer(data).RecNo();
}

void TBufferedEditableBookmarkData::SetBookmark(const QByteArray& value) {
  FRecNo = TBookmarkRec::GetFromPointer(value).RecNo();
}

// --- TDLBufferedEditableData ---

std::unique_ptr<TDLRecData> TDLBufferedEditableData::CreateRecData(TDLRecDataClass recDataClass) {
  return NewRecData(recDataClass, &CreateBookmarkDataOf<TBufferedEditableBookmarkData>);
}

// Joins the raw values of the key fields into one comparable byte string. The leading signature
// makes it at least four bytes long, so the bookmark passes GetFromPointer's length test even when
// there are no key names.
QByteArray TDLBufferedEditableData::KeyOf(const TDLRecData& record) {
  // Every bookmark made asks for its record's key: the key's names are split once per list, and a slot
  // is looked up again only when the fields no longer hold that name there.
  const QString source = Owner()->KeyFieldNames();
  if (source != FKeySource) {
    QStringList names;
    SplitIdentifierList(source, names, u';');
    FKeySource = source;
    FKeyNames = names;
    FKeySlots.assign(size_t(names.size()), -1);
  }
  const TFieldDefs& fields = Fields();
  QByteArray key;
  AppendUInt32(key, TBookmarkRec::cSignature);
  for (qsizetype i = 0; i < FKeyNames.size(); ++i) {
    const QString& name = FKeyNames.at(i);
    int& slot = FKeySlots[size_t(i)];
    if (slot < 0 || slot >= fields.size() || fields.at(slot).Name.compare(name, Qt::CaseInsensitive) != 0)
      slot = GetFieldIndex(name);
    if (slot < 0)
      throw Exception(QStringLiteral("Field '%1' not found").arg(name));
    const TFieldDef& field = fields.at(slot);
    if (record.GetHasData(field)) {
      // Each value with its length, so that ("ab", "c") and ("a", "bc") differ.
      const QByteArray bytes = record.GetRawData(field);
      key.append(char(1));
      AppendUInt32(key, quint32(bytes.size()));
      key.append(bytes);
    } else {
      // Null is a single 0 byte, whereas an empty value is 1 followed by length 0, so the two make
      // different keys.
      key.append(char(0));
    }
  }
  return key;
}

// Callers that need a record from outside the window call EnsureHeld first; a null item simply
// counts as no match.
bool TDLBufferedEditableData::KeyAt(int index, const QByteArray& key) {
  TDLRecData* record = HeldItem(index);
  return record && KeyOf(*record) == key;
}

// Finds the 0-based position of a bookmark's record, or -1. A bookmark with update count 7 and
// number 42 gives 41 at once while the store is still at 7. Once the store has moved on the number
// is only a hint, and the key is searched from the cheapest place to the dearest.
int TDLBufferedEditableData::GetBookmarkIndex(const QByteArray& bookmark) {
  const TBookmarkRec rec = TBookmarkRec::GetFromPointer(bookmark);
  int result = -1;
  if (!rec.IsValid()) {
    // No key to look for: scanning the result could not find it.
  } else if (rec.UpdateCount() == FUpdateCount && rec.RecNo() != 0 && rec.RecNo() <= quint32(INT_MAX)) {
    result = int(rec.RecNo()) - 1;
  } else {
    const QByteArray key = rec.Key();
    // Lookups often fall on or beside the previous hit, so that place and its two neighbours are
    // tried first.
    const int last = FLastBookmarkIndex;
    if (last >= 0 && KeyAt(last, key))
      result = last;
    else if (last >= 0 && last < INT_MAX && KeyAt(last + 1, key))
      result = last + 1;
    else if (last >= 1 && KeyAt(last - 1, key))
      result = last - 1;
    // Records edited since the bookmark was made stand where they stood: its own number is the next
    // place to look, before the window and the whole result.
    const qint64 stated = qint64(rec.RecNo()) - 1;
    // The order of the tests matters: the range is checked before the cast to int, and the window
    // is moved there before the key is compared.
    if (result < 0 && stated >= 0 && stated < Owner()->RecordCount() && EnsureHeld(int(stated)) &&
        KeyAt(int(stated), key))
      result = int(stated);
    if (result < 0) {
      for (int i = Offset(), end = Offset() + HeldCount(); i < end && result < 0; ++i)
        if (KeyAt(i, key))
          result = i;
    }
    // The last resort: every record of the result, window by window.
    for (int i = 0, count = Owner()->RecordCount(); i < count && result < 0; ++i) {
      // Each miss may load another window, so this walk can read the whole result and leaves the
      // window where it stopped. A row that cannot be loaded ends it.
      if (!EnsureHeld(i))
        break;
      if (KeyAt(i, key))
        result = i;
    }
  }
  // A failed search stores -1, which switches off the neighbour tests of the next lookup.
  FLastBookmarkIndex = result;
  return result;
}

// One counter serves every store, so a number drawn here by one store does not match a number
// drawn by another until the 32 bits wrap round. The atomic keeps that true across threads.
quint32 TDLBufferedEditableData::NextUpdateCount() {
  static std::atomic<quint32> last{0};
  return ++last;
}

// The new count makes the record numbers in existing bookmarks unreliable, which sends
// GetBookmarkIndex to their keys.
void TDLBufferedEditableData::RecordUpdated() {
  TDLBufferedData::RecordUpdated();
  FUpdateCount = NextUpdateCount();
}

// Tests the form alone; whether the record still exists shows only when GetBookmarkIndex looks for
// it.
bool TDLBufferedEditableData::BookmarkValid(const QByteArray& bookmark) {
  return TBookmarkRec::GetFromPointer(bookmark).IsValid();
}

int TDLBufferedEditableData::CompareBookmarks(const QByteArray& bookmark1, const QByteArray& bookmark2) {
  if (bookmark1.isEmpty() || bookmark2.isEmpty())
    return bookmark1.isEmpty() == bookmark2.isEmpty() ? 0 : (bookmark1.isEmpty() ? -1 : 1);
  return TBookmarkRec::GetFromPointer(bookmark1).CompareTo(TBookmarkRec::GetFromPointer(bookmark2));
}
