// The main window as the view builds and binds it: tabs, menus, toolbars, the SQL tab strip, the
// design lock, the progress texts, the header and the layout keys.

#include "DataGrid.h"
#include "DataView.h"
#include "HelpAboutView.h"
#include "MainViewFactory.h"
#include "MainWindowFixtures.h"
#include "ViewCommands.h"
#include "PageControl.h"
#include "SQLViewModel.h"
#include "SQLiteDBGrid.h"
#include "SchemaTreeView.h"
#include "Splitter.h"
#include "StatusBar.h"
#include "TabViewModels.h"
#include "TestSupport.h"
#include "UI.AlignLayout.h"
#include "ViewForm.h"
#include "ViewPanel.h"
#include "UISettings.Intf.h"
#include "UI.Settings.Intf.h"
#include "KeyValueSettings.Intf.h"

#include <QApplication>
#include <QLabel>
#include <QStyle>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>

namespace {

QStringList TabCaptions(const QTabWidget* Tabs) {
  QStringList captions;
  for (int i = 0; i < Tabs->count(); ++i)
    captions.append(Tabs->tabText(i));
  return captions;
}

// A menu's entries, a separator as "|".
QStringList Entries(const QWidget* Menu) {
  QStringList texts;
  for (QAction* action : Menu->actions())
    texts.append(action->isSeparator() ? QStringLiteral("|") : action->text());
  return texts;
}

// Matches the whole text exactly and gives null when no title fits. Entries reads its argument
// without a check, so pass it only titles that the bar is known to hold.
QMenu* TopMenu(QMenuBar* Bar, const QString& Title) {
  for (QAction* action : Bar->actions())
    if (action->text() == Title)
      return action->menu();
  return nullptr;
}

class MainViewPanelTest : public MainWindowTest {
protected:
  // The base class starts the program's modules, which StartWindow needs. A fatal assertion in
  // StartWindow leaves only that function, but googletest then skips the test body, so the tests
  // below use Panel and ViewModel without checking them.
  void SetUp() override {
    MainWindowTest::SetUp();
    // The list is laid out like argv, with the program name first.
    StartWindow({QStringLiteral("plurn"), QStringLiteral("-ns")});
  }
  TViewModelList* Tabs() const { return ViewModel->ViewModels(); }
};

} // namespace

TEST_F(MainViewPanelTest, FreshStartShowsTheFiveTabsTheMenusAndTheSevenToolbars) {
  // This order is what the bare indices in the later tests rest on: Database 0, Data 1, DDL 2,
  // Design 3, SQL 4.
  EXPECT_EQ(TabCaptions(Panel->PageControl()),
            (QStringList{"Database", "Data", "DDL", "Design", "SQL"}));
  ASSERT_NE(Panel->SQLPageControl(), nullptr);
  // A fresh start already holds one SQL tab, so a tab added by a test lands at index 1.
  EXPECT_EQ(Panel->SQLPageControl()->count(), 1);

  auto* bar = Panel->Form()->findChild<QMenuBar*>(QStringLiteral("bar_MainMenu"));
  ASSERT_NE(bar, nullptr);
  QStringList titles;
  for (QAction* action : bar->actions())
    titles.append(action->text());
  EXPECT_EQ(titles, (QStringList{"File", "View", "Database", "Object", "SQL", "Transaction", "Tools", "Help"}));
  EXPECT_EQ(Entries(TopMenu(bar, "File")),
            (QStringList{"New Database", "New In-Memory Database", "Open Database", "Open Recent Database",
                         "Open Demo Database", "Close Database", "Close All Databases", "Rename Database Alias", "|",
                         "Attach Database", "Detach Database", "|", "Exit"}));
  // Only the last entry is compared here, so entries added higher up in this menu do not break the
  // test.
  EXPECT_EQ(Entries(TopMenu(bar, "View")).last(), QStringLiteral("SQL tab results"));
  EXPECT_EQ(Entries(TopMenu(bar, "Tools")),
            (QStringList{"Data Transfer Wizard\u2026", "Options", "|", "Increase Font Size", "Decrease Font Size"}));

  QStringList toolbars;
  // The header panel is itself a QToolBar under the same frame, so it is left out by its pointer.
  // The rest come in the order findChildren yields them, which need not be their order on the
  // screen.
  for (QToolBar* toolbar : Panel->Frame()->findChildren<QToolBar*>())
    if (toolbar != Panel->HeaderPanel())
      toolbars.append(toolbar->windowTitle());
  EXPECT_EQ(toolbars, (QStringList{"File", "Database", "Table", "SQL", "Transaction", "Tools", "Help"}));
  auto* table = Panel->Frame()->findChild<QToolBar*>(QStringLiteral("bar_miTable"));
  ASSERT_NE(table, nullptr);
  QStringList buttons;
  for (QAction* action : table->actions())
    buttons.append(action->text());
  EXPECT_EQ(buttons, (QStringList{"New Table", "Reindex Table", "New View"}));
  for (QAction* action : table->actions())
    EXPECT_FALSE(action->icon().isNull()) << action->text().toStdString();

  // Toolbars on the first row, the header alone on the second.
  EXPECT_TRUE(Panel->Frame()->toolBarBreak(Panel->HeaderPanel()));
  EXPECT_EQ(Panel->QueryStatus(), QStringLiteral("Ready"));
  EXPECT_EQ(Panel->Form()->windowTitle(), ViewModel->Title());
}

