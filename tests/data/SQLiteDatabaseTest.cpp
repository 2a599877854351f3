/*
 * Runs TDLSQLiteDatabase against real SQLite engines and checks what comes back: query results,
 * event order, status values, stored bytes and the ESQLiteException raised on failure. Most tests
 * take a connection from the fixture, which places database files in a temporary folder, and
 * several close it and connect again to prove that a setting or change reached the file. Failures
 * are caught by Raised, which hands the exception back so that its message, parameters and fatal
 * flag can be compared. The engines and the logging switches are shared by the whole program, so a
 * test that changes shared state puts it back. The last checks need no connection: the shortening
 * of SQL for messages, and compile-time rules on lending a statement handle.
 */
#include "SQLite3.Database.h"
#include "SQLite3.StatementGuard.h"

#include "Data.QuoteTools.h"
#include "SQLite3.DataTypes.Storage.h"
#include "System.Logging.h"
#include "TestEngine.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

const QString cShim = QStringLiteral(DROQ_SQLCIPHER_SHIM);

// One engine of each kind for the whole program: loading and shutting engines down per test would
// only test the driver again.
QByteArray ReadAll(const QString& fileName) {
  // A file that cannot be opened reads as an empty array, just like an empty file, so a comparison
  // of two results means something only when the file is known to exist.
  QFile file(fileName);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE works here because the function returns void. It leaves only this helper, so after a
// failed open the calling test still goes on.
void WriteAll(const QString& fileName, const QByteArray& bytes) {
  QFile file(fileName);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The bytes are flushed and the file closed when the local QFile goes out of scope, so the
  // engine can open the finished file as soon as this returns.
  file.write(bytes);
}

// Runs Call and answers the engine error it raised.
template <class F> ESQLiteException Raised(F&& call) {
  // Only ESQLiteException is caught; another exception type passes through and fails the test in
  // gtest itself.
  try {
    call();
  } catch (const ESQLiteException& error) {
    return error;
  }
  ADD_FAILURE() << "no ESQLiteException";
  // The failure is already recorded. An exception with an empty message is returned so that the
  // caller's next checks have an object to look at.
  return ESQLiteException(QString());
}

class SQLiteDatabaseTest : public ::testing::Test {
protected:
  // A fatal failure in SetUp makes gtest skip the test body, so no test runs without a usable
  // folder.
  void SetUp() override { ASSERT_TRUE(FDir.isValid()); }

  QString Path(const QString& name) const { return FDir.filePath(name); }

  // A connection on a fresh file holding table t(a, b, c, d).
  std::unique_ptr<TDLSQLiteDatabase> OpenNew(const QString& name = QStringLiteral("test.db")) {
    auto db = std::make_unique<TDLSQLiteDatabase>();
    db->SetSQLite3Driver(Engine());
    db->SetFileName(Path(name));
    // The arguments are auto-vacuum mode, page size, encoding and key. CreateDatabase leaves the
    // connection open, which is why the table can be created without a call to SetConnected.
    db->CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
    db->Execute(QStringLiteral("create table t(a, b, c, d)"));
    return db;
  }

  std::unique_ptr<TDLSQLiteDatabase> Connect(const QString& fileName, bool readOnly = false,
                                             TSQLite3Driver* driver = Engine()) {
    // Driver, file name and read-only flag have to be in place before SetConnected(true), which
    // does the opening. Unlike OpenNew this expects the file to exist already; a missing one
    // raises.
    auto db = std::make_unique<TDLSQLiteDatabase>();
    db->SetSQLite3Driver(driver);
    db->SetFileName(fileName);
    db->SetOpenReadOnly(readOnly);
    db->SetConnected(true);
    return db;
  }

  // Connections held by a test body are destroyed before the fixture, so their files are closed by
  // the time the folder and its contents are deleted.
  QTemporaryDir FDir;
};

TEST_F(SQLiteDatabaseTest, OpensFilesMemoryAndReadOnly) {
  // The temporary pointer dies at the end of this statement, which closes the connection. The row
  // must therefore be read back from the file by the next one.
  OpenNew()->Execute(QStringLiteral("insert into t values (1, 2, 3, 4)"));

  auto db = Connect(Path(QStringLiteral("test.db")));
  EXPECT_TRUE(db->GetConnected());
  EXPECT_EQ(db->Status(), dsConnected);
  EXPECT_EQ(db->GetStringValue(QStringLiteral("select count(*) from t")), QStringLiteral("1"));
  // Pragmas of the open sequence; trusted_schema as the engine has it, and the user may switch it.
  EXPECT_EQ(db->GetStringValue(QStringLiteral("pragma foreign_keys")), QStringLiteral("1"));
  // The expected value is taken from a plain database rather than written as 0 or 1, because the
  // default of trusted_schema depends on how the engine was built.
  TTempDatabase plain;
  EXPECT_EQ(QStringList({db->GetStringValue(QStringLiteral("pragma trusted_schema"))}),
            plain.Column(QStringLiteral("pragma trusted_schema")));
  db->Execute(QStringLiteral("pragma trusted_schema = OFF"));
  EXPECT_EQ(db->GetStringValue(QStringLiteral("pragma trusted_schema")), QStringLiteral("0"));
  EXPECT_EQ(db->SavepointCount(), 0);
  QStringList databases;
  db->GetDatabases(databases);
  ASSERT_EQ(databases.size(), 1);
  EXPECT_TRUE(databases[0].startsWith(QStringLiteral("main=")));
  db->SetConnected(false);
  EXPECT_EQ(db->Status(), dsDisconnected);
  // The list still holds the main= entry from the first call, so an empty result shows that a
  // closed connection clears the list instead of leaving it alone.
  db->GetDatabases(databases);
  EXPECT_TRUE(databases.isEmpty());

  // Any spelling of the in-memory name is the in-memory database, never a file of that name.
  const QString cwd = QDir::currentPath();
  // A name wrongly taken for a file would be created relative to the current folder. Pointing that
  // at the temporary folder makes the exists check below look in the right place.
  QDir::setCurrent(FDir.path());
  for (const QString& name : {QStringLiteral(":memory:"), QStringLiteral(":MEMORY:"), QStringLiteral(":Memory:")}) {
    auto memory = Connect(name);
    memory->Execute(QStringLiteral("create table m(x)"));
    EXPECT_TRUE(memory->TableExists(QStringLiteral("m")));
    memory->SetConnected(false);
    // Closing an in-memory database destroys it, so its status is dsUnavailable, where a closed
    // file that can be opened again gave dsDisconnected above.
    EXPECT_EQ(memory->Status(), dsUnavailable);
    EXPECT_FALSE(QFileInfo::exists(FDir.filePath(name)));
  }
  // The current folder belongs to the whole process, and the temporary one is deleted after this
  // test, so it has to be restored for the tests that follow.
  QDir::setCurrent(cwd);

  auto readOnly = Connect(Path(QStringLiteral("test.db")), true);
  EXPECT_EQ(readOnly->GetStringValue(QStringLiteral("select a from t")), QStringLiteral("1"));
  const ESQLiteException error =
      Raised([&] { readOnly->Execute(QStringLiteral("insert into t values (5, 6, 7, 8)")); });
  // 8 is SQLITE_READONLY. The read just before succeeded, so the refusal concerns the write and
  // not the connection.
  EXPECT_EQ(error.GetParam(QStringLiteral("ErrorCode")), QStringLiteral("8"));
  EXPECT_TRUE(error.Message().startsWith(QStringLiteral("attempt to write a readonly database")));
}

// The triggers that keep a full-text table in step with its content table run on every write, as
// they do in the engine's shell; the engine keeps load_extension() out of a file's schema whatever
// trusted_schema says, and the user's switch to OFF refuses the schema's other functions.
TEST_F(SQLiteDatabaseTest, TheSchemaOfAFileRunsItsFullTextTriggersButCannotLoadExtensions) {
  // The trigger bodies contain semicolons of their own, so the script cannot simply be cut at each
  // one. The two views can be created although side_effect() is not registered yet, since the
  // engine looks functions up when a view is read.
  OpenNew()->Execute(QStringLiteral(
      "create table book(id integer primary key, title text);"
      "create virtual table book_fts using fts5(title, content = 'book', content_rowid = 'id');"
      "create trigger book_ai after insert on book begin"
      "  insert into book_fts(rowid, title) values (new.id, new.title); end;"
      "create trigger book_ad after delete on book begin"
      "  insert into book_fts(book_fts, rowid, title) values ('delete', old.id, old.title); end;"
      "create table shelf(id integer primary key);"
      "create table placed(shelf references shelf(id) on delete cascade, book references book(id));"
      "create trigger placed_ad after delete on placed begin delete from book where id = old.book; end;"
      "create view v as select side_effect() as x;"
      "create view loads as select load_extension('nothing_here') as x;"));
  auto db = Connect(Path(QStringLiteral("test.db")));
  db->Execute(QStringLiteral("insert into book values (1, 'sea stories'), (2, 'mountain tales')"));
  db->Execute(QStringLiteral("insert into shelf values (1); insert into placed values (1, 1)"));
  EXPECT_EQ(db->GetStringValue(QStringLiteral("select rowid from book_fts where book_fts match 'sea'")),
            QStringLiteral("1"));
  // A delete whose cascade reaches the full-text trigger (what Empty Table runs).
  db->Execute(QStringLiteral("delete from shelf"));
  // The chain is shelf 1, then its placed row by the foreign key cascade, then book 1 by
  // placed_ad, then its index entry by book_ad. Book 2 is on no shelf and remains. Without
  // foreign_keys switched on by the open sequence the cascade would not start.
  EXPECT_EQ(FileColumn(Path(QStringLiteral("test.db")), QStringLiteral("select group_concat(id) from book")),
            QStringList({"2"}));
  EXPECT_EQ(db->GetStringValue(QStringLiteral("select count(*) from book_fts where book_fts match 'sea'")),
            QStringLiteral("0"));

  // Extension loading is switched on so that the refusals below come from load_extension()
  // standing in a view, not from loading being disabled.
  db->SetLoadExtensionEnabled(true);
  // The order matters: the loop ends with OFF, and the first read of view v further down relies on
  // that setting.
  for (const char* trusted : {"ON", "OFF"}) {
    SCOPED_TRACE(trusted);
    db->Execute(QStringLiteral("pragma trusted_schema = %1").arg(QLatin1String(trusted)));
    EXPECT_TRUE(Raised([&] { db->GetStringValue(QStringLiteral("select x from loads")); })
                    .Message()
                    .startsWith(QStringLiteral("unsafe use of load_extension()")));
  }

  // A function of the program's own, not declared harmless, refused once the user switched it off.
  auto function = [](sqlite3_context* context, int, sqlite3_value**) { Engine()->sqlite3_result_int(context, 1); };
  // The engine takes a plain C function pointer, so the lambda captures nothing and reaches the
  // driver through Engine(). Functions belong to one connection and are not stored in the file,
  // hence the registration on db after it was opened.
  ASSERT_EQ(Engine()->sqlite3_create_function(db->Handle(), "side_effect", 0, SQLITE_UTF8, nullptr, function, nullptr,
                                              nullptr),
            SQLITE_OK);
  EXPECT_TRUE(Raised([&] { db->GetStringValue(QStringLiteral("select x from v")); })
                  .Message()
                  .startsWith(QStringLiteral("unsafe use of side_effect()")));
  db->Execute(QStringLiteral("pragma trusted_schema = ON"));
  EXPECT_EQ(db->GetStringValue(QStringLiteral("select x from v")), QStringLiteral("1"));
}

TEST_F(SQLiteDatabaseTest, FailedOpensAreFatalAndLeaveNothingOpen) {
  const QString missing = Path(QStringLiteral("missing.db"));
  const QString text = Path(QStringLiteral("text.db"));
  // 60 bytes repeated 40 times make 2400, well beyond the 100 bytes of an SQLite file header, so
  // the file is refused for its content and not for being too short.
  WriteAll(text, QByteArray("This is a plain text file and certainly no database at all.\n").repeated(40));
  const QString old = Path(QStringLiteral("old.db"));
  // The opening text is what marks a version 2 file; the zero bytes only pad it to 2048.
  WriteAll(old, QByteArray("** This file contains an SQLite 2.1 database **").leftJustified(2048, '\0'));

  struct TCase {
    QString FileName;
    QString Message;
    QString ErrorCode;
    TDatabaseStatus After;
  };
  // Both bad files give the engine's code 26, SQLITE_NOTADB, yet the old one gets a message of its
  // own. The missing file carries no engine code at all and leaves dsUnavailable instead of
  // dsAccessError.
  const TCase cases[] = {
      {missing, QStringLiteral("File %1 does not exist").arg(missing), QString(), dsUnavailable},
      {text, QStringLiteral("file is not a database"), QStringLiteral("26"), dsAccessError},
      {old, QStringLiteral("Database version is not supported"), QStringLiteral("26"), dsAccessError},
  };
  for (const TCase& c : cases) {
    // A new object for each case keeps the status and handle of one failure from being mistaken
    // for the result of the next.
    TDLSQLiteDatabase db;
    db.SetSQLite3Driver(Engine());
    db.SetFileName(c.FileName);
    const ESQLiteException error = Raised([&] { db.SetConnected(true); });
    EXPECT_TRUE(error.Message().startsWith(c.Message)) << qPrintable(error.Message());
    EXPECT_TRUE(error.FIsFatal) << qPrintable(c.FileName);
    EXPECT_EQ(error.GetParam(QStringLiteral("ErrorCode")), c.ErrorCode);
    EXPECT_EQ(error.GetParam(QStringLiteral("File")), c.FileName);
    EXPECT_FALSE(db.GetConnected());
    // The engine notices that a file is no database at the first read, when a handle already
    // exists. A null handle here shows that the failed open closed it again.
    EXPECT_EQ(db.Handle(), nullptr);
    EXPECT_EQ(db.Status(), c.After);
  }
  EXPECT_EQ(GetSQLiteFileVersion(old), 2);
  EXPECT_EQ(GetSQLiteFileVersion(text), 0);
  // 0 stands both for a file that is not recognized and for one that does not exist, so a caller
  // that needs the difference has to check for existence itself.
  EXPECT_EQ(GetSQLiteFileVersion(missing), 0);

  TDLSQLiteDatabase noDriver;
  noDriver.SetFileName(QStringLiteral(":memory:"));
  EXPECT_EQ(Raised([&] { noDriver.SetConnected(true); }).Message(), QStringLiteral("SQLite Library not loaded"));
  EXPECT_EQ(Raised([&] { noDriver.Execute(QStringLiteral("select 1")); }).Message(),
            QStringLiteral("Database not connected."));
  // Without a connection GetStringValue answers an empty string where Execute raises, so an empty
  // answer alone does not prove that the query ran.
  EXPECT_EQ(noDriver.GetStringValue(QStringLiteral("select 1")), QString());
}

TEST_F(SQLiteDatabaseTest, CreateDatabaseWritesItsParametersAndNeverTouchesAnExistingFile) {
  const QString fileName = Path(QStringLiteral("new.db"));
  {
    TDLSQLiteDatabase db;
    db.SetSQLite3Driver(Engine());
    db.SetFileName(fileName);
    // These three settings are fixed in a file once it has content, so they must reach the engine
    // before the first table is written. The values differ from those OpenNew uses.
    db.CreateDatabase(1, 8192, QStringLiteral("UTF-16le"), QByteArray());
    EXPECT_TRUE(db.GetConnected());
    EXPECT_EQ(db.Status(), dsConnected);
    EXPECT_EQ(db.Pragmas().DatabaseParams().GetAutoVacuum(), 1);
    EXPECT_EQ(db.Pragmas().DatabaseParams().GetPageSize(), 8192);
    EXPECT_EQ(db.Pragmas().DatabaseParams().GetEncoding(), QStringLiteral("UTF-16le"));
    // A second call on an open connection is refused before it changes anything: the connection
    // stays open and the create table below still works on the first file.
    EXPECT_EQ(Raised([&] { db.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray()); }).Message(),
              QStringLiteral("Already connected"));
    EXPECT_TRUE(db.GetConnected());
    db.Execute(QStringLiteral("create table x(y)"));
  }
  // The first connection closed at the end of its block, so the values compared here are read from
  // the file and not remembered by the object.
  auto reopened = Connect(fileName);
  EXPECT_EQ(reopened->Pragmas().DatabaseParams().GetAutoVacuum(), 1);
  EXPECT_EQ(reopened->Pragmas().DatabaseParams().GetPageSize(), 8192);
  EXPECT_EQ(reopened->Pragmas().DatabaseParams().GetEncoding(), QStringLiteral("UTF-16le"));
  // The connection is closed first, so that the bytes read next are not taken while a connection
  // still holds the file.
  reopened.reset();

  const QByteArray before = ReadAll(fileName);
  TDLSQLiteDatabase again;
  again.SetSQLite3Driver(Engine());
  again.SetFileName(fileName);
  // The page size and encoding asked for differ from those in the file, so a call that went ahead
  // would show up in the byte comparison below.
  const ESQLiteException error = Raised([&] { again.CreateDatabase(0, 1024, QStringLiteral("UTF-8"), QByteArray()); });
  EXPECT_EQ(error.Message(), QStringLiteral("File %1 already exists").arg(fileName));
  EXPECT_TRUE(error.FIsFatal);
  EXPECT_FALSE(again.GetConnected());
  EXPECT_EQ(ReadAll(fileName), before);
}

