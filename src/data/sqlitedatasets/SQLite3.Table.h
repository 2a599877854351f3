#pragma once
// TDLTable: one table (or view) of a TDLSQLiteDatabase as an editable data set without the caller
// writing SQL. It builds its SELECT from the table name, its fields, the values of a master data
// set's current row, the index order, the filter and a row window (Limit, Offset), and hands it to
// the SQL data set, which loads, edits and saves the rows. It also creates, empties and drops its
// table.
//
// The table name is parsed once, when it is set; the table's facts are asked of the connection once
// per open (GetTableFacts), and the SELECT is built from them by BuildTableSelect
// (SQLite3.TableSelect.h) without asking the engine.
//
// Master values never become SQL text: each one is a named parameter of the SELECT, bound with the
// storage class it has in the master row whenever the statement runs.

#include "DB.IndexDefs.h"
#include "Data.QualifiedName.h"
#include "SQLite3.SQLDataSet.h"
#include "SQLite3.TableFacts.h"
#include "SQLite3.TableSelect.h"

#include <QStringList>
#include <functional>

// Follows the current row of a master data set for a detail data set: OnMasterChange when the master
// opens or moves to another row (or a linked field changes), OnMasterDisable when it closes.
class TMasterDataLink : public TDataLink {
public:
  ~TMasterDataLink() override { SetDataSet(nullptr); }
  // The master data set; nullptr for none.
  TDataSet* MasterSource() const { return DataSet(); }
  void SetMasterSource(TDataSet* value);
  const QString& FieldNames() const { return FFieldNames; }
  void SetFieldNames(const QString& value) { FFieldNames = value; }
  // The master is open.
  bool Active() const { return FActive; }
  // The master's fields named by FieldNames, in order; unknown names raise.
  QList<TField*> Fields() const;

  std::function<void()> OnMasterChange;
  std::function<void()> OnMasterDisable;

protected:
  void DataEvent(TDataEvent event, qintptr info) override;
  void DataSetDestroyed() override;

private:
  void UpdateActive();

  QString FFieldNames;
  bool FActive = false;
};

// A data set that follows a master data set (a table's MasterSource, a query's DataSource).
class IDetailDataSet {
public:
  virtual ~IDetailDataSet() = default;
  virtual TDataSet* MasterDataSet() const = 0;
};

// The value of a master field for binding: the stored value by its storage class for an SQL data
// set; integers, doubles, booleans (as 0 or 1) and bytes of any other data set, else its text.
QVariant MasterFieldValue(TDataSet* master, TField* field);

// The rows of a SELECT whose parameters Bind binds; -1 when it does not prepare.
qint64 CountBoundRows(TDLSQLiteDatabase* database, const QString& sql,
                      const std::function<void(TSQLiteSQLHandle*)>& bind);

// Raises "Circular reference" when Master is Detail or follows it through a chain of masters.
void CheckMasterLink(TDataSet* detail, TDataSet* master);

class TDLTable : public TDLSQLDataSet, public IDetailDataSet {
  Q_OBJECT
  Q_PROPERTY(QString TableName READ TableName WRITE SetTableName)
  Q_PROPERTY(QString IndexName READ IndexName WRITE SetIndexName)
  Q_PROPERTY(QString IndexFieldNames READ IndexFieldNames WRITE SetIndexFieldNames)
  Q_PROPERTY(QString DescFields READ DescFields WRITE SetDescFields)
  Q_PROPERTY(QString MasterFields READ MasterFields WRITE SetMasterFields)
  Q_PROPERTY(bool DefaultIndex READ DefaultIndex WRITE SetDefaultIndex)
  Q_PROPERTY(bool Exists READ Exists)
  Q_PROPERTY(bool StoreDefs READ StoreDefs WRITE SetStoreDefs)
  Q_PROPERTY(int Limit READ Limit WRITE SetLimit)
  Q_PROPERTY(int Offset READ Offset WRITE SetOffset)
  Q_PROPERTY(bool ShowRowID READ ShowRowID WRITE SetShowRowID)
  Q_PROPERTY(bool IsWithoutRowID READ IsWithoutRowID)
  Q_PROPERTY(bool IsStrict READ IsStrict)

public:
  explicit TDLTable(QObject* owner = nullptr);
  ~TDLTable() override;

