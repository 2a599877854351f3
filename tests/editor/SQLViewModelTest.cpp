/*
 * Tests how the SQL tab's model cuts scripts, runs dot-commands, binds parameters, picks the
 * result, reports a run and refreshes an open result. Parameter questions go to a replaced object
 * editor that records them and takes its answers from the test. One global environment starts the
 * modules; each test then gets a temporary database file, a metadata list that opens it and a
 * model on that connection. Changes from outside come through a second connection to the same
 * file. They reach the result through the event loop, so the refresh tests wait or pump before
 * they look.
 */
#include "SQLViewModel.h"

#include "BaseSettings.h"
#include "Binding.Action.h"
#include "Data.Fields.h"
#include "Dialogs.h"
#include "EditorTestSettings.h"
#include "MetadataList.h"
#include "ObjectEditor.Base.h"
#include "SQLScript.h"
#include "SQLite3.Database.h"
#include "System.Async.h"
#include "System.TaskPool.h"
#include "TestEngine.h"
#include "TestSupport.h"
#include "UxGuide.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <dlfcn.h>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace {

// ---- The prompt: the object editor class in use, answering from the test --------------------------

struct TPrompt {
  QString Caption;
  QString Prompt;
  QString Prefilled;
};

// There are no widgets to keep in step with the buffer, so both notifications do nothing. The Ok
// that ShowFormContainer calls to accept an answer is the inherited one.
class TAnswerHelper : public TObjectEditorHelper {
public:
  using TObjectEditorHelper::TObjectEditorHelper;
  void BufferChanged(QObject*, const QString&) override {}
  void MapListBoxToPageControl() override {}
};

// Builds nothing visible; the modal form hands the question to Answer (nothing: Cancel).
class TAnsweringEditor : public TObjectEditor {
public:
  // Mutable because the overrides that record a question are const.
  mutable QList<TPrompt> Prompts;
  // Both an unset function and an empty optional count as Cancel.
  std::function<std::optional<QString>(const TPrompt&)> Answer;

  void CreatePageList(QObject*, TObjectEditorHelper*) const override {}
  void ClearContainer(QObject* Container) const override { qDeleteAll(Container->children()); }
  QObject* CreatePropertyRow(QObject* Group, TProperty*, TPropertyEditorClass, TObjectEditorHelper*) const override {
    return new QObject(Group);
  }
  // The pages are taken by reference, so the containers land in the helper's own pages. Each is a
  // child of the form and is deleted with it.
  void CreatePages(QObject* Container, TObjectEditorHelper* EditorHelper, bool,
                   const IObjectEditorContextPtr&) const override {
    for (TEditorPage& page : EditorHelper->Pages())
      page.Container = new QObject(Container);
  }
  QObject* CreateLabel(TProperty*, QObject* Row, TObjectEditorHelper*) const override { return new QObject(Row); }
  void AlignLabelList(const QList<QPointer<QObject>>&) const override {}
  // Leaves the title and the label on the form as dynamic properties, from which ShowFormContainer
  // builds the recorded prompt. A view model without a Value property gets no Prompt, which reads
  // back as an empty string.
  void SetContainerCaption(QObject* Container, TObjectViewModel* ViewModel) const override {
    Container->setProperty("Caption", ViewModel->Title);
    if (TProperty* value = ViewModel->GetPropertyByName(QStringLiteral("Value")))
      Container->setProperty("Prompt", value->GetValue(QStringLiteral("Label")));
  }
  void ResizeFormContainer(QObject*, TObjectViewModel*) const override {}
  void CreateButtons(QObject*, TObjectEditorHelper*, bool, bool, bool, bool) const override {}
  QObject* CreateGroupContainer(QObject* PageContainer, const QString&, bool, TObjectEditorHelper*) const override {
    return new QObject(PageContainer);
  }
  // The helper must be a direct child of the form, since ShowFormContainer looks for it only
  // there.
  TObjectEditorHelper* CreateHelper(QObject* Container) const override { return new TAnswerHelper(Container); }
  void AddSeparator(QObject*, TObjectEditorHelper*) const override {}
  std::unique_ptr<QObject> CreateFormContainer(const QString& Name) const override {
    auto form = std::make_unique<QObject>();
    form->setObjectName(Name);
    return form;
  }
  // Stands in for the modal dialog: it records the question, asks Answer and returns at once. True
  // means accepted, false means Cancel with the buffer left as it was.
  bool ShowFormContainer(QObject* Container) const override {
    auto* helper = Container->findChild<TObjectEditorHelper*>(QString(), Qt::FindDirectChildrenOnly);
    // This editor serves value prompts only: the buffer has to be a TInputQuery, because its value
    // is read here as the prefilled text and replaced below.
    auto* query = qobject_cast<TInputQuery*>(helper->Buffer());
    const TPrompt prompt{Container->property("Caption").toString(), Container->property("Prompt").toString(),
                         query->Value()};
    Prompts.append(prompt);
    const std::optional<QString> answer = Answer ? Answer(prompt) : std::nullopt;
    if (!answer)
      return false;
    // The answer goes into the buffer before Ok, so that it is accepted instead of the prefilled
    // text.
    query->SetValue(*answer);
    helper->Ok();
    return true;
  }
};

