#pragma once
// The light tokenizer and the token-role classifier. The tokenizer cuts SQL text into tokens for
// everything that does not need the grammar parser (statement splitting, compacting, the editor's
// dot-commands); it never fails and drops comments. The classifier gives every token a role, the
// statement section in force and the statement's command, for code completion.

#include <QString>
#include <QStringView>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

enum TTokenType : std::uint8_t {
  ttUnknown, // a word: identifier, keyword, operator run or quoted identifier
  ttPredicate,
  ttNumber,
  ttComma,
  ttDot,
  ttOpenParen,
  ttCloseParen,
  ttSemicolon,
  ttParam,
  ttLiteral
};

class TToken {
public:
  virtual ~TToken() = default;

  TTokenType FTokenType = ttUnknown;
  bool FIsIdent = false; // came from a quoted form, string literals included
  QString FValue;        // as in the text, quotes and brackets included
  std::int32_t FStartPos = 0; // 1-based index of the first UTF-16 unit in the text
  std::int32_t FSize = 0;     // in UTF-16 units
};

// Owning list of tokens: deleting an entry or the list frees the tokens.
class TTokenList {
public:
  using TItems = std::vector<std::unique_ptr<TToken>>;

  int Count() const { return static_cast<int>(FItems.size()); }
  // Both raise EArgumentException for an index outside 0 .. Count - 1.
  TToken* GetToken(int Index) const;
  void SetToken(int Index, std::unique_ptr<TToken> Token);
  TToken* operator[](int Index) const { return GetToken(Index); }

  void Add(std::unique_ptr<TToken> Token) { FItems.push_back(std::move(Token)); }
  void Delete(int Index);
  void Clear() { FItems.clear(); }

  // Hands the whole list over and takes it back, for passes that rebuild it in one go.
  TItems TakeItems() { return std::move(FItems); }
  void SetItems(TItems&& Items) { FItems = std::move(Items); }

private:
  void CheckIndex(int Index) const;

  TItems FItems;
};

// A token as the scanner meets it; Start is a 0-based index into the text.
struct TTokenSpan {
  TTokenType Kind;
  bool IsIdent;
  int Start;
  int Size;
};

// The tokenizer's single pass over Text (up to its first NUL character), handing every token to Sink
// as it is made. Callers that only look at each token once use it without building token objects.
void ScanTokens(QStringView Text, const std::function<void(const TTokenSpan&)>& Sink);

// True when Value equals Word, ignoring the case of the ASCII letters only (never the locale's
// folding: a Turkish locale must still find "INSERT"). Word is upper case ASCII.
bool SameWord(QStringView Value, const char* Word);

class TTokenizer {
public:
  TTokenizer();
  TTokenizer(const TTokenizer&) = delete;
  TTokenizer& operator=(const TTokenizer&) = delete;
  virtual ~TTokenizer();

  const QString& Text() const { return FText; }
  // A different text drops the tokens; the same text keeps them (and any merges made).
  void SetText(const QString& Value);
  // Both build the tokens first when needed. Tokens raises EArgumentException for a bad index.
  TToken* Tokens(int Index);
  int TokenCount();

protected:
  virtual void Tokenize();
  virtual std::unique_ptr<TToken> CreateToken();
  virtual void Reset();
  void DeleteToken(int Index);
  void EnsureTokens();

  QString FText;
  bool FInitialized = false;
  TTokenList FTokens;
};