  // SQL text: "t", "[s].[t]", "\"a\"\"b\""; only while closed.
  const QString& TableName() const { return FTableName; }
  void SetTableName(const QString& value);
  // TableName as parsed when it was set.
  const TQualifiedName& Table() const { return FTable; }
  const TIndexDefs& IndexDefs() const { return FIndexDefs; }
  void SetIndexDefs(const TIndexDefs& value) { FIndexDefs = value; }
  QString IndexName() const { return FFieldsIndex ? QString() : FIndexName; }
  void SetIndexName(const QString& value) { SetIndex(value, false); }
  // Fields joined by ";".
  QString IndexFieldNames() const { return FFieldsIndex ? FIndexName : QString(); }
  void SetIndexFieldNames(const QString& value) { SetIndex(value, !value.isEmpty()); }
  // Fields of IndexFieldNames that sort descending, joined by ";".
  const QString& DescFields() const { return FDescFields; }
  void SetDescFields(const QString& value);
  TDataSet* MasterSource() const { return FMasterLink.MasterSource(); }
  TDataSet* MasterDataSet() const override { return MasterSource(); }
  // Raises "Circular reference" for a master that is, or follows, this data set.
  void SetMasterSource(TDataSet* value);
  const QString& MasterFields() const { return FMasterLink.FieldNames(); }
  void SetMasterFields(const QString& value);
  bool DefaultIndex() const { return FDefaultIndex; }
  void SetDefaultIndex(bool value) { FDefaultIndex = value; }
  bool Exists();
  bool StoreDefs() const { return FStoreDefs; }
  void SetStoreDefs(bool value) { FStoreDefs = value; }
  // Rows to load; -1 for all.
  int Limit() const { return FLimit; }
  void SetLimit(int value);
  int Offset() const { return FOffset; }
  void SetOffset(int value);
  bool ShowRowID() const { return FShowRowID; }
  void SetShowRowID(bool value);
  bool IsWithoutRowID() const { return FIsWithoutRowID; }
  bool IsStrict() const { return FIsStrict; }
  int IndexFieldCount();

  // The table from FieldDefs (or the persistent fields) and IndexDefs. Closed only.
  void CreateTable();
  // DROP TABLE. Closed only.
  void DeleteTable();
  // Deletes every row; an open table stays open, empty.
  void EmptyTable();

  void GetIndexNames(QStringList& list);
  // The field at Index of the current index (IndexFieldNames, else the fields of IndexName);
  // "Index field missing" past its end.
  TField* GetIndexField(int index);
  void SetIndexField(int index, TField* value);
  // The master's linked fields and this data set's fields of the matching index.
  void GetDetailLinkFields(QList<TField*>& masterFields, QList<TField*>& detailFields);
  // Reads the index definitions (with the table's other facts); the primary one gives the default
  // order.
  void UpdateIndexDefs();
  // The SELECT of the current settings.
  QString BuildSelectSQL(bool ordering = true);
  // The SELECT of the last open with Clause in place of the index order, before the row window.
  QString OrderedSQL(const QString& clause) const override;

  void MasterChanged();
  void MasterDisabled();

  bool GetServerFilter() override;
  void SetupFields() override;

protected:
  void InitializeKeyFields() override;
  void InternalOpen() override;
  void InternalClose() override;
  void InternalInitFieldDefs() override;
  void DoOnNewRecord() override;
  void DoStatementPrepared(TSQLiteSQLHandle* handle) override;
  void CalcRecordCount() override;
  virtual void RebuildSQL();

private:
  void SetIndex(const QString& value, bool fieldsIndex);
  void ParseLinkFields();
  // A Refresh that keeps the current row and survives being called while closed.
  void RefreshKeepingRow();
  // The table's facts, its index definitions and primary-key fields, in one question.
  void ReadTableFacts();
  // A row-id alias of the table as its facts tell.
  bool IsRowIDColumn(const QString& name) const;
  // One term per linked master field; the master values go to FMasterValues.
  QList<TTableSelectTerm> BuildMasterTerms();
  QString CurrentIndexFields();
  // The statement with the master values bound, for counting.
  void BindMasterValues(TSQLiteSQLHandle* handle);

  QString FTableName;
  TQualifiedName FTable;
  // As read at the last open (or index-definition update).
  TTableFacts FFacts;
  TIndexDefs FIndexDefs;
  bool FFieldsIndex = false;
  QString FIndexName;
  bool FDefaultIndex = true;
  TMasterDataLink FMasterLink;
  QStringList FMasterFieldsList;
  QStringList FDetailFieldsList;
  bool FStoreDefs = false;
  QString FPrimaryIndexFields;
  bool FIndexDefsRead = false;
  int FOffset = 0;
  int FLimit = -1;
  QString FDescFields;
  bool FShowRowID = false;
  bool FIsWithoutRowID = false;
  bool FIsStrict = false;
  // Parameter name and master value of each "= :name" term of the last SELECT built.
  QList<QPair<QString, QVariant>> FMasterValues;
  // What the SELECT of the last open was built from.
  TTableSelectSettings FSelectSettings;
  // The last SELECT built could not take the filter: the filter runs on the loaded rows.
  bool FClientFilter = false;
};
