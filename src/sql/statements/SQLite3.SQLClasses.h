#pragma once
// The statement model: every SQLite statement as an object tree that writes itself back as formatted
// SQL, and the writer that applies the house style to that text.
//
// Names held by the model are SQL text: exactly as they stood in the parsed statement, a quoted name
// with its quotes. Code that builds a statement from a name read elsewhere (the catalogue, a name
// field) must store it in quoted form (QuoteRawIdentifier), or write it with the writer's raw-name
// appends; a raw name handed in as SQL text would reach the statement as SQL.
//
// Every object owns its children and lists; setters of a child take ownership and free the child
// they replace. Objects carry no lock and are used by one thread at a time.

#include "SysUtils.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// ---- Writer settings -----------------------------------------------------------------------------
// Process-wide; changed on the main thread only when the user changes the settings, read without a
// lock, so texts can be written on any thread.

enum TSQLLetterCase : std::uint8_t { lcUpperCase, lcLowerCase };

enum TSQLIdentifierQuoting : std::uint8_t {
  iqAlwaysQuote,  // every name in quoted form (the setting in force)
  iqNoQuoting,    // names of SQL text as they are; a bare name the engine would misread is quoted
  iqQuoteIfNeeded // quoted only when a keyword or not a plain identifier, each part of a qualified name
};

extern TSQLLetterCase SQLKeywordCase;
extern TSQLLetterCase SQLFunctionCase;
extern TSQLIdentifierQuoting SQLIdentifierQuoting;

// While it lives, texts written on the calling thread take KeywordCase in place of SQLKeywordCase: a
// view with a keyword case of its own writes without touching the process-wide value, which other
// threads read meanwhile.
class TSQLKeywordCaseScope {
public:
  explicit TSQLKeywordCaseScope(TSQLLetterCase keywordCase);
  ~TSQLKeywordCaseScope();
  TSQLKeywordCaseScope(const TSQLKeywordCaseScope&) = delete;
  TSQLKeywordCaseScope& operator=(const TSQLKeywordCaseScope&) = delete;

private:
  int FPrevious;
};

// Blanks per indentation step of the block layouts.
extern int SQLIndentWidth;
// Longest single-line CREATE INDEX text before the multi-line layout is chosen.
extern int SQLMaxLineWidth;

// ---- Writer --------------------------------------------------------------------------------------

// Accumulates one object's text and tracks the column the next character lands in, so that a nested
// multi-line text can be lined up under the place where it starts.
class TSQLBuilder {
public:
  void Append(const QString& value);
  void AppendIdentifier(const QString& value) { Append(GetAsIdentifier(value)); }
  void AppendObject(const QString& value) { Append(GetAsObject(value)); }
  // A single keyword or a whole fragment with blanks and line breaks.
  void AppendKeyword(const QString& value) { Append(GetAsKeyword(value)); }
  // Names that are not SQL text (see the file comment): always made safe, whatever the quoting mode.
  void AppendRawIdentifier(const QString& name) { Append(GetAsRawIdentifier(name)); }
  void AppendRawObject(const QString& schema, const QString& name) { Append(GetAsRawObject(schema, name)); }

  QString ToString() const { return FStringBuilder; }
  // Characters written since the last line break.
  int CurrentCol() const { return FCurrentCol; }

  // A name of SQL text in quoted form: a bare name gets the configured pair, a quoted one and "*" stay.
  static QString GetAsIdentifier(const QString& value);
  // A possibly schema-qualified name of SQL text, every part quoted; an empty schema part is dropped.
  static QString GetAsObject(const QString& value);
  static QString GetAsKeyword(const QString& value);
  static QString GetAsFunction(const QString& value);
  static QString GetAsRawIdentifier(const QString& name);
  static QString GetAsRawObject(const QString& schema, const QString& name);

private:
  QString FStringBuilder;
  int FCurrentCol = 0;
};

