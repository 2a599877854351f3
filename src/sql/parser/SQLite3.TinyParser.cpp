/*
 * Cuts an SQL text into tokens and gives each token a role, such as a keyword, a table name or an
 * operator, from the words and roles around it. Nothing is scanned when a text is set: the first
 * question about tokens or the command runs the scan, and the result is kept until a different
 * text arrives. For SQL, the scan is followed by one pass from left to right that joins keyword
 * runs like PRIMARY KEY into one token and tries rule tables in four stages. The pass moves tokens
 * from a list of waiting ones to a list of finished ones, so a rule sees settled roles behind it
 * and mostly raw tokens ahead. The command and section found so far are shared state that later
 * rules depend on, which makes both token order and rule order significant.
 */
#include "SQLite3.TinyParser.h"

#include "SysUtils.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

// ---------------------------------------------------------------------------------------------------
// Token list

void TTokenList::CheckIndex(int Index) const {
  // Rejects Count() itself as well as negative values, so an empty list refuses every index.
  // GetToken, SetToken and Delete rely on this check before they touch the vector.
  if (Index < 0 || Index >= Count())
    throw EArgumentException(QStringLiteral("List index out of bounds (%1)").arg(Index));
}

// The list keeps ownership: the pointer is good until that slot is replaced, deleted or cleared.
// An index out of range throws instead of giving null.
TToken* TTokenList::GetToken(int Index) const {
  CheckIndex(Index);
  return FItems[static_cast<std::size_t>(Index)].get();
}

// Takes ownership of the new token and destroys the one that was in the slot, so pointers obtained
// earlier from GetToken for this index are dead afterwards.
void TTokenList::SetToken(int Index, std::unique_ptr<TToken> Token) {
  CheckIndex(Index);
  FItems[static_cast<std::size_t>(Index)] = std::move(Token);
}

// Destroys the token and moves the later ones down by one, so the cost grows with the number of
// tokens behind it. A caller that deletes in a loop must not advance its index after a deletion.
void TTokenList::Delete(int Index) {
  CheckIndex(Index);
  FItems.erase(FItems.begin() + Index);
}

// ---------------------------------------------------------------------------------------------------
// Words

namespace {

// Folds a to z only, independent of the locale: 'k' is 107 and becomes 75, 'K'. Other characters,
// accented letters included, come back unchanged.
char16_t AsciiUpper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; }

} // namespace

// Only Value is folded to capitals, so Word must be written in capitals: "key" matches the word
// "KEY", while a Word holding a small letter could not match anything.
bool SameWord(QStringView Value, const char* Word) {
  const std::size_t n = std::char_traits<char>::length(Word);
  // Equal lengths are required first. This rules out prefixes ("IN" against "INDEX") and keeps the
  // loop below within both texts.
  if (static_cast<std::size_t>(Value.size()) != n)
    return false;
  // The cast to unsigned char stops a char above 127 from being sign-extended before it is
  // compared with the UTF-16 unit.
  for (std::size_t i = 0; i < n; ++i)
    if (AsciiUpper(Value[static_cast<qsizetype>(i)].unicode()) != static_cast<unsigned char>(Word[i]))
      return false;
  return true;
}

// ---------------------------------------------------------------------------------------------------
// Tokenizer

TTokenizer::TTokenizer() { Reset(); }

TTokenizer::~TTokenizer() = default;

// Setting the text already held keeps the tokens, including the effect of any DeleteToken calls.
// Another text only marks them as out of date; the scan waits for the next question.
void TTokenizer::SetText(const QString& Value) {
  // Exact comparison: texts that differ in any character never share tokens.
  if (Value.size() == FText.size() && Value == FText)
    return;
  FText = Value;
  Reset();
}

// Runs the scan at most once per text. Every accessor that needs up-to-date tokens calls this
// first.
void TTokenizer::EnsureTokens() {
  if (FInitialized)
    return;
  // Reset leaves the tokens of the previous text in the list, so they have to go before new ones
  // are added.
  FTokens.Clear();
  // Set before scanning, so an accessor called from within Tokenize does not start a second scan.
  // An empty text also counts as done: it has no tokens and Tokenize is not called for it.
  FInitialized = true;
  if (!FText.isEmpty())
    Tokenize();
}

// The pointer stays owned by the tokenizer. Do not keep it across a SetText with another text,
// because the next scan destroys the old tokens.
TToken* TTokenizer::Tokens(int Index) {
  EnsureTokens();
  return FTokens.GetToken(Index);
}

// In TSQLParser this counts tokens after merging: "PRIMARY KEY" is one token there, not two.
int TTokenizer::TokenCount() {
  EnsureTokens();
  return FTokens.Count();
}

// Copies each span that ScanTokens reports into a token of its own. The order of the spans becomes
// the order of the list, which the classifier's look-back and look-ahead depend on.
void TTokenizer::Tokenize() {
  ScanTokens(FText, [this](const TTokenSpan& span) {
    // Made through CreateToken so that a derived tokenizer gets its own token type in the list.
    std::unique_ptr<TToken> token = CreateToken();
    token->FTokenType = span.Kind;
    token->FIsIdent = span.IsIdent;
    token->FValue = FText.mid(span.Start, span.Size);
    // Spans count from 0 and FStartPos counts from 1: in "a = 1" the token "1" has span.Start 4
    // and gets FStartPos 5. Subtract 1 before using it as an offset into the text.
    token->FStartPos = span.Start + 1;
    token->FSize = span.Size;
    FTokens.Add(std::move(token));
  });
}

// The hook for derived tokenizers; TSQLParser replaces it to store roles and sections in its
// tokens.
std::unique_ptr<TToken> TTokenizer::CreateToken() { return std::make_unique<TToken>(); }

// Only lowers the flag; the old tokens stay in memory until EnsureTokens clears them. The call in
// the constructor runs this version even when the object is a derived one, since the derived part
// does not exist yet.
void TTokenizer::Reset() { FInitialized = false; }

// Does not start the scan, unlike Tokens and TokenCount, so ask one of those first. The remaining
// tokens keep their roles and FStartPos values; nothing is classified again.
void TTokenizer::DeleteToken(int Index) { FTokens.Delete(Index); }

// ---------------------------------------------------------------------------------------------------
// Classifier

