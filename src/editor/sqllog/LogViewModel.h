#pragma once
// The SQL log's view model: an in-memory table of every statement the open databases run (with the
// engine's run time) and of every statement whose preparation failed (with the engine's code), each
// with its database alias, the reporting thread and the call stack that led to it. Qt Core only; the
// view binds to it by name.
//
// Rows are added while controls of the data set stay disabled; 100 ms after the last row of a burst
// they are enabled again and the data set goes to its newest row, so the grid redraws once per
// burst. At 20,000 rows the oldest 10,000 are dropped. A burst's rows wait as plain values and
// become records of the data set only when it is asked for or shown: a long script logs far more
// rows than the cap keeps, and most of them would be made only to be dropped. Stacks are kept as return addresses beside
// the rows and named only when a row's Stack is shown.
//
// Nothing escapes into the engine: the handlers run inside the engine's callbacks, so a row that
// cannot be added is reported to the diagnostic log and dropped. Texts are masked for keys again
// before they are stored, whatever the connection did already.
//
// Main thread only.

#include "Data.MemDataSet.h"
#include "LogPendingRows.h"
#include "MetadataList.h"
#include "System.StackTrace.h"
#include "UI.ViewModel.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <functional>
#include <memory>

class TThreadTimer;

// The log's rows. An object, as every data set a window's grid shows is: the window's row commands
// (copy, find) take the grid's data set as one.
class TLogDataSet : public QObject, public TDLMemDataSet {
  Q_OBJECT
};

class TQuenlorLogViewModel : public TViewModel {
  Q_OBJECT
  Q_PROPERTY(TDataSet* DataSet READ DataSetObject)
  Q_PROPERTY(TMetadataList* MetadataList READ MetadataList WRITE SetMetadataList)

public:
  static constexpr int cMaxRows = 20000;
  static constexpr int cDisplayDelayMs = 100;
  static constexpr int cShownSQLLength = 300;

  Q_INVOKABLE explicit TQuenlorLogViewModel(QObject* parent = nullptr);
  // Unhooks every connection it hooked.
  ~TQuenlorLogViewModel() override;

  // Both hold every row added so far.
  TDLMemDataSet* DataSet() const;
  TDataSet* DataSetObject() const { return DataSet(); }

  // Not owned, held weakly. Setting it unhooks the connections of the previous list's databases and
  // hooks those of the new one; databases added to the list later are hooked, removed ones unhooked.
  TMetadataList* MetadataList() const;
  void SetMetadataList(TMetadataList* Value);

  // Appends one row. TotalTime in milliseconds and ErrorCode are left empty when negative. Never
  // throws: a failure is written to the diagnostic log and the row is dropped.
  void Add(QObject* Sender, const QString& SQL, qint64 TotalTime, qint64 ErrorCode, qint64 ThreadID);

  // A connection's OnProfile: the statement and its run time (Time in nanoseconds).
  Q_INVOKABLE void DatabaseOnProfile(QObject* Sender, const QString& SQL, quint64 Time);
  // A connection's AfterPrepare: a row only for a failed preparation.
  Q_INVOKABLE void DatabaseAfterPrepare(QObject* Sender, const QString& SQL, int ErrorCode);
  // Empties the log; the next row has ID 1 and starts a new Delta base. Sender: the view's button.
  Q_INVOKABLE void Clear(QObject* Sender);

  // The full stack text of the row with this ID; empty when the row is gone.
  QString StackText(qint64 ID) const;
  // Whether a burst is waiting for its display (the data set's controls are disabled meanwhile).
  bool DisplayPending() const { return FDisplayPending; }
  // Ends a waiting burst now: what the display timer does 100 ms after the last row.
  void ShowNewRows();

  // The clock of the rows (the current local time when unset); tests move it.
  void SetClock(std::function<QDateTime()> Clock) { FClock = std::move(Clock); }
  // The next row's ID is Value + 1; tests start it past the 32-bit range.
  void SetLastID(qint64 Value) { FLastID = Value; }
  qint64 LastID() const { return FLastID; }

  // The thread id that rows get (the kernel's id of the calling thread).
  static qint64 CurrentThreadID();

private:
  // A row's moment: the local wall-clock time in milliseconds since 1899-12-30, and the number the
  // Delta is measured on.
  struct TMoment {
    qint64 WallMs = 0;
    qint64 DeltaBaseMs = 0;
  };
  TMoment Now();
  void AddRow(QObject* Sender, const QString& SQL, qint64 TotalTime, qint64 ErrorCode, qint64 ThreadID);
  void Trim();
  // Appends the waiting rows to the data set (its controls stay as they are).
  void StorePendingRows() const;
  void ClearPendingRows() const;
  // The index of an alias in FPendingAliases, added when new.
  int PendingAlias(const QString& Name);
  void HookDatabase(QObject* Metadata);
  void UnhookDatabase(QObject* Metadata);
  void UnhookAll();
  void ListChanged(QObject* Sender, QObject* Item, TDroqCollectionNotification Action);
  void TimerTick();
  void ArmTimer(qint64 DelayMs);
  QString FieldText(TField* Field, bool DisplayText);

  std::unique_ptr<TDLMemDataSet> FDataSet;
  TField* FID = nullptr;
  TField* FDateTime = nullptr;
  TField* FDelta = nullptr;
  TField* FTotalTime = nullptr;
  TField* FAlias = nullptr;
  TField* FSQL = nullptr;
  TField* FErrorCode = nullptr;
  TField* FThreadID = nullptr;
  TField* FStack = nullptr;

  struct TPendingRow {
    qint64 ID = 0;
    qint64 WallMs = 0;
    qint64 DeltaMs = 0;
    qint64 TotalTime = -1;
    qint64 ErrorCode = -1;
    qint64 ThreadID = 0;
    // In FPendingTexts.
    const char16_t* SQL = nullptr;
    // In FPendingAliases; -1 for a row without a database.
    int Alias = -1;
  };
  // Rows added but not yet in the data set, oldest first; their IDs follow those of the data set.
  mutable TRing<TPendingRow> FPending{cMaxRows};
  mutable TLogTextStore FPendingTexts;
  // The pending rows' aliases, as the field keeps them, and as the connections gave them.
  mutable QList<QString> FPendingAliases;
  mutable QList<QString> FPendingAliasNames;
  // At least the number of records in the data set: only this model adds them.
  mutable qint64 FStoredRows = 0;
  // How many rows have ever been pending: the tickets of FPendingTexts.
  qint64 FPendingSerial = 0;

  qint64 FLastID = 0;
  bool FHasFirstTime = false;
  qint64 FFirstDeltaBaseMs = 0;
  std::function<QDateTime()> FClock;
  // The local time's offset from UTC, and the UTC time it was read at.
  qint64 FOffsetMs = 0;
  qint64 FOffsetReadAt = 0;
  bool FOffsetRead = false;
  // The stacks of the rows in ID order, the first one being that of FFirstStackID.
  TRing<TStackAddresses> FStacks{cMaxRows};
  qint64 FFirstStackID = 1;

  std::unique_ptr<TThreadTimer> FTimer;
  // The coarse monotonic clock's milliseconds at the last row; negative before the first.
  qint64 FLastRowAt = -1;
  bool FDisplayPending = false;
  bool FTimerArmed = false;

  QPointer<TMetadataList> FMetadataList;
  // The connections of each hooked database, by the database's schema model.
  QHash<QObject*, QList<QMetaObject::Connection>> FHooks;
};