TEST_F(MainViewPanelTest, SqlTabStripFollowsTheViewModelsAndRightClickSetsLastPopupTab) {
  TDroqPageControl* strip = Panel->SQLPageControl();
  ASSERT_NE(strip, nullptr);
  auto* second = new TQuenlorSQLViewModel();
  // No events are processed between this call and the count below, so the strip has to grow within
  // Add itself.
  Tabs()->Add(second);
  ASSERT_EQ(strip->count(), 2);
  // Guarded pointers, taken while both sheets exist, so that the checks after Remove can tell a
  // deleted sheet from one merely taken off the strip.
  QPointer<QWidget> secondSheet = strip->widget(1);
  QPointer<QWidget> firstSheet = strip->widget(0);

  // tabRect answers in the tab bar's own coordinates, and the event needs the global position as
  // well, hence mapToGlobal.
  const QPoint onSecond = strip->tabBar()->tabRect(1).center();
  QMouseEvent press(QEvent::MouseButtonPress, onSecond, strip->tabBar()->mapToGlobal(onSecond), Qt::RightButton,
                    Qt::RightButton, Qt::NoModifier);
  // sendEvent delivers the press before it returns, so the result can be checked at once. No
  // release follows: the press alone has to set the tab.
  QCoreApplication::sendEvent(strip->tabBar(), &press);
  EXPECT_EQ(Panel->LastPopupTab(), secondSheet.data());
  EXPECT_EQ(ViewModel->LastPopupTab(), secondSheet.data());
  // Right of the last tab: tabs named after their scripts may fill the bar, which then has to grow.
  strip->tabBar()->resize(strip->tabBar()->tabRect(strip->count() - 1).right() + 40, strip->tabBar()->height());
  // The bar now ends 40 pixels past the last tab's right edge, so this point lies 38 pixels beyond
  // that edge and hits no tab.
  const QPoint beside(strip->tabBar()->width() - 2, 2);
  QMouseEvent pressBeside(QEvent::MouseButtonPress, beside, strip->tabBar()->mapToGlobal(beside), Qt::RightButton,
                          Qt::RightButton, Qt::NoModifier);
  QCoreApplication::sendEvent(strip->tabBar(), &pressBeside);
  // A right click beside the tabs clears the value the first click left, so a popup command cannot
  // act on an older tab.
  EXPECT_EQ(Panel->LastPopupTab(), nullptr);

  Tabs()->Remove(second);
  // Remove deletes the sheet directly: a deletion left to the event loop would still show a live
  // pointer here, since no events have run.
  EXPECT_TRUE(secondSheet.isNull());
  EXPECT_FALSE(firstSheet.isNull());
  EXPECT_EQ(strip->count(), 1);
  EXPECT_EQ(TabCaptions(Panel->PageControl()).last(), QStringLiteral("SQL"));
}

