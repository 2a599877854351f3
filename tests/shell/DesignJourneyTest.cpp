// Journeys through the real main window as a user makes them: a new table with keys typed into the
// Design tab and applied, a table with a view on it altered, a database closed while its table
// shows in the Data tab, a table double-clicked into the query builder. What the program wrote is
// read back through a connection of the test's own.

#include "CommandIds.h"
#include "DataView.h"
#include "DatabaseCommands.h"
#include "DesignViewModel.h"
#include "DialogAnswers.h"
#include "ErrorDialog.h"
#include "MainWindowFixtures.h"
#include "MenuActions.h"
#include "MetadataList.h"
#include "ObjectDesignView.h"
#include "QueryBuilder.h"
#include "QueryBuilderView.h"
#include "SQLite3.Database.h"
#include "SQLite3.Metadata.Items.h"
#include "SQLiteDBGrid.h"
#include "SchemaTreeView.h"
#include "System.ScopeGuard.h"
#include "System.Services.h"
#include "TestSupport.h"
#include "ViewForm.h"
#include "WidgetObjectEditor.h"

#include <QAbstractButton>
#include <QMainWindow>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

class DesignJourneyTest : public MainWindowTest {
protected:
  // A shop of two related tables with a view on the orders; the window shows it.
  QString Open() {
    const QString file = FDir.filePath(QStringLiteral("journey.db"));
    if (!QFile::exists(file)) {
      TTempDatabase maker;
      maker.Exec(QStringLiteral(
          "create table customer(id integer primary key, name text not null);"
          "insert into customer values (1, 'Ann'), (2, 'Bob'), (3, 'Cid');"
          "create table orders(id integer primary key, customer_id integer references customer(id), total real);"
          "insert into orders values (10, 1, 5.5), (11, 2, 7.25), (12, 1, 1.0);"
          "create view big_orders as select id, total from orders where total > 2;"));
      QFile::copy(maker.FileName(), file);
    }
    StartWindow({QStringLiteral("plurn"), QStringLiteral("-ns")});
    if (ViewModel)
      ViewModel->DatabaseCommands()->OpenDatabase(file);
    return file;
  }

  // The designer panel of that item class in the Design tab.
  TQuenlorObjectDesignView* Designer(const QMetaObject* Class) const {
    if (auto* container = Panel->Form()->findChild<TQuenlorDesignView*>())
      for (auto* view : container->findChildren<TQuenlorObjectDesignView*>(QString(), Qt::FindDirectChildrenOnly))
        if (view->SourceClass() == Class)
          return view;
    return nullptr;
  }

  // The table designer panel of the Design tab.
  TQuenlorObjectDesignView* TableDesigner() const { return Designer(&TSQLiteTableInfo::staticMetaObject); }

  // The stored table selected in the tree and shown in the Design tab: its designer and the edited copy.
  void DesignTable(const QString& Table, TQuenlorObjectDesignView*& Designer, TSQLiteTableInfo*& Copy) {
    ClickTreeNode(Table);
    Command(Cmd::acViewDesignTab);
    Designer = TableDesigner();
    ASSERT_NE(Designer, nullptr);
    Copy = qobject_cast<TSQLiteTableInfo*>(Designer->Target());
    ASSERT_NE(Copy, nullptr);
  }

  // New Table, its name typed and one column added, until the form can be applied: the designer and
  // its name box.
  void TypeNewTable(const QString& Table, const QString& Column, const QString& Type,
                    TQuenlorObjectDesignView*& Designer, QLineEdit*& Name) {
    Command(Cmd::acNewTable);
    Designer = TableDesigner();
    ASSERT_NE(Designer, nullptr);
    Name = Designer->findChild<QLineEdit*>(QStringLiteral("edtTableName"));
    ASSERT_NE(Name, nullptr);
    QTest::keyClicks(Name, Table);
    AddColumn(Designer, Column, Type);
    QAbstractButton* apply = ApplyButton(Designer);
    ASSERT_TRUE(WaitFor([&] { return apply->isEnabled() && ViewModel->DesignModified(); }));
  }

  // The designer panels on show.
  QList<const QMetaObject*> ShownDesigners() const {
    QList<const QMetaObject*> shown;
    if (auto* container = Panel->Form()->findChild<TQuenlorDesignView*>())
      for (auto* view : container->findChildren<TQuenlorObjectDesignView*>(QString(), Qt::FindDirectChildrenOnly))
        if (!view->isHidden())
          shown.append(view->SourceClass());
    return shown;
  }

