// The commands that change tables directly: deleting in an order the engine accepts, emptying,
// renaming, reindexing, releasing and rolling back to savepoints. Each either finishes or leaves the
// database as it was, and every name reaches the engine as exactly that name.

#include "SessionFixtures.h"
#include "DatabaseCommands.h"
#include "ObjectCommands.h"

#include "Data.QuoteTools.h"
#include "Dialogs.GenericTextInput.h"
#include "Dialogs.h"
#include "EngineStandIn.h"
#include "MetadataList.h"
#include "ObjectEditor.Base.h"
#include "SQLite3.DatabaseExt.h"
#include "SQLite3.Driver.h"
#include "SQLite3.Metadata.Items.h"
#include "SQLite3.Metadata.h"
#include "SchemaObjects.h"
#include "TabViewModels.h"
#include "UI.TreeViewAdapter.Intf.h"

#include <QAbstractButton>

namespace {

// Makes an SQL string value by doubling each single quote: it's becomes 'it''s'. It serves where a
// name or path is a value, as in attach or a comparison with sqlite_schema.name; where a name
// stands for a table, QuoteRawIdentifier is used instead.
QString Literal(const QString& Text) { return QLatin1Char('\'') + QString(Text).replace(u'\'', QStringLiteral("''")) + QLatin1Char('\''); }

// The tests work on one database, o, whose table t starts with two rows. A test prepares tables
// with Run, which also refreshes the metadata, picks items with Select or SetCurrentObject, queues
// the dialog answers and only then calls the command, because the dialogs open inside that call.
// Rows and Exists ask the database itself, so they show what was really changed even where the
// metadata is out of date. Statements gathers the SQL reported by the database's AfterExecute
// event.
class SchemaObjectCommandsTest : public SessionTest {
protected:
  void SetUp() override {
    SessionTest::SetUp();
    Settings()->SetAutoSaveFiles(false);
    Start();
    Model->DatabaseCommands()->OpenDatabase(MakeDatabase(QStringLiteral("o.db")));
    Db()->Execute(QStringLiteral("pragma foreign_keys = on"));
    // From here on the SQL of a test's own setup is heard as well, so a test that counts
    // statements clears the list just before the command.
    Db()->AfterExecute().Add(Heard.Event());
  }
  TDLSQLiteMetadata* Metadata() const { return Model->MetadataList()->FindAlias(QStringLiteral("o")); }
  TDLSQLiteDatabaseExt* Db() const { return Metadata()->Database(); }
  // Runs DDL and reads the schema again.
  void Run(const QString& SQL) {
    Db()->Execute(SQL);
    Metadata()->Refresh();
  }
  // The item of a name as SQL text ("aux.p", [a"b]).
  QObject* Item(const QString& Name) const {
    TMetadataBaseItem* item = nullptr;
    EXPECT_TRUE(Metadata()->FindObject(Name, item)) << qPrintable(Name);
    return item;
  }
  // Quoting first keeps the whole text one name: x.y is looked up as a single table, not as y in a
  // schema x.
  QObject* Raw(const QString& RawName) const { return Item(QuoteRawIdentifier(RawName)); }
  // The tree's selection, in the current database (a dropped current item leaves none current).
  void Select(const QList<QObject*>& Items) {
    Model->SetCurrentMetadata(Metadata());
    Selection.Clear();
    for (QObject* item : Items)
      Selection.Add(item);
    Model->SetSelection(&Selection);
  }
  qint64 Rows(const QString& RawName) {
    return Db()->GetStringValue(QStringLiteral("select count(*) from ") + QuoteRawIdentifier(RawName)).toLongLong();
  }
  bool Exists(const QString& Schema, const QString& RawName) {
    // The schema is an identifier and the name a value, so each is quoted in its own way. The
    // comparison is case-sensitive, unlike SQLite's own lookup of tables: Orders does not count as
    // ORDERS.
    return Db()->GetRecordCount(QStringLiteral("select * from %1.sqlite_schema where name = %2")
                                    .arg(QuoteRawIdentifier(Schema), Literal(RawName))) == 1;
  }
  void Yes() { Dialogs.Add(ChooseOption(QStringLiteral("Yes"), &Asked)); }
  // Types Text into the object editor's one-line input and presses OK.
  void Type(const QString& Text) {
    // The handler runs later, when the form is open, so it captures Text by value. A failed ASSERT
    // in it leaves only the handler, not the test.
    Dialogs.Add([=](QWidget* form) {
      auto* helper = form->findChild<TObjectEditorHelper*>();
      ASSERT_NE(helper, nullptr);
      auto* query = qobject_cast<TInputQuery*>(helper->Buffer());
      ASSERT_NE(query, nullptr);
      query->SetValue(Text);
      for (QAbstractButton* button : form->findChildren<QAbstractButton*>())
        if (button->objectName() == QLatin1String("btnOK")) {
          button->click();
          // Leaving here keeps a successful click from reaching the failure below the loop.
          return;
        }
      ADD_FAILURE() << "no OK button";
    });
  }
  // Gives the message of a thrown std::exception, or an empty string when Run finishes. Catching
  // it here lets a test go on to check the state that the failed command left behind.
  static QString Failure(const std::function<void()>& Run) {
    try {
      Run();
    } catch (const std::exception& e) {
      return QString::fromUtf8(e.what());
    }
    return QString();
  }

