#include "SQLite3.KeyStatements.h"

#include "Data.QuoteTools.h"
#include "SQLite3.BaseParser.h"
#include "System.Unicode.Tools.h"

#include <QRegularExpression>
#include <QStringList>

#include <array>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

struct TSymbol {
  int Symbol = symEOF;
  int Pos = 0;
  int Len = 0;
};

// PRAGMA schema . name ( - value ): the pragma grammar needs no more symbols after PRAGMA.
constexpr int cPragmaSymbols = 7;

// Symbols of the masked parts shorter than this are hidden only where the engine quotes them: a
// shorter one may well be part of an ordinary word of the message.
constexpr qsizetype cMinHiddenWord = 4;

QString SymbolText(const QString& text, const TSymbol& symbol) { return text.mid(symbol.Pos, symbol.Len); }

// A word without the quote that opens it and the quote that closes it, each where it stands: a
// mistyped literal has only one of them.
QString WithoutQuotes(QString word) {
  if (!word.isEmpty() && QStringView(u"'\"[`").contains(word.front()))
    word.remove(0, 1);
  if (!word.isEmpty() && QStringView(u"'\"]`").contains(word.back()))
    word.chop(1);
  return word;
}

// The pragma as its grammar reads it from the symbols after PRAGMA.
void ReadPragma(const QString& text, const TSymbol* symbols, int count, TKeyStatement& statement) {
  int i = 0;
  if (count >= 3 && symbols[1].Symbol == symPoint) {
    statement.Schema = SymbolText(text, symbols[0]);
    i = 2;
  }
  if (i >= count)
    return;
  statement.Pragma = KeyPragmaKind(SymbolText(text, symbols[i]));
  ++i;
  if (statement.Pragma == kpNone || i >= count ||
      (symbols[i].Symbol != symEqual && symbols[i].Symbol != symOpenParen))
    return;
  ++i;
  if (i + 1 < count && (symbols[i].Symbol == symMinus || symbols[i].Symbol == symPlus) &&
      (symbols[i + 1].Symbol == symIntegerLiteral || symbols[i + 1].Symbol == symFloatingPointLiteral)) {
    statement.NegativeValue = symbols[i].Symbol == symMinus;
    ++i;
  }
  if (i < count) {
    statement.ValueStart = symbols[i].Pos;
    statement.ValueLength = symbols[i].Len;
  }
}

// Text with the key parts of Statements replaced by asterisks, blanks and line breaks kept.
QString MaskKeyParts(const QString& text, const std::vector<TKeyStatement>& statements) {
  QString result = text;
  for (const TKeyStatement& statement : statements)
    for (qsizetype i = statement.KeyStart; i < statement.End && i < result.size(); ++i)
      if (result.at(i) != u'\r' && result.at(i) != u'\n' && result.at(i) != u' ')
        result[i] = u'*';
  return result;
}

// Whether Line echoes source line Number of the listing: the number right-aligned, two blanks.
bool IsEchoLine(const QString& line, int& number, int& textStart) {
  qsizetype i = 0;
  while (i < line.size() && line.at(i) == u' ')
    ++i;
  const qsizetype digits = i;
  while (i < line.size() && line.at(i).isDigit())
    ++i;
  if (i == digits || !line.mid(i).startsWith(QStringLiteral("  ")))
    return false;
  number = line.mid(digits, i - digits).toInt();
  textStart = static_cast<int>(i + 2);
  return true;
}

// Whether the letters K, E, Y stand in a row in S, in either case. Every statement the log and the
// connection's events show passes here, twice over, so eight positions are tested at a time.
bool HoldsKeyLetters(const char16_t* s, qsizetype n) {
  qsizetype i = 0;
#if defined(__SSE2__)
  const __m128i bit = _mm_set1_epi16(0x20);
  const __m128i k = _mm_set1_epi16(u'k'), e = _mm_set1_epi16(u'e'), y = _mm_set1_epi16(u'y');
  for (; i + 10 <= n; i += 8) { // s[i + 9] still lies in the text
    const __m128i c1 = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), bit);
    const __m128i c2 = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 1)), bit);
    const __m128i c3 = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 2)), bit);
    const __m128i hit =
        _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi16(c1, k), _mm_cmpeq_epi16(c2, e)), _mm_cmpeq_epi16(c3, y));
    if (_mm_movemask_epi8(hit) != 0)
      return true;
  }
