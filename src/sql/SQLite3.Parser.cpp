/*
 * Parses SQL text, keeps key values out of error listings and logged text, and shares parsers
 * through a pool. SetSQL drives ParseText, which runs the base parser and stores a masked listing
 * on failure; the Get override collects tokens as symbols are read. The pool hands out shared
 * references and gives a parser a new text only when nobody outside the pool holds it.
 */
#include "SQLite3.Parser.h"

#include "SQLite3.SQLClasses.Schema.h"
#include "SQLite3.SQLClasses.Table.h"
#include "SQLite3.SQLClasses.Tools.h"
#include "SQLite3.SplitSQL.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <utility>

using sqlwriting::TrimBlanks;

namespace {

constexpr int cMaxFriendlyLines = 15;

bool IsMarkerLine(const QString& line) { return line.startsWith(QStringLiteral("****")); }

// The pragmas whose value is a key.
bool IsKeyPragma(const QString& upperName) {
  static const QStringList names = {QStringLiteral("KEY"),      QStringLiteral("REKEY"),   QStringLiteral("HEXKEY"),
                                    QStringLiteral("HEXREKEY"), QStringLiteral("TEXTKEY"), QStringLiteral("TEXTREKEY")};
  return names.contains(upperName);
}

// Text with every key value replaced by asterisks, line breaks kept: what follows KEY in an ATTACH
// statement, and what follows the name of a key pragma, up to the end of the statement.
QString MaskKeyValues(const QString& text) {
  QString result = text;
  TSQLiteBaseParserScanner scanner;
  scanner.SourceStream() = text;
  scanner.Reset();
  enum { sStart, sAttach, sPragma, sOther } statement = sStart;
  // -1 means that no key value is open; maskTo then changes nothing.
  int maskFrom = -1;
  int previous = symEOF;
  auto maskTo = [&](int end) {
    for (int i = maskFrom; i >= 0 && i < end; ++i)
      if (result.at(i) != u'\r' && result.at(i) != u'\n' && result.at(i) != u' ')
        result[i] = u'*';
    maskFrom = -1;
  };
  for (;;) {
    const int symbol = scanner.Get();
    const TCocoRSymbolPosition at = scanner.NextSymbol();
    // A literal left open runs to the end of the text and reads as its end.
    if (symbol == symEOF) {
      maskTo(static_cast<int>(text.size()));
      break;
    }
    if (symbol == symSemicolon) {
      maskTo(at.Pos);
      statement = sStart;
      continue;
    }
    // Inside a value only a semicolon or the end of the text matters, so the statement state
    // stands still.
    if (maskFrom >= 0)
      continue;
    const QString name = scanner.GetName(at);
    // Keeps the symbol before this one, so that in ATTACH 'f' AS key KEY 'x' the first key is
    // passed over and the second starts the mask.
    const int before = std::exchange(previous, symbol);
    switch (statement) {
    case sStart:
      statement = symbol == symATTACH ? sAttach : symbol == symPRAGMA ? sPragma : sOther;
      break;
    case sAttach:
      // KEY right after AS names the schema.
      if (name == u"KEY" && before != symAS)
        maskFrom = at.Pos + at.Len;
      break;
    case sPragma:
      // PRAGMA, an optional schema and ".", then the name.
      if (IsKeyPragma(name))
        maskFrom = at.Pos + at.Len;
      else if (symbol != symPoint && symbol != symIdent)
        statement = sOther;
      break;
    case sOther:
      break;
    }
  }
  return result;
}

// Whether Line echoes source line Number of the listing: the number right-aligned, two blanks.
bool IsEchoLine(const QString& line, int& number, int& textStart) {
  // For "   12  SELECT" the digits start at 3 and end at 5, giving number 12 and textStart 7. A
  // line without digits, or with fewer than two blanks after them, is no echo.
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

} // namespace

QString FriendlyErrorListing(const QString& listing) {
  QStringList lines = listing.split(u'\n');
  if (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast();
  const auto marker = std::find_if(lines.begin(), lines.end(), IsMarkerLine);
  if (marker == lines.end())
    return QString();
  lines.erase(marker + 1, lines.end());
  while (lines.size() > cMaxFriendlyLines)
    lines.removeFirst();
  return lines.join(u'\n') + u'\n';
}

QString MaskSQLKeys(const QString& sqlText) {
  // Every statement that reaches the log passes here: texts without the word cannot hold a key.
  if (!sqlText.contains(QLatin1String("key"), Qt::CaseInsensitive))
    return sqlText;
  return MaskKeyValues(sqlText);
}

QString MaskKeysInListing(const QString& listing, const QString& sqlText) {
  const QString masked = MaskKeyValues(sqlText);
  if (masked == sqlText)
    return listing;
  // The two-character break comes first in the pattern; otherwise CR LF would count as two breaks
  // and shift every later line number.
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

// ---- Parser --------------------------------------------------------------------------------------

TSQLiteParser::TSQLiteParser() = default;

TSQLiteParser::~TSQLiteParser() = default;

void TSQLiteParser::PrepareParse() {
  TSQLiteBaseParser::PrepareParse();
  // Lies below every position, so that a token at position 0 is still recorded.
  FLastPosition = -1;
  FTokens.clear();
}

void TSQLiteParser::Get() {
  TSQLiteBaseParser::Get();
  if (FCurrentInputSymbol == symEOF)
    return;
  const TCocoRSymbolPosition& at = FScanner->NextSymbol();
  // A symbol at or before the last recorded position has been seen already; skipping it keeps
  // FTokens in text order without repeats.
  if (at.Pos <= FLastPosition)
    return;
  FTokens.push_back({FCurrentInputSymbol, LookAheadName(), LookAheadString(), at.Pos, at.Len});
  FLastPosition = at.Pos;
}

void TSQLiteParser::ParseText(const QString& text) {
  SourceStream() = text;
  Execute();
  // Masking needs the very text that was parsed, because the listing's line numbers refer to it.
  FErrorMessage = GetSuccessful() ? QString() : MaskKeysInListing(ListStream(), text);
}

void TSQLiteParser::SetSQL(const QString& value) {
  if (value == FSQL)
    return;
  FSQL = value;
  FPreprocessedSQL = value;
  ParseText(value);
  if (GetSuccessful())
    return;
  // Second attempt, on the compacted text. FSQL keeps the text as given, while the error message
  // now describes FPreprocessedSQL.
  FPreprocessedSQL = CompactSQL(value);
  ParseText(FPreprocessedSQL);
}

QString TSQLiteParser::GetFriendlyErrorMessage() const { return FriendlyErrorListing(FErrorMessage); }

bool TSQLiteParser::IsEmptySQL() const { return TrimBlanks(FSQL).isEmpty(); }

// ---- Pool ----------------------------------------------------------------------------------------

TSQLiteParserRef TSQLiteParserPool::GetParser(const QString& SQL) {
  const QString text = TrimBlanks(SQL);
  // An equal text is shared even while others hold the parser, so a caller must not call SetSQL on
  // what it receives here.
  for (const auto& parser : FParsers)
    if (parser->GetSQL() == text)
      return parser;
  if (Count() < MaxCount) {
    auto parser = std::make_shared<TSQLiteParser>();
    parser->SetSQL(text);
    FParsers.push_back(parser);
    return parser;
  }
  // The pool is full: go round once from the slot after the last one tried. With 4 parsers and
  // FIndex 3, slot 0 comes next.
  for (int tried = 0; tried < Count(); ++tried) {
    FIndex = (FIndex + 1) % Count();
    const auto& parser = FParsers[FIndex];
    // A count of 1 means that the pool's own reference is the only one, so changing the text
    // disturbs no holder.
    if (parser.use_count() == 1) {
      parser->SetSQL(text);
      return parser;
    }
  }
  // Every pooled parser is in use; this one stays outside the pool and goes away with its last
  // reference.
  auto own = std::make_shared<TSQLiteParser>();
  own->SetSQL(text);
  return own;
}

namespace {

TSQLiteParserPool& ProcessPool() {
  static TSQLiteParserPool pool;
  return pool;
}

} // namespace

TSQLiteParserRef TSQLiteParser::GetParser(const QString& SQL) { return ProcessPool().GetParser(SQL); }

// ---- Parsing for the statement model -------------------------------------------------------------

std::unique_ptr<TExpr> ParseExpressionText(const QString& text) {
  auto result = std::make_unique<TExpr>();
  result->SetText(text);
  return result;
}

bool ParseTriggerBody(const QString& text, TSQLStmtList& statements) {
  TSQLiteBaseParser parser;
  parser.SourceStream() = text;
  parser.Execute();
  if (!parser.Successful())
    return false;
  // Extracting from the front keeps the statement order and takes each one out of the local parser
  // before that is destroyed. A failed parse returns earlier and adds nothing.
  while (!parser.SQLList().IsEmpty())
    statements.Add(parser.SQLList().Extract(0));
  return true;
}
