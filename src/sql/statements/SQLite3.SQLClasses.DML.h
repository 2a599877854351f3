#pragma once
// The statements that change rows: INSERT (with UPSERT and RETURNING), UPDATE and DELETE. Each clause
// keyword starts a line and what follows it is indented by one step.

#include "SQLite3.SQLClasses.Table.h"
#include "SQLite3.SQLClasses.h"

#include <QString>
#include <QStringList>
#include <memory>

// One SET assignment: a column and its value, or a parenthesised column list and its values.
class TUpdateItem : public TSQLBase {
public:
  QStringList& Columns() { return FColumns; }
  const QStringList& Columns() const { return FColumns; }
  TExprList& Values() const { return *FValues; }
  bool UseColumnList() const { return FUseColumnList; }
  void SetUseColumnList(bool value) { FUseColumnList = value; }
  QString Text() const override;

private:
  QStringList FColumns;
  std::unique_ptr<TExprList> FValues = std::make_unique<TExprList>();
  bool FUseColumnList = false;
};

using TUpdateItemList = TSQLObjectList<TUpdateItem>;

// One ON CONFLICT clause.
class TUpsertClause : public TSQLBase {
public:
  // The conflict target; nil when none.
  TIndexColumnList* IndexedColumns() const { return FIndexedColumns.get(); }
  void SetIndexedColumns(std::unique_ptr<TIndexColumnList> value) { SetOwned(FIndexedColumns, std::move(value)); }
  TExpr* ConflictWhereExpr() const { return FConflictWhereExpr.get(); }
  void SetConflictWhereExpr(std::unique_ptr<TExpr> value) { SetOwned(FConflictWhereExpr, std::move(value)); }
  // DO NOTHING.
  bool Nothing() const { return FNothing; }
  void SetNothing(bool value) { FNothing = value; }
  // The DO UPDATE SET assignments; nil when none.
  TUpdateItemList* UpdateList() const { return FUpdateList.get(); }
  void SetUpdateList(std::unique_ptr<TUpdateItemList> value) { SetOwned(FUpdateList, std::move(value)); }
  TExpr* UpdateWhereExpr() const { return FUpdateWhereExpr.get(); }
  void SetUpdateWhereExpr(std::unique_ptr<TExpr> value) { SetOwned(FUpdateWhereExpr, std::move(value)); }
  QString Text() const override;

private:
  std::unique_ptr<TIndexColumnList> FIndexedColumns;
  std::unique_ptr<TExpr> FConflictWhereExpr;
  bool FNothing = false;
  std::unique_ptr<TUpdateItemList> FUpdateList;
  std::unique_ptr<TExpr> FUpdateWhereExpr;
};

class TReturningTerm : public TSQLBase {
public:
  TExpr* Expr() const { return FExpr.get(); }
  void SetExpr(std::unique_ptr<TExpr> value) { SetOwned(FExpr, std::move(value)); }
  // RETURNING *.
  bool All() const { return FAll; }
  void SetAll(bool value) { FAll = value; }
  bool UseAs() const { return FUseAs; }
  void SetUseAs(bool value) { FUseAs = value; }
  QString ColumnAlias() const { return FColumnAlias; }
  void SetColumnAlias(const QString& value) { FColumnAlias = value; }
  QString Text() const override;

private:
  std::unique_ptr<TExpr> FExpr;
  bool FAll = false;
  bool FUseAs = false;
  QString FColumnAlias;
};

class TReturningClause : public TSQLBase {
public:
  TSQLObjectList<TReturningTerm>& ReturningTerms() const { return *FReturningTerms; }
  QString Text() const override;

private:
  std::unique_ptr<TSQLObjectList<TReturningTerm>> FReturningTerms = std::make_unique<TSQLObjectList<TReturningTerm>>();
};

class TInsertStmt : public TSQLStmt {
public:
  TInsertStmt() : TSQLStmt(scInsert) {}
  // The column list; empty when none was written.
  QStringList& Columns() { return FColumns; }
  const QStringList& Columns() const { return FColumns; }
  QString DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const QString& value) { FDatabaseName = value; }
  QString TableName() const { return FTableName; }
  void SetTableName(const QString& value) { FTableName = value; }
  // The opening words as written: INSERT, REPLACE, INSERT OR IGNORE ...
  QString InsertKind() const { return FInsertKind; }
  void SetInsertKind(const QString& value) { FInsertKind = value; }
  bool DefaultValues() const { return FDefaultValues; }
  void SetDefaultValues(bool value) { FDefaultValues = value; }
  // The SELECT, VALUES or WITH statement that supplies the rows; nil with DEFAULT VALUES.
  TSQLStmt* SelectStmt() const { return FSelectStmt.get(); }
  void SetSelectStmt(std::unique_ptr<TSQLStmt> value) { SetOwned(FSelectStmt, std::move(value)); }
  QString Alias() const { return FAlias; }
  void SetAlias(const QString& value) { FAlias = value; }
  TReturningClause* ReturningClause() const { return FReturningClause.get(); }
  void SetReturningClause(std::unique_ptr<TReturningClause> value) { SetOwned(FReturningClause, std::move(value)); }
  TSQLObjectList<TUpsertClause>& UpsertClauses() const { return *FUpsertClauses; }
  QString Text() const override;

