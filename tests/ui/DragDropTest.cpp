// Files dropped on a control: names in order, one report per drop, other data left to the control.

#include "DragDrop.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTreeView>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Keeps the arguments of every report in order of arrival, so a test can check both how often a
// drop was reported and what it carried.
class TDropReceiver : public QObject {
public:
  void Dropped(QObject* Sender, const QPoint& Point, const QStringList& Files) { Calls.append({Sender, Point, Files}); }
  struct TCall {
    QObject* Sender;
    QPoint Point;
    QStringList Files;
  };
  QList<TCall> Calls;
};

// The caller owns the result. When it is passed as FileData(...).get() inside a call, the
// temporary lives until the whole statement ends, so the data outlasts both events sent by
// DragAndDrop.
std::unique_ptr<QMimeData> FileData(const QStringList& Files) {
  auto data = std::make_unique<QMimeData>();
  QList<QUrl> urls;
  for (const QString& file : Files)
    urls.append(QUrl::fromLocalFile(file));
  data->setUrls(urls);
  return data;
}

// Drags the data onto the widget and drops it there; answers whether the drag was accepted.
bool DragAndDrop(QWidget* Widget, const QMimeData* Data, QPoint Point = QPoint(5, 6)) {
  QDragEnterEvent enter(Point, Qt::CopyAction, Data, Qt::LeftButton, Qt::NoModifier);
  // With the flag cleared first, a true answer has to come from a handler that accepted the event.
  enter.ignore();
  QCoreApplication::sendEvent(Widget, &enter);
  // A refused drag ends here without a drop event, so the receiver must then have no call
  // recorded.
  if (!enter.isAccepted())
    return false;
  QDropEvent drop(Point, Qt::CopyAction, Data, Qt::LeftButton, Qt::NoModifier);
  drop.ignore();
  QCoreApplication::sendEvent(Widget, &drop);
  return drop.isAccepted();
}

class DragDropTest : public ::testing::Test {
protected:
  // Members are destroyed in reverse order: DragDrop goes first, while its target and its receiver
  // still exist.
  QTreeView Tree;
  TDropReceiver Receiver;
  TDragDrop DragDrop;

  void SetUp() override { QObject::connect(&DragDrop, &TDragDrop::OnDrop, &Receiver, &TDropReceiver::Dropped); }
};

TEST_F(DragDropTest, AcceptDragBeforeTheTargetTakesEffectWhenTheTargetIsSet) {
  // Read before anything changes it, so the test does not depend on the default of the viewport.
  const bool ownAcceptDrops = Tree.viewport()->acceptDrops();
  DragDrop.SetAcceptDrag(true);
  EXPECT_EQ(Tree.viewport()->acceptDrops(), ownAcceptDrops);
  DragDrop.SetDropTarget(&Tree);
  EXPECT_TRUE(Tree.viewport()->acceptDrops());
  EXPECT_TRUE(DragAndDrop(Tree.viewport(), FileData({"/tmp/a.db"}).get()));
  EXPECT_EQ(Receiver.Calls.size(), 1);

  // Switched off: the viewport gets its own setting back and drops are no longer reported.
  DragDrop.SetAcceptDrag(false);
  EXPECT_EQ(Tree.viewport()->acceptDrops(), ownAcceptDrops);
  // The answer is not checked; what counts is that no second report arrives.
  DragAndDrop(Tree.viewport(), FileData({"/tmp/b.db"}).get());
  EXPECT_EQ(Receiver.Calls.size(), 1);
}

TEST_F(DragDropTest, ThreeFilesGiveTheirNamesInOrderAndOneDrop) {
  const QString longName = QStringLiteral("/tmp/") + QString(300, QLatin1Char('n')) + QStringLiteral(".sql");
  QStringList target;
  // The list is passed by address and filled by the drop, so it has to outlive the drag below.
  DragDrop.SetTargetStrings(&target);
  DragDrop.SetDropTarget(&Tree);
  DragDrop.SetAcceptDrag(true);
  const QStringList files = {QStringLiteral("/tmp/one.db"), longName, QStringLiteral("/tmp/three words.db")};
  ASSERT_TRUE(DragAndDrop(Tree.viewport(), FileData(files).get(), QPoint(7, 9)));
  // An ASSERT, because Calls[0] is read next and would be out of range after a missed drop.
  ASSERT_EQ(Receiver.Calls.size(), 1);
  EXPECT_EQ(Receiver.Calls[0].Sender, &DragDrop);
  EXPECT_EQ(Receiver.Calls[0].Point, QPoint(7, 9));
  EXPECT_EQ(Receiver.Calls[0].Files, files);
  // 5 + 300 + 4 = 309 characters; a name cut at some fixed length would fail here.
  EXPECT_EQ(Receiver.Calls[0].Files[1].size(), longName.size());
  EXPECT_EQ(DragDrop.Files(), files);
  EXPECT_EQ(target, files);
}

TEST_F(DragDropTest, DataWithoutFilesIsLeftToTheControl) {
  DragDrop.SetDropTarget(&Tree);
  DragDrop.SetAcceptDrag(true);
  QMimeData text;
  text.setText(QStringLiteral("not a file"));
  EXPECT_FALSE(DragAndDrop(Tree.viewport(), &text));
  QMimeData web;
  // The data has a URL but no local file, so the presence of URLs alone must not lead to
  // acceptance.
  web.setUrls({QUrl(QStringLiteral("https://example.org/a.db"))});
  EXPECT_FALSE(DragAndDrop(Tree.viewport(), &web));
  EXPECT_TRUE(Receiver.Calls.isEmpty());
}

TEST_F(DragDropTest, APlainWidgetIsItsOwnReceiverAndATargetThatGoesIsForgotten) {
  auto widget = std::make_unique<QWidget>();
  DragDrop.SetAcceptDrag(true);
  DragDrop.SetDropTarget(widget.get());
  EXPECT_TRUE(widget->acceptDrops());
  EXPECT_TRUE(DragAndDrop(widget.get(), FileData({"/tmp/x"}).get()));
  // Destroying the widget clears the target but not the accept setting, which is why the next
  // SetDropTarget works without a second SetAcceptDrag.
  widget.reset();
  EXPECT_EQ(DragDrop.DropTarget(), nullptr);
  EXPECT_TRUE(DragDrop.AcceptDrag());
  // A new target is hooked at once.
  DragDrop.SetDropTarget(&Tree);
  EXPECT_TRUE(DragAndDrop(Tree.viewport(), FileData({"/tmp/y"}).get()));
  // One drop on the plain widget and one on the tree.
  EXPECT_EQ(Receiver.Calls.size(), 2);
}

} // namespace
