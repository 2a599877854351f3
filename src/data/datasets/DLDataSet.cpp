/*
 * Implements a data set over a record store: FRecs holds the records, FCurRec is the zero-based
 * cursor into it, and the buffers handed around are copies of stored records. A fetch moves the
 * cursor, copies the record there, computes its calculated fields and then tests the local filter.
 * Field reads and writes go through GetActiveRecData, which picks the buffer that fits the current
 * state. An edit stays in the active buffer until InternalPost copies it into the store.
 * FFilteredPositions maps visible rows to store indexes and is filled by CalcFilteredCount after
 * an open or a new filter over held records.
 */
#include "DLDataSet.h"

#include "System.Abort.h"

#include "Data.Conversions.h"
#include "Data.Fields.h"
#include "Data.LikeMatch.h"
#include "Data.QuoteTools.h"
#include "Data.Tools.h"
#include "System.ScopeGuard.h"

#include <QLocale>
#include <QUuid>
#include <algorithm>
#include <cstring>

namespace {

// Doubles the quotes inside the text so that it stays one SQL literal: O'Brien becomes 'O''Brien'.
QString QuotedStr(const QString& text) {
  QString result = text;
  result.replace(u'\'', QStringLiteral("''"));
  return u'\'' + result + u'\'';
}

// The text without trailing blanks and control characters.
QString TrimRight(const QString& text) {
  // Code 32 is the space, so tabs and line ends at the end go as well, while a no-break space
  // (160) stays.
  qsizetype n = text.size();
  while (n > 0 && text.at(n - 1).unicode() <= 32)
    --n;
  return text.left(n);
}

// Memo types are left out, so the locate methods compare them as plain values, without trimming,
// case folding or partial match.
bool IsLocateTextType(TFieldType type) {
  return type == ftString || type == ftWideString || type == ftFixedChar || type == ftFixedWideChar;
}

} // namespace

TDLDataSet::TDLDataSet() : FExpr(std::make_unique<TDLExpr>()) {
  // The evaluator is this data set's own and dies with it, so its callbacks never outlive `this`.
  FExpr->OnGetIdentifier = [this](const QString& ident, QVariant& value) { FilterIdentifierValue(ident, value); };
  // Through the virtual call, so that a subclass's LIKE applies.
  FExpr->OnCustomLike = [this](const QVariant& source, const QVariant& pattern, bool& result) {
    DoCustomLike(source, pattern, result);
  };
  FExpr->SetCaseInsensitive(false);
  FExpr->SetDateFormat(QStringLiteral("yyyy-mm-dd"));
  FExpr->SetTimeFormat(QStringLiteral("hh:mm:ss.zzz"));
  FExpr->SetDecimalSeparator(u'.');
}

TDLDataSet::~TDLDataSet() {
  // The buffers belong to the store; a data set destroyed while open gives them back first.
  if (Active()) {
    // Cancelling first leaves DoBeforeClose no pending edit to post. The errors end here because
    // an exception that leaves a destructor terminates the program.
    try {
      if (State() == dsEdit || State() == dsInsert)
        Cancel();
      Close();
    } catch (...) {
      InternalHandleException();
    }
  }
}

// ---- Own virtual operations ---------------------------------------------------------------------------

void TDLDataSet::DoCustomLike(const QVariant& source, const QVariant& pattern, bool& result) {
  // The filter language's own LIKE: letters A-Z without regard to case, "%" and "_".
  result = LikeMatch(source.toString(), pattern.toString(), u'%', u'_');
}

// Here a data set has no key fields. With the names empty, InternalPost and InternalRefresh save
// no key values, and a posted record is found again by its bookmark alone. The flag keeps
// EnsureKeyFields from asking again.
void TDLDataSet::InitializeKeyFields() {
  FInitialized = true;
  FKeyFieldNames.clear();
}

void TDLDataSet::EnsureKeyFields() {
  if (!FInitialized)
    InitializeKeyFields();
}

int TDLDataSet::GetUnfilteredCount() { return FRecs ? FRecs->Count() : 0; }

int TDLDataSet::GetUnfilteredRecNo() {
  if (State() == dsEdit || State() == dsInsert || GetRecordCount() <= 0)
    return 0;
  if (State() != dsCalcFields) {
    try {
      UpdateCursorPos();
    } catch (...) {
      return 1;
    }
  }
  // The cursor counts from 0 and record numbers from 1, so index 4 is record 5. A cursor still
  // before the first record (-1) also reports 1.
  return FCurRec == -1 ? 1 : FCurRec + 1;
}

TFieldType TDLDataSet::DataTypeToSupportedDataType(TFieldType dataType) {
  return TDLDataSetData::DataTypeToSupportedDataType(dataType, TDLDataSetData::DefaultSupportedTypes());
}

bool TDLDataSet::HasFullData(TField* field) {
  TDLRecData* rec = GetActiveRecData();
  return rec && rec->GetFullData(field->Def());
}

void TDLDataSet::DiscardData(TField* field) {
  if (TDLRecData* rec = GetActiveRecData())
    rec->DiscardData(field->Def());
}

void TDLDataSet::DiscardData(const TFieldTypes& fieldTypes) {
  for (int i = 0; i < FieldCount(); ++i)
    if (fieldTypes.contains(Fields(i)->DataType()))
      DiscardData(Fields(i));
}

QString TDLDataSet::GetGUIDFieldAsString(TField* field, bool quote) {
  const QString text = field->AsString();
  return quote ? QuotedStr(text) : text;
}

QString GUIDFieldAsString(TField* field, bool quote) {
  // The cast gives null for a field without a data set as well as for one of another kind; both
  // take the plain text below.
  if (auto* dataSet = dynamic_cast<TDLDataSet*>(field->DataSet()))
    return dataSet->GetGUIDFieldAsString(field, quote);
  const QString text = field->AsString();
  return quote ? QuotedStr(text) : text;
}

