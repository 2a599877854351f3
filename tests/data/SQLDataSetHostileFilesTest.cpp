// Files whose names, declared types and rows try to make a data set write to the wrong row, change the
// kind of a value or refuse to open. Reading never changes the file; writes reach exactly the row read.
#include "SQLite3.SQLDataSet.h"
#include "SQLite3.Table.h"

#include "Data.Fields.h"
#include "SQLite3.DataSetData.h"
#include "SQLite3.Database.h"
#include "SQLiteRowEditor.h"
#include "TestEngine.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class SQLDataSetHostileFilesTest : public ::testing::Test {
protected:
  void SetUp() override {
    DataFieldsModuleStart();
    ASSERT_TRUE(FDir.isValid());
    FDb = std::make_unique<TDLSQLiteDatabase>();
    FDb->SetSQLite3Driver(Engine());
    FDb->SetFileName(FDir.filePath(QStringLiteral("test.db")));
    FDb->CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
    FDataSet = std::make_unique<TDLSQLDataSet>();
    FDataSet->SetDatabase(FDb.get());
  }
  void TearDown() override {
    FDataSet.reset();
    FDb.reset();
  }

  void Exec(const QString& sql) { FDb->Execute(sql); }
  QString Value(const QString& sql) { return FDb->GetStringValue(sql); }
  QByteArray Bytes(const QString& sql) { return QByteArray::fromHex(Value(sql).toLatin1()); }
  TDLSQLDataSet& Open(const QString& sql) {
    FDataSet->Close();
    FDataSet->SetSQLStr(sql);
    FDataSet->Open();
    return *FDataSet;
  }
  std::unique_ptr<TDLTable> OpenTable(const QString& name) {
    auto table = std::make_unique<TDLTable>();
    table->SetDatabase(FDb.get());
    table->SetTableName(name);
    table->Open();
    return table;
  }
  // A statement run by another connection to the same file.
  void ByOther(const QString& sql) {
    TDLSQLiteDatabase other;
    other.SetSQLite3Driver(Engine());
    other.SetFileName(FDb->GetFileName());
    other.SetConnected(true);
    other.Execute(sql);
  }
  QByteArray FileHash() const {
    QFile file(FDb->GetFileName());
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
  }
  static QString FieldNames(TDataSet& ds) {
    QStringList names;
    for (int i = 0; i < ds.FieldCount(); ++i)
      names << ds.Fields(i)->FieldName();
    return names.join(u',');
  }
  static void ExpectRefused(const std::function<void()>& write) {
    try {
      write();
      ADD_FAILURE() << "written";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("Row changed or deleted elsewhere."));
    }
  }

  QTemporaryDir FDir;
  std::unique_ptr<TDLSQLiteDatabase> FDb;
  std::unique_ptr<TDLSQLDataSet> FDataSet;
};

TEST_F(SQLDataSetHostileFilesTest, TheHiddenRowIDNeverTakesTheNameOfAUserColumn) {
  Exec(QStringLiteral("create table t(a text, \"quenlor._t_rowid_0\" integer, \"QUENLOR._T_ROWID_1\" integer)"));
  Exec(QStringLiteral("insert into t values ('x', 1, 1), ('y', 1, 1), ('z', 1, 1)"));
  const QByteArray before = FileHash();
  TDLSQLDataSet& ds = Open(QStringLiteral("select * from t"));
  ASSERT_TRUE(ds.CanModify());
  EXPECT_EQ(FieldNames(ds), QStringLiteral("a,quenlor._t_rowid_0,QUENLOR._T_ROWID_1,quenlor._t_rowid_2"));
  EXPECT_STREQ(qPrintable(ds.KeyFieldNames()), "[quenlor._t_rowid_2]");
  EXPECT_FALSE(ds.FieldByName(QStringLiteral("quenlor._t_rowid_2"))->Visible());
  for (const char* user : {"quenlor._t_rowid_0", "QUENLOR._T_ROWID_1"}) {
    EXPECT_TRUE(ds.FieldByName(QString::fromLatin1(user))->Visible()) << user;
    EXPECT_FALSE(ds.FieldByName(QString::fromLatin1(user))->ReadOnly()) << user;
  }
  ds.Last();
  EXPECT_EQ(FileHash(), before);

  ds.Edit();
  ds.FieldByName(QStringLiteral("a"))->SetAsString(QStringLiteral("Z"));
  ds.Post();
  EXPECT_EQ(Value(QStringLiteral("select group_concat(a) from (select a from t order by rowid)")),
            QStringLiteral("x,y,Z"));
  // Opened again, and through the table data set: the row shown is the row written.
  Open(QStringLiteral("select * from t")).Next();
  ds.Edit();
  ds.FieldByName(QStringLiteral("a"))->SetAsString(QStringLiteral("Y"));
  ds.Post();
  std::unique_ptr<TDLTable> table = OpenTable(QStringLiteral("t"));
  table->Edit();
  table->FieldByName(QStringLiteral("a"))->SetAsString(QStringLiteral("X"));
  table->Post();
  EXPECT_EQ(Value(QStringLiteral("select group_concat(a) from (select a from t order by rowid)")),
            QStringLiteral("X,Y,Z"));
}

