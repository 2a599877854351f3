#pragma once
// CREATE TABLE with its columns and constraints, and the pieces other statements share with it: the
// indexed column (of an index, a key, a UNIQUE constraint or an UPSERT target) and the REFERENCES
// clause of a foreign key. Names are SQL text, as the model's file comment says.

#include "SQLite3.SQLClasses.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

// The declared type of a column: its words as written and the numbers in parentheses.
class TTypeName : public TSQLBase {
public:
  QStringList& Names() { return FNames; }
  const QStringList& Names() const { return FNames; }
  // The first number again; kept for readers, never written.
  QString Precision() const { return FPrecision; }
  void SetPrecision(const QString& value) { FPrecision = value; }
  QString Size() const { return FSize; }
  void SetSize(const QString& value) { FSize = value; }
  QString Scale() const { return FScale; }
  void SetScale(const QString& value) { FScale = value; }
  // The words joined by single blanks.
  QString Name() const;
  QString Text() const override;

private:
  QStringList FNames;
  QString FPrecision;
  QString FSize;
  QString FScale;
};

// A column of an index or key, or an expression in its place.
class TIndexColumn : public TSQLBase {
public:
  TIndexColumn() = default;
  // Takes ownership of the expression.
  TIndexColumn(std::unique_ptr<TExpr> expr, const QString& columnName, const QString& collation,
               const QString& orderDir);
  // A copy; its expression is parsed anew from the source expression's text.
  explicit TIndexColumn(const TIndexColumn& source);

  TExpr* Expr() const { return FExpr.get(); }
  // The expression's text; empty without an expression.
  QString ExprText() const;
  // A changed text replaces the expression: an empty one removes it, any other is parsed and raises
  // the expression parse error when it is not one expression.
  void SetExprText(const QString& value);
  QString ColumnName() const { return FColumnName; }
  void SetColumnName(const QString& value) { FColumnName = value; }
  QString Collation() const { return FCollation; }
  void SetCollation(const QString& value) { FCollation = value; }
  // ASC or DESC as written.
  QString OrderDir() const { return FOrderDir; }
  void SetOrderDir(const QString& value) { FOrderDir = value; }
  QString Text() const override;

private:
  QString FCollation;
  QString FOrderDir;
  QString FColumnName;
  std::unique_ptr<TExpr> FExpr;
};

using TIndexColumnList = TSQLObjectList<TIndexColumn>;

enum TForeignKeyWhen : std::uint8_t { fkwUnknown, fkwOnDelete, fkwOnUpdate };

struct TForeignKeyRule {
  TForeignKeyWhen When = fkwUnknown;
  QString Action;
  QString MatchIdentifier;
};

// The REFERENCES clause. Actions, deferral and initial mode are the fixed upper-case texts.
class TForeignKeyClause : public TSQLBase {
public:
  QStringList& ParentColumns() { return FParentColumns; }
  const QStringList& ParentColumns() const { return FParentColumns; }
  QString ParentTable() const { return FParentTable; }
  void SetParentTable(const QString& value) { FParentTable = value; }
  // DEFERRABLE or NOT DEFERRABLE.
  QString Deferrable() const { return FDeferrable; }
  void SetDeferrable(const QString& value) { FDeferrable = value; }
  // DEFERRED or IMMEDIATE.
  QString Initially() const { return FInitially; }
  void SetInitially(const QString& value) { FInitially = value; }
  QString MatchIdentifier() const { return FMatchIdentifier; }
  void SetMatchIdentifier(const QString& value) { FMatchIdentifier = value; }
  QString OnUpdateAction() const { return FOnUpdateAction; }
  void SetOnUpdateAction(const QString& value) { FOnUpdateAction = value; }
  QString OnDeleteAction() const { return FOnDeleteAction; }
  void SetOnDeleteAction(const QString& value) { FOnDeleteAction = value; }
  // Takes the rule's action for its event and its match name when it has one.
  void ProcessRule(const TForeignKeyRule& rule);
  QString Text() const override;

private:
  QStringList FParentColumns;
  QString FParentTable;
  QString FDeferrable;
  QString FInitially;
  QString FMatchIdentifier;
  QString FOnUpdateAction;
  QString FOnDeleteAction;
};