// ---- Store, buffers, fetch ----------------------------------------------------------------------------

TFieldDefs TDLDataSet::StoreFieldDefs() const {
  TFieldDefs defs;
  for (int i = 0; i < FieldCount(); ++i)
    defs.append(Fields(i)->Def());
  return defs;
}

void TDLDataSet::InternalInitFieldDefs() {
  FieldDefs().clear();
  for (int i = 0; i < FieldCount(); ++i) {
    const TField* field = Fields(i);
    FieldDefs().append(TFieldDef{field->FieldName(), field->DataType(), field->Size(), field->Required()});
  }
}

void TDLDataSet::InternalOpen() {
  InternalInitFieldDefs();
  if (DefaultFields())
    CreateFields();
  SetupFields();
  FRecs = CreateDataSetData();
  // Spare records come with the type of the store that made them. Whatever the new store does not
  // take is dropped right after, so spares last for one reopen at most.
  if (FRecs && FSpareStoreType)
    FRecs->AdoptSpareRecords(FSpareRecords, *FSpareStoreType);
  FSpareRecords.clear();
  FSpareStoreType = nullptr;
  SetBookmarkSize(FRecs ? FRecs->GetBookmarkSize() : 0);
  // -1 is the place before the first record: the first gmNext fetch moves to index 0. The
  // old-value buffer comes after the store because AllocRecordBuffer needs FRecs.
  FCurRec = -1;
  FOldBuffer = AllocRecordBuffer();
}

void TDLDataSet::InternalClose() {
  if (FOldBuffer)
    FreeRecordBuffer(FOldBuffer);
  FFilteredPositions.clear();
  FFilterBuffer = nullptr;
  FServerFiltered = false;
  // A reopen (a new filter or order) fills its first window again: its records are kept for it.
  if (FRecs) {
    FSpareRecords = FRecs->TakeSpareRecords();
    // The pointer outlives the store it describes, since type_info objects exist until the program
    // ends.
    FSpareStoreType = &typeid(*FRecs);
  }
  FRecs.reset();
  DestroyDefaultFields();
  FCurRec = -1;
}

TRecordBuffer TDLDataSet::AllocRecordBuffer() {
  Assert(FRecs != nullptr);
  // Ownership passes to the caller, who has to give the buffer back through FreeRecordBuffer.
  return FRecs->CreateRecData(RecDataClass()).release();
}

void TDLDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
  delete buffer;
  buffer = nullptr;
}

std::unique_ptr<TDLRecData> TDLDataSet::NewRecData() {
  Assert(FRecs != nullptr);
  return FRecs->CreateRecData(RecDataClass());
}

void TDLDataSet::InternalInitRecord(TRecordBuffer buffer) { buffer->Init(); }

void TDLDataSet::InternalLast() {
  // A result not read to its end is counted first (the SQL data sets ask the engine): the store
  // would otherwise stop at the last record it has seen.
  if (!ValidRecordCount())
    CalcRecordCount();
  // 2147483647 stands for "past the end" until the store knows its count.
  FCurRec = ValidRecordCount() ? GetUnfilteredCount() : 2147483647;
}

// Takes one step as getMode asks and copies the stored record found there, without regard to the
// filter; GetRecord adds that test and repeats the step. At either end of the result the cursor
// stays where it was.
TGetResult TDLDataSet::FetchRecord(TRecordBuffer buffer, TGetMode getMode, bool doCheck) {
  if (!FRecs)
    return grError;
  FRecs->UpdateBufferCount();
  const int count = GetUnfilteredCount();
  TGetResult result = grOK;
  if (count == 0)
    return grEOF;
  switch (getMode) {
  case gmCurrent:
    // A negative count sets no upper bound, so only the lower one is tested then.
    if (FCurRec < 0 || (count >= 0 && FCurRec >= count))
      result = grError;
    break;
  case gmNext:
    // With 10 records, index 8 still moves on to 9, while index 9 answers grEOF and stays.
    if (GetRecordCount() >= 0 && FCurRec >= count - 1)
      result = grEOF;
    else
      ++FCurRec;
    break;
  case gmPrior:
    if (FCurRec > 0)
      --FCurRec;
    else
      result = grBOF;
    break;
  }
  if (result == grOK) {
    TDLRecData* stored = FCurRec < FRecs->Count() ? FRecs->Items(FCurRec) : nullptr;
    if (stored) {
      buffer->Assign(*stored);
      buffer->SetBookmarkFlag(bfCurrent);
      buffer->UpdateBookmark(FCurRec);
      GetCalcFields(buffer);
    } else {
      // There is no record behind an index that the checks above allowed. The result is taken to
      // end here, and the cursor goes past the last record.
      result = grEOF;
      FCurRec = GetUnfilteredCount();
    }
  }
  if (result == grError && doCheck)
    DatabaseError(QStringLiteral("Record not found"));
  return result;
}

TGetResult TDLDataSet::GetRecord(TRecordBuffer buffer, TGetMode getMode, bool doCheck) {
  BeginFiltering();
  auto endFiltering = ScopeExit([this] { EndFiltering(); });
  for (;;) {
    const TGetResult result = FetchRecord(buffer, getMode, doCheck);
    if (result != grOK)
      return result;
    if (FilterRecord(buffer))
      break;
    // When the current record fails the filter, the search turns backwards: from index 4 it tests
    // 3, then 2, until a record passes or the start gives grBOF. Left at gmCurrent, the loop would
    // test the same record forever.
    if (getMode == gmCurrent)
      getMode = gmPrior;
  }
  return grOK;
}

