/*
 * Builds real Qt menus, toolbars and popups from descriptive lists and checks the result. The
 * fixture fills an action list and two menu lists; a test then calls CreateMainMenu on the
 * fixture's window and finds the created objects by their object names. Changes made later to the
 * source lists, to a bound file list or to the settings must reach the widgets already built.
 * Glyph loading at two resolutions, the list of look names and the decoding of shortcut codes are
 * checked as well. The converter, binding and recent-files modules run for the whole suite.
 */
#include "Binding.Converters.h"
#include "Binding.Properties.h"
#include "Settings.h"
#include "System.ScopeGuard.h"
#include "TestSupport.h"
#include "MenuActions.h"
#include "UI.ImageTools.h"
#include "UI.Menus.h"
#include "UI.Scaling.h"

#include <QMainWindow>
#include <QMenuBar>
#include <QRegularExpression>
#include <QStyleFactory>
#include <QToolBar>
#include <cstdio>
#include <cstdlib>

namespace {

// Drops the alpha byte, so that colours compare by red, green and blue alone.
QRgb Rgb(QRgb Pixel) { return Pixel & 0xFFFFFF; }

// Receives commands and recent-file clicks.
class TReceiver : public QObject {
  Q_OBJECT
public:
  // Keeps the sender, so that a test can tell which object a command reports as its source.
  void Executed(QObject* Sender) { Senders.append(Sender); }
  void FileClicked(const QString& FileName) { Files.append(FileName); }
  QList<QObject*> Senders;
  QStringList Files;
};

// A model with a list of file names, as the settings keep them.
class TRecentSource : public TNotifyPropertyChanged {
  Q_OBJECT
  Q_PROPERTY(QStringList Files READ Files WRITE SetFiles)
public:
  QStringList Files() const { return FFiles; }
  void SetFiles(const QStringList& Value) {
    // An equal list gives no notification; bound lists are refreshed on a real change only.
    if (FFiles == Value)
      return;
    FFiles = Value;
    // Must be the name of the Q_PROPERTY above, since the tests bind the recent lists to it by
    // that name.
    NotifyPropertyChanged(QStringLiteral("Files"));
  }

private:
  QStringList FFiles;
};

// The low byte is the key and the bit 0x4000 is Ctrl: with 'O' as 0x4F the code is 0x404F, which
// the tests expect to become Ctrl+O.
constexpr TShortCut cCtrlO = 0x4000 | 'O';

class MenuBuilderTest : public ::testing::Test {
protected:
  // The modules are started once for all tests of the suite and stopped in reverse order, so that
  // a later one never outlives those started before it.
  static void SetUpTestSuite() {
    PropertyConvertersModuleStart();
    PropertyBindingModuleStart();
    RecentFilesManagerModuleStart();
  }
  static void TearDownTestSuite() {
    RecentFilesManagerModuleStop();
    PropertyBindingModuleStop();
    PropertyConvertersModuleStop();
  }
  void SetUp() override {
    ImageToolsModuleStart();
    // The one action with a handler and a shortcut; the tests that trigger or rename a command use
    // it. The other two cover an action without a handler and one without an image.
    Actions.Add(QStringLiteral("cmdOpen"), QStringLiteral("Open"), QStringLiteral("pngTestFile"),
                TNotifyEvent(&Receiver, &TReceiver::Executed), cCtrlO);
    Actions.Add(QStringLiteral("cmdSave"), QStringLiteral("Save"), QStringLiteral("pngTestSave"));
    Actions.Add(QStringLiteral("cmdClose"), QStringLiteral("Close"), QString());

    // An entry names its parent, and an empty parent puts it at the top level. The order of the
    // calls is the order in the built menu.
    MainMenu.AddSubItem(QStringLiteral("miFile"), QString(), QStringLiteral("File"));
    // A separator with nothing before it, and the doubled one further down, are there for the
    // group checks.
    MainMenu.AddSeparator(QStringLiteral("miFile"));
    MainMenu.Add(QStringLiteral("miOpen"), QStringLiteral("miFile"), QStringLiteral("cmdOpen"));
    MainMenu.AddSeparator(QStringLiteral("miFile"));
    MainMenu.AddSeparator(QStringLiteral("miFile"));
    MainMenu.Add(QStringLiteral("miSave"), QStringLiteral("miFile"), QStringLiteral("cmdSave"),
                 QStringLiteral("Save as is"));
    // Not marked as a sub-menu, but a parent.
    MainMenu.Add(QStringLiteral("miFileReopen"), QStringLiteral("miFile"), QString(), QStringLiteral("Reopen"));
    MainMenu.Add(QStringLiteral("miClose"), QStringLiteral("miFileReopen"), QStringLiteral("cmdClose"));

    // In the toolbar list a top-level entry becomes a bar and its children become the buttons on
    // it.
    Toolbar.Add(QStringLiteral("tbStandard"), QString(), QString(), QStringLiteral("Standard"));
    Toolbar.Add(QStringLiteral("tbOpen"), QStringLiteral("tbStandard"), QStringLiteral("cmdOpen"));
    Toolbar.Add(QStringLiteral("tbPlain"), QStringLiteral("tbStandard"), QString(), QStringLiteral("Plain"));
  }
  void TearDown() override { ImageToolsIntfModuleStop(); }