// Gives tests the installed editor, to set Answer and read Prompts. The downcast holds only while
// the environment's TAnsweringEditor is the editor class; const can be cast away because the
// object itself was created non-const.
TAnsweringEditor& Editor() {
  return const_cast<TAnsweringEditor&>(static_cast<const TAnsweringEditor&>(*TObjectEditor::EditorClass()));
}

// ---- Settings, engine, trace ----------------------------------------------------------------------

} // namespace

// The settings every editor test reads through the registry (EditorTestSettings.h).
TQuenlorBaseSettings* GEditorTestSettings = nullptr;

namespace {


// Offers the running test's settings under all the listed interfaces. The pointer is read when the
// service is created, so a fixture must set GEditorTestSettings before it makes anything that asks
// for settings.
class TTestSettingsFactory
    : public TServiceFactoryOf<TQuenlorBaseSettings, IQuenlorBaseSettings, IKeyValueSettings, IPersistedProperties> {
public:
  std::shared_ptr<TQuenlorBaseSettings> CreateService() const override { return Singleton(GEditorTestSettings); }
};

// Counts the runs of the statements on a connection whose text ends with Tail, as the engine reports
// them (a run is reported at its first step). The result query runs its SELECT rewritten (with the
// row id its edits need), so a result is known by how its text ends.
class TRunCounter {
public:
  // Registers this object's address as the trace context, so the counter must stay where it was
  // built. SQLite keeps one trace callback per connection: a second counter on the same database
  // would replace this one.
  TRunCounter(TDLSQLiteDatabase* Database, const QString& Tail) : FDatabase(Database), FTail(Tail.toUtf8()) {
    Set(&TRunCounter::Callback, this);
  }
  // The engine would otherwise keep calling back into a destroyed counter. If the connection went
  // first, the QPointer is null and there is nothing to unregister.
  ~TRunCounter() {
    if (FDatabase)
      Set(nullptr, nullptr);
  }
  int Runs() const { return FRuns; }

private:
  using TTraceV2 = int (*)(sqlite3*, unsigned, int (*)(unsigned, void*, void*, void*), void*);
  void Set(int (*callback)(unsigned, void*, void*, void*), void* context) {
    // The function is looked up in the library the driver loaded, so the call reaches the same
    // engine that owns the connection handle.
    auto trace = reinterpret_cast<TTraceV2>(dlsym(FDatabase->GetSQLite3Driver()->Handle(), "sqlite3_trace_v2"));
    ASSERT_NE(trace, nullptr);
    // A null callback with an empty mask switches tracing off, which is how the destructor uses
    // this.
    trace(FDatabase->Handle(), callback ? SQLITE_TRACE_STMT : 0, callback, context);
  }
  static int Callback(unsigned, void* context, void*, void* text) {
    auto* self = static_cast<TRunCounter*>(context);
    // Only the traced text is trimmed, not the tail. With the tail " from t", the text "select *
    // from t" counts, while "select * from t;" does not.
    if (QByteArray(static_cast<const char*>(text)).trimmed().endsWith(self->FTail))
      ++self->FRuns;
    return 0;
  }

  // Becomes null when the connection is destroyed before the counter.
  QPointer<TDLSQLiteDatabase> FDatabase;
  QByteArray FTail;
  int FRuns = 0;
};

// Lets the event loop run for a while (queued calls, the periodic check).
void Pump(int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  // Waits for no condition, unlike WaitFor, so it suits checks that something does not happen. It
  // always takes the full time; the short sleep keeps the loop from spinning.
  while (timer.elapsed() < milliseconds) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
}

// The modules the SQL tab needs, started once for the program and stopped before it ends (the
// scheduler's threads must not outlive what they call).
class TEditorEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    TaskPoolModuleStart();
    AsyncModuleStart();
    DataFieldsModuleStart();
    UxGuideModuleStart();
    SQLiteMetadataModuleStart();
    MetadataListModuleStart();
    ActionBindingModuleStart();
    SQLViewModelModuleStart();
    ObjectEditorModulesStart();
    DialogsModuleStart();
    // Installed once for the whole program, so its prompts and answer would carry over from test
    // to test; the fixture's SetUp clears both.
    TObjectEditor::SetEditorClass(std::make_unique<TAnsweringEditor>());
    RegisterServiceFactory<TTestSettingsFactory>();
  }
  void TearDown() override {
    // The test's editor is withdrawn while the object editor modules still run. The modules
    // stopped here go in the reverse of their starting order, with the task pool last.
    TObjectEditor::SetEditorClass(nullptr);
    DialogsModuleStop();
    ObjectEditorModulesStop();
    ActionBindingModuleStop();
    UxGuideModuleStop();
    AsyncModuleStop();
    TaskPoolModuleStop();
  }
};

// Namespace scope registers the environment before the tests run. googletest owns and deletes it,
// so the pointer is kept for nothing but the initializer.
[[maybe_unused]] const auto* const GEnvironment = ::testing::AddGlobalTestEnvironment(new TEditorEnvironment);

class SQLViewModelTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    ProcessEngine();
    // Set before the list and the model are made, because the settings factory hands out whatever
    // this pointer holds at that time.
    GEditorTestSettings = &Settings;
    Settings.SetDefaults();
    // Follows SetDefaults so that the defaults cannot override it; the auto refresh tests need it
    // on.
    Settings.SetAutoRefreshData(true);
    Editor().Prompts.clear();
    Editor().Answer = nullptr;
    {
      // The maker lives only in this block, so its connection is gone before the list opens the
      // file.
      TDLSQLiteDatabase maker;
      maker.SetSQLite3Driver(ProcessEngine());
      maker.SetFileName(File());
      maker.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
      // Each test starts with the single row (1, 'one'); many expected counts below include it.
      maker.Execute(QStringLiteral("create table t(id integer primary key, v); insert into t values(1, 'one');"));
    }
    List = std::make_unique<TMetadataList>();
    List->OpenDatabase(File(), QStringLiteral("test"), false, QByteArray());
    Model = std::make_unique<TQuenlorSQLViewModel>();
    Model->SetMetadata(List->CurrentMetadata());
    Model->SetSelected(true);
    // A scheduled refresh is dropped while the main form is inactive, so the model starts out as
    // the active window's selected tab.
    Model->SetMainFormActive(true);
    QObject::connect(Model.get(), &TQuenlorSQLViewModel::OnQueryStarted, [this] { Events.append("started"); });
    QObject::connect(Model.get(), &TQuenlorSQLViewModel::OnQueryStopped, [this] { Events.append("stopped"); });
    // Hooked up after the table was made, so Executed holds only what runs on the model's own
    // connection from here on.
    Database()->AfterExecute().Add(Heard.Event());
  }

  void TearDown() override {
    // The model goes first because it works on the metadata owned by the list. The settings
    // pointer is cleared last, while Settings itself is still alive.
    Model.reset();
    Other.reset();
    List.reset();
    GEditorTestSettings = nullptr;
  }

  QString File() const { return FDir.filePath(QStringLiteral("tab.db")); }
  TDLSQLiteDatabase* Database() const { return List->CurrentMetadata()->Database(); }
  TDLQuery* Result() const { return Model->DataSet(); }

  // A second connection to the same file: another program's writes.
  TDLSQLiteDatabase& OtherConnection() {
    // Opened on first use and then kept, since a lock taken by one call has to last until a later
    // call commits.
    if (!Other) {
      Other = std::make_unique<TDLSQLiteDatabase>();
      Other->SetSQLite3Driver(ProcessEngine());
      Other->SetFileName(File());
      Other->SetConnected(true);
    }
    return *Other;
  }

  // The result's value of the current row's column, by the storage class it was read with.
  QVariant Value(int column = 0) const { return Result()->GetActualValue(Result()->Fields(column)); }

  // Reads through the model's own connection and returns texts, so tests compare numbers as
  // strings such as "10".
  QStringList Column(const QString& sql) {
    QStringList values;
    Database()->GetValues(sql, values);
    return values;
  }

  // Returns a marker text when nothing was raised, so a comparison with the expected message fails
  // readably. Only Exception is caught; other types go on to the test framework.
  template <class F> static QString RaisedMessage(F&& call) {
    try {
      call();
    } catch (const Exception& e) {
      return e.Message();
    }
    return QStringLiteral("(nothing raised)");
  }

  QTemporaryDir FDir;
  TQuenlorBaseSettings Settings;
  std::unique_ptr<TMetadataList> List;
  std::unique_ptr<TQuenlorSQLViewModel> Model;
  std::unique_ptr<TDLSQLiteDatabase> Other;
  QStringList Events;
  QStringList Executed;
  // The texts are trimmed, so tests compare them without the line breaks that separate statements.
  THandler<QObject*, const QString&> Heard{[this](QObject*, const QString& sql) { Executed.append(sql.trimmed()); }};
};

// ---- Cutting scripts --------------------------------------------------------------------------------

TEST(SQLScriptTest, DotCommandsStandOnlyWhereAStatementMayStart) {
  // Pieces come back without surrounding blanks but keep their semicolon. A comment after a closed
  // statement is dropped, while one in front of a statement stays with it.
  struct TCase {
    const char* Script;
    QStringList Pieces;
  };
  const TCase cases[] = {
      {"select 1;\n.set param :a = 5\nselect :a", {"select 1;", ".set param :a = 5", "select :a"}},
      {"  .reset params;\r\nselect 2;", {".reset params;", "select 2;"}},
      {"select 1; -- done\n.reset params", {"select 1;", ".reset params"}},
      // Inside a literal, a block comment or an unfinished statement the line is SQL.
      {"insert into t values('a\n.x');\n.reset params", {"insert into t values('a\n.x');", ".reset params"}},
      {"/* a\n.x */ select 1;", {"/* a\n.x */ select 1;"}},
      {"select 1\n.reset params", {"select 1\n.reset params"}},
      {"select [a\n.b] from t;", {"select [a\n.b] from t;"}},
      {"create trigger g after insert on t begin\n insert into u values(1);\n.x\nend;\n.reset params",
       {"create trigger g after insert on t begin\n insert into u values(1);\n.x\nend;", ".reset params"}},
      // After an open statement's line, a later line may still be a command once it is closed.
      {"select 'a\n.b\n.c';\n.d\nselect 2;", {"select 'a\n.b\n.c';", ".d", "select 2;"}},
      {".a\n.b\n", {".a", ".b"}},
  };
  for (const TCase& c : cases) {
    QStringList pieces;
    SplitScript(QString::fromUtf8(c.Script), pieces);
    EXPECT_EQ(pieces, c.Pieces) << c.Script;
  }
}

