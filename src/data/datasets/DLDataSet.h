#pragma once
// TDLDataSet: the data set over a record store. Every record buffer is a TDLRecData of the store's
// making, the cursor is a position in the store, bookmarks are the store's. Subclasses supply the
// store, the record class and the field definitions; the memory, object-list and SQL data sets
// derive from it.
//
// Filtering runs locally through the filter language (TDLExpr) and OnFilterRecord; the filtered
// count and the numbers of the passing records are computed when the data set opens. Positions
// kept by the cursor (FCurRec) are store positions, filtered or not: InternalLast, the append of a
// post and the bound test of a delete use the store's count, and SetRecNo maps a record number to
// the position of the record that carries it.

#include "DataSet.h"
#include "Data.DataSetData.h"
#include "Data.Expr.h"

#include <QList>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>
#include <vector>

class EBookmarkError : public EDatabaseError {
public:
  using EDatabaseError::EDatabaseError;
};

class TDLDataSet : public TDataSet {
public:
  TDLDataSet();
  ~TDLDataSet() override;
  TDLDataSet* AsDLDataSet() override { return this; }

  // Published.
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value) { FReadOnly = value; }
  int MaxBlobSize() const { return FMaxBlobSize; }
  void SetMaxBlobSize(int value) { FMaxBlobSize = value; }
  const QString& Filter() const { return FFilter; }
  virtual void SetFilterText(const QString& value);
  void SetFilter(const QString& value) { SetFilterText(value); }
  bool Filtered() const { return FFiltered; }
  virtual void SetFiltered(bool value);
  TFilterOptions FilterOptions() const { return FFilterOptions; }
  virtual void SetFilterOptions(TFilterOptions value);
  QString FilterDateFormat() const { return FExpr->DateFormat(); }
  void SetFilterDateFormat(const QString& value) { FExpr->SetDateFormat(value); }
  TFilterRecordEvent OnFilterRecord;

  // Public.
  int FilteredCount();
  int FilteredRecNo();
  int UnfilteredCount() { return GetUnfilteredCount(); }
  int UnfilteredRecNo() { return GetUnfilteredRecNo(); }
  const QString& KeyFieldNames() const { return FKeyFieldNames; }
  void SetKeyFieldNames(const QString& value) { FKeyFieldNames = value; }
  const QString& OriginKeyFieldNames() const { return FOriginKeyFieldNames; }
  void SetOriginKeyFieldNames(const QString& value) { FOriginKeyFieldNames = value; }
  bool ServerFilter() { return GetServerFilter(); }
  bool CacheBlobs() const { return FCacheBlobs; }
  void SetCacheBlobs(bool value) { FCacheBlobs = value; }
  // The filter acts on the loaded records: Filtered, and OnFilterRecord or a filter text that the
  // statement did not take in (GetServerFilter) at the last open.
  bool FilterActive() const;

  // Own virtual operations.
  virtual void DoCustomLike(const QVariant& source, const QVariant& pattern, bool& result);
  virtual void InitializeKeyFields();
  virtual void InvalidateKeyFields() { FInitialized = false; }
  virtual std::unique_ptr<TDLDataSetData> CreateDataSetData() { return nullptr; }
  virtual int GetUnfilteredCount();
  virtual int GetUnfilteredRecNo();
  virtual bool GetServerFilter() { return false; }
  virtual TDLRecDataClass RecDataClass() { return &CreateRecDataOf<TDLRecData>; }
  virtual void SetupFields() {}
  virtual TFieldType DataTypeToSupportedDataType(TFieldType dataType);
  virtual bool Sortable() { return false; }
  virtual bool ValidRecordCount() { return true; }
  virtual bool RequestFullData(TField* field) { return HasFullData(field); }
  virtual bool HasFullData(TField* field);
  virtual void DiscardData(TField* field);
  virtual void DiscardData(const TFieldTypes& fieldTypes);
  virtual QString GetGUIDFieldAsString(TField* field, bool quote);
  virtual void CalcRecordCount() {}
  // The records held are all there is (a result whose loading the user stopped): a change of the
  // filter filters them where they are instead of opening the data set again.
  virtual bool FiltersHeldRecords() { return false; }
  // After a reopen under a new filter: true when the user stopped it before its first rows came, with
  // the data set readied to open as it was (its order kept); the filter's change is then taken back.
  virtual bool TakeBackStoppedReopen() { return false; }
  // Around work that may run statements on the user's behalf for as long as they take (the re-open
  // of a filter change): an owner that can stop them offers it meanwhile.
  virtual void BeginLongWork() {}
  virtual void EndLongWork() {}

  // Platform operations.
  int GetRecordCount() override { return FilteredCount(); }
  int GetRecNo() override { return FilteredRecNo(); }
  void SetRecNo(int value) override;
  bool GetCanModify() override { return FCanModify && !FReadOnly; }
  TBookmark GetBookmark() override;
  QByteArray GetBookmarkStr() { return GetBookmark(); }
  bool BookmarkValid(const TBookmark& bookmark) override;
  int CompareBookmarks(const TBookmark& bookmark1, const TBookmark& bookmark2) override;
  TFieldClass GetFieldClass(TFieldType type) override;
  bool GetFieldData(TField* field, void* buffer) override;
  void SetFieldData(TField* field, const void* buffer) override;
  bool GetFieldString(TField* field, QString& text) override;
  // GetFieldString's text as a view valid until the record or the value changes; Holder keeps a text
  // that had to be made. The base copies through GetFieldString.
  virtual bool GetFieldStringView(TField* field, QStringView& view, QString& holder);
  std::unique_ptr<TBlobStreamBase> CreateBlobStream(TField* field, TBlobStreamMode mode) override;

  // Field data of the active record.
  bool FieldIsNull(TField* field);
  bool GetRawFieldData(TField* field, QByteArray& data);
  void SetRawFieldData(TField* field, const QByteArray& data, bool notNull);
  bool GetNativeFieldData(TField* field, QByteArray& data);
  void SetNativeFieldData(TField* field, const QByteArray& data, bool notNull);
  // The bookmark of the stored record at 1-based position RecNo.
  TBookmark GetBookmarkForRecNo(int recNo);
  // Moves to the bookmark when it can; an empty bookmark does nothing.
  void TryGotoBookmark(const TBookmark& bookmark);

  // Filtering, locating, copying.
  bool Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options);
  QVariant Lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields);
  // The fields of the ";"-separated list, in order; unknown names raise.
  void GetFieldList(QList<TField*>* list, const QString& fieldNames);
  void CopyRecord(TDataSet* source);
  void CopyRecs(TDataSet* source);
  // Field definitions from a field list; the data set stays closed.
  void AssignFields(const QList<TField*>& fields);
  // Tests the current record, then (Near >= 0) the records up to cNearRows on either side of
  // position Near, then scans from the first.
  bool LocateKeys(const QString& keyFields, const QVariantList& values, TLocateOptions options, int near = -1);
  // Locate by exact key values, trying the record at 0-based position Hint (where it stood before a
  // re-read) and its neighbours before any scan.
  bool LocateNear(const QString& keyFields, const QVariantList& values, int hint);
  static constexpr int cNearRows = 16;

  // For subclasses and the connection.
  void EnsureKeyFields();
  void AddRecData(std::unique_ptr<TDLRecData> recData, bool append);
  void CheckEditState();
  std::unique_ptr<TDLRecData> NewRecData();
  TDLRecData* GetActiveRecData();
  TDLDataSetData* Recs() const { return FRecs.get(); }
  // The descriptions of the fields in field order, for a store's constructor.
  TFieldDefs StoreFieldDefs() const;

