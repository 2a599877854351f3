// The file and folder watcher on real files, with the real kernel notification and event loop.

#include "FileNotification.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

void IdleFor(int ms) {
  WaitFor([] { return false; }, ms);
}

void Write(const QString& fileName, const QByteArray& data, QIODevice::OpenMode mode = QIODevice::Append) {
  QFile file(fileName);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | mode));
  file.write(data);
}

// A write time long past: any later write moves it, whatever the file system's time granularity.
void MakeWriteTimeOld(const QString& fileName) {
  QFile file(fileName);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
}

// A write that leaves the recorded write time as it was, as on a file system with coarse times.
void WriteKeepingTime(const QString& fileName, const QByteArray& data) {
  const QByteArray name = QFile::encodeName(fileName);
  struct stat before {};
  ASSERT_EQ(stat(name.constData(), &before), 0);
  Write(fileName, data);
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, name.constData(), times, 0), 0);
}

// While it lives the process has one free file descriptor left (for the watcher's own stop signal), so
// the watcher's thread cannot make its kernel notification instance, as when the user's programs have
// used up their share of them.
class TOneFreeFileDescriptor {
public:
  TOneFreeFileDescriptor() {
    getrlimit(RLIMIT_NOFILE, &FSaved);
    const int lowestFree = open("/dev/null", O_RDONLY | O_CLOEXEC);
    close(lowestFree);
    rlimit few = FSaved;
    few.rlim_cur = lowestFree + 32;
    setrlimit(RLIMIT_NOFILE, &few);
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
      FTaken.push_back(fd);
    close(FTaken.back());
    FTaken.pop_back();
  }
  ~TOneFreeFileDescriptor() {
    for (int fd : FTaken)
      close(fd);
    setrlimit(RLIMIT_NOFILE, &FSaved);
  }
  TOneFreeFileDescriptor(const TOneFreeFileDescriptor&) = delete;
  TOneFreeFileDescriptor& operator=(const TOneFreeFileDescriptor&) = delete;

private:
  rlimit FSaved{};
  std::vector<int> FTaken;
};

class FileNotificationTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    Watched = Path("watched.db");
    Write(Watched, "start");
    Watcher.SetOnChanged([this](TDroqFileNotification* sender) {
      ++Events;
      EXPECT_EQ(sender, &Watcher);
    });
  }

  QString Path(const QString& name) const { return FDir.filePath(name); }

  // Waits for the Expected events (a loaded machine may bring them late), then lets the watcher's
  // thread see everything else, and counts what reached OnChanged.
  int EventsAfterSettling(int Expected = 0) {
    WaitFor([this, Expected] { return Events >= Expected; });
    QThread::msleep(100);
    IdleFor(300);
    return Events;
  }

  QTemporaryDir FDir;
  QString Watched;
  TDroqFileNotification Watcher;
  int Events = 0;
};

} // namespace

TEST_F(FileNotificationTest, FileNameAndDirectoryExcludeEachOther) {
  EXPECT_FALSE(Watcher.Enabled());
  EXPECT_FALSE(Watcher.Subtree());
  EXPECT_EQ(Watcher.Options(), TDroqFileNotifyOptions({foNotifyFilename, foNotifyDirname, foNotifyLastWrite}));
  EXPECT_EQ(FileNotifyFilter(Watcher.Options()), 19u);
  EXPECT_EQ(FileNotifyFilter({foNotifySecurity, foNotifyCreation}), 320u);
  Watcher.SetDirectory(FDir.path());
  Watcher.SetFileName(Watched);
  EXPECT_EQ(Watcher.FileName(), Watched);
  EXPECT_TRUE(Watcher.Directory().isEmpty());
  Watcher.SetDirectory(FDir.path());
  EXPECT_TRUE(Watcher.FileName().isEmpty());
}

