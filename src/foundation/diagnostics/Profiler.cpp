/*
 * Measures nested procedure calls on the main thread and sums them per title. BeginProc hands out
 * a TFunctionCall that pushes itself on the profiler's stack when made and is closed by EndCall
 * when its last reference goes; EndCall passes its time up to the enclosing call and adds the
 * figures to the entry of its title. The report is written by the profiler's destructor, so
 * whoever drops the last strong reference decides when that happens.
 */
#include "Profiler.h"

#include "AppFolders.h"
#include "Folders.h"
#include "IniFiles.h"
#include "System.FileTools.h"
#include "System.Logging.h"
#include "System.MainThread.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <atomic>
#include <chrono>
#include <cstdio>

namespace {

std::atomic<bool> GRecording{false};
// Weak on purpose: a strong reference here would keep the profiler alive past ProfilerModuleStop,
// and the report would not be written there.
std::weak_ptr<TProfiler> GProfiler;

using TCounterClock = std::chrono::steady_clock;

} // namespace

// With elapsed 100 and children 30, own time grows by 70 and total time by 100. A title nested in
// itself adds its inner span to the total twice, but to the own time once.
void TProfilerEntry::AddCall(qint64 elapsed, qint64 children) {
  ++FCalls;
  FTime += elapsed - children;
  FTotalTime += elapsed;
}

TFunctionCall::TFunctionCall(const std::shared_ptr<TProfiler>& profiler, const QString& name, const QString& params)
    : FName(name), FParams(params), FTitle(name + QLatin1Char(' ') + params), FProfiler(profiler) {
  profiler->StartCall(*this);
}

TFunctionCall::~TFunctionCall() {
  // An abandoned call is already off the stack; EndCall would search for it in vain and abandon
  // every call still open.
  if (FAbandoned)
    return;
  if (const auto profiler = FProfiler.lock())
    profiler->EndCall(*this);
}

TProfiler::TProfiler() = default;

TProfiler::~TProfiler() {
  if (FLogData.GetCount() > 0 && !FFileName.isEmpty())
    SaveReport();
}

qint64 TProfiler::Counter() { return TCounterClock::now().time_since_epoch().count(); }

qint64 TProfiler::Frequency() { return TCounterClock::period::den / TCounterClock::period::num; }

std::shared_ptr<void> TProfiler::BeginProc(const QString& name, const QString& params) {
  // The thread check confines the stack and the entries to one thread, which is why they need no
  // lock.
  if (!ProfilerRecording() || !CurrentThreadIsMain())
    return nullptr;
  // shared_from_this needs a profiler owned by a shared_ptr. The void pointer still runs
  // TFunctionCall's destructor.
  return std::make_shared<TFunctionCall>(shared_from_this(), name, params);
}

void TProfiler::StartCall(TFunctionCall& call) {
  FStack.Push(&call);
  call.FStart = Counter();
}

// If A opens B and ends first, B is popped and abandoned, then A is recorded normally; B's time
// stays in A's own time, since B never reports to its parent.
void TProfiler::EndCall(TFunctionCall& call) {
  // This runs in a destructor: a call that ends out of order is noted, never thrown.
  if (FStack.Peek() != &call) {
    const TFunctionCall* top = FStack.Peek();
    const QString message =
        QStringLiteral("Expected \"%1\", found \"%2\" on stack").arg(call.FTitle, top ? top->FTitle : QString());
    FMismatches.append(message);
    TLogging::Log(message);
    // The calls opened inside this one go off the stack with it; their own ends record nothing.
    while (FStack.Peek() && FStack.Peek() != &call)
      FStack.Pop()->FAbandoned = true;
    if (!FStack.Peek())
      return;
  }
  call.FStop = Counter();
  FStack.Pop();
  // Only the direct parent is charged, with the full span. For A 100, B 60 inside it and C 20
  // inside B, the own times are 40, 40 and 20, which add up to 100.
  if (TFunctionCall* parent = FStack.Peek())
    parent->FChildren += call.FStop - call.FStart;
  Record(call);
  TLogging::Log(call.FName + QStringLiteral(" exit"), call.FParams);
}

void TProfiler::Record(const TFunctionCall& call) {
  // The title includes the parameters, so one procedure called with different parameters gets
  // separate entries.
  auto* entry = static_cast<TProfilerEntry*>(FLogData.GetFirst(call.FTitle));
  if (!entry) {
    auto made = std::make_unique<TProfilerEntry>(call.FTitle);
    entry = made.get();
    FLogData.Add(made.release());
  }
  entry->AddCall(call.FStop - call.FStart, call.FChildren);
}

const TProfilerEntry* TProfiler::FindEntry(const QString& title) const {
  return static_cast<const TProfilerEntry*>(FLogData.GetFirst(title));
}