  TDroqSelectionList Selection;
  QStringList Asked;
  QStringList Statements;
  THandler<QObject*, const QString&> Heard{[this](QObject*, const QString& SQL) { Statements.append(SQL); }};
};

} // namespace

TEST_F(SchemaObjectCommandsTest, ChildrenDropBeforeParentsAndViewsFirstInEverySchema) {
  // The path goes in as a string value, and the new schema is called aux, so the loop can run the
  // same case in main and in an attached database.
  Db()->Execute(QStringLiteral("attach database %1 as aux").arg(Literal(MakeDatabase(QStringLiteral("aux.db")))));
  for (const QString schema : {QStringLiteral("main"), QStringLiteral("aux")}) {
    SCOPED_TRACE(qPrintable(schema));
    // g points to c and p, and c points to p, so the one order that works for the tables is g, c,
    // p. The rows matter: dropping p while c still holds a row that refers to it breaks the key.
    Run(QStringLiteral("create table %1.p(id integer primary key);"
                       "create table %1.c(id integer primary key, pid references p(id));"
                       "create table %1.g(cid references c(id), pid references p(id));"
                       "create view %1.v as select * from p join c on c.pid = p.id;"
                       "insert into %1.p values (1); insert into %1.c values (1, 1); insert into %1.g values (1, 1);")
            .arg(schema));
    // Tables of main are looked up without a schema, those of the attached database as aux.p,
    // aux.c and so on.
    const QString prefix = schema == QLatin1String("main") ? QString() : schema + QLatin1Char('.');
    // Parents first in the selection: with the keys enforced, only children first can succeed.
    Select({Item(prefix + QStringLiteral("p")), Item(prefix + QStringLiteral("c")), Item(prefix + QStringLiteral("v")),
            Item(prefix + QStringLiteral("g"))});
    Yes();
    Model->ObjectCommands()->DeleteObjects();
    EXPECT_TRUE(Asked.takeLast().contains(QLatin1String("Delete selected objects?")));
    for (const char* name : {"p", "c", "g", "v"})
      EXPECT_FALSE(Exists(schema, QLatin1String(name))) << name;
    // An unqualified t means main's table in both passes; it was not selected and must keep its
    // two rows.
    EXPECT_EQ(Rows(QStringLiteral("t")), 2);
    EXPECT_FALSE(Db()->GetInTransaction());
  }
  EXPECT_TRUE(Reports.isEmpty()) << qPrintable(Reports.join(u'\n'));
}