// Reads a visible row without moving the cursor. Under a local filter the row, counted from 0, is
// an index into FFilteredPositions: with positions 2, 5 and 9, row 1 reads store index 5.
// Calculated fields are not computed for this copy.
bool TDLDataSet::FetchRecordAt(int row, TRecordBuffer buffer) {
  if (!FRecs)
    return false;
  int position = row;
  if (FilterActive()) {
    if (row >= int(FFilteredPositions.size()))
      return false;
    position = FFilteredPositions[row];
  }
  FRecs->UpdateBufferCount();
  if (position >= FRecs->Count())
    return false;
  TDLRecData* stored = FRecs->Items(position);
  if (!stored)
    return false;
  buffer->Assign(*stored);
  buffer->SetBookmarkFlag(bfCurrent);
  buffer->UpdateBookmark(position);
  return true;
}

TDLRecData* TDLDataSet::GetActiveRecData() {
  // Calculated fields are computed while a fetch tests the filter: they belong to the record being
  // calculated, not to the one under test.
  if (State() == dsCalcFields)
    return CalcBuffer();
  if (FFiltering)
    return FFilterBuffer;
  // A peeked buffer comes before the state switch, so while there is one it answers in the
  // old-value state too.
  if (TRecordBuffer peek = PeekBuffer())
    return peek;
  switch (State()) {
  case dsBrowse:
    return HasRecord() ? ActiveBuffer() : nullptr;
  case dsEdit:
  case dsInsert:
  case dsNewValue:
  case dsCurValue:
    return ActiveBuffer();
  case dsCalcFields:
    return CalcBuffer();
  case dsFilter:
    return FFilterBuffer;
  case dsOldValue: {
    if (!FOldBuffer)
      return nullptr;
    // The stored record at the cursor, read without the filter and without moving.
    const int saved = FCurRec;
    const TGetResult result = FetchRecord(FOldBuffer, gmCurrent, false);
    // A gmCurrent fetch changes the cursor only when it finds no record at an allowed index;
    // restoring the saved value undoes that.
    FCurRec = saved;
    return result == grOK ? FOldBuffer : nullptr;
  }
  default:
    return nullptr;
  }
}

// ---- Editing --------------------------------------------------------------------------------------------

void TDLDataSet::CheckEditState() {
  if (!IsWritableState(State()))
    throw Exception(QStringLiteral("Not editing"));
  if (State() == dsEdit && !GetCanModify())
    throw Exception(QStringLiteral("Can not edit"));
  if (State() == dsInsert && !GetCanModify())
    throw Exception(QStringLiteral("Can not insert"));
}

void TDLDataSet::InternalEdit() {
  // Marks left from an earlier edit are cleared, so that the flags tell only what this edit
  // changes.
  if (TDLRecData* rec = GetActiveRecData())
    rec->ClearModifiedFlag();
}

// Copies the active buffer over the stored record when editing, or into a new record otherwise.
// The key values and the bookmark noted on the way let DoAfterPost find the record again if the
// store has moved it.
void TDLDataSet::InternalPost() {
  Assert(Active() && FRecs != nullptr);
  TDLRecData* active = GetActiveRecData();
  Assert(active != nullptr);
  FPostedBookmark.clear();
  // The values are read from the record being posted, so a changed key is looked for under its new
  // value.
  if (!FKeyFieldNames.isEmpty())
    FPostedKeyValues = GetFieldValues([this](const QString& name) { return FieldValue(name); }, FKeyFieldNames);
  TDLRecData* target = nullptr;
  int position = FCurRec;
  if (State() == dsEdit) {
    target = FRecs->Items(FCurRec);
    target->Assign(*active);
  } else {
    std::unique_ptr<TDLRecData> rec = NewRecData();
    rec->Assign(*active);
    // After the move below, rec is empty; this pointer still reaches the record, because moving a
    // unique_ptr does not change the record's address.
    target = rec.get();
    if (active->BookmarkFlag() == bfEOF) {
      FRecs->Append(std::move(rec));
      // While the total is unknown, the cursor gets 2147483646, one below the past-the-end mark of
      // InternalLast. The bookmark needs the real index, which position takes from the store.
      FCurRec = ValidRecordCount() ? GetUnfilteredCount() - 1 : 2147483646;
      position = FRecs->Count() - 1;
    } else {
      // In an empty data set the cursor may be -1; the record then goes in at index 0.
      position = std::max(FCurRec, 0);
      FRecs->Insert(position, std::move(rec));
    }
  }
  target->UpdateBookmark(position);
  FPostedBookmark = target->BookmarkData()->GetBookmark();
  FRecs->RecordUpdated();
}

void TDLDataSet::InternalAddRecord(TRecordBuffer buffer, bool append) {
  TDLRecData* active = GetActiveRecData();
  Assert(active != nullptr && buffer != nullptr);
  active->Assign(*buffer);
  // InternalPost reads this flag when it adds a record: bfEOF appends it, bfInserted puts it at
  // the cursor.
  active->SetBookmarkFlag(append ? bfEOF : bfInserted);
  InternalPost();
}

void TDLDataSet::InternalDelete() {
  FRecs->Delete(FCurRec);
  FRecs->RecordUpdated();
  const int count = GetUnfilteredCount();
  // Removing the last record moves the cursor to the new last one: after deleting index 9 of 10
  // records it is 8. Removing the only record leaves -1 and a blank active buffer.
  if (count >= 0 && FCurRec >= count)
    --FCurRec;
  if (count == 0)
    InternalInitRecord(ActiveBuffer());
}

// Returns the cursor to the posted record. With key fields, the bookmark's index serves as the
// first guess and the key values decide; an index of -1 means there is no guess.
void TDLDataSet::DoAfterPost() {
  const int hint = FPostedBookmark.isEmpty() || !FRecs ? -1 : FRecs->GetBookmarkIndex(FPostedBookmark);
  if (!FKeyFieldNames.isEmpty() && !FPostedKeyValues.isEmpty())
    RefindRecord(FKeyFieldNames, FPostedKeyValues, hint);
  else if (hint >= 0 && hint != FCurRec) {
    // Without key fields the posted record is still found by its bookmark when the store moved it.
    FCurRec = hint;
    Resync();
  }
  // These notes belong to one post. They are dropped before the inherited call, so a post started
  // from there begins without them.
  FPostedKeyValues.clear();
  FPostedBookmark.clear();
  TDataSet::DoAfterPost();
}

