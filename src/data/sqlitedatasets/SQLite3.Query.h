#pragma once
// TDLQuery: the rows of the caller's SQL text, with named parameters, as a data set. Parameters are
// bound by the caller (ParamByName) or, for those left without a value, taken from the current row
// of a master data set (DataSource); the query then reopens whenever the master row changes. A filter
// goes into the SQL when the text allows it: a WHERE appended to a plain SELECT, the whole SELECT
// wrapped as a subquery where a WHERE would bind to a part of it; otherwise the loaded rows are
// filtered.

#include "DB.Params.h"
#include "SQLite3.SQLDataSet.h"
#include "SQLite3.Table.h"

#include <QStringList>

class TDLQuery;

// The query's link to its master data set.
class TDLDataLink : public TDataLink {
public:
  explicit TDLDataLink(TDLQuery* dataSet) : FDataSet(dataSet) {}
  ~TDLDataLink() override { SetDataSet(nullptr); }
  TDLQuery* DetailDataSet() const { return FDataSet; }

protected:
  void DataEvent(TDataEvent event, qintptr info) override;
  void DataSetDestroyed() override;

private:
  void RefreshParams();

  TDLQuery* FDataSet;
  bool FActive = false;
};

class TDLQuery : public TDLSQLDataSet, public IDetailDataSet {
  Q_OBJECT
  Q_PROPERTY(QString SQL READ SQL WRITE SetSQL)
  Q_PROPERTY(bool ParamCheck READ ParamCheck WRITE SetParamCheck)

public:
  explicit TDLQuery(QObject* owner = nullptr);
  ~TDLQuery() override;

  // The text; setting it closes the query.
  QString SQL() const { return FSQL.join(u'\n'); }
  void SetSQL(const QString& value) { SetSQLLines(value.split(u'\n')); }
  const QStringList& SQLLines() const { return FSQL; }
  void SetSQLLines(const QStringList& value);
  // Sets the text as SetSQL does, with its statement prepared by the caller (not yet stepped): the
  // parameters are named from it, and the next open reads its fields and first rows from it rather
  // than preparing the text again.
  void SetPreparedSQL(const QString& value, std::unique_ptr<TSQLiteSQLHandle> statement);
  // The parameters of the text, made from it when the list is empty.
  TParams& Params();
  // Copies the values of the parameters of the same names.
  void SetParams(const TParams& value);
  int ParamCount() { return Params().Count(); }
  TParam& ParamByName(const QString& name) { return Params().ParamByName(name); }
  bool ParamCheck() const { return FParamCheck; }
  void SetParamCheck(bool value) { FParamCheck = value; }
  // Runs every statement of the text in turn, each with the parameters bound.
  void ExecSQL();
  TDataSet* DataSource() const { return FDataLink.DataSet(); }
  // Raises "Circular reference" for a master that is, or follows, this query.
  void SetDataSource(TDataSet* value);
  TDataSet* MasterDataSet() const override { return DataSource(); }

  bool GetServerFilter() override;

protected:
  void DoBeforeOpen() override;
  void DoStatementPrepared(TSQLiteSQLHandle* handle) override;
  void SetSQLStrText(const QString& value) override;
  void CalcRecordCount() override;

private:
  friend class TDLDataLink;
  enum TFilterPlace { fpUnknown, fpWhere, fpSubquery, fpRows };

  void SQLChanged();
  // Names the parameters from the text (a SELECT's statement is kept for the open).
  void ReadParamNames(bool select);
  // Parameters to bind: the caller's values, master values for those without one. Raises "Required
  // param not set: " without a master.
  void BindMasterParams(TParams& bound);
  void BindParams(TSQLiteSQLHandle* handle);
  TFilterPlace FilterPlace();
  static QString StripTrailingSemicolons(const QString& text);

  QStringList FSQL;
  TParams FParams;
  // The parameters were named from the current text: an empty list stays empty until it changes.
  bool FParamsRead = false;
  TDLDataLink FDataLink{this};
  bool FParamCheck = true;
  TFilterPlace FFilterPlace = fpUnknown;
  // The filter named a field that only the loaded rows can be filtered on.
  bool FClientFilter = false;
};
