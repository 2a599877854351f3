// Attached databases, encryption keys, online backup and the integrity check of the connection,
// through the system's engine and through an engine with keys.

#include "SQLite3.Database.h"

#include "Data.QuoteTools.h"
#include "SQLite3.Parser.h"
#include "System.Logging.h"
#include "System.ScopeGuard.h"
#include "TestEngine.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file. Comparing the
// result with bytes that are not empty therefore also proves that the file is there.
QByteArray ReadAll(const QString& fileName) {
  QFile file(fileName);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs Call and answers the message of the exception it raised.
template <class F> QString RaisedMessage(F&& call) {
  try {
    // An exception that does not derive from Exception passes through here and reaches the test
    // framework.
    call();
  } catch (const Exception& error) {
    return error.Message();
  }
  // Reached when the call returned normally. ADD_FAILURE marks the test as failed but goes on, and
  // the empty text then goes to the caller's comparison.
  ADD_FAILURE() << "no exception";
  return QString();
}

// The fixture object is built anew for each test, so every test works in a temporary directory of
// its own. Databases held in local variables of a test body are closed before FDir removes the
// directory.
class SQLiteAttachKeysTest : public ::testing::Test {
protected:
  // A fatal failure in SetUp keeps the test body from running, so no test writes to a path built
  // from an invalid directory.
  void SetUp() override { ASSERT_TRUE(FDir.isValid()); }

  QString Path(const QString& name) const { return FDir.filePath(name); }

  // A new file holding table t with one row, left open. The engine with keys writes 1024-byte pages.
  std::unique_ptr<TDLSQLiteDatabase> Create(const QString& name, TSQLite3Driver* driver = Engine(),
                                            const QByteArray& key = QByteArray()) {
    // The driver and the file name are set before CreateDatabase, which works with both. Callers
    // that drop the returned pointer close the connection at once and keep just the file.
    auto db = std::make_unique<TDLSQLiteDatabase>();
    db->SetSQLite3Driver(driver);
    db->SetFileName(Path(name));
    db->CreateDatabase(0, 1024, QStringLiteral("UTF-8"), key);
    db->Execute(QStringLiteral("create table t(v)"));
    // The row holds the name the file was created under, so selecting v from a schema's t tells
    // which file stands behind that schema.
    db->Execute(QStringLiteral("insert into t values (?)"), {name});
    return db;
  }

  // Opens a file through a new connection object. When opening raises, the object is freed on the
  // way out, so a test that must look at the connection after the failure has to build it by hand.
  std::unique_ptr<TDLSQLiteDatabase> Connect(const QString& fileName, TSQLite3Driver* driver = Engine(),
                                             const QByteArray& key = QByteArray(), bool readOnly = false) {
    auto db = std::make_unique<TDLSQLiteDatabase>();
    db->SetSQLite3Driver(driver);
    db->SetFileName(fileName);
    db->SetOpenReadOnly(readOnly);
    // The key has to be in the store before the connection opens. An empty key is not stored at
    // all, which leaves the entry for main untouched.
    if (!key.isEmpty())
      db->SetEncryptionKeys(QStringLiteral("main"), key);
    db->SetConnected(true);
    return db;
  }

  // Its destructor deletes the directory with everything in it, including copies and journals the
  // tests leave behind.
  QTemporaryDir FDir;
};

QStringList Names(const TDLSQLiteDatabase& db) {
  QStringList names;
  db.GetDatabaseNames(names);
  return names;
}

// ---- Attached databases ----------------------------------------------------------------------------

TEST_F(SQLiteAttachKeysTest, DatabaseListFollowsTempAttachAndDetach) {
  // The result is dropped, so this connection is closed again before the file is attached below.
  Create(QStringLiteral("other.db"));
  auto db = Create(QStringLiteral("main.db"));
  EXPECT_EQ(Names(*db), QStringList{QStringLiteral("main")});
  // SQLite lists the temp schema once something has used it. Creating a temporary table is what
  // makes the second name appear, in second place ahead of attached databases.
  db->Execute(QStringLiteral("create temp table tt(x)"));
  EXPECT_EQ(Names(*db), (QStringList{QStringLiteral("main"), QStringLiteral("temp")}));

  db->Attachments().Attach(Path(QStringLiteral("other.db")), QStringLiteral("aux"), QByteArray());
  EXPECT_EQ(Names(*db), (QStringList{QStringLiteral("main"), QStringLiteral("temp"), QStringLiteral("aux")}));
  QStringList lines;
  db->GetDatabases(lines);
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0], QStringLiteral("main=") + Path(QStringLiteral("main.db")));
  // The temp schema has no file name to report, so nothing follows the equals sign.
  EXPECT_EQ(lines[1], QStringLiteral("temp="));
  EXPECT_EQ(lines[2], QStringLiteral("aux=") + Path(QStringLiteral("other.db")));
  EXPECT_EQ(db->GetStringValue(QStringLiteral("select v from aux.t")), QStringLiteral("other.db"));
  EXPECT_FALSE(db->Attachments().GetDatabaseReadOnly(QStringLiteral("aux")));
  // A schema name that is not attached answers false instead of raising.
  EXPECT_FALSE(db->Attachments().GetDatabaseReadOnly(QStringLiteral("nowhere")));

  db->Attachments().Detach(QStringLiteral("aux"));
  EXPECT_EQ(Names(*db), (QStringList{QStringLiteral("main"), QStringLiteral("temp")}));
  // This engine ignores a key: the plain file's key stays none.
  db->Attachments().Attach(Path(QStringLiteral("other.db")), QStringLiteral("aux"), QByteArrayLiteral("ignored"));
  EXPECT_TRUE(db->GetEncryptionKeys(QStringLiteral("aux")).isEmpty());
  db->Attachments().Detach(QStringLiteral("aux"));

  // Closing splits the services in two: the name list comes back empty and the read-only question
  // answers false, while attaching, detaching and the integrity check raise the same message.
  db->SetConnected(false);
  EXPECT_TRUE(Names(*db).isEmpty());
  EXPECT_FALSE(db->Attachments().GetDatabaseReadOnly(QStringLiteral("main")));
  for (const auto& call : std::vector<std::function<void()>>{
           [&] { db->Attachments().Attach(Path(QStringLiteral("other.db")), QStringLiteral("aux"), QByteArray()); },
           [&] { db->Attachments().Detach(QStringLiteral("aux")); }, [&] { db->Pragmas().IntegrityCheck(); }})
    EXPECT_EQ(RaisedMessage(call), QStringLiteral("Database not connected."));

  // The counterpart of the false answers above: the same file, opened read-only, must answer true
  // for main.
  auto readOnly = Connect(Path(QStringLiteral("main.db")), Engine(), QByteArray(), true);
  EXPECT_TRUE(readOnly->Attachments().GetDatabaseReadOnly(QStringLiteral("main")));
}

