// Times and memory of the schema tree on a database of 10,000 tables with 20 columns each, with the
// columns, indexes and triggers of every table shown (about 250,000 nodes):
//
//   rebuild   a full RefreshTree of the tree widget, against a plain QTreeWidget cleared and filled with
//             the same texts and pictures and the same nodes expanded (goal: within 2x)
//   update    the tree's handling of the notice after one CREATE TABLE whose name sorts into the middle
//             (the structural update only, not the schema refresh before it), against the full rebuild
//             (goal: under a quarter); expanded nodes must stay expanded
//   memory    the resident memory that building the tree adds, against what building the plain widget
//             adds, each measured in a child process of its own with freed heap handed back before the
//             build; nothing the builds allocate is freed before the end, so this is their peak
//             (goal: within 1.5x)
//
//   bench_tree [TABLES]   makes its data (10,000 tables unless given) in a temporary folder and runs
//                         everything
//   bench_tree --memory plain|tree FILE      (the child processes)

#include "BenchModules.h"
#include "Binding.Action.h"
#include "Binding.ActionHandlers.Forms.h"
#include "Binding.Converters.h"
#include "Binding.Properties.h"
#include "MetadataList.h"
#include "SQLite3.Database.h"
#include "SQLite3.Driver.h"
#include "SchemaTreeView.h"
#include "System.Async.h"
#include "System.TaskPool.h"
#include "TreeViewAdapter.SQLiteMetadata.h"
#include "UI.ImageTools.h"
#include "UI.Scaling.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

int GTables = 10000;
constexpr int cColumns = 20;
constexpr int cRuns = 5;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

QString TableName(int Index) { return QStringLiteral("t%1").arg(Index * 10, 6, 10, QLatin1Char('0')); }

void MakeDatabase(const QString& FileName) {
  QString script = QStringLiteral("begin;");
  for (int t = 0; t < GTables; ++t) {
    script += QStringLiteral("create table %1(id integer primary key").arg(TableName(t));
    for (int c = 1; c < cColumns; ++c)
      script += QStringLiteral(", c%1 %2").arg(c).arg(c % 3 == 0 ? QStringLiteral("text") : QStringLiteral("integer"));
    script += QStringLiteral(");");
    if (t % 10 == 0)
      script += QStringLiteral("create index ix_%1 on %1(c1);").arg(TableName(t));
  }
  script += QStringLiteral("commit;");
  TDLSQLiteDatabase maker;
  maker.SetSQLite3Driver(SQLite3DriverList().SQLite3Driver());
  maker.SetFileName(FileName);
  maker.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
  maker.Execute(script);
}

// The nodes a tree shows, flat, a parent before its children.
struct TFlatNode {
  int Parent;
  QString Text;
  QIcon Icon;
  bool Expanded;
};

std::vector<TFlatNode> Flatten(const QTreeWidget& Tree) {
  std::vector<TFlatNode> nodes;
  std::vector<std::pair<const QTreeWidgetItem*, int>> stack;
  for (int i = Tree.topLevelItemCount() - 1; i >= 0; --i)
    stack.push_back({Tree.topLevelItem(i), -1});
  while (!stack.empty()) {
    auto [item, parent] = stack.back();
    stack.pop_back();
    const int index = static_cast<int>(nodes.size());
    nodes.push_back({parent, item->text(0), item->icon(0), item->isExpanded()});
    for (int i = item->childCount() - 1; i >= 0; --i)
      stack.push_back({item->child(i), index});
  }
  return nodes;
}

std::vector<TFlatNode> Flatten(const TSchemaTreePanel& Panel) {
  std::vector<TFlatNode> nodes;
  std::vector<std::pair<const TSchemaTreeNode*, int>> stack;
  for (int i = Panel.TopLevelCount() - 1; i >= 0; --i)
    stack.push_back({Panel.TopLevelNode(i), -1});
  while (!stack.empty()) {
    auto [node, parent] = stack.back();
    stack.pop_back();
    const int index = static_cast<int>(nodes.size());
    nodes.push_back({parent, node->Text(), Panel.IndexOf(node).data(Qt::DecorationRole).value<QIcon>(),
                     Panel.IsExpanded(node)});
    for (int i = node->ChildCount() - 1; i >= 0; --i)
      stack.push_back({node->Child(i), index});
  }
  return nodes;
}

// The peer: the same nodes built into a plain widget the fastest plain way (subtrees built apart and
// added at once), then the same nodes expanded.
void FillPlain(QTreeWidget& Tree, const std::vector<TFlatNode>& Nodes) {
  Tree.clear();
  std::vector<QTreeWidgetItem*> made(Nodes.size());
  QList<QTreeWidgetItem*> top;
  for (size_t i = 0; i < Nodes.size(); ++i) {
    auto* item = new QTreeWidgetItem();
    item->setText(0, Nodes[i].Text);
    item->setIcon(0, Nodes[i].Icon);
    made[i] = item;
    if (Nodes[i].Parent < 0)
      top.append(item);
    else
      made[Nodes[i].Parent]->addChild(item);
  }
  Tree.addTopLevelItems(top);
  for (size_t i = 0; i < Nodes.size(); ++i)
    if (Nodes[i].Expanded)
      made[i]->setExpanded(true);
}

