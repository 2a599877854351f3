/*
 * Runs the list of open databases against real SQLite files in a temporary directory and checks
 * its entries, its current database, object and item, and the notices it sends. The fixture loads
 * an engine into the process-wide driver, points the settings service at its own settings object
 * and then makes a list with a recorder observing it. A test creates its files through a separate
 * connection, lets the list open them and compares the list with what the recorder and the files
 * show. The driver and the settings pointer outlive a single test, so setup has to put both in
 * place before the list exists, and teardown drops the list before the settings pointer.
 */
#include "MetadataList.h"
#include "SchemaFixtures.h"

#include "SQLite3.ReadLocks.h"

#include "BaseSettings.h"
#include "System.Async.h"
#include "System.Services.h"
#include "System.TaskPool.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// What the settings service hands out. It points at a member of the running fixture, so it holds
// an object only between SetUp and TearDown.
TQuenlorBaseSettings* GSettings = nullptr;

// The factory is registered once for the process while each test has its own settings object, so
// it reads the pointer when a service is asked for. The object is a plain member of the fixture,
// so the shared pointer must not be what destroys it.
class TTestSettingsFactory
    : public TServiceFactoryOf<TQuenlorBaseSettings, IQuenlorBaseSettings, IKeyValueSettings, IPersistedProperties> {
public:
  std::shared_ptr<TQuenlorBaseSettings> CreateService() const override { return Singleton(GSettings); }
};

// The process-wide driver on the named engine library.
void UseEngine(const QString& library) {
  // A library loaded by one test stays loaded for the next, so the wanted one is compared with
  // what is there. The end of the path decides: a driver loaded from a full path ending in
  // libsqlite3.so.0 is kept when that bare name is asked for.
  TSQLite3Driver* driver = SQLite3DriverList().SQLite3Driver();
  if (driver->DriverLoaded() && driver->LibraryPath().endsWith(QFileInfo(library).fileName()))
    return;
  // Another engine is still loaded at this point and has to go before the driver takes the new
  // one.
  if (driver->DriverLoaded())
    driver->sqlite3drv_unload_library();
  ASSERT_TRUE(driver->sqlite3drv_load_library(library)) << qPrintable(driver->LastLoadError());
}

// Returns the message of the Exception that call throws. Without one it records a test failure and
// returns an empty string, so a caller checking for a non-empty message fails as well. An
// exception of another type passes through.
template <class F> QString RaisedMessage(F&& call) {
  try {
    call();
  } catch (const Exception& e) {
    return e.Message();
  }
  ADD_FAILURE() << "no exception";
  return QString();
}

class MetadataListTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // The modules and the factory register with the process, not with a fixture. GoogleTest runs
    // this function again when tests are repeated, and the flag keeps the registration to one
    // time.
    static bool started = false;
    if (started)
      return;
    started = true;
    TaskPoolModuleStart();
    AsyncModuleStart();
    SQLiteMetadataModuleStart();
    MetadataListModuleStart();
    RegisterServiceFactory<TTestSettingsFactory>();
  }

  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    // Brings back the system engine after a test that switched to the one with keys.
    UseEngine(cSystemSQLiteLibrary);
    // Set before the list is made, so that settings asked for from then on are those of this test.
    GSettings = &Settings;
    List = std::make_unique<TMetadataList>();
    // The recorder is attached before the first open, so it hears that one too. Tests interested
    // in later notices clear what it holds first.
    List->AddObserver(TPropertyChangedEvent(&Recorder, &TRecorder::PropertyChanged));
    List->AddObserver(TDroqCollectionNotifyEvent(&Recorder, &TRecorder::ListChanged));
  }

  void TearDown() override {
    // The list goes while the settings and the recorder it was given are still there; the pointer
    // is cleared after it.
    List.reset();
    GSettings = nullptr;
  }

  QString Path(const QString& name) const { return FDir.filePath(name); }

  // A new plain file holding Script, made through the engine now loaded.
  QString Create(const QString& name, const QString& script, const QByteArray& key = QByteArray()) {
    // The connection is local and ends with the function, so the list later opens a file that its
    // maker no longer holds. Since it uses the process-wide driver, a test wanting a keyed file
    // must load the engine with keys before calling this.
    TDLSQLiteDatabase maker;
    maker.SetSQLite3Driver(SQLite3DriverList().SQLite3Driver());
    maker.SetFileName(Path(name));
    // The engine with keys writes 1024-byte pages.
    maker.CreateDatabase(0, key.isEmpty() ? 4096 : 1024, QStringLiteral("UTF-8"), key);
    // An empty script leaves a new database without objects, enough for tests about the list
    // itself.
    if (!script.isEmpty())
      maker.Execute(script);
    return Path(name);
  }

  // Gives null both for an unknown name and for an object of another kind, so a check against null
  // covers existence and type together. The name may carry a schema, as in temp.t or k2.hidden.
  TSQLiteTableInfo* Table(TDLSQLiteMetadata* model, const QString& name) {
    TMetadataBaseItem* item = nullptr;
    return model->FindObject(name, item) ? qobject_cast<TSQLiteTableInfo*>(item) : nullptr;
  }

  // Keeps the order of the list, so comparing the result checks sorting as well as content.
  QStringList Aliases() const {
    QStringList aliases;
    for (int i = 0; i < List->Count(); ++i)
      aliases.append(List->Items(i)->AliasName());
    return aliases;
  }

  // Property names are kept in the order they arrive, which lets a test compare a sequence of
  // notices. Of the collection notices it counts the vnListModified ones and passes over other
  // actions.
  class TRecorder : public QObject {
  public:
    QStringList Notices;
    int ListModified = 0;
    void PropertyChanged(QObject*, const QString& name) { Notices.append(name); }
    void ListChanged(QObject*, QObject*, TDroqCollectionNotification action) {
      if (action == vnListModified)
        ++ListModified;
    }
  };

  // A new directory for each test, so names such as one.db can be used again from test to test.
  QTemporaryDir FDir;
  TQuenlorBaseSettings Settings;
  TRecorder Recorder;
  // Declared last and so destroyed first among the members, before the recorder and the settings.
  std::unique_ptr<TMetadataList> List;
};

// ---- Opening ----------------------------------------------------------------------------------------

TEST_F(MetadataListTest, OpenMakesTheDatabaseCurrentAndTheSamePathOnlySelectsIt) {
  const QString file = Create(QStringLiteral("one.db"), QStringLiteral("create table t(id integer primary key, v);"));
  const QString other = Create(QStringLiteral("two.db"), QStringLiteral("create table u(id);"));
  // The directory has to exist, because the path sub/../one.db used below is resolved by going
  // through it.
  ASSERT_TRUE(QDir(FDir.path()).mkdir(QStringLiteral("sub")));
  ASSERT_TRUE(QFile::link(file, Path(QStringLiteral("link.db"))));

  List->OpenDatabase(file, QStringLiteral("one"), false, QByteArray());
  ASSERT_EQ(List->Count(), 1);
  TDLSQLiteMetadata* one = List->Items(0);
  EXPECT_EQ(List->CurrentMetadata(), one);
  EXPECT_EQ(List->CurrentItem(), one);
  // With the database itself selected there is no current object; that value is for tables, views
  // and the like inside it.
  EXPECT_EQ(List->CurrentObject(), nullptr);
  EXPECT_NE(Table(one, QStringLiteral("t")), nullptr);
  EXPECT_TRUE(one->Database()->GetConnected());
  EXPECT_EQ(List->Databases()->Count(), 1);

  List->OpenDatabase(other, QStringLiteral("two"), false, QByteArray());
  EXPECT_EQ(List->Count(), 2);
  EXPECT_EQ(List->CurrentMetadata()->AliasName(), QStringLiteral("two"));

  // The same file by another name only selects it.
  for (const QString& name : {file, Path(QStringLiteral("link.db")), Path(QStringLiteral("sub/../one.db"))}) {
    // Makes two the current database before each spelling is tried, so that finding one selected
    // afterwards is the work of the next call and not left from the pass before.
    List->OpenDatabase(other, QStringLiteral("two"), false, QByteArray());
    // The alias given here has no effect, because the file is already open. The lookup of ONE
    // after the loop still finds the entry under its first alias.
    List->OpenDatabase(name, QStringLiteral("again"), false, QByteArray());
    EXPECT_EQ(List->Count(), 2) << qPrintable(name);
    EXPECT_EQ(List->CurrentMetadata(), one) << qPrintable(name);
    EXPECT_EQ(List->GetMetadata(name), one);
    EXPECT_EQ(List->FindAliasByFileName(name), one);
  }
  // Aliases are found without regard to letter case, unlike the file paths in the next test.
  EXPECT_EQ(List->FindAlias(QStringLiteral("ONE")), one);
  EXPECT_EQ(List->FindAlias(QStringLiteral("three")), nullptr);
}