private:
  QStringList FColumns;
  QString FDatabaseName;
  QString FTableName;
  QString FInsertKind = QStringLiteral("INSERT");
  bool FDefaultValues = false;
  std::unique_ptr<TSQLStmt> FSelectStmt;
  QString FAlias;
  std::unique_ptr<TReturningClause> FReturningClause;
  std::unique_ptr<TSQLObjectList<TUpsertClause>> FUpsertClauses = std::make_unique<TSQLObjectList<TUpsertClause>>();
};

// What UPDATE and DELETE share: the target, WHERE, RETURNING, ORDER BY and LIMIT.
class TRowChangeStmt : public TSQLStmt {
public:
  using TSQLStmt::TSQLStmt;
  TQualifiedTableName* QualifiedTableName() const { return FQualifiedTableName.get(); }
  void SetQualifiedTableName(std::unique_ptr<TQualifiedTableName> value) {
    SetOwned(FQualifiedTableName, std::move(value));
  }
  TExpr* WhereExpression() const { return FWhereExpression.get(); }
  void SetWhereExpression(std::unique_ptr<TExpr> value) { SetOwned(FWhereExpression, std::move(value)); }
  TSQLObjectList<TOrderingTerm>& OrderingTerms() const { return *FOrderingTerms; }
  // The second LIMIT value.
  TExpr* OffsetExpr() const { return FOffsetExpr.get(); }
  void SetOffsetExpr(std::unique_ptr<TExpr> value) { SetOwned(FOffsetExpr, std::move(value)); }
  // The LIMIT keyword as written; empty when none.
  QString Limit() const { return FLimit; }
  void SetLimit(const QString& value) { FLimit = value; }
  TExpr* LimitExpr() const { return FLimitExpr.get(); }
  void SetLimitExpr(std::unique_ptr<TExpr> value) { SetOwned(FLimitExpr, std::move(value)); }
  // OFFSET or "," as written; empty when none.
  QString Offset() const { return FOffset; }
  void SetOffset(const QString& value) { FOffset = value; }
  TReturningClause* ReturningClause() const { return FReturningClause.get(); }
  void SetReturningClause(std::unique_ptr<TReturningClause> value) { SetOwned(FReturningClause, std::move(value)); }

protected:
  // WHERE, RETURNING and ORDER BY, each starting a line.
  void AppendTail(TSQLBuilder& sb) const;
  // LIMIT on a line of its own; the second value on the next line or, with SameLineOffset, after a
  // blank.
  void AppendLimit(TSQLBuilder& sb, bool sameLineOffset) const;

private:
  std::unique_ptr<TQualifiedTableName> FQualifiedTableName;
  std::unique_ptr<TExpr> FWhereExpression;
  std::unique_ptr<TSQLObjectList<TOrderingTerm>> FOrderingTerms = std::make_unique<TSQLObjectList<TOrderingTerm>>();
  std::unique_ptr<TExpr> FOffsetExpr;
  QString FLimit;
  std::unique_ptr<TExpr> FLimitExpr;
  QString FOffset;
  std::unique_ptr<TReturningClause> FReturningClause;
};

class TUpdateStmt : public TRowChangeStmt {
public:
  TUpdateStmt() : TRowChangeStmt(scUpdate) {}
  TUpdateItemList& UpdateList() const { return *FUpdateList; }
  // The opening words as written: UPDATE, UPDATE OR REPLACE ...
  QString UpdateKind() const { return FUpdateKind; }
  void SetUpdateKind(const QString& value) { FUpdateKind = value; }
  // Kept for readers; the text does not depend on it.
  bool UseColumnList() const { return FUseColumnList; }
  void SetUseColumnList(bool value) { FUseColumnList = value; }
  // The FROM clause; nil when none.
  TJoinSource* JoinSource() const { return FJoinSource.get(); }
  void SetJoinSource(std::unique_ptr<TJoinSource> value) { SetOwned(FJoinSource, std::move(value)); }
  QString Text() const override;

private:
  std::unique_ptr<TUpdateItemList> FUpdateList = std::make_unique<TUpdateItemList>();
  QString FUpdateKind = QStringLiteral("UPDATE");
  bool FUseColumnList = false;
  std::unique_ptr<TJoinSource> FJoinSource;
};

class TDeleteStmt : public TRowChangeStmt {
public:
  TDeleteStmt() : TRowChangeStmt(scDelete) {}
  QString Text() const override;
};
