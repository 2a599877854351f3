/*
 * Owns the extension records through unique_ptr. Both Add overloads go through one duplicate test,
 * and Assign sends its copies the same way. An index is checked against Count(), and an object's
 * type is asserted, before the list is changed.
 */
#include "SQLite3.Extensions.h"

#include "SysUtils.h"
#include "System.Rtti.h"
#include "System.Unicode.Tools.h"

namespace {

// Hands the index back so that the check can sit inside a subscript: with count 3, 0 to 2 pass,
// while -1 and 3 throw.
int CheckIndex(int index, int count) {
  if (index < 0 || index >= count)
    throw EArgumentException(QStringLiteral("Argument out of range"));
  return index;
}

TSQLiteExtension* AsExtension(QObject* item) {
  auto* extension = qobject_cast<TSQLiteExtension*>(item);
  Assert(extension != nullptr, QStringLiteral("Invalid class typecast"));
  return extension;
}

} // namespace

TExtensionList::~TExtensionList() = default;

TSQLiteExtension* TExtensionList::Items(int index) const { return FItems[CheckIndex(index, Count())].get(); }

int TExtensionList::Add(std::unique_ptr<TSQLiteExtension>& item) {
  Assert(item != nullptr, QStringLiteral("Invalid class typecast"));
  for (const auto& held : FItems)
    if (SameTextAscii(held->FileName(), item->FileName()) && SameTextAscii(held->EntryPoint(), item->EntryPoint()) &&
        held->Auto() == item->Auto())
      return -1;
  FItems.push_back(std::move(item));
  return Count() - 1;
}

int TExtensionList::Add(QObject* item) {
  std::unique_ptr<TSQLiteExtension> extension(AsExtension(item));
  // An accepted record has moved out, so the release below acts on null. A refused one (-1) is
  // still held here, and the release keeps it from being deleted while the caller owns it.
  const int index = Add(extension);
  (void)extension.release();
  return index;
}

void TExtensionList::Assign(const TExtensionList& source) {
  // Clear() would empty the source as well if both were the same list.
  if (&source == this)
    return;
  Clear();
  for (const auto& item : source.FItems) {
    auto copy = std::make_unique<TSQLiteExtension>(item->FileName(), item->EntryPoint(), item->Auto());
    Add(copy);
  }
}

TSQLiteExtension* TExtensionList::Find(const QString& fileName, const QString& entryPoint) const {
  // Library names are compared as this system's file names are: letter case counts.
  for (const auto& item : FItems)
    if (item->FileName() == fileName && SameTextAscii(item->EntryPoint(), entryPoint))
      return item.get();
  return nullptr;
}

TSQLiteExtension* TExtensionList::FindByEntryPointAddr(const void* entryPointAddr) const {
  for (const auto& item : FItems)
    if (item->EntryPointAddr == entryPointAddr)
      return item.get();
  return nullptr;
}

void TExtensionList::SetItem(int index, QObject* item) {
  CheckIndex(index, Count());
  TSQLiteExtension* extension = AsExtension(item);
  // Resetting a unique_ptr to the pointer it already holds would delete the record and leave the
  // slot dangling.
  if (FItems[index].get() != extension)
    FItems[index].reset(extension);
}

void TExtensionList::Delete(int index) { FItems.erase(FItems.begin() + CheckIndex(index, Count())); }

void SQLiteExtensionsModuleStart() { RegisterClass<TSQLiteExtension>(); }
