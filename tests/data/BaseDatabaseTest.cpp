/*
 * Tests the connection logic of TBaseDatabase through a subclass that opens nothing and merely
 * flips a flag. Opening runs the before handlers, the connect work, the registered clients and
 * then the after handlers; the tests write each step into a string list and compare the whole
 * sequence. They also cover the alias, which sends a notice when it really changes and is
 * independent of the connection state, and what remains when a handler throws.
 */
#include "DbCommon.BaseDatabase.h"
#include "System.Abort.h"
#include "TestSupport.h"

#include <QSignalSpy>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// A connection whose only state is the connected flag.
class TTestDatabase : public TBaseDatabase {
public:
  using TBaseDatabase::TBaseDatabase;
  // The base class learns the state from here, so the flag has to be kept in step by the two work
  // methods below; a second Open relies on it to do nothing.
  bool GetConnected() const override { return FConnected; }
  bool GetInTransaction() const override { return false; }
  void BeginTransaction() override {}
  void Commit() override {}
  void Rollback() override {}
  bool TableExists(const QString&) override { return false; }
  void DropTable(const QString&) override {}
  void DropView(const QString&) override {}

  // Lists which work methods ran, so a test can tell a repeated or refused open from a real one.
  QStringList Calls;

protected:
  void DoConnect() override {
    Calls << QStringLiteral("DoConnect");
    FConnected = true;
  }
  void DoDisconnect() override {
    Calls << QStringLiteral("DoDisconnect");
    FConnected = false;
  }

private:
  bool FConnected = false;
};

TEST(BaseDatabaseTest, AliasNotifiesOnlyARealChange) {
  TTestDatabase db;
  QSignalSpy renamed(&db, &TBaseDatabase::OnRenameAlias);
  EXPECT_EQ(db.GetAliasName(), QString());

  // The alias is empty from the start, so setting it to empty is no change and sends nothing.
  db.SetAliasName(QString());
  EXPECT_EQ(renamed.count(), 0);
  db.SetAliasName(QStringLiteral("main db"));
  ASSERT_EQ(renamed.count(), 1);
  // The signal carries the database itself, passed as a QObject pointer.
  EXPECT_EQ(renamed.at(0).at(0).value<QObject*>(), &db);
  db.SetAliasName(QStringLiteral("main db"));
  EXPECT_EQ(renamed.count(), 1);
  // A difference in case alone counts as a new alias.
  db.SetAliasName(QStringLiteral("Main DB"));
  EXPECT_EQ(renamed.count(), 2);
  EXPECT_EQ(db.GetAliasName(), QStringLiteral("Main DB"));

  // Through the published property too.
  EXPECT_TRUE(db.setProperty("AliasName", QStringLiteral("other")));
  EXPECT_EQ(renamed.count(), 3);
  EXPECT_EQ(db.property("AliasName").toString(), QStringLiteral("other"));
}

TEST(BaseDatabaseTest, AliasOutlivesConnectingAndDisconnecting) {
  QObject owner;
  // Deleted by its parent. owner was declared first and so dies last, after the handlers and the
  // event list; the connection is already closed by then.
  auto* db = new TTestDatabase(&owner);
  db->SetAliasName(QStringLiteral("sales"));
  QStringList events;
  THandler<QObject*> before([&](QObject*) { events << QStringLiteral("BeforeConnect"); });
  THandler<QObject*> after([&](QObject*) { events << QStringLiteral("AfterConnect"); });
  db->BeforeConnect().Add(before.Event());
  db->AfterConnect().Add(after.Event());
  // Connecting is reported through handler lists and disconnecting through signals. All four write
  // to one list, so their order can be compared across both mechanisms.
  QObject::connect(db, &TCustomConnection::BeforeDisconnect, [&] { events << QStringLiteral("BeforeDisconnect"); });
  QObject::connect(db, &TCustomConnection::AfterDisconnect, [&] { events << QStringLiteral("AfterDisconnect"); });
  QSignalSpy renamed(db, &TBaseDatabase::OnRenameAlias);

  db->Open();
  db->Open(); // already connected: nothing happens
  EXPECT_TRUE(db->property("Connected").toBool());
  EXPECT_EQ(db->GetAliasName(), QStringLiteral("sales"));
  db->SetConnected(false);
  EXPECT_FALSE(db->GetConnected());
  EXPECT_EQ(db->GetAliasName(), QStringLiteral("sales"));
  // The spy was created after the alias was set, so zero means that neither opening nor closing
  // touched it.
  EXPECT_EQ(renamed.count(), 0);
  EXPECT_EQ(events, QStringList({QStringLiteral("BeforeConnect"), QStringLiteral("AfterConnect"),
                                 QStringLiteral("BeforeDisconnect"), QStringLiteral("AfterDisconnect")}));
  EXPECT_EQ(db->Calls, QStringList({QStringLiteral("DoConnect"), QStringLiteral("DoDisconnect")}));
}