  // Searches the window's children at any depth by type and exact name, and gives null if there is
  // none. This is how the tests reach objects that CreateMainMenu does not hand back.
  template <class T> T* Find(const QString& Name) const { return Window.findChild<T*>(Name); }

  TReceiver Receiver;
  TDroqActionList Actions;
  TDroqMenu MainMenu;
  TDroqMenu Toolbar;
  // Declared last and so destroyed first, while the receiver and the lists its items were built
  // from still exist.
  QMainWindow Window;
};

} // namespace

TEST_F(MenuBuilderTest, BuildsNamedMenusToolbarsAndGroups) {
  CreateMainMenu(&Actions, &MainMenu, &Toolbar, &Window);

  EXPECT_EQ(Find<QMenuBar>(QStringLiteral("bar_MainMenu")), Window.menuBar());
  // Menu objects are called bar_MainMenu_ plus the entry's name, bars bar_ plus the name, and
  // toolbar buttons tbitem_ plus the name.
  auto* file = Find<TBarSubItem>(QStringLiteral("bar_MainMenu_miFile"));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->title(), QStringLiteral("File"));
  EXPECT_TRUE(Window.menuBar()->actions().contains(file->menuAction()));

  auto* open = Find<TBarItem>(QStringLiteral("bar_MainMenu_miOpen"));
  auto* save = Find<TBarItem>(QStringLiteral("bar_MainMenu_miSave"));
  auto* reopen = Find<TBarSubItem>(QStringLiteral("bar_MainMenu_miFileReopen"));
  ASSERT_TRUE(open && save && reopen);
  EXPECT_EQ(open->text(), QStringLiteral("Open"));
  // The entry's own caption wins over the caption of its action, which is "Save".
  EXPECT_EQ(save->text(), QStringLiteral("Save as is"));
  EXPECT_EQ(reopen->title(), QStringLiteral("Reopen"));
  EXPECT_NE(Find<TBarItem>(QStringLiteral("bar_MainMenu_miClose")), nullptr);
  EXPECT_TRUE(reopen->actions().contains(Find<TBarItem>(QStringLiteral("bar_MainMenu_miClose"))));

  // The leading separator and the doubled one each give one group start, and no empty item.
  EXPECT_TRUE(open->BeginGroup());
  EXPECT_TRUE(save->BeginGroup());
  EXPECT_FALSE(reopen->BeginGroup());
  QStringList kinds;
  for (QAction* action : file->actions())
    kinds.append(action->isSeparator() ? QStringLiteral("-") : action->objectName());
  // The last name is empty because the name bar_MainMenu_miFileReopen belongs to the sub-menu
  // object, while its menu action in the parent has none.
  EXPECT_EQ(kinds, QStringList({"-", "bar_MainMenu_miOpen", "-", "bar_MainMenu_miSave", QString()}));

  auto* bar = Find<QToolBar>(QStringLiteral("bar_tbStandard"));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->windowTitle(), QStringLiteral("Standard"));
  EXPECT_EQ(Window.toolBarArea(bar), Qt::TopToolBarArea);
  EXPECT_FALSE(bar->isMovable());
  auto* tbOpen = Find<TBarItem>(QStringLiteral("tbitem_tbOpen"));
  auto* tbPlain = Find<TBarItem>(QStringLiteral("tbitem_tbPlain"));
  ASSERT_TRUE(tbOpen && tbPlain);
  EXPECT_EQ(bar->actions(), QList<QAction*>({tbOpen, tbPlain}));
  EXPECT_EQ(tbOpen->PaintStyle(), psStandard);
  // A button's tooltip is the caption of its action, or the entry's own caption when it has no
  // action, as for tbPlain.
  EXPECT_EQ(tbOpen->toolTip(), QStringLiteral("Open"));
  EXPECT_EQ(tbPlain->toolTip(), QStringLiteral("Plain"));

  TActionList* actions = Find<TActionList>(QStringLiteral("MainActions"));
  ASSERT_NE(actions, nullptr);
  // One action for each entry of the source list. The menu items refer to these, and FindAction
  // ignores case.
  EXPECT_EQ(actions->Actions().size(), 3);
  EXPECT_EQ(open->Action(), actions->FindAction(QStringLiteral("CMDOPEN")));
}