// Needs a file system that tells data.db from Data.db; elsewhere the second Create would meet the
// first file.
TEST_F(MetadataListTest, NamesThatDifferOnlyInLetterCaseAreTwoDatabases) {
  const QString lower = Create(QStringLiteral("data.db"), QStringLiteral("create table lower_t(id);"));
  const QString upper = Create(QStringLiteral("Data.db"), QStringLiteral("create table upper_t(id);"));
  List->OpenDatabase(lower, QStringLiteral("lower"), false, QByteArray());
  List->OpenDatabase(upper, QStringLiteral("upper"), false, QByteArray());
  ASSERT_EQ(List->Count(), 2);
  EXPECT_EQ(List->GetMetadata(lower)->AliasName(), QStringLiteral("lower"));
  EXPECT_EQ(List->GetMetadata(upper)->AliasName(), QStringLiteral("upper"));
  // The second entry holds the table of its own file, which shows that it was read and not taken
  // from the first.
  EXPECT_NE(Table(List->GetMetadata(upper), QStringLiteral("upper_t")), nullptr);
}

TEST_F(MetadataListTest, AFailedOpenLeavesNothingBehindAndTheRetryOpens) {
  // SetUp has loaded the system engine, so the switch comes before the first file is made and
  // before the list opens anything.
  UseEngine(QStringLiteral(DROQ_SQLCIPHER_SHIM));
  const QString keyed =
      Create(QStringLiteral("keyed.db"), QStringLiteral("create table secret(v); insert into secret values('x');"),
             QByteArrayLiteral("right"));
  const QString text = Path(QStringLiteral("notes.db"));
  {
    // The text is 78 bytes repeated 100 times, 7800 bytes in all, well beyond the 100-byte header
    // of an SQLite file. The block closes the file, so its content is written out before the list
    // reads it.
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        QByteArray("This is a text file, not a database, but it is long enough to be read as one.\n").repeated(100));
  }
  const QString plain = Create(QStringLiteral("plain.db"), QStringLiteral("create table p(id);"));
  // One good database is open beforehand, so that a failed open has a count and a selection it
  // could disturb.
  List->OpenDatabase(plain, QStringLiteral("plain"), false, QByteArray());
  TDLSQLiteMetadata* current = List->CurrentMetadata();
  Recorder.Notices.clear();

  struct TCase {
    QString FileName;
    QByteArray Key;
  };
  // A wrong key, a missing key and a file that is no database. All must raise, and the list must
  // look the same after each.
  for (const TCase& c :
       {TCase{keyed, QByteArrayLiteral("wrong")}, TCase{keyed, QByteArray()}, TCase{text, QByteArray()}}) {
    EXPECT_FALSE(RaisedMessage([&] { List->OpenDatabase(c.FileName, QStringLiteral("x"), false, c.Key); }).isEmpty());
    EXPECT_EQ(List->Count(), 1) << qPrintable(c.FileName);
    EXPECT_EQ(List->Databases()->Count(), 1);
    EXPECT_EQ(List->CurrentMetadata(), current);
    // A failed file must not be known by its path either, or the later open with the right key
    // would select a dead entry instead of opening the file.
    EXPECT_EQ(List->GetMetadata(c.FileName), nullptr);
  }
  // Empty means that the selection did not move even for a moment: a change that was undone would
  // have left its notices here.
  EXPECT_TRUE(Recorder.Notices.isEmpty()) << qPrintable(Recorder.Notices.join(u','));

  List->OpenDatabase(keyed, QStringLiteral("keyed"), false, QByteArrayLiteral("right"));
  ASSERT_EQ(List->Count(), 2);
  EXPECT_EQ(List->CurrentMetadata()->AliasName(), QStringLiteral("keyed"));
  EXPECT_NE(Table(List->CurrentMetadata(), QStringLiteral("secret")), nullptr);
  // Reads a row through the new connection, so the key opens the content and not just the entry in
  // the list.
  EXPECT_EQ(List->CurrentMetadata()->Database()->GetStringValue(QStringLiteral("select v from secret")),
            QStringLiteral("x"));

  // A keyed database attached with its key joins the model.
  const QString second =
      Create(QStringLiteral("second.db"), QStringLiteral("create table hidden(v);"), QByteArrayLiteral("other"));
  // Nothing refreshes the model by hand here: the lookup that follows must already see the tables
  // of the new schema.
  List->CurrentMetadata()->Database()->Attachments().Attach(second, QStringLiteral("k2"), QByteArrayLiteral("other"));
  EXPECT_NE(Table(List->CurrentMetadata(), QStringLiteral("k2.hidden")), nullptr);
  List->CloseAllDatabases();
}

