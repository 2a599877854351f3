// The data tab's panel over a real table: grid or text results, the navigator's Delete through the
// grid's prompt, and the shell's menus lent to the grid and the text pane.

#include "DataView.h"

#include "GridDBDataController.h"
#include "DBNavigator.h"
#include "GridFixtures.h"
#include "PopupServices.Intf.h"
#include "RichEdit.h"
#include "SQLite3.Table.h"
#include "SQLiteDBGrid.h"
#include "System.Services.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QToolButton>

namespace {

// The main window's menus stand in: they count their calls.
struct TPopupCalls {
  // The counters are static, so they keep counting from one test or repeat to the next; a test
  // compares them with values it read beforehand, not with zero.
  static inline int Text = 0;
  static inline int MainData = 0;
};
// Q_INTERFACES lets qobject_cast find the interface on the object. Q_OBJECT in a .cpp file is why
// the .moc is included at the end.
class TFakeTextPopup : public QObject, public IQuenlorTextPopup {
  Q_OBJECT
  Q_INTERFACES(IQuenlorTextPopup)
public:
  void Popup() override { ++TPopupCalls::Text; }
};
class TFakeMainDataPopup : public QObject, public IQuenlorMainDataPopup {
  Q_OBJECT
  Q_INTERFACES(IQuenlorMainDataPopup)
public:
  void Popup() override { ++TPopupCalls::MainData; }
  QMenu* GetPopupMenu() override { return nullptr; }
};
class TFakeTextPopupFactory : public TServiceFactoryOf<TFakeTextPopup, IQuenlorTextPopup> {
public:
  std::shared_ptr<TFakeTextPopup> CreateService() const override { return std::make_shared<TFakeTextPopup>(); }
};
class TFakeMainDataPopupFactory : public TServiceFactoryOf<TFakeMainDataPopup, IQuenlorMainDataPopup> {
public:
  std::shared_ptr<TFakeMainDataPopup> CreateService() const override { return std::make_shared<TFakeMainDataPopup>(); }
};

// The event goes to the viewport, where a scroll area gets its mouse input, and carries the same
// point in local and global coordinates. sendEvent delivers it before returning, so a popup
// counter can be read right after the call.
void RightClick(QAbstractScrollArea* Area) {
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), Area->viewport()->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(Area->viewport(), &event);
}

class DataViewTest : public GridTest {
protected:
  void SetUp() override {
    GridTest::SetUp();
    Db.Execute(QStringLiteral("create table t(id integer primary key, name text);"
                              "insert into t values (1, 'one'), (2, 'two'), (3, 'three');"));
    Table.SetDatabase(&Db);
    Table.SetTableName(QStringLiteral("t"));
    Table.Open();
    View = std::make_unique<TQuenlorDataView>(&Window);
    Window.resize(800, 600);
    View->SetDataSet(&Table);
    Window.show();
    // The columns may arrive only once events run, and the tests need them to select cells, so the
    // setup waits here and fails if none appear.
    ASSERT_TRUE(WaitFor([this] { return View->Grid()->View()->ColumnCount() > 0; }));
  }
  void TearDown() override {
    // The view goes first, while the table it shows and its parent window still exist.
    View.reset();
    Table.Close();
    GridTest::TearDown();
  }

  // Members are destroyed in reverse order, so Window, declared first, outlives the view placed in
  // it.
  QWidget Window;
  TDLTable Table;
  std::unique_ptr<TQuenlorDataView> View;
};

} // namespace

