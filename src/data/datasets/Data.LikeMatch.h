#pragma once
// The LIKE matcher of the filter language: wildcard matching over UTF-16 code units with caller-given
// wildcards and an optional escape unit. The letters a-z and A-Z match without regard to case; every
// other unit matches only itself. Time is at most proportional to text length times pattern length,
// whatever the pattern.

#include <QString>
#include <QStringView>

// Un-doubles every pair of single quotes in Pattern, then LikeMatch without escape.
bool MatchesLike(const QString& text, const QString& pattern, QChar multiWildcard, QChar singleWildcard);
// Escape is a code unit, NUL meaning none; an escape as the last pattern unit is ignored.
bool LikeMatch(const char16_t* text, qsizetype textLength, const char16_t* pattern, qsizetype patternLength,
               char16_t multiWildcard, char16_t singleWildcard, char16_t escape);
bool LikeMatch(QStringView text, QStringView pattern, char16_t multiWildcard, char16_t singleWildcard,
               char16_t escape = 0);
