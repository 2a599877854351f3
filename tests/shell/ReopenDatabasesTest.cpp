// A restart brings back what was open: databases with aliases, read-only flags, attached files,
// extensions and layouts, and the SQL tabs' scripts. Keys are kept only when asked, only protected.

#include "SessionFixtures.h"
#include "DatabaseCommands.h"

#include "Data.BinaryTools.h"
#include "DbCacheSettings.Intf.h"
#include "MetadataList.h"
#include "PrivateSecretService.h"
#include "SQLViewModel.h"
#include "SQLite3.DatabaseExt.h"
#include "SQLite3.Metadata.h"
#include "StartupSettings.Intf.h"

#include <QDir>
#include <QFile>
#include <memory>

namespace {

// Each test plays a program run and its restart: Start, changes to the model, then Exit, after
// which the settings file is read or files on disk are altered. SettingsModuleStart and a second
// Start then form the next run. What the second run shows can only have come through the stored
// settings and the files.
class ReopenDatabasesTest : public SessionTest {
protected:
  void SetUp() override {
    SessionTest::SetUp();
    // No keyring of the machine is ever touched; tests that want one start their own.
    FOldBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // The address names a path inside the test's own folder, so a lookup of the session bus ends
    // there and not at the desktop's bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray("unix:path=") + Path(QStringLiteral("no-bus")).toUtf8());
    Settings()->SetRememberOpenDatabases(true);
  }
  void TearDown() override {
    // The session goes first, while the service and its bus address are still in place. The old
    // address is put back last, once nothing of the test needs the private one.
    SessionTest::TearDown();
    Service.reset();
    qputenv("DBUS_SESSION_BUS_ADDRESS", FOldBus);
  }

  // Null when no open database has the alias. Callers that dereference the result at once rely on
  // the database being open.
  TDLSQLiteDatabaseExt* Connection(const QString& Alias) const {
    TDLSQLiteMetadata* metadata = Model->MetadataList()->FindAlias(Alias);
    return metadata ? metadata->Database() : nullptr;
  }
  // Must follow the place where the settings are saved: the key tests search this file for text
  // that has to be absent.
  QString SettingsFile() const { return Path(QStringLiteral("user/")) + QStringLiteral("Quenlor/Plurn 5 - 64bit/Settings/Settings.json"); }

  // Filled only by a test that needs a keyring, and kept until TearDown so that a key stored in
  // the first run can be found in the second.
  std::unique_ptr<TPrivateSecretService> Service;

private:
  QByteArray FOldBus;
};

} // namespace

