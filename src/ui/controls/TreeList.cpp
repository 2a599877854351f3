/*
 * Reads or sets the focused node by position; the second child of a node reads as 1, whatever its
 * depth.
 */
#include "TreeList.h"

int TDroqTreeList::ItemIndex() const {
  QTreeWidgetItem* item = currentItem();
  if (!item)
    return -1;
  if (QTreeWidgetItem* parent = item->parent())
    return parent->indexOfChild(item);
  return indexOfTopLevelItem(item);
}

void TDroqTreeList::SetItemIndex(int Value) {
  if (Value >= 0 && Value < topLevelItemCount()) {
    setCurrentItem(topLevelItem(Value));
  } else {
    setCurrentItem(nullptr);
  }
}
