/*
 * Shows the adapter's items as a tree of nodes and keeps focus, selection and expansion steady
 * while the items change. The model holds the nodes, the control adds drag, drop and hints, and
 * the panel reads the adapter and changes nodes through the model. Tree changes run between
 * BeginStructuralUpdate and EndStructuralUpdate, during which the control's focus and selection
 * events are ignored; the end restores the focus and schedules the announcements. Children of
 * collapsed nodes may be left stale: their item pointers must not be read until the stale ancestor
 * has been read again.
 */
#include "SchemaTreeView.h"

#include "Binding.Properties.h"
#include "DragDrop.h"
#include "KeyValueSettings.Intf.h"
#include "SysUtils.h"
#include "System.ScopeGuard.h"
#include "System.SignalGuard.h"
#include "System.Logging.h"
#include "UI.ImageTools.Intf.h"
#include "UI.Progress.h"
#include "UI.Scaling.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QToolTip>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// Trees of the schema are six levels deep; a model that nests deeper (or loops) is cut off there.
constexpr int cMaxTreeDepth = 64;

const char* const cOptionNames[] = {"ShowObjectDetails", "GroupObjectsByType", "GroupObjectsByAttached",
                                    "ShowSystemTables", "ShowShadowTables"};

// An empty name needs no quotes by this test; the one place where that is ambiguous, a path of a
// single empty name, is handled by CommaText and PathText.
bool NeedsQuotes(const QString& Name) {
  for (const QChar c : Name)
    if (c.unicode() <= u' ' || c == u'"' || c == u',')
      return true;
  return false;
}

// Quotes inside a name are doubled: a"b becomes "a""b", while a plain name such as main stays as
// it is.
QString CommaItem(const QString& Name) {
  if (!NeedsQuotes(Name))
    return Name;
  return QLatin1Char('"') + QString(Name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// With PLURN_REPORT_TREE_FILLED set, one line on standard output the first time the tree shows a
// database's objects (its node is built once before the schema is read, with nothing below it): a
// start-up timer outside the program cannot tell from the window when the tree is ready.
void ReportFilledTreeOnce() {
  static const bool wanted = qEnvironmentVariableIsSet("PLURN_REPORT_TREE_FILLED");
  static bool reported = false;
  if (!wanted || reported)
    return;
  reported = true;
  std::fputs("Plurn: tree filled\n", stdout);
  std::fflush(stdout);
}

// Paths are carried down a walk as the joined items and their number: one more name is one more item.
QString JoinItem(const QString& Joined, int Count, const QString& Name) {
  // The count decides about the comma, not the text: after one empty name the joined text is empty
  // too, and adding t must give ,t and not t.
  return Count == 0 ? CommaItem(Name) : Joined + QLatin1Char(',') + CommaItem(Name);
}

// Gives the same text as CommaText for the same names, which LoadExpanded needs when it compares
// paths from a walk with stored ones.
QString PathText(const QString& Joined, int Count) {
  return Count == 1 && Joined.isEmpty() ? QStringLiteral("\"\"") : Joined;
}

// Whether Node is Ancestor or lies below it.
bool IsWithin(const TSchemaTreeNode* Node, const TSchemaTreeNode* Ancestor) {
  for (int depth = 0; Node && depth <= cMaxTreeDepth + 1; ++depth, Node = Node->Parent())
    if (Node == Ancestor)
      return true;
  return false;
}

int DepthOf(const TSchemaTreeNode* Node) {
  int depth = 0;
  for (const TSchemaTreeNode* parent = Node->Parent(); parent && depth <= cMaxTreeDepth; parent = parent->Parent())
    ++depth;
  return depth;
}

// The proper prefixes of a stored path, letter case aside: the nodes a walk must enter to reach it.
void AddPrefixes(const QString& Path, QSet<QString>& Prefixes) {
  // For main,Tables,t this adds the empty path, main and main,tables, but not the full path. The
  // empty path goes in on every call, so a stored path with one name already makes the set
  // non-empty and LoadExpanded walks the top level.
  const QStringList names = SplitCommaText(Path);
  Prefixes.insert(QString());
  for (qsizetype k = 1; k < names.size(); ++k)
    Prefixes.insert(CommaText(names.mid(0, k)).toLower());
}

QString StoredSelectedNode() {
  const std::shared_ptr<IKeyValueSettings> settings = TryGetService<IKeyValueSettings>();
  return settings ? settings->GetValues(QStringLiteral("SelectedNode")) : QString();
}

} // namespace

QString CommaText(const QStringList& Names) {
  // One empty name is written as a pair of quotes, because empty text stands for no names at all.
  // Otherwise the names main and my table give main,"my table".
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

// Reverses CommaText: a,"b ""c""", gives a, then b "c", then an empty name for the trailing comma.
// Empty text gives an empty list. Spaces outside quotes are kept as part of the name.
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
      // Reads up to the closing quote, taking a doubled quote as one character. If the closing
      // quote is missing, the rest of the text belongs to the name.
      while (i < n) {
        if (Text[i] == u'"') {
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
    // Also runs after a closing quote, so text between it and the comma is added to the name: "a"b
    // gives ab.
    while (i < n && Text[i] != u',')
      item += Text[i++];
    result.append(item);
    if (i >= n)
      break;
    ++i;
    if (i == n) {
      result.append(QString());
      break;
    }
  }
  return result;
}

// ---- The nodes as an item model -------------------------------------------------------------------

TSchemaTreeNode* TSchemaTreeModel::NodeOf(const QModelIndex& Index) const {
  // An invalid index stands for the hidden root, so the top level needs no code of its own in
  // index, rowCount and hasChildren. The index carries the node's address, which stays the same
  // when rows shift because the parent holds pointers to its children.
  return Index.isValid() ? static_cast<TSchemaTreeNode*>(Index.internalPointer())
                         : const_cast<TSchemaTreeNode*>(&FRoot);
}

QModelIndex TSchemaTreeModel::IndexOf(const TSchemaTreeNode* Node) const {
  if (!Node || Node == &FRoot)
    return QModelIndex();
  // FRow spares a search through the parent's children, so it must be right before an index is
  // made; Renumber sees to that after a change of order.
  return createIndex(Node->FRow, 0, const_cast<TSchemaTreeNode*>(Node));
}

QModelIndex TSchemaTreeModel::index(int Row, int Column, const QModelIndex& Parent) const {
  const TSchemaTreeNode* parent = NodeOf(Parent);
  if (Column != 0 || Row < 0 || Row >= parent->ChildCount())
    return QModelIndex();
  return createIndex(Row, 0, parent->FChildren[static_cast<size_t>(Row)].get());
}

QModelIndex TSchemaTreeModel::parent(const QModelIndex& Index) const {
  if (!Index.isValid())
    return QModelIndex();
  return IndexOf(NodeOf(Index)->FParent);
}

int TSchemaTreeModel::rowCount(const QModelIndex& Parent) const {
  if (Parent.column() > 0)
    return 0;
  return NodeOf(Parent)->ChildCount();
}

int TSchemaTreeModel::columnCount(const QModelIndex& Parent) const {
  Q_UNUSED(Parent);
  return 1;
}

bool TSchemaTreeModel::hasChildren(const QModelIndex& Parent) const {
  const TSchemaTreeNode* node = NodeOf(Parent);
  // A collapsed node whose children are not built yet still needs its expander; opening it makes
  // NodeExpanded read them.
  return node->ChildCount() > 0 || node->FShowIndicator;
}

QVariant TSchemaTreeModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid())
    return QVariant();
  const TSchemaTreeNode* node = NodeOf(Index);
  switch (Role) {
  case Qt::DisplayRole:
    return node->FText;
  case Qt::DecorationRole:
    if (node->FImageIndex >= 0 && node->FImageIndex < ImageCount())
      return FImages[node->FImageIndex];
    return QVariant();
  default:
    return QVariant();
  }
}