TEST_F(SchemaObjectCommandsTest, TablesReferencingEachOtherStopTheCommandAndNothingIsDropped) {
  // SQLite accepts a reference to a table that does not exist yet, which is how the two tables can
  // point at each other. Neither can then come before the other as the child.
  Run(QStringLiteral("create table a(x references b); create table b(y references a);"
                     "create view v as select * from a; create table solo(z);"));
  Select({Item(QStringLiteral("v")), Item(QStringLiteral("a")), Item(QStringLiteral("solo")), Item(QStringLiteral("b"))});
  Yes();
  EXPECT_EQ(Failure([this] { Model->ObjectCommands()->DeleteObjects(); }), QStringLiteral("Could not delete all the selected objects."));
  // v and solo have no part in the cycle and could have been dropped alone; they must remain as
  // well, because the command takes the whole selection or nothing.
  for (const char* name : {"a", "b", "v", "solo"})
    EXPECT_TRUE(Exists(QStringLiteral("main"), QLatin1String(name))) << name;
  EXPECT_FALSE(Db()->GetInTransaction());
}

TEST_F(SchemaObjectCommandsTest, AFailureInsideTheUsersTransactionUndoesOnlyTheCommand) {
  // c's row still needs p: dropping p fails after the view went.
  Run(QStringLiteral("create table p(id integer primary key); create table c(pid references p(id));"
                     "create view v as select * from p; insert into p values (1); insert into c values (1);"));
  // The transaction belongs to the user and already holds one change when the command starts, so
  // the command may undo its own work but must not end the transaction.
  Db()->BeginTransaction();
  Db()->Execute(QStringLiteral("insert into t values (3)"));
  Select({Item(QStringLiteral("v")), Item(QStringLiteral("p"))});
  Yes();
  EXPECT_FALSE(Failure([this] { Model->ObjectCommands()->DeleteObjects(); }).isEmpty());
  EXPECT_TRUE(Db()->GetInTransaction());
  // The transaction is still open but holds no savepoint, so nothing the command opened inside it
  // stays behind.
  EXPECT_EQ(Db()->SavepointCount(), 0);
  EXPECT_TRUE(Exists(QStringLiteral("main"), QStringLiteral("v")));
  EXPECT_TRUE(Exists(QStringLiteral("main"), QStringLiteral("p")));
  // The two original rows and the user's own make three: undoing the command did not take the
  // insert with it. The rollback below brings the count back to two, which shows that the insert
  // had not been committed either.
  EXPECT_EQ(Rows(QStringLiteral("t")), 3);
  Db()->Rollback();
  EXPECT_EQ(Rows(QStringLiteral("t")), 2);
}

TEST_F(SchemaObjectCommandsTest, DropOrderIsOnePassOverAReversedChain) {
  // The chain t0 <- t1 <- ... <- t5, selected from the last child to the first parent and the other way.
  QString script;
  // t0 has no parent; each later table refers to the one before it, so t1 refers to t0 and t5 to
  // t4.
  for (int i = 0; i < 6; ++i)
    script += i == 0 ? QStringLiteral("create table t0(id integer primary key);")
                     : QStringLiteral("create table t%1(id integer primary key, p references t%2(id));").arg(i).arg(i - 1);
  Run(script);
  for (const bool reversed : {true, false}) {
    QList<QObject*> items;
    for (int i = 0; i < 6; ++i)
      items.append(Item(QStringLiteral("t%1").arg(reversed ? 5 - i : i)));
    // The list is built from the items directly and its statements are only read, not run, so both
    // passes see the same six tables.
    TDropList list(items);
    // The comparison on the right is the expected answer: false for t5, the end of the chain that
    // nothing refers to, and true for the other five.
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(list.IsReferencedByOtherTable(i), TQualifiedName::Parse(QStringLiteral("t5")) != list.Entries()[i].Name);
    const QStringList statements = list.DropStatements();
    ASSERT_EQ(statements.size(), 6);
    // Whatever the order of selection, the first statement names t5 and the last t0, since 5 - i
    // runs from 5 down to 0.
    for (int i = 0; i < 6; ++i)
      EXPECT_TRUE(statements[i].contains(QStringLiteral("t%1").arg(5 - i))) << qPrintable(statements[i]);
  }
}

