// The tree of the open databases as a model: children by option, texts, names and pictures, the
// list's notices passed on, and the row-count cache.

#include "Data.QuoteTools.h"
#include "TreeFixtures.h"

namespace {

using SchemaTreeModelTest = TreeTest;

// A table with a rowid alias, an AUTOINCREMENT key (sqlite_sequence), an index, a trigger, a view and a
// virtual table with shadow tables.
const char* const cShopScript = "create table customer(id integer primary key, name text);"
                                "create table orders(id integer primary key autoincrement, total real(10, 2));"
                                "create index ix_name on customer(name);"
                                "create trigger tr_orders after insert on orders begin select 1; end;"
                                "create view big as select * from orders where total > 100;"
                                "create virtual table notes using fts5(body);"
                                "insert into orders(total) values (1);";

// Reads an empty database and a filled one under the same options. The options are switched on the
// live adapter, without opening the databases again.
TEST_F(SchemaTreeModelTest, GroupsFollowTheOptions) {
  TDLSQLiteMetadata* empty = Open(QStringLiteral("empty.db"), QString(), QStringLiteral("empty"));
  TDLSQLiteMetadata* shop = Open(QStringLiteral("shop.db"), QLatin1String(cShopScript), QStringLiteral("shop"));
  ASSERT_TRUE(empty && shop);
  EXPECT_EQ(Adapter->GetRoot(), List.get());
  EXPECT_EQ(ChildTexts(List.get()), (QStringList{QStringLiteral("empty"), QStringLiteral("shop")}));

  // Without groups an empty database has no children. With them it has three, each with nothing
  // inside.
  EXPECT_EQ(Adapter->GetItemCount(empty), 0);
  Adapter->SetGroupObjectsByType(true);
  EXPECT_EQ(ChildTexts(empty), (QStringList{QStringLiteral("Tables"), QStringLiteral("Virtual Tables"),
                                            QStringLiteral("Views")}));
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Adapter->GetItemCount(Child(empty, i)), 0);

  struct TCase {
    bool System, Shadow;
    QStringList Groups;
  };
  // Both options off was covered above, so the three other combinations follow. When both are on,
  // System Tables comes before Shadow Tables.
  const QStringList three = {QStringLiteral("Tables"), QStringLiteral("Virtual Tables"), QStringLiteral("Views")};
  for (const TCase& c : {TCase{false, true, three + QStringList{QStringLiteral("Shadow Tables")}},
                         TCase{true, false, three + QStringList{QStringLiteral("System Tables")}},
                         TCase{true, true,
                               three + QStringList{QStringLiteral("System Tables"), QStringLiteral("Shadow Tables")}}}) {
    Adapter->SetShowSystemTables(c.System);
    Adapter->SetShowShadowTables(c.Shadow);
    // Which groups exist depends on the options and not on the content, so both databases must
    // give the same list.
    EXPECT_EQ(ChildTexts(empty), c.Groups);
    EXPECT_EQ(ChildTexts(shop), c.Groups);
  }
  // Each group holds its list's objects; the group's picture follows its kind.
  EXPECT_EQ(ChildTexts(Child(shop, 0)), (QStringList{QStringLiteral("customer"), QStringLiteral("orders")}));
  EXPECT_EQ(ChildTexts(Child(shop, 1)), QStringList{QStringLiteral("notes")});
  EXPECT_EQ(ChildTexts(Child(shop, 2)), QStringList{QStringLiteral("big")});
  // The last case left both options on, so child 3 is the system group and child 4 the shadow
  // group. AUTOINCREMENT makes SQLite create sqlite_sequence, and fts5 creates notes_data. Both
  // are looked up with contains because these groups may hold further tables.
  EXPECT_TRUE(ChildTexts(Child(shop, 3)).contains(QStringLiteral("sqlite_sequence")));
  EXPECT_TRUE(ChildTexts(Child(shop, 4)).contains(QStringLiteral("notes_data")));
  // The system and shadow groups share the picture of ordinary tables.
  const QStringList icons = {QStringLiteral("pngTables"), QStringLiteral("pngVirtualTables"), QStringLiteral("pngViews"),
                             QStringLiteral("pngTables"), QStringLiteral("pngTables")};
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(Adapter->GetIconName(Child(shop, i)), icons[i]);