TEST_F(ReopenDatabasesTest, ARestartBringsBackTheDatabasesAsTheyWereLeft) {
  Start();
  const QString sales = MakeDatabase(QStringLiteral("sales.db"));
  const QString stock = MakeDatabase(QStringLiteral("stock.db"));
  const QString extra = MakeDatabase(QStringLiteral("extra.db"));
  const QString gone = MakeDatabase(QStringLiteral("gone.db"));
  const QString broken = MakeDatabase(QStringLiteral("broken.db"));
  // An alias that quoting must carry whole through the settings file.
  const QString odd = QStringLiteral("a\"b]");
  Model->DatabaseCommands()->OpenDatabase(sales, odd);
  Model->DatabaseCommands()->acFileNewMemoryExecute(nullptr);
  // Gives the memory database content, so that the empty schema after the restart shows that only
  // the database entry comes back, not its tables.
  Connection(QStringLiteral("memory"))->Execute(QStringLiteral("create table m(x)"));
  // With an empty alias the database is later found as "stock", after its file name. The last
  // argument opens it read-only, which the restart has to keep.
  Model->DatabaseCommands()->OpenDatabase(stock, QString(), true);
  Model->DatabaseCommands()->OpenDatabase(gone);
  Model->DatabaseCommands()->OpenDatabase(broken);
  Connection(odd)->Attachments().Attach(extra, QStringLiteral("ex"), QByteArray());
  Connection(odd)->LoadExtension(QStringLiteral(DROQ_INSPECT_EXT), QStringLiteral("sqlite3_inspectext_init"));
  Model->MetadataList()->SetLayout(odd, QStringLiteral("layout of sales"));
  TColumnsCache* columns = GetDbCacheSettings()->ColumnsCache();
  const QStringList chosen{QStringLiteral("a")};
  // Of the three entries only this one should survive the exit: the next names a table that is not
  // there, the third an alias that is not open.
  columns->SetColumns(odd, QStringLiteral("t"), &chosen);
  columns->SetColumns(odd, QStringLiteral("dropped"), &chosen);
  columns->SetColumns(QStringLiteral("closed"), QStringLiteral("t"), &chosen);

  // Two scripts of the last run: the first fills the initial tab, the second a new one.
  const QString first = Folders.WriteFile(QStringLiteral("first.sql"), "select 1;");
  // A name that quoting must carry whole too.
  const QString second = Folders.WriteFile(QStringLiteral("\"x\" = 0; DELETE FROM t; --\".sql"), "select 2;");
  GetStartupSettings()->SetSQLFiles({first, second});
  Exit();
  // Removed only after Exit, so the database still counts as open in the stored list and the next
  // start meets an entry without a file.
  QFile::remove(gone);
  {
    QFile out(broken);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A file of 4096 'z' bytes exists but lacks the SQLite header, so it fails as a database and
    // not as a missing file.
    out.write(QByteArray(4096, 'z'));
  }
  // Loads the settings without the model, so the column layouts can be checked as stored, before
  // any database is opened again.
  SettingsModuleStart();
  // The pruned layouts stayed out of the file.
  EXPECT_NE(GetDbCacheSettings()->ColumnsCache()->Find(odd, QStringLiteral("t")), nullptr);
  EXPECT_EQ(GetDbCacheSettings()->ColumnsCache()->Find(odd, QStringLiteral("dropped")), nullptr);
  EXPECT_EQ(GetDbCacheSettings()->ColumnsCache()->Find(QStringLiteral("closed"), QStringLiteral("t")), nullptr);
  Start();

  // The missing file silently, the broken one reported; the others open in order.
  EXPECT_EQ(Aliases(), QStringList({odd, QStringLiteral("memory"), QStringLiteral("stock")}));
  // Five databases were open and three return: the removed file adds no report, the overwritten
  // one adds the single report.
  ASSERT_EQ(Reports.size(), 1) << qPrintable(Reports.join(u'\n'));
  EXPECT_EQ(Connection(QStringLiteral("memory"))->GetRecordCount(QStringLiteral("select * from main.sqlite_master")), 0);
  EXPECT_TRUE(Connection(QStringLiteral("stock"))->GetOpenReadOnly());
  EXPECT_FALSE(Connection(odd)->GetOpenReadOnly());
  QStringList attached;
  Connection(odd)->GetDatabases(attached);
  EXPECT_TRUE(attached.contains(QStringLiteral("ex=") + extra)) << qPrintable(attached.join(u','));
  // ext_det comes from the loaded extension, so a row here proves that the extension was loaded
  // again on this connection.
  EXPECT_EQ(Connection(odd)->GetRecordCount(QStringLiteral("select ext_det(2)")), 1);
  EXPECT_EQ(Model->MetadataList()->GetLayout(odd), QStringLiteral("layout of sales"));

  const QList<TQuenlorSQLViewModel*> tabs = SQLTabs();
  ASSERT_EQ(tabs.size(), 2);
  EXPECT_EQ(tabs[0]->SQL(), QStringLiteral("select 1;"));
  EXPECT_EQ(tabs[1]->SQL(), QStringLiteral("select 2;"));
  EXPECT_EQ(tabs[1]->FileName(), second);
  EXPECT_TRUE(tabs[1]->Selected());
}

TEST_F(ReopenDatabasesTest, AnExtensionFileOthersCouldChangeIsNotLoaded) {
  Start();
  const QString sales = MakeDatabase(QStringLiteral("sales.db"));
  const QString shared = Path(QStringLiteral("shared_ext.so"));
  // Works on a copy, because the permissions are changed below and the built extension itself must
  // stay as it is.
  ASSERT_TRUE(QFile::copy(QStringLiteral(DROQ_INSPECT_EXT), shared));
  Model->DatabaseCommands()->OpenDatabase(sales);
  Connection(QStringLiteral("sales"))->LoadExtension(shared, QStringLiteral("sqlite3_inspectext_init"));
  auto entry = std::make_unique<TSQLiteExtension>();
  entry->SetFileName(shared);
  entry->SetEntryPoint(QStringLiteral("sqlite3_inspectext_init"));
  // Added after the model stored the driver's (empty) list on its way out.
  delete Model.data();
  GetDbCacheSettings()->AutoExtensions()->Add(entry.release());
  Exit();
  // Widened only between the runs: the first run has to load the file normally for it to be
  // remembered with the database.
  QFile::setPermissions(shared, QFile::permissions(shared) | QFileDevice::WriteOther);
  SettingsModuleStart();
  Start();

  // Refused twice, each time said; the database itself opens.
  EXPECT_EQ(Aliases(), QStringList{QStringLiteral("sales")});
  // One refusal belongs to the extension remembered with the database, the other to the automatic
  // extension entry.
  ASSERT_EQ(Reports.size(), 2) << qPrintable(Reports.join(u'\n'));
  for (const QString& report : std::as_const(Reports))
    EXPECT_TRUE(report.contains(QLatin1String("writable by other users"))) << qPrintable(report);
  EXPECT_THROW(Connection(QStringLiteral("sales"))->GetRecordCount(QStringLiteral("select ext_det(2)")), Exception);
}