// The classifier's roles live in their own namespace: the statement model has an item-kind
// enumeration of the same name with clashing value names.
namespace TinyParser {

enum TSQLTokenType : std::uint8_t {
  stUnknown,
  stAbort,
  stAction,
  stAdd,
  stAddColumn,
  stAfter,
  stAllFields,
  stAll,
  stAlter,
  stAlterTable,
  stAnalyze,
  stAnd,
  stAs,
  stAscending,
  stAttach,
  stAutoincrement,
  stAvg,
  stBefore,
  stBegin,
  stBetween,
  stBy,
  stCascade,
  stCase,
  stCast,
  stCheck,
  stCheckExpr,
  stChildFieldName,
  stCloseParen,
  stCollate,
  stCollateOption,
  stColumn,
  stComma,
  stCommit,
  stConflict,
  stConstraint,
  stConstraintName,
  stCount,
  stCreate,
  stCreateIndex,
  stCreateTable,
  stCreateTrigger,
  stCreateView,
  stCreateVirtualTable,
  stCross,
  stCurrent,
  stCURRENT_DATE,
  stCURRENT_TIME,
  stCURRENT_TIMESTAMP,
  stDatabase,
  stDatabaseName,
  stDefault,
  stDefaultValue,
  stDefaultValues,
  stDeferrable,
  stDeferred,
  stDelete,
  stDescending,
  stDetach,
  stDistinct,
  stDot,
  stDrop,
  stDropIndex,
  stDropTable,
  stDropTrigger,
  stDropView,
  stEach,
  stElse,
  stEnd,
  stEntryPoint,
  stEscape,
  stExcept,
  stExclude,
  stExclusive,
  stExists,
  stExplain,
  stExpression,
  stFail,
  stFieldAlias,
  stFieldName,
  stFieldScale,
  stFieldSize,
  stFieldType,
  stFileName,
  stFilter,
  stFirst,
  stFollowing,
  stFor,
  stForEachRow,
  stForEachStatement,
  stForeign,
  stForeignKey,
  stForUpdate,
  stFrom,
  stFull,
  stGlob,
  stGroup,
  stGroupBy,
  stGroups,
  stHaving,
  stIf,
  stIfExists,
  stIfNotExists,
  stIgnore,
  stImmediate,
  stIn,
  stIndex,
  stIndexed,
  stIndexedBy,
  stIndexName,
  stInitially,
  stInitiallyDeferred,
  stInitiallyImmediate,
  stInner,
  stInsert,
  stInstead,
  stInsteadOf,
  stIntersect,
  stInto,
  stIs,
  stIsNotNull,
  stIsNull,
  stJoin,
  stKey,
  stLast,
  stLeft,
  stLike,
  stLimit,
  stLiteral,
  stLoadExtension,
  stMatch,
  stMatchIdentifier,
  stMaterialized,
  stMax,
  stMin,
  stModuleName,
  stModuleArgument,
  stNatural,
  stNo,
  stNoAction,
  stNot,
  stNotDeferrable,
  stNotIndexed,
  stNotMaterialized,
  stNotNull,
  stNull,
  stNulls,
  stNumber,
  stOf,
  stOffset,
  stOn,
  stOnConflict,
  stOnConflictClause,
  stOnDelete,
  stOnDeleteAction,
  stOnUpdate,
  stOnUpdateAction,
  stOpenParen,
  stOperator,
  stOr,
  stOrder,
  stOrderBy,
  stOthers,
  stOuter,
  stOver,
  stParam,
  stParentFieldName,
  stParentTableName,
  stPartition,
  stPlan,
  stPragma,
  stPragmaName,
  stPreceding,
  stPredicate,
  stPrimary,
  stPrimaryKey,
  stPrimaryKeyFieldName,
  stQuery,
  stQueryPlan,
  stRaise,
  stRange,
  stRecursive,
  stReferences,
  stRegexp,
  stReindex,
  stRelease,
  stRename,
  stRenameTo,
  stReplace,
  stRestrict,
  stRight,
  stRollback,
  stRow,
  stRows,
  stSavepoint,
  stSavepointName,
  stSelect,
  stSemicolon,
  stSet,
  stSetDefault,
  stSetNull,
  stSum,
  stTable,
  stTableAlias,
  stTableName,
  stTemp,
  stTemporary,
  stThen,
  stTies,
  stTo,
  stTotal,
  stTransaction,
  stTrigger,
  stTriggerName,
  stUnbounded,
  stUnion,
  stUnique,
  stUniqueFieldName,
  stUpdate,
  stUpdateOf,
  stUsing,
  stVacuum,
  stValue,
  stValues,
  stView,
  stViewName,
  stVirtual,
  stWhen,
  stWhere,
  stWindow,
  stWith,
  stWithoutRowid,
  stStrict
};

// The role's name as declared ("stTableName"), for messages and tests.
const char* SQLTokenTypeName(TSQLTokenType Value);

class TSQLToken : public TToken {
public:
  TSQLTokenType FSQLToken = stUnknown; // the token's role
  TSQLTokenType FSection = stUnknown;  // the statement section in force at the token
};

class TSQLParser : public TTokenizer {
public:
  TSQLParser() = default;

  TSQLToken* Tokens(int Index) { return static_cast<TSQLToken*>(TTokenizer::Tokens(Index)); }
  // The first command role met in the text; stUnknown when none.
  TSQLTokenType SQLCommand();

protected:
  void Tokenize() override;
  std::unique_ptr<TToken> CreateToken() override;
  void Reset() override;

  // The primitives of the rules. Indexes are those of the token list as the pass has shaped it
  // so far (merged tokens already gone).
  bool MergeTokens(int Index, std::initializer_list<const char*> Words, TSQLTokenType Role);
  bool ApplyRule(int Index, TSQLTokenType Command, TSQLTokenType Section, TSQLTokenType TwoBack,
                 TSQLTokenType OneBack, bool DotNext, TSQLTokenType Role);

private:
  void Classify();
  TSQLToken* Token(int Index) const;
  int Count() const;
  void ClassifyToken(int Index, int& Depth);

  TSQLTokenType FSQLCommand = stUnknown;
  // Working state of one classification pass: tokens already visited (Done) and the rest (the
  // original list, read from Next on). Merges drop tokens ahead without moving the others.
  TTokenList::TItems FDone;
  TTokenList::TItems FRest;
  std::size_t FNext = 0;
  TSQLTokenType FSection = stUnknown;
};

} // namespace TinyParser