#endif
  for (; i + 2 < n; ++i)
    if ((s[i] | 0x20) == u'k' && (s[i + 1] | 0x20) == u'e' && (s[i + 2] | 0x20) == u'y')
      return true;
  return false;
}

} // namespace

TKeyPragmaKind KeyPragmaKind(const QString& name) {
  // The engine compares pragma names in ASCII letter case only.
  const QString bare = UnquoteIdentifier(name);
  if (SameTextAscii(bare, QStringLiteral("key")) || SameTextAscii(bare, QStringLiteral("rekey")))
    return kpKey;
  if (SameTextAscii(bare, QStringLiteral("hexkey")) || SameTextAscii(bare, QStringLiteral("hexrekey")))
    return kpHexKey;
  if (SameTextAscii(bare, QStringLiteral("textkey")) || SameTextAscii(bare, QStringLiteral("textrekey")))
    return kpTextKey;
  return kpNone;
}

std::vector<TKeyStatement> KeyStatements(const QString& text) {
  std::vector<TKeyStatement> result;
  // Every key statement holds the word, as KEY or in the pragma's name; most texts do not.
  if (!HoldsKeyLetters(reinterpret_cast<const char16_t*>(text.utf16()), text.size()))
    return result;
  TSQLiteBaseParserScanner scanner;
  scanner.SourceStream() = text;
  scanner.Reset();

  enum { sStart, sExplain, sExplainQuery, sExplainPlan, sAttach, sPragma, sKnown } state = sStart;
  TKeyStatement statement;
  statement.KeyStart = -1;
  std::array<TSymbol, cPragmaSymbols> pragma;
  int pragmaCount = 0;
  bool pragmaValueSeen = false;
  int previous = symEOF;
  for (;;) {
    const int symbol = scanner.Get();
    const TSQLSymbolPosition at = scanner.NextSymbol();
    // A literal left open runs to the end of the text and reads as its end.
    if (symbol == symEOF || symbol == symSemicolon) {
      if (statement.KeyStart >= 0) {
        statement.End = symbol == symEOF ? text.size() : at.Pos;
        if (!statement.Attach)
          ReadPragma(text, pragma.data(), pragmaCount, statement);
        result.push_back(statement);
      }
      if (symbol == symEOF)
        break;
      statement = TKeyStatement();
      statement.KeyStart = -1;
      state = sStart;
      pragmaCount = 0;
      pragmaValueSeen = false;
      previous = symEOF;
      continue;
    }
    const int before = std::exchange(previous, symbol);
    if (state == sStart)
      statement.Start = at.Pos;
    // EXPLAIN and EXPLAIN QUERY PLAN stand before the statement they explain.
    if (state == sStart && symbol == symEXPLAIN) {
      state = sExplain;
      continue;
    }
    if (state == sExplain && symbol == symQUERY) {
      state = sExplainQuery;
      continue;
    }
    if (state == sExplainQuery) {
      state = symbol == symPLAN ? sExplainPlan : sKnown;
      continue;
    }
    switch (state) {
    case sStart:
    case sExplain:
    case sExplainPlan:
      state = symbol == symATTACH ? sAttach : symbol == symPRAGMA ? sPragma : sKnown;
      statement.Attach = symbol == symATTACH;
      break;
    case sAttach:
      // KEY right after AS names the schema.
      if (scanner.GetName(at) == u"KEY" && before != symAS) {
        statement.KeyStart = at.Pos + at.Len;
        state = sKnown;
      }
      break;
    case sPragma:
      if (pragmaCount < cPragmaSymbols)
        pragma[pragmaCount++] = {symbol, at.Pos, at.Len};
      // The grammar's name decides what the pragma is; for masking, any key pragma's name before the
      // value will do, so that a malformed statement shows no key either.
      if (symbol == symEqual || symbol == symOpenParen)
        pragmaValueSeen = true;
      if (!pragmaValueSeen && statement.KeyStart < 0 && KeyPragmaKind(scanner.GetString(at)) != kpNone)
        statement.KeyStart = at.Pos + at.Len;
      break;
    case sExplainQuery:
    case sKnown:
      break;
    }
  }
  return result;
}