TEST_F(SQLiteAttachKeysTest, NamesWithQuotesBracketsAndSemicolonsAttachExactly) {
  // Alias i goes with file i in the list below. The names hold the characters that end a quoted
  // name, start a comment or separate statements, and "h=i" holds the sign that GetDatabases puts
  // between name and file. Six attachments stay within SQLite's default limit of ten.
  const QStringList aliases{QStringLiteral("a\"b"), QStringLiteral("[x]"), QStringLiteral("c; drop table t; --"),
                            QStringLiteral("e]f"),  QStringLiteral("'g'"), QStringLiteral("h=i")};
  const QStringList files{
      QStringLiteral("it's.db"), QStringLiteral("[b].db"),        QStringLiteral("x'; detach main; --.db"),
      QStringLiteral("q\"r.db"), QStringLiteral("semi;colon.db"), QStringLiteral("plain.db")};
  for (const QString& name : files)
    Create(name);
  const QString quoteChars = IdentifierQuoteChars;
  // The quote characters are shared outside this test, so they are put back even when an ASSERT
  // leaves the body early.
  auto restore = ScopeExit([&] { IdentifierQuoteChars = quoteChars; });
  // The two styles are endangered by different names: "e]f" holds the closing character of
  // brackets, and a"b holds that of double quotes.
  for (const TQuoteChars quoting : {qcBrackets, qcDoubleQuotes}) {
    SetQuoteChars(quoting);
    // The file plain.db is main here and is also the last entry of files, so the loop attaches it
    // a second time, under the alias "h=i".
    auto db = Connect(Path(QStringLiteral("plain.db")));
    for (int i = 0; i < aliases.size(); ++i)
      db->Attachments().Attach(Path(files[i]), aliases[i], QByteArray());
    QStringList expected{QStringLiteral("main")};
    expected += aliases;
    EXPECT_EQ(Names(*db), expected);
    QStringList lines;
    db->GetDatabases(lines);
    // Fatal, because the loop below indexes lines up to aliases.size().
    ASSERT_EQ(lines.size(), aliases.size() + 1);
    for (int i = 0; i < aliases.size(); ++i) {
      EXPECT_EQ(lines[i + 1], aliases[i] + QLatin1Char('=') + Path(files[i]));
      EXPECT_TRUE(db->GetEncryptionKeys(aliases[i]).isEmpty()) << qPrintable(aliases[i]);
      // Reading the row through the quoted alias proves that the schema leads to the intended
      // file, not merely that the alias is listed.
      EXPECT_EQ(db->GetStringValue(QStringLiteral("select v from %1.t").arg(QuoteRawIdentifier(aliases[i]))), files[i]);
    }
    for (const QString& alias : aliases)
      db->Attachments().Detach(alias);
    EXPECT_EQ(Names(*db), QStringList{QStringLiteral("main")});
    // Table t of main must still exist after attaching and detaching the alias that contains "drop
    // table t".
    EXPECT_TRUE(db->TableExists(QStringLiteral("t")));
  }
}

// ---- Keys ------------------------------------------------------------------------------------------

