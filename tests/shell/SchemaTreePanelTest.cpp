// The schema tree widget over real databases: nodes from the model, expansion kept across rebuilds and
// runs by node paths, the focus and selection that follow the user, counts, dropped files, and items
// that go away while the tree shows them.

#include "Binding.Properties.h"
#include "Data.QuoteTools.h"
#include "SchemaTreeView.h"
#include "System.Logging.h"
#include "TestSupport.h"
#include "TreeFixtures.h"
#include "UI.Scaling.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>

namespace {

// Keeps the message of each Log call in call order and drops the second argument, so a test can
// search Lines for what the panel wrote.
class TLineLogger : public ILogger {
public:
  void Log(const QString& msg, const QString&) override { Lines.append(msg); }
  void CheckStartupTime(double) override {}
  QStringList Lines;
};

class SchemaTreePanelTest : public TreeTest {
protected:
  // The base set-up has to run first, because MakePanel hands the panel the fixture's Adapter.
  void SetUp() override {
    TreeTest::SetUp();
    MakePanel();
  }

  void TearDown() override {
    // The panel holds a plain pointer to the fixture's Adapter, so it is destroyed before the base
    // class tears anything down.
    Panel.reset();
    TreeTest::TearDown();
  }

  // A test may call this again to play a second run of the program: the assignment destroys the
  // earlier panel, while Adapter and Announced carry over. The recorder is attached before the
  // adapter is set, so that changes announced by that call are recorded as well.
  void MakePanel() {
    Panel = std::make_unique<TSchemaTreePanel>();
    Panel->resize(320, 900);
    Panel->AddObserver(TPropertyChangedEvent(&Announced, &TChangeRecorder::PropertyChanged));
    Panel->SetTreeViewAdapter(Adapter.get());
  }

  // Runs the queued announcements.
  void Settle() {
    // Several passes are made, so that an event posted while another one is being handled gets its
    // turn too.
    for (int i = 0; i < 5; ++i)
      QApplication::processEvents();
  }

  // Looks the node up by its model item on each call, so a test can ask again after a rebuild
  // instead of keeping a node pointer that may no longer be right.
  TSchemaTreeNode* Node(QObject* Item) const { return Panel->FindNode(Item); }
  TSchemaTreeList* Tree() const { return Panel->TreeView(); }
  bool Expanded(TSchemaTreeNode* N) const { return Panel->IsExpanded(N); }

  // Lists the direct children only, in tree order. A collapsed node that has not read its children
  // yet gives an empty list, even when the model has items for it.
  QStringList Texts(TSchemaTreeNode* Parent) const {
    QStringList texts;
    for (int i = 0; i < Parent->ChildCount(); ++i)
      texts.append(Parent->Child(i)->Text());
    return texts;
  }

  // Keeps the order of the panel's selection, which is the order of selecting and not that of the
  // tree, so comparing with this list checks the order too.
  QList<QObject*> Selected() const {
    QList<QObject*> items;
    for (int i = 0; i < Panel->Selection()->Count(); ++i)
      items.append(Panel->Selection()->GetItem(i));
    return items;
  }

  // Scrolling comes first, because visualRect answers in viewport coordinates and the click can
  // land on the row only when it is in view. The click goes to the viewport, which is the widget
  // that receives an item view's mouse events.
  void CtrlClick(TSchemaTreeNode* Node) {
    Tree()->scrollTo(Panel->IndexOf(Node));
    QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      Tree()->visualRect(Panel->IndexOf(Node)).center());
  }

  std::unique_ptr<TSchemaTreePanel> Panel;
  TChangeRecorder Announced;
};

// Tests rely on the resulting order: without groups, child 0 of the database is customer, child 1
// is orders and child 2 is the view big.
const char* const cShopScript = "create table customer(id integer primary key, name text);"
                                "create table orders(id integer primary key, total real);"
                                "create view big as select * from orders where total > 100;";