// At 1,000,000,000 ticks per second, 2 calls with 3,000,000 own ticks, 4,000,000 total ticks and
// 12,000,000 own ticks overall give 3000.00 μs, 1500.00 per call, 25.00 percent, 4000.00 total and
// 75.00 own percent.
QString TProfiler::ReportRow(const TProfilerEntry& entry, qint64 totalOwnTicks, qint64 frequency) {
  const double time = static_cast<double>(entry.Time()) * 1000000.0 / static_cast<double>(frequency);
  const double totalTime = static_cast<double>(entry.TotalTime()) * 1000000.0 / static_cast<double>(frequency);
  const double percent =
      totalOwnTicks == 0 ? 0.0 : static_cast<double>(entry.Time()) * 100.0 / static_cast<double>(totalOwnTicks);
  const double ownPercent = totalTime == 0.0 ? 0.0 : time * 100.0 / totalTime;
  QString title = entry.Title();
  title.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  // Fixed two decimals with "." whatever the locale: the comma separates the columns.
  const auto fixed = [](double value) { return QString::number(value, 'f', 2); };
  return QStringLiteral("\"%1\",%2,%3,").arg(title).arg(entry.Calls()).arg(entry.Time()) +
         QStringList{fixed(time), fixed(time / entry.Calls()), fixed(percent), fixed(totalTime), fixed(ownPercent)}
             .join(QLatin1Char(','));
}

QStringList TProfiler::ReportLines() const {
  const qint64 frequency = Frequency();
  qint64 total = 0;
  bool more = true;
  // Own times are summed in a first pass because each row's percentage needs the finished sum;
  // total times would count nested calls repeatedly.
  FLogData.ForEach([&](TIndexableObject* item, void*, bool&) { total += static_cast<TProfilerEntry*>(item)->Time(); },
                   nullptr, more);
  QStringList lines{cProfilerReportHeader};
  more = true;
  FLogData.ForEach([&](TIndexableObject* item, void*,
                       bool&) { lines.append(ReportRow(*static_cast<TProfilerEntry*>(item), total, frequency)); },
                   nullptr, more);
  return lines;
}

void TProfiler::SaveReport() const {
  const QString fileName = IncludeTrailingPathDelimiter(FFolder) + FFileName;
  try {
    SaveBytesToFile((ReportLines().join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8(), fileName);
  } catch (const std::exception& e) {
    // The report is written while the profiler is destroyed, where nothing may be thrown.
    std::fprintf(stderr, "Profiler report %s cannot be written: %s\n", qPrintable(fileName), e.what());
  }
}

void TProfiler::DeleteOldReports() const {
  const QDir folder(FFolder);
  // An empty path would make QDir mean the current directory, which exists, so it is ruled out
  // separately.
  if (FFolder.isEmpty() || !folder.exists())
    return;
  // Must keep matching the name format set in ProfilerModuleStart, or old reports are no longer
  // recognised.
  static const QRegularExpression reportName(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}_\\d{6}\\.csv$"));
  const QDateTime limit = QDateTime::currentDateTime().addDays(-7);
  for (const QFileInfo& info : folder.entryInfoList(QDir::Files | QDir::Hidden)) {
    if (!reportName.match(info.fileName()).hasMatch() || info.lastModified() >= limit)
      continue;
    if (!QFile::remove(info.absoluteFilePath()))
      TLogging::Log(QStringLiteral("Old profiler report cannot be deleted: ") + info.absoluteFilePath());
  }
}

bool ProfilerRecording() { return GRecording; }

void SetProfilerRecording(bool value) { GRecording = value; }

std::shared_ptr<IProfiler> Profiler() { return GProfiler.lock(); }

void ProfilerModuleStart() {
  const TIniFile ini(GetIniFileName());
  if (!ini.ReadBool(QStringLiteral("Profiler"), QStringLiteral("Enabled"), false))
    return;
  SetProfilerRecording(true);
  TLogging::SetLoggingRequested(true);
  auto profiler = std::make_shared<TProfiler>();
  const QString folder = AppFolders()->GetUserDataPath() + QStringLiteral("Profiling/");
  QDir().mkpath(folder); // a folder that cannot be made only means no report
  profiler->SetFolder(folder);
  profiler->SetFileName(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HHmmss")) +
                        QStringLiteral(".csv"));
  profiler->DeleteOldReports();
  GProfiler = profiler;
  TLogging::SetProfilerReference(profiler);
}

void ProfilerModuleStop() {
  // Recording stops first, so BeginProc opens no new calls while the profiler is being released.
  SetProfilerRecording(false);
  // Releasing the logging module's reference writes the report now rather than whenever logging ends.
  if (!GProfiler.expired())
    TLogging::SetProfilerReference(nullptr);
}