TEST_F(SQLiteAttachKeysTest, KeyedFilesOpenOnlyWithTheirKey) {
  const QString fileName = Path(QStringLiteral("keyed.db"));
  Create(QStringLiteral("keyed.db"), KeyEngine(), QByteArrayLiteral("right"));
  // The row stored by Create holds this text, which a plain file would show in its raw bytes.
  EXPECT_FALSE(ReadAll(fileName).contains("keyed.db"));

  EXPECT_EQ(
      Connect(fileName, KeyEngine(), QByteArrayLiteral("right"))->GetStringValue(QStringLiteral("select v from t")),
      QStringLiteral("keyed.db"));
  // The wrong key is reported by opening the connection itself, before the test runs a query.
  EXPECT_EQ(RaisedMessage([&] { Connect(fileName, KeyEngine(), QByteArrayLiteral("wrong")); }),
            QStringLiteral("File is encrypted or not a SQLite3 database or encryption key does not match"));

  // Built by hand instead of through Connect, because the object has to outlive the failed opening
  // for the two checks of its state.
  TDLSQLiteDatabase plain;
  plain.SetSQLite3Driver(Engine());
  plain.SetFileName(fileName);
  plain.SetEncryptionKeys(QStringLiteral("main"), QByteArrayLiteral("right"));
  EXPECT_EQ(RaisedMessage([&] { plain.SetConnected(true); }),
            QStringLiteral("SQLite library does not support encryption."));
  // After the refused opening the object must look closed, with no engine handle left in it.
  EXPECT_FALSE(plain.GetConnected());
  EXPECT_EQ(plain.Handle(), nullptr);
}

TEST_F(SQLiteAttachKeysTest, TheStoreHoldsTheKeyTheFileHas) {
  const QString fileName = Path(QStringLiteral("keyed.db"));
  {
    // The file is created with one key and changed to another while open. Leaving the block closes
    // this connection, so the next one has to read the key from the file's real state.
    auto db = Create(QStringLiteral("keyed.db"), KeyEngine(), QByteArrayLiteral("first"));
    db->SetEncryptionKeys(QStringLiteral("main"), QByteArrayLiteral("second"));
    EXPECT_EQ(db->GetEncryptionKeys(QStringLiteral("main")), QByteArrayLiteral("second"));
    // This engine cannot take a key away: the refused change leaves the store as the file is.
    EXPECT_FALSE(RaisedMessage([&] { db->SetEncryptionKeys(QStringLiteral("main"), QByteArray()); }).isEmpty());
    EXPECT_EQ(db->GetEncryptionKeys(QStringLiteral("main")), QByteArrayLiteral("second"));
  }
  // The store saying "second" proves little alone; opening the file with that key shows that the
  // file was changed too.
  EXPECT_EQ(
      Connect(fileName, KeyEngine(), QByteArrayLiteral("second"))->GetStringValue(QStringLiteral("select v from t")),
      QStringLiteral("keyed.db"));

  // Key pragmas run through the connection change the store once the engine took them.
  {
    auto db = Connect(fileName, KeyEngine(), QByteArrayLiteral("second"));
    db->Execute(QStringLiteral("pragma rekey = 'third'"));
    EXPECT_EQ(db->GetEncryptionKeys(QStringLiteral("main")), QByteArrayLiteral("third"));
    // The name is in mixed case, carries a schema and gives the key as hex digits. The store must
    // hold the decoded bytes, "fourth", and not the digits.
    db->Execute(QStringLiteral("PRAGMA main.HexRekey = '666F75727468'"));
    EXPECT_EQ(db->GetEncryptionKeys(QStringLiteral("main")), QByteArrayLiteral("fourth"));
  }
  auto reopened = Connect(fileName, KeyEngine(), QByteArrayLiteral("fourth"));
  EXPECT_EQ(reopened->GetStringValue(QStringLiteral("select v from t")), QStringLiteral("keyed.db"));

  // The engine says yes to a new key for a plain file and leaves it plain.
  auto plain = Create(QStringLiteral("plain.db"), KeyEngine());
  // The direct call raises because the engine's yes is not taken at its word: the file has to be
  // encrypted afterwards for the change to count.
  EXPECT_EQ(RaisedMessage([&] { plain->SetEncryptionKeys(QStringLiteral("main"), QByteArrayLiteral("lost")); }),
            QStringLiteral("The SQLite library did not encrypt the database; its key is unchanged."));
  plain->Execute(QStringLiteral("pragma rekey = 'lost'"));
  EXPECT_EQ(plain->GetEncryptionKeys(QStringLiteral("main")), QByteArray());
  EXPECT_EQ(RaisedMessage([&] { plain->SetEncryptionKeys(QStringLiteral("main"), QByteArrayLiteral("lost")); }),
            QStringLiteral("The SQLite library did not encrypt the database; its key is unchanged."));
  EXPECT_EQ(plain->GetEncryptionKeys(QStringLiteral("main")), QByteArray());

  // Without key entry points a key pragma stores nothing.
  auto system = Create(QStringLiteral("system.db"));
  system->Execute(QStringLiteral("pragma hexkey = '666F75727468'"));
  EXPECT_EQ(system->GetEncryptionKeys(QStringLiteral("main")), QByteArray());
}