TEST_F(MenuBuilderTest, ItemsFollowTheirAction) {
  CreateMainMenu(&Actions, &MainMenu, &Toolbar, &Window);
  TDroqAction* source = Actions.GetItemByName(QStringLiteral("cmdOpen"));
  auto* item = Find<TBarItem>(QStringLiteral("bar_MainMenu_miOpen"));
  auto* button = Find<TBarItem>(QStringLiteral("tbitem_tbOpen"));
  auto* own = Find<TBarItem>(QStringLiteral("bar_MainMenu_miSave"));

  EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
  // A change to the source entry reaches the built action and, through it, both the menu item and
  // the toolbar button, with no rebuild.
  source->SetCaption(QStringLiteral("Open..."));
  EXPECT_EQ(item->text(), QStringLiteral("Open..."));
  EXPECT_EQ(button->toolTip(), QStringLiteral("Open..."));
  EXPECT_EQ(item->Action()->toolTip(), QStringLiteral("Open..."));
  source->SetEnabled(false);
  EXPECT_FALSE(item->isEnabled());
  EXPECT_FALSE(button->isEnabled());
  source->SetVisible(false);
  EXPECT_FALSE(item->isVisible());
  source->SetShortcut(0x4000 | 0x2000 | 0x74); // Ctrl+Shift+F5
  EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F5));
  EXPECT_EQ(item->Action()->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F5));

  // An item with a caption of its own keeps it.
  Actions.GetItemByName(QStringLiteral("cmdSave"))->SetCaption(QStringLiteral("Store"));
  EXPECT_EQ(own->text(), QStringLiteral("Save as is"));

  // Qt ignores trigger() on a disabled action, so the command has to be enabled again before the
  // click.
  source->SetEnabled(true);
  source->SetVisible(true);
  button->trigger();
  ASSERT_EQ(Receiver.Senders.size(), 1);
  // The handler gets the shared action as sender, not the button that was clicked. The menu item
  // and the button have the same one.
  EXPECT_EQ(Receiver.Senders[0], item->Action());
}

TEST_F(MenuBuilderTest, CaptionsWithoutActionFollowTheirEntry) {
  CreateMainMenu(&Actions, &MainMenu, &Toolbar, &Window);
  // Without an action the caption comes from the menu entry itself, so the entry has to be watched
  // too.
  MainMenu.GetItemByName(QStringLiteral("miFileReopen"))->SetCaption(QStringLiteral("Recent"));
  EXPECT_EQ(Find<TBarSubItem>(QStringLiteral("bar_MainMenu_miFileReopen"))->title(), QStringLiteral("Recent"));
  Toolbar.GetItemByName(QStringLiteral("tbPlain"))->SetCaption(QStringLiteral("Simple"));
  EXPECT_EQ(Find<TBarItem>(QStringLiteral("tbitem_tbPlain"))->toolTip(), QStringLiteral("Simple"));
}

