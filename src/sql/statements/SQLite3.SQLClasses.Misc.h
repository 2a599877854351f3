#pragma once
// The short statements: transactions and savepoints, ATTACH and DETACH, PRAGMA, VACUUM, ANALYZE,
// REINDEX and EXPLAIN. Each records the optional words that were written so that its text comes back
// in the same form; several texts end with a blank when their optional part is absent.

#include "SQLite3.SQLClasses.h"
#include "System.Wipe.h"

#include <QByteArray>
#include <QString>
#include <memory>

class TBeginStmt : public TSQLStmt {
public:
  TBeginStmt() : TSQLStmt(scBegin) {}
  // DEFERRED, IMMEDIATE or EXCLUSIVE as written.
  QString TransactionKind() const { return FTransactionKind; }
  void SetTransactionKind(const QString& value) { FTransactionKind = value; }
  // TRANSACTION was written.
  bool FullForm() const { return FFullForm; }
  void SetFullForm(bool value) { FFullForm = value; }
  QString Text() const override;

private:
  QString FTransactionKind;
  bool FFullForm = false;
};

// COMMIT, or END when the kind is scEnd.
class TCommitStmt : public TSQLStmt {
public:
  TCommitStmt() : TSQLStmt(scCommit) {}
  bool FullForm() const { return FFullForm; }
  void SetFullForm(bool value) { FFullForm = value; }
  QString Text() const override;

private:
  bool FFullForm = false;
};

class TRollbackStmt : public TSQLStmt {
public:
  TRollbackStmt() : TSQLStmt(scRollback) {}
  // The savepoint of ROLLBACK TO; empty for a whole rollback.
  QString SavepointName() const { return FSavepointName; }
  void SetSavepointName(const QString& value) { FSavepointName = value; }
  // SAVEPOINT was written after TO.
  bool FullSavepoint() const { return FFullSavepoint; }
  void SetFullSavepoint(bool value) { FFullSavepoint = value; }
  // TRANSACTION was written.
  bool FullForm() const { return FFullForm; }
  void SetFullForm(bool value) { FFullForm = value; }
  QString Text() const override;

private:
  QString FSavepointName;
  bool FFullSavepoint = false;
  bool FFullForm = false;
};

class TSavepointStmt : public TSQLStmt {
public:
  TSavepointStmt() : TSQLStmt(scSavepoint) {}
  QString SavepointName() const { return FSavepointName; }
  void SetSavepointName(const QString& value) { FSavepointName = value; }
  QString Text() const override;

private:
  QString FSavepointName;
};

class TReleaseStmt : public TSQLStmt {
public:
  TReleaseStmt() : TSQLStmt(scRelease) {}
  QString SavepointName() const { return FSavepointName; }
  void SetSavepointName(const QString& value) { FSavepointName = value; }
  // SAVEPOINT was written.
  bool FullForm() const { return FFullForm; }
  void SetFullForm(bool value) { FFullForm = value; }
  QString Text() const override;

private:
  QString FSavepointName;
  bool FFullForm = false;
};

class TAttachStmt : public TSQLStmt {
public:
  TAttachStmt() : TSQLStmt(scAttach) {}
  // The schema name after AS.
  QString DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const QString& value) { FDatabaseName = value; }
  // The file expression as written: a string literal with its quotes, or a parameter.
  QString FileName() const { return FFileName; }
  void SetFileName(const QString& value) { FFileName = value; }
  // A path as it is on disk, kept as its string literal.
  void SetRawFileName(const QString& path);
  // The file as any other expression (a concatenation, a call, NULL ...); it takes the place of
  // FileName when set.
  TExpr* FileExpr() const { return FFileExpr.get(); }
  void SetFileExpr(std::unique_ptr<TExpr> value) { SetOwned(FFileExpr, std::move(value)); }
  // The schema as an expression other than a name (a parameter ...); it takes the place of
  // DatabaseName when set.
  TExpr* DatabaseExpr() const { return FDatabaseExpr.get(); }
  void SetDatabaseExpr(std::unique_ptr<TExpr> value) { SetOwned(FDatabaseExpr, std::move(value)); }
  // DATABASE was written.
  bool FullForm() const { return FFullForm; }
  void SetFullForm(bool value) { FFullForm = value; }
  // The bytes of the KEY value; empty without a key.
  QByteArray EncryptionKey() const { return FEncryptionKey; }
  void SetEncryptionKey(const QByteArray& value) { FEncryptionKey = value; }
  // The key from the text of a KEY value: a blob literal, a text in apostrophes or a bare text.
  void SetEncryptionKey(const QString& value);
  // Overwrites the key bytes held here and drops them.
  void WipeEncryptionKey() { WipeBytes(FEncryptionKey); }
  // The statement to run: with the key, when there is one.
  QString Text() const override;
  // The statement to show or log: a key is replaced by a mask.
  QString MaskedText() const;

