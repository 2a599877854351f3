/*
 * Passes each entry to the registered loggers while both switches are on, after adding the thread
 * identifier and main-thread flag. Scoped items and object entries go through the same Log, so
 * they share its test and prefix. The switches and the counter are atomic, but the logger list has
 * no lock: registering and unregistering must not overlap with logging.
 */
#include "System.Logging.h"

#include "System.MainThread.h"

#include <QObject>
#include <atomic>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace {
std::vector<std::shared_ptr<ILogger>> GLoggers;
std::atomic<bool> GRequested{false};
#ifdef DROQ_LOGGING_AVAILABLE
std::atomic<bool> GAvailable{true};
#else
std::atomic<bool> GAvailable{false};
#endif
std::atomic<qint64> GCounter{0};
std::shared_ptr<void> GProfilerRef;

} // namespace

TLogItem::TLogItem(const QString& name, const QString& params) : FName(name), FParams(params) {
  // Numbers start at 0 and are padded to ten digits: 0000000007 is the eighth item since the
  // counter was reset.
  FID = QStringLiteral("%1").arg(GCounter.fetch_add(1), 10, 10, QLatin1Char('0'));
  TLogging::Log(FName + QStringLiteral(" enter ") + FID, FParams);
}

// Log tests the switches again, so an item made while logging was on leaves no exit line if it has
// since been turned off.
TLogItem::~TLogItem() { TLogging::Log(FName + QStringLiteral(" exit  ") + FID, FParams); }

void TLogging::RegisterLogger(std::shared_ptr<ILogger> logger) { GLoggers.push_back(std::move(logger)); }

void TLogging::UnregisterLogger(const std::shared_ptr<ILogger>& logger) { std::erase(GLoggers, logger); }

bool TLogging::LoggingRequested() { return GRequested; }
void TLogging::SetLoggingRequested(bool value) { GRequested = value; }
bool TLogging::LoggingAvailable() { return GAvailable; }
void TLogging::SetLoggingAvailable(bool value) { GAvailable = value; }

void TLogging::LogToAll(const QString& msg, const QString& params) {
  for (const auto& logger : GLoggers)
    logger->Log(msg, params);
}

void TLogging::Log(const QString& msg, const QString& params) {
  if (!Active())
    return;
  // Flag and message are filled in by a single arg call, so a "%1" inside msg is not mistaken for
  // a placeholder.
  const QString line = QStringLiteral("%1 main=%2 %3")
                           .arg(static_cast<int>(gettid()), 10)
                           .arg(CurrentThreadIsMain() ? QStringLiteral("True") : QStringLiteral("False"), msg);
  LogToAll(line, params);
}

void TLogging::Log(const QObject* obj, const QString& msg, const QString& params) {
  if (!Active())
    return;
  // The result is signed: low bits 0xF0000000 print as -268435456. A null object gives 0 and an
  // empty class name.
  const auto low = static_cast<qint32>(static_cast<quint32>(reinterpret_cast<quintptr>(obj)));
  const QString className = obj ? QString::fromLatin1(obj->metaObject()->className()) : QString();
  Log(QStringLiteral("%1 %2 %3").arg(low).arg(className, msg), params);
}

std::unique_ptr<TLogItem> TLogging::BeginProc(const QString& name, const QString& params) {
  if (!Active())
    return nullptr;
  return std::make_unique<TLogItem>(name, params);
}

void TLogging::CheckStartupTime(double maxTime) {
  if (!Active())
    return;
  for (const auto& logger : GLoggers)
    logger->CheckStartupTime(maxTime);
}

qint64 TLogging::CallCounter() { return GCounter; }
void TLogging::ResetCallCounter() { GCounter = 0; }

void TLogging::SetProfilerReference(std::shared_ptr<void> ref) { GProfilerRef = std::move(ref); }

// Clears the loggers and the request switch, so it has to run before FileLoggerModuleStart, which
// sets both.
void TLogging::ModuleStart() {
  GLoggers.clear();
  GRequested = false;
}

void TLogging::ModuleStop() {
  GLoggers.clear();
  GProfilerRef.reset();
}
