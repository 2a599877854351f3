/*
 * Turns SQLite text into symbols and parses them into a list of statements by recursive descent,
 * looking one symbol ahead. The scanner classifies a symbol by its first character and then by the
 * keyword table, and keeps the last, current and next symbol while the parser holds the kind of
 * the next one. Parse resets the scanner, fetches the first symbol and enters sql_script, which
 * loops over statements split by semicolons and picks a method by the leading word. Where one
 * symbol can't decide, the look-ahead methods save a bookmark, read on through the same Get and
 * restore it. PrepareParse clears the statement list and parser flags left from an earlier parse.
 */
#include "SQLite3.BaseParser.h"
#include "SQLite3.BaseParser.Private.h"
#include "System.ScopeGuard.h"

#include <array>
#include <string_view>
#include <unordered_map>

using namespace BaseParserDetail;

// ---- Scanner -------------------------------------------------------------------------------------

namespace {

// Indexed by symbol number, so the order of the entries must match the sym constants. The texts
// serve two ends: error messages print them, and the keyword table is built from them, so a
// misspelled or misplaced entry changes what the scanner recognizes.
const char16_t* const cSymbolNames[SQLiteMaxSymbol] = {u"EOF",
                                                       u"ident",
                                                       u"integer_literal",
                                                       u"floating_point_literal",
                                                       u"string_literal",
                                                       u"blob_literal",
                                                       u"bind_param",
                                                       u";",
                                                       u"EXPLAIN",
                                                       u"QUERY",
                                                       u"PLAN",
                                                       u"ALTER",
                                                       u"TABLE",
                                                       u".",
                                                       u"RENAME",
                                                       u"ADD",
                                                       u"COLUMN",
                                                       u"DROP",
                                                       u"ANALYZE",
                                                       u"ATTACH",
                                                       u"DATABASE",
                                                       u"AS",
                                                       u"KEY",
                                                       u"BEGIN",
                                                       u"DEFERRED",
                                                       u"IMMEDIATE",
                                                       u"EXCLUSIVE",
                                                       u"TRANSACTION",
                                                       u"CONSTRAINT",
                                                       u"PRIMARY",
                                                       u"ASC",
                                                       u"DESC",
                                                       u"AUTOINCREMENT",
                                                       u"NOT",
                                                       u"NULL",
                                                       u"UNIQUE",
                                                       u"CHECK",
                                                       u"(",
                                                       u")",
                                                       u"DEFAULT",
                                                       u"TRUE",
                                                       u"FALSE",
                                                       u"COLLATE",
                                                       u"GENERATED",
                                                       u"ALWAYS",
                                                       u"STORED",
                                                       u"VIRTUAL",
                                                       u"COMMIT",
                                                       u"END",
                                                       u"ON",
                                                       u"CONFLICT",
                                                       u"ROLLBACK",
                                                       u"ABORT",
                                                       u"FAIL",
                                                       u"IGNORE",
                                                       u"REPLACE",
                                                       u"UNION",
                                                       u"ALL",
                                                       u"INTERSECT",
                                                       u"EXCEPT",
                                                       u"CREATE",
                                                       u"TEMP",
                                                       u"TEMPORARY",
                                                       u"INDEX",
                                                       u"IF",
                                                       u"EXISTS",
                                                       u",",
                                                       u"WHERE",
                                                       u"STRICT",
                                                       u"WITHOUT",
                                                       u"ROWID",
                                                       u"WITH",
                                                       u"RECURSIVE",
                                                       u"MATERIALIZED",
                                                       u"TRIGGER",
                                                       u"BEFORE",
                                                       u"AFTER",
                                                       u"INSTEAD",
                                                       u"OF",
                                                       u"DELETE",
                                                       u"INSERT",
                                                       u"UPDATE",
                                                       u"FOR",
                                                       u"EACH",
                                                       u"ROW",
                                                       u"STATEMENT",
                                                       u"WHEN",
                                                       u"*",
                                                       u"RETURNING",
                                                       u"FROM",
                                                       u"ORDER",
                                                       u"BY",
                                                       u"LIMIT",
                                                       u"OFFSET",
                                                       u"DO",
                                                       u"NOTHING",
                                                       u"SET",
                                                       u"OR",
                                                       u"INTO",
                                                       u"VALUES",
                                                       u"=",
                                                       u"VIEW",
                                                       u"USING",
                                                       u"DETACH",
                                                       u"REFERENCES",
                                                       u"DEFERRABLE",
                                                       u"INITIALLY",
                                                       u"CASCADE",
                                                       u"RESTRICT",
                                                       u"NO",
                                                       u"ACTION",
                                                       u"MATCH",
                                                       u"NATURAL",
                                                       u"CROSS",
                                                       u"INNER",
                                                       u"LEFT",
                                                       u"RIGHT",
                                                       u"FULL",
                                                       u"OUTER",
                                                       u"JOIN",
                                                       u"CURRENT_TIME",
                                                       u"CURRENT_DATE",
                                                       u"CURRENT_TIMESTAMP",
                                                       u"PRAGMA",
                                                       u"INDEXED",
                                                       u"RAISE",
                                                       u"REINDEX",
                                                       u"RELEASE",
                                                       u"SAVEPOINT",
                                                       u"TO",
                                                       u"SELECT",
                                                       u"DISTINCT",
                                                       u"GROUP",
                                                       u"HAVING",
                                                       u"WINDOW",
                                                       u"+",
                                                       u"-",
                                                       u"FOREIGN",
                                                       u"VACUUM",
                                                       u"AND",
                                                       u"CAST",
                                                       u"CASE",
                                                       u"THEN",
                                                       u"ELSE",
                                                       u"~",
                                                       u"ISNULL",
                                                       u"NOTNULL",
                                                       u"IS",
                                                       u"==",
                                                       u"!=",
                                                       u"<>",
                                                       u"LIKE",
                                                       u"GLOB",
                                                       u"REGEXP",
                                                       u"ESCAPE",
                                                       u"BETWEEN",
                                                       u"IN",
                                                       u"<",
                                                       u"<=",
                                                       u">",
                                                       u">=",
                                                       u"<<",
                                                       u">>",
                                                       u"&",
                                                       u"|",
                                                       u"/",
                                                       u"%",
                                                       u"||",
                                                       u"FILTER",
                                                       u"OVER",
                                                       u"UNBOUNDED",
                                                       u"PRECEDING",
                                                       u"FOLLOWING",
                                                       u"CURRENT",
                                                       u"PARTITION",
                                                       u"RANGE",
                                                       u"ROWS",
                                                       u"GROUPS",
                                                       u"EXCLUDE",
                                                       u"OTHERS",
                                                       u"TIES"};

// Longest keyword: CURRENT_TIMESTAMP.
constexpr int cMaxKeywordLength = 17;

// Upper-case letters mark the keywords, since symbol classes such as "ident" are spelled in lower
// case. For example "SELECT" and "~" pass, while "ident", "||" and ";" do not.
bool IsWordSymbolName(const char16_t* name) {
  return (name[0] >= u'A' && name[0] <= u'Z') || (name[0] == u'~' && name[1] == 0);
}

// The keyword table: every word symbol from 8 to 180 and the tilde (151 entries), built once.
const std::unordered_map<std::u16string_view, int>& KeywordTable() {
  // The keys are views into the string literals of cSymbolNames, which live as long as the
  // program, so the map owns no text. A function-local static is built on first use, and C++
  // guards that first build against concurrent callers.
  static const std::unordered_map<std::u16string_view, int> table = [] {
    std::unordered_map<std::u16string_view, int> result;
    // Starting at EXPLAIN matters: "EOF" begins with a capital letter and would pass the word
    // test, so a column called eof would otherwise scan as the end symbol.
    for (int sym = symEXPLAIN; sym < SQLiteMaxSymbol; ++sym)
      if (IsWordSymbolName(cSymbolNames[sym]))
        result.emplace(cSymbolNames[sym], sym);
    return result;
  }();
  return table;
}

// Whether a symbol always passes the name test (keywords and the tilde) or never does (punctuation,
// operators, numbers, blobs, the end).
enum TNameKind : uint8_t { nkNever, nkAlways, nkByText };

// Gives the name test one array lookup per symbol. The array has one slot more than there are
// symbol names, because SymbolIsName also accepts SQLiteMaxSymbol itself as an index.
const std::array<uint8_t, SQLiteMaxSymbol + 1>& SymbolNameKinds() {
  static const std::array<uint8_t, SQLiteMaxSymbol + 1> kinds = [] {
    // Zero initialization means nkNever, so the end symbol, the number and blob literals and the
    // extra last slot need no assignment. The steps after it run from general to special: first
    // words against punctuation, then the reserved words, then the three kinds judged by their
    // text.
    std::array<uint8_t, SQLiteMaxSymbol + 1> result{};
    for (int sym = symSemicolon; sym < SQLiteMaxSymbol; ++sym)
      result[sym] = IsWordSymbolName(cSymbolNames[sym]) ? nkAlways : nkNever;
    // The engine's reserved words are never names; every other keyword may stand as one.
    for (int sym : {symALTER,      symTABLE,     symADD,           symDROP,       symAS,         symTRANSACTION,
                    symCONSTRAINT, symPRIMARY,   symAUTOINCREMENT, symNOT,        symNULL,       symUNIQUE,
                    symCHECK,      symDEFAULT,   symCOLLATE,       symCOMMIT,     symON,         symUNION,
                    symALL,        symINTERSECT, symEXCEPT,        symCREATE,     symINDEX,      symEXISTS,
                    symWHERE,      symDELETE,    symINSERT,        symUPDATE,     symWHEN,       symRETURNING,
                    symFROM,       symORDER,     symLIMIT,         symNOTHING,    symSET,        symOR,
                    symINTO,       symVALUES,    symUSING,         symREFERENCES, symDEFERRABLE, symJOIN,
                    symTO,         symSELECT,    symDISTINCT,      symGROUP,      symHAVING,     symFOREIGN,
                    symAND,        symCASE,      symTHEN,          symELSE,       symISNULL,     symNOTNULL,
                    symIS,         symESCAPE,    symBETWEEN,       symIN})
      result[sym] = nkNever;
    // A character sequence that forms no symbol is never a name: the engine refuses it.
    result[symIdent] = result[symStringLiteral] = result[symBindParam] = nkByText;
    return result;
  }();
  return kinds;
}

// The branch ScanSymbol takes, chosen from the first character alone. ssName is also the fallback
// for characters with no entry of their own, so its branch still has to check that a name can
// start there.
enum TStartState : uint8_t {
  ssName,
  ssEof,
  ssBracket,
  ssDoubleQuote,
  ssGrave,
  ssString,
  ssX,
  ssZero,
  ssDigit,
  ssDot,
  ssQuestion,
  ssNamedParam,
  ssExclamation,
  ssOperator,
  ssNoSymbol
};

// The start state of every UTF-16 code unit (after upper-casing), built once.
const std::array<uint8_t, 65536>& StartStates() {
  // One entry for each possible char16_t value, so the lookup needs no bounds check. Everything
  // starts as ssName and the special characters are then overwritten.
  static const std::array<uint8_t, 65536> table = [] {
    std::array<uint8_t, 65536> t{};
    t.fill(ssName);
    // CharAt returns zero past the end of the text as well as for character 26, so all of these
    // arrive at the end state.
    t[0] = ssEof;
    t['['] = ssBracket;
    t['"'] = ssDoubleQuote;
    t['`'] = ssGrave;
    t['\''] = ssString;
    // X needs a state of its own because it can open a blob such as x'1F' or an ordinary name such
    // as xmin.
    t['X'] = t['x'] = ssX;
    t['0'] = ssZero;
    for (char16_t c = '1'; c <= '9'; ++c)
      t[c] = ssDigit;
    t['.'] = ssDot;
    t['?'] = ssQuestion;
    t['$'] = t[':'] = t['@'] = t['#'] = ssNamedParam;
    t['!'] = ssExclamation;
    // These characters start operators and punctuation, and ScanSymbol decides by the next
    // character whether a longer operator is present. Each one listed here needs a case in the
    // inner switch there.
    for (char16_t c : std::u16string_view(u";(),*+-/%&|=<>"))
      t[c] = ssOperator;
    t[']'] = ssNoSymbol;
    return t;
  }();
  return table;
}

inline bool IsDigit(char16_t c) { return c >= '0' && c <= '9'; }
// Upper-case letters suffice because the characters tested come from CharAt, which has already
// folded a to f.
inline bool IsHexDigit(char16_t c) { return IsDigit(c) || (c >= 'A' && c <= 'F'); }

// Characters that continue a plain name or a named parameter, as the engine has them: letters,
// digits, "_", "$" and every character beyond ASCII.
inline bool IsNameChar(char16_t c) {
  // Code units from 0x80 up count as name characters, so both halves of a surrogate pair stay
  // inside one name.
  return c >= 0x80 || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsDigit(c) || c == '_' || c == '$';
}

// Characters that may start a plain name.
inline bool IsNameStart(char16_t c) { return IsNameChar(c) && !IsDigit(c) && c != '$'; }

} // namespace

