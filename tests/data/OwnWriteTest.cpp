// A data set's write of a row (post of an edit or of an inserted row, delete) begins the own-write
// wait the window registered, once for the row and around every statement of it; a row written as a
// part of a write that waits already (each row of a paste) or inside a run's wait begins none, so
// that a large paste pays no wait per row and no second wait stacks on the first. A failure names the
// row's action only when the row is the user's action itself.

#include "SQLite3.OwnWrite.h"

#include "SQLite3.Database.h"
#include "SQLite3.ReadLocks.h"
#include "SQLite3.Table.h"
#include "TestEngine.h"
#include "TestSupport.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace {

// What the registered waits saw: how many began, and the statements run while one lived.
struct TSeen {
  int Begun = 0;
  int Live = 0;
  QStringList StatementsInside;
  QStringList StatementsOutside;
};
TSeen* GSeen = nullptr;

class TCountingWait : public TOwnWriteWait {
public:
  TCountingWait() {
    ++GSeen->Begun;
    ++GSeen->Live;
  }
  ~TCountingWait() override { --GSeen->Live; }
};

std::unique_ptr<TOwnWriteWait> CountingWait(TDLSQLiteDatabase*) { return std::make_unique<TCountingWait>(); }

// A file with a table t of two rows, its connection and the table's data set, open; the counting
// wait registered for as long as it lives.
class TFile {
public:
  TFile() {
    FFile = FDir.filePath(QStringLiteral("test.db"));
    FDb.SetSQLite3Driver(Engine());
    FDb.SetFileName(FFile);
    FDb.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
    FDb.Execute(QStringLiteral("create table t(id integer primary key, name text);"
                               "insert into t values (1, 'one'), (2, 'two')"));
    GSeen = &Seen;
    SetOwnWriteWaitMaker(&CountingWait);
    QObject::connect(&FDb, &TDLSQLiteDatabase::BeforeExecute, &FDb, [this](QObject*, const QString& SQL) {
      (Seen.Live > 0 ? Seen.StatementsInside : Seen.StatementsOutside) << SQL;
    });
    Table.SetDatabase(&FDb);
    Table.SetTableName(QStringLiteral("t"));
    Table.Open();
  }
  ~TFile() {
    SetOwnWriteWaitMaker(nullptr);
    GSeen = nullptr;
  }
  QString Rows() const { return FileColumn(FFile, QStringLiteral("select group_concat(id || name) from t")).join(u'|'); }
  TDLSQLiteDatabase* Db() { return &FDb; }

  TSeen Seen;
  TDLTable Table;

private:
  QTemporaryDir FDir;
  QString FFile;
  TDLSQLiteDatabase FDb;
};

struct TRowWrite {
  const char* Name;
  std::function<void(TDLTable&)> Write;
  const char* Rows;
};

const TRowWrite cRowWrites[] = {
    {"post of an edit",
     [](TDLTable& T) {
       T.Edit();
       T.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("edited"));
       T.Post();
     },
     "1edited,2two"},
    {"post of an inserted row",
     [](TDLTable& T) {
       T.Append();
       T.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("new"));
       T.Post();
     },
     "1one,2two,3new"},
    {"delete", [](TDLTable& T) { T.Delete(); }, "2two"},
};

bool IsWrite(const QString& SQL) {
  return SQL.startsWith(QLatin1String("update")) || SQL.startsWith(QLatin1String("insert")) ||
         SQL.startsWith(QLatin1String("delete"));
}

TEST(OwnWriteTest, EachRowWriteWaitsOnceAroundItsStatements) {
  for (const TRowWrite& w : cRowWrites) {
    SCOPED_TRACE(w.Name);
    TFile file;
    w.Write(file.Table);
    EXPECT_EQ(file.Seen.Begun, 1);
    EXPECT_EQ(file.Seen.Live, 0);
    EXPECT_TRUE(std::any_of(file.Seen.StatementsInside.begin(), file.Seen.StatementsInside.end(), IsWrite))
        << qPrintable(file.Seen.StatementsInside.join(u'|'));
    for (const QString& sql : file.Seen.StatementsOutside)
      EXPECT_FALSE(IsWrite(sql)) << qPrintable(sql);
    EXPECT_EQ(file.Rows(), QString::fromLatin1(w.Rows));
  }
}

// Rows written inside a write that waits already (marked as an own write, or during a run's wait)
// begin no wait of their own, however many there are.
TEST(OwnWriteTest, RowsInsideAWriteThatWaitsAlreadyBeginNoWait) {
  for (const bool run : {false, true}) {
    SCOPED_TRACE(run ? "inside a run's wait" : "inside an own write");
    TFile file;
    file.Db()->Execute(QStringLiteral("pragma busy_timeout = 1000"));
    {
      std::optional<TOwnWriteMark> mark;
      std::optional<TStoppableBusyWait> wait;
      if (run)
        wait.emplace(file.Db());
      else
        mark.emplace(file.Db());
      EXPECT_EQ(InOwnWrite(file.Db()), !run);
      for (int i = 0; i < 50; ++i) {
        file.Table.Append();
        file.Table.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("r"));
        file.Table.Post();
      }
      file.Table.First();
      file.Table.Delete();
    }
    EXPECT_FALSE(InOwnWrite(file.Db()));
    EXPECT_EQ(file.Seen.Begun, 0);
    EXPECT_EQ(file.Db()->GetStringValue(QStringLiteral("select count(*) from t")), QStringLiteral("51"));
  }
}

// A row that is a part of a larger write leaves the box to that write: its busy answer is not named
// as a row's save, where the row on its own is.
TEST(OwnWriteTest, ALockedRowNamesItsSaveOnlyWhenItIsTheUsersAction) {
  for (const bool part : {false, true}) {
    SCOPED_TRACE(part ? "a part of a larger write" : "the user's action");
    TFile file;
    TDLSQLiteDatabase other;
    other.SetSQLite3Driver(Engine());
    other.SetFileName(file.Db()->GetFileName());
    other.Open();
    file.Db()->Execute(QStringLiteral("pragma busy_timeout = 0"));
    other.Execute(QStringLiteral("begin immediate; insert into t values (9, 'other')"));
    QString message;
    {
      std::optional<TOwnWriteMark> mark;
      if (part)
        mark.emplace(file.Db());
      file.Table.Edit();
      file.Table.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("edited"));
      try {
        file.Table.Post();
      } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
      }
    }
    other.Execute(QStringLiteral("rollback"));
    EXPECT_EQ(message.startsWith(QLatin1String("Could not save the row of t: the database is locked by another program")),
              !part)
        << qPrintable(message);
    EXPECT_TRUE(message.contains(QLatin1String("database is locked"))) << qPrintable(message);
    EXPECT_EQ(file.Table.State(), dsEdit);
    file.Table.Cancel();
  }
}

} // namespace
