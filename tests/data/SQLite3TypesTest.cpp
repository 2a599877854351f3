/*
 * Checks the exceptions that carry named parameters, and the fixed texts for SQLite result codes.
 * Parameters are set where an error arises or passes through, and read or listed where it is
 * finally caught.
 */
#include "SQLite3.Types.h"
#include "System.Exceptions.h"

#include <gtest/gtest.h>

namespace {

TEST(ECustomExceptionTest, ParametersKeepOrderAndIgnoreLetterCase) {
  ECustomException e(QStringLiteral("failed"));
  EXPECT_FALSE(e.FIsFatal);
  EXPECT_EQ(e.Message(), QStringLiteral("failed"));
  e.SetParam(QStringLiteral("ErrorCode"), QStringLiteral("5"));
  e.SetParam(QStringLiteral("File"), QStringLiteral("a.db"));
  // Differs from the first name only in case, so it replaces the value 5 and keeps that entry's
  // place and spelling: ErrorCode=6 stays ahead of File.
  e.SetParam(QStringLiteral("errorcode"), QStringLiteral("6"));

  EXPECT_EQ(e.GetParam(QStringLiteral("ERRORCODE")), QStringLiteral("6"));
  EXPECT_EQ(e.GetParam(QStringLiteral("SQL")), QString());
  QStringList fields{QStringLiteral("kept")};
  // Fields are appended, so what the caller's list already held stays in front.
  e.AddDataFields(fields);
  EXPECT_EQ(fields, QStringList({"kept", "ErrorCode=6", "File=a.db"}));

  QStringList none;
  ECustomException(QStringLiteral("x")).AddDataFields(none);
  EXPECT_TRUE(none.isEmpty());
}

TEST(ECustomExceptionTest, ContextAddedWhileTravellingUpSurvivesRethrow) {
  try {
    try {
      ESQLiteException e(QStringLiteral("locked"));
      e.SetParam(QStringLiteral("ErrorCode"), QStringLiteral("5"));
      throw e;
    } catch (ECustomException& e) {
      e.SetParam(QStringLiteral("Database Alias"), QStringLiteral("main"));
      e.FIsFatal = true;
      // A bare throw passes on the same ESQLiteException; throwing e would copy it as the base
      // class and miss the outer handler.
      throw;
    }
  } catch (const ESQLiteException& e) {
    EXPECT_TRUE(e.FIsFatal);
    EXPECT_EQ(e.GetParam(QStringLiteral("errorcode")), QStringLiteral("5"));
    EXPECT_EQ(e.GetParam(QStringLiteral("database alias")), QStringLiteral("main"));
    EXPECT_STREQ(e.what(), "locked");
  }
}

TEST(GetSQLiteErrorTextTest, PrimaryCodesAndOthers) {
  const struct {
    int Code;
    const char* Text;
  } cases[] = {
      {0, ""},
      {1, "SQL error or missing database"},
      {5, "The database file is locked"},
      {9, "Operation terminated by sqlite_interrupt()"},
      {25, "Second parameter to sqlite3_bind out of range"},
      {26, "File is encrypted or not a database"},
      {27, "Unknown error, code 27"},
      {266, "Unknown error, code 266"},
      {-1, "Unknown error, code -1"},
      {100, "Unknown error, code 100"},
  };
  // Extended codes are not reduced to their primary code: 266 is 10 + 256, yet it counts as
  // unknown.
  for (const auto& c : cases)
    EXPECT_EQ(GetSQLiteErrorText(c.Code), QString::fromLatin1(c.Text)) << c.Code;
}

} // namespace
