/*
 * Shows the objects an adapter offers as a tree and keeps focus, selection and expansion steady
 * while that tree is rebuilt or patched. Adapter notices and option changes lead into a structural
 * update: Begin remembers the focus, nodes are built, matched or deleted, and End restores the
 * focus and schedules the announcements. In between, the control's own focus and selection events
 * are ignored, so a Begin needs its End even when something throws. Nodes are looked up by item,
 * and by comma-joined name paths where they must be recognised after a rebuild. User clicks go
 * straight to the selection update and the announcements.
 */
#include "SchemaTreeView.h"

#include "Binding.Properties.h"
#include "DragDrop.h"
#include "KeyValueSettings.Intf.h"
#include "SysUtils.h"
#include "System.Logging.h"
#include "UI.ImageTools.Intf.h"
#include "UI.Progress.h"
#include "UI.Scaling.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMenu>
#include <QToolTip>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace {

// Trees of the schema are six levels deep; a model that nests deeper (or loops) is cut off there.
constexpr int cMaxTreeDepth = 64;

// Each name is looked up as a property of the adapter and bound to the panel's property of the
// same name, so the spelling must agree on both sides.
const char* const cOptionNames[] = {"ShowObjectDetails", "GroupObjectsByType", "GroupObjectsByAttached",
                                    "ShowSystemTables", "ShowShadowTables"};

// An unchecked cast: it holds as long as the tree contains only TSchemaTreeNode items, which is
// what BuildSubtree creates. Null stays null, and BeginStructuralUpdate relies on that when
// nothing is focused.
TSchemaTreeNode* AsNode(QTreeWidgetItem* Item) { return static_cast<TSchemaTreeNode*>(Item); }
const TSchemaTreeNode* AsNode(const QTreeWidgetItem* Item) { return static_cast<const TSchemaTreeNode*>(Item); }

// The space and the control characters count as well as quote and comma. An empty name gets no
// quotes here; the path made of one empty name is handled by CommaText and PathText.
bool NeedsQuotes(const QString& Name) {
  for (const QChar c : Name)
    if (c.unicode() <= u' ' || c == u'"' || c == u',')
      return true;
  return false;
}

