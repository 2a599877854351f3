/*
 * Checks the lists that hold what is known about databases: their extensions, their column names,
 * and the cache items that combine attached databases with extensions. The Describe helpers turn a
 * list into one text per item, so a single comparison covers content and order together. The
 * extension and column tests settle which entries count as equal, and what assigning, renaming and
 * clearing leave behind. The last test sends a whole cache through JSON and then copies it, to
 * show that nested lists survive both.
 */
#include "DbCache.h"
#include "ColumnsCache.h"
#include "ModelFixtures.h"
#include "SQLite3.ExtensionsExt.h"
#include "System.JSON.Serialization.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// The caller owns the result until a list accepts it; a list that refuses it leaves it with the
// caller.
TSQLiteExtension* NewExtension(const QString& FileName, const QString& EntryPoint, bool Auto) {
  auto* extension = new TSQLiteExtension;
  extension->SetFileName(FileName);
  extension->SetEntryPoint(EntryPoint);
  extension->SetAuto(Auto);
  return extension;
}

// Each item becomes file|entry point|mode. An empty entry point shows as two bars in a row, as in
// "b.so||manual".
QStringList Describe(const TDroqObjectList<TSQLiteExtension>& List) {
  QStringList result;
  for (int i = 0; i < List.Count(); ++i)
    result.append(List.Items(i)->FileName() + QLatin1Char('|') + List.Items(i)->EntryPoint() + QLatin1Char('|') +
                  (List.Items(i)->Auto() ? QStringLiteral("auto") : QStringLiteral("manual")));
  return result;
}

// Each item becomes alias.table=columns, with the columns in their stored order, so "b,a" and
// "a,b" count as different.
QStringList Describe(const TColumnsCache& Cache) {
  QStringList result;
  for (int i = 0; i < Cache.Count(); ++i)
    result.append(Cache.Items(i)->AliasName() + QLatin1Char('.') + Cache.Items(i)->TableName() + QLatin1Char('=') +
                  Cache.Items(i)->Columns().join(QLatin1Char(',')));
  return result;
}

TEST(ExtensionListTest, DuplicatesAreRefusedAndFindIgnoresAuto) {
  TExtensionList list;
  EXPECT_EQ(list.Add(NewExtension(QStringLiteral("/lib/ext.so"), QStringLiteral("init"), false)), 0);
  // The list answers -1 for a duplicate and does not take it over, so the smart pointer has to
  // free it. File name and entry point match regardless of case.
  std::unique_ptr<TSQLiteExtension> duplicate(
      NewExtension(QStringLiteral("/LIB/EXT.so"), QStringLiteral("INIT"), false));
  EXPECT_EQ(list.Add(duplicate.get()), -1);
  // The same file and entry point with another Auto value is an item of its own, at index 1. Find
  // does not look at Auto, so it returns the earlier of the two.
  EXPECT_EQ(list.Add(NewExtension(QStringLiteral("/lib/ext.so"), QStringLiteral("init"), true)), 1);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Find(QStringLiteral("/lib/EXT.so"), QStringLiteral("Init")), list.Items(0));
  // An empty entry point is no wildcard: it matches just an item whose entry point is empty too.
  EXPECT_EQ(list.Find(QStringLiteral("/lib/ext.so"), QString()), nullptr);
  // The address of a local variable is enough, since the list merely compares it.
  int entry = 0;
  list.Items(1)->EntryPointAddr = &entry;
  EXPECT_EQ(list.FindByEntryPointAddr(&entry), list.Items(1));
}

TEST(ExtensionListTest, AssignCopiesWhatIsStoredOnly) {
  TExtensionList source;
  source.Add(NewExtension(QStringLiteral("a.so"), QStringLiteral("a_init"), true));
  source.Add(NewExtension(QStringLiteral("b.so"), QString(), false));
  int handle = 0;
  // Handle and address belong to a loaded extension in this process. They are set here to prove
  // that Assign leaves them null in the copies.
  source.Items(0)->ExtensionHandle = &handle;
  source.Items(0)->EntryPointAddr = &handle;

  TExtensionListExt settingsList;
  settingsList.Add(NewExtension(QStringLiteral("old.so"), QString(), true));
  // Replaces the content instead of adding to it: old.so is gone afterwards. Source and target may
  // be different list classes.
  settingsList.Assign(&source);
  EXPECT_EQ(Describe(settingsList), (QStringList{"a.so|a_init|auto", "b.so||manual"}));
  EXPECT_EQ(settingsList.Items(0)->ExtensionHandle, nullptr);
  EXPECT_EQ(settingsList.Items(0)->EntryPointAddr, nullptr);

  TExtensionList empty;
  // An empty source is no special case and empties the target.
  settingsList.Assign(&empty);
  EXPECT_EQ(settingsList.Count(), 0);
}

