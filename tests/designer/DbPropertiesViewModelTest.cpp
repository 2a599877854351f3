// The Database tab's view model on real files, with the dialogs answered by a fake: the list of
// schemas and their counts, editing and writing pragmas (and refusing values that are no value),
// integrity check, and when executed SQL reloads the list.

#include "DbPropertiesViewModel.h"
#include "DbPropertiesDialogs.Intf.h"

#include "ObjectEditor.Base.h"
#include "SQLite3.DatabaseExt.h"
#include "SQLite3.Driver.h"
#include "SQLite3.Metadata.h"
#include "SysUtils.h"
#include "System.Async.h"
#include "System.Services.h"
#include "System.TaskPool.h"
#include "TestEngine.h"
#include "TestSupport.h"
#include "UI.Progress.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <deque>
#include <gtest/gtest.h>

using namespace DbProperties;

// GoogleTest finds this overload through the namespace of QString, which is the global one, so it
// has to stand outside the unnamed namespace below. With it a failed comparison prints readable
// quoted text.
void PrintTo(const QString& Text, std::ostream* Stream) { *Stream << '"' << Text.toStdString() << '"'; }

namespace {

// Records what the page showed and answers text inputs from a queue (Cancel when it is empty).
class TFakeDialogs : public IDbPropertiesDialogs {
public:
  void ShowInformation(const QString& Text) override { Information.append(Text); }
  void ShowMemo(const QString& Caption, const QString& Title, const QString& Text) override {
    // The three parts are joined with a bar so that one string comparison covers caption, title
    // and body, as in "Database|Integrity check result: |" followed by the lines of the check.
    Memos.append(Caption + u'|' + Title + u'|' + Text);
  }
  bool TextInput(const QString& Caption, const QString&, const QStringList& Values, QString& Value) override {
    Inputs.append(Caption);
    // Offered and Shown describe the latest input alone, while Inputs grows with each call. Shown
    // has to be taken before the answer overwrites Value, as it records what the caller proposed.
    Offered = Values;
    Shown = Value;
    if (Answers.empty())
      return false;
    // An answer is used up once given. A test therefore assigns Answers before it calls an edit;
    // an edit without a queued answer returns false above and leaves Value untouched.
    Value = Answers.front();
    Answers.pop_front();
    return true;
  }
  void Backup(TDLSQLiteDatabase*) override {}
  void Repair(TDLSQLiteDatabase*, const TRepairNotify&, const TRepairNotify&) override {}

  QStringList Information, Memos, Inputs, Offered;
  QString Shown;
  std::deque<QString> Answers;
};

// Counts the loads of the databases list.
class TLoadCounter : public IProgress {
public:
  // A load is recognised by this exact message; other progress texts are ignored. If the view
  // model words it differently, Loads stays at 0 and the tests that wait for a number of loads run
  // into their time limit.
  void DoProgress(const QString& Message, int, int) override {
    if (Message == QLatin1String("Refresh database properties"))
      ++Loads;
  }
  int Loads = 0;
};

// One open database with its schema model.
struct TOpenDatabase {
  // The script runs through the temporary file's own helper before Db is opened, so the tables
  // exist when the model first sees the connection. The alias "shop" is no schema name: the list
  // under test still shows "main".
  explicit TOpenDatabase(const QString& Script, bool ReadOnly = false) {
    File.Exec(Script);
    Db.SetSQLite3Driver(Engine());
    Db.SetFileName(File.FileName());
    Db.SetAliasName(QStringLiteral("shop"));
    Db.SetOpenReadOnly(ReadOnly);
    Model.SetDatabase(&Db);
    // Connecting comes last because driver, file name and read-only flag describe the connection
    // to be opened, and because the model is then already attached when it opens.
    Db.SetConnected(true);
  }
  // The destructor's body runs while all three members still exist, so the model lets go of Db
  // before either is destroyed.
  ~TOpenDatabase() { Model.SetDatabase(nullptr); }