TEST_F(SchemaTreePanelTest, NodesComeFromTheModelWithPicturesLoadedOncePerKey) {
  TDLSQLiteMetadata* shop = Open(QStringLiteral("shop.db"), QLatin1String(cShopScript), QStringLiteral("shop"));
  Open(QStringLiteral("other.db"), QStringLiteral("create table o(id);"), QStringLiteral("other"));
  Panel->RefreshTree();
  ASSERT_EQ(Panel->TopLevelCount(), 2);
  TSchemaTreeNode* top = Panel->TopLevelNode(0);
  EXPECT_EQ(top->Text(), QStringLiteral("shop"));
  // Nothing in the test expanded this node: the first build opens the database nodes by itself.
  EXPECT_TRUE(Expanded(top));
  EXPECT_EQ(Texts(top), (QStringList{QStringLiteral("customer"), QStringLiteral("orders"), QStringLiteral("big")}));
  EXPECT_EQ(Node(shop), top);
  EXPECT_EQ(Node(Object(shop, QStringLiteral("orders")))->Name(), QStringLiteral("orders"));

  // One picture per key: the databases (connected, and not yet connected while they were being
  // opened), tables, views.
  const QStringList keys = Panel->TreeImageNames();
  // A set drops duplicates, so equal sizes mean that no key occurs twice.
  EXPECT_EQ(QSet<QString>(keys.cbegin(), keys.cend()).size(), keys.size());
  const QString size = QString::number(SmallIconSize());
  // A key is the icon name, an underscore and the small icon size; with a size of 16 the table
  // picture would be pngTable_16.
  for (const char* icon : {"pngDatabaseConnected", "pngTable", "pngView"})
    EXPECT_TRUE(keys.contains(QLatin1String(icon) + u'_' + size)) << icon;
  // The images run parallel to the key list, which is why a node's ImageIndex can be used below to
  // look up its key. Cutting that key at the first underscore leaves the bare icon name.
  EXPECT_EQ(Tree()->Nodes()->ImageCount(), keys.size());
  TSchemaTreeNode* customer = top->Child(0);
  TSchemaTreeNode* orders = top->Child(1);
  EXPECT_EQ(customer->ImageIndex(), orders->ImageIndex());
  EXPECT_FALSE(Panel->IndexOf(customer).data(Qt::DecorationRole).value<QIcon>().isNull());
  EXPECT_EQ(Panel->TreeImageNames()[customer->ImageIndex()].section(u'_', 0, 0), QStringLiteral("pngTable"));

  // A second build has to find its pictures under the known keys; loading them again would
  // lengthen the list.
  Panel->RefreshTree();
  EXPECT_EQ(Panel->TreeImageNames(), keys);
}

TEST_F(SchemaTreePanelTest, APictureThatDoesNotExistFailsTheBuildButTheTreeStaysUsable) {
  class TOddAdapter : public TTreeViewAdapter {
  public:
    // The method is const but has to return a pointer to a non-const object, hence the cast on the
    // member.
    QObject* GetRoot() const override { return const_cast<QObject*>(&FRoot); }
    void SetRoot(QObject*) override {}
    QString GetText(QObject*) const override { return QStringLiteral("odd"); }
    QString GetName(QObject*) const override { return QStringLiteral("odd"); }
    QString GetIconName(QObject*) const override { return QStringLiteral("pngNoSuchPicture"); }
    QObject* GetItem(QObject*, int) const override { return const_cast<QObject*>(&FChild); }
    // GetItem returns FChild for any parent, so this count is what ends the walk: one item below
    // the root and none below that item.
    int GetItemCount(QObject* Parent) const override { return Parent == &FRoot ? 1 : 0; }
    QObject FRoot, FChild;
  } odd;
  Panel->SetTreeViewAdapter(&odd);
  try {
    Panel->RefreshTree();
    // Reached only when RefreshTree returns normally, which would otherwise let the test pass
    // without having checked the message.
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Image not found: pngNoSuchPicture"));
  }
  // A build that ends in an exception must not leave the view with its updates switched off, or it
  // would stop repainting.
  EXPECT_TRUE(Tree()->updatesEnabled());
  // odd is a local object, so the panel gets the fixture's adapter back before odd goes out of
  // scope. No database is open in this test, so the build that follows succeeds with no top-level
  // nodes.
  Panel->SetTreeViewAdapter(Adapter.get());
  Panel->RefreshTree();
  EXPECT_EQ(Panel->TopLevelCount(), 0);
}

TEST_F(SchemaTreePanelTest, TheAdaptersOptionsReachThePanelAndRebuildIt) {
  Open(QStringLiteral("shop.db"), QLatin1String(cShopScript), QStringLiteral("shop"));
  Panel->RefreshTree();
  // No RefreshTree follows: changing the option on the adapter is enough to rebuild the tree. The
  // Virtual Tables group appears although the script creates no such table.
  Adapter->SetGroupObjectsByType(true);
  EXPECT_TRUE(Panel->GroupObjectsByType());
  EXPECT_EQ(Texts(Panel->TopLevelNode(0)),
            (QStringList{QStringLiteral("Tables"), QStringLiteral("Virtual Tables"), QStringLiteral("Views")}));

  // A new adapter's options are copied at once; the old one no longer reaches the panel.
  TTreeViewAdapterSQLiteMetadata second;
  second.SetMetadataList(List.get());
  second.SetShowObjectDetails(true);
  Panel->SetTreeViewAdapter(&second);
  EXPECT_TRUE(Panel->ShowObjectDetails());
  // The panel took true from the first adapter a moment ago; the second one has not set the
  // option, so its false has to replace that value.
  EXPECT_FALSE(Panel->GroupObjectsByType());
  Adapter->SetShowSystemTables(true);
  EXPECT_FALSE(Panel->ShowSystemTables());
  // second is destroyed at the end of this test, before TearDown resets the panel, so the panel
  // must let go of it here.
  Panel->SetTreeViewAdapter(Adapter.get());
}

