/*
 * Checks the shared keyword list: its built-in words and their order, lookup through IsKeyword,
 * and how adding sorts and drops repeats. One test empties and refills the list that the others
 * also read, so the fixture starts the module before each test and resets the words after it.
 */
#include "SQLite3.Keywords.h"

#include <gtest/gtest.h>

namespace {

class SQLite3KeywordsTest : public ::testing::Test {
protected:
  void SetUp() override { SQLiteKeywordsModuleStart(); }
  void TearDown() override { ResetKeywords(); }
};

TEST_F(SQLite3KeywordsTest, BuiltInListHoldsTheDefaultWordsInOrder) {
  const QStringList words = QString::fromLatin1(DefaultSQLiteKeywords).split(QLatin1Char(','));
  ASSERT_EQ(words.size(), 147);
  EXPECT_EQ(SQLiteKeywords().Strings(), words);
  EXPECT_EQ(SQLiteKeywords().CommaText(), QString::fromLatin1(DefaultSQLiteKeywords));
}

// Only whole words match: the prefix "CURRENT_" and the blank-led " SELECT" both miss.
TEST_F(SQLite3KeywordsTest, IsKeywordIgnoresLetterCaseOnly) {
  const struct {
    const char* Word;
    bool Expected;
  } cases[] = {
      {"abort", true},        {"Abort", true},     {"ABORT", true},    {"ABORTED", false}, {"", false},
      {"without", true},      {"STRICT", false},   {"ROWID", false},   {"TRUE", false},    {"FALSE", false},
      {"current_date", true}, {"CURRENT_", false}, {" SELECT", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsKeyword(QString::fromLatin1(c.Word)), c.Expected) << c.Word;
}

TEST_F(SQLite3KeywordsTest, ListStaysSortedAndDropsRepeats) {
  TKeywordList& list = SQLiteKeywords();
  list.Clear();
  for (const char* word : {"WITH", "abort", "Select", "ABORT", "select", "ZEBRA", "CURRENT_TIME", "CURRENT"})
    list.Add(QString::fromLatin1(word));
  // Eight adds leave six words. The first spelling stays: "abort" came before "ABORT", "Select"
  // before "select".
  EXPECT_EQ(list.Strings(), QStringList({"abort", "CURRENT", "CURRENT_TIME", "Select", "WITH", "ZEBRA"}));
  EXPECT_TRUE(IsKeyword(QStringLiteral("zebra")));
  EXPECT_FALSE(IsKeyword(QStringLiteral("FROM")));

  // The reference taken before the reset must still see the refilled list.
  ResetKeywords();
  EXPECT_EQ(list.Count(), 147);
  EXPECT_FALSE(IsKeyword(QStringLiteral("zebra")));
  EXPECT_TRUE(IsKeyword(QStringLiteral("FROM")));
}

} // namespace
