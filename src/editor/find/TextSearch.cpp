#include "TextSearch.h"

bool IsSearchWordChar(QChar C) { return C.isLetterOrNumber() || C == QLatin1Char('_'); }

TTextSearcher::TTextSearcher(const QString& Pattern, TTextSearchOptions Options)
    : FPattern(Pattern), FOptions(Options),
      FMatcher(Pattern, Options.CaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) {
  if (!FOptions.Regex)
    return;
  QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption;
  if (!FOptions.CaseSensitive)
    options |= QRegularExpression::CaseInsensitiveOption;
  FRegex = QRegularExpression(Pattern, options);
  if (!FRegex.isValid())
    throw ETextSearchError(QStringLiteral("%1 at offset %2").arg(FRegex.errorString()).arg(FRegex.patternErrorOffset()));
  FRegex.optimize();
}

bool TTextSearcher::IsWholeWord(QStringView Text, qsizetype Start, qsizetype End) const {
  if (!FOptions.WholeWords)
    return true;
  if (Start > 0 && IsSearchWordChar(Text.at(Start - 1)))
    return false;
  return End >= Text.size() || !IsSearchWordChar(Text.at(End));
}

TTextMatch TTextSearcher::Next(QStringView Text, qsizetype From, qsizetype To) const {
  if (FPattern.isEmpty())
    return {};
  qsizetype at = From;
  while (at < To) {
    qsizetype start = -1;
    qsizetype length = 0;
    if (FOptions.Regex) {
      const QRegularExpressionMatch m = FRegex.match(Text, at);
      if (!m.hasMatch())
        return {};
      start = m.capturedStart();
      length = m.capturedLength();
      if (length == 0) {
        // An empty match counts for nothing; look again one character on.
        at = start + 1;
        continue;
      }
    } else {
      start = FMatcher.indexIn(Text, at);
      if (start < 0)
        return {};
      length = FPattern.size();
    }
    if (start + length > To)
      return {};
    if (IsWholeWord(Text, start, start + length))
      return {start, length};
    at = start + 1;
  }
  return {};
}

TTextMatch TTextSearcher::Find(const QString& Text, qsizetype From, qsizetype To, bool Backwards) const {
  From = std::clamp<qsizetype>(From, 0, Text.size());
  To = std::clamp<qsizetype>(To, From, Text.size());
  if (!Backwards)
    return Next(Text, From, To);
  if (!FOptions.Regex) {
    // A plain text can be looked for from the end directly.
    const Qt::CaseSensitivity cs = FOptions.CaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    qsizetype at = To - FPattern.size();
    while (!FPattern.isEmpty() && at >= From) {
      const qsizetype start = Text.lastIndexOf(FPattern, at, cs);
      if (start < From)
        break;
      if (IsWholeWord(Text, start, start + FPattern.size()))
        return {start, FPattern.size()};
      at = start - 1;
    }
    return {};
  }
  TTextMatch last;
  for (TTextMatch m = Next(Text, From, To); m.Found(); m = Next(Text, m.End(), To))
    last = m;
  return last;
}

QList<TTextMatch> TTextSearcher::FindAll(const QString& Text, qsizetype From, qsizetype To) const {
  From = std::clamp<qsizetype>(From, 0, Text.size());
  To = std::clamp<qsizetype>(To, From, Text.size());
  QList<TTextMatch> matches;
  for (TTextMatch m = Next(Text, From, To); m.Found(); m = Next(Text, m.End(), To))
    matches.append(m);
  return matches;
}

bool TTextSearcher::Contains(QStringView Text) const { return Next(Text, 0, Text.size()).Found(); }