TEST_F(SchemaTreePanelTest, TheAdapterArrivesByName) {
  Open(QStringLiteral("shop.db"), QLatin1String(cShopScript), QStringLiteral("shop"));
  // Clears the adapter that MakePanel set, so that only the binding can bring it back.
  Panel->SetTreeViewAdapter(nullptr);
  TAdapterOwner owner;
  Adapter->SetGroupObjectsByType(true);
  owner.SetTreeViewAdapter(Adapter.get());
  // Adding the binding copies the owner's present value at once, as the checks right after it
  // show. It also stays live: setting the owner's adapter to null further down clears the panel's
  // adapter too.
  TPropertyBinding::Instance()->Add(&owner, QStringLiteral("TreeViewAdapter"), Panel.get(),
                                    QStringLiteral("TreeViewAdapter"));
  EXPECT_EQ(Panel->TreeViewAdapter(), Adapter.get());
  EXPECT_TRUE(Panel->GroupObjectsByType());
  ASSERT_EQ(Panel->TopLevelCount(), 1);
  EXPECT_EQ(Panel->TopLevelNode(0)->ChildCount(), 3);
  owner.SetTreeViewAdapter(nullptr);
  EXPECT_EQ(Panel->TreeViewAdapter(), nullptr);
}

TEST_F(SchemaTreePanelTest, TogglingGroupsKeepsExpandedNodesAndBringsNewGroupsCollapsed) {
  TDLSQLiteMetadata* shop = Open(QStringLiteral("shop.db"), QLatin1String(cShopScript), QStringLiteral("shop"));
  Adapter->SetShowObjectDetails(true);
  Panel->RefreshTree();
  Panel->SetExpanded(Node(Object(shop, QStringLiteral("customer"))), true);

  Adapter->SetGroupObjectsByType(true);
  TSchemaTreeNode* top = Panel->TopLevelNode(0);
  EXPECT_TRUE(Expanded(top));
  // Expansion is matched by path. The customer table was expanded as shop,customer, but with
  // groups it lies at shop,Tables,customer, and no group had a path before, so the groups arrive
  // collapsed.
  for (int i = 0; i < top->ChildCount(); ++i)
    EXPECT_FALSE(Expanded(top->Child(i))) << qPrintable(top->Child(i)->Text());

  TSchemaTreeNode* tables = top->Child(0);
  Panel->SetExpanded(tables, true);
  Panel->SetExpanded(Node(Object(shop, QStringLiteral("customer"))), true);
  // Adds a fourth group and rebuilds again. This time the paths shop,Tables and
  // shop,Tables,customer existed before, so both stay expanded, while orders, which was collapsed,
  // stays collapsed.
  Adapter->SetShowSystemTables(true);
  // Fetched again, because a node pointer taken before a rebuild need not be the node shown after
  // it.
  top = Panel->TopLevelNode(0);
  ASSERT_EQ(top->ChildCount(), 4);
  EXPECT_TRUE(Expanded(top));
  EXPECT_TRUE(Expanded(top->Child(0)));
  EXPECT_TRUE(Expanded(Node(Object(shop, QStringLiteral("customer")))));
  EXPECT_FALSE(Expanded(Node(Object(shop, QStringLiteral("orders")))));
  EXPECT_FALSE(Expanded(top->Child(3)));
  EXPECT_EQ(top->Child(3)->Text(), QStringLiteral("System Tables"));

  // Back without groups: the database and the table at their old paths come back expanded.
  Adapter->SetGroupObjectsByType(false);
  EXPECT_TRUE(Expanded(Panel->TopLevelNode(0)));
}

