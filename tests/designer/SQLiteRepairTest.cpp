// Repair by copy: what the copy holds, which rows and objects it reports as lost, and which files
// exist after a finished, stopped or refused run.

#include "SQLite3.Repair.h"

#include "EngineStandIn.h"
#include "SQLite3.Database.h"
#include "SQLite3.Driver.h"
#include "TestEngine.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Rows of a query as "type:value" texts, one line per row.
QStringList Rows(sqlite3* db, const QString& sql) {
  const TSQLite3Driver* d = Engine();
  // Stays null when the statement cannot be prepared; the loop and the finalize are then skipped
  // and the result is an empty list, with the failure already recorded.
  sqlite3_stmt* s = nullptr;
  EXPECT_EQ(d->sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &s, nullptr), SQLITE_OK)
      << d->sqlite3_errmsg(db) << " " << qPrintable(sql);
  QStringList rows;
  while (s && d->sqlite3_step(s) == SQLITE_ROW) {
    QStringList values;
    for (int i = 0; i < d->sqlite3_column_count(s); ++i) {
      // Read before the value is fetched, since column_blob may convert a number to text and the
      // reported type is undefined after a conversion. The integer 5 becomes "1:5" and the blob
      // x'00ff' becomes "4:00ff", so equal texts of different types still differ.
      const int type = d->sqlite3_column_type(s, i);
      const QByteArray bytes(static_cast<const char*>(d->sqlite3_column_blob(s, i)), d->sqlite3_column_bytes(s, i));
      values.append(QString::number(type) + u':' +
                    (type == SQLITE_BLOB ? QString::fromLatin1(bytes.toHex()) : QString::fromUtf8(bytes)));
    }
    rows.append(values.join(u'|'));
  }
  if (s)
    d->sqlite3_finalize(s);
  return rows;
}

QByteArray Hash(const QString& file) {
  QFile f(file);
  // A file that cannot be opened fails the test but still yields a digest, that of no bytes.
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Each test gets its own directory, repairer and log. The usual course is Make to write a source
// file, Repair to run the repairer and collect its messages, then Open and Rows to look into the
// result. Files are named relative to the directory, and Make's connection is gone when it
// returns, so a test can hash or damage the file directly afterwards.
class SQLiteRepairTest : public ::testing::Test {
protected:
  QString Path(const QString& name) const { return FDir.filePath(name); }

  void Make(const QString& name, const QString& script) {
    TDLSQLiteDatabase maker;
    maker.SetSQLite3Driver(Engine());
    maker.SetFileName(Path(name));
    maker.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
    char* error = nullptr;
    // sqlite3_exec runs the whole script, not just its first statement. A failed ASSERT leaves
    // only Make; the calling test goes on with the failure recorded.
    ASSERT_EQ(Engine()->sqlite3_exec(maker.Handle(), script.toUtf8().constData(), nullptr, nullptr, &error), SQLITE_OK)
        << error;
  }

  // The caller owns the connection and must keep it alive for as long as its Handle is in use.
  std::unique_ptr<TDLSQLiteDatabase> Open(const QString& name) {
    auto db = std::make_unique<TDLSQLiteDatabase>();
    db->SetSQLite3Driver(Engine());
    db->SetFileName(Path(name));
    db->SetConnected(true);
    return db;
  }

  // Runs a repair; StopAt: the log line after which the callback asks to stop.
  void Repair(const QString& source, const QString& dest, bool inPlace, const QString& stopAt = QString()) {
    Log.clear();
    // stopAt is captured by value because Repairer keeps the callback after this method returns,
    // when a reference to the argument could dangle.
    Repairer.FCallback = [&, stopAt](const QString& text, bool& go) {
      Log.append(text);
      if (!stopAt.isEmpty() && text.contains(stopAt))
        go = false;
    };
    Repairer.FPreserveRowID = true;
    // The two markers go into the same log as the messages, so a test can check by index what
    // happened before, between and after the notifications.
    Repairer.FBeforeRepair = [&](QObject*) { Log.append(QStringLiteral("<before>")); };
    Repairer.FAfterRepair = [&](QObject*) { Log.append(QStringLiteral("<after>")); };
    // An empty destination is passed on as empty; Path would turn it into the directory itself.
    Repairer.SQLiteRepair(Engine(), Path(source), dest.isEmpty() ? QString() : Path(dest), QByteArray(), inPlace);
  }

  // QDir::System also lists dangling links and special files, which a plain file listing leaves
  // out. Names come sorted, so expected lists must be in that order.
  QStringList Files() const { return QDir(FDir.path()).entryList(QDir::Files | QDir::System, QDir::Name); }

  // The rows of every table of a copy equal those of the source, value types included.
  void ExpectSameRows(const QString& a, const QString& b, const QStringList& tables) {
    auto first = Open(a);
    auto second = Open(b);
    for (const QString& table : tables) {
      const QString sql = QStringLiteral("select * from %1 order by 1").arg(table);
      EXPECT_EQ(Rows(first->Handle(), sql), Rows(second->Handle(), sql)) << qPrintable(table);
    }
  }

  QTemporaryDir FDir;
  // Its options last for the whole test, so a test that sets FReplaceExisting and then wants a run
  // without it has to reset it.
  TSQLiteRepair Repairer;
  QStringList Log;
};

// Ten thousand numbered rows; the row numbered Bad (if any) breaks a CHECK of the table.
QString NumberedRows(const QString& table, int count) {
  // Row i holds x = i and a text of "row i " followed by 300 zeros, so about a dozen rows fill a
  // 4096-byte page and a few hundred rows spread over many pages. The first arg() fills %1 and the
  // second %2; %d and %s are left for SQLite's printf.
  return QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %2) "
                        "insert into %1(x, y) select i, printf('row %d %s', i, hex(zeroblob(150))) from n;")
      .arg(table)
      .arg(count);
}