void TDLDataSet::DoBeforeClose() {
  // The state is read only after the inherited call, so an edit that was ended in there is not
  // posted.
  TDataSet::DoBeforeClose();
  // A pending edit is posted; when that fails the edit stays and the error goes to the caller, so
  // the user's input is never thrown away unseen.
  if (State() == dsEdit || State() == dsInsert)
    Post();
}

void TDLDataSet::DoAfterOpen() {
  // A filter the statement applied needs no pass over the records: counting and numbering them
  // would read the whole result before the first row shows.
  FServerFiltered = FFiltered && !FFilter.isEmpty() && GetServerFilter();
  // The count and the positions are ready before the inherited call, so code reached from it can
  // already ask for filtered record numbers.
  if (FilterActive())
    CalcFilteredCount();
  TDataSet::DoAfterOpen();
}

// Takes ownership of the record and leaves the cursor alone. Without append the record goes in at
// the cursor, or at index 0 when the cursor is before the first record.
void TDLDataSet::AddRecData(std::unique_ptr<TDLRecData> recData, bool append) {
  Assert(FRecs != nullptr);
  if (append)
    FRecs->Append(std::move(recData));
  else
    FRecs->Insert(std::max(FCurRec, 0), std::move(recData));
}

void TDLDataSet::InternalRefresh() {
  CheckActive();
  QVariantList values;
  // The key values must be read before Close, which destroys the store and its records.
  if (HasRecord() && !FKeyFieldNames.isEmpty())
    values = GetFieldValues([this](const QString& name) { return FieldValue(name); }, FKeyFieldNames);
  const int hint = FCurRec;
  DisableControls();
  auto enableControls = ScopeExit([this] { EnableControls(); });
  Close();
  Open();
  if (!FKeyFieldNames.isEmpty() && !values.isEmpty())
    RefindRecord(FKeyFieldNames, values, hint);
}

// Looks for the key values at the hint, then near it, then from the start. LocateKeys goes back to
// where it began when the key is gone, so after a refresh that lost the record the cursor stays at
// the old place if that row still exists.
bool TDLDataSet::RefindRecord(const QString& keyFields, const QVariantList& values, int hint) {
  if (hint >= 0 && hint < GetUnfilteredCount()) {
    // The likely position first: LocateKeys tests the current record before it scans.
    FCurRec = hint;
    Resync();
  }
  return LocateKeys(keyFields, values, 0, hint);
}

// ---- Records numbers and bookmarks --------------------------------------------------------------------

void TDLDataSet::SetRecNo(int value) {
  // A number out of range, or the one already current, is ignored without an error. While the
  // total is unknown there is no upper limit here.
  if (value <= 0 || (ValidRecordCount() && GetRecordCount() < value) || value == GetRecNo())
    return;
  int position = value - 1;
  if (FilterActive() && Active()) {
    if (position >= int(FFilteredPositions.size()))
      return;
    // Under a local filter the number counts only passing records: with positions 2, 5 and 9,
    // record number 3 is store index 9.
    position = FFilteredPositions[position];
  }
  // InternalPost writes an edit to the record at FCurRec, so a pending edit has to be settled
  // before the cursor changes.
  CheckBrowseMode();
  DoBeforeScroll();
  FCurRec = position;
  Resync();
  DoAfterScroll();
}

// A record being inserted is not in the store yet and has no place to return to, so the bookmark
// is empty.
TBookmark TDLDataSet::GetBookmark() {
  if (!Active() || State() == dsInsert || !HasRecord())
    return TBookmark();
  TDLRecData* rec = ActiveBuffer();
  return rec->BookmarkData()->GetBookmark();
}

// Valid also means visible: the bookmark of a record that the local filter rejects answers false,
// in line with SeekBookmark.
bool TDLDataSet::BookmarkValid(const TBookmark& bookmark) {
  if (!FRecs || !FRecs->BookmarkValid(bookmark))
    return false;
  const int index = FRecs->GetBookmarkIndex(bookmark);
  if (index < 0 || index >= FRecs->Count())
    return false;
  TDLRecData* rec = FRecs->Items(index);
  return rec && StoredRecordPasses(rec);
}

int TDLDataSet::CompareBookmarks(const TBookmark& bookmark1, const TBookmark& bookmark2) {
  return FRecs ? FRecs->CompareBookmarks(bookmark1, bookmark2) : 0;
}

// Changes the cursor only when the record exists and passes the filter; on false it is where it
// was. No buffer is reloaded here, so TryGotoBookmark calls Resync afterwards.
bool TDLDataSet::SeekBookmark(const TBookmark& bookmark) {
  if (!FRecs)
    return false;
  const int index = FRecs->GetBookmarkIndex(bookmark);
  if (index < 0 || index >= FRecs->Count())
    return false;
  TDLRecData* rec = FRecs->Items(index);
  if (!rec || !StoredRecordPasses(rec))
    return false;
  FCurRec = index;
  return true;
}

void TDLDataSet::InternalGotoBookmark(const TBookmark& bookmark) {
  if (!SeekBookmark(bookmark))
    throw EBookmarkError(QStringLiteral("Bookmark not found"));
}

// Goes by the buffer's bookmark, so a buffer whose record is gone or filtered out raises
// EBookmarkError; a null buffer does nothing.
void TDLDataSet::InternalSetToRecord(TRecordBuffer buffer) {
  if (buffer)
    InternalGotoBookmark(buffer->BookmarkData()->GetBookmark());
}