TEST_F(SchemaTreePanelTest, APathWithACommaAndAQuoteIsStoredAndComesBackExpanded) {
  // The names and paths expected below are written with double quotes, so the quoting style is
  // fixed first.
  SetQuoteChars(qcDoubleQuotes);
  TDLSQLiteMetadata* db = Open(QStringLiteral("odd.db"), QStringLiteral("create table \"a,\"\"b\"(id); create table c(id);"),
                               QStringLiteral("my db"));
  Adapter->SetShowObjectDetails(true);
  Panel->RefreshTree();
  // The table is found as the one that is not c, since its name in the model carries its quote
  // characters and would be awkward to ask for.
  TMetadataBaseItem* table = nullptr;
  for (int i = 0; i < db->UserTables()->Count(); ++i)
    if (db->UserTables()->Items(i)->Name() != QLatin1String("c"))
      table = db->UserTables()->Items(i);
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->Name(), QStringLiteral("\"a,\"\"b\""));
  Panel->SetExpanded(Node(table), true);
  // A path is the comma text of the names from the database down. The space in my db makes it
  // quoted. The table's name already holds four quote characters; each is doubled and a pair is
  // put around the whole, which gives ten.
  EXPECT_EQ(Panel->NodePath(Node(table)), QStringLiteral("\"my db\",\"\"\"a,\"\"\"\"b\"\"\""));

  QStringList expanded;
  // A null node starts at the top. Only expanded nodes are listed, parents before their children,
  // so the collapsed table c does not appear.
  Panel->SaveExpanded(nullptr, expanded);
  EXPECT_EQ(expanded, (QStringList{QStringLiteral("\"my db\""), QStringLiteral("\"my db\",\"\"\"a,\"\"\"\"b\"\"\"")}));

  // The widget made again (a new run) restores the layout from the stored list.
  MakePanel();
  Panel->RefreshTree();
  EXPECT_FALSE(Expanded(Node(table)));
  Panel->LoadExpanded(nullptr, expanded);
  EXPECT_TRUE(Expanded(Node(table)));
  EXPECT_FALSE(Expanded(Node(Object(db, QStringLiteral("c")))));
  // Letter case aside.
  Panel->LoadExpanded(nullptr, {QStringLiteral("\"MY DB\"")});
  EXPECT_TRUE(Expanded(Panel->TopLevelNode(0)));
  EXPECT_FALSE(Expanded(Node(table)));
}

