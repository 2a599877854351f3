/*
 * Turns the text of an SQL script in SQLite's dialect into a list of statement objects. The
 * scanner cuts the text into numbered symbols. The parser holds one symbol of look-ahead, chooses
 * a production by it and consumes it with Get(), after which LexString() gives the text of the
 * symbol just consumed. Productions return the objects they build by unique_ptr, while expressions
 * are written as token lists into the caller's object. Errors are recorded through SynError and
 * reading goes on. Questions about later symbols are answered by reading ahead and restoring a
 * bookmark. PrepareParse clears the state that Parse relies on.
 */
#include "SQLite3.BaseParser.h"

#include <array>
#include <string_view>
#include <unordered_map>

// ---- Scanner -------------------------------------------------------------------------------------

namespace {

// The index of a name is its symbol number, so the order here must match the symbol constants
// exactly. The keyword table, the name kinds and the error texts are all built from this array; an
// entry out of place would make the scanner return the wrong symbol for every word behind it.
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

// Tells words from punctuation by the first character alone. The symbol classes such as "ident"
// are written in lower case and so don't count as words. "EOF" would pass the test, which is why
// both callers start their loops behind it.
bool IsWordSymbolName(const char16_t* name) {
  return (name[0] >= u'A' && name[0] <= u'Z') || (name[0] == u'~' && name[1] == 0);
}

// The keyword table: every word symbol from 8 to 180 and the tilde (151 entries), built once.
const std::unordered_map<std::u16string_view, int>& KeywordTable() {
  // The keys are views into cSymbolNames and not copies; this holds because those literals live as
  // long as the program. They are upper case, so a word must be upper-cased before it is looked
  // up.
  static const std::unordered_map<std::u16string_view, int> table = [] {
    std::unordered_map<std::u16string_view, int> result;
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

// The array has one element more than there are named symbols, so that symNoSym can be used as an
// index too. It starts zero-filled, and zero is nkNever, which is thus the answer for every symbol
// that no later step touches.
const std::array<uint8_t, SQLiteMaxSymbol + 1>& SymbolNameKinds() {
  static const std::array<uint8_t, SQLiteMaxSymbol + 1> kinds = [] {
    std::array<uint8_t, SQLiteMaxSymbol + 1> result{};
    // The three steps must keep this order: first all words become names, then the reserved ones
    // are taken back, then the kinds judged by their text are set. Starting at the semicolon
    // leaves the end symbol and the literal classes at nkNever.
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

// Classes of first characters. ScanSymbol switches on the class rather than on the character, so a
// character with a new meaning needs its class in StartStates and its handling in ScanSymbol.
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
  static const std::array<uint8_t, 65536> table = [] {
    std::array<uint8_t, 65536> t{};
    // Everything starts as ssName and the exceptions are written over it. Characters that can't
    // begin a name, such as a brace or a backslash, therefore stay ssName as well, and ScanSymbol
    // has to turn them away with IsNameStart.
    t.fill(ssName);
    t[0] = ssEof;
    t['['] = ssBracket;
    t['"'] = ssDoubleQuote;
    t['`'] = ssGrave;
    t['\''] = ssString;
    // X has a class of its own because it may open a blob literal (X'0F') as well as an ordinary
    // name.
    t['X'] = t['x'] = ssX;
    t['0'] = ssZero;
    for (char16_t c = '1'; c <= '9'; ++c)
      t[c] = ssDigit;
    t['.'] = ssDot;
    t['?'] = ssQuestion;
    t['$'] = t[':'] = t['@'] = t['#'] = ssNamedParam;
    t['!'] = ssExclamation;
    for (char16_t c : std::u16string_view(u";(),*+-/%&|=<>"))
      t[c] = ssOperator;
    t[']'] = ssNoSymbol;
    return t;
  }();
  return table;
}

inline bool IsDigit(char16_t c) { return c >= '0' && c <= '9'; }
// Only upper-case letters are tested. That is enough because the scanner's characters come from
// CharAt, which has already upper-cased them; a character taken straight from the source text
// would need both cases.
inline bool IsHexDigit(char16_t c) { return IsDigit(c) || (c >= 'A' && c <= 'F'); }

// Characters that continue a plain name or a named parameter, as the engine has them: letters,
// digits, "_", "$" and every character beyond ASCII.
inline bool IsNameChar(char16_t c) {
  // Both halves of a surrogate pair lie above 0x80, so characters outside the basic plane pass one
  // code unit at a time without special treatment.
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

// Expects the word in upper case. Words that are empty or longer than 17 characters can't be
// keywords and skip the lookup; a word that isn't found is a plain name, so the result is never an
// error.
int TSQLiteBaseParserScanner::KeywordSymbol(QStringView upperWord) {
  if (upperWord.isEmpty() || upperWord.size() > cMaxKeywordLength)
    return symIdent;
  const auto& table = KeywordTable();
  const auto it = table.find(std::u16string_view(upperWord.utf16(), upperWord.size()));
  return it == table.end() ? symIdent : it->second;
}

QString TSQLiteBaseParserScanner::SymbolName(int symbol) {
  if (symbol < 0 || symbol >= SQLiteMaxSymbol)
    return QStringLiteral("???");
  return QString::fromUtf16(cSymbolNames[symbol]);
}

// Returns 0 outside the text, so callers may look one character ahead without a bounds check. Only
// ASCII letters are upper-cased, which makes keywords case-insensitive while the source text
// itself stays unchanged for LexString and the symbol positions.
char16_t TSQLiteBaseParserScanner::CharAt(int pos) const {
  if (pos < 0 || pos >= FSource.size())
    return 0;
  const char16_t c = FSource.at(pos).unicode();
  // Character 26 reads as 0 like the end of the text, and so does a real NUL. A 0 can therefore
  // stand in the middle of the source, and code that has to know the true end compares positions
  // instead.
  if (c == 26)
    return 0;
  if (c >= 'a' && c <= 'z')
    return c - 32;
  return c;
}

void TSQLiteBaseParserScanner::NextCh() {
  FLastInputCh = FCurrentCh;
  ++FBufferPosition;
  FCurrentCh = CharAt(FBufferPosition);
  // A line is counted at a CR, or at an LF that doesn't follow a CR, so CR LF counts once.
  // FStartOfLine is the position of the line break itself: with an LF at position 10, the
  // character at 11 gets column 1.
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

// Called with "-" or "/" as the current character. Returns true with the position behind the
// comment, or false with the scanner exactly where it was, so that Get can then scan the character
// as an operator.
bool TSQLiteBaseParserScanner::SkipComment() {
  const TCocoRScannerBookmark start = SaveBookmark();
  const char16_t first = FCurrentCh;
  NextCh();
  const int end = static_cast<int>(FSource.size());
  if (first == '-' && FCurrentCh == '-') {
    // Only a line feed ends this kind of comment; a lone CR stays inside it. The loop watches the
    // position and not the character, since a 0 may also stand inside the text.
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
    // comment; the next symbol is then the end.
    return true;
  }
  RestoreBookmark(start);
  return false;
}

// Skips blanks and comments, then scans one symbol and returns its number. The loop starts over
// after a comment because more blanks or another comment may follow. Characters 1 to 32 count as
// blank; 0 doesn't, or the scan would run on past the end.
int TSQLiteBaseParserScanner::Get() {
  for (;;) {
    while (FCurrentCh >= 1 && FCurrentCh <= 32)
      NextCh();
    if ((FCurrentCh == '-' || FCurrentCh == '/') && SkipComment())
      continue;
    break;
  }
  // The three records move up by one, oldest first, or a value would be overwritten before it is
  // passed on. After the call FNextSymbol describes the symbol returned here, which is the
  // parser's look-ahead, and FCurrentSymbol the one the parser has just consumed.
  FLastSymbol = FCurrentSymbol;
  FCurrentSymbol = FNextSymbol;
  FNextSymbol.Pos = FBufferPosition;
  FNextSymbol.Line = FCurrLine;
  FNextSymbol.Col = FBufferPosition - FStartOfLine;
  FNextSymbol.Len = 0;
  const int sym = ScanSymbol();
  // The end is capped at the size of the text before the length is taken, so a symbol never
  // reaches beyond the source, even if the position has moved past the last character.
  FNextSymbol.Len = std::min(FBufferPosition, static_cast<int>(FSource.size())) - FNextSymbol.Pos;
  return sym;
}

int TSQLiteBaseParserScanner::ScanPlainName() {
  // "a!=b" compares: the exclamation mark of "!=" ends the name.
  while (IsNameChar(FCurrentCh))
    NextCh();
  // The word starts at the position of the symbol and not where this method was entered: for a
  // name beginning with X the first letter has already been consumed by the caller.
  const int start = FNextSymbol.Pos;
  const int len = FBufferPosition - start;
  // This check also protects the buffer below, which holds exactly 17 characters. A longer word
  // can't be a keyword and needs no copy.
  if (len > cMaxKeywordLength)
    return symIdent;
  char16_t upper[cMaxKeywordLength];
  for (int i = 0; i < len; ++i)
    upper[i] = CharAt(start + i);
  return KeywordSymbol(QStringView(upper, len));
}

// Scans one symbol from the current character and leaves the position behind it. Get has already
// stored its start in FNextSymbol.Pos. The helpers below are built on each other, from digits
// through exponent and fraction to decimal, and each returns the symbol number that ScanSymbol
// passes on.
int TSQLiteBaseParserScanner::ScanSymbol() {
  const int end = static_cast<int>(FSource.size());
  // A token that runs into the end of the text ends the text.
  auto endOfText = [this, end]() -> int {
    // Moving to the end discards the rest of the text, so each later call returns symEOF again.
    // For "SELECT 'abc" the parser sees SELECT and then the end, not a broken string.
    FBufferPosition = end;
    FCurrentCh = 0;
    return symEOF;
  };
  // The rest of a quoted name up to Quote; a doubled quote stands for itself. Line breaks may stand
  // inside, as the engine scans it (a module argument may be a multi-line quoted text).
  auto quotedName = [&](char16_t quote, bool doubledQuoteEscapes) -> int {
    NextCh();
    for (;;) {
      if (FBufferPosition >= end)
        return endOfText();
      if (FCurrentCh == quote) {
        NextCh();
        // In a name such as "a""b" the first inner quote is followed by another one, so both are
        // consumed and the name goes on. Bracketed names have no such escape and end at the first
        // closing bracket.
        if (doubledQuoteEscapes && FCurrentCh == quote) {
          NextCh();
          continue;
        }
        return static_cast<int>(symIdent);
      }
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
    // Entered with the E as current character. "1E+5" gives a floating-point literal; "1E" and
    // "1E+" have no digit and give symNoSym.
    NextCh();
    if (FCurrentCh == '+' || FCurrentCh == '-')
      NextCh();
    if (!IsDigit(FCurrentCh))
      return static_cast<int>(symNoSym);
    digits();
    return static_cast<int>(symFloatingPointLiteral);
  };
  // After "digits.": digits and an optional exponent.
  auto fraction = [&]() -> int {
    // Zero digits are allowed here, so "1." and "1.E5" are floating-point literals. A number that
    // starts with the point is only sent here once a digit has been seen behind it.
    digits();
    if (FCurrentCh == 'E')
      return exponent();
    return static_cast<int>(symFloatingPointLiteral);
  };
  // A decimal number that runs on into name characters ("123abc", "1e5x") is no symbol.
  auto noNameAfter = [&](int sym) -> int {
    if (sym == symNoSym || !IsNameChar(FCurrentCh))
      return sym;
    // The whole run of name characters is swallowed, so that "123abc" comes out as one bad symbol.
    // Otherwise "SELECT 123abc" would read as the number 123 with the alias abc.
    while (IsNameChar(FCurrentCh))
      NextCh();
    return static_cast<int>(symNoSym);
  };
  auto decimal = [&]() -> int {
    // The first digit has already been consumed by the caller. For "12.5e3" this reads the 2,
    // passes the point, and fraction reads the 5 and hands the E to exponent, giving one
    // floating-point literal; "12" alone ends as an integer literal.
    digits();
    if (FCurrentCh == 'E')
      return noNameAfter(exponent());
    if (FCurrentCh == '.') {
      NextCh();
      return noNameAfter(fraction());
    }
    return noNameAfter(symIntegerLiteral);
  };

  const char16_t first = FCurrentCh;
  switch (StartStates()[first]) {
  case ssEof:
    // Nothing is consumed, so the end is returned again on every further call. Loops in the parser
    // that read until the end rely on this.
    return symEOF;
  case ssName:
    // The tilde is the bitwise NOT operator even when a name follows it directly ("~case").
    if (first == '~') {
      NextCh();
      return symTilde;
    }
    // Characters that can't open a name are consumed one at a time. Without this step the scanner
    // would return the same position forever.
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
      // At a quote the next character decides. If it is no quote, the literal has ended; if it is
      // one, the step at the foot of the loop skips it too. In 'it''s' the two inner quotes are
      // passed this way and the last one ends the literal.
      if (FCurrentCh == '\'') {
        NextCh();
        if (FCurrentCh != '\'')
          return symStringLiteral;
      }
      NextCh();
    }
  case ssX:
    NextCh();
    // Only a quote directly behind the X makes a blob literal; otherwise the X is the first letter
    // of a name, and ScanPlainName picks it up again through the start of the symbol.
    if (FCurrentCh == '\'') {
      NextCh();
      int digitCount = 0;
      for (; IsHexDigit(FCurrentCh); ++digitCount)
        NextCh();
      // A character that is no hex digit, or the end of the text, stands where the closing quote
      // should be. X'' passes this point with a count of zero, which is even, and is an empty
      // blob.
      if (FCurrentCh != '\'')
        return symNoSym;
      NextCh();
      // Bytes are digit pairs: the engine refuses an odd number of digits.
      return digitCount % 2 == 0 ? symBlobLiteral : symNoSym;
    }
    return ScanPlainName();
  case ssZero:
    // "0x" needs at least one hex digit behind it. Without an X the zero is simply the first digit
    // of a decimal number, as in "0", "0.5" or "007".
    NextCh();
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
    // A point followed by a digit begins a number (".5"); any other point is the separator in a
    // qualified name.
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
        // The opening parenthesis is consumed first, then everything up to the closing one. A
        // blank, a control character or the end of the text stops the loop early, so "$a(b c)" is
        // no symbol while "$a(b)" is one.
        do
          NextCh();
        while (FBufferPosition < end && FCurrentCh > 32 && FCurrentCh != ')');
        if (FCurrentCh != ')')
          return symNoSym;
        NextCh();
        break;
      } else if (FCurrentCh == ':' && CharAt(FBufferPosition + 1) == ':') {
        // The colon pair is passed without being counted as name characters: "$::a" has one and is
        // a parameter, "$::" has none and is refused below. A single colon ends the parameter.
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
    if (FCurrentCh == '=') {
      NextCh();
      return symNotEqual;
    }
    return symNoSym;
  case ssOperator:
    NextCh();
    // The first character is already consumed, so FCurrentCh is the one behind it and decides
    // between the short and the long form of an operator. Every character classed as ssOperator in
    // StartStates has its case here; a new one must be added in both places.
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
      // The longest form wins: "<>", "<=" and "<<" are each one symbol, and only a "<" followed by
      // something else is symLess.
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

// Indexed by the error code minus 182, so an entry must stay at the place its code demands.
// Several codes share one text; the code still tells which production, and which point in it,
// recorded the error.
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

constexpr int cFirstProductionError = 182;
// Bounds the range that ErrorStr looks up here. A further code needs a text at the end of the
// array and this constant moved along with it.
constexpr int cLastProductionError = errNotInTrigger;

// Words that end an optional alias instead of becoming one. HAVING is among them because it may
// follow a FROM clause or a result column directly.
const std::initializer_list<int> cResultAliasStopWords = {
    symFROM,  symLIMIT, symOFFSET,  symJOIN,      symLEFT,   symRIGHT,  symFULL,
    symCROSS, symINNER, symNATURAL, symOUTER,     symWHERE,  symGROUP,  symORDER,
    symON,    symUNION, symEXCEPT,  symINTERSECT, symWINDOW, symHAVING, symRETURNING};
// The words that may follow a parenthesised source or a subquery. Many of them, such as LEFT or
// OFFSET, pass the name test, so without this list "FROM (SELECT 1) LEFT JOIN t" would take LEFT
// as the alias.
const std::initializer_list<int> cSubqueryAliasStopWords = {
    symLIMIT, symOFFSET,  symJOIN,   symLEFT,      symRIGHT,  symFULL,   symCROSS,
    symINNER, symNATURAL, symOUTER,  symWHERE,     symGROUP,  symORDER,  symON,
    symUNION, symUSING,   symEXCEPT, symINTERSECT, symWINDOW, symHAVING, symRETURNING};
// Also holds NOT and INDEXED for the index hints. INDEXED passes the name test, so in "FROM t
// INDEXED BY i" it would otherwise become the alias of t.
const std::initializer_list<int> cTableAliasStopWords = {
    symNOT,   symINDEXED, symLIMIT,   symOFFSET,    symJOIN,   symLEFT,   symRIGHT,    symFULL,
    symCROSS, symINNER,   symNATURAL, symOUTER,     symWHERE,  symGROUP,  symORDER,    symON,
    symUNION, symUSING,   symEXCEPT,  symINTERSECT, symWINDOW, symHAVING, symRETURNING};
// Words that can't begin a source after an opening parenthesis, although several of them could
// stand as names elsewhere.
const std::initializer_list<int> cJoinWords = {symJOIN,  symLEFT,    symRIGHT, symCROSS,
                                               symINNER, symNATURAL, symFULL,  symOUTER};

} // namespace

// Counts the nesting of the productions that recurse; past the limit the production records
// errNestingTooDeep and reads nothing.
class TNestingGuard {
public:
  // FEntered remembers whether the depth was really raised. If the limit refused the entry, the
  // destructor must not lower it, or the count would drift below the true depth.
  explicit TNestingGuard(TSQLiteBaseParser* parser) : FParser(parser), FEntered(parser->EnterNesting()) {}
  ~TNestingGuard() {
    if (FEntered)
      FParser->LeaveNesting();
  }
  // A copy would lower the depth a second time when it is destroyed.
  TNestingGuard(const TNestingGuard&) = delete;
  TNestingGuard& operator=(const TNestingGuard&) = delete;
  explicit operator bool() const { return FEntered; }

private:
  TSQLiteBaseParser* FParser;
  bool FEntered;
};

TSQLiteBaseParser::TSQLiteBaseParser() : FSQLList(std::make_unique<TSQLStmtList>()) {
  FScanner = std::make_unique<TSQLiteBaseParserScanner>();
  FScanner->SetOwner(this);
  // The scanner knows its owner only as a TCocoRGrammar and takes a plain function, so the lambda
  // captures nothing and forwards line numbers to the owner's OnStatusUpdate, if one is set. Text
  // read during a look-ahead is scanned again later, so a listener may get the same line more than
  // once.
  FScanner->SetStatusUpdateProc([](TCocoRGrammar* owner, TCocoStatusType status, int lineNum) {
    if (owner && owner->OnStatusUpdate)
      owner->OnStatusUpdate(owner, status, lineNum);
  });
  // Stores each set as bits, sixteen symbols to a word: symbol 35 is bit 3 of word 2, as 35 / 16 =
  // 2 with 3 left over. In() reads the sets with the same arithmetic.
  auto fill = [this](int set, std::initializer_list<int> symbols) {
    for (int s : symbols)
      symSet[set][s / 16] |= static_cast<uint16_t>(1u << (s % 16));
  };
  fill(0, {symEOF});
  // Set 1: the symbols that operand() takes as the beginning of a tail. Plus, minus, AND and OR
  // are missing on purpose of the loop structure: ExprChain looks for them once the operand and
  // its tails are complete.
  fill(1, {symNOT,        symNULL,        symTRUE,      symFALSE,   symStar,         symEqual,
           symMATCH,      symDISTINCT,    symISNULL,    symNOTNULL, symIS,           symEqualEqual,
           symNotEqual,   symLessGreater, symLIKE,      symGLOB,    symREGEXP,       symBETWEEN,
           symIN,         symLess,        symLessEqual, symGreater, symGreaterEqual, symShiftLeft,
           symShiftRight, symAmpersand,   symBar,       symSlash,   symPercent,      symConcat});
  // Set 2 holds the words join_op may gather. Set 3 adds the comma and decides whether join_source
  // goes on with another source.
  fill(2, {symNATURAL, symCROSS, symINNER, symLEFT, symRIGHT, symFULL, symOUTER, symJOIN});
  fill(3, {symComma, symNATURAL, symCROSS, symINNER, symLEFT, symRIGHT, symFULL, symOUTER, symJOIN});
  // Set 4: the statements that may stand in the body of a trigger. The loop in create_trigger_stmt
  // runs as long as one of them follows.
  fill(4, {symREPLACE, symWITH, symDELETE, symINSERT, symUPDATE, symVALUES, symSELECT});
  // Set 5: the beginnings of a column constraint. DEFERRABLE isn't among them; column_def asks
  // IsDeferrableStart for it separately.
  fill(5, {symAS, symCONSTRAINT, symPRIMARY, symNOT, symNULL, symUNIQUE, symCHECK, symDEFAULT, symCOLLATE, symGENERATED,
           symREFERENCES});
  // Set 6: the beginnings of a statement, asked after a semicolon. The end of the text is not in
  // it, so a closing semicolon ends the script without a further statement.
  fill(6, {symEXPLAIN,  symALTER,   symDROP,    symANALYZE, symATTACH,    symBEGIN,  symCOMMIT, symEND,
           symROLLBACK, symREPLACE, symCREATE,  symWITH,    symDELETE,    symINSERT, symUPDATE, symVALUES,
           symDETACH,   symPRAGMA,  symREINDEX, symRELEASE, symSAVEPOINT, symSELECT, symVACUUM});
}

TSQLiteBaseParser::~TSQLiteBaseParser() = default;

TSQLiteBaseParserScanner* TSQLiteBaseParser::GetScanner() const {
  auto* scanner = dynamic_cast<TSQLiteBaseParserScanner*>(FScanner.get());
  Assert(scanner != nullptr, QStringLiteral("Invalid class typecast"));
  return scanner;
}

// Twelve words of sixteen bits give room for symbols 0 to 191. Any set or symbol outside the table
// is simply not a member, so callers needn't check first.
bool TSQLiteBaseParser::In(int setIndex, int sym) const {
  if (setIndex < 0 || setIndex >= 7 || sym < 0 || sym >= 192)
    return false;
  return (symSet[setIndex][sym / 16] >> (sym % 16)) & 1;
}

// Tries the ranges in ascending order: a symbol class ("ident expected"), a fixed symbol in
// quotes, symNoSym, then the production errors. Only a code outside all of these goes to
// OnCustomError, and without a handler it is shown as a number with the data in parentheses, if
// there is any.
QString TSQLiteBaseParser::ErrorStr(int errorCode, const QString& data) const {
  if (errorCode >= 0 && errorCode <= symBindParam)
    return TSQLiteBaseParserScanner::SymbolName(errorCode) + QStringLiteral(" expected");
  if (errorCode > symBindParam && errorCode < SQLiteMaxSymbol)
    return QLatin1Char('"') + TSQLiteBaseParserScanner::SymbolName(errorCode) + QStringLiteral("\" expected");
  if (errorCode == symNoSym)
    return QStringLiteral("not expected");
  if (errorCode >= cFirstProductionError && errorCode <= cLastProductionError)
    return QString::fromLatin1(cProductionErrors[errorCode - cFirstProductionError]);
  if (OnCustomError)
    return OnCustomError(const_cast<TSQLiteBaseParser*>(this), errorCode, data);
  QString result = QStringLiteral("Error: %1").arg(errorCode);
  if (!data.trimmed().isEmpty())
    result += QStringLiteral(" (") + data + QLatin1Char(')');
  return result;
}

// Takes ownership of the statement. The collation flag goes back to accepting, so that nothing
// left from this statement influences the next.
void TSQLiteBaseParser::AddStatement(std::unique_ptr<TSQLStmt> statement) {
  FSQLList->Add(std::move(statement));
  FAcceptCollation = true;
}

bool TSQLiteBaseParser::IsNameToken(const QString& text) { return ::IsNameToken(text); }

// Consumes the look-ahead and reads the next symbol. Look-ahead tests call this too before they
// restore their bookmark, so AfterGet is also called for symbols that are only peeked at and are
// read again later.
void TSQLiteBaseParser::Get() {
  FCurrentInputSymbol = FScanner->Get();
  if (FCurrentInputSymbol <= SQLiteMaxSymbol)
    ++FErrDist;
  if (AfterGet)
    AfterGet(this, FCurrentInputSymbol);
}

// A parse that was left by an exception may have ended inside a trigger body; without this reset
// the next script would have its RETURNING or qualified names refused.
void TSQLiteBaseParser::PrepareParse() {
  FSQLList->Clear();
  FAcceptCollation = true;
  FNestingDepth = 0;
  FInTriggerBody = false;
  TCocoRGrammar::PrepareParse();
}

// The first Get() fills the look-ahead that every production expects to find. FErrDist starts at
// its minimum so that, after the Coco/R convention of holding back errors that follow closely on
// another, an error at the very first symbol still counts.
void TSQLiteBaseParser::Parse() {
  FErrDist = MinErrDist;
  FScanner->Reset();
  Get();
  sql_script();
}

// Records the error and leaves the depth as it is when the limit is reached. Each success must be
// matched by one LeaveNesting, which is why the productions go through TNestingGuard.
bool TSQLiteBaseParser::EnterNesting() {
  if (FNestingDepth >= MaxNestingDepth) {
    SynError(errNestingTooDeep);
    return false;
  }
  ++FNestingDepth;
  return true;
}

// ---- Look-ahead ----------------------------------------------------------------------------------

namespace {

// Whether the symbol at Position of the parser's text, scanned as Sym, passes the name test.
bool SymbolIsName(int sym, const QString& source, const TCocoRSymbolPosition& position) {
  // The upper bound is included, since symNoSym has an entry of its own in the table.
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
  // A symbol without length has no first character to look at, for instance at the end of the
  // text.
  if (position.Len <= 0)
    return false;
  // A bare word of name characters that starts with no digit always passes; quoted forms and
  // stray characters are judged on their text.
  const char16_t first = source.at(position.Pos).unicode();
  if (sym == symIdent && first != '[' && first != '"' && first != '`' && first != '\'' && first != ']')
    return true;
  return TSQLiteBaseParser::IsNameToken(source.mid(position.Pos, position.Len));
}

} // namespace

// Returns the symbol that stands the given number of places behind the look-ahead; 0 is the
// look-ahead itself. It reads on with Get() and then restores the bookmark, also when an exception
// passes through, so the caller sees no change. The text is scanned again for every call, hence
// the small offsets.
int TSQLiteBaseParser::PeekSymbol(int offset) {
  if (offset <= 0)
    return FCurrentInputSymbol;
  const TCocoRGrammarBookmark bookmark = SaveBookmark();
  int result = FCurrentInputSymbol;
  try {
    for (int i = 0; i < offset; ++i)
      Get();
    result = FCurrentInputSymbol;
  } catch (...) {
    RestoreBookmark(bookmark);
    throw;
  }
  RestoreBookmark(bookmark);
  return result;
}

// The names of the next n symbols, the look-ahead first, so entry 1 is the second name. Works like
// PeekSymbol: read on, collect, restore, with the same care for exceptions.
QStringList TSQLiteBaseParser::LookAheadNames(int n) {
  QStringList result;
  if (n <= 0)
    return result;
  const TCocoRGrammarBookmark bookmark = SaveBookmark();
  try {
    result << LookAheadName();
    for (int i = 1; i < n; ++i) {
      Get();
      result << LookAheadName();
    }
  } catch (...) {
    RestoreBookmark(bookmark);
    throw;
  }
  RestoreBookmark(bookmark);
  return result;
}

QString TSQLiteBaseParser::SecondLookAheadName() { return LookAheadNames(2).value(1); }

QString TSQLiteBaseParser::ThirdLookAheadName() { return LookAheadNames(3).value(2); }

// Tests the look-ahead, which the scanner keeps as its next symbol, and consumes nothing.
// ident_name makes the same test after consuming, on the scanner's current symbol.
bool TSQLiteBaseParser::IsName() const {
  return SymbolIsName(FCurrentInputSymbol, FScanner->SourceStream(), FScanner->NextSymbol());
}

// For places where a word that may be a name also has a role in the grammar; the caller lists the
// words whose role comes first.
bool TSQLiteBaseParser::IsNameExcept(std::initializer_list<int> words) const {
  if (!IsName())
    return false;
  for (int w : words)
    if (FCurrentInputSymbol == w)
      return false;
  return true;
}

bool TSQLiteBaseParser::IsNameOperand() const {
  // A string literal or a parameter is a value, never a column name, whatever its text looks like.
  // A string literal or a parameter is a value, never a column name, whatever its text looks like;
  // only a qualified name ('t'.'c', false.x) reads such words as names.
  const int s = FCurrentInputSymbol;
  // These become names only with a point behind them. In 't'.c the string is the name of a table,
  // while 't' alone stays a value and is left to operand_inner.
  if (s == symStringLiteral || s == symTRUE || s == symFALSE)
    return IsName() && const_cast<TSQLiteBaseParser*>(this)->PeekSymbol(1) == symPoint;
  if (s == symBindParam)
    return false;
  // The words listed open forms that operand_inner reads. CAST and RAISE pass the name test, so
  // without the list "CAST(a AS INT)" would be taken for a call of a function named CAST.
  return IsNameExcept({symSELECT, symWITH, symVALUES, symALL, symCAST, symCASE, symDISTINCT, symEXISTS, symNOT, symNULL,
                       symRAISE, symTRUE, symFALSE});
}

// GENERATED passes the name test; were it not excluded, "a GENERATED ALWAYS AS (b)" would take
// GENERATED and ALWAYS as the type of the column.
bool TSQLiteBaseParser::IsTypeNameWord() const {
  return IsNameExcept({symCONSTRAINT, symREFERENCES, symUNIQUE, symNOT, symNULL, symPRIMARY, symCHECK, symDEFAULT,
                       symCOLLATE, symTRUE, symFALSE, symGENERATED, symAS});
}

// PARTITION, RANGE, ROWS and GROUPS could all be names. In "(PARTITION BY a)" the first word must
// open the clause and not name a base window.
bool TSQLiteBaseParser::IsWindowBaseName() const {
  return IsNameExcept({symPARTITION, symORDER, symRANGE, symROWS, symGROUPS});
}

// Reads ahead itself instead of calling PeekSymbol, because the name test needs the text and
// position of the second symbol and not only its number.
bool TSQLiteBaseParser::IsOverClause() {
  const TCocoRGrammarBookmark bookmark = SaveBookmark();
  bool result = false;
  try {
    Get();
    result = FCurrentInputSymbol == symOpenParen || IsName();
  } catch (...) {
    RestoreBookmark(bookmark);
    throw;
  }
  RestoreBookmark(bookmark);
  return result;
}

bool TSQLiteBaseParser::IsFunctionCall() { return IsName() && PeekSymbol(1) == symOpenParen; }

// Recognises "s.f(" by walking over the four symbols with the look-ahead moved along, so that
// IsName can judge the second name by its text. The bookmark is restored on every path.
bool TSQLiteBaseParser::IsSchemaFunctionCall() {
  if (!IsName())
    return false;
  const TCocoRGrammarBookmark bookmark = SaveBookmark();
  bool result = false;
  try {
    Get();
    if (FCurrentInputSymbol == symPoint) {
      Get();
      if (IsName()) {
        Get();
        result = FCurrentInputSymbol == symOpenParen;
      }
    }
  } catch (...) {
    RestoreBookmark(bookmark);
    throw;
  }
  RestoreBookmark(bookmark);
  return result;
}

// Matches a name, a point and a star. The peeks run from near to far, and the second is only made
// when the first has found the point.
bool TSQLiteBaseParser::IsTableStar() {
  if (!IsName())
    return false;
  const int second = PeekSymbol(1);
  return second == symPoint && PeekSymbol(2) == symStar;
}

// Tells a column name from an expression by the symbol behind it: "a DESC" and "a)" name a column,
// while "a + 1" or "lower(a)" must go to expr(). A name followed by anything else counts as an
// expression.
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

// NOT alone doesn't decide, since NOT NULL begins the same way; the symbol behind it is needed.
bool TSQLiteBaseParser::IsDeferrableStart() {
  return FCurrentInputSymbol == symDEFERRABLE || (FCurrentInputSymbol == symNOT && PeekSymbol(1) == symDEFERRABLE);
}

bool TSQLiteBaseParser::IsFrameBoundWord() const {
  return FCurrentInputSymbol == symUNBOUNDED || FCurrentInputSymbol == symCURRENT;
}

// The flag is off only while the expression of an ordering term is read at its top level; see
// ordering_term.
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
  // The symbol number is kept because Get() replaces it. The symbol is consumed even if it turns
  // out to be no name, so the parser moves on after the error and returns whatever text stood
  // there.
  const int sym = FCurrentInputSymbol;
  Get();
  if (!SymbolIsName(sym, FScanner->SourceStream(), FScanner->CurrentSymbol()))
    SynError(symIdent);
  return LexString();
}

QString TSQLiteBaseParser::pragma_value() {
  Get();
  return LexString();
}

// ---- Root and statements -------------------------------------------------------------------------

void TSQLiteBaseParser::sql_script() {
  // The list stops at the first symbol that can't continue it. For "SELECT 1; foo" that is foo,
  // and the check below reports that the end was expected.
  sql_stmt_list();
  if (FCurrentInputSymbol != symEOF)
    SynError(symEOF);
}

void TSQLiteBaseParser::sql_stmt_list() {
  // A loop rather than the recursion of the grammar, so that long scripts need no stack.
  for (;;) {
    // An empty text gets here as well and is recorded as an invalid statement, because no
    // statement begins with the end symbol. A null result is not added to the list.
    std::unique_ptr<TSQLStmt> statement = sql_stmt();
    if (statement)
      AddStatement(std::move(statement));
    if (FCurrentInputSymbol != symSemicolon)
      return;
    Get();
    // Reads on only if a statement begins behind the semicolon, so "SELECT 1;" ends here without
    // an error.
    if (!In(6, FCurrentInputSymbol))
      return;
  }
}

std::unique_ptr<TSQLStmt> TSQLiteBaseParser::sql_stmt() {
  // EXPLAIN is handled here and not in StatementByLookAhead, which explain_stmt uses for the
  // statement it explains. So EXPLAIN can't be applied to another EXPLAIN.
  if (FCurrentInputSymbol == symEXPLAIN)
    return explain_stmt();
  std::unique_ptr<TSQLStmt> result = StatementByLookAhead(false);
  return result;
}

// Chooses the production by the look-ahead without consuming it; each production reads its own
// first word. inExplain changes nothing but the error code. Returns null when no statement begins
// here.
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
    SynError(inExplain ? errInvalidExplainStmt : errInvalidSqlStmt);
    return nullptr;
  }
}

std::unique_ptr<TSQLStmt> TSQLiteBaseParser::explain_stmt() {
  auto result = std::make_unique<TExplainStmt>();
  Expect(symEXPLAIN);
  if (FCurrentInputSymbol == symQUERY) {
    Get();
    Expect(symPLAN);
    result->SetQueryPlan(true);
  }
  result->SetStatement(StatementByLookAhead(true));
  return result;
}

// ---- Queries -------------------------------------------------------------------------------------

std::unique_ptr<TSQLStmt> TSQLiteBaseParser::select_or_with() {
  if (FCurrentInputSymbol == symWITH)
    return with_stmt();
  return select_stmt();
}

// Reads the first core, then further cores as long as a compound operator follows. ORDER BY and
// LIMIT are stored once for the whole compound and not for its last core. Past the nesting limit
// an empty statement comes back and nothing is consumed.
std::unique_ptr<TSelectStmt> TSQLiteBaseParser::select_stmt() {
  auto result = std::make_unique<TSelectStmt>();
  TNestingGuard guard(this);
  if (!guard)
    return result;
  result->SetSelectCore(select_core());
  while (FCurrentInputSymbol == symUNION || FCurrentInputSymbol == symINTERSECT || FCurrentInputSymbol == symEXCEPT) {
    const QString op = compound_operator();
    std::unique_ptr<TSelectCore> core = select_core();
    result->CompoundSelectCores().Add(std::make_unique<TCompoundSelectCore>(op, std::move(core)));
  }
  // ORDER BY and LIMIT belong to a closing SELECT core: the engine refuses them after VALUES.
  const TSelectCore* lastCore = result->CompoundSelectCores().IsEmpty()
                                    ? result->SelectCore()
                                    : result->CompoundSelectCores().Last()->SelectCore();
  // The look-ahead stays on ORDER or LIMIT, so the caller finds a symbol it doesn't expect and the
  // error is reported there.
  if (lastCore && !lastCore->Values().IsEmpty())
    return result;
  if (FCurrentInputSymbol == symORDER) {
    Get();
    Expect(symBY);
    CommaList([&] { result->OrderingTerms().Add(ordering_term()); });
  }
  if (FCurrentInputSymbol == symLIMIT) {
    Get();
    // The word itself and its expression are stored separately, here and for the offset.
    result->SetLimit(LexString());
    result->SetLimitExpr(expr());
    // The second number is stored as the offset in both forms, and the text stored with it tells
    // them apart. In "LIMIT 10, 5" SQLite takes 10 as the offset and 5 as the limit, so a reader
    // of the model must look whether the text is a comma.
    if (FCurrentInputSymbol == symOFFSET || FCurrentInputSymbol == symComma) {
      Get();
      result->SetOffset(LexString());
      result->SetOffsetExpr(expr());
    }
  }
  return result;
}

// Returns the operator in the words of the source, such as UNION ALL joined by one blank. If none
// stands here, the error is recorded and the result is empty.
QString TSQLiteBaseParser::compound_operator() {
  switch (FCurrentInputSymbol) {
  case symUNION: {
    Get();
    QString result = LexString();
    if (FCurrentInputSymbol == symALL) {
      Get();
      result += QLatin1Char(' ') + LexString();
    }
    return result;
  }
  case symINTERSECT:
  case symEXCEPT:
    Get();
    return LexString();
  default:
    SynError(errInvalidCompoundOperator);
    return QString();
  }
}

// Reads either SELECT with its clauses, in the fixed order the grammar demands, or the rows of
// VALUES. A clause out of order isn't recognised and stays as look-ahead for the caller.
std::unique_ptr<TSelectCore> TSQLiteBaseParser::select_core() {
  auto result = std::make_unique<TSelectCore>();
  if (FCurrentInputSymbol == symSELECT) {
    Get();
    if (FCurrentInputSymbol == symDISTINCT) {
      Get();
      result->SetDistinct(true);
    } else if (FCurrentInputSymbol == symALL) {
      Get();
      result->SetAll(true);
    }
    CommaList([&] { result->Columns().Add(result_column()); });
    if (FCurrentInputSymbol == symFROM) {
      Get();
      result->SetJoinSource(join_source());
    }
    if (FCurrentInputSymbol == symWHERE) {
      Get();
      result->SetWhere(expr());
    }
    if (FCurrentInputSymbol == symGROUP) {
      Get();
      Expect(symBY);
      CommaList([&] { result->GroupByTerms().Add(expr()); });
    }
    // HAVING may stand without GROUP BY (an aggregate query of one group).
    if (FCurrentInputSymbol == symHAVING) {
      Get();
      result->SetHaving(expr());
    }
    if (FCurrentInputSymbol == symWINDOW) {
      Get();
      // The name stands before the definition, but window_defn creates the object, so the name is
      // kept aside and set afterwards.
      CommaList([&] {
        const QString name = ident_name();
        Expect(symAS);
        std::unique_ptr<TWindowDefn> defn = window_defn();
        defn->SetName(name);
        result->WindowDefns().Add(std::move(defn));
      });
    }
  } else if (FCurrentInputSymbol == symVALUES) {
    Get();
    CommaList([&] {
      Expect(symOpenParen);
      // Each parenthesis becomes one list: "VALUES (1, 2), (3, 4)" gives two rows of two
      // expressions. The number of expressions is not compared between rows here.
      auto row = std::make_unique<TExprList>();
      CommaList([&] { row->Add(expr()); });
      Expect(symCloseParen);
      result->Values().Add(std::move(row));
    });
  } else {
    SynError(errInvalidSelectCore);
  }
  return result;
}

std::unique_ptr<TResultColumn> TSQLiteBaseParser::result_column() {
  auto result = std::make_unique<TResultColumn>();
  // Catches "SELECT FROM t". The missing column is reported as such, before expr() would object to
  // FROM as an operand.
  if (FCurrentInputSymbol == symFROM)
    SynError(symIdent);
  if (IsStar()) {
    Expect(symStar);
    result->SetAll(true);
    return result;
  }
  // Must be tested before expr(), which would read the name and the point and then fail on the
  // star.
  if (IsTableStar()) {
    result->SetTableName(ident_name());
    Expect(symPoint);
    Expect(symStar);
    result->SetAll(true);
  } else {
    result->SetExpr(expr());
  }
  // An alias may follow with or without AS, and SetUseAs keeps which form was written. Without AS
  // the next word is an alias only if it can't begin the following clause.
  if (IsAs()) {
    Get();
    result->SetUseAs(true);
    result->SetColumnAlias(ident_name());
  } else if (IsNameExcept(cResultAliasStopWords)) {
    result->SetColumnAlias(ident_name());
  }
  return result;
}

// Reads one source and then pairs of join operator and source until no join symbol follows. The
// guard is needed because a parenthesised source leads back here through table_or_subquery.
std::unique_ptr<TJoinSource> TSQLiteBaseParser::join_source() {
  auto result = std::make_unique<TJoinSource>();
  TNestingGuard guard(this);
  if (!guard)
    return result;
  result->SetSingleSource(table_or_subquery());
  while (In(3, FCurrentInputSymbol)) {
    const QString op = join_op();
    std::unique_ptr<TSingleSource> source = table_or_subquery();
    // Stays null when neither ON nor USING follows, as with a comma join.
    std::unique_ptr<TJoinConstraint> constraint;
    if (FCurrentInputSymbol == symON || FCurrentInputSymbol == symUSING)
      constraint = join_constraint();
    result->Joins().Add(std::make_unique<TJoinItem>(op, std::move(source), std::move(constraint)));
  }
  return result;
}

QString TSQLiteBaseParser::join_op() {
  if (FCurrentInputSymbol == symComma) {
    Get();
    return QStringLiteral(",");
  }
  if (!In(2, FCurrentInputSymbol)) {
    SynError(errInvalidJoinOpStart);
    return QString();
  }
  // Up to three join words in any order, combined as the engine combines them.
  enum { jtNatural = 1, jtLeft = 2, jtRight = 4, jtOuter = 8, jtInner = 16, jtCross = 32 };
  QStringList words;
  int joinType = 0;
  // Stops at JOIN, at the third word or at a word that is no join word. A CROSS counts as an inner
  // join as well, and LEFT, RIGHT and FULL each include OUTER, which the check below builds on.
  while (words.size() < 3 && FCurrentInputSymbol != symJOIN && In(2, FCurrentInputSymbol)) {
    switch (FCurrentInputSymbol) {
    case symNATURAL:
      joinType |= jtNatural;
      break;
    case symLEFT:
      joinType |= jtLeft | jtOuter;
      break;
    case symRIGHT:
      joinType |= jtRight | jtOuter;
      break;
    case symFULL:
      joinType |= jtLeft | jtRight | jtOuter;
      break;
    case symOUTER:
      joinType |= jtOuter;
      break;
    case symINNER:
      joinType |= jtInner;
      break;
    default:
      joinType |= jtInner | jtCross;
      break;
    }
    Get();
    words << LexString();
  }
  // Two combinations are refused: inner with outer, and OUTER without a side. LEFT OUTER gives 2 +
  // 8 = 10 and passes both tests; OUTER alone gives 8 and fails the second; LEFT INNER gives 10 +
  // 16 = 26 and fails the first.
  if ((joinType & (jtInner | jtOuter)) == (jtInner | jtOuter) || (joinType & (jtOuter | jtLeft | jtRight)) == jtOuter)
    SynError(errInvalidJoinOp);
  if (FCurrentInputSymbol == symJOIN) {
    Get();
    words << LexString();
  } else {
    // After NATURAL alone a join word is missing; after the others, JOIN itself.
    SynError(joinType == jtNatural ? static_cast<int>(errInvalidJoinOp) : static_cast<int>(symJOIN));
  }
  return words.join(QLatin1Char(' ')).trimmed();
}

std::unique_ptr<TJoinConstraint> TSQLiteBaseParser::join_constraint() {
  auto result = std::make_unique<TJoinConstraint>();
  if (FCurrentInputSymbol == symON) {
    Get();
    result->SetKind(LexString());
    result->SetExpr(expr());
  } else if (FCurrentInputSymbol == symUSING) {
    Get();
    result->SetKind(LexString());
    Expect(symOpenParen);
    CommaList([&] { result->Columns() << ident_name(); });
    Expect(symCloseParen);
  } else {
    SynError(errInvalidJoinConstraint);
  }
  return result;
}

// Decides by the look-ahead between a parenthesis, a function call and a plain table. The order
// matters, since a function call begins with a name just as a table does. Returns null only if
// none of the three begins here.
std::unique_ptr<TSingleSource> TSQLiteBaseParser::table_or_subquery() {
  // The alias after a table, a table-valued function or a parenthesised source.
  auto readAlias = [this](std::initializer_list<int> stopWords, bool& useAs) {
    if (IsAs()) {
      Get();
      useAs = true;
      return ident_name();
    }
    if (IsNameExcept(stopWords))
      return ident_name();
    return QString();
  };

  if (FCurrentInputSymbol == symOpenParen) {
    Get();
    auto result = std::make_unique<TSingleSourceSelect>();
    const int s = FCurrentInputSymbol;
    // After the parenthesis a further parenthesis or a name begins a join source, while SELECT,
    // VALUES or WITH begins a subquery. In "((SELECT 1))" the outer pair is thus a join source
    // that holds a subquery.
    if (s == symOpenParen || s == symWITH || s == symVALUES || s == symSELECT) {
      if (s == symOpenParen)
        result->SetJoinSource(join_source());
      else
        result->SetSelectStmt(select_or_with());
    } else if (IsNameExcept(cJoinWords)) {
      result->SetJoinSource(join_source());
    } else {
      SynError(symIdent);
    }
    Expect(symCloseParen);
    bool useAs = false;
    result->SetSelectAlias(readAlias(cSubqueryAliasStopWords, useAs));
    result->SetUseAs(useAs);
    return result;
  }
  if (IsFunctionCall() || IsSchemaFunctionCall()) {
    auto result = std::make_unique<TSingleSourceFunction>();
    // Both kinds of call arrive here. In "s.f(1)" a point follows the first name, so the schema is
    // read off first and expr() then starts at the function itself.
    if (PeekSymbol(1) == symPoint) {
      result->SetDatabaseName(ident_name());
      Expect(symPoint);
    }
    result->SetExpr(expr());
    bool useAs = false;
    result->SetFunctionAlias(readAlias(cTableAliasStopWords, useAs));
    result->SetUseAs(useAs);
    return result;
  }
  if (IsName()) {
    auto result = std::make_unique<TSingleSourceTable>();
    result->SetTableName(ident_name());
    // Whether the first name was the schema is known only now. It was stored as the table and is
    // moved to the schema before the second name replaces it.
    if (FCurrentInputSymbol == symPoint) {
      Get();
      result->SetDatabaseName(result->TableName());
      result->SetTableName(ident_name());
    }
    bool useAs = false;
    result->SetTableAlias(readAlias(cTableAliasStopWords, useAs));
    result->SetUseAs(useAs);
    // The index hints stand behind the alias, so they can only be read after it; the stop words
    // keep readAlias from taking them.
    if (FCurrentInputSymbol == symINDEXED) {
      Get();
      Expect(symBY);
      result->SetIndexedBy(ident_name());
    } else if (FCurrentInputSymbol == symNOT) {
      Get();
      Expect(symINDEXED);
      result->SetNotIndexed(true);
    }
    return result;
  }
  SynError(symIdent);
  return nullptr;
}

std::unique_ptr<TOrderingTerm> TSQLiteBaseParser::ordering_term() {
  auto result = std::make_unique<TOrderingTerm>();
  // A COLLATE after the expression belongs to the term, not to the expression's last operand.
  result->SetExpr(ExprAcceptingCollation(false));
  // ExprAcceptingCollation leaves the flag switched off and doesn't restore it. Without this line
  // a COLLATE in an expression read directly afterwards by operand() would not be accepted.
  FAcceptCollation = true;
  if (FCurrentInputSymbol == symCOLLATE) {
    Get();
    result->SetCollate(ident_name());
  }
  QStringList direction;
  if (FCurrentInputSymbol == symASC || FCurrentInputSymbol == symDESC) {
    Get();
    direction << LexString();
  }
  // NULLS FIRST and NULLS LAST scan as names; they travel with the direction as written.
  if (FCurrentInputSymbol == symIdent && LookAheadName() == QLatin1String("NULLS")) {
    const QString second = SecondLookAheadName();
    // Nothing has been consumed up to here. If the second word is neither FIRST nor LAST, NULLS is
    // left as look-ahead for the caller.
    if (second == QLatin1String("FIRST") || second == QLatin1String("LAST")) {
      Get();
      direction << LexString();
      Get();
      direction << LexString();
    }
  }
  // The parts are joined by blanks, for example "DESC NULLS LAST"; the text is empty when the term
  // gives no direction at all.
  result->SetOrderDir(direction.join(QLatin1Char(' ')));
  return result;
}

// Reads the table expressions and then the one statement they serve, which may itself begin with
// WITH. The guard counts this level, since the expressions contain queries that can begin with
// WITH again.
std::unique_ptr<TWithStmt> TSQLiteBaseParser::with_stmt() {
  auto result = std::make_unique<TWithStmt>();
  TNestingGuard guard(this);
  if (!guard)
    return result;
  Expect(symWITH);
  if (FCurrentInputSymbol == symRECURSIVE) {
    Get();
    result->SetRecursive(true);
  }
  CommaList([&] {
    auto cte = std::make_unique<TCte>();
    cte->SetCteTableName(cte_table_name());
    Expect(symAS);
    if (FCurrentInputSymbol == symMATERIALIZED) {
      Get();
      cte->SetMaterialized(true);
    }
    if (FCurrentInputSymbol == symNOT) {
      Get();
      Expect(symMATERIALIZED);
      cte->SetNotMaterialized(true);
    }
    Expect(symOpenParen);
    cte->SetSelectStmt(select_or_with());
    Expect(symCloseParen);
    result->Ctes().Add(std::move(cte));
  });
  // Only statements that read or change rows may follow the table expressions; any other
  // look-ahead leaves the main statement unset and records the error.
  switch (FCurrentInputSymbol) {
  case symDELETE:
    result->SetMainStmt(delete_stmt());
    break;
  case symUPDATE:
    result->SetMainStmt(update_stmt());
    break;
  case symINSERT:
  case symREPLACE:
    result->SetMainStmt(insert_stmt());
    break;
  case symWITH:
    result->SetMainStmt(with_stmt());
    break;
  case symSELECT:
  case symVALUES:
    result->SetMainStmt(select_stmt());
    break;
  default:
    SynError(errInvalidWithStmt);
    break;
  }
  return result;
}

std::unique_ptr<TCteTableName> TSQLiteBaseParser::cte_table_name() {
  auto result = std::make_unique<TCteTableName>();
  result->SetTableName(ident_name());
  // The column list is optional; without it Columns() stays empty.
  if (FCurrentInputSymbol == symOpenParen) {
    Get();
    CommaList([&] { result->Columns() << ident_name(); });
    Expect(symCloseParen);
  }
  return result;
}

// ---- Expressions ---------------------------------------------------------------------------------

void TSQLiteBaseParser::AddLookAhead(TSQLList* list, TSQLToken token) {
  // Get() has to come first: LexString() gives the text of the symbol consumed last, which before
  // the call is still the previous one.
  Get();
  list->Add(token, LexString());
}

// The counterpart of Expect for token lists: the symbol is checked, consumed and also kept in the
// list. If it doesn't match, nothing is consumed and nothing is added, so the list holds only what
// really stood in the text.
void TSQLiteBaseParser::ExpectAdd(TSQLList* list, int sym, TSQLToken token) {
  if (FCurrentInputSymbol == sym)
    AddLookAhead(list, token);
  else
    SynError(sym);
}

void TSQLiteBaseParser::AddNested(TSQLList* list, std::unique_ptr<TSQLBase> item) {
  // Productions such as literal_value return null after an error; the list then simply gets no
  // entry.
  if (item)
    list->Items().Add(std::move(item));
}

std::unique_ptr<TExpr> TSQLiteBaseParser::expr() {
  // Every nested expression accepts COLLATE again, whatever its surroundings do. In "ORDER BY (a
  // COLLATE NOCASE) COLLATE BINARY" the inner one belongs to the expression, and the restored flag
  // leaves the outer one to the ordering term.
  const bool saved = FAcceptCollation;
  std::unique_ptr<TExpr> result = ExprAcceptingCollation(true);
  FAcceptCollation = saved;
  return result;
}

// Leaves the flag at the given value; expr() and ordering_term each set it back. Past the nesting
// limit the result is an empty expression and the flag is not touched.
std::unique_ptr<TExpr> TSQLiteBaseParser::ExprAcceptingCollation(bool accept) {
  auto result = std::make_unique<TExpr>();
  TNestingGuard guard(this);
  if (guard) {
    FAcceptCollation = accept;
    ExprChain(result.get(), false);
  }
  return result;
}

std::unique_ptr<TExpr> TSQLiteBaseParser::operand() {
  auto result = std::make_unique<TExpr>();
  TNestingGuard guard(this);
  if (!guard)
    return result;
  // The tail of an operand goes on with a whole expression; read it into the same list.
  if (operand(result.get()) != oeComplete)
    ExprChain(result.get(), false);
  return result;
}

// The grammar nests the right side of every binary operator one level deeper. Written out, the
// levels are flattened again, so the chain is read into one list: a condition of many thousand
// terms then needs neither stack nor nested objects.
void TSQLiteBaseParser::ExprChain(TExpr* e, bool stopAtAndOr) {
  // LIKE-like tails whose pattern is being read; each may take an ESCAPE once its pattern ends.
  int pendingPatterns = 0;
  // Each turn reads one operand and then looks for something that joins a further one. For "a = b
  // + 1" operand() first reads "a =" and asks for more, then b is complete, the plus is added, and
  // 1 ends the chain. Precedence is not worked out; the list keeps the order of the text.
  for (;;) {
    switch (operand(e)) {
    case oeTailExpr:
      continue;
    case oeTailPattern:
      ++pendingPatterns;
      continue;
    case oeComplete:
      break;
    }
    const int s = FCurrentInputSymbol;
    // While the lower bound of a BETWEEN is read, AND belongs to the BETWEEN, so the chain has to
    // end in front of it.
    if (((s == symOR || s == symAND) && !stopAtAndOr)) {
      AddLookAhead(e, stKeyword);
      continue;
    }
    if (s == symPlus || s == symMinus) {
      AddLookAhead(e, stOperator);
      continue;
    }
    bool resumed = false;
    // An ESCAPE belongs to the innermost open pattern. In "a LIKE b ESCAPE c" one pattern is open
    // when b ends; the count drops to 0, ESCAPE is added and the chain goes on with c. Without an
    // ESCAPE the loop runs the count down to 0 and the chain ends.
    while (pendingPatterns > 0 && !resumed) {
      --pendingPatterns;
      if (FCurrentInputSymbol == symESCAPE) {
        AddLookAhead(e, stKeyword);
        resumed = true;
      }
    }
    if (!resumed)
      return;
  }
}

// Reads prefixes, one value and its tails into the list. The result tells ExprChain what must
// follow: oeComplete nothing, oeTailExpr a right-hand operand, oeTailPattern a pattern that may be
// followed by ESCAPE. Returning instead of recursing keeps long chains off the stack.
TSQLiteBaseParser::TOperandEnd TSQLiteBaseParser::operand(TExpr* e) {
  // Prefixes: signs, bitwise NOT and NOT, in any number.
  for (;;) {
    const int s = FCurrentInputSymbol;
    if (s == symPlus || s == symMinus || s == symTilde)
      AddLookAhead(e, stOperator);
    else if (s == symNOT)
      AddLookAhead(e, stKeyword);
    else
      break;
  }
  if (IsNameOperand())
    name_operand(e);
  else
    operand_inner(e);
  // Tails that complete the operand (ISNULL, IN (...), COLLATE ...) may be followed by another.
  for (;;) {
    const int s = FCurrentInputSymbol;
    if (In(1, s)) {
      bool negated = false;
      // NOT behind an operand belongs to the tail, as in NOT IN or NOT LIKE. The switch below
      // therefore looks at the new look-ahead, while s still holds the symbol the tail began with.
      if (s == symNOT) {
        AddLookAhead(e, stKeyword);
        negated = true;
      }
      switch (FCurrentInputSymbol) {
      case symNULL:
      case symTRUE:
      case symFALSE:
        AddLookAhead(e, stKeyword);
        continue;
      case symLIKE:
      case symGLOB:
      case symMATCH:
      case symREGEXP:
        AddLookAhead(e, stKeyword);
        return oeTailPattern;
      case symDISTINCT:
        AddLookAhead(e, stKeyword);
        ExpectAdd(e, symFROM, stKeyword);
        return oeTailPattern;
      // The lower bound gets an expression of its own, while the upper bound is read by the caller
      // into the outer list. For "a BETWEEN 1 AND 2 OR b" the list holds a, BETWEEN, the
      // expression 1, AND, 2, OR and b.
      case symBETWEEN: {
        AddLookAhead(e, stKeyword);
        // The lower bound ends at the AND of the BETWEEN.
        auto lower = std::make_unique<TExpr>();
        {
          // ExprChain is called directly here and not through expr(), so this level has to be
          // counted separately. Past the limit the lower bound stays empty.
          TNestingGuard guard(this);
          if (guard)
            ExprChain(lower.get(), true);
        }
        AddNested(e, std::move(lower));
        ExpectAdd(e, symAND, stKeyword);
        return oeTailExpr;
      }
      case symIN:
        AddLookAhead(e, stKeyword);
        InList(e);
        // The list is complete in itself, so the loop looks for another tail, as in "a IN (1) IS
        // NULL".
        continue;
      default:
        break;
      }
      // NOT has been consumed, but no tail that can be negated followed, as in "a NOT = b". The
      // operand is ended here so that the caller goes on from the unexpected symbol.
      if (negated) {
        SynError(errInvalidOperandAfterNot);
        return oeComplete;
      }
      switch (s) {
      case symISNULL:
      case symNOTNULL:
        AddLookAhead(e, stKeyword);
        continue;
      case symIS:
        // What follows IS is read as the next operand, whose prefixes include NOT; this covers IS
        // NOT NULL without a case of its own. DISTINCT can't begin an operand, so IS NOT DISTINCT
        // FROM has to be consumed here.
        AddLookAhead(e, stKeyword);
        // IS [NOT] DISTINCT FROM compares like IS [NOT], with NULLs equal.
        if (FCurrentInputSymbol == symNOT && PeekSymbol(1) == symDISTINCT)
          AddLookAhead(e, stKeyword);
        if (FCurrentInputSymbol == symDISTINCT) {
          AddLookAhead(e, stKeyword);
          ExpectAdd(e, symFROM, stKeyword);
        }
        return oeTailExpr;
      default:
        // Comparison and binary operators.
        AddLookAhead(e, stOperator);
        return oeTailExpr;
      }
    }
    // When collations are not accepted, COLLATE matches nothing in this loop and the operand ends
    // in front of it, which leaves it to ordering_term.
    if (IsCollateAccepted()) {
      ExpectAdd(e, symCOLLATE, stKeyword);
      e->Add(stCollateOption, ident_name());
      continue;
    }
    if (s == symMinus) {
      const QString arrow = JsonArrow();
      // The arrow consists of two symbols for the scanner, so two are consumed, but it is added as
      // one operator. Without an arrow the minus stays as look-ahead and ExprChain takes it as a
      // subtraction.
      if (!arrow.isEmpty()) {
        Get();
        Get();
        e->Add(stOperator, arrow);
        return oeTailExpr;
      }
    }
    return oeComplete;
  }
}

QString TSQLiteBaseParser::JsonArrow() {
  // The scanner reads "->" and "->>" as "-" and ">" or ">>"; written together they are the JSON
  // extraction operators.
  const TCocoRGrammarBookmark bookmark = SaveBookmark();
  // Must be called with the minus as look-ahead. The second symbol has to begin directly behind
  // it: with the minus at position 5 the ">" must stand at 6, so "a - > b" is no arrow.
  const int minusEnd = FScanner->NextSymbol().Pos + 1;
  QString result;
  Get();
  if ((FCurrentInputSymbol == symGreater || FCurrentInputSymbol == symShiftRight) &&
      FScanner->NextSymbol().Pos == minusEnd)
    result = FCurrentInputSymbol == symGreater ? QStringLiteral("->") : QStringLiteral("->>");
  RestoreBookmark(bookmark);
  return result;
}

void TSQLiteBaseParser::name_operand(TExpr* e) {
  // The call is tested first, since any name may be a function name. The words for the current
  // time come before column_ref because they pass the name test and would otherwise be read as
  // columns.
  if (IsFunctionCall())
    function_call(e);
  else if (IsCurrentTimeWord())
    expr_current_time(e);
  else
    column_ref(e);
}

void TSQLiteBaseParser::column_ref(TExpr* e) {
  e->Add(stIdentifier, ident_name());
  // Reads at most three parts, as in main.t.c; a further point is left as look-ahead.
  for (int part = 1; part < 3 && FCurrentInputSymbol == symPoint; ++part) {
    AddLookAhead(e, stDot);
    e->Add(stIdentifier, ident_name());
  }
}

void TSQLiteBaseParser::expr_current_time(TExpr* e) {
  if (IsCurrentTimeWord())
    AddLookAhead(e, stKeyword);
  else
    SynError(errInvalidExprCurrentTime);
}

// Name, parentheses and arguments go into the caller's list one after the other, not into an
// object of their own; only the arguments themselves are nested expressions.
void TSQLiteBaseParser::function_call(TExpr* e) {
  e->Add(stFunction, ident_name());
  ExpectAdd(e, symOpenParen, stOpenParen);
  function_args(e);
  ExpectAdd(e, symCloseParen, stCloseParen);
  // FILTER and OVER are words of the call only where the engine takes them so: FILTER before "(",
  // OVER before "(" or a name; elsewhere they are names ("sum(x) over FROM t").
  if (FCurrentInputSymbol == symFILTER && PeekSymbol(1) == symOpenParen) {
    AddLookAhead(e, stKeyword);
    ExpectAdd(e, symOpenParen, stOpenParen);
    ExpectAdd(e, symWHERE, stKeyword);
    AddNested(e, expr());
    ExpectAdd(e, symCloseParen, stCloseParen);
  }
  // OVER is followed either by the name of a window defined elsewhere in the query or by a
  // definition in parentheses. IsOverClause has already made sure that one of the two is there.
  if (FCurrentInputSymbol == symOVER && IsOverClause()) {
    AddLookAhead(e, stKeyword);
    if (IsName())
      e->Add(stIdentifier, ident_name());
    else
      AddNested(e, window_defn());
  }
}

// Reads what stands between the parentheses and leaves the closing one to function_call. A star,
// as in count(*), is the whole argument list, so nothing is read behind it.
void TSQLiteBaseParser::function_args(TExpr* e) {
  if (FCurrentInputSymbol == symStar) {
    AddLookAhead(e, stAll);
    return;
  }
  if (FCurrentInputSymbol == symDISTINCT || FCurrentInputSymbol == symALL)
    AddLookAhead(e, stKeyword);
  if (FCurrentInputSymbol == symCloseParen)
    return;
  CommaItems(e, [&] { AddNested(e, expr()); });
  if (FCurrentInputSymbol == symORDER) {
    AddLookAhead(e, stKeyword);
    ExpectAdd(e, symBY, stKeyword);
    AddNested(e, expr());
  }
}

// An element of a parenthesis may be a query or a value; one symbol is enough to tell, since
// SELECT, VALUES and WITH can't begin an expression.
std::unique_ptr<TSQLBase> TSQLiteBaseParser::SelectOrExpr() {
  if (IsSelectStart())
    return select_or_with();
  return expr();
}

// Reads an operand that doesn't begin with a name; operand() has sorted those out already. If
// nothing matches, the error is recorded and nothing is consumed.
void TSQLiteBaseParser::operand_inner(TExpr* e) {
  switch (FCurrentInputSymbol) {
  case symIntegerLiteral:
    AddLookAhead(e, stIntegerLiteral);
    break;
  case symFloatingPointLiteral:
    AddLookAhead(e, stFloatingPointLiteral);
    break;
  case symBindParam:
    AddLookAhead(e, stBindParam);
    break;
  case symStringLiteral:
  case symBlobLiteral:
  case symNULL:
  case symCURRENT_TIME:
  case symCURRENT_DATE:
  case symCURRENT_TIMESTAMP:
    AddNested(e, literal_value());
    break;
  case symOpenParen:
    // A parenthesised expression, a subquery, or a row value of any number of elements.
    AddLookAhead(e, stOpenParen);
    // One element makes a parenthesised expression or a subquery and several make a row value; the
    // list looks the same for all, apart from the commas.
    CommaItems(e, [&] { AddNested(e, SelectOrExpr()); });
    ExpectAdd(e, symCloseParen, stCloseParen);
    break;
  case symTRUE:
  case symFALSE:
    AddLookAhead(e, stKeyword);
    break;
  case symEXISTS:
    AddLookAhead(e, stKeyword);
    ExpectAdd(e, symOpenParen, stOpenParen);
    AddNested(e, select_or_with());
    ExpectAdd(e, symCloseParen, stCloseParen);
    break;
  case symRAISE:
    AddNested(e, raise_function());
    break;
  case symCAST:
    CastExpr(e);
    break;
  case symCASE:
    CaseExpr(e);
    break;
  default:
    SynError(errInvalidOperandInner);
    break;
  }
}

void TSQLiteBaseParser::InList(TExpr* e) {
  // The right side of IN is either a name, read as "t", "s.t" or "f(1)", or a parenthesis with a
  // query or a list of values. The name must be tested first, since only then may the parenthesis
  // be missing.
  if (IsName()) {
    // A table, or a table-valued function with its arguments.
    e->Add(stIdentifier, ident_name());
    if (FCurrentInputSymbol == symPoint) {
      AddLookAhead(e, stDot);
      e->Add(stIdentifier, ident_name());
    }
    if (FCurrentInputSymbol == symOpenParen) {
      AddLookAhead(e, stOpenParen);
      if (FCurrentInputSymbol != symCloseParen)
        CommaItems(e, [&] { AddNested(e, expr()); });
      ExpectAdd(e, symCloseParen, stCloseParen);
    }
    return;
  }
  ExpectAdd(e, symOpenParen, stOpenParen);
  if (IsSelectStart()) {
    AddNested(e, select_or_with());
  } else if (FCurrentInputSymbol != symCloseParen) {
    // An empty list is allowed: x IN () is false.
    CommaItems(e, [&] { AddNested(e, expr()); });
  }
  ExpectAdd(e, symCloseParen, stCloseParen);
}

void TSQLiteBaseParser::CastExpr(TExpr* e) {
  AddLookAhead(e, stKeyword);
  ExpectAdd(e, symOpenParen, stOpenParen);
  AddNested(e, expr());
  ExpectAdd(e, symAS, stKeyword);
  // A type of one or more words (UNSIGNED BIG INT).
  e->Add(stIdentifier, ident_name());
  // Every further word that can be a name counts as part of the type; the parenthesis of the size
  // or the one that closes the CAST ends the loop.
  while (IsName())
    e->Add(stIdentifier, ident_name());
  if (FCurrentInputSymbol == symOpenParen) {
    AddLookAhead(e, stOpenParen);
    for (;;) {
      // Ends the loop when the closing parenthesis is missing. Get() keeps returning the end
      // symbol, so the loop would never stop otherwise.
      if (FCurrentInputSymbol == symEOF)
        break;
      const int s = FCurrentInputSymbol;
      // The size is kept as single tokens: "(10,2)" adds a number, a comma, a number and the
      // closing parenthesis. The parenthesis expected after the loop is the one that closes the
      // CAST.
      AddLookAhead(e, s == symComma ? stComma : s == symCloseParen ? stCloseParen : stNumber);
      if (s == symCloseParen)
        break;
    }
  }
  ExpectAdd(e, symCloseParen, stCloseParen);
}

void TSQLiteBaseParser::CaseExpr(TExpr* e) {
  AddLookAhead(e, stKeyword);
  // Anything but WHEN directly behind CASE is the value that the branches are compared with. At
  // least one WHEN with its THEN is required; further ones and ELSE are optional.
  if (IsNotWhen())
    AddNested(e, expr());
  ExpectAdd(e, symWHEN, stKeyword);
  AddNested(e, expr());
  ExpectAdd(e, symTHEN, stKeyword);
  AddNested(e, expr());
  while (FCurrentInputSymbol == symWHEN) {
    AddLookAhead(e, stKeyword);
    AddNested(e, expr());
    ExpectAdd(e, symTHEN, stKeyword);
    AddNested(e, expr());
  }
  if (FCurrentInputSymbol == symELSE) {
    AddLookAhead(e, stKeyword);
    AddNested(e, expr());
  }
  ExpectAdd(e, symEND, stKeyword);
}

// Returns the literal as a single item with its kind and text. For any other symbol it returns
// null and consumes nothing, so callers have to check the result.
std::unique_ptr<TSQLItem> TSQLiteBaseParser::literal_value() {
  TSQLToken token;
  switch (FCurrentInputSymbol) {
  case symStringLiteral:
    token = stStringLiteral;
    break;
  case symBlobLiteral:
    token = stBlobLiteral;
    break;
  case symNULL:
  case symCURRENT_TIME:
  case symCURRENT_DATE:
  case symCURRENT_TIMESTAMP:
    token = stKeyword;
    break;
  default:
    SynError(errInvalidLiteralValue);
    return nullptr;
  }
  Get();
  return std::make_unique<TSQLItem>(token, LexString());
}

// Sign and number come back as one string without the blanks between them: "- 5" gives "-5".
QString TSQLiteBaseParser::signed_number() {
  QString sign;
  if (FCurrentInputSymbol == symPlus || FCurrentInputSymbol == symMinus) {
    Get();
    sign = LexString();
  }
  if (FCurrentInputSymbol == symIntegerLiteral || FCurrentInputSymbol == symFloatingPointLiteral)
    Get();
  else
    SynError(errInvalidSignedNumber);
  return sign + LexString();
}

// RAISE(IGNORE) takes no message; the other three kinds need a comma and one.
std::unique_ptr<TRaise> TSQLiteBaseParser::raise_function() {
  auto result = std::make_unique<TRaise>();
  Expect(symRAISE);
  Expect(symOpenParen);
  switch (FCurrentInputSymbol) {
  case symIGNORE:
    Get();
    result->SetRaiseKind(LexString());
    break;
  case symROLLBACK:
  case symABORT:
  case symFAIL:
    Get();
    result->SetRaiseKind(LexString());
    Expect(symComma);
    // A message in double quotes scans as a name and not as a string literal, so both forms are
    // accepted.
    if (IsName()) {
      Get();
      result->SetErrorMessage(LexString());
    } else {
      Expect(symStringLiteral);
      result->SetErrorMessage(LexString());
    }
    break;
  default:
    SynError(errInvalidRaiseFunction);
    break;
  }
  Expect(symCloseParen);
  return result;
}

// The tokens are added to the definition itself in the order of the text. The raw pointer is only
// a shorthand for the list functions; ownership stays with result.
std::unique_ptr<TWindowDefn> TSQLiteBaseParser::window_defn() {
  auto result = std::make_unique<TWindowDefn>();
  TWindowDefn* w = result.get();
  ExpectAdd(w, symOpenParen, stOpenParen);
  if (IsWindowBaseName())
    w->Add(stIdentifier, ident_name());
  if (FCurrentInputSymbol == symPARTITION) {
    AddLookAhead(w, stKeyword);
    ExpectAdd(w, symBY, stKeyword);
    CommaItems(w, [&] { AddNested(w, expr()); });
  }
  if (FCurrentInputSymbol == symORDER) {
    AddLookAhead(w, stKeyword);
    ExpectAdd(w, symBY, stKeyword);
    CommaItems(w, [&] { AddNested(w, ordering_term()); });
  }
  if (FCurrentInputSymbol == symRANGE || FCurrentInputSymbol == symROWS || FCurrentInputSymbol == symGROUPS) {
    AddLookAhead(w, stKeyword);
    // With BETWEEN the frame has a start and an end, otherwise only a start. Each call names the
    // direction that UNBOUNDED must not have at that place: FOLLOWING for the start, PRECEDING for
    // the end.
    if (IsBetween()) {
      ExpectAdd(w, symBETWEEN, stKeyword);
      frame_limit(w, symFOLLOWING);
      ExpectAdd(w, symAND, stKeyword);
      frame_limit(w, symPRECEDING);
    } else {
      frame_limit(w, symFOLLOWING);
    }
    if (FCurrentInputSymbol == symEXCLUDE) {
      AddLookAhead(w, stKeyword);
      switch (FCurrentInputSymbol) {
      case symNO:
        AddLookAhead(w, stKeyword);
        ExpectAdd(w, symOTHERS, stKeyword);
        break;
      case symCURRENT:
        AddLookAhead(w, stKeyword);
        ExpectAdd(w, symROW, stKeyword);
        break;
      case symGROUP:
      case symTIES:
        AddLookAhead(w, stKeyword);
        break;
      default:
        SynError(errInvalidWindowDefn);
        break;
      }
    }
  }
  ExpectAdd(w, symCloseParen, stCloseParen);
  return result;
}

// refusedUnboundedEnd is the direction that is not allowed behind UNBOUNDED at this place. On a
// match only UNBOUNDED is consumed and the error recorded; the direction word stays as look-ahead.
void TSQLiteBaseParser::frame_limit(TSQLList* w, int refusedUnboundedEnd) {
  if (IsFrameBoundWord()) {
    // A frame cannot start at UNBOUNDED FOLLOWING nor end at UNBOUNDED PRECEDING.
    if (FCurrentInputSymbol == symUNBOUNDED && PeekSymbol(1) == refusedUnboundedEnd) {
      AddLookAhead(w, stKeyword);
      SynError(errInvalidFrameLimitNoExpr);
      return;
    }
    frame_limit_no_expr(w);
  } else {
    frame_limit_expr(w);
  }
}

void TSQLiteBaseParser::frame_limit_expr(TSQLList* w) {
  // The expression ends at PRECEDING or FOLLOWING, since neither continues an operand. So in
  // "BETWEEN 1 PRECEDING AND 2 FOLLOWING" the AND is never reached by the expression and is left
  // to the frame.
  AddNested(w, expr());
  if (FCurrentInputSymbol == symPRECEDING || FCurrentInputSymbol == symFOLLOWING)
    AddLookAhead(w, stKeyword);
  else
    SynError(errInvalidFrameLimitExpr);
}

void TSQLiteBaseParser::frame_limit_no_expr(TSQLList* w) {
  if (FCurrentInputSymbol == symUNBOUNDED) {
    AddLookAhead(w, stKeyword);
    if (FCurrentInputSymbol == symPRECEDING || FCurrentInputSymbol == symFOLLOWING)
      AddLookAhead(w, stKeyword);
    else
      SynError(errInvalidFrameLimitNoExpr);
  } else if (FCurrentInputSymbol == symCURRENT) {
    AddLookAhead(w, stKeyword);
    ExpectAdd(w, symROW, stKeyword);
  } else {
    SynError(errInvalidFrameLimitNoExprStart);
  }
}

// ---- Shared pieces of the statement productions --------------------------------------------------

void TSQLiteBaseParser::QualifiedName(QString& schema, QString& name) {
  // The first name counts as the object until a point shows that it was the schema: "main.t" gives
  // the schema main and the name t. Without a point the schema parameter is left as the caller
  // passed it.
  name = ident_name();
  if (FCurrentInputSymbol == symPoint) {
    Get();
    schema = name;
    name = ident_name();
  }
}

// Only records the error; the caller reads the clause all the same, so the rest of the trigger is
// still parsed.
void TSQLiteBaseParser::RefuseInTrigger() {
  if (FInTriggerBody)
    SynError(errNotInTrigger);
}

void TSQLiteBaseParser::TargetName(QString& schema, QString& name) {
  name = ident_name();
  if (FCurrentInputSymbol == symPoint) {
    // Inside a trigger body the table to be changed may not carry a schema. The check comes before
    // Get(), while the point is still the look-ahead, so the error belongs to that place.
    RefuseInTrigger();
    Get();
    schema = name;
    name = ident_name();
  }
}

// After a true result the word has just been consumed, and LexString() gives its text as written;
// OrResolution makes use of this.
bool TSQLiteBaseParser::Optional(int sym) {
  if (FCurrentInputSymbol != sym)
    return false;
  Get();
  return true;
}

// Once IF has been read the rest is required. The result is true even if NOT or EXISTS is missing;
// Expect has then recorded the error.
bool TSQLiteBaseParser::IfNotExists() {
  if (FCurrentInputSymbol != symIF)
    return false;
  Get();
  Expect(symNOT);
  Expect(symEXISTS);
  return true;
}

bool TSQLiteBaseParser::IfExists() {
  if (FCurrentInputSymbol != symIF)
    return false;
  Get();
  Expect(symEXISTS);
  return true;
}

// Consumes at most one of the words and returns its text as written. An empty result means that
// none was there, and callers test for that.
QString TSQLiteBaseParser::OptionalWord(std::initializer_list<int> words) {
  for (int w : words)
    if (FCurrentInputSymbol == w) {
      Get();
      return LexString();
    }
  return QString();
}

bool TSQLiteBaseParser::TransactionWord() {
  // "ROLLBACK TRANSACTION TO s" has to leave TO for rollback_stmt, so it doesn't count as the
  // ignored name.
  if (!Optional(symTRANSACTION))
    return false;
  // The engine reads a name after TRANSACTION and ignores it.
  if (IsNameExcept({symTO}))
    ident_name();
  return true;
}

QString TSQLiteBaseParser::OrResolution(int errorCode) {
  if (!Optional(symOR))
    return QString();
  // The result begins with a blank, so the caller can append it to its own word: INSERT and " OR
  // REPLACE" make the whole kind. Without OR it is empty and the kind stays as it is.
  QString result = QLatin1Char(' ') + LexString();
  const QString resolution = ConflictResolution(errorCode);
  if (!resolution.isEmpty())
    result += QLatin1Char(' ') + resolution;
  return result;
}

// Shared by the OR of INSERT and UPDATE and by ON CONFLICT; the caller passes the code of its own
// error for a missing or unknown word.
QString TSQLiteBaseParser::ConflictResolution(int errorCode) {
  const QString word = OptionalWord({symROLLBACK, symABORT, symFAIL, symIGNORE, symREPLACE});
  if (word.isEmpty())
    SynError(errorCode);
  return word;
}

void TSQLiteBaseParser::NameList(QStringList& names) {
  Expect(symOpenParen);
  CommaList([&] { names << ident_name(); });
  Expect(symCloseParen);
}

// The closing clauses that UPDATE and DELETE have in common, in the fixed order WHERE, RETURNING,
// ORDER BY, LIMIT.
void TSQLiteBaseParser::RowChangeTail(TRowChangeStmt& stmt) {
  if (Optional(symWHERE))
    stmt.SetWhereExpression(expr());
  if (FCurrentInputSymbol == symRETURNING)
    stmt.SetReturningClause(returning_clause());
  // Asked once for both clauses, so a statement that has ORDER BY and LIMIT inside a trigger
  // records this error only once.
  if (FCurrentInputSymbol == symORDER || FCurrentInputSymbol == symLIMIT)
    RefuseInTrigger();
  if (FCurrentInputSymbol == symORDER) {
    Get();
    Expect(symBY);
    CommaList([&] { stmt.OrderingTerms().Add(ordering_term()); });
  }
  if (FCurrentInputSymbol == symLIMIT) {
    Get();
    stmt.SetLimit(LexString());
    stmt.SetLimitExpr(expr());
    // As in select_stmt the second expression is stored as the offset, and the stored text tells
    // whether OFFSET or a comma stood there.
    if (FCurrentInputSymbol == symOFFSET || FCurrentInputSymbol == symComma) {
      Get();
      stmt.SetOffset(LexString());
      stmt.SetOffsetExpr(expr());
    }
  }
}

// ---- INSERT, UPDATE, DELETE ----------------------------------------------------------------------

std::unique_ptr<TInsertStmt> TSQLiteBaseParser::insert_stmt() {
  auto result = std::make_unique<TInsertStmt>();
  if (FCurrentInputSymbol == symREPLACE) {
    Get();
    result->SetInsertKind(LexString());
  } else if (FCurrentInputSymbol == symINSERT) {
    Get();
    const QString kind = LexString();
    // REPLACE stands for itself, whereas INSERT may carry an OR with a resolution; both end up in
    // the same kind, for example "INSERT OR IGNORE".
    result->SetInsertKind(kind + OrResolution(errInvalidInsertStmtOr));
  } else {
    SynError(errInvalidInsertStmt);
  }
  Expect(symINTO);
  QualifiedNameInto(*result, &TInsertStmt::SetTableName, true);
  if (IsAs()) {
    Get();
    result->SetAlias(ident_name());
  }
  if (IsDefault()) {
    RefuseInTrigger();
    Expect(symDEFAULT);
    Expect(symVALUES);
    result->SetDefaultValues(true);
  } else {
    // A parenthesis here can only open the list of columns, as a query begins with SELECT, VALUES
    // or WITH.
    if (IsOpenParen())
      NameList(result->Columns());
    result->SetSelectStmt(select_or_with());
  }
  // There may be several ON CONFLICT clauses; they are kept in the order of the text.
  while (FCurrentInputSymbol == symON)
    result->UpsertClauses().Add(upsert_clause());
  if (FCurrentInputSymbol == symRETURNING)
    result->SetReturningClause(returning_clause());
  return result;
}

// The clause can have two conditions. A WHERE behind the column list belongs to the conflict
// target, one behind the SET list to the update, so each is read at its own place. Without a
// column list there is no target and no first condition.
std::unique_ptr<TUpsertClause> TSQLiteBaseParser::upsert_clause() {
  auto result = std::make_unique<TUpsertClause>();
  Expect(symON);
  Expect(symCONFLICT);
  if (FCurrentInputSymbol == symOpenParen) {
    Get();
    auto columns = std::make_unique<TIndexColumnList>();
    CommaList([&] { columns->Add(indexed_column()); });
    Expect(symCloseParen);
    result->SetIndexedColumns(std::move(columns));
    if (Optional(symWHERE))
      result->SetConflictWhereExpr(expr());
  }
  Expect(symDO);
  if (FCurrentInputSymbol == symNOTHING) {
    Get();
    result->SetNothing(true);
  } else if (FCurrentInputSymbol == symUPDATE) {
    Get();
    result->SetNothing(false);
    Expect(symSET);
    auto items = std::make_unique<TUpdateItemList>();
    CommaList([&] { items->Add(update_item()); });
    result->SetUpdateList(std::move(items));
    if (Optional(symWHERE))
      result->SetUpdateWhereExpr(expr());
  } else {
    SynError(errInvalidUpsertClause);
  }
  return result;
}

std::unique_ptr<TUpdateItem> TSQLiteBaseParser::update_item() {
  auto result = std::make_unique<TUpdateItem>();
  // In "(a, b) = (1, 2)" the left side is a list of names and the right side a single expression,
  // since operand_inner reads the parenthesis as a row value. SetUseColumnList keeps the
  // difference between "(a) = 1" and "a = 1".
  if (IsOpenParen()) {
    result->SetUseColumnList(true);
    NameList(result->Columns());
  } else {
    result->Columns() << ident_name();
  }
  Expect(symEqual);
  result->Values().Add(expr());
  return result;
}

std::unique_ptr<TUpdateStmt> TSQLiteBaseParser::update_stmt() {
  auto result = std::make_unique<TUpdateStmt>();
  Expect(symUPDATE);
  // The text has to be taken directly after Expect, before OrResolution consumes further symbols.
  const QString kind = LexString();
  result->SetUpdateKind(kind + OrResolution(errInvalidUpdateStmt));
  result->SetQualifiedTableName(qualified_table_name());
  Expect(symSET);
  CommaList([&] { result->UpdateList().Add(update_item()); });
  if (Optional(symFROM))
    result->SetJoinSource(join_source());
  RowChangeTail(*result);
  return result;
}

std::unique_ptr<TDeleteStmt> TSQLiteBaseParser::delete_stmt() {
  auto result = std::make_unique<TDeleteStmt>();
  Expect(symDELETE);
  Expect(symFROM);
  result->SetQualifiedTableName(qualified_table_name());
  RowChangeTail(*result);
  return result;
}

std::unique_ptr<TQualifiedTableName> TSQLiteBaseParser::qualified_table_name() {
  auto result = std::make_unique<TQualifiedTableName>();
  QualifiedNameInto(*result, &TQualifiedTableName::SetTableName, true);
  // Here an alias needs AS: "UPDATE t x SET" is refused, as the engine refuses it.
  if (IsAs()) {
    Get();
    result->SetAlias(ident_name());
  }
  // The index hints are refused in a trigger body but still read, so that the statement behind
  // them is parsed normally.
  if (FCurrentInputSymbol == symINDEXED) {
    RefuseInTrigger();
    Get();
    Expect(symBY);
    result->SetIndexedBy(ident_name());
  } else if (FCurrentInputSymbol == symNOT) {
    RefuseInTrigger();
    Get();
    Expect(symINDEXED);
    result->SetNotIndexed(true);
  }
  return result;
}

std::unique_ptr<TReturningClause> TSQLiteBaseParser::returning_clause() {
  auto result = std::make_unique<TReturningClause>();
  // Called before the word is consumed, so that the error belongs to RETURNING itself.
  RefuseInTrigger();
  Expect(symRETURNING);
  CommaList([&] { result->ReturningTerms().Add(returning_term()); });
  return result;
}

std::unique_ptr<TReturningTerm> TSQLiteBaseParser::returning_term() {
  auto result = std::make_unique<TReturningTerm>();
  if (IsStar()) {
    Expect(symStar);
    result->SetAll(true);
    return result;
  }
  if (IsTableStar()) {
    // The engine reads "t.*" here and refuses it only when it resolves the clause.
    auto e = std::make_unique<TExpr>();
    e->Add(stIdentifier, ident_name());
    AddLookAhead(e.get(), stDot);
    AddLookAhead(e.get(), stAll);
    result->SetExpr(std::move(e));
    return result;
  }
  result->SetExpr(expr());
  if (IsAs()) {
    Get();
    result->SetUseAs(true);
    result->SetColumnAlias(ident_name());
  } else if (IsNameExcept({symORDER, symLIMIT})) {
    // ORDER BY and LIMIT of UPDATE and DELETE may follow the clause.
    result->SetColumnAlias(ident_name());
  }
  return result;
}

// ---- CREATE TABLE --------------------------------------------------------------------------------

std::unique_ptr<TCreateTableStmt> TSQLiteBaseParser::create_table_stmt() {
  auto result = std::make_unique<TCreateTableStmt>();
  Expect(symTABLE);
  result->SetIfNotExists(IfNotExists());
  QualifiedNameInto(*result, &TCreateTableStmt::SetTableName);
  if (FCurrentInputSymbol == symOpenParen) {
    Get();
    // The first entry is always read as a column. Only after a comma may a table constraint begin,
    // so a table can't consist of constraints alone.
    result->ColumnDefs().Add(column_def());
    while (FCurrentInputSymbol == symComma) {
      Get();
      if (IsTableConstraintStart()) {
        // Table constraints need no comma between them.
        do
          table_constraint(*result);
        while (IsTableConstraintStart());
      } else {
        result->ColumnDefs().Add(column_def());
      }
    }
    Expect(symCloseParen);
    // Reads one option. The options may come in any order, separated by commas; after a comma
    // another one must follow, or the error is recorded. They are only looked for behind a list of
    // columns, not after AS.
    auto tableOption = [&] {
      if (FCurrentInputSymbol == symSTRICT) {
        Get();
        result->SetStrict(true);
      } else if (FCurrentInputSymbol == symWITHOUT) {
        Get();
        Expect(symROWID);
        result->SetWithoutRowid(true);
      } else {
        SynError(errInvalidCreateTableOption);
      }
    };
    if (FCurrentInputSymbol == symSTRICT || FCurrentInputSymbol == symWITHOUT) {
      tableOption();
      while (FCurrentInputSymbol == symComma) {
        Get();
        tableOption();
      }
    }
  } else if (FCurrentInputSymbol == symAS) {
    Get();
    result->SetAsSelectStmt(select_or_with());
  } else {
    SynError(errInvalidCreateTableStmt);
  }
  return result;
}

std::unique_ptr<TColumnDef> TSQLiteBaseParser::column_def() {
  auto result = std::make_unique<TColumnDef>();
  result->SetColumnName(ident_name());
  // The type is optional in SQLite. A word that begins a constraint isn't taken as a type, so "a
  // UNIQUE" has a constraint and no type.
  if (IsTypeNameWord())
    type_name(result->TypeName());
  // The deferral clause is asked for separately, as DEFERRABLE is not in set 5.
  while (In(5, FCurrentInputSymbol) || IsDeferrableStart())
    column_constraint(*result);
  return result;
}

void TSQLiteBaseParser::type_name(TTypeName& typeName) {
  typeName.Names() << ident_name();
  while (IsTypeNameWord())
    typeName.Names() << ident_name();
  if (FCurrentInputSymbol == symOpenParen) {
    Get();
    // A single number may mean a size or a precision, and the parser can't tell which, so it is
    // stored as both. "DECIMAL(10,2)" gives size 10, precision 10 and scale 2.
    const QString size = signed_number();
    typeName.SetSize(size);
    typeName.SetPrecision(size);
    if (Optional(symComma))
      typeName.SetScale(signed_number());
    Expect(symCloseParen);
  }
}

// Reads one constraint and writes it straight into the column. An optional name comes first and is
// stored with the constraint that follows. column_def calls this again as long as another one
// begins.
void TSQLiteBaseParser::column_constraint(TColumnDef& column) {
  QString name;
  if (Optional(symCONSTRAINT))
    name = ident_name();
  // A name alone is a constraint of its own to the engine, one that constrains nothing.
  if (!name.isEmpty() && !In(5, FCurrentInputSymbol) && !IsDeferrableStart())
    return;
  // A second CONSTRAINT means that the name before it stood alone. It isn't consumed here; the
  // loop in column_def begins a new constraint with it.
  if (FCurrentInputSymbol == symCONSTRAINT)
    return;
  // The engine also takes a deferral clause here: it belongs to the last REFERENCES clause.
  if (IsDeferrableStart()) {
    // Without a REFERENCES clause before it the deferral has nothing to belong to; it is then read
    // into a throwaway object so that the text is consumed all the same.
    TForeignKeyClause scratch;
    TForeignKeyClause& clause =
        column.ForeignKeys().IsEmpty() ? scratch : *column.ForeignKeys().Last()->ForeignKeyClause();
    deferrable_clause(clause);
    return;
  }
  switch (FCurrentInputSymbol) {
  case symPRIMARY:
    Get();
    Expect(symKEY);
    column.SetPrimaryKey(true);
    column.SetPrimaryKeyConstraintName(name);
    if (FCurrentInputSymbol == symASC || FCurrentInputSymbol == symDESC) {
      Get();
      column.SetPrimaryKeyOrderDir(LexString());
    }
    if (FCurrentInputSymbol == symON)
      column.SetPrimaryKeyConflictClause(conflict_clause());
    column.SetPrimaryKeyAutoincrement(Optional(symAUTOINCREMENT));
    break;
  case symNOT:
  case symNULL:
    if (FCurrentInputSymbol == symNOT) {
      Get();
      column.SetNotNull(true);
      column.SetNotNullConstraintName(name);
    }
    Expect(symNULL);
    // A bare NULL marks the column as nullable only if no NOT NULL came before it: for "a NOT NULL
    // NULL" NotNull is already set and Null stays false.
    column.SetNull(!column.NotNull());
    if (FCurrentInputSymbol == symON)
      column.SetNotNullConflictClause(conflict_clause());
    break;
  case symUNIQUE:
    Get();
    column.SetUnique(true);
    column.SetUniqueConstraintName(name);
    if (FCurrentInputSymbol == symON)
      column.SetUniqueConflictClause(conflict_clause());
    break;
  case symCHECK: {
    Get();
    auto check = std::make_unique<TCheckConstraint>(name);
    Expect(symOpenParen);
    check->SetExpr(expr());
    column.CheckConstraints().Add(std::move(check));
    Expect(symCloseParen);
    break;
  }
  case symDEFAULT:
    Get();
    column.SetDefaultConstraintName(name);
    switch (FCurrentInputSymbol) {
    case symIdent:
      Get();
      column.SetDefaultValue(LexString());
      break;
    case symIntegerLiteral:
    case symFloatingPointLiteral:
      column.SetDefaultValue(signed_number());
      break;
    case symPlus:
    case symMinus: {
      // The engine takes a sign before any literal ("DEFAULT -'x'").
      const int next = PeekSymbol(1);
      // Only a number can go through signed_number. Other literals are read after the sign by
      // literal_value, and the two texts are joined; if no literal follows, only the sign remains.
      if (next == symIntegerLiteral || next == symFloatingPointLiteral) {
        column.SetDefaultValue(signed_number());
      } else {
        Get();
        const QString sign = LexString();
        std::unique_ptr<TSQLItem> literal = literal_value();
        column.SetDefaultValue(sign + (literal ? literal->Value() : QString()));
      }
      break;
    }
    case symStringLiteral:
    case symBlobLiteral:
    case symNULL:
    case symCURRENT_TIME:
    case symCURRENT_DATE:
    case symCURRENT_TIMESTAMP: {
      std::unique_ptr<TSQLItem> literal = literal_value();
      column.SetDefaultValue(literal ? literal->Value() : QString());
      break;
    }
    case symOpenParen: {
      Get();
      std::unique_ptr<TExpr> value = expr();
      // The value is stored as text, put together again from the tokens of the expression, with
      // its parentheses, so that it can be told from a plain literal.
      column.SetDefaultValue(QStringLiteral("(") + value->Text() + QStringLiteral(")"));
      Expect(symCloseParen);
      break;
    }
    case symTRUE:
    case symFALSE:
      // The comparison must come before Get(), which replaces the look-ahead it tests.
      column.SetDefaultValue(FCurrentInputSymbol == symTRUE);
      Get();
      break;
    default:
      SynError(errInvalidColumnConstraintDefault);
      break;
    }
    break;
  case symCOLLATE:
    Get();
    column.SetCollateConstraintName(name);
    column.SetCollateValue(ident_name());
    break;
  case symGENERATED:
  case symAS: {
    // GENERATED ALWAYS is optional as a pair: "AS (a + b)" alone also makes a generated column,
    // but after GENERATED the ALWAYS is required.
    if (Optional(symGENERATED))
      Expect(symALWAYS);
    Expect(symAS);
    Expect(symOpenParen);
    column.SetGeneratedConstraintName(name);
    column.SetGeneratedExpr(expr()->Text());
    Expect(symCloseParen);
    if (FCurrentInputSymbol == symSTORED || FCurrentInputSymbol == symVIRTUAL) {
      Get();
      column.SetGeneratedStorage(LexString());
    }
    break;
  }
  case symREFERENCES: {
    auto constraint = std::make_unique<TForeignKeyColumnConstraint>(name);
    constraint->SetForeignKeyClause(foreign_key_clause());
    // The constraint is added at the end of the list; a deferral clause that comes later in the
    // same column looks for the last entry.
    column.ForeignKeys().Add(std::move(constraint));
    break;
  }
  default:
    SynError(errInvalidColumnConstraint);
    break;
  }
}

// Reads one table constraint with its optional name. The primary key is stored in the table
// itself, while unique, check and foreign key constraints are each appended to a list, as there
// may be several.
void TSQLiteBaseParser::table_constraint(TCreateTableStmt& table) {
  QString name;
  if (FCurrentInputSymbol == symCONSTRAINT) {
    Get();
    name = ident_name();
    // A name alone constrains nothing; the engine accepts it.
    if (FCurrentInputSymbol == symCONSTRAINT || FCurrentInputSymbol == symComma || FCurrentInputSymbol == symCloseParen)
      return;
  }
  switch (FCurrentInputSymbol) {
  case symPRIMARY:
    Get();
    Expect(symKEY);
    table.SetPrimaryKeyConstraintName(name);
    Expect(symOpenParen);
    CommaList([&] { table.PrimaryKeyColumns().Add(indexed_column()); });
    Expect(symCloseParen);
    if (FCurrentInputSymbol == symON)
      table.SetPrimaryKeyConflictClause(conflict_clause());
    break;
  case symUNIQUE: {
    Get();
    auto unique = std::make_unique<TUniqueTableConstraint>(name);
    Expect(symOpenParen);
    CommaList([&] { unique->Columns().Add(indexed_column()); });
    Expect(symCloseParen);
    if (FCurrentInputSymbol == symON)
      unique->SetConflictClause(conflict_clause());
    table.UniqueConstraints().Add(std::move(unique));
    break;
  }
  case symCHECK: {
    Get();
    auto check = std::make_unique<TCheckConstraint>(name);
    Expect(symOpenParen);
    check->SetExpr(expr());
    Expect(symCloseParen);
    // The engine reads and ignores a conflict clause here.
    if (FCurrentInputSymbol == symON)
      conflict_clause();
    table.CheckConstraints().Add(std::move(check));
    break;
  }
  case symFOREIGN: {
    Get();
    Expect(symKEY);
    auto foreignKey = std::make_unique<TForeignKeyTableConstraint>(name);
    NameList(foreignKey->Columns());
    foreignKey->SetForeignKeyClause(foreign_key_clause());
    table.ForeignKeys().Add(std::move(foreignKey));
    break;
  }
  default:
    SynError(errInvalidTableConstraint);
    break;
  }
}

std::unique_ptr<TIndexColumn> TSQLiteBaseParser::indexed_column() {
  std::unique_ptr<TExpr> expression;
  QString columnName;
  // Either the column name or the expression is filled, never both. An expression takes a COLLATE
  // into itself, because expr() accepts it as a tail; the separate collation below is therefore
  // meant for a plain column, as in "a COLLATE NOCASE DESC".
  if (IsPlainIndexedColumn())
    columnName = ident_name();
  else
    expression = expr();
  QString collation;
  if (Optional(symCOLLATE))
    collation = ident_name();
  const QString direction = OptionalWord({symASC, symDESC});
  return std::make_unique<TIndexColumn>(std::move(expression), columnName, collation, direction);
}

std::unique_ptr<TForeignKeyClause> TSQLiteBaseParser::foreign_key_clause() {
  auto result = std::make_unique<TForeignKeyClause>();
  Expect(symREFERENCES);
  result->SetParentTable(ident_name());
  if (FCurrentInputSymbol == symOpenParen) {
    Get();
    CommaList([&] { result->ParentColumns() << ident_name(); });
    Expect(symCloseParen);
  }
  TForeignKeyRule rule;
  // Rules for DELETE, for UPDATE and MATCH may follow in any order and number; each is passed to
  // the clause as soon as it is read.
  while (FCurrentInputSymbol == symON || FCurrentInputSymbol == symMATCH) {
    foreign_key_rule(rule);
    result->ProcessRule(rule);
  }
  // The deferral is optional and is set to empty first, so that it is defined even if no such
  // clause follows.
  result->SetDeferrable(QString());
  result->SetInitially(QString());
  if (IsDeferrableStart())
    deferrable_clause(*result);
  return result;
}

void TSQLiteBaseParser::foreign_key_rule(TForeignKeyRule& rule) {
  // The caller passes the same object for every rule, so the event and the action of the rule
  // before must be cleared.
  rule.When = fkwUnknown;
  rule.Action.clear();
  if (FCurrentInputSymbol == symON) {
    Get();
    if (FCurrentInputSymbol == symDELETE) {
      Get();
      rule.When = fkwOnDelete;
    } else if (FCurrentInputSymbol == symUPDATE) {
      Get();
      rule.When = fkwOnUpdate;
    } else {
      SynError(errInvalidForeignKeyRuleEvent);
    }
    switch (FCurrentInputSymbol) {
    case symSET:
      Get();
      if (FCurrentInputSymbol == symNULL) {
        Get();
        // The actions are stored in fixed upper-case wording and not as written, so "set null" and
        // "SET NULL" give the same value.
        rule.Action = QStringLiteral("SET NULL");
      } else if (FCurrentInputSymbol == symDEFAULT) {
        Get();
        rule.Action = QStringLiteral("SET DEFAULT");
      } else {
        SynError(errInvalidForeignKeyRuleSet);
      }
      break;
    case symCASCADE:
      Get();
      rule.Action = QStringLiteral("CASCADE");
      break;
    case symRESTRICT:
      Get();
      rule.Action = QStringLiteral("RESTRICT");
      break;
    case symNO:
      Get();
      Expect(symACTION);
      rule.Action = QStringLiteral("NO ACTION");
      break;
    default:
      SynError(errInvalidForeignKeyRuleAction);
      break;
    }
  } else if (FCurrentInputSymbol == symMATCH) {
    Get();
    rule.MatchIdentifier = ident_name();
  } else {
    SynError(errInvalidForeignKeyRule);
  }
}

void TSQLiteBaseParser::deferrable_clause(TForeignKeyClause& clause) {
  if (FCurrentInputSymbol == symNOT) {
    Get();
    Expect(symDEFERRABLE);
    clause.SetDeferrable(QStringLiteral("NOT DEFERRABLE"));
  } else if (FCurrentInputSymbol == symDEFERRABLE) {
    Get();
    clause.SetDeferrable(QStringLiteral("DEFERRABLE"));
  } else {
    SynError(errInvalidDeferrableClause);
  }
  // INITIALLY is optional and only looked for behind the deferral itself; its two words are stored
  // in upper case whatever the source has.
  if (FCurrentInputSymbol == symINITIALLY) {
    Get();
    if (FCurrentInputSymbol == symDEFERRED) {
      Get();
      clause.SetInitially(QStringLiteral("DEFERRED"));
    } else if (FCurrentInputSymbol == symIMMEDIATE) {
      Get();
      clause.SetInitially(QStringLiteral("IMMEDIATE"));
    } else {
      SynError(errInvalidDeferrableInitially);
    }
  }
}

QString TSQLiteBaseParser::conflict_clause() {
  Expect(symON);
  Expect(symCONFLICT);
  // Only the resolution word is returned, such as REPLACE; ON CONFLICT itself isn't part of the
  // result.
  return ConflictResolution(errInvalidConflictClause);
}

// ---- The other statements ------------------------------------------------------------------------

std::unique_ptr<TSQLStmt> TSQLiteBaseParser::create_stmt() {
  // The first switch sends off the forms that can't be temporary, so TEMP before INDEX or VIRTUAL
  // ends in the error of the second switch.
  Expect(symCREATE);
  switch (FCurrentInputSymbol) {
  case symUNIQUE:
  case symINDEX:
    return create_index_stmt();
  case symVIRTUAL:
    return create_virtual_table_stmt();
  case symTABLE:
  case symTEMP:
  case symTEMPORARY:
  case symTRIGGER:
  case symVIEW:
    break;
  default:
    SynError(errInvalidCreateStmt);
    return nullptr;
  }
  // The word is remembered because the object doesn't exist yet; markTemp sets it after the
  // production has run. 0 stands for neither word and leaves both flags false.
  const int tempWord = FCurrentInputSymbol == symTEMP || FCurrentInputSymbol == symTEMPORARY ? FCurrentInputSymbol : 0;
  if (tempWord != 0)
    Get();
  auto markTemp = [tempWord](auto& stmt) {
    stmt->SetTemp(tempWord == symTEMP);
    stmt->SetTemporary(tempWord == symTEMPORARY);
  };
  switch (FCurrentInputSymbol) {
  case symTABLE: {
    auto result = create_table_stmt();
    markTemp(result);
    return result;
  }
  case symTRIGGER: {
    auto result = create_trigger_stmt();
    markTemp(result);
    // A temporary trigger's schema can only be its table's, which the model writes before the table
    // only for TEMPORARY; both words mean the same to the engine.
    if (result->Temp() && !result->DatabaseName().isEmpty()) {
      result->SetTemp(false);
      result->SetTemporary(true);
    }
    return result;
  }
  case symVIEW: {
    auto result = create_view_stmt();
    markTemp(result);
    return result;
  }
  default:
    // Reached only after TEMP or TEMPORARY: without them the first switch has already made sure
    // that TABLE, TRIGGER or VIEW follows.
    SynError(errInvalidCreateTempStmt);
    return nullptr;
  }
}

std::unique_ptr<TCreateIndexStmt> TSQLiteBaseParser::create_index_stmt() {
  auto result = std::make_unique<TCreateIndexStmt>();
  result->SetUnique(Optional(symUNIQUE));
  Expect(symINDEX);
  result->SetIfNotExists(IfNotExists());
  QualifiedNameInto(*result, &TCreateIndexStmt::SetIndexName);
  Expect(symON);
  // The schema belongs to the index name, so the table is read as a single name without one.
  result->SetTableName(ident_name());
  Expect(symOpenParen);
  CommaList([&] { result->Columns().Add(indexed_column()); });
  Expect(symCloseParen);
  if (Optional(symWHERE))
    result->SetWhere(expr());
  return result;
}

std::unique_ptr<TCreateViewStmt> TSQLiteBaseParser::create_view_stmt() {
  auto result = std::make_unique<TCreateViewStmt>();
  Expect(symVIEW);
  result->SetIfNotExists(IfNotExists());
  QualifiedNameInto(*result, &TCreateViewStmt::SetViewName);
  if (FCurrentInputSymbol == symOpenParen) {
    QStringList columns;
    NameList(columns);
    result->SetColumns(columns);
  }
  Expect(symAS);
  result->SetSelectStmt(select_or_with());
  return result;
}

std::unique_ptr<TCreateTriggerStmt> TSQLiteBaseParser::create_trigger_stmt() {
  auto result = std::make_unique<TCreateTriggerStmt>();
  Expect(symTRIGGER);
  result->SetWhenClause(QString());
  result->SetIfNotExists(IfNotExists());
  QualifiedNameInto(*result, &TCreateTriggerStmt::SetTriggerName);

  if (FCurrentInputSymbol == symBEFORE || FCurrentInputSymbol == symAFTER) {
    Get();
    result->SetWhenClause(LexString());
  } else if (FCurrentInputSymbol == symINSTEAD) {
    Get();
    QString timing = LexString();
    Expect(symOF);
    result->SetWhenClause(timing + QLatin1Char(' ') + LexString());
  }

  // If none of the three events stands here, nothing is recorded at this point; the missing ON is
  // reported next.
  if (FCurrentInputSymbol == symDELETE || FCurrentInputSymbol == symINSERT) {
    Get();
    result->SetDatabaseEvent(LexString());
  } else if (FCurrentInputSymbol == symUPDATE) {
    Get();
    QString event = LexString();
    if (FCurrentInputSymbol == symOF) {
      Get();
      // The event text becomes "UPDATE OF", and the column names go into their own list.
      event += QLatin1Char(' ') + LexString();
      CommaList([&] { result->Columns() << ident_name(); });
    }
    result->SetDatabaseEvent(event);
  }

  Expect(symON);
  QString tableSchema, table;
  QualifiedName(tableSchema, table);
  result->SetTableName(table);
  // The engine keeps a schema before the table ("ON main.t"); the model holds one schema, written
  // before the trigger name, or before the table for a TEMPORARY trigger.
  if (!tableSchema.isEmpty() && result->DatabaseName().isEmpty())
    result->SetDatabaseName(tableSchema);
  if (FCurrentInputSymbol == symFOR) {
    Get();
    QString action = LexString();
    Expect(symEACH);
    action += QLatin1Char(' ') + LexString();
    const QString rowOrStatement = OptionalWord({symROW, symSTATEMENT});
    if (rowOrStatement.isEmpty())
      SynError(errInvalidCreateTriggerStmt);
    else
      action += QLatin1Char(' ') + rowOrStatement;
    result->SetTriggerAction(action);
  }
  if (Optional(symWHEN))
    result->SetWhenExpression(expr());

  Expect(symBEGIN);
  // From here RefuseInTrigger records what a trigger body doesn't allow, such as RETURNING or a
  // schema before the target table. The flag has to be cleared behind the loop, or the statements
  // after the trigger would be refused the same things.
  FInTriggerBody = true;
  while (In(4, FCurrentInputSymbol)) {
    std::unique_ptr<TSQLStmt> statement;
    switch (FCurrentInputSymbol) {
    case symUPDATE:
      statement = update_stmt();
      break;
    case symINSERT:
    case symREPLACE:
      statement = insert_stmt();
      break;
    case symDELETE:
      statement = delete_stmt();
      break;
    case symWITH:
      statement = with_stmt();
      break;
    default:
      statement = select_stmt();
      break;
    }
    result->Statements().Add(std::move(statement));
    // The semicolon ends each statement of the body, so the last one needs it too, in front of
    // END.
    Expect(symSemicolon);
  }
  FInTriggerBody = false;
  Expect(symEND);
  return result;
}

std::unique_ptr<TCreateVirtualTableStmt> TSQLiteBaseParser::create_virtual_table_stmt() {
  auto result = std::make_unique<TCreateVirtualTableStmt>();
  Expect(symVIRTUAL);
  Expect(symTABLE);
  result->SetIfNotExists(IfNotExists());
  QualifiedNameInto(*result, &TCreateVirtualTableStmt::SetTableName);
  Expect(symUSING);
  result->SetModuleName(ident_name());
  if (FCurrentInputSymbol == symOpenParen) {
    Get();
    result->Arguments() = module_arguments();
    Expect(symCloseParen);
  }
  return result;
}

QStringList TSQLiteBaseParser::module_arguments() {
  // Each argument is kept as its source text from its first to its last symbol: a module reads its
  // arguments as written ("filename=data.csv" must not become "filename = data.csv"), and a comma
  // inside parentheses belongs to the argument.
  QStringList result;
  int depth = 0;
  int start = -1;
  int end = -1;
  auto appendArgument = [&] {
    // start is negative when no symbol was read since the last comma, which makes an empty
    // argument: "(a,,b)" gives three and "()" gives one. Otherwise the text between the two
    // positions is cut from the source, including its blanks and comments.
    result << (start < 0 ? QString() : FScanner->SourceStream().mid(start, end - start));
    start = end = -1;
  };
  for (;;) {
    const int s = FCurrentInputSymbol;
    // The closing parenthesis is left for the caller. At the end of the text the last argument is
    // kept as well, and the caller reports the missing parenthesis.
    if ((s == symCloseParen && depth == 0) || s == symEOF) {
      appendArgument();
      return result;
    }
    if (s == symComma && depth == 0) {
      appendArgument();
      Get();
      continue;
    }
    // The error is recorded, but the symbol still goes into the argument, so the text stays whole.
    if (s == symNoSym)
      SynError(symNoSym);
    Get();
    // After Get() the scanner's current symbol is the one whose number is in s. Its position
    // extends the argument; the depth is changed only afterwards, so parentheses inside an
    // argument are part of its text.
    const TCocoRSymbolPosition& symbol = FScanner->CurrentSymbol();
    if (start < 0)
      start = symbol.Pos;
    end = symbol.Pos + symbol.Len;
    if (s == symOpenParen)
      ++depth;
    else if (s == symCloseParen)
      --depth;
  }
}

std::unique_ptr<TSQLStmt> TSQLiteBaseParser::drop_stmt() {
  Expect(symDROP);
  // The four DROP forms differ only in the type of the object and in the setter for its name,
  // which is passed as a member pointer. The first Get() consumes the word for the kind. The
  // schema is empty if none was written.
  auto read = [this](auto result, auto setName) {
    Get();
    result->SetIfExists(IfExists());
    QString schema, name;
    QualifiedName(schema, name);
    result->SetDatabaseName(schema);
    (result.get()->*setName)(name);
    return std::unique_ptr<TSQLStmt>(std::move(result));
  };
  switch (FCurrentInputSymbol) {
  case symINDEX:
    return read(std::make_unique<TDropIndexStmt>(), &TDropIndexStmt::SetIndexName);
  case symTABLE:
    return read(std::make_unique<TDropTableStmt>(), &TDropTableStmt::SetTableName);
  case symTRIGGER:
    return read(std::make_unique<TDropTriggerStmt>(), &TDropTriggerStmt::SetTriggerName);
  case symVIEW:
    return read(std::make_unique<TDropViewStmt>(), &TDropViewStmt::SetViewName);
  default:
    SynError(errInvalidDropStmt);
    return nullptr;
  }
}

std::unique_ptr<TAlterTableStmt> TSQLiteBaseParser::alter_table_stmt() {
  auto result = std::make_unique<TAlterTableStmt>();
  Expect(symALTER);
  Expect(symTABLE);
  QualifiedNameInto(*result, &TAlterTableStmt::SetTableName);
  // COLUMN may be left out in all three column forms; the flag keeps whether it was written.
  auto columnWord = [&] { result->SetUseColumn(Optional(symCOLUMN)); };
  switch (FCurrentInputSymbol) {
  case symRENAME:
    Get();
    result->SetIsRename(true);
    // TO is a reserved word and can't be a column, so directly behind RENAME it means a new table
    // name: "RENAME TO b" against "RENAME a TO b".
    if (FCurrentInputSymbol == symTO) {
      Get();
      result->SetNewTableName(ident_name());
    } else {
      columnWord();
      result->SetOldColumnName(ident_name());
      Expect(symTO);
      result->SetNewColumnName(ident_name());
    }
    break;
  case symADD:
    Get();
    result->SetIsAddColumn(true);
    columnWord();
    result->SetColumnDef(column_def());
    break;
  case symDROP:
    Get();
    result->SetIsDropColumn(true);
    columnWord();
    result->SetColumnName(ident_name());
    break;
  default:
    SynError(errInvalidAlterTableStmt);
    break;
  }
  return result;
}

std::unique_ptr<TAnalyzeStmt> TSQLiteBaseParser::analyze_stmt() {
  auto result = std::make_unique<TAnalyzeStmt>();
  Expect(symANALYZE);
  // The engine analyzes every database when no name follows.
  if (IsName()) {
    // A single name is stored as the database, whatever it really names; only with a point is a
    // table stored too. Code that uses the model has to allow for "ANALYZE t".
    result->SetDatabaseName(ident_name());
    if (Optional(symPoint))
      result->SetTableName(ident_name());
  }
  return result;
}

std::unique_ptr<TAttachStmt> TSQLiteBaseParser::attach_stmt() {
  auto result = std::make_unique<TAttachStmt>();
  Expect(symATTACH);
  result->SetFullForm(Optional(symDATABASE));
  Expect(symStringLiteral);
  result->SetFileName(LexString());
  Expect(symAS);
  result->SetDatabaseName(ident_name());
  if (FCurrentInputSymbol == symKEY) {
    Get();
    // The key may be a string or a blob literal; its text is stored as LexString() gives it.
    if (FCurrentInputSymbol == symStringLiteral || FCurrentInputSymbol == symBlobLiteral) {
      Get();
      result->SetEncryptionKey(LexString());
    } else {
      SynError(errInvalidAttachStmt);
    }
  }
  return result;
}

std::unique_ptr<TDetachStmt> TSQLiteBaseParser::detach_stmt() {
  auto result = std::make_unique<TDetachStmt>();
  Expect(symDETACH);
  result->SetFullForm(Optional(symDATABASE));
  result->SetDatabaseName(ident_name());
  return result;
}

std::unique_ptr<TBeginStmt> TSQLiteBaseParser::begin_stmt() {
  auto result = std::make_unique<TBeginStmt>();
  Expect(symBEGIN);
  result->SetTransactionKind(OptionalWord({symDEFERRED, symIMMEDIATE, symEXCLUSIVE}));
  // The optional word TRANSACTION is kept as the full form; a name behind it is read but not
  // stored.
  result->SetFullForm(TransactionWord());
  return result;
}

std::unique_ptr<TCommitStmt> TSQLiteBaseParser::commit_stmt() {
  auto result = std::make_unique<TCommitStmt>();
  if (FCurrentInputSymbol == symCOMMIT) {
    Get();
    // COMMIT and END do the same in SQLite; the command is kept apart so that the statement
    // remembers which word was used.
    result->SetSQLCommand(scCommit);
  } else if (FCurrentInputSymbol == symEND) {
    Get();
    result->SetSQLCommand(scEnd);
  } else {
    SynError(errInvalidCommitStmt);
  }
  result->SetFullForm(TransactionWord());
  return result;
}

std::unique_ptr<TRollbackStmt> TSQLiteBaseParser::rollback_stmt() {
  auto result = std::make_unique<TRollbackStmt>();
  Expect(symROLLBACK);
  result->SetFullForm(TransactionWord());
  // TO makes it a return to a savepoint. The word SAVEPOINT behind it is optional and is
  // remembered separately from the word TRANSACTION.
  if (FCurrentInputSymbol == symTO) {
    Get();
    result->SetFullSavepoint(Optional(symSAVEPOINT));
    result->SetSavepointName(ident_name());
  }
  return result;
}

std::unique_ptr<TSavepointStmt> TSQLiteBaseParser::savepoint_stmt() {
  auto result = std::make_unique<TSavepointStmt>();
  Expect(symSAVEPOINT);
  result->SetSavepointName(ident_name());
  return result;
}

std::unique_ptr<TReleaseStmt> TSQLiteBaseParser::release_stmt() {
  auto result = std::make_unique<TReleaseStmt>();
  Expect(symRELEASE);
  result->SetFullForm(Optional(symSAVEPOINT));
  result->SetSavepointName(ident_name());
  return result;
}

std::unique_ptr<TPragmaStmt> TSQLiteBaseParser::pragma_stmt() {
  auto result = std::make_unique<TPragmaStmt>();
  Expect(symPRAGMA);
  QualifiedNameInto(*result, &TPragmaStmt::SetPragmaName);
  // A signed number is one value, as the engine reads it ("PRAGMA cache_size = -2000").
  auto value = [this] {
    const int s = FCurrentInputSymbol;
    if (s == symPlus || s == symMinus) {
      const int next = PeekSymbol(1);
      if (next == symIntegerLiteral || next == symFloatingPointLiteral)
        return signed_number();
    }
    return pragma_value();
  };
  if (FCurrentInputSymbol == symEqual) {
    Get();
    result->SetValue(value());
  } else if (FCurrentInputSymbol == symOpenParen) {
    Get();
    result->SetUseParen(true);
    result->SetValue(value());
    Expect(symCloseParen);
  }
  return result;
}

std::unique_ptr<TReindexStmt> TSQLiteBaseParser::reindex_stmt() {
  auto result = std::make_unique<TReindexStmt>();
  Expect(symREINDEX);
  // Without a name the engine rebuilds every index.
  if (IsName()) {
    QualifiedNameInto(*result, &TReindexStmt::SetObjectName);
  }
  return result;
}

std::unique_ptr<TVacuumStmt> TSQLiteBaseParser::vacuum_stmt() {
  auto result = std::make_unique<TVacuumStmt>();
  Expect(symVACUUM);
  // INTO is kept out so that "VACUUM INTO 'f'" isn't read as a schema of that name; schema and
  // file are both optional and independent of each other.
  if (IsNameExcept({symINTO}))
    result->SetSchemaName(ident_name());
  if (FCurrentInputSymbol == symINTO) {
    Get();
    Expect(symStringLiteral);
    result->SetFileName(LexString());
  }
  return result;
}
