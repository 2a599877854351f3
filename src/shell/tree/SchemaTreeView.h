#pragma once
// The schema tree of the main window: a tree control whose nodes are built and refreshed from a tree
// model through ITreeViewAdapter alone, with its pictures, the paths that identify nodes across
// rebuilds and runs of the program, the focused item and the multiple selection that the view model
// follows, and files dropped on it from the desktop.
//
// TSchemaTreePanel is the widget the main view places; it publishes what the main view publishes of
// the tree (TreeViewAdapter, CurrentItem, Selection, the five options, OnDropFile), bound by name.
// TSchemaTreeList is its tree control, a QTreeView over TSchemaTreeModel, which holds the nodes.
//
// Nodes keep the adapter's item, its stable name, its text and its picture. A node's item is only
// compared, never read, until the adapter has answered for it again: items that a schema refresh frees
// are replaced in their nodes by the structural notice that follows the refresh, and the current item
// and the selection drop an item that goes away (see docs/schema-tree.md).
//
// Main thread only.

#include "System.Async.h"
#include "System.NotifyProperty.h"
#include "UI.Graphics.h"
#include "UI.TreeViewAdapter.Intf.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QIcon>
#include <QMenu>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTreeView>
#include <QWidget>
#include <memory>
#include <vector>

class TDragDrop;
class TSchemaTreeModel;

// One node: the adapter's item and what the adapter answered for it.
class TSchemaTreeNode {
public:
  QObject* Item() const { return FItem; }
  const QString& Name() const { return FName; }
  const QString& Text() const { return FText; }
  int ImageIndex() const { return FImageIndex; }
  // The children were not read again at the last update because the node was collapsed: they are read
  // when it is expanded or one of them is needed.
  bool Stale() const { return FStale; }
  // Null on the top level.
  TSchemaTreeNode* Parent() const { return FParent && FParent->FParent ? FParent : nullptr; }
  int Row() const { return FRow; }
  int ChildCount() const { return static_cast<int>(FChildren.size()); }
  TSchemaTreeNode* Child(int Index) const { return FChildren[static_cast<size_t>(Index)].get(); }

private:
  friend class TSchemaTreeModel;
  friend class TSchemaTreePanel;

  QObject* FItem = nullptr;
  QString FName;
  QString FText;
  // The invisible root for top-level nodes; null for the root and for nodes being built.
  TSchemaTreeNode* FParent = nullptr;
  std::vector<std::unique_ptr<TSchemaTreeNode>> FChildren;
  int FRow = 0;
  int FImageIndex = -1;
  bool FStale = false;
  // A stale node that has no child nodes yet shows that children wait.
  bool FShowIndicator = false;
};

// The nodes as an item model of one column: the node's text and picture.
class TSchemaTreeModel : public QAbstractItemModel {
  Q_OBJECT

public:
  explicit TSchemaTreeModel(QObject* Parent = nullptr) : QAbstractItemModel(Parent) {}

  TSchemaTreeNode* Root() { return &FRoot; }
  const TSchemaTreeNode* Root() const { return &FRoot; }
  // The root for an invalid index.
  TSchemaTreeNode* NodeOf(const QModelIndex& Index) const;
  // Invalid for the root and null.
  QModelIndex IndexOf(const TSchemaTreeNode* Node) const;

  // The pictures of the nodes, by image index.
  const QIcon& Image(int Index) const { return FImages[Index]; }
  int ImageCount() const { return static_cast<int>(FImages.size()); }
  void AddImage(const QIcon& Icon) { FImages.append(Icon); }

  // Every node goes; AppendTopLevel adds the new ones until EndRebuild tells the views.
  void BeginRebuild();
  void AppendTopLevel(std::unique_ptr<TSchemaTreeNode> Node);
  void EndRebuild();
  // Changes of the attached tree, each told to the views.
  void InsertChildren(TSchemaTreeNode* Parent, int Row, std::vector<std::unique_ptr<TSchemaTreeNode>>& Nodes);
  void RemoveChild(TSchemaTreeNode* Parent, int Row);
  void MoveChild(TSchemaTreeNode* Parent, int From, int To);
  void NodeChanged(TSchemaTreeNode* Node);
  // Adds a child to a node that is being built (not yet in the tree).
  static void AppendChild(TSchemaTreeNode* Parent, std::unique_ptr<TSchemaTreeNode> Child);

