#include "SQLite3.Parser.h"

#include "SQLite3.SQLClasses.Misc.h"
#include "SQLite3.SQLClasses.Schema.h"
#include "SQLite3.SQLClasses.Table.h"
#include "SQLite3.SQLClasses.Tools.h"
#include "SQLite3.SplitSQL.h"

#include <QStringList>

#include <algorithm>
#include <utility>

using sqlwriting::TrimBlanks;

namespace {

constexpr int cMaxFriendlyLines = 15;

bool IsMarkerLine(const QString& line) { return line.startsWith(QStringLiteral("****")); }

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

// ---- Parser --------------------------------------------------------------------------------------

TSQLiteParser::TSQLiteParser() = default;

TSQLiteParser::~TSQLiteParser() {
  if (FCarriesKey)
    WipeTexts();
}

void TSQLiteParser::WipeParse() {
  for (TTokenInfo& token : FTokens) {
    WipeText(token.CurrentName);
    WipeText(token.CurrentString);
  }
  for (const auto& item : SQLList()) {
    TSQLStmt* statement = item.get();
    // EXPLAIN holds one statement, never another EXPLAIN.
    if (auto* explain = dynamic_cast<TExplainStmt*>(statement))
      statement = explain->Statement();
    if (auto* attach = dynamic_cast<TAttachStmt*>(statement))
      attach->WipeEncryptionKey();
    else if (auto* pragma = dynamic_cast<TPragmaStmt*>(statement))
      pragma->WipeValue();
  }
}

void TSQLiteParser::WipeTexts() {
  WipeParse();
  WipeListing();
  WipeText(FErrorMessage);
  // The source and the texts share one buffer until the compacted text is made: the last one to
  // let go of it overwrites it, unless the caller still holds it.
  SourceStream().clear();
  WipeText(FPreprocessedSQL);
  WipeText(FSQL);
}

void TSQLiteParser::PrepareParse() {
  // The first parse of a text that failed is dropped for the parse of the compacted text.
  if (FCarriesKey)
    WipeParse();
  TSQLiteBaseParser::PrepareParse();
  FLastPosition = -1;
  FTokens.clear();
}

void TSQLiteParser::Get() {
  TSQLiteBaseParser::Get();
  if (FCurrentInputSymbol == symEOF)
    return;
  const TSQLSymbolPosition& at = FScanner->NextSymbol();
  if (at.Pos <= FLastPosition)
    return;
  FTokens.push_back({FCurrentInputSymbol, LookAheadName(), LookAheadString(), at.Pos, at.Len});
  FLastPosition = at.Pos;
}

void TSQLiteParser::ParseText(const QString& text) {
  SourceStream() = text;
  Execute();
  FErrorMessage = GetSuccessful() ? QString() : MaskKeysInListing(ListStream(), text);
}

void TSQLiteParser::SetSQL(const QString& value) {
  if (value == FSQL)
    return;
  SetText(value, CarriesKey(value));
}

void TSQLiteParser::SetText(const QString& value, bool carriesKey) {
  if (FCarriesKey)
    WipeTexts();
  FCarriesKey = carriesKey;
  FSQL = value;
  FPreprocessedSQL = value;
  ParseText(value);
  if (GetSuccessful())
    return;
  FPreprocessedSQL = CompactSQL(value);
  ParseText(FPreprocessedSQL);
}

QString TSQLiteParser::GetFriendlyErrorMessage() const { return FriendlyErrorListing(FErrorMessage); }

bool TSQLiteParser::IsEmptySQL() const { return TrimBlanks(FSQL).isEmpty(); }

// ---- Pool ----------------------------------------------------------------------------------------

TSQLiteParserRef TSQLiteParserPool::GetParser(const QString& SQL) {
  const QString text = TrimBlanks(SQL);
  for (const auto& parser : FParsers)
    if (parser->GetSQL() == text)
      return parser;
  // The pool keeps its texts long after their statements ran: a text that carries a key gets a
  // parser of its own, which overwrites what it holds when its last reference goes.
  const bool carriesKey = CarriesKey(text);
  if (!carriesKey && Count() < MaxCount) {
    auto parser = std::make_shared<TSQLiteParser>();
    parser->SetText(text, false);
    FParsers.push_back(parser);
    return parser;
  }
  for (int tried = 0; !carriesKey && tried < Count(); ++tried) {
    FIndex = (FIndex + 1) % Count();
    const auto& parser = FParsers[FIndex];
    if (parser.use_count() == 1) {
      parser->SetText(text, false);
      return parser;
    }
  }
  auto own = std::make_shared<TSQLiteParser>();
  own->SetText(text, carriesKey);
  return own;
}

namespace {

TSQLiteParserPool& ProcessPool() {
  static TSQLiteParserPool pool;
  return pool;
}

} // namespace

TSQLiteParserRef TSQLiteParser::GetParser(const QString& SQL) { return ProcessPool().GetParser(SQL); }

const TSQLiteParserPool& TSQLiteParser::Pool() { return ProcessPool(); }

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
  while (!parser.SQLList().IsEmpty())
    statements.Add(parser.SQLList().Extract(0));
  return true;
}
