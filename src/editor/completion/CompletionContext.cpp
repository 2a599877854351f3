#include "CompletionContext.h"

#include <algorithm>

using namespace TinyParser;

TSQLTokenTypes MakeKinds(std::initializer_list<TSQLTokenType> Kinds) {
  TSQLTokenTypes result;
  for (TSQLTokenType kind : Kinds)
    result.set(kind);
  return result;
}

void SplitTextAtCaret(const QString& Text, int CaretPos, QString& Before, QString& After) {
  const qsizetype pos = std::clamp<qsizetype>(CaretPos, 0, Text.size());
  Before = Text.left(pos);
  After = Text.mid(pos);
}

void SplitTextAtCaret(const QString& Text, int Line, int Column, QString& Before, QString& After) {
  // A line ends at "\n"; a "\r" before it belongs to the line end, not to the line.
  qsizetype lineStart = 0;
  for (int line = 0; line < Line; ++line) {
    const qsizetype feed = Text.indexOf(QLatin1Char('\n'), lineStart);
    if (feed < 0) {
      SplitTextAtCaret(Text, static_cast<int>(Text.size()), Before, After);
      return;
    }
    lineStart = feed + 1;
  }
  qsizetype lineEnd = Text.indexOf(QLatin1Char('\n'), lineStart);
  if (lineEnd < 0)
    lineEnd = Text.size();
  if (lineEnd > lineStart && Text.at(lineEnd - 1) == u'\r')
    --lineEnd;
  const qsizetype pos = lineStart + std::clamp<qsizetype>(Column, 0, lineEnd - lineStart);
  SplitTextAtCaret(Text, static_cast<int>(pos), Before, After);
}

void TrimToCurrentStatement(const QString& Text, const std::vector<TSQLRange>& Bounds, int CaretPos, QString& Before,
                            QString& After) {
  const qsizetype pos = std::clamp<qsizetype>(CaretPos, 0, Text.size());
  Before.clear();
  After.clear();
  // The piece that holds the caret; a caret at the very end of a piece belongs to it, so that a
  // statement being typed at the end of the text is found.
  auto piece = std::find_if(Bounds.begin(), Bounds.end(),
                            [pos](const TSQLRange& r) { return pos >= r.Start && pos <= r.Start + r.Length; });
  if (piece != Bounds.end()) {
    qsizetype start = piece->Start;
    // What follows an unfinished statement without a ";" (the blanks and comments the token splitter
    // leaves after its last piece) belongs to that statement.
    if (piece != Bounds.begin()) {
      const TSQLRange& previous = *(piece - 1);
      if (previous.Start + previous.Length == start && previous.Length > 0 && Text.at(start - 1) != u';')
        start = previous.Start;
    }
    const QStringView before = QStringView(Text).mid(start, pos - start);
    if (!before.endsWith(u';')) {
      Before = before.toString();
      After = QStringView(Text).mid(pos, piece->Start + piece->Length - pos).toString();
      return;
    }
    ++piece;
  } else {
    // Between two statements (the token splitter leaves their gap to no piece): the next one.
    piece = std::find_if(Bounds.begin(), Bounds.end(), [pos](const TSQLRange& r) { return r.Start > pos; });
  }
  if (piece != Bounds.end())
    After = QStringView(Text).mid(piece->Start, piece->Length).toString();
}

TSQLTokenItemArray TokenizeRoles(const QString& Text) {
  TSQLTokenItemArray result;
  TSQLParser parser;
  parser.SetText(Text);
  const int count = parser.TokenCount();
  result.reserve(count);
  for (int i = 0; i < count; ++i) {
    const TSQLToken* token = parser.Tokens(i);
    result.push_back({token->FSQLToken, token->FSection, token->FValue});
  }
  return result;
}

namespace {

// The table, in the order tried: the rules of every statement first, then those of each statement
// role. A cell of several patterns is one rule per pattern, in the order written.
const TContextRule cRules[] = {
#include "CompletionRules.inc"
};

} // namespace

std::span<const TContextRule> ContextRules() { return cRules; }

bool MatchContextRule(const TSQLTokenItemArray& Tokens, const TContextRule& Rule, TSQLTokenTypes& Result) {
  if (Tokens.empty())
    return false;
  if (Rule.Statement != stUnknown && Tokens.front().FSQLToken != Rule.Statement)
    return false;
  if (Rule.Section != stUnknown && Tokens.back().FSection != Rule.Section)
    return false;
  const std::size_t n = Rule.Pattern.size();
  if (n > Tokens.size())
    return false;
  auto token = Tokens.end() - static_cast<std::ptrdiff_t>(n);
  for (TSQLTokenType role : Rule.Pattern)
    if ((token++)->FSQLToken != role)
      return false;
  Result = TSQLTokenTypes();
  for (TSQLTokenType kind : Rule.Allowed)
    Result.set(kind);
  return true;
}

TSQLTokenTypes StartKinds() {
  return MakeKinds({stAlterTable,  stAnalyze,     stAttach,        stBegin,      stCommit,
                    stCreateIndex, stCreateTable, stCreateTrigger, stCreateView, stCreateVirtualTable,
                    stDelete,      stDetach,      stDropIndex,     stDropTable,  stDropTrigger,
                    stDropView,    stEnd,         stExplain,       stInsert,     stPragma,
                    stReindex,     stRelease,     stReplace,       stRollback,   stSavepoint,
                    stSelect,      stUpdate,      stVacuum});
}

TSQLTokenTypes AllKinds() { return TSQLTokenTypes().set(); }

TSQLTokenTypes GetAllowedKinds(const TSQLTokenItemArray& Tokens) {
  if (Tokens.empty())
    return StartKinds();
  TSQLTokenTypes result = AllKinds();
  for (const TContextRule& rule : cRules)
    if (MatchContextRule(Tokens, rule, result))
      break;
  return result;
}

TSQLTokenTypes TCompletionContext::GetCaretContext(const QString& Text, int CaretPos, const QString& CurrentInput) {
  FCurrentInput = CurrentInput;
  // The bounds are found once per text: a caret that moves or an invocation that comes again reads them.
  if (Text.isEmpty() || Text != FBoundsText) {
    FBoundsText = Text;
    SplitSQLRanges(Text, FBounds);
  }
  TrimToCurrentStatement(Text, FBounds, CaretPos, FSQLBefore, FSQLAfter);
  if (FSQLBefore.isEmpty())
    FCurrentInput.clear();
  FTokensBefore = TokenizeRoles(FSQLBefore);
  if (!FCurrentInput.isEmpty() && !FTokensBefore.empty())
    FTokensBefore.pop_back();
  return GetAllowedKinds(FTokensBefore);
}
