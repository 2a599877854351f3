#pragma once
// The contract between a tree control and a tree model that knows nothing of controls. The model
// answers questions about plain objects (the root, how many children an item has, which object is
// child number i, the text, stable name and picture name of an item) and tells its observers when
// parts of the tree changed; the control builds and refreshes its nodes from those answers alone.
// Items are the model's own objects: the identity of the object identifies a node, and the same
// object comes back in every later answer and notice. See docs/schema-tree.md.

#include "System.Collections.h"

#include <QObject>
#include <QString>

// (Sender, Item): the text of Item changed, nothing else; Sender is the adapter.
using TTextChangeEvent = TMethod<QObject*, QObject*>;

// A list of any objects that does not own them: the items selected in a tree.
class TDroqSelectionList : public TDroqObjectList<QObject> {
  Q_OBJECT
public:
  Q_INVOKABLE TDroqSelectionList() : TDroqObjectList<QObject>(false) {}
};

// Structural notices (AddObserver) mean, for a consumer:
//   vnAdded                 a new child of the root: build its node with its whole subtree
//   vnRemoved, vnExtracted  an item that left the tree: delete its node with its subtree
//   vnModified              a top-level item whose subtree changed: read its text, picture and
//                           children again and bring the existing nodes in line
//   vnListModified          rebuild the whole tree from the root
//   vnBeginUpdate/EndUpdate nothing
// A change of one item's text only goes through the text-change event instead.
class ITreeViewAdapter {
public:
  virtual ~ITreeViewAdapter() = default;
  // The root item; it is never shown, its children are the top-level nodes.
  virtual QObject* GetRoot() const = 0;
  virtual void SetRoot(QObject* Value) = 0;
  // What the node shows; may carry extra information (a row count).
  virtual QString GetText(QObject* Item) const = 0;
  // The stable name of the item within its parent: node paths are made of these, so it must not
  // change when only the decoration of the text changes.
  virtual QString GetName(QObject* Item) const = 0;
  // The name of the item's picture; empty for none.
  virtual QString GetIconName(QObject* Item) const = 0;
  virtual QObject* GetItem(QObject* Parent, int Index) const = 0;
  virtual int GetItemCount(QObject* Parent) const = 0;
  virtual TDroqSelectionList* GetSelection() const = 0;
  virtual void AddObserver(const TDroqCollectionNotifyEvent& Event) = 0;
  virtual void RemoveObserver(const TDroqCollectionNotifyEvent& Event) = 0;
  virtual TTextChangeEvent GetOnTextChange() const = 0;
  // An empty event removes the handler.
  virtual void SetOnTextChange(const TTextChangeEvent& Event) = 0;
};
Q_DECLARE_INTERFACE(ITreeViewAdapter, "{BF55511F-FF60-4DC9-984D-7A6D7C99296C}")
