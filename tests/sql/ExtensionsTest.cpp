// Extension records and their list without duplicates.

#include "SQLite3.Extensions.h"
#include "SysUtils.h"
#include "System.Rtti.h"

#include <gtest/gtest.h>

namespace {

// Builds extension records and puts them through the list that holds them. Ownership is the main
// thread: Add takes a smart pointer by reference and empties it when it accepts the record, while
// the object interface takes raw pointers that the test has released. Duplicates, lookups, copying
// and wrong arguments are checked on top of that.
std::unique_ptr<TSQLiteExtension> Extension(const char* file, const char* entry, bool isAuto) {
  return std::make_unique<TSQLiteExtension>(QString::fromLatin1(file), QString::fromLatin1(entry), isAuto);
}

TEST(ExtensionsTest, AddRefusesDuplicatesOfTheSameKind) {
  TExtensionList list;
  auto first = Extension("ext.so", "init", false);
  EXPECT_EQ(list.Add(first), 0);
  EXPECT_EQ(first, nullptr);
  auto duplicate = Extension("EXT.so", "INIT", false);
  // The duplicate check ignores letter case in both texts but includes the automatic flag, so the
  // same file is accepted below as an automatic extension.
  EXPECT_EQ(list.Add(duplicate), -1);
  ASSERT_NE(duplicate, nullptr); // still the caller's
  auto automatic = Extension("ext.so", "init", true);
  EXPECT_EQ(list.Add(automatic), 1);
  EXPECT_EQ(list.Count(), 2);

  // Find looks at file and entry point only; file names keep their letter case on this system.
  EXPECT_EQ(list.Find(QStringLiteral("ext.so"), QStringLiteral("INIT")), list.Items(0));
  EXPECT_EQ(list.Find(QStringLiteral("EXT.so"), QStringLiteral("init")), nullptr);
  int marker = 0;
  // Any distinct address will do, since the lookup just compares it.
  list.Items(1)->EntryPointAddr = &marker;
  EXPECT_EQ(list.FindByEntryPointAddr(&marker), list.Items(1));
  // Null matches a record whose address was never set, so a result does not prove that the
  // extension is loaded.
  EXPECT_EQ(list.FindByEntryPointAddr(nullptr), list.Items(0));
}

TEST(ExtensionsTest, AssignCopiesWithoutHandlesAndCollapsesDuplicates) {
  TExtensionList source;
  auto a = Extension("a.so", "", false);
  source.Add(a);
  int handle = 0;
  source.Items(0)->ExtensionHandle = &handle;
  IObjectList& raw = source;
  raw.Add(Extension("b.so", "x", true).release());
  TExtensionList target;
  auto stale = Extension("old.so", "", false);
  target.Add(stale);
  target.Assign(source);
  // The record that was in the target before is gone: Assign replaces the content and does not
  // append.
  ASSERT_EQ(target.Count(), 2);
  EXPECT_EQ(target.Items(0)->FileName(), QStringLiteral("a.so"));
  // The handle stays with the source record; the copy starts without one.
  EXPECT_EQ(target.Items(0)->ExtensionHandle, nullptr);
  EXPECT_TRUE(target.Items(1)->Auto());
}

TEST(ExtensionsTest, ObjectListInterface) {
  TExtensionList list;
  IObjectList* items = qobject_cast<IObjectList*>(&list);
  ASSERT_NE(items, nullptr);
  EXPECT_EQ(items->Add(Extension("a.so", "", false).release()), 0);
  items->SetItem(0, Extension("b.so", "", false).release());
  EXPECT_EQ(qobject_cast<TSQLiteExtension*>(items->GetItem(0))->FileName(), QStringLiteral("b.so"));
  EXPECT_THROW(items->GetItem(1), EArgumentException);
  QObject other;
  // The object lives on the stack, so it must be refused before the list could take it over.
  EXPECT_THROW(items->SetItem(0, &other), EAssertionFailed);
  items->Delete(0);
  EXPECT_EQ(items->Count(), 0);

  SQLiteExtensionsModuleStart();
  // The class can be looked up by name once the module start has registered it.
  EXPECT_EQ(GetClass(QStringLiteral("TSQLiteExtension")), &TSQLiteExtension::staticMetaObject);
}

} // namespace
