#pragma once
// TDLSQLDataSet: the rows of an SQL text on a TDLSQLiteDatabase as a data set. It never holds the
// whole result: its windowed store keeps about two windows of DefaultBufferLimit rows and asks for
// another one when a row outside them is needed; a window that starts where the last one ended is
// read on from the open statement, any other runs the statement again. A SELECT of exactly one
// table or view is editable: posts and deletes are written back through the connection by the
// row's key (its rowid, a hidden rowid column added to the SELECT, the primary key, or all columns
// of a view). The table and query data sets derive from it.

#include "Data.BufferedData.h"
#include "DLDataSet.h"
#include "Data.QualifiedName.h"
#include "SQLite3.InfoRecs.h"
#include "SQLiteRowDataSet.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class TDLSQLiteDatabase;
class TDLSQLiteRecData;
class TSQLiteSQLHandle;

class TDLSQLDataSet : public QObject, public TDLDataSet, public ISQLiteRowDataSet {
  Q_OBJECT
  Q_PROPERTY(QString OrderClause READ OrderClause WRITE SetOrderClause)
  Q_PROPERTY(bool SmartBuffering READ SmartBuffering WRITE SetSmartBuffering)
  Q_PROPERTY(bool RefreshAfterPost READ RefreshAfterPost WRITE SetRefreshAfterPost)
  Q_PROPERTY(bool CacheBlobs READ CacheBlobs WRITE SetCacheBlobs)
  Q_PROPERTY(bool AllowPreprocess READ AllowPreprocess WRITE SetAllowPreprocess)
  Q_PROPERTY(bool RecordCounting READ RecordCounting WRITE SetRecordCounting)
  Q_PROPERTY(bool InsertNulls READ InsertNulls WRITE SetInsertNulls)
  Q_PROPERTY(bool KeepOrderClause READ KeepOrderClause WRITE SetKeepOrderClause STORED false)

public:
  explicit TDLSQLDataSet(QObject* owner = nullptr);
  ~TDLSQLDataSet() override;

  // Published.
  TDLSQLiteDatabase* Database() const override { return FDatabase; }
  void SetDatabase(TDLSQLiteDatabase* value);
  const QString& OrderClause() const { return FOrderClause; }
  // Reads the first window in the new order. Stopped before that window was read, it raises EAbort
  // and leaves the clause, the rows held, the count and the position as they were.
  void SetOrderClause(const QString& value);
  bool SmartBuffering() const { return FSmartBuffering; }
  void SetSmartBuffering(bool value);
  bool RefreshAfterPost() const { return FRefreshAfterPost; }
  void SetRefreshAfterPost(bool value) { FRefreshAfterPost = value; }
  bool AllowPreprocess() const { return FAllowPreprocess; }
  void SetAllowPreprocess(bool value) { FAllowPreprocess = value; }
  bool RecordCounting() const { return FRecordCounting; }
  void SetRecordCounting(bool value) { FRecordCounting = value; }
  bool InsertNulls() const override { return FInsertNulls; }
  void SetInsertNulls(bool value) { FInsertNulls = value; }
  bool KeepOrderClause() const { return FKeepOrderClause; }
  void SetKeepOrderClause(bool value) { FKeepOrderClause = value; }

