/*
 * Tests a profiler that times nested calls through handles: BeginProc starts a call, and releasing
 * the returned handle ends it. Finished calls add up in entries looked up by procedure, a blank
 * and parameter, so the same procedure with other parameters has a separate entry. Calls must end
 * innermost first, because a stack of open calls is what separates a caller's own time from the
 * time of the calls inside it. The later tests drive the module functions, which read the ini
 * setting, remove old reports and write a CSV report at stop.
 */
#include "Profiler.h"
#include "Folders.h"
#include "System.Logging.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

namespace {

class ProfilerTest : public TempDataFolderTest {
protected:
  void SetUp() override {
    TLogging::ModuleStart();
    FoldersModuleStart();
    SetProfilerRecording(true);
  }
  void TearDown() override {
    // The profiler module stops first: stopping can write a report, and for that the data folder
    // must still be set up.
    ProfilerModuleStop();
    SetProfilerRecording(false);
    TLogging::ModuleStop();
    FoldersModuleStop();
  }
  QString ReportFolder() const { return GetUserDataFolder() + QStringLiteral("Profiling/"); }
  // Writes a small file into the report folder and moves its modification time back by ageDays.
  // The file is opened again because setFileTime works only on an open file.
  QString WriteAged(const QString& name, int ageDays) const {
    const QString fileName =
        Folders.WriteFile(QStringLiteral("user/") + cAppSubFolder + QStringLiteral("Profiling/") + name, "x");
    QFile file(fileName);
    file.open(QIODevice::ReadWrite);
    file.setFileTime(QDateTime::currentDateTime().addDays(-ageDays), QFileDevice::FileModificationTime);
    return fileName;
  }

  // The member hides the global function of the same name inside the tests, which is why the
  // module's profiler is reached as ::Profiler().
  std::shared_ptr<TProfiler> Profiler = std::make_shared<TProfiler>();
};

class TLinesLogger : public ILogger {
public:
  QStringList Lines;
  void Log(const QString& msg, const QString& params) override { Lines.append(msg + QLatin1Char('|') + params); }
  void CheckStartupTime(double) override {}
};

// Keeps the counter moving so that every call takes at least one tick.
void Spin() {
  const qint64 start = TProfiler::Counter();
  while (TProfiler::Counter() == start) {
  }
}

} // namespace

TEST_F(ProfilerTest, InnerTimeIsLeftOutOfTheOuterCallsOwnTime) {
  {
    auto outer = Profiler->BeginProc(QStringLiteral("A"), QStringLiteral("p"));
    ASSERT_TRUE(outer);
    Spin();
    for (int i = 0; i < 2; ++i) {
      auto inner = Profiler->BeginProc(QStringLiteral("B"), QString());
      Spin();
    }
    Spin();
  }
  const TProfilerEntry* a = Profiler->FindEntry(QStringLiteral("A p"));
  const TProfilerEntry* b = Profiler->FindEntry(QStringLiteral("B "));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->Calls(), 1);
  EXPECT_EQ(b->Calls(), 2);
  EXPECT_GT(b->TotalTime(), 0);
  EXPECT_EQ(b->Time(), b->TotalTime());
  // This holds exactly, not roughly: the time taken off the outer call is the very total recorded
  // for the inner ones. With 100 ticks outside and two inner calls of 20, A would own 60 and B 40.
  EXPECT_EQ(a->Time() + b->TotalTime(), a->TotalTime());
  EXPECT_GT(a->Time(), 0);
  EXPECT_TRUE(Profiler->Mismatches().isEmpty());
}

TEST_F(ProfilerTest, ParametersAreProfiledSeparatelyAndEachEndIsLogged) {
  auto logger = std::make_shared<TLinesLogger>();
  TLogging::RegisterLogger(logger);
  TLogging::SetLoggingRequested(true);
  TLogging::SetLoggingAvailable(true);
  // Resetting the temporary handle ends the call at once, so these three calls follow each other
  // and never nest.
  Profiler->BeginProc(QStringLiteral("Open"), QStringLiteral("a.db")).reset();
  Profiler->BeginProc(QStringLiteral("Open"), QStringLiteral("b.db")).reset();
  Profiler->BeginProc(QStringLiteral("Open"), QStringLiteral("a.db")).reset();
  EXPECT_EQ(Profiler->EntryCount(), 2);
  EXPECT_EQ(Profiler->FindEntry(QStringLiteral("Open a.db"))->Calls(), 2);
  EXPECT_EQ(Profiler->FindEntry(QStringLiteral("Open b.db"))->Calls(), 1);
  TLogging::SetLoggingAvailable(false);
  // Three calls give three lines, so only the end of a call is logged, and a repeated call is
  // logged again although it shares its entry.
  ASSERT_EQ(logger->Lines.size(), 3);
  EXPECT_TRUE(logger->Lines[1].endsWith(QStringLiteral(" Open exit|b.db"))) << logger->Lines[1].toStdString();
}

TEST_F(ProfilerTest, AnOuterCallEndingFirstIsRecordedAsAMismatch) {
  auto outer = Profiler->BeginProc(QStringLiteral("Outer"), QStringLiteral("1"));
  auto inner = Profiler->BeginProc(QStringLiteral("Inner"), QStringLiteral("2"));
  outer.reset(); // must not throw from the destructor
  EXPECT_EQ(Profiler->Mismatches(), QStringList{QStringLiteral("Expected \"Outer 1\", found \"Inner 2\" on stack")});
  inner.reset();
  // The early end of the outer call also took the inner one off the stack. Its own late end
  // therefore finds nothing to close and makes neither an entry nor a second mismatch.
  EXPECT_EQ(Profiler->FindEntry(QStringLiteral("Inner 2")), nullptr);
  ASSERT_TRUE(Profiler->FindEntry(QStringLiteral("Outer 1")));
  // The stack is usable again afterwards.
  {
    auto next = Profiler->BeginProc(QStringLiteral("Next"), QString());
    auto nested = Profiler->BeginProc(QStringLiteral("Nested"), QString());
  }
  EXPECT_EQ(Profiler->Mismatches().size(), 1);
  EXPECT_EQ(Profiler->FindEntry(QStringLiteral("Next "))->Calls(), 1);
}