  // The order of these members matters: they are destroyed from the bottom up, first Model, then
  // Db, and the file last, when no connection object of this struct holds it.
  TTempDatabase File;
  TDLSQLiteDatabaseExt Db;
  TDLSQLiteMetadata Model;
};

// The counts expected further down follow from this script. The autoincrement key makes SQLite add
// sqlite_sequence, which gives 2 tables; the unique column brings an automatic index beside ix,
// which gives 2 indexes; there is 1 view and 1 trigger.
const QString cShop = QStringLiteral("create table t(id integer primary key autoincrement, b text unique);"
                                     "create index ix on t(b);"
                                     "create view v as select * from t;"
                                     "create trigger tr after insert on t begin select 1; end;"
                                     "insert into t(b) values ('x');");

class DbPropertiesViewModelTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // A local static is initialised once per process, so the modules are not started again if the
    // suite is set up a second time, as with repeated runs.
    [[maybe_unused]] static const bool started =
        StartModules({TaskPoolModuleStart, AsyncModuleStart, SQLiteMetadataModuleStart, ObjectEditorModulesStart,
                      DbPropertiesViewModelModuleStart});
  }

  void SetUp() override {
    // Errors handed to the global handler are collected as text instead of being shown, so a test
    // can demand that there were none. The handler captures the fixture, which is why TearDown has
    // to remove it.
    SetExceptionHandler([this](std::exception_ptr e) { Reported.append(ExceptionMessage(e)); });
    SetProgress(Counter);
    Vm.SetDialogs(Dialogs);
  }
  void TearDown() override {
    SetExceptionHandler(nullptr);
    SetProgress(nullptr);
  }

  // Shows Model and waits for both lists.
  void Show(TDLSQLiteMetadata* Model) {
    Vm.SetMetadata(Model);
    // A failed assertion inside this helper returns from the helper only; the calling test goes on
    // with the failure recorded. Both lists are awaited because they become active independently
    // of the caller.
    ASSERT_TRUE(WaitFor([&] { return Vm.DbDataSet()->Active() && Vm.DbPropertiesDataSet()->Active(); }));
    Settle();
  }
  // Lets every deferred call that is due run.
  static void Settle() {
    // The condition is never true, so the wait lasts its full limit. That is what a test needs
    // before claiming that something did not happen, such as a second reload.
    WaitFor([] { return false; }, 50);
  }

  // Fields is a list separated by semicolons and the result has one string per record:
  // "Database;Tables" gives "main|2" for the shop file.
  QStringList Rows(TDataSet* DataSet, const QString& Fields) {
    QStringList rows;
    for (int i = 0; i < DataSet->RecordCount(); ++i)
      DataSet->ReadRecord(i, [&] {
        QStringList values;
        for (const QString& name : Fields.split(u';'))
          values.append(DataSet->FieldByName(name)->AsString());
        rows.append(values.join(u'|'));
      });
    return rows;
  }
  // Moves the pragma data set to the row of Name.
  TDLObjectDataSet<TPragmaProperty>* Locate(const QString& Name) {
    for (auto* dataSet : {Vm.DbPropertiesDataSet(), Vm.LibPropertiesDataSet()}) {
      for (int i = 0; i < dataSet->Items()->Count(); ++i)
        if (dataSet->Items()->Items(i)->Name() == Name) {
          // Record numbers start at 1 and item indexes at 0, so the item at index 0 is record 1.
          dataSet->SetRecNo(i + 1);
          return dataSet;
        }
    }
    ADD_FAILURE() << qPrintable(Name);
    return nullptr;
  }
  // Reading a row this way moves the current record of its data set as a side effect. The name
  // must exist in one of the two lists, as the result of Locate is used directly.
  TPragmaProperty* Row(const QString& Name) { return Locate(Name)->CurrentItem(); }
  // The edit works on the current record, so Locate has to move there first. Its dialog is
  // answered from the queue, which the test fills beforehand.
  void Edit(const QString& Name) {
    auto* dataSet = Locate(Name);
    if (dataSet == Vm.DbPropertiesDataSet())
      Vm.EditDbProperties();
    else
      Vm.EditLibProperties();
  }

  QStringList Reported;
  std::shared_ptr<TLoadCounter> Counter = std::make_shared<TLoadCounter>();
  std::shared_ptr<TFakeDialogs> Dialogs = std::make_shared<TFakeDialogs>();
  // The fixture outlives the local databases of a test body, so the view model is still there when
  // they go. Being declared last, it is destroyed before the dialogs and the counter.
  TQuenlorDbPropertiesViewModel Vm;
};

