/*
 * Tests the SQL log, which turns statements run on open databases into rows of an in-memory data
 * set. Rows arrive in two ways: from databases in the metadata list given to the log, through the
 * events of their connections, or from direct calls to Add and the event handlers with a null
 * sender or a chosen one. The tests read the rows back through the data set and check times,
 * errors, IDs, stacks, the row cap and the masking of keys. The last test covers the stack trace
 * text on its own.
 */
#include "LogViewModel.h"

#include "Grid.DataTools.h"
#include "MetadataList.h"
#include "SQLite3.Database.h"
#include "SQLite3.Driver.h"
#include "SQLite3.Metadata.h"
#include "System.StackTrace.h"
#include "TestEngine.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>

// The modules this program needs are started by the editor tests' environment (SQLViewModelTest).

namespace {

// One row of the log as values, read by ID.
struct TRow {
  // Variants, so that a null column can be told from a zero.
  QVariant TotalTime, ErrorCode, ThreadID;
  // SQL is the stored text and SQLShown the display text, which may be shorter.
  QString Alias, SQL, SQLShown, Delta, Stack;
};

class SQLLogTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(ProcessEngine()->DriverLoaded());
    ASSERT_TRUE(FDir.isValid());
    List = std::make_unique<TMetadataList>();
    Log = std::make_unique<TQuenlorLogViewModel>();
  }
  // The log goes first because it is connected to databases that the list holds. One test has
  // already reset it, and a second reset then does nothing.
  void TearDown() override {
    Log.reset();
    List.reset();
  }

  TDLSQLiteDatabase* Open(const QString& alias) {
    const QString file = FDir.filePath(alias + QStringLiteral(".db"));
    QFile(file).open(QIODevice::WriteOnly); // an empty file is an empty database
    List->OpenDatabase(file, alias, false, QByteArray());
    // Opening makes the new database the current one, so this returns the connection just opened.
    // It belongs to the list's side, and callers must not delete it.
    return List->CurrentMetadata()->Database();
  }
  TDLMemDataSet* Rows() const { return Log->DataSet(); }
  TField* Field(const char* name) const { return Rows()->FieldByName(QLatin1String(name)); }

  // The rows whose SQL holds Part.
  QList<TRow> RowsWith(const QString& part) {
    // Walks the data set itself, so the cursor moves and ends past the last row; callers that need
    // a certain row position themselves afterwards. Rows come back in data set order, and part is
    // matched anywhere in the statement.
    QList<TRow> result;
    if (!Rows()->Active())
      return result;
    for (Rows()->First(); !Rows()->Eof(); Rows()->Next()) {
      if (!Field("SQL")->AsString().contains(part))
        continue;
      result.append({Field("TotalTime")->Value(), Field("ErrorCode")->Value(), Field("ThreadID")->Value(),
                     Field("Alias")->AsString(), Field("SQL")->AsString(), Field("SQL")->DisplayText(),
                     Field("Delta")->DisplayText(), Field("Stack")->Text()});
    }
    return result;
  }
  QList<qint64> IDs() {
    QList<qint64> ids;
    for (Rows()->First(); !Rows()->Eof(); Rows()->Next())
      ids.append(Field("ID")->AsLargeInt());
    return ids;
  }

  QTemporaryDir FDir;
  std::unique_ptr<TMetadataList> List;
  std::unique_ptr<TQuenlorLogViewModel> Log;
};

TEST_F(SQLLogTest, ExecutedAndFailedStatementsOfAConnection) {
  TDLSQLiteDatabase* db = Open(QStringLiteral("shop"));
  // The database was opened before the log received the list, so databases already present have to
  // be picked up too.
  Log->SetMetadataList(List.get());
  db->Execute(QStringLiteral("create table t(a)"));
  EXPECT_THROW(db->Execute(QStringLiteral("select * from missing_table")), Exception);
  // 8 characters, then 400, then the closing quote make 409, well above the 300 the log displays.
  const QString longSQL = QStringLiteral("select '%1'").arg(QString(400, u'x'));
  db->Execute(longSQL);

  const QList<TRow> executed = RowsWith(QStringLiteral("create table t"));
  // Exactly one row: preparing and running a statement must not be logged as two.
  ASSERT_EQ(executed.size(), 1);
  // A finished statement has a time and no error code; the failed one below has it the other way
  // round.
  EXPECT_FALSE(executed[0].TotalTime.isNull());
  EXPECT_TRUE(executed[0].ErrorCode.isNull());
  EXPECT_EQ(executed[0].Alias, QStringLiteral("shop"));
  EXPECT_EQ(executed[0].ThreadID.toLongLong(), TQuenlorLogViewModel::CurrentThreadID());
  EXPECT_FALSE(executed[0].Stack.isEmpty());

  const QList<TRow> failed = RowsWith(QStringLiteral("missing_table"));
  ASSERT_EQ(failed.size(), 1);
  EXPECT_TRUE(failed[0].TotalTime.isNull());
  // 1 is SQLite's general error code, which it reports for an unknown table.
  EXPECT_EQ(failed[0].ErrorCode.toLongLong(), 1);
  EXPECT_EQ(failed[0].Alias, QStringLiteral("shop"));

  const QList<TRow> longOne = RowsWith(QString(400, u'x'));
  ASSERT_EQ(longOne.size(), 1);
  EXPECT_EQ(longOne[0].SQL, longSQL);
  EXPECT_EQ(longOne[0].SQLShown, longSQL.left(300));
}