TEST_F(SQLiteRepairTest, ASoundDatabaseIsCopiedWhole) {
  {
    TDLSQLiteDatabase maker;
    maker.SetSQLite3Driver(Engine());
    maker.SetFileName(Path(QStringLiteral("src.db")));
    maker.CreateDatabase(1, 8192, QStringLiteral("UTF-16le"), QByteArray());
    // Chosen for what a plain row copy could lose: rowids out of order and negative, values whose
    // type differs from the column's, a table without rowid, and a sequence that stands at 3 while
    // the highest id left is 2. The trigger is created after t is filled, so log is empty in the
    // source.
    const char* script =
        "create table t(a, b text, c real, d blob);"
        "insert into t(rowid, a, b, c, d) values (7, 1, '01', 2.5, x'00ff'), (3, '1', 2, null, 'x'), (-9, 1.0, null, 3, x'');"
        "create table w(k text, n int, v, primary key (k, n)) without rowid;"
        "insert into w values ('b', 2, 'x'), ('a', 9, x'01'), ('a', 1, null);"
        "create table auto(id integer primary key autoincrement, v);"
        "insert into auto(v) values ('one'), ('two'), ('three'); delete from auto where id = 3;"
        "create index t_b on t(b); create unique index w_v on w(v, k);"
        "create table log(msg);"
        "create trigger t_ins after insert on t begin insert into log values ('fired'); end;"
        "create view v as select a, b from t;"
        "create virtual table docs using fts5(title, body);"
        "insert into docs(rowid, title, body) values (5, 'alpha', 'the quick fox'), (9, 'beta', 'lazy dog');";
    char* error = nullptr;
    ASSERT_EQ(Engine()->sqlite3_exec(maker.Handle(), script, nullptr, nullptr, &error), SQLITE_OK) << error;
  }
  const QByteArray before = Hash(Path(QStringLiteral("src.db")));
  Repair(QStringLiteral("src.db"), QStringLiteral("dst.db"), false);

  EXPECT_EQ(Log.last(), QStringLiteral("Repair successful!")) << qPrintable(Log.join(u'\n'));
  const QStringList summaries = Log.filter(QStringLiteral("Records copied"));
  // The tables t, w, auto, log and docs make five. The full-text table counts once, without the
  // tables that store its index.
  EXPECT_EQ(summaries.size(), 5) << qPrintable(Log.join(u'\n'));
  for (const QString& line : summaries)
    EXPECT_TRUE(line.endsWith(QStringLiteral("skipped: 0"))) << qPrintable(line);
  EXPECT_TRUE(Log.contains(QStringLiteral("Copying table docs")));
  EXPECT_TRUE(Log.filter(QStringLiteral("docs_")).isEmpty()) << "the virtual table's own tables come with it";
  EXPECT_EQ(Files(), (QStringList{QStringLiteral("dst.db"), QStringLiteral("src.db")}));
  EXPECT_EQ(Hash(Path(QStringLiteral("src.db"))), before);

  // typeof shows a value that changed its type on the way even if it prints the same. The
  // sqlite_master query compares the schema texts, and the docs query goes through the full-text
  // index, so the index must work and not merely exist.
  ExpectSameRows(QStringLiteral("src.db"), QStringLiteral("dst.db"),
                 {QStringLiteral("(select rowid, typeof(a), a, typeof(b), b, typeof(c), c, d from t)"),
                  QStringLiteral("w"), QStringLiteral("auto"), QStringLiteral("log"), QStringLiteral("sqlite_sequence"),
                  QStringLiteral("(select type, name, tbl_name, sql from sqlite_master)"),
                  QStringLiteral("(select rowid, * from docs('fox OR dog'))"),
                  QStringLiteral("pragma_page_size"), QStringLiteral("pragma_auto_vacuum"),
                  QStringLiteral("pragma_encoding"), QStringLiteral("pragma_integrity_check")});
  auto copy = Open(QStringLiteral("dst.db"));
  // Three rows go into t, so a trigger created before the copying would have left three entries
  // here.
  EXPECT_EQ(Rows(copy->Handle(), QStringLiteral("select count(*) from log")), QStringList{QStringLiteral("1:0")})
      << "no trigger fires while rows are copied";
}