TEST_F(SQLDataSetHostileFilesTest, AWriteNeverReachesARowThatTookTheKeyOfTheRowRead) {
  Exec(QStringLiteral("create table t(a text, b)"));
  Exec(QStringLiteral("insert into t values ('one', 1), ('two', 2), ('three', 3)"));
  const QString rows = QStringLiteral("select group_concat(r) from (select rowid || a || b r from t order by rowid)");
  TDLSQLDataSet& ds = Open(QStringLiteral("select * from t"));
  ds.Last();
  ds.Edit();
  ds.FieldByName(QStringLiteral("a"))->SetAsString(QStringLiteral("mine"));
  // Another user deletes the row and adds one, which gets the freed rowid.
  ByOther(QStringLiteral("delete from t where rowid = 3; insert into t values ('other', 4)"));
  ExpectRefused([&] { ds.Post(); });
  ds.Cancel();
  ExpectRefused([&] { ds.Delete(); });
  EXPECT_EQ(Value(rows), QStringLiteral("1one1,2two2,3other4"));

  // The table data set is held to the same.
  std::unique_ptr<TDLTable> table = OpenTable(QStringLiteral("t"));
  table->Edit();
  table->FieldByName(QStringLiteral("b"))->SetAsLargeInt(10);
  ByOther(QStringLiteral("delete from t where rowid = 1; insert into t(rowid, a, b) values (1, 'again', 1)"));
  ExpectRefused([&] { table->Post(); });
  table->Cancel();
  EXPECT_EQ(Value(rows), QStringLiteral("1again1,2two2,3other4"));

  // A primary key given again names another row just as well.
  Exec(QStringLiteral("create table k(id text primary key, v) without rowid"));
  Exec(QStringLiteral("insert into k values ('a', 1)"));
  Open(QStringLiteral("select * from k"));
  ds.Edit();
  ds.FieldByName(QStringLiteral("v"))->SetAsLargeInt(2);
  ByOther(QStringLiteral("delete from k; insert into k values ('a', 9)"));
  ExpectRefused([&] { ds.Post(); });
  ds.Cancel();
  EXPECT_EQ(Value(QStringLiteral("select v from k")), QStringLiteral("9"));
}

TEST_F(SQLDataSetHostileFilesTest, RowsUnchangedElsewhereAreFoundWhateverTheirValues) {
  // Text in an integer column, a float that no decimal text holds exactly, bytes with a zero, NULL,
  // a text column that ignores case, the largest integer, and a blob left out of the window.
  Exec(QStringLiteral("create table t(i integer, r real, b blob, n, s text collate nocase, big, v, e integer)"));
  Exec(QStringLiteral("insert into t values ('abc', 0.1, x'00ff00', null, 'MiXed', 9223372036854775807, "
                      "randomblob(300), null)"));
  const QString others = QStringLiteral("select quote(i) || quote(r) || quote(b) || quote(n) || quote(s) || "
                                        "quote(big) || length(v) from t");
  const QString expected = Value(others);
  for (bool refresh : {true, false}) {
    SCOPED_TRACE(refresh ? "refreshed after a post" : "not refreshed");
    for (int pass = 0; pass < 2; ++pass) {
      TDLSQLDataSet& ds = Open(QStringLiteral("select * from t"));
      ds.SetRefreshAfterPost(refresh);
      // The same row twice: the second post matches the values the first one wrote.
      for (int k = 1; k <= 2; ++k) {
        ds.Edit();
        ds.FieldByName(QStringLiteral("e"))->SetAsLargeInt(10 * pass + k);
        ASSERT_NO_THROW(ds.Post());
      }
      EXPECT_EQ(Value(QStringLiteral("select e from t")), QString::number(10 * pass + 2));
      // An edited value is found by the value it had before.
      ds.Edit();
      ds.FieldByName(QStringLiteral("s"))->SetAsString(pass ? QStringLiteral("MiXed") : QStringLiteral("other"));
      ASSERT_NO_THROW(ds.Post());
    }
  }
  EXPECT_EQ(Value(others), expected);
}

