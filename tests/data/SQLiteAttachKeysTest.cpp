// Attached databases, encryption keys, online backup and the integrity check of the connection,
// through the system's engine and through an engine with keys.

#include "SQLite3.Database.h"

#include "System.Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TSQLite3Driver* Engine() {
  static const std::unique_ptr<TSQLite3Driver> driver = [] {
    auto result = std::make_unique<TSQLite3Driver>();
    EXPECT_TRUE(result->sqlite3drv_load_library(cSystemSQLiteLibrary)) << qPrintable(result->LastLoadError());
    return result;
  }();
  return driver.get();
}

TSQLite3Driver* KeyEngine() {
  static const std::unique_ptr<TSQLite3Driver> driver = [] {
    auto result = std::make_unique<TSQLite3Driver>();
    EXPECT_TRUE(result->sqlite3drv_load_library(QStringLiteral(DROQ_SQLCIPHER_SHIM)))
        << qPrintable(result->LastLoadError());
    return result;
  }();
  return driver.get();
}

QByteArray ReadAll(const QString& fileName) {
  QFile file(fileName);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs Call and answers the message of the exception it raised.
template <class F> QString RaisedMessage(F&& call) {
  try {
    call();
  } catch (const Exception& error) {
    return error.Message();
  }
  ADD_FAILURE() << "no exception";
  return QString();
}

class SQLiteAttachKeysTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(FDir.isValid()); }

  QString Path(const QString& name) const { return FDir.filePath(name); }

  // A new file holding table t with one row, left open. The engine with keys writes 1024-byte pages.
  std::unique_ptr<TDLSQLiteDatabase> Create(const QString& name, TSQLite3Driver* driver = Engine(),
                                            const QByteArray& key = QByteArray()) {
    auto db = std::make_unique<TDLSQLiteDatabase>();
    db->SetSQLite3Driver(driver);
    db->SetFileName(Path(name));
    db->CreateDatabase(0, 1024, QStringLiteral("UTF-8"), key);
    db->Execute(QStringLiteral("create table t(v)"));
    db->Execute(QStringLiteral("insert into t values (?)"), {name});
    return db;
  }

  std::unique_ptr<TDLSQLiteDatabase> Connect(const QString& fileName, TSQLite3Driver* driver = Engine(),
                                             const QByteArray& key = QByteArray(), bool readOnly = false) {
    auto db = std::make_unique<TDLSQLiteDatabase>();
    db->SetSQLite3Driver(driver);
    db->SetFileName(fileName);
    db->SetOpenReadOnly(readOnly);
    if (!key.isEmpty())
      db->SetEncryptionKeys(QStringLiteral("main"), key);
    db->SetConnected(true);
    return db;
  }

  QTemporaryDir FDir;
};

QStringList Names(const TDLSQLiteDatabase& db) {
  QStringList names;
  db.GetDatabaseNames(names);
  return names;
}

// ---- Attached databases ----------------------------------------------------------------------------

TEST_F(SQLiteAttachKeysTest, DatabaseListFollowsTempAttachAndDetach) {
  Create(QStringLiteral("other.db"));
  auto db = Create(QStringLiteral("main.db"));
  EXPECT_EQ(Names(*db), QStringList{QStringLiteral("main")});
  db->Execute(QStringLiteral("create temp table tt(x)"));
  EXPECT_EQ(Names(*db), (QStringList{QStringLiteral("main"), QStringLiteral("temp")}));

  db->Attach(Path(QStringLiteral("other.db")), QStringLiteral("aux"), QByteArray());
  EXPECT_EQ(Names(*db), (QStringList{QStringLiteral("main"), QStringLiteral("temp"), QStringLiteral("aux")}));
  QStringList lines;
  db->GetDatabases(lines);
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0], QStringLiteral("main=") + Path(QStringLiteral("main.db")));
  EXPECT_EQ(lines[1], QStringLiteral("temp="));
  EXPECT_EQ(lines[2], QStringLiteral("aux=") + Path(QStringLiteral("other.db")));
  EXPECT_EQ(db->GetStringValue(QStringLiteral("select v from aux.t")), QStringLiteral("other.db"));
  EXPECT_FALSE(db->GetDatabaseReadOnly(QStringLiteral("aux")));
  EXPECT_FALSE(db->GetDatabaseReadOnly(QStringLiteral("nowhere")));

  db->Detach(QStringLiteral("aux"));
  EXPECT_EQ(Names(*db), (QStringList{QStringLiteral("main"), QStringLiteral("temp")}));

  db->SetConnected(false);
  EXPECT_TRUE(Names(*db).isEmpty());
  EXPECT_FALSE(db->GetDatabaseReadOnly(QStringLiteral("main")));
  for (const auto& call : std::vector<std::function<void()>>{
           [&] { db->Attach(Path(QStringLiteral("other.db")), QStringLiteral("aux"), QByteArray()); },
           [&] { db->Detach(QStringLiteral("aux")); }, [&] { db->IntegrityCheck(); }})
    EXPECT_EQ(RaisedMessage(call), QStringLiteral("Database not connected."));

  auto readOnly = Connect(Path(QStringLiteral("main.db")), Engine(), QByteArray(), true);
  EXPECT_TRUE(readOnly->GetDatabaseReadOnly(QStringLiteral("main")));
}

TEST_F(SQLiteAttachKeysTest, NamesWithQuotesBracketsAndSemicolonsAttachExactly) {
  auto db = Create(QStringLiteral("main.db"));
  const QStringList aliases{QStringLiteral("a\"b"), QStringLiteral("[x]"), QStringLiteral("c; drop table t; --"),
                            QStringLiteral("e]f"),  QStringLiteral("'g'"), QStringLiteral("h=i")};
  const QStringList files{
      QStringLiteral("it's.db"), QStringLiteral("[b].db"),        QStringLiteral("x'; detach main; --.db"),
      QStringLiteral("q\"r.db"), QStringLiteral("semi;colon.db"), QStringLiteral("plain.db")};
  for (int i = 0; i < aliases.size(); ++i) {
    Create(files[i]);
    db->Attach(Path(files[i]), aliases[i], QByteArray());
  }
  QStringList expected{QStringLiteral("main")};
  expected += aliases;
  EXPECT_EQ(Names(*db), expected);
  QStringList lines;
  db->GetDatabases(lines);
  for (int i = 0; i < aliases.size(); ++i) {
    EXPECT_EQ(lines[i + 1], aliases[i] + QLatin1Char('=') + Path(files[i]));
    EXPECT_EQ(db->GetEncryptionKeys(aliases[i]), QByteArray()) << qPrintable(aliases[i]);
  }
  EXPECT_TRUE(db->TableExists(QStringLiteral("t")));
  for (const QString& alias : aliases)
    db->Detach(alias);
  EXPECT_EQ(Names(*db), QStringList{QStringLiteral("main")});
  EXPECT_TRUE(db->TableExists(QStringLiteral("t")));
}

} // namespace