protected:
  void InternalInitFieldDefs() override;
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() override { return FRecs != nullptr; }
  TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(TRecordBuffer& buffer) override;
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode getMode, bool doCheck) override;
  void InternalInitRecord(TRecordBuffer buffer) override;
  void InternalFirst() override { FCurRec = -1; }
  void InternalLast() override;
  void InternalEdit() override;
  void InternalPost() override;
  void InternalAddRecord(TRecordBuffer buffer, bool append) override;
  void InternalDelete() override;
  void InternalRefresh() override;
  void InternalSetToRecord(TRecordBuffer buffer) override;
  void InternalGotoBookmark(const TBookmark& bookmark) override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override;
  void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) override;
  int CursorPosition() override { return FCurRec; }
  void SetCursorPosition(int value) override { FCurRec = value; }
  bool FetchRecordAt(int row, TRecordBuffer buffer) override;
  void DoAfterOpen() override;
  void DoBeforeClose() override;
  void DoAfterPost() override;

  // The record fetch without the filter.
  TGetResult FetchRecord(TRecordBuffer buffer, TGetMode getMode, bool doCheck);
  bool SeekBookmark(const TBookmark& bookmark);
  // Raises the filter language's error for a text that does not compile here.
  void CheckFilterText(const QString& text);
  // Re-opens after a change of the filter; when that fails, Restore undoes the change, the data set
  // opens again as it was, and the error goes on. Stopped by the user before the first rows came, the
  // change is undone the same way, the cursor goes back to its record, and EAbort is raised.
  void ReopenUnderFilter(const std::function<void()>& restore);
  // The filter applied again to the records held, without reading any.
  void RefilterHeldRecords();
  void BeginFiltering();
  void EndFiltering();
  bool FilterRecord(TDLRecData* record);
  // FilterRecord for a record of the store, with its calculated fields.
  bool StoredRecordPasses(TDLRecData* stored);
  void CalcFilteredCount();
  void FilterIdentifierValue(const QString& ident, QVariant& value);
  // Goes to the record with the key values: first to Hint (a store position, -1 for none), then by
  // LocateKeys, which tests the current record before it scans.
  virtual bool RefindRecord(const QString& keyFields, const QVariantList& values, int hint);

  int FCurRec = -1;
  std::unique_ptr<TDLDataSetData> FRecs;
  // The closed store's spare records and its type, for the store of the next open (a reopen).
  std::vector<std::unique_ptr<TDLRecData>> FSpareRecords;
  const std::type_info* FSpareStoreType = nullptr;
  bool FInitialized = false;
  QString FKeyFieldNames;
  QString FOriginKeyFieldNames;
  QVariantList FPostedKeyValues;
  bool FCacheBlobs = false;
  bool FCanModify = true;

