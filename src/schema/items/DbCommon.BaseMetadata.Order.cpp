// The dependency order of schema objects for scripts: a topological sort over the sorted list, done
// with an explicit stack so that a long chain of views cannot exhaust the call stack.

#include "DbCommon.BaseMetadata.h"

#include "Data.QuoteTools.h"
#include "System.Rtti.h"

#include <QHash>
#include <algorithm>
#include <numeric>
#include <typeinfo>

namespace {

// Deps[p]: the sorted positions that position p depends on.
bool TopologicalOrder(const std::vector<int>& Sorted, const std::vector<std::vector<int>>& Deps,
                      std::vector<int>& Order) {
  const int count = static_cast<int>(Sorted.size());
  enum : char { Unvisited, Open, Done };
  // Unvisited items have not been reached, Open ones are on the stack, and Done ones have their
  // place in Order.
  std::vector<char> state(count, Unvisited);
  struct TFrame {
    // Position points into Sorted and Deps; Next is the first dependency of that position not yet
    // looked at.
    int Position;
    size_t Next;
  };
  std::vector<TFrame> stack;
  bool acyclic = true;
  Order.clear();
  Order.reserve(count);
  for (int root = 0; root < count; ++root) {
    // An earlier root may have placed this item already as one of its dependencies.
    if (state[root] != Unvisited)
      continue;
    state[root] = Open;
    stack.push_back({root, 0});
    while (!stack.empty()) {
      TFrame& top = stack.back();
      const std::vector<int>& deps = Deps[top.Position];
      if (top.Next < deps.size()) {
        // Next has to be advanced before the push below: push_back may reallocate the stack, after
        // which top must not be touched.
        const int next = deps[top.Next++];
        if (state[next] == Unvisited) {
          state[next] = Open;
          stack.push_back({next, 0});
        } else if (state[next] == Open) {
          // A dependency on an item still waiting for its own: a cycle. The edge is left out, so the
          // item still gets a place.
          acyclic = false;
        }
        // Goes back to the top of the stack, which is now the dependency if one was pushed, so
        // that it is finished first.
        continue;
      }
      state[top.Position] = Done;
      // Reached once the dependencies are placed. If a view at position 0 needs a table at
      // position 3, the table's index is appended first although it sorts later.
      Order.push_back(Sorted[top.Position]);
      stack.pop_back();
    }
  }
  return acyclic;
}

// Ordinal order with the letters A to Z folded, as names are compared.
bool LessAsciiFolded(const QString& A, const QString& B) {
  // Other letters are compared by code unit, so the order does not vary with the locale.
  const auto fold = [](char16_t c) -> char16_t { return c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c; };
  const qsizetype n = std::min(A.size(), B.size());
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t a = fold(A.at(i).unicode());
    const char16_t b = fold(B.at(i).unicode());
    if (a != b)
      return a < b;
  }
  // When one name begins with the other the shorter comes first: "Item" before "items".
  return A.size() < B.size();
}

// IsLess gets two indexes into the caller's list. The sort is stable, so equal items stay in the
// order in which they were given.
template <class Less> std::vector<int> SortedPositions(qsizetype Count, Less IsLess) {
  std::vector<int> sorted(Count);
  std::iota(sorted.begin(), sorted.end(), 0);
  std::stable_sort(sorted.begin(), sorted.end(), IsLess);
  return sorted;
}

std::vector<int> SortedPositions(const QList<QObject*>& Items, const TObjectCompare& Compare) {
  return SortedPositions(Items.size(), [&](int a, int b) { return Compare(Items[a], Items[b]) < 0; });
}

// The second parameter holds the result of SortedPositions. Dependencies are turned from object
// pointers into positions in it, which is the form TopologicalOrder works on.
bool DependencyOrder(const QList<QObject*>& Items, const std::vector<int>& sorted, const TObjectReferences& References,
                     std::vector<int>& Order) {
  QHash<QObject*, int> positionOf;
  positionOf.reserve(Items.size());
  // Filled from the back so that of two equal pointers the first position wins.
  for (int p = static_cast<int>(sorted.size()) - 1; p >= 0; --p)
    positionOf.insert(Items[sorted[p]], p);
  std::vector<std::vector<int>> deps(sorted.size());
  for (size_t p = 0; p < sorted.size(); ++p) {
    for (QObject* referenced : References(Items[sorted[p]])) {
      const auto found = positionOf.constFind(referenced);
      // Skips objects that are not in the list, and self references, which would otherwise look
      // like cycles.
      if (found != positionOf.constEnd() && found.value() != static_cast<int>(p))
        deps[p].push_back(found.value());
    }
    // Dependencies are visited in sorted order, whatever order References returned them in.
    std::sort(deps[p].begin(), deps[p].end());
  }
  return TopologicalOrder(sorted, deps, Order);
}

} // namespace

bool OrderByDependency(const QList<QObject*>& Items, const TObjectCompare& Compare, const TObjectReferences& References,
                       std::vector<int>& Order) {
  return DependencyOrder(Items, SortedPositions(Items, Compare), References, Order);
}

// Order receives indexes into Items. The result is false when a cycle was met; Order then still
// holds every item, but some stand before one they depend on.
bool OrderMetadataByDependency(const QList<QObject*>& Items, std::vector<int>& Order) {
  // CompareMetadataItems with its keys taken once per item instead of once per comparison.
  struct TKey {
    // Points to a type_info object, which lives until the program ends.
    const std::type_info* Class;
    int SortOrder;
    QString Name;
  };
  std::vector<TKey> keys;
  keys.reserve(Items.size());
  for (QObject* item : Items) {
    auto* metadata = qobject_cast<TMetadataBaseItem*>(item);
    // Checked before the pointer is used, since the cast gives null for an object of another
    // class.
    Assert(metadata != nullptr, QStringLiteral("Schema items expected"));
    // typeid of the dereferenced pointer gives the item's actual class, not TMetadataBaseItem.
    keys.push_back({&typeid(*metadata), metadata->SortOrder(), UnquoteIdentifier(metadata->Name())});
  }
  const std::vector<int> sorted = SortedPositions(Items.size(), [&](int a, int b) {
    const TKey& ka = keys[a];
    const TKey& kb = keys[b];
    // Compares the type_info objects and not their addresses, as one class may have several of
    // them across libraries.
    if (*ka.Class == *kb.Class)
      return LessAsciiFolded(ka.Name, kb.Name);
    // Items of different classes are grouped by SortOrder; their names play no part.
    return ka.SortOrder < kb.SortOrder;
  });
  return DependencyOrder(Items, sorted, metadata_detail::ReferencesOf, Order);
}

// For callers that can only answer whether one item depends on another. It calls Depends for each
// ordered pair: 100 items take 9900 calls, so the form with References suits long lists better.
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

// Items that are not schema items yield an empty list, not an error.
QList<QObject*> metadata_detail::ReferencesOf(QObject* Item) {
  QList<QObject*> result;
  if (auto* item = qobject_cast<TMetadataBaseItem*>(Item))
    result = ItemsOf(*item->References());
  return result;
}

void BaseMetadataModuleStart() {
  // Conversions and comparer for identifier properties are put in place before the classes that
  // may use them.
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