// Splits Text into lines (CR LF, lone CR or lone LF; a final line break makes no empty last line) and
// joins them with "\n", putting Indent blanks before every line but the first, and before the first
// too when IndentFirstLine is set. The result never ends with a line break.
QString IndentText(const QString& text, int indent, bool indentFirstLine);

// Count blanks; empty for a count of 0 or less.
QString Blanks(int count);

// ---- Owning lists --------------------------------------------------------------------------------

// A list that owns its items: Delete and Clear free them, Extract hands one back to the caller.
template <class T> class TSQLObjectList {
public:
  using TItems = std::vector<std::unique_ptr<T>>;

  TSQLObjectList() = default;
  TSQLObjectList(const TSQLObjectList&) = delete;
  TSQLObjectList& operator=(const TSQLObjectList&) = delete;
  virtual ~TSQLObjectList() = default;

  int Count() const { return static_cast<int>(FItems.size()); }
  bool IsEmpty() const { return FItems.empty(); }
  T* Items(int index) const { return FItems.at(CheckIndex(index, Count())).get(); }
  T* operator[](int index) const { return Items(index); }
  T* First() const { return Items(0); }
  T* Last() const { return Items(Count() - 1); }

  // Takes ownership; answers the item for further filling.
  template <class U> U* Add(std::unique_ptr<U> item) {
    U* result = item.get();
    Insert(Count(), std::move(item));
    return result;
  }
  void Insert(int index, std::unique_ptr<T> item) {
    Assert(item != nullptr, QStringLiteral("Nil item in an object list"));
    FItems.insert(FItems.begin() + CheckIndex(index, Count() + 1), std::move(item));
  }
  void Delete(int index) { FItems.erase(FItems.begin() + CheckIndex(index, Count())); }
  std::unique_ptr<T> Extract(int index) {
    std::unique_ptr<T> result = std::move(FItems.at(CheckIndex(index, Count())));
    FItems.erase(FItems.begin() + index);
    return result;
  }
  int IndexOf(const T* item) const {
    for (int i = 0; i < Count(); ++i)
      if (FItems[i].get() == item)
        return i;
    return -1;
  }
  void Clear() { FItems.clear(); }
  // The items at once, for a pass that rebuilds the list: taking and putting back one by one in the
  // middle would be quadratic on long lists.
  TItems TakeItems() { return std::exchange(FItems, TItems()); }
  void SetItems(TItems items) { FItems = std::move(items); }

  typename TItems::const_iterator begin() const { return FItems.begin(); }
  typename TItems::const_iterator end() const { return FItems.end(); }

private:
  static int CheckIndex(int index, int limit) {
    if (index < 0 || index >= limit)
      throw EArgumentException(QStringLiteral("Argument out of range"));
    return index;
  }
  TItems FItems;
};

// Replaces an owned child: the previous one is freed unless it is the very object handed in.
template <class T, class U> void SetOwned(std::unique_ptr<T>& field, std::unique_ptr<U> value) {
  if (field.get() == value.get()) {
    (void)value.release();
    return;
  }
  field = std::move(value);
}

// ---- Roots of the model --------------------------------------------------------------------------

class TSQLBase {
public:
  TSQLBase() = default;
  TSQLBase(const TSQLBase&) = delete;
  TSQLBase& operator=(const TSQLBase&) = delete;
  virtual ~TSQLBase() = default;
  // The object as formatted SQL.
  virtual QString Text() const = 0;
};

// Statement kinds. The ordinals are relied on: callers test sets of kinds.
enum TSQLCommand : std::uint8_t {
  scUnknown,
  scAlterTable,
  scAnalyze,
  scAttach,
  scBegin,
  scCommit,
  scCreateIndex,
  scCreateTable,
  scCreateTrigger,
  scCreateView,
  scCreateVirtualTable,
  scDelete,
  scDetach,
  scDropIndex,
  scDropTable,
  scDropTrigger,
  scDropView,
  scEnd,
  scExplain,
  scInsert,
  scPragma,
  scReindex,
  scRelease,
  scRollback,
  scSavepoint,
  scSelect,
  scUpdate,
  scVacuum,
  scWith
};