TEST_F(MenuBuilderTest, MissingActionsBarsAndNamesFail) {
  // Builds into a window of its own, so that what a failed build leaves behind cannot disturb the
  // next case. An exception of another type is not caught here and fails the test.
  auto expectError = [&](TDroqMenu* Menu, TDroqMenu* Bars, const QString& Message) {
    QMainWindow window;
    try {
      CreateMainMenu(&Actions, Menu, Bars, &window);
      ADD_FAILURE() << "no error for " << Message.toStdString();
    } catch (const EAssertionFailed& e) {
      EXPECT_EQ(e.Message(), Message);
    }
  };
  TDroqMenu empty;
  TDroqMenu missingAction;
  missingAction.Add(QStringLiteral("miGone"), QString(), QStringLiteral("cmdGone"));
  expectError(&missingAction, &empty, QStringLiteral("Action not found: cmdGone"));
  TDroqMenu unnamed;
  // The action exists, so the missing name alone causes the failure.
  unnamed.Add(QString(), QString(), QStringLiteral("cmdOpen"));
  expectError(&unnamed, &empty, QStringLiteral("Assertion failure"));
  TDroqMenu missingBar;
  missingBar.Add(QStringLiteral("tbOpen"), QString(), QStringLiteral("cmdOpen"));
  missingBar.Add(QStringLiteral("tbOther"), QStringLiteral("tbOpen"), QStringLiteral("cmdOpen"));
  // Changed after both entries were added. No top-level entry is left, so there is no bar for
  // tbOpen, and the message names the parent that was looked for.
  missingBar.Items(0)->SetParentName(QStringLiteral("tbNone"));
  expectError(&empty, &missingBar, QStringLiteral("Bar not found: tbNone"));
}

TEST_F(MenuBuilderTest, RefilledPopupCountsOnAndRecentListsFollowTheSource) {
  CreateMainMenu(&Actions, &MainMenu, &Toolbar, &Window);
  QMenu popup(&Window);
  popup.setObjectName(QStringLiteral("pmTree"));
  InitPopupMenu(&Actions, &MainMenu, &popup, &Window);
  // Items of a popup carry a fill number between the popup's name and the entry's name. Its first
  // value is not fixed here, so the pattern accepts any.
  const QList<TBarSubItem*> firsts =
      Window.findChildren<TBarSubItem*>(QRegularExpression(QStringLiteral("^pmTree_\\d+_miFileReopen$")));
  ASSERT_EQ(firsts.size(), 1);
  const TBarSubItem* first = firsts[0];
  // Takes the part between the first two underscores: pmTree_7_miFileReopen would give 7.
  const int n = first->objectName().section(QLatin1Char('_'), 1, 1).toInt();
  InitPopupMenu(&Actions, &MainMenu, &popup, &Window);
  // The items of the first fill can still be found after the second, so the new ones need the next
  // number to keep names unique.
  EXPECT_NE(Find<TBarItem>(QStringLiteral("pmTree_%1_miOpen").arg(n)), nullptr);
  EXPECT_NE(Find<TBarItem>(QStringLiteral("pmTree_%1_miOpen").arg(n + 1)), nullptr);

  TRecentSource source;
  // The suffix is matched without regard to case, and it finds the sub-menus of both fills.
  AddRecentFilesLists(&popup, QStringLiteral("_MIFILEREOPEN"), TFileNameProc(&Receiver, &TReceiver::FileClicked),
                      &source, QStringLiteral("Files"));
  AddRecentFilesLists(GetBarManager(&Window), QStringLiteral("_miFileReopen"),
                      TFileNameProc(&Receiver, &TReceiver::FileClicked), &source, QStringLiteral("Files"));
  const QList<TRecentFilesList*> lists = Window.findChildren<TRecentFilesList*>();
  EXPECT_EQ(lists.size(), 3); // both popup fills and the main menu

  // Twelve names, two more than a list shows. The first gets an ampersand to check the escaping.
  QStringList files;
  for (int i = 0; i < 12; ++i)
    files.append(QStringLiteral("/data/file %1.db").arg(i));
  files[0] = QStringLiteral("/data/R&D.db");
  // The lists already exist and are bound, so this change alone has to fill them.
  source.SetFiles(files);
  auto* reopen = Find<TBarSubItem>(QStringLiteral("bar_MainMenu_miFileReopen"));
  TRecentFilesList* list = reopen->findChild<TRecentFilesList*>();
  ASSERT_NE(list, nullptr);
  const QList<QAction*> entries = list->EntryActions();
  ASSERT_EQ(entries.size(), 10);
  EXPECT_TRUE(reopen->actions().contains(entries[0]));
  // Qt takes a single & in a menu text as the mark of an access key, so it is doubled for display.
  // The click below must still hand over the real file name.
  EXPECT_EQ(entries[0]->text(), QStringLiteral("/data/R&&D.db"));
  entries[0]->trigger();
  EXPECT_EQ(Receiver.Files, QStringList({QStringLiteral("/data/R&D.db")}));

  source.SetFiles({QStringLiteral("/data/only.db")});
  // A shorter list has to remove the old entries, not just overwrite the first one.
  EXPECT_EQ(list->EntryActions().size(), 1);
}