// SQLite compares table names without regard to case, so a rename from Orders to ORDERS meets the
// table itself as a name already taken. Two renames get round that, and the test reads both from
// the statements heard.
TEST_F(SchemaObjectCommandsTest, ACaseOnlyRenameGoesThroughAFreeTemporaryName) {
  Run(QStringLiteral("create table Orders(id integer primary key, what text); insert into Orders values (1, 'x');"));
  struct TCase {
    QString From, To, Temporary;
  };
  // The second time _0 names a table already: the next number.
  const TCase cases[] = {{QStringLiteral("Orders"), QStringLiteral("ORDERS"), QStringLiteral("_quenlor_temp_table_0")},
                         {QStringLiteral("ORDERS"), QStringLiteral("Orders"), QStringLiteral("_quenlor_temp_table_1")}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(qPrintable(c.To));
    Model->SetCurrentMetadata(Metadata());
    Model->SetCurrentObject(Item(c.From));
    Statements.clear();
    Type(c.To);
    Model->ObjectCommands()->RenameTable();
    // Other statements of the command may be heard too, so only those that start with alter are
    // kept for the count.
    QStringList alters;
    for (const QString& sql : std::as_const(Statements))
      if (sql.startsWith(QLatin1String("alter"), Qt::CaseInsensitive))
        alters.append(sql);
    ASSERT_EQ(alters.size(), 2) << qPrintable(Statements.join(u'\n'));
    // Renamed to the temporary name, then from it.
    const auto at = [](const QString& SQL, const QString& Word) { return SQL.indexOf(Word, 0, Qt::CaseInsensitive); };
    // In an alter statement the old name stands before the word rename and the new one after it,
    // so the position of the temporary name tells which of the two it is.
    EXPECT_GT(at(alters[0], c.Temporary), at(alters[0], QStringLiteral("rename"))) << qPrintable(alters[0]);
    EXPECT_LT(at(alters[1], c.Temporary), at(alters[1], QStringLiteral("rename"))) << qPrintable(alters[1]);
    // A missing name gives -1, which would satisfy the check above, so its presence is tested
    // separately. For the first statement, -1 already fails the greater-than check.
    EXPECT_GE(at(alters[1], c.Temporary), 0) << qPrintable(alters[1]);
    // like ignores case and finds the table in either spelling; the comparison with c.To then
    // requires the exact one.
    EXPECT_EQ(Db()->GetStringValue(QStringLiteral("select name from sqlite_schema where name like 'orders'")), c.To);
    EXPECT_EQ(Rows(c.To), 1);
    EXPECT_EQ(Model->MetadataList()->CurrentItem(), Item(c.To));
    // Takes the first temporary name before the second pass, which therefore has to move on to
    // _quenlor_temp_table_1.
    Run(QStringLiteral("create table if not exists _quenlor_temp_table_0(busy)"));
  }

  // The name unchanged (the input takes no unchanged name, so Cancel): nothing runs, the table is
  // selected again.
  Model->MetadataList()->SetCurrentItem(nullptr);
  Model->SetCurrentMetadata(Metadata());
  Model->SetCurrentObject(Item(QStringLiteral("Orders")));
  // Setting the model's current object has left the list without a current item, so the item found
  // after the command was selected by the command.
  ASSERT_EQ(Model->MetadataList()->CurrentItem(), nullptr);
  Statements.clear();
  Dialogs.Add(Cancel());
  Model->ObjectCommands()->RenameTable();
  EXPECT_TRUE(Statements.isEmpty()) << qPrintable(Statements.join(u'\n'));
  EXPECT_EQ(Model->MetadataList()->CurrentItem(), Item(QStringLiteral("Orders")));
}