private:
  QString TextWithKey(const QString& keyLiteral) const;

  QString FDatabaseName;
  QString FFileName;
  bool FFullForm = false;
  QByteArray FEncryptionKey;
  std::unique_ptr<TExpr> FFileExpr;
  std::unique_ptr<TExpr> FDatabaseExpr;
};

class TDetachStmt : public TSQLStmt {
public:
  TDetachStmt() : TSQLStmt(scDetach) {}
  QString DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const QString& value) { FDatabaseName = value; }
  // The schema as an expression other than a name; it takes the place of DatabaseName when set.
  TExpr* DatabaseExpr() const { return FDatabaseExpr.get(); }
  void SetDatabaseExpr(std::unique_ptr<TExpr> value) { SetOwned(FDatabaseExpr, std::move(value)); }
  // DATABASE was written.
  bool FullForm() const { return FFullForm; }
  void SetFullForm(bool value) { FFullForm = value; }
  QString Text() const override;

private:
  QString FDatabaseName;
  bool FFullForm = false;
  std::unique_ptr<TExpr> FDatabaseExpr;
};

class TPragmaStmt : public TSQLStmt {
public:
  TPragmaStmt() : TSQLStmt(scPragma) {}
  QString DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const QString& value) { FDatabaseName = value; }
  QString PragmaName() const { return FPragmaName; }
  void SetPragmaName(const QString& value) { FPragmaName = value; }
  // As written; empty when the pragma is only read.
  QString Value() const { return FValue; }
  void SetValue(const QString& value) { FValue = value; }
  // Overwrites the value held here (the key of a key pragma) and drops it.
  void WipeValue() { WipeText(FValue); }
  // The value was written in parentheses rather than after "=".
  bool UseParen() const { return FUseParen; }
  void SetUseParen(bool value) { FUseParen = value; }
  QString Text() const override;

private:
  QString FDatabaseName;
  QString FPragmaName;
  QString FValue;
  bool FUseParen = false;
};

class TVacuumStmt : public TSQLStmt {
public:
  TVacuumStmt() : TSQLStmt(scVacuum) {}
  QString SchemaName() const { return FSchemaName; }
  void SetSchemaName(const QString& value) { FSchemaName = value; }
  // The INTO file expression as written.
  QString FileName() const { return FFileName; }
  void SetFileName(const QString& value) { FFileName = value; }
  // A path as it is on disk, kept as its string literal.
  void SetRawFileName(const QString& path);
  // The INTO file as any other expression; it takes the place of FileName when set.
  TExpr* FileExpr() const { return FFileExpr.get(); }
  void SetFileExpr(std::unique_ptr<TExpr> value) { SetOwned(FFileExpr, std::move(value)); }
  QString Text() const override;

private:
  QString FSchemaName;
  QString FFileName;
  std::unique_ptr<TExpr> FFileExpr;
};

class TAnalyzeStmt : public TSQLStmt {
public:
  TAnalyzeStmt() : TSQLStmt(scAnalyze) {}
  // The first name written.
  QString DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const QString& value) { FDatabaseName = value; }
  // The name after the dot.
  QString TableName() const { return FTableName; }
  void SetTableName(const QString& value) { FTableName = value; }
  QString Text() const override;

private:
  QString FDatabaseName;
  QString FTableName;
};

class TReindexStmt : public TSQLStmt {
public:
  TReindexStmt() : TSQLStmt(scReindex) {}
  QString DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const QString& value) { FDatabaseName = value; }
  // The table, index or collation.
  QString ObjectName() const { return FObjectName; }
  void SetObjectName(const QString& value) { FObjectName = value; }
  QString Text() const override;

private:
  QString FDatabaseName;
  QString FObjectName;
};

// EXPLAIN or EXPLAIN QUERY PLAN with the explained statement.
class TExplainStmt : public TSQLStmt {
public:
  TExplainStmt() : TSQLStmt(scExplain) {}
  ~TExplainStmt() override;
  // Nil until the builder sets it.
  TSQLStmt* Statement() const { return FStatement.get(); }
  void SetStatement(std::unique_ptr<TSQLStmt> value) { SetOwned(FStatement, std::move(value)); }
  bool QueryPlan() const { return FQueryPlan; }
  void SetQueryPlan(bool value) { FQueryPlan = value; }
  QString Text() const override;

private:
  std::unique_ptr<TSQLStmt> FStatement;
  bool FQueryPlan = false;
};

// The value of a PRAGMA as written back: a whole number or a string literal unchanged, anything else
// as a string literal.
QString PragmaValueLiteral(const QString& value);
