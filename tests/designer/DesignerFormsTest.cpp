// The designers' forms: what the descriptors offer, the contexts' pick lists and column checks on a
// real database with an attached schema of hostile names, and the table designer's panel on the
// offscreen platform (pages, the Columns grid, the change script, the constraint-name switch, the
// stored page, the apply and cancel relays).

#include "DesignerFormsFixtures.h"

#include "Binding.Action.h"
#include "Binding.Properties.h"
#include "Button.h"
#include "DBGrid.ListGrid.h"
#include "Data.QualifiedName.h"
#include "Data.QuoteTools.h"
#include "DesignViewModel.h"
#include "Memo.h"
#include "ObjectDesignView.h"
#include "PageControl.h"
#include "SQLEditor.h"
#include "SQLite3.Database.h"
#include "SQLite3.DatabaseExt.h"
#include "SQLite3.Metadata.h"
#include "SQLite3.SQLClasses.Tools.h"
#include "SQLiteEditorContexts.h"
#include "SQLiteViewModels.h"
#include "SchemaFileFixture.h"
#include "System.Logging.h"
#include "System.Rtti.h"
#include "System.ScopeGuard.h"
#include "TestSupport.h"
#include "WidgetObjectEditor.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Holds both a double quote and a closing bracket, so neither quoting style can take it without
// care. The same text names the attached schema and a table of the main one.
const QString cHostileSchema = QStringLiteral("a\"b]");
// Starts with what looks like a finished quoted identifier and goes on as SQL, so a place that
// pastes it without quoting it as a whole changes the statement.
const QString cHostileTable = QStringLiteral("\"x\" = 0; DELETE FROM t; --\"");

QStringList Sorted(QStringList List) {
  List.sort();
  return List;
}

// ---- Descriptors ---------------------------------------------------------------------------------------

class DesignerDescriptorsTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { StartDesignerFormModules(); }
  // The switch outlives a test, so it is turned off again here for the tests that count on forms
  // without constraint names.
  void TearDown() override { SetShowConstraintNames(false); }

  // Built with a null context, so a test sees what the descriptor itself declares and nothing that
  // a database adds.
  static std::unique_ptr<TObjectViewModel> Registered(const QMetaObject* ItemClass) {
    return TObjectEditor::CreateViewModel(ItemClass, nullptr);
  }
  static const QMetaObject* const cItemClasses[12];
};

// The order matters to the test of typed text, which gathers its findings by walking this array:
// the virtual table stands before the field, so ModuleName is expected before SQLType.
const QMetaObject* const DesignerDescriptorsTest::cItemClasses[12] = {
    &TSQLiteTableInfo::staticMetaObject,
    &TSQLiteViewInfo::staticMetaObject,
    &TSQLiteVirtualTableInfo::staticMetaObject,
    &TSQLiteFieldInfo::staticMetaObject,
    &TSQLiteIndexInfo::staticMetaObject,
    &TSQLiteTriggerInfo::staticMetaObject,
    &TSQLiteIndexFieldInfo::staticMetaObject,
    &TSQLitePrimaryKeyFieldInfo::staticMetaObject,
    &TSQLiteForeignKeyInfo::staticMetaObject,
    &TSQLiteColumnForeignKeyInfo::staticMetaObject,
    &TSQLiteUniqueConstraintInfo::staticMetaObject,
    &TSQLiteCheckConstraintInfo::staticMetaObject,
};

TEST_F(DesignerDescriptorsTest, EachItemClassHasItsDescriptorWhosePropertiesExistOnTheClass) {
  for (const QMetaObject* itemClass : cItemClasses) {
    SCOPED_TRACE(itemClass->className());
    const std::unique_ptr<TObjectViewModel> vm = Registered(itemClass);
    ASSERT_NE(vm, nullptr);
    EXPECT_EQ(vm->SourceClassType(), itemClass);
    EXPECT_TRUE(vm->metaObject()->inherits(&TSQLiteViewModel::staticMetaObject));
    EXPECT_FALSE(vm->Title.isEmpty());
    for (int i = 0; i < vm->Properties()->Count(); ++i) {
      TProperty* prop = vm->Properties()->Items(i);
      // RecNo is the object editor's own column; every other name is a published property.
      if (prop->Name() != QLatin1String("RecNo")) {
        // indexOfProperty looks through inherited properties too and gives -1 for an unknown name,
        // so a misspelt or renamed property in a descriptor fails here by name.
        EXPECT_GE(itemClass->indexOfProperty(prop->Name().toLatin1().constData()), 0) << qPrintable(prop->Name());
      }
      // value(0) gives an empty string when a property has no attributes, so a missing page is
      // reported as a failed check and not as an index out of range.
      EXPECT_TRUE(prop->Attributes().value(0).startsWith(QLatin1String("Page="))) << qPrintable(prop->Name());
    }
  }
}