TEST_F(ProfilerTest, OnlyTheMainThreadIsRecordedWhileRecordingIsOn) {
  // Starts out non-null, so the null expected below can only come from the worker's assignment.
  std::shared_ptr<void> fromWorker = std::make_shared<int>(0);
  QThread* worker = QThread::create([&] { fromWorker = Profiler->BeginProc(QStringLiteral("W"), QString()); });
  worker->start();
  worker->wait();
  delete worker;
  EXPECT_EQ(fromWorker, nullptr);

  SetProfilerRecording(false);
  EXPECT_EQ(Profiler->BeginProc(QStringLiteral("Off"), QString()), nullptr);
  EXPECT_EQ(Profiler->EntryCount(), 0);

  // A call that outlives its profiler ends quietly.
  SetProfilerRecording(true);
  auto late = Profiler->BeginProc(QStringLiteral("Late"), QString());
  Profiler.reset();
  late.reset();
}

TEST_F(ProfilerTest, ReportRowsFormatTheFigures) {
  EXPECT_EQ(
      cProfilerReportHeader,
      QString::fromUtf8("Procedure,Calls,Counter,Time(\xCE\xBCs),Time/Call(\xCE\xBCs),Percent,TotalTime(\xCE\xBCs),"
                        "OwnPercent"));
  TProfilerEntry entry(QStringLiteral("Say \"hi\", twice"));
  entry.AddCall(2000, 500);
  entry.AddCall(1000, 0);
  // The two calls total 2000 + 1000 = 3000 ticks, of which 500 belong to inner calls, leaving
  // 2500. At 1000000 ticks a second a tick is one microsecond: 2500.00 in all and 1250.00 a call.
  // The percentages are 2500 of the 10000 overall and 2500 of the entry's own 3000. Quotes in the
  // name are doubled for CSV.
  EXPECT_EQ(TProfiler::ReportRow(entry, 10000, 1000000),
            QStringLiteral("\"Say \"\"hi\"\", twice\",2,2500,2500.00,1250.00,25.00,3000.00,83.33"));
  TProfilerEntry idle(QStringLiteral("Idle"));
  idle.AddCall(0, 0);
  // With zero time and a zero overall total each ratio is printed as 0.00 instead of being divided
  // by zero.
  EXPECT_EQ(TProfiler::ReportRow(idle, 0, 1000), QStringLiteral("\"Idle\",1,0,0.00,0.00,0.00,0.00,0.00"));
}

TEST_F(ProfilerTest, ModuleWritesOneReportAndDeletesOnlyItsOwnOldReports) {
  // The ages lie on both sides of the limit: 8 days is deleted and 6 days kept. The 30 days old
  // text file shows that age alone is not enough.
  const QString old = WriteAged(QStringLiteral("2020-01-01_000000.csv"), 8);
  const QString recent = WriteAged(QStringLiteral("2020-01-02_000000.csv"), 6);
  const QString foreign = WriteAged(QStringLiteral("notes.txt"), 30);
  Folders.WriteIni(QStringLiteral("[Profiler]\nEnabled=1\n"));
  // SetUp switched recording on. It goes off here so that the check after the start proves the ini
  // setting turned it on.
  SetProfilerRecording(false);
  ProfilerModuleStart();
  EXPECT_TRUE(ProfilerRecording());
  EXPECT_TRUE(TLogging::LoggingRequested());
  EXPECT_FALSE(QFileInfo::exists(old));
  EXPECT_TRUE(QFileInfo::exists(recent));
  EXPECT_TRUE(QFileInfo::exists(foreign));

  auto profiler = ::Profiler();
  ASSERT_TRUE(profiler);
  const QString reportName = std::static_pointer_cast<TProfiler>(profiler)->FileName();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d_\\d{6}\\.csv$")).match(reportName).hasMatch());
  profiler->BeginProc(QStringLiteral("Run"), QStringLiteral("x")).reset();
  // Gives up the test's own reference, which would otherwise keep the profiler alive beyond the
  // module's stop.
  profiler.reset();
  ProfilerModuleStop();
  EXPECT_FALSE(::Profiler());

  QFile report(ReportFolder() + reportName);
  ASSERT_TRUE(report.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(report.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0], cProfilerReportHeader);
  EXPECT_TRUE(lines[1].startsWith(QStringLiteral("\"Run x\",1,"))) << lines[1].toStdString();
  EXPECT_TRUE(lines[1].contains(QStringLiteral(",100.00,"))) << lines[1].toStdString(); // the only entry
}

TEST_F(ProfilerTest, ARunWithoutCallsMakesTheFolderButNoReport) {
  Folders.WriteIni(QStringLiteral("[Profiler]\nEnabled=1\n"));
  ProfilerModuleStart();
  ProfilerModuleStop();
  EXPECT_TRUE(QDir(ReportFolder()).exists());
  EXPECT_TRUE(QDir(ReportFolder()).entryList(QDir::Files).isEmpty());
}

TEST_F(ProfilerTest, SwitchedOffByDefault) {
  SetProfilerRecording(false);
  ProfilerModuleStart();
  EXPECT_FALSE(::Profiler());
  EXPECT_FALSE(ProfilerRecording());
  EXPECT_FALSE(TLogging::LoggingRequested());
  EXPECT_FALSE(QDir(ReportFolder()).exists());
}