TEST_F(SQLiteRepairTest, ARowTheCopyRefusesIsSkippedWithItsPosition) {
  Make(QStringLiteral("src.db"),
       QStringLiteral("create table t(x check (x <> 5000), y); pragma ignore_check_constraints = on;") +
           NumberedRows(QStringLiteral("t"), 9000) + QStringLiteral("create table after_t(x, y);") +
           NumberedRows(QStringLiteral("after_t"), 300));
  Repair(QStringLiteral("src.db"), QStringLiteral("dst.db"), false);

  EXPECT_TRUE(Log.contains(QStringLiteral("Skipped record 5000"))) << qPrintable(Log.join(u'\n'));
  EXPECT_TRUE(Log.contains(QStringLiteral("Records copied: 8999, skipped: 1")));
  EXPECT_TRUE(Log.contains(QStringLiteral("Records copied: 300, skipped: 0")));
  EXPECT_EQ(Log.last(), QStringLiteral("Repair finished with 1 errors"));
  auto copy = Open(QStringLiteral("dst.db"));
  // The numbers 1 to 9000 add up to 40504500; without 5000 that is 40499500. The highest rowid is
  // still 9000, so the rows after the skipped one have not moved up.
  EXPECT_EQ(Rows(copy->Handle(), QStringLiteral("select count(*), sum(x), max(rowid) from t")),
            QStringList{QStringLiteral("1:8999|1:40499500|1:9000")});
}

TEST_F(SQLiteRepairTest, ADamagedPageLosesOnlyItsRowsAndTheSourceStaysAsItWas) {
  Make(QStringLiteral("src.db"), QStringLiteral("create table t(x, y);") + NumberedRows(QStringLiteral("t"), 2000) +
                                     QStringLiteral("create table later(x, y);") +
                                     NumberedRows(QStringLiteral("later"), 150));
  {
    // A leaf page in the middle of t's tree (t's pages come first in the file).
    QFile file(Path(QStringLiteral("src.db")));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const qint64 pages = file.size() / 4096;
    // Enough pages for the one at a third of the file to lie well inside t, away from the schema
    // on the first page.
    ASSERT_GT(pages, 20);
    file.seek((pages / 3) * 4096);
    // The page's first byte becomes 0x5a, which is no b-tree page type, so the engine reports
    // corruption when it reaches the page.
    file.write(QByteArray(4096, '\x5a'));
  }
  // Taken after the damage, as the repair must leave even a broken source as it found it.
  const QByteArray before = Hash(Path(QStringLiteral("src.db")));
  Repair(QStringLiteral("src.db"), QStringLiteral("dst.db"), false);

  EXPECT_FALSE(Log.contains(QStringLiteral("Repair successful!"))) << qPrintable(Log.join(u'\n'));
  EXPECT_TRUE(Log.last().startsWith(QStringLiteral("Repair finished with")));
  // One line for the table, however many rows were lost with the page.
  EXPECT_EQ(Log.filter(QStringLiteral("Error reading table t:")).size(), 1);
  EXPECT_TRUE(Log.contains(QStringLiteral("Records copied: 150, skipped: 0")));
  EXPECT_EQ(Hash(Path(QStringLiteral("src.db"))), before);
  auto copy = Open(QStringLiteral("dst.db"));
  // Rows gives the count as "1:" and the number; mid(2) drops the type. The limits below are loose
  // because the number of rows lost depends on how the page was filled.
  const qint64 kept = Rows(copy->Handle(), QStringLiteral("select count(*) from t")).value(0).mid(2).toLongLong();
  EXPECT_GT(kept, 100);
  EXPECT_LT(kept, 2000);
}