TEST_F(SQLLogTest, TheCapKeepsTheNewestHalfWithTheirIDs) {
  // Stops one row short of the cap, so that nothing has been trimmed yet when the count is
  // checked.
  for (int i = 1; i < TQuenlorLogViewModel::cMaxRows; ++i)
    Log->Add(nullptr, QStringLiteral("select %1").arg(i), 0, -1, 1);
  EXPECT_EQ(Rows()->RecordCount(), TQuenlorLogViewModel::cMaxRows - 1);
  // This is row 20000 and reaches the cap. The older half, IDs 1 to 10000, is dropped at once and
  // 10001 to 20000 stay.
  Log->Add(nullptr, QStringLiteral("select last"), 0, -1, 1);
  const QList<qint64> ids = IDs();
  ASSERT_EQ(ids.size(), 10000);
  EXPECT_EQ(ids.first(), 10001);
  EXPECT_EQ(ids.last(), 20000);
  // The stacks went with their rows.
  EXPECT_TRUE(Log->StackText(10000).isEmpty());
  EXPECT_FALSE(Log->StackText(10001).isEmpty());
  Log->Add(nullptr, QStringLiteral("select next"), 0, -1, 1);
  // Numbering goes on from the highest ID handed out and not from the number of rows left.
  EXPECT_EQ(IDs().last(), 20001);
}

TEST_F(SQLLogTest, RowsKeepTheirTextsAndStacksThroughManyTrims) {
  // Some bursts end on the way, so that trims take rows from the data set and from those still
  // waiting; now and then a text longer than the blocks the texts are kept in.
  const auto sqlOf = [](qint64 id) {
    const QString sql = QStringLiteral("select %1").arg(id);
    return id % 4999 == 0 ? sql + QString(40000, u' ') + QStringLiteral("-- long") : sql;
  };
  // Trims fall at 20000, 30000 and 40000, each leaving 10000 rows. At the last one, rows up to
  // 27500 are in the data set and the later ones still wait, so dropping 20001 to 30000 takes 7500
  // from the first group and 2500 from the second. Another 5000 rows then make 15000.
  for (qint64 id = 1; id <= 45000; ++id) {
    Log->Add(nullptr, sqlOf(id), 0, -1, 1);
    if (id == 15000 || id == 27500)
      Log->ShowNewRows();
  }
  const QList<qint64> ids = IDs();
  ASSERT_EQ(ids.size(), 15000);
  EXPECT_EQ(ids.first(), 30001);
  EXPECT_EQ(ids.last(), 45000);
  qint64 expected = ids.first();
  for (Rows()->First(); !Rows()->Eof(); Rows()->Next(), ++expected) {
    // IDs must run without a gap, and each text must still belong to its own ID after the trims.
    ASSERT_EQ(Field("ID")->AsLargeInt(), expected);
    ASSERT_EQ(Field("SQL")->AsString(), sqlOf(expected));
  }
  EXPECT_TRUE(Log->StackText(30000).isEmpty());
  EXPECT_FALSE(Log->StackText(30001).isEmpty());
  EXPECT_FALSE(Log->StackText(45000).isEmpty());
}