// Takes the driver's rekey entry points away one after the other: without the v2 function main can
// still be changed but another schema cannot, and without both main cannot either.
TEST_F(SQLiteAttachKeysTest, KeyChangesNeedTheEngineEntryPoints) {
  TSQLite3Driver* engine = KeyEngine();
  auto db = Create(QStringLiteral("keyed.db"), engine, QByteArrayLiteral("first"));
  const auto rekey = engine->sqlite3_rekey;
  const auto rekeyV2 = engine->sqlite3_rekey_v2;
  // Declared after db, so at the end of the test it runs before db is destroyed, and the
  // connection closes with a complete driver again.
  auto restore = ScopeExit([&] {
    engine->sqlite3_rekey = rekey;
    engine->sqlite3_rekey_v2 = rekeyV2;
  });
  engine->sqlite3_rekey_v2 = nullptr;
  EXPECT_EQ(RaisedMessage([&] { db->SetEncryptionKeys(QStringLiteral("aux"), QByteArrayLiteral("k")); }),
            QStringLiteral("Encryption v2 is not supported by the SQLite library."));
  // The refused change must not leave the key in the store under the schema's name.
  EXPECT_FALSE(db->GetEncryptionKeys(QStringLiteral("aux")).size());
  // Any spelling of main is the main schema for the engine; the store keeps the name as given.
  db->SetEncryptionKeys(QStringLiteral("MAIN"), QByteArrayLiteral("second"));
  EXPECT_EQ(db->GetEncryptionKeys(QStringLiteral("MAIN")), QByteArrayLiteral("second"));
  // The entry under the lower-case name still says "first", although the change made as MAIN went
  // to the same schema.
  EXPECT_EQ(db->GetEncryptionKeys(QStringLiteral("main")), QByteArrayLiteral("first"));
  engine->sqlite3_rekey = nullptr;
  EXPECT_EQ(RaisedMessage([&] { db->SetEncryptionKeys(QStringLiteral("main"), QByteArrayLiteral("k")); }),
            QStringLiteral("Encryption is not supported by the SQLite library."));
  // Closed, the store only stores. A copy handed out earlier keeps its bytes when the stored key is
  // replaced and wiped.
  db->SetConnected(false);
  // Copies of a QByteArray share one buffer until one of them is written. If wiping the stored key
  // overwrote the shared bytes, the last check of this test would see it.
  const QByteArray earlier = db->GetEncryptionKeys(QStringLiteral("main"));
  db->SetEncryptionKeys(QStringLiteral("main"), QByteArrayLiteral("k"));
  EXPECT_EQ(db->GetEncryptionKeys(QStringLiteral("main")), QByteArrayLiteral("k"));
  EXPECT_EQ(earlier, QByteArrayLiteral("first"));
}

TEST_F(SQLiteAttachKeysTest, AttachPlainAndKeyedFilesToAKeyedDatabase) {
  // The three files cover the cases of an attachment: no key, a key of its own, and a main
  // database whose key differs from both.
  Create(QStringLiteral("plain.db"), KeyEngine());
  Create(QStringLiteral("secret.db"), KeyEngine(), QByteArrayLiteral("other key"));
  auto db = Create(QStringLiteral("main.db"), KeyEngine(), QByteArrayLiteral("main key"));
  // Without a key this engine would read the plain file with the key of main: the second try names
  // an empty key.
  QStringList prepared;
  QObject::connect(db.get(), &TDLSQLiteDatabase::AfterPrepare,
                   [&](QObject*, const QString& sql, int) { prepared << sql; });
  db->Attachments().Attach(Path(QStringLiteral("plain.db")), QStringLiteral("p"), QByteArray());
  // One statement goes without a key and fails, the other names the empty key and succeeds. The
  // count of two shows that the retry really took place.
  EXPECT_EQ(prepared.filter(QStringLiteral("attach")).size(), 2) << qPrintable(prepared.join(u'\n'));
  db->Attachments().Attach(Path(QStringLiteral("secret.db")), QStringLiteral("s"), QByteArrayLiteral("other key"));
  // The failed first try for p must leave no additional entry in the list.
  EXPECT_EQ(Names(*db), (QStringList{QStringLiteral("main"), QStringLiteral("p"), QStringLiteral("s")}));
  EXPECT_EQ(db->GetStringValue(QStringLiteral("select v from p.t")), QStringLiteral("plain.db"));
  EXPECT_EQ(db->GetStringValue(QStringLiteral("select v from s.t")), QStringLiteral("secret.db"));
  // The key kept for p is the empty one and not that of main, even though main's key was what the
  // first try used.
  EXPECT_EQ(db->GetEncryptionKeys(QStringLiteral("p")), QByteArray());
  EXPECT_EQ(db->GetEncryptionKeys(QStringLiteral("s")), QByteArrayLiteral("other key"));

  // A key pragma of an attached schema is that schema's key, not main's.
  db->Execute(QStringLiteral("pragma S.rekey = 'changed key'"));
  EXPECT_EQ(db->GetEncryptionKeys(QStringLiteral("s")), QByteArrayLiteral("changed key"));
  EXPECT_EQ(db->GetEncryptionKeys(QStringLiteral("main")), QByteArrayLiteral("main key"));
  db->Attachments().Detach(QStringLiteral("s"));
  EXPECT_EQ(Names(*db), (QStringList{QStringLiteral("main"), QStringLiteral("p")}));
  // Detaching drops the schema's key from the store, so a later database under the same alias does
  // not inherit it.
  EXPECT_FALSE(db->GetEncryptionKeys(QStringLiteral("s")).size());
  db->Attachments().Attach(Path(QStringLiteral("secret.db")), QStringLiteral("s"), QByteArrayLiteral("changed key"));
  EXPECT_EQ(db->GetStringValue(QStringLiteral("select v from s.t")), QStringLiteral("secret.db"));
  db->Attachments().Detach(QStringLiteral("s"));
  // A wrong key fails twice over: the second error is the one raised.
  const QString wrong = RaisedMessage(
      [&] { db->Attachments().Attach(Path(QStringLiteral("secret.db")), QStringLiteral("s"), QByteArrayLiteral("bad key")); });
  EXPECT_TRUE(wrong.contains(QStringLiteral("not a database"))) << qPrintable(wrong);
  // Neither of the two failed tries may leave s attached.
  EXPECT_EQ(Names(*db), (QStringList{QStringLiteral("main"), QStringLiteral("p")}));
}

