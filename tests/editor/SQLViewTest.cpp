#include "SQLView.h"

#include "DataGrid.h"
#include "MetadataList.h"
#include "RichEdit.h"
#include "SQLViewModel.h"
#include "SQLite3.Database.h"
#include "SQLite3.Driver.h"
#include "System.MainThread.h"
#include "TestEngine.h"
#include "TestSupport.h"
#include "UI.AlignLayout.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Presses Yes on the next modal dialog, as soon as it shows.
void AnswerYesLater() {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
      return;
    for (QPushButton* button : modal->findChildren<QPushButton*>())
      if (button->text().remove(QLatin1Char('&')) == u"Yes"_qs) {
        timer->deleteLater();
        button->click();
        return;
      }
  });
  timer->start();
}

class SQLViewTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    {
      TDLSQLiteDatabase maker;
      maker.SetSQLite3Driver(ProcessEngine());
      maker.SetFileName(FDir.filePath(QStringLiteral("view.db")));
      maker.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
      maker.Execute(
          QStringLiteral("create table t(id integer primary key, v); insert into t values(1, 'one'), (2, 'two');"));
    }
    List = std::make_unique<TMetadataList>();
    List->OpenDatabase(FDir.filePath(QStringLiteral("view.db")), QStringLiteral("test"), false, QByteArray());
    Model = std::make_unique<TQuenlorSQLViewModel>();
    Model->SetMetadata(List->CurrentMetadata());
    Window.resize(800, 600);
    View = new TQuenlorSQLView(&Window);
    View->SetMetadataList(List.get());
    // As the factory binds them.
    QObject::connect(View, &TQuenlorSQLView::OnChange, Model.get(), [this] {
      Model->SetHasSQL(View->HasSQL());
      Model->SetHasSelectedSQL(View->HasSelectedSQL());
      Model->SetHasCurrentSQLLine(View->HasCurrentSQLLine());
    });
    QObject::connect(View, &TQuenlorSQLView::OnSQLChange, Model.get(), &TQuenlorSQLViewModel::EditorSQLChange);
    QObject::connect(Model.get(), &TQuenlorSQLViewModel::OnGetSQL, View, &TQuenlorSQLView::GetSQL);
    QObject::connect(Model.get(), &TQuenlorSQLViewModel::OnGetSelectedSQL, View, &TQuenlorSQLView::GetSelectedSQL);
    QObject::connect(Model.get(), &TQuenlorSQLViewModel::OnGetCurrentSQLLine, View,
                     &TQuenlorSQLView::GetCurrentSQLLine);
    View->SetDataSet(Model->DataSet());
    QObject::connect(Model.get(), &TQuenlorSQLViewModel::OnGetCurrentSQLStatement, View,
                     &TQuenlorSQLView::GetCurrentSQLStatement);
    QObject::connect(Model.get(), &TQuenlorSQLViewModel::OnQueryStarted, View, &TQuenlorSQLView::QueryStarted);
    QObject::connect(Model.get(), &TQuenlorSQLViewModel::OnQueryStopped, View, &TQuenlorSQLView::QueryStopped);
    QObject::connect(Model.get(), &TQuenlorSQLViewModel::OnShowSQLResults, View, &TQuenlorSQLView::ShowSQLResults);
    QObject::connect(View, &TQuenlorSQLView::OnQueryAborted, Model.get(), &TQuenlorSQLViewModel::QueryAborted);
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
  }

  void TearDown() override {
    delete View;
    Model.reset();
    List.reset();
  }

  void Type(const QString& Text) {
    View->SQLEditor()->setFocus();
    QTest::keyClicks(View->SQLEditor(), Text);
  }

  QTemporaryDir FDir;
  std::unique_ptr<TMetadataList> List;
  std::unique_ptr<TQuenlorSQLViewModel> Model;
  QWidget Window;
  TQuenlorSQLView* View = nullptr;
};

// The caret is an index into the editor's characters: letters outside the BMP before it change
// nothing, and a caret right after a ";" stands before the next statement.
TEST_F(SQLViewTest, StatementUnderTheCaret) {
  struct Case {
    QString Text;
    QString CaretBefore; // the caret stands before the first occurrence of this
    QString Expected;
  };
  const Case cases[] = {
      {u"select 1; select 2;"_qs, u"ect 2"_qs, u" select 2;"_qs},
      {u"select 1; select 2;"_qs, u" select 2"_qs, u" select 2;"_qs},
      {u"select 1; select 2;"_qs, u"1;"_qs, u"select 1;"_qs},
      {u"select 'äö😀'; select 2;"_qs, u"ect 2"_qs, u" select 2;"_qs},
      {u"select 'äö😀'; select 2;"_qs, u" select 2"_qs, u" select 2;"_qs},
      {u"select 'äö😀'; select '😀';"_qs, u"'😀'"_qs, u" select '😀';"_qs},
      {u"select 1;\r\nselect 'x\r\ny';"_qs, u"y'"_qs, u"\r\nselect 'x\r\ny';"_qs},
      {u"select 1"_qs, u"1"_qs, u"select 1"_qs},
  };
  for (const Case& c : cases) {
    const qsizetype at = c.Text.indexOf(c.CaretBefore);
    EXPECT_EQ(TQuenlorSQLView::CurrentStatementAt(c.Text, at), c.Expected) << c.Text.toStdString();
    View->SetSQL(c.Text);
    View->SQLEditor()->SetCaretPos(int(at));
    QString statement;
    View->GetCurrentSQLStatement(View, &statement);
    EXPECT_EQ(statement, c.Expected) << c.Text.toStdString();
  }
}

