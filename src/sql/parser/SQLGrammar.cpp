/*
 * Implements the parts shared by SQL parsers: a scanner base that extracts symbol text and can be
 * rewound, and a grammar base that drives one parse and collects its errors. Execute clears old
 * results, then calls PrepareParse, the derived class's Parse and FinishParse in that order.
 * Errors reported on the way pass a distance filter into one list, which decides between OnSuccess
 * and OnFailure and feeds the listing drawn from the scanner's source text.
 */
#include "SQLGrammar.h"

#include "System.Wipe.h"

#include <QStringList>

#include <algorithm>

void TSQLScanner::Reset() {
  FBufferPosition = -1;
  FCurrentCh = 0;
  FLastInputCh = 0;
  FCurrLine = 1;
  FStartOfLine = -1;
  FLastSymbol = FCurrentSymbol = FNextSymbol = TSQLSymbolPosition();
  NextCh();
}

// Gives an empty string for a symbol of no length and for one whose position lies past the text,
// as happens once Execute has cleared the source.
QString TSQLScanner::GetString(const TSQLSymbolPosition& symbol) const {
  if (symbol.Len <= 0 || symbol.Pos >= FSource.size())
    return QString();
  return FSource.mid(symbol.Pos, symbol.Len);
}

QString TSQLScanner::GetName(const TSQLSymbolPosition& symbol) const {
  QString result = GetString(symbol);
  for (QChar& c : result)
    if (c.unicode() >= 'a' && c.unicode() <= 'z')
      c = QChar(c.unicode() - 32);
  return result;
}

TSQLScannerBookmark TSQLScanner::SaveBookmark() const {
  // Filled by position, so the order must match the field order of the struct; swapped neighbours
  // of the same type would still compile.
  return {FBufferPosition, FCurrentCh, FLastInputCh, FCurrLine, FStartOfLine, FLastSymbol, FCurrentSymbol, FNextSymbol};
}

// The text itself is not in the bookmark, so the positions fit only while the source is unchanged.
void TSQLScanner::RestoreBookmark(const TSQLScannerBookmark& bookmark) {
  FBufferPosition = bookmark.BufferPosition;
  FCurrentCh = bookmark.CurrentCh;
  FLastInputCh = bookmark.LastInputCh;
  FCurrLine = bookmark.CurrLine;
  FStartOfLine = bookmark.StartOfLine;
  FLastSymbol = bookmark.LastSymbol;
  FCurrentSymbol = bookmark.CurrentSymbol;
  FNextSymbol = bookmark.NextSymbol;
}

TSQLGrammarBookmark TSQLGrammar::SaveBookmark() const {
  return {FScanner->SaveBookmark(), FCurrentInputSymbol, FErrDist};
}

// Errors recorded since the bookmark was saved stay in the list; only the distance goes back.
void TSQLGrammar::RestoreBookmark(const TSQLGrammarBookmark& bookmark) {
  FScanner->RestoreBookmark(bookmark.Scanner);
  FCurrentInputSymbol = bookmark.CurrentInputSymbol;
  FErrDist = bookmark.ErrDist;
}

void TSQLGrammar::Execute() {
  FErrorList.clear();
  FListStream.clear();
  PrepareParse();
  Parse();
  FinishParse();
  if (GenListWhen == glAlways || (GenListWhen == glOnError && !FErrorList.empty())) {
    if (BeforeGenList)
      BeforeGenList(this);
    FListStream = GenerateListing();
    if (AfterGenList)
      AfterGenList(this);
  }
  // Must follow the listing, which reads the source. OnSuccess and OnFailure therefore find the
  // text already empty when this is set.
  if (ClearSourceStream)
    FScanner->SourceStream().clear();
  if (FErrorList.empty()) {
    if (OnSuccess)
      OnSuccess(this);
  } else if (OnFailure) {
    OnFailure(this, static_cast<int>(FErrorList.size()));
  }
}

void TSQLGrammar::WipeListing() { WipeText(FListStream); }

void TSQLGrammar::PrepareParse() {
  if (BeforeParse)
    BeforeParse(this);
  CallStatusUpdate(cstBeginParse, 0);
}

void TSQLGrammar::FinishParse() {
  CallStatusUpdate(cstEndParse, 0);
  if (AfterParse)
    AfterParse(this);
}

void TSQLGrammar::CallStatusUpdate(TParseStatus status, int lineNum) {
  if (OnStatusUpdate)
    OnStatusUpdate(this, status, lineNum);
}

