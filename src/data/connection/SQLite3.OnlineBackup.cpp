// Online backup of the main database into a file, with progress and a way to stop.

#include "SQLite3.OnlineBackup.h"

#include "SQLite3.Database.h"
#include "SQLite3.ReadLocks.h"

#include "System.FileTools.h"
#include "System.MainThread.h"
#include "System.ScopeGuard.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Each step copies as many pages as the engine copies in about this time: the callback and the
// user interface get their turn several times a second, and a large file still copies in steps big
// enough to run at the engine's speed.
constexpr qint64 cStepTargetMinNs = 20'000'000;
constexpr qint64 cStepTargetMaxNs = 60'000'000;
constexpr int cFirstStepPages = 64;
constexpr int cMaxStepPages = 1 << 20;
// A destination or source busy elsewhere is asked again after this pause.
constexpr int cBusyWaitMs = 10;

// The copy's pages reach the file during the steps, but only the commit of the last step makes them
// durable: left alone, it would write and wait for the whole file at once and hold the user interface
// for as long. Writing them back to the disk while the steps go on leaves the commit little to wait
// for.
class TWriteBehind {
public:
  explicit TWriteBehind(const QString& FileName) : FFileName(QFile::encodeName(FileName)) {}
  ~TWriteBehind() {
    if (FHandle >= 0)
      ::close(FHandle);
  }
  TWriteBehind(const TWriteBehind&) = delete;
  TWriteBehind& operator=(const TWriteBehind&) = delete;

  // Waits for the write-back started last time, then starts that of what the file holds now: the
  // steps go at the disk's pace, and the commit finds little left to write.
  void Start() {
    // The engine makes the file at its first write.
    if (FHandle < 0)
      FHandle = ::open(FFileName.constData(), O_RDONLY | O_CLOEXEC);
    if (FHandle >= 0)
      ::sync_file_range(FHandle, 0, 0, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE);
  }

private:
  QByteArray FFileName;
  int FHandle = -1;
};

} // namespace

int TSQLiteOnlineBackup::Backup(const QString& FileName, const TProgressProc& Progress) {
  if (!FDatabase.GetEncryptionKeys(QStringLiteral("main")).isEmpty())
    throw Exception(QStringLiteral("Cannot backup encrypted database"));
  const TSQLite3Driver* driver = FDatabase.GetSQLite3Driver();
  if (!driver || !driver->sqlite3drv_supports_backup())
    throw Exception(QStringLiteral("SQLite library does not support the online backup API"));
  FDatabase.CheckConnected();

  const bool existed = QFileInfo::exists(FileName);
  // A new backup grows under a name of its own and takes the chosen name only when complete: a copy
  // cut short (stopped, failed, or the program killed) never leaves a file that could pass for a
  // backup. A file that was there before is written in place: the engine rolls it back to what it
  // held.
  const QString writtenName = existed ? FileName : UniqueFileName(FileName, QStringLiteral(".part"));
  bool complete = false;
  sqlite3* destination = nullptr;
  // Runs last, once the destination is closed.
  auto removeIncomplete = ScopeExit([&] {
    if (complete || existed)
      return;
    // The engine's files beside it go too: a journal left without its file would be taken for the
    // hot journal of the next file of that name.
    for (const QString& suffix : {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
      if (QFileInfo::exists(writtenName + suffix))
        QFile::remove(writtenName + suffix);
  });
  auto close = ScopeExit([&] {
    if (destination)
      driver->sqlite3_close(destination);
  });
  const int opened =
      driver->sqlite3_open_v2(writtenName.toUtf8().constData(), &destination,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (opened != SQLITE_OK)
    return opened;

  // The destination's own error, with this connection's alias and file.
  const auto raise = [&](int code) {
    try {
      driver->sqlite3drv_check_error_msg(destination, code);
      ESQLiteException error(GetSQLiteErrorText(code));
      error.SetParam(QStringLiteral("ErrorCode"), QString::number(code));
      throw error;
    } catch (ESQLiteException& E) {
      FDatabase.AddErrorContext(E, QString(), nullptr);
      E.SetParam(QStringLiteral("Backup File"), FileName);
      throw;
    }
  };

  sqlite3_backup* backup = driver->sqlite3_backup_init(destination, "main", FDatabase.Handle(), "main");
  if (!backup)
    raise(driver->sqlite3_errcode(destination));

  int result;
  int finished = SQLITE_OK;
  bool cancelled = false;
  // The copy reads the source as any read does: another connection's lock is waited for as long as
  // the connection's busy timeout says (the callback keeps its turn, and with it the user's Cancel),
  // then the copy fails with the engine's busy answer.
  const qint64 busyTimeout = std::max(0, BusyTimeout(&FDatabase));
  QElapsedTimer busySince;
  {
    // The engine's own wait inside a step would hold the window and its Cancel for the whole timeout.
    const TBusyWaitOff engineWaitOff(&FDatabase);
    // Finishing commits a complete copy, or rolls the destination back.
    auto finish = ScopeExit([&] { finished = driver->sqlite3_backup_finish(backup); });
    int pages = cFirstStepPages;
    TWriteBehind writeBehind(writtenName);
    QElapsedTimer timer;
    for (;;) {
      timer.start();
      result = driver->sqlite3_backup_step(backup, pages);
      if (result == SQLITE_OK)
        writeBehind.Start();
      const qint64 elapsed = timer.nsecsElapsed();
      bool stop = false;
      if (Progress)
        Progress(driver->sqlite3_backup_remaining(backup), driver->sqlite3_backup_pagecount(backup), stop);
      // A stop after the last step comes too late: the copy is complete.
      if (stop && result != SQLITE_DONE) {
        cancelled = true;
        break;
      }
      if (result == SQLITE_OK) {
        busySince.invalidate();
        if (elapsed < cStepTargetMinNs && pages < cMaxStepPages)
          pages *= 2;
        else if (elapsed > cStepTargetMaxNs && pages > 1)
          pages /= 2;
      } else if (IsPassingCode(result)) {
        if (!busySince.isValid())
          busySince.start();
        else if (busySince.elapsed() >= busyTimeout)
          break;
        QThread::msleep(cBusyWaitMs);
      } else {
        break;
      }
      if (QCoreApplication::instance() && CurrentThreadIsMain())
        QCoreApplication::processEvents();
    }
  }
  if (cancelled)
    return cBackupCancelled;
  if (result != SQLITE_DONE)
    raise(result);
  if (finished != SQLITE_OK)
    raise(finished);
  if (!existed) {
    driver->sqlite3_close(destination);
    destination = nullptr;
    if (!MoveFileNoReplace(writtenName, FileName)) {
      const int error = errno;
      throw Exception(error == EEXIST ? QStringLiteral("File %1 already exists.").arg(FileName)
                                      : QStringLiteral("Cannot create the backup file %1: %2")
                                            .arg(FileName, QString::fromLocal8Bit(std::strerror(error))));
    }
  }
  complete = true;
  return SQLITE_OK;
}