// Ctrl+F5's statement, through the model, runs alone.
TEST_F(SQLViewTest, CurrentStatementRunsAlone) {
  View->SetSQL(u"select 'äö😀'; select v from t where id = 2;"_qs);
  View->SQLEditor()->SetCaretPos(int(View->SQL().indexOf(u"; select v"_qs)) + 1);
  Model->ExecuteSQLCurrentStatement();
  ASSERT_TRUE(Model->DataSet()->Active());
  EXPECT_EQ(Model->DataSet()->Fields(0)->AsString(), u"two"_qs);
}

TEST_F(SQLViewTest, EditorReportsTextSelectionAndCaretLine) {
  int changes = 0;
  QObject::connect(View, &TQuenlorSQLView::OnChange, [&] { ++changes; });
  Type(u"select 1;"_qs);
  QTest::keyClick(View->SQLEditor(), Qt::Key_Return);
  Type(u"select 2;"_qs);
  EXPECT_GT(changes, 0);
  EXPECT_EQ(Model->SQL(), u"select 1;\nselect 2;"_qs);
  EXPECT_EQ(Model->SelectedSQL(), u"select 1;\nselect 2;"_qs);
  EXPECT_EQ(Model->CurrentSQLLine(), u"select 2;"_qs);
  QTest::keyClick(View->SQLEditor(), Qt::Key_Up);
  EXPECT_EQ(Model->CurrentSQLLine(), u"select 1;"_qs);
  QTest::keyClick(View->SQLEditor(), Qt::Key_Home, Qt::ShiftModifier);
  EXPECT_FALSE(Model->SelectedSQL().contains(u"select 2"_qs));
  EXPECT_FALSE(Model->SelectedSQL().isEmpty());
  // Set from the model: the editor's text, and the model hears it back unchanged.
  View->SetSQL(u"select 3;"_qs);
  EXPECT_EQ(View->SQLEditor()->Text(), u"select 3;"_qs);
  EXPECT_EQ(Model->SQL(), u"select 3;"_qs);
}

// What the commands follow on every key: whether the text, the selection and the caret line hold more
// than blanks, blanks outside ASCII included.
TEST_F(SQLViewTest, TheFlagsTellBlanksFromText) {
  View->SetSQL(u" \t\n\u00A0\u3000\nselect 1"_qs);
  View->SQLEditor()->setCursorPosition(1, 1);
  QCoreApplication::processEvents();
  EXPECT_TRUE(Model->HasSQL());
  EXPECT_TRUE(Model->HasSelectedSQL());
  EXPECT_FALSE(Model->HasCurrentSQLLine());
  View->SQLEditor()->setSelection(0, 0, 1, 2);
  QCoreApplication::processEvents();
  EXPECT_FALSE(Model->HasSelectedSQL());
  View->SQLEditor()->setSelection(1, 0, 2, 3);
  View->SQLEditor()->setCursorPosition(2, 3);
  QCoreApplication::processEvents();
  EXPECT_TRUE(Model->HasCurrentSQLLine());
  View->SetSQL(u" \n "_qs);
  QCoreApplication::processEvents();
  EXPECT_FALSE(Model->HasSQL());
  EXPECT_FALSE(Model->HasSelectedSQL());
  // An untitled tab holding only blanks has nothing to lose; one more key and it has.
  EXPECT_TRUE(Model->Saved());
  View->SQLEditor()->setCursorPosition(0, 1);
  QTest::keyClicks(View->SQLEditor(), u"x"_qs);
  EXPECT_FALSE(Model->Saved());
  EXPECT_EQ(Model->SQL(), u" x\n "_qs);
}

TEST_F(SQLViewTest, OnlyASingleDroppedFileIsTaken) {
  QStringList dropped;
  QObject::connect(View, &TQuenlorSQLView::OnDropFile,
                   [&](QObject*, const QString& FileName) { dropped.append(FileName); });
  const auto drop = [this](const QStringList& Files) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& file : Files)
      urls.append(QUrl::fromLocalFile(file));
    data.setUrls(urls);
    QWidget* target = View->SQLEditor()->viewport();
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent event(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
  };
  const QString odd = FDir.filePath(u"a\"b].sql"_qs);
  drop({FDir.filePath(u"one.sql"_qs), FDir.filePath(u"two.sql"_qs)});
  EXPECT_TRUE(dropped.isEmpty());
  drop({odd});
  EXPECT_EQ(dropped, QStringList{odd});
  EXPECT_TRUE(View->SQL().isEmpty());
}