  // Clicks the tab of that caption in the designer's pages.
  static void ShowPage(TQuenlorObjectDesignView* Designer, const QString& Caption) {
    auto* pages = Designer->findChild<QTabWidget*>(QStringLiteral("pcPages"));
    ASSERT_NE(pages, nullptr);
    QTabBar* bar = pages->tabBar();
    int tab = -1;
    for (int i = 0; i < bar->count(); ++i)
      if (bar->tabText(i).remove(u'&') == Caption)
        tab = i;
    ASSERT_GE(tab, 0) << qPrintable(Caption);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(tab).center());
    ASSERT_EQ(pages->currentIndex(), tab) << qPrintable(Caption);
  }

  // Adds a column through the Columns page's Add button and the column form that it opens.
  void AddColumn(TQuenlorObjectDesignView* Designer, const QString& Name, const QString& Type) {
    ShowPage(Designer, QStringLiteral("Columns"));
    auto* buttons = Designer->findChild<QWidget*>(QStringLiteral("pnlButtonsFields"));
    ASSERT_NE(buttons, nullptr);
    auto* add = buttons->findChild<QAbstractButton*>(QStringLiteral("btnAdd"));
    ASSERT_NE(add, nullptr);
    ASSERT_TRUE(add->isVisible());
    FDialogs.Add([Name, Type](QWidget* Form) {
      auto* name = Form->findChild<QLineEdit*>(QStringLiteral("edtFieldName"));
      auto* type = Form->findChild<QComboBox*>(QStringLiteral("cmbSQLType"));
      auto* ok = Form->findChild<QAbstractButton*>(QStringLiteral("btnOK"));
      if (!name || !type || !ok || !type->lineEdit()) {
        ADD_FAILURE() << "the column form lacks its name, type or OK";
        qobject_cast<QDialog*>(Form)->reject();
        return;
      }
      QTest::keyClicks(name, Name);
      QTest::keyClicks(type->lineEdit(), Type);
      QTest::mouseClick(ok, Qt::LeftButton);
    });
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_TRUE(WaitFor([this] { return FDialogs.Done() && !QApplication::activeModalWidget(); }));
  }

  // Applies the table designer's copy with the Apply button; the file is read back afterwards.
  static QAbstractButton* ApplyButton(TQuenlorObjectDesignView* Designer) {
    auto* apply = Designer->findChild<QAbstractButton*>(QStringLiteral("btnApply"));
    EXPECT_NE(apply, nullptr);
    return apply;
  }

  // Another database file of one table b(z), for the window to open next.
  QString OtherFile() {
    const QString file = FDir.filePath(QStringLiteral("other.db"));
    if (!QFile::exists(file)) {
      TTempDatabase maker;
      maker.Exec(QStringLiteral("create table b(z); insert into b values (1);"));
      QFile::copy(maker.FileName(), file);
    }
    return file;
  }

  TQuenlorDataView* DataView() const {
    for (TQuenlorDataView* view : Panel->Form()->findChildren<TQuenlorDataView*>())
      if (view->isVisible())
        return view;
    return nullptr;
  }

  QTemporaryDir FDir;
  TDialogAnswers FDialogs;
};