TEST_F(SQLiteDatabaseTest, ScriptBindsByNameAndPositionAndStopsAtTheFirstError) {
  auto db = OpenNew();
  TParams params;
  // The prefix is part of the name: :a, $b and @c match the script exactly as written. The fourth
  // entry is a bare ?, and ?4 in the script receives its value.
  params.CreateParam(ftUnknown, QStringLiteral(":a")).SetAsInteger(1);
  params.CreateParam(ftUnknown, QStringLiteral("$b")).SetAsString(QStringLiteral("two"));
  params.CreateParam(ftUnknown, QStringLiteral("@c")).SetAsFloat(3.5);
  params.CreateParam(ftUnknown, QStringLiteral("?")).SetAsLargeInt(4);
  // This parameter is given no value, so it binds as null. The third statement uses it for d.
  params.CreateParam(ftWideString, QStringLiteral("?5"));
  // One list serves all three statements, though each uses a different part of it. Entries a
  // statement has no use for must be passed over without an error.
  db->Execute(QStringLiteral("insert into t values (:a, $b, @c, ?4); update t set d = d + 1 where a = :a; "
                             "insert into t values (:a, null, null, ?5)"),
              &params);
  QStringList values;
  // d reads 5 because 4 was inserted and the update, which ran before the second insert, added 1.
  // Concatenating a null gives null, so the second row comes back as an empty entry: a null value
  // is kept in the list, not skipped.
  db->GetColumnValues(QStringLiteral("select a || '|' || b || '|' || c || '|' || d || '|' || "
                                     "coalesce(typeof(b), '') from t order by rowid"),
                      values, 0);
  // The third statement left b, c and d null.
  EXPECT_EQ(values, (QStringList{QStringLiteral("1|two|3.5|5|text"), QString()})) << qPrintable(values.join(u','));
  EXPECT_EQ(db->GetStringValue(QStringLiteral("select count(*) from t where d is null")), QStringLiteral("1"));

  // The second statement fails: the first stays done, the third never runs.
  db->Execute(QStringLiteral("delete from t; create table u(a, b, c check (c < 0), d)"));
  // @c is 3.5, which breaks the check c < 0. The statement is spread over seven lines so that the
  // message, which keeps five and adds dots, can be told apart from the SQL field, which keeps all
  // of them.
  const QString failing = QStringLiteral("insert into u\nvalues\n(\n:a,\n$b,\n@c,\n?4)");
  const ESQLiteException error = Raised([&] {
    db->Execute(QStringLiteral("insert into t values (:a, $b, @c, ?4);\n") + failing +
                    QStringLiteral(";\ninsert into t values (9, 9, 9, 9)"),
                &params);
  });
  // The first statement's row is there and the 9 of the third is not. No transaction is wrapped
  // around a script, so what ran before the error is not undone.
  EXPECT_EQ(db->GetStringValue(QStringLiteral("select group_concat(a) from t")), QStringLiteral("1"));
  EXPECT_TRUE(error.Message().endsWith(QStringLiteral("\n\nSQL Statement:\n\ninsert into u\nvalues\n(\n:a,\n$b,...")))
      << qPrintable(error.Message());
  QStringList fields;
  error.AddDataFields(fields);
  // The SQL field holds the failing statement alone, with its closing semicolon, not the whole
  // script. 19 is SQLITE_CONSTRAINT. All five parameters are listed with their types, although the
  // statement uses four.
  EXPECT_EQ(fields, (QStringList{QStringLiteral("ErrorCode=19"), QStringLiteral("Database Alias="),
                                 QStringLiteral("File=") + db->GetFileName(),
                                 QStringLiteral("SQL=\n") + failing + QLatin1Char(';'),
                                 QStringLiteral("SQL param 1(integer)=1"), QStringLiteral("SQL param 2(text)=two"),
                                 QStringLiteral("SQL param 3(float)=3.5"), QStringLiteral("SQL param 4(int64)=4"),
                                 QStringLiteral("SQL param 5=null")}))
      << qPrintable(fields.join(u'\n'));
}

