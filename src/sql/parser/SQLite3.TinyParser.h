#pragma once
// The light tokenizer and the token-role classifier. The tokenizer cuts SQL text into tokens for
// everything that does not need the grammar parser (statement splitting, compacting, the editor's
// dot-commands); it never fails and drops comments. The classifier gives every token a role, the
// statement section in force and the statement's command, for code completion.

#include <QString>
#include <QStringView>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  bool FIsIdent = false;      // came from a quoted form, string literals included
  QString FValue;             // as in the text, quotes and brackets included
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

// How the tokenizer reads comments. tcEditor: "--" and "//" open line comments that end at a line
// feed or a carriage return. tcEngine: as the engine reads them, "--" up to a line feed only and "//"
// no comment at all; whoever cuts text into the statements the engine runs uses it.
enum TTokenComments : std::uint8_t { tcEditor, tcEngine };

// The tokenizer's single pass over Text (up to its first NUL character), handing every token to
// Sink(const TTokenSpan&) as it is made. Callers that only look at each token once use it without
// building token objects. Defined below: splitting scripts of many megabytes runs it, and the sink
// is meant to be inlined.
template <TTokenComments Comments = tcEditor, class TSink> void ScanTokens(QStringView Text, TSink&& Sink);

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
  bool ApplyRule(int Index, TSQLTokenType Command, TSQLTokenType Section, TSQLTokenType TwoBack, TSQLTokenType OneBack,
                 bool DotNext, TSQLTokenType Role);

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

// ---------------------------------------------------------------------------------------------------

namespace TokenizerDetail {

inline bool IsBlank(char16_t c) { return c == u'\t' || c == u'\n' || c == u'\r' || c == u' '; }
inline bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
inline bool IsHexDigitOrDot(char16_t c) {
  return IsDigit(c) || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f') || c == u'.';
}
inline bool IsPredicateChar(char16_t c) { return c == u'<' || c == u'=' || c == u'>' || c == u'|'; }

// A character that only extends a pending word (digits and parameter signs included).
inline bool IsWordChar(char16_t c) {
  if (c >= 0x80)
    return true;
  switch (c) {
  case 0:
  case u'\t':
  case u'\n':
  case u'\r':
  case u' ':
  case u'"':
  case u'`':
  case u'\'':
  case u'[':
  case u'(':
  case u')':
  case u',':
  case u';':
  case u'-':
  case u'/':
  case u'.':
  case u'<':
  case u'=':
  case u'>':
  case u'|':
    return false;
  default:
    return true;
  }
}

// The index of the first character C or NUL from From on; N when neither comes. Quoted forms of many
// kilobytes are common in dumps, so eight characters are tested at a time.
inline int FindCharOrNul(const char16_t* s, int from, int n, char16_t c) {
  int i = from;
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi16(static_cast<short>(c));
  const __m128i zero = _mm_setzero_si128();
  for (; i + 8 <= n; i += 8) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i hit = _mm_or_si128(_mm_cmpeq_epi16(chunk, wanted), _mm_cmpeq_epi16(chunk, zero));
    if (const int mask = _mm_movemask_epi8(hit))
      return i + __builtin_ctz(static_cast<unsigned>(mask)) / 2;
  }
#endif
  for (; i < n; ++i)
    if (s[i] == c || s[i] == 0)
      return i;
  return n;
}

} // namespace TokenizerDetail