// Blanks and opening parentheses are passed over before the character is judged: "(.x" is turned
// down for its dot. A piece that is only a comment counts as a statement, even with a dot inside
// the comment.
TEST(SQLScriptTest, PiecesAreTestedForStatementsByTheirFirstSignificantCharacter) {
  EXPECT_TRUE(IsSQLStatementText(u"select 1"));
  EXPECT_TRUE(IsSQLStatementText(u"-- .x"));
  EXPECT_TRUE(IsSQLStatementText(u"  (select 1)"));
  EXPECT_TRUE(IsSQLStatementText(u"123;"));
  EXPECT_FALSE(IsSQLStatementText(u"  .reset params"));
  EXPECT_FALSE(IsSQLStatementText(u"(.x"));
  // Both kinds of comment are skipped, and the word keeps the case it was written in.
  EXPECT_EQ(LeadingWord(u"/* c */ -- d\n  Insert into t"), u"Insert");
  EXPECT_TRUE(HasReturningWord(u"delete from t returning *"));
  // The word counts only as a bare token, not inside a literal, a comment or a quoted name.
  EXPECT_FALSE(HasReturningWord(u"insert into t values('returning') -- returning"));
  EXPECT_FALSE(HasReturningWord(u"insert into t(\"returning\") values(1)"));
}

// ---- Dot-commands and parameters ------------------------------------------------------------------

TEST_F(SQLViewModelTest, SetParamBindsTheValueOfLaterStatements) {
  Model->RunScript(QStringLiteral("select 1;\n.set param :a = 5\nselect :a"));
  // Statements before the result go through the connection's Execute and are heard there; the last
  // SELECT goes to the result query instead.
  EXPECT_TRUE(Executed.contains(QStringLiteral("select 1;")));
  EXPECT_EQ(Result()->SQL(), QStringLiteral("select :a"));
  ASSERT_TRUE(Result()->Active());
  EXPECT_EQ(Value().typeId(), QMetaType::LongLong);
  EXPECT_EQ(Value().toLongLong(), 5);
  EXPECT_TRUE(Editor().Prompts.isEmpty());

  struct TCase {
    const char* Value;
    QVariant Expected;
  };
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so a detour through floating point
  // would show as ...992. The doubled quote in 'it''s' must come back as a single one.
  const TCase cases[] = {{"9007199254740993", QVariant(Q_INT64_C(9007199254740993))},
                         {"1.5", QVariant(1.5)},
                         {"'it''s'", QVariant(QStringLiteral("it's"))},
                         {"NULL", QVariant()}};
  for (const TCase& c : cases) {
    Model->RunScript(QStringLiteral(".set param :a = %1;\nselect :a;").arg(QString::fromUtf8(c.Value)));
    EXPECT_EQ(Value(), c.Expected) << c.Value;
    // Variants of different numeric types can compare equal, so the type is checked separately.
    // NULL is expected as an invalid variant and has no type to compare.
    if (c.Expected.isValid()) {
      EXPECT_EQ(Value().typeId(), c.Expected.typeId()) << c.Value;
    }
  }
  EXPECT_TRUE(Editor().Prompts.isEmpty());
}

TEST_F(SQLViewModelTest, ResetEmptiesTheParametersAndMalformedCommandsRaise) {
  // The answer 7 differs from the 1 that was set, so reading 7 shows that the reset really removed
  // the value.
  Editor().Answer = [](const TPrompt&) { return QStringLiteral("7"); };
  for (const char* reset : {".RESET params;", ".reset PARAMS", "  .Reset Params ;"}) {
    Editor().Prompts.clear();
    Model->RunScript(QStringLiteral(".set param :a = 1\n%1\nselect :a").arg(QString::fromUtf8(reset)));
    EXPECT_EQ(Editor().Prompts.size(), 1) << reset;
    EXPECT_EQ(Value().toLongLong(), 7) << reset;
  }

  // A negative number is no number token: the command is passed over and :a stays unset.
  Editor().Prompts.clear();
  Model->RunScript(QStringLiteral(".set param :a = -5\n.set other :a = 1\nselect :a"));
  // Neither line raises and neither sets :a, so the SELECT still has to ask once.
  EXPECT_EQ(Editor().Prompts.size(), 1);

  Events.clear();
  EXPECT_EQ(RaisedMessage([&] {
              Model->RunScript(
                  QStringLiteral("insert into t values(2, 'two');\n.reset\ninsert into t values(3, 'x');"));
            }),
            QStringLiteral("Extended syntax error"));
  // Commands are judged when the run reaches them: row 2 was written before the bad .reset and
  // stays, and the insert of row 3 never ran.
  EXPECT_EQ(Column(QStringLiteral("select id from t order by id")), QStringList({"1", "2"}));
  // The stopped event comes even when the run ends in an exception.
  EXPECT_EQ(Events, QStringList({"started", "stopped"}));
  EXPECT_TRUE(Model->QueryStatus().startsWith(QStringLiteral("Query failed after ")));
  // An unknown command, a second token after the value and a lone dot are all malformed.
  for (const char* bad : {".x", ".set param :a = 1 2", "."})
    EXPECT_EQ(RaisedMessage([&] { Model->RunScript(QString::fromUtf8(bad)); }), QStringLiteral("Extended syntax error"))
        << bad;
}