TEST_F(DataViewTest, TextResultsReplaceTheGridAndFollowTheDataSet) {
  EXPECT_TRUE(View->Grid()->isVisibleTo(&Window));
  EXPECT_TRUE(View->Navigator()->isVisibleTo(&Window));
  EXPECT_FALSE(View->TextResults()->isVisibleTo(&Window));

  View->SetShowResults(srText);
  QApplication::processEvents();
  EXPECT_FALSE(View->Grid()->isVisibleTo(&Window));
  EXPECT_FALSE(View->Navigator()->isVisibleTo(&Window));
  EXPECT_TRUE(View->TextResults()->isVisibleTo(&Window));
  EXPECT_TRUE(View->TextResults()->toPlainText().contains(QStringLiteral("three")));

  // Reopening the table refreshes the text.
  Table.Close();
  // The row is added while the table is closed, so "four" can reach the text only through the
  // reopening.
  Db.Execute(QStringLiteral("insert into t values (4, 'four')"));
  Table.Open();
  EXPECT_TRUE(View->TextResults()->toPlainText().contains(QStringLiteral("four")));

  View->SetShowResults(srGrid);
  QApplication::processEvents();
  EXPECT_TRUE(View->Grid()->isVisibleTo(&Window));
  EXPECT_TRUE(View->Navigator()->isVisibleTo(&Window));
  EXPECT_FALSE(View->TextResults()->isVisibleTo(&Window));
  // At full size again: the grid fills the panel under the navigator row.
  EXPECT_GT(View->Grid()->height(), View->GridResultsPanel()->height() / 2);
  EXPECT_GT(View->Grid()->width(), View->GridResultsPanel()->width() / 2);
}

TEST_F(DataViewTest, TheNavigatorDeletesTheSelectedRowsThroughTheGridsQuestion) {
  QToolButton* filter = View->Navigator()->Buttons()->Button(nbFilter);
  // Either a missing filter button or a hidden one passes.
  EXPECT_TRUE(filter == nullptr || !filter->isVisibleTo(&Window));

  TDroqGridDBTableView* view = View->Grid()->View();
  QItemSelection selection;
  // Each range spans a full row, first column to last. Rows 0 and 2 leave the middle one
  // unselected, so the selection has a gap.
  for (const int row : {0, 2})
    selection.select(view->model()->index(row, 0), view->model()->index(row, view->model()->columnCount() - 1));
  view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  QString question;
  // The handler is set up before the click, because the click does not return until the modal
  // prompt is answered. It keeps the question's text and then presses Yes.
  WhenModal([&question](QWidget* Modal) {
    for (QLabel* label : Modal->findChildren<QLabel*>())
      if (label->text().startsWith(QStringLiteral("Delete")))
        question = label->text();
    if (auto* yes = Modal->findChild<QAbstractButton*>(QStringLiteral("Yes")))
      yes->click();
  });
  View->Navigator()->ClickButton(nbDelete);
  EXPECT_EQ(question, QStringLiteral("Delete the 2 selected records?"));
  // Of ids 1, 2 and 3, the first and third rows are deleted, so the concatenated ids are just "2".
  EXPECT_EQ(Db.GetStringValue(QStringLiteral("select group_concat(id) from t")), QStringLiteral("2"));
}

TEST_F(DataViewTest, RightClicksShowTheShellsMenusWhenThereAreAny) {
  // No main window yet: no menu and nothing raised.
  if (!TryGetService<IQuenlorTextPopup>()) {
    // These clicks have no expectations: they pass by raising nothing. The factories registered
    // below outlast the test, so a repeated run skips this block.
    RightClick(View->Grid()->View());
    View->SetShowResults(srText);
    RightClick(View->TextResults());
    View->SetShowResults(srGrid);
    RegisterServiceFactory<TFakeTextPopupFactory>();
    RegisterServiceFactory<TFakeMainDataPopupFactory>();
  }
  // If an earlier run left both counters at 1, the grid click must bring MainData to 2 and leave
  // Text at 1.
  const int text = TPopupCalls::Text;
  const int data = TPopupCalls::MainData;
  RightClick(View->Grid()->View());
  EXPECT_EQ(TPopupCalls::MainData, data + 1);
  EXPECT_EQ(TPopupCalls::Text, text);
  View->SetShowResults(srText);
  RightClick(View->TextResults());
  EXPECT_EQ(TPopupCalls::Text, text + 1);
  // The text pane's click must not reach the grid's menu as well.
  EXPECT_EQ(TPopupCalls::MainData, data + 1);
}

#include "DataViewTest.moc"