class TSQLStmt : public TSQLBase {
public:
  explicit TSQLStmt(TSQLCommand sqlCommand) : FSQLCommand(sqlCommand) {}
  TSQLCommand SQLCommand() const { return FSQLCommand; }
  // The parser may change the kind after creation (COMMIT or END).
  void SetSQLCommand(TSQLCommand value) { FSQLCommand = value; }

private:
  TSQLCommand FSQLCommand;
};

class TSQLStmtList : public TSQLObjectList<TSQLStmt> {
public:
  // Every statement followed by ";" and a line break; an empty list gives the empty text.
  QString Text() const;
};

// Whether a scanned token may stand as a name: a quoted form (a doubled quote character inside is
// the quote character itself; line breaks only outside apostrophes), or a bare word of name
// characters that does not start with a digit.
bool IsNameToken(const QString& text);

// ---- Expressions ---------------------------------------------------------------------------------

// Kinds of expression items. The tokenizer's roles are another enumeration in their own namespace.
enum TSQLToken : std::uint8_t {
  stNone,
  stUnknown,
  stIntegerLiteral,
  stFloatingPointLiteral,
  stStringLiteral,
  stBlobLiteral,
  stKeyword,
  stOperator,
  stNumber,
  stCollateOption,
  stBindParam,
  stIdentifier,
  stDot,
  stOpenParen,
  stCloseParen,
  stComma,
  stFunction,
  stAll
};

// One item as written in the source; keywords, names and function names take the house style when
// written, every other kind comes out unchanged.
class TSQLItem : public TSQLBase {
public:
  TSQLItem(TSQLToken sqlToken, const QString& value) : FSQLToken(sqlToken), FValue(value) {}
  TSQLToken SQLToken() const { return FSQLToken; }
  void SetSQLToken(TSQLToken value) { FSQLToken = value; }
  QString Value() const { return FValue; }
  void SetValue(const QString& value) { FValue = value; }
  QString Text() const override;

private:
  TSQLToken FSQLToken;
  QString FValue;
};

// Items joined by the spacing rules; a line of 60 characters or more is broken before AND and OR.
class TSQLBaseItemList : public TSQLObjectList<TSQLBase> {
public:
  QString Text() const;
};

// A flat sequence of items; whole objects (a sub-select, a RAISE call, a window definition, a nested
// expression) stand as single items.
class TSQLList : public TSQLBase {
public:
  TSQLList() : FItems(std::make_unique<TSQLBaseItemList>()) {}
  TSQLBaseItemList& Items() const { return *FItems; }
  TSQLItem* Add(TSQLToken sqlToken, const QString& value);
  QString Text() const override { return FItems->Text(); }

private:
  std::unique_ptr<TSQLBaseItemList> FItems;
};

class TExpr : public TSQLList {
public:
  // The writer's one limit of nesting, for the whole model (expressions are flattened, not recursed
  // into): every statement (a sub-select in an expression, a FROM sub-query, a WITH body), every FROM
  // clause and parenthesised join, and every window definition counts one level. Deeper than this
  // the text is refused ("Nesting too deep to write") rather than exhaust the stack. Writing may run
  // on a worker thread with a small stack, and each level takes several frames (far larger in a
  // checked build): at this depth the writing stays within half of a 1 MB stack.
  static constexpr int MaxWriteDepth = 64;

  // Writing first flattens nested expressions into this one (their items take their place).
  QString Text() const override;
  // Replaces the items by those of the parsed text; an empty text empties the expression. Raises
  // "Parsing unsuccessful: " and the parser's message when the text does not parse, and "Could not
  // parse expression" when it is not one expression; the expression is then empty.
  void SetText(const QString& value);

private:
  void Flatten() const;
};