  // Without groups the objects come in one run, in the same order.
  Adapter->SetGroupObjectsByType(false);
  // Both options are still on from the loop and would add their tables to the flat run.
  Adapter->SetShowSystemTables(false);
  Adapter->SetShowShadowTables(false);
  EXPECT_EQ(ChildTexts(shop), (QStringList{QStringLiteral("customer"), QStringLiteral("orders"),
                                           QStringLiteral("notes"), QStringLiteral("big")}));
  Adapter->SetShowSystemTables(true);
  const QStringList withSystem = ChildTexts(shop);
  // System tables are appended after the four ordinary objects, so turning them on does not move
  // what was there before.
  EXPECT_EQ(withSystem.mid(0, 4), (QStringList{QStringLiteral("customer"), QStringLiteral("orders"),
                                               QStringLiteral("notes"), QStringLiteral("big")}));
  EXPECT_TRUE(withSystem.mid(4).contains(QStringLiteral("sqlite_sequence")));
  // The exact size also shows that shadow tables stay out while their option is off.
  EXPECT_EQ(withSystem.size(), 4 + shop->SystemTables()->Count());
  // Valid indexes end at the count minus one. The count itself, one past the end, gives null
  // instead of failing.
  EXPECT_EQ(Adapter->GetItem(shop, Adapter->GetItemCount(shop)), nullptr);
}

TEST_F(SchemaTreeModelTest, WithSchemasEachSchemaHoldsItsOwnObjects) {
  // remote lives in a file of its own, which is attached to main below under the name aux.
  const QString other = Create(QStringLiteral("other.db"), QStringLiteral("create table remote(id);"));
  TDLSQLiteMetadata* main = Open(QStringLiteral("main.db"), QStringLiteral("create table local(id);"),
                                 QStringLiteral("main"));
  main->Database()->Attachments().Attach(other, QStringLiteral("aux"), QByteArray());

  // Together under the database without schemas, in the model's order.
  QStringList together = ChildTexts(main);
  // Sorted because the test does not fix the order in which the two schemas come. The attached
  // table carries its schema in its text, "aux.remote", while the table of main shows as plain
  // "local".
  together.sort();
  EXPECT_EQ(together, (QStringList{QStringLiteral("aux.remote"), QStringLiteral("local")}));

  Adapter->SetGroupObjectsByAttached(true);
  QStringList schemas;
  // The expected names are read from the model, so further schemas that it lists do not break the
  // test. The two that matter are then found by name and not by a fixed position.
  for (int i = 0; i < main->AttachedDatabases()->Count(); ++i)
    schemas.append(main->AttachedDatabases()->Items(i)->DatabaseName());
  EXPECT_EQ(ChildTexts(main), schemas);
  ASSERT_TRUE(schemas.contains(QStringLiteral("aux")));
  QObject* mainSchema = Child(main, static_cast<int>(schemas.indexOf(QStringLiteral("main"))));
  QObject* auxSchema = Child(main, static_cast<int>(schemas.indexOf(QStringLiteral("aux"))));
  EXPECT_EQ(Adapter->GetIconName(auxSchema), QStringLiteral("pngFileAttach"));
  EXPECT_EQ(Adapter->GetName(auxSchema), QStringLiteral("aux"));
  EXPECT_EQ(ChildTexts(mainSchema), QStringList{QStringLiteral("local")});
  EXPECT_EQ(ChildTexts(auxSchema), QStringList{QStringLiteral("aux.remote")});

  Adapter->SetGroupObjectsByType(true);
  // With both groupings on, the levels are database, schema, type group, object. Child 0 of a
  // schema is then its Tables group. The schema items fetched before the switch are used again
  // here, so changing the option must not replace them.
  EXPECT_EQ(ChildTexts(Child(auxSchema, 0)), QStringList{QStringLiteral("aux.remote")});
  EXPECT_EQ(ChildTexts(Child(mainSchema, 0)), QStringList{QStringLiteral("local")});
}