  // Public.
  const QString& SQLStr() const { return FSQLStr; }
  void SetSQLStr(const QString& value) { SetSQLStrText(value); }
  int LastRecNo() const override { return FLastRecNo; }
  void SetLastRecNo(int value) override { FLastRecNo = value; }
  bool Aborted() const { return FAborted; }
  // The user stopped the loading of the first window: the rows loaded so far are the whole result
  // until it is opened again. Sorting and filtering then order and filter them where they are, and
  // nothing runs the statement again.
  bool HoldsOnlyLoadedRows() const { return FStopped; }
  // Orders the rows held by the fields (name, descending), the first deciding first; no fields give
  // the order they were loaded in. Raises for a name that is no field.
  void SortLoadedRows(const QList<QPair<QString, bool>>& fieldsDescending);
  // Between Begin and End (counted) rows are read only from the window held: a row outside it reads
  // as missing, and no statement starts. Painting reads this way; what is not held shows as a
  // placeholder until the user asks for it (a scroll, a move, Refresh), which reads it as long work.
  void BeginHeldRowsOnly() { ++FHeldRowsOnly; }
  void EndHeldRowsOnly() { --FHeldRowsOnly; }
  bool ReadsHeldRowsOnly() const { return FHeldRowsOnly > 0; }
  bool EofReached() const { return FEofReached; }
  void SetEofReached(bool value) override { FEofReached = value; }
  void SetAborted(bool value) override { FAborted = value; }
  bool VisitRecordsAt(const std::vector<int>& Positions, const std::vector<int>& Slots,
                      const TRecordVisit& Visit) override;
  // The single table (or view) the rows are written back to; empty when they cannot be.
  const TQualifiedName& InternalTableName() const override { return FInternalTableName; }
  const QString& CurrentSQL() const { return FCurrentSQL; }
  const TFieldInfoRecs& FieldInfoRecs() const override { return FFieldInfoRecs; }
  const TTableInfoRecs& TableInfoRecs() const override { return FTableInfoRecs; }
  // The source column of a field ("" for a computed one); the column name of generated SQL.
  QString FieldOrigin(const TField* field) const override { return FOrigins.value(field->FieldName()); }
  TDLDataSet* RowsDataSet() override { return this; }

  // Loads the window of rows Offset .. Offset + Limit - 1 into the store.
  void LoadRecords(qint64 offset, qint64 limit);
  // The stored value of the current row by its storage class: qint64, double, QString, QByteArray, or
  // null.
  QVariant GetActualValue(TField* field) override;
  // The same for the row as stored, before the current edit.
  QVariant GetActualOldValue(TField* field) override;
  // Whether the row as stored holds the field's value in full: a large blob may be left out of the
  // window, and a row posted without a read-back lacks the values it did not write.
  bool OldValueHeld(TField* field) override;
  QVariant GetOldIdentityValue(TField* field) override;
  // The text of a grid cell or a copy: empty for NULL or a blob; numeric date-times in the configured
  // form; currency with its scale, floats by their display format; a GUID blob as braced text.
  QString GetActualDisplayValue(TField* field);
  QString GetDeclaredType(TField* field) const override { return FDeclaredTypes.value(field->FieldName()); }
  // The digits after the point that the column of a field definition declares ("REAL(10,2)": 2); -1
  // when it declares none. Known once the definitions were read.
  int DeclaredScale(const QString& fieldName) const { return FDeclaredScales.value(fieldName, -1); }
  // The statement the rows are read with when Clause ("order by ...") orders them: the current
  // statement with the clause after it; the current statement alone for an empty clause.
  virtual QString OrderedSQL(const QString& clause) const;
  // Runs every statement of SQLStr in turn.
  void ExecSQLStr();
  // Keeps a statement of Text, prepared on this data set's connection (and reset, when it ran), for
  // the next open, field definitions or window that asks for Text: it is taken instead of preparing
  // the text again, unless the schema moved since it was prepared. Two statements are kept, the last
  // ones handed in (an open wants the text and its rewrite); the caller that ran a SELECT hands its
  // statement over with Text = SQLStr.
  void KeepStatement(std::unique_ptr<TSQLiteSQLHandle> statement, const QString& text);
  static QString TrimTrailingSemicolons(const QString& text);
  // The filter that may go into the statement (the connection's FixFilterExpression over this data
  // set's fields); empty when it must be applied to the loaded records.
  QString FixFilterExpression(const QString& filter);

  // The column analysis of the open step.
  void PreprocessSQL(QString& sql);
  // Whether a result column of that final name is shown: the column analysis keeps only those.
  std::function<bool(const QString&)> ShownColumns();
  void InitKeyFields();