TEST_F(MetadataListTest, AFileWithObjectsTheModelCannotReadOpensAndSaysSoOnce) {
  // Objects the engine reads and the model cannot: a virtual table of a module that is not loaded,
  // a stored text with a second statement behind its ";".
  const QString file = Path(QStringLiteral("odd.db"));
  {
    // The file is made through an engine handle of its own, and the block ends it before the first
    // hash is taken.
    TEngineDatabase maker("libsqlite3.so.0", file);
    ASSERT_TRUE(maker.Available());
    // Writable_schema lets rows enter sqlite_master without the engine running them as statements.
    // The stored text of t becomes CREATE TABLE t(a); DROP TABLE u, and vt names a module that
    // does not exist. An empty result from Exec means no error.
    ASSERT_EQ(maker.Exec(QStringLiteral("create table t(a); create table u(b); pragma writable_schema = on;"
                                        "insert into sqlite_master values('table', 'vt', 'vt', 0, "
                                        "'CREATE VIRTUAL TABLE vt USING nosuch(a)');"
                                        "update sqlite_master set sql = sql || '; DROP TABLE u' where name = 't';")),
              QString());
  }
  // Reads the file again at each call, so the two values compare its bytes before the open and
  // after the close.
  const auto hash = [&file] {
    QFile data(file);
    return data.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(data.readAll(), QCryptographicHash::Sha256)
                                          : QByteArray();
  };
  const QByteArray before = hash();
  QStringList reported;
  SetExceptionHandler([&](std::exception_ptr e) { reported.append(ExceptionMessage(e)); });
  // The handler writes to the local list reported, so it must be removed before that list is gone.
  // Being declared later, the guard runs first, also when an assertion leaves the test early.
  auto restore = ScopeExit([] { SetExceptionHandler(nullptr); });

  List->OpenDatabase(file, QStringLiteral("odd"), false, QByteArray());
  ASSERT_EQ(List->Count(), 1);
  TDLSQLiteMetadata* model = List->CurrentMetadata();
  EXPECT_TRUE(model->Database()->GetConnected());
  // Both unreadable objects come in one report, which names vt and t, and the open itself does not
  // raise.
  ASSERT_EQ(reported.size(), 1);
  EXPECT_TRUE(reported.first().contains(QStringLiteral("\"vt\""))) << qPrintable(reported.first());
  EXPECT_TRUE(reported.first().contains(QStringLiteral("\"t\""))) << qPrintable(reported.first());
  ASSERT_NE(Table(model, QStringLiteral("t")), nullptr);
  EXPECT_TRUE(Table(model, QStringLiteral("t"))->Incomplete());
  // Table u is present and complete, so the second statement in the text of t was not carried out
  // by reading the model.
  EXPECT_FALSE(Table(model, QStringLiteral("u"))->Incomplete());
  ASSERT_EQ(model->VirtualTables()->Count(), 1);
  EXPECT_TRUE(model->VirtualTables()->Items(0)->Incomplete());
  // Selecting it again neither reads nor reports anything again.
  List->OpenDatabase(file, QStringLiteral("odd"), false, QByteArray());
  model->Refresh();
  EXPECT_EQ(reported.size(), 1);
  List->CloseAllDatabases();
  // Opening, refreshing and closing have not written a byte to the file.
  EXPECT_EQ(hash(), before);
}

// ---- Sorting and closing ----------------------------------------------------------------------------

