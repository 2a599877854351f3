#pragma once
// The Stop of a shown data set's own long work, outside any run of the user's script: a jump to the
// end, a sort, a filter or a window of rows runs the data set's statement for the user, as long as it
// takes. While that work runs (the SQL data set's LongWorkStarted .. LongWorkEnded) the connection's
// progress is watched: once it has run StopDelayMs, the Stop button shows, and the engine's progress
// pumps the button's window (input elsewhere waits, paints go on); a Stop the user confirms ends the
// statement. Rows a paint asks for are read without the pump: no question opens inside a paint.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

class QWidget;
class TDataSet;
class TDLSQLDataSet;
class TDLSQLiteDatabase;
class TDroqButton;

// Asks "Stop query execution?" as a question of Owner's window; true for Yes.
bool AskStopQueryExecution(QWidget* Owner);

class TLongWorkStop : public QObject {
  Q_OBJECT

public:
  static constexpr qint64 StopDelayMs = 3000;
  static constexpr qint64 ProgressIntervalMs = 10;

  // Button is hidden until work has run StopDelayMs; Painted is the widget whose paint may read rows.
  TLongWorkStop(TDroqButton* Button, QWidget* Painted, QObject* Parent = nullptr);
  ~TLongWorkStop() override;

  void SetDataSet(TDataSet* Value);
  bool Watching() const { return FConnection != nullptr; }

private:
  void WorkStarted();
  void WorkEnded();
  void Progress(QObject* Sender, bool& Continue);
  void StopClicked();
  void Unhook();

  TDroqButton* FButton;
  QPointer<QWidget> FPainted;
  QPointer<TDLSQLDataSet> FDataSet;
  QPointer<TDLSQLiteDatabase> FConnection;
  QElapsedTimer FStarted;
  QElapsedTimer FLastPump;
  bool FInPump = false;
  bool FStopPending = false;
  bool FAsked = false;
};
