// The DDL and schema tabs' view models on real files: what text follows which selection, when it is
// rebuilt, the formatted form and its failures, and the schema tab's queued rebuild.

#include "DDLViewModel.h"
#include "SchemaViewModel.h"

#include "SQLite3.DatabaseExt.h"
#include "SQLite3.Driver.h"
#include "SQLite3.Metadata.h"
#include "SQLite3.ParserTools.h"
#include "SysUtils.h"
#include "System.Async.h"
#include "System.ScopeGuard.h"
#include "System.Services.h"
#include "System.TaskPool.h"
#include "TestEngine.h"
#include "TestSupport.h"
#include "UI.Progress.h"

#include <QCoreApplication>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// The property names a view model announced, in order.
class TRecorder : public QObject {
public:
  void Changed(QObject*, const QString& Name) { Names.append(Name); }
  QStringList Names;
};

// How many summaries were begun.
class TCountingProgress : public IProgress {
public:
  // Only the message that opens a summary counts; the reports for single tables and views and the
  // closing one are let through uncounted.
  void DoProgress(const QString& Message, int, int) override {
    if (Message == QLatin1String("Refreshing schema"))
      ++Summaries;
  }
  int Summaries = 0;
};

// One open database with its schema model.
struct TOpenDatabase {
  // The script runs on the file first, then the model is bound, and only then does the connection
  // open. The tests look objects up straight after this constructor without asking for a refresh,
  // so keep that order.
  TOpenDatabase(const QString& Alias, const QString& Script) : File(Alias + QStringLiteral(".db")) {
    File.Exec(Script);
    Db.SetSQLite3Driver(Engine());
    Db.SetFileName(File.FileName());
    Db.SetAliasName(Alias);
    Model.SetDatabase(&Db);
    Db.SetConnected(true);
  }
  // Unbinds the model while the database is still alive; the members themselves are destroyed only
  // after this body has run.
  ~TOpenDatabase() { Model.SetDatabase(nullptr); }

  // Folds the found flag and the out parameter into one pointer, null for an unknown name.
  TMetadataBaseItem* Find(const QString& Name) {
    TMetadataBaseItem* item = nullptr;
    return Model.FindObject(Name, item) ? item : nullptr;
  }

  // Members are destroyed in reverse: the model, then the connection, then the file, so the file
  // is not removed under an open connection.
  TTempDatabase File;
  TDLSQLiteDatabaseExt Db;
  TDLSQLiteMetadata Model;
};

class SchemaTabsTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    [[maybe_unused]] static const bool started =
        StartModules({TaskPoolModuleStart, AsyncModuleStart, SQLiteMetadataModuleStart});
  }

  void SetUp() override {
    // Collects the messages of reported exceptions, which lets a test check both how many arrived
    // and what they said. The handler captures this fixture, so TearDown has to take it out again.
    SetExceptionHandler([this](std::exception_ptr e) { Reported.append(ExceptionMessage(e)); });
  }
  void TearDown() override {
    SetExceptionHandler(nullptr);
    SetProgress(nullptr);
  }

  QStringList Reported;
};

// Table t has an index and a trigger, so its text is made of three statements, while u has only
// its own. SQLite stores the leading CREATE words in upper case and the rest as typed, hence the
// mixed case in the expected texts.
const QString cShop = QStringLiteral("create table t(a integer primary key, b text);"
                                     "create index ix_b on t(b);"
                                     "create trigger tr after insert on t begin select 1; end;"
                                     "create table u(c);");

TEST_F(SchemaTabsTest, DDLFollowsTheSelection) {
  TOpenDatabase shop(QStringLiteral("shop"), cShop);
  TQuenlorDDLViewModel vm;
  EXPECT_EQ(vm.Title(), QStringLiteral("DDL"));
  TMetadataBaseItem* t = shop.Find(QStringLiteral("t"));
  ASSERT_NE(t, nullptr);

  vm.SetCurrentObject(t);
  // An object alone is not enough: without a current metadata the text stays empty, although t is
  // already selected.
  EXPECT_EQ(vm.DDL(), QString()) << "nothing open";
  vm.SetCurrentMetadata(&shop.Model);
  EXPECT_EQ(vm.DDL(), QStringLiteral("CREATE TABLE t(a integer primary key, b text);\n\n"
                                     "CREATE INDEX ix_b on t(b);\n\n"
                                     "CREATE TRIGGER tr after insert on t begin select 1; end;\n"));
  // Selecting the model itself instead of one of its items gives the text of the whole schema,
  // including u.
  vm.SetCurrentObject(&shop.Model);
  EXPECT_EQ(vm.DDL(), shop.Model.DDL());
  EXPECT_TRUE(vm.DDL().contains(QStringLiteral("CREATE TABLE u(c);")));
  // The model is still the selected object here; taking the metadata away empties the text all the
  // same.
  vm.SetCurrentMetadata(nullptr);
  EXPECT_EQ(vm.DDL(), QString());
}