TEST(ColumnsCacheTest, FindSetRenameAndClear) {
  TColumnsCache cache;
  const QStringList none;
  // An empty list and a null pointer both mean "no columns", and neither may leave an empty item
  // behind.
  cache.SetColumns(QStringLiteral("main"), QStringLiteral("t"), &none);
  cache.SetColumns(QStringLiteral("main"), QStringLiteral("u"), nullptr);
  EXPECT_EQ(cache.Count(), 0) << "an item made for no columns is removed again";

  const QStringList ab{QStringLiteral("a"), QStringLiteral("b")};
  cache.SetColumns(QStringLiteral("main"), QStringLiteral("Orders"), &ab);
  cache.SetColumns(QStringLiteral("main"), QStringLiteral("Items"), &ab);
  cache.SetColumns(QStringLiteral("other"), QStringLiteral("Orders"), &ab);
  cache.SetColumns(QStringLiteral("main"), QStringLiteral("Lines"), &ab);
  const QStringList ba{QStringLiteral("b"), QStringLiteral("a")};
  // The pair main and Orders is already there, so its columns are replaced in place. The item
  // stays first and the count stays at four.
  cache.SetColumns(QStringLiteral("main"), QStringLiteral("Orders"), &ba);
  EXPECT_EQ(Describe(cache), (QStringList{"main.Orders=b,a", "main.Items=a,b", "other.Orders=a,b", "main.Lines=a,b"}));

  // Unlike the extension list, this cache tells upper from lower case, both in the alias and in
  // the table name.
  EXPECT_EQ(cache.Find(QStringLiteral("main"), QStringLiteral("orders")), nullptr);
  EXPECT_EQ(cache.Find(QStringLiteral("MAIN"), QStringLiteral("Orders")), nullptr);
  EXPECT_EQ(cache.Find(QStringLiteral("other"), QStringLiteral("Orders")), cache.Items(2));

  cache.RenameTable(QStringLiteral("main"), QStringLiteral("Items"), QStringLiteral("Products"));
  // Renaming a table that is not in the cache does nothing; in particular it creates no item.
  cache.RenameTable(QStringLiteral("main"), QStringLiteral("Missing"), QStringLiteral("X"));
  // Changes the alias of the three items under main and leaves the one under other as it was.
  cache.RenameAlias(QStringLiteral("main"), QStringLiteral("db1"));
  EXPECT_EQ(Describe(cache), (QStringList{"db1.Orders=b,a", "db1.Products=a,b", "other.Orders=a,b", "db1.Lines=a,b"}));

  // Null columns for an existing item remove that item. It was the last one outside db1, so
  // clearing db1 then empties the cache.
  cache.SetColumns(QStringLiteral("other"), QStringLiteral("Orders"), nullptr);
  cache.ClearAlias(QStringLiteral("db1"));
  EXPECT_EQ(cache.Count(), 0);
}

TEST(DbCacheTest, AnItemReadsBackWithItsAttachedDatabasesAndExtensions) {
  DbCacheModuleStart();
  TDbCache cache;
  auto* item = new TDbCacheItem;
  item->SetFileName(QStringLiteral("/data/main.db"));
  item->SetAliasName(QStringLiteral("main.db"));
  item->SetEncryptionKey(QStringLiteral("x'0A1B'"));
  item->SetOpenReadOnly(true);
  item->SetLayout(QStringLiteral("<layout/>"));
  // Added against alphabetical order, as are the extensions z.so and a.so below, so a list that
  // sorted itself on the way would be noticed.
  for (const char* alias : {"second", "first"}) {
    auto* attached = new TDbItem;
    attached->SetAliasName(QString::fromLatin1(alias));
    attached->SetFileName(QStringLiteral("/data/") + QString::fromLatin1(alias) + QStringLiteral(".db"));
    attached->SetEncryptionKey(QStringLiteral("x'FF'"));
    // The nested lists belong to the item, which is itself handed to the cache below. The test
    // therefore frees none of these objects itself.
    item->DbItems()->Add(attached);
  }
  item->Extensions()->Add(NewExtension(QStringLiteral("z.so"), QStringLiteral("z_init"), false));
  item->Extensions()->Add(NewExtension(QStringLiteral("a.so"), QString(), false));
  cache.Add(item);

  TDbCache read;
  // The whole tree goes to JSON text and from there into an empty cache, so what is checked next
  // can have come only from the text.
  TSerializer::JSONToObject(TSerializer::ObjectToJSONText(&cache), &read);
  ASSERT_EQ(read.Count(), 1);
  // Points into read, which still owns the item, so read must stay unchanged for as long as back
  // is used.
  const TDbCacheItem* back = read.Items(0);
  EXPECT_EQ(back->FileName(), QStringLiteral("/data/main.db"));
  EXPECT_EQ(back->EncryptionKey(), QStringLiteral("x'0A1B'"));
  EXPECT_TRUE(back->OpenReadOnly());
  EXPECT_EQ(back->Layout(), QStringLiteral("<layout/>"));
  ASSERT_EQ(back->DbItems()->Count(), 2);
  EXPECT_EQ(back->DbItems()->Items(0)->AliasName(), QStringLiteral("second"));
  EXPECT_EQ(back->DbItems()->Items(1)->FileName(), QStringLiteral("/data/first.db"));
  EXPECT_EQ(back->DbItems()->Items(1)->EncryptionKey(), QStringLiteral("x'FF'"));
  EXPECT_EQ(Describe(*back->Extensions()), (QStringList{"z.so|z_init|manual", "a.so||manual"}));

  // A copy of the list owns copies of the item's lists.
  TDbCache copy;
  copy.CopyFrom(&read);
  // A different address shows that the copied item has its own list of databases. Sharing one list
  // between two owning items would free it twice.
  EXPECT_NE(copy.Items(0)->DbItems(), back->DbItems());
  EXPECT_EQ(copy.Items(0)->DbItems()->Count(), 2);
  EXPECT_EQ(copy.Items(0)->Extensions()->Count(), 2);
}

} // namespace