namespace {

// Holds the engine's real prepare while FailingPrepare stands in for it. The replacement is a
// plain function pointer and cannot capture anything, so the pointer lives here and must be set
// before the swap.
decltype(&::sqlite3_prepare_v2) GPrepare = nullptr;

// The engine's prepare, refusing the second statement of a rename through a temporary name.
int FailingPrepare(sqlite3* Db, const char* SQL, int Bytes, sqlite3_stmt** Statement, const char** Tail) {
  const QString text = QString::fromUtf8(SQL).toLower();
  const qsizetype temporary = text.indexOf(QLatin1String("_quenlor_temp_table_"));
  // The temporary name before rename means the table is being renamed from it. So "Orders" rename
  // to "_quenlor_temp_table_0" passes, and "_quenlor_temp_table_0" rename to "ORDERS" is refused,
  // which stops the command between its two steps.
  if (text.startsWith(QLatin1String("alter")) && temporary >= 0 && temporary < text.indexOf(QLatin1String("rename"))) {
    *Statement = nullptr;
    return SQLITE_ERROR;
  }
  return GPrepare(Db, SQL, Bytes, Statement, Tail);
}

} // namespace

TEST_F(SchemaObjectCommandsTest, ARenameThatFailsHalfwayLeavesTheTableItsName) {
  Run(QStringLiteral("create table Orders(id integer primary key); insert into Orders values (1);"));
  Model->SetCurrentObject(Item(QStringLiteral("Orders")));
  TSQLite3Driver* driver = SQLite3DriverList().SQLite3Driver();
  GPrepare = driver->sqlite3_prepare_v2;
  driver->sqlite3_prepare_v2 = &FailingPrepare;
  Type(QStringLiteral("ORDERS"));
  const QString failure = Failure([this] { Model->ObjectCommands()->RenameTable(); });
  // Failure has caught the exception, so this line is reached even though the command failed. The
  // real prepare is back before the checks below run their own statements.
  driver->sqlite3_prepare_v2 = GPrepare;
  EXPECT_FALSE(failure.isEmpty());
  // The names of the whole schema are listed, so a table left under its temporary name would show
  // up here as well as a lost Orders.
  EXPECT_EQ(Db()->GetStringValue(QStringLiteral("select group_concat(name) from sqlite_schema")),
            QStringLiteral("t,Orders"));
  EXPECT_EQ(Rows(QStringLiteral("Orders")), 1);
  EXPECT_FALSE(Db()->GetInTransaction());
}

TEST_F(SchemaObjectCommandsTest, HostileNamesAreEmptiedReindexedRenamedAndDeletedExactly) {
  // Each name goes wrong in its own way if it is not quoted exactly: the first carries a statement
  // that drops b, a"b] holds the closing mark of two quoting styles, x.y looks like a schema and a
  // table, and [t] looks like the quoted form of t, which exists.
  const QStringList names = {QStringLiteral("\"x\"; drop table b; select \"y\""), QStringLiteral("a\"b]"),
                             QStringLiteral("x.y"), QStringLiteral("[t]")};
  QString script = QStringLiteral("create table b(v); insert into b values (1), (2);");
  for (const QString& name : names)
    script += QStringLiteral("create table %1(v); create index %2 on %1(v); insert into %1 values (1), (2);")
                  .arg(QuoteRawIdentifier(name), QuoteRawIdentifier(name + QStringLiteral(" index")));
  Run(script);
  // The tables not yet handled, with b and t.
  QStringList untouched = QStringList(names) << QStringLiteral("b") << QStringLiteral("t");
  const auto othersKeepTheirRows = [&](const QString& Except) {
    for (const QString& other : std::as_const(untouched))
      if (other != Except)
        EXPECT_EQ(Rows(other), 2) << qPrintable(other);
  };
  for (const QString& name : names) {
    // The table in hand leaves the list before its rows go, so later passes do not expect rows in
    // tables that have been emptied, renamed and deleted.
    untouched.removeOne(name);
    SCOPED_TRACE(qPrintable(name));
    Select({Raw(name)});
    Yes();
    Model->ObjectCommands()->EmptyTables();
    EXPECT_EQ(Rows(name), 0);
    othersKeepTheirRows(name);

    Select({Raw(name)});
    Dialogs.Add(ChooseOption(QStringLiteral("OK"), &Asked));
    Model->ObjectCommands()->ReindexTables();
    EXPECT_TRUE(Asked.takeLast().contains(QLatin1String("Reindex completed OK")));

    // The suffix keeps the awkward characters in the new name, so the rename has to quote both
    // names and the delete below meets such a name again.
    const QString renamed = name + QStringLiteral(" 2");
    Model->SetCurrentMetadata(Metadata());
    Model->SetCurrentObject(Raw(name));
    Type(renamed);
    Model->ObjectCommands()->RenameTable();
    EXPECT_FALSE(Exists(QStringLiteral("main"), name));
    EXPECT_TRUE(Exists(QStringLiteral("main"), renamed));

    Select({Raw(renamed)});
    Yes();
    Model->ObjectCommands()->DeleteObjects();
    EXPECT_FALSE(Exists(QStringLiteral("main"), renamed));
    othersKeepTheirRows(name);
  }
  EXPECT_TRUE(Exists(QStringLiteral("main"), QStringLiteral("b")));
  EXPECT_TRUE(Exists(QStringLiteral("main"), QStringLiteral("t")));
  EXPECT_TRUE(Dialogs.Done());
}