TEST_F(FileNotificationTest, BurstOfWritesGivesOneEvent) {
  Watcher.SetFileName(Watched);
  Watcher.SetEnabled(true);
  EXPECT_TRUE(Watcher.Enabled());
  for (int i = 0; i < 20; ++i)
    Write(Watched, QByteArray::number(i));
  EXPECT_EQ(EventsAfterSettling(1), 1);

  Write(Watched, "x", QIODevice::Truncate); // a later write is a new event
  EXPECT_EQ(EventsAfterSettling(2), 2);
}

TEST_F(FileNotificationTest, OtherFilesOfTheFolderGiveNoEvent) {
  Watcher.SetFileName(Watched);
  Watcher.Start();
  Write(Path("other.db"), "other");
  Write(Path("watched.db-journal"), "journal");
  QFile::remove(Path("other.db"));
  EXPECT_EQ(EventsAfterSettling(0), 0);
}

TEST_F(FileNotificationTest, DeleteAndRecreateGivesAnEvent) {
  Watcher.SetFileName(Watched);
  Watcher.Start();
  ASSERT_TRUE(QFile::remove(Watched));
  EXPECT_EQ(EventsAfterSettling(1), 1);
  Write(Watched, "again");
  EXPECT_EQ(EventsAfterSettling(2), 2);
}

TEST_F(FileNotificationTest, FileReplacedByARenameIsStillWatched) {
  Watcher.SetFileName(Watched);
  Watcher.Start();
  Write(Path("new.tmp"), "replacement");
  ASSERT_EQ(std::rename(QFile::encodeName(Path("new.tmp")).constData(), QFile::encodeName(Watched).constData()), 0);
  EXPECT_EQ(EventsAfterSettling(1), 1);
  Write(Watched, "more");
  EXPECT_EQ(EventsAfterSettling(2), 2);
}

TEST_F(FileNotificationTest, StoppedWatcherIsSilentAndCanStartAgain) {
  Watcher.SetFileName(Watched);
  Watcher.Start();
  Watcher.SetEnabled(false);
  EXPECT_FALSE(Watcher.Enabled());
  Write(Watched, "unseen");
  EXPECT_EQ(EventsAfterSettling(0), 0);
  Watcher.Start();
  Write(Watched, "seen");
  EXPECT_EQ(EventsAfterSettling(1), 1);
}

// A watch that the kernel could not place at once is placed when it can: a change made meanwhile is
// reported then (and only a change), and later ones are heard.
TEST_F(FileNotificationTest, WatchPlacedLateMissesNoChangeSinceStart) {
  Watcher.SetFileName(Watched);
  for (const bool writeMeanwhile : {true, false}) {
    SCOPED_TRACE(writeMeanwhile ? "written before the watch was placed" : "left as it was");
    Watcher.Stop();
    MakeWriteTimeOld(Watched);
    Events = 0;
    QFile writer(Watched); // open before the descriptors run out
    ASSERT_TRUE(writer.open(QIODevice::WriteOnly | QIODevice::Append));
    {
      TOneFreeFileDescriptor shortage;
      Watcher.Start();
      EXPECT_TRUE(Watcher.Enabled());
      if (writeMeanwhile) {
        writer.write("unheard");
        writer.flush();
      }
    }
    writer.close();
    EXPECT_EQ(EventsAfterSettling(writeMeanwhile ? 1 : 0), writeMeanwhile ? 1 : 0);
    Write(Watched, "heard");
    EXPECT_EQ(EventsAfterSettling(Events + 1), writeMeanwhile ? 2 : 1);
  }
}