TEST_F(SchemaTreePanelTest, ATableCreatedInTheMiddleKeepsExpansionAndSelectionWithTheirObjects) {
  TDLSQLiteMetadata* db =
      Open(QStringLiteral("abc.db"), QStringLiteral("create table a(id); create table c(id); create table e(id);"),
           QStringLiteral("abc"));
  Adapter->SetShowObjectDetails(true);
  Panel->RefreshTree();
  QObject* a = Object(db, QStringLiteral("a"));
  QObject* c = Object(db, QStringLiteral("c"));
  QObject* e = Object(db, QStringLiteral("e"));
  TSchemaTreeNode* nodeE = Node(e);
  Panel->SetExpanded(Node(a), true);
  Panel->SetExpanded(nodeE, true);
  // Making a node current also selects it, and SetSelected then adds the second node without
  // moving the focus. That is why the selection below is c followed by e.
  Panel->SetCurrentNode(Node(c));
  Panel->SetSelected(Node(e), true);
  Settle();
  EXPECT_EQ(Selected(), (QList<QObject*>{c, e}));
  // Forgets the announcements made while preparing, so that the final count covers the new table
  // only.
  Announced.Names.clear();

  // The tree follows within this call, with no event processing in between. The new table d lands
  // between c and e and moves e from position 2 to 3, so a tree that restored its state by
  // position would hand e's expansion and selection to d.
  db->Database()->Execute(QStringLiteral("create table d(id);"));
  EXPECT_EQ(Texts(Panel->TopLevelNode(0)),
            (QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e")}));
  // The model keeps its object for e and the tree keeps its node for it; a pointer to either is
  // still right after the change.
  EXPECT_EQ(Object(db, QStringLiteral("e")), e);
  EXPECT_EQ(Node(e), nodeE);
  EXPECT_TRUE(Expanded(Node(a)));
  EXPECT_TRUE(Expanded(Node(e)));
  EXPECT_FALSE(Expanded(Node(Object(db, QStringLiteral("d")))));
  EXPECT_FALSE(Expanded(Node(c)));
  EXPECT_TRUE(Panel->IsSelected(Node(c)));
  EXPECT_TRUE(Panel->IsSelected(Node(e)));
  EXPECT_EQ(Panel->CurrentItem(), c);
  EXPECT_EQ(Panel->CurrentNode(), Node(c));
  EXPECT_EQ(Selected(), (QList<QObject*>{c, e}));
  Settle();
  // The change announces the current item once, even though it is still c.
  EXPECT_EQ(Announced.CountOf(QStringLiteral("CurrentItem")), 1);
}

TEST_F(SchemaTreePanelTest, TheStoredSelectedNodeFocusesOnlyTheFirstBuild) {
  TDLSQLiteMetadata* shop = Open(QStringLiteral("shop.db"), QLatin1String(cShopScript), QStringLiteral("shop"));
  // The panel made in SetUp came before this setting, so another is made once the value is stored.
  Settings->SetValues(QStringLiteral("SelectedNode"), QStringLiteral("shop,orders"));
  MakePanel();
  Panel->RefreshTree();
  QObject* orders = Object(shop, QStringLiteral("orders"));
  QObject* customer = Object(shop, QStringLiteral("customer"));
  EXPECT_EQ(Panel->CurrentNode(), Node(orders));
  EXPECT_EQ(Panel->CurrentItem(), orders);

  // From here on the user's focus counts. Three kinds of rebuild follow, by an option, by a script
  // and by a list notification, and none of them may bring back the stored orders node.
  Panel->SetCurrentNode(Node(customer));
  EXPECT_EQ(Panel->CurrentItem(), customer);
  Adapter->SetShowObjectDetails(true);
  EXPECT_EQ(Panel->CurrentItem(), customer);
  EXPECT_EQ(Panel->CurrentNode(), Node(customer));
  shop->Database()->Execute(QStringLiteral("create table later(id);"));
  EXPECT_EQ(Panel->CurrentNode(), Node(customer));
  Adapter->NotifyObservers(nullptr, vnListModified);
  EXPECT_EQ(Panel->CurrentNode(), Node(customer));
  EXPECT_EQ(Panel->CurrentItem(), customer);

  // Laying out the window later may still name it.
  Panel->LoadExpanded(nullptr, {QStringLiteral("shop")}, QStringLiteral("shop,orders"));
  EXPECT_EQ(Panel->CurrentItem(), orders);
}

TEST_F(SchemaTreePanelTest, CtrlClickingThreeNodesSelectsThemInClickOrder) {
  TDLSQLiteMetadata* db = Open(QStringLiteral("t.db"),
                               QStringLiteral("create table t1(id); create table t2(id); create table t3(id);"),
                               QStringLiteral("t"));
  Panel->RefreshTree();
  Panel->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Panel.get()));
  // Showing the window and building the tree may have queued announcements of their own; they are
  // delivered and then cleared, so that only the clicks are counted.
  Settle();
  Announced.Names.clear();
  QObject* t1 = Object(db, QStringLiteral("t1"));
  QObject* t2 = Object(db, QStringLiteral("t2"));
  QObject* t3 = Object(db, QStringLiteral("t3"));
  // The click order differs from the tree order, so a selection sorted by position would not pass.
  // The node clicked last becomes the current one.
  CtrlClick(Node(t3));
  CtrlClick(Node(t1));
  CtrlClick(Node(t2));
  EXPECT_EQ(Selected(), (QList<QObject*>{t3, t1, t2}));
  EXPECT_EQ(Panel->CurrentItem(), t2);
  // One announcement each for the burst, after it.
  EXPECT_TRUE(Announced.Names.isEmpty());
  Settle();
  EXPECT_EQ(Announced.CountOf(QStringLiteral("Selection")), 1);
  EXPECT_EQ(Announced.CountOf(QStringLiteral("CurrentItem")), 1);

  // Ctrl+click on a selected node takes it out; the others keep their order.
  CtrlClick(Node(t1));
  EXPECT_EQ(Selected(), (QList<QObject*>{t3, t2}));
}

TEST_F(SchemaTreePanelTest, ClosingTheDatabaseOfTheCurrentItemLeavesNoCurrentItem) {
  TDLSQLiteMetadata* shop = Open(QStringLiteral("shop.db"), QLatin1String(cShopScript), QStringLiteral("shop"));
  Open(QStringLiteral("other.db"), QStringLiteral("create table o(id);"), QStringLiteral("other"));
  Adapter->SetShowObjectDetails(true);
  Panel->RefreshTree();
  QObject* customer = Object(shop, QStringLiteral("customer"));
  // Item 0 of a table is its Columns group, and item 1 of that group is the second column, here
  // name. The current item therefore lies two levels below the table's database, next to two
  // selected tables.
  QObject* columns = Adapter->GetItem(customer, 0);
  QObject* orders = Object(shop, QStringLiteral("orders"));
  Panel->SetCurrentNode(Node(Adapter->GetItem(columns, 1)));
  Panel->SetSelected(Node(customer), true);
  Panel->SetSelected(Node(orders), true);
  Settle();
  ASSERT_EQ(Panel->Selection()->Count(), 3);
  Announced.Names.clear();

  // CloseCurrentDatabase acts on the list's current entry, so shop is made current first.
  List->SetCurrentMetadata(shop);
  List->CloseCurrentDatabase();
  // All three selected items belonged to shop. The other database stays in the tree, but the focus
  // does not move to it.
  EXPECT_EQ(Panel->CurrentItem(), nullptr);
  EXPECT_EQ(Panel->Selection()->Count(), 0);
  EXPECT_EQ(Panel->TopLevelCount(), 1);
  EXPECT_EQ(Panel->CurrentNode(), nullptr);
  Settle();
  // Three items left the selection together, yet each property is announced just once.
  EXPECT_EQ(Announced.CountOf(QStringLiteral("CurrentItem")), 1);
  EXPECT_EQ(Announced.CountOf(QStringLiteral("Selection")), 1);
}