// Texts the engine hands over in other units than it stores (bytes that are not UTF-8, U+FFFE and
// U+FFFF, which it gives as U+FFFD) do not keep their rows from being edited, by a post, a delete or
// set cells, keyed by a rowid or by such a text itself; the texts keep their bytes, and a row changed
// elsewhere is still refused.
TEST_F(SQLDataSetHostileFilesTest, RowsHoldingTextsTheEngineGivesBackOtherwiseCanBeEdited) {
  Exec(QStringLiteral("create table t(a text, b integer)"));
  Exec(QStringLiteral("insert into t values (cast(x'41ff42' as text), 1), (char(65534), 2), "
                      "(char(65535) || cast(x'c0' as text), 3), ('plain', 4), (cast(x'e0' as text), 6)"));
  Exec(QStringLiteral("create table k(id text primary key, v) without rowid"));
  Exec(QStringLiteral("insert into k values (cast(x'fe' as text), 1)"));
  const QString texts = QStringLiteral("select group_concat(hex(a), ',') from (select a from t order by rowid)");
  const QString before = Value(texts);
  TDLSQLDataSet& ds = Open(QStringLiteral("select * from t"));
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    ds.Edit();
    ds.FieldByName(QStringLiteral("b"))->SetAsLargeInt(10 + row);
    ASSERT_NO_THROW(ds.Post());
    ds.Next();
  }
  EXPECT_EQ(Value(QStringLiteral("select group_concat(b) from t")), QStringLiteral("10,11,12,4,6"));
  EXPECT_EQ(Value(texts), before);
  // Set cells of the three rows at once.
  QList<QByteArray> bookmarks;
  for (ds.First(); bookmarks.size() < 3; ds.Next())
    bookmarks << ds.GetBookmark();
  ASSERT_TRUE(TSQLiteRowEditor(FDb.get()).UpdateRecords(&ds, bookmarks, {QStringLiteral("b")}, QVariant(qint64(5))));
  EXPECT_EQ(Value(QStringLiteral("select group_concat(b) from t")), QStringLiteral("5,5,5,4,6"));
  EXPECT_EQ(Value(texts), before);
  // Changed elsewhere to other bytes that read back the same, the row is no longer the one read.
  Open(QStringLiteral("select * from t where b = 6"));
  ByOther(QStringLiteral("update t set a = cast(x'e1' as text) where b = 6"));
  ds.Edit();
  ds.FieldByName(QStringLiteral("b"))->SetAsLargeInt(7);
  ExpectRefused([&] { ds.Post(); });
  ds.Cancel();
  Open(QStringLiteral("select * from t where b = 4"));
  ASSERT_NO_THROW(ds.Delete());
  EXPECT_EQ(Value(QStringLiteral("select count(*) from t")), QStringLiteral("4"));

  // Keyed by such a text.
  Open(QStringLiteral("select * from k"));
  ds.Edit();
  ds.FieldByName(QStringLiteral("v"))->SetAsLargeInt(2);
  ASSERT_NO_THROW(ds.Post());
  EXPECT_EQ(Value(QStringLiteral("select hex(id) || v from k")), QStringLiteral("FE2"));
  ASSERT_NO_THROW(ds.Delete());
  EXPECT_EQ(Value(QStringLiteral("select count(*) from k")), QStringLiteral("0"));
}