  // Overrides of the framework.
  void DoCustomLike(const QVariant& source, const QVariant& pattern, bool& result) override;
  std::unique_ptr<TDLDataSetData> CreateDataSetData() override;
  int GetUnfilteredCount() override;
  TDLRecDataClass RecDataClass() override;
  void SetupFields() override;
  TFieldType DataTypeToSupportedDataType(TFieldType dataType) override;
  bool Sortable() override;
  bool ValidRecordCount() override { return FEofReached; }
  void InternalLast() override;
  bool RequestFullData(TField* field) override;
  bool FiltersHeldRecords() override { return FStopped && Active(); }
  bool TakeBackStoppedReopen() override;
  // Counted: the outermost raises LongWorkStarted and LongWorkEnded.
  void BeginLongWork() override;
  void EndLongWork() override;

signals:
  // Around work that runs statements for the user (a window of rows, a sort, a filter, a count):
  // whoever shows the data set may offer Stop meanwhile. Never nested.
  void LongWorkStarted();
  void LongWorkEnded();

public:
  QString GetGUIDFieldAsString(TField* field, bool quote) override;
  void CalcRecordCount() override;
  // The text of a string field whatever the value's storage class.
  bool GetFieldString(TField* field, QString& text) override;
  bool GetFieldStringView(TField* field, QStringView& view, QString& holder) override;
  // The text GetFieldString gives is not the stored value whole: it stops at a NUL character, or the
  // engine gave it in other characters than it stores (bytes that are no UTF-8, U+FFFE, U+FFFF).
  bool FieldTextCut(TField* field);
  // Both read a value left out of the window first.
  std::unique_ptr<TBlobStreamBase> CreateBlobStream(TField* field, TBlobStreamMode mode) override;
  // A stored BLOB reads as its bytes whatever the field's type, and bytes written are a BLOB: a value
  // read and written back keeps its bytes and its storage class.
  bool GetFieldBytes(TField* field, QByteArray& bytes) override;
  bool SetFieldBytes(TField* field, const QByteArray& bytes) override;

protected:
  void InternalOpen() override;
  void InternalClose() override;
  void InternalInitFieldDefs() override;
  void InternalPost() override;
  // The row is written by then: a failing read-back or view refresh says it was saved.
  void ShowPostedRecord() override;
  void InternalDelete() override;
  void CreateFields() override;
  // After a re-open only the first window is read: a hint beyond it has its window read first (the
  // engine skips the rows before it), so that the record is found there, not by a scan.
  bool RefindRecord(const QString& keyFields, const QVariantList& values, int hint) override;

  // Called with the prepared window statement before rows are read (the query data set binds its
  // parameters here).
  virtual void DoStatementPrepared(TSQLiteSQLHandle* handle);
  virtual void SetSQLStrText(const QString& value);

  void CheckDatabase();
  // The kept statement of Text while it is still good for the schema (asked inside a scope of schema
  // answers); null otherwise. Take moves it out.
  TSQLiteSQLHandle* KeptStatement(const QString& text);
  std::unique_ptr<TSQLiteSQLHandle> TakeKeptStatement(const QString& text);
  void CountRecords(const QString& sql);
  // The window statement for rows from Offset on. A SELECT that takes a LIMIT clause skips the rows
  // before Offset inside the engine instead of handing each one over; an ordered one reads just the
  // Limit rows of the window (LIMIT Limit OFFSET Offset), so that the engine never sorts more than the
  // rows up to the window's end.
  void OpenWindowStatement(qint64 offset, qint64 limit, bool allowSkip = true);
  // The ordered statement that takes a LIMIT for each window, ending with the row's key where there
  // is one; empty when the statement takes no LIMIT.
  QString WindowedOrderSQL();
  void FreeWindowStatement();