TSQLiteBaseParserScanner::TSQLiteBaseParserScanner() {
  // Build the shared tables now rather than inside the first parse.
  (void)KeywordTable();
  (void)StartStates();
  (void)SymbolNameKinds();
}

// Expects a word already folded to upper case and answers symIdent when it is no keyword. The
// table is keyed by exact spelling, so "select" in lower case would come back as a plain
// identifier.
int TSQLiteBaseParserScanner::KeywordSymbol(QStringView upperWord) {
  // No keyword is longer than CURRENT_TIMESTAMP with its 17 characters, so longer words skip the
  // hashing.
  if (upperWord.isEmpty() || upperWord.size() > cMaxKeywordLength)
    return symIdent;
  const auto& table = KeywordTable();
  const auto it = table.find(std::u16string_view(upperWord.utf16(), upperWord.size()));
  return it == table.end() ? symIdent : it->second;
}

QString TSQLiteBaseParserScanner::SymbolName(int symbol) {
  // ErrorStr and other callers can pass any number, so values outside the table get a placeholder
  // instead of an out-of-range read.
  if (symbol < 0 || symbol >= SQLiteMaxSymbol)
    return QStringLiteral("???");
  return QString::fromUtf16(cSymbolNames[symbol]);
}

// The one place where source characters enter the scanner. It folds ASCII letters to upper case,
// for example 'a' (97) to 'A' (65), which makes keywords, exponents and hex digits
// case-insensitive. FSource itself is unchanged, so text cut out by position keeps its original
// case.
char16_t TSQLiteBaseParserScanner::CharAt(int pos) const {
  if (pos < 0 || pos >= FSource.size())
    return 0;
  const char16_t c = FSource.at(pos).unicode();
  // Character 26 ends the text when it stands between symbols. Quotes and comments test the buffer
  // position instead of a zero character, so inside them it is passed over like any other.
  if (c == 26)
    return 0;
  if (c >= 'a' && c <= 'z')
    return c - 32;
  return c;
}