TEST_F(DbPropertiesViewModelTest, EverySchemaWithItsFileSizeAndCounts) {
  TOpenDatabase shop(cShop);
  TTempDatabase other(QStringLiteral("other.db"));
  // Two tables and, for the unique column of b, one automatic index: the 2 and the 1 expected in
  // the third row.
  other.Exec(QStringLiteral("create table a(x); create table b(y unique);"));
  // The schema name holds a double quote and a closing bracket, so that neither way of quoting an
  // identifier works unless the name is properly escaped in the counting queries.
  shop.Db.Attachments().Attach(other.FileName(), QStringLiteral("a\"b]"), QByteArray());
  // The temporary table is what makes a "temp" row appear. That schema has no file name, and its
  // size is expected as 0.
  shop.Db.Execute(QStringLiteral("create temp table scratch(z)"));
  Show(&shop.Model);

  const auto size = [](const QString& File) { return QString::number(QFileInfo(File).size()); };
  const QString rw = QStringLiteral("Connected (read-write)");
  // Internal tables (sqlite_sequence) and automatic indexes (a unique column in each file) count.
  EXPECT_EQ(
      Rows(Vm.DbDataSet(), QStringLiteral("Database;Status;FileName;FileSize;Tables;Views;Indexes;Triggers"))
          .join(u'\n')
          .toStdString(),
      (QStringList{
           QStringList{"main", rw, shop.File.FileName(), size(shop.File.FileName()), "2", "1", "2", "1"}.join(u'|'),
           QStringList{"temp", rw, "", "0", "1", "0", "0", "0"}.join(u'|'),
           QStringList{"a\"b]", rw, other.FileName(), size(other.FileName()), "2", "0", "1", "0"}.join(u'|'),
       })
          .join(u'\n')
          .toStdString());
  EXPECT_EQ(Vm.DbDataSet()->FieldByName(QStringLiteral("FileName"))->DisplayLabel(), QStringLiteral("File Name"));
  EXPECT_EQ(Reported, QStringList());
  // Filling both lists for a newly shown model must cost one load, not one for each list or for
  // each schema.
  EXPECT_EQ(Counter->Loads, 1);
  EXPECT_EQ(Vm.SelectedSchema(), QStringLiteral("main"));
}

TEST_F(DbPropertiesViewModelTest, AFileOpenedReadOnlyShowsSo) {
  TOpenDatabase shop(cShop, true);
  Show(&shop.Model);
  // The single row also shows that no "temp" schema is listed while the connection has no
  // temporary objects.
  EXPECT_EQ(Rows(Vm.DbDataSet(), QStringLiteral("Database;Status")),
            QStringList{QStringLiteral("main|Connected (read-only)")});
}

TEST_F(DbPropertiesViewModelTest, SchemasThatCannotBeCountedAreReportedOncePerLoad) {
  TOpenDatabase shop(cShop);
  TTempDatabase first(QStringLiteral("first.db")), second(QStringLiteral("second.db"));
  for (const TTempDatabase* file : {&first, &second})
    file->Exec(QStringLiteral("create table a(x)"));
  shop.Db.Attachments().Attach(first.FileName(), QStringLiteral("one"), QByteArray());
  shop.Db.Attachments().Attach(second.FileName(), QStringLiteral("two"), QByteArray());
  // The files are overwritten after attaching, since SQLite reads the schema during ATTACH and
  // would refuse them then. 8192 bytes of 'x' hold no valid database header, so the later counting
  // queries fail.
  for (const TTempDatabase* file : {&first, &second}) {
    QFile damaged(file->FileName());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write(QByteArray(8192, 'x'));
  }
  Show(&shop.Model);
  // A schema that cannot be read keeps its row with a count of 0 and does not keep main from being
  // counted. Two schemas fail here, yet one report is expected below.
  EXPECT_EQ(Rows(Vm.DbDataSet(), QStringLiteral("Database;Tables")),
            (QStringList{QStringLiteral("main|2"), QStringLiteral("one|0"), QStringLiteral("two|0")}));
  EXPECT_EQ(Reported.size(), 1) << qPrintable(Reported.join(u'\n'));
}