TEST_F(MainViewPanelTest, DisableUiRefusesTheDataTabButLetsADesignTabBeEntered) {
  TDroqPageControl* pages = Panel->PageControl();
  pages->setCurrentIndex(3); // Design
  // Locked while Design is current, so a refused change has a tab to stay on: the index must still
  // read 3 as soon as setCurrentIndex returns.
  Panel->SetDisableUI(true);
  EXPECT_FALSE(Panel->TreeView()->isEnabled());

  pages->setCurrentIndex(1); // Data: refused
  EXPECT_EQ(pages->currentIndex(), 3);
  pages->setCurrentIndex(2); // DDL: marked as a design tab
  EXPECT_EQ(pages->currentIndex(), 2);

  Panel->SetDisableUI(false);
  EXPECT_TRUE(Panel->TreeView()->isEnabled());
  // The same change that was refused above, which shows that the lock and not the tab was the
  // reason.
  pages->setCurrentIndex(1);
  EXPECT_EQ(pages->currentIndex(), 1);
}

TEST_F(MainViewPanelTest, ProgressTextsAreThrottledAndTheQueryStatusFollowsASecondOfSilence) {
  // Later than any tick of the panel's own clock, which runs since the test program's first window.
  qint64 now = qint64(1) << 40;
  // The panel reads its time through this lambda, which refers to the local variable, so time
  // passes only where the test adds to now.
  Panel->SetTickSource([&now] { return now; });
  // Formatted with the default locale because the panel's text follows it: 5 of 10 gives 50.00 or
  // 50,00 depending on the decimal separator.
  const QString percent = QLocale().toString(50.0, 'f', 2);
  // Set before any progress, so there is a known text for the panel to fall back to once progress
  // goes silent.
  ViewModel->SetQueryStatus(QStringLiteral("Query executed"));

  Panel->DoProgress(QStringLiteral("Loading"), 5, 10);
  EXPECT_EQ(Panel->StatusText(), QStringLiteral("Loading 5 of 10, ") + percent + QLatin1Char('%'));
  EXPECT_TRUE(Panel->StatusTimerEnabled());

  now += 50;
  Panel->DoProgress(QStringLiteral("Loading"), 6, 10); // within 100 ms: skipped
  EXPECT_EQ(Panel->StatusText(), QStringLiteral("Loading 5 of 10, ") + percent + QLatin1Char('%'));
  // Still the same tick as the skipped call, so it is the missing maximum that lets this through.
  // Without a maximum the text also loses its "of" part and the percentage.
  Panel->DoProgress(QStringLiteral("Reading"), 7, 0); // no maximum: always shown
  EXPECT_EQ(Panel->StatusText(), QStringLiteral("Reading 7"));
  // With the position at 0 as well, only the bare text remains.
  Panel->DoProgress(QStringLiteral("Counting"), 0, 0);
  EXPECT_EQ(Panel->StatusText(), QStringLiteral("Counting"));

  now += 900;
  // The handler is called by hand instead of waiting for the timer. The last text came at 50 and
  // it is now 950, so 900 ms of silence is too short and the timer keeps running.
  Panel->StatusTimerTimer();
  EXPECT_EQ(Panel->StatusText(), QStringLiteral("Counting"));
  EXPECT_TRUE(Panel->StatusTimerEnabled());
  // A second of silence gives the panel back to the query status in one change.
  now += 200;
  // Now 1100 ms have passed since the last text, more than a second, so the query status returns
  // and the timer stops.
  Panel->StatusTimerTimer();
  EXPECT_EQ(Panel->StatusText(), QStringLiteral("Query executed"));
  EXPECT_FALSE(Panel->StatusTimerEnabled());

  // The program's progress sink is the panel while it exists.
  GetProgress()->DoProgress(QStringLiteral("Schema"), 1, 0);
  EXPECT_EQ(Panel->StatusText(), QStringLiteral("Schema 1"));
  // Progress covers the query status on the screen but does not overwrite the stored value.
  EXPECT_EQ(Panel->QueryStatus(), QStringLiteral("Query executed"));
  // A new query status replaces a progress text at once, with no second of silence needed.
  ViewModel->SetQueryStatus(QStringLiteral("Ready"));
  EXPECT_EQ(Panel->StatusText(), QStringLiteral("Ready"));
}

