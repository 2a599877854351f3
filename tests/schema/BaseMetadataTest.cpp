/*
 * Checks the schema model in memory: how items render and compare their properties, how lists keep
 * owner links, how a refresh gathers errors, how names are looked up, and how objects are sorted
 * by dependency. TTestMetadata replaces the database reader with a list of names, some of which
 * fail on purpose. For the sorting tests, MakeViews builds views that refer to each other by
 * position and NamesOf reads the resulting order back.
 */
#include "DbCommon.BaseMetadata.h"
#include "SchemaFixtures.h"
#include "System.Rtti.h"
#include "System.Services.h"

#include <algorithm>

namespace {

using BaseMetadataTest = SchemaTest;

TEST_F(BaseMetadataTest, FullSQLTypeAndOptionsText) {
  // A scale counts only together with a size: with an empty size and scale 2 the type stays plain
  // DECIMAL.
  struct TCase {
    const char* Size;
    const char* Scale;
    const char* Expected;
  } cases[] = {{"10", "2", "DECIMAL(10, 2)"}, {"10", "", "DECIMAL(10)"}, {"", "2", "DECIMAL"}};
  for (const TCase& c : cases) {
    TBaseFieldInfo field;
    field.SetSQLType(QStringLiteral("DECIMAL"));
    field.SetSize(QString::fromLatin1(c.Size));
    field.SetScale(QString::fromLatin1(c.Scale));
    EXPECT_EQ(field.FullSQLType(), QString::fromLatin1(c.Expected));
  }
  TSQLiteIndexInfo index;
  EXPECT_EQ(index.OptionsStr(), QString());
  index.SetOptions(ixUnique);
  EXPECT_EQ(index.OptionsStr(), QStringLiteral("UNIQUE"));
  // With both flags set only PRIMARY KEY is written, since it already implies uniqueness.
  index.SetOptions(ixPrimary | ixUnique);
  EXPECT_EQ(index.OptionsStr(), QStringLiteral("PRIMARY KEY"));
}

TEST_F(BaseMetadataTest, IdentifierPropertiesCompareAsNames) {
  TSQLiteFieldInfo a, b;
  a.SetFieldName(QStringLiteral("name"));
  // Quoting is not part of a name, so all three SQLite quoting styles equal the bare word.
  for (const char* same : {"\"name\"", "[name]", "`name`"}) {
    b.SetFieldName(QString::fromLatin1(same));
    EXPECT_TRUE(SameObjectProperties(&a, &b)) << same;
  }
  // Letter case does count as a property change, unlike in FindTable and FindObject, which ignore
  // it.
  b.SetFieldName(QStringLiteral("NAME"));
  EXPECT_FALSE(SameObjectProperties(&a, &b));
  QStringList changed;
  GetChangedProperties(&a, &b, changed);
  EXPECT_EQ(changed, QStringList{QStringLiteral("FieldName")});

  TSQLiteTableInfo t1, t2;
  // The qualifier and the name are unquoted separately, so each part may use its own quoting
  // style.
  t1.SetTableName(QStringLiteral("aux.t"));
  t2.SetTableName(QStringLiteral("[aux].\"t\""));
  EXPECT_TRUE(SameObjectProperties(&t1, &t2));
}

TEST_F(BaseMetadataTest, SettingTheSameNameNotifiesNothing) {
  TSQLiteTableInfo table;
  TSQLiteFieldInfo* field = AddField(table, QStringLiteral("a"));
  int renames = 0;
  struct TCounter : QObject {
    int* Count;
    void Renamed(QObject*, const QString&, const QString&) { ++*Count; }
  } counter;
  // Count has no initial value, so it must be set before a rename can reach the handler.
  counter.Count = &renames;
  table.OnFieldRename = TRenameEvent(&counter, &TCounter::Renamed);
  // The recorder and the rename handler are attached after AddField, so the field's first naming
  // is not counted.
  TNotifyRecorder recorder(field);
  field->SetFieldName(QStringLiteral("a"));
  EXPECT_TRUE(recorder.Names.isEmpty());
  EXPECT_EQ(renames, 0);
  field->SetFieldName(QStringLiteral("b"));
  EXPECT_EQ(recorder.Names, QStringList{QStringLiteral("FieldName")});
  EXPECT_EQ(renames, 1);
}

TEST_F(BaseMetadataTest, ListsKeepOwnerLinksAndClonesCopyTheTree) {
  TSQLiteTableInfo table;
  table.SetTableName(QStringLiteral("t"));
  TSQLiteFieldInfo* field = AddField(table, QStringLiteral("a"), QStringLiteral("INTEGER"));
  TSQLiteIndexInfo* index = AddIndex(table, QStringLiteral("ix"), {QStringLiteral("a")});
  EXPECT_EQ(field->Owner(), &table);
  EXPECT_EQ(index->Owner(), &table);
  // An index field is owned by its index, not by the table.
  EXPECT_EQ(index->IndexFields()->Items(0)->Owner(), index);

  std::unique_ptr<QObject> clone = CloneObject(&table);
  auto* copy = qobject_cast<TSQLiteTableInfo*>(clone.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(SameObjectProperties(&table, copy));
  ASSERT_EQ(copy->Fields()->Count(), 1);
  // A different pointer shows that the field was cloned, not shared between the two tables.
  EXPECT_NE(copy->Fields()->Items(0), field);
  EXPECT_EQ(copy->Fields()->Items(0)->Owner(), copy);
  // The copy is a tree of its own: renaming its column follows into its own index only.
  copy->Fields()->Items(0)->SetFieldName(QStringLiteral("b"));
  EXPECT_EQ(copy->Indexes()->Items(0)->IndexFields()->Items(0)->FieldName(), QStringLiteral("b"));
  EXPECT_EQ(index->IndexFields()->Items(0)->FieldName(), QStringLiteral("a"));

  // Extract takes the field out without deleting it and clears its owner, so the test has to
  // delete it.
  table.Fields()->Extract(field);
  EXPECT_EQ(field->Owner(), nullptr);
  delete field;
}

TEST_F(BaseMetadataTest, CopyPropertiesNeedsASchemaItem) {
  TSQLiteFieldInfo item;
  QObject other;
  EXPECT_THROW(item.CopyProperties(&other), EInvalidCast);
}

// A model whose reader fails for the tables named in Failing.
class TTestMetadata : public TBaseMetadata {
public:
  QStringList Names;
  QStringList Failing;

  // Each name has its own try block, so a table that fails costs only itself and the loop goes on
  // with the next.
  void RefreshTables(QStringList& Errors) override {
    Tables()->Clear();
    for (const QString& name : Names) {
      try {
        if (Failing.contains(name))
          throw Exception(QStringLiteral("cannot read ") + name);
        auto table = std::make_unique<TBaseTableInfo>();
        table->SetTableName(name);
        // This flag decides whether the table appears in SystemTables or in UserTables.
        table->SetIsSystemTable(name.startsWith(QStringLiteral("sqlite_")));
        // The list takes ownership here; until then the unique_ptr frees the table if a setter
        // throws.
        Tables()->Add(table.release());
      } catch (...) {
        // Only the list is passed, so the error must be taken from the exception in flight; call
        // this inside a catch block.
        AddRefreshError(Errors);
      }
    }
  }
};

TEST_F(BaseMetadataTest, RefreshReadsEveryObjectAndReportsFailuresTogether) {
  // Both settings end in the same summary exception. The flag only decides whether each error also
  // goes to the exception handler: nothing is shown when ignoring, one message otherwise.
  for (bool ignore : {true, false}) {
    TTestMetadata model;
    model.Names = {QStringLiteral("a"), QStringLiteral("bad"), QStringLiteral("sqlite_stat1")};
    model.Failing = {QStringLiteral("bad")};
    model.SetIgnoreRefreshErrors(ignore);
    QStringList shown;
    SetExceptionHandler([&](std::exception_ptr e) { shown.append(ExceptionMessage(e)); });
    try {
      model.Refresh();
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(),
                QStringLiteral("The following errors were encountered while refreshing schema: \n\ncannot read bad\n"));
    }
    // The handler refers to the local list shown, so it must be removed before that list goes out
    // of scope.
    SetExceptionHandler(nullptr);
    EXPECT_EQ(shown, ignore ? QStringList() : QStringList{QStringLiteral("cannot read bad")});
    // The tables a and sqlite_stat1 remain, one in each split list; the failed one was never
    // added.
    EXPECT_EQ(model.Tables()->Count(), 2);
    EXPECT_EQ(model.UserTables()->Count(), 1);
    EXPECT_EQ(model.SystemTables()->Count(), 1);
    EXPECT_EQ(model.Tables()->Items(0)->Owner(), &model);
    // A removed table leaves no dangling entry in the split lists.
    model.RemoveTable(model.Tables()->Items(1));
    EXPECT_EQ(model.SystemTables()->Count(), 0);
    EXPECT_EQ(model.Tables()->Count(), 1);
  }
}

TEST_F(BaseMetadataTest, LookupsCompareNamesWithMainAndWithoutLetterCase) {
  TTestMetadata model;
  model.Names = {QStringLiteral("main.Orders"), QStringLiteral("aux.\"x y\"")};
  model.Refresh();
  // The test model's reader fills only tables, so the view is added by hand.
  auto view = std::make_unique<TSQLiteViewInfo>();
  view->SetViewName(QStringLiteral("v"));
  model.Views()->Add(view.release());

  TBaseTableInfo* table = nullptr;
  EXPECT_TRUE(model.FindTable(QStringLiteral("orders"), table));
  EXPECT_EQ(table, model.Tables()->Items(0));
  EXPECT_TRUE(model.FindTable(QStringLiteral("[AUX].[x y]"), table));
  // A qualifier other than main must match, even though the bare name orders exists.
  EXPECT_FALSE(model.FindTable(QStringLiteral("temp.orders"), table));
  // FindTable sets the result to null on a miss, whereas FindObject below leaves the previous
  // result in place. Callers should rely on the returned bool.
  EXPECT_EQ(table, nullptr);
  TMetadataBaseItem* found = nullptr;
  EXPECT_TRUE(model.FindObject(QStringLiteral("main.V"), found));
  EXPECT_EQ(found, model.Views()->Items(0));
  EXPECT_FALSE(model.FindObject(QStringLiteral("w"), found));
  EXPECT_EQ(found, model.Views()->Items(0));
}

// Views named Names[i] where view i reads the views of Reads[i].
std::unique_ptr<TBaseViewInfoList> MakeViews(const QStringList& Names, const QList<QList<int>>& Reads) {
  auto list = std::make_unique<TBaseViewInfoList>();
  for (const QString& name : Names) {
    auto view = std::make_unique<TSQLiteViewInfo>();
    view->SetViewName(name);
    list->Add(view.release());
  }
  // References need a second pass, because a view may read one that comes later in the list. The
  // numbers are positions in Names before any sorting.
  for (int i = 0; i < Reads.size(); ++i)
    for (int j : Reads[i])
      list->Items(i)->References()->Add(list->Items(j));
  return list;
}

QStringList NamesOf(const TBaseViewInfoList& List) {
  QStringList names;
  for (int i = 0; i < List.Count(); ++i)
    names.append(List.Items(i)->ViewName());
  return names;
}

TEST_F(BaseMetadataTest, DependencySortPutsReadViewsFirst) {
  auto empty = MakeViews({}, {});
  EXPECT_TRUE(SortMetadataObjects(*empty));

  // a reads c; b reads nothing; c reads nothing; d reads a.
  auto views = MakeViews({QStringLiteral("d"), QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")},
                         {{3}, {}, {}, {1}});
  EXPECT_TRUE(SortMetadataObjects(*views));
  // The order is by name, except that each view is preceded by what it reads: a comes first but
  // pulls c ahead of it, then b, then d, whose a is already placed.
  EXPECT_EQ(NamesOf(*views),
            (QStringList{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("d")}));

  // Kinds first: a table before a view whatever the names.
  auto table = std::make_unique<TSQLiteTableInfo>();
  table->SetTableName(QStringLiteral("z"));
  auto view = std::make_unique<TSQLiteViewInfo>();
  view->SetViewName(QStringLiteral("a"));
  // Passing false keeps the list from owning its items, which the two unique_ptrs delete.
  TCloneableItemList all(false);
  all.Add(view.get());
  all.Add(table.get());
  EXPECT_TRUE(SortObjectsByDependency(all, CompareMetadataItems, ItemReferences));
  EXPECT_EQ(all.Items(0), table.get());
}

TEST_F(BaseMetadataTest, DependencyCycleAnswersFalseAndKeepsEveryItem) {
  // Views a and b read each other, while c stands outside the cycle.
  auto views = MakeViews({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, {{1}, {0}, {}});
  TBaseViewInfoList* list = views.get();
  EXPECT_FALSE(SortMetadataObjects(*list));
  // The names are sorted before comparing because the order after a failed sort is not what is
  // tested, only that nothing is lost or doubled.
  QStringList names = NamesOf(*list);
  names.sort();
  EXPECT_EQ(names, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
  EXPECT_FALSE(SortObjectsByDependency(*list, CompareMetadataItems, ItemReferences));
  EXPECT_EQ(list->Count(), 3);
}

TEST_F(BaseMetadataTest, LongChainSortsWithoutDeepRecursion) {
  // v0000 reads v0001, which reads v0002, ...: name order is the reverse of the needed order.
  constexpr int count = 2000;
  QStringList names;
  QList<QList<int>> reads;
  for (int i = 0; i < count; ++i) {
    // Padding to four digits makes text order equal number order; unpadded, v10 would sort before
    // v2.
    names.append(QStringLiteral("v%1").arg(i, 4, 10, QLatin1Char('0')));
    reads.append(i + 1 < count ? QList<int>{i + 1} : QList<int>{});
  }
  std::reverse(names.begin(), names.end());
  std::reverse(reads.begin(), reads.end());
  // Reversing moved the views but not the positions stored in reads, so each is mirrored too:
  // v0000, now at 1999, reads v0001, whose position 1 becomes 2000 - 1 - 1 = 1998.
  for (QList<int>& r : reads)
    for (int& j : r)
      j = count - 1 - j;
  auto views = MakeViews(names, reads);
  EXPECT_TRUE(SortMetadataObjects(*views));
  // The view that reads nothing, v1999, has to come first and v0000 last. ASSERT stops at the
  // first mismatch instead of reporting up to 2000.
  for (int i = 0; i < count; ++i)
    ASSERT_EQ(views->Items(i)->ViewName(), QStringLiteral("v%1").arg(count - 1 - i, 4, 10, QLatin1Char('0')));
}

} // namespace
