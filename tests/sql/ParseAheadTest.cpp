// Statements parsed on worker threads for one reader: every text read exactly as the reader alone
// would read it, whatever the race between the reader and the workers.

#include "SQLite3.ParseAhead.h"
#include "SQLite3.ParserTools.h"

#include <gtest/gtest.h>

namespace {

QString MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Exception& e) {
    return e.Message();
  }
  return QStringLiteral("<no exception>");
}

QStringList Texts(int Count) {
  QStringList texts;
  for (int i = 0; i < Count; ++i)
    texts.append(i % 3 == 2 ? QStringLiteral("create index i%1 on t%1 (a, b desc)").arg(i)
                            : QStringLiteral("create table t%1 (a integer primary key, b text not null)").arg(i));
  return texts;
}

TEST(ParseAheadTest, EveryTextReadsAsAloneWhateverTheOrderAndTheWorkers) {
  struct TCase {
    const char* Name;
    int Threads;
    qsizetype Minimum;
    bool Backwards; // the reader starts where the workers end
  };
  const QStringList texts = Texts(600);
  for (const TCase& c : {TCase{"in order", 3, 1, false}, TCase{"reader against the workers", 3, 1, true},
                         TCase{"one worker", 1, 1, false}, TCase{"below the minimum", 3, 1000, false},
                         TCase{"no thread", 0, 1, false}}) {
    SCOPED_TRACE(c.Name);
    TParseAhead ahead;
    ahead.Start(texts, c.Threads, c.Minimum);
    for (qsizetype n = 0; n < texts.size(); ++n) {
      const QString& text = texts.at(c.Backwards ? texts.size() - 1 - n : n);
      const std::unique_ptr<TSQLStmt> statement = ahead.Take(text);
      ASSERT_NE(statement, nullptr);
      ASSERT_EQ(statement->Text(), ParseStatement(text)->Text());
    }
  }
}

TEST(ParseAheadTest, RepeatsUnlistedTextsErrorsAndStopping) {
  QStringList texts = Texts(300);
  const QString broken = QStringLiteral("create table (");
  texts.append(broken);
  texts.append(texts.first());
  TParseAhead ahead;
  ahead.Start(texts, 2, 1);
  // A repeated text is read for each taker; one never listed too.
  EXPECT_EQ(ahead.Take(texts.first())->Text(), ParseStatement(texts.first())->Text());
  EXPECT_EQ(ahead.Take(texts.first())->Text(), ParseStatement(texts.first())->Text());
  EXPECT_EQ(ahead.Take(QStringLiteral("create view v as select 1"))->SQLCommand(), scCreateView);
  // A text that does not parse raises the parser's error, as read alone.
  const QString expected = MessageOf([&] { ParseStatement(broken); });
  EXPECT_TRUE(expected.startsWith(QStringLiteral("Parsing unsuccessful: ")));
  EXPECT_EQ(MessageOf([&] { ahead.Take(broken); }), expected);
  // Stopped with texts left: the reader reads them itself.
  ahead.Stop();
  EXPECT_EQ(ahead.Take(texts.at(1))->Text(), ParseStatement(texts.at(1))->Text());
  // Started again on other texts.
  ahead.Start(Texts(3), 1, 1);
  EXPECT_EQ(ahead.Take(Texts(3).at(2))->SQLCommand(), scCreateIndex);
}

} // namespace
