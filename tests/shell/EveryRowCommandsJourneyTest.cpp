// Ctrl+A in the Data tab's grid, then a command from the grid's context menu (opened with the right
// mouse button or the keyboard's Menu key): the command acts on every row of the table, not only on
// the rows the grid has read so far. The file is read through a connection of its own.

#include "DataView.h"
#include "DialogScript.h"
#include "Dialogs.h"
#include "MainWindowFixtures.h"
#include "DatabaseCommands.h"
#include "ObjectEditor.Base.h"
#include "SQLiteDBGrid.h"
#include "TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Far more rows than the grid reads at first.
constexpr int cRows = 3000;

enum class TRoad { RightClick, MenuKey };

struct TEveryRowCase {
  const char* Name;
  TRoad Road;
  const char* Command; // the menu item's caption
};

class EveryRowCommandsJourneyTest : public MainWindowTest, public ::testing::WithParamInterface<TEveryRowCase> {
protected:
  void OpenTable() {
    FFile = FDir.filePath(QStringLiteral("rows.db"));
    {
      TTempDatabase maker;
      maker.Exec(QStringLiteral("create table t(w text, v text);"
                                "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1)"
                                " insert into t select 'old', 'old' from n;")
                     .arg(cRows));
      ASSERT_TRUE(QFile::copy(maker.FileName(), FFile));
    }
    StartWindow({QStringLiteral("plurn"), QStringLiteral("-ns")});
    ASSERT_TRUE(ViewModel);
    ViewModel->DatabaseCommands()->OpenDatabase(FFile);
    SelectTableInTree(QStringLiteral("t"));
    ShowDataTab(FView);
    ASSERT_TRUE(WaitFor([this] { return View()->model()->rowCount() > 0; }));
    ASSERT_LT(View()->model()->rowCount(), cRows) << "the grid read every row at once: nothing to show";
  }

  QTableView* View() const { return FView->Grid()->View(); }

  // Opens the grid's context menu on the second row by the road and clicks Caption in it.
  void ChooseFromContextMenu(TRoad Road, const QString& Caption) {
    const QModelIndex cell = View()->model()->index(1, 1);
    const QPoint at = View()->visualRect(cell).center();
    // The press or the key reaches the grid; the platform then sends the menu's event.
    if (Road == TRoad::RightClick)
      QTest::mouseClick(View()->viewport(), Qt::RightButton, Qt::NoModifier, at);
    else
      QTest::keyClick(View(), Qt::Key_Menu);
    QContextMenuEvent menu(Road == TRoad::RightClick ? QContextMenuEvent::Mouse : QContextMenuEvent::Keyboard, at,
                           View()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(View()->viewport(), &menu);
    QMenu* popup = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }));
    QAction* item = nullptr;
    ASSERT_TRUE(WaitFor([&] {
      for (QAction* action : popup->actions())
        if (action->text().remove(u'&') == Caption && action->isEnabled())
          item = action;
      return item != nullptr;
    }));
    QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier, popup->actionGeometry(item).center());
  }

  int FileCount(const QString& Where) const {
    return FileColumn(FFile, QStringLiteral("select count(*) from t where ") + Where).value(0).toInt();
  }

  QTemporaryDir FDir;
  QString FFile;
  TQuenlorDataView* FView = nullptr;
};

} // namespace

TEST_P(EveryRowCommandsJourneyTest, ACommandAfterCtrlAActsOnEveryRow) {
  const TEveryRowCase& c = GetParam();
  OpenTable();
  QTest::mouseClick(View()->viewport(), Qt::LeftButton, Qt::NoModifier,
                    View()->visualRect(View()->model()->index(0, 1)).center());
  QTest::keyClick(View(), Qt::Key_A, Qt::ControlModifier);

  const QString command = QString::fromLatin1(c.Command);
  TDialogScript script;
  QString question;
  if (command == QLatin1String("Set Cells To Value")) {
    script.Then([](QDialog* Dialog) {
      auto* helper = Dialog->findChild<TObjectEditorHelper*>();
      ASSERT_NE(helper, nullptr);
      auto* query = qobject_cast<TInputQuery*>(helper->Buffer());
      ASSERT_NE(query, nullptr);
      query->SetValue(QStringLiteral("'X'"));
      TDialogScript::Click(Dialog, QStringLiteral("btnOK"));
    });
  } else if (command == QLatin1String("Delete Selected Rows")) {
    script.Then([&](QDialog* Dialog) {
      for (QLabel* label : Dialog->findChildren<QLabel*>())
        if (label->text().startsWith(QStringLiteral("Delete")))
          question = label->text();
      TDialogScript::Click(Dialog, QStringLiteral("Yes"));
    });
  }
  QApplication::clipboard()->clear();
  ChooseFromContextMenu(c.Road, command);

  if (command == QLatin1String("Set Cells To Value")) {
    ASSERT_TRUE(WaitFor([&] { return FileCount(QStringLiteral("'X' in (v, w)")) == cRows; }))
        << FileCount(QStringLiteral("'X' in (v, w)")) << " rows set";
  } else if (command == QLatin1String("Delete Selected Rows")) {
    ASSERT_TRUE(WaitFor([&] { return FileCount(QStringLiteral("1")) == 0; })) << FileCount(QStringLiteral("1")) << " left";
    EXPECT_EQ(question, QStringLiteral("Delete the %1 selected records?").arg(cRows));
  } else {
    // Copy Records: every row in the plain text, a header line first.
    ASSERT_TRUE(WaitFor([] { return QApplication::clipboard()->mimeData()->hasText(); }));
    const QStringList lines =
        QApplication::clipboard()->text().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), cRows + 1);
  }
  EXPECT_EQ(script.Left(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Roads, EveryRowCommandsJourneyTest,
                         ::testing::Values(TEveryRowCase{"SetCellsByRightClick", TRoad::RightClick, "Set Cells To Value"},
                                           TEveryRowCase{"SetCellsByMenuKey", TRoad::MenuKey, "Set Cells To Value"},
                                           TEveryRowCase{"CopyByRightClick", TRoad::RightClick, "Copy Records"},
                                           TEveryRowCase{"DeleteByMenuKey", TRoad::MenuKey, "Delete Selected Rows"}),
                         [](const auto& Info) { return std::string(Info.param.Name); });