// A quote inside the name is doubled: a"b becomes "a""b", which SplitCommaText reads back as a"b.
QString CommaItem(const QString& Name) {
  if (!NeedsQuotes(Name))
    return Name;
  return QLatin1Char('"') + QString(Name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// Paths are carried down a walk as the joined items and their number: one more name is one more item.
QString JoinItem(const QString& Joined, int Count, const QString& Name) {
  // Count, not an empty Joined, tells the first item: a first item with an empty name leaves
  // Joined empty too, and a second name b must then give ,b and not b.
  return Count == 0 ? CommaItem(Name) : Joined + QLatin1Char(',') + CommaItem(Name);
}

// One empty name joins to an empty text, which would read back as no names at all, so it is
// written as a pair of quotes.
QString PathText(const QString& Joined, int Count) {
  return Count == 1 && Joined.isEmpty() ? QStringLiteral("\"\"") : Joined;
}

// Whether Node is Ancestor or lies below it.
bool IsWithin(const QTreeWidgetItem* Node, const QTreeWidgetItem* Ancestor) {
  for (int depth = 0; Node && depth <= cMaxTreeDepth; ++depth, Node = Node->parent())
    if (Node == Ancestor)
      return true;
  return false;
}

// A top-level node has depth 0 and its children depth 1, the same scale as the Depth that
// BuildSubtree and UpdateNodeDeep count along.
int DepthOf(const QTreeWidgetItem* Node) {
  int depth = 0;
  for (const QTreeWidgetItem* parent = Node->parent(); parent && depth <= cMaxTreeDepth; parent = parent->parent())
    ++depth;
  return depth;
}

// The proper prefixes of a stored path, letter case aside: the nodes a walk must enter to reach it.
void AddPrefixes(const QString& Path, QSet<QString>& Prefixes) {
  const QStringList names = SplitCommaText(Path);
  // The empty prefix keeps the set filled even for a path of one name; LoadExpanded skips its walk
  // when the set is empty, and such a node would then stay closed.
  Prefixes.insert(QString());
  // The full path is left out because a walk need not go below it: a,b,c adds a and a,b.
  for (qsizetype k = 1; k < names.size(); ++k)
    Prefixes.insert(CommaText(names.mid(0, k)).toLower());
}

QString StoredSelectedNode() {
  const std::shared_ptr<IKeyValueSettings> settings = TryGetService<IKeyValueSettings>();
  return settings ? settings->GetValues(QStringLiteral("SelectedNode")) : QString();
}

} // namespace

// An empty list gives an empty text, a list of one empty name gives a pair of quotes, so
// SplitCommaText can tell the two apart.
QString CommaText(const QStringList& Names) {
  if (Names.size() == 1 && Names.first().isEmpty())
    return QStringLiteral("\"\"");
  QString result;
  for (qsizetype i = 0; i < Names.size(); ++i) {
    if (i > 0)
      result += QLatin1Char(',');
    result += CommaItem(Names[i]);
  }
  return result;
}

// Reverses CommaText: an empty text has no items, and a,"b c",d has three. If a closing quote is
// missing, the item runs to the end of the text.
QStringList SplitCommaText(const QString& Text) {
  QStringList result;
  const qsizetype n = Text.size();
  if (n == 0)
    return result;
  qsizetype i = 0;
  while (true) {
    QString item;
    if (Text[i] == u'"') {
      ++i;
      while (i < n) {
        if (Text[i] == u'"') {
          // Two quotes in a row stand for one quote in the item; a single one ends the quoted
          // part.
          if (i + 1 < n && Text[i + 1] == u'"') {
            item += u'"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += Text[i++];
      }
    }
    // An unquoted item is read wholly here. After a quoted part, whatever stands before the next
    // comma is added to the same item.
    while (i < n && Text[i] != u',')
      item += Text[i++];
    result.append(item);
    if (i >= n)
      break;
    ++i;
    // A comma at the very end is followed by one more, empty item. Stopping here also keeps
    // Text[i] within the text at the top of the loop.
    if (i == n) {
      result.append(QString());
      break;
    }
  }
  return result;
}

// ---- Nodes ----------------------------------------------------------------------------------------

QVariant TSchemaTreeNode::data(int Column, int Role) const {
  // Text and picture come from the node's own fields; other roles and columns fall through to the
  // base class.
  if (Column == 0) {
    if (Role == Qt::DisplayRole || Role == Qt::EditRole)
      return FText;
    if (Role == Qt::DecorationRole) {
      // A node has no tree while its subtree is still being built apart, and then it has no
      // picture either. An index of -1 or beyond the loaded pictures also gives none.
      const auto* tree = qobject_cast<const TSchemaTreeList*>(treeWidget());
      if (tree && FImageIndex >= 0 && FImageIndex < tree->ImageCount())
        return tree->Image(FImageIndex);
      return QVariant();
    }
  }
  return QTreeWidgetItem::data(Column, Role);
}

void TSchemaTreeNode::SetText(const QString& Value) {
  // An unchanged text signals nothing, so an update pass over many nodes disturbs the view only
  // where something differs.
  if (FText == Value)
    return;
  FText = Value;
  emitDataChanged();
}

void TSchemaTreeNode::SetImageIndex(int Value) {
  if (FImageIndex == Value)
    return;
  FImageIndex = Value;
  emitDataChanged();
}

// ---- The control ----------------------------------------------------------------------------------

TSchemaTreeList::TSchemaTreeList(QWidget* Parent) : QTreeWidget(Parent) {
  setColumnCount(1);
  setHeaderLabels({QString()});
  setHeaderHidden(true);
  header()->setStretchLastSection(true);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setAllColumnsShowFocus(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The order is the adapter's. UpdateNodeDeep places children by position, which a sorting
  // control would upset.
  setSortingEnabled(false);
  // Nodes may be dragged out (and back, which only focuses them); dragging over nodes never expands
  // them.
  setDragEnabled(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setDefaultDropAction(Qt::CopyAction);
  setDropIndicatorShown(false);
  setAutoExpandDelay(-1);
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, &TSchemaTreeList::ShowPopupMenu);
}

void TSchemaTreeList::ShowPopupMenu(const QPoint& Point) {
  if (FPopupMenu)
    FPopupMenu->popup(viewport()->mapToGlobal(Point));
}

void TSchemaTreeList::startDrag(Qt::DropActions SupportedActions) {
  // Kept for dropEvent, which runs inside the base call when the node is dropped on this same
  // tree. A persistent index follows its row and turns invalid if the node is deleted during the
  // drag.
  FDraggedNode = currentIndex();
  // A copy, never a move: the view would otherwise remove the dragged rows when the drag ends.
  QTreeWidget::startDrag(SupportedActions.testFlag(Qt::CopyAction) ? Qt::DropActions(Qt::CopyAction)
                                                                    : SupportedActions);
  FDraggedNode = QPersistentModelIndex();
}

void TSchemaTreeList::dragEnterEvent(QDragEnterEvent* Event) {
  // The tree's own drag is accepted by hand as a copy; drags from elsewhere are left to the base
  // class's checks.
  if (Event->source() == this) {
    Event->setDropAction(Qt::CopyAction);
    Event->accept();
    return;
  }
  QTreeWidget::dragEnterEvent(Event);
}

void TSchemaTreeList::dragMoveEvent(QDragMoveEvent* Event) {
  if (Event->source() == this) {
    Event->setDropAction(Qt::CopyAction);
    Event->accept();
    return;
  }
  QTreeWidget::dragMoveEvent(Event);
}

void TSchemaTreeList::dropEvent(QDropEvent* Event) {
  const QPoint point = Event->position().toPoint();
  // A node dropped on its own tree changes no rows: the base class, which would insert the dragged
  // data, is not called.
  if (Event->source() == this) {
    Event->setDropAction(Qt::CopyAction);
    Event->accept();
    NodeDropped(FDraggedNode.isValid() ? itemFromIndex(FDraggedNode) : nullptr, point);
    FDraggedNode = QPersistentModelIndex();
    return;
  }
  // Nothing from elsewhere becomes a node.
  Event->ignore();
  emit OnDragDrop(this, Event->source(), point);
}

// The signal goes out before the focus moves, and Dragged is used after it, so a handler of
// OnDragDrop must leave that node alive.
void TSchemaTreeList::NodeDropped(QTreeWidgetItem* Dragged, const QPoint& Point) {
  emit OnDragDrop(this, this, Point);
  if (Dragged)
    setCurrentItem(Dragged);
  if (QTreeWidgetItem* focused = currentItem())
    scrollToItem(focused);
}

bool TSchemaTreeList::viewportEvent(QEvent* Event) {
  if (Event->type() != QEvent::ToolTip)
    return QTreeWidget::viewportEvent(Event);
  // Cell hints: the full text of a node that does not fit.
  auto* help = static_cast<QHelpEvent*>(Event);
  const QModelIndex index = indexAt(help->pos());
  if (index.isValid()) {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    const int needed = itemDelegateForIndex(index)->sizeHint(option, index).width();
    // The visible part ends at the cell or at the viewport, whichever comes first: a cell from 40
    // to 239 in a viewport 200 wide shows 160, so a text that needs 180 gets its hint.
    const int shown = qMin(option.rect.right(), viewport()->width()) - option.rect.left();
    if (needed > shown) {
      QToolTip::showText(help->globalPos(), index.data(Qt::DisplayRole).toString(), viewport(), option.rect);
      return true;
    }
  }
  // A hint left over from another cell is taken down when the text fits or no node is under the
  // pointer.
  QToolTip::hideText();
  Event->ignore();
  return true;
}

// ---- The panel: life and bindings ----------------------------------------------------------------

TSchemaTreePanel::TSchemaTreePanel(QWidget* Parent)
    : QWidget(Parent), FAsync(CreateAsync()), FNotifier(std::make_unique<TNotifyPropertyChanged>()),
      FSelection(std::make_unique<TDroqSelectionList>()) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FTreeView = new TSchemaTreeList(this);
  layout->addWidget(FTreeView);

  // Square pictures of the screen's small icon size, in device pixels.
  const int size = SmallIconSize();
  FTreeImages.SetSize(size, size);
  const qreal ratio = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
  // The picture size is in device pixels, the control's icon size in logical ones: 32 pixels at a
  // ratio of 2 give an icon size of 16.
  const int logical = qRound(size / ratio);
  FTreeView->setIconSize(QSize(logical, logical));

  // These signals also come from changes the panel makes itself. The focus and selection handlers
  // check FUpdateDepth to tell those from the user's.
  connect(FTreeView, &QTreeWidget::currentItemChanged, this, &TSchemaTreePanel::FocusedNodeChanged);
  connect(FTreeView, &QTreeWidget::itemSelectionChanged, this, &TSchemaTreePanel::SelectionChanged);
  connect(FTreeView, &QTreeWidget::itemExpanded, this, &TSchemaTreePanel::NodeExpanded);
  connect(FTreeView, &QTreeWidget::itemCollapsed, this, &TSchemaTreePanel::NodeCollapsed);

  FFileDragDrop = new TDragDrop(this);
  FFileDragDrop->SetDropTarget(FTreeView);
  connect(FFileDragDrop, &TDragDrop::OnDrop, this, &TSchemaTreePanel::FilesDropped);
  FFileDragDrop->SetAcceptDrag(true);
}

TSchemaTreePanel::~TSchemaTreePanel() {
  // Pending announcements are dropped.
  FAsync.reset();
  // Takes the observer, the text handler and the option bindings off the adapter, which may
  // outlive the panel. With FAsync already reset, ScheduleAnnouncements does nothing from here on.
  SetTreeViewAdapter(nullptr);
  for (const QMetaObject::Connection& connection : std::as_const(FSelectionConnections))
    QObject::disconnect(connection);
  QObject::disconnect(FCurrentItemConnection);
  // The control goes first, while the handlers it calls still belong to a whole panel.
  QObject::disconnect(FTreeView, nullptr, this, nullptr);
  delete FFileDragDrop;
  delete FTreeView;
}

void TSchemaTreePanel::NotifyPropertyChanged(QObject* Sender, const QString& PropertyName) {
  FNotifier->NotifyPropertyChanged(Sender, PropertyName);
}

void TSchemaTreePanel::AddObserver(const TPropertyChangedEvent& Event) { FNotifier->AddObserver(Event); }

void TSchemaTreePanel::RemoveObserver(const TPropertyChangedEvent& Event) { FNotifier->RemoveObserver(Event); }

// The raw pointer alone is not enough: the answer is null when the tracked object is, so callers
// ask here and check before use.
ITreeViewAdapter* TSchemaTreePanel::TreeViewAdapter() const {
  return FTreeViewAdapterObject ? FTreeViewAdapter : nullptr;
}

void TSchemaTreePanel::SetTreeViewAdapter(ITreeViewAdapter* Value) {
  ITreeViewAdapter* previous = TreeViewAdapter();
  // The raw pointer is compared as well. After an adapter was destroyed, TreeViewAdapter answers
  // null while FTreeViewAdapter still holds the old address, and setting null must go on to clear
  // it.
  if (Value == previous && Value == FTreeViewAdapter)
    return;
  if (previous) {
    previous->RemoveObserver(TDroqCollectionNotifyEvent(this, &TSchemaTreePanel::TreeViewAdapterNotify));
    // Another view may have taken the handler meanwhile.
    if (previous->GetOnTextChange() == TTextChangeEvent(this, &TSchemaTreePanel::AdapterTextChange))
      previous->SetOnTextChange(TTextChangeEvent());
    // Must happen before FTreeViewAdapterObject changes, because BindOptions works on the object
    // stored there.
    BindOptions(false);
  }
  FTreeViewAdapter = Value;
  // An adapter that is not a QObject leaves this null and is then treated as no adapter.
  FTreeViewAdapterObject = dynamic_cast<QObject*>(Value);
  if (TreeViewAdapter()) {
    Value->AddObserver(TDroqCollectionNotifyEvent(this, &TSchemaTreePanel::TreeViewAdapterNotify));
    Value->SetOnTextChange(TTextChangeEvent(this, &TSchemaTreePanel::AdapterTextChange));
    BindOptions(true);
  }
}

void TSchemaTreePanel::BindOptions(bool Bind) {
  TPropertyBinding* binding = TPropertyBinding::Instance();
  QObject* adapter = FTreeViewAdapterObject.data();
  if (!binding || !adapter)
    return;
  // An adapter without an option shows its tree one way only.
  for (const char* name : cOptionNames) {
    if (adapter->metaObject()->indexOfProperty(name) < 0)
      continue;
    const QString property = QLatin1String(name);
    if (Bind)
      binding->Add(adapter, property, this, property);
    else
      binding->Remove(adapter, property, this, property);
  }
}

// Every real change of an option rebuilds the whole tree; setting the value it already has does
// nothing.
void TSchemaTreePanel::SetOption(bool& Field, bool Value) {
  if (Field == Value)
    return;
  Field = Value;
  RefreshTree();
}

void TSchemaTreePanel::SetShowObjectDetails(bool Value) { SetOption(FShowObjectDetails, Value); }
void TSchemaTreePanel::SetShowSystemTables(bool Value) { SetOption(FShowSystemTables, Value); }
void TSchemaTreePanel::SetShowShadowTables(bool Value) { SetOption(FShowShadowTables, Value); }
void TSchemaTreePanel::SetGroupObjectsByType(bool Value) { SetOption(FGroupObjectsByType, Value); }
void TSchemaTreePanel::SetGroupObjectsByAttached(bool Value) { SetOption(FGroupObjectsByAttached, Value); }

// ---- Nodes from the adapter ----------------------------------------------------------------------

int TSchemaTreePanel::ImageIndexOf(const QString& IconName) {
  // -1 stands for no picture; TSchemaTreeNode::data checks for it.
  if (IconName.isEmpty())
    return -1;
  const auto found = FImageIndexes.constFind(IconName);
  if (found != FImageIndexes.constEnd())
    return found.value();
  IImageTools* tools = ImageTools();
  if (!tools)
    throw Exception(QStringLiteral("Image not found: ") + IconName);
  // Loaded once per key; the pictures stay for the panel's life.
  const int index = tools->AddImageToImageList(&FTreeImages, IconName, itNormal);
  QPixmap pixmap = QPixmap::fromImage(FTreeImages.Image(index));
  pixmap.setDevicePixelRatio(devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0);
  // FTreeImages and the control's list are read with the same index, so a picture added to one
  // must be added to the other.
  FTreeView->AddImage(QIcon(pixmap));
  FTreeImageNames.append(IconName + QLatin1Char('_') + QString::number(FTreeImages.Width()));
  // Entered last, so a name whose loading threw is not remembered.
  FImageIndexes.insert(IconName, index);
  return index;
}

// Refreshes only what is drawn. The item and the name, which identify the node, are set by
// SetNodeItem.
void TSchemaTreePanel::UpdateNode(TSchemaTreeNode* Node, QObject* Item) {
  ITreeViewAdapter* adapter = TreeViewAdapter();
  if (!adapter)
    return;
  Node->SetText(adapter->GetText(Item));
  Node->SetImageIndex(ImageIndexOf(adapter->GetIconName(Item)));
}

void TSchemaTreePanel::SetNodeItem(TSchemaTreeNode* Node, QObject* Item, const QString& Name) {
  Node->FItem = Item;
  Node->FName = Name;
  // During an update this spots the new node of the item that had the focus and spares
  // EndStructuralUpdate a search. FRememberedItem must still be set too, so that another object at
  // the address of a destroyed one is not mistaken for it.
  if (Item && Item == FRememberedItemId && FRememberedItem)
    FRememberedItemNode = Node;
}

// Works on nodes that are not in the control yet, so no row signals arise. Each child is owned by
// its unique_ptr until its parent takes it, so an adapter that throws midway leaves nothing
// behind.
std::unique_ptr<TSchemaTreeNode> TSchemaTreePanel::BuildSubtree(QObject* Item, const QString& Name, int Depth) {
  ITreeViewAdapter* adapter = TreeViewAdapter();
  auto node = std::make_unique<TSchemaTreeNode>();
  SetNodeItem(node.get(), Item, Name);
  UpdateNode(node.get(), Item);
  // A node at depth 64 is still made but gets no children, which ends the recursion for a model
  // that loops.
  if (Item && Depth < cMaxTreeDepth) {
    const int count = adapter->GetItemCount(Item);
    for (int i = 0; i < count; ++i) {
      QObject* child = adapter->GetItem(Item, i);
      node->addChild(BuildSubtree(child, adapter->GetName(child), Depth + 1).release());
    }
  }
  return node;
}

TSchemaTreeNode* TSchemaTreePanel::AddSubtree(QTreeWidgetItem* Parent, QObject* Item) {
  ITreeViewAdapter* adapter = TreeViewAdapter();
  if (!adapter)
    return nullptr;
  // Built apart and put in place at once: the control hears of one new row.
  std::unique_ptr<TSchemaTreeNode> node = BuildSubtree(Item, adapter->GetName(Item), Parent ? DepthOf(Parent) + 1 : 0);
  TSchemaTreeNode* result = node.get();
  // FindNode makes the index anew on its next call; without this it would miss the added nodes.
  FNodeIndexValid = false;
  if (Parent) {
    Parent->addChild(node.release());
  } else {
    FTreeView->addTopLevelItem(node.release());
    // Possible only now: a node outside the tree has no view to be expanded in.
    result->setExpanded(true);
  }
  return result;
}

// The form for callers outside an update; the overload below does the work and calls itself. End
// runs on both ways out, since a missed one would leave the control undrawn and its focus events
// ignored.
void TSchemaTreePanel::UpdateNodeDeep(TSchemaTreeNode* Node, QObject* Item) {
  ITreeViewAdapter* adapter = TreeViewAdapter();
  if (!adapter || !Node)
    return;
  BeginStructuralUpdate();
  try {
    UpdateNodeDeep(Node, Item, adapter->GetName(Item), DepthOf(Node));
  } catch (...) {
    EndStructuralUpdate();
    throw;
  }
  EndStructuralUpdate();
}

// Needs an open update. With old children a, b, c and new names a, c, d, the first loop matches a
// in place, c is found by name, b is deleted, and d is built and inserted at position 2. Kept
// nodes stay the same objects and are then updated in turn.
void TSchemaTreePanel::UpdateNodeDeep(TSchemaTreeNode* Node, QObject* Item, const QString& Name, int Depth) {
  ITreeViewAdapter* adapter = TreeViewAdapter();
  FNodeIndexValid = false;
  SetNodeItem(Node, Item, Name);
  UpdateNode(Node, Item);
  const int count = Item && Depth < cMaxTreeDepth ? adapter->GetItemCount(Item) : 0;
  QList<QObject*> items(count);
  QStringList names;
  names.reserve(count);
  for (int i = 0; i < count; ++i) {
    items[i] = adapter->GetItem(Item, i);
    names.append(adapter->GetName(items[i]));
  }
  const int oldCount = Node->childCount();
  QList<TSchemaTreeNode*> matched(count, nullptr);
  // Children are matched by name: mostly they stand as before.
  int same = 0;
  // The common start is matched pairwise without hashing. If no child was added, removed, renamed
  // or moved, the whole block below is skipped.
  while (same < count && same < oldCount && AsNode(Node->child(same))->FName == names[same]) {
    matched[same] = AsNode(Node->child(same));
    ++same;
  }
  if (same < count || same < oldCount) {
    QHash<QString, QList<TSchemaTreeNode*>> byName;
    for (int k = same; k < oldCount; ++k) {
      TSchemaTreeNode* child = AsNode(Node->child(k));
      // Children with equal names queue up in their old order, and each new item of that name
      // takes the first one left.
      byName[child->FName].append(child);
    }
    for (int i = same; i < count; ++i) {
      const auto found = byName.find(names[i]);
      if (found != byName.end() && !found->isEmpty())
        matched[i] = found->takeFirst();
    }
    // The children no item took leave, from the last to the first.
    QSet<QTreeWidgetItem*> leaving;
    for (const QList<TSchemaTreeNode*>& rest : std::as_const(byName))
      for (TSchemaTreeNode* child : rest)
        leaving.insert(child);
    // Going backwards keeps the indexes still to be visited valid, and the loop stops as soon as
    // no leaving child remains.
    for (int k = oldCount - 1; k >= same && !leaving.isEmpty(); --k)
      if (leaving.contains(Node->child(k)))
        DeleteNode(Node->child(k));
    // The kept children in the new order, the new ones built apart and put in runs.
    int position = same;
    for (int i = same; i < count;) {
      if (matched[i]) {
        // Everything before position is final. A kept child moves only if another one stands in
        // its place, so an unchanged order causes no row changes.
        if (Node->child(position) != matched[i]) {
          Node->removeChild(matched[i]);
          Node->insertChild(position, matched[i]);
        }
        ++position;
        ++i;
        continue;
      }
      // Neighbouring new children go in with one insertChildren call. They are held by unique_ptr
      // until the whole run is built, so a throw from the adapter leaks none.
      std::vector<std::unique_ptr<TSchemaTreeNode>> built;
      for (; i < count && !matched[i]; ++i)
        built.push_back(BuildSubtree(items[i], names[i], Depth + 1));
      QList<QTreeWidgetItem*> run;
      run.reserve(static_cast<qsizetype>(built.size()));
      for (auto& node : built)
        run.append(node.release());
      Node->insertChildren(position, run);
      position += static_cast<int>(run.size());
    }
  }
  // Children built just now have no entry in matched and are already complete.
  for (int i = 0; i < count; ++i)
    if (matched[i])
      UpdateNodeDeep(matched[i], items[i], names[i], Depth + 1);
  if (!Node->parent())
    Node->setExpanded(true);
}

// Must run before the nodes are deleted: IsWithin climbs through their parents, and
// EndStructuralUpdate would otherwise use pointers to deleted nodes. FSelectedNodes is left alone,
// because UpdateSelection only compares the pointers in it.
void TSchemaTreePanel::ForgetNodes(const QTreeWidgetItem* Removed) {
  // Null: every node goes.
  const auto gone = [&](TSchemaTreeNode* Node) { return !Removed || IsWithin(Node, Removed); };
  if (FRememberedNode && gone(FRememberedNode))
    FRememberedNode = nullptr;
  if (FRememberedItemNode && gone(FRememberedItemNode))
    FRememberedItemNode = nullptr;
  if (FFocusOverride && gone(FFocusOverride))
    FFocusOverride = nullptr;
  FNodeIndexValid = false;
}

void TSchemaTreePanel::DeleteNode(QTreeWidgetItem* Node) {
  ForgetNodes(Node);
  delete Node;
}

TSchemaTreeNode* TSchemaTreePanel::FindNode(QObject* Item) const {
  if (!Item)
    return nullptr;
  // The index is made by one walk over the tree and then serves every lookup until a node is
  // added, deleted or given another item. Each such change must clear FNodeIndexValid, or a
  // deleted node could be returned.
  if (!FNodeIndexValid) {
    FNodeIndex.clear();
    // Depth first, a node before its children: the first node of an item wins.
    for (QTreeWidgetItemIterator it(FTreeView); *it; ++it) {
      TSchemaTreeNode* node = AsNode(*it);
      if (node->FItem && !FNodeIndex.contains(node->FItem))
        FNodeIndex.insert(node->FItem, node);
    }
    FNodeIndexValid = true;
  }
  return FNodeIndex.value(Item);
}

// Names are compared exactly, letter case included, and the first of several siblings with the
// same name wins. One missing step gives null, not the nearest ancestor; an empty path gives null
// too.
TSchemaTreeNode* TSchemaTreePanel::FindNodeByPath(const QString& Path) const {
  const QStringList names = SplitCommaText(Path);
  QTreeWidgetItem* parent = FTreeView->invisibleRootItem();
  TSchemaTreeNode* found = nullptr;
  for (const QString& name : names) {
    found = nullptr;
    for (int i = 0; i < parent->childCount() && !found; ++i)
      if (AsNode(parent->child(i))->FName == name)
        found = AsNode(parent->child(i));
    if (!found)
      return nullptr;
    parent = found;
  }
  return found;
}

// ---- Rebuilds and notices -------------------------------------------------------------------------

void TSchemaTreePanel::BeginStructuralUpdate() {
  // Only the outermost Begin remembers the state. A nested one, such as RefreshTree called from
  // TreeViewAdapterNotify, just counts.
  if (FUpdateDepth++ > 0)
    return;
  FTreeView->setUpdatesEnabled(false);
  FRememberedNode = AsNode(FTreeView->currentItem());
  FRememberedItem = FCurrentItem.data();
  // An address for comparing only; it still identifies the item after the object itself is gone.
  FRememberedItemId = FCurrentItem.data();
  // Taken now, while the node and its parents still exist.
  FRememberedPath = FRememberedNode ? NodePath(FRememberedNode) : QString();
  FRememberedItemNode = nullptr;
  FFocusOverride = nullptr;
  FNodeIndexValid = false;
  FNodeIndex.clear();
}

void TSchemaTreePanel::EndStructuralUpdate() {
  // A nested End only counts down, so the focus is restored once, when the outermost update ends.
  if (FUpdateDepth > 1) {
    --FUpdateDepth;
    return;
  }
  // The focus goes back to where the user put it: the same node (its item matched by name), else the
  // node built anew for the same item, else the node at the same path.
  TSchemaTreeNode* node = FFocusOverride;
  if (!node)
    node = FRememberedNode;
  if (!node)
    node = FRememberedItemNode;
  if (!node && FRememberedItem)
    node = FindNode(FRememberedItem.data());
  if (!node && !FRememberedPath.isEmpty())
    node = FindNodeByPath(FRememberedPath);
  FRememberedNode = nullptr;
  FRememberedItemNode = nullptr;
  FFocusOverride = nullptr;
  FRememberedItem = nullptr;
  FRememberedItemId = nullptr;
  FRememberedPath.clear();
  // The control's own focus and selection events are still ignored here.
  ApplyCurrentItem(node ? node->FItem : nullptr);
  if (node) {
    if (FTreeView->currentItem() != node)
      FTreeView->setCurrentItem(node);
    FTreeView->scrollToItem(node);
  } else {
    // NoUpdate takes the current index away without touching the selection, which is cleared
    // separately.
    FTreeView->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    FTreeView->clearSelection();
  }
  // Selection events were ignored during the update, so the list is brought up to date here. The
  // announcements follow even if it did not change.
  UpdateSelection();
  ScheduleAnnouncements(true);
  FUpdateDepth = 0;
  FTreeView->setUpdatesEnabled(true);
}

void TSchemaTreePanel::RefreshTree() {
  ITreeViewAdapter* adapter = TreeViewAdapter();
  if (!adapter)
    return;
  const auto log = TLogging::BeginProc(QStringLiteral("TQuenlorMainViewPanel.RefreshTree"));
  GetProgress()->DoProgress(QStringLiteral("Rebuilding tree..."), 0, 0);
  // The stored selection counts for the first build only; later builds keep the focus the user
  // has. A call without an adapter has returned before this and does not use up the flag.
  const QString selected = FFirstBuild ? StoredSelectedNode() : QString();
  FFirstBuild = false;
  BeginStructuralUpdate();
  try {
    QStringList expanded;
    // Must come before clear: afterwards the paths are all that tells which nodes were open.
    SaveExpanded(nullptr, expanded);
    try {
      // Drops the node pointers before clear deletes what they point to. The remembered item and
      // path stay and lead back to the focus.
      ForgetNodes(nullptr);
      FTreeView->clear();
      if (QObject* root = adapter->GetRoot()) {
        const int count = adapter->GetItemCount(root);
        for (int i = 0; i < count; ++i)
          AddSubtree(nullptr, adapter->GetItem(root, i));
      }
    } catch (...) {
      // Even a partly built tree gets its expansion back before the exception goes on.
      LoadExpanded(nullptr, expanded, selected);
      throw;
    }
    LoadExpanded(nullptr, expanded, selected);
  } catch (...) {
    EndStructuralUpdate();
    throw;
  }
  EndStructuralUpdate();
  GetProgress()->DoProgress(QStringLiteral("Finished rebuilding tree."), 0, 0);
}

void TSchemaTreePanel::TreeViewAdapterNotify(QObject* Sender, QObject* Item, TDroqCollectionNotification Action) {
  Q_UNUSED(Sender);
  if (Action != vnAdded && Action != vnRemoved && Action != vnExtracted && Action != vnModified &&
      Action != vnListModified)
    return;
  const auto log = TLogging::BeginProc(QStringLiteral("TQuenlorMainViewPanel.TreeViewAdapterNotify"));
  ITreeViewAdapter* adapter = TreeViewAdapter();
  if (!adapter)
    return;
  GetProgress()->DoProgress(QStringLiteral("Updating tree..."), 0, 0);
  BeginStructuralUpdate();
  try {
    switch (Action) {
    case vnAdded:
      // An added item is taken as a top-level one and goes to the end.
      AddSubtree(nullptr, Item);
      break;
    case vnRemoved:
    case vnExtracted: {
      // A removed item must not get the focus back, nor may another node that happens to have its
      // path, so the item, its address and its path are all forgotten.
      if (Item && Item == FRememberedItemId) {
        FRememberedItem = nullptr;
        FRememberedItemId = nullptr;
        FRememberedPath.clear();
      }
      // Top-level nodes are tried first, and FindNode covers items deeper down. Item is only
      // compared here, and the adapter is not asked about it.
      TSchemaTreeNode* node = nullptr;
      for (int i = 0; i < FTreeView->topLevelItemCount() && !node; ++i)
        if (AsNode(FTreeView->topLevelItem(i))->FItem == Item)
          node = AsNode(FTreeView->topLevelItem(i));
      if (!node)
        node = FindNode(Item);
      if (node)
        DeleteNode(node);
      break;
    }
    case vnModified:
      // Selection and expansion stay with the nodes that keep their names.
      for (int i = FTreeView->topLevelItemCount() - 1; i >= 0; --i) {
        TSchemaTreeNode* node = AsNode(FTreeView->topLevelItem(i));
        if (node->FItem == Item) {
          UpdateNodeDeep(node, Item, adapter->GetName(Item), 0);
          break;
        }
      }
      break;
    case vnListModified:
      RefreshTree();
      break;
    default:
      break;
    }
  } catch (...) {
    EndStructuralUpdate();
    throw;
  }
  EndStructuralUpdate();
  GetProgress()->DoProgress(QStringLiteral("Finished updating tree."), 0, 0);
}

void TSchemaTreePanel::AdapterTextChange(QObject* Sender, QObject* Item) {
  Q_UNUSED(Sender);
  ITreeViewAdapter* adapter = TreeViewAdapter();
  if (!adapter)
    return;
  // Only the shown text changes. FName, and with it the node's path, stays as it is until the node
  // is next updated from its item.
  if (TSchemaTreeNode* node = FindNode(Item))
    node->SetText(adapter->GetText(Item));
}

// ---- Paths and expansion --------------------------------------------------------------------------

QString TSchemaTreePanel::NodePath(const QTreeWidgetItem* Node) const {
  QStringList names;
  for (int depth = 0; Node && depth <= cMaxTreeDepth; ++depth, Node = Node->parent())
    names.prepend(AsNode(Node)->FName);
  return names.isEmpty() ? QString() : CommaText(names);
}

void TSchemaTreePanel::SaveExpanded(const QTreeWidgetItem* Node, QStringList& List) const {
  const bool log = TLogging::Active();
  // With a node given, only its subtree is saved, but the paths still start at the top of the tree
  // so that LoadExpanded can match them.
  if (Node) {
    QStringList names;
    int depth = 0;
    for (const QTreeWidgetItem* n = Node; n && depth <= cMaxTreeDepth; n = n->parent(), ++depth)
      names.prepend(AsNode(n)->FName);
    QString joined;
    for (qsizetype i = 0; i < names.size(); ++i)
      joined = JoinItem(joined, static_cast<int>(i), names[i]);
    SaveExpanded(Node, joined, static_cast<int>(names.size()), DepthOf(Node), log, List);
    return;
  }
  if (log)
    TLogging::Log(QStringLiteral("TQuenlorMainViewPanel.SaveExpanded "));
  for (int i = 0; i < FTreeView->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* child = FTreeView->topLevelItem(i);
    SaveExpanded(child, JoinItem(QString(), 0, AsNode(child)->FName), 1, 0, log, List);
  }
}

void TSchemaTreePanel::SaveExpanded(const QTreeWidgetItem* Node, const QString& Joined, int Count, int Depth, bool Log,
                                    QStringList& List) const {
  const int children = Node->childCount();
  if (Log)
    TLogging::Log(QStringLiteral("TQuenlorMainViewPanel.SaveExpanded ") + PathText(Joined, Count));
  // A node without children shows no expansion.
  if (children > 0 && Node->isExpanded())
    List.append(PathText(Joined, Count));
  if (Depth >= cMaxTreeDepth)
    return;
  for (int i = 0; i < children; ++i) {
    const QTreeWidgetItem* child = Node->child(i);
    // A childless node is never recorded and is visited only for its log line; otherwise its path
    // need not be built.
    if (Log || child->childCount() > 0)
      SaveExpanded(child, JoinItem(Joined, Count, AsNode(child)->FName), Count + 1, Depth + 1, Log, List);
  }
}

void TSchemaTreePanel::LoadExpanded(QTreeWidgetItem* Node, const QStringList& List, const QString& SelectedPath) {
  const bool log = TLogging::Active();
  QSet<QString> expanded;
  QSet<QString> prefixes;
  for (const QString& path : List) {
    // Expansion is matched in lower case, so a node renamed from Users to USERS opens again. The
    // selected path, in contrast, must match exactly.
    expanded.insert(path.toLower());
    AddPrefixes(path, prefixes);
  }
  if (!SelectedPath.isEmpty())
    AddPrefixes(SelectedPath, prefixes);
  if (Node) {
    // The iterator would run on past Node's subtree into the rest of the tree; IsWithin stops it
    // there.
    for (QTreeWidgetItemIterator it(Node); *it && IsWithin(*it, Node); ++it)
      if ((*it)->isExpanded())
        (*it)->setExpanded(false);
    QStringList names;
    int depth = 0;
    for (const QTreeWidgetItem* n = Node; n && depth <= cMaxTreeDepth; n = n->parent(), ++depth)
      names.prepend(AsNode(n)->FName);
    QString joined;
    for (qsizetype i = 0; i < names.size(); ++i)
      joined = JoinItem(joined, static_cast<int>(i), names[i]);
    LoadExpanded(Node, joined, static_cast<int>(names.size()), DepthOf(Node), log, expanded, prefixes, SelectedPath);
    return;
  }
  // Also closes the top-level nodes that AddSubtree opened, so only the listed paths end up open.
  FTreeView->collapseAll();
  if (log)
    TLogging::Log(QStringLiteral("TQuenlorMainViewPanel.LoadExpanded "));
  // Only the nodes on the way to a stored path need their paths (all of them when logging).
  if (!log && prefixes.isEmpty())
    return;
  for (int i = 0; i < FTreeView->topLevelItemCount(); ++i) {
    QTreeWidgetItem* child = FTreeView->topLevelItem(i);
    LoadExpanded(child, JoinItem(QString(), 0, AsNode(child)->FName), 1, 0, log, expanded, prefixes, SelectedPath);
  }
}

void TSchemaTreePanel::LoadExpanded(QTreeWidgetItem* Node, const QString& Joined, int Count, int Depth, bool Log,
                                    const QSet<QString>& Expanded, const QSet<QString>& Prefixes,
                                    const QString& SelectedPath) {
  const QString path = PathText(Joined, Count);
  if (Log)
    TLogging::Log(QStringLiteral("TQuenlorMainViewPanel.LoadExpanded ") + path);
  const QString folded = path.toLower();
  if (Node->childCount() > 0 && Expanded.contains(folded))
    Node->setExpanded(true);
  // Inside an update FocusNode merely notes the node; the focus moves when the update ends.
  if (!SelectedPath.isEmpty() && path == SelectedPath)
    FocusNode(AsNode(Node));
  // For a stored path a,b,c the walk enters a and a,b, handles a,b,c itself and goes no deeper.
  // With logging on it visits every node down to the depth limit.
  if (Depth >= cMaxTreeDepth || (!Log && !Prefixes.contains(folded)))
    return;
  for (int i = 0; i < Node->childCount(); ++i) {
    QTreeWidgetItem* child = Node->child(i);
    LoadExpanded(child, JoinItem(Joined, Count, AsNode(child)->FName), Count + 1, Depth + 1, Log, Expanded, Prefixes,
                 SelectedPath);
  }
}

void TSchemaTreePanel::FocusNode(TSchemaTreeNode* Node) {
  // The tree may still change during an update, so the node is only noted; ForgetNodes drops the
  // note if the node is deleted first.
  if (FUpdateDepth > 0) {
    FFocusOverride = Node;
    return;
  }
  FTreeView->setCurrentItem(Node);
  FTreeView->scrollToItem(Node);
}

void TSchemaTreePanel::NodeExpanded(QTreeWidgetItem* Node) {
  if (TLogging::Active())
    TLogging::Log(QStringLiteral("TQuenlorMainViewPanel.TreeViewExpanding ") + NodePath(Node));
}

void TSchemaTreePanel::NodeCollapsed(QTreeWidgetItem* Node) {
  if (TLogging::Active())
    TLogging::Log(QStringLiteral("TQuenlorMainViewPanel.TreeViewCollapsing ") + NodePath(Node));
}

// ---- Focus and selection --------------------------------------------------------------------------

void TSchemaTreePanel::ApplyCurrentItem(QObject* Value) {
  // One connection is held at a time. Without this, the end of a former current item would still
  // announce a change.
  QObject::disconnect(FCurrentItemConnection);
  FCurrentItem = Value;
  if (Value)
    FCurrentItemConnection = connect(Value, &QObject::destroyed, this, &TSchemaTreePanel::CurrentItemDestroyed);
}

void TSchemaTreePanel::SetCurrentItem(QObject* Value) {
  if (Value == FCurrentItem.data())
    return;
  ApplyCurrentItem(Value);
  if (FUpdateDepth > 0) {
    // Set while the tree is being rebuilt: focused when the update ends.
    FRememberedNode = nullptr;
    FRememberedItem = Value;
    FRememberedItemId = Value;
    FRememberedPath.clear();
    FFocusOverride = nullptr;
    return;
  }
  // An item without a node still becomes the current item; the control then shows neither focus
  // nor selection.
  TSchemaTreeNode* node = FindNode(Value);
  // Raised by hand so that FocusedNodeChanged and SelectionChanged ignore the moves below. What
  // they would have done follows once, after the count is lowered.
  ++FUpdateDepth;
  if (FTreeView->currentItem() != node) {
    if (node)
      FTreeView->setCurrentItem(node);
    else
      FTreeView->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
  }
  if (node)
    FTreeView->scrollToItem(node);
  else
    FTreeView->clearSelection();
  --FUpdateDepth;
  UpdateSelection();
  ScheduleAnnouncements(true);
}

void TSchemaTreePanel::FocusedNodeChanged(QTreeWidgetItem* Current, QTreeWidgetItem* Previous) {
  Q_UNUSED(Previous);
  if (FUpdateDepth > 0)
    return;
  QObject* item = Current ? AsNode(Current)->FItem : nullptr;
  // Two nodes can stand for the same item; moving between them leaves the current item as it is,
  // and nothing is announced from here.
  if (item == FCurrentItem.data())
    return;
  ApplyCurrentItem(item);
  if (Current)
    FTreeView->scrollToItem(Current);
  UpdateSelection();
  ScheduleAnnouncements(true);
}

void TSchemaTreePanel::SelectionChanged() {
  if (FUpdateDepth > 0)
    return;
  if (UpdateSelection())
    ScheduleAnnouncements(false);
}

bool TSchemaTreePanel::UpdateSelection() {
  // Nodes keep the order in which they were selected; a node keeps its place when its item is read
  // anew. Nodes that left the tree are only compared here, never read.
  const QList<QTreeWidgetItem*> nodes = FTreeView->selectedItems();
  // With b, a kept from before and a, b, c selected now, the first loop takes b, a out of pending
  // in that order, and the second adds c, the only one left in it.
  QSet<const QTreeWidgetItem*> pending(nodes.cbegin(), nodes.cend());
  QList<QTreeWidgetItem*> ordered;
  for (QTreeWidgetItem* node : std::as_const(FSelectedNodes))
    if (pending.remove(node))
      ordered.append(node);
  for (QTreeWidgetItem* node : nodes)
    if (pending.contains(node))
      ordered.append(node);
  FSelectedNodes = ordered;
  QList<QObject*> items;
  QSet<QObject*> seen;
  for (QTreeWidgetItem* node : std::as_const(ordered)) {
    QObject* item = AsNode(node)->FItem;
    // Several nodes may share an item and a node may have none: each item is listed once, at its
    // first node, and nulls are skipped.
    if (item && !seen.contains(item)) {
      seen.insert(item);
      items.append(item);
    }
  }
  // Order counts: the same items in another order are a change.
  bool same = items.size() == FSelection->Count();
  for (int i = 0; same && i < FSelection->Count(); ++i)
    same = FSelection->GetItem(i) == items[i];
  if (same)
    return false;
  // All old connections are cut before the list is refilled, so each selected item has just one to
  // SelectedItemDestroyed.
  for (const QMetaObject::Connection& connection : std::as_const(FSelectionConnections))
    QObject::disconnect(connection);
  FSelectionConnections.clear();
  FSelection->BeginUpdate();
  FSelection->Clear();
  for (QObject* item : std::as_const(items)) {
    FSelection->Add(item);
    FSelectionConnections.append(connect(item, &QObject::destroyed, this, &TSchemaTreePanel::SelectedItemDestroyed));
  }
  FSelection->EndUpdate();
  return true;
}

void TSchemaTreePanel::SelectedItemDestroyed(QObject* Item) {
  // The item is being destroyed at this moment, so it serves only as an address to look up and
  // remove.
  if (FSelection->IndexOf(Item) < 0)
    return;
  FSelection->Remove(Item);
  ScheduleAnnouncements(false);
}

void TSchemaTreePanel::CurrentItemDestroyed() { ScheduleAnnouncements(true); }

void TSchemaTreePanel::ScheduleAnnouncements(bool CurrentItem) {
  // Null once the destructor has reset it; nothing may be scheduled for a panel that is going
  // away.
  if (!FAsync)
    return;
  // The selection is announced on every call, the current item only on request and scheduled after
  // it.
  FAsync->DoLater(TThreadMethod(this, &TSchemaTreePanel::AnnounceSelection), toIfNotQueued);
  if (CurrentItem)
    FAsync->DoLater(TThreadMethod(this, &TSchemaTreePanel::AnnounceCurrentItem), toIfNotQueued);
}

void TSchemaTreePanel::AnnounceSelection() { NotifyPropertyChanged(this, QStringLiteral("Selection")); }

void TSchemaTreePanel::AnnounceCurrentItem() { NotifyPropertyChanged(this, QStringLiteral("CurrentItem")); }

// ---- Dropped files --------------------------------------------------------------------------------

void TSchemaTreePanel::FilesDropped(QObject* Sender, const QPoint& Point, const QStringList& Files) {
  Q_UNUSED(Sender);
  Q_UNUSED(Point);
  // One signal for each file, in the order given; the place of the drop does not matter.
  for (const QString& file : Files)
    emit OnDropFile(this, file);
}