namespace TinyParser {

namespace {

// Indexed directly by the numeric value of the role, so the names must stand in exactly the order
// of the TSQLTokenType declaration. A new role needs its name at the matching place.
const char* const RoleNames[] = {"stUnknown",
                                 "stAbort",
                                 "stAction",
                                 "stAdd",
                                 "stAddColumn",
                                 "stAfter",
                                 "stAllFields",
                                 "stAll",
                                 "stAlter",
                                 "stAlterTable",
                                 "stAnalyze",
                                 "stAnd",
                                 "stAs",
                                 "stAscending",
                                 "stAttach",
                                 "stAutoincrement",
                                 "stAvg",
                                 "stBefore",
                                 "stBegin",
                                 "stBetween",
                                 "stBy",
                                 "stCascade",
                                 "stCase",
                                 "stCast",
                                 "stCheck",
                                 "stCheckExpr",
                                 "stChildFieldName",
                                 "stCloseParen",
                                 "stCollate",
                                 "stCollateOption",
                                 "stColumn",
                                 "stComma",
                                 "stCommit",
                                 "stConflict",
                                 "stConstraint",
                                 "stConstraintName",
                                 "stCount",
                                 "stCreate",
                                 "stCreateIndex",
                                 "stCreateTable",
                                 "stCreateTrigger",
                                 "stCreateView",
                                 "stCreateVirtualTable",
                                 "stCross",
                                 "stCurrent",
                                 "stCURRENT_DATE",
                                 "stCURRENT_TIME",
                                 "stCURRENT_TIMESTAMP",
                                 "stDatabase",
                                 "stDatabaseName",
                                 "stDefault",
                                 "stDefaultValue",
                                 "stDefaultValues",
                                 "stDeferrable",
                                 "stDeferred",
                                 "stDelete",
                                 "stDescending",
                                 "stDetach",
                                 "stDistinct",
                                 "stDot",
                                 "stDrop",
                                 "stDropIndex",
                                 "stDropTable",
                                 "stDropTrigger",
                                 "stDropView",
                                 "stEach",
                                 "stElse",
                                 "stEnd",
                                 "stEntryPoint",
                                 "stEscape",
                                 "stExcept",
                                 "stExclude",
                                 "stExclusive",
                                 "stExists",
                                 "stExplain",
                                 "stExpression",
                                 "stFail",
                                 "stFieldAlias",
                                 "stFieldName",
                                 "stFieldScale",
                                 "stFieldSize",
                                 "stFieldType",
                                 "stFileName",
                                 "stFilter",
                                 "stFirst",
                                 "stFollowing",
                                 "stFor",
                                 "stForEachRow",
                                 "stForEachStatement",
                                 "stForeign",
                                 "stForeignKey",
                                 "stForUpdate",
                                 "stFrom",
                                 "stFull",
                                 "stGlob",
                                 "stGroup",
                                 "stGroupBy",
                                 "stGroups",
                                 "stHaving",
                                 "stIf",
                                 "stIfExists",
                                 "stIfNotExists",
                                 "stIgnore",
                                 "stImmediate",
                                 "stIn",
                                 "stIndex",
                                 "stIndexed",
                                 "stIndexedBy",
                                 "stIndexName",
                                 "stInitially",
                                 "stInitiallyDeferred",
                                 "stInitiallyImmediate",
                                 "stInner",
                                 "stInsert",
                                 "stInstead",
                                 "stInsteadOf",
                                 "stIntersect",
                                 "stInto",
                                 "stIs",
                                 "stIsNotNull",
                                 "stIsNull",
                                 "stJoin",
                                 "stKey",
                                 "stLast",
                                 "stLeft",
                                 "stLike",
                                 "stLimit",
                                 "stLiteral",
                                 "stLoadExtension",
                                 "stMatch",
                                 "stMatchIdentifier",
                                 "stMaterialized",
                                 "stMax",
                                 "stMin",
                                 "stModuleName",
                                 "stModuleArgument",
                                 "stNatural",
                                 "stNo",
                                 "stNoAction",
                                 "stNot",
                                 "stNotDeferrable",
                                 "stNotIndexed",
                                 "stNotMaterialized",
                                 "stNotNull",
                                 "stNull",
                                 "stNulls",
                                 "stNumber",
                                 "stOf",
                                 "stOffset",
                                 "stOn",
                                 "stOnConflict",
                                 "stOnConflictClause",
                                 "stOnDelete",
                                 "stOnDeleteAction",
                                 "stOnUpdate",
                                 "stOnUpdateAction",
                                 "stOpenParen",
                                 "stOperator",
                                 "stOr",
                                 "stOrder",
                                 "stOrderBy",
                                 "stOthers",
                                 "stOuter",
                                 "stOver",
                                 "stParam",
                                 "stParentFieldName",
                                 "stParentTableName",
                                 "stPartition",
                                 "stPlan",
                                 "stPragma",
                                 "stPragmaName",
                                 "stPreceding",
                                 "stPredicate",
                                 "stPrimary",
                                 "stPrimaryKey",
                                 "stPrimaryKeyFieldName",
                                 "stQuery",
                                 "stQueryPlan",
                                 "stRaise",
                                 "stRange",
                                 "stRecursive",
                                 "stReferences",
                                 "stRegexp",
                                 "stReindex",
                                 "stRelease",
                                 "stRename",
                                 "stRenameTo",
                                 "stReplace",
                                 "stRestrict",
                                 "stRight",
                                 "stRollback",
                                 "stRow",
                                 "stRows",
                                 "stSavepoint",
                                 "stSavepointName",
                                 "stSelect",
                                 "stSemicolon",
                                 "stSet",
                                 "stSetDefault",
                                 "stSetNull",
                                 "stSum",
                                 "stTable",
                                 "stTableAlias",
                                 "stTableName",
                                 "stTemp",
                                 "stTemporary",
                                 "stThen",
                                 "stTies",
                                 "stTo",
                                 "stTotal",
                                 "stTransaction",
                                 "stTrigger",
                                 "stTriggerName",
                                 "stUnbounded",
                                 "stUnion",
                                 "stUnique",
                                 "stUniqueFieldName",
                                 "stUpdate",
                                 "stUpdateOf",
                                 "stUsing",
                                 "stVacuum",
                                 "stValue",
                                 "stValues",
                                 "stView",
                                 "stViewName",
                                 "stVirtual",
                                 "stWhen",
                                 "stWhere",
                                 "stWindow",
                                 "stWith",
                                 "stWithoutRowid",
                                 "stStrict"};
// Catches a missing or surplus name but not two names in swapped places. It also ties the table to
// stStrict being the last role, so a role added after stStrict has to replace it here and in
// SQLTokenTypeName.
static_assert(sizeof(RoleNames) / sizeof(RoleNames[0]) == stStrict + 1, "a name for every role");

// In the condition columns stUnknown means "not tested", so no rule can demand that a neighbour is
// still unknown. In the Role column the same value is a real result.
constexpr TSQLTokenType X = stUnknown; // "any" in the rule tables

// The roles that ClassifyToken may still change. Punctuation, numbers, parameters and predicates
// are settled by the scanner's kind alone; a literal stays open because a rule may still make a
// name of it, such as stFileName after ATTACH.
bool IsEligible(TSQLTokenType Role) { return Role == stUnknown || Role == stLiteral; }

// The roles that open a new section, which then lasts until another of them appears outside
// parentheses. SET is not among them, so in "UPDATE t SET a = 1" the section is still stUpdate
// after SET, and the rules for its columns leave the section open.
bool IsSectionRole(TSQLTokenType Role) {
  switch (Role) {
  case stCreateIndex:
  case stCreateTable:
  case stCreateVirtualTable:
  case stFrom:
  case stGroupBy:
  case stInsert:
  case stJoin:
  case stLoadExtension:
  case stOn:
  case stOrderBy:
  case stSelect:
  case stUpdate:
  case stValues:
  case stWhere:
    return true;
  default:
    return false;
  }
}

// The first token with one of these roles fixes the command for the whole text. CREATE, DROP and
// ALTER count only in their merged forms, such as stCreateTable. As stExplain is listed, "EXPLAIN
// SELECT a" has the command stExplain, and rules that ask for stSelect do not apply to it.
bool IsCommandRole(TSQLTokenType Role) {
  switch (Role) {
  case stAlterTable:
  case stAnalyze:
  case stAttach:
  case stBegin:
  case stCommit:
  case stCreateIndex:
  case stCreateTable:
  case stCreateTrigger:
  case stCreateView:
  case stCreateVirtualTable:
  case stDelete:
  case stDetach:
  case stDropIndex:
  case stDropTable:
  case stDropTrigger:
  case stDropView:
  case stEnd:
  case stExplain:
  case stInsert:
  case stPragma:
  case stReindex:
  case stRelease:
  case stReplace:
  case stRollback:
  case stSavepoint:
  case stSelect:
  case stUpdate:
  case stVacuum:
    return true;
  default:
    return false;
  }
}

// Words that can follow "(" or "," in a CREATE TABLE where a column name could also stand.
// ClassifyToken uses this to leave them as keywords.
bool IsTableConstraintKeyword(TSQLTokenType Role) {
  return Role == stCheck || Role == stConstraint || Role == stForeignKey || Role == stPrimaryKey || Role == stUnique;
}

// Roles that, right after a field name in the select list, show that the name was the start of an
// expression. Classify uses this once all roles are known.
bool IsExpressionContinuing(TSQLTokenType Role) {
  switch (Role) {
  case stAnd:
  case stGlob:
  case stIn:
  case stIs:
  case stLike:
  case stMatch:
  case stOperator:
  case stOr:
  case stRegexp:
    return true;
  default:
    return false;
  }
}

// The role a token starts with, before any word or rule is looked at. ttUnknown, and any kind
// without a case here, gives stUnknown and so leaves the decision to the stages of ClassifyToken.
TSQLTokenType RoleOfKind(TTokenType Kind) {
  switch (Kind) {
  case ttPredicate:
    return stPredicate;
  case ttNumber:
    return stNumber;
  case ttComma:
    return stComma;
  case ttDot:
    return stDot;
  case ttOpenParen:
    return stOpenParen;
  case ttCloseParen:
    return stCloseParen;
  case ttSemicolon:
    return stSemicolon;
  case ttParam:
    return stParam;
  case ttLiteral:
    return stLiteral;
  case ttUnknown:
    break;
  }
  return stUnknown;
}

// A run of words and the role of the single token it becomes. The initializer_list does not own
// its words; the static lifetime of the table keeps them alive, so do not fill an entry from a
// shorter-lived list.
struct TMergeEntry {
  std::initializer_list<const char*> Words;
  TSQLTokenType Role;
};

// Tried from the top, and the first run that matches ends the search. No run here is the beginning
// of another; if one is added that starts with a whole existing run, it must stand before the
// shorter one. Words are in capitals because SameWord folds only the token. TEMP and TEMPORARY
// forms share the role of the plain form, so later rules need no variants for them.
const TMergeEntry MergeTable[] = {
    {{"FOREIGN", "KEY"}, stForeignKey},
    {{"ON", "DELETE"}, stOnDelete},
    {{"ON", "UPDATE"}, stOnUpdate},
    {{"SET", "NULL"}, stSetNull},
    {{"SET", "DEFAULT"}, stSetDefault},
    {{"DEFAULT", "VALUES"}, stDefaultValues},
    {{"NO", "ACTION"}, stNoAction},
    {{"NOT", "DEFERRABLE"}, stNotDeferrable},
    {{"INITIALLY", "DEFERRED"}, stInitiallyDeferred},
    {{"INITIALLY", "IMMEDIATE"}, stInitiallyImmediate},
    {{"UPDATE", "OF"}, stUpdateOf},
    {{"CREATE", "TABLE"}, stCreateTable},
    {{"CREATE", "VIRTUAL", "TABLE"}, stCreateVirtualTable},
    {{"CREATE", "TEMPORARY", "TABLE"}, stCreateTable},
    {{"CREATE", "TEMP", "TABLE"}, stCreateTable},
    {{"CREATE", "VIEW"}, stCreateView},
    {{"CREATE", "TEMPORARY", "VIEW"}, stCreateView},
    {{"CREATE", "TEMP", "VIEW"}, stCreateView},
    {{"CREATE", "TRIGGER"}, stCreateTrigger},
    {{"CREATE", "TEMPORARY", "TRIGGER"}, stCreateTrigger},
    {{"CREATE", "TEMP", "TRIGGER"}, stCreateTrigger},
    {{"CREATE", "INDEX"}, stCreateIndex},
    {{"CREATE", "UNIQUE", "INDEX"}, stCreateIndex},
    {{"INDEXED", "BY"}, stIndexedBy},
    {{"NOT", "INDEXED"}, stNotIndexed},
    {{"ALTER", "TABLE"}, stAlterTable},
    {{"DETACH", "DATABASE"}, stDetach},
    {{"DROP", "TABLE"}, stDropTable},
    {{"DROP", "INDEX"}, stDropIndex},
    {{"DROP", "VIEW"}, stDropView},
    {{"DROP", "TRIGGER"}, stDropTrigger},
    {{"ON", "CONFLICT"}, stOnConflict},
    {{"IS", "NULL"}, stIsNull},
    {{"IS", "NOT", "NULL"}, stIsNotNull},
    {{"NOT", "NULL"}, stNotNull},
    {{"IF", "EXISTS"}, stIfExists},
    {{"GROUP", "BY"}, stGroupBy},
    {{"ORDER", "BY"}, stOrderBy},
    {{"FOR", "UPDATE"}, stForUpdate},
    {{"PRIMARY", "KEY"}, stPrimaryKey},
    {{"INSTEAD", "OF"}, stInsteadOf},
    {{"FOR", "EACH", "ROW"}, stForEachRow},
    {{"FOR", "EACH", "STATEMENT"}, stForEachStatement},
    {{"ADD", "COLUMN"}, stAddColumn},
    {{"RENAME", "TO"}, stRenameTo},
    {{"QUERY", "PLAN"}, stQueryPlan},
    {{"WITHOUT", "ROWID"}, stWithoutRowid},
};

struct TWordEntry {
  const char* Word;
  TSQLTokenType Role;
};

// Words and operators that have a role on their own, consulted only after no run in MergeTable
// matched. Entries must be ASCII, in capitals and no longer than the limit in WordRole, or they
// are never found.
const TWordEntry WordTable[] = {
    {"*", stAllFields},
    {"TEMP", stTemporary},
    {"TEMPORARY", stTemporary},
    {"ASC", stAscending},
    {"ASCENDING", stAscending},
    {"DESC", stDescending},
    {"DESCENDING", stDescending},
    {"||", stOperator},
    {"/", stOperator},
    {"%", stOperator},
    {"+", stOperator},
    {"-", stOperator},
    {"<<", stOperator},
    {">>", stOperator},
    {"&", stOperator},
    {"|", stOperator},
    {"<", stOperator},
    {"<=", stOperator},
    {">", stOperator},
    {">=", stOperator},
    {"=", stOperator},
    {"==", stOperator},
    {"!=", stOperator},
    {"<>", stOperator},
    {"REFERENCES", stReferences},
    {"CASCADE", stCascade},
    {"RESTRICT", stRestrict},
    {"MATCH", stMatch},
    {"DEFERRABLE", stDeferrable},
    {"SELECT", stSelect},
    {"UPDATE", stUpdate},
    {"INSERT", stInsert},
    {"DELETE", stDelete},
    {"BEGIN", stBegin},
    {"COMMIT", stCommit},
    {"DATABASE", stDatabase},
    {"TRANSACTION", stTransaction},
    {"CREATE", stCreate},
    {"INDEX", stIndex},
    {"ALTER", stAlter},
    {"ANALYZE", stAnalyze},
    {"ATTACH", stAttach},
    {"DETACH", stDetach},
    {"DROP", stDrop},
    {"ROLLBACK", stRollback},
    {"REPLACE", stReplace},
    {"REINDEX", stReindex},
    {"PRAGMA", stPragma},
    {"EXPLAIN", stExplain},
    {"VACUUM", stVacuum},
    {"LIMIT", stLimit},
    {"OFFSET", stOffset},
    {"END", stEnd},
    {"DISTINCT", stDistinct},
    {"AUTOINCREMENT", stAutoincrement},
    {"AND", stAnd},
    {"OR", stOr},
    {"ON", stOn},
    {"AS", stAs},
    {"LIKE", stLike},
    {"FROM", stFrom},
    {"WHERE", stWhere},
    {"HAVING", stHaving},
    {"UNION", stUnion},
    {"PLAN", stPlan},
    {"COLLATE", stCollate},
    {"CONSTRAINT", stConstraint},
    {"UNIQUE", stUnique},
    {"VALUES", stValues},
    {"DEFAULT", stDefault},
    {"INTO", stInto},
    {"ALL", stAll},
    {"AVG", stAvg},
    {"COUNT", stCount},
    {"MAX", stMax},
    {"MIN", stMin},
    {"SUM", stSum},
    {"TOTAL", stTotal},
    {"CHECK", stCheck},
    {"BEFORE", stBefore},
    {"AFTER", stAfter},
    {"INTERSECT", stIntersect},
    {"EXCEPT", stExcept},
    {"WHEN", stWhen},
    {"TO", stTo},
    {"SAVEPOINT", stSavepoint},
    {"RELEASE", stRelease},
    {"TABLE", stTable},
    {"VIEW", stView},
    {"TRIGGER", stTrigger},
    {"VIRTUAL", stVirtual},
    {"LOAD_EXTENSION", stLoadExtension},
    {"ABORT", stAbort},
    {"ACTION", stAction},
    {"ADD", stAdd},
    {"BETWEEN", stBetween},
    {"BY", stBy},
    {"CASE", stCase},
    {"CAST", stCast},
    {"COLUMN", stColumn},
    {"CONFLICT", stConflict},
    {"CROSS", stCross},
    {"CURRENT_DATE", stCURRENT_DATE},
    {"CURRENT_TIME", stCURRENT_TIME},
    {"CURRENT_TIMESTAMP", stCURRENT_TIMESTAMP},
    {"DEFERRED", stDeferred},
    {"EACH", stEach},
    {"ELSE", stElse},
    {"ESCAPE", stEscape},
    {"EXCLUSIVE", stExclusive},
    {"EXISTS", stExists},
    {"FAIL", stFail},
    {"FOR", stFor},
    {"FOREIGN", stForeign},
    {"FULL", stFull},
    {"GLOB", stGlob},
    {"GROUP", stGroup},
    {"IF", stIf},
    {"IGNORE", stIgnore},
    {"IMMEDIATE", stImmediate},
    {"IN", stIn},
    {"INDEXED", stIndexed},
    {"INITIALLY", stInitially},
    {"INNER", stInner},
    {"INSTEAD", stInstead},
    {"IS", stIs},
    {"JOIN", stJoin},
    {"KEY", stKey},
    {"LEFT", stLeft},
    {"NATURAL", stNatural},
    {"NO", stNo},
    {"NOT", stNot},
    {"NULL", stNull},
    {"OF", stOf},
    {"ORDER", stOrder},
    {"OUTER", stOuter},
    {"PRIMARY", stPrimary},
    {"QUERY", stQuery},
    {"RAISE", stRaise},
    {"REGEXP", stRegexp},
    {"RENAME", stRename},
    {"RIGHT", stRight},
    {"ROW", stRow},
    {"SET", stSet},
    {"THEN", stThen},
    {"USING", stUsing},
    {"WITH", stWith},
    {"STRICT", stStrict},
    {"WINDOW", stWindow},
    {"FILTER", stFilter},
    {"OVER", stOver},
    {"PARTITION", stPartition},
    {"RANGE", stRange},
    {"RECURSIVE", stRecursive},
    {"UNBOUNDED", stUnbounded},
    {"PRECEDING", stPreceding},
    {"FOLLOWING", stFollowing},
    {"CURRENT", stCurrent},
};

// The single-word role of a token value, stUnknown when it is none of the words.
TSQLTokenType WordRole(QStringView Value) {
  // Built on the first call and kept for the life of the program. The keys are views of the string
  // literals in WordTable, which live just as long, so no text is copied.
  static const std::unordered_map<std::string_view, TSQLTokenType> map = [] {
    std::unordered_map<std::string_view, TSQLTokenType> m;
    // emplace keeps the entry already present, so if a word were listed twice the upper line would
    // win.
    for (const TWordEntry& e : WordTable)
      m.emplace(e.Word, e.Role);
    return m;
  }();
  // Also the size of the buffer below: a longer value returns before anything is written to it.
  // Adding a word of more than 17 characters to WordTable means raising this number.
  constexpr qsizetype longest = 17; // CURRENT_TIMESTAMP
  if (Value.size() > longest)
    return stUnknown;
  char key[longest];
  for (qsizetype i = 0; i < Value.size(); ++i) {
    const char16_t c = Value[i].unicode();
    // No word of the table has such a character, so the search can stop here. It also guarantees
    // that the narrowing to char below loses nothing.
    if (c >= 0x80)
      return stUnknown;
    key[i] = static_cast<char>(AsciiUpper(c));
  }
  // The buffer has no terminating zero; the view gets its length from Value.
  const auto found = map.find(std::string_view(key, static_cast<std::size_t>(Value.size())));
  return found == map.end() ? stUnknown : found->second;
}

// One line of a rule table: conditions on the state and the neighbours of a token, and the role it
// gets when all of them hold. ApplyRule evaluates it.
struct TRule {
  // Command and Section are compared with the state of the pass, TwoBack and OneBack with the
  // roles of the two tokens before. A merged run counts as one token: in "CREATE TABLE IF NOT
  // EXISTS t", OneBack for t is stIfNotExists and TwoBack is stCreateTable.
  TSQLTokenType Command, Section, TwoBack, OneBack;
  // True demands a "." as the next token; false does not test for one and matches either way.
  // Under first match, a rule with true therefore has to stand above its twin with false, as with
  // FROM: in "FROM a.b" the upper rule makes a stDatabaseName.
  bool DotNext;
  TSQLTokenType Role;
};

// Context rules applied to every examined token; each overwrites the role when it matches.
const TRule StageC[] = {
    {stCreateVirtualTable, stCreateVirtualTable, X, stUsing, false, stModuleName},
    {stCreateTable, X, X, stOnDelete, false, stOnDeleteAction},
    {stCreateTable, X, X, stOnUpdate, false, stOnUpdateAction},
    {stCreateTable, X, stConstraintName, stPrimaryKey, false, stFieldName},
    {stCreateTable, stCreateTable, X, stOpenParen, false, stFieldName},
    {stCreateTable, stCreateTable, X, stComma, false, stFieldName},
    {stCreateTable, X, stParentTableName, stOpenParen, false, stParentFieldName},
    {stCreateTable, X, stParentFieldName, stComma, false, stParentFieldName},
    {stCreateTable, X, stPrimaryKey, stOpenParen, false, stPrimaryKeyFieldName},
    {stCreateTable, X, stPrimaryKeyFieldName, stComma, false, stPrimaryKeyFieldName},
    {stCreateTable, X, stUnique, stOpenParen, false, stUniqueFieldName},
    {stCreateTable, X, stUniqueFieldName, stComma, false, stUniqueFieldName},
    {stAttach, X, X, stAttach, false, stFileName},
    {stAttach, X, stAttach, stDatabase, false, stFileName},
    {stCreateTable, X, stForeignKey, stOpenParen, false, stChildFieldName},
    {stCreateTable, X, stChildFieldName, stComma, false, stChildFieldName},
};
// The column rules (the fifth to the eighth) would take a table constraint for a column; they are
// skipped for those keywords.
constexpr std::size_t FirstColumnRule = 4, LastColumnRule = 7;

// Rules for tokens no other stage recognised; the first match wins.
const TRule StageD[] = {
    {stSelect, stSelect, X, stOperator, false, stExpression},
    {X, X, stFieldName, stComma, true, stTableName},
    {X, X, stFieldName, stComma, false, stFieldName},
    {X, X, stTableName, stComma, true, stDatabaseName},
    {X, X, stTableName, stComma, false, stTableName},
    {X, X, stValue, stComma, false, stValue},
    {X, X, X, stCollate, false, stCollateOption},
    {X, X, X, stFrom, true, stDatabaseName},
    {X, X, X, stFrom, false, stTableName},
    {X, X, X, stOn, false, stTableName},
    {X, X, X, stOn, true, stDatabaseName},
    {X, X, stIndexed, stBy, false, stIndexName},
    {X, X, X, stIndexedBy, false, stIndexName},
    {X, X, stTableName, stDot, false, stFieldName},
    {stAlterTable, X, X, stAlterTable, true, stDatabaseName},
    {stAlterTable, X, X, stAlterTable, false, stTableName},
    {stAlterTable, X, stRename, stTo, false, stTableName},
    {stAlterTable, X, stAdd, stColumn, false, stFieldName},
    {stAnalyze, X, X, stAnalyze, true, stTableName},
    {stAnalyze, X, X, stAnalyze, false, stDatabaseName},
    {stAttach, X, stFileName, stAs, false, stDatabaseName},
    {stCreateTable, X, X, stReferences, false, stParentTableName},
    {stCreateTable, X, X, stMatch, false, stMatchIdentifier},
    {stCreateTable, stCreateTable, X, stFieldName, false, stFieldType},
    {stCreateTable, X, X, stDefault, false, stDefaultValue},
    {stCreateTable, X, stConstraintName, stPrimaryKey, false, stFieldName},
    {stCreateTable, stCreateTable, stFieldType, stOpenParen, false, stFieldSize},
    {stCreateTable, stCreateTable, stFieldSize, stComma, false, stFieldScale},
    {stCreateTable, X, stPrimaryKey, stOpenParen, false, stPrimaryKeyFieldName},
    {stCreateTable, X, stPrimaryKeyFieldName, stComma, false, stPrimaryKeyFieldName},
    {stCreateTable, X, stUnique, stOpenParen, false, stUniqueFieldName},
    {stCreateTable, X, stUniqueFieldName, stComma, false, stUniqueFieldName},
    // A CHECK expression holds no names to give: the rules stop there.
    {stCreateTable, stCreateTable, stCheck, stOpenParen, false, stUnknown},
    {stCreateTable, stCreateTable, X, stOpenParen, false, stFieldName},
    {stCreateTable, stCreateTable, X, stComma, false, stFieldName},
    {stCreateIndex, stCreateIndex, X, stCreateIndex, true, stDatabaseName},
    {stCreateIndex, stCreateIndex, stCreateIndex, stIfNotExists, true, stDatabaseName},
    {stCreateIndex, stCreateIndex, stDatabaseName, stDot, false, stIndexName},
    {stCreateIndex, stCreateIndex, X, stCreateIndex, false, stIndexName},
    {stCreateIndex, stCreateIndex, stCreateIndex, stIfNotExists, false, stIndexName},
    {stCreateIndex, X, X, stOpenParen, false, stFieldName},
    {stCreateIndex, X, X, stComma, false, stFieldName},
    {stCreateTrigger, stOn, stDatabaseName, stDot, false, stTableName},
    {stCreateTrigger, X, X, stCreateTrigger, true, stDatabaseName},
    {stCreateTrigger, X, X, stIfNotExists, true, stDatabaseName},
    {stCreateTrigger, X, stDatabaseName, stDot, false, stTriggerName},
    {stCreateTrigger, X, X, stCreateTrigger, false, stTriggerName},
    {stCreateTrigger, X, stCreateTrigger, stIfNotExists, false, stTriggerName},
    {stCreateTrigger, X, X, stUpdateOf, false, stFieldName},
    {stCreateTrigger, X, X, stFieldName, false, stFieldName},
    {stDetach, X, X, stDetach, false, stDatabaseName},
    {stInsert, stInsert, X, stInto, true, stDatabaseName},
    {stInsert, stInsert, stDatabaseName, stDot, false, stTableName},
    {stInsert, stInsert, X, stInto, false, stTableName},
    {stInsert, stValues, X, stValues, false, stValue},
    {stInsert, stInsert, X, stOpenParen, false, stFieldName},
    {stPragma, X, X, stPragma, false, stPragmaName},
    {stReindex, X, X, X, true, stDatabaseName},
    {stReindex, X, stDatabaseName, stDot, false, stTableName},
    {stReindex, X, X, stReindex, false, stTableName},
    {stReplace, stValues, X, stValues, false, stValue},
    {stRollback, X, X, stSavepoint, false, stSavepointName},
    {stRollback, X, X, stTo, false, stSavepointName},
    {stSelect, X, stLoadExtension, stOpenParen, false, stFileName},
    {stSelect, stLoadExtension, stFileName, stComma, false, stEntryPoint},
    {stSelect, stFrom, X, X, true, stDatabaseName},
    {stSelect, stJoin, X, X, true, stDatabaseName},
    {stSelect, stFrom, stDatabaseName, stDot, false, stTableName},
    {stSelect, stJoin, stDatabaseName, stDot, false, stTableName},
    {stSelect, X, stFieldName, stAs, false, stFieldAlias},
    {stSelect, X, stTableName, stAs, false, stTableAlias},
    {stSelect, stFrom, X, stTableName, false, stTableAlias},
    {stSelect, stJoin, X, stTableName, false, stTableAlias},
    {stSelect, stFrom, X, X, false, stTableName},
    {stSelect, stJoin, X, X, false, stTableName},
    {stSelect, X, X, stFieldName, false, stFieldAlias},
    {stSelect, stSelect, X, X, true, stTableName},
    {stSelect, stSelect, X, X, false, stFieldName},
    {stSelect, stOrderBy, X, stOrderBy, true, stTableName},
    {stSelect, stOrderBy, X, stOrderBy, false, stFieldName},
    {stSelect, stGroupBy, X, stGroupBy, true, stTableName},
    {stSelect, stGroupBy, X, stGroupBy, false, stFieldName},
    {stUpdate, stUpdate, X, X, true, stDatabaseName},
    {stUpdate, stUpdate, stDatabaseName, stDot, false, stTableName},
    {stUpdate, stUpdate, X, X, false, stTableName},
    {stUpdate, X, X, stSet, false, stFieldName},
    {stUpdate, X, X, stComma, false, stFieldName},
    {stSavepoint, X, X, stSavepoint, false, stSavepointName},
    {stRelease, X, X, stSavepoint, false, stSavepointName},
    {stRelease, X, X, X, false, stSavepointName},
    {stDropTable, X, X, X, true, stDatabaseName},
    {stDropTable, X, stDatabaseName, stDot, false, stTableName},
    {stDropTable, X, X, X, false, stTableName},
    {stDropView, X, X, X, true, stDatabaseName},
    {stDropView, X, stDatabaseName, stDot, false, stViewName},
    {stDropView, X, X, X, false, stViewName},
    {stDropTrigger, X, X, X, true, stDatabaseName},
    {stDropTrigger, X, stDatabaseName, stDot, false, stTriggerName},
    {stDropTrigger, X, X, X, false, stTriggerName},
    {stDropIndex, X, X, X, true, stDatabaseName},
    {stDropIndex, X, stDatabaseName, stDot, false, stIndexName},
    {stDropIndex, X, X, X, false, stIndexName},
    {stCreateVirtualTable, X, X, stCreateVirtualTable, true, stDatabaseName},
    {stCreateVirtualTable, X, stDatabaseName, stDot, false, stTableName},
    {stCreateVirtualTable, X, X, stCreateVirtualTable, false, stTableName},
    {X, X, X, X, true, stTableName},
};
// Change the number together with the table. It notices a lost or added line, but not a changed
// order, and the order decides because the first match wins: general rules with few conditions
// have to stay below the specific ones.
static_assert(sizeof(StageD) / sizeof(StageD[0]) == 106, "every name rule");

} // namespace

// The result points to a string literal, so it is not to be freed. A value beyond the last role
// gives an empty string instead of reading past the table.
const char* SQLTokenTypeName(TSQLTokenType Value) { return Value <= stStrict ? RoleNames[Value] : ""; }

// Starts the scan when needed. The result is stUnknown for an empty text and for a text without
// any command word.
TSQLTokenType TSQLParser::SQLCommand() {
  EnsureTokens();
  return FSQLCommand;
}

// The base scan has to come first, because Classify takes its input from the token list that the
// scan fills.
void TSQLParser::Tokenize() {
  TTokenizer::Tokenize();
  Classify();
}

// The classifier casts its tokens to TSQLToken without a check, so this parser's tokens must be
// created as that type.
std::unique_ptr<TToken> TSQLParser::CreateToken() { return std::make_unique<TSQLToken>(); }

// The command is cleared here and not only in Classify: for an empty text EnsureTokens skips
// Tokenize, and the command of the previous text would otherwise remain.
void TSQLParser::Reset() {
  TTokenizer::Reset();
  FSQLCommand = stUnknown;
}

// Makes the two lists of the pass look like one: first the visited tokens in FDone, then those
// still waiting in FRest from FNext on. Returns null before the start and after the end, which
// lets rules look at neighbours without checking bounds. Meaningful only while Classify runs,
// since both lists are empty afterwards.
TSQLToken* TSQLParser::Token(int Index) const {
  if (Index < 0)
    return nullptr;
  const auto i = static_cast<std::size_t>(Index);
  if (i < FDone.size())
    return static_cast<TSQLToken*>(FDone[i].get());
  // Skips the entries already moved or merged away. With 3 tokens in FDone and 2 swallowed by
  // merges, FNext is 5, so index 3 is FRest[5] and index 4 is FRest[6].
  const std::size_t ahead = FNext + (i - FDone.size());
  return ahead < FRest.size() ? static_cast<TSQLToken*>(FRest[ahead].get()) : nullptr;
}

// The length of the joined view that Token gives. It shrinks with each merge, so it must be asked
// anew and not remembered across MergeTokens.
int TSQLParser::Count() const { return static_cast<int>(FDone.size() + (FRest.size() - FNext)); }

// Joins the current token with those after it when they spell Words, and gives the result Role.
// All words are compared before anything is changed, so a failed attempt has no effect and the
// next run can be tried.
bool TSQLParser::MergeTokens(int Index, std::initializer_list<const char*> Words, TSQLTokenType Role) {
  // Only the token being visited merges: the tokens it swallows are all still ahead of the pass.
  Assert(Index + 1 == static_cast<int>(FDone.size()), QStringLiteral("Only the current token can merge"));
  int k = Index;
  // A null token means the text ended within the run, which counts as no match. After a full match
  // k is one past the last token of the run.
  for (const char* word : Words) {
    const TSQLToken* token = Token(k++);
    if (!token || !SameWord(token->FValue, word))
      return false;
  }
  TSQLToken* first = Token(Index);
  const TSQLToken* last = Token(k - 1);
  QString value = first->FValue;
  // Joined with single blanks whatever stood between the words, and in the spelling of the text:
  // "primary   Key" becomes "primary Key".
  for (int j = Index + 1; j < k; ++j)
    value += QLatin1Char(' ') + Token(j)->FValue;
  first->FValue = value;
  // Measured in the source text, not in the joined value. With NOT at position 10 and NULL at 16
  // the size is 16 + 4 - 10 = 10, although "NOT NULL" has 8 characters. Must be computed before
  // the loop below frees the last token.
  first->FSize = last->FStartPos + last->FSize - first->FStartPos;
  first->FSQLToken = Role;
  // The current token is the last in FDone, so the tokens to swallow are exactly the next ones in
  // FRest. Advancing FNext keeps Token, Count and the loop in Classify from seeing the emptied
  // slots.
  for (int j = Index + 1; j < k; ++j)
    FRest[FNext++].reset();
  return true;
}

// Gives the token at Index the role if every condition holds, and reports whether it did. The
// token's own present role is not tested, so a matching rule replaces whatever an earlier stage
// decided.
bool TSQLParser::ApplyRule(int Index, TSQLTokenType Command, TSQLTokenType Section, TSQLTokenType TwoBack,
                           TSQLTokenType OneBack, bool DotNext, TSQLTokenType Role) {
  // FSQLCommand is set at the end of ClassifyToken, so the command word itself is examined while
  // its command is still unknown, and rules bound to a command start with the token after it.
  if (Command != stUnknown && FSQLCommand != Command)
    return false;
  if (Section != stUnknown && FSection != Section)
    return false;
  if (TwoBack != stUnknown) {
    // Null for the first two tokens of a text, in which case a rule that asks for a role there
    // fails.
    const TSQLToken* token = Token(Index - 2);
    if (!token || token->FSQLToken != TwoBack)
      return false;
  }
  if (OneBack != stUnknown) {
    const TSQLToken* token = Token(Index - 1);
    if (!token || token->FSQLToken != OneBack)
      return false;
  }
  // Compares the text of a token that has not been visited yet; a dot needs no classification to
  // be recognised.
  if (DotNext) {
    const TSQLToken* token = Token(Index + 1);
    if (!token || token->FValue != QLatin1String("."))
      return false;
  }
  Token(Index)->FSQLToken = Role;
  return true;
}

// Decides the role of the token just moved to FDone, then updates section and command for those
// that follow. In "SELECT a FROM t", SELECT sets both to stSelect, so stage D makes a stFieldName;
// FROM changes the section, and t after it becomes stTableName.
void TSQLParser::ClassifyToken(int Index, int& Depth) {
  TSQLToken* token = Token(Index);
  // Parentheses are counted before the eligibility test, because their role is already settled and
  // they would be skipped below.
  if (token->FSQLToken == stOpenParen)
    ++Depth;
  else if (token->FSQLToken == stCloseParen)
    --Depth;
  if (IsEligible(token->FSQLToken)) {
    // Stage A, which follows, goes before the keyword stage so that a name may look like a
    // keyword: in "CREATE TABLE key" the word becomes stTableName, not stKey. Within stage A the
    // IF NOT EXISTS merge comes first, or IF would be taken for the table name.
    auto rule = [&](const TRule& r) {
      return ApplyRule(Index, r.Command, r.Section, r.TwoBack, r.OneBack, r.DotNext, r.Role);
    };
    // Stage A: clauses known from the context alone.
    const bool known = MergeTokens(Index, {"IF", "NOT", "EXISTS"}, stIfNotExists) ||
                       ApplyRule(Index, X, X, X, stOnConflict, false, stOnConflictClause) ||
                       ApplyRule(Index, stCreateTable, stCreateTable, X, stCreateTable, false, stTableName) ||
                       ApplyRule(Index, stCreateTable, stCreateTable, X, stIfNotExists, false, stTableName) ||
                       ApplyRule(Index, stCreateTable, stCreateTable, X, stConstraint, false, stConstraintName);
    // Stage B: keywords, keyword runs merged into one token. Quoted names are never keywords.
    if (!known && !token->FIsIdent) {
      // Runs are tried before single words; otherwise PRIMARY and KEY would each get a role and
      // rules that look for stPrimaryKey would not match.
      bool merged = false;
      for (const TMergeEntry& e : MergeTable)
        if ((merged = MergeTokens(Index, e.Words, e.Role)))
          break;
      // A text that is none of the words gets stUnknown, even if it was stLiteral before, and that
      // is what opens it to the name rules of stage D.
      if (!merged)
        token->FSQLToken = WordRole(token->FValue);
    }
    // Stage C: schema.table.column, then the context rules.
    if (Index < Count() - 3 && Token(Index + 1)->FSQLToken == stDot && Token(Index + 3)->FSQLToken == stDot) {
      // In "main.t.c" the dots stand one and three places ahead, so main is the database and t the
      // table. The role of t is set before its turn; when it is visited it is no longer eligible
      // and keeps it. c then becomes stFieldName through the rule for a table name and a dot. The
      // bound on Index ensures that the tokens looked at exist.
      token->FSQLToken = stDatabaseName;
      Token(Index + 2)->FSQLToken = stTableName;
    }
    // Every rule is tried and the last match stays, so the order of StageC matters. In a CREATE
    // TABLE with "PRIMARY KEY (a", the general rule for "(" first makes a stFieldName, and the
    // later rule for stPrimaryKey and "(" turns it into stPrimaryKeyFieldName.
    for (std::size_t r = 0; r < std::size(StageC); ++r) {
      // Without this, PRIMARY KEY after the comma in "(a INT, PRIMARY KEY (a))" would become a
      // column name, and the rules for its own column list would no longer find stPrimaryKey.
      if (r >= FirstColumnRule && r <= LastColumnRule && IsTableConstraintKeyword(token->FSQLToken))
        continue;
      rule(StageC[r]);
    }
    // Stage D: names by their context.
    if (token->FSQLToken == stUnknown)
      for (const TRule& r : StageD)
        if (rule(r))
          break;
    // Only outside parentheses, so a subquery leaves the outer section alone: in "SELECT (SELECT x
    // FROM t), b" the inner FROM is at depth 1 and b is still judged as part of the select list.
    if (IsSectionRole(token->FSQLToken) && Depth == 0)
      FSection = token->FSQLToken;
    // The first command stays: in "INSERT INTO t SELECT a FROM u" it remains stInsert, and the
    // statements in a trigger body are judged under stCreateTrigger.
    if (FSQLCommand == stUnknown && IsCommandRole(token->FSQLToken))
      FSQLCommand = token->FSQLToken;
  }
  // Recorded for settled tokens too, after a possible change, so a word that opens a section
  // belongs to it. The last step of Classify reads it.
  token->FSection = FSection;
}

void TSQLParser::Classify() {
  // Merges drop tokens ahead of the visited one. Rather than deleting them from the list one by one
  // (quadratic on a long statement), the pass moves each visited token from the old list to a new one
  // and frees merged tokens where they lie.
  FRest = FTokens.TakeItems();
  // The result cannot have more tokens than the input, since merges only reduce the number; one
  // reservation is enough.
  FDone.clear();
  FDone.reserve(FRest.size());
  FNext = 0;
  // All starting roles are set before the pass begins, because stage C looks for stDot on tokens
  // that have not had their turn.
  for (const auto& token : FRest) {
    auto* t = static_cast<TSQLToken*>(token.get());
    t->FSQLToken = RoleOfKind(t->FTokenType);
  }
  // Command and section start anew with each text, as the first rules read them before any token
  // has set them.
  FSQLCommand = stUnknown;
  FSection = stUnknown;
  int depth = 0;
  // FNext also moves inside MergeTokens, so the loop steps over swallowed tokens by itself.
  while (FNext < FRest.size()) {
    // The move has to come before the classification: MergeTokens requires the current token to be
    // the last one in FDone, and Token finds it by that position.
    FDone.push_back(std::move(FRest[FNext++]));
    ClassifyToken(static_cast<int>(FDone.size()) - 1, depth);
  }
  // The entries left are all null by now. Clearing the list and setting FNext back to 0 leaves a
  // consistent empty state for the next text.
  FRest.clear();
  FNext = 0;

  // In "select a + 1", a is part of an expression, not a column.
  if (FSQLCommand == stSelect)
    for (std::size_t i = 1; i < FDone.size(); ++i) {
      auto* token = static_cast<TSQLToken*>(FDone[i].get());
      auto* previous = static_cast<TSQLToken*>(FDone[i - 1].get());
      // Needs a second pass, because whether a name starts an expression shows only in the token
      // after it. In "a + 1, b" the "+" turns a into stExpression, while b keeps stFieldName. An
      // operand to the right of an operator already got stExpression from the first rule of stage
      // D.
      if (token->FSection == stSelect && IsExpressionContinuing(token->FSQLToken) && previous->FSQLToken == stFieldName)
        previous->FSQLToken = stExpression;
    }
  // Puts the merged and classified tokens back where Tokens and TokenCount read them; until then
  // the tokenizer's own list does not hold them.
  FTokens.SetItems(std::move(FDone));
  FDone.clear();
}

} // namespace TinyParser