bool CarriesKey(const QString& text) { return !KeyStatements(text).empty(); }

QString KeyPragmaValue(const QString& text, const TKeyStatement& statement) {
  if (statement.ValueLength <= 0)
    return QString();
  QString value = UnquoteIdentifier(text.mid(statement.ValueStart, statement.ValueLength));
  if (statement.NegativeValue)
    value.prepend(u'-');
  return value;
}

QString MaskSQLKeys(const QString& sqlText) {
  // Every statement that reaches the log passes here.
  const std::vector<TKeyStatement> statements = KeyStatements(sqlText);
  return statements.empty() ? sqlText : MaskKeyParts(sqlText, statements);
}

QString MaskKeysInListing(const QString& listing, const QString& sqlText) {
  const QString masked = MaskSQLKeys(sqlText);
  if (masked == sqlText)
    return listing;
  const QStringList sourceLines = masked.split(QRegularExpression(QStringLiteral("\\r\\n|\\r|\\n")));
  QStringList lines = listing.split(u'\n');
  for (QString& line : lines) {
    int number = 0;
    int textStart = 0;
    if (IsEchoLine(line, number, textStart) && number >= 1 && number <= sourceLines.size())
      line = line.left(textStart) + sourceLines.at(number - 1);
  }
  return lines.join(u'\n');
}

QString MaskKeysInMessage(const QString& message, const QString& sqlText) {
  const std::vector<TKeyStatement> statements = KeyStatements(sqlText);
  if (statements.empty() || message.isEmpty())
    return message;
  std::vector<bool> hidden(static_cast<size_t>(message.size()), false);
  const auto hide = [&](qsizetype from, qsizetype length) {
    for (qsizetype i = from; i < from + length; ++i)
      hidden[static_cast<size_t>(i)] = true;
  };
  const auto hideEverywhere = [&](const QString& part) {
    if (part.size() < cMinHiddenWord)
      return;
    for (qsizetype at = message.indexOf(part); at >= 0; at = message.indexOf(part, at + 1))
      hide(at, part.size());
  };
  const auto inKeyPart = [&](const QString& part) {
    for (qsizetype at = sqlText.indexOf(part); at >= 0; at = sqlText.indexOf(part, at + 1))
      for (const TKeyStatement& statement : statements)
        if (at < statement.End && at + part.size() > statement.KeyStart)
          return true;
    return false;
  };

  // What the engine quotes in double quotes ("near "x": syntax error", "unrecognized token: "'x"):
  // any stretch between two of the message's double quotes that stands in a key part, however short.
  std::vector<qsizetype> quotes;
  for (qsizetype i = 0; i < message.size(); ++i)
    if (message.at(i) == u'"')
      quotes.push_back(i);
  for (size_t i = 0; i < quotes.size(); ++i)
    for (size_t j = i + 1; j < quotes.size(); ++j) {
      const qsizetype from = quotes[i] + 1;
      const QString quoted = message.mid(from, quotes[j] - from);
      if (!quoted.isEmpty() && inKeyPart(quoted))
        hide(from, quoted.size());
    }

  // What the engine names unquoted ("no such column: x"): each word of a key part (a stretch between
  // blanks), each symbol in it, and their texts without quotes.
  for (const TKeyStatement& statement : statements) {
    const QString part = sqlText.mid(statement.KeyStart, statement.End - statement.KeyStart);
    for (const QString& word : part.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
      hideEverywhere(word);
      hideEverywhere(WithoutQuotes(word));
    }
    TSQLiteBaseParserScanner scanner;
    scanner.SourceStream() = part;
    scanner.Reset();
    while (scanner.Get() != symEOF) {
      const QString symbol = scanner.GetString(scanner.NextSymbol());
      hideEverywhere(symbol);
      hideEverywhere(WithoutQuotes(symbol));
    }
  }

  QString result = message;
  for (qsizetype i = 0; i < result.size(); ++i)
    if (hidden[static_cast<size_t>(i)])
      result[i] = u'*';
  return result;
}
