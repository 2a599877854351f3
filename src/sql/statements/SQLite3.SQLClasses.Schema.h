#pragma once
// The schema statements besides CREATE TABLE: indexes, views, triggers, virtual tables, the DROP
// statements and ALTER TABLE.

#include "SQLite3.SQLClasses.Table.h"
#include "SQLite3.SQLClasses.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TCreateIndexStmt : public TSQLStmt {
public:
  TCreateIndexStmt() : TSQLStmt(scCreateIndex) {}
  TIndexColumnList& Columns() const { return *FColumns; }
  QString TableName() const { return FTableName; }
  void SetTableName(const QString& value) { FTableName = value; }
  QString IndexName() const { return FIndexName; }
  void SetIndexName(const QString& value) { FIndexName = value; }
  QString DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const QString& value) { FDatabaseName = value; }
  bool IfNotExists() const { return FIfNotExists; }
  void SetIfNotExists(bool value) { FIfNotExists = value; }
  bool Unique() const { return FUnique; }
  void SetUnique(bool value) { FUnique = value; }
  // The partial-index condition; empty when there is none.
  TExpr* Where() const { return FWhere.get(); }
  void SetWhere(std::unique_ptr<TExpr> value) { SetOwned(FWhere, std::move(value)); }
  QString Text() const override;

private:
  QString Layout(bool multiLine, const QString& condition) const;

  std::unique_ptr<TIndexColumnList> FColumns = std::make_unique<TIndexColumnList>();
  QString FTableName;
  QString FIndexName;
  QString FDatabaseName;
  bool FIfNotExists = false;
  bool FUnique = false;
  std::unique_ptr<TExpr> FWhere = std::make_unique<TExpr>();
};

// The view's query is held parsed or as text, never both.
class TCreateViewStmt : public TSQLStmt {
public:
  TCreateViewStmt() : TSQLStmt(scCreateView) {}
  bool Temporary() const { return FTemporary; }
  void SetTemporary(bool value) { FTemporary = value; }
  bool Temp() const { return FTemp; }
  void SetTemp(bool value) { FTemp = value; }
  bool IfNotExists() const { return FIfNotExists; }
  void SetIfNotExists(bool value) { FIfNotExists = value; }
  TSQLStmt* SelectStmt() const { return FSelectStmt.get(); }
  // Takes the statement and drops the query text.
  void SetSelectStmt(std::unique_ptr<TSQLStmt> value);
  QString ViewName() const { return FViewName; }
  void SetViewName(const QString& value) { FViewName = value; }
  QString DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const QString& value) { FDatabaseName = value; }
  QString SelectSQL() const { return FSelectSQL; }
  // Keeps the query as text and frees the held statement.
  void SetSelectSQL(const QString& value);
  const QStringList& Columns() const { return FColumns; }
  void SetColumns(const QStringList& value) { FColumns = value; }
  QString Text() const override;

private:
  bool FTemporary = false;
  bool FTemp = false;
  bool FIfNotExists = false;
  std::unique_ptr<TSQLStmt> FSelectStmt = std::make_unique<TSelectStmt>();
  QString FViewName;
  QString FDatabaseName;
  QString FSelectSQL;
  QStringList FColumns;
};

// The body of a trigger. Adding, removing or extracting a statement here calls the change handler;
// the list does so only when used through this type.
class TTriggerStmtList : public TSQLStmtList {
public:
  explicit TTriggerStmtList(std::function<void()> onChange) : FOnChange(std::move(onChange)) {}
  template <class U> U* Add(std::unique_ptr<U> item) {
    U* result = item.get();
    Insert(Count(), std::move(item));
    return result;
  }
  void Insert(int index, std::unique_ptr<TSQLStmt> item);
  void Delete(int index);
  std::unique_ptr<TSQLStmt> Extract(int index);
  void Clear();

private:
  std::function<void()> FOnChange;
};

class TCreateTriggerStmt : public TSQLStmt {
public:
  TCreateTriggerStmt();
  bool Temporary() const { return FTemporary; }
  void SetTemporary(bool value) { FTemporary = value; }
  bool Temp() const { return FTemp; }
  void SetTemp(bool value) { FTemp = value; }
  bool IfNotExists() const { return FIfNotExists; }
  void SetIfNotExists(bool value) { FIfNotExists = value; }
  QString TableName() const { return FTableName; }
  void SetTableName(const QString& value) { FTableName = value; }
  QString DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const QString& value) { FDatabaseName = value; }
  // BEFORE, AFTER or INSTEAD OF as written.
  QString WhenClause() const { return FWhenClause; }
  void SetWhenClause(const QString& value) { FWhenClause = value; }
  // DELETE, INSERT, UPDATE or UPDATE OF as written, the words joined by one blank.
  QString DatabaseEvent() const { return FDatabaseEvent; }
  void SetDatabaseEvent(const QString& value) { FDatabaseEvent = value; }
  QString TriggerName() const { return FTriggerName; }
  void SetTriggerName(const QString& value) { FTriggerName = value; }
  TExpr* WhenExpression() const { return FWhenExpression.get(); }
  void SetWhenExpression(std::unique_ptr<TExpr> value) { SetOwned(FWhenExpression, std::move(value)); }
  // The body's statements when the body parsed.
  TTriggerStmtList& Statements() const { return *FStatements; }
  // The UPDATE OF columns.
  QStringList& Columns() { return FColumns; }
  const QStringList& Columns() const { return FColumns; }
  // FOR EACH ROW as written.
  QString TriggerAction() const { return FTriggerAction; }
  void SetTriggerAction(const QString& value) { FTriggerAction = value; }
  // The body statements, each followed by ";" and a line break, or the raw body when none is held.
  QString TriggerBody() const;
  // Parses the body: its statements when it parses, else the text kept as the raw body.
  void SetTriggerBody(const QString& value);
  bool HasValidBody() const { return !FStatements->IsEmpty(); }
  QString Text() const override;

