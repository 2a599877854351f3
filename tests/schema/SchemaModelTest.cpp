/*
 * Runs the schema model against real database files and checks how it follows a live connection. A
 * test creates a file in a temporary directory, binds a counting model to a second connection, and
 * then changes the schema through that connection or another one. The connection's events drive
 * the model's refreshes, and the tests count those refreshes, the tables read again and the change
 * notices. Pointer comparisons show which items survived a refresh and which were replaced. The
 * last test needs no database and feeds hand-made rows to the reader directly.
 */
#include "SQLite3.Metadata.h"

#include "Data.QuoteTools.h"
#include "SQLite3.SQLGen.h"
#include "System.Async.h"
#include "System.Rtti.h"
#include "System.TaskPool.h"
#include "TestEngine.h"
#include "TestSupport.h"
#include "UI.Progress.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Turns an expected exception into its message so that a test can compare it. When nothing is
// raised the test is marked as failed but goes on with an empty string; exceptions of other types
// pass through.
template <class F> QString RaisedMessage(F&& call) {
  try {
    call();
  } catch (const Exception& e) {
    return e.Message();
  }
  ADD_FAILURE() << "no exception";
  return QString();
}

// Keeps the order of the list, so comparing the result also checks sorting. It works on any list
// with Count() and Items(), which tables, virtual tables and shadow tables share.
template <class L> QStringList Names(const L* list) {
  QStringList names;
  for (int i = 0; i < list->Count(); ++i)
    names.append(list->Items(i)->Name());
  return names;
}

// Counts what a refresh reads again.
class TCountingMetadata : public TDLSQLiteMetadata {
public:
  QStringList TablesRead;
  // The name is noted before the base class does its work, so a read that raises is counted as
  // well.
  void RefreshTable(TSQLiteTableInfo* TableInfo, const TDDLItem* Row) override {
    TablesRead.append(Row->ShortName);
    TDLSQLiteMetadata::RefreshTable(TableInfo, Row);
  }
};

// The directory, the connection and the model are declared in this order on purpose for the
// tear-down: members go in reverse, so the model leaves first, then the connection closes its
// file, and the directory is deleted last.
class SchemaModelTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // A local static runs the module start a single time in the process, even if the suite is set
    // up repeatedly.
    [[maybe_unused]] static const bool started =
        StartModules({TaskPoolModuleStart, AsyncModuleStart, SQLiteMetadataModuleStart});
  }

  void SetUp() override { ASSERT_TRUE(FDir.isValid()); }

  QString Path(const QString& name) const { return FDir.filePath(name); }

  // A new file holding Script, then a connection to it with a model bound before it connects.
  void Open(const QString& script, const QString& name = QStringLiteral("test.db")) {
    {
      // Lives in its own block, so the file is written and the connection closed before the tested
      // connection opens it.
      TDLSQLiteDatabase maker;
      maker.SetSQLite3Driver(Engine());
      maker.SetFileName(Path(name));
      maker.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
      if (!script.isEmpty())
        maker.Execute(script);
    }
    Db = std::make_unique<TDLSQLiteDatabaseExt>();
    Db->SetSQLite3Driver(Engine());
    Db->SetFileName(Path(name));
    Db->SetAliasName(QStringLiteral("test"));
    Model = std::make_unique<TCountingMetadata>();
    // Binding before connecting means that the model learns of the schema through the connect
    // event, as in normal use. The counters are hooked up before the connect too, otherwise the
    // first refresh would go uncounted.
    Model->SetDatabase(Db.get());
    QObject::connect(Model.get(), &TDLSQLiteMetadata::BeforeRefresh, [this] { ++Refreshes; });
    QObject::connect(Model.get(), &TDLSQLiteMetadata::AfterRefresh, [this] { ++AfterRefreshes; });
    QObject::connect(Model.get(), &TDLSQLiteMetadata::OnChange, [this] { ++Changes; });
    Db->SetConnected(true);
  }

  // Answers null both for an unknown name and for an item of another class, which lets tests use
  // it to check that a table is gone.
  TSQLiteTableInfo* Table(const QString& name) {
    TBaseTableInfo* table = nullptr;
    return Model->FindTable(name, table) ? qobject_cast<TSQLiteTableInfo*>(table) : nullptr;
  }

  QTemporaryDir FDir;
  std::unique_ptr<TDLSQLiteDatabaseExt> Db;
  std::unique_ptr<TCountingMetadata> Model;
  int Refreshes = 0;
  int AfterRefreshes = 0;
  int Changes = 0;
};