// A parenthesised window definition, from "(" to ")"; its name is written by the WINDOW clause.
class TWindowDefn : public TSQLList {
public:
  QString Name() const { return FName; }
  void SetName(const QString& value) { FName = value; }
  // The items' text; a base window name stays as written.
  QString Text() const override;

private:
  QString FName;
};

class TRaise : public TSQLBase {
public:
  QString RaiseKind() const { return FRaiseKind; }
  void SetRaiseKind(const QString& value) { FRaiseKind = value; }
  // A string literal with its quotes, or a bind parameter.
  QString ErrorMessage() const { return FErrorMessage; }
  void SetErrorMessage(const QString& value) { FErrorMessage = value; }
  QString Text() const override;

private:
  QString FRaiseKind;
  QString FErrorMessage;
};

using TExprList = TSQLObjectList<TExpr>;

// ---- FROM clause sources -------------------------------------------------------------------------

class TSingleSource : public TSQLBase {};

class TJoinConstraint : public TSQLBase {
public:
  // USING column names.
  QStringList& Columns() { return FColumns; }
  const QStringList& Columns() const { return FColumns; }
  TExpr* Expr() const { return FExpr.get(); }
  void SetExpr(std::unique_ptr<TExpr> value) { SetOwned(FExpr, std::move(value)); }
  // ON or USING as written.
  QString Kind() const { return FKind; }
  void SetKind(const QString& value) { FKind = value; }
  QString Text() const override;

private:
  QStringList FColumns;
  std::unique_ptr<TExpr> FExpr;
  QString FKind;
};

// A further source with the operator before it: "," or a JOIN operator as written.
class TJoinItem : public TSQLBase {
public:
  TJoinItem(const QString& joinOp, std::unique_ptr<TSingleSource> singleSource,
            std::unique_ptr<TJoinConstraint> joinConstraint);
  QString JoinOp() const { return FJoinOp; }
  void SetJoinOp(const QString& value) { FJoinOp = value; }
  TJoinConstraint* JoinConstraint() const { return FJoinConstraint.get(); }
  void SetJoinConstraint(std::unique_ptr<TJoinConstraint> value) { SetOwned(FJoinConstraint, std::move(value)); }
  TSingleSource* SingleSource() const { return FSingleSource.get(); }
  void SetSingleSource(std::unique_ptr<TSingleSource> value) { SetOwned(FSingleSource, std::move(value)); }
  QString Text() const override;

private:
  QString FJoinOp;
  std::unique_ptr<TJoinConstraint> FJoinConstraint;
  std::unique_ptr<TSingleSource> FSingleSource;
};

class TJoinSource : public TSQLBase {
public:
  TSQLObjectList<TJoinItem>& Joins() const { return *FJoins; }
  TSingleSource* SingleSource() const { return FSingleSource.get(); }
  void SetSingleSource(std::unique_ptr<TSingleSource> value) { SetOwned(FSingleSource, std::move(value)); }
  QString Text() const override;

private:
  std::unique_ptr<TSQLObjectList<TJoinItem>> FJoins = std::make_unique<TSQLObjectList<TJoinItem>>();
  std::unique_ptr<TSingleSource> FSingleSource;
};

class TSingleSourceTable : public TSingleSource {
public:
  QString TableName() const { return FTableName; }
  void SetTableName(const QString& value) { FTableName = value; }
  QString DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const QString& value) { FDatabaseName = value; }
  QString TableAlias() const { return FTableAlias; }
  void SetTableAlias(const QString& value) { FTableAlias = value; }
  QString IndexedBy() const { return FIndexedBy; }
  void SetIndexedBy(const QString& value) { FIndexedBy = value; }
  bool NotIndexed() const { return FNotIndexed; }
  void SetNotIndexed(bool value) { FNotIndexed = value; }
  bool UseAs() const { return FUseAs; }
  void SetUseAs(bool value) { FUseAs = value; }
  QString Text() const override;

private:
  QString FTableName;
  QString FDatabaseName;
  QString FTableAlias;
  QString FIndexedBy;
  bool FNotIndexed = false;
  bool FUseAs = false;
};