TEST_F(SchemaObjectCommandsTest, SavepointsOfAnyNameAreReleasedAndRolledBackToWithOneStatement) {
  // Queues a handler that types the name, then runs the command that opens the form. takeOffered
  // only queues its handler; the test calls the command itself.
  const auto typeSavepoint = [this](const QString& Name) {
    Dialogs.Add([=](QWidget* form) {
      auto* input = qobject_cast<TfrmGenericTextInput*>(form);
      ASSERT_NE(input, nullptr);
      input->edValue->setText(Name);
      input->btnOK->click();
    });
    Model->DatabaseCommands()->acSavepointExecute(nullptr);
  };
  // The one open savepoint is offered; OK takes it.
  const auto takeOffered = [this](const QString& Name) {
    Dialogs.Add([=](QWidget* form) {
      auto* input = qobject_cast<TfrmGenericTextInput*>(form);
      ASSERT_NE(input, nullptr);
      EXPECT_EQ(input->EnteredText(), Name);
      input->btnOK->click();
    });
  };
  // If the second name were put into the statement unquoted, its middle part would delete the rows
  // of t; the row counts below would then be 0 instead of 2.
  for (const QString name : {QStringLiteral("a\"b]"), QStringLiteral("\"x\" = 0; DELETE FROM t; --\"")}) {
    SCOPED_TRACE(qPrintable(name));
    typeSavepoint(name);
    ASSERT_EQ(Db()->SavepointCount(), 1);
    Db()->Execute(QStringLiteral("insert into t values (3)"));
    Statements.clear();
    takeOffered(name);
    Model->DatabaseCommands()->RollbackToSavepoint();
    EXPECT_EQ(Statements.size(), 1) << qPrintable(Statements.join(u'\n'));
    EXPECT_EQ(Rows(QStringLiteral("t")), 2);
    // Rolling back to a savepoint undoes what came after it but leaves the savepoint open in
    // SQLite, so the count stays at 1 and the same name can be released next.
    EXPECT_EQ(Db()->SavepointCount(), 1);

    Statements.clear();
    takeOffered(name);
    Model->DatabaseCommands()->ReleaseSavepoint();
    EXPECT_EQ(Statements.size(), 1) << qPrintable(Statements.join(u'\n'));
    // The savepoint was opened outside a transaction and so started one itself; releasing this
    // outermost savepoint commits and ends it.
    EXPECT_FALSE(Db()->GetInTransaction());
    EXPECT_EQ(Db()->SavepointCount(), 0);
    EXPECT_EQ(Rows(QStringLiteral("t")), 2);
  }
  EXPECT_TRUE(Dialogs.Done());
}