TEST_F(SchemaTreeModelTest, DetailsOfTablesAndViews) {
  TDLSQLiteMetadata* shop = Open(QStringLiteral("shop.db"), QLatin1String(cShopScript), QStringLiteral("shop"));
  QObject* customer = Object(shop, QStringLiteral("customer"));
  QObject* orders = Object(shop, QStringLiteral("orders"));
  QObject* big = Object(shop, QStringLiteral("big"));
  QObject* notes = Object(shop, QStringLiteral("notes"));
  // Details are off at first, so a table is a leaf.
  EXPECT_EQ(Adapter->GetItemCount(customer), 0);

  Adapter->SetShowObjectDetails(true);
  EXPECT_EQ(ChildTexts(customer),
            (QStringList{QStringLiteral("Columns"), QStringLiteral("Indexes"), QStringLiteral("Triggers")}));
  // A view has no Indexes group, so its triggers are child 1, while those of a table are child 2.
  // The indexes used below depend on this.
  EXPECT_EQ(ChildTexts(big), (QStringList{QStringLiteral("Columns"), QStringLiteral("Triggers")}));
  // A virtual table stays a leaf even with details on.
  EXPECT_EQ(Adapter->GetItemCount(notes), 0);
  EXPECT_EQ(ChildTexts(Child(customer, 0)), (QStringList{QStringLiteral("[id]: integer"), QStringLiteral("[name]: text")}));
  // The declared type is shown with its arguments. total is the second column of orders, hence
  // value(1).
  EXPECT_EQ(ChildTexts(Child(orders, 0)).value(1), QStringLiteral("[total]: real(10, 2)"));
  EXPECT_EQ(ChildTexts(Child(customer, 1)), QStringList{QStringLiteral("ix_name")});
  EXPECT_EQ(ChildTexts(Child(orders, 2)), QStringList{QStringLiteral("tr_orders")});
  // Also empty groups are there.
  EXPECT_EQ(Adapter->GetItemCount(Child(big, 1)), 0);

  struct TCase {
    QObject* Item;
    const char* Icon;
  };
  // A group and the entries in it share one picture: Child(customer, 1) is the Indexes group and
  // Child(Child(customer, 1), 0) is ix_name, both with pngIndexes.
  for (const TCase& c : {TCase{shop, "pngDatabaseConnected"}, TCase{customer, "pngTable"}, TCase{big, "pngView"},
                         TCase{notes, "pngVirtualTable"}, TCase{Child(customer, 0), "pngColumns"},
                         TCase{Child(customer, 1), "pngIndexes"}, TCase{Child(customer, 2), "pngTrigger"},
                         TCase{Child(Child(customer, 0), 0), "pngColumns"},
                         TCase{Child(Child(customer, 1), 0), "pngIndexes"},
                         TCase{Child(Child(orders, 2), 0), "pngTrigger"}, TCase{Child(big, 1), "pngTrigger"}})
    EXPECT_EQ(Adapter->GetIconName(c.Item), QLatin1String(c.Icon)) << c.Icon;

  // Anything else is nothing.
  QObject stranger;
  // An object that is not part of the tree, and null as well, gives empty answers instead of an
  // error, so a caller need not check the item first.
  EXPECT_EQ(Adapter->GetItemCount(&stranger), 0);
  EXPECT_EQ(Adapter->GetText(&stranger), QString());
  EXPECT_EQ(Adapter->GetName(&stranger), QString());
  EXPECT_EQ(Adapter->GetIconName(&stranger), QString());
  EXPECT_EQ(Adapter->GetText(nullptr), QString());
}

TEST_F(SchemaTreeModelTest, ColumnTextsFollowTheQuotePair) {
  TDLSQLiteMetadata* db = Open(QStringLiteral("q.db"), QStringLiteral("create table t(id INTEGER, \"full name\" TEXT, v);"),
                               QStringLiteral("q"));
  Adapter->SetShowObjectDetails(true);
  // The group is fetched once and read again after the quote pair changes, which shows that the
  // column texts are worked out when they are read.
  QObject* columns = Child(Object(db, QStringLiteral("t")), 0);
  // The column v has no declared type, yet the colon and the space after it remain.
  EXPECT_EQ(ChildTexts(columns), (QStringList{QStringLiteral("[id]: INTEGER"), QStringLiteral("[full name]: TEXT"),
                                              QStringLiteral("[v]: ")}));
  // id needs no quoting and is held bare, so its quotes are added on reading: [id] becomes "id".
  // "full name" was already held as [full name] when the database was opened.
  SetQuoteChars(qcDoubleQuotes);
  EXPECT_EQ(ChildTexts(columns).value(0), QStringLiteral("\"id\": INTEGER"));
  // A name held quoted stays as it is held.
  EXPECT_EQ(ChildTexts(columns).value(1), QStringLiteral("[full name]: TEXT"));
  // A column's name is its text.
  EXPECT_EQ(Adapter->GetName(Child(columns, 0)), QStringLiteral("\"id\": INTEGER"));
}

