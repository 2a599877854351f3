// Every main tab and main dialog of the program's window at a screen's size, on a real X server: no
// button lies over another, every caption shows whole, every grid column is as wide as the values it
// shows. The pictures are kept in the folder "screenshots" beside the test program for a reader.

#include "CommandIds.h"
#include "DataGrid.h"
#include "DataView.h"
#include "DatabaseCommands.h"
#include "DbPropertiesView.h"
#include "DialogAnswers.h"
#include "ErrorDialog.h"
#include "GridCellDelegate.h"
#include "MainWindowFixtures.h"
#include "MetadataList.h"
#include "ObjectDesignView.h"
#include "SQLView.h"
#include "StatusBar.h"
#include "SysUtils.h"
#include "System.ScopeGuard.h"
#include "System.Services.h"
#include "TestSupport.h"
#include "UI.Actions.h"
#include "ViewCommands.h"
#include "ViewForm.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// The widest a column grows for the values it shows.
constexpr int cValueWidthCap = 400;

// A shop's products: prices, dates and codes of the widths a user meets, more rows than a screen shows.
QString MakeShop(const QTemporaryDir& Dir) {
  const QString file = Dir.filePath(QStringLiteral("shop.db"));
  TTempDatabase maker;
  maker.Exec(QStringLiteral(
      "create table products(id integer primary key, sku text not null, name text, price real, "
      "  added date, stock integer, turnover real, updated DATETIME);"
      "with recursive n(i) as (select 1 union all select i + 1 from n where i < 120) "
      "insert into products select i, printf('SKU-%06d', i), 'Product number ' || i, 220.45 + i * 3.1, "
      "  printf('2018-01-%02d 10:%02d:33', i % 28 + 1, i % 60), i * 7, 2642930.84 + i, "
      "  printf('2019-03-%02d 08:15:%02d', i % 28 + 1, i % 60) from n;"
      "create view cheap as select sku, price from products where price < 300;"));
  QFile::copy(maker.FileName(), file);
  return file;
}

QString Describe(const QWidget* Widget) {
  QString text = QString::fromLatin1(Widget->metaObject()->className());
  if (!Widget->objectName().isEmpty())
    text += u' ' + Widget->objectName();
  if (const auto* button = qobject_cast<const QAbstractButton*>(Widget))
    text += QStringLiteral(" \"") + button->text() + u'"';
  return text;
}

// The buttons a user sees in Top.
QList<QAbstractButton*> ShownButtons(QWidget* Top) {
  QList<QAbstractButton*> shown;
  for (QAbstractButton* button : Top->findChildren<QAbstractButton*>())
    // A tab bar's own scroll arrows are drawn as one pair.
    if (button->isVisibleTo(Top) && !button->visibleRegion().isEmpty() && !qobject_cast<QTabBar*>(button->parent()))
      shown.append(button);
  return shown;
}

// The caption a button draws: none for a tool button that shows its picture only.
QString DrawnCaption(const QAbstractButton* Button) {
  if (const auto* tool = qobject_cast<const QToolButton*>(Button))
    if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull())
      return QString();
  QString text = Button->text();
  // A mnemonic's marker is not drawn.
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(u'&');
  text.replace(u'\x01', u'&');
  return text;
}

bool CaptionFits(const QAbstractButton* Button, const QString& Caption) {
  // Check boxes and radio buttons need their indicator too: their size hint tells.
  if (qobject_cast<const QCheckBox*>(Button) || qobject_cast<const QRadioButton*>(Button))
    return Button->sizeHint().width() <= Button->width();
  // A push button draws its caption inside its frame and margins (its size hint may be its own).
  if (qobject_cast<const QPushButton*>(Button)) {
    const QStyle* style = Button->style();
    const int chrome = 2 * (style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, Button) +
                            style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, Button));
    int icon = 0;
    if (!Button->icon().isNull())
      icon = Button->iconSize().width() + 4;
    return Button->fontMetrics().horizontalAdvance(Caption) + icon + chrome <= Button->width();
  }
  return Button->sizeHint().width() <= Button->width();
}