// Moves one character on and keeps the line count. FLastInputCh has to be saved before FCurrentCh
// is overwritten, since it is what tells the LF of a CR LF pair from a lone LF.
void TSQLiteBaseParserScanner::NextCh() {
  FLastInputCh = FCurrentCh;
  ++FBufferPosition;
  FCurrentCh = CharAt(FBufferPosition);
  // CR, LF and CR LF each count as one line break. In "a\r\nb" the line rises at position 1, the
  // LF at position 2 only moves the line start, and b at position 3 gets column 3 - 2 = 1. So the
  // first character after a break has column 1.
  if (FCurrentCh == '\r' || (FCurrentCh == '\n' && FLastInputCh != '\r')) {
    ++FCurrLine;
    FStartOfLine = FBufferPosition;
    if (FStatusUpdateProc)
      FStatusUpdateProc(FOwner, cstLineNum, FCurrLine);
  } else if (FCurrentCh == '\n') {
    // The LF of a CR LF pair: the line was counted at the CR; columns count from here.
    FStartOfLine = FBufferPosition;
  }
}

// Called on '-' or '/'. It returns true with the position behind the comment, or false with
// everything put back, so that ScanSymbol can read the character as an operator.
bool TSQLiteBaseParserScanner::SkipComment() {
  const TSQLScannerBookmark start = SaveBookmark();
  const char16_t first = FCurrentCh;
  NextCh();
  const int end = static_cast<int>(FSource.size());
  if (first == '-' && FCurrentCh == '-') {
    // Only LF ends a line comment; a lone CR is skipped as part of it. The test on the position
    // ends the loop when the comment is the last thing in the text.
    while (FBufferPosition < end && FCurrentCh != '\n')
      NextCh();
    if (FBufferPosition < end)
      NextCh();
    return true;
  }
  // "/*" at the very end is a slash and a star, as the engine reads it.
  if (first == '/' && FCurrentCh == '*' && CharAt(FBufferPosition + 1) != 0) {
    NextCh();
    while (FBufferPosition < end) {
      if (FCurrentCh == '*') {
        NextCh();
        if (FCurrentCh == '/') {
          NextCh();
          return true;
        }
      } else {
        NextCh();
      }
    }
    // A block comment that is never closed runs to the end of the text and still counts as a
    // comment, so the next symbol is the end.
    return true;
  }
  // A single '-' or '/' was read past, and the bookmark takes the scanner back to it, line data
  // included.
  RestoreBookmark(start);
  return false;
}

// Scans one symbol ahead and returns its kind. Afterwards FNextSymbol describes the symbol just
// returned and FCurrentSymbol the one before it, which is the symbol the parser has just consumed.
int TSQLiteBaseParserScanner::Get() {
  for (;;) {
    // Codes 1 to 32 are blank space. Zero is left out because it marks the end of the text, and
    // the loop would run on past it.
    while (FCurrentCh >= 1 && FCurrentCh <= 32)
      NextCh();
    // A comment may be followed by more blanks or another comment, so the skipping starts over
    // until neither is found.
    if ((FCurrentCh == '-' || FCurrentCh == '/') && SkipComment())
      continue;
    break;
  }
  // The shift has to come before ScanSymbol, and the new start position too: ScanPlainName and the
  // parameter check read FNextSymbol.Pos to find where the symbol began.
  FLastSymbol = FCurrentSymbol;
  FCurrentSymbol = FNextSymbol;
  FNextSymbol.Pos = FBufferPosition;
  FNextSymbol.Line = FCurrLine;
  FNextSymbol.Col = FBufferPosition - FStartOfLine;
  FNextSymbol.Len = 0;
  const int sym = ScanSymbol();
  // The length is the distance the scan covered, cut off at the end of the source so that it never
  // reaches beyond the text.
  FNextSymbol.Len = std::min(FBufferPosition, static_cast<int>(FSource.size())) - FNextSymbol.Pos;
  return sym;
}

// Reads to the end of the word and then looks it up. The word is taken from FNextSymbol.Pos, not
// from the present character, because the X branch has already consumed its first letter.
int TSQLiteBaseParserScanner::ScanPlainName() {
  // "a!=b" compares: the exclamation mark of "!=" ends the name.
  while (IsNameChar(FCurrentCh))
    NextCh();
  const int start = FNextSymbol.Pos;
  const int len = FBufferPosition - start;
  // This check also protects the buffer below, which holds exactly cMaxKeywordLength characters.
  if (len > cMaxKeywordLength)
    return symIdent;
  char16_t upper[cMaxKeywordLength];
  // Fetching through CharAt repeats the upper-casing, so "Select" is looked up as "SELECT".
  // Characters beyond ASCII stay as they are, and no keyword contains one.
  for (int i = 0; i < len; ++i)
    upper[i] = CharAt(start + i);
  return KeywordSymbol(QStringView(upper, len));
}