// A parenthesised join source or statement.
class TSingleSourceSelect : public TSingleSource {
public:
  TJoinSource* JoinSource() const { return FJoinSource.get(); }
  void SetJoinSource(std::unique_ptr<TJoinSource> value) { SetOwned(FJoinSource, std::move(value)); }
  TSQLStmt* SelectStmt() const { return FSelectStmt.get(); }
  void SetSelectStmt(std::unique_ptr<TSQLStmt> value) { SetOwned(FSelectStmt, std::move(value)); }
  QString SelectAlias() const { return FSelectAlias; }
  void SetSelectAlias(const QString& value) { FSelectAlias = value; }
  bool UseAs() const { return FUseAs; }
  void SetUseAs(bool value) { FUseAs = value; }
  QString Text() const override;

private:
  std::unique_ptr<TJoinSource> FJoinSource;
  std::unique_ptr<TSQLStmt> FSelectStmt;
  QString FSelectAlias;
  bool FUseAs = false;
};

class TSingleSourceJoin : public TSingleSource {
public:
  TJoinSource* JoinSource() const { return FJoinSource.get(); }
  void SetJoinSource(std::unique_ptr<TJoinSource> value) { SetOwned(FJoinSource, std::move(value)); }
  QString Text() const override;

private:
  std::unique_ptr<TJoinSource> FJoinSource;
};

// A table-valued function call.
class TSingleSourceFunction : public TSingleSource {
public:
  TExpr* Expr() const { return FExpr.get(); }
  void SetExpr(std::unique_ptr<TExpr> value) { SetOwned(FExpr, std::move(value)); }
  QString DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const QString& value) { FDatabaseName = value; }
  QString FunctionAlias() const { return FFunctionAlias; }
  void SetFunctionAlias(const QString& value) { FFunctionAlias = value; }
  bool UseAs() const { return FUseAs; }
  void SetUseAs(bool value) { FUseAs = value; }
  QString Text() const override;

private:
  std::unique_ptr<TExpr> FExpr;
  QString FDatabaseName;
  QString FFunctionAlias;
  bool FUseAs = false;
};

// The target of UPDATE and DELETE.
class TQualifiedTableName : public TSQLBase {
public:
  QString TableName() const { return FTableName; }
  void SetTableName(const QString& value) { FTableName = value; }
  QString DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const QString& value) { FDatabaseName = value; }
  QString IndexedBy() const { return FIndexedBy; }
  void SetIndexedBy(const QString& value) { FIndexedBy = value; }
  bool NotIndexed() const { return FNotIndexed; }
  void SetNotIndexed(bool value) { FNotIndexed = value; }
  QString Alias() const { return FAlias; }
  void SetAlias(const QString& value) { FAlias = value; }
  QString Text() const override;

private:
  QString FTableName;
  QString FDatabaseName;
  QString FIndexedBy;
  bool FNotIndexed = false;
  QString FAlias;
};

// ---- SELECT and WITH -----------------------------------------------------------------------------

class TResultColumn : public TSQLBase {
public:
  // The column is * or table.*.
  bool All() const { return FAll; }
  void SetAll(bool value) { FAll = value; }
  TExpr* Expr() const { return FExpr.get(); }
  void SetExpr(std::unique_ptr<TExpr> value) { SetOwned(FExpr, std::move(value)); }
  QString DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const QString& value) { FDatabaseName = value; }
  QString TableName() const { return FTableName; }
  void SetTableName(const QString& value) { FTableName = value; }
  QString ColumnName() const { return FColumnName; }
  void SetColumnName(const QString& value) { FColumnName = value; }
  QString ColumnAlias() const { return FColumnAlias; }
  void SetColumnAlias(const QString& value) { FColumnAlias = value; }
  bool UseAs() const { return FUseAs; }
  void SetUseAs(bool value) { FUseAs = value; }
  QString Text() const override;