  QModelIndex index(int Row, int Column, const QModelIndex& Parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& Index) const override;
  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  bool hasChildren(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;

private:
  static void Renumber(TSchemaTreeNode* Parent, int From);

  TSchemaTreeNode FRoot;
  QList<QIcon> FImages;
};

// The tree control: one column without header, whole rows, several nodes selectable, no editing and no
// sorting. A node dragged onto the tree is only focused again; nothing moves.
class TSchemaTreeList : public QTreeView {
  Q_OBJECT

public:
  explicit TSchemaTreeList(QWidget* Parent = nullptr);

  TSchemaTreeModel* Nodes() const { return static_cast<TSchemaTreeModel*>(model()); }

  // The context menu; none by default.
  QMenu* PopupMenu() const { return FPopupMenu.data(); }
  void SetPopupMenu(QMenu* Value) { FPopupMenu = Value; }

  // A node of this tree was dragged onto it at Point: OnDragDrop, then the dragged node gets the focus
  // and is scrolled into view. Nothing moves.
  void NodeDropped(const QModelIndex& Dragged, const QPoint& Point);

signals:
  // Raised for every drop that reaches the tree itself (Sender, Source of the drag, drop point).
  void OnDragDrop(QObject* Sender, QObject* Source, const QPoint& Point);

protected:
  void startDrag(Qt::DropActions SupportedActions) override;
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dragMoveEvent(QDragMoveEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;
  bool viewportEvent(QEvent* Event) override;

private:
  void ShowPopupMenu(const QPoint& Point);

  QPointer<QMenu> FPopupMenu;
  QPersistentModelIndex FDraggedNode;
};

class TSchemaTreePanel : public QWidget, public INotifyPropertyChanged {
  Q_OBJECT
  Q_INTERFACES(INotifyPropertyChanged)
  Q_PROPERTY(ITreeViewAdapter* TreeViewAdapter READ TreeViewAdapter WRITE SetTreeViewAdapter)
  Q_PROPERTY(QObject* CurrentItem READ CurrentItem WRITE SetCurrentItem)
  Q_PROPERTY(TDroqSelectionList* Selection READ Selection)
  Q_PROPERTY(bool ShowObjectDetails READ ShowObjectDetails WRITE SetShowObjectDetails)
  Q_PROPERTY(bool ShowSystemTables READ ShowSystemTables WRITE SetShowSystemTables)
  Q_PROPERTY(bool ShowShadowTables READ ShowShadowTables WRITE SetShowShadowTables)
  Q_PROPERTY(bool GroupObjectsByType READ GroupObjectsByType WRITE SetGroupObjectsByType)
  Q_PROPERTY(bool GroupObjectsByAttached READ GroupObjectsByAttached WRITE SetGroupObjectsByAttached)

public:
  explicit TSchemaTreePanel(QWidget* Parent = nullptr);
  ~TSchemaTreePanel() override;

  TSchemaTreeList* TreeView() const { return FTreeView; }
  // The keys of the pictures loaded so far (icon name + "_" + width), by image index.
  const QStringList& TreeImageNames() const { return FTreeImageNames; }

  // Observes the adapter's structure and texts and binds its five option properties (those it has) to
  // the panel's. Does not rebuild by itself, except through an option that differs.
  ITreeViewAdapter* TreeViewAdapter() const;
  void SetTreeViewAdapter(ITreeViewAdapter* Value);
  // The item of the focused node. Writing focuses that item's node (none: no focus, no selection).
  // Changes are announced after the current event, once per burst.
  QObject* CurrentItem() const { return FCurrentItem.data(); }
  void SetCurrentItem(QObject* Value);
  // The items of the selected nodes in the order they were selected; an item that goes away leaves it.
  TDroqSelectionList* Selection() const { return FSelection.get(); }

  // Changing one rebuilds the tree.
  bool ShowObjectDetails() const { return FShowObjectDetails; }
  void SetShowObjectDetails(bool Value);
  bool ShowSystemTables() const { return FShowSystemTables; }
  void SetShowSystemTables(bool Value);
  bool ShowShadowTables() const { return FShowShadowTables; }
  void SetShowShadowTables(bool Value);
  bool GroupObjectsByType() const { return FGroupObjectsByType; }
  void SetGroupObjectsByType(bool Value);
  bool GroupObjectsByAttached() const { return FGroupObjectsByAttached; }
  void SetGroupObjectsByAttached(bool Value);