TEST_F(SQLiteDatabaseTest, TextsPassToAndFromTheEngineUnitForUnit) {
  auto db = OpenNew();
  // A name may begin with U+FEFF: the engine's texts are not streams with a byte-order mark.
  const QString bom(QChar(0xFEFF));
  db->Execute(QStringLiteral("create table u(\"%1c\", d)").arg(bom));
  QStringList names;
  db->Schema().GetFieldNamesFromSQL(QStringLiteral("select * from u"), names);
  EXPECT_EQ(names, (QStringList{bom + QStringLiteral("c"), QStringLiteral("d")}));

  // The engine ends an SQL text at a NUL character: such a text is refused whole, so what stands
  // before the NUL never runs on its own.
  db->Execute(QStringLiteral("insert into t values (1, 2, 3, 4)"));
  // The text before the NUL is a complete delete without a where clause. Run on its own it would
  // empty t, and the count below would be 0.
  const ESQLiteException error =
      Raised([&] { db->Execute(QStringLiteral("delete from t") + QChar(0) + QStringLiteral(" where a = 9")); });
  EXPECT_TRUE(error.Message().contains(QStringLiteral("NUL"))) << qPrintable(error.Message());
  EXPECT_EQ(db->GetStringValue(QStringLiteral("select count(*) from t")), QStringLiteral("1"));

  // A bound text is stored character for character as UTF-8: a character beyond the basic plane, a NUL
  // inside, an empty text (not NULL), a leading U+FEFF or U+FFFE (not a byte-order mark here), and a
  // lone surrogate, which has no UTF-8 form, as U+FFFD without taking the unit after it along.
  const QString emoji = QStringLiteral("\U0001F600");
  // Stored is typeof() followed by hex(), so a, NUL, b gives text and 610062, and an empty text
  // gives just the word text where a null would give null. In the last case the first D83D stands
  // alone and becomes EFBFBD, while the second still joins DE00 to give F09F9880.
  const struct {
    QString Text;
    const char* Stored;
  } cases[] = {
      {QStringLiteral("caf\u00e9 ") + emoji, "text636166C3A920F09F9880"},
      {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), "text610062"},
      {QStringLiteral(""), "text"},
      {QChar(0xFEFF) + emoji, "textEFBBBFF09F9880"},
      {QChar(0xFFFE) + emoji, "textEFBFBEF09F9880"},
      {QChar(0xD800) + QStringLiteral("x"), "textEFBFBD78"},
      {QStringLiteral("x") + QChar(0xDC00), "text78EFBFBD"},
      {QStringLiteral("x") + QChar(0xDC00) + QStringLiteral("y"), "text78EFBFBD79"},
      {QStringLiteral("x") + QChar(0xD83D) + QChar(0xD83D) + QChar(0xDE00), "text78EFBFBDF09F9880"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Stored);
    TParams params;
    params.Add().SetAsString(c.Text);
    // The list is offered to both statements. The delete has no place for a parameter and must
    // still run, so an extra unnamed value is not a range error.
    db->Execute(QStringLiteral("delete from u; insert into u(d) values (?)"), &params);
    EXPECT_EQ(db->GetStringValue(QStringLiteral("select typeof(d) || hex(d) from u")).toStdString(), c.Stored);
  }
}