private:
  bool FTemporary = false;
  bool FTemp = false;
  bool FIfNotExists = false;
  QString FTableName;
  QString FDatabaseName;
  QString FWhenClause;
  QString FDatabaseEvent;
  QString FTriggerName;
  std::unique_ptr<TExpr> FWhenExpression = std::make_unique<TExpr>();
  std::unique_ptr<TTriggerStmtList> FStatements;
  QStringList FColumns;
  QString FTriggerAction;
  QString FTriggerBody;
};

class TCreateVirtualTableStmt : public TSQLStmt {
public:
  TCreateVirtualTableStmt() : TSQLStmt(scCreateVirtualTable) {}
  // The module arguments, each as written.
  QStringList& Arguments() { return FArguments; }
  const QStringList& Arguments() const { return FArguments; }
  QString TableName() const { return FTableName; }
  void SetTableName(const QString& value) { FTableName = value; }
  QString ModuleName() const { return FModuleName; }
  void SetModuleName(const QString& value) { FModuleName = value; }
  QString DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const QString& value) { FDatabaseName = value; }
  bool IfNotExists() const { return FIfNotExists; }
  void SetIfNotExists(bool value) { FIfNotExists = value; }
  QString Text() const override;

private:
  QStringList FArguments;
  QString FTableName;
  QString FModuleName;
  QString FDatabaseName;
  bool FIfNotExists = false;
};

// The DROP statements: keywords, IF EXISTS, the qualified name.
class TDropStmt : public TSQLStmt {
public:
  QString DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const QString& value) { FDatabaseName = value; }
  bool IfExists() const { return FIfExists; }
  void SetIfExists(bool value) { FIfExists = value; }
  QString Text() const override;

protected:
  TDropStmt(TSQLCommand sqlCommand, const char16_t* keywords) : TSQLStmt(sqlCommand), FKeywords(keywords) {}
  QString FObjectName;

private:
  QString FDatabaseName;
  bool FIfExists = false;
  const char16_t* FKeywords;
};

class TDropIndexStmt : public TDropStmt {
public:
  TDropIndexStmt() : TDropStmt(scDropIndex, u"DROP INDEX ") {}
  QString IndexName() const { return FObjectName; }
  void SetIndexName(const QString& value) { FObjectName = value; }
};

class TDropTableStmt : public TDropStmt {
public:
  TDropTableStmt() : TDropStmt(scDropTable, u"DROP TABLE ") {}
  QString TableName() const { return FObjectName; }
  void SetTableName(const QString& value) { FObjectName = value; }
};

class TDropTriggerStmt : public TDropStmt {
public:
  TDropTriggerStmt() : TDropStmt(scDropTrigger, u"DROP TRIGGER ") {}
  QString TriggerName() const { return FObjectName; }
  void SetTriggerName(const QString& value) { FObjectName = value; }
};

class TDropViewStmt : public TDropStmt {
public:
  TDropViewStmt() : TDropStmt(scDropView, u"DROP VIEW ") {}
  QString ViewName() const { return FObjectName; }
  void SetViewName(const QString& value) { FObjectName = value; }
};

class TAlterTableStmt : public TSQLStmt {
public:
  TAlterTableStmt() : TSQLStmt(scAlterTable) {}
  // The added column.
  TColumnDef* ColumnDef() const { return FColumnDef.get(); }
  void SetColumnDef(std::unique_ptr<TColumnDef> value) { SetOwned(FColumnDef, std::move(value)); }
  QString TableName() const { return FTableName; }
  void SetTableName(const QString& value) { FTableName = value; }
  QString DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const QString& value) { FDatabaseName = value; }
  QString NewTableName() const { return FNewTableName; }
  void SetNewTableName(const QString& value) { FNewTableName = value; }
  QString OldColumnName() const { return FOldColumnName; }
  void SetOldColumnName(const QString& value) { FOldColumnName = value; }
  QString NewColumnName() const { return FNewColumnName; }
  void SetNewColumnName(const QString& value) { FNewColumnName = value; }
  // The word COLUMN was written.
  bool UseColumn() const { return FUseColumn; }
  void SetUseColumn(bool value) { FUseColumn = value; }
  bool IsRename() const { return FIsRename; }
  void SetIsRename(bool value) { FIsRename = value; }
  bool IsDropColumn() const { return FIsDropColumn; }
  void SetIsDropColumn(bool value) { FIsDropColumn = value; }
  bool IsAddColumn() const { return FIsAddColumn; }
  void SetIsAddColumn(bool value) { FIsAddColumn = value; }
  // The dropped column.
  QString ColumnName() const { return FColumnName; }
  void SetColumnName(const QString& value) { FColumnName = value; }
  QString Text() const override;

private:
  std::unique_ptr<TColumnDef> FColumnDef;
  QString FTableName;
  QString FDatabaseName;
  QString FNewTableName;
  QString FOldColumnName;
  QString FNewColumnName;
  bool FUseColumn = false;
  bool FIsRename = false;
  bool FIsDropColumn = false;
  bool FIsAddColumn = false;
  QString FColumnName;
};

// Parses a trigger body with a bare grammar parser: true and the statements moved into Statements
// when it parses, false (Statements untouched) when it does not.
bool ParseTriggerBody(const QString& text, TSQLStmtList& statements);
