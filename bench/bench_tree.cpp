// Times and memory of the schema tree on a database of 10,000 tables with 20 columns each, with the
// columns, indexes and triggers of every table shown (about 250,000 nodes):
//
//   rebuild   a full RefreshTree of the tree widget, against a plain QTreeWidget cleared and filled with
//             the same texts and pictures and the same nodes expanded (goal: within 2x)
//   update    the tree's handling of the notice after one CREATE TABLE whose name sorts into the middle
//             (the structural update only, not the schema refresh before it), against the full rebuild
//             (goal: under a quarter); expanded nodes must stay expanded
//   memory    the peak resident memory that building the tree adds, against what building the plain
//             widget adds, each measured in a child process of its own (goal: within 1.5x)
//
//   bench_tree            makes its data in a temporary folder and runs everything
//   bench_tree --memory plain|tree FILE      (the child processes)

#include "Binding.Action.h"
#include "Binding.ActionHandlers.Vcl.h"
#include "Binding.Converters.Interfaces.h"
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

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int cTables = 10000;
constexpr int cColumns = 20;
constexpr int cRuns = 5;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void StartModules() {
  TaskPoolModuleStart();
  AsyncModuleStart();
  PropertyConvertersModuleStart();
  PropertyBindingModuleStart();
  ActionBindingModuleStart();
  ActionHandlersVclModuleStart();
  RegisterBindingInterface<ITreeViewAdapter>();
  SQLiteMetadataModuleStart();
  MetadataListModuleStart();
  ImageToolsModuleStart();
  TSQLite3Driver* driver = SQLite3DriverList().SQLite3Driver();
  if (!driver->DriverLoaded() && !driver->sqlite3drv_load_library(cSystemSQLiteLibrary)) {
    std::fprintf(stderr, "cannot load %s\n", qPrintable(cSystemSQLiteLibrary));
    std::exit(1);
  }
}

QString TableName(int Index) { return QStringLiteral("t%1").arg(Index * 10, 6, 10, QLatin1Char('0')); }

void MakeDatabase(const QString& FileName) {
  QString script = QStringLiteral("begin;");
  for (int t = 0; t < cTables; ++t) {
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

// Expands every 100th table and its columns, besides the database.
void ExpandSome(TSchemaTreePanel& Panel) {
  QTreeWidgetItem* db = Panel.TreeView()->topLevelItem(0);
  for (int i = 0; i < db->childCount(); i += 100) {
    db->child(i)->setExpanded(true);
    if (db->child(i)->childCount() > 0)
      db->child(i)->child(0)->setExpanded(true);
  }
}

int ExpandedCount(const QTreeWidget& Tree) {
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

// The peak resident set from now on: the kernel's high-water mark is reset (when allowed).
qint64 ResetPeak() {
  QFile file(QStringLiteral("/proc/self/clear_refs"));
  if (file.open(QIODevice::WriteOnly))
    file.write("5");
  return StatusKb("VmRSS:");
}

// A child process: opens the file, builds one of the two trees and prints the memory it added in KB.
int MeasureMemory(const QString& Kind, const QString& FileName) {
  StartModules();
  TMetadataList list;
  list.OpenDatabase(FileName, QStringLiteral("bench"), false, QByteArray());
  TTreeViewAdapterSQLiteMetadata adapter;
  adapter.SetMetadataList(&list);
  adapter.SetShowObjectDetails(true);
  qint64 added = 0;
  if (Kind == QLatin1String("tree")) {
    TSchemaTreePanel panel;
    panel.resize(300, 800);
    panel.SetTreeViewAdapter(&adapter);
    const qint64 base = ResetPeak();
    panel.RefreshTree();
    ExpandSome(panel);
    added = StatusKb("VmHWM:") - base;
  } else {
    // The texts and pictures come from a tree built and freed before the measurement.
    std::vector<TFlatNode> nodes;
    {
      TSchemaTreePanel panel;
      panel.SetTreeViewAdapter(&adapter);
      panel.RefreshTree();
      ExpandSome(panel);
      nodes = Flatten(*panel.TreeView());
    }
    QTreeWidget tree;
    SetUpTree(tree);
    const qint64 base = ResetPeak();
    FillPlain(tree, nodes);
    added = StatusKb("VmHWM:") - base;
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

  StartModules();
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("tree.db"));
  MakeDatabase(file);

  TMetadataList list;
  list.OpenDatabase(file, QStringLiteral("bench"), false, QByteArray());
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
  const std::vector<TFlatNode> nodes = Flatten(*panel.TreeView());
  const int expanded = ExpandedCount(*panel.TreeView());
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
  if (ExpandedCount(*panel.TreeView()) != expanded || ExpandedCount(peer) != expanded)
    std::printf("WARNING: expansion differs after rebuild (%d, %d, %d)\n", ExpandedCount(*panel.TreeView()),
                ExpandedCount(peer), expanded);
  const double rebuild = Median(ours);
  const double rebuildPlain = Median(plain);
  std::printf("rebuild: RefreshTree %.1f ms, plain QTreeWidget %.1f ms\n", rebuild, rebuildPlain);

  // update
  TDLSQLiteMetadata* metadata = list.Items(0);
  for (int run = 0; run < cRuns; ++run)
    metadata->Database()->Execute(
        QStringLiteral("create table %1_new(id integer primary key, v text);").arg(TableName(cTables / 2 + run * 7)));
  const double update = Median(clock.Times);
  const int expandedAfter = ExpandedCount(*panel.TreeView());
  std::printf("update: %zu notices, median %.1f ms, full rebuild %.1f ms; expanded nodes %d before, %d after\n",
              clock.Times.size(), update, rebuild, expanded, expandedAfter);
  if (expandedAfter != expanded)
    std::printf("WARNING: expansion was not kept\n");

  // memory
  const qint64 memoryTree = ChildMemory(QStringLiteral("tree"), file);
  const qint64 memoryPlain = ChildMemory(QStringLiteral("plain"), file);
  std::printf("memory: tree adds %lld KB, plain QTreeWidget adds %lld KB (peak resident)\n",
              static_cast<long long>(memoryTree), static_cast<long long>(memoryPlain));

  std::printf("bench_tree ratios: rebuild %.2f (goal 2), update %.2f (goal 0.25), memory %.2f (goal 1.5)\n",
              rebuildPlain > 0 ? rebuild / rebuildPlain : 0, rebuild > 0 ? update / rebuild : 0,
              memoryPlain > 0 ? double(memoryTree) / double(memoryPlain) : 0);
  return 0;
}
