/*
 * Turns log entries into time-stamped lines and appends them to a file, either on the calling
 * thread or through a queue that a background thread empties. One mutex, owned by the thread
 * object, covers the queue, the path, the failure flag and the time of the previous line. The
 * module start builds the logger from the ini file and registers it; the module stop writes a last
 * line before letting it go.
 */
#include "System.Logging.LogFile.h"

#include "Folders.h"
#include "IniFiles.h"

#include <QDir>
#include <QFile>
#include <cmath>
#include <cstdio>

namespace {
std::shared_ptr<TFileLogger> GFileLogger;
} // namespace

TLogThread::TLogThread() = default;

TLogThread::~TLogThread() { Stop(); }

void TLogThread::Start() {
  // Assigning to a std::thread that is still joinable would terminate the program, so a second
  // Start does nothing.
  if (!FThread.joinable())
    FThread = std::thread([this] { Execute(); });
}

void TLogThread::Stop() {
  {
    // Setting the flag under the lock keeps the thread from missing it between its test and its
    // sleep. The lock is released before the join, because the thread needs it to finish.
    std::lock_guard guard(FLock);
    FStop = true;
  }
  FWake.notify_all();
  if (FThread.joinable())
    FThread.join();
}

QString TLogThread::Folder() const {
  std::lock_guard guard(FLock);
  return FFolder;
}

void TLogThread::SetFolder(const QString& folder) {
  std::lock_guard guard(FLock);
  FFolder = folder;
}

QString TLogThread::FileName() const {
  std::lock_guard guard(FLock);
  return FFileName;
}

void TLogThread::SetFileName(const QString& fileName) {
  std::lock_guard guard(FLock);
  FFileName = fileName;
}

bool TLogThread::Enabled() const {
  std::lock_guard guard(FLock);
  return FEnabled;
}

void TLogThread::SetEnabled(bool value) {
  std::lock_guard guard(FLock);
  FEnabled = value;
}

// Takes the lock itself, so it must not be called by a thread that already holds it: std::mutex is
// not recursive.
int TLogThread::PendingCount() {
  std::lock_guard guard(FLock);
  return static_cast<int>(FMessages.size());
}

// The file is opened and closed on each call. After the first failure FFailed stays set, and later
// calls return false without touching the file.
bool TLogThread::AppendToFile(const QString& text) {
  if (FFailed)
    return false;
  QFile file(IncludeTrailingPathDelimiter(FFolder) + FFileName);
  if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) == bytes.size())
      return true;
  }
  // A diagnostic log must never take the program down: report once and keep the lines pending.
  FFailed = true;
  std::fprintf(stderr, "Log file %s cannot be written: %s\n", qPrintable(file.fileName()),
               qPrintable(file.errorString()));
  return false;
}

bool TLogThread::FlushLocked() {
  if (FMessages.isEmpty())
    return true;
  QString batch;
  for (const QString& line : std::as_const(FMessages)) {
    batch += line;
    batch += QLatin1Char('\n');
  }
  if (!AppendToFile(batch))
    return false;
  // Reached only after the whole batch was written; a failed batch stays queued.
  FMessages.clear();
  return true;
}

void TLogThread::Execute() {
  std::unique_lock guard(FLock);
  while (!FStop) {
    // The wait gives up the lock, which is when other threads can queue lines. Queuing does not
    // wake the thread; the 50 ms timeout picks the lines up.
    FWake.wait_for(guard, std::chrono::milliseconds(50), [this] { return FStop; });
    if (!FlushLocked())
      break; // the thread ends; later lines stay pending
  }
  // Matters when Stop came before the loop was first tested: its body never ran, and the queue
  // still holds its lines.
  if (!FFailed)
    FlushLocked();
}

// The thread starts before folder and file name are set; it does not use them while the queue is
// empty.
TFileLogger::TFileLogger() : FStartTime(Clock::now()), FLastTime(FStartTime) { FLogThread.Start(); }