TEST_F(MenuBuilderTest, GlyphsFollowTheListSizes) {
  TBarManager* manager = GetBarManager(&Window);
  manager->SetImageSizes(SmallIconSizeForDpi(96), LargeIconSizeForDpi(96));
  QIcon icon;
  // Written in capitals to show that glyph names ignore case. One call fills all image lists at
  // the same index and sets the icon.
  const int index = LoadBarItemGlyphs(manager, QStringLiteral("PNGTESTFILE"), icon);
  ASSERT_EQ(index, 0);
  // Each size from its own resource: _16 red, _24 green, _16_d given, the rest computed.
  EXPECT_EQ(manager->Images()->Image(index).size(), QSize(16, 16));
  EXPECT_EQ(Rgb(manager->Images()->Image(index).pixel(0, 0)), 0xFF0000u);
  EXPECT_EQ(Rgb(manager->LargeImages()->Image(index).pixel(0, 0)), 0x00FF00u);
  EXPECT_EQ(Rgb(manager->DisabledImages()->Image(index).pixel(0, 0)), 0x010203u);
  // There is no hot image among the resources, so the stored one must equal what ImageTools
  // computes from the normal image. The large disabled image is checked the same way.
  QImage hot;
  ImageTools()->MakeHot(manager->Images()->Image(index), hot);
  EXPECT_EQ(manager->HotImages()->Image(index), hot);
  QImage largeDisabled;
  ImageTools()->MakeDisabled(manager->LargeImages()->Image(index), largeDisabled);
  EXPECT_EQ(manager->DisabledLargeImages()->Image(index), largeDisabled);
  EXPECT_EQ(Rgb(icon.pixmap(QSize(16, 16), QIcon::Disabled).toImage().pixel(0, 0)), 0x010203u);

  // New sizes start the lists afresh: the same glyph gets index 0 again, now from the larger
  // resources.
  manager->SetImageSizes(SmallIconSizeForDpi(144), LargeIconSizeForDpi(144));
  EXPECT_EQ(LoadBarItemGlyphs(manager, QStringLiteral("pngTestFile"), icon), 0);
  // At 144 dpi the small images are 32 pixels wide, not 24 as 16 times 1.5 would give.
  EXPECT_EQ(manager->Images()->Image(0).size(), QSize(32, 32));
  EXPECT_EQ(Rgb(manager->Images()->Image(0).pixel(0, 0)), 0x0000FFu);
  EXPECT_EQ(Rgb(manager->LargeImages()->Image(0).pixel(0, 0)), 0xFFFF00u);

  // An empty name means no glyph and gives -1. A name without a resource for the current size is
  // an error and throws.
  EXPECT_EQ(LoadBarItemGlyphs(manager, QString(), icon), -1);
  EXPECT_THROW(LoadBarItemGlyphs(manager, QStringLiteral("pngTestSave"), icon), Exception); // no _32
}

