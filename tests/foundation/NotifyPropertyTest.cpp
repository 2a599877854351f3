#include "ModelFixtures.h"
#include "System.SmartReferences.h"
#include "System.ValidObject.h"

#include <QPointer>
#include <gtest/gtest.h>
#include <memory>
#include <new>
#include <vector>

namespace {

std::unique_ptr<TTestItem> NamedItem(const QString& name) {
  auto item = std::make_unique<TTestItem>();
  item->setObjectName(name);
  return item;
}

TEST(NotifyPropertyTest, ObserversAreCalledOnceInRegistrationOrder) {
  auto item = NamedItem(QStringLiteral("item"));
  TRecorder first, second;
  first.OnCall = [&] { second.Calls.append(QStringLiteral("first ran")); };
  item->AddObserver(first.PropertyEvent());
  item->AddObserver(second.PropertyEvent());
  item->AddObserver(first.PropertyEvent());
  item->SetName(QStringLiteral("a"));
  EXPECT_EQ(first.Calls, QStringList{QStringLiteral("item.Name")});
  EXPECT_EQ(second.Calls, (QStringList{QStringLiteral("first ran"), QStringLiteral("item.Name")}));

  // One removal removes the entry added twice; removing an unknown observer changes nothing.
  TRecorder stranger;
  item->RemoveObserver(stranger.PropertyEvent());
  item->RemoveObserver(first.PropertyEvent());
  item->SetCount(3);
  EXPECT_EQ(first.Calls.size(), 1);
  EXPECT_EQ(second.Calls.last(), QStringLiteral("item.Count"));
}

TEST(NotifyPropertyTest, NotificationWithoutObserversAndUnchangedValues) {
  auto item = NamedItem(QStringLiteral("item"));
  item->SetName(QStringLiteral("a")); // nobody listens: nothing to call
  TRecorder recorder;
  item->AddObserver(recorder.PropertyEvent());
  item->SetName(QStringLiteral("a"));
  EXPECT_TRUE(recorder.Calls.isEmpty());
  // Another sender can be named explicitly.
  TTestItem other;
  other.setObjectName(QStringLiteral("other"));
  item->NotifyPropertyChanged(&other, QStringLiteral("Name"));
  EXPECT_EQ(recorder.Calls, QStringList{QStringLiteral("other.Name")});
}

// The observer dies before the change: with smart references its entry is dropped; without them the
// entry stays, but a dead observer is never called either way.
TEST(NotifyPropertyTest, DeadObserverIsNeverCalled) {
  auto tracked = NamedItem(QStringLiteral("tracked"));
  TUntrackedItem untracked;
  TRecorder survivor;
  auto dying = std::make_unique<TRecorder>();
  for (TNotifyPropertyChanged* observable :
       {static_cast<TNotifyPropertyChanged*>(tracked.get()), static_cast<TNotifyPropertyChanged*>(&untracked)}) {
    observable->AddObserver(dying->PropertyEvent());
    observable->AddObserver(survivor.PropertyEvent());
  }
  dying->OnCall = [] { ADD_FAILURE() << "a destroyed observer was called"; };
  dying.reset();
  tracked->SetName(QStringLiteral("x"));
  untracked.NotifyPropertyChanged(QStringLiteral("Name"));
  EXPECT_EQ(survivor.Calls.size(), 2);

  // A new observer that happens to reuse the dead one's address is a new observer.
  auto reborn = std::make_unique<TRecorder>();
  tracked->AddObserver(reborn->PropertyEvent());
  untracked.AddObserver(reborn->PropertyEvent());
  tracked->SetName(QStringLiteral("y"));
  untracked.NotifyPropertyChanged(QStringLiteral("Name"));
  EXPECT_EQ(reborn->Calls.size(), 2);
}

TEST(NotifyPropertyTest, ObserversMayRemoveObserversOrDeleteTheSenderDuringANotification) {
  auto item = NamedItem(QStringLiteral("item"));
  TRecorder first, second, third;
  first.OnCall = [&] {
    item->RemoveObserver(first.PropertyEvent());
    item->RemoveObserver(second.PropertyEvent());
  };
  item->AddObserver(first.PropertyEvent());
  item->AddObserver(second.PropertyEvent());
  item->AddObserver(third.PropertyEvent());
  item->SetName(QStringLiteral("a"));
  EXPECT_EQ(first.Calls.size(), 1);
  EXPECT_TRUE(second.Calls.isEmpty());
  EXPECT_EQ(third.Calls.size(), 1);

  // The first observer frees the observable: the rest of that notification calls nobody.
  third.OnCall = [&] { item.reset(); };
  item->AddObserver(second.PropertyEvent());
  item->SetName(QStringLiteral("b"));
  EXPECT_EQ(third.Calls.size(), 2);
  EXPECT_TRUE(second.Calls.isEmpty());
  EXPECT_EQ(item, nullptr);
}

TEST(NotifyPropertyTest, CheckValidReportsNilAliveAndDestroyedObjects) {
  QString msg;
  EXPECT_FALSE(TValidObject::CheckValid(nullptr, QStringLiteral("T"), QStringLiteral("C"), msg));
  EXPECT_EQ(msg, QStringLiteral("Error 100223. Accessing nil object."));

  TTestItem alive;
  EXPECT_TRUE(alive.CheckValid(QStringLiteral("TTestItem"), QStringLiteral("C"), msg));
  EXPECT_TRUE(msg.isEmpty());
  EXPECT_TRUE(IsValidObject(&alive, QString(), QString()));
  QObject plain;
  EXPECT_TRUE(IsValidObject(&plain, QString(), QString()));

  // A destroyed object whose memory is still intact.
  alignas(TValidObject) unsigned char storage[sizeof(TValidObject)];
  auto* dead = new (storage) TValidObject;
  dead->~TValidObject();
  EXPECT_FALSE(TValidObject::CheckValid(dead, QStringLiteral("TSQLiteTableInfo"),
                                        QStringLiteral("TSQLiteTableEditor.SetDestTableInfo"), msg));
  EXPECT_EQ(msg, QStringLiteral("Error 100224. Accessing destroyed object. [TSQLiteTableInfo] "
                                "[TSQLiteTableEditor.SetDestTableInfo]"));
}

TEST(NotifyPropertyTest, DestroyObserversHearOfTrackedObjectsUntilTheyDie) {
  auto watcher = std::make_unique<TRecorder>();
  AddDestroyObserver(watcher->DestroyEvent());
  AddDestroyObserver(watcher->DestroyEvent());
  auto tracked = std::make_unique<QObject>();
  tracked->setObjectName(QStringLiteral("tracked"));
  TrackObject(tracked.get());
  TrackObject(tracked.get());
  TrackObject(nullptr);
  auto untracked = std::make_unique<QObject>();
  untracked.reset();
  tracked.reset();
  EXPECT_EQ(watcher->Calls, QStringList{QStringLiteral("destroyed:tracked")});

  // Removed explicitly: no more calls.
  RemoveDestroyObserver(watcher->DestroyEvent());
  auto second = std::make_unique<QObject>();
  TrackObject(second.get());
  second.reset();
  EXPECT_EQ(watcher->Calls.size(), 1);

  // A watcher that dies is dropped with its registrations.
  AddDestroyObserver(watcher->DestroyEvent());
  QPointer<TRecorder> guard = watcher.get();
  TrackObject(watcher.get());
  watcher.reset();
  auto third = std::make_unique<QObject>();
  TrackObject(third.get());
  third.reset();
  EXPECT_TRUE(guard.isNull());
}

TEST(NotifyPropertyTest, TargetDestroyObserversHearOnlyOfTheirTarget) {
  TRecorder watcher;
  auto target = std::make_unique<QObject>();
  target->setObjectName(QStringLiteral("target"));
  auto bystander = std::make_unique<QObject>();
  AddTargetDestroyObserver(target.get(), watcher.DestroyEvent());
  AddTargetDestroyObserver(target.get(), watcher.DestroyEvent());
  AddTargetDestroyObserver(nullptr, watcher.DestroyEvent());
  TrackObject(bystander.get());
  bystander.reset();
  EXPECT_TRUE(watcher.Calls.isEmpty());
  target.reset();
  EXPECT_EQ(watcher.Calls, QStringList{QStringLiteral("destroyed:target")});

  // Removed before its target dies: not called.
  auto other = std::make_unique<QObject>();
  AddTargetDestroyObserver(other.get(), watcher.DestroyEvent());
  RemoveTargetDestroyObserver(other.get(), watcher.DestroyEvent());
  other.reset();
  EXPECT_EQ(watcher.Calls.size(), 1);
}

// Observables watch their observers one by one: an observer that dies leaves every observable it
// watched, and an observable that dies first leaves no registration behind that could reach it.
TEST(NotifyPropertyTest, ObservablesForgetDeadObserversWhicheverDiesFirst) {
  std::vector<std::unique_ptr<TTestItem>> items;
  auto observer = std::make_unique<TRecorder>();
  for (int i = 0; i < 3; ++i) {
    items.push_back(NamedItem(QStringLiteral("item%1").arg(i)));
    items.back()->AddObserver(observer->PropertyEvent());
  }
  items.erase(items.begin());
  items.front()->SetName(QStringLiteral("a"));
  EXPECT_EQ(observer->Calls, QStringList{QStringLiteral("item1.Name")});
  observer.reset();
  // A new observer, maybe at the dead one's address, is watched anew.
  auto reborn = std::make_unique<TRecorder>();
  items.front()->AddObserver(reborn->PropertyEvent());
  items.front()->SetName(QStringLiteral("b"));
  items.back()->SetName(QStringLiteral("c"));
  EXPECT_EQ(reborn->Calls, QStringList{QStringLiteral("item1.Name")});
  reborn.reset();
  items.front()->SetName(QStringLiteral("d"));
}

} // namespace