// Reads one symbol from FBufferPosition and leaves the position just behind it. Apart from the end
// of the text, each branch consumes at least one character, so repeated calls make progress even
// through characters that form no symbol. At the end nothing is consumed, and further calls return
// symEOF again.
int TSQLiteBaseParserScanner::ScanSymbol() {
  const int end = static_cast<int>(FSource.size());
  // A token that runs into the end of the text ends the text.
  auto endOfText = [this, end]() -> int {
    // Used for quotes that are never closed. The symbol kind is symEOF, although its recorded
    // length covers everything from the opening quote to the end.
    FBufferPosition = end;
    FCurrentCh = 0;
    return symEOF;
  };
  // The rest of a quoted name up to Quote; a doubled quote stands for itself. Line breaks may stand
  // inside, as the engine scans it (a module argument may be a multi-line quoted text).
  auto quotedName = [&](char16_t quote, bool doubledQuoteEscapes) -> int {
    NextCh();
    for (;;) {
      // The position is tested, not the character, because CharAt can return zero inside the text
      // too.
      if (FBufferPosition >= end)
        return endOfText();
      if (FCurrentCh == quote) {
        NextCh();
        // In "a""b" the first inner quote is followed by another, so both are skipped and the name
        // goes on. Brackets have no such escape, so [a] is complete at its first closing bracket.
        if (doubledQuoteEscapes && FCurrentCh == quote) {
          NextCh();
          continue;
        }
        return static_cast<int>(symIdent);
      }
      // An opening bracket inside a bracketed name breaks it off. The bracket is not consumed, so
      // [a[b] gives an invalid symbol for "[a" and then the name [b].
      if (FCurrentCh == '[' && quote == ']')
        return static_cast<int>(symNoSym);
      NextCh();
    }
  };
  auto digits = [this] {
    while (IsDigit(FCurrentCh))
      NextCh();
  };
  // After "E": an optional sign, then at least one digit.
  auto exponent = [&]() -> int {
    NextCh();
    if (FCurrentCh == '+' || FCurrentCh == '-')
      NextCh();
    // The E has already been consumed, so "1e+" can't fall back to the number 1 and becomes an
    // invalid symbol.
    if (!IsDigit(FCurrentCh))
      return static_cast<int>(symNoSym);
    digits();
    return static_cast<int>(symFloatingPointLiteral);
  };
  // After "digits.": digits and an optional exponent.
  auto fraction = [&]() -> int {
    // No digit is required here, so "1." is a complete floating point literal, as is "1.e5".
    digits();
    if (FCurrentCh == 'E')
      return exponent();
    return static_cast<int>(symFloatingPointLiteral);
  };
  // A decimal number that runs on into name characters ("123abc", "1e5x") is no symbol.
  auto noNameAfter = [&](int sym) -> int {
    // An invalid result is passed through at once. Otherwise the trailing name characters are
    // swallowed into the same symbol, so "123abc" is reported as one bad symbol of six characters
    // and not as the number 123 followed by the name abc.
    if (sym == symNoSym || !IsNameChar(FCurrentCh))
      return sym;
    while (IsNameChar(FCurrentCh))
      NextCh();
    return static_cast<int>(symNoSym);
  };
  // Expects the first digit to be consumed already. For "1.5e3" it finds the point after 1,
  // fraction reads the 5 and hands over to exponent, which reads the 3. Without a point or an E,
  // as in "12", the result is an integer.
  auto decimal = [&]() -> int {
    digits();
    if (FCurrentCh == 'E')
      return noNameAfter(exponent());
    if (FCurrentCh == '.') {
      NextCh();
      return noNameAfter(fraction());
    }
    return noNameAfter(symIntegerLiteral);
  };

  // Kept because the branches advance FCurrentCh before they need the starting character again.
  const char16_t first = FCurrentCh;
  // Quotes and comments are scanned here by the engine's own rules (an unclosed quote forms no
  // symbol, "/*" at the very end is two operators), not by the splitter's SkipQuotedOrComment.
  switch (StartStates()[first]) {
  case ssEof:
    return symEOF;
  case ssName:
    // The tilde is the bitwise NOT operator even when a name follows it directly ("~case").
    if (first == '~') {
      NextCh();
      return symTilde;
    }
    // Characters without a state of their own, such as '^' or '{', end up here. One is consumed as
    // an invalid symbol, since returning without moving would stall the scanner on it.
    if (!IsNameStart(first)) {
      NextCh();
      return symNoSym;
    }
    return ScanPlainName();
  case ssBracket:
    return quotedName(']', false);
  case ssDoubleQuote:
    return quotedName('"', true);
  case ssGrave:
    return quotedName('`', true);
  case ssString:
    NextCh();
    for (;;) {
      if (FBufferPosition >= end)
        return endOfText();
      // A doubled quote is part of the text: in 'it''s' the quote after "it" is followed by a
      // second one, which the step at the end of the loop skips. If another character follows, the
      // literal has ended and that character is left for the next symbol.
      if (FCurrentCh == '\'') {
        NextCh();
        if (FCurrentCh != '\'')
          return symStringLiteral;
      }
      NextCh();
    }
  case ssX:
    NextCh();
    // Only a quote directly after the X makes a blob. With anything else between or instead, the X
    // is the first letter of a name or keyword.
    if (FCurrentCh == '\'') {
      NextCh();
      int digitCount = 0;
      for (; IsHexDigit(FCurrentCh); ++digitCount)
        NextCh();
      // A character that is no hex digit stops the scan where it stands, so it is read again as
      // the start of the next symbol.
      if (FCurrentCh != '\'')
        return symNoSym;
      // The closing quote is consumed before the count is judged, so x'ABC' with three digits
      // becomes one invalid symbol as a whole. An empty x'' has zero digits, an even number, and
      // is a valid blob.
      NextCh();
      // Bytes are digit pairs: the engine refuses an odd number of digits.
      return digitCount % 2 == 0 ? symBlobLiteral : symNoSym;
    }
    return ScanPlainName();
  case ssZero:
    NextCh();
    // Only a number starting with 0 can be hexadecimal. "0x1F" is an integer literal, "0x" without
    // a hex digit is invalid, and "012" goes on as an ordinary decimal.
    if (FCurrentCh == 'X') {
      NextCh();
      if (!IsHexDigit(FCurrentCh))
        return symNoSym;
      while (IsHexDigit(FCurrentCh))
        NextCh();
      return symIntegerLiteral;
    }
    return decimal();
  case ssDigit:
    NextCh();
    return decimal();
  case ssDot:
    NextCh();
    // A digit after the point makes a number without an integer part, such as ".5". Otherwise the
    // point is the separator of a qualified name.
    if (IsDigit(FCurrentCh))
      return noNameAfter(fraction());
    return symPoint;
  case ssQuestion:
    NextCh();
    // The digits are optional, so both "?" and "?12" are parameters.
    digits();
    return symBindParam;
  case ssNamedParam: {
    // As the engine scans them: name characters, "::" inside (a qualified variable name) and a
    // "(...)" suffix after at least one name character; no name character makes no symbol.
    NextCh();
    int nameChars = 0;
    for (;;) {
      if (IsNameChar(FCurrentCh)) {
        ++nameChars;
        NextCh();
      } else if (FCurrentCh == '(' && nameChars > 0) {
        // The first step passes the opening parenthesis before anything is tested. Blanks, control
        // characters and the end of the text stop the loop, so $a(x) is one parameter while "$a(x
        // y)" is invalid at the blank.
        do
          NextCh();
        while (FBufferPosition < end && FCurrentCh > 32 && FCurrentCh != ')');
        if (FCurrentCh != ')')
          return symNoSym;
        NextCh();
        break;
      } else if (FCurrentCh == ':' && CharAt(FBufferPosition + 1) == ':') {
        // Only a pair of colons continues the parameter: "$a::b" is one symbol, while "@a:b" ends
        // after "@a" and leaves ":b" to be scanned as the next parameter.
        NextCh();
        NextCh();
      } else {
        break;
      }
    }
    if (nameChars == 0)
      return symNoSym;
    // "#" and digits is an engine register, which no statement text may name.
    if (first == '#' && IsDigit(CharAt(FNextSymbol.Pos + 1)))
      return symNoSym;
    return symBindParam;
  }
  case ssExclamation:
    NextCh();
    // There is no operator "!" by itself, so without the equals sign the character forms no
    // symbol.
    if (FCurrentCh == '=') {
      NextCh();
      return symNotEqual;
    }
    return symNoSym;
  // The longest operator wins, so "<=" is never split into "<" and "=". '-' and '/' arrive here
  // after SkipComment has found that they open no comment.
  case ssOperator:
    NextCh();
    switch (first) {
    case ';':
      return symSemicolon;
    case '(':
      return symOpenParen;
    case ')':
      return symCloseParen;
    case ',':
      return symComma;
    case '*':
      return symStar;
    case '+':
      return symPlus;
    case '-':
      return symMinus;
    case '/':
      return symSlash;
    case '%':
      return symPercent;
    case '&':
      return symAmpersand;
    case '|':
      if (FCurrentCh == '|') {
        NextCh();
        return symConcat;
      }
      return symBar;
    case '=':
      if (FCurrentCh == '=') {
        NextCh();
        return symEqualEqual;
      }
      return symEqual;
    case '<':
      // Three operators begin with "<" and one more character, and each has its own symbol. "<>"
      // is kept apart from "!=", so the parser can tell which spelling was used.
      switch (FCurrentCh) {
      case '>':
        NextCh();
        return symLessGreater;
      case '=':
        NextCh();
        return symLessEqual;
      case '<':
        NextCh();
        return symShiftLeft;
      default:
        return symLess;
      }
    case '>':
      switch (FCurrentCh) {
      case '=':
        NextCh();
        return symGreaterEqual;
      case '>':
        NextCh();
        return symShiftRight;
      default:
        return symGreater;
      }
    default:
      return symNoSym;
    }
  case ssNoSymbol:
  default:
    NextCh();
    return symNoSym;
  }
}

