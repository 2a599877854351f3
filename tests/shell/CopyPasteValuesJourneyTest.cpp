// Ctrl+A and Ctrl+C in the Data tab's grid over a table whose columns hold values of every storage
// class, then Ctrl+V into a second table of the same declared types: every value arrives with the
// class and the bytes it was stored with. The file is read through a connection of its own.

#include "Button.h"
#include "CommandIds.h"
#include "CommandStates.h"
#include "DataView.h"
#include "DatabaseCommands.h"
#include "DialogAnswers.h"
#include "MainWindowFixtures.h"
#include "MetadataList.h"
#include "SQLite3.Metadata.h"
#include "SQLiteDBGrid.h"
#include "TestSupport.h"
#include "ViewCommands.h"
#include "ViewForm.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString cColumns = QStringLiteral("k integer primary key, u, d date, n integer, r real, x text, b blob");
const QString cClasses = QStringLiteral("select typeof(u) || ':' || hex(u) || '|' || typeof(d) || ':' || hex(d) || '|' || "
                                        "typeof(n) || ':' || hex(n) || '|' || typeof(r) || ':' || hex(r) || '|' || "
                                        "typeof(x) || ':' || hex(x) || '|' || typeof(b) || ':' || hex(b) from %1 order by k");

class CopyPasteValuesJourneyTest : public MainWindowTest {
protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    FFile = FDir.filePath(QStringLiteral("values.db"));
    TTempDatabase maker;
    QString sql = QStringLiteral("create table m(%1); create table m2(%1);").arg(cColumns);
    int k = 0;
    for (const char* value : {"x'41004243'", "x''", "''", "'0012'", "5", "5.0", "-0.0", "9e999", "'Z'",
                              "'2024-05-01 10:00'", "0.993771250825843", "'a' || char(0) || 'b'", "null"})
      sql += QStringLiteral("insert into m values (%1, %2, %2, %2, %2, %2, %2);").arg(++k).arg(QLatin1String(value));
    maker.Exec(sql);
    ASSERT_TRUE(QFile::copy(maker.FileName(), FFile));
  }

  // Selects the table in the list and waits for the Data tab's grid to show its columns.
  TSQLiteDBGrid* ShowTable(const QString& Name, int Rows) {
    TMetadataList* list = ViewModel->MetadataList();
    TBaseTableInfo* table = nullptr;
    if (!list->CurrentMetadata() || !list->CurrentMetadata()->FindTable(Name, table))
      return nullptr;
    list->SetCurrentItem(table);
    ViewModel->ViewCommands()->acViewDataTabExecute(nullptr);
    TQuenlorDataView* view = VisibleView<TQuenlorDataView>();
    if (!view)
      return nullptr;
    const auto shown = [view, Rows] {
      return view->Grid()->View()->ColumnCount() > 0 && view->Grid()->DataController()->rowCount() == Rows;
    };
    // Without a window manager the window may never be the active one, and the model opens only
    // for an active window or the user's Refresh.
    if (!WaitFor(shown, 2000)) {
      view->RefreshButton()->click();
      WaitFor(shown);
    }
    return view->Grid();
  }

  // The grid has the focus and Command holds its key there, enabled.
  bool KeyReady(TSQLiteDBGrid* Grid, const char* Command, TShortCut Key) {
    Grid->View()->setFocus();
    return WaitFor([&] {
      const TDroqAction* action = ViewModel->Actions()->GetItemByName(QLatin1String(Command));
      return QApplication::focusWidget() == Grid->View() && action && action->Enabled() && action->Shortcut() == Key;
    });
  }

  QTemporaryDir FDir;
  QString FFile;
};

} // namespace

TEST_F(CopyPasteValuesJourneyTest, CtrlCThenCtrlVStoresEveryValueAsItWasStored) {
  const QStringList copied = FileColumn(FFile, cClasses.arg(QStringLiteral("m")));
  ASSERT_EQ(copied.size(), 13);
  StartWindow({QStringLiteral("plurn"), QStringLiteral("-ns")});
  ASSERT_TRUE(ViewModel);
  ViewModel->DatabaseCommands()->OpenDatabase(FFile);
  TSQLiteDBGrid* grid = ShowTable(QStringLiteral("m"), 13);
  ASSERT_NE(grid, nullptr);
  Panel->Form()->activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(Panel->Form(), cEventTimeoutMs));
  QApplication::clipboard()->clear();
  QTest::mouseClick(grid->View()->viewport(), Qt::LeftButton, Qt::NoModifier,
                    grid->View()->visualRect(grid->DataController()->index(0, 1)).center());
  QTest::keyClick(grid->View(), Qt::Key_A, Qt::ControlModifier);
  ASSERT_TRUE(KeyReady(grid, Cmd::acCopyRecords, scCopyKey));
  QTest::keyClick(grid->View(), Qt::Key_C, Qt::ControlModifier);
  ASSERT_TRUE(WaitFor([] { return QApplication::clipboard()->mimeData()->hasText(); }));

  grid = ShowTable(QStringLiteral("m2"), 0);
  ASSERT_NE(grid, nullptr);
  ASSERT_TRUE(KeyReady(grid, Cmd::acPasteRecords, scPasteKey));
  TDialogAnswers answers;
  // The pairing of the fields, as proposed.
  answers.Add([](QWidget* Modal) {
    auto* ok = Modal->findChild<TDroqButton*>(QStringLiteral("btnOK"));
    ASSERT_NE(ok, nullptr);
    ok->click();
  });
  QTest::keyClick(grid->View(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_TRUE(WaitFor([this] { return FileColumn(FFile, QStringLiteral("select count(*) from m2")).value(0) == "13"; }));
  EXPECT_TRUE(answers.Done());
  EXPECT_EQ(answers.Unexpected, 0);
  EXPECT_EQ(FileColumn(FFile, cClasses.arg(QStringLiteral("m2"))).join(u'\n').toStdString(),
            copied.join(u'\n').toStdString());
}
