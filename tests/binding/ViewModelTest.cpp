/*
 * Checks the change notices and lookups of view models, actions and menus. A TNoticeRecorder hung
 * on an object collects the names of the properties it announces, so the tests compare both which
 * notices came and in what order. The list tests centre on one rule: the list's selection follows
 * the flags of its members, whether the change comes through the list or from a member. The action
 * and menu tests build small sets in memory and look entries up by name.
 */
#include "QtPrinters.h"
#include "Recorder.h"
#include "SysUtils.h"
#include "UI.Actions.h"
#include "UI.Menus.h"
#include "UI.ViewModel.h"

#include <gtest/gtest.h>

namespace {

// Gives each test a list of three unselected models, titled vm0 to vm2, with a recorder on the
// list's notices.
class ViewModelListTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (int i = 0; i < 3; ++i) {
      Models[i] = new TViewModel;
      Models[i]->SetTitle(QStringLiteral("vm%1").arg(i));
      List.Add(Models[i]);
    }
    // Watching starts after the models are added, so nothing from the setup is recorded.
    Recorder.Watch(List.Notifier());
  }

  // Reads the flags from the members in list order, independently of what the list itself reports
  // as selected, so the tests can check that the two agree.
  QList<bool> SelectedFlags() const {
    QList<bool> result;
    for (int i = 0; i < List.Count(); ++i)
      result.append(List.Items(i)->Selected());
    return result;
  }

  TViewModelList List;
  // Plain pointers without ownership. The tests do not touch an entry again once Remove or Clear
  // has taken its model out of the list.
  TViewModel* Models[3] = {};
  TNoticeRecorder Recorder;
};

TEST_F(ViewModelListTest, SelectingOneDeselectsTheOthersAndAnnouncesOnce) {
  List.SetSelected(Models[0]);
  // Drops the notice of the first selection. The switch below turns one flag off and another on,
  // yet the list may announce it just once.
  Recorder.Names.clear();
  List.SetSelected(Models[1]);
  EXPECT_EQ(SelectedFlags(), (QList<bool>{false, true, false}));
  EXPECT_EQ(List.Selected(), Models[1]);
  EXPECT_EQ(Recorder.Names, QStringList{QStringLiteral("Selected")});
  EXPECT_EQ(Recorder.Senders.last(), &List);

  Recorder.Names.clear();
  // Selecting the current member again is no change and must stay silent.
  List.SetSelected(Models[1]);
  EXPECT_TRUE(Recorder.Names.isEmpty());
}

TEST_F(ViewModelListTest, AMemberThatSelectsItselfBecomesTheSelection) {
  List.SetSelected(Models[0]);
  Recorder.Names.clear();
  // What a view does through its binding when the user picks its tab.
  Models[2]->SetSelected(true);
  EXPECT_EQ(List.Selected(), Models[2]);
  EXPECT_EQ(SelectedFlags(), (QList<bool>{false, false, true}));
  // Models[0] is switched off as a consequence, but that second flag change must not lead to
  // another notice from the list.
  EXPECT_EQ(Recorder.Names.count(), 1);

  // A member that turns itself off is not acted on.
  Models[2]->SetSelected(false);
  // The selection stays on the member although its own flag is now false, so here the two differ
  // until something else is selected.
  EXPECT_EQ(List.Selected(), Models[2]);
}

TEST_F(ViewModelListTest, RemovingTheSelectedMemberLeavesAValidSelection) {
  List.SetSelected(Models[0]);
  // A member added already selected stays marked while the first selected member keeps the selection.
  auto* marked = new TViewModel;
  // The flag is set before the model joins the list, so the list gets no notice of it. Two members
  // are then marked, and the earlier one counts.
  marked->SetSelected(true);
  List.Add(marked);
  EXPECT_EQ(List.Selected(), Models[0]);

  Recorder.Names.clear();
  // The list now holds vm1, vm2 and the marked model. The scan for a flagged member finds the last
  // of them, so the selection moves there with a single notice instead of becoming null.
  List.Remove(Models[0]);
  EXPECT_EQ(List.Selected(), marked);
  EXPECT_EQ(SelectedFlags(), (QList<bool>{false, false, true}));
  EXPECT_EQ(Recorder.Names.count(), 1);

  // Extract gives the model back to the caller, who must delete it; the unique_ptr does that. No
  // flagged member is left, so the selection becomes null.
  std::unique_ptr<TViewModel> owner(List.Extract(marked));
  EXPECT_EQ(List.Selected(), nullptr);
  EXPECT_EQ(SelectedFlags(), (QList<bool>{false, false}));
  // The extracted member no longer steers the list.
  owner->SetSelected(true);
  EXPECT_EQ(List.Selected(), nullptr);
}