TEST_F(MainViewPanelTest, HeaderShortensTheFileWithItsPathAsHintAndKeepsTheLastItemText) {
  const QString path = QStringLiteral("/very/long/folder/name/that/goes/on/and/on/for/a/while/until/it/ends/in/the/"
                                      "place/where/the/database/lives/database.db");
  Panel->Form()->resize(1000, 400);
  // Lets the resize reach the layout, so that the label is measured at its new width.
  QCoreApplication::processEvents();
  Panel->SetFileDescription(path);
  EXPECT_EQ(Panel->FileLabel()->toolTip(), path);
  // The shortening drops a part before the end, so the file name stays readable; the full path is
  // still in the hint.
  EXPECT_TRUE(Panel->FileLabel()->text().contains(QStringLiteral("...")));
  EXPECT_TRUE(Panel->FileLabel()->text().endsWith(QStringLiteral("database.db")));
  Panel->Form()->resize(4000, 400);
  QCoreApplication::processEvents();
  // The path was not set again: the resize alone has to bring back the full text, so the label
  // must work from the unshortened path.
  EXPECT_EQ(Panel->FileLabel()->text(), path);
  Panel->SetFileDescription(QString());
  EXPECT_EQ(Panel->FileLabel()->text(), QString());
  EXPECT_EQ(Panel->FileLabel()->toolTip(), QString());

  // Three captions are set without events running in between; only the last one has to win.
  for (const char* text : {"Table: a", "Table: b", "Table: c"})
    Panel->SetItemLabelCaption(QLatin1String(text));
  EXPECT_TRUE(WaitFor([this] { return Panel->ItemLabelCaption() == QLatin1String("Table: c"); }));
  // One more round of events, so that a queued older caption would show itself by overwriting the
  // last one.
  QCoreApplication::processEvents();
  EXPECT_EQ(Panel->ItemLabelCaption(), QStringLiteral("Table: c"));

  ViewModel->SetDatabaseDescription(QStringLiteral("Database: shop"));
  EXPECT_EQ(Panel->DatabaseLabel()->text(), QStringLiteral("Database: shop"));
}