TEST_F(SQLiteDatabaseTest, ParametersOfEveryKind) {
  auto db = OpenNew();
  QStringList names;
  // The entries follow the engine's parameter numbers: ?, :name and @other are 1 to 3 and ?7 is 7.
  // Numbers 4 to 6 belong to nobody and come back as empty names, like the unnamed first, which
  // gives seven entries.
  db->GetParamNames(QStringLiteral("select ?, :name, @other, ?7"), names);
  EXPECT_EQ(names, (QStringList{QString(), QStringLiteral(":name"), QStringLiteral("@other"), QString(), QString(),
                                QString(), QStringLiteral("?7")}));
  // SQL that cannot be prepared raises nothing here, but it does clear the names left by the call
  // before.
  db->GetParamNames(QStringLiteral("select * from missing where a = ?"), names);
  EXPECT_TRUE(names.isEmpty());
  TParams created;
  db->CreateParams(QStringLiteral("insert into t values (:a, :b, 1, 2)"), created);
  ASSERT_EQ(created.Count(), 2);
  EXPECT_EQ(created[1].Name(), QStringLiteral(":b"));
  EXPECT_TRUE(created[1].IsNull());

  // A value list: integer, text and float by position.
  db->Execute(QStringLiteral("insert into t values (?, ?, ?, null)"), {1, QStringLiteral("x"), 3.5});
  EXPECT_EQ(db->GetStringValue(QStringLiteral("select typeof(a) || typeof(b) || typeof(c) from t")),
            QStringLiteral("integertextreal"));

  // Dates and times as text, blobs as blobs (an empty one is not NULL), booleans as 1 and 0.
  db->Execute(QStringLiteral("delete from t"));
  double when = 0;
  ASSERT_TRUE(TryEncodeDateTime(2024, 2, 29, 13, 5, 9, 42, when));
  TParams typed;
  // The same moment goes in twice: SetAsDate keeps its date part and SetAsTime its time part, down
  // to the 42 milliseconds.
  typed.Add().SetAsDate(when);
  typed.Add().SetAsTime(when);
  typed.Add().SetAsBlob(QByteArray());
  typed.Add().SetAsBoolean(true);
  db->Execute(QStringLiteral("insert into t values (?, ?, ?, ?)"), &typed);
  // The concatenation also guards the empty blob: had it been bound as null, the whole result
  // would be null instead of containing blob0.
  EXPECT_EQ(db->GetStringValue(QStringLiteral("select a || ' ' || b || ' ' || typeof(c) || length(c) || ' ' || d "
                                              "from t")),
            QStringLiteral("2024-02-29 13:05:09.042 blob0 1"));

  // Only the names the statement knows are bound; a name without a prefix is the engine's range
  // error; a type the engine cannot take is refused.
  TParams partial;
  partial.CreateParam(ftInteger, QStringLiteral(":unused")).SetAsInteger(7);
  partial.CreateParam(ftInteger, QStringLiteral(":used")).SetAsInteger(8);
  db->Execute(QStringLiteral("delete from t; insert into t values (:used, 0, 0, 0)"), &partial);
  EXPECT_EQ(db->GetStringValue(QStringLiteral("select a from t")), QStringLiteral("8"));
  TParams bare;
  bare.CreateParam(ftInteger, QStringLiteral("used")).SetAsInteger(1);
  // 25 is SQLITE_RANGE. The missing colon is not forgiven by trying the name with a prefix, so the
  // mistake surfaces instead of the parameter quietly staying null.
  EXPECT_EQ(Raised([&] { db->Execute(QStringLiteral("select :used"), &bare); }).GetParam(QStringLiteral("ErrorCode")),
            QStringLiteral("25"));
  TParams stamp;
  stamp.CreateParam(ftTimeStamp, QStringLiteral(":used")).SetValue(1.0);
  EXPECT_EQ(Raised([&] { db->Execute(QStringLiteral("select :used"), &stamp); }).Message(),
            QStringLiteral("Unsupported field type in BindParams: ftTimeStamp"));
}