TEST_F(SchemaTreePanelTest, ARemovedCurrentItemIsForgottenAndTheChangeAnnounced) {
  TDLSQLiteMetadata* shop = Open(QStringLiteral("shop.db"), QLatin1String(cShopScript), QStringLiteral("shop"));
  Panel->RefreshTree();
  Panel->SetCurrentItem(shop);
  EXPECT_EQ(Panel->CurrentNode(), Node(shop));
  Settle();
  Announced.Names.clear();
  // Only the notification is sent and the database is not closed, so this shows what the panel
  // does on the notice alone.
  Adapter->NotifyObservers(shop, vnRemoved);
  EXPECT_EQ(Panel->TopLevelCount(), 0);
  EXPECT_EQ(Panel->CurrentItem(), nullptr);
  Settle();
  EXPECT_EQ(Announced.CountOf(QStringLiteral("CurrentItem")), 1);
}

TEST_F(SchemaTreePanelTest, ObjectsDroppedByAScriptLeaveTheSelection) {
  TDLSQLiteMetadata* db = Open(QStringLiteral("t.db"),
                               QStringLiteral("create table t1(id); create table t2(id); create table t3(id);"),
                               QStringLiteral("t"));
  Adapter->SetShowObjectDetails(true);
  Panel->RefreshTree();
  QObject* t1 = Object(db, QStringLiteral("t1"));
  QObject* t3 = Object(db, QStringLiteral("t3"));
  // A column of t2, which the script changes, and t3, which it drops.
  QObject* t2Column = Adapter->GetItem(Adapter->GetItem(Object(db, QStringLiteral("t2")), 0), 0);
  Panel->SetCurrentNode(Node(t2Column));
  Panel->SetSelected(Node(t1), true);
  Panel->SetSelected(Node(t3), true);
  ASSERT_EQ(Panel->Selection()->Count(), 3);

  // One script makes both changes. The pointer t2Column is not used after this line, because the
  // column object behind the node is replaced.
  db->Database()->Execute(QStringLiteral("drop table t3; alter table t2 add column extra;"));
  // The column's node stays (matched by name) with the column read anew.
  TSchemaTreeNode* current = Panel->CurrentNode();
  ASSERT_NE(current, nullptr);
  // The text is the bracketed name, a colon and the declared type, which is empty for these
  // columns.
  EXPECT_EQ(current->Text(), QStringLiteral("[id]: "));
  EXPECT_EQ(Panel->CurrentItem(), current->Item());
  // The dropped t3 leaves the selection and the rest keep their order. The column is still first,
  // now as the newly read object.
  EXPECT_EQ(Selected(), (QList<QObject*>{current->Item(), t1}));
  EXPECT_EQ(Texts(Node(Object(db, QStringLiteral("t2")))->Child(0)),
            (QStringList{QStringLiteral("[id]: "), QStringLiteral("[extra]: ")}));
}

