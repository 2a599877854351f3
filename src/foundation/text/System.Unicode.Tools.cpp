/*
 * Compares and searches UTF-16 text unit by unit, folding only ASCII capitals through one shared
 * helper, so É and é stay different.
 */
#include "System.Unicode.Tools.h"

namespace {
inline char16_t FoldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }
} // namespace

bool SameTextAscii(const QString& s1, const QString& s2) {
  if (s1.size() != s2.size())
    return false;
  const char16_t* a = reinterpret_cast<const char16_t*>(s1.constData());
  const char16_t* b = reinterpret_cast<const char16_t*>(s2.constData());
  for (qsizetype i = 0; i < s1.size(); ++i)
    if (a[i] != b[i] && FoldAscii(a[i]) != FoldAscii(b[i]))
      return false;
  return true;
}

bool ContainsTextAscii(QStringView Text, QLatin1StringView Word) {
  const qsizetype length = Word.size();
  if (length == 0)
    return true;
  const char16_t* s = Text.utf16();
  const char16_t first = FoldAscii(char16_t(Word[0].unicode()));
  // A word longer than the text makes the last start negative, as in 3 - 5 = -2, so the loop never
  // runs and nothing past the text is read.
  for (qsizetype i = 0, last = Text.size() - length; i <= last; ++i) {
    if (FoldAscii(s[i]) != first)
      continue;
    qsizetype k = 1;
    while (k < length && FoldAscii(s[i + k]) == FoldAscii(char16_t(Word[k].unicode())))
      ++k;
    if (k == length)
      return true;
  }
  return false;
}