TEST_F(DesignerDescriptorsTest, ConstraintNamesAppearOnlyInFormsBuiltWhileTheSwitchIsOn) {
  // Builds a new form on each call, because the switch is read when a form is built. Matching the
  // end of the name catches both the plain ConstraintName and the prefixed ones of fields and
  // tables.
  const auto constraintNames = [](const QMetaObject* ItemClass) {
    QStringList names;
    const std::unique_ptr<TObjectViewModel> vm = Registered(ItemClass);
    for (int i = 0; i < vm->Properties()->Count(); ++i)
      if (vm->Properties()->Items(i)->Name().endsWith(QLatin1String("ConstraintName")))
        names.append(vm->Properties()->Items(i)->Name());
    return names;
  };
  // Built while the switch is off and kept until the end, where it is asked again after the switch
  // has been turned on.
  const std::unique_ptr<TObjectViewModel> before = Registered(&TSQLiteFieldInfo::staticMetaObject);
  for (const QMetaObject* itemClass : cItemClasses)
    EXPECT_TRUE(constraintNames(itemClass).isEmpty()) << itemClass->className();
  SetShowConstraintNames(true);
  EXPECT_EQ(constraintNames(&TSQLiteFieldInfo::staticMetaObject),
            QStringList({"DefaultConstraintName", "NotNullConstraintName", "UniqueConstraintName",
                         "CollateConstraintName", "GeneratedConstraintName"}));
  EXPECT_EQ(constraintNames(&TSQLiteTableInfo::staticMetaObject), QStringList({"PrimaryKeyConstraintName"}));
  for (const QMetaObject* itemClass :
       {&TSQLiteForeignKeyInfo::staticMetaObject, &TSQLiteColumnForeignKeyInfo::staticMetaObject,
        &TSQLiteUniqueConstraintInfo::staticMetaObject, &TSQLiteCheckConstraintInfo::staticMetaObject})
    EXPECT_EQ(constraintNames(itemClass), QStringList({"ConstraintName"})) << itemClass->className();
  // A form built before keeps what it had.
  EXPECT_EQ(before->GetPropertyByName(QStringLiteral("DefaultConstraintName")), nullptr);
}

TEST_F(DesignerDescriptorsTest, OnlyModuleNamesAndDeclaredTypesTakeTypedText) {
  // Gathers class and property of each pick list in the drop-down style, the one that takes typed
  // text. Comparing the whole list at the end means that a further editable list fails the test
  // just as a lost one does.
  QStringList editable;
  for (const QMetaObject* itemClass : cItemClasses) {
    const std::unique_ptr<TObjectViewModel> vm = Registered(itemClass);
    for (int i = 0; i < vm->Properties()->Count(); ++i)
      if (auto* pick = qobject_cast<TPickListProperty*>(vm->Properties()->Items(i))) {
        EXPECT_NE(pick->EditorType(), TPickListProperty::plRadioGroup);
        if (pick->EditorType() == TPickListProperty::plDropDown)
          editable.append(QString::fromLatin1(itemClass->className()) + u'.' + pick->Name());
      }
  }
  EXPECT_EQ(editable, QStringList({"TSQLiteVirtualTableInfo.ModuleName", "TSQLiteFieldInfo.SQLType"}));

  const std::unique_ptr<TObjectViewModel> trigger = Registered(&TSQLiteTriggerInfo::staticMetaObject);
  auto* event = qobject_cast<TPickListProperty*>(trigger->GetPropertyByName(QStringLiteral("DatabaseEvent")));
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->Items(), QStringList({"DELETE", "INSERT", "UPDATE", "UPDATE OF"}));

  // The key column editor: the index column's properties and Autoincrement, each once.
  const std::unique_ptr<TObjectViewModel> key = Registered(&TSQLitePrimaryKeyFieldInfo::staticMetaObject);
  QStringList names;
  // The names are gathered in order with repeats kept, so an inherited property that the key
  // column's descriptor adds a second time shows up as a difference.
  for (int i = 0; i < key->Properties()->Count(); ++i)
    names.append(key->Properties()->Items(i)->Name());
  EXPECT_EQ(names, QStringList({"RecNo", "FieldName", "Expression", "Collate", "SortOrder", "Autoincrement"}));
  EXPECT_EQ(key->Title, QStringLiteral("Primary Key Column Editor"));
}

// ---- Contexts ------------------------------------------------------------------------------------------

class DesignerContextsTest : public SchemaFileTest {
protected:
  static void SetUpTestSuite() { StartDesignerFormModules(); }