TEST_F(DesignJourneyTest, ANewTableWithKeysIsAppliedIntoTheFileAndTheTree) {
  const QString file = Open();
  Command(Cmd::acNewTable);
  TQuenlorObjectDesignView* designer = TableDesigner();
  ASSERT_NE(designer, nullptr);
  ASSERT_FALSE(designer->isHidden());
  auto* apply = designer->findChild<QAbstractButton*>(QStringLiteral("btnApply"));
  ASSERT_NE(apply, nullptr);
  EXPECT_FALSE(apply->isEnabled()); // nothing entered yet

  ShowPage(designer, QStringLiteral("General"));
  auto* name = designer->findChild<QLineEdit*>(QStringLiteral("edtTableName"));
  ASSERT_NE(name, nullptr);
  QTest::keyClicks(name, QStringLiteral("invoice"));
  AddColumn(designer, QStringLiteral("id"), QStringLiteral("INTEGER"));
  AddColumn(designer, QStringLiteral("customer_id"), QStringLiteral("INTEGER"));
  AddColumn(designer, QStringLiteral("amount"), QStringLiteral("REAL"));
  // The keys go into the edited copy as their pages' forms would put them.
  auto* copy = qobject_cast<TSQLiteTableInfo*>(designer->Target());
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->Fields()->Count(), 3);
  auto key = std::make_unique<TSQLitePrimaryKeyFieldInfo>();
  key->SetFieldName(QStringLiteral("id"));
  copy->PrimaryKeyColumns()->Add(key.release());
  auto reference = std::make_unique<TSQLiteForeignKeyInfo>();
  reference->SetParentTableName(QStringLiteral("customer"));
  reference->SetChildKey({QStringLiteral("customer_id")});
  reference->SetParentKey({QStringLiteral("id")});
  copy->ForeignKeys()->Add(reference.release());
  copy->NotifyPropertyChanged(QStringLiteral("ForeignKeys"));

  ASSERT_TRUE(WaitFor([&] { return apply->isEnabled(); })) << "a new table with a name and columns can be applied";
  QTest::mouseClick(apply, Qt::LeftButton);

  // The file holds the table with both keys; the tree and the Design tab show it.
  ASSERT_TRUE(WaitFor([&] { return TreeNode(QStringLiteral("invoice")).isValid(); }));
  EXPECT_EQ(FileColumn(file, QStringLiteral("select name from pragma_table_info('invoice') order by cid")),
            (QStringList{"id", "customer_id", "amount"}));
  EXPECT_EQ(FileColumn(file, QStringLiteral("select name from pragma_table_info('invoice') where pk = 1")),
            QStringList{QStringLiteral("id")});
  EXPECT_EQ(FileColumn(file, QStringLiteral("select \"table\" || '.' || \"to\" || ' <- ' || \"from\" "
                                            "from pragma_foreign_key_list('invoice')")),
            QStringList{QStringLiteral("customer.id <- customer_id")});
  // The neighbours are untouched.
  EXPECT_EQ(FileColumn(file, QStringLiteral("select count(*) from customer")), QStringList{QStringLiteral("3")});
  auto* shown = qobject_cast<TSQLiteTableInfo*>(ViewModel->MetadataList()->CurrentObject());
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->TableName(), QStringLiteral("invoice"));
  EXPECT_TRUE(WaitFor([&] { return !apply->isEnabled() && !ViewModel->DesignModified(); }));
  EXPECT_EQ(FDialogs.Unexpected, 0);
}

TEST_F(DesignJourneyTest, ANewTableFormAppliesOnlyToTheDatabaseItWasMadeFor) {
  const QString file = Open();
  TQuenlorObjectDesignView* designer = nullptr;
  QLineEdit* name = nullptr;
  ASSERT_NO_FATAL_FAILURE(
      TypeNewTable(QStringLiteral("stale"), QStringLiteral("x"), QStringLiteral("INTEGER"), designer, name));
  QAbstractButton* apply = ApplyButton(designer);
  // Unapplied changes keep their database open.
  TMenuAction* close = WindowAction(Cmd::acFileClose);
  ASSERT_NE(close, nullptr);
  ViewModel->EnableActions();
  EXPECT_FALSE(close->isEnabled());

  // Put aside with Cancel, the form still holds its edits; it goes with its database.
  auto* cancel = designer->findChild<QAbstractButton*>(QStringLiteral("btnCancel"));
  ASSERT_NE(cancel, nullptr);
  QTest::mouseClick(cancel, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return !ViewModel->DesignModified(); }));
  Command(Cmd::acFileClose);
  EXPECT_EQ(ViewModel->MetadataList()->Count(), 0);

  // The next database gets a form of its own, and only what was typed for it lands there.
  const QString other = OtherFile();
  ViewModel->DatabaseCommands()->OpenDatabase(other);
  ASSERT_EQ(ViewModel->MetadataList()->Count(), 1);
  Command(Cmd::acNewTable);
  ASSERT_FALSE(designer->isHidden());
  auto* copy = qobject_cast<TSQLiteTableInfo*>(designer->Target());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Fields()->Count(), 0);
  EXPECT_TRUE(copy->TableName().isEmpty()) << qPrintable(copy->TableName());
  QTest::keyClicks(name, QStringLiteral("fresh"));
  AddColumn(designer, QStringLiteral("y"), QStringLiteral("TEXT"));
  ASSERT_TRUE(WaitFor([&] { return apply->isEnabled(); }));
  QTest::mouseClick(apply, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return TreeNode(QStringLiteral("fresh")).isValid(); }));
  EXPECT_EQ(FileColumn(other, QStringLiteral("select name from sqlite_master order by name")), (QStringList{"b", "fresh"}));
  EXPECT_EQ(FileColumn(other, QStringLiteral("select name from pragma_table_info('fresh')")), QStringList{"y"});
  EXPECT_EQ(FileColumn(file, QStringLiteral("select count(*) from sqlite_master where name in ('stale', 'fresh')")),
            QStringList{QStringLiteral("0")});
  EXPECT_EQ(FDialogs.Unexpected, 0);
}