TEST_F(SchemaTreeModelTest, NamesKeepTheStoredFormAndTextsShowTheName) {
  // The model holds names quoted with the configured pair.
  SetQuoteChars(qcDoubleQuotes);
  // Opened after the pair is set, because the names take their quotes when the model reads them.
  // Inside a quoted SQL name a doubled quote stands for one: "a""b]" is the name a"b]. The third
  // name looks like SQL, quotes and comment mark included, and must come through as plain text.
  TDLSQLiteMetadata* db = Open(QStringLiteral("names.db"),
                               QStringLiteral("create table \"My Table\"(id);"
                                              "create table \"a\"\"b]\"(id);"
                                              "create table \"\"\"x\"\" = 0; DELETE FROM t; --\"\"\"(id);"),
                               QStringLiteral("names"));
  QStringList texts = ChildTexts(db);
  // Both lists are sorted, so the order of the tables does not matter.
  texts.sort();
  QStringList expected = {QStringLiteral("My Table"), QStringLiteral("a\"b]"),
                          QStringLiteral("\"x\" = 0; DELETE FROM t; --\"")};
  expected.sort();
  EXPECT_EQ(texts, expected);
  TMetadataBaseItem* table = Object(db, QStringLiteral("\"My Table\""));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(Adapter->GetText(table), QStringLiteral("My Table"));
  // The name keeps its quotes and the text drops them, so code that looks up an object must use
  // the name and not what the tree shows.
  EXPECT_EQ(Adapter->GetName(table), table->Name());
  EXPECT_EQ(Adapter->GetName(table), QStringLiteral("\"My Table\""));
}