TEST_F(SQLiteDatabaseTest, EventsAndBookkeepingOfExecute) {
  auto db = OpenNew();
  QStringList events;
  // The handlers write to one list, so the comparisons check the order of the events as well as
  // their texts.
  QObject::connect(db.get(), &TDLSQLiteDatabase::BeforePrepare,
                   [&](QObject*, const QString& sql) { events << QStringLiteral("prepare ") + sql; });
  QObject::connect(db.get(), &TDLSQLiteDatabase::AfterPrepare,
                   [&](QObject*, const QString&, int code) { events << QStringLiteral("prepared %1").arg(code); });
  QObject::connect(db.get(), &TDLSQLiteDatabase::BeforeExecute,
                   [&](QObject*, const QString& sql) { events << QStringLiteral("execute ") + sql; });
  // AfterExecute takes its handlers through Add, not through a Qt signal connection, so the lambda
  // is wrapped in a THandler.
  THandler<QObject*, const QString&> executed(
      [&](QObject*, const QString& sql) { events << QStringLiteral("executed ") + sql; });
  db->AfterExecute().Add(executed.Event());
  QStringList profiled;
  QObject::connect(db.get(), &TDLSQLiteDatabase::OnProfile,
                   [&](QObject*, const QString& sql, quint64) { profiled << sql; });

  db->Execute(QStringLiteral("  -- nothing\n"));
  db->Execute(QString());
  // A text with nothing but a comment is prepared successfully with code 0 but yields no
  // statement, so no execute events follow. The empty string raises no events at all.
  EXPECT_EQ(events, (QStringList{QStringLiteral("prepare   -- nothing\n"), QStringLiteral("prepared 0")}));
  events.clear();
  db->Execute(QStringLiteral("select 1;select 2"));
  // Each statement goes through all four steps before the next is prepared, so a later statement
  // can rely on what an earlier one did to the schema. Its text includes its own semicolon.
  EXPECT_EQ(events, (QStringList{QStringLiteral("prepare select 1;"), QStringLiteral("prepared 0"),
                                 QStringLiteral("execute select 1;"), QStringLiteral("executed select 1;"),
                                 QStringLiteral("prepare select 2"), QStringLiteral("prepared 0"),
                                 QStringLiteral("execute select 2"), QStringLiteral("executed select 2")}))
      << qPrintable(events.join(u'\n'));
  EXPECT_EQ(profiled, (QStringList{QStringLiteral("select 1;"), QStringLiteral("select 2")}));
  events.clear();
  // Reads fire only the prepare events.
  db->GetStringValue(QStringLiteral("select 3"));
  EXPECT_EQ(events, (QStringList{QStringLiteral("prepare select 3"), QStringLiteral("prepared 0")}));

  // Savepoints are mirrored from the statements that ran.
  db->Execute(QStringLiteral("savepoint a; savepoint b; savepoint A; release a"));
  // Names match without regard to case and a release takes the innermost match. The stack a, b, A
  // therefore loses A and keeps a and b, with index 0 the outermost.
  EXPECT_EQ(db->SavepointCount(), 2);
  EXPECT_EQ(db->GetSavepoint(1), QStringLiteral("b"));
  db->Execute(QStringLiteral("rollback to a"));
  // Rolling back to a savepoint drops those opened after it but keeps the savepoint itself: b goes
  // and a stays, until the release that follows.
  EXPECT_EQ(db->SavepointCount(), 1);
  db->Execute(QStringLiteral("release a"));
  EXPECT_EQ(db->SavepointCount(), 0);
  // The first savepoint outside a transaction opens one, and releasing that savepoint ends it.
  EXPECT_FALSE(db->GetInTransaction());
  EXPECT_EQ(Raised([&] { db->Commit(); }).Message(), QStringLiteral("No open transaction"));
  db->BeginTransaction();
  EXPECT_EQ(Raised([&] { db->BeginTransaction(); }).Message(), QStringLiteral("Transaction already open"));
  // The refused second BeginTransaction left the first transaction open, so there is still one to
  // roll back.
  db->Rollback();

  // A statement handle left open is reset before a write and detached when its connection goes.
  db->Execute(QStringLiteral("insert into t values (1, 1, 1, 1)"));
  auto handle = db->CreateSQLHandle(QStringLiteral("select a from t"));
  db->Prepare(handle.get());
  EXPECT_TRUE(handle->Prepared());
  EXPECT_TRUE(handle->Complete());
  // The handle outlives its connection here and is destroyed at the end of the test with no
  // database behind it.
  db.reset();
  EXPECT_EQ(handle->Database(), nullptr);
}

