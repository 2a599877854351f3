// The dependency order of schema objects for scripts: a topological sort over the sorted list, done
// with an explicit stack so that a long chain of views cannot exhaust the call stack.

#include "DbCommon.BaseMetadata.h"

#include "System.Rtti.h"

#include <QHash>
#include <algorithm>
#include <numeric>

namespace {

// Deps[p]: the sorted positions that position p depends on.
bool TopologicalOrder(const std::vector<int>& Sorted, const std::vector<std::vector<int>>& Deps,
                      std::vector<int>& Order) {
  const int count = static_cast<int>(Sorted.size());
  enum : char { Unvisited, Open, Done };
  // Open marks an item on the stack whose dependencies are still being placed, Done one that
  // already stands in Order.
  std::vector<char> state(count, Unvisited);
  struct TFrame {
    int Position;
    // The index of the dependency to look at when this frame is on top again, which takes the
    // place of a recursive call's return point.
    size_t Next;
  };
  std::vector<TFrame> stack;
  bool acyclic = true;
  Order.clear();
  Order.reserve(count);
  // Roots are taken in sorted order, so items that do not depend on each other keep that order as
  // far as their dependencies allow.
  for (int root = 0; root < count; ++root) {
    if (state[root] != Unvisited)
      continue;
    state[root] = Open;
    stack.push_back({root, 0});
    while (!stack.empty()) {
      TFrame& top = stack.back();
      const std::vector<int>& deps = Deps[top.Position];
      if (top.Next < deps.size()) {
        // Next moves on before the push, because push_back may move the frames and leave top
        // dangling.
        const int next = deps[top.Next++];
        if (state[next] == Unvisited) {
          state[next] = Open;
          stack.push_back({next, 0});
        } else if (state[next] == Open) {
          // A dependency on an item still waiting for its own: a cycle. The edge is left out, so the
          // item still gets a place.
          acyclic = false;
        }
        continue;
      }
      state[top.Position] = Done;
      // An item is placed after its dependencies. With position 0 depending on 1 and 1 on 2, Order
      // gets Sorted[2], Sorted[1], Sorted[0], which are indexes into the caller's list.
      Order.push_back(Sorted[top.Position]);
      stack.pop_back();
    }
  }
  return acyclic;
}

// Sorts indexes instead of the items, so the caller's list stays as it is; items that compare
// equal keep their order there.
std::vector<int> SortedPositions(const QList<QObject*>& Items, const TObjectCompare& Compare) {
  std::vector<int> sorted(Items.size());
  std::iota(sorted.begin(), sorted.end(), 0);
  std::stable_sort(sorted.begin(), sorted.end(), [&](int a, int b) { return Compare(Items[a], Items[b]) < 0; });
  return sorted;
}

} // namespace

bool OrderByDependency(const QList<QObject*>& Items, const TObjectCompare& Compare,
                       const TObjectReferences& References, std::vector<int>& Order) {
  const std::vector<int> sorted = SortedPositions(Items, Compare);
  QHash<QObject*, int> positionOf;
  positionOf.reserve(Items.size());
  // Goes backwards so that an item listed twice ends up with its first position, as a later insert
  // replaces an earlier one.
  for (int p = static_cast<int>(sorted.size()) - 1; p >= 0; --p)
    positionOf.insert(Items[sorted[p]], p);
  std::vector<std::vector<int>> deps(sorted.size());
  for (size_t p = 0; p < sorted.size(); ++p) {
    for (QObject* referenced : References(Items[sorted[p]])) {
      const auto found = positionOf.constFind(referenced);
      // References to objects outside the list have no place in the order, and an item's reference
      // to itself must not be reported as a cycle.
      if (found != positionOf.constEnd() && found.value() != static_cast<int>(p))
        deps[p].push_back(found.value());
    }
    // Makes the result independent of the order in which References names the objects.
    std::sort(deps[p].begin(), deps[p].end());
  }
  return TopologicalOrder(sorted, deps, Order);
}

// Asks Depends about each pair of different positions, so the cost grows with the square of the
// count. The inner loop runs upwards, which leaves deps sorted without a further step.
bool OrderByDependency(const QList<QObject*>& Items, const TObjectCompare& Compare, const TObjectDepends& Depends,
                       std::vector<int>& Order) {
  const std::vector<int> sorted = SortedPositions(Items, Compare);
  std::vector<std::vector<int>> deps(sorted.size());
  for (size_t p = 0; p < sorted.size(); ++p)
    for (size_t q = 0; q < sorted.size(); ++q)
      if (p != q && Depends(Items[sorted[p]], Items[sorted[q]]))
        deps[p].push_back(static_cast<int>(q));
  return TopologicalOrder(sorted, deps, Order);
}

QList<QObject*> metadata_detail::ItemsOf(const TDroqObjectListBase& List) {
  QList<QObject*> items;
  items.reserve(List.Count());
  for (int i = 0; i < List.Count(); ++i)
    items.append(List.GetItem(i));
  return items;
}

// An object of another class gives an empty list, so it counts as having no dependencies.
QList<QObject*> metadata_detail::ReferencesOf(QObject* Item) {
  QList<QObject*> result;
  if (auto* item = qobject_cast<TMetadataBaseItem*>(Item))
    result = ItemsOf(*item->References());
  return result;
}

void BaseMetadataModuleStart() {
  // Comes first because identifier properties need their conversions and comparer.
  DataIdentifierModuleStart();
  RegisterClass<TCloneableItem>();
  RegisterClass<TMetadataBaseItem>();
  RegisterClass<TBaseFieldInfo>();
  RegisterClass<TBaseIndexFieldInfo>();
  RegisterClass<TBaseConstraintInfo>();
  RegisterClass<TBaseIndexInfo>();
  RegisterClass<TBaseTriggerInfo>();
  RegisterClass<TBaseViewInfo>();
  RegisterClass<TBaseTableInfo>();
  RegisterClass<TCloneableItemList>();
  RegisterClass<TBaseIndexFieldInfoList>();
  RegisterClass<TBaseFieldInfoList>();
  RegisterClass<TBaseIndexInfoList>();
  RegisterClass<TBaseTriggerInfoList>();
  RegisterClass<TBaseTableInfoList>();
  RegisterClass<TSystemTableInfoList>();
  RegisterClass<TBaseViewInfoList>();
}
