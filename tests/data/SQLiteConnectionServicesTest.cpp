#include "SQLite3.Database.h"

#include "Data.QuoteTools.h"
#include "EngineStandIn.h"
#include "SysUtils.h"
#include "TestEngine.h"
#include "TestSupport.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Gives each test a temporary directory of its own; the connections in a test body are closed
// before FDir deletes it.
class ConnectionServicesTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(FDir.isValid()); }

  QString Path(const QString& name = QStringLiteral("test.db")) const { return FDir.filePath(name); }

  std::unique_ptr<TDLSQLiteDatabase> Create(const QString& name = QStringLiteral("test.db"), int autoVacuum = 0,
                                            const QString& encoding = QStringLiteral("UTF-8")) {
    auto db = std::make_unique<TDLSQLiteDatabase>();
    db->SetSQLite3Driver(Engine());
    // The name ":memory:" must reach the engine unchanged. Put through Path it would become an
    // ordinary file in the test directory.
    db->SetFileName(name == QLatin1String(":memory:") ? name : Path(name));
    db->CreateDatabase(autoVacuum, 4096, encoding, QByteArray());
    db->Execute(QStringLiteral("create table t(a, b)"));
    return db;
  }

  // Opens a file that exists already, without creating a table. The tests use it as the other
  // party working on the same database.
  std::unique_ptr<TDLSQLiteDatabase> Connect(const QString& fileName) {
    auto db = std::make_unique<TDLSQLiteDatabase>();
    db->SetSQLite3Driver(Engine());
    db->SetFileName(fileName);
    db->SetConnected(true);
    return db;
  }

  QTemporaryDir FDir;
};

// ---- Pragma table ----------------------------------------------------------------------------------

TEST_F(ConnectionServicesTest, EveryPragmaReadsOnAFileAndInMemory) {
  for (const QString& name : {QStringLiteral("test.db"), QStringLiteral(":memory:")}) {
    SCOPED_TRACE(qPrintable(name));
    auto db = Create(name, 1);
    ASSERT_EQ(db->Pragmas().PragmaCount(), 42);
    EXPECT_EQ(db->Pragmas().GetPragma(0)->Name(), QStringLiteral("analysis_limit"));
    EXPECT_EQ(db->Pragmas().GetPragma(41)->Name(), QStringLiteral("writable_schema"));
    EXPECT_THROW(db->Pragmas().GetPragma(42), ERangeError);
    for (int i = 0; i < db->Pragmas().PragmaCount(); ++i) {
      const TSQLitePragmaOption* pragma = db->Pragmas().GetPragma(i);
      SCOPED_TRACE(qPrintable(pragma->Name()));
      QString value;
      ASSERT_NO_THROW(value = pragma->GetValue(QString()));
      if (pragma->PragmaType() == ptBoolean) {
        EXPECT_TRUE(pragma->Values().contains(value)) << qPrintable(value);
      }
      if (pragma->PragmaCategory() == pcDatabase && pragma->PragmaType() != ptList) {
        EXPECT_NO_THROW(pragma->GetValue(QStringLiteral("main")));
      }
    }
    // The lookup ignores case, and an unknown name gives a null pointer, as a check below shows.
    // Hence the fatal assertion before the pointer is used.
    const TSQLitePragmaOption* foreignKeys = db->Pragmas().GetPragmaByName(QStringLiteral("Foreign_Keys"));
    ASSERT_NE(foreignKeys, nullptr);
    EXPECT_EQ(foreignKeys->GetValue(QString()), QStringLiteral("on"));
    EXPECT_EQ(db->Pragmas().GetPragmaByName(QStringLiteral("case_sensitive_like"))->GetValue(QString()), QStringLiteral("off"));
    EXPECT_EQ(db->Pragmas().GetPragmaByName(QStringLiteral("no_such_pragma")), nullptr);
    // The database was created with the auto-vacuum value 1, which is read back as the word
    // "full".
    EXPECT_EQ(db->Pragmas().GetPragmaByName(QStringLiteral("auto_vacuum"))->GetValue(QStringLiteral("main")),
              QStringLiteral("full"));
    EXPECT_EQ(db->Pragmas().GetPragmaByName(QStringLiteral("page_size"))->GetValue(QString()), QStringLiteral("4096"));
    // A database in memory has no journal file to delete, so the engine reports the mode "memory"
    // for it.
    const QString journal = db->Pragmas().GetPragmaByName(QStringLiteral("journal_mode"))->GetValue(QString());
    EXPECT_EQ(journal, name == QLatin1String(":memory:") ? QStringLiteral("memory") : QStringLiteral("delete"));
    const QString collations = db->Pragmas().GetPragmaByName(QStringLiteral("collation_list"))->GetValue(QStringLiteral("main"));
    EXPECT_EQ(collations, QuoteIdentifier(QStringLiteral("BINARY")) + QStringLiteral(", ") +
                              QuoteIdentifier(QStringLiteral("NOCASE")) + QStringLiteral(", ") +
                              QuoteIdentifier(QStringLiteral("RTRIM")));
  }
}

