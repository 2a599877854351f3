/*
 * Tests the table of text cells behind IRecordSet, whose cells are reached by row and column
 * position or by column name. Most cases start from a two-by-two table whose cell texts spell out
 * their own position, so a wrong index shows up as a wrong value. Columns have to be added before
 * rows, and refused calls are checked both by their exact assertion text and by the data they
 * leave behind.
 */
#include "SQLite3.RecordSet.h"
#include "SysUtils.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

std::shared_ptr<IRecordSet> TwoByTwo() {
  auto rs = CreateRecordSet();
  rs->AddField(QStringLiteral("name"));
  rs->AddField(QStringLiteral("file"));
  // Append must come before the SetValue calls of a row, because the row is addressed as the count
  // minus one. Row 1, column 0 ends up as "r1c0".
  for (int row = 0; row < 2; ++row) {
    rs->Append();
    for (int col = 0; col < 2; ++col)
      rs->SetValue(rs->GetRecordCount() - 1, col, QStringLiteral("r%1c%2").arg(row).arg(col));
  }
  return rs;
}

// Passes only when action throws EAssertionFailed with exactly this message. A normal return is
// recorded as a failure labelled with what, and the calling test goes on.
void ExpectAssertion(const std::function<void()>& action, const QString& message, const char* what) {
  try {
    action();
    ADD_FAILURE() << what << ": no assertion";
  } catch (const EAssertionFailed& e) {
    EXPECT_EQ(e.Message(), message) << what;
  }
}

TEST(RecordSetTest, FilledAndReadByPositionAndName) {
  const auto rs = TwoByTwo();
  EXPECT_EQ(rs->GetRecordCount(), 2);
  EXPECT_EQ(rs->GetNames(), QStringList({QStringLiteral("name"), QStringLiteral("file")}));
  EXPECT_EQ(rs->GetValue(1, 0), QStringLiteral("r1c0"));
  // Lookup by name ignores case: "FILE" finds the column added as "file".
  EXPECT_EQ(rs->GetValueByName(0, QStringLiteral("FILE")), QStringLiteral("r0c1"));
  rs->SetValueByName(1, QStringLiteral("Name"), QStringLiteral("x"));
  EXPECT_EQ(rs->GetRecs()[1], QStringList({QStringLiteral("x"), QStringLiteral("r1c1")}));

  // A fresh row is empty text in every column.
  rs->Append();
  EXPECT_EQ(rs->GetValue(2, 0), QString());
  EXPECT_EQ(rs->GetValue(2, 1), QString());
}

TEST(RecordSetTest, OutOfRangeIsAnAssertionAndChangesNothing) {
  const auto rs = TwoByTwo();
  const QString failure = QStringLiteral("Assertion failure");
  // Valid indexes are 0 and 1. Each bad one lies just outside, and 2 equals the count, which
  // catches a bound that is off by one.
  const struct {
    int recNo;
    int fieldNo;
  } positions[] = {{-1, 0}, {2, 0}, {0, -1}, {0, 2}, {2, 2}};
  for (const auto& p : positions) {
    const std::string what = "at " + std::to_string(p.recNo) + "," + std::to_string(p.fieldNo);
    ExpectAssertion([&] { rs->GetValue(p.recNo, p.fieldNo); }, failure, what.c_str());
    ExpectAssertion([&] { rs->SetValue(p.recNo, p.fieldNo, QStringLiteral("y")); }, failure, what.c_str());
  }
  // A mere prefix of "name" is not a match.
  ExpectAssertion([&] { rs->GetValueByName(0, QStringLiteral("nam")); }, failure, "unknown name");
  ExpectAssertion([&] { rs->SetValueByName(0, QString(), QStringLiteral("y")); }, failure, "empty name");
  ExpectAssertion([&] { rs->SetValueByName(5, QStringLiteral("name"), QStringLiteral("y")); }, failure, "by name");
  // A fresh table holds the original texts, so equality shows that no refused write left a "y"
  // behind.
  EXPECT_EQ(rs->GetRecs(), TwoByTwo()->GetRecs());
}

TEST(RecordSetTest, ColumnsOnlyBeforeRows) {
  const auto rs = TwoByTwo();
  ExpectAssertion([&] { rs->AddField(QStringLiteral("late")); },
                  QStringLiteral("TRecordSet: Adding column is not allowed if result set not empty."), "AddField");
  EXPECT_EQ(rs->GetNames().size(), 2);

  rs->Clear();
  EXPECT_EQ(rs->GetRecordCount(), 0);
  EXPECT_TRUE(rs->GetNames().isEmpty());
  // Without columns a row has no entries, yet it counts.
  rs->Append();
  EXPECT_EQ(rs->GetRecordCount(), 1);
  EXPECT_TRUE(rs->GetRecs()[0].isEmpty());
  // The row without columns still counts as a row, so it has to go before AddField is accepted
  // again.
  rs->Clear();
  rs->AddField(QStringLiteral("again"));
  EXPECT_EQ(rs->GetNames(), QStringList(QStringLiteral("again")));
}

TEST(RecordSetTest, NamesDifferingInCaseReachTheFirst) {
  auto rs = CreateRecordSet();
  rs->AddField(QStringLiteral("Id"));
  rs->AddField(QStringLiteral("ID"));
  rs->Append();
  rs->SetValue(0, 0, QStringLiteral("first"));
  rs->SetValue(0, 1, QStringLiteral("second"));
  // Even the exact spelling "ID" reads column 0: the first match without regard to case wins, and
  // the second column can be reached by position only.
  for (const char* name : {"Id", "ID", "id", "iD"})
    EXPECT_EQ(rs->GetValueByName(0, QString::fromLatin1(name)), QStringLiteral("first")) << name;
}

} // namespace