TEST(BaseDatabaseTest, ClientsHearBetweenTheWorkAndTheOuterEvents) {
  TTestDatabase db;
  QStringList events;
  THandler<QObject*> before([&](QObject*) { events << QStringLiteral("BeforeConnect"); });
  THandler<QObject*> after([&](QObject*) { events << QStringLiteral("AfterConnect"); });
  db.BeforeConnect().Add(before.Event());
  db.AfterConnect().Add(after.Event());
  QObject::connect(&db, &TCustomConnection::BeforeDisconnect, [&] { events << QStringLiteral("BeforeDisconnect"); });
  QObject::connect(&db, &TCustomConnection::AfterDisconnect, [&] { events << QStringLiteral("AfterDisconnect"); });
  int first = 0;
  int second = 0;
  // A client is registered under a pointer that serves as its key, here the address of a local
  // variable, and the same key removes it again.
  db.RegisterClient(&first, [&](TCustomConnection* sender, bool connecting) {
    EXPECT_EQ(sender, &db);
    // The two numbers are the direction and the state at that moment. The expected 1 1 shows that
    // clients are told of a connect after the work is done, when the connection already reports
    // itself open.
    events << QStringLiteral("first %1 %2").arg(connecting).arg(db.GetConnected());
    // A client may leave while it is told; the others are told all the same.
    db.UnRegisterClient(&first);
  });
  db.RegisterClient(
      &second, [&](TCustomConnection*, bool connecting) { events << QStringLiteral("second %1").arg(connecting); });
  // Only the address of a data set counts here.
  int third = 0;
  // Points at an int, so it must never be dereferenced. It is registered without a callback and is
  // counted as a data set, while the two clients before it are not.
  auto* dataSet = reinterpret_cast<TDataSet*>(&third);
  db.RegisterClient(dataSet);
  EXPECT_EQ(db.GetDataSetCount(), 1);
  EXPECT_EQ(db.GetDataSet(0), dataSet);

  db.Open();
  db.Close();
  // The first client appears once, because it left during the connect; the second hears both
  // directions, each time before the closing event.
  EXPECT_EQ(events,
            QStringList({QStringLiteral("BeforeConnect"), QStringLiteral("first 1 1"), QStringLiteral("second 1"),
                         QStringLiteral("AfterConnect"), QStringLiteral("BeforeDisconnect"), QStringLiteral("second 0"),
                         QStringLiteral("AfterDisconnect")}));
}

// A connect handler's failure reaches the caller of Open: before the work it refuses the open, after
// it the connection stays open; the handlers after the failing one are not called.
TEST(BaseDatabaseTest, AFailingConnectHandlerFailsTheOpen) {
  struct TCase {
    bool FailBefore;
    bool ConnectedAfter;
    QStringList Calls;
  };
  // Failing before the work leaves the connection closed with no call recorded. Failing after it
  // leaves the connection open with DoConnect recorded, as nothing is rolled back.
  for (const TCase& c : {TCase{true, false, {}}, TCase{false, true, {QStringLiteral("DoConnect")}}}) {
    SCOPED_TRACE(c.FailBefore ? "BeforeConnect" : "AfterConnect");
    TTestDatabase db;
    int later = 0;
    THandler<QObject*> fail([](QObject*) { throw EAbort(); });
    THandler<QObject*> next([&](QObject*) { ++later; });
    TMethodList<QObject*>& list = c.FailBefore ? db.BeforeConnect() : db.AfterConnect();
    // The failing handler is added first, so the counter in the next one stays at 0 if the
    // exception ends the round.
    list.Add(fail.Event());
    list.Add(next.Event());
    EXPECT_THROW(db.Open(), EAbort);
    EXPECT_EQ(db.GetConnected(), c.ConnectedAfter);
    EXPECT_EQ(db.Calls, c.Calls);
    EXPECT_EQ(later, 0);
  }
}

} // namespace