TEST_F(ConnectionServicesTest, ClosedConnectionReadsNothing) {
  auto db = Create();
  db->SetConnected(false);
  // On a closed connection a number reads as 0 and a single value as an empty text, while the
  // reads that return lists raise.
  EXPECT_EQ(db->Pragmas().DatabaseParams().GetPageSize(), 0);
  EXPECT_EQ(db->Pragmas().GetPragmaByName(QStringLiteral("user_version"))->GetValue(QString()), QString());
  EXPECT_THROW(db->Pragmas().GetPragmaByName(QStringLiteral("compile_options"))->GetValue(QString()), ESQLiteException);
  QStringList names;
  EXPECT_THROW(db->Pragmas().GetCollationNames(names), ESQLiteException);
  EXPECT_EQ(db->Pragmas().Encoding(), TEncoding::UTF8());
}

TEST_F(ConnectionServicesTest, PragmaWritesTakeOnlyValuesOfTheirKind) {
  auto db = Create();
  auto pragma = [&](const char* name) { return db->Pragmas().GetPragmaByName(QString::fromLatin1(name)); };
  // Blanks around a number are accepted: " 7 " is written and 7 is read back.
  pragma("user_version")->SetValue(QStringLiteral("main"), QStringLiteral(" 7 "));
  pragma("foreign_keys")->SetValue(QString(), QStringLiteral("OFF"));
  // A choice can be given by its number as well as by its word; 2 is read back as "full".
  pragma("synchronous")->SetValue(QString(), QStringLiteral("2"));
  pragma("journal_mode")->SetValue(QString(), QStringLiteral("WAL"));
  EXPECT_EQ(pragma("user_version")->GetValue(QString()), QStringLiteral("7"));
  EXPECT_EQ(pragma("foreign_keys")->GetValue(QString()), QStringLiteral("off"));
  EXPECT_EQ(pragma("synchronous")->GetValue(QString()), QStringLiteral("full"));
  EXPECT_EQ(pragma("journal_mode")->GetValue(QString()), QStringLiteral("wal"));
  db->Execute(QStringLiteral("insert into t values (1, 2)"));

  struct TCase {
    const char* Pragma;
    const char* Value;
  };
  // The rows try to end the value early with a quote, a semicolon or a comment, or give a value
  // that is no number. The compile options are a list to read, so even a harmless word is refused
  // for them.
  const TCase refused[] = {
      {"user_version", "5; drop table t"},
      {"user_version", "\"5\""},
      {"user_version", "'5'"},
      {"user_version", "5 -- x"},
      {"user_version", "abc"},
      {"user_version", ""},
      {"foreign_keys", "on; delete from t"},
      {"foreign_keys", "on'"},
      {"journal_mode", "delete\"; drop table t; --"},
      {"encoding", "UTF-8' ; drop table t; --"},
      {"compile_options", "x"},
      {"journal_mode", "off;"},
  };
  int prepared = 0;
  // Counts statements from here on, after the valid writes above. Every refusal has to happen
  // before a statement is prepared, so the count must stay at zero.
  const QMetaObject::Connection counting =
      QObject::connect(db.get(), &TDLSQLiteDatabase::BeforePrepare, [&](QObject*, const QString&) { ++prepared; });
  for (const TCase& item : refused) {
    SCOPED_TRACE(item.Value);
    EXPECT_THROW(pragma(item.Pragma)->SetValue(QString(), QString::fromLatin1(item.Value)), EArgumentException);
  }
  EXPECT_THROW(db->Pragmas().DatabaseParams().SetEncoding(QStringLiteral("UTF-8\"; drop table t; --")), EArgumentException);
  EXPECT_EQ(prepared, 0);
  QObject::disconnect(counting);
  // The values written at the start and the single row must have survived all the refused writes.
  EXPECT_EQ(pragma("user_version")->GetValue(QString()), QStringLiteral("7"));
  EXPECT_EQ(pragma("journal_mode")->GetValue(QString()), QStringLiteral("wal"));
  EXPECT_EQ(db->GetStringValue(QStringLiteral("select count(*) from t")), QStringLiteral("1"));
}