// New Table after a view was selected (while another tab showed) and then the database node: the
// table form comes, unmodified; after Cancel each table selected shows in the table form again.
TEST_F(DesignJourneyTest, NewTableAfterAViewAndTheDatabaseNodeShowsTheTableForm) {
  const QString file = Open();
  Command(Cmd::acViewDataTab);
  ClickTreeNode(QStringLiteral("big_orders"));
  ClickTreeNode(QStringLiteral("journey"));
  Command(Cmd::acNewTable);
  TQuenlorObjectDesignView* table = Designer(&TSQLiteTableInfo::staticMetaObject);
  ASSERT_NE(table, nullptr);
  ASSERT_TRUE(WaitFor([&] { return table->isVisible(); }));
  EXPECT_EQ(ShownDesigners(), QList<const QMetaObject*>{&TSQLiteTableInfo::staticMetaObject});
  EXPECT_NE(table->findChild<QLineEdit*>(QStringLiteral("edtTableName")), nullptr);
  EXPECT_NE(qobject_cast<TSQLiteTableInfo*>(table->Target()), nullptr);
  QAbstractButton* apply = ApplyButton(table);
  ASSERT_NE(apply, nullptr);
  EXPECT_FALSE(apply->isEnabled());

  auto* cancel = table->findChild<QAbstractButton*>(QStringLiteral("btnCancel"));
  ASSERT_NE(cancel, nullptr);
  QTest::mouseClick(cancel, Qt::LeftButton);
  for (const QString& name : {QStringLiteral("customer"), QStringLiteral("orders")}) {
    ClickTreeNode(name);
    ASSERT_TRUE(WaitFor([&] {
      auto* shown = qobject_cast<TSQLiteTableInfo*>(table->Source());
      return shown && shown->TableName() == name && table->isVisible();
    })) << qPrintable(name);
    EXPECT_EQ(ShownDesigners(), QList<const QMetaObject*>{&TSQLiteTableInfo::staticMetaObject}) << qPrintable(name);
    EXPECT_FALSE(ApplyButton(table)->isEnabled()) << qPrintable(name);
    EXPECT_FALSE(ViewModel->DesignModified()) << qPrintable(name);
  }
  // The view still shows in the view form.
  ClickTreeNode(QStringLiteral("big_orders"));
  EXPECT_TRUE(WaitFor([&] {
    return ShownDesigners() == QList<const QMetaObject*>{&TSQLiteViewInfo::staticMetaObject};
  }));
  EXPECT_EQ(FileColumn(file, QStringLiteral("select count(*) from sqlite_master where type = 'view'")),
            QStringList{QStringLiteral("1")});
  EXPECT_EQ(FDialogs.Unexpected, 0);
}

// A new table's form with changes holds the window to its database: no other database can become
// current (a new in-memory one neither). A database a later start hands over meanwhile takes nothing
// from the form: Apply makes the table where the form was made, and leaves the form unmodified.
TEST_F(DesignJourneyTest, AnAppliedNewTableLeavesTheFormUnmodifiedWhateverDatabaseIsCurrent) {
  const QString file = Open();
  TQuenlorObjectDesignView* designer = nullptr;
  QLineEdit* name = nullptr;
  ASSERT_NO_FATAL_FAILURE(
      TypeNewTable(QStringLiteral("invoice"), QStringLiteral("id"), QStringLiteral("INTEGER"), designer, name));
  QAbstractButton* apply = ApplyButton(designer);
  for (TCommandId command : {Cmd::acFileNew, Cmd::acFileOpen, Cmd::acFileNewMemory}) {
    ViewModel->EnableActions();
    EXPECT_FALSE(WindowAction(command)->isEnabled()) << command;
  }

  // A later start of the program hands over another file.
  const QString other = OtherFile();
  ViewModel->DatabaseCommands()->InstanceStarted(nullptr, {other});
  ASSERT_EQ(ViewModel->MetadataList()->Count(), 2);
  QTest::mouseClick(apply, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return !ViewModel->DesignModified(); })) << "the applied form stays modified";
  // The applied copy cannot be applied a second time.
  EXPECT_TRUE(designer->isHidden() || !apply->isEnabled());
  EXPECT_EQ(FileColumn(file, QStringLiteral("select name from pragma_table_info('invoice')")), QStringList{"id"});
  EXPECT_EQ(FileColumn(other, QStringLiteral("select name from sqlite_master")), QStringList{"b"});
  ViewModel->EnableActions();
  EXPECT_TRUE(WindowAction(Cmd::acFileNewMemory)->isEnabled());
  EXPECT_TRUE(Panel->TreeView()->TreeView()->isEnabled());
  EXPECT_EQ(FDialogs.Unexpected, 0);
}