TEST_F(MetadataListTest, SortedAliasesAndTheListNoticesOfEachOpen) {
  for (const bool sort : {true, false}) {
    // Empties the list left by the first pass, so that the notice counts start from the same
    // state.
    List->CloseAllDatabases();
    Settings.SetSortDatabases(sort);
    // The flag becomes part of the name, b1.db when sorting and b0.db when not, so the second pass
    // does not meet the files of the first.
    const QString b = Create(QStringLiteral("b%1.db").arg(sort), QString());
    const QString a = Create(QStringLiteral("a%1.db").arg(sort), QString());
    Recorder.ListModified = 0;
    List->OpenDatabase(b, QStringLiteral("b"), false, QByteArray());
    // Sorting adds one notice to that of the open, even while the list holds a single database.
    EXPECT_EQ(Recorder.ListModified, sort ? 2 : 1);
    List->OpenDatabase(a, QStringLiteral("A"), false, QByteArray());
    EXPECT_EQ(Aliases(), sort ? (QStringList{"A", "b"}) : (QStringList{"b", "A"}));
    // With sorting on, A lands at index 0, in front of b. The selection belongs to the database
    // just opened and not to a position.
    EXPECT_EQ(List->CurrentMetadata()->AliasName(), QStringLiteral("A"));
  }
}