TEST_F(MenuBuilderTest, ToolbarsFollowTheSettings) {
  // The settings module offers its service for the rest of the process, ahead of the services that
  // other tests register: the check runs in a child process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The threadsafe style starts the test program anew for the child, so SetUp runs there as well.
  // The window is shown first because a child widget counts as visible only when its parents are.
  // Both the exit code and the printed line must match; the line tells which of the three checks
  // failed.
  EXPECT_EXIT(
      {
        TTempDataFolder folders;
        SettingsModuleStart();
        auto settings = TQuenlorSettingsServiceFactory().CreateService();
        settings->SetShowToolbar(true);
        settings->SetLargeToolbarIcons(true);
        Window.show();
        CreateMainMenu(&Actions, &MainMenu, &Toolbar, &Window);
        auto* bar = Find<QToolBar>(QStringLiteral("bar_tbStandard"));
        const QSize large = QSize(LargeIconSize(), LargeIconSize()) / Window.devicePixelRatioF();
        const bool shownAndLarge = bar->isVisible() && bar->iconSize() == large;
        settings->SetShowToolbar(false);
        const bool hidden = !bar->isVisible();
        settings->SetShowToolbar(true);
        const bool shownAgain = bar->isVisible();
        std::fprintf(stderr, "shown and large %d, hidden %d, shown again %d\n", shownAndLarge, hidden, shownAgain);
        // Straight out: the application and the windows of this process are still alive.
        std::_Exit(shownAndLarge && hidden && shownAgain ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "shown and large 1, hidden 1, shown again 1");
}

TEST(LookAndFeelTest, FixedNamesThenThePlatformStyles) {
  // The old entry must vanish: the names replace the list and are not appended to it.
  QStringList names = {QStringLiteral("old")};
  GetLookAndFeelNames(names);
  QStringList styles = QStyleFactory::keys();
  // The installed styles differ between platforms, so the expected list is taken from Qt and
  // sorted without regard to case. The five fixed names stay in front, unsorted.
  styles.sort(Qt::CaseInsensitive);
  EXPECT_EQ(names, QStringList({"Flat", "Standard", "Ultra Flat", "Office", "Native"}) + styles);
}

// The low byte is the key code; 0x2000 is Shift, 0x4000 Ctrl and 0x8000 Alt. So 0x8000 | 0x2E,
// which is 0x802E, gives Alt+Delete.
TEST(ShortCutTest, KeyCodesAndModifiers) {
  EXPECT_EQ(ShortCutToKeySequence(0), QKeySequence());
  EXPECT_EQ(ShortCutToKeySequence(0x74), QKeySequence(Qt::Key_F5));
  EXPECT_EQ(ShortCutToKeySequence(0x8000 | 0x2E), QKeySequence(Qt::ALT | Qt::Key_Delete));
  EXPECT_EQ(ShortCutToKeySequence(0x4000 | 0x2000 | 'N'), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
  // A key code without a counterpart gives an empty sequence, not a bare Ctrl.
  EXPECT_EQ(ShortCutToKeySequence(0x4000 | 0xFF), QKeySequence());
  // The keypad's keys carry the keypad modifier; their twins of the main block do not.
  EXPECT_EQ(ShortCutToKeySequence(0x4000 | 0x6B), QKeySequence(Qt::CTRL | Qt::KeypadModifier | Qt::Key_Plus));
  EXPECT_EQ(ShortCutToKeySequence(0x4000 | 0x6D), QKeySequence(Qt::CTRL | Qt::KeypadModifier | Qt::Key_Minus));
  EXPECT_EQ(ShortCutToKeySequence(0x4000 | 0xBD), QKeySequence(Qt::CTRL | Qt::Key_Minus));
  EXPECT_EQ(ShortCutToKeySequence(0x4000 | 0xBF), QKeySequence(Qt::CTRL | Qt::Key_Slash));
}

#include "MenuBuilderTest.moc"