TEST_F(SQLViewTest, ResultPaneShowsGridOrText) {
  View->SetSQL(u"select v from t order by id;"_qs);
  Model->ExecuteSQL();
  ASSERT_TRUE(Model->DataSet()->Active());
  // A result opened into a closed pane opens it at half the view's height.
  EXPECT_TRUE(WaitFor([this] { return AlignSize(View->BottomPanel()) == View->height() / 2; }));
  EXPECT_TRUE(View->Grid()->isVisibleTo(&Window));
  EXPECT_FALSE(View->TextResults()->isVisibleTo(&Window));
  // Text at once, with the open result.
  View->SetShowResults(srText);
  EXPECT_FALSE(View->Grid()->isVisibleTo(&Window));
  EXPECT_TRUE(View->TextResults()->isVisibleTo(&Window));
  EXPECT_TRUE(View->TextResults()->toPlainText().contains(u"two"_qs));
  // A new result is rendered when it opens.
  View->SetSQL(u"select 'three' as v"_qs);
  Model->ExecuteSQL();
  EXPECT_TRUE(View->TextResults()->toPlainText().contains(u"three"_qs));
  View->SetShowResults(srGrid);
  EXPECT_TRUE(View->Grid()->isVisibleTo(&Window));
  EXPECT_EQ(View->Grid()->geometry().height() > 0, true);
}

TEST_F(SQLViewTest, EditorFontReachesEditorGutterAndText) {
  TFont font;
  font.SetName(u"Monospace"_qs);
  font.SetSize(15);
  View->SetEditorFont(&font);
  EXPECT_EQ(View->SQLEditor()->Font().pointSize(), 15);
  EXPECT_EQ(View->TextResults()->font().pointSize(), 15);
  EXPECT_EQ(View->EditorFont()->Size(), 15);
}

TEST_F(SQLViewTest, ShortRunNeverOffersStop) {
  bool offered = false;
  THandler<QObject*, bool&> progress([&](QObject*, bool&) { offered = offered || View->StopButton()->isEnabled(); });
  List->CurrentMetadata()->Database()->OnProgress().Add(progress.Event());
  View->SetSQL(u"with recursive c(x) as (select 1 union all select x + 1 from c where x < 200000) "
               "select count(*) from c"_qs);
  Model->ExecuteSQL();
  EXPECT_FALSE(offered);
  EXPECT_FALSE(View->StopButton()->isEnabled());
  EXPECT_TRUE(Model->QueryStatus().startsWith(u"Query executed in "_qs));
}

// A long statement: Stop is offered after three seconds and takes its click, nothing else does; the
// rows found so far stay, and what the program posted meanwhile runs after the statement.
TEST_F(SQLViewTest, StopInterruptsALongStatement) {
  int runs = 0;
  int nested = 0;
  bool running = false;
  QObject::connect(Model.get(), &TQuenlorSQLViewModel::OnQueryStarted, [&] {
    ++runs;
    nested += running;
    running = true;
  });
  QObject::connect(Model.get(), &TQuenlorSQLViewModel::OnQueryStopped, [&] { running = false; });
  bool postedRanInside = false;
  bool postedRan = false;
  bool stopOffered = false;
  // Every 100 ms of the run: once Stop is offered, the user types, presses F5 and clicks Stop, and the
  // program posts a call.
  QTimer user;
  user.setInterval(100);
  QObject::connect(&user, &QTimer::timeout, [&] {
    if (!View->StopButton()->isEnabled() || stopOffered)
      return;
    stopOffered = true;
    QueueMainThreadCall([&] {
      postedRan = true;
      postedRanInside = running;
    });
    QCoreApplication::postEvent(View->SQLEditor(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Y, Qt::NoModifier, u"y"_qs));
    QCoreApplication::postEvent(View->SQLEditor(), new QKeyEvent(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier));
    AnswerYesLater();
    QTest::mouseClick(View->StopButton(), Qt::LeftButton);
  });
  user.start();
  // Sparse rows: each one takes the engine a while to find.
  View->SetSQL(u"with recursive c(x) as (select 1 union all select x + 1 from c) "
               "select x from c where x % 200000 = 0"_qs);
  const QString typed = View->SQL();
  QElapsedTimer clock;
  clock.start();
  Model->ExecuteSQL();
  user.stop();
  EXPECT_TRUE(stopOffered);
  EXPECT_LT(clock.elapsed(), 60000);
  EXPECT_TRUE(Model->QueryStatus().startsWith(u"Query aborted after "_qs)) << Model->QueryStatus().toStdString();
  EXPECT_FALSE(View->StopButton()->isEnabled());
  ASSERT_TRUE(Model->DataSet()->Active());
  EXPECT_GT(Model->DataSet()->RecordCount(), 0);
  // Nothing typed reached the editor during the run, and the posted call waited for its end.
  EXPECT_EQ(View->SQL(), typed);
  EXPECT_FALSE(postedRan);
  ASSERT_TRUE(WaitFor([&] { return postedRan; }));
  EXPECT_FALSE(postedRanInside);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(nested, 0);
  EXPECT_EQ(Window.focusWidget(), View->SQLEditor());
}

} // namespace