TEST_F(SchemaObjectCommandsTest, EmptyingIsAllOrNoneAndReachesVirtualTables) {
  QString script;
  for (int i = 1; i <= 4; ++i)
    script += QStringLiteral("create table e%1(v); insert into e%1 values (1), (2);").arg(i);
  // The trigger makes any delete of a row in e3 fail with the text kept. With e3 third of four,
  // tables emptied before it would have to get their rows back. f is a virtual table, emptied on
  // its own further down.
  script += QStringLiteral("create trigger keep before delete on e3 begin select raise(abort, 'kept'); end;"
                           "create virtual table f using fts5(body); insert into f values ('one'), ('two');");
  Run(script);
  Select({Item(QStringLiteral("e1")), Item(QStringLiteral("e2")), Item(QStringLiteral("e3")), Item(QStringLiteral("e4"))});
  Yes();
  EXPECT_TRUE(Failure([this] { Model->ObjectCommands()->EmptyTables(); }).contains(QLatin1String("kept")));
  // Several tables get a general question; a single one is named in it, as the check for f shows.
  EXPECT_TRUE(Asked.takeLast().contains(QLatin1String("Delete all records in selected tables?")));
  for (int i = 1; i <= 4; ++i)
    EXPECT_EQ(Rows(QStringLiteral("e%1").arg(i)), 2) << i;
  EXPECT_FALSE(Db()->GetInTransaction());

  Select({Item(QStringLiteral("f"))});
  Yes();
  Model->ObjectCommands()->EmptyTables();
  EXPECT_TRUE(Asked.takeLast().contains(QLatin1String("Delete all records in table f?")));
  EXPECT_EQ(Rows(QStringLiteral("f")), 0);
}

TEST_F(SchemaObjectCommandsTest, CancellingADesignTakesTheCurrentObjectAgain) {
  auto* design =
      qobject_cast<TQuenlorDesignViewModel*>(Model->GetViewModel(&TQuenlorDesignViewModel::staticMetaObject));
  ASSERT_NE(design, nullptr);
  // A new table is designed while t is selected: Cancel goes back to t.
  design->SetCurrentObject(Item(QStringLiteral("t")));
  Model->ObjectCommands()->acNewTableExecute(nullptr);
  // A table being designed for the first time has no source object yet, only the class of what it
  // will become. Cancel has to replace both: with t and its class here, or with nothing when no
  // object was current.
  ASSERT_EQ(design->SourceObject(), nullptr);
  ASSERT_EQ(design->SourceClass(), &TSQLiteTableInfo::staticMetaObject);
  design->CancelChanges(nullptr);
  EXPECT_EQ(design->SourceObject(), Item(QStringLiteral("t")));
  // With nothing selected, no designer stays.
  design->SetCurrentObject(nullptr);
  Model->ObjectCommands()->acNewTableExecute(nullptr);
  design->CancelChanges(nullptr);
  EXPECT_EQ(design->SourceObject(), nullptr);
  EXPECT_EQ(design->SourceClass(), nullptr);
}