void CheckButtons(QWidget* Top, const QString& Where, QStringList& Faults) {
  const QList<QAbstractButton*> buttons = ShownButtons(Top);
  for (QAbstractButton* button : buttons) {
    const QString caption = DrawnCaption(button);
    if (!caption.isEmpty() && !CaptionFits(button, caption))
      Faults.append(QStringLiteral("%1: %2 is %3 wide, its caption needs %4")
                        .arg(Where, Describe(button))
                        .arg(button->width())
                        .arg(button->sizeHint().width()));
  }
  for (qsizetype i = 0; i < buttons.size(); ++i)
    for (qsizetype j = i + 1; j < buttons.size(); ++j) {
      QAbstractButton* a = buttons[i];
      QAbstractButton* b = buttons[j];
      if (a->isAncestorOf(b) || b->isAncestorOf(a))
        continue;
      const QRect ra(a->mapTo(Top, QPoint(0, 0)), a->size());
      const QRect rb(b->mapTo(Top, QPoint(0, 0)), b->size());
      if (ra.intersects(rb))
        Faults.append(QStringLiteral("%1: %2 overlaps %3").arg(Where, Describe(a), Describe(b)));
    }
}

// Every value shown whole, except one wider than a column grows.
void CheckGridColumns(QWidget* Top, const QString& Where, QStringList& Faults) {
  for (TDataGrid* grid : Top->findChildren<TDataGrid*>()) {
    if (!grid->isVisibleTo(Top) || grid->visibleRegion().isEmpty() || !grid->View())
      continue;
    TDroqGridDBTableView* view = grid->View();
    const QRect area = view->viewport()->rect();
    const QFontMetrics metrics(view->font());
    QAbstractItemModel* model = view->model();
    if (!model)
      continue;
    for (int row = 0; row < model->rowCount(); ++row)
      for (int column = 0; column < model->columnCount(); ++column) {
        if (view->isColumnHidden(column))
          continue;
        const QRect rect = view->visualRect(model->index(row, column));
        if (!rect.intersects(area))
          continue;
        const QString text = grid->CellText(row, column);
        if (text.isEmpty() || text.contains(u'\n') || metrics.horizontalAdvance(text) + 8 > cValueWidthCap)
          continue;
        if (!view->Delegate()->TextFits(rect, text))
          Faults.append(QStringLiteral("%1: %2 column %3 (%4 px) cuts \"%5\" (%6 px)")
                            .arg(Where, Describe(grid), model->headerData(column, Qt::Horizontal).toString())
                            .arg(view->columnWidth(column))
                            .arg(text)
                            .arg(metrics.horizontalAdvance(text)));
      }
  }
}

// Closes a modal dialog once its answer has returned, as its Cancel would.
void Dismiss(QWidget* Dialog) {
  QMetaObject::invokeMethod(Dialog, [Dialog] {
    if (auto* dialog = qobject_cast<QDialog*>(Dialog))
      dialog->reject();
    else
      Dialog->close();
  }, Qt::QueuedConnection);
}

class WindowFitTest : public MainWindowTest {
protected:
  // Runs the checks on Top, saves its picture as Name in the screenshot folder.
  void Check(QWidget* Top, const QString& Name) {
    QCoreApplication::processEvents();
    const QString where = FSize + u' ' + Name;
    CheckButtons(Top, where, FFaults);
    CheckGridColumns(Top, where, FFaults);
    // Drawn afresh: what the X server shows may be a frame behind the widths just applied.
    const QImage picture = Top->grab().toImage();
    EXPECT_FALSE(picture.isNull()) << qPrintable(where);
    const QString file = QDir(qEnvironmentVariable("DROQ_SCREENSHOT_DIR")).filePath(FSize + u'-' + Name + ".png");
    EXPECT_TRUE(picture.save(file)) << qPrintable(file);
  }

  template <class T> T* Shown() {
    T* found = nullptr;
    WaitFor([&] {
      for (T* view : Panel->Form()->findChildren<T*>())
        if (view->isVisible())
          found = view;
      return found != nullptr;
    });
    return found;
  }

  // The grid's widths are applied after the burst of measuring: wait until the values fit.
  void WaitForColumns(QWidget* Top) {
    WaitFor(
        [&] {
          QStringList faults;
          CheckGridColumns(Top, QString(), faults);
          return faults.isEmpty();
        },
        3000);
  }

  // The command states follow a new text one event-loop turn later.
  bool ExecuteEnabled() const { return ViewModel->Actions()->GetItemByName(Cmd::acExecuteSQL)->Enabled(); }

  QString FSize;
  QStringList FFaults;
  QTemporaryDir FDir;
};