private:
  bool FAll = false;
  std::unique_ptr<TExpr> FExpr;
  QString FDatabaseName;
  QString FTableName;
  QString FColumnName;
  QString FColumnAlias;
  bool FUseAs = false;
};

class TOrderingTerm : public TSQLBase {
public:
  TExpr* Expr() const { return FExpr.get(); }
  void SetExpr(std::unique_ptr<TExpr> value) { SetOwned(FExpr, std::move(value)); }
  QString Collate() const { return FCollate; }
  void SetCollate(const QString& value) { FCollate = value; }
  // ASC or DESC as written.
  QString OrderDir() const { return FOrderDir; }
  void SetOrderDir(const QString& value) { FOrderDir = value; }
  QString Text() const override;

private:
  std::unique_ptr<TExpr> FExpr;
  QString FCollate;
  QString FOrderDir;
};

// A SELECT core, or a VALUES core when it holds rows (the other fields are then unused).
class TSelectCore : public TSQLBase {
public:
  bool Distinct() const { return FDistinct; }
  void SetDistinct(bool value) { FDistinct = value; }
  bool All() const { return FAll; }
  void SetAll(bool value) { FAll = value; }
  TSQLObjectList<TResultColumn>& Columns() const { return *FColumns; }
  TJoinSource* JoinSource() const { return FJoinSource.get(); }
  void SetJoinSource(std::unique_ptr<TJoinSource> value) { SetOwned(FJoinSource, std::move(value)); }
  TExpr* Where() const { return FWhere.get(); }
  void SetWhere(std::unique_ptr<TExpr> value) { SetOwned(FWhere, std::move(value)); }
  TExprList& GroupByTerms() const { return *FGroupByTerms; }
  TExpr* Having() const { return FHaving.get(); }
  void SetHaving(std::unique_ptr<TExpr> value) { SetOwned(FHaving, std::move(value)); }
  TSQLObjectList<TExprList>& Values() const { return *FValues; }
  TSQLObjectList<TWindowDefn>& WindowDefns() const { return *FWindowDefns; }
  QString Text() const override;

private:
  QString ValuesText() const;

  bool FDistinct = false;
  bool FAll = false;
  std::unique_ptr<TSQLObjectList<TResultColumn>> FColumns = std::make_unique<TSQLObjectList<TResultColumn>>();
  std::unique_ptr<TJoinSource> FJoinSource;
  std::unique_ptr<TExpr> FWhere;
  std::unique_ptr<TExprList> FGroupByTerms = std::make_unique<TExprList>();
  std::unique_ptr<TExpr> FHaving;
  std::unique_ptr<TSQLObjectList<TExprList>> FValues = std::make_unique<TSQLObjectList<TExprList>>();
  std::unique_ptr<TSQLObjectList<TWindowDefn>> FWindowDefns = std::make_unique<TSQLObjectList<TWindowDefn>>();
};

// A part joined by UNION, UNION ALL, INTERSECT or EXCEPT (as written).
class TCompoundSelectCore : public TSQLBase {
public:
  TCompoundSelectCore(const QString& compoundOperator, std::unique_ptr<TSelectCore> selectCore)
      : FCompoundOperator(compoundOperator), FSelectCore(std::move(selectCore)) {}
  QString CompoundOperator() const { return FCompoundOperator; }
  void SetCompoundOperator(const QString& value) { FCompoundOperator = value; }
  TSelectCore* SelectCore() const { return FSelectCore.get(); }
  void SetSelectCore(std::unique_ptr<TSelectCore> value) { SetOwned(FSelectCore, std::move(value)); }
  QString Text() const override;

private:
  QString FCompoundOperator;
  std::unique_ptr<TSelectCore> FSelectCore;
};