// ---- Parser core ---------------------------------------------------------------------------------

namespace {

// Looked up by error code minus cFirstProductionError, so the entries must stay in the order of
// the codes with no gaps. A new message goes at the end, and cLastProductionError has to move with
// it.
const char* const cProductionErrors[] = {
    "invalid frame_limit_expr",    // 182
    "invalid frame_limit_no_expr", // 183
    "invalid frame_limit_no_expr", // 184
    "invalid operand_inner",       // 185
    "invalid expr_current_time",   // 186
    "invalid operand",             // 187
    "invalid operand",             // 188
    "invalid operand",             // 189
    "invalid window_defn",         // 190
    "invalid select_core",         // 191
    "invalid raise_function",      // 192
    "invalid join_constraint",     // 193
    "invalid join_op",             // 194
    "invalid join_op",             // 195
    "invalid deferrable_clause",   // 196
    "invalid deferrable_clause",   // 197
    "invalid foreign_key_rule",    // 198
    "invalid foreign_key_rule",    // 199
    "invalid foreign_key_rule",    // 200
    "invalid foreign_key_rule",    // 201
    "invalid upsert_clause",       // 202
    "invalid table_constraint",    // 203
    "invalid create_trigger_stmt", // 204
    "invalid create_table_stmt",   // 205
    "invalid create_table_stmt",   // 206
    "invalid compound_operator",   // 207
    "invalid literal_value",       // 208
    "invalid signed_number",       // 209
    "invalid expr",                // 210
    "invalid expr",                // 211
    "invalid conflict_clause",     // 212
    "invalid column_constraint",   // 213
    "invalid column_constraint",   // 214
    "invalid with_stmt",           // 215
    "invalid update_stmt",         // 216
    "invalid insert_stmt",         // 217
    "invalid insert_stmt",         // 218
    "invalid explain_stmt",        // 219
    "invalid drop_stmt",           // 220
    "invalid create_stmt",         // 221
    "invalid create_stmt",         // 222
    "invalid commit_stmt",         // 223
    "invalid attach_stmt",         // 224
    "invalid alter_table_stmt",    // 225
    "invalid sql_stmt",            // 226
    "nesting too deep",            // 227
    "not allowed in a trigger",    // 228
};

// The numbers follow directly on the symbol numbers, because ErrorStr takes symbols and production
// errors in one range. Code 185, for example, gives index 185 - 182 = 3.
constexpr int cFirstProductionError = 182;
constexpr int cLastProductionError = errNotInTrigger;

} // namespace

