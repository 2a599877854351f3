// The Data tab's open and post and the Database tab's Refresh while another program holds the file
// with a write lock (RESERVED: readers go on) or an exclusive one (readers wait too), for a moment or
// for longer than the connection's busy timeout. A lock that goes while the window waits lets the
// action through as the engine's own wait would; one that stays ends in one box naming what the user
// asked for, with the engine's answer and none of the program's statements. Driven through the
// program's window; the file is read through a connection of its own.

#include "DBNavigator.h"
#include "DataView.h"
#include "DatabaseCommands.h"
#include "DbPropertiesView.h"
#include "MainWindowFixtures.h"
#include "MetadataList.h"
#include "SQLite3.Database.h"
#include "SQLite3.Driver.h"
#include "SQLite3.Metadata.h"
#include "SQLiteDBGrid.h"
#include "TestSupport.h"
#include "ViewForm.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// Post: the cell typed, then the lock taken, then Enter; EditThenPost: the lock taken before the edit.
enum class TRoad { Open, Post, EditThenPost, Refresh };

struct TLockCase {
  const char* Name;
  const char* Begin; // how the other program takes its lock
  bool Short;        // the lock goes while the window waits for it
  TRoad Road;
  // The lock stands in the road (a write lock leaves reads alone).
  bool Blocks;
  // What the one box names when the lock stays; none where no box is due.
  const char* Box;
};

void PrintTo(const TLockCase& Case, std::ostream* os) { *os << Case.Name; }

// The other program lets go of its lock the first time the window's connection waits for it.
struct TReleaseOnWait {
  TDLSQLiteDatabase* Other = nullptr;
  int Calls = 0;
  static int Callback(void* Data, int) {
    auto* self = static_cast<TReleaseOnWait*>(Data);
    if (self->Calls++ == 0)
      self->Other->Execute(QStringLiteral("rollback"));
    return self->Calls < 1000 ? 1 : 0;
  }
};

class LockedRoadsJourneyTest : public MainWindowTest, public ::testing::WithParamInterface<TLockCase> {
protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    FFile = FDir.filePath(QStringLiteral("journey.db"));
    TTempDatabase maker;
    maker.Exec(QStringLiteral("create table t(id integer primary key, a text); insert into t values (1, 'one'), (2, 'two');"));
    ASSERT_TRUE(QFile::copy(maker.FileName(), FFile));
    StartWindow({QStringLiteral("plurn"), QStringLiteral("-ns")});
    ASSERT_TRUE(ViewModel);
    Panel->Form()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Panel->Form(), cEventTimeoutMs));
    ViewModel->DatabaseCommands()->OpenDatabase(FFile);
    FDatabase = ViewModel->MetadataList()->CurrentMetadata()->Database();
    FOther.SetSQLite3Driver(FDatabase->GetSQLite3Driver());
    FOther.SetFileName(FFile);
    FOther.Open();
  }

  void TearDown() override {
    if (FOther.GetInTransaction())
      FOther.Execute(QStringLiteral("rollback"));
    FOther.Close();
    MainWindowTest::TearDown();
  }

  // The other program takes its lock; the window's connection waits for it 100 ms, or until the
  // lock goes at the first wait.
  void Lock() {
    FOther.Execute(QString::fromLatin1(GetParam().Begin) + QStringLiteral(" insert into t values (3, 'other');"));
    if (GetParam().Short) {
      FRelease.Other = &FOther;
      FDatabase->GetSQLite3Driver()->sqlite3_busy_handler(FDatabase->Handle(), &TReleaseOnWait::Callback, &FRelease);
    } else {
      FDatabase->GetSQLite3Driver()->sqlite3_busy_timeout(FDatabase->Handle(), 100);
    }
  }
  void Unlock() {
    if (FOther.GetInTransaction())
      FOther.Execute(QStringLiteral("rollback"));
    FDatabase->GetSQLite3Driver()->sqlite3_busy_timeout(FDatabase->Handle(), 3000);
  }

  void FindDataView() {
    ClickMainTab(QStringLiteral("Data"));
    ASSERT_TRUE(WaitFor([&] {
      for (TQuenlorDataView* view : Panel->Form()->findChildren<TQuenlorDataView*>())
        if (view->isVisible())
          FView = view;
      return FView != nullptr;
    }));
  }
  bool RowsShown() const {
    return FView->Grid()->DataSet()->Active() && FView->Grid()->View()->model()->rowCount() == 2;
  }
  // The rows shown, through Refresh when the window, without a window manager, is not the active one.
  void WaitForRows() {
    if (!WaitFor([&] { return RowsShown(); }, 2000))
      QTest::mouseClick(FView->RefreshButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return RowsShown(); }));
  }
  TDroqGridDBTableView* Grid() const { return FView->Grid()->View(); }
  QWidget* OpenEditor() const { return Grid()->indexWidget(Grid()->currentIndex()); }
  // Types Text over the first row's a, leaving the editor open.
  void TypeIntoFirstRow(const QString& Text) {
    int column = -1;
    for (int i = 0; i < Grid()->ColumnCount(); ++i)
      if (Grid()->Columns(i)->FieldName() == QLatin1String("a"))
        column = i;
    const QModelIndex cell = Grid()->model()->index(0, column);
    QStringList names;
    for (int i = 0; i < Grid()->ColumnCount(); ++i)
      names << Grid()->Columns(i)->FieldName();
    ASSERT_TRUE(cell.isValid()) << qPrintable(names.join(u','));
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, Qt::NoModifier, Grid()->visualRect(cell).center());
    if (!OpenEditor())
      QTest::keyClick(Grid(), Qt::Key_F2);
    ASSERT_TRUE(WaitFor([this] { return OpenEditor() != nullptr; }));
    QTest::keyClick(OpenEditor(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(OpenEditor(), Text);
  }
  QStringList FileRows() const { return FileColumn(FFile, QStringLiteral("select id || ':' || a from t order by id")); }

  QTemporaryDir FDir;
  QString FFile;
  TDLSQLiteDatabase* FDatabase = nullptr;
  TDLSQLiteDatabase FOther;
  TReleaseOnWait FRelease;
  TQuenlorDataView* FView = nullptr;
};

