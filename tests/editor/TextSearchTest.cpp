#include "TextSearch.h"

#include <QRegularExpression>
#include <QStringMatcher>
#include <gtest/gtest.h>

namespace {

// What Qt's own matchers find first at or after From: the searcher answers some texts by other
// means (ASCII case folding, the expression engine called directly) and must find the same.
TTextMatch PlainReference(const QString& Pattern, bool CaseSensitive, const QString& Text, qsizetype From) {
  const qsizetype at =
      QStringMatcher(Pattern, CaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive).indexIn(Text, From);
  return at < 0 ? TTextMatch{} : TTextMatch{at, Pattern.size()};
}

TTextMatch ExpressionReference(const QString& Pattern, bool CaseSensitive, const QString& Text, qsizetype From) {
  const QRegularExpression re(Pattern, CaseSensitive ? QRegularExpression::NoPatternOption
                                                     : QRegularExpression::CaseInsensitiveOption);
  for (qsizetype at = From; at <= Text.size();) {
    const QRegularExpressionMatch m = re.match(Text, at);
    if (!m.hasMatch())
      return {};
    if (m.capturedLength() > 0)
      return {m.capturedStart(), m.capturedLength()};
    at = m.capturedStart() + 1;
  }
  return {};
}

const QString cTexts[] = {
    QStringLiteral("value 12345 of column 3"),
    QStringLiteral("ABab aB Ab zzQQ zzqq"),
    QStringLiteral("k K \u212A kelvin"),          // KELVIN SIGN folds to k
    QStringLiteral("s S \u017F long s"),          // LONG S folds to s
    QStringLiteral("x \U00010061\U00010041 a A"), // folded pairs cut to 16 bits read as ASCII
    QStringLiteral("a") + QChar(0xD800) + QStringLiteral("a b") + QChar(0xDC61), // lone surrogates
    QStringLiteral("Stra\u00DFe STRASSE \u00C4\u00E4 abc"),
    QStringLiteral("abcabc a+b a.c A.C"),
    QString(),
};

TEST(TextSearchTest, FindsWhatQtsMatchersFindFromEveryPosition) {
  struct TCase {
    QString Pattern;
    bool Regex;
  };
  const TCase cases[] = {
      {QStringLiteral("zzqq"), false}, {QStringLiteral("ab"), false},     {QStringLiteral("K"), false},
      {QStringLiteral("s"), false},    {QStringLiteral("a"), false},      {QStringLiteral("A b"), false},
      {QStringLiteral("a+b"), false},  {QStringLiteral("\u00E4"), false}, {QStringLiteral("\u212A"), false},
      {QStringLiteral("a.c"), true},   {QStringLiteral("zz[q]q"), true},  {QStringLiteral("x*"), true},
      {QStringLiteral("(?=b)"), true}, {QStringLiteral("\\w+"), true},    {QStringLiteral("k|\u00DF"), true},
      {QStringLiteral("a$"), true},
  };
  for (const TCase& c : cases)
    for (const bool caseSensitive : {false, true}) {
      const TTextSearcher searcher(c.Pattern, {caseSensitive, false, c.Regex});
      for (const QString& text : cTexts)
        for (qsizetype from = 0; from <= text.size(); ++from) {
          const TTextMatch expected = c.Regex ? ExpressionReference(c.Pattern, caseSensitive, text, from)
                                              : PlainReference(c.Pattern, caseSensitive, text, from);
          const TTextMatch found = searcher.Find(text, from, text.size(), false);
          EXPECT_EQ(found.Start, expected.Start)
              << qPrintable(c.Pattern) << " in " << qPrintable(text) << " from " << from << " case " << caseSensitive;
          if (expected.Found())
            EXPECT_EQ(found.Length, expected.Length) << qPrintable(c.Pattern) << " in " << qPrintable(text);
          if (from == 0)
            EXPECT_EQ(searcher.Contains(text), expected.Found()) << qPrintable(c.Pattern) << " in " << qPrintable(text);
        }
    }
}

// The replacement of each match: groups by \N and $N, the characters themselves doubled, a group that
// took no part as nothing, the text before the match seen as the search saw it; a plain search's
// replacement as written.
TEST(TextSearchTest, AReplacementPutsInTheMatchsGroups) {
  struct TCase {
    const char* Pattern;
    bool Regex;
    const char* Text;
    const char* Template;
    const char* Expected; // every match replaced, in order
  };
  const TCase cases[] = {
      {R"((\w)(\d))", true, "a1 b2", R"($2\1)", "1a 2b"},
      {R"((\w)(\d))", true, "a1", R"(\\$$\0$0)", R"(\$a1a1)"},
      {R"(x(y)?)", true, "x xy", R"([\1])", "[] [y]"},
      {R"((?<=-)(\d))", true, "1-2-3", R"(<$1>)", "1-<2>-<3>"},
      {R"(\d)", true, "7", R"(\q$)", R"(\q$)"},
      {"a1", false, "a1 A1", R"($1\1)", R"($1\1 $1\1)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Pattern);
    const TTextSearcher searcher(QString::fromUtf8(c.Pattern), TTextSearchOptions{false, false, c.Regex});
    const QString text = QString::fromUtf8(c.Text);
    QString result;
    qsizetype copied = 0;
    for (const TTextMatch& m : searcher.FindAll(text, 0, text.size())) {
      result += text.mid(copied, m.Start - copied) + searcher.Replacement(text, m, QString::fromUtf8(c.Template));
      copied = m.End();
    }
    result += text.mid(copied);
    EXPECT_EQ(result.toStdString(), std::string(c.Expected));
  }
}

} // namespace