TFileLogger::~TFileLogger() { FLogThread.Stop(); }

// 3723004 ms gives 01:02:03.004. Hours wrap after a day, so 25 hours show as 01.
QString TFileLogger::FormatElapsed(qint64 milliseconds) {
  const qint64 ms = milliseconds % 1000;
  const qint64 totalSeconds = milliseconds / 1000;
  const qint64 seconds = totalSeconds % 60;
  const qint64 minutes = (totalSeconds / 60) % 60;
  const qint64 hours = (totalSeconds / 3600) % 24;
  return QStringLiteral("%1:%2:%3.%4   ")
      .arg(hours, 2, 10, QLatin1Char('0'))
      .arg(minutes, 2, 10, QLatin1Char('0'))
      .arg(seconds, 2, 10, QLatin1Char('0'))
      .arg(ms, 3, 10, QLatin1Char('0'));
}

QString TFileLogger::FormatLine(qint64 elapsedMs, double deltaMs, const QString& msg, const QString& params) {
  // std::nearbyint rounds an exact half to the even neighbour under the default rounding mode.
  const auto delta = static_cast<qint64>(std::nearbyint(deltaMs));
  return FormatElapsed(elapsedMs) + QStringLiteral("  ") + QStringLiteral("%1").arg(delta, 6) + QLatin1Char(' ') + msg +
         QLatin1Char(' ') + params;
}

void TFileLogger::Log(const QString& msg, const QString& params) {
  // Held from reading the clock to storing FLastTime, so that each delta is measured from the line
  // written just before, even with several threads logging.
  std::lock_guard guard(FLogThread.Lock());
  if (!FLogThread.EnabledLocked())
    return;
  const auto now = Clock::now();
  const qint64 elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - FStartTime).count();
  const double delta = std::chrono::duration<double, std::milli>(now - FLastTime).count();
  const QString line = FormatLine(elapsed, delta, msg, params);
  if (FCached)
    FLogThread.AddPending(line);
  else
    FLogThread.AppendToFile(line + QLatin1Char('\n'));
  FLastTime = now;
}

// maxTime is in days: a limit of ten seconds is 10 / 86400, about 0.000116. The lock is not held
// here, since Log takes it.
void TFileLogger::CheckStartupTime(double maxTime) {
  const auto span = Clock::now() - FStartTime;
  const double days = std::chrono::duration<double>(span).count() / 86400.0;
  if (days > maxTime)
    Log(QStringLiteral("Slow startup detected: ") +
            FormatElapsed(std::chrono::duration_cast<std::chrono::milliseconds>(span).count()),
        QString());
}

std::shared_ptr<TFileLogger> FileLogger() { return GFileLogger; }

void FileLoggerModuleStart() {
  const TIniFile ini(GetIniFileName());
  if (!ini.ReadBool(QStringLiteral("Log"), QStringLiteral("Enabled"), false))
    return;
  TLogging::SetLoggingRequested(true);
  GFileLogger = std::make_shared<TFileLogger>();
  GFileLogger->SetCached(ini.ReadBool(QStringLiteral("Log"), QStringLiteral("Cached"), true));
  const QString folder = AppFolders()->GetUserDataPath() + QStringLiteral("Log/");
  QDir().mkpath(folder); // a folder that cannot be made only means no log file
  GFileLogger->SetFolder(folder);
  GFileLogger->SetFileName(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HHmmss")) +
                           QStringLiteral(".log"));
  // Registered only once folder and name are set, and before the first entry, which would
  // otherwise not reach the file.
  TLogging::RegisterLogger(GFileLogger);
  TLogging::Log(QStringLiteral("Program started"));
}

void FileLoggerModuleStop() {
  if (!GFileLogger)
    return;
  // Must come before unregistering. If the reset below drops the last reference, the logger's
  // destructor stops the thread, which writes what is still queued.
  TLogging::Log(QStringLiteral("Program stopped"));
  TLogging::UnregisterLogger(GFileLogger);
  GFileLogger.reset();
}