TEST_F(ConnectionServicesTest, EncodingFollowsTheDatabase) {
  // The encoding is given in lower case and read back in the engine's spelling. TEncoding::Unicode
  // is UTF-16 with the low byte first, and the big-endian form is tested separately below.
  auto db = Create(QStringLiteral("utf16.db"), 0, QStringLiteral("utf-16le"));
  EXPECT_EQ(db->Pragmas().DatabaseParams().GetEncoding(), QStringLiteral("UTF-16le"));
  EXPECT_EQ(db->Pragmas().Encoding(), TEncoding::Unicode());
  // The file has content: the engine keeps its encoding, the cache is read again all the same.
  db->Pragmas().DatabaseParams().SetEncoding(QStringLiteral("UTF-8"));
  EXPECT_EQ(db->Pragmas().Encoding(), TEncoding::Unicode());
  auto big = Create(QStringLiteral("utf16be.db"), 0, QStringLiteral("UTF-16be"));
  EXPECT_EQ(big->Pragmas().Encoding(), TEncoding::BigEndianUnicode());
}

// ---- Collations ------------------------------------------------------------------------------------

TEST_F(ConnectionServicesTest, SubstituteCollationsOnDemand) {
  auto db = Create();
  db->Execute(QStringLiteral("insert into t(a) values ('10'), ('abc'), ('2')"));
  const QString byNumber = QStringLiteral("select a from t order by a collate numericString");
  try {
    db->GetStringValue(byNumber);
    ADD_FAILURE() << "no error without substitute collations";
  } catch (const ESQLiteException& error) {
    // Without substitutes the engine's own error must come through, naming the collation as the
    // query wrote it.
    EXPECT_TRUE(error.Message().startsWith(QStringLiteral("no such collation sequence: numericString")))
        << qPrintable(error.Message());
  }

  db->SetAutoInstallGenericCollations(true);
  QStringList values;
  db->GetValues(byNumber, values);
  // Compared as plain text, "10" would come before "2". The substitute compares numbers by value
  // and puts them before other texts.
  EXPECT_EQ(values, (QStringList{QStringLiteral("2"), QStringLiteral("10"), QStringLiteral("abc")}));
  // The name decides how a substitute compares: IUNICODE tells the case of letters apart, while a
  // name without special treatment ignores it, as the next line shows.
  EXPECT_EQ(db->GetStringValue(QStringLiteral("select 'a' = 'A' collate IUNICODE")), QStringLiteral("0"));
  EXPECT_EQ(db->GetStringValue(QStringLiteral("select 'a' = 'A' collate SomeOtherOrder")), QStringLiteral("1"));
  QStringList collations;
  db->Pragmas().GetCollationNames(collations);
  // Collations installed on demand are listed next to the three built-in ones.
  for (const char* name : {"numericString", "IUNICODE", "SomeOtherOrder", "BINARY", "NOCASE", "RTRIM"})
    EXPECT_TRUE(collations.contains(QString::fromLatin1(name))) << name;
  QStringList sorted = collations;
  std::sort(sorted.begin(), sorted.end(),
            [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  EXPECT_EQ(collations, sorted);
  // The entry put in beforehand must still be first, which shows that the function names are
  // appended to the list and do not replace it.
  QStringList functions{QStringLiteral("kept")};
  db->Pragmas().GetFunctionNames(QStringLiteral("main"), functions);
  EXPECT_EQ(functions.first(), QStringLiteral("kept"));
  EXPECT_TRUE(functions.contains(QStringLiteral("abs")));

  // An index kept in this order stays consistent through many writes.
  db->Execute(QStringLiteral("create table n(v text collate NUMERICSTRING); create index n_v on n(v)"));
  // The list mixes equal numbers in different spellings, texts differing in case, an empty text,
  // infinities and a number too large for a double. These are the values where a careless
  // comparison contradicts itself.
  const char* const mixed[] = {"10",  "9",   "1e1", "10.0", "-0",  "0",  "abc",  "ABC", "x",    "NaN",
                               "inf", " 3 ", "2.5", "",     "1,5", "+4", "0x10", "Ab",  "-inf", "1e400"};
  db->BeginTransaction();
  // Twenty rounds of twenty values make 400 rows, each value being present twenty times. The index
  // therefore has to place duplicates as well as close neighbours.
  for (int round = 0; round < 20; ++round)
    for (const char* value : mixed)
      db->Execute(QStringLiteral("insert into n values (?)"), {QString::fromLatin1(value)});
  db->Commit();
  // The check compares the index with the order the collation gives, so a comparison that is not
  // consistent shows up here as an error.
  EXPECT_EQ(db->GetStringValue(QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
}

TEST(ConnectionCollations, NumericStringIsATotalOrder) {
  const QStringList values{QStringLiteral("10"),   QStringLiteral("9"),   QStringLiteral("1e1"),  QStringLiteral("abc"),
                           QStringLiteral("ABC"),  QStringLiteral("NaN"), QStringLiteral("-0"),   QStringLiteral("0"),
                           QStringLiteral("inf"),  QStringLiteral("2.5"), QStringLiteral(""),     QStringLiteral("1,5"),
                           QStringLiteral("10.0"), QStringLiteral(" 3 "), QStringLiteral("-inf"), QStringLiteral("b")};
  // The comparison is called directly, without an engine. SQLite needs it to be a total order,
  // because sorting and index searches rely on it.
  const auto cmp = &TSQLitePragmas::CollateNumericString;
  for (const QString& a : values)
    for (const QString& b : values) {
      // Swapping the arguments must exactly reverse the sign. For a value compared with itself
      // this allows only zero.
      EXPECT_EQ(cmp(a, b), -cmp(b, a)) << qPrintable(a) << " " << qPrintable(b);
      for (const QString& c : values)
        if (cmp(a, b) <= 0 && cmp(b, c) <= 0) {
          EXPECT_LE(cmp(a, c), 0) << qPrintable(a) << " " << qPrintable(b) << " " << qPrintable(c);
        }
    }
  EXPECT_LT(cmp(u"9", u"10"), 0);
  EXPECT_LT(cmp(u"10", u"abc"), 0);
  // Beyond the range of a double, a number is a text like NaN and infinities.
  EXPECT_GT(cmp(u"1e400", u"0"), 0);
  EXPECT_GT(cmp(u"NaN", u"99"), 0);
  // Numbers of equal value but different spelling are still told apart, so an index does not take
  // the two texts for the same entry.
  EXPECT_NE(cmp(u"10", u"10.0"), 0);

  // Every order of the same values sorts the same way.
  QStringList permutation = values.mid(0, 8);
  // std::next_permutation visits every order only when it starts from the sorted one. Eight
  // different values give 40,320 orders.
  std::sort(permutation.begin(), permutation.end());
  QStringList expected;
  do {
    QStringList copy = permutation;
    std::sort(copy.begin(), copy.end(), [&](const QString& a, const QString& b) { return cmp(a, b) < 0; });
    // The first sorted result becomes the model for all the others.
    if (expected.isEmpty())
      expected = copy;
    ASSERT_EQ(copy, expected);
  } while (std::next_permutation(permutation.begin(), permutation.end()));
  // Equal values are ordered by their text: "-0" before "0", and "10" before "1e1". The three
  // entries after these five are texts, and their order is not fixed here.
  EXPECT_EQ(expected.mid(0, 5), (QStringList{QStringLiteral("-0"), QStringLiteral("0"), QStringLiteral("9"),
                                             QStringLiteral("10"), QStringLiteral("1e1")}));
}

// ---- Transactions and savepoints -------------------------------------------------------------------

TEST_F(ConnectionServicesTest, SavepointsMirrorTheEngine) {
  auto db = Create();
  struct TCase {
    const char* Script;
    QStringList Expected;
  };
  // The engine matches savepoint names without regard to case or quoting, taking the innermost
  // match. With a, b, a open, "release a" ends the last one and leaves a, b. "rollback to a" keeps
  // a itself, while "release a" removes it with everything opened after it.
  const TCase cases[] = {
      {"savepoint a; savepoint b; savepoint a; release a", {"a", "b"}},
      {"savepoint a; savepoint b; rollback to a", {"a"}},
      {"savepoint a; savepoint b; rollback transaction to savepoint A", {"a"}},
      {"savepoint a; savepoint b; release savepoint B", {"a"}},
      {"savepoint a; release A", {}},
      {"savepoint a; rollback", {}},
      {"begin; savepoint s; commit", {}},
      {"begin; savepoint s; end", {}},
      {"begin; savepoint s; savepoint t; rollback to s", {"s"}},
      {"savepoint \"a\"; savepoint b; release [a]", {}},
      {"savepoint [x y]; savepoint b; rollback to \"X Y\"", {"[x y]"}},
  };
  for (const TCase& item : cases) {
    SCOPED_TRACE(item.Script);
    db->Execute(QString::fromLatin1(item.Script));
    QStringList list;
    // The list runs from the outermost savepoint to the innermost and keeps the names as they were
    // written, brackets included.
    for (int i = 0; i < db->SavepointCount(); ++i)
      list << db->GetSavepoint(i);
    EXPECT_EQ(list, item.Expected);
    // A case that leaves a savepoint open also leaves the transaction open. It is ended here so
    // that the next case starts with an empty list.
    if (db->GetInTransaction())
      db->Rollback();
    EXPECT_EQ(db->SavepointCount(), 0);
  }
  // A target the engine does not know fails and leaves the list as it was.
  db->Execute(QStringLiteral("savepoint a"));
  EXPECT_THROW(db->Execute(QStringLiteral("rollback to x")), ESQLiteException);
  EXPECT_EQ(db->SavepointCount(), 1);
  db->Rollback();

  try {
    // Commit without a transaction, and a second BeginTransaction below, raise messages of the
    // connection's own.
    db->Commit();
    ADD_FAILURE();
  } catch (const ESQLiteException& error) {
    EXPECT_EQ(error.Message(), QStringLiteral("No open transaction"));
  }
  db->BeginTransaction();
  try {
    db->BeginTransaction();
    ADD_FAILURE();
  } catch (const ESQLiteException& error) {
    EXPECT_EQ(error.Message(), QStringLiteral("Transaction already open"));
  }
  db->Rollback();
}

TEST_F(ConnectionServicesTest, PendingMeansChangedInsideAnOpenTransaction) {
  auto db = Create();
  db->Execute(QStringLiteral("insert into t values (1, 1)"));
  // Outside a transaction the insert is committed at once, so nothing is pending.
  EXPECT_FALSE(db->HasPendingChanges());
  db->BeginTransaction();
  EXPECT_FALSE(db->HasPendingChanges());
  db->Execute(QStringLiteral("update t set b = 2"));
  EXPECT_TRUE(db->HasPendingChanges());
  // The transaction is ended by SQL text instead of Commit, and the connection must notice that as
  // well.
  db->Execute(QStringLiteral("end"));
  EXPECT_FALSE(db->HasPendingChanges());
  // A savepoint outside a transaction opens one, and a change of the schema counts as pending just
  // like a change of rows.
  db->Execute(QStringLiteral("savepoint s; create table u(x)"));
  EXPECT_TRUE(db->HasPendingChanges());
  db->Execute(QStringLiteral("rollback to s"));
  // The transaction is still open here, but it is back at its starting point, so nothing is
  // pending.
  EXPECT_FALSE(db->HasPendingChanges());
  db->Execute(QStringLiteral("release s"));
  // A transaction rolled back leaves no marks behind for the next one.
  db->Execute(QStringLiteral("begin; insert into t values (2, 2)"));
  EXPECT_TRUE(db->HasPendingChanges());
  db->Execute(QStringLiteral("rollback; begin"));
  EXPECT_FALSE(db->HasPendingChanges());
  db->Commit();
}

// A statement that ran is done, whatever the reads after it meet (the marks of the transaction it
// began, the change check): its Execute returns, and what the reads would have told is taken
// conservatively: the transaction counts as holding changes, and the views hear of the change at the
// next check. A transaction begun without a lock is not read at all (the reads would take one).
TEST_F(ConnectionServicesTest, AStatementThatRanIsNotFailedByTheReadsAfterIt) {
  struct TCase {
    const char* Before;
    const char* Statement;
    bool InTransaction;
    // Read through a second connection afterwards: what the statement left in the file.
    const char* Check;
    const char* Expected;
    // Tells whether the connection reads from the database after the statement. It is false for
    // the two statements that begin a transaction without taking a lock.
    bool Reads;
  };
  const TCase cases[] = {
      {"", "savepoint s", true, "", "", false},
      {"", "begin", true, "", "", false},
      {"", "begin immediate", true, "", "", true},
      {"begin; insert into t values (1, 1)", "commit", false, "select count(*) from t", "1", true},
      {"", "create table u(x)", false, "select count(*) from sqlite_schema where name = 'u'", "1", true},
  };
  TStatementTexts texts(Engine());
  auto db = Create();
  int changes = 0;
  THandler<QObject*> heard([&](QObject*) { ++changes; });
  db->OnChange().Add(heard.Event());
  for (const TCase& item : cases) {
    SCOPED_TRACE(item.Statement);
    if (*item.Before)
      db->Execute(QString::fromLatin1(item.Before));
    const int changesBefore = changes;
    bool ran = false;
    int failed = 0;
    {
      TEngineStandIn<&TSQLite3Driver::sqlite3_step> step(Engine(), [&](sqlite3_stmt* S) -> std::optional<int> {
        if (texts.StartsWith(S, item.Statement)) {
          ran = true;
          return std::nullopt;
        }
        if (ran && texts.StartsWith(S, "pragma")) {
          ++failed;
          return SQLITE_IOERR_READ;
        }
        return std::nullopt;
      });
      EXPECT_NO_THROW(db->Execute(QString::fromLatin1(item.Statement)));
    }
    // Confirms that the statement was recognised by its text; otherwise no read would have been
    // made to fail.
    EXPECT_TRUE(ran);
    EXPECT_EQ(failed > 0, item.Reads);
    EXPECT_EQ(db->GetInTransaction(), item.InTransaction);
    if (item.InTransaction) {
      // After "begin immediate" the marks could not be read, so the transaction counts as changed
      // although nothing was written. After a plain "begin" nothing was read, and nothing is
      // pending.
      EXPECT_EQ(db->HasPendingChanges(), item.Reads);
      db->Rollback();
    } else {
      EXPECT_EQ(FileColumn(Path(), QString::fromLatin1(item.Check)), QStringList({QString::fromLatin1(item.Expected)}));
      // The check that could not read is owed: the views hear of the change at the next one.
      db->CheckDatabaseChanges();
      EXPECT_GT(changes, changesBefore);
    }
  }
}

// ---- Change detection ------------------------------------------------------------------------------

TEST_F(ConnectionServicesTest, ChangeNotices) {
  auto db = Create();
  int changes = 0;
  THandler<QObject*> heard([&](QObject* sender) {
    EXPECT_EQ(sender, db.get());
    ++changes;
  });
  db->OnChange().Add(heard.Event());
  db->Execute(QStringLiteral("insert into t values (1, 1)"));
  EXPECT_EQ(changes, 1);
  db->Execute(QStringLiteral("select * from t"));
  // An update that matches no row changes nothing, so it must not cause a notice, and neither must
  // a query.
  db->Execute(QStringLiteral("update t set a = a where 0"));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(db->TotalChanges(), db->GetTotalChanges());

  // Each of the 1000 inserts below commits on its own; without waiting for the disk they stay
  // quick.
  db->Execute(QStringLiteral("pragma synchronous = off"));
  // Disabling is counted: two calls need two enables. The 1000 inserts and the explicit check stay
  // silent meanwhile, and the second enable sends a single notice for them together.
  db->DisableChangeNotifications();
  db->DisableChangeNotifications();
  for (int i = 0; i < 1000; ++i)
    db->Execute(QStringLiteral("insert into t values (?, 0)"), {i});
  db->CheckDatabaseChanges();
  db->EnableChangeNotifications();
  EXPECT_EQ(changes, 1);
  db->EnableChangeNotifications();
  EXPECT_EQ(changes, 2);

  // An enable without its disable does not silence later changes.
  db->EnableChangeNotifications();
  EXPECT_FALSE(db->ChangeNotificationsDisabled());
  const QString schemaVersion = db->SchemaVersion();
  db->Execute(QStringLiteral("create table u(x)"));
  EXPECT_EQ(changes, 3);
  // The stored schema version has already been brought up to date by the time Execute returns.
  EXPECT_NE(db->SchemaVersion(), schemaVersion);

  db->Execute(QStringLiteral("attach ':memory:' as aux"));
  // The versions of the databases are joined by commas, so main and one attached database give
  // exactly one comma, and detaching brings it back to none.
  EXPECT_EQ(db->GetSchemaVersion().count(u','), 1) << qPrintable(db->GetSchemaVersion());
  db->Execute(QStringLiteral("detach aux"));
  EXPECT_EQ(db->GetSchemaVersion().count(u','), 0);
}

// The statement events are called directly: a handler's failure reaches the code that ran the
// statement or the check, after the statement itself ran; a handler after the failing one is not called.
TEST_F(ConnectionServicesTest, AFailingHandlerReachesTheCaller) {
  auto db = Create();
  int later = 0;
  THandler<QObject*, const QString&> failAfterExecute(
      [](QObject*, const QString&) { throw Exception(QStringLiteral("after execute")); });
  THandler<QObject*, const QString&> nextAfterExecute([&](QObject*, const QString&) { ++later; });
  db->AfterExecute().Add(failAfterExecute.Event());
  db->AfterExecute().Add(nextAfterExecute.Event());
  EXPECT_THROW(db->Execute(QStringLiteral("insert into t values (1, 1)")), Exception);
  // The exception came after the insert had run, so the row is there even though Execute did not
  // return normally.
  EXPECT_EQ(db->GetStringValue(QStringLiteral("select count(*) from t")), QStringLiteral("1"));
  EXPECT_EQ(later, 0);
  // Removed so that the insert below succeeds and the failure tested next comes from the change
  // notice alone.
  db->AfterExecute().Remove(failAfterExecute.Event());

  THandler<QObject*> failChange([](QObject*) { throw Exception(QStringLiteral("change")); });
  db->OnChange().Add(failChange.Event());
  // With notices held back, the insert causes none, and the failing handler is first called by the
  // enable.
  db->DisableChangeNotifications();
  db->Execute(QStringLiteral("insert into t values (2, 2)"));
  EXPECT_THROW(db->EnableChangeNotifications(), Exception);
  // The failure must not leave the notices disabled: the count goes back to zero although the
  // enable raised.
  EXPECT_FALSE(db->ChangeNotificationsDisabled());
}

TEST_F(ConnectionServicesTest, ChangesByOthersAreSeenAtTheNextCheck) {
  auto db = Create();
  int changes = 0;
  THandler<QObject*> heard([&](QObject*) { ++changes; });
  db->OnChange().Add(heard.Event());
  auto other = Connect(Path());
  other->Execute(QStringLiteral("insert into t values (1, 1)"));
  // Another connection's write sends no notice by itself; it is found when this connection next
  // checks.
  EXPECT_EQ(changes, 0);
  db->CheckDatabaseChanges();
  EXPECT_EQ(changes, 1);
  db->CheckDatabaseChanges();
  // A second check without a new change stays silent, so one change is reported once.
  EXPECT_EQ(changes, 1);

  const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
  // The checks above have run by now; what is skipped is the write by a separate process.
  if (shell.isEmpty())
    GTEST_SKIP() << "no sqlite3 shell";
  QProcess process;
  process.start(shell, {Path(), QStringLiteral("insert into t values (2, 2);")});
  ASSERT_TRUE(process.waitForFinished(10000));
  ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
  db->CheckDatabaseChanges();
  EXPECT_EQ(changes, 2);
}

TEST_F(ConnectionServicesTest, StaleReadLocksAreReleased) {
  auto db = Create();
  db->BeginTransaction();
  // The table has to be much longer than the 100 rows read below, so that the reader stops in the
  // middle and keeps its read lock.
  for (int i = 0; i < 10000; ++i)
    db->Execute(QStringLiteral("insert into t values (?, 0)"), {i});
  db->Commit();

  auto reader = db->CreateSQLHandle(QStringLiteral("select a from t"));
  db->Prepare(reader.get());
  // The rows are stepped directly through the driver, so the connection is told about the lock by
  // the NoteReadLock call that follows.
  for (int i = 0; i < 100; ++i)
    ASSERT_EQ(Engine()->sqlite3_step(reader->Statement()), SQLITE_ROW);
  db->NoteReadLock();

  auto writer = Connect(Path());
  // With no busy timeout the writer fails at once on the lock instead of waiting, and perhaps
  // outlasting it.
  writer->Execute(QStringLiteral("pragma busy_timeout = 0"));
  EXPECT_THROW(writer->Execute(QStringLiteral("insert into t values (-1, 0)")), ESQLiteException);
  // A last lock time of 0 means that no read lock is noted any more. The reader is neither
  // finished nor reset by the test, so the connection itself must let go of it.
  ASSERT_TRUE(WaitFor([&] { return db->GetLastLockTime() == 0; }));
  writer->Execute(QStringLiteral("insert into t values (-1, 0)"));
  // 10,000 rows and the one accepted insert make 10,001; the attempt refused by the lock added
  // nothing.
  EXPECT_EQ(db->GetStringValue(QStringLiteral("select count(*) from t")), QStringLiteral("10001"));
}

} // namespace