TEST_F(SQLiteDatabaseTest, ReadsCountsAndChecks) {
  auto db = OpenNew();
  db->Execute(QStringLiteral("insert into t values (1, 'x', null, 4); insert into t values (2, 'y', 3, 4)"));
  const auto records = db->GetRecordSet(QStringLiteral("select a, b as bee, c from t order by a"));
  EXPECT_EQ(records->GetNames(), (QStringList{QStringLiteral("a"), QStringLiteral("bee"), QStringLiteral("c")}));
  ASSERT_EQ(records->GetRecordCount(), 2);
  // Rows are counted from 0, so 1 is the second row, and the column is found by its alias bee
  // rather than by b.
  EXPECT_EQ(records->GetValueByName(1, QStringLiteral("bee")), QStringLiteral("y"));
  QStringList values{QStringLiteral("kept")};
  // The column index also starts at 0, so 1 means b. GetColumnValues appends to the list it is
  // given, which is why the entry kept survives; a caller that wants only the new values must
  // clear it first.
  db->GetColumnValues(QStringLiteral("select a, b from t order by a"), values, 1);
  EXPECT_EQ(values, (QStringList{QStringLiteral("kept"), QStringLiteral("x"), QStringLiteral("y")}));

  EXPECT_EQ(db->GetRecordCount(QStringLiteral("select * from t")), 2);
  EXPECT_EQ(db->GetRecordCount(QStringLiteral("select * from t;")), 2);
  // Asking for the count of an insert answers 0 and must not run it: the next line still finds two
  // rows.
  EXPECT_EQ(db->GetRecordCount(QStringLiteral("insert into t values (0, 0, 0, 0)")), 0);
  EXPECT_EQ(db->GetStringValue(QStringLiteral("select count(*) from t")), QStringLiteral("2"));
  EXPECT_EQ(db->GetRecordCount(QStringLiteral("explain select * from t")) > 0, true);

  // A row-returning PRAGMA is never run a second time to count it.
  int prepared = 0;
  const QMetaObject::Connection counting =
      QObject::connect(db.get(), &TDLSQLiteDatabase::BeforePrepare, [&](QObject*, const QString&) { ++prepared; });
  // -1 means that the number is not known, as opposed to 0 rows. The counter on BeforePrepare
  // shows that nothing was prepared to find out.
  EXPECT_EQ(db->GetRecordCount(QStringLiteral("pragma table_info(t)")), -1);
  EXPECT_EQ(prepared, 0);
  QObject::disconnect(counting);

  struct TCursorCase {
    const char* SQL;
    bool HasCursor;
  };
  for (const TCursorCase& c : {TCursorCase{"pragma user_version = 3", true}, TCursorCase{"explain select 1", true},
                               TCursorCase{"insert into t values (1, 2, 3, 4)", false},
                               TCursorCase{"select icu_load_collation('de_DE', 'german')", false},
                               TCursorCase{"with x as (select 1) select * from x", true}})
    EXPECT_EQ(db->HasSQLCursor(QString::fromLatin1(c.SQL)), c.HasCursor) << c.SQL;

  // An encoding is a value, never more SQL: it is refused before anything runs.
  EXPECT_THROW(db->Pragmas().DatabaseParams().SetEncoding(QStringLiteral("UTF-8\"; drop table t; --")), Exception);
  EXPECT_TRUE(db->TableExists(QStringLiteral("t")));

  // IsValidSQL turns a failed check into false, while CheckValidSQL raises the engine's error, for
  // callers that need to show the reason.
  EXPECT_FALSE(db->IsValidSQL(QStringLiteral("select * from missing")));
  EXPECT_TRUE(db->IsValidSQL(QStringLiteral("select * from t")));
  EXPECT_TRUE(Raised([&] { db->CheckValidSQL(QStringLiteral("select * from missing")); })
                  .Message()
                  .startsWith(QStringLiteral("no such table: missing")));
  // The list is split at semicolons, blanks around a name are dropped, and a name already in
  // quotes loses them before it is quoted anew, so it does not end up quoted twice.
  EXPECT_EQ(db->FormatFieldsList(QStringLiteral("a; \"b c\";d")),
            QuoteIdentifier(QStringLiteral("a")) + QStringLiteral(", ") + QuoteIdentifier(QStringLiteral("b c")) +
                QStringLiteral(", ") + QuoteIdentifier(QStringLiteral("d")));
}

TEST_F(SQLiteDatabaseTest, ProgressCancelsAndCloseRollsBack) {
  auto db = OpenNew();
  // A hundred million rows keep the engine busy long enough for the fiftieth progress call to
  // arrive well before the query could finish.
  const QString longQuery = QStringLiteral(
      "with recursive n(i) as (select 1 union all select i + 1 from n where i < 100000000) select count(*) from n");
  int calls = 0;
  // Calls 1 to 49 answer true and call 50 answers false. The count of exactly 50 below shows that
  // the engine stops at the first refusal and does not ask again.
  THandler<QObject*, bool&> progress([&](QObject*, bool& proceed) { proceed = ++calls < 50; });
  db->OnProgress().Add(progress.Event());
  const ESQLiteException stopped = Raised([&] { db->Execute(longQuery); });
  // 9 is SQLITE_INTERRUPT.
  EXPECT_EQ(stopped.GetParam(QStringLiteral("ErrorCode")), QStringLiteral("9"));
  EXPECT_EQ(calls, 50);
  // A read cut short is an error, never a short answer.
  calls = 0;
  QStringList values;
  EXPECT_EQ(Raised([&] {
              db->GetValues(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where "
                                           "i < 100000000) select i from n"),
                            values);
            }).GetParam(QStringLiteral("ErrorCode")),
            QStringLiteral("9"));
  // The counter has reached its limit, so a handler left in place would cancel the next statement
  // that reports progress.
  db->OnProgress().Remove(progress.Event());
  EXPECT_EQ(db->GetStringValue(QStringLiteral("select 40 + 2")), QStringLiteral("42"));

  db->BeginTransaction();
  db->Execute(QStringLiteral("insert into t values (1, 2, 3, 4)"));
  // Closing with the transaction still open discards the insert. The same object can then be
  // connected again, since it keeps its driver and file name.
  db->SetConnected(false);
  db->SetConnected(true);
  EXPECT_EQ(db->GetStringValue(QStringLiteral("select count(*) from t")), QStringLiteral("0"));
}