  // Builds a main schema and an attached one whose tables refer only to tables of their own
  // schema. A pick list that mixes the two, or that keeps the schema in the name, then gives a
  // different list.
  void SetUp() override {
    Other = std::make_unique<TTempDatabase>(QStringLiteral("other.db"));
    // A doubled quote inside a quoted identifier stands for one quote, so the second table is
    // named exactly like cHostileSchema. The two triggers are both plain UPDATE triggers, one on a
    // table and one on a view, for the cases that compare the two designers.
    Open(QStringLiteral("create table p(id integer primary key, name text);"
                        "create table \"a\"\"b]\"(k);"
                        "create table c0(id, pid, foreign key(pid) references p(id));"
                        "create table c1(id, pid, foreign key(pid) references p(id));"
                        "create view v as select id, name from p;"
                        "create trigger tv instead of update on v begin select 1; end;"
                        "create trigger tc after update on c0 begin select 1; end;"));
    const QString schema = QuoteRawIdentifier(cHostileSchema);
    // The file name goes in as a string literal and the schema as an identifier; each has its own
    // quoting rule, and the schema's quote has to be doubled.
    Db->Execute(QStringLiteral("attach database %1 as %2").arg(sqlwriting::StringLiteral(Other->FileName()), schema));
    // Both names are passed in one arg call, which fills the places in a single pass, so a percent
    // sign inside a name could not be taken for another place.
    Db->Execute(QStringLiteral("create table %1.q(x primary key); create table %1.%2(y);"
                               "create table %1.c(id, qid references q(x));")
                    .arg(schema, QuoteRawIdentifier(cHostileTable)));
    // The attached tables were created after Open, so the model is refreshed before a context
    // reads from it.
    Model->Refresh();
    Table = std::make_shared<TSQLiteTableEditorContext>();
    Table->SetCurrentMetadata(Model.get());
  }

  // Finds a table by its parsed name, so quoting in the stored name does not matter. Without a
  // schema only unqualified names match: asking for c alone does not give the c of the attached
  // schema. When nothing matches, the test is marked as failed but goes on with null, so a caller
  // that uses the result must check it.
  TSQLiteTableInfo* StoredTable(const QString& Name, const QString& Schema = QString()) {
    const TQualifiedName wanted(Schema, Name);
    for (int i = 0; i < Model->Tables()->Count(); ++i) {
      TBaseTableInfo* table = Model->Tables()->Items(i);
      const TQualifiedName name = TQualifiedName::Parse(table->TableName());
      if (name == wanted || (Schema.isEmpty() && name.Schema.isEmpty() && name.Name == Name))
        return qobject_cast<TSQLiteTableInfo*>(table);
    }
    ADD_FAILURE() << "no table " << qPrintable(Name);
    return nullptr;
  }

  // The items a form's pick list shows for Source, asked the way the editors ask.
  static QStringList Items(IObjectEditorContext& Context, QObject* Source, const char* Property) {
    const std::unique_ptr<TObjectViewModel> vm = TObjectEditor::CreateViewModel(Source->metaObject(), &Context);
    TProperty* prop = vm->GetPropertyByName(QLatin1String(Property));
    EXPECT_NE(prop, nullptr) << Property;
    // A seed that the handler has to remove. It stays in the result when the property is missing,
    // has no handler or only appends, so even a case that expects an empty list proves that the
    // handler ran and replaced the contents.
    QStringList items{QStringLiteral("stale")};
    if (prop && prop->OnGetItems)
      prop->OnGetItems(nullptr, Source, items);
    return items;
  }

  std::unique_ptr<TTempDatabase> Other;
  std::shared_ptr<TSQLiteTableEditorContext> Table;
};

TEST_F(DesignerContextsTest, PickListsFollowTheOpenDatabase) {
  TSQLiteTableInfo* c0 = StoredTable(QStringLiteral("c0"));
  TSQLiteTableInfo* c = StoredTable(QStringLiteral("c"), cHostileSchema);
  // The cases below take item 0 of these lists while the array is being built, so the counts are
  // checked first and the test stops here if one is wrong.
  ASSERT_TRUE(c0 && c && c0->ForeignKeys()->Count() == 1 && c->ForeignKeys()->Count() == 1);
  TSQLiteTriggerInfo* updateTrigger = qobject_cast<TSQLiteTriggerInfo*>(c0->Triggers()->Items(0));
  TSQLiteViewInfo* v = nullptr;
  {
    TMetadataBaseItem* item = nullptr;
    ASSERT_TRUE(Model->FindObject(QStringLiteral("v"), item));
    v = qobject_cast<TSQLiteViewInfo*>(item);
  }
  ASSERT_TRUE(updateTrigger && v && v->Triggers()->Count() == 1);
  // The two loose column keys set owner and parent name in opposite orders, so the lookups are
  // tried both ways. They are held here and not added to their table, which leaves the stored
  // tables as they were read.
  auto missingParent = std::make_unique<TSQLiteColumnForeignKeyInfo>();
  missingParent->SetOwner(c0);
  missingParent->SetParentTableName(QStringLiteral("nothere"));
  auto knownParent = std::make_unique<TSQLiteColumnForeignKeyInfo>();
  knownParent->SetParentTableName(cHostileTable);
  knownParent->SetOwner(c);
  TSQLiteViewEditorContext viewContext;

  struct TCase {
    const char* Name;
    IObjectEditorContext* Context;
    QObject* Source;
    const char* Property;
    QStringList Expected;
  };
  const TCase cases[] = {
      // Tables of the key's own schema, without the schema, the table itself among them.
      {"main key", Table.get(), c0->ForeignKeys()->Items(0), "ParentTableName",
       Sorted({cHostileSchema, QStringLiteral("c0"), QStringLiteral("c1"), QStringLiteral("p")})},
      {"attached key", Table.get(), c->ForeignKeys()->Items(0), "ParentTableName",
       Sorted({cHostileTable, QStringLiteral("c"), QStringLiteral("q")})},
      {"parent key", Table.get(), c->ForeignKeys()->Items(0), "ParentKey", {QStringLiteral("x")}},
      {"child key",
       Table.get(),
       c0->ForeignKeys()->Items(0),
       "ChildKey",
       {QStringLiteral("id"), QStringLiteral("pid")}},
      {"missing parent", Table.get(), missingParent.get(), "ParentColumn", {QString()}},
      {"hostile parent", Table.get(), knownParent.get(), "ParentColumn", {QStringLiteral("y")}},
      // UPDATE lists no columns in the table designer; the view designer lists the view's anyway.
      {"update trigger of a table", Table.get(), updateTrigger, "Columns", {}},
      {"update trigger of a view",
       &viewContext,
       v->Triggers()->Items(0),
       "Columns",
       {QStringLiteral("id"), QStringLiteral("name")}},
  };
  // Each case goes through the form's own handler. For the parent key of c the path is the key,
  // its parent q in the same schema, and then the columns of q, which gives x.
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    QStringList items = Items(*test.Context, test.Source, test.Property);
    // The order of the parent tables is not part of the check, so both sides are sorted. Column
    // lists are compared as they come, in the order of declaration.
    if (QLatin1String(test.Property) == QLatin1String("ParentTableName"))
      items.sort();
    EXPECT_EQ(items, test.Expected);
  }
  // The same trigger object gave no columns as a plain UPDATE trigger. After the change to UPDATE
  // OF it lists those of c0, and the lower-case spelling shows that the event is compared without
  // regard to case.
  updateTrigger->SetDatabaseEvent(QStringLiteral("update of"));
  EXPECT_EQ(Items(*Table, updateTrigger, "Columns"), QStringList({"id", "pid"}));

  // With the open database: its collations after the empty choice.
  const QStringList collations = Items(*Table, c0->Fields()->Items(0), "CollateValue");
  EXPECT_EQ(collations.value(0), QString());
  EXPECT_TRUE(collations.contains(QStringLiteral("RTRIM")));
}

