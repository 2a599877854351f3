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