TEST_F(MetadataListTest, ClosingSelectsThePreviousDatabase) {
  for (const QString& name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
    List->OpenDatabase(Create(name + ".db", QString()), name, false, QByteArray());
  TDLSQLiteMetadata* first = List->Items(0);
  // Starts in the middle of a, b, c, so the database before the closed one and the one after it
  // can be told apart.
  List->SetCurrentItem(List->Items(1));
  List->CloseCurrentDatabase();
  EXPECT_EQ(Aliases(), (QStringList{"a", "c"}));
  EXPECT_EQ(List->CurrentItem(), first);
  EXPECT_EQ(List->CurrentMetadata(), first);
  EXPECT_EQ(List->Databases()->Count(), 2);

  // Now a at index 0 is closed and has no predecessor, so the selection goes to c, the one left.
  // Closing c leaves nothing selected.
  List->CloseCurrentDatabase();
  EXPECT_EQ(List->CurrentMetadata()->AliasName(), QStringLiteral("c"));
  List->CloseCurrentDatabase();
  EXPECT_EQ(List->Count(), 0);
  EXPECT_EQ(List->Databases()->Count(), 0);
  EXPECT_EQ(List->CurrentItem(), nullptr);
  EXPECT_EQ(List->CurrentMetadata(), nullptr);
  // With an empty list the call does nothing and does not raise.
  List->CloseCurrentDatabase();
}

// A close asked for while the engine is inside a statement (its progress pumping the window, or a wait
// for another program's lock) is refused before anything is let go, by either road: the statement goes
// on with its connection, and the list is as it was.
TEST_F(MetadataListTest, ClosingWhileAStatementRunsIsRefused) {
  const QString file = Create(QStringLiteral("busy.db"), QStringLiteral("create table t(x);"));
  List->OpenDatabase(Create(QStringLiteral("other.db"), QString()), QStringLiteral("other"), false, QByteArray());
  List->OpenDatabase(file, QStringLiteral("busy"), false, QByteArray());
  TDLSQLiteMetadata* busy = List->CurrentMetadata();
  TDLSQLiteDatabase* database = busy->Database();
  QStringList refusals;
  // Tries both ways of closing from inside the running statement and keeps the message of each
  // refusal. Setting Continue to false then stops the statement, which ends the recursive query
  // below, as that has no end of its own.
  THandler<QObject*, bool&> closing([&](QObject*, bool& Continue) {
    for (auto close : {&TMetadataList::CloseCurrentDatabase, &TMetadataList::CloseAllDatabases}) {
      try {
        (List.get()->*close)();
      } catch (const Exception& E) {
        refusals.append(E.Message());
      }
    }
    Continue = false;
  });
  database->OnProgress().Add(closing.Event());

  // Inside a statement: the engine's progress.
  EXPECT_THROW(database->Execute(QStringLiteral(
                   "with recursive c(i) as (select 1 union all select i + 1 from c) insert into t select i from c")),
               Exception);
  // Waiting for another connection's lock, as a run waits with its Stop offered.
  TDLSQLiteDatabase other;
  other.SetSQLite3Driver(SQLite3DriverList().SQLite3Driver());
  other.SetFileName(file);
  other.Open();
  // The exclusive transaction stays open until the rollback below, so the insert through the
  // list's connection finds the file locked.
  other.Execute(QStringLiteral("begin exclusive; insert into t values (1);"));
  {
    // While this object lives, waiting for the lock calls the progress event too. The handler can
    // therefore try to close and then end the wait, which makes Execute raise.
    const TStoppableBusyWait wait(database);
    EXPECT_THROW(database->Execute(QStringLiteral("insert into t values (2)")), Exception);
  }
  other.Execute(QStringLiteral("rollback"));

  // Two statements were stopped, and two ways of closing were tried in each, which makes four
  // refusals.
  ASSERT_EQ(refusals.size(), 4) << refusals.join(u'\n').toStdString();
  for (const QString& refusal : refusals)
    EXPECT_TRUE(refusal.startsWith(QStringLiteral("The database cannot be closed while a statement runs")))
        << qPrintable(refusal);
  EXPECT_EQ(List->Count(), 2);
  EXPECT_EQ(List->Databases()->Count(), 2);
  EXPECT_EQ(List->CurrentMetadata(), busy);
  ASSERT_TRUE(database->GetConnected());
  EXPECT_FALSE(List->StatementRunning());
  // The endless insert was undone when it stopped, the value 1 went with the rollback and the
  // value 2 never got past the lock.
  EXPECT_EQ(database->GetStringValue(QStringLiteral("select count(*) from t")), QStringLiteral("0"));
  // Between statements the close goes through.
  database->OnProgress().Remove(closing.Event());
  List->CloseAllDatabases();
  EXPECT_EQ(List->Count(), 0);
}

// ---- Current item, object and database ---------------------------------------------------------------

TEST_F(MetadataListTest, SelectingAColumnAnnouncesDatabaseObjectThenItem) {
  List->OpenDatabase(Create(QStringLiteral("one.db"), QStringLiteral("create table t(id integer primary key, v);"
                                                                     "create view w as select v from t;")),
                     QStringLiteral("one"), false, QByteArray());
  // Opened last, so two is current and selecting a column of one has to change the database, the
  // object and the item.
  List->OpenDatabase(Create(QStringLiteral("two.db"), QString()), QStringLiteral("two"), false, QByteArray());
  TDLSQLiteMetadata* one = List->FindAlias(QStringLiteral("one"));
  TSQLiteTableInfo* t = Table(one, QStringLiteral("t"));
  ASSERT_NE(t, nullptr);
  QObject* column = t->Fields()->Items(1);

  Recorder.Notices.clear();
  List->SetCurrentItem(column);
  // The notices go from the outside in, so an observer of CurrentItem has already been told about
  // the database and the object.
  EXPECT_EQ(Recorder.Notices, (QStringList{"CurrentMetadata", "CurrentObject", "CurrentItem"}));
  EXPECT_EQ(List->CurrentItem(), column);
  EXPECT_EQ(List->CurrentObject(), t);
  EXPECT_EQ(List->CurrentMetadata(), one);
  QString alias, item;
  // The name is that of the object and not of the column: with column v selected the pair is one
  // and t.
  List->GetCurrentItemName(alias, item);
  EXPECT_EQ(alias, QStringLiteral("one"));
  EXPECT_EQ(item, QStringLiteral("t"));

  // Lists in the tree: a model's list gives the model, a table's or view's list the table or view.
  struct TCase {
    QObject* Item;
    QObject* Object;
  };
  TBaseViewInfo* w = one->Views()->Items(0);
  // The user tables of an attached database also lead to the model and not to the attached
  // database.
  for (const TCase& c : {TCase{one->Tables(), one}, TCase{one->Views(), one}, TCase{t->Indexes(), t},
                         TCase{one->AttachedDatabases()->Items(0)->GetUserTables(), one}, TCase{w->Fields(), w}}) {
    List->SetCurrentItem(c.Item);
    EXPECT_EQ(List->CurrentObject(), c.Object);
    EXPECT_EQ(List->CurrentMetadata(), one);
  }
  List->GetCurrentItemName(alias, item);
  EXPECT_EQ(item, QStringLiteral("w"));

  // Selecting the other database by itself.
  Recorder.Notices.clear();
  // Takes the same kind of pair that GetCurrentItemName gives, an alias and an object name.
  List->SelectItem(QStringLiteral("one"), QStringLiteral("t"));
  EXPECT_EQ(List->CurrentItem(), t);
  // Setting the database alone moves the item to the database itself and clears the object, so
  // nothing of one stays selected.
  List->SetCurrentMetadata(List->FindAlias(QStringLiteral("two")));
  EXPECT_EQ(List->CurrentItem(), List->FindAlias(QStringLiteral("two")));
  EXPECT_EQ(List->CurrentObject(), nullptr);
}

TEST_F(MetadataListTest, ADesignersApplySelectsTheAppliedObjectAgain) {
  List->OpenDatabase(Create(QStringLiteral("one.db"), QStringLiteral("create table t(id integer primary key);")),
                     QStringLiteral("one"), false, QByteArray());
  TDLSQLiteMetadata* one = List->CurrentMetadata();
  TDLSQLiteDatabaseExt* db = one->Database();
  // Two tables now share the name t. The model takes the bare name for the one in main, whereas
  // SQLite looks in temp first, so the statements below name their schema. In create index the
  // table is looked up in the schema of the index.
  db->Execute(QStringLiteral("create temp table t(id integer primary key)"));
  TSQLiteTableInfo* temp = Table(one, QStringLiteral("temp.t"));
  ASSERT_NE(temp, nullptr);
  ASSERT_TRUE(temp->IsTemporary());

  struct TCase {
    QString Name;
    QString SQL;
  };
  for (const TCase& c : {TCase{"t", "alter table main.t add column a; create index main.ix_a on t(a)"},
                         TCase{"temp.t", "alter table temp.t add column b; create index temp.ix_b on t(b)"}}) {
    TSQLiteTableInfo* table = Table(one, c.Name);
    ASSERT_NE(table, nullptr);
    List->SetCurrentItem(table->Fields()->Items(0));
    int refreshes = 0;
    auto counter = QObject::connect(List.get(), &TMetadataList::AfterRefresh, [&] { ++refreshes; });
    // From here to EditorAfterApplyChanges refreshes are held back: the two schema changes give
    // none, and the closing call gives one.
    List->EditorBeforeApplyChanges(nullptr, table, table);
    db->Execute(c.SQL);
    EXPECT_EQ(refreshes, 0);
    List->EditorAfterApplyChanges(nullptr, table, table);
    QObject::disconnect(counter);
    EXPECT_EQ(refreshes, 1) << qPrintable(c.Name);
    EXPECT_TRUE(List->SavedItemName().isEmpty());
    // Looked up by name, because the refresh may have replaced the item that table points to. The
    // selection was a column before and is the table itself now.
    TSQLiteTableInfo* now = Table(one, c.Name);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(List->CurrentItem(), now) << qPrintable(c.Name);
    EXPECT_EQ(List->CurrentObject(), now);
    EXPECT_EQ(List->CurrentMetadata(), one);
    EXPECT_EQ(now->Fields()->Count(), 2);
  }
}

TEST_F(MetadataListTest, RefreshesKeepTheSelectionAndEventsAreForwarded) {
  List->OpenDatabase(Create(QStringLiteral("one.db"), QStringLiteral("create table t(id integer primary key, v);")),
                     QStringLiteral("one"), false, QByteArray());
  TDLSQLiteMetadata* one = List->CurrentMetadata();
  TSQLiteTableInfo* t = Table(one, QStringLiteral("t"));
  List->SetCurrentItem(t);
  QStringList executed;
  int refreshes = 0;
  int changes = 0;
  QObject::connect(List.get(), &TMetadataList::AfterExecute, [&](QObject* sender, const QString& sql) {
    executed.append(sql);
    // AfterExecute names the connection as its sender, while AfterRefresh names the model.
    EXPECT_EQ(sender, one->Database());
  });
  QObject::connect(List.get(), &TMetadataList::AfterRefresh, [&](QObject* sender) {
    ++refreshes;
    EXPECT_EQ(sender, one);
  });
  QObject::connect(List.get(), &TMetadataList::OnChange, [&] { ++changes; });

  // A refresh that changed nothing leaves the selection and still reports.
  Recorder.Notices.clear();
  one->Refresh();
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(List->CurrentItem(), t);
  EXPECT_TRUE(Recorder.Notices.isEmpty());

  one->Database()->Execute(QStringLiteral("insert into t(v) values (1)"));
  EXPECT_TRUE(executed.contains(QStringLiteral("insert into t(v) values (1)")));
  // Another program's change reaches the list through the file watch.
  {
    // This connection is not in the list and has no event link to it, so the change can be noticed
    // through the file alone.
    TDLSQLiteDatabase other;
    other.SetSQLite3Driver(SQLite3DriverList().SQLite3Driver());
    other.SetFileName(Path(QStringLiteral("one.db")));
    other.SetConnected(true);
    other.Execute(QStringLiteral("insert into t(v) values (2)"));
  }
  // The file watch answers some time after the write, hence the wait. One write may be noticed
  // more than once, so the check asks for at least one.
  EXPECT_TRUE(WaitFor([&] { return changes >= 1; }));

  // A change of the selected table re-announces it.
  one->Database()->Execute(QStringLiteral("alter table t add column w"));
  EXPECT_EQ(List->CurrentItem(), Table(one, QStringLiteral("t")));
  EXPECT_TRUE(Recorder.Notices.contains(QStringLiteral("CurrentItem")));
  // One refresh was asked for above and the alter brought another; the file watch may add more, so
  // the number is a lower limit.
  EXPECT_GE(refreshes, 2);
}

// ---- Layouts ------------------------------------------------------------------------------------------

TEST_F(MetadataListTest, LayoutsLiveAsLongAsTheirDatabase) {
  const std::shared_ptr<ILayoutCache> cache = GetLayoutCacheService();
  ASSERT_NE(cache, nullptr);
  // The service is the list itself and not a separate store, so its lifetime is that of the list.
  EXPECT_EQ(cache.get(), static_cast<ILayoutCache*>(List.get()));
  EXPECT_TRUE(cache->GetLayout(QStringLiteral("one")).isEmpty());

  const QString first = Create(QStringLiteral("one.db"), QString());
  List->OpenDatabase(first, QStringLiteral("one"), false, QByteArray());
  cache->SetLayout(QStringLiteral("one"), QStringLiteral("layout 1"));
  // Layouts are kept by the exact alias, so One and one are two entries although FindAlias treats
  // such names as equal.
  cache->SetLayout(QStringLiteral("One"), QStringLiteral("other"));
  EXPECT_EQ(cache->GetLayout(QStringLiteral("one")), QStringLiteral("layout 1"));

  // A rename carries the layout; the old alias has none for the next database that takes it.
  List->CurrentMetadata()->Database()->SetAliasName(QStringLiteral("renamed"));
  EXPECT_EQ(cache->GetLayout(QStringLiteral("renamed")), QStringLiteral("layout 1"));
  EXPECT_TRUE(cache->GetLayout(QStringLiteral("one")).isEmpty());

  List->CloseCurrentDatabase();
  EXPECT_TRUE(cache->GetLayout(QStringLiteral("renamed")).isEmpty());
  // Another file under the alias of the closed one must not inherit its layout.
  List->OpenDatabase(Create(QStringLiteral("two.db"), QString()), QStringLiteral("renamed"), false, QByteArray());
  EXPECT_TRUE(cache->GetLayout(QStringLiteral("renamed")).isEmpty());
  // Still there, since no database with exactly this alias was closed.
  EXPECT_EQ(cache->GetLayout(QStringLiteral("One")), QStringLiteral("other"));

  // The list belongs to the unique pointer and cache does not keep it alive, so cache must not be
  // used after this. The service is withdrawn together with the list.
  List.reset();
  EXPECT_EQ(GetLayoutCacheService(), nullptr);
}

} // namespace

namespace {

TEST_F(MetadataListTest, ConnectionsTakeTheTypeMappingsOfTheSettingsAndFollowThem) {
  TDLTypeMappingsExt mappings;
  mappings.AddTypeMapping(QStringLiteral("MONEY"), ftCurrency);
  Settings.SetTypeMappings(&mappings);
  List->OpenDatabase(Create(QStringLiteral("one.db"), QString()), QStringLiteral("one"), false, QByteArray());
  // A reference into the open connection and not a copy, so the count of 2 at the end shows that
  // the connection followed the settings without being opened again.
  const TDLTypeMappings& taken = List->CurrentMetadata()->Database()->GetTypeMappings();
  ASSERT_EQ(taken.Count(), 1);
  EXPECT_EQ(taken.Items(0).FDeclaredType, QStringLiteral("MONEY"));

  mappings.AddTypeMapping(QStringLiteral("FLAG"), ftBoolean);
  Settings.SetTypeMappings(&mappings);
  EXPECT_EQ(taken.Count(), 2);
}

} // namespace