TEST_F(MainViewPanelTest, LoadLayoutClampsTheTabAndKeepsTheWidthForAWrongNumber) {
  auto values = GetKeyValueSettings();
  const struct {
    const char* Stored;
    // The last index is 4, so 7 is cut to 4 and -3 is raised to 0; 2 is taken as it is, and text
    // that is no number gives 0.
    int Expected;
  } cases[] = {{"7", 4}, {"-3", 0}, {"2", 2}, {"two", 0}};
  for (const auto& c : cases) {
    values->SetValues(QStringLiteral("SelectedTab"), QLatin1String(c.Stored));
    // None of the expected values is 3, so a LoadLayout that did nothing would fail in every case.
    Panel->PageControl()->setCurrentIndex(3);
    Panel->LoadLayout();
    EXPECT_EQ(Panel->PageControl()->currentIndex(), c.Expected) << c.Stored;
  }
  values->SetValues(QStringLiteral("TreeWidth"), QStringLiteral("321"));
  Panel->LoadLayout();
  EXPECT_EQ(AlignSize(Panel->TreeView()), 321);
  // Unlike the tab, which drops to 0, a width that is no number leaves the 321 of the load before.
  values->SetValues(QStringLiteral("TreeWidth"), QStringLiteral("wide"));
  Panel->LoadLayout();
  EXPECT_EQ(AlignSize(Panel->TreeView()), 321);

  // A hidden toolbar stays hidden; the menu bar and the header cannot be hidden.
  GetAppUISettings()->SetHiddenToolbars({"bar_miTools", "bar_MainMenu", "HeaderPanel"});
  Panel->LoadLayout();
  EXPECT_TRUE(Panel->Frame()->findChild<QToolBar*>(QStringLiteral("bar_miTools"))->isHidden());
  EXPECT_FALSE(Panel->Form()->findChild<QMenuBar*>(QStringLiteral("bar_MainMenu"))->isHidden());
  EXPECT_FALSE(Panel->HeaderPanel()->isHidden());
  Panel->SaveLayout();
  // Saving writes what is really hidden, so the two names that could not be hidden drop out of the
  // stored list.
  EXPECT_EQ(GetAppUISettings()->HiddenToolbars(), QStringList{"bar_miTools"});
  EXPECT_EQ(values->GetValues(QStringLiteral("SelectedTab")), QString::number(Panel->PageControl()->currentIndex()));
}

TEST_F(MainViewPanelTest, PopupServicesAnswerThePanelsMenusAndNothingWithoutAPanel) {
  EXPECT_EQ(GetDataPopup()->GetPopupMenu(), Panel->DataPopupMenu());
  EXPECT_EQ(GetMainDataPopup()->GetPopupMenu(), Panel->MainDataPopupMenu());
  EXPECT_FALSE(Panel->MainDataPopupMenu()->actions().isEmpty());
  EXPECT_NE(GetTextPopup(), nullptr);
  CloseWindow();
  // CloseWindow waits only a limited time for the view model to go. If it has gone, the pointer is
  // null and the delete does nothing.
  delete ViewModel.data();
  // The panel goes with its form.
  delete Panel->Form();
  EXPECT_TRUE(Panel.isNull());
  EXPECT_EQ(TQuenlorMainViewPanel::Current(), nullptr);
  QCoreApplication::processEvents();
  // processEvents can leave deferred deletions in the queue, so they are sent by type before the
  // service is asked for.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  try {
    GetDataPopup();
    // Reached only when the call above did not throw.
    ADD_FAILURE() << "a popup service without a main window";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Service factory not found for "))) << e.Message().toStdString();
  }
}

TEST_F(MainViewPanelTest, ViewTreePanelWidensANarrowTreeAndTheViewCommandsSelectTabs) {
  // Both the layout's size and the widget's real width are set to 80, so neither still tells of a
  // wider tree when the command runs.
  SetAlignSize(Panel->TreeView(), 80);
  Panel->TreeView()->resize(80, 100);
  Panel->ViewTreePanel(nullptr);
  EXPECT_EQ(AlignSize(Panel->TreeView()), 200);

  // The tab is chosen by the class of its view model, not by index; DDL sits at 2.
  ViewModel->SelectTabViewModel(&TQuenlorDDLViewModel::staticMetaObject);
  EXPECT_EQ(Panel->PageControl()->currentIndex(), 2);
}