class TConstraint : public TSQLBase {
public:
  explicit TConstraint(const QString& constraintName = QString()) : FConstraintName(constraintName) {}
  QString ConstraintName() const { return FConstraintName; }
  void SetConstraintName(const QString& value) { FConstraintName = value; }
  // "CONSTRAINT name" when named, else empty.
  QString Text() const override;

protected:
  // "CONSTRAINT name " when named, else empty: the head of a constraint's own text.
  QString NamePart() const;

private:
  QString FConstraintName;
};

class TCheckConstraint : public TConstraint {
public:
  using TConstraint::TConstraint;
  TExpr* Expr() const { return FExpr.get(); }
  void SetExpr(std::unique_ptr<TExpr> value) { SetOwned(FExpr, std::move(value)); }
  // The condition as text, written when no expression object is held.
  QString ExprText() const { return FExprText; }
  void SetExprText(const QString& value) { FExprText = value; }
  // The condition as the parsed statement wrote it: the engine reports a failing unnamed CHECK by
  // this text, so a table written again from what was read keeps it. Never written by Text().
  QString SourceText() const { return FSourceText; }
  void SetSourceText(const QString& value) { FSourceText = value; }
  QString Text() const override;

private:
  std::unique_ptr<TExpr> FExpr;
  QString FExprText;
  QString FSourceText;
};

class TForeignKeyConstraint : public TConstraint {
public:
  using TConstraint::TConstraint;
  TForeignKeyClause* ForeignKeyClause() const { return FForeignKeyClause.get(); }
  void SetForeignKeyClause(std::unique_ptr<TForeignKeyClause> value) { SetOwned(FForeignKeyClause, std::move(value)); }

private:
  std::unique_ptr<TForeignKeyClause> FForeignKeyClause;
};

class TForeignKeyColumnConstraint : public TForeignKeyConstraint {
public:
  using TForeignKeyConstraint::TForeignKeyConstraint;
  QString Text() const override;
};

class TUniqueTableConstraint : public TConstraint {
public:
  using TConstraint::TConstraint;
  TIndexColumnList& Columns() const { return *FColumns; }
  QString ConflictClause() const { return FConflictClause; }
  void SetConflictClause(const QString& value) { FConflictClause = value; }
  QString Text() const override;

private:
  std::unique_ptr<TIndexColumnList> FColumns = std::make_unique<TIndexColumnList>();
  QString FConflictClause;
};

class TForeignKeyTableConstraint : public TForeignKeyConstraint {
public:
  using TForeignKeyConstraint::TForeignKeyConstraint;
  // The child columns.
  QStringList& Columns() { return FColumns; }
  const QStringList& Columns() const { return FColumns; }
  QString Text() const override;

private:
  QStringList FColumns;
};

// One column definition. Its constraints are written in a fixed order whatever the source's order.
class TColumnDef : public TSQLBase {
public:
  QString ColumnName() const { return FColumnName; }
  void SetColumnName(const QString& value) { FColumnName = value; }
  TTypeName& TypeName() const { return *FTypeName; }

  bool PrimaryKey() const { return FPrimaryKey; }
  void SetPrimaryKey(bool value) { FPrimaryKey = value; }
  QString PrimaryKeyConflictClause() const { return FPrimaryKeyConflictClause; }
  void SetPrimaryKeyConflictClause(const QString& value) { FPrimaryKeyConflictClause = value; }
  QString PrimaryKeyConstraintName() const { return FPrimaryKeyConstraintName; }
  void SetPrimaryKeyConstraintName(const QString& value) { FPrimaryKeyConstraintName = value; }
  bool PrimaryKeyAutoincrement() const { return FPrimaryKeyAutoincrement; }
  void SetPrimaryKeyAutoincrement(bool value) { FPrimaryKeyAutoincrement = value; }
  // ASC or DESC as written.
  QString PrimaryKeyOrderDir() const { return FPrimaryKeyOrderDir; }
  void SetPrimaryKeyOrderDir(const QString& value) { FPrimaryKeyOrderDir = value; }

