#pragma once
// The parser front end: parses an SQL text into statement objects, keeps the scanned tokens with their
// positions, retries a failed parse on the compacted text, and answers questions about the text. Most
// callers take parsers from the process-wide pool (GetParser), which hands out the parser that already
// holds the same text, so that several questions about one statement parse it once.
//
// Main thread only: the pool and the parsers take no lock.

#include "SQLite3.BaseParser.h"
#include "SQLite3.KeyStatements.h"
#include "SQLite3.SQLClasses.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TSQLiteParserPool;
struct TFieldInfoRec;
struct TTableInfoRec;
class TExtensionList;
using TFieldInfoRecs = std::vector<TFieldInfoRec>;
using TTableInfoRecs = std::vector<TTableInfoRec>;

// One scanned symbol of the parsed text.
struct TTokenInfo {
  // The grammar's symbol number.
  int InputSymbol = 0;
  // The text with the letters a to z upper-cased.
  QString CurrentName;
  // The text exactly.
  QString CurrentString;
  // 0-based offset in the parsed text (GetPreprocessedSQL) and length, in UTF-16 code units.
  int Position = 0;
  int Len = 0;
};

using TTokenInfos = std::vector<TTokenInfo>;

// What callers ask of a parser. A reference never frees the parser: pooled parsers live as long as the
// pool, and whoever makes a parser outside the pool frees it.
class ISQLiteParser {
public:
  virtual QString GetSQL() const = 0;
  // Parses the text unless it is exactly the text already held.
  virtual void SetSQL(const QString& value) = 0;
  // The listing of a failed parse: source lines with marker lines starting with "*****".
  virtual QString GetErrorMessage() const = 0;
  // The listing up to its first marker line, at most the last 15 of those lines.
  virtual QString GetFriendlyErrorMessage() const = 0;
  virtual TSQLCommand GetMainSQLCommand() = 0;
  virtual TSQLStmt* GetMainStmt() = 0;
  virtual const TTokenInfos& GetTokens() const = 0;
  // The text actually parsed: the text, or its compacted form after a failed first parse.
  virtual QString GetPreprocessedSQL() const = 0;
  virtual TSQLStmtList& GetSQLList() const = 0;
  virtual bool GetSuccessful() const = 0;
  virtual QString GetOrderBy() = 0;
  virtual bool HasOrderBy() = 0;
  virtual bool HasExpressionColumns() = 0;
  virtual bool IsSelectSQL() = 0;
  virtual bool IsRollbackSQL() = 0;
  virtual bool IsAlterSQL() = 0;
  virtual bool IsExplainSQL() = 0;
  virtual TSQLCommand GetSQLCommand() = 0;
  virtual void GetTableNames(QStringList& list) = 0;
  virtual QString GetFirstTableName() = 0;
  virtual int GetTableCount() = 0;
  virtual QString GetSavepointName() = 0;
  virtual QString GetDatabaseName() = 0;
  virtual QByteArray GetEncryptionKey() = 0;
  virtual bool IsWithoutRowID() = 0;
  virtual bool IsStrict() = 0;
  virtual bool IsLoadExtension() = 0;
  virtual bool IsSimpleSelect() = 0;
  virtual void SplitSelectStatement(QString& selectClause, QString& sqlTail) = 0;
  virtual QString PostProcessBuilderOutput() = 0;
  virtual void GetParams(QStringList& params) = 0;
  virtual void GetFieldInfo(TFieldInfoRecs& fieldInfoRecs, TTableInfoRecs& tableInfoRecs) = 0;
  virtual QString GetPrimaryKeyColumns() = 0;
  virtual void GetExtensionInfo(TExtensionList& extensions) = 0;

protected:
  ~ISQLiteParser() = default;
};

// A parser handed out by the pool. While any copy of it is held, the pool gives that parser to no
// other text.
using TSQLiteParserRef = std::shared_ptr<ISQLiteParser>;

class TSQLiteParser : public TSQLiteBaseParser, public ISQLiteParser {
public:
  TSQLiteParser();
  ~TSQLiteParser() override;