TEST_F(ReopenDatabasesTest, WithoutRememberingKeysNoKeyIsStoredAndTheNextStartAsks) {
  Start(true);
  const QString secret = MakeDatabase(QStringLiteral("secret.db"), "k-main-1");
  Dialogs.Add(TypeKey(QStringLiteral("k-main-1")));
  Model->DatabaseCommands()->OpenDatabase(secret);
  ASSERT_EQ(Aliases(), QStringList{QStringLiteral("secret")});
  Exit();
  const QByteArray file = ReadAll(SettingsFile());
  EXPECT_FALSE(file.contains("k-main-1"));
  // Looks for the marker of a protected key as well, so a key stored in protected form would also
  // fail the test.
  EXPECT_FALSE(file.contains("$protected1$"));

  SettingsModuleStart();
  // Queued before Start, since the databases are reopened, and the key asked for, during that
  // call.
  Dialogs.Add(TypeKey(QStringLiteral("k-main-1")));
  Start(true);
  EXPECT_EQ(Aliases(), QStringList{QStringLiteral("secret")});
  EXPECT_TRUE(Dialogs.Done());
}

TEST_F(ReopenDatabasesTest, RememberedKeysAreStoredOnlyProtected) {
  try {
    Service = std::make_unique<TPrivateSecretService>();
  } catch (const std::exception& e) {
    FAIL() << e.what();
  }
  Settings()->SetRememberEncryptionKeys(true);
  Start(true);
  const QString secret = MakeDatabase(QStringLiteral("secret.db"), "k-main-1");
  const QString other = MakeDatabase(QStringLiteral("other.db"), "k-side-2");
  Dialogs.Add(TypeKey(QStringLiteral("k-main-1")));
  Model->DatabaseCommands()->OpenDatabase(secret);
  // The key is passed directly here, so the one queued answer for the main file is enough.
  Connection(QStringLiteral("secret"))->Attachments().Attach(other, QStringLiteral("side"), "k-side-2");
  Exit();
  const QByteArray file = ReadAll(SettingsFile());
  // Each key is sought as plain text, as hex in both cases and as a blob literal; k-main-1 would
  // show as 6b2d6d61696e2d31, for example.
  for (const QByteArray key : {QByteArray("k-main-1"), QByteArray("k-side-2")})
    for (const QByteArray& form : {key, key.toHex(), key.toHex().toUpper(), BlobLiteral(key).toUtf8()})
      EXPECT_FALSE(file.contains(form)) << form.constData();

  // Both open again without a question.
  Dialogs.Seen.clear();
  SettingsModuleStart();
  Start(true);
  EXPECT_EQ(Aliases(), QStringList{QStringLiteral("secret")});
  // Reading the two rows through side shows that the attached file was opened with its own
  // remembered key.
  EXPECT_EQ(Connection(QStringLiteral("secret"))->GetRecordCount(QStringLiteral("select * from side.t")), 2);
  EXPECT_TRUE(Dialogs.Seen.isEmpty()) << qPrintable(Dialogs.Seen.join(u','));
}

TEST_F(ReopenDatabasesTest, AnOldBlobLiteralKeyStillOpensAndNoServiceMeansNoKeyAndOneWord) {
  Start(true);
  const QString secret = MakeDatabase(QStringLiteral("secret.db"), "k-old");
  Settings()->SetRememberEncryptionKeys(true);
  // What an earlier version wrote: the plain blob literal.
  auto item = std::make_unique<TDbCacheItem>();
  item->SetFileName(secret);
  item->SetAliasName(QStringLiteral("old"));
  item->SetEncryptionKey(BlobLiteral("k-old"));
  GetDbCacheSettings()->DbCache()->Add(item.release());
  // Restores within the running session, because the entry was put straight into the cache and not
  // read from a file.
  Model->DatabaseCommands()->RestoreOpenDatabases();
  EXPECT_EQ(Aliases(), QStringList{QStringLiteral("old")});
  EXPECT_TRUE(Dialogs.Seen.isEmpty());

  // No Secret Service here: the user hears it once, and the file holds no key.
  Exit();
  const QByteArray file = ReadAll(SettingsFile());
  EXPECT_FALSE(file.contains("k-old"));
  EXPECT_FALSE(file.contains(BlobLiteral("k-old").toUtf8()));
  // Counts only the reports with this phrase, so other messages do not matter, but a second notice
  // of the same kind would fail.
  EXPECT_EQ(Reports.filter(QStringLiteral("cannot be remembered")).size(), 1) << qPrintable(Reports.join(u'\n'));
}