// Collects log lines in memory so that a test can search them afterwards.
class TCapturingLogger : public ILogger {
public:
  // Message and parameters are joined into one line, so a key that reaches the log through either
  // of them is found.
  void Log(const QString& msg, const QString& params) override { Lines << msg + QLatin1Char(' ') + params; }
  void CheckStartupTime(double) override {}
  QStringList Lines;
};

// Follows keys through three channels at once: the connection's events, the raised errors with
// their data fields, and the log. The keys share the beginning "s3cr3t", so one search finds any
// of them.
TEST_F(SQLiteAttachKeysTest, KeysAppearInNoEventErrorOrLogLine) {
  Create(QStringLiteral("secret.db"), KeyEngine(), QByteArrayLiteral("s3cr3t-attach"));
  auto db = Create(QStringLiteral("main.db"), KeyEngine(), QByteArrayLiteral("s3cr3t-main"));
  auto logger = std::make_shared<TCapturingLogger>();
  TLogging::RegisterLogger(logger);
  // The logging switches are not part of the connection. Their old values are read first and put
  // back by the guard, which also unregisters the logger.
  const bool requested = TLogging::LoggingRequested();
  const bool available = TLogging::LoggingAvailable();
  TLogging::SetLoggingRequested(true);
  TLogging::SetLoggingAvailable(true);
  auto restore = ScopeExit([&] {
    TLogging::SetLoggingRequested(requested);
    TLogging::SetLoggingAvailable(available);
    TLogging::UnregisterLogger(logger);
  });

  QStringList shown;
  auto record = [&](QObject*, const QString& sql) { shown << sql; };
  QObject::connect(db.get(), &TDLSQLiteDatabase::BeforePrepare, record);
  QObject::connect(db.get(), &TDLSQLiteDatabase::BeforeExecute, record);
  THandler<QObject*, const QString&> afterExecute(record);
  // AfterExecute takes its handlers through Add instead of a Qt connection, so the recording
  // function is wrapped in a THandler that stays alive for the rest of the test.
  db->AfterExecute().Add(afterExecute.Event());
  QObject::connect(db.get(), &TDLSQLiteDatabase::AfterPrepare,
                   [&](QObject*, const QString& sql, int) { shown << sql; });
  QObject::connect(db.get(), &TDLSQLiteDatabase::OnProfile,
                   [&](QObject*, const QString& sql, quint64) { shown << sql; });

  QStringList errors;
  // Collects what a failing call tells its caller. The data fields are taken along with the
  // message because they are a second way for a statement's text to get out.
  const auto failing = [&](const std::function<void()>& call) {
    try {
      call();
      ADD_FAILURE() << "no error";
    } catch (const ECustomException& error) {
      errors << error.Message();
      error.AddDataFields(errors);
    }
  };
  db->Attachments().Attach(Path(QStringLiteral("secret.db")), QStringLiteral("s"), QByteArrayLiteral("s3cr3t-attach"));
  // A directory cannot be opened as a database, so this attachment fails with a key in hand.
  failing([&] { db->Attachments().Attach(FDir.path(), QStringLiteral("x"), QByteArrayLiteral("s3cr3t-attach")); });
  // The stray word after the key is a syntax error. The whole statement, key included, is then
  // what an error message would want to quote.
  failing([&] { db->Execute(QStringLiteral("attach 'nowhere/x.db' as y key 's3cr3t-attach' nonsense")); });
  db->Execute(QStringLiteral("pragma rekey = 's3cr3t-rekey'"));
  // The key is given as hex digits, which a search for the readable text would miss. That is why
  // the digits are searched for as well.
  db->Execute(QStringLiteral("pragma hexrekey = '7333637233742d686578'"));
  db->Execute(QStringLiteral("pragma key = '7333637233742d686578'"));

  const QString everything = shown.join(u'\n') + errors.join(u'\n') + logger->Lines.join(u'\n');
  // Without these two checks an empty recording would satisfy the search below. They prove that
  // the statements were recorded with their keywords intact.
  EXPECT_TRUE(everything.contains(QStringLiteral("attach"), Qt::CaseInsensitive));
  EXPECT_TRUE(everything.contains(QStringLiteral("rekey"), Qt::CaseInsensitive));
  // The shortest entry is the beginning of the hex digits, so a key that was cut off but not
  // hidden is found too.
  for (const char* secret : {"s3cr3t", "7333637233742d686578", "7333637233742D686578", "73336372"})
    EXPECT_FALSE(everything.contains(QLatin1String(secret), Qt::CaseInsensitive)) << secret << "\n"
                                                                                  << qPrintable(everything);
}

