#include "SQLScript.h"

#include "SQLite3.SplitSQL.h"
#include "SQLite3.TinyParser.h"
#include "System.Unicode.Tools.h"

#include <vector>

namespace {

bool IsBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == u'\v'; }

// The index after the blanks and comments from Index on.
qsizetype SkipBlanksAndComments(QStringView Text, qsizetype Index) {
  for (;;) {
    while (Index < Text.size() && IsBlank(Text[Index]))
      ++Index;
    if (Index < Text.size() && (Text[Index] == u'-' || Text[Index] == u'/')) {
      const qsizetype after = SkipQuotedOrComment(Text, Index);
      if (after > Index) {
        Index = after;
        continue;
      }
    }
    return Index;
  }
}

// The piece from Start on, Length long, without the blanks around it; nothing when blank.
void AppendTrimmed(QStringView Text, qsizetype Start, qsizetype Length, std::vector<TSQLRange>& Pieces) {
  qsizetype end = Start + Length;
  while (Start < end && IsBlank(Text[Start]))
    ++Start;
  while (end > Start && IsBlank(Text[end - 1]))
    --end;
  if (end > Start)
    Pieces.push_back({Start, end - Start});
}

void AppendRanges(QStringView Text, qsizetype Offset, const std::vector<TSQLRange>& Ranges, std::size_t Count,
                  std::vector<TSQLRange>& Pieces) {
  for (std::size_t i = 0; i < Count; ++i)
    AppendTrimmed(Text, Offset + Ranges[i].Start, Ranges[i].Length, Pieces);
}

} // namespace

void SplitScriptRanges(const QString& Script, std::vector<TSQLRange>& Pieces) {
  Pieces.clear();
  const qsizetype n = Script.size();
  qsizetype chunk = 0; // where the statements not yet handed out begin
  std::vector<TSQLRange> ranges;
  for (qsizetype line = 0; line < n;) {
    qsizetype lineEnd = Script.indexOf(u'\n', line);
    if (lineEnd < 0)
      lineEnd = n;
    qsizetype first = line;
    while (first < lineEnd && IsBlank(Script[first]))
      ++first;
    if (first < lineEnd && Script[first] == u'.') {
      // A statement may start here when the text before the line, followed by a lone ";", ends in a
      // piece that is that ";" after nothing but blanks and comments: then the text before ended with
      // a whole statement or held none. Inside a literal, a comment or a trigger body the ";" joins
      // what is open, and the line belongs to the statement.
      const QString probe = Script.mid(chunk, line - chunk) + QStringLiteral("\n;");
      SplitSQLRanges(probe, ranges);
      const TSQLRange last = ranges.back();
      const QStringView tail = QStringView(probe).mid(last.Start, last.Length);
      const qsizetype end = SkipBlanksAndComments(tail, 0);
      if (end == tail.size() - 1 && tail[end] == u';' && last.Start + last.Length == probe.size()) {
        AppendRanges(Script, chunk, ranges, ranges.size() - 1, Pieces);
        AppendTrimmed(Script, line, lineEnd - line, Pieces);
        chunk = std::min(lineEnd + 1, n);
      } else if (ranges.size() > 1) {
        // The statements before the open one are whole: handed out now, so that a later line is tested
        // against the open statement only.
        AppendRanges(Script, chunk, ranges, ranges.size() - 1, Pieces);
        chunk += last.Start;
      }
    }
    line = lineEnd + 1;
  }
  if (chunk < n) {
    SplitSQLRanges(Script.mid(chunk), ranges);
    AppendRanges(Script, chunk, ranges, ranges.size(), Pieces);
  }
}

void SplitScript(const QString& Script, QStringList& Pieces) {
  std::vector<TSQLRange> ranges;
  SplitScriptRanges(Script, ranges);
  Pieces.clear();
  Pieces.reserve(static_cast<qsizetype>(ranges.size()));
  for (const TSQLRange& range : ranges)
    Pieces.append(Script.mid(range.Start, range.Length));
}

bool IsSQLStatementText(QStringView Piece) {
  for (const QChar c : Piece) {
    const char16_t u = c.unicode();
    if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u == u'_' || u == u'*' || u == u'-' || u == u'/')
      return true;
    if (u == u'.')
      return false;
  }
  return true;
}

QStringView LeadingWord(QStringView Piece) {
  const qsizetype start = SkipBlanksAndComments(Piece, 0);
  qsizetype end = start;
  while (end < Piece.size()) {
    const char16_t u = Piece[end].unicode();
    if (!((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_'))
      break;
    ++end;
  }
  return Piece.mid(start, end - start);
}

bool HasReturningWord(QStringView Piece) {
  // Almost no statement says RETURNING: a plain search settles most; only a hit is read token by
  // token.
  if (!ContainsTextAscii(Piece, QLatin1StringView("returning")))
    return false;
  bool found = false;
  ScanTokens(Piece, [&](const TTokenSpan& token) {
    if (!found && token.Kind == ttUnknown && !token.IsIdent &&
        SameWord(Piece.mid(token.Start, token.Size), "RETURNING"))
      found = true;
  });
  return found;
}