void SetUpTree(QTreeWidget& Tree) {
  Tree.setColumnCount(1);
  Tree.setHeaderHidden(true);
  Tree.setUniformRowHeights(true);
  Tree.resize(300, 800);
}

// Expands the database, every 100th table and its columns.
void ExpandSome(TSchemaTreePanel& Panel) {
  TSchemaTreeNode* db = Panel.TopLevelNode(0);
  Panel.SetExpanded(db, true);
  for (int i = 0; i < db->ChildCount(); i += 100) {
    Panel.SetExpanded(db->Child(i), true);
    if (db->Child(i)->ChildCount() > 0)
      Panel.SetExpanded(db->Child(i)->Child(0), true);
  }
}

// The nodes the adapter describes, with the pictures the tree shows and ExpandSome's nodes expanded.
void FlattenAdapter(ITreeViewAdapter& Adapter, QObject* Item, int Parent, int Depth, int Index,
                    QHash<QString, QIcon>& Icons, std::vector<TFlatNode>& Nodes) {
  const QString iconName = Adapter.GetIconName(Item);
  auto icon = Icons.find(iconName);
  if (icon == Icons.end()) {
    TImageList images;
    images.SetSize(SmallIconSize(), SmallIconSize());
    icon = Icons.insert(iconName, QIcon(QPixmap::fromImage(
                                      images.Image(ImageTools()->AddImageToImageList(&images, iconName, itNormal)))));
  }
  const bool expanded = Depth == 0 || (Depth == 1 && Index % 100 == 0) || (Depth == 2 && Index == 0 && Parent >= 0 &&
                                                                          Nodes[Parent].Expanded);
  const int self = static_cast<int>(Nodes.size());
  Nodes.push_back({Parent, Adapter.GetText(Item), icon.value(), expanded});
  const int count = Adapter.GetItemCount(Item);
  for (int i = 0; i < count; ++i)
    FlattenAdapter(Adapter, Adapter.GetItem(Item, i), self, Depth + 1, i, Icons, Nodes);
}

template <class T> int ExpandedCount(const T& Tree) {
  int count = 0;
  for (const TFlatNode& node : Flatten(Tree))
    count += node.Expanded ? 1 : 0;
  return count;
}

qint64 StatusKb(const char* Key) {
  QFile file(QStringLiteral("/proc/self/status"));
  if (!file.open(QIODevice::ReadOnly))
    return -1;
  for (const QByteArray& line : file.readAll().split('\n'))
    if (line.startsWith(Key))
      return line.mid(static_cast<int>(qstrlen(Key))).trimmed().split(' ').value(0).toLongLong();
  return -1;
}

// The resident set just before a build: freed heap is handed back first, so that what the build takes
// shows as new resident pages and not as reused ones.
qint64 Baseline() {
  malloc_trim(0);
  return StatusKb("VmRSS:");
}

// A child process: opens the file, builds one of the two trees and prints the memory it added in KB.
int MeasureMemory(const QString& Kind, const QString& FileName) {
  StartTreeBenchModules();
  TMetadataList list;
  list.OpenDatabase(FileName, QStringLiteral("bench"), false, QByteArray());
  TTreeViewAdapterSQLiteMetadata adapter;
  adapter.SetMetadataList(&list);
  adapter.SetShowObjectDetails(true);
  qint64 added = 0;
  if (Kind == QLatin1String("tree")) {
    TSchemaTreePanel panel;
    panel.resize(300, 800);
    const qint64 base = Baseline();
    panel.SetTreeViewAdapter(&adapter);
    panel.RefreshTree();
    ExpandSome(panel);
    added = StatusKb("VmRSS:") - base;
  } else {
    // The peer's texts and pictures are made before the measurement.
    std::vector<TFlatNode> nodes;
    QHash<QString, QIcon> icons;
    for (int i = 0; i < adapter.GetItemCount(&list); ++i)
      FlattenAdapter(adapter, adapter.GetItem(&list, i), -1, 0, i, icons, nodes);
    QTreeWidget tree;
    SetUpTree(tree);
    const qint64 base = Baseline();
    FillPlain(tree, nodes);
    added = StatusKb("VmRSS:") - base;
  }
  std::printf("%lld\n", static_cast<long long>(added));
  return 0;
}

qint64 ChildMemory(const QString& Kind, const QString& FileName) {
  QProcess child;
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--memory"), Kind, FileName});
  if (!child.waitForFinished(600000) || child.exitCode() != 0) {
    std::fprintf(stderr, "memory child failed: %s\n", child.readAllStandardError().constData());
    return -1;
  }
  return child.readAllStandardOutput().trimmed().toLongLong();
}