TEST_F(SQLiteRepairTest, AnObjectTheCopyCannotCreateIsLoggedWithTheEnginesMessage) {
  Make(QStringLiteral("src.db"), QStringLiteral("create table t(x, y); create index ix on t(lower(x));") +
                                     NumberedRows(QStringLiteral("t"), 10));
  {
    // A schema this engine can open but not create again.
    sqlite3* raw = nullptr;
    ASSERT_EQ(Engine()->sqlite3_open_v2(QFile::encodeName(Path(QStringLiteral("src.db"))).constData(), &raw,
                                        SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    // With writable_schema on, only the stored text of the index changes; the index itself is not
    // rebuilt. The unknown function is noticed when the copy runs that text as a statement.
    EXPECT_EQ(Engine()->sqlite3_exec(raw, "pragma writable_schema = on; update sqlite_master set sql = "
                                          "'CREATE INDEX ix ON t(nosuchfn(x))' where name = 'ix'",
                                     nullptr, nullptr, nullptr),
              SQLITE_OK);
    Engine()->sqlite3_close(raw);
  }
  Repair(QStringLiteral("src.db"), QStringLiteral("dst.db"), false);

  EXPECT_TRUE(Log.contains(QStringLiteral("Error creating index ix: no such function: nosuchfn")))
      << qPrintable(Log.join(u'\n'));
  // The failed index costs one error but no rows of its table.
  EXPECT_TRUE(Log.contains(QStringLiteral("Records copied: 10, skipped: 0")));
  EXPECT_EQ(Log.last(), QStringLiteral("Repair finished with 1 errors"));
}

TEST_F(SQLiteRepairTest, InPlaceSwapsTheFilesBetweenTheTwoNotifications) {
  Make(QStringLiteral("x.db"), QStringLiteral("create table t(x, y);") + NumberedRows(QStringLiteral("t"), 250));
  // x.db is replaced by the run, so a twin made from the same script serves for the comparison at
  // the end.
  Make(QStringLiteral("original.db"), QStringLiteral("create table t(x, y);") + NumberedRows(QStringLiteral("t"), 250));
  // Occupies the name the repairer would use for its temporary file. It has to move on to
  // "x.db.repaired_1" and leave this file as it is.
  QFile stray(Path(QStringLiteral("x.db.repaired")));
  ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
  stray.write("someone else's");
  stray.close();

  Repair(QStringLiteral("x.db"), QString(), true);

  // indexOf gives -1 for a missing line. That breaks the ascending order below for the later
  // lines; for "<before>" itself, value(-2) is empty and the check for the closing message fails.
  const qsizetype before = Log.indexOf(QStringLiteral("<before>"));
  const qsizetype renamed = Log.indexOf(QStringLiteral("Renaming source database \"x.db\" to \"x.db.bak\""));
  const qsizetype moved = Log.indexOf(QStringLiteral("Renaming temporary database \"x.db.repaired_1\" to \"x.db\""));
  const qsizetype deleted = Log.indexOf(QStringLiteral("Deleting old database \"x.db.bak\""));
  const qsizetype after = Log.indexOf(QStringLiteral("<after>"));
  EXPECT_EQ(Log.value(before - 1), QStringLiteral("Closing source database")) << qPrintable(Log.join(u'\n'));
  EXPECT_TRUE(before < renamed && renamed < moved && moved < deleted && deleted < after);
  EXPECT_EQ(Log.last(), QStringLiteral("Repair successful!"));
  EXPECT_EQ(Files(), (QStringList{QStringLiteral("original.db"), QStringLiteral("x.db"), QStringLiteral("x.db.repaired")}));
  QFile kept(Path(QStringLiteral("x.db.repaired")));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("someone else's"));
  ExpectSameRows(QStringLiteral("original.db"), QStringLiteral("x.db"), {QStringLiteral("(select rowid, * from t)")});
}

// A kill may come between any two steps of the swap: at each of them the database's path names a
// whole database, the original until the one rename that puts the copy there.
TEST_F(SQLiteRepairTest, InPlaceTheDatabasePathNamesAWholeDatabaseThroughoutTheSwap) {
  Make(QStringLiteral("x.db"), QStringLiteral("create table t(x, y);") + NumberedRows(QStringLiteral("t"), 250));
  const QByteArray original = Hash(Path(QStringLiteral("x.db")));
  QStringList gaps;
  // Set directly instead of through Repair, because this callback must look at the disk at the
  // moment of each message.
  Repairer.FCallback = [&](const QString& text, bool&) {
    Log.append(text);
    // Any message that arrives while x.db is missing marks a gap. When the rename of the temporary
    // file is announced it has not happened yet, so the path must still hold the original's bytes.
    if (!QFile::exists(Path(QStringLiteral("x.db"))))
      gaps.append(text);
    else if (text.startsWith(QLatin1String("Renaming temporary")) && Hash(Path(QStringLiteral("x.db"))) != original)
      gaps.append(text);
  };
  // The test has no connection open on x.db, so there is nothing to release or reopen.
  Repairer.FBeforeRepair = [](QObject*) {};
  Repairer.FAfterRepair = [](QObject*) {};
  Repairer.SQLiteRepair(Engine(), Path(QStringLiteral("x.db")), QString(), QByteArray(), true);
  EXPECT_TRUE(gaps.isEmpty()) << qPrintable(gaps.join(u'\n'));
  EXPECT_EQ(Log.last(), QStringLiteral("Repair successful!"));
  EXPECT_EQ(Files(), QStringList{QStringLiteral("x.db")});
  auto copy = Open(QStringLiteral("x.db"));
  EXPECT_EQ(copy->GetStringValue(QStringLiteral("select count(*) from t")), QStringLiteral("250"));
}

// The engine cannot take one row's text (out of memory when it copies it): that row is not written
// with a NULL in its place but fails, is counted, and an in-place run keeps the original.
TEST_F(SQLiteRepairTest, AValueTheEngineCannotBindFailsItsRowAndTheOriginalIsKept) {
  Make(QStringLiteral("x.db"), QStringLiteral("create table t(x, y);") + NumberedRows(QStringLiteral("t"), 250));
  const QByteArray original = Hash(Path(QStringLiteral("x.db")));
  // The replacement lasts as long as this object. It makes the bind fail for one value, and
  // returning nullopt leaves every other value to the real function.
  TEngineStandIn<&TSQLite3Driver::sqlite3_bind_value> bind(
      Engine(), [](sqlite3_stmt*, int, const sqlite3_value* V) -> std::optional<int> {
        auto* value = const_cast<sqlite3_value*>(V);
        // The type is tested first because sqlite3_value_text would convert a number in place. The
        // space after the 7 keeps "row 70" and "row 71" from matching.
        if (Engine()->sqlite3_value_type(value) == SQLITE_TEXT &&
            QByteArray(reinterpret_cast<const char*>(Engine()->sqlite3_value_text(value))).startsWith("row 7 "))
          return SQLITE_NOMEM;
        return std::nullopt;
      });
  Repair(QStringLiteral("x.db"), QString(), true);
  EXPECT_TRUE(Log.contains(QStringLiteral("Skipped record 7"))) << qPrintable(Log.join(u'\n'));
  EXPECT_EQ(Log.last(), QStringLiteral("Repair finished with 1 errors"));
  // After a run with errors the backup is kept, while a clean run deletes it, as the swap test
  // above shows.
  EXPECT_EQ(Hash(Path(QStringLiteral("x.db.bak"))), original);
  auto copy = Open(QStringLiteral("x.db"));
  // Both counts must be 249. Had row 7 been written with a NULL, this one would still be 249 but
  // the count of all rows would be 250.
  EXPECT_EQ(copy->GetStringValue(QStringLiteral("select count(*) from t where y is not null")), QStringLiteral("249"));
  EXPECT_EQ(copy->GetStringValue(QStringLiteral("select count(*) from t")), QStringLiteral("249"));
}

TEST_F(SQLiteRepairTest, AStoppedOrRefusedRunLeavesTheSourceAndNoHalfWrittenFile) {
  Make(QStringLiteral("x.db"), QStringLiteral("create table t(x, y);") + NumberedRows(QStringLiteral("t"), 1000));
  Make(QStringLiteral("y.db"), QStringLiteral("create table old(z);"));
  const QByteArray x = Hash(Path(QStringLiteral("x.db")));
  const QByteArray y = Hash(Path(QStringLiteral("y.db")));
  const QStringList files{QStringLiteral("x.db"), QStringLiteral("y.db")};

  // Row 200 of 1000 is in the middle of the copying, before the swap begins, so the caller is
  // never asked to let go of the file.
  Repair(QStringLiteral("x.db"), QString(), true, QStringLiteral("Copied 200 records."));
  EXPECT_EQ(Log.last(), QStringLiteral("Repair aborted!"));
  EXPECT_FALSE(Log.contains(QStringLiteral("<before>")));
  EXPECT_EQ(Files(), files);
  EXPECT_EQ(Hash(Path(QStringLiteral("x.db"))), x);

  // y.db exists, so replacing must be allowed for the run to start at all. Its old content still
  // has to survive, which means that the copy may take its place only once it is complete.
  Repairer.FReplaceExisting = true;
  Repair(QStringLiteral("x.db"), QStringLiteral("y.db"), false, QStringLiteral("Copied 200 records."));
  EXPECT_EQ(Log.last(), QStringLiteral("Repair aborted!"));
  EXPECT_EQ(Files(), files);
  EXPECT_EQ(Hash(Path(QStringLiteral("y.db"))), y);
  // Repairer is shared by the runs of this test, so the option is put back for the next one.
  Repairer.FReplaceExisting = false;

  // A journal beside the source: the engine could not tell whose it is, so the swap is refused.
  QFile wal(Path(QStringLiteral("x.db-wal")));
  // An empty file is enough: its name beside x.db is what makes the swap refuse.
  ASSERT_TRUE(wal.open(QIODevice::WriteOnly));
  wal.close();
  Repair(QStringLiteral("x.db"), QString(), true);
  EXPECT_TRUE(Log.contains(QStringLiteral("The repaired database has been saved to ") + Path(QStringLiteral("x.db.repaired"))))
      << qPrintable(Log.join(u'\n'));
  // The closing notification comes even though the swap was refused, so a caller that let go of
  // the file gets the chance to connect again.
  EXPECT_EQ(Log.filter(QStringLiteral("<after>")).size(), 1);
  EXPECT_TRUE(Log.last().startsWith(QStringLiteral("Repair finished with")));
  EXPECT_EQ(Hash(Path(QStringLiteral("x.db"))), x);
  EXPECT_TRUE(QFile::exists(Path(QStringLiteral("x.db.repaired"))));
}

TEST_F(SQLiteRepairTest, TheSourceUnderAnyNameIsRefusedAsDestination) {
  Make(QStringLiteral("x.db"), QStringLiteral("create table t(x);"));
  ASSERT_TRUE(QFile::link(Path(QStringLiteral("x.db")), Path(QStringLiteral("symlink.db"))));
  ASSERT_EQ(::link(QFile::encodeName(Path(QStringLiteral("x.db"))).constData(),
                   QFile::encodeName(Path(QStringLiteral("hard.db"))).constData()),
            0);
  const QByteArray x = Hash(Path(QStringLiteral("x.db")));
  // With replacing allowed, an existing destination is no reason to refuse, so the exception must
  // come from its being the source.
  Repairer.FReplaceExisting = true;
  for (const char* name : {"./x.db", "symlink.db", "hard.db", "sub/../x.db"}) {
    // The system resolves "sub/../x.db" only if sub exists. Files() lists no directories, so sub
    // does not show up in the check below.
    QDir(FDir.path()).mkpath(QStringLiteral("sub"));
    EXPECT_THROW(Repair(QStringLiteral("x.db"), QString::fromUtf8(name), false), Exception) << name;
    EXPECT_TRUE(TSQLiteRepair::SameFile(Path(QStringLiteral("x.db")), Path(QString::fromUtf8(name)))) << name;
  }
  // A path that names no file is not the same file as an existing one.
  EXPECT_FALSE(TSQLiteRepair::SameFile(Path(QStringLiteral("x.db")), Path(QStringLiteral("missing.db"))));
  EXPECT_EQ(Files(), (QStringList{QStringLiteral("hard.db"), QStringLiteral("symlink.db"), QStringLiteral("x.db")}));
  EXPECT_EQ(Hash(Path(QStringLiteral("x.db"))), x);
}

} // namespace