  // The pooled parser for SQL (trimmed of blanks and control characters).
  static TSQLiteParserRef GetParser(const QString& SQL);
  // The process-wide pool GetParser takes parsers from.
  static const TSQLiteParserPool& Pool();

  QString GetSQL() const override { return FSQL; }
  void SetSQL(const QString& value) override;
  QString GetErrorMessage() const override { return FErrorMessage; }
  QString GetFriendlyErrorMessage() const override;
  const TTokenInfos& GetTokens() const override { return FTokens; }
  QString GetPreprocessedSQL() const override { return FPreprocessedSQL; }
  TSQLStmtList& GetSQLList() const override { return SQLList(); }
  bool GetSuccessful() const override { return ErrorList().empty(); }

  TSQLCommand GetMainSQLCommand() override;
  TSQLStmt* GetMainStmt() override;
  QString GetOrderBy() override;
  bool HasOrderBy() override;
  bool HasExpressionColumns() override;
  bool IsSelectSQL() override;
  bool IsRollbackSQL() override;
  bool IsAlterSQL() override;
  bool IsExplainSQL() override;
  TSQLCommand GetSQLCommand() override;
  void GetTableNames(QStringList& list) override;
  QString GetFirstTableName() override;
  int GetTableCount() override;
  QString GetSavepointName() override;
  QString GetDatabaseName() override;
  QByteArray GetEncryptionKey() override;
  bool IsWithoutRowID() override;
  bool IsStrict() override;
  bool IsLoadExtension() override;
  bool IsSimpleSelect() override;
  void SplitSelectStatement(QString& selectClause, QString& sqlTail) override;
  QString PostProcessBuilderOutput() override;
  void GetParams(QStringList& params) override;
  void GetFieldInfo(TFieldInfoRecs& fieldInfoRecs, TTableInfoRecs& tableInfoRecs) override;
  QString GetPrimaryKeyColumns() override;
  void GetExtensionInfo(TExtensionList& extensions) override;

  // The text held is empty once blanks and control characters are trimmed; every query asks first.
  bool IsEmptySQL() const;

protected:
  void PrepareParse() override;
  void Get() override;

private:
  friend class TSQLiteParserPool;

  // Parses Value; CarriesKey(Value) is known to be CarriesKey.
  void SetText(const QString& value, bool carriesKey);
  void ParseText(const QString& text);
  // Overwrites the symbols and the keys of the statements last parsed.
  void WipeParse();
  // Overwrites everything held of the text: the parse, the listing, the texts themselves.
  void WipeTexts();

  // The text held carries a key (CarriesKey): what the parser holds of it is overwritten before it
  // is let go.
  bool FCarriesKey = false;
  int FLastPosition = -1;
  QString FSQL;
  QString FPreprocessedSQL;
  TTokenInfos FTokens;
  QString FErrorMessage;
};

// Parsers for many texts, at most MaxCount of them, each kept for reuse. A text already held is
// answered by its parser without a new parse; otherwise a new parser is made while there is room, and
// then the next free parser in turn is given the text. A parser is free when the pool holds the only
// reference to it. When every parser is held, the text gets a parser of its own outside the pool, and
// so does a text that carries a key (CarriesKey): the pool never holds a key, and such a parser
// overwrites what it held of the text when its last reference goes.
class TSQLiteParserPool {
public:
  static constexpr int MaxCount = 64;

  TSQLiteParserRef GetParser(const QString& SQL);
  int Count() const { return static_cast<int>(FParsers.size()); }
  const TSQLiteParser& Parser(int index) const { return *FParsers.at(static_cast<size_t>(index)); }

private:
  std::vector<std::shared_ptr<TSQLiteParser>> FParsers;
  int FIndex = 0;
};

// The friendly form of a parser listing: its lines up to and including the first that begins with
// "****", at most the last 15 of them, each ended by a line break; empty when there is no such line.
QString FriendlyErrorListing(const QString& listing);