TEST_F(SchemaTabsTest, TheSameObjectAgainNeitherRebuildsNorNotifies) {
  TOpenDatabase shop(QStringLiteral("shop"), cShop);
  TQuenlorDDLViewModel vm;
  vm.SetCurrentMetadata(&shop.Model);
  auto* u = qobject_cast<TSQLiteTableInfo*>(shop.Find(QStringLiteral("u")));
  vm.SetCurrentObject(u);
  TRecorder recorder;
  // Attached only after the first selection, so the names recorded are those of the later calls
  // alone.
  vm.AddObserver(TPropertyChangedEvent(&recorder, &TRecorder::Changed));
  // The item's text moves on without the view model hearing of it: only a rebuild would show it.
  u->SetSQL(QStringLiteral("CREATE TABLE u(c, d)"));
  // Brings the item's own DDL up to date with the new SQL; the view model still holds the text it
  // built before.
  u->RefreshDDL();
  vm.SetCurrentObject(u);
  vm.SetCurrentMetadata(&shop.Model);
  EXPECT_EQ(vm.DDL(), QStringLiteral("CREATE TABLE u(c);\n"));
  EXPECT_TRUE(recorder.Names.isEmpty()) << qPrintable(recorder.Names.join(u','));
  // A refresh rebuilds even though neither the object nor the metadata has changed, and announces
  // DDL once.
  vm.MetadataAfterRefresh(&shop.Model);
  EXPECT_EQ(vm.DDL(), QStringLiteral("CREATE TABLE u(c, d);\n"));
  EXPECT_EQ(recorder.Names, QStringList{QStringLiteral("DDL")});
}

TEST_F(SchemaTabsTest, FormattedTextAndATextTheParserRefuses) {
  TOpenDatabase shop(QStringLiteral("shop"), cShop);
  TQuenlorDDLViewModel vm;
  vm.SetCurrentMetadata(&shop.Model);
  TMetadataBaseItem* t = shop.Find(QStringLiteral("t"));
  vm.SetCurrentObject(t);
  TRecorder recorder;
  vm.AddObserver(TPropertyChangedEvent(&recorder, &TRecorder::Changed));
  vm.SetShowFormatted(true);
  EXPECT_EQ(vm.DDL(), FormatSQLScript(t->DDL()));
  // Makes sure that formatting really changes this text; otherwise the comparison above would also
  // pass with the plain DDL.
  EXPECT_NE(vm.DDL(), t->DDL());
  // The new text is announced before the switch that caused it.
  EXPECT_EQ(recorder.Names, (QStringList{QStringLiteral("DDL"), QStringLiteral("ShowFormatted")}));
  vm.SetShowFormatted(false);
  EXPECT_EQ(vm.DDL(), t->DDL());

  // A stored text the parser refuses: its own text shows, never the previous object's, and the error
  // is reported once however often the text is rebuilt.
  vm.SetShowFormatted(true);
  // Built by hand, since SQLite would refuse to create such a table. It is destroyed before the
  // view model, so the test has to select t again before it ends.
  TSQLiteTableInfo odd;
  odd.SetTableName(QStringLiteral("odd"));
  odd.SetSQL(QStringLiteral("CREATE TABLE odd(a) WITH NONSENSE"));
  odd.RefreshDDL();
  vm.SetCurrentObject(&odd);
  EXPECT_EQ(vm.DDL(), odd.DDL());
  vm.MetadataAfterRefresh(&shop.Model);
  vm.MetadataAfterRefresh(&shop.Model);
  // The text was built three times, once for the selection and twice for the refreshes, yet there
  // is one report.
  ASSERT_EQ(Reported.size(), 1);
  EXPECT_FALSE(Reported.first().isEmpty());
  vm.SetCurrentObject(t);
  EXPECT_EQ(vm.DDL(), FormatSQLScript(t->DDL()));
}