TEST_F(DesignJourneyTest, ANewTableWithoutANameIsRefusedWithAMessage) {
  const QString file = Open();
  const QStringList before = FileColumn(file, QStringLiteral("select type || name || sql from sqlite_master"));
  Command(Cmd::acNewTable);
  TQuenlorObjectDesignView* designer = TableDesigner();
  ASSERT_NE(designer, nullptr);
  AddColumn(designer, QStringLiteral("y"), QStringLiteral("TEXT"));
  QAbstractButton* apply = ApplyButton(designer);
  ASSERT_TRUE(WaitFor([&] { return apply->isEnabled(); }));
  // The program's handler shows the refusal in its message dialog.
  SetExceptionHandler([](std::exception_ptr Error) { ShowErrorDialog(ExceptionMessage(Error)); });
  auto restore = ScopeExit([] { SetExceptionHandler([](std::exception_ptr) { ADD_FAILURE() << "reported"; }); });
  QString message;
  FDialogs.Add([&message](QWidget* Form) {
    QStringList texts;
    for (const QLabel* label : Form->findChildren<QLabel*>())
      if (!label->text().isEmpty())
        texts.append(label->text());
    message = texts.join(u'|');
    qobject_cast<QDialog*>(Form)->reject();
  });
  QTest::mouseClick(apply, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return FDialogs.Done() && !QApplication::activeModalWidget(); }));
  EXPECT_TRUE(message.contains(QStringLiteral("The table has no name."))) << qPrintable(message);
  EXPECT_EQ(FileColumn(file, QStringLiteral("select type || name || sql from sqlite_master")), before);
  // The form keeps what was typed, so that a name can still be given.
  auto* copy = qobject_cast<TSQLiteTableInfo*>(designer->Target());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Fields()->Count(), 1);
  EXPECT_EQ(FDialogs.Unexpected, 0);
}

TEST_F(DesignJourneyTest, ANewViewTypedIntoTheDesignTabIsApplied) {
  const QString file = Open();
  Command(Cmd::acNewView);
  TQuenlorObjectDesignView* designer = Designer(&TSQLiteViewInfo::staticMetaObject);
  ASSERT_NE(designer, nullptr);
  ASSERT_FALSE(designer->isHidden());
  auto* apply = designer->findChild<QAbstractButton*>(QStringLiteral("btnApply"));
  ASSERT_NE(apply, nullptr);
  auto* name = designer->findChild<QLineEdit*>(QStringLiteral("edtViewName"));
  auto* body = designer->findChild<QWidget*>(QStringLiteral("mmoAsClause"));
  ASSERT_NE(name, nullptr);
  ASSERT_NE(body, nullptr);
  QTest::keyClicks(name, QStringLiteral("bob_orders"));
  body->setFocus();
  QTest::keyClicks(body, QStringLiteral("select id from orders where customer_id = 2"));
  ASSERT_TRUE(WaitFor([&] { return apply->isEnabled(); }));
  QTest::mouseClick(apply, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return TreeNode(QStringLiteral("bob_orders")).isValid(); }));
  EXPECT_EQ(FileColumn(file, QStringLiteral("select id from bob_orders")), QStringList{QStringLiteral("11")});
  EXPECT_EQ(FDialogs.Unexpected, 0);
}