TEST_F(SQLLogTest, ClearRestartsIDsAndDeltaAndDeltaCountsDays) {
  QDateTime now(QDate(2026, 3, 1), QTime(10, 0));
  // The clock reads the local variable by reference, so moving now forward is all it takes to let
  // time pass.
  Log->SetClock([&now] { return now; });
  Log->Add(nullptr, QStringLiteral("select 1"), 1, -1, 1);
  now = now.addMSecs(1500);
  Log->Add(nullptr, QStringLiteral("select 2"), 1, -1, 1);
  Log->Clear(nullptr);
  EXPECT_EQ(Rows()->RecordCount(), 0);

  now = now.addSecs(7200);
  Log->Add(nullptr, QStringLiteral("select a"), 1, -1, 1);
  // 3723004 ms is 3600000 + 120000 + 3000 + 4.
  now = now.addDays(1).addMSecs(3723004); // a day, 1 h, 2 min, 3.004 s
  Log->Add(nullptr, QStringLiteral("select b"), 1, -1, 1);
  now = now.addDays(2);
  Log->Add(nullptr, QStringLiteral("select c"), 1, -1, 1);
  EXPECT_EQ(IDs(), (QList<qint64>{1, 2, 3}));
  // The first row after Clear is the new zero point. Deltas count from it and not from the row
  // before: the third row, two days after the second, shows 3 days and not 2.
  EXPECT_EQ(RowsWith(QStringLiteral("select a")).value(0).Delta, QStringLiteral("00:00:00.000"));
  EXPECT_EQ(RowsWith(QStringLiteral("select b")).value(0).Delta, QStringLiteral("1 days 01:02:03.004"));
  EXPECT_EQ(RowsWith(QStringLiteral("select c")).value(0).Delta, QStringLiteral("3 days 01:02:03.004"));
  Rows()->First();
  // 10:00 plus the 1.5 seconds before Clear plus two hours; clearing the log does not touch the
  // clock.
  EXPECT_EQ(Field("DateTime")->DisplayText(), QStringLiteral("2026-03-01 12:00:01.500"));
}

TEST_F(SQLLogTest, ValuesBeyondThirtyTwoBitsAreLogged) {
  // 2147483653, just past the signed 32-bit range, so a narrowing anywhere on the way would change
  // it.
  constexpr qint64 big = (qint64(1) << 31) + 5;
  Log->SetLastID(big);
  // The profile time is in nanoseconds and the log keeps milliseconds, hence the factor of a
  // million.
  Log->DatabaseOnProfile(nullptr, QStringLiteral("select slow"), quint64(big) * 1000000u);
  Log->DatabaseOnProfile(nullptr, QStringLiteral("select slowest"), std::numeric_limits<quint64>::max());
  Log->Add(nullptr, QStringLiteral("select odd"), big, big, big);
  EXPECT_EQ(IDs(), (QList<qint64>{big + 1, big + 2, big + 3}));
  // "select slow" is also part of "select slowest"; the first match is the right row because rows
  // come in ID order.
  EXPECT_EQ(RowsWith(QStringLiteral("select slow")).value(0).TotalTime.toLongLong(), big);
  EXPECT_EQ(RowsWith(QStringLiteral("select slowest")).value(0).TotalTime.toULongLong(),
            std::numeric_limits<quint64>::max() / 1000000u);
  const TRow odd = RowsWith(QStringLiteral("select odd")).value(0);
  EXPECT_EQ(odd.ErrorCode.toLongLong(), big);
  EXPECT_EQ(odd.ThreadID.toLongLong(), big);
}

TEST_F(SQLLogTest, KeysNeverReachARow) {
  TDLSQLiteDatabase* db = Open(QStringLiteral("keys"));
  Log->SetMetadataList(List.get());
  const QStringList statements = {
      QStringLiteral("ATTACH 'x.db' AS y KEY 'secret'"),
      QStringLiteral("PRAGMA key='secret'"),
      QStringLiteral("PRAGMA rekey=\"x'0A0B0C0D'\""),
  };
  for (const QString& sql : statements) {
    try {
      db->Execute(sql);
    } catch (const Exception&) {
      // An engine without keys refuses some of them; what is logged is the point.
    }
    // A sender that does not mask: the log masks by itself.
    Log->Add(db, sql, 1, -1, 1);
    Log->DatabaseAfterPrepare(db, sql, 1);
  }
  // Three statements, each handed over directly twice, give at least six rows, whatever Execute
  // added or refused.
  ASSERT_GE(Rows()->RecordCount(), 6);
  QStringList lines;
  // The text built from the whole data set is searched as well as the single fields.
  BuildDataSetText(Rows(), lines, 1 << 20);
  QStringList texts = lines;
  for (Rows()->First(); !Rows()->Eof(); Rows()->Next())
    for (int i = 0; i < Rows()->FieldCount(); ++i)
      texts << Rows()->Fields(i)->AsString() << Rows()->Fields(i)->DisplayText() << Rows()->Fields(i)->Text();
  for (const QString& text : texts) {
    EXPECT_FALSE(text.contains(QLatin1String("secret"))) << qPrintable(text);
    EXPECT_FALSE(text.contains(QLatin1String("0A0B0C0D"))) << qPrintable(text);
  }
}