TEST_F(WindowFitTest, DISABLED_EveryTabFits) {
  StartWindow({QStringLiteral("plurn"), QStringLiteral("-ns")});
  ASSERT_TRUE(ViewModel);
  QWidget* form = Panel->Form();
  const QRect screen = form->screen()->geometry();
  FSize = QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height());
  // "full": the whole screen; "first": the size the window first opens at, 4/5 of the screen,
  // centred; "smallest": the least the window lets a user make it.
  const QString size = qEnvironmentVariable("DROQ_WINDOW_FIT_SIZE", QStringLiteral("full"));
  if (size == QLatin1String("first")) {
    const QSize first(screen.width() * 4 / 5, screen.height() * 4 / 5);
    form->setGeometry(QRect(screen.center() - QPoint(first.width() / 2, first.height() / 2), first));
  } else if (size == QLatin1String("smallest")) {
    // A window without a minimum could be made too small for anything to fit.
    ASSERT_GT(form->minimumWidth(), screen.width() / 3);
    ASSERT_GT(form->minimumHeight(), screen.height() / 3);
    form->resize(form->minimumSize().expandedTo(form->minimumSizeHint()));
    ASSERT_TRUE(WaitFor([form] { return form->size() == form->minimumSize(); }));
  } else {
    form->setGeometry(screen);
  }
  if (size != QLatin1String("full"))
    FSize += u'-' + size;
  ViewModel->DatabaseCommands()->OpenDatabase(qEnvironmentVariable("DROQ_WINDOW_FIT_DATABASE"));
  TMetadataList* list = ViewModel->MetadataList();
  ASSERT_NE(list->CurrentMetadata(), nullptr);
  TBaseTableInfo* table = nullptr;
  ASSERT_TRUE(list->CurrentMetadata()->FindTable(QStringLiteral("products"), table));
  list->SetCurrentItem(table);

  // The data tab.
  ViewModel->ViewCommands()->acViewDataTabExecute(nullptr);
  auto* data = Shown<TQuenlorDataView>();
  ASSERT_NE(data, nullptr);
  const auto rows = [data] { return data->Grid()->DataController()->rowCount() > 20; };
  if (!WaitFor(rows, 2000)) {
    data->RefreshButton()->click();
    ASSERT_TRUE(WaitFor(rows));
  }
  WaitForColumns(form);
  Check(form, QStringLiteral("data"));

  // The SQL tab with a result, then with an error.
  ViewModel->ViewCommands()->acViewSQLTabExecute(nullptr);
  auto* sql = Shown<TQuenlorSQLView>();
  ASSERT_NE(sql, nullptr);
  form->activateWindow();
  QTest::qWaitForWindowActive(form, cEventTimeoutMs);
  sql->SetSQL(QStringLiteral("select sku, name, price, added, turnover from products order by id desc"));
  sql->SQLEditor()->setFocus();
  ASSERT_TRUE(WaitFor([this] { return ExecuteEnabled(); }));
  QTest::keyClick(sql->SQLEditor(), Qt::Key_F5);
  ASSERT_TRUE(WaitFor([sql] { return sql->Grid()->DataController()->rowCount() > 20; }));
  WaitForColumns(form);
  Check(form, QStringLiteral("sql-result"));
  {
    TDialogAnswers answers;
    answers.Add([this](QWidget* Dialog) {
      WaitFor([Dialog] { return Dialog->isVisible(); });
      Check(Dialog, QStringLiteral("sql-error"));
      Dismiss(Dialog);
    });
    sql->SetSQL(QStringLiteral("select no_such_column from products"));
    sql->SQLEditor()->setFocus();
    WaitFor([this] { return ExecuteEnabled(); });
    // A command's error reaches the program's handler, which shows it in the message dialog.
    SetExceptionHandler([](std::exception_ptr Error) { ShowErrorDialog(ExceptionMessage(Error)); });
    auto restore = ScopeExit([] { SetExceptionHandler([](std::exception_ptr) { ADD_FAILURE() << "reported"; }); });
    QTest::keyClick(sql->SQLEditor(), Qt::Key_F5);
    EXPECT_TRUE(WaitFor([&] { return answers.Done(); }));
    EXPECT_EQ(answers.Unexpected, 0);
  }
  Check(form, QStringLiteral("sql-after-error"));

  // The designer of the table.
  ViewModel->ViewCommands()->acViewDesignTabExecute(nullptr);
  auto* designer = Shown<TQuenlorObjectDesignView>();
  ASSERT_NE(designer, nullptr);
  ASSERT_TRUE(WaitFor([designer] { return designer->Editor() != nullptr; }));
  QCoreApplication::processEvents();
  Check(form, QStringLiteral("design"));
  // Its columns, each type written whole.
  auto* pages = designer->findChild<QTabWidget*>(QStringLiteral("pcPages"));
  ASSERT_NE(pages, nullptr);
  for (int i = 0; i < pages->count(); ++i)
    if (pages->tabText(i).remove(u'&') == QLatin1String("Columns"))
      pages->setCurrentIndex(i);
  auto* columns = pages->currentWidget()->findChild<TDataGrid*>(QStringLiteral("grdFields"));
  ASSERT_NE(columns, nullptr);
  ASSERT_TRUE(WaitFor([columns] { return columns->isVisible() && columns->DataController()->rowCount() == 8; }));
  WaitForColumns(form);
  Check(form, QStringLiteral("design-columns"));

  // The Database tab.
  ViewModel->ViewCommands()->acViewDatabaseTabExecute(nullptr);
  auto* database = Shown<TQuenlorDbPropertiesView>();
  ASSERT_NE(database, nullptr);
  WaitFor([database] { return database->DbGrid()->DataController()->rowCount() > 0; });
  WaitForColumns(form);
  Check(form, QStringLiteral("database"));

  // The main dialogs: every page of the options, and the about box.
  {
    TDialogAnswers answers;
    answers.Add([this](QWidget* Dialog) {
      WaitFor([Dialog] { return Dialog->isVisible(); });
      auto* pages = Dialog->findChild<QTreeWidget*>(QStringLiteral("tlPages"));
      if (!pages)
        ADD_FAILURE() << "the options have no page list";
      for (int i = 0; pages && i < pages->topLevelItemCount(); ++i) {
        pages->setCurrentItem(pages->topLevelItem(i));
        Check(Dialog, QStringLiteral("options-%1").arg(i + 1));
      }
      Dismiss(Dialog);
    });
    ViewModel->ViewCommands()->acToolsOptionsExecute(nullptr);
    EXPECT_TRUE(answers.Done());
    EXPECT_EQ(answers.Unexpected, 0) << qPrintable(answers.Seen.join(u','));
  }
  {
    TDialogAnswers answers;
    answers.Add([this](QWidget* Dialog) {
      WaitFor([Dialog] { return Dialog->isVisible(); });
      Check(Dialog, QStringLiteral("about"));
      Dismiss(Dialog);
    });
    ViewModel->ViewCommands()->acHelpAboutExecute(nullptr);
    EXPECT_TRUE(answers.Done());
    EXPECT_EQ(answers.Unexpected, 0) << qPrintable(answers.Seen.join(u','));
  }

  EXPECT_TRUE(FFaults.isEmpty()) << FFaults.size() << " faults:\n" << qPrintable(FFaults.join(u'\n'));
}