// A handler of the running statement (the engine's progress, a report between statements) cannot
// start another statement on the same connection: every way in is refused with the connection's
// error, the running statement goes on to its end, and afterwards statements run as before.
TEST_F(SQLiteDatabaseTest, AStatementBegunInsideTheRunningOneIsRefused) {
  auto db = OpenNew();
  db->Execute(QStringLiteral("insert into t values (1, 2, 3, 4)"));
  QStringList values;
  // Each entry is one way to start a statement. They are called from inside the progress handler,
  // so they use the very connection that is busy.
  const std::vector<std::pair<const char*, std::function<void()>>> nested = {
      {"Execute", [&] { db->Execute(QStringLiteral("delete from t")); }},
      {"GetStringValue", [&] { db->GetStringValue(QStringLiteral("select count(*) from t")); }},
      {"IsValidSQL", [&] { db->IsValidSQL(QStringLiteral("select * from t")); }},
      {"GetValues", [&] { db->GetValues(QStringLiteral("select a from t"), values); }},
  };
  // Ten thousand rows are enough for progress to be reported while the query still runs to its end
  // quickly. The result 10000 proves that the refused calls did not disturb it.
  const QString counting = QStringLiteral(
      "with recursive n(i) as (select 1 union all select i + 1 from n where i < 10000) select count(*) from n");
  for (const auto& [name, call] : nested) {
    QStringList answers;
    THandler<QObject*, bool&> progress([&](QObject*, bool&) {
      // The exception is caught inside the handler, so it does not travel through the engine's C
      // code or cancel the outer query. A nested call that got through would leave the word ran,
      // which the check on the answers rejects.
      try {
        call();
        answers.append(QStringLiteral("ran"));
      } catch (const ESQLiteException& E) {
        answers.append(E.Message());
      }
    });
    db->OnProgress().Add(progress.Event());
    EXPECT_EQ(db->GetStringValue(counting), QStringLiteral("10000")) << name;
    const qsizetype fromEngine = answers.size();
    bool proceed = true;
    // This calls the handler once more from outside a running query, which accounts for the one
    // extra answer. That call must be refused as well, although the engine is idle.
    db->ReportProgress(proceed);
    // The handler and the list it fills live for one round of the loop, so it is removed before
    // they are destroyed.
    db->OnProgress().Remove(progress.Event());
    EXPECT_GT(fromEngine, 0) << name;
    EXPECT_EQ(answers.size(), fromEngine + 1) << name;
    for (const QString& answer : answers)
      EXPECT_TRUE(answer.startsWith(cStatementInsideStatement)) << name << ": " << qPrintable(answer);
  }
  // The row is still there, so the nested delete did nothing, neither during the query nor in the
  // report after it.
  EXPECT_EQ(db->GetStringValue(QStringLiteral("select count(*) from t")), QStringLiteral("1"));
}

// Collects what the diagnostic log receives.
class TCapturingLogger : public ILogger {
public:
  // Text and parameters are joined into one line, so the search for a key covers both.
  void Log(const QString& msg, const QString& params) override { Lines << msg + QLatin1Char(' ') + params; }
  void CheckStartupTime(double) override {}
  QStringList Lines;
};

TEST_F(SQLiteDatabaseTest, KeysNeverLeaveTheConnectionInClear) {
  // The logger and the two switches are global. Their old values are kept here and restored below,
  // so later tests log as before.
  auto logger = std::make_shared<TCapturingLogger>();
  TLogging::RegisterLogger(logger);
  const bool requested = TLogging::LoggingRequested();
  const bool available = TLogging::LoggingAvailable();
  TLogging::SetLoggingRequested(true);
  TLogging::SetLoggingAvailable(true);

  // The connection is opened after the logger is registered, so the log covers the opening as
  // well.
  auto db = OpenNew();
  QStringList shown;
  // One handler serves three of the events. AfterPrepare and OnProfile pass an extra argument and
  // need lambdas of their own, but fill the same list.
  auto record = [&](QObject*, const QString& sql) { shown << sql; };
  QObject::connect(db.get(), &TDLSQLiteDatabase::BeforePrepare, record);
  QObject::connect(db.get(), &TDLSQLiteDatabase::BeforeExecute, record);
  THandler<QObject*, const QString&> afterExecute(record);
  db->AfterExecute().Add(afterExecute.Event());
  QObject::connect(db.get(), &TDLSQLiteDatabase::AfterPrepare,
                   [&](QObject*, const QString& sql, int) { shown << sql; });
  QObject::connect(db.get(), &TDLSQLiteDatabase::OnProfile,
                   [&](QObject*, const QString& sql, quint64) { shown << sql; });
  // A folder cannot be attached: the statement fails after its key was read.
  const ESQLiteException error =
      Raised([&] { db->Execute(QStringLiteral("SELECT 1; ATTACH '%1' AS y KEY 'secret'").arg(FDir.path())); });
  db->Execute(QStringLiteral("pragma hexkey = '736563726574'; pragma key = 'secret'"));
  // The engine quotes the text near a syntax error.
  const ESQLiteException syntax = Raised([&] { db->Execute(QStringLiteral("ATTACH 'x.db' AS z KEY secret secret")); });
  EXPECT_TRUE(syntax.Message().contains(QStringLiteral("near"))) << qPrintable(syntax.Message());
  TLogging::SetLoggingRequested(requested);
  TLogging::SetLoggingAvailable(available);
  TLogging::UnregisterLogger(logger);

  QStringList fields;
  error.AddDataFields(fields);
  syntax.AddDataFields(fields);
  // The events, both messages, the error fields and the log are put into one text, so a single
  // search covers each way a key could get out.
  const QString everything =
      shown.join(u'\n') + error.Message() + syntax.Message() + fields.join(u'\n') + logger->Lines.join(u'\n');
  // These three checks keep the test from passing on empty input: events did arrive, the ATTACH
  // was recorded, and its SQL still shows the word KEY with only the value hidden.
  EXPECT_TRUE(shown.size() > 4);
  EXPECT_TRUE(everything.contains(QStringLiteral("ATTACH")));
  EXPECT_TRUE(error.GetParam(QStringLiteral("SQL")).contains(QStringLiteral("KEY ")));
  EXPECT_FALSE(everything.contains(QStringLiteral("secret"))) << qPrintable(everything);
  EXPECT_FALSE(everything.contains(QStringLiteral("736563726574"))) << qPrintable(everything);
}