TEST_F(DbPropertiesViewModelTest, EditApplyAndCancelOfAPragma) {
  TOpenDatabase shop(cShop);
  Show(&shop.Model);
  EXPECT_EQ(Vm.DbPropertiesDataSet()->RecordCount() + Vm.LibPropertiesDataSet()->RecordCount(), 42);
  EXPECT_EQ(Row(QStringLiteral("journal_mode"))->Value(), QStringLiteral("delete"));

  // Choosing what is shown marks nothing.
  Dialogs->Answers = {QStringLiteral("delete")};
  Edit(QStringLiteral("journal_mode"));
  EXPECT_EQ(Dialogs->Offered, (QStringList{"delete", "truncate", "persist", "memory", "wal", "off"}));
  EXPECT_EQ(Dialogs->Inputs.last(), QStringLiteral("Modify journal_mode"));
  EXPECT_FALSE(Row(QStringLiteral("journal_mode"))->Modified());
  EXPECT_FALSE(Vm.Modified());

  Dialogs->Answers = {QStringLiteral("wal")};
  Edit(QStringLiteral("journal_mode"));
  EXPECT_TRUE(Row(QStringLiteral("journal_mode"))->Modified());
  EXPECT_EQ(Vm.DbPropertiesDataSet()->FieldByName(QStringLiteral("Value"))->AsString(), QStringLiteral("wal"));
  EXPECT_TRUE(Vm.Modified());
  // The edit so far lives in the row alone. The engine is asked directly to show that nothing is
  // written before Apply.
  EXPECT_EQ(shop.Db.GetStringValue(QStringLiteral("pragma journal_mode")), QStringLiteral("delete")) << "not yet";
  const int recNo = Vm.DbPropertiesDataSet()->RecNo();
  Vm.Apply();
  EXPECT_FALSE(Vm.Modified());
  EXPECT_EQ(shop.Db.GetStringValue(QStringLiteral("pragma journal_mode")), QStringLiteral("wal"));
  EXPECT_EQ(Vm.DbPropertiesDataSet()->RecNo(), recNo) << "the row stays";
  EXPECT_EQ(Vm.DbPropertiesDataSet()->CurrentItem()->Value(), QStringLiteral("wal"));
  EXPECT_FALSE(Vm.DbPropertiesDataSet()->CurrentItem()->Modified());

  Dialogs->Answers = {QStringLiteral("delete")};
  Edit(QStringLiteral("journal_mode"));
  EXPECT_TRUE(Vm.Modified());
  Vm.Cancel();
  EXPECT_FALSE(Vm.Modified());
  // The typed value was "delete" and the file is in "wal" by now, so Cancel has to bring back what
  // the engine reports, not the value from before the first edit.
  EXPECT_EQ(Row(QStringLiteral("journal_mode"))->Value(), QStringLiteral("wal")) << "the engine's value";

  // A read-only pragma asks nothing.
  const int asked = Dialogs->Inputs.size();
  Edit(QStringLiteral("page_count"));
  EXPECT_EQ(Dialogs->Inputs.size(), asked);
}

// Apply waits for another program's lock on the database pragmas only; a busy timeout the user sets
// in the same Apply, 0 too, is the one the connection keeps afterwards.
TEST_F(DbPropertiesViewModelTest, AppliedSettingsOfTheConnectionStay) {
  TOpenDatabase shop(cShop);
  Show(&shop.Model);
  for (const auto& [timeout, version] : {std::pair{"0", "5"}, std::pair{"1234", "6"}}) {
    SCOPED_TRACE(timeout);
    Dialogs->Answers = {QString::fromLatin1(timeout)};
    Edit(QStringLiteral("busy_timeout"));
    Dialogs->Answers = {QString::fromLatin1(version)};
    // Both edits are pending when Apply runs. The user version is stored in the file and needs its
    // write lock; the busy timeout belongs to the connection.
    Edit(QStringLiteral("user_version"));
    Vm.Apply();
    EXPECT_FALSE(Vm.Modified());
    EXPECT_EQ(shop.Db.GetStringValue(QStringLiteral("pragma busy_timeout")), QString::fromLatin1(timeout));
    EXPECT_EQ(shop.Db.GetStringValue(QStringLiteral("pragma user_version")), QString::fromLatin1(version));
    EXPECT_EQ(Row(QStringLiteral("busy_timeout"))->Value(), QString::fromLatin1(timeout));
  }
  EXPECT_EQ(Reported, QStringList());
}