TEST_F(DesignJourneyTest, AlteringATableWithAViewOnItKeepsItsRowsAndTheView) {
  const QString file = Open();
  ClickTreeNode(QStringLiteral("orders"));
  Command(Cmd::acViewDesignTab);
  TQuenlorObjectDesignView* designer = TableDesigner();
  ASSERT_NE(designer, nullptr);
  ASSERT_NE(designer->Source(), nullptr);
  AddColumn(designer, QStringLiteral("note"), QStringLiteral("TEXT"));
  auto* apply = designer->findChild<QAbstractButton*>(QStringLiteral("btnApply"));
  ASSERT_NE(apply, nullptr);
  ASSERT_TRUE(WaitFor([&] { return apply->isEnabled(); }));
  QTest::mouseClick(apply, Qt::LeftButton);

  ASSERT_TRUE(WaitFor([&] {
    return FileColumn(file, QStringLiteral("select count(*) from pragma_table_info('orders') where name = 'note'")) ==
           QStringList{QStringLiteral("1")};
  }));
  EXPECT_EQ(FileColumn(file, QStringLiteral("select id || ':' || customer_id || ':' || total from orders order by id")),
            (QStringList{"10:1:5.5", "11:2:7.25", "12:1:1.0"}));
  EXPECT_EQ(FileColumn(file, QStringLiteral("select id from big_orders order by id")), (QStringList{"10", "11"}));
  EXPECT_EQ(FileColumn(file, QStringLiteral("pragma foreign_key_check")), QStringList());
  EXPECT_EQ(FileColumn(file, QStringLiteral("pragma integrity_check")), QStringList{QStringLiteral("ok")});
  EXPECT_EQ(FDialogs.Unexpected, 0);
}

TEST_F(DesignJourneyTest, ARenamedColumnFollowsIntoTheViewThatUsesIt) {
  const QString file = Open();
  TQuenlorObjectDesignView* designer = nullptr;
  TSQLiteTableInfo* copy = nullptr;
  ASSERT_NO_FATAL_FAILURE(DesignTable(QStringLiteral("orders"), designer, copy));
  // As the column form puts a new name into the copy.
  copy->FieldByName(QStringLiteral("total"))->SetFieldName(QStringLiteral("amount"));
  QAbstractButton* apply = ApplyButton(designer);
  ASSERT_TRUE(WaitFor([&] { return apply->isEnabled(); }));
  QTest::mouseClick(apply, Qt::LeftButton);

  ASSERT_TRUE(WaitFor([&] {
    return FileColumn(file, QStringLiteral("select count(*) from pragma_table_info('orders') where name = 'amount'")) ==
           QStringList{QStringLiteral("1")};
  }));
  EXPECT_EQ(FileColumn(file, QStringLiteral("select id || ':' || amount from big_orders order by id")),
            (QStringList{"10:5.5", "11:7.25"}));
  EXPECT_EQ(FileColumn(file, QStringLiteral("select count(*) from sqlite_master where sql like '%total%'")),
            QStringList{QStringLiteral("0")});
  EXPECT_EQ(FileColumn(file, QStringLiteral("pragma integrity_check")), QStringList{QStringLiteral("ok")});
  EXPECT_EQ(FDialogs.Unexpected, 0);
}

TEST_F(DesignJourneyTest, SwappingTwoColumnNamesKeepsEachColumnsValuesAndKeys) {
  const QString file = Open();
  TQuenlorObjectDesignView* designer = nullptr;
  TSQLiteTableInfo* copy = nullptr;
  ASSERT_NO_FATAL_FAILURE(DesignTable(QStringLiteral("customer"), designer, copy));
  // Typed one after the other, as a user swaps two names: for a moment both columns are "name".
  copy->Fields()->Items(0)->SetFieldName(QStringLiteral("name"));
  copy->Fields()->Items(1)->SetFieldName(QStringLiteral("id"));
  QAbstractButton* apply = ApplyButton(designer);
  ASSERT_TRUE(WaitFor([&] { return apply->isEnabled(); }));
  QTest::mouseClick(apply, Qt::LeftButton);

  ASSERT_TRUE(WaitFor([&] {
    return FileColumn(file, QStringLiteral("select name from pragma_table_info('customer') order by cid")) ==
           QStringList{"name", "id"};
  }));
  EXPECT_EQ(FileColumn(file, QStringLiteral("select name || ':' || id from customer order by name")),
            (QStringList{"1:Ann", "2:Bob", "3:Cid"}));
  EXPECT_EQ(FileColumn(file, QStringLiteral("select name from pragma_table_info('customer') where pk = 1")),
            QStringList{QStringLiteral("name")});
  // The orders' key follows its column to its new name.
  EXPECT_EQ(FileColumn(file, QStringLiteral("select \"to\" from pragma_foreign_key_list('orders')")),
            QStringList{QStringLiteral("name")});
  EXPECT_EQ(FileColumn(file, QStringLiteral("pragma foreign_key_check")), QStringList());
  EXPECT_EQ(FDialogs.Unexpected, 0);
}