// On a mismatch nothing is consumed and the caller carries on; the expected symbol's number
// doubles as the error code.
void TSQLGrammar::Expect(int n) {
  if (FCurrentInputSymbol == n)
    Get();
  else
    SyntaxError(n);
}

void TSQLGrammar::SyntaxError(int errorCode) {
  if (FErrDist >= MinErrDist) {
    const TSQLSymbolPosition& at = FScanner->NextSymbol();
    StoreError(0, errorCode, at.Line, at.Col, QString());
  }
  // Restarts the distance even when the error was suppressed, so a run of close errors yields one
  // entry.
  FErrDist = 0;
}

void TSQLGrammar::SemError(int errorCode, const QString& data) {
  if (FErrDist >= MinErrDist) {
    // Placed at the symbol already consumed, whereas a syntax error points at the look-ahead.
    const TSQLSymbolPosition& at = FScanner->CurrentSymbol();
    StoreError(1, errorCode, at.Line, at.Col, data);
  }
  FErrDist = 0;
}

void TSQLGrammar::StoreError(int errorType, int errorCode, int line, int col, const QString& data) {
  FErrorList.push_back({errorType, errorCode, line, col, data});
  if (OnError)
    OnError(this, FErrorList.back());
}

namespace {

QStringList SourceLines(const QString& text) {
  QStringList lines;
  int start = 0;
  const int n = static_cast<int>(text.size());
  for (int i = 0; i < n; ++i) {
    const char16_t c = text.at(i).unicode();
    if (c == '\r' || c == '\n') {
      lines << text.mid(start, i - start);
      if (c == '\r' && i + 1 < n && text.at(i + 1).unicode() == '\n')
        ++i;
      start = i + 1;
    }
  }
  // Runs even after a final line break, so "a\r\n" gives "a" and "", and an empty text gives one
  // empty line.
  lines << text.mid(start);
  return lines;
}

} // namespace

QString TSQLGrammar::GenerateListing() const {
  QStringList lines = SourceLines(FScanner->SourceStream());
  int lastErrorLine = 0;
  for (const TParseError& e : FErrorList)
    lastErrorLine = std::max(lastErrorLine, e.Line);
  // Blank lines are added so that an error beyond the text still has a line to stand under.
  while (lines.size() < lastErrorLine)
    lines << QString();
  // The errors in line order, each line's in the order recorded: one walk over lines and errors.
  std::vector<const TParseError*> byLine;
  byLine.reserve(FErrorList.size());
  for (const TParseError& e : FErrorList)
    byLine.push_back(&e);
  std::stable_sort(byLine.begin(), byLine.end(),
                   [](const TParseError* a, const TParseError* b) { return a->Line < b->Line; });
  auto next = byLine.cbegin();
  QString result;
  for (int i = 0; i < lines.size(); ++i) {
    const int lineNum = i + 1;
    // The source line is inserted last, so a "%1" inside it is not taken for a placeholder.
    result += QStringLiteral("%1  %2\n").arg(lineNum, 5).arg(lines.at(i));
    // Each marker is padded to its column, so a line full of errors would make a listing of errors
    // times columns; past a few markers the rest of the line's errors are only counted.
    int listed = 0;
    int unlisted = 0;
    for (; next != byLine.cend() && (*next)->Line <= lineNum; ++next) {
      if ((*next)->Line < lineNum)
        continue;
      if (listed == MaxMarkersPerLine) {
        ++unlisted;
        continue;
      }
      ++listed;
      const TParseError& e = **next;
      // The prefix is seven characters wide, like the padded number and two blanks above: column 4
      // gets three blanks and its caret falls under the fourth character.
      result += QStringLiteral("*****  ") + QString(std::max(0, e.Col - 1), QLatin1Char(' ')) + QStringLiteral("^ ") +
                ErrorStr(e.ErrorCode, e.Data) + QLatin1Char('\n');
    }
    if (unlisted > 0)
      result += QStringLiteral("*****  and %1 more error%2 in this line\n").arg(unlisted).arg(unlisted == 1 ? "" : "s");
  }
  // Counts every recorded error, including those not marked individually.
  const int count = static_cast<int>(FErrorList.size());
  result += QStringLiteral("\n%1 error").arg(count, 5);
  if (count != 1)
    result += QLatin1Char('s');
  result += QLatin1Char('\n');
  return result;
}