TEST_F(DbPropertiesViewModelTest, AValueThatIsNoValueIsRefusedBeforeAnySQLRuns) {
  TOpenDatabase shop(cShop);
  Show(&shop.Model);
  // The three texts try different ways out of a value: a number followed by a second statement, a
  // quote that would close a string, and a valid keyword followed by a statement.
  for (const auto& [pragma, typed] :
       {std::pair{"cache_size", "1; DROP TABLE t"}, std::pair{"user_version", "x'; DROP TABLE t; --"},
        std::pair{"auto_vacuum", "full; DROP TABLE t"}}) {
    const QString name = QString::fromLatin1(pragma);
    const QString before = Row(name)->Value();
    Dialogs->Answers = {QString::fromLatin1(typed)};
    EXPECT_ANY_THROW(Edit(name)) << pragma;
    EXPECT_FALSE(Row(name)->Modified()) << pragma;
    EXPECT_EQ(Row(name)->Value(), before) << pragma;

    // The same text reaching Apply (a row marked by other means) is refused there too.
    Row(name)->SetValue(QString::fromLatin1(typed));
    // Setting value and mark directly goes round the dialog and its check, so that the refusal
    // below can come from Apply alone.
    Row(name)->SetModified(true);
    EXPECT_ANY_THROW(Vm.Apply()) << pragma;
    // The table's entry in the schema is counted through the engine: 1 means that the DROP inside
    // the typed text was not run.
    EXPECT_EQ(shop.Db.GetStringValue(QStringLiteral("select count(*) from sqlite_master where name = 't'")),
              QStringLiteral("1"))
        << pragma;
    Vm.Cancel();
  }
}

TEST_F(DbPropertiesViewModelTest, IntegrityCheckOfASoundAndADamagedFile) {
  {
    TOpenDatabase shop(cShop);
    Show(&shop.Model);
    Vm.IntegrityCheck();
    EXPECT_EQ(Dialogs->Information, QStringList{QStringLiteral("Integrity check result: ok")});
    // The view model is used again below with another model, so it has to release this one before
    // the block destroys it.
    Vm.SetMetadata(nullptr);
  }
  TTempDatabase damaged(QStringLiteral("damaged.db"));
  // Two thousand rows with an index make the file long enough to have the page that is damaged
  // below.
  damaged.Exec(QStringLiteral("create table t(a integer primary key, b text); create index ib on t(b);"
                              "with recursive n(i) as (select 1 union all select i + 1 from n where i < 2000) "
                              "insert into t select i, 'value ' || i from n;"));
  {
    QFile file(damaged.FileName());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_GT(file.size(), 21 * 4096);
    // Index entries of one page go astray: the check reports rows missing from the index.
    file.seek(20 * 4096 + 3000);
    file.write(QByteArray(4, '\xff'));
  }
  // The expected lines come from the engine itself over another connection, so the test does not
  // depend on their wording. At least two are needed to check how the lines are joined.
  const QStringList lines = damaged.Column(QStringLiteral("pragma integrity_check"));
  ASSERT_GE(lines.size(), 2);
  // Set up by hand rather than with TOpenDatabase, which would make a file of its own; the order
  // of the steps is the same.
  TDLSQLiteDatabaseExt db;
  db.SetSQLite3Driver(Engine());
  db.SetFileName(damaged.FileName());
  TDLSQLiteMetadata model;
  model.SetDatabase(&db);
  db.SetConnected(true);
  Show(&model);
  Vm.IntegrityCheck();
  ASSERT_EQ(Dialogs->Memos.size(), 1);
  EXPECT_EQ(Dialogs->Memos.first(),
            QStringLiteral("Database|Integrity check result: |") + lines.join(QStringLiteral("\r\n")));
  // Released from the outside in: the view model drops the model, then the model drops the
  // database, while both locals still exist.
  Vm.SetMetadata(nullptr);
  model.SetDatabase(nullptr);
}