namespace {

// The leaf pages of a file's tables (page number and the rowids its cells hold), read from the file:
// 4096-byte pages, the first one after the file header.
std::vector<std::pair<qint64, QList<qint64>>> LeafPages(const QByteArray& File) {
  // Reads SQLite's variable-length integer and moves at past it: seven bits per byte, high bits
  // first, with the top bit set while more bytes follow. A ninth byte counts with all eight bits.
  // For example 0x9a 0x6d is 26 * 128 + 109 = 3437.
  const auto varint = [&](qint64& at) {
    qint64 value = 0;
    for (int i = 0; i < 9; ++i) {
      const auto byte = static_cast<unsigned char>(File[at++]);
      if (i == 8)
        return (value << 8) | byte;
      value = (value << 7) | (byte & 0x7f);
      if (!(byte & 0x80))
        break;
    }
    return value;
  };
  std::vector<std::pair<qint64, QList<qint64>>> pages;
  // Page numbers start at 1, as in SQLite, so page p begins at byte (p - 1) * 4096.
  for (qint64 page = 1; page * 4096 <= File.size(); ++page) {
    const qint64 start = (page - 1) * 4096;
    // On page 1 the b-tree header follows the 100-byte file header; on the others it is at the
    // very start.
    const qint64 header = start + (page == 1 ? 100 : 0);
    // 0x0d marks a leaf of a table. Inner pages and index pages hold no rows of a table and are
    // passed over.
    if (static_cast<unsigned char>(File[header]) != 0x0d)
      continue;
    // Two bytes, high byte first, as are the cell pointers below.
    const int cells = (static_cast<unsigned char>(File[header + 3]) << 8) | static_cast<unsigned char>(File[header + 4]);
    QList<qint64> rowids;
    for (int i = 0; i < cells; ++i) {
      // The pointers follow the 8-byte leaf header, but the offsets they hold count from the start
      // of the page, which makes a difference on page 1.
      const qint64 pointer = header + 8 + 2 * i;
      qint64 at = start + ((static_cast<unsigned char>(File[pointer]) << 8) | static_cast<unsigned char>(File[pointer + 1]));
      varint(at); // the payload's size
      rowids.append(varint(at));
    }
    pages.emplace_back(page, rowids);
  }
  return pages;
}

} // namespace