TEST_F(SchemaModelTest, OpeningListsTablesSchemasIndexesAndTriggers) {
  // Table b is created first and refers to a before a exists. The lists below must still come out
  // by name, and the reference must still be resolved.
  Open(QStringLiteral("create table b(id integer primary key, a_id references a);"
                      "create table a(id integer primary key, name text);"
                      "create index ix_a on a(name);"
                      "create trigger tr_a after insert on a begin select 1; end;"));
  EXPECT_GE(Refreshes, 1);
  EXPECT_EQ(Names(Model->UserTables()), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
  ASSERT_GE(Model->SystemTables()->Count(), 1);
  EXPECT_EQ(Model->SystemTables()->Items(0)->TableName(), QStringLiteral("sqlite_master"));
  // Sorted by name: the two user tables, then the schema tables of each schema.
  EXPECT_EQ(Model->Tables()->Items(0)->TableName(), QStringLiteral("a"));
  EXPECT_EQ(Model->Tables()->Items(1)->TableName(), QStringLiteral("b"));

  TSQLiteTableInfo* a = Table(QStringLiteral("a"));
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->Indexes()->Count(), 1);
  EXPECT_EQ(a->Indexes()->Items(0)->IndexName(), QStringLiteral("ix_a"));
  ASSERT_EQ(a->Triggers()->Count(), 1);
  EXPECT_EQ(a->Triggers()->Items(0)->TriggerName(), QStringLiteral("tr_a"));
  EXPECT_FALSE(a->Incomplete());

  ASSERT_GE(Model->AttachedDatabases()->Count(), 1);
  TAttachedDatabase* main = Model->AttachedDatabases()->Items(0);
  EXPECT_EQ(main->DatabaseName(), QStringLiteral("main"));
  EXPECT_EQ(Names(main->GetUserTables()), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
  // The system list of one schema holds just its own schema table, unlike the model's list, which
  // covers all schemas.
  EXPECT_EQ(Names(main->GetSystemTables()), QStringList{QStringLiteral("sqlite_master")});
  // The foreign key without parent columns names the parent's primary key.
  TSQLiteTableInfo* b = Table(QStringLiteral("b"));
  ASSERT_EQ(b->ForeignKeys()->Count(), 1);
  EXPECT_EQ(b->ForeignKeys()->Items(0)->ParentKey(), QStringList{QStringLiteral("id")});
  // An empty column name counts the references to the table as a whole. With a column it counts
  // those to that column, and b points at id, not at name.
  EXPECT_EQ(Model->GetReferenceCount(QStringLiteral("a"), QString()), 1);
  EXPECT_EQ(Model->GetReferenceCount(QStringLiteral("a"), QStringLiteral("name")), 0);
  EXPECT_EQ(Model->Status(), dsConnected);
  EXPECT_EQ(Model->AliasName(), QStringLiteral("test"));
}

// Connecting refreshes the model once, from the connection's snapshot: the schema table is read once,
// and the connection's own questions read nothing after it.
TEST_F(SchemaModelTest, OpeningRefreshesOnceFromTheConnectionsSnapshot) {
  {
    // Repeats the steps of Open() by hand, because the statement hook below has to be in place
    // before the connection opens.
    TDLSQLiteDatabase maker;
    maker.SetSQLite3Driver(Engine());
    maker.SetFileName(Path(QStringLiteral("once.db")));
    maker.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
    maker.Execute(QStringLiteral("create table a(id integer primary key); create view v as select id from a;"));
  }
  Db = std::make_unique<TDLSQLiteDatabaseExt>();
  Db->SetSQLite3Driver(Engine());
  Db->SetFileName(Path(QStringLiteral("once.db")));
  Model = std::make_unique<TCountingMetadata>();
  Model->SetDatabase(Db.get());
  QObject::connect(Model.get(), &TDLSQLiteMetadata::BeforeRefresh, [this] { ++Refreshes; });
  QObject::connect(Model.get(), &TDLSQLiteMetadata::OnChange, [this] { ++Changes; });
  QStringList reads;
  QObject::connect(Db.get(), &TDLSQLiteDatabase::BeforePrepare, [&](QObject*, const QString& sql) {
    // Picks out the statements that read the schema table by one of its column names, so other
    // statements of the connection do not disturb the count.
    if (sql.contains(QStringLiteral("tbl_name")))
      reads.append(sql);
  });
  Db->SetConnected(true);
  EXPECT_EQ(Refreshes, 1);
  // The first load is not reported as a change: a refresh took place, but OnChange is for
  // differences from a tree that was already there.
  EXPECT_EQ(Changes, 0);
  EXPECT_EQ(reads.size(), 1) << qPrintable(reads.join(u'\n'));
  reads.clear();
  EXPECT_TRUE(Db->TableExists(QStringLiteral("a")));
  // The primary key comes from the connection's snapshot, so asking for it needs no further read
  // of the schema table; the empty list of reads below confirms this.
  EXPECT_EQ(Db->Snapshot().GetTableFacts(TQualifiedName(QString(), QStringLiteral("a"))).PrimaryKey, QStringList{"id"});
  Model->Refresh();
  EXPECT_FALSE(Model->Modified());
  EXPECT_TRUE(reads.isEmpty()) << qPrintable(reads.join(u'\n'));
  // The script of a loaded item is built when first read.
  EXPECT_TRUE(Table(QStringLiteral("a"))->GeneratedSQL().contains(QStringLiteral("PRIMARY KEY")));
}

// A refresh that only changes items in place reads them alone, and their keys and references follow.
TEST_F(SchemaModelTest, ItemsChangedInPlaceKeepTheirKeysAndReferencesCurrent) {
  Open(QStringLiteral("create table a(id integer primary key, n); create table b(x);"
                      "create view v as select x from b;"));
  // Kept as raw pointers to compare identity later: if the refresh rebuilt an untouched item, the
  // address would no longer match.
  TSQLiteTableInfo* a = Table(QStringLiteral("a"));
  TBaseViewInfo* view = Model->Views()->Items(0);
  Model->TablesRead.clear();
  // No explicit refresh is needed, since running the statement through the bound connection makes
  // it notify the model.
  Db->Execute(QStringLiteral("alter table b add column y references a"));
  EXPECT_EQ(Model->TablesRead, QStringList{QStringLiteral("b")});
  EXPECT_EQ(Table(QStringLiteral("a")), a);
  EXPECT_EQ(Model->Views()->Items(0), view);
  TSQLiteTableInfo* b = Table(QStringLiteral("b"));
  ASSERT_EQ(b->ForeignKeys()->Count(), 1);
  // Only b was read, yet its key names no parent column. The column id therefore has to be looked
  // up in the item a that was kept from before.
  EXPECT_EQ(b->ForeignKeys()->Items(0)->ParentKey(), QStringList{QStringLiteral("id")});
  ASSERT_EQ(b->References()->Count(), 1);
  EXPECT_EQ(b->References()->Items(0), a);
  EXPECT_EQ(Model->GetReferenceCount(QStringLiteral("a"), QString()), 1);
  EXPECT_EQ(Names(Model->UserTables()), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
  EXPECT_TRUE(Model->DDL().contains(QStringLiteral("y references a"), Qt::CaseInsensitive));

  // A view changed in place: its references follow its query.
  Db->Execute(QStringLiteral("create trigger vt instead of insert on v begin select 1; end"));
  // A new trigger changes the view's entry, but the view is the same item with a trigger added.
  // Holders of the pointer stay valid, and its reference still leads to the b taken earlier.
  EXPECT_EQ(Model->Views()->Items(0), view);
  EXPECT_EQ(qobject_cast<TSQLiteViewInfo*>(view)->Triggers()->Count(), 1);
  ASSERT_EQ(view->References()->Count(), 1);
  EXPECT_EQ(view->References()->Items(0), b);
}

// The renamed table is a new item and the old one is freed: the items that pointed at it point at the
// new one, and nothing reads the freed one on the way (the sanitizer build sees that).
TEST_F(SchemaModelTest, RenamingAReferencedTableMovesItsReferencesToTheNewItem) {
  Open(QStringLiteral("create table a(id integer primary key, n); create table b(x references a);"
                      "create view v as select n from a;"));
  // Checked before the rename so that a later match proves the references moved and were not just
  // missing from the start.
  TSQLiteTableInfo* b = Table(QStringLiteral("b"));
  TBaseViewInfo* view = Model->Views()->Items(0);
  ASSERT_EQ(view->References()->Count(), 1);
  ASSERT_EQ(b->References()->Count(), 1);
  Db->Execute(QStringLiteral("alter table a rename to a2"));
  TSQLiteTableInfo* renamed = Table(QStringLiteral("a2"));
  ASSERT_NE(renamed, nullptr);
  EXPECT_EQ(Table(QStringLiteral("a")), nullptr);
  ASSERT_EQ(Model->Views()->Count(), 1);
  // The view and b are looked up again, as pointers taken before the rename need not outlive it.
  view = Model->Views()->Items(0);
  ASSERT_EQ(view->References()->Count(), 1);
  EXPECT_EQ(view->References()->Items(0), renamed);
  b = Table(QStringLiteral("b"));
  ASSERT_EQ(b->References()->Count(), 1);
  EXPECT_EQ(b->References()->Items(0), renamed);
  // Read through the model's own order, which walks every reference.
  EXPECT_TRUE(Model->DDL().contains(QStringLiteral("a2")));
}

// A copy or a rebuild writes the table from its item: the declared types the engine keeps and the text
// it reports for a failing unnamed CHECK come out as the stored text had them.
TEST_F(SchemaModelTest, ATableWrittenFromItsItemKeepsDeclaredTypesAndCheckTexts) {
  // Mixes the ways a type can be written: double quotes, brackets, backticks, and one or two size
  // arguments. The last CHECK has uneven spacing, so any tidying of the text would show in the
  // comparison.
  const QString columns = QStringLiteral(
      "(price real check (price >= 0), w \"weird type\"(10, 2), n numeric(5, 2), q [odd] type, "
      "r `back tick` (3), c check( length(n)<10 and q is not   null ))");
  Open(QStringLiteral("create table t") + columns);
  TDLSQLiteDatabase copy;
  copy.SetSQLite3Driver(Engine());
  copy.SetFileName(Path(QStringLiteral("copy.db")));
  copy.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
  // The statement is generated from the parsed item, not copied from the stored text, and that is
  // what makes comparing the two databases meaningful.
  const QString created = GetCreateTableSQL(Table(QStringLiteral("t")), false);
  copy.Execute(created);
  // Joins the declared types into one string, so a single comparison covers every column in order.
  const QString types = QStringLiteral("select group_concat(type, '|') from pragma_table_info('t')");
  EXPECT_EQ(copy.GetStringValue(types), Db->GetStringValue(types)) << qPrintable(created);
  // Each row breaks one constraint. The first has price -1 against price >= 0; the second has null
  // for q, where length(n)<10 holds but q is not null fails.
  for (const QString& values : {QStringLiteral("(-1, 1, 1, 1, 1, 1)"), QStringLiteral("(1, 1, 1, null, 1, 1)")}) {
    const QString insert = QStringLiteral("insert into t values") + values;
    const QString stored = RaisedMessage([&] { Db->Execute(insert); });
    EXPECT_TRUE(stored.contains(QStringLiteral("CHECK constraint failed"))) << qPrintable(stored);
    // For an unnamed CHECK the engine reports the expression itself, so equal messages mean that
    // the expression text survived unchanged.
    EXPECT_EQ(RaisedMessage([&] { copy.Execute(insert); }), stored) << qPrintable(created);
  }
}

TEST_F(SchemaModelTest, RefreshReadsOnlyWhatChangedAndBatchesUpdates) {
  Open(QStringLiteral("create table a(x); create table b(y); create view v as select x from a;"));
  Model->TablesRead.clear();
  TSQLiteTableInfo* b = Table(QStringLiteral("b"));
  // Starts the count anew so that the check below sees the index alone.
  Changes = 0;

  Db->Execute(QStringLiteral("create index ix on a(x)"));
  // The connection's change notice refreshed the model: only a was read again, b is the same item.
  EXPECT_EQ(Model->TablesRead, QStringList{QStringLiteral("a")});
  EXPECT_EQ(Table(QStringLiteral("b")), b);
  EXPECT_EQ(Table(QStringLiteral("a"))->Indexes()->Count(), 1);
  EXPECT_EQ(Changes, 1);

  const QString ddl = Model->DDL();
  const int after = AfterRefreshes;
  Model->TablesRead.clear();
  Model->Refresh();
  EXPECT_FALSE(Model->Modified());
  // AfterRefresh comes even when nothing changed, so a listener may rely on it as the end of a
  // refresh; OnChange is the one that tells of differences.
  EXPECT_EQ(AfterRefreshes, after + 1);
  EXPECT_TRUE(Model->TablesRead.isEmpty());
  EXPECT_EQ(Model->DDL(), ddl);

  const int refreshes = Refreshes;
  const int changes = Changes;
  // Between the two calls the three statements still notify the model, but it only remembers that
  // a refresh is due. One refresh at the end picks up the new table, the dropped view and the
  // added column together.
  Model->BeginUpdate();
  Db->Execute(QStringLiteral("create table c(z)"));
  Db->Execute(QStringLiteral("drop view v"));
  Db->Execute(QStringLiteral("alter table b add column w"));
  EXPECT_EQ(Refreshes, refreshes);
  Model->EndUpdate();
  EXPECT_EQ(Refreshes, refreshes + 1);
  EXPECT_EQ(Changes, changes + 1);
  EXPECT_EQ(Names(Model->UserTables()), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
  EXPECT_EQ(Model->Views()->Count(), 0);
  // The columns y and w: the change to b was noticed although it happened inside the block.
  EXPECT_EQ(Table(QStringLiteral("b"))->Fields()->Count(), 2);
  // One end too many neither refreshes again nor takes the lock count below zero. A negative count
  // would upset the next BeginUpdate.
  Model->EndUpdate();
  EXPECT_EQ(Refreshes, refreshes + 1);
  EXPECT_EQ(Model->LockCount(), 0);
}

TEST_F(SchemaModelTest, TheModelFollowsTheEventsOfItsCurrentConnectionOnly) {
  Open(QStringLiteral("create table a(x);"));
  // The model is one listener among others: another one on the same event takes nothing from it.
  int heardByOther = 0;
  // The handler object has to stay alive as long as its event is registered, so it is declared
  // outside the inner blocks and used to the end of the test.
  THandler<QObject*> other([&](QObject*) { ++heardByOther; });
  Db->OnChange().Add(other.Event());
  Db->Execute(QStringLiteral("create table b(y)"));
  EXPECT_EQ(heardByOther, 1);
  EXPECT_EQ(Names(Model->UserTables()), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

  // Disconnecting clears, connecting reads again, a new alias is announced.
  Db->SetConnected(false);
  // The tree belongs to an open connection: with the connection closed there are no tables to
  // show, and the items are dropped instead of kept as stale entries.
  EXPECT_EQ(Model->Tables()->Count(), 0);
  Db->SetConnected(true);
  EXPECT_EQ(Names(Model->UserTables()), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
  // Declared in the test and captured by reference; the model that holds the handler is freed
  // before the test ends.
  int renames = 0;
  QObject::connect(Model.get(), &TDLSQLiteMetadata::OnRenameAlias, [&](QObject* sender) {
    EXPECT_EQ(sender, Model.get());
    ++renames;
  });
  Db->SetAliasName(QStringLiteral("renamed"));
  EXPECT_EQ(renames, 1);
  EXPECT_EQ(Model->AliasName(), QStringLiteral("renamed"));

  // Moved to another connection: the first one's events no longer reach the model.
  {
    TDLSQLiteDatabase maker;
    maker.SetSQLite3Driver(Engine());
    maker.SetFileName(Path(QStringLiteral("second.db")));
    maker.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
    maker.Execute(QStringLiteral("create table c(z)"));
  }
  auto second = std::make_unique<TDLSQLiteDatabaseExt>();
  second->SetSQLite3Driver(Engine());
  second->SetFileName(Path(QStringLiteral("second.db")));
  // The second connection is not open yet, so the model switches to an empty tree at once and
  // fills it only on connecting.
  Model->SetDatabase(second.get());
  EXPECT_EQ(Model->Tables()->Count(), 0);
  const int refreshes = Refreshes;
  // A schema change, a new alias and a disconnect on the former connection: if one handler were
  // still attached, either the refresh count or the alias count would move.
  Db->Execute(QStringLiteral("create table d(w)"));
  Db->SetAliasName(QStringLiteral("again"));
  Db->SetConnected(false);
  EXPECT_EQ(Refreshes, refreshes);
  EXPECT_EQ(renames, 1);
  second->SetConnected(true);
  EXPECT_EQ(Names(Model->UserTables()), QStringList{QStringLiteral("c")});

  // A connection freed under the model leaves it empty and unbound; a model freed first leaves its
  // connection working.
  second.reset();
  // The model does not own the connection. When the connection is destroyed the model has to drop
  // its pointer and its items, or the next call would use freed memory.
  EXPECT_EQ(Model->Database(), nullptr);
  EXPECT_EQ(Model->Tables()->Count(), 0);
  Db->SetConnected(true);
  // Here the connection is already open when the model is bound, the reverse of the order in
  // Open().
  Model->SetDatabase(Db.get());
  Model.reset();
  const int heard = heardByOther;
  Db->Execute(QStringLiteral("create table e(v)"));
  Db->SetAliasName(QStringLiteral("last"));
  Db->SetConnected(false);
  // Only the new table raises the change event, not the alias or the disconnect. The call also
  // shows that the freed model left no handler behind that would break the event for others.
  EXPECT_EQ(heardByOther, heard + 1);
}

TEST_F(SchemaModelTest, VirtualAndShadowTablesAndTheScriptReplays) {
  // The pieces are picked to make replaying hard: v2 reads from v1, which is created after it, and
  // the column list ends in a line comment. If the line break after that comment were lost, the
  // closing parenthesis would become part of it.
  Open(QStringLiteral("create virtual table docs using fts5(title, body);"
                      "create virtual table geo using rtree(id, x0, x1);"
                      "create table t(id integer primary key autoincrement, name text -- the name\n);"
                      "create view v2 as select * from v1;"
                      "create view v1 as select name from t;"
                      "create trigger tv instead of insert on v1 begin select 1; end;"
                      "create index ix on t(name) where name is not null;"));
  // Temporary objects live in the connection and not in the file, so they are made on the tested
  // connection and not by the script that prepares the file.
  Db->Execute(
      QStringLiteral("create temp table tt(a); create temp trigger ttr after insert on t begin select 1; end;"));
  EXPECT_EQ(Names(Model->VirtualTables()), (QStringList{QStringLiteral("docs"), QStringLiteral("geo")}));
  const QStringList shadows = Names(Model->ShadowTables());
  // The module creates these tables itself to store its data: five belong to the fts5 table docs
  // and three to the rtree table geo.
  for (const char* name :
       {"docs_config", "docs_content", "docs_data", "docs_docsize", "docs_idx", "geo_node", "geo_parent", "geo_rowid"})
    EXPECT_TRUE(shadows.contains(QLatin1String(name))) << name;
  for (const QString& name : Names(Model->UserTables()))
    EXPECT_FALSE(name.startsWith(QStringLiteral("docs_")) || name.startsWith(QStringLiteral("geo_")))
        << qPrintable(name);
  EXPECT_NE(Table(QStringLiteral("temp.tt")), nullptr);
  TSQLiteTableInfo* t = Table(QStringLiteral("t"));
  ASSERT_EQ(t->Triggers()->Count(), 1);
  // The trigger hangs on the main table t, yet it was created as a temporary one, and the item has
  // to keep that apart.
  EXPECT_TRUE(t->Triggers()->Items(0)->IsTemporary());

  const QString ddl = Model->DDL();
  // Creating docs again makes its shadow tables, so a script that also listed them would fail on
  // names already taken.
  EXPECT_FALSE(ddl.contains(QStringLiteral("docs_content")));
  TDLSQLiteDatabase empty;
  empty.SetSQLite3Driver(Engine());
  empty.SetFileName(Path(QStringLiteral("replay.db")));
  empty.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
  // Runs the whole script on an empty database; a wrong order or a broken statement would raise
  // here.
  empty.Execute(ddl);
  EXPECT_EQ(empty.GetStringValue(QStringLiteral("select count(*) from sqlite_master where name in "
                                                "('docs', 'geo', 't', 'v1', 'v2', 'tv', 'ix')")),
            QStringLiteral("7"));
  // The temporary table tt and the temporary trigger ttr. They are written as temporary again and
  // do not end up in the replayed file.
  EXPECT_EQ(empty.GetStringValue(QStringLiteral("select count(*) from sqlite_temp_master")), QStringLiteral("2"));
}

TEST_F(SchemaModelTest, ALockedDatabaseRaisesAndKeepsTheTree) {
  Open(QStringLiteral("create table a(x); create table b(y);"));
  const int tables = Model->Tables()->Count();
  TDLSQLiteDatabase other;
  other.SetSQLite3Driver(Engine());
  other.SetFileName(Path(QStringLiteral("test.db")));
  other.SetConnected(true);
  // The exclusive transaction stays open after this call, with table c created but not committed,
  // so the model's connection cannot read the file.
  other.Execute(QStringLiteral("begin exclusive; create table c(z);"));
  const int after = AfterRefreshes;
  const QString message = RaisedMessage([&] { Model->Refresh(); });
  EXPECT_TRUE(message.contains(QStringLiteral("locked"))) << qPrintable(message);
  // The closing event comes even when the refresh raises, so whoever started a wait state on
  // BeforeRefresh can end it.
  EXPECT_EQ(AfterRefreshes, after + 1);
  // The old tree stays whole on failure: the new state has to be read before the existing items
  // are touched.
  EXPECT_EQ(Model->Tables()->Count(), tables);
  EXPECT_NE(Table(QStringLiteral("a")), nullptr);
  other.Execute(QStringLiteral("commit"));
  // The next refresh, now possible, sees the change.
  Model->Refresh();
  EXPECT_NE(Table(QStringLiteral("c")), nullptr);
}

TEST_F(SchemaModelTest, AnAttachedDatabaseWithCraftedNamesKeepsThemExactly) {
  Open(QStringLiteral("create table a(x);"));
  // Both names contain quotes, a bracket, a semicolon and blanks, and the alias even a statement
  // and a comment mark. They must be quoted wherever they enter SQL and be read back character for
  // character.
  const QString alias = QStringLiteral("x\"]; drop table a; --[");
  const QString table = QStringLiteral("t\"1]; [y");
  {
    TDLSQLiteDatabase maker;
    maker.SetSQLite3Driver(Engine());
    maker.SetFileName(Path(QStringLiteral("aux.db")));
    maker.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
    maker.Execute(
        QStringLiteral("create table %1(\"c;\" integer); create view w as select 1;").arg(QuoteRawIdentifier(table)));
  }
  Db->Attachments().Attach(Path(QStringLiteral("aux.db")), alias, QByteArray());
  Model->Refresh();
  TAttachedDatabase* aux = nullptr;
  // Searches by name, since the position of the attached schema in the list is not part of what is
  // checked.
  for (int i = 0; i < Model->AttachedDatabases()->Count(); ++i)
    if (Model->AttachedDatabases()->Items(i)->DatabaseName() == alias)
      aux = Model->AttachedDatabases()->Items(i);
  ASSERT_NE(aux, nullptr);
  ASSERT_EQ(aux->GetUserTables()->Count(), 1);
  QString schema, name;
  // Outside main the item's name carries its schema. The split has to respect the quoting, as both
  // parts contain characters that would mislead a search for plain separators.
  SplitQualifiedName(aux->GetUserTables()->Items(0)->TableName(), schema, name);
  EXPECT_EQ(schema, alias);
  EXPECT_EQ(name, table);
  auto* item = qobject_cast<TSQLiteTableInfo*>(aux->GetUserTables()->Items(0));
  ASSERT_EQ(item->Fields()->Count(), 1);
  // The field keeps its name as written in the statement, quotes included, so the comparison needs
  // the bare name.
  EXPECT_EQ(UnquoteIdentifier(item->Fields()->Items(0)->FieldName()), QStringLiteral("c;"));
  ASSERT_EQ(aux->GetViews()->Count(), 1);
  EXPECT_EQ(Model->Views()->Items(0)->Fields()->Count(), 1);
  // Table a still exists, so the words drop table a inside the alias remained part of a name.
  EXPECT_NE(Table(QStringLiteral("a")), nullptr);

  Db->Attachments().Detach(alias);
  Model->Refresh();
  // Detaching takes the schema's table and its view w out of the model's own lists as well as out
  // of the list of databases.
  EXPECT_EQ(Names(Model->UserTables()), QStringList{QStringLiteral("a")});
  EXPECT_EQ(Model->Views()->Count(), 0);
  for (int i = 0; i < Model->AttachedDatabases()->Count(); ++i)
    EXPECT_NE(Model->AttachedDatabases()->Items(i)->DatabaseName(), alias);
}

TEST_F(SchemaModelTest, StoredTextBecomesItems) {
  // One script covers the parts the parser has to turn into items: keys on a column and on the
  // table, a named constraint, a check, an expression index, a partial index and two forms of
  // trigger.
  Open(QStringLiteral("create table p(id integer primary key autoincrement, code text unique);"
                      "create table c(a, b, note text collate nocase default 'x' check (length(note) < 9),"
                      "  constraint pk primary key (a, b), foreign key (a) references p);"
                      "create index ix_expr on c(lower(note));"
                      "create unique index ix_part on c(b desc) where b > 0;"
                      "create trigger tu after update of a, b on c begin select 1; end;"
                      "create trigger ti after insert on c when new.a > 1 begin select 2; end;"
                      "create view pv as select id from p;"));
  Db->Execute(QStringLiteral("create temp trigger tv instead of delete on pv begin select 1; end;"));
  // The first temporary object made by a trigger does not reach the connection's schema list, so no
  // change notice comes; a refresh reads the engine's own list.
  Model->Refresh();
  TSQLiteTableInfo* p = Table(QStringLiteral("p"));
  ASSERT_EQ(p->PrimaryKeyColumns()->Count(), 1);
  EXPECT_TRUE(p->PrimaryKeyColumns()->Items(0)->Autoincrement());
  EXPECT_TRUE(p->Fields()->Items(0)->PKDisplay());
  // The inline UNIQUE of code is kept as a flag on the field.
  EXPECT_TRUE(qobject_cast<TSQLiteFieldInfo*>(p->Fields()->Items(1))->Unique());

  TSQLiteTableInfo* c = Table(QStringLiteral("c"));
  ASSERT_EQ(c->PrimaryKeyColumns()->Count(), 2);
  EXPECT_EQ(c->PrimaryKeyConstraintName(), QStringLiteral("pk"));
  // The key of c spans a and b, and AUTOINCREMENT belongs to a single integer key column, as in p.
  EXPECT_FALSE(c->PrimaryKeyColumns()->Items(0)->Autoincrement());
  EXPECT_TRUE(c->Fields()->Items(0)->PKDisplay());
  EXPECT_TRUE(c->Fields()->Items(1)->PKDisplay());
  auto* note = qobject_cast<TSQLiteFieldInfo*>(c->Fields()->Items(2));
  EXPECT_EQ(note->CollateValue().toLower(), QStringLiteral("nocase"));
  // The default is held as SQL text with its quotes, so the string 'x' cannot be confused with a
  // name or an expression.
  EXPECT_EQ(note->DefaultValue(), QStringLiteral("'x'"));
  ASSERT_EQ(c->CheckConstraints()->Count(), 1);
  ASSERT_EQ(c->ForeignKeys()->Count(), 1);
  // The statement says only references p; the column id is filled in from the primary key of p
  // once that table is known.
  EXPECT_EQ(c->ForeignKeys()->Items(0)->ParentKey(), QStringList{QStringLiteral("id")});
  // The display is made from the text, before the parent key was known.
  EXPECT_TRUE(qobject_cast<TSQLiteFieldInfo*>(c->Fields()->Items(0))->FKDisplay().isEmpty());

  ASSERT_EQ(c->Indexes()->Count(), 2);
  auto* expr = qobject_cast<TSQLiteIndexInfo*>(c->Indexes()->Items(0));
  auto* part = qobject_cast<TSQLiteIndexInfo*>(c->Indexes()->Items(1));
  auto* exprColumn = qobject_cast<TSQLiteIndexFieldInfo*>(expr->IndexFields()->Items(0));
  // An expression leaves the name empty, the same either-or rule that the index column item keeps
  // for its setters.
  EXPECT_TRUE(exprColumn->FieldName().isEmpty());
  EXPECT_FALSE(exprColumn->Expression().isEmpty());
  EXPECT_TRUE(expr->Where().isEmpty());
  EXPECT_TRUE(part->Unique());
  EXPECT_FALSE(part->Where().isEmpty());
  EXPECT_EQ(part->IndexFields()->Items(0)->SortOrder().toUpper(), QStringLiteral("DESC"));

  ASSERT_EQ(c->Triggers()->Count(), 2);
  // The triggers come in the order of their creation, tu before ti, and not by name; the checks
  // below depend on that.
  auto* tu = qobject_cast<TSQLiteTriggerInfo*>(c->Triggers()->Items(0));
  auto* ti = qobject_cast<TSQLiteTriggerInfo*>(c->Triggers()->Items(1));
  // Compared in upper case because the event may keep the letter case of the stored text, which is
  // lower case here.
  EXPECT_EQ(tu->DatabaseEvent().toUpper(), QStringLiteral("UPDATE OF"));
  EXPECT_EQ(tu->Columns(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
  EXPECT_TRUE(ti->Columns().isEmpty());
  EXPECT_FALSE(ti->WhenExpression().isEmpty());

  // A temporary trigger on a main view is temporary: its own schema decides.
  TBaseViewInfo* view = nullptr;
  ASSERT_TRUE(Model->FindView(QStringLiteral("pv"), view));
  auto* pv = qobject_cast<TSQLiteViewInfo*>(view);
  ASSERT_EQ(pv->Triggers()->Count(), 1);
  EXPECT_TRUE(pv->Triggers()->Items(0)->IsTemporary());
  EXPECT_EQ(pv->Fields()->Count(), 1);
  EXPECT_FALSE(pv->AsClause().isEmpty());
  // The reference comes from the query of the view and leads to the very item held for p, not to a
  // copy of it.
  ASSERT_EQ(pv->References()->Count(), 1);
  EXPECT_EQ(pv->References()->Items(0), p);
  EXPECT_TRUE(c->GeneratedSQL().contains(QStringLiteral("REFERENCES"), Qt::CaseInsensitive));
}

TEST_F(SchemaModelTest, WithoutAConnectionTheModelIsEmptyAndUnavailable) {
  // Not bound to a connection, unlike the model that Open() creates. A refresh in this state does
  // nothing and raises nothing.
  TDLSQLiteMetadata model;
  EXPECT_EQ(model.Status(), dsUnavailable);
  model.Refresh();
  EXPECT_EQ(model.Tables()->Count(), 0);
  EXPECT_FALSE(model.Modified());
  // Asking for table names needs a connection, so here the call is a usage error and is raised
  // instead of answered with an empty list.
  EXPECT_EQ(RaisedMessage([&] {
              QStringList list;
              model.GetTableNames(list, false);
            }),
            QStringLiteral("Assertion failure"));
  // Neither the idle refresh nor the raised call may leave a busy cursor behind.
  EXPECT_EQ(BusyCursorCount(), 0);
}

} // namespace

namespace {

// Passes rows built by hand, since an engine would refuse to store an index statement with such
// unbalanced parentheses.
TEST_F(SchemaModelTest, ATableWithAnUnreadableIndexIsReadAndMarkedIncomplete) {
  TDLSQLiteMetadata model;
  // The row refers to the other items by pointer, so all of them have to live until the last read
  // below.
  TDDLItem row, index, broken, trigger;
  row.ItemType = QStringLiteral("table");
  row.Name = row.TableName = row.ShortName = QStringLiteral("t");
  row.DatabaseName = QStringLiteral("main");
  row.SQL = QStringLiteral("CREATE TABLE t(a INTEGER PRIMARY KEY, b TEXT NOT NULL)");
  index.ItemType = broken.ItemType = QStringLiteral("index");
  index.Name = QStringLiteral("ix_b");
  index.SQL = QStringLiteral("CREATE INDEX ix_b ON t(b)");
  broken.Name = QStringLiteral("ix_bad");
  broken.SQL = QStringLiteral("CREATE INDEX ix_bad ON t(b) ((((");
  trigger.ItemType = QStringLiteral("trigger");
  trigger.Name = trigger.ShortName = QStringLiteral("tr");
  trigger.DatabaseName = QStringLiteral("main");
  trigger.SQL = QStringLiteral("CREATE TRIGGER tr AFTER INSERT ON t BEGIN SELECT 1; END");
  // The unreadable index stands first on purpose: ix_b and the trigger come after it and must
  // still be read.
  row.Indexes = {&broken, &index};
  row.Triggers = {&trigger};

  TSQLiteTableInfo table;
  // The error is raised only after the remaining parts are read, so the caller gets both a message
  // and a usable table.
  const QString message = RaisedMessage([&] { model.RefreshTable(&table, &row); });
  EXPECT_TRUE(message.startsWith(QStringLiteral("Error refreshing schema for table \"t\": index ix_bad: ")))
      << qPrintable(message);
  // Everything else was read.
  EXPECT_TRUE(table.Incomplete());
  EXPECT_EQ(table.Fields()->Count(), 2);
  EXPECT_EQ(table.PrimaryKeyColumns()->Count(), 1);
  ASSERT_EQ(table.Indexes()->Count(), 1);
  EXPECT_EQ(table.Indexes()->Items(0)->IndexName(), QStringLiteral("ix_b"));
  EXPECT_EQ(table.Triggers()->Count(), 1);
  // A copy for a designer carries the mark, and a rebuild from it is refused.
  std::unique_ptr<QObject> copy = CloneObject(&table);
  auto* designed = qobject_cast<TSQLiteTableInfo*>(copy.get());
  ASSERT_NE(designed, nullptr);
  EXPECT_TRUE(designed->Incomplete());
  EXPECT_FALSE(RaisedMessage([&] { designed->CheckComplete(); }).isEmpty());

  // Read again once the index is fixed: complete.
  broken.SQL = QStringLiteral("CREATE INDEX ix_bad ON t(a, b)");
  // Uses the same table object again. The mark is cleared and the lists are replaced, not
  // extended: two indexes afterwards, where appending would give three.
  model.RefreshTable(&table, &row);
  EXPECT_FALSE(table.Incomplete());
  EXPECT_EQ(table.Indexes()->Count(), 2);
  // Raises nothing now; an exception here would fail the test.
  table.CheckComplete();
}

} // namespace