TEST_F(SQLDataSetHostileFilesTest, TheRewrittenSelectQualifiesColumnsByTheRawTableName) {
  const struct {
    const char* Create;
    const char* Select;
    const char* Rewritten;
    const char* Table;
  } cases[] = {
      {"create table t(a)", "select * from t", "select [t].[a] [a], [t].[rowid] [quenlor._t_rowid_0] from t", "t"},
      {"create table \"a.b\"(a)", "select * from \"a.b\"",
       "select [a.b].[a] [a], [a.b].[rowid] [quenlor._ab_rowid_0] from \"a.b\"", "\"a.b\""},
      {"create table [x y](a)", "select * from main.[x y]",
       "select [main].[x y].[a] [a], [main].[x y].[rowid] [quenlor.main_xy_rowid_0] from main.[x y]", "[x y]"},
      {"create table [p.q](a)", "select * from [p.q] as [r s]",
       "select [r s].[a] [a], [r s].[rowid] [quenlor._pq_rowid_0] from [p.q] as [r s]", "[p.q]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Select);
    Exec(QString::fromLatin1(c.Create));
    Exec(QStringLiteral("insert into %1 values ('old')").arg(QString::fromLatin1(c.Table)));
    TDLSQLDataSet& ds = Open(QString::fromLatin1(c.Select));
    EXPECT_STREQ(qPrintable(ds.CurrentSQL()), c.Rewritten);
    ASSERT_TRUE(ds.CanModify());
    ds.Edit();
    ds.FieldByName(QStringLiteral("a"))->SetAsString(QStringLiteral("new"));
    ds.Post();
    EXPECT_EQ(Value(QStringLiteral("select a from %1").arg(QString::fromLatin1(c.Table))), QStringLiteral("new"));
  }
}

TEST_F(SQLDataSetHostileFilesTest, ASizeNoIntegerHoldsIsNoSize) {
  Exec(QStringLiteral("create table t(v varchar(99999999999999999999), d numeric(10, 99999999999999999999), "
                      "w char(-5), x char(1.5), y char(0x10))"));
  Exec(QStringLiteral("insert into t values ('text', 1.25, 'w', 'x', 'y')"));
  const QByteArray before = FileHash();
  TDLSQLDataSet& ds = Open(QStringLiteral("select * from t"));
  EXPECT_EQ(ds.FieldByName(QStringLiteral("v"))->AsString(), QStringLiteral("text"));
  EXPECT_EQ(ds.FieldByName(QStringLiteral("d"))->AsFloat(), 1.25);
  EXPECT_EQ(ds.FieldByName(QStringLiteral("v"))->Size(), 0);
  std::unique_ptr<TDLTable> table = OpenTable(QStringLiteral("t"));
  EXPECT_EQ(table->FieldByName(QStringLiteral("v"))->AsString(), QStringLiteral("text"));
  EXPECT_EQ(table->FieldByName(QStringLiteral("y"))->AsString(), QStringLiteral("y"));
  table.reset();
  ds.Close();
  EXPECT_EQ(FileHash(), before);
}

TEST_F(SQLDataSetHostileFilesTest, BlobsKeepTheirBytesAndClassUnderAnyFieldKind) {
  Exec(QStringLiteral("create table t(id integer primary key, v, i integer)"));
  Exec(QStringLiteral("insert into t values (1, randomblob(254), x'0102'), (2, x'01', x'03'), (3, x'', x''), "
                      "(4, randomblob(300), null)"));
  const QByteArray before = FileHash();
  auto stored = [this](const char* column, int id) {
    return Bytes(QStringLiteral("select hex(%1) from t where id = %2").arg(QString::fromLatin1(column)).arg(id));
  };
  // The query data set makes a text field of the untyped column, the table data set a memo.
  std::unique_ptr<TDLTable> table = OpenTable(QStringLiteral("t"));
  std::vector<TDLSQLDataSet*> dataSets = {&Open(QStringLiteral("select * from t")), table.get()};
  for (TDLSQLDataSet* ds : dataSets) {
    SCOPED_TRACE(qPrintable(FieldTypeName(ds->FieldByName(QStringLiteral("v"))->DataType())));
    ds->First();
    for (int id = 1; id <= 4; ++id, ds->Next()) {
      EXPECT_EQ(ds->FieldByName(QStringLiteral("v"))->GetAsBytes(), stored("v", id)) << id;
      if (id <= 3) {
        EXPECT_EQ(ds->FieldByName(QStringLiteral("i"))->GetAsBytes(), stored("i", id)) << id;
      }
    }
  }
  EXPECT_EQ(FileHash(), before);

  // The bytes read, written back, stay the same bytes of the same class. A value left out of the
  // window cannot be read while editing: never empty bytes in its place.
  for (TDLSQLDataSet* ds : dataSets) {
    ds->First();
    for (int id = 1; id <= 4; ++id, ds->Next()) {
      const QByteArray bytes = stored("v", id);
      TField* field = ds->FieldByName(QStringLiteral("v"));
      if (id == 4) {
        ds->Edit();
        EXPECT_THROW(field->GetAsBytes(), EDatabaseError);
        ds->Cancel();
      }
      const QByteArray read = field->GetAsBytes();
      ds->Edit();
      field->SetAsBytes(read);
      ds->Post();
      EXPECT_EQ(Value(QStringLiteral("select typeof(v) from t where id = %1").arg(id)), QStringLiteral("blob")) << id;
      EXPECT_EQ(stored("v", id), bytes) << id;
    }
  }
  // Bytes written to a text or number field are a blob; text written to the memo stays text.
  table->First();
  table->Edit();
  table->FieldByName(QStringLiteral("i"))->SetAsBytes(QByteArray("\0\1", 2));
  table->FieldByName(QStringLiteral("v"))->SetAsString(QStringLiteral("words"));
  table->Post();
  EXPECT_EQ(Value(QStringLiteral("select typeof(i) || hex(i) || typeof(v) || v from t where id = 1")),
            QStringLiteral("blob0001textwords"));
}

} // namespace