TEST_F(SchemaTabsTest, QuickChangesOfTheDatabaseGiveOneRebuildForTheLast) {
  TOpenDatabase a(QStringLiteral("first"), QStringLiteral("create table x(a);"));
  TOpenDatabase b(QStringLiteral("second"), QStringLiteral("create table y(b);"));
  auto progress = std::make_shared<TCountingProgress>();
  SetProgress(progress);
  TQuenlorSchemaViewModel vm;
  EXPECT_EQ(vm.Title(), QStringLiteral("Schema"));
  // Both selections are made without going back to the event loop, so the second arrives while the
  // rebuild for the first is still queued.
  vm.SetCurrentMetadata(&a.Model);
  vm.SetCurrentMetadata(&b.Model);
  EXPECT_EQ(progress->Summaries, 0) << "the selection change itself writes nothing";
  ASSERT_TRUE(WaitFor([&] { return !vm.Schema().isEmpty(); }));
  // Gives a second queued rebuild the chance to run; without this turn of the loop, a count of 1
  // would prove little.
  QCoreApplication::processEvents();
  EXPECT_EQ(progress->Summaries, 1);
  EXPECT_TRUE(vm.Schema().startsWith(QStringLiteral("Database: [second]\r\n")));
  EXPECT_TRUE(vm.Schema().contains(QStringLiteral("\r\nTable [y]\r\n")));

  // A new table: the model refreshes, and the refresh brings its block.
  QObject::connect(&b.Model, &TDLSQLiteMetadata::AfterRefresh, &vm, &TQuenlorSchemaViewModel::MetadataAfterRefresh);
  b.Db.Execute(QStringLiteral("create table fresh(z)"));
  // There is no wait here: the refresh and the rebuild that follows it are done by the time
  // Execute returns, unlike the rebuild after a selection.
  EXPECT_TRUE(vm.Schema().contains(QStringLiteral("\r\nTable [fresh]\r\n")));

  vm.SetCurrentMetadata(nullptr);
  ASSERT_TRUE(WaitFor([&] { return vm.Schema().isEmpty(); }));
}

TEST_F(SchemaTabsTest, ReleasingDropsAQueuedRebuild) {
  TOpenDatabase a(QStringLiteral("first"), QStringLiteral("create table x(a);"));
  auto progress = std::make_shared<TCountingProgress>();
  SetProgress(progress);
  {
    // The view model goes out of scope with its rebuild still queued, while the database it had
    // selected lives on.
    TQuenlorSchemaViewModel vm;
    vm.SetCurrentMetadata(&a.Model);
  }
  // A condition that is never true makes the wait use up its whole time, in which a rebuild that
  // was still queued would run and be counted.
  WaitFor([] { return false; }, 100);
  EXPECT_EQ(progress->Summaries, 0);
}

TEST_F(SchemaTabsTest, AFailingQueuedRebuildEmptiesTheTextAndIsReportedOnce) {
  TOpenDatabase a(QStringLiteral("first"), QStringLiteral("create table x(a);"));
  TQuenlorSchemaViewModel vm;
  vm.SetCurrentMetadata(&a.Model);
  // A text has to be there first, or the empty one expected at the end would prove nothing.
  ASSERT_TRUE(WaitFor([&] { return !vm.Schema().isEmpty(); }));
  // The file stops being a database, and the connection forgets the schema it had read: the next
  // pragma has to read the file and fails.
  QFile file(a.File.FileName());
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  // Overwrites the whole file at its old length, header included.
  file.write(QByteArray(static_cast<int>(file.size()), 'x'));
  file.close();
  ASSERT_EQ(Engine()->sqlite3_exec(a.Db.Handle(), "pragma writable_schema = reset", nullptr, nullptr, nullptr),
            SQLITE_OK);
  // Going through null makes the next call a real change of the metadata. Both calls fall into one
  // turn of the event loop, so one rebuild follows and the error is reported once.
  vm.SetCurrentMetadata(nullptr);
  vm.SetCurrentMetadata(&a.Model);
  ASSERT_TRUE(WaitFor([&] { return vm.Schema().isEmpty(); }));
  QCoreApplication::processEvents();
  // Counts only the messages with this text, so an unrelated report does not upset the number; the
  // full list is printed on failure.
  EXPECT_EQ(Reported.filter(QStringLiteral("not a database")).size(), 1) << qPrintable(Reported.join(u'\n'));
}

} // namespace
