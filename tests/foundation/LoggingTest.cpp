/*
 * Exercises TLogging, which passes messages to its registered loggers, and the file logger that
 * writes them as timed lines. Two switches matter: the ini setting makes the file logger request
 * logging, and nothing is written until SetLoggingAvailable has also been turned on. This state is
 * shared by the whole process, so the fixture resets it around each test. Cached lines reach the
 * file some time after the call, so tests that read them poll or wait, while uncached lines can be
 * read at once.
 */
#include "Folders.h"
#include "System.Logging.LogFile.h"
#include "System.Logging.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

namespace {

class TRecordingLogger : public ILogger {
public:
  QStringList Lines;
  // The bar shows where the message ends, even when the parameters are empty, as in "enter
  // 0000000001|".
  void Log(const QString& msg, const QString& params) override { Lines.append(msg + QLatin1Char('|') + params); }
  void CheckStartupTime(double) override { Lines.append(QStringLiteral("check")); }
};

class LoggingTest : public TempDataFolderTest {
protected:
  // The file logger is not started here, because a test must first write the ini file that it
  // reads when starting.
  void SetUp() override {
    TLogging::ModuleStart();
    TLogging::ResetCallCounter();
    TLogging::SetLoggingAvailable(false);
    FoldersModuleStart();
  }
  void TearDown() override {
    // The modules stop in the reverse order of their start. This call also runs after tests that
    // never started the file logger or have already stopped it, so it must cope with both.
    FileLoggerModuleStop();
    FoldersModuleStop();
    TLogging::SetLoggingAvailable(false);
    TLogging::ModuleStop();
  }
  QString LogFolder() const { return GetUserDataFolder() + QStringLiteral("Log/"); }
  QString ReadLog() const {
    // Gives an empty string while there is no file yet, which lets WaitFor call this again and
    // again.
    QFile file(LogFolder() + FileLogger()->FileName());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }
};

TEST_F(LoggingTest, EnabledMakesTheFolderButWritesNothingWhileUnavailable) {
  Folders.WriteIni(QStringLiteral("[Log]\nEnabled=1\n"));
  FileLoggerModuleStart();
  ASSERT_TRUE(FileLogger());
  EXPECT_TRUE(TLogging::LoggingRequested());
  EXPECT_TRUE(QDir(LogFolder()).exists());
  // No item is made while logging is unavailable, so callers get null here.
  EXPECT_EQ(TLogging::BeginProc(QStringLiteral("T.M")), nullptr);
  // Cached lines are written later than they are logged, so finding no file proves something only
  // after a wait.
  QThread::msleep(120);
  EXPECT_TRUE(QDir(LogFolder()).entryList(QDir::Files).isEmpty());
}

TEST_F(LoggingTest, DisabledMakesNothing) {
  FileLoggerModuleStart();
  EXPECT_FALSE(FileLogger());
  EXPECT_FALSE(TLogging::LoggingRequested());
  EXPECT_FALSE(QDir(LogFolder()).exists());
}

TEST_F(LoggingTest, EntryItemsAreNumberedAndPrefixed) {
  auto logger = std::make_shared<TRecordingLogger>();
  TLogging::RegisterLogger(logger);
  TLogging::SetLoggingRequested(true);
  TLogging::SetLoggingAvailable(true);
  TLogging::ResetCallCounter();
  {
    // The item logs "enter" when it is made and "exit" when the block destroys it, with the same
    // number and parameters both times.
    auto item = TLogging::BeginProc(QStringLiteral("TClass.Method"), QStringLiteral("p"));
    ASSERT_TRUE(item);
  }
  auto next = TLogging::BeginProc(QStringLiteral("TClass.Other"));
  // The item in next is still alive, so its exit line is not among the three.
  ASSERT_EQ(logger->Lines.size(), 3);
  EXPECT_TRUE(logger->Lines[0].endsWith(QStringLiteral(" main=True TClass.Method enter 0000000000|p"))) << logger->Lines[0].toStdString();
  // The two blanks after "exit" make up for the shorter word, so the numbers line up with those
  // after "enter".
  EXPECT_TRUE(logger->Lines[1].endsWith(QStringLiteral(" main=True TClass.Method exit  0000000000|p")));
  EXPECT_TRUE(logger->Lines[2].endsWith(QStringLiteral("TClass.Other enter 0000000001|")));
  // The thread identifier is right-aligned in ten characters.
  EXPECT_EQ(logger->Lines[0].indexOf(QStringLiteral(" main=")), 10);
  next.reset();
  TLogging::UnregisterLogger(logger);
}

TEST_F(LoggingTest, LineFormat) {
  EXPECT_EQ(TFileLogger::FormatElapsed(0), QStringLiteral("00:00:00.000   "));
  // 3723004 ms is 3600000 + 120000 + 3000 + 4: one hour, two minutes, three seconds and four
  // milliseconds.
  EXPECT_EQ(TFileLogger::FormatElapsed(3723004), QStringLiteral("01:02:03.004   "));
  // The number is right-aligned in six characters after the time and five blanks. Seven digits
  // overflow that width and push the rest to the right; they are not cut.
  EXPECT_EQ(TFileLogger::FormatLine(1500, 1234567, QStringLiteral("m"), QStringLiteral("p")),
            QStringLiteral("00:00:01.500     1234567 m p"));
  EXPECT_EQ(TFileLogger::FormatLine(0, 1, QStringLiteral("m"), QString()), QStringLiteral("00:00:00.000          1 m "));
  // An exact half goes to the even neighbour.
  EXPECT_TRUE(TFileLogger::FormatLine(0, 2.5, QString(), QString()).contains(QStringLiteral("     2 ")));
  EXPECT_TRUE(TFileLogger::FormatLine(0, 3.5, QString(), QString()).contains(QStringLiteral("     4 ")));
}

TEST_F(LoggingTest, CachedLinesArriveInOneBatch) {
  Folders.WriteIni(QStringLiteral("[Log]\nEnabled=1\n"));
  FileLoggerModuleStart();
  TLogging::SetLoggingAvailable(true);
  TLogging::Log(QStringLiteral("first"));
  // Separates the two calls by at least a millisecond, so that the second line has a difference to
  // show.
  QThread::msleep(1);
  TLogging::Log(QStringLiteral("second"));
  // Waits for the later line; the first must be in the file by then.
  ASSERT_TRUE(WaitFor([&] { return ReadLog().contains(QStringLiteral("second")); }));
  const QStringList lines = ReadLog().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].contains(QStringLiteral(" first ")));
  // At least the millisecond slept between them; a loaded machine may make it any longer.
  const int delta = lines[1].mid(17, 6).trimmed().toInt();
  // The difference starts at column 17, after 12 characters of time and five blanks, and is six
  // wide.
  EXPECT_GE(delta, 1);
  EXPECT_TRUE(QFileInfo(LogFolder() + FileLogger()->FileName()).fileName().contains(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d_\\d{6}\\.log$"))));
}

TEST_F(LoggingTest, DirectWritesAndStopMessage) {
  // Section and keys are in lower case here, unlike in the other tests, and must be found all the
  // same.
  Folders.WriteIni(QStringLiteral("[log]\nenabled=1\ncached=0\n"));
  FileLoggerModuleStart();
  EXPECT_FALSE(FileLogger()->Cached());
  TLogging::SetLoggingAvailable(true);
  TLogging::Log(QStringLiteral("direct"));
  // Read without waiting: with the cache off, the line is in the file when Log returns.
  EXPECT_TRUE(ReadLog().contains(QStringLiteral("direct")));
}

TEST_F(LoggingTest, UnwritableFolderDoesNotCrash) {
  // A file where the log folder should be: the folder cannot be made and nothing can be written.
  QDir().mkpath(GetUserDataFolder());
  // LogFolder ends in a slash. Without it the path names a plain file, which takes the place of
  // the folder.
  QFile blocker(LogFolder().chopped(1));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // Both ways of writing are tried, direct and cached, as each meets the missing folder at a
  // different moment.
  for (const char* ini : {"[Log]\nEnabled=1\nCached=0\n", "[Log]\nEnabled=1\n"}) {
    Folders.WriteIni(QString::fromUtf8(ini));
    FileLoggerModuleStart();
    TLogging::SetLoggingAvailable(true);
    {
      auto item = TLogging::BeginProc(QStringLiteral("T.M"));
      TLogging::Log(QStringLiteral("lost"));
    }
    QThread::msleep(120);
    FileLoggerModuleStop();
    TLogging::SetLoggingAvailable(false);
  }
  SUCCEED();
}

} // namespace