// Times the panel's handling of the list's notice after a CREATE TABLE: an observer of the adapter
// added before the panel's starts the clock, one added after stops it.
class TNoticeClock : public QObject {
public:
  void Start(QObject*, QObject*, TDroqCollectionNotification Action) {
    if (Action == vnModified)
      FTimer.start();
  }
  void Stop(QObject*, QObject*, TDroqCollectionNotification Action) {
    if (Action == vnModified && FTimer.isValid())
      Times.push_back(FTimer.nsecsElapsed() / 1e6);
  }
  std::vector<double> Times;

private:
  QElapsedTimer FTimer;
};

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() == 4 && args[1] == QLatin1String("--memory"))
    return MeasureMemory(args[2], args[3]);

  if (args.size() == 2 && args[1].toInt() > 0)
    GTables = args[1].toInt();
  StartTreeBenchModules();
  QElapsedTimer phase;
  phase.start();
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("tree.db"));
  MakeDatabase(file);
  std::printf("data made in %.1f s\n", phase.nsecsElapsed() / 1e9);

  TMetadataList list;
  list.OpenDatabase(file, QStringLiteral("bench"), false, QByteArray());
  std::printf("opened in %.1f s\n", phase.nsecsElapsed() / 1e9);
  // The list copies its current item at every refresh to select it again; with the database current
  // that copy is the whole schema, which is not the tree's work.
  list.SetCurrentItem(nullptr);
  TTreeViewAdapterSQLiteMetadata adapter;
  adapter.SetMetadataList(&list);
  adapter.SetShowObjectDetails(true);
  TNoticeClock clock;
  adapter.AddObserver(TDroqCollectionNotifyEvent(&clock, &TNoticeClock::Start));
  TSchemaTreePanel panel;
  panel.resize(300, 800);
  panel.SetTreeViewAdapter(&adapter);
  adapter.AddObserver(TDroqCollectionNotifyEvent(&clock, &TNoticeClock::Stop));
  panel.RefreshTree();
  ExpandSome(panel);
  const std::vector<TFlatNode> nodes = Flatten(panel);
  const int expanded = ExpandedCount(panel);
  std::printf("tree: %d tables, %zu nodes, %d expanded\n", list.Items(0)->Tables()->Count(), nodes.size(), expanded);

  // rebuild
  std::vector<double> ours, plain;
  QTreeWidget peer;
  SetUpTree(peer);
  for (int run = 0; run < cRuns; ++run) {
    QElapsedTimer timer;
    timer.start();
    panel.RefreshTree();
    ours.push_back(timer.nsecsElapsed() / 1e6);
    timer.start();
    FillPlain(peer, nodes);
    plain.push_back(timer.nsecsElapsed() / 1e6);
  }
  if (ExpandedCount(panel) != expanded || ExpandedCount(peer) != expanded)
    std::printf("WARNING: expansion differs after rebuild (%d, %d, %d)\n", ExpandedCount(panel),
                ExpandedCount(peer), expanded);
  const double rebuild = Median(ours);
  const double rebuildPlain = Median(plain);
  std::printf("rebuild: RefreshTree %.1f ms, plain QTreeWidget %.1f ms\n", rebuild, rebuildPlain);

  // update
  TDLSQLiteMetadata* metadata = list.Items(0);
  for (int run = 0; run < cRuns; ++run)
    metadata->Database()->Execute(
        QStringLiteral("create table %1_new(id integer primary key, v text);").arg(TableName(GTables / 2 + run * 7)));
  const double update = Median(clock.Times);
  const int expandedAfter = ExpandedCount(panel);
  std::printf("update: %zu notices, median %.1f ms, full rebuild %.1f ms; expanded nodes %d before, %d after\n",
              clock.Times.size(), update, rebuild, expanded, expandedAfter);
  if (expandedAfter != expanded)
    std::printf("WARNING: expansion was not kept\n");

  std::printf("timed in %.1f s\n", phase.nsecsElapsed() / 1e9);
  // memory
  const qint64 memoryTree = ChildMemory(QStringLiteral("tree"), file);
  const qint64 memoryPlain = ChildMemory(QStringLiteral("plain"), file);
  std::printf("memory: building the tree adds %lld KB resident, the plain QTreeWidget %lld KB\n",
              static_cast<long long>(memoryTree), static_cast<long long>(memoryPlain));

  std::printf("bench_tree ratios: rebuild %.2f (goal 2), update %.2f (goal 0.25), memory %.2f (goal 1.5)\n",
              rebuildPlain > 0 ? rebuild / rebuildPlain : 0, rebuild > 0 ? update / rebuild : 0,
              memoryPlain > 0 ? double(memoryTree) / double(memoryPlain) : 0);
  return 0;
}