TSQLiteBaseParser::TSQLiteBaseParser() : FSQLList(std::make_unique<TSQLStmtList>()) {
  FScanner = std::make_unique<TSQLiteBaseParserScanner>();
  FScanner->SetOwner(this);
  // The lambda captures nothing and gets the parser through the owner argument, so SetOwner
  // supplies what it needs to forward line changes. Without a listener nothing is called.
  FScanner->SetStatusUpdateProc([](TSQLGrammar* owner, TParseStatus status, int lineNum) {
    if (owner && owner->OnStatusUpdate)
      owner->OnStatusUpdate(owner, status, lineNum);
  });
  // Packs each set into 16-bit words with one bit per symbol. NOT is symbol 33, so it sets bit 33
  // % 16 = 1 in word 33 / 16 = 2. In reads the bits back with the same arithmetic.
  auto fill = [this](int set, std::initializer_list<int> symbols) {
    for (int s : symbols)
      symSet[set][s / 16] |= static_cast<uint16_t>(1u << (s % 16));
  };
  fill(0, {symEOF});
  fill(1, {symNOT,        symNULL,        symTRUE,      symFALSE,   symStar,         symEqual,
           symMATCH,      symDISTINCT,    symISNULL,    symNOTNULL, symIS,           symEqualEqual,
           symNotEqual,   symLessGreater, symLIKE,      symGLOB,    symREGEXP,       symBETWEEN,
           symIN,         symLess,        symLessEqual, symGreater, symGreaterEqual, symShiftLeft,
           symShiftRight, symAmpersand,   symBar,       symSlash,   symPercent,      symConcat});
  fill(2, {symNATURAL, symCROSS, symINNER, symLEFT, symRIGHT, symFULL, symOUTER, symJOIN});
  // The same words as set 2, with the comma added.
  fill(3, {symComma, symNATURAL, symCROSS, symINNER, symLEFT, symRIGHT, symFULL, symOUTER, symJOIN});
  fill(4, {symREPLACE, symWITH, symDELETE, symINSERT, symUPDATE, symVALUES, symSELECT});
  fill(5, {symAS, symCONSTRAINT, symPRIMARY, symNOT, symNULL, symUNIQUE, symCHECK, symDEFAULT, symCOLLATE, symGENERATED,
           symREFERENCES});
  // The words that may begin a statement: EXPLAIN plus the cases of StatementByLookAhead.
  // sql_stmt_list stops after a semicolon if the next symbol is not in this set, so a new kind of
  // statement must be added in both places.
  fill(6, {symEXPLAIN,  symALTER,   symDROP,    symANALYZE, symATTACH,    symBEGIN,  symCOMMIT, symEND,
           symROLLBACK, symREPLACE, symCREATE,  symWITH,    symDELETE,    symINSERT, symUPDATE, symVALUES,
           symDETACH,   symPRAGMA,  symREINDEX, symRELEASE, symSAVEPOINT, symSELECT, symVACUUM});
}

TSQLiteBaseParser::~TSQLiteBaseParser() = default;

// FScanner is held through a more general type, so this checks that it really is the SQLite
// scanner before handing it out. The parser keeps ownership.
TSQLiteBaseParserScanner* TSQLiteBaseParser::GetScanner() const {
  auto* scanner = dynamic_cast<TSQLiteBaseParserScanner*>(FScanner.get());
  Assert(scanner != nullptr, QStringLiteral("Invalid class typecast"));
  return scanner;
}

bool TSQLiteBaseParser::In(int setIndex, int sym) const {
  // A set covers 192 symbols, which is 12 words of 16 bits. Anything outside counts as not
  // contained, which spares callers a range check.
  if (setIndex < 0 || setIndex >= 7 || sym < 0 || sym >= 192)
    return false;
  return (symSet[setIndex][sym / 16] >> (sym % 16)) & 1;
}

// Symbol numbers double as error codes meaning that this symbol was expected. Up to symBindParam
// the name is a class and goes unquoted, as in "ident expected"; later ones are literal text and
// are quoted. Then come the invalid symbol and the production messages, and only codes outside all
// these ranges reach the custom handler or the generic text.
QString TSQLiteBaseParser::ErrorStr(int errorCode, const QString& data) const {
  if (errorCode >= 0 && errorCode <= symBindParam)
    return TSQLiteBaseParserScanner::SymbolName(errorCode) + QStringLiteral(" expected");
  if (errorCode > symBindParam && errorCode < SQLiteMaxSymbol)
    return QLatin1Char('"') + TSQLiteBaseParserScanner::SymbolName(errorCode) + QStringLiteral("\" expected");
  if (errorCode == symNoSym)
    return QStringLiteral("not expected");
  if (errorCode >= cFirstProductionError && errorCode <= cLastProductionError)
    return QString::fromLatin1(cProductionErrors[errorCode - cFirstProductionError]);
  // The handler replaces the generic message completely. The cast is there because it takes a
  // non-const parser, while this method is const.
  if (OnCustomError)
    return OnCustomError(const_cast<TSQLiteBaseParser*>(this), errorCode, data);
  QString result = QStringLiteral("Error: %1").arg(errorCode);
  if (!data.trimmed().isEmpty())
    result += QStringLiteral(" (") + data + QLatin1Char(')');
  return result;
}

// Takes ownership of the statement. Turning collations back on here keeps a restriction set while
// parsing one statement from carrying over into the next.
void TSQLiteBaseParser::AddStatement(std::unique_ptr<TSQLStmt> statement) {
  FSQLList->Add(std::move(statement));
  FAcceptCollation = true;
}

// The leading :: selects the free function. Without it the name would resolve to this method,
// which would call itself without end.
bool TSQLiteBaseParser::IsNameToken(const QString& text) { return ::IsNameToken(text); }

// Reserved means a keyword that can't stand as a name without quotes. "select" in any case is
// reserved, while "key" is a keyword that may still be a name and gives false, as does an empty
// word or one that is not in the table.
bool TSQLiteBaseParser::IsReservedWord(const QString& word) {
  std::u16string upper(reinterpret_cast<const char16_t*>(word.utf16()), static_cast<std::size_t>(word.size()));
  for (char16_t& c : upper)
    if (c >= u'a' && c <= u'z')
      c = static_cast<char16_t>(c - u'a' + u'A');
  const auto& table = KeywordTable();
  const auto found = table.find(upper);
  return found != table.end() && SymbolNameKinds()[found->second] == nkNever;
}

// Moves the parser on by one symbol. The look-ahead methods use this same method, so an AfterGet
// handler also sees symbols that are only peeked at, and sees them again when they are really
// consumed.
void TSQLiteBaseParser::Get() {
  FCurrentInputSymbol = FScanner->Get();
  if (FCurrentInputSymbol <= SQLiteMaxSymbol)
    ++FErrDist;
  if (AfterGet)
    AfterGet(this, FCurrentInputSymbol);
}

// Brings back the starting state before a parse. An earlier parse may have stopped halfway, and a
// nesting depth left over from it would lower the limit for the next text.
void TSQLiteBaseParser::PrepareParse() {
  FSQLList->Clear();
  FAcceptCollation = true;
  FNestingDepth = 0;
  FInTriggerBody = false;
  TSQLGrammar::PrepareParse();
}

// The order is fixed: the scanner is reset first, then one Get loads the first symbol, because the
// grammar methods expect FCurrentInputSymbol to hold the symbol they are to examine.
void TSQLiteBaseParser::Parse() {
  FErrDist = MinErrDist;
  FScanner->Reset();
  Get();
  sql_script();
}

// Puts a limit on recursion, so deeply nested input ends in an error message and not in an
// exhausted stack. The depth rises only when the result is true, so a caller that gets false must
// not lower it.
bool TSQLiteBaseParser::EnterNesting() {
  if (FNestingDepth >= MaxNestingDepth) {
    SyntaxError(errNestingTooDeep);
    return false;
  }
  ++FNestingDepth;
  return true;
}