TBookmarkFlag TDLDataSet::GetBookmarkFlag(TRecordBuffer buffer) { return buffer ? buffer->BookmarkFlag() : bfCurrent; }

void TDLDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) {
  if (buffer)
    buffer->SetBookmarkFlag(value);
}

TBookmark TDLDataSet::GetBookmarkForRecNo(int recNo) {
  if (!FRecs || recNo < 1 || recNo > FRecs->Count())
    return TBookmark();
  TDLRecData* rec = FRecs->Items(recNo - 1);
  if (!rec)
    return TBookmark();
  // Records inserted or deleted in front of this one shift its index, so the bookmark is brought
  // up to date before it is read.
  rec->UpdateBookmark(recNo - 1);
  return rec->BookmarkData()->GetBookmark();
}

void TDLDataSet::TryGotoBookmark(const TBookmark& bookmark) {
  if (bookmark.isEmpty())
    return;
  CheckBrowseMode();
  DoBeforeScroll();
  // The result is not needed: when the bookmark is not found the cursor has not moved, and Resync
  // reloads the same place.
  SeekBookmark(bookmark);
  Resync();
  DoAfterScroll();
}

// ---- Field data ---------------------------------------------------------------------------------------

TFieldClass TDLDataSet::GetFieldClass(TFieldType type) {
  // Before opening there is no store to ask, so the default list of types decides.
  const TFieldTypes supported = FRecs ? FRecs->SupportedTypes() : TDLDataSetData::DefaultSupportedTypes();
  return supported.contains(type) ? DefaultFieldClass(type) : nullptr;
}

bool TDLDataSet::GetFieldData(TField* field, void* buffer) {
  TDLRecData* rec = GetActiveRecData();
  if (!rec)
    return false;
  const TFieldDef& def = field->Def();
  const bool hasData = rec->GetHasData(def);
  // A null buffer only asks whether the field has a value; nothing is copied then.
  if (!buffer || !hasData)
    return hasData;
  switch (def.DataType) {
  case ftBoolean: {
    // The record's own reading: a table's record holds what the engine stores (an integer, a real,
    // a text), and any non-zero number is true.
    quint8 value = 0;
    rec->GetField(def, &value);
    *static_cast<quint16*>(buffer) = value != 0 ? 1 : 0;
    break;
  }
  case ftGuid: {
    // The extra byte is the terminating zero, so the caller's buffer must hold the whole GUID text
    // plus one.
    const QByteArray text = GUIDToString(BytesToGUID(rec->GetRawData(def))).toLatin1();
    std::memcpy(buffer, text.constData(), size_t(text.size()) + 1);
    break;
  }
  default:
    rec->GetField(def, buffer);
    break;
  }
  return true;
}

void TDLDataSet::SetFieldData(TField* field, const void* buffer) {
  if (TDLRecData* rec = GetActiveRecData()) {
    const TFieldDef& def = field->Def();
    if (!buffer)
      rec->SetField(def, nullptr);
    else
      switch (def.DataType) {
      case ftBoolean: {
        const quint8 value = *static_cast<const quint16*>(buffer) != 0 ? 1 : 0;
        rec->SetField(def, &value);
        break;
      }
      case ftGuid: {
        const QUuid guid = StringToGUID(QString::fromLatin1(static_cast<const char*>(buffer)));
        rec->SetField(def, &guid);
        break;
      }
      default:
        rec->SetField(def, buffer);
        break;
      }
  }
  // Sent after the write, so whoever reacts to the event reads the new value.
  DataEvent(deFieldChange, reinterpret_cast<qintptr>(field));
}

bool TDLDataSet::GetFieldString(TField* field, QString& text) {
  TDLRecData* rec = GetActiveRecData();
  if (!rec || !rec->GetHasData(field->Def()))
    return false;
  text = rec->GetAsString(field->Def());
  return true;
}

// The view points into holder and is good only while the caller keeps holder alive and unchanged.
// Clearing it first makes a null field an empty view, not the previous text.
bool TDLDataSet::GetFieldStringView(TField* field, QStringView& view, QString& holder) {
  holder.clear();
  const bool hasValue = GetFieldString(field, holder);
  view = holder;
  return hasValue;
}

std::unique_ptr<TBlobStreamBase> TDLDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
  if (!field->IsBlob())
    throw Exception(QStringLiteral("Not a blob field"));
  return std::make_unique<TDLBlobStream>(field, mode);
}

bool TDLDataSet::FieldIsNull(TField* field) {
  TDLRecData* rec = GetActiveRecData();
  return rec && !rec->GetHasData(field->Def());
}

// Serves both the raw and the native form. The reader runs before the null test, so data is
// overwritten even when a null field makes the result false.
bool TDLDataSet::GetActiveBytes(TField* field, QByteArray& data, const TRecordBytesReader& read) {
  TDLRecData* rec = GetActiveRecData();
  if (!rec)
    return false;
  data = read(rec, field->Def());
  return rec->GetHasData(field->Def());
}

void TDLDataSet::SetActiveBytes(TField* field, bool notNull, const TRecordBytesWriter& write) {
  if (TDLRecData* rec = GetActiveRecData()) {
    write(rec, field->Def());
    // Set after the write, so that notNull has the last word on whether the field counts as null.
    rec->SetHasData(field->Def(), notNull);
  }
  DataEvent(deFieldChange, reinterpret_cast<qintptr>(field));
}

bool TDLDataSet::GetRawFieldData(TField* field, QByteArray& data) {
  return GetActiveBytes(field, data, [](TDLRecData* rec, const TFieldDef& def) { return rec->GetRawData(def); });
}

void TDLDataSet::SetRawFieldData(TField* field, const QByteArray& data, bool notNull) {
  SetActiveBytes(field, notNull, [&data](TDLRecData* rec, const TFieldDef& def) { rec->SetRawData(def, data); });
}