  // A NULL constraint without NOT.
  bool Null() const { return FNull; }
  void SetNull(bool value) { FNull = value; }
  bool NotNull() const { return FNotNull; }
  void SetNotNull(bool value) { FNotNull = value; }
  // Of NULL or NOT NULL.
  QString NotNullConflictClause() const { return FNotNullConflictClause; }
  void SetNotNullConflictClause(const QString& value) { FNotNullConflictClause = value; }
  QString NotNullConstraintName() const { return FNotNullConstraintName; }
  void SetNotNullConstraintName(const QString& value) { FNotNullConstraintName = value; }

  bool Unique() const { return FUnique; }
  void SetUnique(bool value) { FUnique = value; }
  QString UniqueConflictClause() const { return FUniqueConflictClause; }
  void SetUniqueConflictClause(const QString& value) { FUniqueConflictClause = value; }
  QString UniqueConstraintName() const { return FUniqueConstraintName; }
  void SetUniqueConstraintName(const QString& value) { FUniqueConstraintName = value; }

  QString CollateValue() const { return FCollateValue; }
  void SetCollateValue(const QString& value) { FCollateValue = value; }
  QString CollateConstraintName() const { return FCollateConstraintName; }
  void SetCollateConstraintName(const QString& value) { FCollateConstraintName = value; }

  // Invalid when there is no DEFAULT; a bool for TRUE and FALSE; otherwise the text as written, an
  // expression as "(" + its text + ")".
  QVariant DefaultValue() const { return FDefaultValue; }
  void SetDefaultValue(const QVariant& value) { FDefaultValue = value; }
  QString DefaultConstraintName() const { return FDefaultConstraintName; }
  void SetDefaultConstraintName(const QString& value) { FDefaultConstraintName = value; }

  TSQLObjectList<TForeignKeyColumnConstraint>& ForeignKeys() const { return *FForeignKeys; }
  TSQLObjectList<TCheckConstraint>& CheckConstraints() const { return *FCheckConstraints; }

  QString GeneratedConstraintName() const { return FGeneratedConstraintName; }
  void SetGeneratedConstraintName(const QString& value) { FGeneratedConstraintName = value; }
  // STORED or VIRTUAL as written.
  QString GeneratedStorage() const { return FGeneratedStorage; }
  void SetGeneratedStorage(const QString& value) { FGeneratedStorage = value; }
  // Empty for an ordinary column.
  QString GeneratedExpr() const { return FGeneratedExpr; }
  void SetGeneratedExpr(const QString& value) { FGeneratedExpr = value; }

  QString Text() const override;

private:
  QString FColumnName;
  std::unique_ptr<TTypeName> FTypeName = std::make_unique<TTypeName>();
  bool FPrimaryKey = false;
  QString FPrimaryKeyConflictClause;
  QString FPrimaryKeyConstraintName;
  bool FPrimaryKeyAutoincrement = false;
  QString FPrimaryKeyOrderDir;
  bool FNull = false;
  bool FNotNull = false;
  QString FNotNullConflictClause;
  QString FNotNullConstraintName;
  bool FUnique = false;
  QString FUniqueConflictClause;
  QString FUniqueConstraintName;
  QString FCollateValue;
  QString FCollateConstraintName;
  QVariant FDefaultValue;
  QString FDefaultConstraintName;
  std::unique_ptr<TSQLObjectList<TForeignKeyColumnConstraint>> FForeignKeys =
      std::make_unique<TSQLObjectList<TForeignKeyColumnConstraint>>();
  std::unique_ptr<TSQLObjectList<TCheckConstraint>> FCheckConstraints =
      std::make_unique<TSQLObjectList<TCheckConstraint>>();
  QString FGeneratedConstraintName;
  QString FGeneratedStorage;
  QString FGeneratedExpr;
};