template <TTokenComments Comments, class TSink> void ScanTokens(QStringView Text, TSink&& Sink) {
  using namespace TokenizerDetail;
  // The scan stops at the first NUL, as at the end: every loop below stops at either.
  const int n = static_cast<int>(Text.size());
  const char16_t* s = Text.utf16();
  auto at = [&](int i) -> char16_t { return i < n ? s[i] : char16_t(0); };

  int p = 0;
  int wordStart = -1; // pending word, none when negative
  bool param = false;

  auto make = [&](TTokenType kind, bool isIdent, int from, int to) {
    Sink(TTokenSpan{param ? ttParam : kind, isIdent, from, to - from});
    wordStart = -1;
    param = false;
  };
  auto flush = [&]() {
    if (wordStart < 0)
      return false;
    make(ttUnknown, false, wordStart, p);
    return true;
  };
  auto start = [&]() {
    if (wordStart < 0) {
      wordStart = p;
      param = false;
    }
  };
  auto advance = [&]() {
    if (p >= n)
      return;
    if (QChar::isHighSurrogate(s[p]) && p + 1 < n && QChar::isLowSurrogate(s[p + 1]))
      p += 2;
    else
      ++p;
  };
  // A quoted form from the cursor up to its closing character Close. Unterminated, the opening
  // character is only the start of a plain word. Not SkipQuotedOrComment of the splitter, on purpose:
  // the scan makes tokens of every input, stops at a NUL and reads "//" comments too.
  auto quoted = [&](char16_t close, bool doubling, TTokenType kind) {
    flush();
    start();
    int q = p + 1;
    for (;;) {
      q = FindCharOrNul(s, q, n, close);
      if (q == n || s[q] == 0) {
        p = wordStart + 1;
        return;
      }
      if (doubling && at(q + 1) == close) {
        q += 2;
        continue;
      }
      make(kind, true, wordStart, q + 1);
      p = q + 1;
      return;
    }
  };
  auto number = [&]() {
    while (IsDigit(at(p)) || at(p) == u'.')
      ++p;
    if (at(p) == u'E' || at(p) == u'e') {
      ++p;
      if (at(p) == u'+' || at(p) == u'-')
        ++p;
      while (IsDigit(at(p)))
        ++p;
    }
    make(ttNumber, false, wordStart, p);
  };

  for (;;) {
    const char16_t c = at(p);
    switch (c) {
    case 0:
      if (flush())
        continue;
      return;
    case u'\t':
    case u'\n':
    case u'\r':
    case u' ':
      if (flush())
        continue;
      while (IsBlank(at(p)))
        ++p;
      break;
    case u'"':
    case u'`':
      quoted(c, true, ttUnknown);
      break;
    case u'\'':
      quoted(c, true, ttLiteral);
      break;
    case u'[':
      quoted(u']', false, ttUnknown);
      break;
    case u'$':
    case u':':
    case u'?':
    case u'@':
      if (wordStart < 0) {
        start();
        param = true;
      }
      ++p;
      break;
    case u'(':
    case u')':
    case u',':
    case u';': {
      if (flush())
        continue;
      const TTokenType kind = c == u'(' ? ttOpenParen : c == u')' ? ttCloseParen : c == u',' ? ttComma : ttSemicolon;
      make(kind, false, p, p + 1);
      ++p;
      break;
    }
    case u'-':
      flush();
      start();
      ++p;
      if (at(p) == u'-') {
        while (p < n && s[p] != u'\n' && (Comments == tcEngine || s[p] != u'\r') && s[p] != 0)
          ++p;
        wordStart = -1;
        param = false;
      }
      break;
    case u'/':
      flush();
      start();
      ++p;
      if (at(p) == u'*') {
        ++p;
        while (p < n && s[p] != 0 && !(s[p] == u'*' && at(p + 1) == u'/'))
          ++p;
        if (p < n && s[p] == u'*')
          p += 2;
        wordStart = -1;
        param = false;
      } else if (Comments == tcEditor && at(p) == u'/') {
        while (p < n && s[p] != u'\t' && s[p] != u'\n' && s[p] != u'\r' && s[p] != 0)
          ++p;
        wordStart = -1;
        param = false;
      } else {
        make(ttPredicate, false, wordStart, p);
      }
      break;
    case u'.':
      if (flush())
        continue;
      if (IsDigit(at(p + 1))) {
        start();
        ++p;
        while (IsDigit(at(p)) || at(p) == u'.')
          ++p;
        make(ttNumber, false, wordStart, p);
      } else {
        make(ttDot, false, p, p + 1);
        ++p;
      }
      break;
    case u'0':
      if (wordStart >= 0) {
        ++p;
        break;
      }
      start();
      ++p;
      if (at(p) == u'X' || at(p) == u'x') {
        ++p;
        while (IsHexDigitOrDot(at(p)))
          ++p;
        make(ttNumber, false, wordStart, p);
      } else {
        number();
      }
      break;
    case u'1':
    case u'2':
    case u'3':
    case u'4':
    case u'5':
    case u'6':
    case u'7':
    case u'8':
    case u'9':
      if (wordStart >= 0) {
        ++p;
        break;
      }
      start();
      number();
      break;
    case u'<':
    case u'=':
    case u'>':
    case u'|':
      if (flush())
        continue;
      start();
      while (IsPredicateChar(at(p)))
        ++p;
      make(ttPredicate, false, wordStart, p);
      break;
    default:
      start();
      advance();
      // The rest of a plain word, in one go.
      while (p < n && IsWordChar(s[p]))
        ++p;
      break;
    }
  }
}