TEST_F(SchemaTreePanelTest, CollapsedNodesReadTheirChildrenWhenExpandedOrNeeded) {
  TDLSQLiteMetadata* db = Open(QStringLiteral("t.db"), QStringLiteral("create table t(id); create table u(id);"),
                               QStringLiteral("t"));
  Adapter->SetShowObjectDetails(true);
  Adapter->SetShowRecordCounts(true);
  Panel->RefreshTree();
  QObject* t = Object(db, QStringLiteral("t"));
  // The table's node is collapsed at this point, so the change only marks it stale; its children
  // are read later.
  db->Database()->Execute(QStringLiteral("alter table t add column extra; create index ix on t(id);"));
  TSchemaTreeNode* table = Node(t);
  ASSERT_NE(table, nullptr);
  EXPECT_TRUE(table->Stale());

  // Expanded, the table reads its groups; the collapsed groups wait, showing whether they hold anything.
  Panel->SetExpanded(table, true);
  EXPECT_FALSE(table->Stale());
  TSchemaTreeNode* indexes = table->Child(1);
  EXPECT_EQ(indexes->Text(), QStringLiteral("Indexes"));
  EXPECT_EQ(indexes->ChildCount(), 0);
  // The group holds no child nodes yet but still reports that it has some, so the view can offer
  // to expand it.
  EXPECT_TRUE(Tree()->Nodes()->hasChildren(Panel->IndexOf(indexes)));
  Panel->SetExpanded(indexes, true);
  EXPECT_EQ(Texts(indexes), QStringList{QStringLiteral("ix")});
  Panel->SetExpanded(table->Child(0), true);
  EXPECT_EQ(Texts(table->Child(0)), (QStringList{QStringLiteral("[id]: "), QStringLiteral("[extra]: ")}));

  // An item asked for below a collapsed node is found: its nodes are read first.
  Panel->SetExpanded(table, false);
  db->Database()->Execute(QStringLiteral("alter table t add column more;"));
  // The table's columns are now id, extra and more, so the new one is item 2 of its Columns group.
  QObject* more = Adapter->GetItem(Adapter->GetItem(t, 0), 2);
  Panel->SetCurrentItem(more);
  ASSERT_NE(Panel->CurrentNode(), nullptr);
  EXPECT_EQ(Panel->CurrentNode()->Item(), more);
  EXPECT_EQ(Panel->CurrentNode()->Text(), QStringLiteral("[more]: "));

  // A count for an object below a collapsed group shows once the group is read again.
  Adapter->SetGroupObjectsByType(true);
  TSchemaTreeNode* tables = Panel->TopLevelNode(0)->Child(0);
  Panel->SetExpanded(tables, false);
  db->Database()->Execute(QStringLiteral("create table v(id);"));
  // The alias, the table and its count go straight to the adapter, as if a count had just
  // finished. Only u gets one, so t and v show no number below.
  Adapter->CounterRecordCount(nullptr, QStringLiteral("t"), QStringLiteral("u"), 3);
  Panel->SetExpanded(tables, true);
  EXPECT_EQ(Texts(tables), (QStringList{QStringLiteral("t"), QStringLiteral("u (3)"), QStringLiteral("v")}));
}

TEST_F(SchemaTreePanelTest, ACountChangesThatNodesTextOnly) {
  TDLSQLiteMetadata* shop = Open(QStringLiteral("shop.db"), QLatin1String(cShopScript), QStringLiteral("shop"));
  Adapter->SetShowRecordCounts(true);
  Panel->RefreshTree();
  QObject* customer = Object(shop, QStringLiteral("customer"));
  Panel->SetCurrentNode(Node(customer));
  // Kept to show that a new text leaves the node's picture alone.
  const int image = Node(customer)->ImageIndex();
  const QStringList before = Texts(Panel->TopLevelNode(0));

  Adapter->CounterRecordCount(nullptr, QStringLiteral("shop"), QStringLiteral("customer"), 5);
  QStringList after = before;
  after[0] = QStringLiteral("customer (5)");
  EXPECT_EQ(Texts(Panel->TopLevelNode(0)), after);
  EXPECT_EQ(Node(customer)->ImageIndex(), image);
  EXPECT_EQ(Panel->CurrentNode(), Node(customer));
  EXPECT_EQ(Selected(), QList<QObject*>{customer});

  // Switching the option off removes the number again, so the texts equal those from before the
  // count.
  Adapter->SetShowRecordCounts(false);
  EXPECT_EQ(Texts(Panel->TopLevelNode(0)), before);
}

TEST_F(SchemaTreePanelTest, DroppedFilesAreReportedOneByOneInOrder) {
  QStringList files;
  QObject::connect(Panel.get(), &TSchemaTreePanel::OnDropFile, Panel.get(),
                   [&](QObject* Sender, const QString& FileName) {
                     EXPECT_EQ(Sender, Panel.get());
                     files.append(FileName);
                   });
  QMimeData data;
  // The file b.db comes before a.sql on purpose: the report must follow the order of the dropped
  // list, not the alphabet.
  data.setUrls({QUrl::fromLocalFile(QStringLiteral("/data/b.db")), QUrl::fromLocalFile(QStringLiteral("/data/a.sql"))});
  QWidget* target = Tree()->viewport();
  // A drop is accepted only where the drag was, so the enter event goes first. sendEvent delivers
  // each event at once, and the files can be compared without running the event loop.
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &drop);
  EXPECT_EQ(files, (QStringList{QStringLiteral("/data/b.db"), QStringLiteral("/data/a.sql")}));
}