TEST_F(ViewModelListTest, AddingOrDeletingRescansForTheFirstSelectedMember) {
  auto* added = new TViewModel;
  added->SetSelected(true);
  List.Add(added);
  EXPECT_EQ(List.Selected(), added);

  // The three original models were never selected, so the new scan finds none.
  List.Delete(List.IndexOf(added));
  EXPECT_EQ(List.Selected(), nullptr);

  List.SetSelected(Models[0]);
  List.Clear();
  EXPECT_EQ(List.Selected(), nullptr);
}

TEST(ViewModel, SettersNotifyOnlyOnChange) {
  TViewModel model;
  TNoticeRecorder recorder;
  recorder.Watch(&model);
  model.SetTitle(QStringLiteral("Log"));
  model.SetTitle(QStringLiteral("Log"));
  model.SetSelected(true);
  model.SetSelected(true);
  // Four setter calls give two notices, since each repeated value is dropped.
  EXPECT_EQ(recorder.Names, (QStringList{QStringLiteral("Title"), QStringLiteral("Selected")}));
  EXPECT_FALSE(model.IsSplashScreen());
  EXPECT_FALSE(model.IsMainViewModel());

  // The view container is not owned and is forgotten when it dies.
  auto view = std::make_unique<QObject>();
  model.SetViewContainer(view.get());
  EXPECT_EQ(model.ViewContainer(), view.get());
  view.reset();
  EXPECT_EQ(model.ViewContainer(), nullptr);
}

// Stands in as an execute handler. The number of senders tells how often it ran, and each entry
// tells which object was passed as the origin.
class TExecuteCounter : public QObject {
public:
  void Execute(QObject* Sender) { Senders.append(Sender); }
  QList<QObject*> Senders;
};

TEST(DroqAction, DefaultCaptionNotifiesDefaultCaptionThenCaption) {
  TDroqAction action;
  TNoticeRecorder recorder;
  recorder.Watch(&action);
  action.SetDefaultCaption(QStringLiteral("&Open"));
  // No caption was set on the action itself, so Caption takes the default and changes with it.
  // That is why one call sends two notices, in this order.
  EXPECT_EQ(recorder.Names, (QStringList{QStringLiteral("DefaultCaption"), QStringLiteral("Caption")}));
  EXPECT_EQ(action.Caption(), QStringLiteral("&Open"));

  recorder.Names.clear();
  action.SetDefaultCaption(QStringLiteral("&Open"));
  // An action starts out enabled and visible, so these two calls change nothing and the repeated
  // caption is dropped as well.
  action.SetEnabled(true);
  action.SetVisible(true);
  EXPECT_TRUE(recorder.Names.isEmpty());
  action.SetEnabled(false);
  EXPECT_EQ(recorder.Names, QStringList{QStringLiteral("Enabled")});
}

TEST(DroqAction, ListAddsAndFindsByExactName) {
  TDroqActionList list;
  TExecuteCounter counter;
  TDroqAction* open = list.Add(QStringLiteral("cmdFileOpen"), QStringLiteral("Open"), QStringLiteral("open"),
                               TNotifyEvent(&counter, &TExecuteCounter::Execute), 0x4000 | 'O');
  list.Add(QStringLiteral("cmdFileClose"), QStringLiteral("Close"), QString());
  EXPECT_EQ(open->Name(), QStringLiteral("cmdFileOpen"));
  EXPECT_EQ(open->Caption(), QStringLiteral("Open"));
  EXPECT_EQ(open->ImageName(), QStringLiteral("open"));
  EXPECT_EQ(open->Shortcut(), 0x4000 | 'O');
  EXPECT_EQ(list.GetItemByName(QStringLiteral("cmdFileOpen")), open);
  // Action names are matched with case, unlike the menu names tested further down.
  EXPECT_EQ(list.GetItemByName(QStringLiteral("CMDFILEOPEN")), nullptr);
  EXPECT_EQ(list.GetItemByName(QStringLiteral("cmdFileClose"))->Caption(), QStringLiteral("Close"));

  open->Execute();
  // The handler receives the action itself as the sender.
  EXPECT_EQ(counter.Senders, QList<QObject*>{open});
  // An action without a handler does nothing when executed.
  list.Items(1)->Execute();
}