private:
  using TRecordBytesReader = std::function<QByteArray(TDLRecData*, const TFieldDef&)>;
  using TRecordBytesWriter = std::function<void(TDLRecData*, const TFieldDef&)>;
  bool GetActiveBytes(TField* field, QByteArray& data, const TRecordBytesReader& read);
  // Writes the bytes and has-data of the active record, then signals the field change.
  void SetActiveBytes(TField* field, bool notNull, const TRecordBytesWriter& write);
  bool MatchesKeys(const QList<TField*>& fields, const QVariantList& values, TLocateOptions options);

  bool FReadOnly = false;
  TRecordBuffer FOldBuffer = nullptr;
  TDLRecData* FFilterBuffer = nullptr;
  bool FFiltering = false;
  std::unique_ptr<TDLExpr> FExpr;
  int FFilteringCount = 0;
  int FMaxBlobSize = 0;
  int FFilteredCount = 0;
  // Store positions of the passing records, in order, as numbered on open.
  std::vector<int> FFilteredPositions;
  // The bookmark of the record just posted, for finding it again without a scan.
  TBookmark FPostedBookmark;
  QString FFilter;
  bool FFiltered = false;
  // The filter text went into the statement at the last open: the loaded records all pass.
  bool FServerFiltered = false;
  TFilterOptions FFilterOptions = 0;
};

// The text of a field for SQL and export: the data set's GetGUIDFieldAsString on a TDLDataSet, else the
// field's text, quoted as an SQL string when Quote is set.
QString GUIDFieldAsString(TField* field, bool quote);
