/*
 * Runs a three-row script through a temporary database, expecting NULL to read back as an empty
 * string and a query on a missing table to throw.
 */
#include "TestSupport.h"

#include <QFileInfo>
#include <gtest/gtest.h>

TEST(TestSupportTest, TempDatabaseRunsSqlThroughTheEngine) {
  TTempDatabase db;
  db.Exec(QStringLiteral("CREATE TABLE t(a); INSERT INTO t VALUES (1), ('x'), (NULL);"));
  EXPECT_EQ(db.Column(QStringLiteral("SELECT a FROM t ORDER BY rowid")), (QStringList{"1", "x", ""}));
  EXPECT_THROW(db.Exec(QStringLiteral("SELECT * FROM missing")), std::runtime_error);
  EXPECT_TRUE(QFileInfo::exists(SharedDir() + QStringLiteral("/corpus/README.md")));
}