TEST_F(FileNotificationTest, FolderModeSeesItsFilesAndTheTreeOnlyWhenAsked) {
  ASSERT_TRUE(QDir(FDir.path()).mkdir("sub"));
  Watcher.SetDirectory(FDir.path());
  Watcher.Start();
  Write(Path("sub/inner.txt"), "below");
  EXPECT_EQ(EventsAfterSettling(0), 0);
  Write(Path("created.txt"), "new");
  EXPECT_EQ(EventsAfterSettling(1), 1);

  Watcher.Stop();
  Watcher.SetSubtree(true);
  Watcher.Start();
  Write(Path("sub/inner.txt"), "below again");
  EXPECT_EQ(EventsAfterSettling(2), 2);
  // A folder made after the start is watched too.
  ASSERT_TRUE(QDir(FDir.path()).mkpath("sub/later"));
  EventsAfterSettling();
  const int before = Events;
  Write(Path("sub/later/deep.txt"), "deep");
  EXPECT_EQ(EventsAfterSettling(before + 1), before + 1);
}

TEST_F(FileNotificationTest, MissingFolderLeavesTheWatcherStartedButSilent) {
  Watcher.SetDirectory(Path("missing"));
  Watcher.Start();
  EXPECT_TRUE(Watcher.Enabled());
  ASSERT_TRUE(QDir(FDir.path()).mkdir("missing"));
  Write(Path("missing/file"), "x");
  EXPECT_EQ(EventsAfterSettling(0), 0);
}

TEST_F(FileNotificationTest, DestroyedWhileChangesArriveLeavesNothingBehind) {
  int events = 0;
  {
    TDroqFileNotification watcher;
    watcher.SetFileName(Watched);
    watcher.SetOnChanged([&](TDroqFileNotification*) { ++events; });
    watcher.Start();
    for (int i = 0; i < 50; ++i)
      Write(Watched, "x");
  }
  IdleFor(100); // messages posted to the destroyed watcher are dropped
  EXPECT_EQ(events, 0);
}

// A quiet watch hears a write, then none of the file's writes until its quiet time is over: those must
// still be reported at its end, even one that left the write time as it was (as a file system with
// coarse times does), and writes heard again afterwards.
TEST_F(FileNotificationTest, QuietTimeReportsTheFilesUnheardWritesAtItsEnd) {
  Watcher.SetFileName(Watched);
  Watcher.SetQuietTime(300);
  Watcher.Start();
  Write(Watched, "heard");
  ASSERT_TRUE(WaitFor([this] { return Events >= 1; }));
  const int heard = Events;
  WriteKeepingTime(Watched, "unheard");
  EXPECT_TRUE(WaitFor([&] { return Events > heard; }));
  const int settled = EventsAfterSettling();
  Write(Watched, "heard again");
  EXPECT_TRUE(WaitFor([&] { return Events > settled; }));
}

// Another file's writes make the watch quiet too, without a report of their own; a write of the watched
// file meanwhile is found by its moved write time when the quiet time ends, or reported unseen when
// the file had been written too lately for its time to tell.
TEST_F(FileNotificationTest, QuietTimeAfterAnotherFilesWriteReportsOnlyTheWatchedFile) {
  MakeWriteTimeOld(Watched);
  Watcher.SetFileName(Watched);
  Watcher.SetQuietTime(2000);
  Watcher.Start();
  Write(Path("watched.db-journal"), "journal");
  EXPECT_EQ(EventsAfterSettling(0), 0);
  Write(Watched, "while quiet");
  EXPECT_TRUE(WaitFor([this] { return Events >= 1; }));

  // A quiet time in which the watched file stayed as it was ends without a report.
  Watcher.Stop();
  MakeWriteTimeOld(Watched);
  Events = 0;
  Watcher.SetQuietTime(100);
  Watcher.Start();
  Write(Path("watched.db-journal"), "journal again");
  EXPECT_EQ(EventsAfterSettling(0), 0);

  Watcher.Stop();
  Write(Watched, "just now");
  Watcher.SetQuietTime(2000);
  Watcher.Start();
  Write(Path("watched.db-journal"), "journal once more");
  EXPECT_EQ(EventsAfterSettling(0), 0);
  WriteKeepingTime(Watched, "while quiet, unseen");
  EXPECT_TRUE(WaitFor([this] { return Events >= 1; }));
}
