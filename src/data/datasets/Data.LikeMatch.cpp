#include "Data.LikeMatch.h"

namespace {
inline char16_t FoldAscii(char16_t u) { return u >= u'a' && u <= u'z' ? char16_t(u - 32) : u; }
} // namespace

bool MatchesLike(const QString& text, const QString& pattern, QChar multiWildcard, QChar singleWildcard) {
  QString p = pattern;
  p.replace(QStringLiteral("''"), QStringLiteral("'"));
  return LikeMatch(text, p, multiWildcard.unicode(), singleWildcard.unicode());
}

bool LikeMatch(QStringView text, QStringView pattern, char16_t multiWildcard, char16_t singleWildcard,
               char16_t escape) {
  return LikeMatch(reinterpret_cast<const char16_t*>(text.utf16()), text.size(),
                   reinterpret_cast<const char16_t*>(pattern.utf16()), pattern.size(), multiWildcard, singleWildcard,
                   escape);
}

bool LikeMatch(const char16_t* text, qsizetype textLength, const char16_t* pattern, qsizetype patternLength,
               char16_t multiWildcard, char16_t singleWildcard, char16_t escape) {
  // A dangling escape at the end stands for nothing.
  qsizetype m = patternLength;
  if (escape != 0)
    for (qsizetype i = 0; i < patternLength; ++i)
      if (pattern[i] == escape) {
        if (i + 1 == patternLength)
          m = i;
        ++i;
      }

  // Greedy matching that, on a mismatch, only lets the last multi-wildcard absorb one more unit: a
  // later wildcard can absorb anything an earlier one could, so no other choice needs revisiting.
  qsizetype t = 0, p = 0;
  qsizetype starP = -1, starT = 0;
  while (t < textLength) {
    if (p < m) {
      char16_t u = pattern[p];
      qsizetype next = p + 1;
      bool literal = false;
      if (escape != 0 && u == escape) {
        u = pattern[p + 1];
        next = p + 2;
        literal = true;
      }
      if (!literal && u == multiWildcard) {
        starP = next;
        starT = t;
        p = next;
        continue;
      }
      if ((!literal && u == singleWildcard) || FoldAscii(u) == FoldAscii(text[t])) {
        ++t;
        p = next;
        continue;
      }
    }
    if (starP < 0)
      return false;
    p = starP;
    t = ++starT;
  }
  while (p < m && pattern[p] == multiWildcard && !(escape != 0 && pattern[p] == escape))
    ++p;
  return p == m;
}
