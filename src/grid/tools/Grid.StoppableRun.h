#pragma once
// Long work on the main thread that the user can stop: a statement of the SQL tab, a script, a sort,
// a filter or a window of rows of a shown data set, a maintenance statement. The work runs where it
// was asked for; the connection's progress event (raised by the engine inside a statement, by the
// row loading, by a wait for another program's lock and between a script's statements) comes here.
// From StopDelayMs into the run (at once while a lock is awaited), at most every ProgressIntervalMs,
// the Stop button is offered and its window alone gets input (ProcessPendingMessages); other input
// waits for the end of the run or is dropped, and the program's timers and deferred calls wait
// (TMainThreadCallHold). A Stop the user confirms ("Stop query execution?") tells the statement
// running then to stop, once.
//
// While any run goes, RunInProgress() is true: command states, timers and deferred work that need a
// connection or show a box consult it, and work that must not run in the middle of a run waits for
// its end with AfterRun.
//
//   TStoppableRun stop(StopButton, TStoppableRun::TLook::Enable);
//   stop.Begin(connection);           // or stop.WatchDataSet(dataSet, grid viewport)
//   ... run the statement ...
//   stop.End();                       // or let a TStoppableRun::TScope do both
//   if (stop.StopConfirmed()) ...     // the user's Stop ended it

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QWidget;
class TDataSet;
class TDLSQLDataSet;
class TDLSQLiteDatabase;
class TDroqButton;
class TInputHold;
class TStoppableBusyWait;

// Asks "Stop query execution?" as a question of Owner's window; true for Yes.
bool AskStopQueryExecution(QWidget* Owner);

// True while any stoppable run goes, from its Begin to its End.
bool RunInProgress();

// Runs Call at once when no run goes; otherwise once the last run has ended, from the event loop
// (it waits again when another run has begun by then). Dropped when Context is destroyed first.
void AfterRun(QObject* Context, std::function<void()> Call);

// Tells when the runs become visible and end, for what shows their state (command states).
class TRunNotifier : public QObject {
  Q_OBJECT

signals:
  // The first pump of a run: from now on the window takes input during the run. Raised inside the
  // run (inside the engine's callback): a handler reads no connection.
  void RunShown();
  // The last run ended; raised after the work waiting in AfterRun was queued.
  void RunEnded();
};
TRunNotifier* RunNotifier();

class TStoppableRun : public QObject {
  Q_OBJECT

public:
  // How long a run goes before Stop is offered, and the least time between two looks at its input.
  static constexpr qint64 StopDelayMs = 3000;
  static constexpr qint64 ProgressIntervalMs = 10;

  // How Button offers Stop: enabled while offered (and disabled otherwise), or shown while offered
  // (and hidden otherwise).
  enum class TLook { Enable, Show };

  TStoppableRun(TDroqButton* Button, TLook Look, QObject* Parent = nullptr);
  // Ends a run still going.
  ~TStoppableRun() override;

  // Watches Connection's progress until End. Answers false, and watches nothing, when this object
  // watches a run already or there is no connection.
  bool Begin(TDLSQLiteDatabase* Connection);
  void End();
  bool Running() const { return FRunning; }
  // The user confirmed Stop during the current run (or the last one, once it ended).
  bool StopConfirmed() const { return FStopConfirmed; }
  TDroqButton* Button() const { return FButton; }

  // Watches the long work of DataSet (an SQL data set: its LongWorkStarted .. LongWorkEnded) as a
  // run, unless this object watches a run already. Work that a paint of Painted asks for is not
  // watched: no question opens from inside a paint. A null data set stops watching.
  void WatchDataSet(TDataSet* DataSet, QWidget* Painted);

  // Begins in its constructor and ends in its destructor.
  class TScope {
  public:
    TScope(TStoppableRun* Run, TDLSQLiteDatabase* Connection) : FRun(Run), FBegun(Run && Run->Begin(Connection)) {}
    ~TScope() {
      if (FBegun && FRun)
        FRun->End();
    }
    TScope(const TScope&) = delete;
    TScope& operator=(const TScope&) = delete;

  private:
    QPointer<TStoppableRun> FRun;
    bool FBegun;
  };

signals:
  // The user confirmed Stop; raised once per run, before the statement is told.
  void OnStop(QObject* Sender);

private:
  void Progress(QObject* Sender, bool& Continue);
  void StopClicked();
  void OfferStop(bool Value);
  void WorkStarted();
  void WorkEnded();

  TDroqButton* FButton;
  TLook FLook;
  QPointer<TDLSQLiteDatabase> FConnection;
  QPointer<TDLSQLDataSet> FDataSet;
  QPointer<QWidget> FPainted;
  std::unique_ptr<TInputHold> FInputHold;
  QElapsedTimer FStarted;
  QElapsedTimer FLastPump;
  bool FRunning = false;
  // The run was begun by the data set's long work (and ends with it).
  bool FWorkRun = false;
  // A work run's wait for another program's lock: stoppable, as the user's statements' waits are.
  std::unique_ptr<TStoppableBusyWait> FLockWait;
  bool FInPump = false;
  bool FStopConfirmed = false;
  // Until the statement running when the user confirmed Stop was told: the program's own statements
  // after it (the end of the run) are not.
  bool FStopPending = false;
};