TEST_F(MainViewPanelTest, FocusInsideAGridMakesItCurrentAndAGoneGridDropsToNone) {
  QWidget* dataSheet = Panel->PageControl()->widget(1);
  auto* dataView = dataSheet->findChild<TQuenlorDataView*>();
  ASSERT_NE(dataView, nullptr);
  QPointer<TDataGrid> grid = dataView->Grid();
  // Stands for an open cell editor. As a child of the viewport it counts as inside the grid and is
  // deleted with it.
  auto* cellEditor = new QLineEdit(grid->View()->viewport());

  Panel->SetActiveControl(grid->View());
  EXPECT_EQ(Panel->CurrentGrid(), grid.data());
  // Focus on the grid's own view makes it current but is not editing; focus on a control within
  // the viewport, as below, is.
  EXPECT_FALSE(Panel->IsGridEditing());
  EXPECT_EQ(ViewModel->CurrentGrid(), grid.data());
  Panel->SetActiveControl(cellEditor);
  EXPECT_TRUE(Panel->IsGridEditing());
  EXPECT_TRUE(ViewModel->IsGridEditing());
  Panel->SetActiveControl(Panel->TreeView()->TreeView());
  // Moving the focus to the tree changes the active control but keeps the last grid, so commands
  // for the current grid still have one.
  EXPECT_EQ(Panel->CurrentGrid(), grid.data());
  EXPECT_EQ(ViewModel->ActiveControl(), Panel->TreeView()->TreeView());

  // Activating a tab: its view's first grid, or none.
  Panel->PageControl()->setCurrentIndex(1);
  Panel->PageControl()->setCurrentIndex(2);
  EXPECT_EQ(Panel->CurrentGrid(), nullptr);
  Panel->PageControl()->setCurrentIndex(1);
  EXPECT_EQ(Panel->CurrentGrid(), grid.data());

  // The view goes, and its grid with it.
  delete dataView;
  EXPECT_TRUE(grid.isNull());
  // No focus or tab change announces the deletion, so the panel and the view model each have to
  // answer null by themselves rather than keep a dangling pointer.
  EXPECT_EQ(Panel->CurrentGrid(), nullptr);
  EXPECT_EQ(ViewModel->CurrentGrid(), nullptr);
  EXPECT_EQ(Panel->CurrentDataSet(), nullptr);
}

TEST_F(MainViewPanelTest, IconSizeAndLookFollowTheSettingsBothWays) {
  auto settings = GetService<IUISettings>();
  // Off first, so that the next call is a real change whatever value was stored before.
  settings->SetLargeToolbarIcons(false);
  settings->SetLargeToolbarIcons(true);
  EXPECT_TRUE(Panel->BarManager()->LargeIcons());
  // A change made at the bar (its customization) reaches the settings through OnLargeIconsChange.
  Panel->BarManager()->SetLargeIcons(false);
  EXPECT_FALSE(settings->LargeToolbarIcons());

  auto ui = GetAppUISettings();
  ui->SetLookAndFeel(QStringLiteral("Office"));
  // The look need not be applied when the setter returns, so the test waits for it instead of
  // checking at once.
  EXPECT_TRUE(WaitFor([this] { return Panel->AppliedLook() == QLatin1String("Office"); }));
  EXPECT_EQ(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
  // The style belongs to the whole application, so later tests in this process run with the look
  // left here.
  ui->SetLookAndFeel(QStringLiteral("Native"));
  EXPECT_TRUE(WaitFor([this] { return Panel->AppliedLook() == QLatin1String("Native"); }));
}

TEST_F(MainViewPanelTest, AboutCommandRunsTheAboutWindowModallyAndFreesIt) {
  QPointer<QWidget> about;
  QString version;
  // Must be set up before the command, which does not return while the modal window is open: the
  // timer fires inside that window's event loop. The locals captured by reference outlive it for
  // the same reason.
  QTimer::singleShot(100, [&] {
    about = QApplication::activeModalWidget();
    if (!about)
      return;
    // The version is read before the close, while the view surely exists.
    if (auto* view = about->findChild<TQuenlorHelpAboutView*>())
      version = view->Version();
    about->close();
  });
  ViewModel->ViewCommands()->acHelpAboutExecute(nullptr);
  EXPECT_TRUE(version.startsWith(QStringLiteral("Version: ")));
  // The window may be freed by a deferred deletion, so the queue is flushed before the pointer is
  // checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(about.isNull());
}
