/*
 * Gives each remembered database its own attached-database and extension lists; the setters copy
 * into them and keep the list objects.
 */
#include "DbCache.h"

#include "System.Rtti.h"

TDbCacheItem::TDbCacheItem(QObject* parent)
    : TDbItem(parent), FDbItems(std::make_unique<TDbItemList>()), FExtensions(std::make_unique<TExtensionList>()) {}

TDbCacheItem::~TDbCacheItem() = default;

// Null empties the list; passing the item's own list changes nothing.
void TDbCacheItem::SetDbItems(TDbItemList* Value) {
  if (!Value)
    FDbItems->Clear();
  else if (Value != FDbItems.get())
    FDbItems->CopyFrom(Value);
}

void TDbCacheItem::SetExtensions(TExtensionList* Value) {
  if (Value != FExtensions.get())
    FExtensions->Assign(Value);
}

void DbCacheModuleStart() {
  RegisterClass<TDbItem>();
  RegisterClass<TDbCacheItem>();
  SQLite3ExtensionsModuleStart();
}