// Every text a connection shows, as it shows it: its events and the diagnostic log while it lives.
class TShownTexts {
public:
  // The old switches are saved in the initialiser list, before the body turns logging on. The
  // handlers hold a pointer to this object, and the database must outlive it because the
  // destructor goes back to it.
  explicit TShownTexts(TDLSQLiteDatabase& db)
      : FDb(db), FLogger(std::make_shared<TCapturingLogger>()), FRequested(TLogging::LoggingRequested()),
        FAvailable(TLogging::LoggingAvailable()) {
    TLogging::RegisterLogger(FLogger);
    TLogging::SetLoggingRequested(true);
    TLogging::SetLoggingAvailable(true);
    auto record = [this](QObject*, const QString& sql) { FShown << sql; };
    FConnections = {
        QObject::connect(&db, &TDLSQLiteDatabase::BeforePrepare, record),
        QObject::connect(&db, &TDLSQLiteDatabase::BeforeExecute, record),
        QObject::connect(&db, &TDLSQLiteDatabase::AfterPrepare,
                         [this](QObject*, const QString& sql, int) { FShown << sql; }),
        QObject::connect(&db, &TDLSQLiteDatabase::OnProfile,
                         [this](QObject*, const QString& sql, quint64) { FShown << sql; }),
    };
    db.AfterExecute().Add(FAfterExecute.Event());
  }
  // Undoes the constructor. The handlers write to members of this object, so they have to be
  // removed before those members are destroyed.
  ~TShownTexts() {
    for (const QMetaObject::Connection& connection : FConnections)
      QObject::disconnect(connection);
    FDb.AfterExecute().Remove(FAfterExecute.Event());
    TLogging::SetLoggingRequested(FRequested);
    TLogging::SetLoggingAvailable(FAvailable);
    TLogging::UnregisterLogger(FLogger);
  }
  // A copy would undo the same registrations a second time, while the handlers would go on writing
  // to the first object.
  TShownTexts(const TShownTexts&) = delete;
  TShownTexts& operator=(const TShownTexts&) = delete;

  // Events and log lines are kept in separate lists, so the result is not in order of time; it is
  // meant for searching.
  QString All() const { return FShown.join(u'\n') + u'\n' + FLogger->Lines.join(u'\n'); }

private:
  TDLSQLiteDatabase& FDb;
  std::shared_ptr<TCapturingLogger> FLogger;
  bool FRequested;
  bool FAvailable;
  QStringList FShown;
  QList<QMetaObject::Connection> FConnections;
  // The initialiser builds the handler before the constructor's body adds it, and the destructor
  // removes the same one again.
  THandler<QObject*, const QString&> FAfterExecute{[this](QObject*, const QString& sql) { FShown << sql; }};
};

TEST_F(SQLiteAttachKeysTest, QuotedQualifiedAndExplainedKeyPragmasAreKeyPragmas) {
  const QString fileName = Path(QStringLiteral("keyed.db"));
  {
    auto db = Create(QStringLiteral("keyed.db"), KeyEngine(), QByteArrayLiteral("first"));
    // Declared after db in the same block, so it is destroyed first and finds the database still
    // alive.
    TShownTexts shown(*db);
    // Each changes the file's key as the engine reads the name, and the store follows.
    const struct {
      // The statement to run, and below it the key the store must hold afterwards. The rows run in
      // order on one connection, so the fifth leaves s3cr3t-5 and the sixth, which changes
      // nothing, expects that same key.
      const char* sql;
      const char* key;
    } pragmas[] = {
        {"PRAGMA \"rekey\" = 's3cr3t-1'", "s3cr3t-1"},
        {"PRAGMA [rekey]('s3cr3t-2')", "s3cr3t-2"},
        {"PRAGMA main.\"rekey\"('s3cr3t-3')", "s3cr3t-3"},
        {"PRAGMA 'main'.[HexReKey] = '73336372337434'", "s3cr3t4"},
        {"EXPLAIN PRAGMA rekey = 's3cr3t-5'", "s3cr3t-5"},
        // This engine knows no such pragma: the key stays, the value is hidden all the same.
        {"PRAGMA `textkey` = 's3cr3t-6'", "s3cr3t-5"},
    };
    for (const auto& pragma : pragmas) {
      db->Execute(QString::fromUtf8(pragma.sql));
      EXPECT_EQ(db->GetEncryptionKeys(QStringLiteral("main")), QByteArray(pragma.key)) << pragma.sql;
    }
    const QString all = shown.All();
    EXPECT_TRUE(all.contains(QStringLiteral("[HexReKey]"))) << qPrintable(all);
    for (const char* secret : {"s3cr3t", "7333637233"})
      EXPECT_FALSE(all.contains(QLatin1String(secret))) << secret << "\n" << qPrintable(all);
  }
  // Opening the file with the key of the fifth row shows that the EXPLAIN form changed the file
  // itself.
  EXPECT_EQ(Connect(fileName, KeyEngine(), QByteArrayLiteral("s3cr3t-5"))->GetStringValue(QStringLiteral("select v from t")),
            QStringLiteral("keyed.db"));
}