TEST_F(DesignerContextsTest, WithoutASchemaModelCollationsAreTheBuiltInOnesAndTypesComeFromTheSettings) {
  // Must be in place before the types are asked for, since the type list is read through the
  // settings services that this object registers.
  TDesignerTestSettings settings;
  settings.Settings.TypeMappings()->AddTypeMapping(QStringLiteral("zzmine"), ftString);
  Table->SetCurrentMetadata(nullptr);
  TSQLiteTableInfo table; // a new table: no owner, and no current database
  auto* field = new TSQLiteFieldInfo();
  field->SetFieldName(QStringLiteral("a"));
  table.Fields()->Add(field);
  // Compared as a whole, so the empty choice has to come first and nothing from the database
  // opened in SetUp may appear, although that database is still open.
  EXPECT_EQ(Items(*Table, field, "CollateValue"), QStringList({"", "BINARY", "NOCASE"}));
  const QStringList types = Items(*Table, field, "SQLType");
  // The mapping was added in lower case and is expected in upper case, so the list shows type
  // names in one spelling.
  EXPECT_TRUE(types.contains(QStringLiteral("ZZMINE"))) << qPrintable(types.join(u','));
  EXPECT_EQ(types, Sorted(types));
}

// Names are compared without case and without their quoting, and each clash is reported once in
// the spelling that came first. For a, b, B, A, c the repeat of b is met before that of a, yet a
// is reported first: the messages follow the first appearance of a name.
TEST_F(DesignerContextsTest, ColumnChecks) {
  struct TCase {
    QStringList Columns;
    QStringList Errors;
  };
  const TCase cases[] = {
      {{}, {"No declared columns."}},
      {{"Id", "id", "ID"}, {"Duplicate column names: Id"}},
      {{"a", "b", "B", "A", "c"}, {"Duplicate column names: a", "Duplicate column names: b"}},
      {{"a", "[A]"}, {"Duplicate column names: a"}},
      {{"a", "b"}, {}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(qPrintable(test.Columns.join(u',')));
    TSQLiteTableInfo table;
    for (const QString& name : test.Columns) {
      auto* field = new TSQLiteFieldInfo();
      field->SetFieldName(name);
      table.Fields()->Add(field);
    }
    // Filled beforehand because Validate has to replace the list, not add to it; the case a, b
    // expects it to come back empty.
    QStringList errors{QStringLiteral("stale")};
    Table->Validate(&table, errors);
    EXPECT_EQ(errors, test.Errors);
  }
  QStringList errors{QStringLiteral("stale")};
  // An index has no columns to check, so Validate is expected to clear the list for an object that
  // is not a table and to report nothing.
  TSQLiteIndexInfo index;
  Table->Validate(&index, errors);
  EXPECT_TRUE(errors.isEmpty());
  EXPECT_EQ(Table->GetValidatorRows(), 2);
}

TEST_F(DesignerContextsTest, AChosenHostileParentIsQuotedAsARawName) {
  // Works on a clone, so the stored c1 in the model stays as it is. The new name n lets the
  // generated statement run beside the existing tables.
  std::unique_ptr<QObject> copy = CloneObject(StoredTable(QStringLiteral("c1")));
  auto* table = qobject_cast<TSQLiteTableInfo*>(copy.get());
  table->SetTableName(QStringLiteral("n"));
  auto* key = qobject_cast<TSQLiteForeignKeyInfo*>(table->ForeignKeys()->Items(0));
  const QStringList parents = Items(*Table, key, "ParentTableName");
  // The list has to offer the name raw. If it were already quoted, the quotes would be quoted once
  // more in the statement and the key would point to a table of another name.
  ASSERT_TRUE(parents.contains(cHostileSchema));
  key->SetParentTableName(cHostileSchema);
  key->SetParentKey({QStringLiteral("k")});
  // Running the statement is the real check of the quoting: a quote left single inside the name
  // would end the identifier early and SQLite would refuse the text.
  Db->Execute(table->GeneratedSQL());
  QStringList parent;
  // Asks SQLite which parent it understood, not the model which it was given. The column is in
  // quotes because table is a keyword.
  Db->GetValues(QStringLiteral("select \"table\" from pragma_foreign_key_list('n')"), parent);
  EXPECT_EQ(parent, QStringList({cHostileSchema}));
}

// ---- The table designer's panel ------------------------------------------------------------------------

class DesignerPanelTest : public SchemaFileTest {
protected:
  static void SetUpTestSuite() { StartDesignerFormModules(); }

  void SetUp() override {
    Open(QStringLiteral("create table t(id integer primary key, name text); create index it on t(name);"));
    Design = std::make_unique<TQuenlorDesignViewModel>();
    Design->TableDesignViewModel()->SetCurrentMetadata(Model.get());
    Page = std::make_unique<QWidget>();
    Page->resize(900, 600);
  }

  // The order follows who uses whom: the panels under Page are bound to the view models, and those
  // hold the model that belongs to the open database. Closing the database first would leave both
  // with a model that is gone.
  void TearDown() override {
    Page.reset();
    Design.reset();
    Close();
    SetShowConstraintNames(false);
  }

  // The table designer's panel wired to its view model the way the Design tab wires it.
  TQuenlorObjectDesignView* MakeView(const QString& Identifier = QStringLiteral("TableDesign")) {
    auto* view = new TQuenlorObjectDesignView(Page.get());
    TQuenlorTableDesignViewModel* vm = Design->TableDesignViewModel();
    view->SetSourceClass(&TSQLiteTableInfo::staticMetaObject);
    auto context = std::make_shared<TSQLiteTableEditorContext>();
    context->SetCurrentMetadata(Model.get());
    view->SetContext(context);
    TPropertyBinding::Instance()->Add(vm, QStringLiteral("Source"), view, QStringLiteral("Source"));
    TPropertyBinding::Instance()->Add(view, QStringLiteral("Target"), vm, QStringLiteral("Target"),
                                      QStringLiteral("OnChange"));
    TActionBinding::Instance()->Add(view, QStringLiteral("OnApplyChanges"), vm, QStringLiteral("EditorApply"));
    TActionBinding::Instance()->Add(vm, QStringLiteral("OnResetTab"), view, QStringLiteral("ResetTab"));
    view->SetIdentifier(Identifier);
    view->show();
    Page->show();
    QApplication::processEvents();
    return view;
  }

  // A failed assertion leaves only this function, not the test that called it; the source then
  // stays what it was before.
  void Select(const QString& Name) {
    TMetadataBaseItem* item = nullptr;
    ASSERT_TRUE(Model->FindObject(Name, item));
    Design->SetSourceObject(item);
  }

  // The target is replaced when a source is selected or the form is rebuilt, so tests ask for it
  // anew and do not keep the pointer across such a step.
  TSQLiteTableInfo* Copy(TQuenlorObjectDesignView* View) { return qobject_cast<TSQLiteTableInfo*>(View->Target()); }

  // Reads the database itself and not the schema model, so a test sees what an apply really did
  // even before the model is refreshed.
  QStringList Tables() {
    QStringList names;
    Db->GetValues(QStringLiteral("select name from sqlite_master where type = 'table' order by 1"), names);
    return names;
  }

  std::unique_ptr<TQuenlorDesignViewModel> Design;
  std::unique_ptr<QWidget> Page;
  // Outlives the work of TearDown, so the panels that go with Page can still store their page in
  // it.
  TDesignerTestSettings Settings;
};

TEST_F(DesignerPanelTest, PagesTheColumnsGridAndTheChangeScript) {
  TQuenlorObjectDesignView* view = MakeView();
  Select(QStringLiteral("t"));
  TWidgetHelper* editor = view->Editor();
  ASSERT_NE(editor, nullptr);
  QStringList pages;
  for (const TEditorPage& page : editor->Pages())
    pages.append(page.Name);
  EXPECT_EQ(pages, QStringList({"General", "Columns", "Primary Key", "Indexes", "Triggers", "Foreign Keys",
                                "Unique Constraints", "Check Constraints", "Change Script"}));
  EXPECT_EQ(editor->PageControl->tabText(1), QStringLiteral("Columns"));
  // The designers have Apply and Cancel, no OK; no page list beside the tabs.
  EXPECT_TRUE(editor->OkButton.isNull());
  EXPECT_FALSE(editor->ApplyButton.isNull());
  EXPECT_TRUE(editor->PageList.isNull());

  // Columns: the data grid, titled by the column descriptor.
  editor->SetTabIndex(1);
  QApplication::processEvents();
  auto* grid = qobject_cast<TDroqObjectListGrid*>(
      editor->GetContainer(QStringLiteral("Columns"))->findChild<TDroqObjectListGrid*>());
  ASSERT_NE(grid, nullptr);
  QStringList titles;
  for (int i = 0; i < grid->View()->ColumnCount(); ++i)
    titles.append(grid->View()->Columns(i)->Caption());
  for (const char* title : {"Column Name", "PK", "FK", "SQL Type", "Not Null", "Collate", "Storage"})
    EXPECT_TRUE(titles.contains(QLatin1String(title))) << title << " in " << qPrintable(titles.join(u','));
  // One row for each column of t, id and name.
  EXPECT_EQ(grid->DataController()->rowCount(), 2);

  // Change Script: the read-only, highlighted SQL memo; a rename shows in it.
  auto* memo = editor->GetContainer(QStringLiteral("Change Script"))->findChild<TDroqSQLEditor*>();
  ASSERT_NE(memo, nullptr);
  EXPECT_TRUE(memo->isReadOnly());
  EXPECT_NE(memo->lexer(), nullptr);
  // Item 1 is the column name. The edit is made on the copy, not through the grid, and the script
  // follows later, so the memo is polled until the new name appears.
  Copy(view)->Fields()->Items(1)->SetFieldName(QStringLiteral("title"));
  EXPECT_TRUE(WaitFor([&] { return memo->Text().contains(QLatin1String("title")); })) << qPrintable(memo->Text());
  EXPECT_TRUE(memo->Text().contains(QLatin1String("CREATE TABLE"), Qt::CaseInsensitive));
}

TEST_F(DesignerPanelTest, SwitchingConstraintNamesRebuildsOnlyAFormWithoutPendingEdits) {
  TQuenlorObjectDesignView* view = MakeView();
  Select(QStringLiteral("t"));
  // Looks the row up on each call, since a rebuild replaces the widgets and an earlier pointer
  // would no longer be valid.
  const auto hasNameRow = [&] { return view->findChild<QWidget*>(QStringLiteral("rowPrimaryKeyConstraintName")); };
  EXPECT_EQ(hasNameRow(), nullptr);
  TSQLiteTableInfo* stored = Design->TableDesignViewModel()->Source();
  view->SetShowConstraintNames(true);
  EXPECT_NE(hasNameRow(), nullptr);
  // The rebuild keeps the source and makes a new target. The next check shows that the new target
  // has reached the view model through the binding; without that, an apply would work on the old
  // copy.
  EXPECT_EQ(view->Source(), stored);
  EXPECT_EQ(Design->TableDesignViewModel()->Target(), view->Target());

  // With an edit pending the form and the edit stay...
  Copy(view)->SetTableName(QStringLiteral("renamed"));
  // A QPointer turns null when the widget is destroyed, so the checks below can tell a kept editor
  // from a new one that happens to get the same address.
  const QPointer<TWidgetHelper> editor = view->Editor();
  view->SetShowConstraintNames(false);
  EXPECT_EQ(view->Editor(), editor);
  // The row stays although the switch is now off, because the form was not rebuilt.
  EXPECT_NE(hasNameRow(), nullptr);
  EXPECT_EQ(Copy(view)->TableName(), QStringLiteral("renamed"));
  // ...the same source again changes nothing...
  view->SetSource(stored);
  EXPECT_EQ(view->Editor(), editor);
  EXPECT_EQ(Copy(view)->TableName(), QStringLiteral("renamed"));
  // ...and the next item gets the new form.
  Design->SetSourceObject(nullptr);
  Design->SetSourceClass(&TSQLiteTableInfo::staticMetaObject);
  EXPECT_TRUE(editor.isNull());
  EXPECT_EQ(hasNameRow(), nullptr);
}

TEST_F(DesignerPanelTest, ThePageIsStoredPerDesignerAndAStoredTextThatNamesNoPageGivesTheFirst) {
  {
    TQuenlorObjectDesignView* view = MakeView();
    Select(QStringLiteral("t"));
    // The page is stored when the panel is destroyed, hence the delete before the value is read.
    view->Editor()->SetTabIndex(3);
    delete view;
  }
  EXPECT_EQ(Settings.Settings.GetValues(QStringLiteral("TableDesign_TabIndex")), QStringLiteral("3"));
  EXPECT_EQ(MakeView()->Editor()->PageControl->currentIndex(), 3);
  // Text that is not a number, an index past the nine pages (0 to 8) and a negative one all have
  // to end on page 0.
  for (const char* stored : {"abc", "99", "-1"}) {
    Settings.Settings.SetValues(QStringLiteral("TableDesign_TabIndex"), QLatin1String(stored));
    TQuenlorObjectDesignView* view = MakeView();
    EXPECT_EQ(view->Editor()->PageControl->currentIndex(), 0) << stored;
    // Moves away from page 0, so that the reset below has something to do.
    view->Editor()->SetTabIndex(2);
    // Puts the unusable text back before the reset, so the first page has to come from the reset
    // itself and not from a valid stored value.
    Settings.Settings.SetValues(QStringLiteral("TableDesign_TabIndex"), QLatin1String(stored));
    // "New Table" asks for the first page.
    Design->TableDesignViewModel()->ResetTab();
    EXPECT_EQ(view->Editor()->PageControl->currentIndex(), 0);
    // Deleting the panel stores its current page; the next round overwrites that with its own
    // text.
    delete view;
  }
  // Without an identifier nothing is read or written.
  Settings.Settings.SetValues(QStringLiteral("TableDesign_TabIndex"), QStringLiteral("2"));
  TQuenlorObjectDesignView* view = MakeView(QString());
  EXPECT_EQ(view->Editor()->PageControl->currentIndex(), 0);
  view->Editor()->SetTabIndex(4);
  delete view;
  EXPECT_EQ(Settings.Settings.GetValues(QStringLiteral("TableDesign_TabIndex")), QStringLiteral("2"));
}

// Selecting items never counts the previous copy as pending changes, not even until the next script:
// the window locks itself while the Design tab reports them.
TEST_F(DesignerPanelTest, AFreshCopyIsUnmodifiedAtOnce) {
  Db->Execute(QStringLiteral("create table t2(a, b)"));
  Model->Refresh();
  TQuenlorObjectDesignView* view = MakeView();
  struct TWatch : QObject {
    explicit TWatch(TQuenlorDesignViewModel* D) : Design(D) {}
    TQuenlorDesignViewModel* Design;
    QStringList Seen;
    void Changed(QObject*, const QString& Name) {
      // Records the value at the moment of each notice. The list is expected to stay empty, so
      // even a notice that Modified is still false counts as a failure.
      if (Name == QLatin1String("Modified"))
        Seen.append(QString::number(Design->Modified()));
    }
  } watch(Design.get());
  Design->AddObserver(TPropertyChangedEvent(&watch, &TWatch::Changed));
  // The third round returns to an item that was shown before, so an earlier copy of the same table
  // must not count as an edit either.
  for (const char* name : {"t", "t2", "t"}) {
    Select(QLatin1String(name));
    EXPECT_FALSE(Design->Modified()) << name;
  }
  EXPECT_TRUE(watch.Seen.isEmpty()) << qPrintable(watch.Seen.join(u','));
  // The watch is taken off before the rename, which is meant to raise Modified, and before the
  // local object it points to goes out of scope.
  Design->RemoveObserver(TPropertyChangedEvent(&watch, &TWatch::Changed));
  Copy(view)->SetTableName(QStringLiteral("renamed"));
  // The counterpart to the checks above: a real edit does set the flag, though it may take a
  // moment, so the test waits for it.
  EXPECT_TRUE(WaitFor([&] { return Design->Modified(); }));
}

// A page that cannot be stored when the panel goes leaves a trace in the log.
TEST_F(DesignerPanelTest, APageThatCannotBeStoredIsLogged) {
  class TCapture : public ILogger {
  public:
    void Log(const QString& Msg, const QString&) override { Lines.append(Msg); }
    void CheckStartupTime(double) override {}
    QStringList Lines;
  };
  auto capture = std::make_shared<TCapture>();
  TLogging::RegisterLogger(capture);
  // Both flags belong to the whole process. They are kept here and put back by the guard, which
  // also takes the logger out, whichever way the test ends.
  const bool requested = TLogging::LoggingRequested();
  const bool available = TLogging::LoggingAvailable();
  TLogging::SetLoggingRequested(true);
  TLogging::SetLoggingAvailable(true);
  auto restore = ScopeExit([&] {
    TLogging::SetLoggingRequested(requested);
    TLogging::SetLoggingAvailable(available);
    TLogging::UnregisterLogger(capture);
  });
  // Has to be made while the settings are still served, since the panel reads its stored page from
  // them.
  TQuenlorObjectDesignView* view = MakeView();
  { TDesignerTestSettings gone; } // afterwards no settings object serves the key-value settings
  // The settings pointer is shared by all scopes, so the end of the short-lived one has cleared it
  // for the fixture's Settings too. The panel now finds nowhere to store its page and has to log
  // that instead of throwing from its destructor.
  delete view;
  EXPECT_TRUE(capture->Lines.join(u'\n').contains(QLatin1String("TableDesign was not stored")))
      << qPrintable(capture->Lines.join(u'\n'));
}

TEST_F(DesignerPanelTest, ApplyAndCancelAreRelayedInOrder) {
  TQuenlorObjectDesignView* view = MakeView();
  Select(QStringLiteral("t"));
  QStringList events;
  bool fail = false;
  QObject::connect(view, &TQuenlorObjectDesignView::BeforeApplyChanges,
                   [&] { events.append(QStringLiteral("before")); });
  // Joins the apply step that MakeView has already bound to the view model, so the first round
  // changes the database and the second can be made to fail.
  QObject::connect(view, &TQuenlorObjectDesignView::OnApplyChanges, [&] {
    events.append(QStringLiteral("apply"));
    if (fail)
      throw EDatabaseError(QStringLiteral("refused"));
  });
  QObject::connect(view, &TQuenlorObjectDesignView::AfterApplyChanges, [&] { events.append(QStringLiteral("after")); });
  QObject::connect(view, &TQuenlorObjectDesignView::OnCancelChanges, [&] { events.append(QStringLiteral("cancel")); });

  Copy(view)->SetTableName(QStringLiteral("u"));
  view->Editor()->Apply();
  EXPECT_EQ(events, QStringList({"before", "apply", "after"}));
  // The table was renamed and not created a second time: u is there and t is gone.
  EXPECT_EQ(Tables(), QStringList({"u"}));

  events.clear();
  fail = true;
  // The model still describes the table as t, so it is refreshed before u can be selected.
  Model->Refresh();
  Select(QStringLiteral("u"));
  Copy(view)->SetTableName(QStringLiteral("w"));
  // The error has to reach the caller of Apply. The after signal is still expected in the list
  // that follows, so listeners that prepared something on before can undo it after a failure too.
  EXPECT_THROW(view->Editor()->Apply(), EDatabaseError);
  EXPECT_EQ(events, QStringList({"before", "apply", "after"}));
  // The failed apply leaves the user's edit in the copy.
  EXPECT_EQ(Copy(view)->TableName(), QStringLiteral("w"));

  events.clear();
  view->Editor()->Cancel();
  // Cancel raises its own signal alone; none of the three apply signals may come with it.
  EXPECT_EQ(events, QStringList({"cancel"}));
}

TEST_F(DesignerPanelTest, AnApplyIsRefusedWhileTheColumnsAreInvalid) {
  TQuenlorObjectDesignView* view = MakeView();
  // With a class and no stored object the designer starts on a new table without columns, which is
  // why the first message is already there before any edit.
  Design->SetSourceClass(&TSQLiteTableInfo::staticMetaObject);
  TWidgetHelper* editor = view->Editor();
  TSQLiteTableInfo* table = Copy(view);
  ASSERT_NE(table, nullptr);
  ASSERT_NE(editor->Validator, nullptr);
  TDroqMemo* messages = editor->Validator->Memo();
  table->SetTableName(QStringLiteral("fresh"));
  const QStringList before = Tables();

  EXPECT_EQ(messages->Text(), QStringLiteral("No declared columns."));
  // A table without columns is refused before anything is sent to the database.
  EXPECT_THROW(editor->Apply(), Exception);
  for (const char* name : {"Id", "id", "ID"}) {
    auto* field = new TSQLiteFieldInfo();
    field->SetFieldName(QLatin1String(name));
    table->Fields()->Add(field);
  }
  // Read at once, without running events, so the check has to follow each change of the columns
  // directly.
  EXPECT_EQ(messages->Text(), QStringLiteral("Duplicate column names: Id"));
  EXPECT_FALSE(editor->ApplyButton->isEnabled());
  // Calling Apply directly passes by the disabled button, so the refusal has to be in Apply
  // itself.
  EXPECT_THROW(editor->Apply(), Exception);
  EXPECT_EQ(Tables(), before);

  // Both renames are needed: after the first the columns are Id, b and ID, which still clash;
  // after the second they are Id, b and c.
  table->Fields()->Items(1)->SetFieldName(QStringLiteral("b"));
  table->Fields()->Items(2)->SetFieldName(QStringLiteral("c"));
  EXPECT_TRUE(messages->Text().isEmpty());
  editor->Apply();
  EXPECT_TRUE(Tables().contains(QStringLiteral("fresh")));
}

TEST_F(DesignerPanelTest, ATypedModuleNameIsKeptWhileOtherListsTakeOnlyTheirItems) {
  auto* view = new TQuenlorObjectDesignView(Page.get());
  view->SetSourceClass(&TSQLiteVirtualTableInfo::staticMetaObject);
  // The context has no schema model, so the module name cannot depend on an open database.
  view->SetContext(std::make_shared<TSQLiteVirtualTableEditorContext>());
  view->show();
  Page->show();
  auto* module = view->findChild<QComboBox*>(QStringLiteral("cmbModuleName"));
  ASSERT_NE(module, nullptr);
  ASSERT_TRUE(module->isEditable());
  // Selecting the old text lets the typed keys replace it instead of being added to it.
  module->lineEdit()->selectAll();
  QTest::keyClicks(module->lineEdit(), QStringLiteral("mymodule"));
  QApplication::processEvents();
  // The typed name is in none of the steps above but the key strokes, so finding it in the target
  // shows that free text passes from the editor to the object.
  EXPECT_EQ(qobject_cast<TSQLiteVirtualTableInfo*>(view->Target())->ModuleName(), QStringLiteral("mymodule"));

  auto* table = MakeView(QString());
  // Covers the combo boxes found on the table designer's form. The declared type is left out
  // because it takes typed text as well; the others must accept only their own items.
  for (QComboBox* combo : table->findChildren<QComboBox*>())
    if (combo->objectName() != QLatin1String("cmbSQLType")) {
      EXPECT_FALSE(combo->isEditable()) << qPrintable(combo->objectName());
    }
}

} // namespace