bool TDLDataSet::GetNativeFieldData(TField* field, QByteArray& data) {
  return GetActiveBytes(field, data, [](TDLRecData* rec, const TFieldDef& def) { return rec->GetNativeData(def); });
}

void TDLDataSet::SetNativeFieldData(TField* field, const QByteArray& data, bool notNull) {
  SetActiveBytes(field, notNull, [&data](TDLRecData* rec, const TFieldDef& def) { rec->SetNativeData(def, data); });
}

// ---- Filtering ----------------------------------------------------------------------------------------

bool TDLDataSet::FilterActive() const {
  // True only when records must be tested here. A filter text the statement already applied does
  // not count, but an OnFilterRecord handler does, because no statement can run it.
  return FFiltered && ((!FFilter.isEmpty() && !FServerFiltered) || OnFilterRecord);
}

void TDLDataSet::SetFiltered(bool value) {
  if (value == FFiltered)
    return;
  // Checked before anything changes, so a text that does not parse raises here and leaves the data
  // set as it was.
  if (value && Active())
    CheckFilterText(FFilter);
  FFiltered = value;
  InvalidateKeyFields();
  if (Active())
    ReopenUnderFilter([this, value] { FFiltered = !value; });
}

void TDLDataSet::SetFilterText(const QString& value) {
  if (value == FFilter)
    return;
  // While closed or unfiltered, the new text is stored without being parsed or applied.
  const bool reopen = Active() && FFiltered;
  if (reopen)
    CheckFilterText(value);
  const QString previous = FFilter;
  FFilter = value;
  InvalidateKeyFields();
  if (reopen)
    ReopenUnderFilter([this, previous] { FFilter = previous; });
}

void TDLDataSet::CheckFilterText(const QString& text) {
  // With a server filter the engine reads the text, so the local parser has no say in it.
  if (text.isEmpty() || GetServerFilter())
    return;
  // A separate evaluator keeps FExpr untouched if the text is wrong. Parsing finds errors of
  // syntax; a name that is no field shows only when records are tested.
  TDLExpr probe;
  probe.SetExpression(text);
  probe.Parse();
}

// A filter that fails on the records (a name that is no field, a value that does not convert) is
// taken back, so that the user keeps the rows and the filter they had.
void TDLDataSet::ReopenUnderFilter(const std::function<void()>& restore) {
  // Expects the new filter to be set already. It applies the filter, and on an error or a stop by
  // the user calls restore to take the setting back and applies the old one.
  BeginLongWork();
  auto endWork = ScopeExit([this] { EndLongWork(); });
  const bool held = FiltersHeldRecords();
  const auto apply = [this, held] {
    if (held)
      RefilterHeldRecords();
    else
      ReopenAtFirst();
  };
  // The record the cursor is on, for a reopen the user stops.
  QVariantList values;
  const QString keyFields = FKeyFieldNames;
  const int hint = FCurRec;
  // Read before the reopen drops the records. Refiltering held records cannot be stopped in this
  // way, so it saves nothing.
  if (!held && Active() && !IsEmpty() && !keyFields.isEmpty())
    values = GetFieldValues([this](const QString& name) { return FieldValue(name); }, keyFields);
  try {
    apply();
  } catch (...) {
    restore();
    InvalidateKeyFields();
    // A second failure is handled here, so that the caller receives the first error, the one the
    // new filter caused, from the throw below.
    try {
      apply();
    } catch (...) {
      InternalHandleException();
    }
    throw;
  }
  if (held || !TakeBackStoppedReopen())
    return;
  // A reopen the user stopped ends without an exception, so it is undone here: the old filter
  // comes back, the cursor returns to its record by key, and EAbort tells the caller that the
  // change did not happen.
  restore();
  InvalidateKeyFields();
  apply();
  if (!values.isEmpty())
    RefindRecord(keyFields, values, hint);
  throw EAbort();
}

void TDLDataSet::RefilterHeldRecords() {
  CheckBrowseMode();
  DisableControls();
  auto enableControls = ScopeExit([this] { EnableControls(); });
  // Must be cleared before FilterActive reads it: the filter is now tested on the held records,
  // even if a statement applied the previous one.
  FServerFiltered = false;
  if (FilterActive())
    CalcFilteredCount();
  else if (FRecs)
    // The filter numbered the records that passed; unfiltered, each has its place again.
    for (int i = 0, count = FRecs->Count(); i < count; ++i)
      if (TDLRecData* rec = FRecs->Items(i))
        rec->SetIndex(i + 1);
  First();
}

void TDLDataSet::SetFilterOptions(TFilterOptions value) {
  FFilterOptions = value;
  FExpr->SetCaseInsensitive((value & foCaseInsensitive) != 0);
}

int TDLDataSet::FilteredCount() {
  if (Active() && FilterActive())
    return FFilteredCount;
  return GetUnfilteredCount();
}

int TDLDataSet::FilteredRecNo() {
  if (!Active() || !FilterActive())
    return GetUnfilteredRecNo();
  // No record passed: no record is current, as without a filter.
  if (FFilteredCount <= 0)
    return 0;
  UpdateCursorPos();
  if (FCurRec < 0 || FCurRec >= FRecs->Count())
    return -1;
  TDLRecData* rec = FRecs->Items(FCurRec);
  // CalcFilteredCount left this number in the record: passing records count from 1, and rejected
  // ones hold -1.
  return rec ? int(rec->GetIndex()) : -1;
}

// Calls nest: GetRecord and CalcFilteredCount open a level around the one FilterRecord opens per
// record. The counter keeps FFiltering on until the outermost level ends.
void TDLDataSet::BeginFiltering() {
  if (FilterActive()) {
    ++FFilteringCount;
    FFiltering = FFilteringCount > 0;
  }
}