// Emptied, deleted and renamed tables are saved once the savepoint is released; a failing read of
// the database after that says so instead of calling the command a failure.
TEST_F(SchemaObjectCommandsTest, ARefreshThatFailsAfterTheCommandSaysTheChangeWasSaved) {
  Run(QStringLiteral("create table a(v); insert into a values (1), (2); create table b(v);"));
  TSQLite3Driver* driver = SQLite3DriverList().SQLite3Driver();
  TStatementTexts texts(driver);
  bool released = false;
  TEngineStandIn<&TSQLite3Driver::sqlite3_step> step(driver, [&](sqlite3_stmt* S) -> std::optional<int> {
    // The check comes before the assignment, so the commit itself still reaches the engine and the
    // steps after it fail. Returning no value leaves a step to the engine.
    if (released)
      return SQLITE_IOERR;
    released = texts.StartsWith(S, "commit");
    return std::nullopt;
  });
  // The cases build on each other: a is emptied, then renamed to c, and b is deleted, so their
  // order matters and the checks after the loop see the sum of all three.
  const struct {
    const char* Command;
    std::function<void()> Run;
  } cases[] = {{"empty", [&] { Select({Item(QStringLiteral("a"))}); Yes(); Model->ObjectCommands()->EmptyTables(); }},
               {"rename", [&] { Model->SetCurrentObject(Item(QStringLiteral("a"))); Type(QStringLiteral("c")); Model->ObjectCommands()->RenameTable(); }},
               {"delete", [&] { Select({Item(QStringLiteral("b"))}); Yes(); Model->ObjectCommands()->DeleteObjects(); }}};
  for (const auto& c : cases) {
    released = false;
    const QString failure = Failure(c.Run);
    EXPECT_TRUE(released) << c.Command;
    // Ends the simulated read errors, so that the checks and the Refresh below reach the database
    // again. The next case needs that Refresh, because the command's own one failed and the
    // metadata still shows the old state.
    released = false;
    EXPECT_TRUE(failure.startsWith(QStringLiteral("Saved; the view could not be refreshed: "))) << c.Command << ": " << qPrintable(failure);
    EXPECT_FALSE(Db()->GetInTransaction()) << c.Command;
    Metadata()->Refresh();
  }
  EXPECT_EQ(Db()->GetStringValue(QStringLiteral("select group_concat(name) from sqlite_schema where name in "
                                               "('a', 'b', 'c')")),
            QStringLiteral("c"));
  EXPECT_EQ(Rows(QStringLiteral("c")), 0);
}

// The command began the transaction, and the read right after its begin fails: the command goes on
// and is committed, and no transaction is left open to gather later edits.
TEST_F(SchemaObjectCommandsTest, AReadThatFailsRightAfterTheSavepointBeganDoesNotFailTheCommand) {
  Run(QStringLiteral("create table a(v); insert into a values (1), (2); create table b(v);"));
  TSQLite3Driver* driver = SQLite3DriverList().SQLite3Driver();
  TStatementTexts texts(driver);
  bool begun = false;
  int failed = 0;
  TEngineStandIn<&TSQLite3Driver::sqlite3_step> step(driver, [&](sqlite3_stmt* S) -> std::optional<int> {
    if (texts.StartsWith(S, "begin immediate")) {
      begun = true;
      return std::nullopt;
    }
    // Lets everything through until a begin immediate has been seen, then fails exactly one step,
    // the first after it. Once failed is 1, the rest of the command runs normally.
    if (!begun || failed > 0)
      return std::nullopt;
    ++failed;
    return SQLITE_IOERR_READ;
  });
  const struct {
    const char* Command;
    std::function<void()> Run;
  } cases[] = {{"empty", [&] { Select({Item(QStringLiteral("a"))}); Yes(); Model->ObjectCommands()->EmptyTables(); }},
               {"rename", [&] { Model->SetCurrentObject(Item(QStringLiteral("a"))); Type(QStringLiteral("c")); Model->ObjectCommands()->RenameTable(); }},
               {"delete", [&] { Select({Item(QStringLiteral("b"))}); Yes(); Model->ObjectCommands()->DeleteObjects(); }}};
  for (const auto& c : cases) {
    begun = false;
    failed = 0;
    // Comparing with an empty string, instead of testing for emptiness, prints the error message
    // when a command does fail.
    EXPECT_EQ(Failure(c.Run), QString()) << c.Command;
    // Shows that a step really followed the begin and was made to fail; without this, a command
    // that never met the error would pass unnoticed.
    EXPECT_EQ(failed, 1) << c.Command;
    EXPECT_FALSE(Db()->GetInTransaction()) << c.Command;
    Metadata()->Refresh();
  }
  // The result is read by file name instead of through Db(), so it shows what was committed: a
  // became c and b is gone.
  EXPECT_EQ(FileColumn(Db()->GetFileName(), QStringLiteral("select name from sqlite_schema where name in ('a', 'b', 'c')")),
            QStringList({"c"}));
  EXPECT_EQ(FileColumn(Db()->GetFileName(), QStringLiteral("select count(*) from c")), QStringList({"0"}));
}