TEST_F(DbPropertiesViewModelTest, ExecutedSQLReloadsOnlyWhenTheSchemaMoved) {
  TOpenDatabase shop(cShop);
  TTempDatabase other(QStringLiteral("other.db"));
  shop.Db.Attachments().Attach(other.FileName(), QStringLiteral("x"), QByteArray());
  Show(&shop.Model);
  ASSERT_EQ(Counter->Loads, 1);
  ASSERT_EQ(Vm.DbDataSet()->RecordCount(), 2);

  // Nothing moved.
  Vm.AfterExecuteSQL(nullptr, QStringLiteral("DETACH x"));
  Settle();
  // The text names a detach, but nothing was executed, so the schema is where it was. A matching
  // word alone must not cause a load.
  EXPECT_EQ(Counter->Loads, 1);

  // The schema moved, but the text names none of the three words.
  shop.Db.Execute(QStringLiteral("create table z(a)"));
  Vm.AfterExecuteSQL(nullptr, QStringLiteral("create table z(a)"));
  Settle();
  EXPECT_EQ(Counter->Loads, 1);

  // Now both conditions hold: the statement was really executed and the text handed over names it.
  shop.Db.Execute(QStringLiteral("DETACH x"));
  Vm.AfterExecuteSQL(nullptr, QStringLiteral("DETACH x"));
  // The reload is deferred, so it has to be awaited. The pause and second comparison after it
  // would catch an additional load.
  ASSERT_TRUE(WaitFor([&] { return Counter->Loads == 2; }));
  Settle();
  EXPECT_EQ(Counter->Loads, 2);
  EXPECT_EQ(Vm.DbDataSet()->RecordCount(), 1);

  // A burst gives one reload.
  shop.Db.Attachments().Attach(other.FileName(), QStringLiteral("y"), QByteArray());
  // The attachment above is the one real change. These 50 notices carry only text, written in
  // mixed case, and must end in a single load, from 2 to 3.
  for (int i = 0; i < 50; ++i)
    Vm.AfterExecuteSQL(nullptr, QStringLiteral("Attach 'f' as y"));
  ASSERT_TRUE(WaitFor([&] { return Counter->Loads == 3; }));
  Settle();
  EXPECT_EQ(Counter->Loads, 3);

  // The open-database list's change notice reloads for the shown database only.
  shop.Db.Execute(QStringLiteral("create table w(a)"));
  // The notice names the database object and not the model being shown, so it must be ignored
  // although the schema has just changed.
  Vm.MetadataChange(&shop.Db);
  Settle();
  EXPECT_EQ(Counter->Loads, 3);
  Vm.MetadataChange(&shop.Model);
  ASSERT_TRUE(WaitFor([&] { return Counter->Loads == 4; }));
  EXPECT_EQ(Reported, QStringList());
}

TEST_F(DbPropertiesViewModelTest, VacuumAndReindexReportSuccessOnly) {
  TOpenDatabase shop(cShop);
  Show(&shop.Model);
  Vm.Vacuum();
  Vm.Reindex();
  EXPECT_EQ(Dialogs->Information, (QStringList{"Vacuum completed OK", "Reindex completed OK"}));
  // SQLite refuses VACUUM inside a transaction, which gives a failure without damaging a file.
  shop.Db.Execute(QStringLiteral("begin"));
  EXPECT_ANY_THROW(Vm.Vacuum()) << "no vacuum inside a transaction";
  // Still the two messages from before: the failed vacuum must not announce success. The busy
  // cursor has to be taken back on this path too, hence the count of 0 below.
  EXPECT_EQ(Dialogs->Information.size(), 2);
  EXPECT_EQ(BusyCursorCount(), 0);
  shop.Db.Execute(QStringLiteral("rollback"));
}

} // namespace