TEST(DroqAction, OnExecuteNotifiesWhenTheBoundMethodChanges) {
  TDroqAction action;
  TExecuteCounter first, second;
  TNoticeRecorder recorder;
  recorder.Watch(&action);
  action.SetOnExecute(TNotifyEvent(&first, &TExecuteCounter::Execute));
  // Same object and same routine, so the handler counts as unchanged. Of the three calls two are
  // announced.
  action.SetOnExecute(TNotifyEvent(&first, &TExecuteCounter::Execute));
  // The same routine of another object is another handler.
  action.SetOnExecute(TNotifyEvent(&second, &TExecuteCounter::Execute));
  EXPECT_EQ(recorder.Names, (QStringList{QStringLiteral("OnExecute"), QStringLiteral("OnExecute")}));
  action.Execute();
  // Setting a handler replaces the earlier one, so the first counter is never called.
  EXPECT_TRUE(first.Senders.isEmpty());
  EXPECT_EQ(second.Senders.count(), 1);
}

TEST(DroqMenu, BuildsATreeByParentNames) {
  TDroqMenu menu;
  // An empty parent name puts the entry at the top level. It has to come first, because the
  // entries below name it as their parent and a parent must already exist.
  menu.AddSubItem(QStringLiteral("miFile"), QString(), QStringLiteral("&File"));
  TDroqMenuItem* open = menu.Add(QStringLiteral("miOpen"), QStringLiteral("miFile"), QStringLiteral("cmdFileOpen"),
                                 QStringLiteral("Open"), QStringLiteral("open"));
  // The parent is found although its case differs. A separator has no name of its own.
  TDroqMenuItem* separator = menu.AddSeparator(QStringLiteral("MIFILE"));
  menu.Add(QStringLiteral("miExit"), QStringLiteral("miFile"), QStringLiteral("cmdExit"));

  EXPECT_EQ(menu.GetItemByName(QStringLiteral("MIFILE")), menu.Items(0));
  EXPECT_TRUE(menu.Items(0)->IsSubItem());
  EXPECT_TRUE(menu.Items(0)->ActionName().isEmpty());
  EXPECT_EQ(open->Caption(), QStringLiteral("Open"));
  EXPECT_EQ(open->ActionName(), QStringLiteral("cmdFileOpen"));
  EXPECT_FALSE(open->IsSubItem());
  EXPECT_TRUE(separator->IsSeparator());
  EXPECT_TRUE(separator->Name().isEmpty());
  // Counts direct children: Open, the separator and Exit. The empty name on the next line counts
  // the top level, where miFile stands alone.
  EXPECT_EQ(menu.ChildCount(QStringLiteral("miFILE")), 3);
  EXPECT_EQ(menu.ChildCount(QString()), 1);
  EXPECT_EQ(menu.GetItemByName(QStringLiteral("miNothing")), nullptr);
}

TEST(DroqMenu, AnEntryUnderAnUnknownParentIsRejected) {
  TDroqMenu menu;
  try {
    menu.AddSeparator(QStringLiteral("miNowhere"));
    FAIL() << "no assertion";
  } catch (const EAssertionFailed& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Assertion failure"));
  }
  // This menu is new and has no miFile, so the name is as unknown here as miNowhere.
  EXPECT_THROW(menu.Add(QStringLiteral("miOpen"), QStringLiteral("miFile"), QStringLiteral("cmdFileOpen")),
               EAssertionFailed);
  EXPECT_THROW(menu.AddSubItem(QStringLiteral("miRecent"), QStringLiteral("miFile"), QStringLiteral("Recent")),
               EAssertionFailed);
  // A refused entry leaves no trace, whichever of the three ways of adding was used.
  EXPECT_EQ(menu.Count(), 0);
}

} // namespace