Qt::ItemFlags TSchemaTreeModel::flags(const QModelIndex& Index) const {
  if (!Index.isValid())
    return Qt::NoItemFlags;
  // No node accepts drops as far as the model is concerned; the control takes its own drags in its
  // event handlers, and the model's rows are not touched.
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

void TSchemaTreeModel::Renumber(TSchemaTreeNode* Parent, int From) {
  for (size_t i = static_cast<size_t>(std::max(From, 0)); i < Parent->FChildren.size(); ++i)
    Parent->FChildren[i]->FRow = static_cast<int>(i);
}

// Sends no model signals. It is for subtrees that the model does not hold yet, and for a rebuild
// between BeginRebuild and EndRebuild.
void TSchemaTreeModel::AppendChild(TSchemaTreeNode* Parent, std::unique_ptr<TSchemaTreeNode> Child) {
  Child->FParent = Parent;
  Child->FRow = Parent->ChildCount();
  Parent->FChildren.push_back(std::move(Child));
}

// Frees every node, so pointers kept elsewhere must be dropped first; RefreshTree calls
// ForgetNodes for that. EndRebuild has to follow, or the views stay in the middle of a reset.
void TSchemaTreeModel::BeginRebuild() {
  beginResetModel();
  FRoot.FChildren.clear();
}

void TSchemaTreeModel::AppendTopLevel(std::unique_ptr<TSchemaTreeNode> Node) { AppendChild(&FRoot, std::move(Node)); }

void TSchemaTreeModel::EndRebuild() { endResetModel(); }

void TSchemaTreeModel::InsertChildren(TSchemaTreeNode* Parent, int Row,
                                      std::vector<std::unique_ptr<TSchemaTreeNode>>& Nodes) {
  if (Nodes.empty())
    return;
  const int count = static_cast<int>(Nodes.size());
  // The range includes its last row: three nodes at row 2 are announced as 2 to 4. An empty list
  // would give a last row before the first, hence the early return above.
  beginInsertRows(IndexOf(Parent), Row, Row + count - 1);
  for (auto& node : Nodes)
    node->FParent = Parent;
  Parent->FChildren.insert(Parent->FChildren.begin() + Row, std::make_move_iterator(Nodes.begin()),
                           std::make_move_iterator(Nodes.end()));
  Nodes.clear();
  // Done before endInsertRows, because the views may ask for rows and parents as soon as they hear
  // of the change.
  Renumber(Parent, Row);
  endInsertRows();
}

void TSchemaTreeModel::RemoveChild(TSchemaTreeNode* Parent, int Row) {
  beginRemoveRows(IndexOf(Parent), Row, Row);
  // Out of the tree first, then freed: the node's children see no half-removed parent.
  std::unique_ptr<TSchemaTreeNode> node = std::move(Parent->FChildren[static_cast<size_t>(Row)]);
  Parent->FChildren.erase(Parent->FChildren.begin() + Row);
  Renumber(Parent, Row);
  endRemoveRows();
  node.reset();
}

void TSchemaTreeModel::MoveChild(TSchemaTreeNode* Parent, int From, int To) {
  if (From == To)
    return;
  const QModelIndex parent = IndexOf(Parent);
  // Qt wants the row before which the node goes, counted before the move: from 1 to 3 is announced
  // as 4, from 3 to 1 as 1. The code below erases first, so there To is already the final row.
  beginMoveRows(parent, From, From, parent, To > From ? To + 1 : To);
  std::unique_ptr<TSchemaTreeNode> node = std::move(Parent->FChildren[static_cast<size_t>(From)]);
  Parent->FChildren.erase(Parent->FChildren.begin() + From);
  Parent->FChildren.insert(Parent->FChildren.begin() + To, std::move(node));
  Renumber(Parent, std::min(From, To));
  endMoveRows();
}

void TSchemaTreeModel::NodeChanged(TSchemaTreeNode* Node) {
  const QModelIndex index = IndexOf(Node);
  if (index.isValid())
    emit dataChanged(index, index);
}

// ---- The control ----------------------------------------------------------------------------------

TSchemaTreeList::TSchemaTreeList(QWidget* Parent) : QTreeView(Parent) {
  setHeaderHidden(true);
  header()->setStretchLastSection(true);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setAllColumnsShowFocus(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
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
  // A persistent index follows its node if rows change while the drag runs. The base call returns
  // when the drag is over, and the index is then cleared in case no drop reached this control.
  FDraggedNode = currentIndex();
  // A copy, never a move: the view would otherwise remove the dragged rows when the drag ends.
  QTreeView::startDrag(SupportedActions.testFlag(Qt::CopyAction) ? Qt::DropActions(Qt::CopyAction)
                                                                  : SupportedActions);
  FDraggedNode = QPersistentModelIndex();
}

void TSchemaTreeList::dragEnterEvent(QDragEnterEvent* Event) {
  // The tree's own drags are accepted here; the base class would go by the model and its node
  // flags, which allow no drops.
  if (Event->source() == this) {
    Event->setDropAction(Qt::CopyAction);
    Event->accept();
    return;
  }
  QTreeView::dragEnterEvent(Event);
}

void TSchemaTreeList::dragMoveEvent(QDragMoveEvent* Event) {
  if (Event->source() == this) {
    Event->setDropAction(Qt::CopyAction);
    Event->accept();
    return;
  }
  QTreeView::dragMoveEvent(Event);
}

void TSchemaTreeList::dropEvent(QDropEvent* Event) {
  const QPoint point = Event->position().toPoint();
  if (Event->source() == this) {
    Event->setDropAction(Qt::CopyAction);
    Event->accept();
    const QModelIndex dragged = FDraggedNode;
    FDraggedNode = QPersistentModelIndex();
    NodeDropped(dragged, point);
    return;
  }
  // Nothing from elsewhere becomes a node.
  Event->ignore();
  emit OnDragDrop(this, Event->source(), point);
}

// Listeners are told first and the dragged node gets the focus afterwards, so the focus ends on it
// and not on the node under the pointer. Without a valid node the focus stays where it is.
void TSchemaTreeList::NodeDropped(const QModelIndex& Dragged, const QPoint& Point) {
  emit OnDragDrop(this, this, Point);
  if (Dragged.isValid())
    setCurrentIndex(Dragged);
  if (currentIndex().isValid())
    scrollTo(currentIndex());
}

bool TSchemaTreeList::viewportEvent(QEvent* Event) {
  if (Event->type() != QEvent::ToolTip)
    return QTreeView::viewportEvent(Event);
  // Cell hints: the full text of a node that does not fit.
  auto* help = static_cast<QHelpEvent*>(Event);
  const QModelIndex index = indexAt(help->pos());
  if (index.isValid()) {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    const int needed = itemDelegateForIndex(index)->sizeHint(option, index).width();
    // The part of the row that is cut off by the viewport does not count: with a row from 40 to
    // 260 in a viewport 200 wide, 160 are shown, and a text that needs 180 gets a hint.
    const int shown = qMin(option.rect.right(), viewport()->width()) - option.rect.left();
    if (needed > shown) {
      QToolTip::showText(help->globalPos(), index.data(Qt::DisplayRole).toString(), viewport(), option.rect);
      return true;
    }
  }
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
  FNodes = new TSchemaTreeModel(this);
  FTreeView = new TSchemaTreeList(this);
  // Must come before the connections below: setModel gives the view a new selection model, and
  // signals connected to the former one would not arrive.
  FTreeView->setModel(FNodes);
  layout->addWidget(FTreeView);

  // Square pictures of the screen's small icon size, in device pixels.
  const int size = SmallIconSize();
  FTreeImages.SetSize(size, size);
  // Pictures are made in device pixels, but the view counts in logical ones: 32 pixels at a ratio
  // of 2 are an icon size of 16. A ratio of 0 or less is taken as 1.
  const qreal ratio = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
  const int logical = qRound(size / ratio);
  FTreeView->setIconSize(QSize(logical, logical));

  // A node chosen, expanded or dropped on reaches the view model (a table opens, a file opens): what
  // fails there is reported inside the signal guard.
  connect(FTreeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& Current, const QModelIndex& Previous) {
            RunFromSignal([&] { FocusedNodeChanged(Current, Previous); });
          });
  connect(FTreeView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { RunFromSignal([this] { SelectionChanged(); }); });
  connect(FTreeView, &QTreeView::expanded, this,
          [this](const QModelIndex& Index) { RunFromSignal([&] { NodeExpanded(Index); }); });
  connect(FTreeView, &QTreeView::collapsed, this,
          [this](const QModelIndex& Index) { RunFromSignal([&] { NodeCollapsed(Index); }); });

  FFileDragDrop = new TDragDrop(this);
  FFileDragDrop->SetDropTarget(FTreeView);
  connect(FFileDragDrop, &TDragDrop::OnDrop, this,
          [this](QObject* Sender, const QPoint& Point, const QStringList& Files) {
            RunFromSignal([&] { FilesDropped(Sender, Point, Files); });
          });
  FFileDragDrop->SetAcceptDrag(true);
}

TSchemaTreePanel::~TSchemaTreePanel() {
  // Pending announcements are dropped.
  FAsync.reset();
  // FAsync is gone by now, so anything that still tries to schedule an announcement returns at
  // once.
  SetTreeViewAdapter(nullptr);
  for (const QMetaObject::Connection& connection : std::as_const(FSelectionConnections))
    QObject::disconnect(connection);
  QObject::disconnect(FCurrentItemConnection);
  // The control goes first, while the handlers it calls still belong to a whole panel.
  QObject::disconnect(FTreeView, nullptr, this, nullptr);
  QObject::disconnect(FTreeView->selectionModel(), nullptr, this, nullptr);
  delete FFileDragDrop;
  // Deleted by hand, view before model: left to the QWidget destructor, both would go after the
  // panel's own members.
  delete FTreeView;
  delete FNodes;
}

void TSchemaTreePanel::NotifyPropertyChanged(QObject* Sender, const QString& PropertyName) {
  FNotifier->NotifyPropertyChanged(Sender, PropertyName);
}

void TSchemaTreePanel::AddObserver(const TPropertyChangedEvent& Event) { FNotifier->AddObserver(Event); }

void TSchemaTreePanel::RemoveObserver(const TPropertyChangedEvent& Event) { FNotifier->RemoveObserver(Event); }

// The adapter is an interface without a guard of its own, so its QObject side is tracked. Once
// that side is null the stored pointer is not handed out; an adapter that is no QObject counts as
// none.
ITreeViewAdapter* TSchemaTreePanel::TreeViewAdapter() const {
  return FTreeViewAdapterObject ? FTreeViewAdapter : nullptr;
}

void TSchemaTreePanel::SetTreeViewAdapter(ITreeViewAdapter* Value) {
  ITreeViewAdapter* previous = TreeViewAdapter();
  // Both comparisons are needed. When the old adapter was destroyed, previous is null while
  // FTreeViewAdapter still holds its address: setting null must then clear the member, and a new
  // adapter at the same address must be hooked up.
  if (Value == previous && Value == FTreeViewAdapter)
    return;
  if (previous) {
    previous->RemoveObserver(TDroqCollectionNotifyEvent(this, &TSchemaTreePanel::TreeViewAdapterNotify));
    // Another view may have taken the handler meanwhile.
    if (previous->GetOnTextChange() == TTextChangeEvent(this, &TSchemaTreePanel::AdapterTextChange))
      previous->SetOnTextChange(TTextChangeEvent());
    // Has to run while FTreeViewAdapterObject still names the old adapter, because BindOptions
    // takes its source from there.
    BindOptions(false);
  }
  FTreeViewAdapter = Value;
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

// ---- Nodes and the control's state ----------------------------------------------------------------

int TSchemaTreePanel::TopLevelCount() const { return FNodes->Root()->ChildCount(); }

TSchemaTreeNode* TSchemaTreePanel::TopLevelNode(int Index) const { return FNodes->Root()->Child(Index); }

QModelIndex TSchemaTreePanel::IndexOf(const TSchemaTreeNode* Node) const { return FNodes->IndexOf(Node); }

TSchemaTreeNode* TSchemaTreePanel::CurrentNode() const {
  const QModelIndex current = FTreeView->selectionModel()->currentIndex();
  return current.isValid() ? FNodes->NodeOf(current) : nullptr;
}

// Passing null takes the focus away but leaves the selection alone, so callers clear it
// themselves. With a node, the view's own setCurrentIndex normally selects it as well.
void TSchemaTreePanel::SetCurrentNode(TSchemaTreeNode* Node) {
  if (Node)
    FTreeView->setCurrentIndex(IndexOf(Node));
  else
    FTreeView->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

bool TSchemaTreePanel::IsExpanded(const TSchemaTreeNode* Node) const { return FTreeView->isExpanded(IndexOf(Node)); }

void TSchemaTreePanel::SetExpanded(TSchemaTreeNode* Node, bool Value) { FTreeView->setExpanded(IndexOf(Node), Value); }

bool TSchemaTreePanel::IsSelected(const TSchemaTreeNode* Node) const {
  return FTreeView->selectionModel()->isSelected(IndexOf(Node));
}

void TSchemaTreePanel::SetSelected(TSchemaTreeNode* Node, bool Value) {
  FTreeView->selectionModel()->select(IndexOf(Node), (Value ? QItemSelectionModel::Select
                                                            : QItemSelectionModel::Deselect) |
                                                         QItemSelectionModel::Rows);
}

QList<TSchemaTreeNode*> TSchemaTreePanel::SelectedNodes() const {
  QList<TSchemaTreeNode*> nodes;
  const QModelIndexList rows = FTreeView->selectionModel()->selectedRows();
  nodes.reserve(rows.size());
  for (const QModelIndex& row : rows)
    nodes.append(FNodes->NodeOf(row));
  return nodes;
}

// ---- Nodes from the adapter ----------------------------------------------------------------------

int TSchemaTreePanel::ImageIndexOf(const QString& IconName) {
  if (IconName.isEmpty())
    return -1;
  // Models answer the same few names, mostly the very same text as the last time.
  if (IconName.size() == FLastIconName.size() && IconName.isSharedWith(FLastIconName))
    return FLastImageIndex;
  auto found = FImageIndexes.constFind(IconName);
  if (found == FImageIndexes.constEnd()) {
    // A name met for the first time is loaded into the image list and the model's icon list
    // together. ReadNode stores a single index for both, so the two lists must grow in step.
    IImageTools* tools = ImageTools();
    if (!tools)
      throw Exception(QStringLiteral("Image not found: ") + IconName);
    // Loaded once per key; the pictures stay for the panel's life.
    const int index = tools->AddImageToImageList(&FTreeImages, IconName, itNormal);
    QPixmap pixmap = QPixmap::fromImage(FTreeImages.Image(index));
    pixmap.setDevicePixelRatio(devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0);
    FNodes->AddImage(QIcon(pixmap));
    FTreeImageNames.append(IconName + QLatin1Char('_') + QString::number(FTreeImages.Width()));
    found = FImageIndexes.insert(IconName, index);
  }
  FLastIconName = IconName;
  FLastImageIndex = found.value();
  return found.value();
}

// Attached is false for a subtree still being built: its nodes have no place in the model yet, so
// no change may be signalled for them. An unchanged text and picture cause no signal either.
void TSchemaTreePanel::ReadNode(TSchemaTreeNode* Node, QObject* Item, bool Attached) {
  ITreeViewAdapter* adapter = TreeViewAdapter();
  if (!adapter)
    return;
  const QString text = adapter->GetText(Item);
  const int image = ImageIndexOf(adapter->GetIconName(Item));
  if (Node->FText == text && Node->FImageIndex == image)
    return;
  // Equal texts share one string.
  Node->FText = text == Node->FName ? Node->FName : text;
  Node->FImageIndex = image;
  if (Attached)
    FNodes->NodeChanged(Node);
}

void TSchemaTreePanel::UpdateNode(TSchemaTreeNode* Node, QObject* Item) {
  ReadNode(Node, Item, Node && Node->FParent);
}

void TSchemaTreePanel::SetNodeItem(TSchemaTreeNode* Node, QObject* Item, const QString& Name) {
  Node->FItem = Item;
  Node->FName = Name;
  // Catches the node of the formerly focused item while nodes are made or matched. The bare
  // address finds it, and the guarded pointer confirms that the object still lives, since a new
  // object could have the same address.
  if (Item && Item == FRememberedItemId && FRememberedItem)
    FRememberedItemNode = Node;
}

std::unique_ptr<TSchemaTreeNode> TSchemaTreePanel::BuildSubtree(QObject* Item, const QString& Name, int Depth) {
  ITreeViewAdapter* adapter = TreeViewAdapter();
  auto node = std::make_unique<TSchemaTreeNode>();
  SetNodeItem(node.get(), Item, Name);
  ReadNode(node.get(), Item, false);
  // A null item gives a node without children. The depth limit ends the recursion when a model's
  // items contain each other.
  if (Item && Depth < cMaxTreeDepth) {
    const int count = adapter->GetItemCount(Item);
    node->FChildren.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      QObject* child = adapter->GetItem(Item, i);
      TSchemaTreeModel::AppendChild(node.get(), BuildSubtree(child, adapter->GetName(child), Depth + 1));
    }
  }
  return node;
}

TSchemaTreeNode* TSchemaTreePanel::AddSubtree(TSchemaTreeNode* Parent, QObject* Item) {
  ITreeViewAdapter* adapter = TreeViewAdapter();
  if (!adapter)
    return nullptr;
  TSchemaTreeNode* parent = Parent ? Parent : FNodes->Root();
  // Built apart and put in place at once: the control hears of one new row.
  std::vector<std::unique_ptr<TSchemaTreeNode>> nodes;
  nodes.push_back(BuildSubtree(Item, adapter->GetName(Item), Parent ? DepthOf(Parent) + 1 : 0));
  // Stays valid after InsertChildren, which moves the owning pointer and not the node.
  TSchemaTreeNode* result = nodes.front().get();
  FNodeIndexValid = false;
  FNodes->InsertChildren(parent, parent->ChildCount(), nodes);
  if (!Parent)
    SetExpanded(result, true);
  return result;
}

void TSchemaTreePanel::UpdateNodeDeep(TSchemaTreeNode* Node, QObject* Item) {
  ITreeViewAdapter* adapter = TreeViewAdapter();
  if (!adapter || !Node)
    return;
  BeginStructuralUpdate();
  auto endUpdate = ScopeExit([this] { EndStructuralUpdate(); });
  UpdateNodeDeep(Node, Item, adapter->GetName(Item), DepthOf(Node), rfLazy);
}

// Refresh sets how far the reading goes. rfLazy marks a collapsed node below the top level stale
// and stops there; rfChildren reads this node's children now and goes on below as rfLazy; rfAll
// reads the whole subtree whatever is expanded. Callers have an update open, since nodes may be
// deleted here.
void TSchemaTreePanel::UpdateNodeDeep(TSchemaTreeNode* Node, QObject* Item, const QString& Name, int Depth,
                                      TRefresh Refresh) {
  ITreeViewAdapter* adapter = TreeViewAdapter();
  FNodeIndexValid = false;
  SetNodeItem(Node, Item, Name);
  ReadNode(Node, Item, true);
  const int count = Item && Depth < cMaxTreeDepth ? adapter->GetItemCount(Item) : 0;
  if (Refresh == rfLazy && Depth > 0 && !IsExpanded(Node)) {
    // The children wait: until then they are only compared, and the node shows whether it has any.
    Node->FStale = true;
    FHasStale = true;
    // Old child nodes draw the expander by themselves, so the flag is for a node without any: no
    // nodes and 3 items set it, 5 old nodes and 3 items do not.
    const bool indicator = Node->ChildCount() == 0 && count > 0;
    if (Node->FShowIndicator != indicator) {
      Node->FShowIndicator = indicator;
      FNodes->NodeChanged(Node);
    }
    return;
  }
  Node->FStale = false;
  if (Node->FShowIndicator) {
    Node->FShowIndicator = false;
    FNodes->NodeChanged(Node);
  }
  QList<QObject*> items(count);
  QStringList names;
  names.reserve(count);
  for (int i = 0; i < count; ++i) {
    items[i] = adapter->GetItem(Item, i);
    names.append(adapter->GetName(items[i]));
  }
  const int oldCount = Node->ChildCount();
  QList<TSchemaTreeNode*> matched(count, nullptr);
  // Children are matched by name: mostly they stand as before.
  int same = 0;
  // Skips the run of equal names at the start. When nothing was added, removed or reordered, the
  // block below is not entered and no row signals go out for this node.
  while (same < count && same < oldCount && Node->Child(same)->FName == names[same]) {
    matched[same] = Node->Child(same);
    ++same;
  }
  // With old children A, B, C and new names A, C, D, one child matches at the start. B is left
  // over and deleted, C is then in place at row 1, and D is built and inserted at row 2.
  if (same < count || same < oldCount) {
    QHash<QString, QList<TSchemaTreeNode*>> byName;
    for (int k = same; k < oldCount; ++k)
      byName[Node->Child(k)->FName].append(Node->Child(k));
    // Children with the same name are handed out in their old order, each to one item.
    for (int i = same; i < count; ++i) {
      const auto found = byName.find(names[i]);
      if (found != byName.end() && !found->isEmpty())
        matched[i] = found->takeFirst();
    }
    // The children no item took leave, from the last to the first.
    QSet<const TSchemaTreeNode*> leaving;
    for (const QList<TSchemaTreeNode*>& rest : std::as_const(byName))
      for (const TSchemaTreeNode* child : rest)
        leaving.insert(child);
    // Backwards, so that a deletion does not shift the rows still to be looked at.
    for (int k = oldCount - 1; k >= same && !leaving.isEmpty(); --k)
      if (leaving.contains(Node->Child(k)))
        DeleteNode(Node->Child(k));
    // The kept children in the new order, the new ones built apart and put in runs.
    int position = same;
    for (int i = same; i < count;) {
      if (matched[i]) {
        // Everything before position is settled, so the wanted child stands here or further down,
        // and FRow tells where.
        if (Node->Child(position) != matched[i])
          FNodes->MoveChild(Node, matched[i]->FRow, position);
        ++position;
        ++i;
        continue;
      }
      std::vector<std::unique_ptr<TSchemaTreeNode>> built;
      for (; i < count && !matched[i]; ++i)
        built.push_back(BuildSubtree(items[i], names[i], Depth + 1));
      const int added = static_cast<int>(built.size());
      FNodes->InsertChildren(Node, position, built);
      position += added;
    }
  }
  // Children built just now have no entry in matched and are complete already; the kept ones are
  // read again here.
  for (int i = 0; i < count; ++i)
    if (matched[i])
      UpdateNodeDeep(matched[i], items[i], names[i], Depth + 1, Refresh == rfAll ? rfAll : rfLazy);
  // Comes after the children are in place. The stale flag is already off, so the NodeExpanded this
  // sets off does not read them a second time.
  if (Depth == 0)
    SetExpanded(Node, true);
}

// Must run before the nodes are freed, because the test walks up their parents. FSelectedNodes is
// left out: UpdateSelection compares those pointers without reading through them.
void TSchemaTreePanel::ForgetNodes(const TSchemaTreeNode* Removed) {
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

void TSchemaTreePanel::DeleteNode(TSchemaTreeNode* Node) {
  ForgetNodes(Node);
  FNodes->RemoveChild(Node->FParent, Node->FRow);
}

// Answers from a map built on first use after a change. Null may mean that the item lies below a
// stale node, which is why SetCurrentItem tries FreshenAll before it gives up.
TSchemaTreeNode* TSchemaTreePanel::FindNode(QObject* Item) const {
  if (!Item)
    return nullptr;
  if (!FNodeIndexValid) {
    FNodeIndex.clear();
    // Depth first, a node before its children: the first node of an item wins. The children of a
    // stale node hold items that may be gone: they are left out.
    std::vector<const TSchemaTreeNode*> stack;
    const TSchemaTreeNode* root = FNodes->Root();
    for (int i = root->ChildCount() - 1; i >= 0; --i)
      stack.push_back(root->Child(i));
    while (!stack.empty()) {
      const TSchemaTreeNode* node = stack.back();
      stack.pop_back();
      if (node->FItem && !FNodeIndex.contains(node->FItem))
        FNodeIndex.insert(node->FItem, const_cast<TSchemaTreeNode*>(node));
      if (!node->FStale)
        for (int i = node->ChildCount() - 1; i >= 0; --i)
          stack.push_back(node->Child(i));
    }
    FNodeIndexValid = true;
  }
  return FNodeIndex.value(Item);
}

// Follows the names one level at a time, letter case included, and reads a stale node's children
// before it looks among them. With main,Tables,t a missing Tables ends the search with null. An
// empty path gives null as well.
TSchemaTreeNode* TSchemaTreePanel::FindNodeByPath(const QString& Path) {
  const QStringList names = SplitCommaText(Path);
  TSchemaTreeNode* parent = FNodes->Root();
  TSchemaTreeNode* found = nullptr;
  for (const QString& name : names) {
    if (parent->FStale)
      UpdateNodeDeep(parent, parent->FItem, parent->FName, DepthOf(parent), rfChildren);
    found = nullptr;
    for (int i = 0; i < parent->ChildCount() && !found; ++i)
      if (parent->Child(i)->FName == name)
        found = parent->Child(i);
    if (!found)
      return nullptr;
    parent = found;
  }
  return found;
}

// Returns the outermost stale node above Node, as reading that one may remove the inner ones.
// Whether Node itself is stale does not matter: its own item was read together with its parent's
// children.
TSchemaTreeNode* TSchemaTreePanel::StaleAncestor(const TSchemaTreeNode* Node) const {
  if (!FHasStale || !Node)
    return nullptr;
  TSchemaTreeNode* result = nullptr;
  int depth = 0;
  for (TSchemaTreeNode* parent = Node->Parent(); parent && depth <= cMaxTreeDepth; parent = parent->Parent(), ++depth)
    if (parent->FStale)
      result = parent;
  return result;
}

// The slot is a reference to a member, so ForgetNodes can set it to null while the loop runs.
// Reading a stale node can mark a collapsed child on the way stale in turn; the next pass takes
// that one, a level further down.
void TSchemaTreePanel::FreshenSlot(TSchemaTreeNode*& Slot) {
  // Each pass reads one stale ancestor anew; the node may leave the tree on the way (ForgetNodes).
  while (Slot) {
    TSchemaTreeNode* stale = StaleAncestor(Slot);
    if (!stale)
      return;
    UpdateNodeDeep(stale, stale->FItem, stale->FName, DepthOf(stale), rfChildren);
  }
}

bool TSchemaTreePanel::SelectionNeedsFreshening() const {
  if (!FHasStale)
    return false;
  const QList<TSchemaTreeNode*> nodes = SelectedNodes();
  for (const TSchemaTreeNode* node : nodes)
    if (StaleAncestor(node))
      return true;
  return false;
}

void TSchemaTreePanel::FreshenSelection() {
  if (!FHasStale)
    return;
  while (true) {
    TSchemaTreeNode* stale = nullptr;
    const QList<TSchemaTreeNode*> nodes = SelectedNodes();
    for (const TSchemaTreeNode* node : nodes)
      if ((stale = StaleAncestor(node)))
        break;
    if (!stale)
      return;
    UpdateNodeDeep(stale, stale->FItem, stale->FName, DepthOf(stale), rfChildren);
  }
}

void TSchemaTreePanel::FreshenAll() {
  if (!FHasStale)
    return;
  // The top-most stale nodes: their subtrees are apart, so reading one cannot delete another.
  QList<TSchemaTreeNode*> stale;
  std::vector<TSchemaTreeNode*> stack;
  TSchemaTreeNode* root = FNodes->Root();
  for (int i = root->ChildCount() - 1; i >= 0; --i)
    stack.push_back(root->Child(i));
  while (!stack.empty()) {
    TSchemaTreeNode* node = stack.back();
    stack.pop_back();
    if (node->FStale)
      stale.append(node);
    else
      for (int i = node->ChildCount() - 1; i >= 0; --i)
        stack.push_back(node->Child(i));
  }
  for (TSchemaTreeNode* node : std::as_const(stale))
    UpdateNodeDeep(node, node->FItem, node->FName, DepthOf(node), rfAll);
  FHasStale = false;
}

// ---- Rebuilds and notices -------------------------------------------------------------------------

void TSchemaTreePanel::BeginStructuralUpdate() {
  // Only the outermost call remembers the focus; inner ones just count. It keeps the node, the
  // item and the path, each a fallback for the one before it, and takes the path now while the
  // node is still in the tree.
  if (FUpdateDepth++ > 0)
    return;
  FTreeView->setUpdatesEnabled(false);
  FRememberedNode = CurrentNode();
  FRememberedItem = FCurrentItem.data();
  FRememberedItemId = FCurrentItem.data();
  FRememberedPath = FRememberedNode ? NodePath(FRememberedNode) : QString();
  FRememberedItemNode = nullptr;
  FFocusOverride = nullptr;
  FNodeIndexValid = false;
  FNodeIndex.clear();
}

void TSchemaTreePanel::EndStructuralUpdate() {
  // The last level stays counted until the end of the method, so the focus and selection changes
  // made below do not come back in as if the user had made them.
  if (FUpdateDepth > 1) {
    --FUpdateDepth;
    return;
  }
  // Nodes about to be read get their items read anew first.
  FreshenSlot(FFocusOverride);
  FreshenSlot(FRememberedNode);
  FreshenSlot(FRememberedItemNode);
  FreshenSelection();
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
    // Setting the current index also changes the selection, so a focus that is already right is
    // left alone and a multiple selection survives.
    if (CurrentNode() != node)
      SetCurrentNode(node);
    FTreeView->scrollTo(IndexOf(node));
  } else {
    SetCurrentNode(nullptr);
    FTreeView->clearSelection();
  }
  // After the focus, which may have altered the selection. The announcements are only queued, so
  // observers run when the tree is whole again.
  UpdateSelection();
  ScheduleAnnouncements(true);
  FUpdateDepth = 0;
  FTreeView->setUpdatesEnabled(true);
  for (int i = 0; i < TopLevelCount(); ++i)
    if (TopLevelNode(i)->ChildCount() > 0) {
      ReportFilledTreeOnce();
      break;
    }
}

void TSchemaTreePanel::RefreshTree() {
  ITreeViewAdapter* adapter = TreeViewAdapter();
  if (!adapter)
    return;
  const auto log = TLogging::BeginProc(QStringLiteral("TQuenlorMainViewPanel.RefreshTree"));
  GetProgress()->DoProgress(QStringLiteral("Rebuilding tree..."), 0, 0);
  // The stored selection counts for the first build only. The flag goes off before the build, so a
  // build that fails uses it up too.
  const QString selected = FFirstBuild ? StoredSelectedNode() : QString();
  FFirstBuild = false;
  {
    // The scope guards run in reverse order: EndRebuild shows the new nodes to the views,
    // LoadExpanded then opens them by path, and EndStructuralUpdate puts the focus back last.
    // Paths are saved before any node is freed.
    BeginStructuralUpdate();
    auto endUpdate = ScopeExit([this] { EndStructuralUpdate(); });
    QStringList expanded;
    SaveExpanded(nullptr, expanded);
    // The expansion comes back also when the build fails.
    auto loadExpanded = ScopeExit([&] { LoadExpanded(nullptr, expanded, selected); });
    ForgetNodes(nullptr);
    FNodes->BeginRebuild();
    FHasStale = false;
    // The views hear of the new tree once, however the build ends.
    auto endRebuild = ScopeExit([this] { FNodes->EndRebuild(); });
    if (QObject* root = adapter->GetRoot()) {
      const int count = adapter->GetItemCount(root);
      for (int i = 0; i < count; ++i) {
        QObject* item = adapter->GetItem(root, i);
        FNodes->AppendTopLevel(BuildSubtree(item, adapter->GetName(item), 0));
      }
    }
  }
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
  {
    BeginStructuralUpdate();
    auto endUpdate = ScopeExit([this] { EndStructuralUpdate(); });
    switch (Action) {
    case vnAdded:
      AddSubtree(nullptr, Item);
      break;
    case vnRemoved:
    case vnExtracted: {
      // The focused item is leaving, so neither its address nor its path may draw the focus to
      // another node with the same name.
      if (Item && Item == FRememberedItemId) {
        FRememberedItem = nullptr;
        FRememberedItemId = nullptr;
        FRememberedPath.clear();
      }
      TSchemaTreeNode* node = nullptr;
      // The item is compared by address here and not read. Top-level nodes are tried first, then
      // the rest of the tree.
      for (int i = 0; i < TopLevelCount() && !node; ++i)
        if (TopLevelNode(i)->FItem == Item)
          node = TopLevelNode(i);
      if (!node)
        node = FindNode(Item);
      if (node)
        DeleteNode(node);
      break;
    }
    case vnModified:
      // Selection and expansion stay with the nodes that keep their names.
      for (int i = TopLevelCount() - 1; i >= 0; --i) {
        TSchemaTreeNode* node = TopLevelNode(i);
        // Looks among top-level nodes only, so a modified item further down changes nothing here.
        if (node->FItem == Item) {
          UpdateNodeDeep(node, Item, adapter->GetName(Item), 0, rfLazy);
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
  }
  GetProgress()->DoProgress(QStringLiteral("Finished updating tree."), 0, 0);
}

void TSchemaTreePanel::AdapterTextChange(QObject* Sender, QObject* Item) {
  Q_UNUSED(Sender);
  ITreeViewAdapter* adapter = TreeViewAdapter();
  if (!adapter)
    return;
  // A node below a stale one reads its text when its parent is read again.
  if (TSchemaTreeNode* node = FindNode(Item)) {
    const QString text = adapter->GetText(Item);
    if (node->FText != text) {
      // FName stays, so paths and the matching by name do not notice a changed text.
      node->FText = text;
      FNodes->NodeChanged(node);
    }
  }
}

// ---- Paths and expansion --------------------------------------------------------------------------

QString TSchemaTreePanel::NodePath(const TSchemaTreeNode* Node) const {
  // Made of the names, not the shown texts, from the top level down, such as main,Tables,t. The
  // root is left out because it has no parent.
  QStringList names;
  for (int depth = 0; Node && Node->FParent && depth <= cMaxTreeDepth; ++depth, Node = Node->Parent())
    names.prepend(Node->FName);
  return names.isEmpty() ? QString() : CommaText(names);
}

// Null stands for the whole tree. A node that is expanded under a collapsed parent is listed too,
// so it is open again when the parent is opened later.
void TSchemaTreePanel::SaveExpanded(const TSchemaTreeNode* Node, QStringList& List) const {
  const bool log = TLogging::Active();
  if (Node) {
    SaveExpanded(Node, DepthOf(Node), log, List);
    return;
  }
  if (log)
    TLogging::Log(QStringLiteral("TQuenlorMainViewPanel.SaveExpanded "));
  for (int i = 0; i < TopLevelCount(); ++i)
    SaveExpanded(TopLevelNode(i), 0, log, List);
}

void TSchemaTreePanel::SaveExpanded(const TSchemaTreeNode* Node, int Depth, bool Log, QStringList& List) const {
  const int children = Node->ChildCount();
  if (Log)
    TLogging::Log(QStringLiteral("TQuenlorMainViewPanel.SaveExpanded ") + NodePath(Node));
  // A node without children shows no expansion; only the expanded ones need their paths.
  if (children > 0 && IsExpanded(Node))
    List.append(NodePath(Node));
  if (Depth >= cMaxTreeDepth)
    return;
  for (int i = 0; i < children; ++i) {
    const TSchemaTreeNode* child = Node->Child(i);
    if (Log || child->ChildCount() > 0)
      SaveExpanded(child, Depth + 1, Log, List);
  }
}

// Opens the nodes whose paths are in List, letter case aside, and closes the others first. The
// prefixes tell which nodes lead to a stored path, so that the walk leaves out the remaining
// subtrees unless it logs.
void TSchemaTreePanel::LoadExpanded(TSchemaTreeNode* Node, const QStringList& List, const QString& SelectedPath) {
  const bool log = TLogging::Active();
  QSet<QString> expanded;
  QSet<QString> prefixes;
  for (const QString& path : List) {
    expanded.insert(path.toLower());
    AddPrefixes(path, prefixes);
  }
  if (!SelectedPath.isEmpty())
    AddPrefixes(SelectedPath, prefixes);
  // Expanding a node whose children wait reads them: one update around the walk restores the focus
  // (or gives it to the selected path's node) at its end.
  BeginStructuralUpdate();
  auto endUpdate = ScopeExit([this] { EndStructuralUpdate(); });
  if (Node) {
    std::vector<TSchemaTreeNode*> stack{Node};
    while (!stack.empty()) {
      TSchemaTreeNode* node = stack.back();
      stack.pop_back();
      if (IsExpanded(node))
        SetExpanded(node, false);
      for (int i = 0; i < node->ChildCount(); ++i)
        stack.push_back(node->Child(i));
    }
    QStringList names;
    for (const TSchemaTreeNode* n = Node; n; n = n->Parent())
      names.prepend(n->FName);
    QString joined;
    for (qsizetype i = 0; i < names.size(); ++i)
      joined = JoinItem(joined, static_cast<int>(i), names[i]);
    LoadExpanded(Node, joined, static_cast<int>(names.size()), DepthOf(Node), log, expanded, prefixes, SelectedPath);
    return;
  }
  FTreeView->collapseAll();
  if (log)
    TLogging::Log(QStringLiteral("TQuenlorMainViewPanel.LoadExpanded "));
  // Only the nodes on the way to a stored path need their paths (all of them when logging).
  if (!log && prefixes.isEmpty())
    return;
  for (int i = 0; i < TopLevelCount(); ++i) {
    TSchemaTreeNode* child = TopLevelNode(i);
    LoadExpanded(child, JoinItem(QString(), 0, child->FName), 1, 0, log, expanded, prefixes, SelectedPath);
  }
}

void TSchemaTreePanel::LoadExpanded(TSchemaTreeNode* Node, const QString& Joined, int Count, int Depth, bool Log,
                                    const QSet<QString>& Expanded, const QSet<QString>& Prefixes,
                                    const QString& SelectedPath) {
  const QString path = PathText(Joined, Count);
  if (Log)
    TLogging::Log(QStringLiteral("TQuenlorMainViewPanel.LoadExpanded ") + path);
  const QString folded = path.toLower();
  // Expanding runs NodeExpanded at once, which reads waiting children, so the child loop below
  // already sees the new ones.
  if ((Node->ChildCount() > 0 || Node->FShowIndicator) && Expanded.contains(folded))
    SetExpanded(Node, true);
  // Compared with letter case, unlike the expansion. The node goes ahead of the remembered focus
  // when the update ends.
  if (!SelectedPath.isEmpty() && path == SelectedPath)
    FFocusOverride = Node;
  if (Depth >= cMaxTreeDepth || (!Log && !Prefixes.contains(folded)))
    return;
  for (int i = 0; i < Node->ChildCount(); ++i) {
    TSchemaTreeNode* child = Node->Child(i);
    LoadExpanded(child, JoinItem(Joined, Count, child->FName), Count + 1, Depth + 1, Log, Expanded, Prefixes,
                 SelectedPath);
  }
}

void TSchemaTreePanel::NodeExpanded(const QModelIndex& Index) {
  TSchemaTreeNode* node = FNodes->NodeOf(Index);
  // Works during an update as well, since LoadExpanded relies on it; the nested begin and end then
  // only count.
  if (node->FStale) {
    BeginStructuralUpdate();
    auto endUpdate = ScopeExit([this] { EndStructuralUpdate(); });
    UpdateNodeDeep(node, node->FItem, node->FName, DepthOf(node), rfChildren);
  }
  if (TLogging::Active())
    TLogging::Log(QStringLiteral("TQuenlorMainViewPanel.TreeViewExpanding ") + NodePath(FNodes->NodeOf(Index)));
}

void TSchemaTreePanel::NodeCollapsed(const QModelIndex& Index) {
  if (TLogging::Active())
    TLogging::Log(QStringLiteral("TQuenlorMainViewPanel.TreeViewCollapsing ") + NodePath(FNodes->NodeOf(Index)));
}

// ---- Focus and selection --------------------------------------------------------------------------

void TSchemaTreePanel::ApplyCurrentItem(QObject* Value) {
  // Follows the destruction of the current item alone, so the connection to the former one goes
  // first. Nothing is announced here; callers schedule that.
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
  TSchemaTreeNode* node = FindNode(Value);
  if (!node && Value && FHasStale) {
    // Perhaps below a collapsed node whose children wait: read everything, then focus it.
    BeginStructuralUpdate();
    auto endUpdate = ScopeExit([this] { EndStructuralUpdate(); });
    // The new value is already in FCurrentItem, so BeginStructuralUpdate has remembered it. With
    // node and path cleared, the end of the update can find the focus by that item alone.
    FRememberedNode = nullptr;
    FRememberedPath.clear();
    FreshenAll();
    return;
  }
  {
    // The control's own events for this focus are ignored.
    ++FUpdateDepth;
    auto resetDepth = ScopeExit([this] { --FUpdateDepth; });
    // An item without a node keeps its place as current item, while the tree shows no focus and no
    // selection.
    if (CurrentNode() != node)
      SetCurrentNode(node);
    if (node)
      FTreeView->scrollTo(IndexOf(node));
    else
      FTreeView->clearSelection();
  }
  UpdateSelection();
  ScheduleAnnouncements(true);
}

void TSchemaTreePanel::FocusedNodeChanged(const QModelIndex& Current, const QModelIndex& Previous) {
  Q_UNUSED(Previous);
  if (FUpdateDepth > 0)
    return;
  TSchemaTreeNode* current = Current.isValid() ? FNodes->NodeOf(Current) : nullptr;
  // Items below a stale node may be gone, so FItem is not read before this test.
  if (StaleAncestor(current) || SelectionNeedsFreshening()) {
    // An update reads the items anew and takes the focus from there.
    BeginStructuralUpdate();
    EndStructuralUpdate();
    return;
  }
  QObject* item = current ? current->FItem : nullptr;
  if (item == FCurrentItem.data())
    return;
  ApplyCurrentItem(item);
  if (current)
    FTreeView->scrollTo(Current);
  UpdateSelection();
  ScheduleAnnouncements(true);
}

void TSchemaTreePanel::SelectionChanged() {
  if (FUpdateDepth > 0)
    return;
  if (SelectionNeedsFreshening()) {
    // Nothing stands between the two calls: the end of the update itself reads the stale nodes
    // again and updates the selection.
    BeginStructuralUpdate();
    EndStructuralUpdate();
    return;
  }
  if (UpdateSelection())
    ScheduleAnnouncements(false);
}

bool TSchemaTreePanel::UpdateSelection() {
  // Nodes keep the order in which they were selected; a node keeps its place when its item is read
  // anew. Nodes that left the tree are only compared here, never read.
  const QList<TSchemaTreeNode*> nodes = SelectedNodes();
  // Selected before A, B, C and now C, A, D gives A, C, D: the kept nodes in their old order, then
  // the new ones as the control lists them.
  QSet<const TSchemaTreeNode*> pending(nodes.cbegin(), nodes.cend());
  QList<const TSchemaTreeNode*> ordered;
  for (const TSchemaTreeNode* node : std::as_const(FSelectedNodes))
    if (pending.remove(node))
      ordered.append(node);
  for (const TSchemaTreeNode* node : nodes)
    if (pending.contains(node))
      ordered.append(node);
  FSelectedNodes = ordered;
  QList<QObject*> items;
  QSet<QObject*> seen;
  for (const TSchemaTreeNode* node : std::as_const(ordered)) {
    QObject* item = node->FItem;
    // Nodes without an item are skipped, and an item shown by several nodes is listed once.
    if (item && !seen.contains(item)) {
      seen.insert(item);
      items.append(item);
    }
  }
  bool same = items.size() == FSelection->Count();
  for (int i = 0; same && i < FSelection->Count(); ++i)
    same = FSelection->GetItem(i) == items[i];
  if (same)
    return false;
  // Connections to items no longer selected must go, or their destruction would still call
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
  if (FSelection->IndexOf(Item) < 0)
    return;
  FSelection->Remove(Item);
  ScheduleAnnouncements(false);
}

void TSchemaTreePanel::CurrentItemDestroyed() { ScheduleAnnouncements(true); }

void TSchemaTreePanel::ScheduleAnnouncements(bool CurrentItem) {
  // Empty once the destructor has begun; nothing is queued then. Otherwise the selection is queued
  // ahead of the current item.
  if (!FAsync)
    return;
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
  // One signal for each file, in the order given; the node under the pointer plays no part.
  for (const QString& file : Files)
    emit OnDropFile(this, file);
}