// Everything a parser holds of its text: texts, symbols, listing and statements written back.
QString HeldText(const TSQLiteParser& parser) {
  // Joins the places where a parser could still keep a piece of its statement, so that one search
  // covers them together.
  QString result = parser.GetSQL() + parser.GetPreprocessedSQL() + parser.GetErrorMessage() + parser.ListStream() +
                   parser.GetSQLList().Text();
  // A token carries its text in two fields, and a key could remain in either.
  for (const TTokenInfo& token : parser.GetTokens())
    result += token.CurrentName + token.CurrentString;
  return result;
}

TEST_F(SQLiteAttachKeysTest, NoPooledParserKeepsAKeyOnceItsStatementsRan) {
  Create(QStringLiteral("secret.db"), KeyEngine(), QByteArrayLiteral("s3cr3t-attach"));
  {
    // The inner block closes the connection before the pool is searched, so the parsers are looked
    // at after their work is done.
    auto db = Create(QStringLiteral("main.db"), KeyEngine(), QByteArrayLiteral("s3cr3t-main"));
    db->Attachments().Attach(Path(QStringLiteral("secret.db")), QStringLiteral("s"), QByteArrayLiteral("s3cr3t-attach"));
    db->Execute(QStringLiteral("pragma s.rekey = 's3cr3t-rekey'"));
    // This changes the key of s to the one the attach statement below uses, so that statement
    // succeeds only if the hex form was understood.
    db->Execute(QStringLiteral("PRAGMA \"s\".hexrekey = '73336372337434'"));
    // The statement fails on its last word. A parser must be emptied on this path as well, not
    // just after a success.
    EXPECT_FALSE(RaisedMessage([&] { db->Execute(QStringLiteral("pragma key = 's3cr3t-typo' nonsense")); }).isEmpty());
    db->Attachments().Detach(QStringLiteral("s"));
    // Attaches by plain SQL instead of through Attachments. The check after it shows that the key
    // was taken from the statement's text into the store.
    db->Execute(QStringLiteral("attach '%1' as t key 's3cr3t4'").arg(Path(QStringLiteral("secret.db"))));
    EXPECT_FALSE(db->GetEncryptionKeys(QStringLiteral("t")).isEmpty());
  }
  const TSQLiteParserPool& pool = TSQLiteParser::Pool();
  // With an empty pool the loop below would check nothing and pass.
  EXPECT_GT(pool.Count(), 0);
  for (int i = 0; i < pool.Count(); ++i) {
    const QString held = HeldText(pool.Parser(i));
    // The key bytes as hex: s3cr3t.
    for (const char* secret : {"s3cr3t", "733363723374"})
      EXPECT_FALSE(held.contains(QLatin1String(secret), Qt::CaseInsensitive)) << secret << "\n" << qPrintable(held);
  }
}

// ---- Backup and integrity check --------------------------------------------------------------------