TEST_F(SQLLogTest, DatabasesComeAndGoAndEarlierHandlersStay) {
  TDLSQLiteDatabase* first = Open(QStringLiteral("first"));
  int earlier = 0;
  QObject::connect(first, &TDLSQLiteDatabase::OnProfile, [&earlier](QObject*, const QString& sql) {
    // Adds one for a matching statement and zero otherwise, so other statements on this connection
    // do not disturb the count.
    earlier += sql.startsWith(QLatin1String("create table"));
  });
  Log->SetMetadataList(List.get());
  first->Execute(QStringLiteral("create table a(x)"));
  // Opened after the log received the list, so the log has to follow additions as well.
  TDLSQLiteDatabase* second = Open(QStringLiteral("second"));
  second->Execute(QStringLiteral("create table b(x)"));
  EXPECT_EQ(RowsWith(QStringLiteral("create table a")).value(0).Alias, QStringLiteral("first"));
  EXPECT_EQ(RowsWith(QStringLiteral("create table b")).value(0).Alias, QStringLiteral("second"));
  EXPECT_EQ(earlier, 1);

  // Taken out of the list, a database is no longer logged, though its connection lives on.
  TDLSQLiteMetadata* taken = List->CurrentMetadata();
  ASSERT_EQ(taken->Database(), second);
  // Extract takes the object out without destroying it, so the unique_ptr becomes its owner and
  // the connection can still run a statement.
  std::unique_ptr<QObject> extracted(static_cast<TDroqObjectListBase*>(List.get())->Extract(taken));
  ASSERT_TRUE(extracted);
  second->Execute(QStringLiteral("create table c(x)"));
  EXPECT_TRUE(RowsWith(QStringLiteral("create table c")).isEmpty());
  // second must not be used after this point.
  extracted.reset();

  // Closing frees the connection; the log drops its hooks with it.
  List->SetCurrentMetadata(qobject_cast<TDLSQLiteMetadata*>(List->Items(0)));
  List->CloseCurrentDatabase();
  TDLSQLiteDatabase* third = Open(QStringLiteral("third"));
  third->Execute(QStringLiteral("create table d(x)"));
  // One row, so the new connection is hooked exactly once after the earlier removal and closing.
  EXPECT_EQ(RowsWith(QStringLiteral("create table d")).size(), 1);

  // The log goes; the connection's other handlers stay.
  int later = 0;
  // Connected after the log's own hooks, so the log has to remove just those and not every handler
  // of the signal.
  QObject::connect(third, &TDLSQLiteDatabase::OnProfile,
                   [&later](QObject*, const QString& sql) { later += sql.startsWith(QLatin1String("create table")); });
  Log.reset();
  third->Execute(QStringLiteral("create table e(x)"));
  EXPECT_EQ(later, 1);
}

TEST_F(SQLLogTest, ABurstIsShownOnceAfterItsLastRow) {
  for (int i = 0; i < 50; ++i)
    Log->Add(nullptr, QStringLiteral("select %1").arg(i), 0, -1, 1);
  EXPECT_TRUE(Log->DisplayPending());
  // The data set's controls stay disabled during the burst, so attached views are not redrawn for
  // each row.
  EXPECT_TRUE(Rows()->ControlsDisabled());
  ASSERT_TRUE(WaitFor([this] { return !Log->DisplayPending(); }));
  EXPECT_FALSE(Rows()->ControlsDisabled());
  // Afterwards the cursor stands on the newest row, the fiftieth.
  EXPECT_EQ(Field("ID")->AsLargeInt(), 50);
}

// Words are split at blanks and surrounding blanks do not count. With fewer than two words the
// missing ones are empty but the space between them stays, so "single" gives " single" and an
// empty line gives one space.
TEST(StackTraceTest, CompactFormTakesTheLastTwoWordsOfElevenLines) {
  struct TCase {
    const char* Line;
    const char* Words;
  } const cases[] = {
      {"libQt6Core.so.6 QMetaObject::activate", "libQt6Core.so.6 QMetaObject::activate"},
      {"  #3  plurn  TDLSQLiteDatabase::Execute  ", "plurn TDLSQLiteDatabase::Execute"},
      {"single", " single"},
      {"", " "},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(LastTwoWords(QLatin1String(c.Line)), QLatin1String(c.Words)) << c.Line;

  QStringList lines;
  for (int i = 1; i <= 14; ++i)
    lines << QStringLiteral("at module%1 f%1").arg(i);
  const QString compact = CompactStackTrace(lines.join(u'\n'));
  // 14 lines go in and 11 come out, joined by 10 bars; the first lines are kept and 12 to 14
  // dropped.
  EXPECT_EQ(compact.count(u'|'), 10);
  EXPECT_TRUE(compact.startsWith(QLatin1String("module1 f1|module2 f2|")));
  EXPECT_TRUE(compact.endsWith(QLatin1String("|module11 f11")));
  EXPECT_TRUE(CompactStackTrace(QString()).isEmpty());

  const TStackAddresses stack = CaptureStackTrace();
  ASSERT_GT(stack.Count, 0);
  const QStringList frames = StackTraceText(stack).split(u'\n');
  // One line for each captured address, and the single space in a line parts its two words.
  EXPECT_EQ(frames.size(), stack.Count);
  for (const QString& frame : frames)
    EXPECT_EQ(frame.count(u' '), 1) << qPrintable(frame);
}

} // namespace