class TCreateTableStmt : public TSQLStmt {
public:
  TCreateTableStmt() : TSQLStmt(scCreateTable) {}
  bool Temp() const { return FTemp; }
  void SetTemp(bool value) { FTemp = value; }
  bool Temporary() const { return FTemporary; }
  void SetTemporary(bool value) { FTemporary = value; }
  bool IfNotExists() const { return FIfNotExists; }
  void SetIfNotExists(bool value) { FIfNotExists = value; }
  QString TableName() const { return FTableName; }
  void SetTableName(const QString& value) { FTableName = value; }
  QString DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const QString& value) { FDatabaseName = value; }
  // The statement of CREATE TABLE ... AS; nil otherwise.
  TSQLStmt* AsSelectStmt() const { return FAsSelectStmt.get(); }
  void SetAsSelectStmt(std::unique_ptr<TSQLStmt> value) { SetOwned(FAsSelectStmt, std::move(value)); }
  TSQLObjectList<TColumnDef>& ColumnDefs() const { return *FColumnDefs; }
  TSQLObjectList<TCheckConstraint>& CheckConstraints() const { return *FCheckConstraints; }
  TSQLObjectList<TUniqueTableConstraint>& UniqueConstraints() const { return *FUniqueConstraints; }
  TSQLObjectList<TForeignKeyTableConstraint>& ForeignKeys() const { return *FForeignKeys; }
  // The table PRIMARY KEY constraint: its conflict resolution, name and columns (none: no such key).
  QString PrimaryKeyConflictClause() const { return FPrimaryKeyConflictClause; }
  void SetPrimaryKeyConflictClause(const QString& value) { FPrimaryKeyConflictClause = value; }
  QString PrimaryKeyConstraintName() const { return FPrimaryKeyConstraintName; }
  void SetPrimaryKeyConstraintName(const QString& value) { FPrimaryKeyConstraintName = value; }
  TIndexColumnList& PrimaryKeyColumns() const { return *FPrimaryKeyColumns; }
  // AUTOINCREMENT after the last column of the table PRIMARY KEY constraint.
  bool PrimaryKeyAutoincrement() const { return FPrimaryKeyAutoincrement; }
  void SetPrimaryKeyAutoincrement(bool value) { FPrimaryKeyAutoincrement = value; }
  bool WithoutRowid() const { return FWithoutRowid; }
  void SetWithoutRowid(bool value) { FWithoutRowid = value; }
  bool Strict() const { return FStrict; }
  void SetStrict(bool value) { FStrict = value; }
  QString Text() const override;

private:
  bool FTemp = false;
  bool FTemporary = false;
  bool FIfNotExists = false;
  QString FTableName;
  QString FDatabaseName;
  std::unique_ptr<TSQLStmt> FAsSelectStmt;
  std::unique_ptr<TSQLObjectList<TColumnDef>> FColumnDefs = std::make_unique<TSQLObjectList<TColumnDef>>();
  std::unique_ptr<TSQLObjectList<TCheckConstraint>> FCheckConstraints =
      std::make_unique<TSQLObjectList<TCheckConstraint>>();
  std::unique_ptr<TSQLObjectList<TUniqueTableConstraint>> FUniqueConstraints =
      std::make_unique<TSQLObjectList<TUniqueTableConstraint>>();
  std::unique_ptr<TSQLObjectList<TForeignKeyTableConstraint>> FForeignKeys =
      std::make_unique<TSQLObjectList<TForeignKeyTableConstraint>>();
  QString FPrimaryKeyConflictClause;
  QString FPrimaryKeyConstraintName;
  std::unique_ptr<TIndexColumnList> FPrimaryKeyColumns = std::make_unique<TIndexColumnList>();
  bool FPrimaryKeyAutoincrement = false;
  bool FWithoutRowid = false;
  bool FStrict = false;
};

// The DEFAULT value rule: Text unchanged when it is one quoted token, holds no operator or
// punctuation, or is one parenthesised group; otherwise in parentheses.
QString EncloseInParentheses(const QString& text);

// An expression parsed from its text. Raises "Parsing unsuccessful: " and the parser's message when
// the text does not parse, "Could not parse expression" when it is not exactly one expression.
std::unique_ptr<TExpr> ParseExpressionText(const QString& text);
