/*
 * Keeps one item per alias and table, found by a linear scan; storing columns and renaming a table
 * both go through Find.
 */
#include "ColumnsCache.h"

#include "System.Rtti.h"

#include <memory>

TColumnsCacheItem* TColumnsCache::Find(const QString& AliasName, const QString& TableName) const {
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->AliasName() == AliasName && Items(i)->TableName() == TableName)
      return Items(i);
  return nullptr;
}

void TColumnsCache::SetColumns(const QString& AliasName, const QString& TableName, const QStringList* Columns) {
  TColumnsCacheItem* item = Find(AliasName, TableName);
  if (!item) {
    auto created = std::make_unique<TColumnsCacheItem>();
    created->SetAliasName(AliasName);
    created->SetTableName(TableName);
    item = created.get();
    // The list takes the pointer here, while item still refers to the same object for the step
    // below.
    Add(created.release());
  }
  // With no columns, an item just added above is removed again at once, so an unknown table leaves
  // nothing behind.
  if (Columns && !Columns->isEmpty())
    item->SetColumns(*Columns);
  else
    Remove(item);
}

void TColumnsCache::RenameAlias(const QString& OldAliasName, const QString& NewAliasName) {
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->AliasName() == OldAliasName)
      Items(i)->SetAliasName(NewAliasName);
}

void TColumnsCache::RenameTable(const QString& AliasName, const QString& OldTableName, const QString& NewTableName) {
  if (TColumnsCacheItem* item = Find(AliasName, OldTableName))
    item->SetTableName(NewTableName);
}

void TColumnsCache::ClearAlias(const QString& AliasName) {
  // Counts down because Delete(i) shifts only later items, which were already checked.
  for (int i = Count() - 1; i >= 0; --i)
    if (Items(i)->AliasName() == AliasName)
      Delete(i);
}

void ColumnsCacheModuleStart() { RegisterClass<TColumnsCacheItem>(); }
