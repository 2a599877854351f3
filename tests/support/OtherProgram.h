#pragma once
// Another program on a database file, for the tests of the roads that meet its lock: an engine
// connection of the test's own that holds a lock (SHARED, RESERVED or EXCLUSIVE) until it lets go,
// from the test's thread or from a thread of its own; a program that commits again and again; and
// an action run from the event loop once a condition holds (a road seen waiting).

#include "TestEngine.h"

#include <QString>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

enum class TLock { Shared, Reserved, Exclusive };

inline const char* LockName(TLock Lock) {
  switch (Lock) {
  case TLock::Shared:
    return "SHARED";
  case TLock::Reserved:
    return "RESERVED";
  case TLock::Exclusive:
    return "EXCLUSIVE";
  }
  return "";
}

// Another program on the file: an engine connection of its own, usable from any thread.
class TOtherProgram {
public:
  explicit TOtherProgram(const QString& File) : FDriver(Engine()) {
    EXPECT_EQ(FDriver->sqlite3_open_v2(File.toUtf8().constData(), &FHandle,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr),
              SQLITE_OK);
    // The connection under test reads in the background too (its change checks): taking a lock waits
    // for such a moment's read instead of failing the test.
    FDriver->sqlite3_busy_timeout(FHandle, 5000);
  }
  ~TOtherProgram() {
    StopWatching();
    Release();
    FDriver->sqlite3_close(FHandle);
  }
  TOtherProgram(const TOtherProgram&) = delete;
  TOtherProgram& operator=(const TOtherProgram&) = delete;

  int Exec(const char* SQL) { return FDriver->sqlite3_exec(FHandle, SQL, nullptr, nullptr, nullptr); }

  // Takes the lock and keeps it until Release.
  void Hold(TLock Lock) {
    static const char* const sql[] = {"begin; select count(*) from sqlite_master;", "begin immediate;", "begin exclusive;"};
    ASSERT_EQ(Exec(sql[int(Lock)]), SQLITE_OK) << LockName(Lock);
    FHeld = true;
  }
  // Takes a lock with a transaction of SQL's own ("begin exclusive; insert ...") and keeps it until
  // Release.
  int Take(const char* SQL) {
    const int rc = Exec(SQL);
    FHeld = rc == SQLITE_OK;
    return rc;
  }
  void Release() {
    if (FHeld.exchange(false))
      Exec("rollback");
  }
  bool Held() const { return FHeld; }

  // Lets go, from a thread of its own, as soon as a writer waits for the lock the program holds as a
  // reader: the writer's pending lock then turns every new reader away.
  void ReleaseWhenAWriterWaits(const QString& File) {
    FWatcher = std::thread([this, name = File.toUtf8()] {
      sqlite3* probe = nullptr;
      FDriver->sqlite3_open_v2(name.constData(), &probe, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr);
      while (!FStopWatching) {
        const int rc = FDriver->sqlite3_exec(probe, "select count(*) from sqlite_master", nullptr, nullptr, nullptr);
        if ((rc & 0xFF) == SQLITE_BUSY) {
          Release();
          FWaitSeen = true;
          break;
        }
        std::this_thread::yield();
      }
      FDriver->sqlite3_close(probe);
    });
  }
  void StopWatching() {
    FStopWatching = true;
    if (FWatcher.joinable())
      FWatcher.join();
    FStopWatching = false;
  }
  bool WaitSeen() const { return FWaitSeen; }

private:
  TSQLite3Driver* FDriver;
  sqlite3* FHandle = nullptr;
  std::atomic<bool> FHeld{false};
  std::atomic<bool> FStopWatching{false};
  std::atomic<bool> FWaitSeen{false};
  std::thread FWatcher;
};

// Another program that runs Write in a transaction of its own and commits, again and again, every
// 100 to 200 ms, until it is destroyed.
class TBusyWriter {
public:
  TBusyWriter(const QString& File, const QString& Write) {
    FThread = std::thread([this, name = File.toUtf8(),
                           script = (QStringLiteral("begin immediate; ") + Write + QStringLiteral("; commit;")).toUtf8()] {
      TSQLite3Driver* driver = Engine();
      sqlite3* handle = nullptr;
      driver->sqlite3_open_v2(name.constData(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
      driver->sqlite3_busy_timeout(handle, 5000);
      for (int i = 0; !FStop; ++i) {
        if (driver->sqlite3_exec(handle, script.constData(), nullptr, nullptr, nullptr) == SQLITE_OK)
          ++Commits;
        else
          driver->sqlite3_exec(handle, "rollback", nullptr, nullptr, nullptr);
        // The pace of a program that logs as it goes, not a wait for anything.
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + (i % 5) * 25));
      }
      driver->sqlite3_close(handle);
    });
  }
  ~TBusyWriter() {
    FStop = true;
    FThread.join();
  }
  std::atomic<int> Commits{0};

private:
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

// Calls Action once, from the event loop, the first time Condition holds.
class TWhen {
public:
  TWhen(std::function<bool()> Condition, std::function<void()> Action)
      : FCondition(std::move(Condition)), FAction(std::move(Action)) {
    FTimer.setInterval(2);
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      if (!FCondition())
        return;
      FTimer.stop();
      Happened = true;
      FAction();
    });
    FTimer.start();
  }
  bool Happened = false;

private:
  std::function<bool()> FCondition;
  std::function<void()> FAction;
  QTimer FTimer;
};