  // Builds every node again from the adapter's root. Expanded nodes stay expanded, new ones come
  // collapsed; the focus stays on the same item (or the node at the same path). At the first build
  // of the panel's life the node stored as "SelectedNode" in the settings gets the focus.
  void RefreshTree();
  // The adapter's structural observer.
  void TreeViewAdapterNotify(QObject* Sender, QObject* Item, TDroqCollectionNotification Action);
  // The adapter's text-change handler: the node of Item shows its text again.
  void AdapterTextChange(QObject* Sender, QObject* Item);

  // The nodes. Null stands for the invisible root.
  int TopLevelCount() const;
  TSchemaTreeNode* TopLevelNode(int Index) const;
  TSchemaTreeNode* CurrentNode() const;
  void SetCurrentNode(TSchemaTreeNode* Node);
  bool IsExpanded(const TSchemaTreeNode* Node) const;
  void SetExpanded(TSchemaTreeNode* Node, bool Value);
  bool IsSelected(const TSchemaTreeNode* Node) const;
  void SetSelected(TSchemaTreeNode* Node, bool Value);
  QModelIndex IndexOf(const TSchemaTreeNode* Node) const;

  // The path of a node: the comma text of the names from its top-level ancestor down to it. Null is
  // the invisible root, whose path is empty.
  QString NodePath(const TSchemaTreeNode* Node) const;
  // Adds the paths of the expanded nodes at and below Node (null: the whole tree) to List.
  void SaveExpanded(const TSchemaTreeNode* Node, QStringList& List) const;
  // Expands the nodes at and below Node whose paths are in List (letter case ignored) and collapses
  // the others; the node whose path equals SelectedPath gets the focus.
  void LoadExpanded(TSchemaTreeNode* Node, const QStringList& List, const QString& SelectedPath = QString());
  // The node showing Item; null when none.
  TSchemaTreeNode* FindNode(QObject* Item) const;

  // Reads the node's text and picture from the adapter.
  void UpdateNode(TSchemaTreeNode* Node, QObject* Item);
  // Adds a node for Item with its whole subtree at the end of Parent's children (null: the top level,
  // where the new node is expanded).
  TSchemaTreeNode* AddSubtree(TSchemaTreeNode* Parent, QObject* Item);
  // Brings Node and its subtree in line with Item: children are matched by their stable names, so
  // expansion, selection and focus stay with the same objects; new children are added and those that
  // left are deleted. Below a collapsed node the children are read when they are next needed: when the
  // node is expanded, or holds the focus, a selected node or an item asked for.
  void UpdateNodeDeep(TSchemaTreeNode* Node, QObject* Item);

  // INotifyPropertyChanged: notices carry the panel as sender.
  void NotifyPropertyChanged(QObject* Sender, const QString& PropertyName) override;
  void AddObserver(const TPropertyChangedEvent& Event) override;
  void RemoveObserver(const TPropertyChangedEvent& Event) override;

signals:
  // One call per file dropped on the tree, in the order the desktop lists them.
  void OnDropFile(QObject* Sender, const QString& FileName);

private:
  // How far an update reads the children again: those of expanded nodes (the rest when needed), the
  // node's own children and below as usual, or everything.
  enum TRefresh { rfLazy, rfChildren, rfAll };