TEST_F(SQLiteDatabaseTest, MistypedKeyLiteralsDoNotShowThroughTheEnginesMessage) {
  auto db = OpenNew();
  // The engine quotes the symbol it stopped at, which here is a piece of the key.
  const struct {
    const char* sql;
    // The expected start of the message, with one star for each hidden character. SeCrEt42 gives
    // eight, the stray s after 'it' gives one, and the unclosed literal gives nine because its
    // opening quote belongs to the token.
    const char* message;
  } tests[] = {
      {"PRAGMA key='ab'SeCrEt42'", "near \"********\": syntax error"},
      {"PRAGMA main.\"rekey\" = 'ab'SeCrEt42'", "near \"********\": syntax error"},
      {"ATTACH 'x.db' AS z KEY 'it'SeCrEt42'", "near \"********\": syntax error"},
      {"ATTACH 'x.db' AS z KEY 'it's SeCrEt42'", "near \"*\": syntax error"},
      {"EXPLAIN PRAGMA [hexkey] = 'SeCrEt42", "unrecognized token: \"*********\""},
  };
  // The key is to be recognized behind a schema name, in double quotes or brackets, and after
  // EXPLAIN, not just in the plain spelling.
  for (const auto& test : tests) {
    const ESQLiteException error = Raised([&] { db->Execute(QString::fromUtf8(test.sql)); });
    EXPECT_TRUE(error.Message().startsWith(QString::fromUtf8(test.message))) << qPrintable(error.Message());
    QStringList fields;
    error.AddDataFields(fields);
    EXPECT_FALSE(fields.join(u'\n').contains(QStringLiteral("SeCrEt42"))) << qPrintable(fields.join(u'\n'));
  }
}

TEST_F(SQLiteDatabaseTest, KeyedFilesThroughAnEngineWithKeys) {
  const QString fileName = Path(QStringLiteral("keyed.db"));
  {
    TDLSQLiteDatabase db;
    db.SetSQLite3Driver(KeyEngine());
    db.SetFileName(fileName);
    // This engine's cipher pages are 1024 bytes; another page size would spoil the file.
    db.CreateDatabase(0, 1024, QStringLiteral("UTF-8"), QByteArrayLiteral("right key"));
    db.Execute(QStringLiteral("create table k(v); insert into k values ('hidden')"));
  }
  // The block above closed the connection, so the file is complete. Finding the inserted text in
  // it would mean that the pages were written without encryption.
  EXPECT_FALSE(ReadAll(fileName).contains("hidden"));

  TDLSQLiteDatabase db;
  db.SetSQLite3Driver(KeyEngine());
  db.SetFileName(fileName);
  // Set before connecting, the key is only kept for the database named main; it is tried when
  // SetConnected opens the file.
  db.SetEncryptionKeys(QStringLiteral("main"), QByteArrayLiteral("wrong key"));
  const ESQLiteException wrong = Raised([&] { db.SetConnected(true); });
  // With a wrong key the header makes no sense to the engine, which reports the same code 26 as
  // for a file that is no database. The message therefore has to name both possibilities.
  EXPECT_EQ(wrong.Message(),
            QStringLiteral("File is encrypted or not a SQLite3 database or encryption key does not match"));
  EXPECT_EQ(wrong.GetParam(QStringLiteral("ErrorCode")), QStringLiteral("26"));
  EXPECT_TRUE(wrong.FIsFatal);
  EXPECT_EQ(db.Status(), dsAccessError);

  // A fatal failure to open does not spoil the object: replacing the key is enough to connect with
  // it again.
  db.SetEncryptionKeys(QStringLiteral("main"), QByteArrayLiteral("right key"));
  db.SetConnected(true);
  EXPECT_EQ(db.GetStringValue(QStringLiteral("select v from k")), QStringLiteral("hidden"));
  // A new key while open goes to the engine; the file then opens only with it.
  db.SetEncryptionKeys(QStringLiteral("main"), QByteArrayLiteral("new key"));
  // Reconnecting without setting a key again shows two things: the file was changed to the new
  // key, and the object remembers it.
  db.SetConnected(false);
  db.SetConnected(true);
  EXPECT_EQ(db.GetStringValue(QStringLiteral("select v from k")), QStringLiteral("hidden"));

  // The plain engine cannot take a key at all.
  TDLSQLiteDatabase plain;
  plain.SetSQLite3Driver(Engine());
  plain.SetFileName(fileName);
  plain.SetEncryptionKeys(QStringLiteral("main"), QByteArrayLiteral("new key"));
  // The open fails with a clear message instead of going on without the key and reporting the file
  // as damaged.
  EXPECT_EQ(Raised([&] { plain.SetConnected(true); }).Message(),
            QStringLiteral("SQLite library does not support encryption."));
}

TEST(SQLiteDatabaseTools, ShortenSQLKeepsFiveLines) {
  EXPECT_EQ(ShortenSQL(QStringLiteral("  select 1  \n")), QStringLiteral("select 1"));
  QStringList twelve;
  for (int i = 1; i <= 12; ++i)
    twelve << QStringLiteral("line %1").arg(i);
  // Twelve lines are cut to five and marked with dots, and the Windows line ends come out as plain
  // line feeds.
  EXPECT_EQ(ShortenSQL(twelve.join(QStringLiteral("\r\n"))),
            QStringLiteral("line 1\nline 2\nline 3\nline 4\nline 5..."));
  // Five lines is the limit itself, so nothing is cut and no dots are added.
  EXPECT_EQ(ShortenSQL(twelve.mid(0, 5).join(u'\n')), QStringLiteral("line 1\nline 2\nline 3\nline 4\nline 5"));
}

// A held statement lends its handle to the engine's calls; a temporary one would finalize it at the
// end of the expression and leave the caller a dangling handle, so that conversion does not compile.
static_assert(std::is_convertible_v<TSQLiteStatement&, sqlite3_stmt*>);
// A const statement can lend its handle too, since lending does not change who owns it.
static_assert(std::is_convertible_v<const TSQLiteStatement&, sqlite3_stmt*>);
static_assert(!std::is_convertible_v<TSQLiteStatement, sqlite3_stmt*>);
// std::is_convertible treats a plain type as a temporary, so this and the line above check the
// same rule. The second also covers a statement passed through std::move.
static_assert(!std::is_convertible_v<TSQLiteStatement&&, sqlite3_stmt*>);

} // namespace