// Damaged leaf pages: one whose cells name keys that go backwards (a scan meets 3437, 3438, then 1,
// 2, 3 ...), two whose cells are garbage. The repair ends, and copies every row of the sound pages
// once and nothing else.
TEST_F(SQLiteRepairTest, DamagedLeafPagesEndTheRepairWithEveryReadableRowCopiedOnce) {
  Make(QStringLiteral("src.db"), QStringLiteral("create table t(x, y);") + NumberedRows(QStringLiteral("t"), 3000));
  // Kept undamaged, so the test knows what every row looked like.
  ASSERT_TRUE(QFile::copy(Path(QStringLiteral("src.db")), Path(QStringLiteral("pristine.db"))));
  QFile file(Path(QStringLiteral("src.db")));
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  QByteArray bytes = file.readAll();
  const auto pages = LeafPages(bytes);
  // With this many leaves the three chosen pages are distinct and far from page 1, so the offsets
  // below need not allow for the file header. The rowids there are also large enough to take two
  // bytes.
  ASSERT_GT(pages.size(), 100u);
  QSet<qint64> lost;
  const size_t damaged[] = {pages.size() / 4, pages.size() / 2, pages.size() * 3 / 4};
  for (const size_t index : damaged) {
    const auto& [page, rowids] = pages[index];
    // The rowids come from the pages as they were before the damage, so lost names the original
    // rows that can no longer be read.
    for (const qint64 rowid : rowids)
      lost.insert(rowid);
    const qint64 start = (page - 1) * 4096;
    if (index == damaged[0]) {
      // Each cell's two-byte key becomes 1, 2, 3 ... in the same two bytes.
      for (int i = 0; i < rowids.size(); ++i) {
        const qint64 pointer = start + 8 + 2 * i;
        qint64 at = start + ((static_cast<unsigned char>(bytes[pointer]) << 8) | static_cast<unsigned char>(bytes[pointer + 1]));
        // The top bit says that another byte of the payload size follows; the loop stops on the
        // last one.
        while (static_cast<unsigned char>(bytes[at]) & 0x80)
          ++at;
        ++at; // past the payload's size
        // A set top bit means that the rowid goes on in a second byte, so there are two bytes to
        // overwrite.
        ASSERT_TRUE(static_cast<unsigned char>(bytes[at]) & 0x80);
        // 0x80 carries no value bits, so 0x80 0x01 reads as 1 and 0x80 0x02 as 2. Keeping the
        // length at two bytes leaves the rest of the cell where it was, and only the key is wrong.
        bytes[at] = char(0x80);
        bytes[at + 1] = char(i + 1);
      }
    } else {
      // Starts at byte 200, behind the page header and the cell pointers. The page still passes
      // for a table leaf with its old number of cells, but their contents are garbage.
      bytes.replace(start + 200, 3800, QByteArray(3800, '\x5a'));
    }
  }
  file.seek(0);
  file.write(bytes);
  file.close();

  Repair(QStringLiteral("src.db"), QStringLiteral("dst.db"), false);

  EXPECT_TRUE(Log.last().startsWith(QStringLiteral("Repair finished with"))) << qPrintable(Log.join(u'\n'));
  // The rewritten keys 1, 2, 3 also belong to sound rows at the start of the table. Meeting them
  // again must not show up as rows that the copy refused.
  EXPECT_TRUE(Log.filter(QStringLiteral("Skipped record")).isEmpty()) << qPrintable(Log.join(u'\n'));
  // The connection returned by Open lives until the end of the full expression, long enough for
  // Rows to read everything.
  const QStringList original = Rows(Open(QStringLiteral("pristine.db"))->Handle(), QStringLiteral("select rowid, x, y from t"));
  const QStringList copied = Rows(Open(QStringLiteral("dst.db"))->Handle(), QStringLiteral("select rowid, x, y from t"));
  QStringList readable;
  // A row looks like "1:3|1:3|3:row 3 ...". The first section is "1:3", and mid(2) leaves the
  // rowid 3.
  for (const QString& row : original)
    if (!lost.contains(row.section(u'|', 0, 0).mid(2).toLongLong()))
      readable.append(row);
  // Every row of a sound page, once; of the damaged ones none that is not the original row.
  for (const QString& row : std::as_const(readable))
    EXPECT_TRUE(copied.contains(row)) << qPrintable(row);
  for (const QString& row : copied)
    EXPECT_TRUE(original.contains(row)) << qPrintable(row);
  // A set drops repeated rows, so equal sizes mean that no row was copied twice.
  EXPECT_EQ(copied.size(), QSet<QString>(copied.begin(), copied.end()).size());
}