  QPointer<TDLSQLiteDatabase> FDatabase;
  TSQLiteSQLHandle* FSQLHandle = nullptr; // the statement being opened; not owned
  QString FSQLStr;
  bool FAborted = false;
  bool FStopped = false;
  int FLongWorkDepth = 0;
  // Inside LoadRecords or a count: the store is not to be loaded again from within (a paint).
  int FLoadingRecords = 0;
  int FHeldRowsOnly = 0;
  // The place each held row was loaded at, noted at the first sort of a stopped result.
  QHash<const TDLRecData*, int> FLoadRank;
  QString FOrderClause;
  bool FSmartBuffering = true;
  bool FRefreshAfterPost = true;
  // Why the row a post wrote could not be read back; told once the post is done.
  QString FReReadFailure;
  std::unique_ptr<TSQLiteSQLHandle> FSingleSQLHandle;
  // The statement text the window statement stands for (its handle may be one made for SQLStr).
  QString FSingleSQLText;
  bool FAllowPreprocess = true;
  bool FRecordCounting = false;
  bool FInsertNulls = false;
  QHash<QString, QString> FDeclaredTypes;
  QHash<QString, int> FDeclaredScales;
  bool FKeepOrderClause = false;
  TQualifiedName FInternalTableName;
  QString FCurrentSQL;
  bool FEofReached = false;
  TTableInfoRecs FTableInfoRecs;
  TFieldInfoRecs FFieldInfoRecs;
  qint64 FLastRecordLoaded = -1;
  int FLastRecNo = 0;
  QHash<QString, QString> FOrigins;
  // While opening: the statement being analysed, prepared by the open (not owned); and a statement
  // of FCurrentSQL prepared and never stepped, which gives the fields and then the first window.
  const TSQLiteSQLHandle* FAnalysedHandle = nullptr;
  std::unique_ptr<TSQLiteSQLHandle> FPreparedWindow;
  QString FPreparedWindowSQL;
  // The statement text last tested for an appended LIMIT clause, and the answer.
  QString FSkipTestedSQL;
  bool FSkipInEngine = false;
  // The window statement is a LIMIT window of the ordered statement (it ends with the window).
  bool FWindowLimited = false;
  // WindowedOrderSQL's answer and the ordered text and key it was worked out for.
  QString FWindowTestedSQL;
  QString FWindowTestedKey;
  QString FWindowSQL;

private:
  // The record of the row as stored: the one being edited, else the active one.
  TDLSQLiteRecData* StoredRow();
  // See KeepStatement; the last one handed in last.
  struct TKeptStatement {
    QString SQL;
    std::unique_ptr<TSQLiteSQLHandle> Statement;
  };
  std::vector<TKeptStatement> FKeptStatements;

  // What the windowed store asks of its owner, answered by the data set.
  class TStoreOwner : public IBufferedDataOwner {
  public:
    explicit TStoreOwner(TDLSQLDataSet* dataSet) : FDataSet(dataSet) {}
    int UnfilteredCount() override { return FDataSet->GetUnfilteredCount(); }
    int RecordCount() override { return FDataSet->GetUnfilteredCount(); }
    int RecordBufferCount() override { return 2; }
    QString KeyFieldNames() override { return FDataSet->FKeyFieldNames; }
    bool LoadingRecords() override { return FDataSet->FLoadingRecords > 0 || FDataSet->FHeldRowsOnly > 0; }
    bool CountKnown() override { return FDataSet->FEofReached; }

  private:
    TDLSQLDataSet* FDataSet;
  };
  TStoreOwner FStoreOwner{this};
  // "select ? like ?", prepared once for the filter's LIKE.
  std::unique_ptr<TSQLiteSQLHandle> FLikeHandle;
  QMetaObject::Connection FDatabaseDestroyed;
};

// The field's text is its whole value (FieldTextCut), so that a control showing the text can write it
// back.
bool FieldTextIsWhole(TField* field);