// ---- Look-ahead ----------------------------------------------------------------------------------

namespace {

// Whether the symbol at Position of the parser's text, scanned as Sym, passes the name test.
bool SymbolIsName(int sym, const QString& source, const TSQLSymbolPosition& position) {
  if (sym < 0 || sym > SQLiteMaxSymbol)
    return false;
  switch (SymbolNameKinds()[sym]) {
  case nkAlways:
    return true;
  case nkNever:
    return false;
  default:
    break;
  }
  // Identifiers, string literals and parameters get this far. An empty symbol has no first
  // character to look at, and its position may be the end of the source.
  if (position.Len <= 0)
    return false;
  // A bare word of name characters that starts with no digit always passes; quoted forms and
  // stray characters are judged on their text.
  const char16_t first = source.at(position.Pos).unicode();
  // Saves copying the text for ordinary words, the common case. Quoted identifiers go on to
  // IsNameToken, and so do string literals and parameters, because their symbol is not symIdent.
  if (sym == symIdent && first != '[' && first != '"' && first != '`' && first != '\'' && first != ']')
    return true;
  return TSQLiteBaseParser::IsNameToken(source.mid(position.Pos, position.Len));
}

} // namespace

// Offset 0 is the current symbol, 1 the one after it. With the parser on t in "t.*", offset 1
// gives the point and offset 2 the star.
int TSQLiteBaseParser::PeekSymbol(int offset) {
  if (offset <= 0)
    return FCurrentInputSymbol;
  const TSQLGrammarBookmark bookmark = SaveBookmark();
  // The restore runs when the scope is left, after the return value has been copied, so the caller
  // gets the peeked symbol although the parser is already back in place. It also runs if an
  // exception passes through.
  auto restore = ScopeExit([&] { RestoreBookmark(bookmark); });
  for (int i = 0; i < offset; ++i)
    Get();
  return FCurrentInputSymbol;
}

// The first entry is the current symbol, so n names need only n - 1 steps forward. A count of zero
// or less gives an empty list without touching the scanner.
QStringList TSQLiteBaseParser::LookAheadNames(int n) {
  QStringList result;
  if (n <= 0)
    return result;
  const TSQLGrammarBookmark bookmark = SaveBookmark();
  auto restore = ScopeExit([&] { RestoreBookmark(bookmark); });
  result << LookAheadName();
  for (int i = 1; i < n; ++i) {
    Get();
    result << LookAheadName();
  }
  return result;
}

// Index 1 is the second entry, as the list starts with the current symbol.
QString TSQLiteBaseParser::SecondLookAheadName() { return LookAheadNames(2).value(1); }

QString TSQLiteBaseParser::ThirdLookAheadName() { return LookAheadNames(3).value(2); }

bool TSQLiteBaseParser::IsName() const {
  // The symbol the parser looks at is not consumed yet, so its position is in the scanner's
  // NextSymbol. ident_name asks after its Get and therefore uses CurrentSymbol.
  return SymbolIsName(FCurrentInputSymbol, FScanner->SourceStream(), FScanner->NextSymbol());
}

// For places where some words that could be names have another meaning. The comparison is by
// symbol, so a quoted "partition" is a plain identifier and still passes where the bare word is
// excluded.
bool TSQLiteBaseParser::IsNameExcept(std::initializer_list<int> words) const {
  if (!IsName())
    return false;
  for (int w : words)
    if (FCurrentInputSymbol == w)
      return false;
  return true;
}

bool TSQLiteBaseParser::IsNameOperand() const {
  // A string literal or a parameter is a value, never a column name, whatever its text looks like;
  // only a qualified name ('t'.'c', false.x) reads such words as names.
  const int s = FCurrentInputSymbol;
  // The name test runs first and spares the scan ahead when it fails. The cast is needed because
  // PeekSymbol moves the parser, though it puts it back before returning.
  if (s == symStringLiteral || s == symTRUE || s == symFALSE)
    return IsName() && const_cast<TSQLiteBaseParser*>(this)->PeekSymbol(1) == symPoint;
  if (s == symBindParam)
    return false;
  // CAST, RAISE and WITH would pass the plain name test, so they have to be excluded here to be
  // read as expression syntax. The reserved words in the list fail that test anyway.
  return IsNameExcept({symSELECT, symWITH, symVALUES, symALL, symCAST, symCASE, symDISTINCT, symEXISTS, symNOT, symNULL,
                       symRAISE, symTRUE, symFALSE});
}

// Tells the words of a column type from what follows it. In "a INT GENERATED ALWAYS" the word INT
// belongs to the type and GENERATED ends it, although GENERATED would otherwise be allowed as a
// name. The list is symbol set 5 plus TRUE and FALSE.
bool TSQLiteBaseParser::IsTypeNameWord() const {
  return IsNameExcept({symCONSTRAINT, symREFERENCES, symUNIQUE, symNOT, symNULL, symPRIMARY, symCHECK, symDEFAULT,
                       symCOLLATE, symTRUE, symFALSE, symGENERATED, symAS});
}

// Inside the parentheses of a window, a first word may name another window or open a clause. In
// "(w ORDER BY a)" w is the base name, while in "(PARTITION BY a)" there is none.
bool TSQLiteBaseParser::IsWindowBaseName() const {
  return IsNameExcept({symPARTITION, symORDER, symRANGE, symROWS, symGROUPS});
}

// Looks only at the symbol after the current one: an opening parenthesis or a window name. The
// current symbol itself is not checked, so the caller must already know that it stands on OVER.
bool TSQLiteBaseParser::IsOverClause() {
  const TSQLGrammarBookmark bookmark = SaveBookmark();
  auto restore = ScopeExit([&] { RestoreBookmark(bookmark); });
  Get();
  return FCurrentInputSymbol == symOpenParen || IsName();
}

// The cheap test comes first, so the text is scanned ahead only for words that can be names.
bool TSQLiteBaseParser::IsFunctionCall() { return IsName() && PeekSymbol(1) == symOpenParen; }

// Recognizes the form main.f( in three steps forward. One bookmark covers them all, where repeated
// calls of PeekSymbol would scan the same symbols again, and the restore takes effect on each
// early return.
bool TSQLiteBaseParser::IsSchemaFunctionCall() {
  if (!IsName())
    return false;
  const TSQLGrammarBookmark bookmark = SaveBookmark();
  auto restore = ScopeExit([&] { RestoreBookmark(bookmark); });
  Get();
  if (FCurrentInputSymbol != symPoint)
    return false;
  Get();
  if (!IsName())
    return false;
  Get();
  return FCurrentInputSymbol == symOpenParen;
}