// In place, the repaired file keeps the original's mode; a file that cannot be written is refused
// before anything is made.
TEST_F(SQLiteRepairTest, InPlaceKeepsTheModeAndRefusesAReadOnlyFile) {
  const QByteArray x = QFile::encodeName(Path(QStringLiteral("x.db")));
  // The umask gives new files one fixed mode, which can match at most one of these three by
  // chance.
  for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0664)}) {
    Make(QStringLiteral("x.db"), QStringLiteral("create table t(x, y);") + NumberedRows(QStringLiteral("t"), 50));
    ASSERT_EQ(::chmod(x.constData(), mode), 0);
    struct stat before {};
    ASSERT_EQ(::stat(x.constData(), &before), 0);
    Repair(QStringLiteral("x.db"), QString(), true);
    EXPECT_EQ(Log.last(), QStringLiteral("Repair successful!")) << qPrintable(Log.join(u'\n'));
    struct stat after {};
    ASSERT_EQ(::stat(x.constData(), &after), 0);
    // The mask drops the file type bits and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(after.st_mode & 07777, mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    // Each round needs a fresh x.db, and after the last one the directory must be empty for the
    // listing at the end.
    QFile::remove(Path(QStringLiteral("x.db")));
  }
  Make(QStringLiteral("ro.db"), QStringLiteral("create table t(x, y);") + NumberedRows(QStringLiteral("t"), 50));
  ASSERT_TRUE(QFile::setPermissions(Path(QStringLiteral("ro.db")), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
  const QByteArray before = Hash(Path(QStringLiteral("ro.db")));
  struct stat original {};
  ASSERT_EQ(::stat(QFile::encodeName(Path(QStringLiteral("ro.db"))).constData(), &original), 0);
  // A try block instead of EXPECT_THROW, because the message has to be checked too.
  try {
    Repair(QStringLiteral("ro.db"), QString(), true);
    ADD_FAILURE() << "no refusal";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().contains(QLatin1String("read-only"))) << qPrintable(e.Message());
  }
  struct stat after {};
  ASSERT_EQ(::stat(QFile::encodeName(Path(QStringLiteral("ro.db"))).constData(), &after), 0);
  // The same inode shows that the file was not replaced by an equal one, and the listing below
  // that no temporary copy was left.
  EXPECT_EQ(after.st_ino, original.st_ino);
  EXPECT_EQ(after.st_mode, original.st_mode);
  EXPECT_EQ(Hash(Path(QStringLiteral("ro.db"))), before);
  EXPECT_EQ(Files(), (QStringList{QStringLiteral("ro.db")}));
}