TEST_F(SQLViewModelTest, AMissingParameterIsAskedOncePerStatementWithTheLastValue) {
  QStringList answers{QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5")};
  Editor().Answer = [&](const TPrompt&) { return answers.takeFirst(); };
  Model->RunScript(QStringLiteral("select :p;\nselect :p + :p, ?;"));
  // One question for the first statement and two for the second, where :p appears twice but is
  // asked once.
  ASSERT_EQ(Editor().Prompts.size(), 3);
  EXPECT_EQ(Editor().Prompts[0].Caption, QStringLiteral("Missing parameter value"));
  EXPECT_EQ(Editor().Prompts[0].Prompt, QStringLiteral("Please enter the value for :p:"));
  EXPECT_EQ(Editor().Prompts[0].Prefilled, QString());
  // The answer to the first statement is offered as the default for the second.
  EXPECT_EQ(Editor().Prompts[1].Prefilled, QStringLiteral("3"));
  // A nameless parameter is named by its position.
  EXPECT_EQ(Editor().Prompts[2].Prompt, QStringLiteral("Please enter the value for ?2:"));
  // The second statement used the answers 4 and 5: :p + :p gives 4 + 4 = 8, and the bare ? gives
  // 5.
  EXPECT_EQ(Value(0).toLongLong(), 8);
  EXPECT_EQ(Value(1).toLongLong(), 5);

  // The next run offers what was typed; an EXPLAIN runs unbound.
  Editor().Prompts.clear();
  // Accepts the offered text unchanged, so the prompt shows what the model remembered: 4, the
  // latest answer for :p.
  Editor().Answer = [](const TPrompt& prompt) { return prompt.Prefilled; };
  Model->RunScript(QStringLiteral("select :p;"));
  ASSERT_EQ(Editor().Prompts.size(), 1);
  EXPECT_EQ(Editor().Prompts[0].Prefilled, QStringLiteral("4"));
  Editor().Prompts.clear();
  Model->RunScript(QStringLiteral("explain select :p;"));
  EXPECT_TRUE(Editor().Prompts.isEmpty());
  EXPECT_TRUE(Result()->Active());
}

TEST_F(SQLViewModelTest, CancelStopsTheRunAndAnAnswerIsAlwaysBound) {
  Editor().Answer = [](const TPrompt&) { return std::nullopt; };
  Events.clear();
  Model->RunScript(QStringLiteral("insert into t values(10, 'a');\ninsert into t values(11, :p);\n"
                                  "insert into t values(12, 'c');"));
  // Cancel at the second insert keeps row 10, which was already written, and leaves out both 11
  // and 12.
  EXPECT_EQ(Column(QStringLiteral("select id from t order by id")), QStringList({"1", "10"}));
  // Cancelling a question is no error: the status is that of a completed run, and nothing is
  // raised.
  EXPECT_TRUE(Model->QueryStatus().startsWith(QStringLiteral("Query executed in ")));
  EXPECT_EQ(Events, QStringList({"started", "stopped"}));

  // Had the answer been pasted into the SQL, it would close the literal and drop the table. Bound
  // as a value, it is stored character for character.
  const QString hostile = QStringLiteral("'); DROP TABLE t; --");
  Editor().Answer = [&](const TPrompt&) { return hostile; };
  Model->RunScript(QStringLiteral("insert into t values(20, :p);"));
  EXPECT_EQ(Column(QStringLiteral("select v from t where id = 20")), QStringList({hostile}));
  // Rows 1, 10 and 20.
  EXPECT_EQ(Column(QStringLiteral("select count(*) from t")), QStringList({"3"}));
}

// ---- The run and its status -------------------------------------------------------------------------

TEST_F(SQLViewModelTest, TheLastRowReturningStatementIsTheResultAndTheRestRuns) {
  Model->RunScript(QStringLiteral("insert into t values(2, 'two');\nselect * from t;\nupdate t set v = 'x';"));
  EXPECT_EQ(Result()->SQL(), QStringLiteral("select * from t;"));
  EXPECT_TRUE(Result()->Active());
  // The result statement is opened by the result query, not by Execute, so it is not heard here.
  EXPECT_FALSE(Executed.contains(QStringLiteral("select * from t;")));
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^Query executed in \\d+ ms$")).match(Model->QueryStatus()).hasMatch())
      << qPrintable(Model->QueryStatus());
  const qint64 total = Database()->GetTotalChanges();
  // One row from the insert, then two from the update that touches both rows: 1 + 2 = 3. The total
  // is the connection's own counter.
  EXPECT_EQ(Model->RowsAffectedStatus(), QStringLiteral("3 rows affected, %1 total").arg(total));

  // A run without a result statement leaves the result as it was.
  Model->RunScript(QStringLiteral("update t set v = 'y' where id = 1"));
  EXPECT_EQ(Model->RowsAffectedStatus(), QStringLiteral("1 row affected, %1 total").arg(total + 1));
  EXPECT_EQ(Result()->SQL(), QStringLiteral("select * from t;"));

  // The result is what has result columns once prepared, whatever its kind; a literal over two lines
  // whose second begins with a dot is one value.
  Model->RunScript(QStringLiteral("pragma table_info(t);\npragma foreign_keys = on;"));
  EXPECT_EQ(Result()->SQL(), QStringLiteral("pragma table_info(t);"));
  Model->RunScript(
      QStringLiteral("create table n(a);\ninsert into n values('a\n.x');\nselect a from n;\ndrop index if exists nx;"));
  EXPECT_EQ(Result()->SQL(), QStringLiteral("select a from n;"));
  EXPECT_EQ(Value().toString(), QStringLiteral("a\n.x"));
  // The result is read against the schema as the statements before it left it, whatever the
  // connection kept of it from before the run.
  Database()->Schema().GetObjectDDL(QString(), QStringLiteral("t"));
  QString ddl;
  // Read at the moment the result opens, to catch a schema text kept from before the ALTER. The
  // callback refers to a local variable and is therefore removed right after the run.
  Result()->AfterOpen = [&](TDataSet*) { ddl = Database()->Schema().GetObjectDDL(QString(), QStringLiteral("t")); };
  Model->RunScript(QStringLiteral("alter table t add column w;\nselect * from t;"));
  Result()->AfterOpen = nullptr;
  // The table's text ended in "v)"; the added column makes it end in ", w)".
  EXPECT_TRUE(ddl.contains(QStringLiteral(", w)"))) << qPrintable(ddl);
  EXPECT_NE(Result()->FindField(QStringLiteral("w")), nullptr);
  Model->RunScript(
      QStringLiteral("create table r(a);\nwith c(x) as (select 7) insert into r select x from c returning a;"));
  EXPECT_EQ(Value().toLongLong(), 7);
  // A single row in r shows that the insert behind the result ran once, not a second time to fetch
  // its rows.
  EXPECT_EQ(Column(QStringLiteral("select a from r")), QStringList({"7"}));
  Model->RunScript(QStringLiteral("attach ':memory:' as aux;\ncreate table aux.q(a, b);\npragma aux.table_info(q);"));
  EXPECT_EQ(Result()->SQL(), QStringLiteral("pragma aux.table_info(q);"));
  // One row for each of the columns a and b.
  EXPECT_EQ(Result()->RecordCount(), 2);
}

TEST_F(SQLViewModelTest, AnEmptyRunOrNoDatabaseRaisesOnlyTheEvents) {
  Model->RunScript(QStringLiteral("update t set v = 'z'"));
  const QString status = Model->QueryStatus();
  const QString rows = Model->RowsAffectedStatus();
  Events.clear();
  Model->RunScript(QString());
  EXPECT_EQ(Model->QueryStatus(), status);
  EXPECT_EQ(Model->RowsAffectedStatus(), rows);
  Model->SetMetadata(nullptr);
  // Put back after the database was taken away, so the later check sees what the run does to the
  // status and not what SetMetadata did.
  Model->SetQueryStatus(status);
  Model->RunScript(QStringLiteral("update t set v = 'w'"));
  // Two runs, one with an empty script and one without a database, each raise the pair.
  EXPECT_EQ(Events, QStringList({"started", "stopped", "started", "stopped"}));
  EXPECT_EQ(Column(QStringLiteral("select v from t")), QStringList({"z"}));
  EXPECT_EQ(Model->QueryStatus(), status);

  Model->SetMetadata(List->CurrentMetadata());
  Model->RunScript(QStringLiteral("update t set v = 'y'"));
  // The last run's status stays while the tab loses and gets the focus (a question, another tab).
  const QString ran = Model->QueryStatus();
  const QString changed = Model->RowsAffectedStatus();
  Model->SetSelected(false);
  Model->SetSelected(true);
  EXPECT_EQ(Model->QueryStatus(), ran);
  EXPECT_EQ(Model->RowsAffectedStatus(), changed);
  // The next run tells its own count.
  Model->RunScript(QStringLiteral("select 1"));
  // The previous run changed one row; that count must not carry over to a SELECT.
  EXPECT_TRUE(Model->RowsAffectedStatus().startsWith(QStringLiteral("0 rows affected"))) << qPrintable(Model->RowsAffectedStatus());
}

// Plays the view's part. The binding finds the method by its name, so it must be invokable, and
// the .moc include at the end supplies the meta-object of a class declared in a .cpp file.
class TStatementView : public QObject {
  Q_OBJECT
public:
  Q_INVOKABLE void GetCurrentSQLStatement(QObject*, QString* SQL) { *SQL = QStringLiteral("select 42"); }
};

TEST_F(SQLViewModelTest, TheThreeCommandsRunTheirTexts) {
  // With no view bound there is nobody to ask for the statement, so the text is empty.
  EXPECT_EQ(Model->GetCurrentSQLStatement(), QString());
  TStatementView view;
  TActionBinding::Instance()->Add(Model.get(), QStringLiteral("OnGetCurrentSQLStatement"), &view,
                                  QStringLiteral("GetCurrentSQLStatement"));
  Model->ExecuteSQLCurrentStatement();
  EXPECT_EQ(Value().toLongLong(), 42);
  Model->SetCurrentSQLLine(QStringLiteral("select 43"));
  Model->ExecuteSQLCurrentLine();
  EXPECT_EQ(Value().toLongLong(), 43);
  Model->SetSQL(QStringLiteral("select 44"));
  // With nothing selected, the whole script counts as the selection, and ExecuteSQL runs it.
  EXPECT_EQ(Model->SelectedSQL(), QStringLiteral("select 44"));
  Model->ExecuteSQL();
  EXPECT_EQ(Value().toLongLong(), 44);
  // The binding registry outlives this local view, so the binding has to go first.
  TActionBinding::Instance()->RemoveBindingsForObject(&view);
}

TEST_F(SQLViewModelTest, StopEndsTheRunAsAborted) {
  // The view's Stop: it tells the model and interrupts the statement through the progress event.
  THandler<QObject*, bool&> stop([this](QObject*, bool& Continue) {
    // The model is told before the statement is interrupted, so that the error that follows is
    // reported as aborted and not as failed.
    Model->QueryAborted(nullptr);
    Continue = false;
  });
  Database()->OnProgress().Add(stop.Event());
  EXPECT_FALSE(RaisedMessage([&] {
                 // Counting to ten million keeps the engine busy long enough for the progress
                 // event to come.
                 Model->RunScript(QStringLiteral(
                     "with recursive c(x) as (select 1 union all select x + 1 from c where x < 10000000) "
                     "select count(*) from c;\ninsert into t values(2, 'two');\nselect 1;"));
               }).isEmpty());
  EXPECT_TRUE(Model->QueryStatus().startsWith(QStringLiteral("Query aborted after ")))
      << qPrintable(Model->QueryStatus());
  // Only the starting row is there: the insert after the stopped statement did not run.
  EXPECT_EQ(Column(QStringLiteral("select count(*) from t")), QStringList({"1"}));
}

TEST_F(SQLViewModelTest, FormatSQLRewritesTheScriptOrLeavesIt) {
  Model->SetSQL(QStringLiteral("select a from t where id=1"));
  Model->FormatSQL();
  EXPECT_NE(Model->SQL(), QStringLiteral("select a from t where id=1"));
  EXPECT_TRUE(Model->SQL().contains(QStringLiteral("WHERE"), Qt::CaseInsensitive));
  Model->SetSQL(QStringLiteral("select from where"));
  EXPECT_THROW(Model->FormatSQL(), Exception);
  // Text the formatter cannot parse raises and leaves the script untouched.
  EXPECT_EQ(Model->SQL(), QStringLiteral("select from where"));
  int shown = 0;
  QObject::connect(Model.get(), &TQuenlorSQLViewModel::OnShowSQLResults, [&] { ++shown; });
  Model->ShowSQLResults();
  EXPECT_EQ(shown, 1);
}

// ---- Auto refresh -----------------------------------------------------------------------------------

TEST_F(SQLViewModelTest, AnotherConnectionsRowShowsAndTheResultRunsOnce) {
  Model->RunScript(QStringLiteral("select * from t"));
  ASSERT_EQ(Result()->RecordCount(), 1);
  // Created after the first run, so only refreshes are counted. The tail matches the rewritten
  // SELECT, whose beginning differs from the script's.
  TRunCounter runs(Database(), QStringLiteral(" from t"));
  OtherConnection().Execute(QStringLiteral("insert into t values(2, 'two')"));
  EXPECT_TRUE(WaitFor([&] { return Result()->RecordCount() == 2; }));
  // The new row is already visible; the extra time lets a superfluous second refresh show up in
  // the count.
  Pump(300);
  EXPECT_EQ(runs.Runs(), 1);
  EXPECT_FALSE(Model->RefreshPending());

  // While a grid cell is being edited the change waits.
  Model->SetGridEditing(true);
  OtherConnection().Execute(QStringLiteral("insert into t values(3, 'three')"));
  Pump(300);
  // Two, not three: the pump lasted several check intervals, so the change was held back and not
  // merely late.
  EXPECT_EQ(Result()->RecordCount(), 2);
  Model->SetGridEditing(false);
  EXPECT_TRUE(WaitFor([&] { return Result()->RecordCount() == 3; }));
  EXPECT_EQ(runs.Runs(), 2);

  // New type mappings re-run it once more, changed or not.
  Model->TypeMappingsChanged(nullptr);
  EXPECT_TRUE(WaitFor([&] { return runs.Runs() == 3; }));

  // Another window active: a scheduled refresh is dropped, and a later one may come again.
  Model->SetMainFormActive(false);
  Model->ScheduleRefresh();
  Pump(150);
  EXPECT_FALSE(Model->RefreshPending());
  EXPECT_EQ(runs.Runs(), 3);
}

// The check runs every 100 ms while a result is open: it must not run statements, which the SQL log
// would list as the user's.
TEST_F(SQLViewModelTest, TheChangeCheckRunsNoStatement) {
  Model->RunScript(QStringLiteral("select * from t"));
  ASSERT_TRUE(Result()->Active());
  QStringList run;
  // Two signals are watched, so a statement that is only prepared is noticed as well as one that
  // runs.
  QObject::connect(Database(), &TDLSQLiteDatabase::OnProfile,
                   [&run](QObject*, const QString& SQL, quint64) { run.append(SQL); });
  QObject::connect(Database(), &TDLSQLiteDatabase::AfterPrepare,
                   [&run](QObject*, const QString& SQL, int) { run.append(SQL); });
  // Called directly instead of waiting for the timer, so the checks surely take place.
  for (int i = 0; i < 3; ++i)
    Model->CheckRefresh();
  EXPECT_EQ(run, QStringList());
  EXPECT_FALSE(Model->RefreshPending());
}

TEST_F(SQLViewModelTest, AChangeOfItsDatabaseRefreshesATabThatIsNotSelected) {
  Model->RunScript(QStringLiteral("select * from t"));
  // The fixture does not make this connection. It brings changes of the database to a tab that is
  // not the selected one.
  QObject::connect(List.get(), &TMetadataList::OnChange, Model.get(), &TQuenlorSQLViewModel::MetadataChange);
  Model->SetSelected(false);
  OtherConnection().Execute(QStringLiteral("insert into t values(2, 'two')"));
  EXPECT_TRUE(WaitFor([&] { return Result()->RecordCount() == 2; }));
}

TEST_F(SQLViewModelTest, AResultThatWritesIsShownAndNeverRunAgain) {
  Model->RunScript(QStringLiteral("create table log(a);\ninsert into log values(1), (2) returning a;"));
  ASSERT_TRUE(Result()->Active());
  EXPECT_EQ(Result()->RecordCount(), 2);
  OtherConnection().Execute(QStringLiteral("insert into t values(2, 'two')"));
  Pump(400);
  // An outside change and a change of a display option are both occasions to run a result again.
  // One repeat of this insert would make 4 rows of the expected 2.
  Model->SetShowRecordNumbers(true);
  EXPECT_EQ(Column(QStringLiteral("select count(*) from log")), QStringList({"2"}));

  for (const char* script : {"pragma table_info(t)", "explain select * from t"}) {
    Model->RunScript(QString::fromUtf8(script));
    ASSERT_TRUE(Result()->Active()) << script;
    // Neither statement kind reaches the engine's trace: the result's opens are counted instead.
    int opens = 0;
    Result()->AfterOpen = [&](TDataSet*) { ++opens; };
    OtherConnection().Execute(QStringLiteral("update t set v = v || '.'"));
    Pump(400);
    Model->SetShowImages(!Model->ShowImages());
    EXPECT_EQ(opens, 0) << script;
    // A control run: it shows that the counter does react to an open, so the 0 above means
    // something.
    Model->RunScript(QString::fromUtf8(script)); // what the counter counts
    EXPECT_EQ(opens, 1) << script;
    // The callback refers to the loop's local counter, so it must be gone before the next pass.
    Result()->AfterOpen = nullptr;
  }
}

// The refresh finds no table to read, and the result closes instead of going on showing rows that
// no longer exist.
TEST_F(SQLViewModelTest, ADroppedTableClosesTheResult) {
  Model->RunScript(QStringLiteral("select * from t"));
  ASSERT_TRUE(Result()->Active());
  OtherConnection().Execute(QStringLiteral("drop table t"));
  EXPECT_TRUE(WaitFor([&] { return !Result()->Active(); }));
}

TEST_F(SQLViewModelTest, UnderAnotherWritersLockTheRowsStayUntilItIsReleased) {
  Database()->Execute(QStringLiteral("insert into t values(2, 'two'), (3, 'three')"));
  Model->RunScript(QStringLiteral("select * from t order by id"));
  ASSERT_EQ(Result()->RecordCount(), 3);
  // The middle of three rows, so a jump to the first or the last row would be noticed.
  Result()->SetRecNo(2);
  // The file watch's own check waits out the busy timeout on the main thread: kept short here.
  Database()->Execute(QStringLiteral("pragma busy_timeout = 100"));
  // The transaction stays open between the calls, so the lock lasts until the commit below.
  OtherConnection().Execute(QStringLiteral("begin exclusive; insert into t values(4, 'four');"));
  Pump(300);
  EXPECT_TRUE(Result()->Active());
  EXPECT_EQ(Result()->RecordCount(), 3);

  // A refresh asked for now keeps the rows and the current row and says why.
  Model->SetShowImages(true);
  EXPECT_TRUE(Result()->Active());
  EXPECT_EQ(Result()->RecordCount(), 3);
  EXPECT_EQ(Result()->RecNo(), 2);
  EXPECT_EQ(Model->QueryStatus(), QStringLiteral("Refresh postponed: the database is locked by another connection"));

  OtherConnection().Execute(QStringLiteral("commit"));
  EXPECT_TRUE(WaitFor([&] { return Result()->RecordCount() == 4; }));
  // Ordered by id, the new row 4 comes last, so record 2 is still the same row.
  EXPECT_EQ(Result()->RecNo(), 2);
  // The postponement notice goes away once the delayed refresh has succeeded.
  EXPECT_EQ(Model->QueryStatus(), QString());
}

} // namespace

#include "SQLViewModelTest.moc"