// Recognizes "t.*" in a result list. The point is checked before the star, so a plain column costs
// one symbol of look-ahead, not two.
bool TSQLiteBaseParser::IsTableStar() {
  if (!IsName())
    return false;
  const int second = PeekSymbol(1);
  return second == symPoint && PeekSymbol(2) == symStar;
}

// True for a column that stands alone, as in "(a, b DESC)". In "(a + 1)" the name is followed by
// an operator, so the entry is to be read as an expression.
bool TSQLiteBaseParser::IsPlainIndexedColumn() {
  if (!IsName())
    return false;
  const int second = PeekSymbol(1);
  return second == symCOLLATE || second == symASC || second == symDESC || second == symCloseParen || second == symComma;
}

bool TSQLiteBaseParser::IsCurrentTimeWord() const {
  return FCurrentInputSymbol == symCURRENT_TIMESTAMP || FCurrentInputSymbol == symCURRENT_DATE ||
         FCurrentInputSymbol == symCURRENT_TIME;
}

bool TSQLiteBaseParser::IsDeferrableStart() {
  // NOT alone doesn't decide, because a NOT NULL constraint can stand in the same place. Only then
  // is the second symbol looked up.
  return FCurrentInputSymbol == symDEFERRABLE || (FCurrentInputSymbol == symNOT && PeekSymbol(1) == symDEFERRABLE);
}

bool TSQLiteBaseParser::IsFrameBoundWord() const {
  return FCurrentInputSymbol == symUNBOUNDED || FCurrentInputSymbol == symCURRENT;
}

// COLLATE is an operator only while FAcceptCollation is set. When it is off, the word is left for
// whoever called the expression.
bool TSQLiteBaseParser::IsCollateAccepted() const { return FCurrentInputSymbol == symCOLLATE && FAcceptCollation; }

bool TSQLiteBaseParser::IsTableConstraintStart() const {
  const int s = FCurrentInputSymbol;
  return s == symCONSTRAINT || s == symPRIMARY || s == symUNIQUE || s == symCHECK || s == symFOREIGN;
}

bool TSQLiteBaseParser::IsSelectStart() const {
  const int s = FCurrentInputSymbol;
  return s == symSELECT || s == symVALUES || s == symWITH;
}

// ---- Names ---------------------------------------------------------------------------------------

QString TSQLiteBaseParser::ident_name() {
  // Remembered before Get, since that call replaces it with the following symbol. The name is then
  // checked and returned from the consumed symbol. A symbol that is no name is reported as an
  // error, but it has been consumed as well.
  const int sym = FCurrentInputSymbol;
  Get();
  if (!SymbolIsName(sym, FScanner->SourceStream(), FScanner->CurrentSymbol()))
    SyntaxError(symIdent);
  return LexString();
}

// Takes the next symbol as it is, with no name test, because a reserved word such as ON is a valid
// value here and ident_name would refuse it.
QString TSQLiteBaseParser::pragma_value() {
  Get();
  return LexString();
}

// ---- Root and statements -------------------------------------------------------------------------

void TSQLiteBaseParser::sql_script() {
  // The list ends at the first symbol that can't continue it. Whatever is left over, such as a
  // word after a complete statement, is reported by the check for the end.
  sql_stmt_list();
  if (FCurrentInputSymbol != symEOF)
    SyntaxError(symEOF);
}

void TSQLiteBaseParser::sql_stmt_list() {
  // A loop rather than the recursion of the grammar, so that long scripts need no stack.
  for (;;) {
    // The first statement is parsed without checking its leading symbol, so a text with no
    // statement gets its error from StatementByLookAhead. A null result is not added to the list.
    std::unique_ptr<TSQLStmt> statement = sql_stmt();
    if (statement)
      AddStatement(std::move(statement));
    if (FCurrentInputSymbol != symSemicolon)
      return;
    Get();
    // Lets a script end with a semicolon: after "SELECT 1;" the next symbol is the end, which is
    // not in set 6, and no further statement is expected.
    if (!In(6, FCurrentInputSymbol))
      return;
  }
}

std::unique_ptr<TSQLStmt> TSQLiteBaseParser::sql_stmt() {
  // EXPLAIN is handled before the general dispatch, which has no case for it. That is why a second
  // EXPLAIN inside the first is rejected as an invalid statement.
  if (FCurrentInputSymbol == symEXPLAIN)
    return explain_stmt();
  std::unique_ptr<TSQLStmt> result = StatementByLookAhead(false);
  return result;
}

// Chooses by the leading word without consuming it, so the called method still finds its own
// keyword. inExplain affects only which error is reported. On an unknown word the result is null
// and the symbol stays where it is.
std::unique_ptr<TSQLStmt> TSQLiteBaseParser::StatementByLookAhead(bool inExplain) {
  switch (FCurrentInputSymbol) {
  case symSELECT:
  case symVALUES:
    return select_stmt();
  case symWITH:
    return with_stmt();
  case symINSERT:
  case symREPLACE:
    return insert_stmt();
  case symUPDATE:
    return update_stmt();
  case symDELETE:
    return delete_stmt();
  case symALTER:
    return alter_table_stmt();
  case symCREATE:
    return create_stmt();
  case symDROP:
    return drop_stmt();
  case symANALYZE:
    return analyze_stmt();
  case symATTACH:
    return attach_stmt();
  case symDETACH:
    return detach_stmt();
  case symBEGIN:
    return begin_stmt();
  // END is another spelling of COMMIT in SQLite, so both go to the same method.
  case symCOMMIT:
  case symEND:
    return commit_stmt();
  case symROLLBACK:
    return rollback_stmt();
  case symSAVEPOINT:
    return savepoint_stmt();
  case symRELEASE:
    return release_stmt();
  case symPRAGMA:
    return pragma_stmt();
  case symREINDEX:
    return reindex_stmt();
  case symVACUUM:
    return vacuum_stmt();
  default:
    SyntaxError(inExplain ? errInvalidExplainStmt : errInvalidSqlStmt);
    return nullptr;
  }
}

std::unique_ptr<TSQLStmt> TSQLiteBaseParser::explain_stmt() {
  auto result = std::make_unique<TExplainStmt>();
  Expect(symEXPLAIN);
  // QUERY is optional, but once it is there PLAN must follow, since no statement begins with
  // QUERY.
  if (FCurrentInputSymbol == symQUERY) {
    Get();
    Expect(symPLAN);
    result->SetQueryPlan(true);
  }
  // After an error the inner statement may be null. The EXPLAIN object is returned all the same,
  // so it still ends up in the statement list, and readers of the list have to expect one without
  // an inner statement.
  result->SetStatement(StatementByLookAhead(true));
  return result;
}