TEST_F(DesignJourneyTest, TwoColumnsLeftWithOneNameAreRefusedAndTheWindowKeepsAnswering) {
  const QString file = Open();
  const QStringList before = FileColumn(file, QStringLiteral("select type || name || sql from sqlite_master"));
  TQuenlorObjectDesignView* designer = nullptr;
  TSQLiteTableInfo* copy = nullptr;
  ASSERT_NO_FATAL_FAILURE(DesignTable(QStringLiteral("orders"), designer, copy));
  // Typed one after the other: the first and the third column both end as customer_id.
  copy->Fields()->Items(0)->SetFieldName(QStringLiteral("customer_id"));
  copy->Fields()->Items(2)->SetFieldName(QStringLiteral("customer_id"));
  copy->Fields()->Items(1)->SetFieldName(QStringLiteral("total"));
  const QString reason = QStringLiteral("Columns 1 and 3 are both named [customer_id].");
  ShowPage(designer, QStringLiteral("Change Script"));
  ASSERT_TRUE(WaitFor([&] { return copy->ChangeScript().contains(reason); })) << qPrintable(copy->ChangeScript());
  // The window still answers the user: another page shows at a click, and Apply waits for names
  // of their own.
  ShowPage(designer, QStringLiteral("Columns"));
  QAbstractButton* apply = ApplyButton(designer);
  EXPECT_FALSE(apply->isEnabled());
  EXPECT_EQ(FileColumn(file, QStringLiteral("select type || name || sql from sqlite_master")), before);
  // The third column takes a name of its own: a rotation of the three names, applied.
  copy->Fields()->Items(2)->SetFieldName(QStringLiteral("amount"));
  ASSERT_TRUE(WaitFor([&] { return apply->isEnabled() && !copy->ChangeScript().contains(reason); }));
  QTest::mouseClick(apply, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] {
    return FileColumn(file, QStringLiteral("select name from pragma_table_info('orders') order by cid")) ==
           QStringList({"customer_id", "total", "amount"});
  }));
  EXPECT_EQ(FileColumn(file, QStringLiteral("select customer_id || ':' || total || ':' || amount from orders order by 1")),
            (QStringList{"10:1:5.5", "11:2:7.25", "12:1:1.0"}));
  EXPECT_EQ(FileColumn(file, QStringLiteral("pragma integrity_check")), QStringList{QStringLiteral("ok")});
  EXPECT_EQ(FDialogs.Unexpected, 0);
}

// The engine's wait for another program's lock, as the program's connection meets it: the other
// program lets go at the first wait, and the wait goes on until the engine has the lock.
struct TReleaseOnWait {
  TDLSQLiteDatabase* Other = nullptr;
  int Calls = 0;
  static int Callback(void* Data, int) {
    auto* self = static_cast<TReleaseOnWait*>(Data);
    if (self->Calls++ == 0)
      self->Other->Execute(QStringLiteral("rollback"));
    return self->Calls < 1000 ? 1 : 0;
  }
};

