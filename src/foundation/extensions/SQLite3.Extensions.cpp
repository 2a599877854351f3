/*
 * Keeps extension records unique within a list, and copies and finds them. Add takes ownership
 * only when it accepts an item, and Assign relies on that to free the copies that were turned
 * down.
 */
#include "SQLite3.Extensions.h"

#include "System.Rtti.h"
#include "System.ScopeGuard.h"
#include "System.Unicode.Tools.h"

namespace {

TSQLiteExtension* AsExtension(QObject* Item) {
  auto* extension = qobject_cast<TSQLiteExtension*>(Item);
  // A null Item fails the cast too, so it raises before the list is touched.
  if (!extension)
    throw EInvalidCast(QStringLiteral("Invalid class typecast"));
  return extension;
}

} // namespace

int TExtensionList::Add(QObject* Item) {
  const TSQLiteExtension* extension = AsExtension(Item);
  for (int i = 0; i < Count(); ++i) {
    const TSQLiteExtension* present = Items(i);
    if (SameTextAscii(present->FileName(), extension->FileName()) &&
        SameTextAscii(present->EntryPoint(), extension->EntryPoint()) && present->Auto() == extension->Auto())
      return -1;
  }
  return TDroqObjectListBase::Add(Item);
}

// The handle and the entry address are left null in the copy, as they belong to whoever loaded the
// library.
std::unique_ptr<TSQLiteExtension> CopyOfExtension(const TSQLiteExtension& Source) {
  auto copy = std::make_unique<TSQLiteExtension>();
  copy->SetFileName(Source.FileName());
  copy->SetEntryPoint(Source.EntryPoint());
  copy->SetAuto(Source.Auto());
  return copy;
}

void TExtensionList::Assign(const TExtensionList* Source) {
  BeginUpdate();
  auto endUpdate = ScopeExit([this] { EndUpdate(); });
  // Source must be a different list, since it is read only after this. A null Source just empties
  // the list.
  Clear();
  for (int i = 0; Source && i < Source->Count(); ++i) {
    auto copy = CopyOfExtension(*Source->Items(i));
    // On -1 the unique_ptr keeps the copy and deletes it.
    if (Add(copy.get()) >= 0)
      copy.release();
  }
}

TSQLiteExtension* TExtensionList::Find(const QString& FileName, const QString& EntryPoint) const {
  for (int i = 0; i < Count(); ++i)
    if (SameTextAscii(Items(i)->FileName(), FileName) && SameTextAscii(Items(i)->EntryPoint(), EntryPoint))
      return Items(i);
  return nullptr;
}

// Null finds the first item whose entry routine is unresolved.
TSQLiteExtension* TExtensionList::FindByEntryPointAddr(const void* EntryPointAddr) const {
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->EntryPointAddr == EntryPointAddr)
      return Items(i);
  return nullptr;
}

void TExtensionList::SetItem(int Index, QObject* Item) { TDroqObjectListBase::SetItem(Index, AsExtension(Item)); }

void SQLite3ExtensionsModuleStart() { RegisterClass<TSQLiteExtension>(); }