TEST_P(LockedRoadsJourneyTest, AShortLockIsWaitedForAndALongOneGivesOneBoxNamingTheAction) {
  const TLockCase& c = GetParam();
  const bool fails = !c.Short && c.Blocks;
  QStringList boxes;
  switch (c.Road) {
  case TRoad::Open: {
    Lock();
    {
      TCollectedReports reports;
      SelectTableInTree(QStringLiteral("t"));
      FindDataView();
      if (fails) {
        // Said where the rows would be.
        const auto saysLocked = [&] {
          return FView->UnreadableLabel()->isVisible() && FView->UnreadableLabel()->text().contains(QStringLiteral("locked"));
        };
        if (!WaitFor(saysLocked, 2000))
          QTest::mouseClick(FView->RefreshButton(), Qt::LeftButton);
        ASSERT_TRUE(WaitFor(saysLocked));
        Unlock();
      }
      WaitForRows();
      EXPECT_FALSE(FView->UnreadableLabel()->isVisible());
      boxes = reports.Messages;
      reports.Messages.clear();
    }
    break;
  }
  case TRoad::Post:
  case TRoad::EditThenPost: {
    SelectTableInTree(QStringLiteral("t"));
    ShowDataTab(FView);
    WaitForRows();
    TDataSet* data = FView->Grid()->DataSet();
    if (c.Road == TRoad::EditThenPost)
      Lock();
    TypeIntoFirstRow(QStringLiteral("typed"));
    if (c.Road == TRoad::Post)
      Lock();
    {
      TCollectedReports reports;
      QTest::keyClick(OpenEditor(), Qt::Key_Return);
      if (fails) {
        ASSERT_TRUE(WaitFor([&] { return !reports.Messages.isEmpty(); }));
        // Nothing lost: the row is still in edit with what was typed, the file as it was.
        EXPECT_EQ(data->State(), dsEdit);
        EXPECT_EQ(data->FieldByName(QStringLiteral("a"))->AsString(), QStringLiteral("typed"));
        EXPECT_FALSE(FDatabase->GetInTransaction());
        Unlock();
        EXPECT_EQ(FileRows(), (QStringList{"1:one", "2:two"}));
        boxes = reports.Messages;
        reports.Messages.clear();
        // Posted again once the lock is gone.
        QTest::mouseClick(FView->Navigator()->Buttons()->Button(nbPost), Qt::LeftButton);
      }
      ASSERT_TRUE(WaitFor([&] { return data->State() == dsBrowse; }));
      if (!fails) {
        boxes = reports.Messages;
        reports.Messages.clear();
      }
    }
    Unlock();
    EXPECT_EQ(FileRows(), (QStringList{"1:typed", "2:two"}));
    break;
  }
  case TRoad::Refresh: {
    ClickMainTab(QStringLiteral("Database"));
    TQuenlorDbPropertiesView* page = nullptr;
    ASSERT_TRUE(WaitFor([&] {
      for (auto* view : Panel->Form()->findChildren<TQuenlorDbPropertiesView*>())
        if (view->isVisible())
          page = view;
      return page != nullptr;
    }));
    ASSERT_TRUE(WaitFor([&] { return page->RefreshButton()->isEnabled(); }));
    Lock();
    {
      TCollectedReports reports;
      QTest::mouseClick(page->RefreshButton(), Qt::LeftButton);
      if (fails) {
        ASSERT_TRUE(WaitFor([&] { return !reports.Messages.isEmpty(); }));
      }
      boxes = reports.Messages;
      reports.Messages.clear();
    }
    Unlock();
    break;
  }
  }
  Unlock();
  if (fails && c.Box) {
    ASSERT_EQ(boxes.size(), 1) << qPrintable(boxes.join(u'|'));
    EXPECT_TRUE(boxes[0].startsWith(QString::fromLatin1(c.Box) +
                                    QStringLiteral(": the database is locked by another program\ndatabase is locked")))
        << qPrintable(boxes[0]);
    for (const char* internal : {"select", "pragma", "SQL Statement", "collate"})
      EXPECT_FALSE(boxes[0].contains(QLatin1String(internal), Qt::CaseInsensitive)) << qPrintable(boxes[0]);
  } else {
    EXPECT_TRUE(boxes.isEmpty()) << qPrintable(boxes.join(u'|'));
  }
  // A lock that stood in the road was waited for, not refused at once.
  if (c.Short && c.Blocks) {
    EXPECT_GT(FRelease.Calls, 0);
  }
  EXPECT_FALSE(FDatabase->GetInTransaction());
  EXPECT_EQ(FileColumn(FFile, QStringLiteral("pragma integrity_check")), QStringList{QStringLiteral("ok")});
  EXPECT_EQ(FileColumn(FFile, QStringLiteral("select count(*) from t")), QStringList{QStringLiteral("2")});
}

