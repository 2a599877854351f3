#pragma once
// Counts and times named procedures of the main thread and writes one CSV report per run into the
// "Profiling/" folder of the user data folder. It only exists when the ini file switches it on; a
// procedure is profiled by holding the answer of BeginProc for as long as it runs.

#include "Containers.Hash.h"
#include "Containers.LIFO.h"

#include <QString>
#include <QStringList>
#include <memory>

class IProfiler {
public:
  virtual ~IProfiler() = default;
  // Null when nothing is recorded (recording off, or not the main thread).
  [[nodiscard]] virtual std::shared_ptr<void> BeginProc(const QString& name, const QString& params) = 0;
};

// The figures of one title. Times are in counter ticks; the own time leaves out nested calls.
class TProfilerEntry : public TIndexableObject {
public:
  explicit TProfilerEntry(const QString& title) : FTitle(title) {}

  QString GetKeyValue() const override { return FTitle; }
  const QString& Title() const { return FTitle; }
  int Calls() const { return FCalls; }
  qint64 Time() const { return FTime; }
  qint64 TotalTime() const { return FTotalTime; }

  void AddCall(qint64 elapsed, qint64 children);

private:
  QString FTitle;
  int FCalls = 0;
  qint64 FTime = 0;
  qint64 FTotalTime = 0;
};

class TProfiler;

// One open call; it ends when its last reference is released.
class TFunctionCall {
public:
  TFunctionCall(const std::shared_ptr<TProfiler>& profiler, const QString& name, const QString& params);
  ~TFunctionCall();
  TFunctionCall(const TFunctionCall&) = delete;
  TFunctionCall& operator=(const TFunctionCall&) = delete;

  const QString& Title() const { return FTitle; }

private:
  friend class TProfiler;
  QString FName;
  QString FParams;
  QString FTitle;
  qint64 FStart = 0;
  qint64 FStop = 0;
  qint64 FChildren = 0;
  // A call that outlives its profiler records nothing.
  std::weak_ptr<TProfiler> FProfiler;
  // Set when an enclosing call ended first: the call is off the stack and its end records nothing.
  bool FAbandoned = false;
};

class TProfiler : public IProfiler, public std::enable_shared_from_this<TProfiler> {
public:
  TProfiler();
  // Writes the report when anything was recorded and a file name is set.
  ~TProfiler() override;

  std::shared_ptr<void> BeginProc(const QString& name, const QString& params) override;

  const QString& Folder() const { return FFolder; }
  void SetFolder(const QString& folder) { FFolder = folder; }
  const QString& FileName() const { return FFileName; }
  void SetFileName(const QString& fileName) { FFileName = fileName; }

  const TProfilerEntry* FindEntry(const QString& title) const;
  int EntryCount() const { return FLogData.GetCount(); }
  // Calls that ended while calls opened inside them were still running.
  const QStringList& Mismatches() const { return FMismatches; }

  // The header and one row per entry, in the container's order.
  QStringList ReportLines() const;
  static QString ReportRow(const TProfilerEntry& entry, qint64 totalOwnTicks, qint64 frequency);
  // Deletes the reports of earlier runs that are more than 7 days old; other files stay.
  void DeleteOldReports() const;

  // The monotonic counter and its ticks per second.
  static qint64 Counter();
  static qint64 Frequency();

private:
  friend class TFunctionCall;
  void StartCall(TFunctionCall& call);
  void EndCall(TFunctionCall& call);
  void Record(const TFunctionCall& call);
  void SaveReport() const;

  THashContainer FLogData{true};
  TLIFO<TFunctionCall> FStack{false};
  QString FFileName;
  QString FFolder;
  QStringList FMismatches;
};

inline const QString cProfilerReportHeader =
    QStringLiteral("Procedure,Calls,Counter,Time(\u03BCs),Time/Call(\u03BCs),Percent,TotalTime(\u03BCs),OwnPercent");

// Whether BeginProc records calls; the module start turns it on with the ini switch.
bool ProfilerRecording();
void SetProfilerRecording(bool value);

// The process-wide profiler while it exists (the logging module holds it), else null.
std::shared_ptr<IProfiler> Profiler();

void ProfilerModuleStart();
void ProfilerModuleStop();