  void BeginStructuralUpdate();
  void EndStructuralUpdate();
  // Builds a detached node for Item with its subtree.
  std::unique_ptr<TSchemaTreeNode> BuildSubtree(QObject* Item, const QString& Name, int Depth);
  void UpdateNodeDeep(TSchemaTreeNode* Node, QObject* Item, const QString& Name, int Depth, TRefresh Refresh);
  // Sets the node's text and picture; Attached tells the views of a change.
  void ReadNode(TSchemaTreeNode* Node, QObject* Item, bool Attached);
  void SetNodeItem(TSchemaTreeNode* Node, QObject* Item, const QString& Name);
  void DeleteNode(TSchemaTreeNode* Node);
  void ForgetNodes(const TSchemaTreeNode* Removed);
  int ImageIndexOf(const QString& IconName);
  // The top-most ancestor of Node whose children were not read again; null when none.
  TSchemaTreeNode* StaleAncestor(const TSchemaTreeNode* Node) const;
  // Reads the stale ancestors of the node in Slot again, from the top; Slot becomes null when the node
  // left the tree meanwhile.
  void FreshenSlot(TSchemaTreeNode*& Slot);
  bool SelectionNeedsFreshening() const;
  void FreshenSelection();
  void FreshenAll();
  QList<TSchemaTreeNode*> SelectedNodes() const;
  void SaveExpanded(const TSchemaTreeNode* Node, int Depth, bool Log, QStringList& List) const;
  void LoadExpanded(TSchemaTreeNode* Node, const QString& Joined, int Count, int Depth, bool Log,
                    const QSet<QString>& Expanded, const QSet<QString>& Prefixes, const QString& SelectedPath);
  TSchemaTreeNode* FindNodeByPath(const QString& Path);
  void ApplyCurrentItem(QObject* Value);
  // Answers whether the list changed.
  bool UpdateSelection();
  void ScheduleAnnouncements(bool CurrentItem);
  void AnnounceSelection();
  void AnnounceCurrentItem();
  void SetOption(bool& Field, bool Value);
  void BindOptions(bool Bind);

  // Control events.
  void FocusedNodeChanged(const QModelIndex& Current, const QModelIndex& Previous);
  void SelectionChanged();
  void NodeExpanded(const QModelIndex& Index);
  void NodeCollapsed(const QModelIndex& Index);
  void FilesDropped(QObject* Sender, const QPoint& Point, const QStringList& Files);
  void SelectedItemDestroyed(QObject* Item);
  void CurrentItemDestroyed();

  std::shared_ptr<IAsync> FAsync;
  std::unique_ptr<TNotifyPropertyChanged> FNotifier;
  TSchemaTreeModel* FNodes = nullptr;
  TSchemaTreeList* FTreeView = nullptr;
  TDragDrop* FFileDragDrop = nullptr;
  ITreeViewAdapter* FTreeViewAdapter = nullptr;
  QPointer<QObject> FTreeViewAdapterObject;
  QPointer<QObject> FCurrentItem;
  QMetaObject::Connection FCurrentItemConnection;
  std::unique_ptr<TDroqSelectionList> FSelection;
  // The selected nodes in the order they were selected; only compared.
  QList<const TSchemaTreeNode*> FSelectedNodes;
  QList<QMetaObject::Connection> FSelectionConnections;
  // The pictures: FTreeImageNames[i] (icon name + "_" + width) is FTreeImages' image i.
  QStringList FTreeImageNames;
  QHash<QString, int> FImageIndexes;
  QString FLastIconName;
  int FLastImageIndex = -1;
  TImageList FTreeImages;
  bool FShowObjectDetails = false;
  bool FShowSystemTables = false;
  bool FShowShadowTables = false;
  bool FGroupObjectsByType = false;
  bool FGroupObjectsByAttached = false;
  // The stored focused node applies to the first build only.
  bool FFirstBuild = true;

  // A structural update (rebuild or notice) remembers the focus and restores it at its end.
  int FUpdateDepth = 0;
  TSchemaTreeNode* FRememberedNode = nullptr;
  QPointer<QObject> FRememberedItem;
  QObject* FRememberedItemId = nullptr;
  TSchemaTreeNode* FRememberedItemNode = nullptr;
  QString FRememberedPath;
  TSchemaTreeNode* FFocusOverride = nullptr;
  // Some node may be stale.
  bool FHasStale = false;
  // Item -> node, made on demand and dropped by every structural change; stale subtrees are left out.
  mutable QHash<QObject*, TSchemaTreeNode*> FNodeIndex;
  mutable bool FNodeIndexValid = false;
};

// Node paths: the comma text of a list of names. A name holding a blank, a control character, a comma
// or a double quote is enclosed in double quotes with inner double quotes doubled; a list of one empty
// name reads "".
QString CommaText(const QStringList& Names);
// Reads comma text back into names.
QStringList SplitCommaText(const QString& Text);