class TSelectStmt : public TSQLStmt {
public:
  TSelectStmt() : TSQLStmt(scSelect) {}
  // Nil until the builder sets it; a statement without a core writes nothing for it.
  TSelectCore* SelectCore() const { return FSelectCore.get(); }
  void SetSelectCore(std::unique_ptr<TSelectCore> value) { SetOwned(FSelectCore, std::move(value)); }
  TSQLObjectList<TCompoundSelectCore>& CompoundSelectCores() const { return *FCompoundSelectCores; }
  TSQLObjectList<TOrderingTerm>& OrderingTerms() const { return *FOrderingTerms; }
  TExpr* LimitExpr() const { return FLimitExpr.get(); }
  void SetLimitExpr(std::unique_ptr<TExpr> value) { SetOwned(FLimitExpr, std::move(value)); }
  // The LIMIT keyword as written; empty without a LIMIT clause.
  QString Limit() const { return FLimit; }
  void SetLimit(const QString& value) { FLimit = value; }
  // OFFSET as written, or "," for the two-value form; empty when there is no second value.
  QString Offset() const { return FOffset; }
  void SetOffset(const QString& value) { FOffset = value; }
  TExpr* OffsetExpr() const { return FOffsetExpr.get(); }
  void SetOffsetExpr(std::unique_ptr<TExpr> value) { SetOwned(FOffsetExpr, std::move(value)); }
  QString Text() const override;

private:
  std::unique_ptr<TSelectCore> FSelectCore;
  std::unique_ptr<TSQLObjectList<TCompoundSelectCore>> FCompoundSelectCores =
      std::make_unique<TSQLObjectList<TCompoundSelectCore>>();
  std::unique_ptr<TSQLObjectList<TOrderingTerm>> FOrderingTerms = std::make_unique<TSQLObjectList<TOrderingTerm>>();
  std::unique_ptr<TExpr> FLimitExpr;
  QString FLimit;
  QString FOffset;
  std::unique_ptr<TExpr> FOffsetExpr;
};

class TCteTableName : public TSQLBase {
public:
  QString TableName() const { return FTableName; }
  void SetTableName(const QString& value) { FTableName = value; }
  QStringList& Columns() { return FColumns; }
  const QStringList& Columns() const { return FColumns; }
  QString Text() const override;

private:
  QString FTableName;
  QStringList FColumns;
};

class TCte : public TSQLBase {
public:
  TSQLStmt* SelectStmt() const { return FSelectStmt.get(); }
  void SetSelectStmt(std::unique_ptr<TSQLStmt> value) { SetOwned(FSelectStmt, std::move(value)); }
  TCteTableName* CteTableName() const { return FCteTableName.get(); }
  void SetCteTableName(std::unique_ptr<TCteTableName> value) { SetOwned(FCteTableName, std::move(value)); }
  bool Materialized() const { return FMaterialized; }
  void SetMaterialized(bool value) { FMaterialized = value; }
  bool NotMaterialized() const { return FNotMaterialized; }
  void SetNotMaterialized(bool value) { FNotMaterialized = value; }
  QString Text() const override;

private:
  std::unique_ptr<TSQLStmt> FSelectStmt;
  std::unique_ptr<TCteTableName> FCteTableName;
  bool FMaterialized = false;
  bool FNotMaterialized = false;
};

class TWithStmt : public TSQLStmt {
public:
  TWithStmt() : TSQLStmt(scWith) {}
  bool Recursive() const { return FRecursive; }
  void SetRecursive(bool value) { FRecursive = value; }
  TSQLObjectList<TCte>& Ctes() const { return *FCtes; }
  // The statement after the common table expressions: SELECT, INSERT, UPDATE, DELETE or WITH.
  TSQLStmt* MainStmt() const { return FMainStmt.get(); }
  void SetMainStmt(std::unique_ptr<TSQLStmt> value) { SetOwned(FMainStmt, std::move(value)); }
  QString Text() const override;

private:
  bool FRecursive = false;
  std::unique_ptr<TSQLObjectList<TCte>> FCtes = std::make_unique<TSQLObjectList<TCte>>();
  std::unique_ptr<TSQLStmt> FMainStmt;
};