// The designer's Apply on a file another program holds with a write lock: a lock that outlasts the
// timeout gives one message, naming the design, and leaves the file and the form as they were; a
// lock that goes while the apply waits lets it through.
TEST_F(DesignJourneyTest, AnApplyWaitsForAnotherProgramsLockAndNamesTheDesignWhenItStays) {
  const QString file = Open();
  TQuenlorObjectDesignView* designer = nullptr;
  TSQLiteTableInfo* copy = nullptr;
  ASSERT_NO_FATAL_FAILURE(DesignTable(QStringLiteral("orders"), designer, copy));
  TDLSQLiteDatabase* db = ViewModel->MetadataList()->CurrentMetadata()->Database();
  TDLSQLiteDatabase other;
  other.SetSQLite3Driver(db->GetSQLite3Driver());
  other.SetFileName(file);
  other.Open();
  const QString schema = QStringLiteral("select type || name || sql from sqlite_master");
  const QStringList before = FileColumn(file, schema);
  db->Execute(QStringLiteral("pragma busy_timeout = 100"));
  auto restoreTimeout = ScopeExit([db] { db->GetSQLite3Driver()->sqlite3_busy_timeout(db->Handle(), 3000); });
  other.Execute(QStringLiteral("begin immediate; insert into customer values (4, 'Dan');"));
  copy->FieldByName(QStringLiteral("total"))->SetFieldName(QStringLiteral("amount"));
  QAbstractButton* apply = ApplyButton(designer);
  ASSERT_TRUE(WaitFor([&] { return apply->isEnabled(); }));
  {
    TCollectedReports reports;
    QTest::mouseClick(apply, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !reports.Messages.isEmpty(); }));
    ASSERT_EQ(reports.Messages.size(), 1) << qPrintable(reports.Messages.join(u'|'));
    EXPECT_TRUE(reports.Messages[0].startsWith(
        QStringLiteral("Could not apply the design of orders: the database is locked by another program\n")))
        << qPrintable(reports.Messages[0]);
    reports.Messages.clear();
  }
  other.Execute(QStringLiteral("rollback;"));
  EXPECT_EQ(FileColumn(file, schema), before);
  EXPECT_FALSE(db->GetInTransaction());

  other.Execute(QStringLiteral("begin immediate; insert into customer values (4, 'Dan');"));
  TReleaseOnWait release{&other};
  db->GetSQLite3Driver()->sqlite3_busy_handler(db->Handle(), &TReleaseOnWait::Callback, &release);
  ASSERT_TRUE(WaitFor([&] { return apply->isEnabled(); }));
  QTest::mouseClick(apply, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] {
    return FileColumn(file, QStringLiteral("select count(*) from pragma_table_info('orders') where name = 'amount'")) ==
           QStringList{QStringLiteral("1")};
  }));
  EXPECT_GT(release.Calls, 0);
  EXPECT_EQ(FileColumn(file, QStringLiteral("select id || ':' || amount from orders order by id")),
            (QStringList{"10:5.5", "11:7.25", "12:1.0"}));
  EXPECT_EQ(FileColumn(file, QStringLiteral("select count(*) from customer")), QStringList{QStringLiteral("3")});
  EXPECT_EQ(FDialogs.Unexpected, 0);
}

TEST_F(DesignJourneyTest, ClosingTheDatabaseEmptiesTheDataTabThatShowedItsTable) {
  const QString file = Open();
  ClickTreeNode(QStringLiteral("customer"));
  Command(Cmd::acViewDataTab);
  TQuenlorDataView* view = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (view = DataView()) != nullptr; }));
  TSQLiteDBGrid* grid = view->Grid();
  const auto rows = [grid] { return grid->DataController()->rowCount(); };
  if (!WaitFor([&] { return rows() == 3; }, 2000))
    QTest::mouseClick(view->RefreshButton(), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return rows() == 3; }));

  Command(Cmd::acFileClose);
  EXPECT_EQ(ViewModel->MetadataList()->Count(), 0);
  EXPECT_TRUE(WaitFor([&] { return rows() == 0; })) << "the grid still shows the closed table's rows";
  TDataSet* data = grid->DataSet();
  EXPECT_TRUE(!data || !data->Active());
  // Typing into the grid changes nothing.
  grid->View()->setFocus();
  QTest::keyClick(grid->View(), Qt::Key_F2);
  QTest::keyClicks(grid->View(), QStringLiteral("Zed"));
  QTest::keyClick(grid->View(), Qt::Key_Return);
  EXPECT_EQ(FileColumn(file, QStringLiteral("select group_concat(name, ',') from customer")),
            QStringList{QStringLiteral("Ann,Bob,Cid")});
  EXPECT_EQ(FDialogs.Unexpected, 0);
}

TEST_F(DesignJourneyTest, ADoubleClickInTheQueryBuildersListAddsTheTableOnce) {
  Open();
  Command(Cmd::acViewQueryBuilder);
  TQuenlorQueryBuilderView* view = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    for (auto* candidate : Panel->Form()->findChildren<TQuenlorQueryBuilderView*>())
      if (candidate->isVisible())
        view = candidate;
    return view != nullptr;
  }));
  auto* builder = view->findChild<TDroqQueryBuilder*>();
  ASSERT_NE(builder, nullptr);
  QTreeWidget* list = builder->ObjectList();
  QTreeWidgetItem* orders = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    const QList<QTreeWidgetItem*> found = list->findItems(QStringLiteral("orders"), Qt::MatchExactly | Qt::MatchRecursive);
    orders = found.value(0);
    return orders != nullptr;
  }));
  list->scrollToItem(orders);
  const QPoint at = list->visualItemRect(orders).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  QCoreApplication::processEvents();
  EXPECT_EQ(builder->Query().Sources.size(), 1);
  EXPECT_EQ(FDialogs.Unexpected, 0);
}

} // namespace
