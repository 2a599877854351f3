/*
 * Checks LikeMatch and MatchesLike in several ways: fixed cases with known answers, random pairs
 * compared with the slow matcher Reference, and a long text with many wildcards. The helper Like
 * fixes % and _ as the wildcards for most tests, and an escape of 0 means that no character
 * escapes.
 */
#include "Data.LikeMatch.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {
// The plain recursive definition, to check the matcher against on small inputs.
bool Reference(QStringView t, QStringView p, char16_t multi, char16_t single, char16_t escape) {
  bool escaped = false;
  qsizetype ti = 0;
  for (qsizetype pi = 0; pi < p.size(); ++pi) {
    const char16_t u = p[pi].unicode();
    // The escape character consumes no text; it only makes the next pattern character literal. At
    // the end of a pattern it therefore adds nothing: "a" matches "a\". Doubled, the second one is
    // an ordinary character.
    if (escape && !escaped && u == escape) {
      escaped = true;
      continue;
    }
    if (!escaped && u == multi) {
      // k includes t.size(), so the wildcard may also take the whole rest or nothing at all.
      for (qsizetype k = ti; k <= t.size(); ++k)
        if (Reference(t.mid(k), p.mid(pi + 1), multi, single, escape))
          return true;
      return false;
    }
    if (ti >= t.size())
      return false;
    auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
    if ((escaped || u != single) && fold(u) != fold(t[ti].unicode()))
      return false;
    escaped = false;
    ++ti;
  }
  // Leftover text is a mismatch: "abc" against "ab" ends with ti at 2 of 3.
  return ti == t.size();
}

bool Like(const QString& text, const QString& pattern, char16_t escape = 0) {
  return LikeMatch(text, pattern, u'%', u'_', escape);
}
} // namespace

TEST(LikeMatchTest, Cases) {
  struct TCase {
    const char* Text;
    const char* Pattern;
    char16_t Escape;
    bool Match;
  } cases[] = {
      {"", "%", 0, true},
      {"", "", 0, true},
      {"a", "", 0, false},
      {"abc", "A_C", 0, true},
      {"abc", "a%", 0, true},
      {"abc", "%C", 0, true},
      {"abc", "%b%", 0, true},
      {"abc", "ab", 0, false},
      {"a", "a%%", 0, true},
      {"ab", "a_", 0, true},
      {"a", "a_", 0, false},
      {"a%", "a\\%", u'\\', true},
      {"ab", "a\\%", u'\\', false},
      {"a", "a\\", u'\\', true},
      {"a\\", "a\\\\", u'\\', true},
      {"a_", "a\\_", u'\\', true},
      {"ab", "a\\_", u'\\', false},
      {"xaby", "%a%b%", 0, true},
      {"mississippi", "%iss%pi", 0, true},
      {"mississippi", "%iss%x", 0, false},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(Like(QString::fromUtf8(c.Text), QString::fromUtf8(c.Pattern), c.Escape), c.Match)
        << c.Text << " LIKE " << c.Pattern;
  // Only A-Z fold: an accented lower-case letter does not match its upper-case form.
  EXPECT_FALSE(Like(QStringLiteral("\u00E9"), QStringLiteral("\u00C9")));
  EXPECT_TRUE(Like(QStringLiteral("\u00E9"), QStringLiteral("\u00E9")));
}

TEST(LikeMatchTest, MatchesLikeUndoublesQuotes) {
  EXPECT_TRUE(MatchesLike(QStringLiteral("O'Brien"), QStringLiteral("O''%"), u'%', u'_'));
  // Only the pattern is undoubled, to O'B%. The text keeps both quotes, so its second quote meets
  // the B and fails.
  EXPECT_FALSE(MatchesLike(QStringLiteral("O''Brien"), QStringLiteral("O''B%"), u'%', u'_'));
}

TEST(LikeMatchTest, AgreesWithTheRecursiveDefinition) {
  // The fixed seed repeats the same pairs on each run, so a failure can be reproduced.
  QRandomGenerator random(7);
  const QString alphabet = QStringLiteral("aAb%_\\");
  auto make = [&](int maxLength, int letters) {
    QString s;
    const int n = random.bounded(maxLength + 1);
    for (int i = 0; i < n; ++i)
      s += alphabet[random.bounded(letters)];
    return s;
  };
  for (int i = 0; i < 20000; ++i) {
    // Texts draw on the first three letters only; patterns also get the wildcards and the
    // backslash.
    const QString text = make(8, 3);
    const QString pattern = make(7, 6);
    const char16_t escape = i % 2 ? u'\\' : 0;
    ASSERT_EQ(Like(text, pattern, escape), Reference(text, pattern, u'%', u'_', escape))
        << text.toStdString() << " LIKE " << pattern.toStdString();
  }
}

TEST(LikeMatchTest, ManyWildcardsDoNotBacktrackExponentially) {
  // Exponential backtracking would not finish here.
  const QString text(100000, u'a');
  EXPECT_FALSE(Like(text, QStringLiteral("%a%a%a%a%a%b")));
  EXPECT_TRUE(Like(text + u'b', QStringLiteral("%a%a%a%a%a%b")));
}