void TDLDataSet::EndFiltering() {
  // The counter is tested too, so a level is still closed when the filter was switched off after
  // its begin.
  if (FilterActive() || FFilteringCount > 0) {
    if (FFilteringCount > 0)
      --FFilteringCount;
    FFiltering = FFilteringCount > 0;
  }
}

// Makes the record under test the source of field values: with FFiltering set, GetActiveRecData
// returns FFilterBuffer to the expression and the handler. The previous buffer comes back on exit,
// also after an error.
bool TDLDataSet::FilterRecord(TDLRecData* record) {
  if (!FilterActive())
    return true;
  BeginFiltering();
  TDLRecData* saved = FFilterBuffer;
  FFilterBuffer = record;
  bool accept = true;
  auto restore = ScopeExit([this, saved] {
    FFilterBuffer = saved;
    EndFiltering();
  });
  if (!FFilter.isEmpty() && !GetServerFilter()) {
    FExpr->SetExpression(FFilter);
    FExpr->Execute();
    // A null result is not equal to true, so a record for which the expression has no answer is
    // rejected.
    accept = FExpr->Value() == QVariant(true);
  }
  // The handler runs after the expression and receives its verdict, so it has the last word.
  if (OnFilterRecord)
    OnFilterRecord(this, accept);
  return accept;
}

bool TDLDataSet::StoredRecordPasses(TDLRecData* stored) {
  if (!FilterActive())
    return true;
  // Without calculated fields the stored record can be tested directly, which saves a copy.
  // Otherwise FOldBuffer is the scratch copy; an old-value read fills it afresh, so nothing is
  // lost.
  if (!OnCalcFields || !FOldBuffer)
    return FilterRecord(stored);
  // A stored record has no calculated values; the filter sees them as a fetched record would.
  FOldBuffer->Assign(*stored);
  GetCalcFields(FOldBuffer);
  return FilterRecord(FOldBuffer);
}

// Tests each stored record once and numbers those that pass. If indexes 1 and 3 of five records
// pass, the positions are 1 and 3, the records get the numbers -1, 1, -1, 2, -1 and the count is
// 2.
void TDLDataSet::CalcFilteredCount() {
  CalcRecordCount();
  FFilteredPositions.clear();
  BeginFiltering();
  auto endFiltering = ScopeExit([this] { EndFiltering(); });
  int n = 0;
  const int count = FRecs ? FRecs->Count() : 0;
  for (int i = 0; i < count; ++i) {
    TDLRecData* rec = FRecs->Items(i);
    if (!rec)
      break;
    if (StoredRecordPasses(rec)) {
      rec->SetIndex(++n);
      FFilteredPositions.push_back(i);
    } else
      rec->SetIndex(-1);
  }
  FFilteredCount = n;
}

void TDLDataSet::FilterIdentifierValue(const QString& ident, QVariant& value) {
  if (ident.isEmpty())
    return;
  // Quotes are taken off first, so a filter can name a field whose name would not stand as a bare
  // word.
  const QString name = IsQuotedIdentifier(ident) ? UnquoteIdentifier(ident) : ident;
  if (!name.isEmpty())
    value = FieldByName(name)->GetAsVariant();
}

// ---- Locate, Lookup -----------------------------------------------------------------------------------

void TDLDataSet::GetFieldList(QList<TField*>* list, const QString& fieldNames) {
  if (!list)
    return;
  qsizetype pos = 0;
  while (pos < fieldNames.size()) {
    // NextListItem moves pos past the item it returns, which is what ends the loop; "a;b" gives
    // two fields in that order.
    const QString name = NextListItem(fieldNames, pos, u';');
    list->append(FieldByName(name));
  }
}

// The before-scroll step runs whether or not a record is found; the after-scroll step runs only on
// success.
bool TDLDataSet::Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options) {
  DoBeforeScroll();
  const bool result = LocateKeys(keyFields, VariantToArray(keyValues), options);
  if (result)
    DoAfterScroll();
  return result;
}

// The result fields are read from the record found, so the cursor is left there after a successful
// lookup.
QVariant TDLDataSet::Lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields) {
  if (LocateKeys(keyFields, VariantToArray(keyValues), 0) && !resultFields.isEmpty())
    return FieldValues(resultFields);
  return QVariant();
}

// Expects values as LocateKeys prepares them: as many as there are fields, with text trimmed and,
// for loCaseInsensitive, in upper case. Every field must match, and a null matches only a null.
bool TDLDataSet::MatchesKeys(const QList<TField*>& fields, const QVariantList& values, TLocateOptions options) {
  for (int i = 0; i < fields.size(); ++i) {
    TField* field = fields.at(i);
    const QVariant& search = values.at(i);
    QVariant value = field->GetAsVariant();
    if (value.isNull()) {
      if (!search.isNull())
        return false;
      continue;
    }
    if (search.isNull())
      return false;
    if (IsLocateTextType(field->DataType())) {
      QString text = value.toString();
      if (options & loCaseInsensitive)
        text = QLocale().toUpper(text);
      text = TrimRight(text);
      const QString key = search.toString();
      // A partial key needs only to begin the text: "Sm" matches "Smith". An empty partial key
      // therefore matches every text that is not null.
      if (options & loPartialKey) {
        if (!text.startsWith(key))
          return false;
      } else if (text != key)
        return false;
      continue;
    }
    // The field's value takes the key's type, not the other way round; a value that cannot be
    // converted is no match.
    if (!value.convert(search.metaType()))
      return false;
    if (field->DataType() == ftBlob || field->DataType() == ftGraphic) {
      if (value.typeId() != search.typeId() || value != search)
        return false;
      continue;
    }
    if (QVariant::compare(value, search) != QPartialOrdering::Equivalent)
      return false;
  }
  return true;
}

