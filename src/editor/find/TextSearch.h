#pragma once
// The one text search of the find commands: a plain text or a regular expression, with or without
// letter case, whole words only or anywhere, over QString indexes (UTF-16 code units). The editor
// search and the grid search both use it; neither pastes the search text anywhere but into it.

#include "SysUtils.h"

#include <QList>
#include <QRegularExpression>
#include <QStringMatcher>
#include <QString>
#include <memory>

struct TTextSearchOptions {
  bool CaseSensitive = false;
  bool WholeWords = false;
  bool Regex = false;
};

struct TTextMatch {
  qsizetype Start = -1;
  qsizetype Length = 0;
  bool Found() const { return Start >= 0; }
  qsizetype End() const { return Start + Length; }
};

// A regular expression the engine refuses (the message is the engine's, with the offset), or one
// whose match the engine gave up within its limits (cPatternTooComplex).
class ETextSearchError : public Exception {
public:
  using Exception::Exception;
};

inline const QString cPatternTooComplex =
    QStringLiteral("The search could not finish: the regular expression is too complex for the text.");

// One searcher serves one thread at a time: an expression keeps its match buffers between calls.
class TTextSearcher {
public:
  // Raises ETextSearchError for a regular expression that does not compile.
  TTextSearcher(const QString& Pattern, TTextSearchOptions Options);
  ~TTextSearcher();

  // The first occurrence inside [From, To) (forward), or the last one (backward). An empty match of
  // an expression never counts, and a whole-words search passes over occurrences inside a word.
  // Find, FindAll and Contains raise ETextSearchError when the engine gives up on an expression.
  TTextMatch Find(const QString& Text, qsizetype From, qsizetype To, bool Backwards) const;
  // Every occurrence inside [From, To), non-overlapping, in text order.
  QList<TTextMatch> FindAll(const QString& Text, qsizetype From, qsizetype To) const;
  // What replaces a match found in Text: Template as written for a plain text; for an expression,
  // \0 to \9 and $0 to $9 in it stand for the match's captured texts (an absent group for nothing),
  // "\\" for "\" and "$$" for "$".
  QString Replacement(const QString& Text, const TTextMatch& Match, const QString& Template) const;
  // True when the text holds an occurrence anywhere.
  bool Contains(QStringView Text) const;

  const QString& Pattern() const { return FPattern; }
  TTextSearchOptions Options() const { return FOptions; }

private:
  struct TCompiledExpression;

  // The first occurrence starting at or after From and ending at or before To.
  TTextMatch Next(QStringView Text, qsizetype From, qsizetype To) const;
  // Where the plain text first occurs at or after From, -1 if nowhere; as QStringMatcher finds it.
  qsizetype IndexOfPlain(QStringView Text, qsizetype From) const;
  // The first match of the expression at or after From; as QRegularExpression::match finds it.
  TTextMatch MatchExpression(QStringView Text, qsizetype From) const;
  bool IsWholeWord(QStringView Text, qsizetype Start, qsizetype End) const;

  QString FPattern;
  TTextSearchOptions FOptions;
  QRegularExpression FRegex;
  // The plain text's skip table, made once for the many texts a grid search tests.
  QStringMatcher FMatcher;
  // A case-blind plain text of ASCII only, in lower case; empty otherwise.
  QString FAsciiFolded;
  // The expression compiled once more straight for the engine under QRegularExpression, with a match
  // buffer kept for every text; null when that could not be made.
  std::unique_ptr<TCompiledExpression> FCompiled;
};

// A word character of the whole-words test: a letter, a digit or "_".
bool IsSearchWordChar(QChar C);