// Each screen and size in turn; the pictures stay in build/tests/shell/screenshots.
TEST_F(WindowFitTest, EveryMainTabFitsOnSmallAndLargeScreens) {
  const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
  if (xvfb.isEmpty())
    GTEST_SKIP() << "xvfb-run is not installed";
  const QString folder = ScreenshotFolder();
  const QString database = MakeShop(FDir);
  struct TCase {
    const char* Screen;
    const char* Size;
  };
  // The size the window first opens at on common screens, two whole screens, and the least the window
  // allows.
  const TCase cases[] = {{"1366x768", "first"},  {"1400x900", "first"}, {"1280x800", "first"},
                         {"1920x1080", "first"}, {"1280x800", "full"},  {"1920x1080", "full"},
                         {"1366x768", "smallest"}};
  for (const auto& [screen, fit] : cases) {
    const QString size = QLatin1String(screen);
    const QString prefix = fit == QLatin1String("full") ? size : size + u'-' + QLatin1String(fit);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DROQ_SCREENSHOT_DIR"), folder);
    environment.insert(QStringLiteral("DROQ_WINDOW_FIT_DATABASE"), database);
    environment.insert(QStringLiteral("DROQ_WINDOW_FIT_SIZE"), QLatin1String(fit));
    QString output;
    const int code = RunChild(QStringLiteral("WindowFitTest.DISABLED_EveryTabFits"),
                              {QStringLiteral("--gtest_also_run_disabled_tests")},
                              FDir.filePath(QStringLiteral("data-") + prefix), output, environment, xvfb,
                              {QStringLiteral("-s"), QStringLiteral("-screen 0 %1x24").arg(size)});
    EXPECT_EQ(code, 0) << qPrintable(prefix) << "\n" << output.toStdString();
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(prefix + QStringLiteral("-data.png")))) << qPrintable(prefix);
  }
}

} // namespace
