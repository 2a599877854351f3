#pragma once
// Diagnostic logging for the developers of the system: a registry of loggers behind two switches.
// Entries reach the loggers only while both LoggingRequested (the ini file asks for a log) and
// LoggingAvailable (a build option) are on.

#include <QString>
#include <memory>

class QObject;

class ILogger {
public:
  virtual ~ILogger() = default;
  virtual void Log(const QString& msg, const QString& params) = 0;
  // MaxTime is a span in days.
  virtual void CheckStartupTime(double maxTime) = 0;
};

// A scoped entry item: writes "<Name> enter <ID>" when made and "<Name> exit  <ID>" when released.
class TLogItem {
public:
  TLogItem(const QString& name, const QString& params);
  ~TLogItem();
  TLogItem(const TLogItem&) = delete;
  TLogItem& operator=(const TLogItem&) = delete;

  const QString& ID() const { return FID; }

private:
  QString FName;
  QString FParams;
  QString FID;
};

class TLogging {
public:
  static void RegisterLogger(std::shared_ptr<ILogger> logger);
  static void UnregisterLogger(const std::shared_ptr<ILogger>& logger);

  static bool LoggingRequested();
  static void SetLoggingRequested(bool value);
  static bool LoggingAvailable();
  static void SetLoggingAvailable(bool value);
  static bool Active() { return LoggingRequested() && LoggingAvailable(); }

  // "%10d main=%s %s": the thread identifier, whether it is the main thread, the message.
  static void Log(const QString& msg, const QString& params = QString());
  // The message prefixed by the low 32 bits of the object's address and its class name.
  static void Log(const QObject* obj, const QString& msg, const QString& params = QString());
  // An entry item while both switches are on, else nothing. Keep it in a local.
  [[nodiscard]] static std::unique_ptr<TLogItem> BeginProc(const QString& name, const QString& params = QString());
  static void CheckStartupTime(double maxTime);

  // The counter that numbers entry items (tests reset it).
  static qint64 CallCounter();
  static void ResetCallCounter();

  // The profiler leaves a reference here; it is released when the module ends.
  static void SetProfilerReference(std::shared_ptr<void> ref);

  static void ModuleStart();
  static void ModuleStop();

private:
  friend class TLogItem;
  static void LogToAll(const QString& msg, const QString& params);
};
