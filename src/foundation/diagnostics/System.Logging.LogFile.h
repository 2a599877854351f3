#pragma once
// The file logger: lines go to "Log/<start time>.log" in the user data folder, written at once or in
// batches by a background thread every 50 ms.

#include "System.Logging.h"

#include <QDateTime>
#include <QStringList>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class TLogThread {
public:
  TLogThread();
  ~TLogThread();

  void Start();
  // Tells the thread to stop, writes what is pending and waits for it.
  void Stop();

  QString Folder() const;
  void SetFolder(const QString& folder);
  QString FileName() const;
  void SetFileName(const QString& fileName);
  bool Enabled() const;
  void SetEnabled(bool value);

  std::mutex& Lock() { return FLock; }
  // These need the lock held.
  bool EnabledLocked() const { return FEnabled; }
  void AddPending(const QString& line) { FMessages.append(line); }
  bool AppendToFile(const QString& text);
  int PendingCount();

private:
  void Execute();
  bool FlushLocked();

  mutable std::mutex FLock;
  std::condition_variable FWake;
  std::thread FThread;
  bool FStop = false;
  bool FFailed = false;
  bool FEnabled = true;
  QString FFolder;
  QString FFileName;
  QStringList FMessages;
};

class TFileLogger : public ILogger {
public:
  TFileLogger();
  ~TFileLogger() override;

  void Log(const QString& msg, const QString& params) override;
  void CheckStartupTime(double maxTime) override;

  bool Enabled() const { return FLogThread.Enabled(); }
  void SetEnabled(bool value) { FLogThread.SetEnabled(value); }
  bool Cached() const { return FCached; }
  void SetCached(bool value) { FCached = value; }
  QString Folder() const { return FLogThread.Folder(); }
  void SetFolder(const QString& folder) { FLogThread.SetFolder(folder); }
  QString FileName() const { return FLogThread.FileName(); }
  void SetFileName(const QString& fileName) { FLogThread.SetFileName(fileName); }

  // "hh:nn:ss.zzz   " of a span in milliseconds.
  static QString FormatElapsed(qint64 milliseconds);
  // The line without its line break.
  static QString FormatLine(qint64 elapsedMs, double deltaMs, const QString& msg, const QString& params);

private:
  using Clock = std::chrono::steady_clock;
  Clock::time_point FStartTime;
  Clock::time_point FLastTime;
  TLogThread FLogThread;
  bool FCached = true;
};

// The logger made by the module start when [Log] Enabled is on, else null.
std::shared_ptr<TFileLogger> FileLogger();

void FileLoggerModuleStart();
void FileLoggerModuleStop();
