// A post writes its row once. What comes after the write (reading the row back, finding it again in
// the rows shown) can fail on a locked, failing or full machine: the post is then done all the same,
// says so, and leaves nothing pending that a second post would write again.

#include "SQLite3.Table.h"

#include "EngineStandIn.h"
#include "SQLite3.Database.h"
#include "TestEngine.h"
#include "TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class PostedRowTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    FFile = FDir.filePath(QStringLiteral("test.db"));
    FDb = std::make_unique<TDLSQLiteDatabase>();
    FDb->SetSQLite3Driver(Engine());
    FDb->SetFileName(FFile);
    FDb->CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
    FDb->Execute(QStringLiteral("create table t(id integer primary key, name text, qty integer default 7)"));
    FDb->Execute(QStringLiteral("insert into t values (1, 'one', 10), (2, 'two', 20)"));
  }
  void OpenTable(TDLTable& Table) {
    Table.SetDatabase(FDb.get());
    Table.SetTableName(QStringLiteral("t"));
    Table.Open();
  }
  // The rows as another connection finds them in the file: "id,name,qty" each, NULL as "-".
  std::string FileRows() const {
    return FileColumn(FFile, QStringLiteral("select id || ',' || ifnull(name, '-') || ',' || ifnull(qty, '-') "
                                            "from t order by id"))
        .join(u';')
        .toStdString();
  }
  // The message of what Post raised; empty when it raised nothing.
  static QString PostMessage(TDataSet& DataSet) {
    try {
      DataSet.Post();
    } catch (const std::exception& e) {
      return QString::fromUtf8(e.what());
    }
    return QString();
  }

  QTemporaryDir FDir;
  QString FFile;
  std::unique_ptr<TDLSQLiteDatabase> FDb;
};

struct TReReadCase {
  const char* Name;
  bool Insert;
  bool InTransaction;
  int Failure;
};

class PostedRowReReadTest : public PostedRowTest, public ::testing::WithParamInterface<TReReadCase> {};

// The row is written, the read-back fails: the post is done with the values written and says so; the
// next post writes nothing again, and the record is edited as the row it stands for.
TEST_P(PostedRowReReadTest, AWriteFollowedByAFailingReadBackIsSavedOnce) {
  const TReReadCase& c = GetParam();
  TDLTable table;
  OpenTable(table);
  if (c.InTransaction)
    FDb->Execute(QStringLiteral("begin"));
  const bool inTransaction = FDb->GetInTransaction();
  QString message;
  {
    TReadsAfterWrite reads(Engine(), c.Failure);
    if (c.Insert) {
      table.Append();
      table.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("new"));
    } else {
      ASSERT_TRUE(table.Locate(QStringLiteral("id"), 2, {}));
      table.Edit();
      table.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("changed"));
    }
    message = PostMessage(table);
    EXPECT_GE(reads.Failed(), 1);
  }
  EXPECT_TRUE(message.startsWith(QStringLiteral("Saved; the row could not be re-read: "))) << qPrintable(message);
  EXPECT_EQ(table.State(), dsBrowse);
  EXPECT_EQ(FDb->GetInTransaction(), inTransaction);
  EXPECT_EQ(table.FieldByName(QStringLiteral("name"))->AsString(), c.Insert ? QStringLiteral("new") : QStringLiteral("changed"));
  // Nothing is pending: a second post writes nothing.
  EXPECT_EQ(PostMessage(table), QString());
  if (c.InTransaction)
    FDb->Execute(QStringLiteral("commit"));
  const QString written = c.Insert ? QStringLiteral("1,one,10;2,two,20;3,new,7") : QStringLiteral("1,one,10;2,changed,20");
  EXPECT_EQ(FileRows(), written.toStdString());

  // The record finds its row: a new row by the key the engine gave it.
  table.Edit();
  table.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("again"));
  EXPECT_EQ(PostMessage(table), QString());
  EXPECT_EQ(FileRows(), QString(written)
                            .replace(c.Insert ? QStringLiteral("new") : QStringLiteral("changed"), QStringLiteral("again"))
                            .toStdString());
  EXPECT_EQ(table.RecordCount(), c.Insert ? 3 : 2);
}

INSTANTIATE_TEST_SUITE_P(Failures, PostedRowReReadTest,
                         ::testing::Values(TReReadCase{"NewRowLocked", true, false, SQLITE_BUSY},
                                           TReReadCase{"NewRowIOErrorInTransaction", true, true, SQLITE_IOERR},
                                           TReReadCase{"NewRowOutOfMemory", true, false, SQLITE_NOMEM},
                                           TReReadCase{"EditedRowLocked", false, false, SQLITE_BUSY},
                                           TReReadCase{"EditedRowIOError", false, false, SQLITE_IOERR},
                                           TReReadCase{"EditedRowOutOfMemoryInTransaction", false, true, SQLITE_NOMEM}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The row is written and read back, then finding it among the rows shown reads a window that fails:
// the post is done and says that the view was not refreshed.
TEST_F(PostedRowTest, AFailingReloadAfterThePostSaysTheRowWasSaved) {
  FDb->Execute(QStringLiteral("with recursive n(i) as (select 3 union all select i + 1 from n where i < 1500) "
                              "insert into t select i, 'r' || i, i from n"));
  TDLTable table;
  OpenTable(table);
  ASSERT_FALSE(table.ValidRecordCount());
  QString message;
  {
    TReadsAfterWrite reads(Engine(), SQLITE_IOERR, 1);
    table.Append();
    table.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("last"));
    // A grid paints the first rows meanwhile: the rows beside the new one are read again after it.
    table.ReadRecord(0, [] {});
    message = PostMessage(table);
    EXPECT_GE(reads.Failed(), 1);
  }
  EXPECT_TRUE(message.startsWith(QStringLiteral("Saved; the view could not be refreshed: "))) << qPrintable(message);
  EXPECT_NE(table.State(), dsInsert);
  EXPECT_FALSE(FDb->GetInTransaction());
  EXPECT_EQ(FileColumn(FFile, QStringLiteral("select count(*) || ',' || max(id) from t where name = 'last'")),
            QStringList{QStringLiteral("1,1501")});
}

// A cell of a new row set to NULL after a value was typed is written as NULL; a cell never touched
// gets its column's default.
TEST_F(PostedRowTest, ANewRowsCellSetToNullIsWrittenAsNull) {
  TDLTable table;
  OpenTable(table);
  table.Append();
  table.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("typed"));
  table.FieldByName(QStringLiteral("qty"))->SetAsLargeInt(5);
  table.FieldByName(QStringLiteral("qty"))->Clear();
  table.Post();
  table.Append();
  table.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("typed"));
  table.FieldByName(QStringLiteral("name"))->Clear();
  table.Post();
  EXPECT_EQ(FileRows(), "1,one,10;2,two,20;3,typed,-;4,-,7");
}

} // namespace