TEST_F(SQLiteAttachKeysTest, BackupCopiesReportsProgressAndChecksOut) {
  auto db = Create(QStringLiteral("main.db"));
  // Two thousand rows of 200 random bytes are about 400,000 bytes, so at 1024 bytes a page the
  // table needs more than 390 pages. At 4096 bytes it would be about 100, too few for the check
  // below.
  db->Execute(QStringLiteral("create table big(x); "
                             "with recursive n(i) as (select 1 union all select i + 1 from n where i < 2000) "
                             "insert into big select randomblob(200) from n"));
  const int pages = db->GetStringValue(QStringLiteral("pragma page_count")).toInt();
  ASSERT_GT(pages, 300);
  // The result is a list of lines, so even a single "ok" ends with a line break.
  EXPECT_EQ(db->Pragmas().IntegrityCheck(), QStringLiteral("ok\r\n"));

  const QString copy = Path(QStringLiteral("copy.db"));
  // The pairs hold what the callback was told: pages remaining, then pages in total.
  std::vector<std::pair<int, int>> calls;
  EXPECT_EQ(db->OnlineBackup().Backup(copy, [&](int remaining, int count, bool&) { calls.emplace_back(remaining, count); }),
            SQLITE_OK);
  ASSERT_FALSE(calls.empty());
  // The last call must report nothing remaining out of the source's full page count, so a caller's
  // progress display reaches its end.
  EXPECT_EQ(calls.back(), std::make_pair(0, pages));
  auto restored = Connect(copy);
  EXPECT_EQ(restored->Pragmas().IntegrityCheck(), QStringLiteral("ok\r\n"));
  EXPECT_EQ(restored->GetStringValue(QStringLiteral("select count(*) from big")), QStringLiteral("2000"));
  // Closed here because copy.db becomes the target of another backup further down.
  restored->SetConnected(false);

  // Stopped in the first callback: cancelled, and no new file is left to pass for a backup.
  const QString stopped = Path(QStringLiteral("stopped.db"));
  int seen = 0;
  EXPECT_EQ(db->OnlineBackup().Backup(stopped,
                       [&](int remaining, int, bool& stop) {
                         ++seen;
                         // Pages must remain at this moment, otherwise the stop would come after
                         // the copy was complete and prove nothing.
                         EXPECT_GT(remaining, 0);
                         stop = true;
                       }),
            TSQLiteOnlineBackup::cBackupCancelled);
  // Once stop is set, the callback is not called again.
  EXPECT_EQ(seen, 1);
  EXPECT_FALSE(QFileInfo::exists(stopped));
  // Over an existing database a stopped copy leaves what was there.
  EXPECT_EQ(db->OnlineBackup().Backup(copy, [](int, int, bool& stop) { stop = true; }), TSQLiteOnlineBackup::cBackupCancelled);
  EXPECT_EQ(Connect(copy)->GetStringValue(QStringLiteral("select count(*) from big")), QStringLiteral("2000"));

  // An engine failure while copying is raised, and the file that was there stays as it was.
  const QString notes = Path(QStringLiteral("notes.txt"));
  {
    // The block closes the file, so its bytes are on their way out of Qt's buffer before the
    // backup opens it. A run of one letter has no SQLite header, which makes the engine refuse it.
    QFile file(notes);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'n'));
  }
  EXPECT_FALSE(RaisedMessage([&] { db->OnlineBackup().Backup(notes, [](int, int, bool&) {}); }).isEmpty());
  EXPECT_EQ(ReadAll(notes), QByteArray(4096, 'n'));
}

// A new backup grows under a name of its own: at any moment of the copy (the program killed then)
// the chosen name holds nothing, and it takes the whole copy at the end. A file that appears at the
// name meanwhile is never replaced, and nothing of the copy is left behind.
TEST_F(SQLiteAttachKeysTest, ANewBackupTakesItsNameOnlyWhenComplete) {
  auto db = Create(QStringLiteral("main.db"));
  db->Execute(QStringLiteral("create table big(x); "
                             "with recursive n(i) as (select 1 union all select i + 1 from n where i < 2000) "
                             "insert into big select randomblob(200) from n"));
  // Path of an empty name is the test directory itself. Hidden files are listed too, so an
  // unfinished copy is found even if its name starts with a dot.
  const auto leftovers = [this] {
    return QDir(Path(QString())).entryList({QStringLiteral("*.part*")}, QDir::Files | QDir::Hidden);
  };
  const QString copy = Path(QStringLiteral("copy.db"));
  int midway = 0;
  bool targetSeenMidway = false;
  EXPECT_EQ(db->OnlineBackup().Backup(copy,
                       [&](int remaining, int, bool&) {
                         // The final call has nothing remaining and is left out; the question is
                         // what a program would find while the copy is still going on.
                         if (remaining > 0) {
                           ++midway;
                           // Once true it stays true, so a single sighting among many callbacks is
                           // enough to fail the check.
                           targetSeenMidway = targetSeenMidway || QFileInfo::exists(copy);
                         }
                       }),
            SQLITE_OK);
  // A copy made in one step would have no midway call, and the next check would then hold without
  // having looked.
  EXPECT_GT(midway, 0);
  EXPECT_FALSE(targetSeenMidway);
  EXPECT_EQ(Connect(copy)->GetStringValue(QStringLiteral("select count(*) from big")), QStringLiteral("2000"));
  EXPECT_EQ(leftovers(), QStringList());

  const QString raced = Path(QStringLiteral("raced.db"));
  const QString message = RaisedMessage([&] {
    db->OnlineBackup().Backup(raced, [&](int remaining, int, bool&) {
      // Plays another program that takes the name during the copy. The existence check keeps later
      // callbacks from writing the file again.
      if (remaining > 0 && !QFileInfo::exists(raced)) {
        QFile file(raced);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(100, 'r'));
      }
    });
  });
  // The clash is reported by an exception when the finished copy is to take its name, and the
  // bytes of the other file are compared next.
  EXPECT_EQ(message, QStringLiteral("File %1 already exists.").arg(raced));
  EXPECT_EQ(ReadAll(raced), QByteArray(100, 'r'));
  EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(SQLiteAttachKeysTest, BackupRefusesAKeyedDatabase) {
  auto db = Create(QStringLiteral("keyed.db"), KeyEngine(), QByteArrayLiteral("k"));
  const QString copy = Path(QStringLiteral("copy.db"));
  EXPECT_EQ(RaisedMessage([&] { db->OnlineBackup().Backup(copy, [](int, int, bool&) {}); }),
            QStringLiteral("Cannot backup encrypted database"));
  // The refusal comes before a file is created under the chosen name.
  EXPECT_FALSE(QFileInfo::exists(copy));
  EXPECT_EQ(db->Pragmas().IntegrityCheck(), QStringLiteral("ok\r\n"));
}

} // namespace