INSTANTIATE_TEST_SUITE_P(
    Roads, LockedRoadsJourneyTest,
    ::testing::Values(
        TLockCase{"OpenUnderShortReserved", "begin immediate;", true, TRoad::Open, false, nullptr},
        TLockCase{"OpenUnderLongReserved", "begin immediate;", false, TRoad::Open, false, nullptr},
        TLockCase{"OpenUnderShortExclusive", "begin exclusive;", true, TRoad::Open, true, nullptr},
        TLockCase{"OpenUnderLongExclusive", "begin exclusive;", false, TRoad::Open, true, nullptr},
        TLockCase{"PostUnderShortReserved", "begin immediate;", true, TRoad::Post, true, "Could not save the row of t"},
        TLockCase{"PostUnderLongReserved", "begin immediate;", false, TRoad::Post, true, "Could not save the row of t"},
        TLockCase{"PostUnderShortExclusive", "begin exclusive;", true, TRoad::Post, true, "Could not save the row of t"},
        TLockCase{"PostUnderLongExclusive", "begin exclusive;", false, TRoad::Post, true, "Could not save the row of t"},
        TLockCase{"EditThenPostUnderShortExclusive", "begin exclusive;", true, TRoad::EditThenPost, true,
                  "Could not save the row of t"},
        TLockCase{"EditThenPostUnderLongExclusive", "begin exclusive;", false, TRoad::EditThenPost, true,
                  "Could not save the row of t"},
        TLockCase{"RefreshUnderShortReserved", "begin immediate;", true, TRoad::Refresh, false, nullptr},
        TLockCase{"RefreshUnderLongReserved", "begin immediate;", false, TRoad::Refresh, false, nullptr},
        TLockCase{"RefreshUnderShortExclusive", "begin exclusive;", true, TRoad::Refresh, true,
                  "Could not read the properties of journey"},
        TLockCase{"RefreshUnderLongExclusive", "begin exclusive;", false, TRoad::Refresh, true,
                  "Could not read the properties of journey"}),
    [](const ::testing::TestParamInfo<TLockCase>& Info) { return std::string(Info.param.Name); });

} // namespace