TEST_F(SchemaTreeModelTest, ACountChangesTheTextOfItsObjectOnly) {
  TDLSQLiteMetadata* db = Open(QStringLiteral("names.db"),
                               QStringLiteral("create table \"My Table\"(id);"
                                              "create table \"a\"\"b]\"(id);"
                                              "create table \"\"\"x\"\" = 0; DELETE FROM t; --\"\"\"(id);"),
                               QStringLiteral("names"));
  TChangeRecorder texts;
  Adapter->SetOnTextChange(TTextChangeEvent(&texts, &TChangeRecorder::TextChanged));
  Adapter->SetShowRecordCounts(true);
  TMetadataBaseItem* odd = nullptr;
  // Finds the third table by its text, which is the one of the three that begins with a quote.
  for (int i = 0; i < Adapter->GetItemCount(db); ++i)
    if (Adapter->GetText(Child(db, i)).startsWith(u'"'))
      odd = qobject_cast<TMetadataBaseItem*>(Child(db, i));
  ASSERT_NE(odd, nullptr);
  TMetadataBaseItem* quoted = Object(db, QStringLiteral("\"My Table\""));
  const QString before = Adapter->GetText(quoted);

  // Keyed by the name as stored.
  Adapter->CounterRecordCount(nullptr, QStringLiteral("names"), odd->Name(), 0);
  EXPECT_EQ(Adapter->CountCache().value(TTreeViewAdapterSQLiteMetadata::CountCacheKey(QStringLiteral("names"), odd->Name())), 0);
  // The key is the alias, a zero character and the name. Without a separator, alias "ab" with name
  // "c" and alias "a" with name "bc" would both give "abc" and share one count.
  EXPECT_EQ(TTreeViewAdapterSQLiteMetadata::CountCacheKey(QStringLiteral("a"), QStringLiteral("b")),
            QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
  // One count gives one notice, for the object it belongs to and with the adapter as sender. The
  // other tables are not announced.
  ASSERT_EQ(texts.Items.size(), 1);
  EXPECT_EQ(texts.Items[0], odd);
  EXPECT_EQ(texts.Senders[0], Adapter.get());
  // A count of zero is shown as (0), which sets it apart from a table that has not been counted
  // and has no brackets.
  EXPECT_EQ(Adapter->GetText(odd), QStringLiteral("\"x\" = 0; DELETE FROM t; --\" (0)"));
  EXPECT_EQ(Adapter->GetText(quoted), before);
  // The count belongs to the text alone. The name must stay fit for looking the object up.
  EXPECT_EQ(Adapter->GetName(odd), odd->Name());

  // 12345678901 does not fit in 32 bits, so a narrower type on the way would change the number. It
  // is shown without digit grouping.
  Adapter->CounterRecordCount(nullptr, QStringLiteral("names"), quoted->Name(), 12345678901LL);
  EXPECT_EQ(Adapter->GetText(quoted), QStringLiteral("My Table (12345678901)"));

  // A database that is not open: cached, nobody told.
  texts.Items.clear();
  Adapter->CounterRecordCount(nullptr, QStringLiteral("gone"), QStringLiteral("t"), 3);
  EXPECT_TRUE(Adapter->CountCache().contains(TTreeViewAdapterSQLiteMetadata::CountCacheKey(QStringLiteral("gone"),
                                                                                           QStringLiteral("t"))));
  EXPECT_TRUE(texts.Items.isEmpty());
}

TEST_F(SchemaTreeModelTest, SwitchingCountsOffEmptiesTheCacheAndTellsEveryObject) {
  TDLSQLiteMetadata* shop = Open(QStringLiteral("shop.db"), QLatin1String(cShopScript), QStringLiteral("shop"));
  TChangeRecorder texts;
  Adapter->SetOnTextChange(TTextChangeEvent(&texts, &TChangeRecorder::TextChanged));
  TChangeRecorder names;
  // Text notices and property notices go to separate recorders, so each kind can be counted
  // without the other.
  Adapter->AddObserver(TPropertyChangedEvent(&names, &TChangeRecorder::PropertyChanged));
  Adapter->SetShowRecordCounts(true);
  Adapter->CounterRecordCount(nullptr, QStringLiteral("shop"), QStringLiteral("customer"), 2);
  QObject* customer = Object(shop, QStringLiteral("customer"));
  EXPECT_EQ(Adapter->GetText(customer), QStringLiteral("customer (2)"));

  // Drops the notice that the count caused, so the size checked below covers the switch alone.
  texts.Items.clear();
  Adapter->SetShowRecordCounts(false);
  EXPECT_TRUE(Adapter->CountCache().isEmpty());
  EXPECT_EQ(Adapter->GetText(customer), QStringLiteral("customer"));
  // The objects told are those of the visible lists: customer and orders, big, and notes, four in
  // all. Only customer had a count, so the others are told as well. System and shadow tables are
  // hidden here and don't add to the number.
  const int objects = shop->Tables()->Count() + shop->Views()->Count() + shop->VirtualTables()->Count();
  EXPECT_EQ(texts.Items.size(), objects);
  EXPECT_TRUE(texts.Items.contains(customer));
  EXPECT_TRUE(texts.Items.contains(Object(shop, QStringLiteral("big"))));
  // Once for switching on and once for switching off.
  EXPECT_EQ(names.CountOf(QStringLiteral("ShowRecordCounts")), 2);

  // Counts come back only as they arrive anew.
  Adapter->SetShowRecordCounts(true);
  EXPECT_EQ(Adapter->GetText(customer), QStringLiteral("customer"));
}

TEST_F(SchemaTreeModelTest, ClosedDatabasesAndDroppedObjectsLeaveTheCache) {
  TDLSQLiteMetadata* shop = Open(QStringLiteral("shop.db"), QLatin1String(cShopScript), QStringLiteral("shop"));
  Open(QStringLiteral("other.db"), QStringLiteral("create table o(id);"), QStringLiteral("other"));
  Adapter->SetShowRecordCounts(true);
  const auto key = [](const char* alias, const char* name) {
    return TTreeViewAdapterSQLiteMetadata::CountCacheKey(QLatin1String(alias), QLatin1String(name));
  };
  Adapter->CounterRecordCount(nullptr, QStringLiteral("shop"), QStringLiteral("customer"), 1);
  Adapter->CounterRecordCount(nullptr, QStringLiteral("shop"), QStringLiteral("orders"), 1);
  Adapter->CounterRecordCount(nullptr, QStringLiteral("shop"), QStringLiteral("big"), 1);
  // The table is called o but its count arrives as O. The entry must outlive the checks below, so
  // names have to be compared without regard to case.
  Adapter->CounterRecordCount(nullptr, QStringLiteral("other"), QStringLiteral("O"), 1);

  // The cache is read right after the statement without waiting, so the entry must be gone by the
  // time Execute returns.
  shop->Database()->Execute(QStringLiteral("drop table customer;"));
  EXPECT_FALSE(Adapter->CountCache().contains(key("shop", "customer")));
  EXPECT_TRUE(Adapter->CountCache().contains(key("shop", "orders")));
  // big is a view. Clearing out dropped objects has to look at views as well as tables, or this
  // count would be lost.
  EXPECT_TRUE(Adapter->CountCache().contains(key("shop", "big")));
  // Letter case aside.
  EXPECT_TRUE(Adapter->CountCache().contains(key("other", "O")));

  // CloseCurrentDatabase acts on the current database, so shop is made current first.
  List->SetCurrentMetadata(shop);
  List->CloseCurrentDatabase();
  // Closing a database removes the counts kept under its alias, while those of the other database
  // stay.
  EXPECT_FALSE(Adapter->CountCache().contains(key("shop", "orders")));
  EXPECT_TRUE(Adapter->CountCache().contains(key("other", "O")));
}

TEST_F(SchemaTreeModelTest, TheListsNoticesArePassedOnUnchanged) {
  TNoticeRecorder recorder;
  Adapter->AddObserver(TDroqCollectionNotifyEvent(&recorder, &TNoticeRecorder::Notify));
  TDLSQLiteMetadata* db = Open(QStringLiteral("a.db"), QStringLiteral("create table t(id);"), QStringLiteral("a"));
  db->Database()->Execute(QStringLiteral("create table u(id);"));
  QList<TDroqCollectionNotification> actions;
  for (const auto& notice : recorder.Notices) {
    // The adapter passes the list's notices on under its own name as sender. Action and item are
    // what the list reported.
    EXPECT_EQ(notice.Sender, Adapter.get());
    actions.append(notice.Action);
  }
  // Opening and changing a database may give several notices, so these two are looked for anywhere
  // in the run. Just the last one is fixed: vnModified for the database whose schema changed.
  EXPECT_TRUE(actions.contains(vnAdded));
  EXPECT_TRUE(actions.contains(vnListModified));
  ASSERT_EQ(actions.last(), vnModified);
  EXPECT_EQ(recorder.Notices.last().Item, db);

  recorder.Notices.clear();
  List->CloseCurrentDatabase();
  // The checks below read the first notice, so an empty list has to end the test here.
  ASSERT_FALSE(recorder.Notices.isEmpty());
  EXPECT_EQ(recorder.Notices.first().Action, vnRemoved);
  // db belongs to a database that has been closed by now, so it is compared as a pointer and not
  // used.
  EXPECT_EQ(recorder.Notices.first().Item, db);
}

TEST_F(SchemaTreeModelTest, TheRootIsTheListAndMovesItsObserverAlong) {
  TNoticeRecorder recorder;
  Adapter->AddObserver(TDroqCollectionNotifyEvent(&recorder, &TNoticeRecorder::Notify));
  TChangeRecorder names;
  Adapter->AddObserver(TPropertyChangedEvent(&names, &TChangeRecorder::PropertyChanged));
  QObject stranger;
  // SetRoot accepts a QObject but throws if it is not a metadata list. The counts of 1 below also
  // show that this failed call announced nothing.
  EXPECT_THROW(Adapter->SetRoot(&stranger), EInvalidCast);

  // The test owns this list and the adapter merely refers to it, so the test can destroy it later
  // while it is still the root.
  auto other = std::make_unique<TMetadataList>();
  Adapter->SetRoot(other.get());
  EXPECT_EQ(Adapter->MetadataList(), other.get());
  // One call changes two properties, Root and MetadataList, and each is announced once.
  EXPECT_EQ(names.CountOf(QStringLiteral("Root")), 1);
  EXPECT_EQ(names.CountOf(QStringLiteral("MetadataList")), 1);
  // Open adds to the fixture's own list, which is no longer the root. Silence here shows that the
  // adapter has stopped observing it.
  Open(QStringLiteral("old.db"), QString(), QStringLiteral("old"));
  EXPECT_TRUE(recorder.Notices.isEmpty());
  // The same step on the new list does reach the recorder, so the observer has moved and was not
  // just removed.
  other->OpenDatabase(Create(QStringLiteral("new.db"), QString()), QStringLiteral("new"), false, QByteArray());
  EXPECT_FALSE(recorder.Notices.isEmpty());

  // A list that goes away leaves an empty tree, and the view is told to rebuild.
  recorder.Notices.clear();
  // Destroys the list while it is the root. The adapter must let go of it by itself, or GetRoot
  // would return a dangling pointer.
  other.reset();
  EXPECT_EQ(Adapter->GetRoot(), nullptr);
  ASSERT_EQ(recorder.Notices.size(), 1);
  EXPECT_EQ(recorder.Notices[0].Action, vnListModified);
}

} // namespace