TEST_F(SchemaTreePanelTest, ANodeDraggedOntoTheTreeIsOnlyFocused) {
  TDLSQLiteMetadata* shop = Open(QStringLiteral("shop.db"), QLatin1String(cShopScript), QStringLiteral("shop"));
  Panel->RefreshTree();
  QObject* orders = Object(shop, QStringLiteral("orders"));
  int drops = 0;
  QObject::connect(Tree(), &TSchemaTreeList::OnDragDrop, Panel.get(), [&](QObject* Sender, QObject* Source, const QPoint&) {
    EXPECT_EQ(Sender, Tree());
    EXPECT_EQ(Source, Tree());
    ++drops;
  });
  const QStringList before = Texts(Panel->TopLevelNode(0));
  // Calls the handler directly instead of playing a real drag. The tree is both sender and source
  // of its signal, the dragged node becomes the current item, and the order of the nodes does not
  // change.
  Tree()->NodeDropped(Panel->IndexOf(Node(orders)), QPoint(2, 2));
  EXPECT_EQ(drops, 1);
  EXPECT_EQ(Panel->CurrentItem(), orders);
  EXPECT_EQ(Texts(Panel->TopLevelNode(0)), before);
}

TEST_F(SchemaTreePanelTest, ExpandingAndRebuildingWriteTheirLogLines) {
  TDLSQLiteMetadata* shop = Open(QStringLiteral("shop.db"), QLatin1String(cShopScript), QStringLiteral("shop"));
  Adapter->SetShowObjectDetails(true);
  Panel->RefreshTree();
  auto logger = std::make_shared<TLineLogger>();
  // The logging switches are shared by the whole process, so their values are kept here and put
  // back by restore.
  const bool available = TLogging::LoggingAvailable();
  const bool requested = TLogging::LoggingRequested();
  TLogging::SetLoggingAvailable(true);
  TLogging::SetLoggingRequested(true);
  TLogging::RegisterLogger(logger);
  const auto restore = [&] {
    TLogging::UnregisterLogger(logger);
    TLogging::SetLoggingAvailable(available);
    TLogging::SetLoggingRequested(requested);
  };
  TSchemaTreeNode* customer = Node(Object(shop, QStringLiteral("customer")));
  Panel->SetExpanded(customer, true);
  Panel->SetExpanded(customer, false);
  Panel->RefreshTree();
  // Logging goes back to its former state before the lines are examined; the test still holds the
  // logger, so its Lines stay readable.
  restore();
  const QString lines = logger->Lines.join(u'\n');
  EXPECT_TRUE(lines.contains(QStringLiteral("TQuenlorMainViewPanel.TreeViewExpanding shop,customer")));
  EXPECT_TRUE(lines.contains(QStringLiteral("TQuenlorMainViewPanel.TreeViewCollapsing shop,customer")));
  // The rebuild logs collapsed nodes as well: customer was collapsed again and its Columns group
  // was not opened, yet the group has its line, as has the Triggers group of the untouched orders
  // table.
  EXPECT_TRUE(lines.contains(QStringLiteral("TQuenlorMainViewPanel.SaveExpanded shop,customer,Columns")));
  EXPECT_TRUE(lines.contains(QStringLiteral("TQuenlorMainViewPanel.LoadExpanded shop,orders,Triggers")));
  EXPECT_TRUE(lines.contains(QStringLiteral("TQuenlorMainViewPanel.RefreshTree")));
}

TEST(SchemaTreePathTest, CommaTextQuotesWhatNeedsItAndReadsBack) {
  struct TCase {
    QStringList Names;
    QString Text;
  };
  // Spaces, commas, quotes and tabs make a name quoted, with inner quotes doubled; brackets and
  // accented letters do not. A single empty name needs a pair of quotes, since an empty text
  // stands for no names at all. Beside another name the comma is enough, so a trailing comma
  // yields a last empty name.
  for (const TCase& c : {TCase{{QStringLiteral("a")}, QStringLiteral("a")},
                         TCase{{QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("a,b")},
                         TCase{{QStringLiteral("my db"), QStringLiteral("t")}, QStringLiteral("\"my db\",t")},
                         TCase{{QStringLiteral("a,b")}, QStringLiteral("\"a,b\"")},
                         TCase{{QStringLiteral("say \"hi\"")}, QStringLiteral("\"say \"\"hi\"\"\"")},
                         TCase{{QStringLiteral("tab\there")}, QStringLiteral("\"tab\there\"")},
                         TCase{{QStringLiteral("[x]"), QStringLiteral("é")}, QStringLiteral("[x],é")},
                         TCase{{QString()}, QStringLiteral("\"\"")},
                         TCase{{QString(), QStringLiteral("x")}, QStringLiteral(",x")},
                         TCase{{QStringLiteral("x"), QString()}, QStringLiteral("x,")}}) {
    EXPECT_EQ(CommaText(c.Names), c.Text);
    // The same table is read backwards. A null and an empty QString compare equal, so the cases
    // with empty names hold whichever of them the split returns.
    EXPECT_EQ(SplitCommaText(c.Text), c.Names) << qPrintable(c.Text);
  }
  EXPECT_TRUE(SplitCommaText(QString()).isEmpty());
}

} // namespace
