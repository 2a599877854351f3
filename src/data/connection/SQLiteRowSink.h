#pragma once
// Where the connection hands the rows of a window it steps. The connection owns the statement, the
// engine's locks, the events and the progress reports; the receiver owns the records the values go
// into and whatever state of its own the rows change. So the connection loads rows without knowing
// the data sets that show them.

#include <QtGlobal>

struct sqlite3_stmt;

class ISQLiteRowSink {
public:
  virtual ~ISQLiteRowSink() = default;
  // The window starts on Statement, prepared and about to be stepped (BeforeExecute has fired); not
  // called for a handle without a prepared statement.
  virtual void Begin(sqlite3_stmt* Statement) = 0;
  // A row of the window is current on Statement: the receiver reads its columns now (they are valid
  // until the next step). The connection's engine lock is held meanwhile.
  virtual void TakeRow(sqlite3_stmt* Statement) = 0;
  // Count rows of the result have been stepped so far, those before the window included.
  virtual void RowsStepped(qint64 Count) = 0;
  // The result has no more rows.
  virtual void EndReached() = 0;
  // The progress handler or an interrupt stopped the window early; the rows taken so far stay.
  virtual void Stopped() = 0;
};