bool TDLDataSet::LocateNear(const QString& keyFields, const QVariantList& values, int hint) {
  CheckActive();
  DisableControls();
  auto enableControls = ScopeExit([this] { EnableControls(); });
  DoBeforeScroll();
  const bool result = RefindRecord(keyFields, values, hint);
  if (result)
    DoAfterScroll();
  return result;
}

// Searches in three steps, cheapest first: the current record, up to cNearRows rows on either side
// of near, then the whole data set from the first record. A negative near skips the second step.
bool TDLDataSet::LocateKeys(const QString& keyFields, const QVariantList& values, TLocateOptions options, int near) {
  DisableControls();
  auto enableControls = ScopeExit([this] { EnableControls(); });
  bool found = false;
  QList<TField*> fields;
  GetFieldList(&fields, keyFields);
  // A different number of fields and values counts as not found, before the cursor has moved.
  if (fields.size() != values.size())
    return false;
  QVariantList search = values;
  for (int i = 0; i < fields.size(); ++i) {
    QVariant& v = search[i];
    if (v.isNull())
      continue;
    if (IsLocateTextType(fields.at(i)->DataType())) {
      QString text = v.toString();
      if (options & loCaseInsensitive)
        text = QLocale().toUpper(text);
      v = TrimRight(text);
      continue;
    }
    // Integer keys are widened to 64 bits because MatchesKeys converts the field to the key's
    // type: a field value above 2147483647 must not be narrowed to fit a small key.
    switch (v.typeId()) {
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::SChar:
    case QMetaType::Char:
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
      v = v.toLongLong();
      break;
    case QMetaType::Float:
      // A single-precision key keeps its fraction: compared as a double, not cut to an integer.
      v = double(v.toFloat());
      break;
    default:
      break;
    }
  }
  const int savedPos = FCurRec;
  const bool hadRecord = HasRecord();
  if (hadRecord) {
    UpdateCursorPos();
    found = MatchesKeys(fields, search, options);
  }
  if (!found && near >= 0) {
    // A record that rows added or removed before it moved a little is found without a scan.
    const int count = GetUnfilteredCount();
    // A near index past the end is pulled back to the last row: 50 in a result of 20 rows becomes
    // 19. Distance 1 then tests 18 and skips 20.
    const int centre = std::min(near, count - 1);
    for (int distance = 1; distance <= cNearRows && !found; ++distance)
      for (const int position : {centre - distance, centre + distance}) {
        if (position < 0 || position >= count)
          continue;
        FCurRec = position;
        Resync();
        // Under a filter, Resync may settle on another record when the one at position is
        // rejected. Comparing the cursor makes sure the match is for the row that was asked for.
        if (HasRecord() && FCurRec == position && MatchesKeys(fields, search, options)) {
          found = true;
          break;
        }
      }
  }
  if (!found) {
    First();
    while (HasRecord() && !Eof()) {
      if (MatchesKeys(fields, search, options)) {
        found = true;
        break;
      }
      Next();
    }
  }
  // The probes and the scan have moved the cursor, so a failed search goes back to where it began.
  if (!found && hadRecord) {
    FCurRec = savedPos;
    Resync();
  }
  return found;
}

// ---- Copying ------------------------------------------------------------------------------------------

void TDLDataSet::CopyRecord(TDataSet* source) {
  if (!source->Active())
    throw Exception(QStringLiteral("Source dataset closed"));
  Append();
  auto* dlSource = dynamic_cast<TDLDataSet*>(source);
  bool copyRecord = false;
  for (int i = 0; i < source->FieldCount(); ++i) {
    TField* sourceField = source->Fields(i);
    // Fields are paired by name, not position; a source field the target lacks is skipped.
    TField* field = FindField(sourceField->FieldName());
    if (!field)
      continue;
    if (dlSource) {
      // The record is copied whole after the loop, so any value the source has loaded only in part
      // must be complete by then.
      if (!dlSource->RequestFullData(sourceField))
        throw Exception(QStringLiteral("Could not load data for field [%1]").arg(field->FieldName()));
      copyRecord = true;
    } else if ((field->DataType() == ftString || field->DataType() == ftMemo) &&
               (sourceField->DataType() == ftWideString || sourceField->DataType() == ftWideMemo))
      field->SetAsString(sourceField->AsWideString());
    else
      field->SetAsVariant(sourceField->Value());
  }
  if (copyRecord) {
    TDLRecData* target = GetActiveRecData();
    TDLRecData* from = dlSource->GetActiveRecData();
    Assert(target != nullptr && from != nullptr);
    target->CopyFrom(from);
    // CopyFrom writes past the field objects, so one event reports the whole record as changed.
    DataEvent(deRecordChange);
  }
  Post();
}

void TDLDataSet::CopyRecs(TDataSet* source) {
  if (!source->Active())
    throw Exception(QStringLiteral("Source dataset closed"));
  Open();
  source->DisableControls();
  auto enableControls = ScopeExit([source] { source->EnableControls(); });
  // The loop leaves the source at its end; this bookmark takes it back. An empty source gives an
  // empty bookmark, and there is nothing to return to.
  const TBookmark bookmark = source->GetBookmark();
  source->First();
  while (!source->Eof()) {
    CopyRecord(source);
    source->Next();
  }
  if (!bookmark.isEmpty())
    source->GotoBookmark(bookmark);
}

void TDLDataSet::AssignFields(const QList<TField*>& fields) {
  Close();
  ClearFields();
  FieldDefs().clear();
  for (TField* field : fields) {
    if (!field->Visible())
      continue;
    const TFieldType type = DataTypeToSupportedDataType(field->DataType());
    // Only these types keep a size here; the others get 0 whatever the source field says.
    const bool sized = type == ftString || type == ftWideString || type == ftGuid || type == ftWideMemo;
    // The last value is the required flag: no field is required in the new structure, even if it
    // was in the source.
    FieldDefs().append(TFieldDef{field->FieldName(), type, sized ? field->Size() : 0, false});
  }
}
