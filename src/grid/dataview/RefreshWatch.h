#pragma once
// The watch of a shown result over its connection, one for the data tab and the SQL tab. The
// connection announces every change it sees (its own statements, another program's writes through the
// file watch); from such a notice the owner's check runs every 100 ms until the rows show what the
// connection saw, and ends while nothing is owed (the tab in the background, another window active,
// no rows open), so an idle program does no work. A failing check is logged, once while its message
// repeats, and runs again at the next tick.
//
// The watch also keeps how long the result's statement last ran: a refresh the window starts by
// itself never runs again a statement that ran long (RanLong), it only says that the rows are out of
// date and leaves the re-run to the user.

#include "System.Events.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class IAsync;
class TDLSQLiteDatabase;

class TRefreshWatch : public QObject {
  Q_OBJECT

public:
  // The connection's schema and data versions as its change check recorded them, and its live
  // change count.
  struct TVersions {
    QString Schema;
    QString Data;
    qint64 Changes = 0;
    bool operator==(const TVersions&) const = default;
  };

  // A statement that ran this long is not run again behind the user's back: as long as the window
  // lets a run go before it offers Stop.
  static constexpr qint64 LongRunMs = 3000;
  static constexpr int CheckIntervalMs = 100;

  // Owner names the log entries. MayCheck: whether the owner looks at all now (beside the versions);
  // Check: the owner's look, which schedules its refresh when one is due.
  TRefreshWatch(QObject* Owner, std::function<bool()> MayCheck, std::function<void()> Check);
  // The checks stop first: none runs on a dying owner.
  ~TRefreshWatch() override;

  // Follows Database's change notice from now on (the connection the owner's rows come from); none
  // stops following.
  void Watch(TDLSQLiteDatabase* Database);
  TDLSQLiteDatabase* Database() const { return FDatabase.data(); }
  // Starts the 100 ms checks when a change is owed and they are not running.
  void Start();
  // MayCheck, and the watched connection saw versions the rows do not show yet.
  bool Owed() const;
  // The versions the rows show.
  const TVersions& Last() const { return FLast; }
  void SetLast(const TVersions& Value) { FLast = Value; }
  // Database's versions; false when it is not open.
  static bool ReadVersions(TDLSQLiteDatabase* Database, TVersions& Versions);
  // Database's versions differ from Last (false when it is not open).
  bool Changed(TDLSQLiteDatabase* Database) const;

  // Around every run of the result's statement: how long it took decides RanLong.
  void RunStarted() { FRun.start(); }
  void RunEnded() { FRanLong = FRun.isValid() && FRun.elapsed() >= LongRunMs; }
  void SetRanLong(bool Value) { FRanLong = Value; }
  bool RanLong() const { return FRanLong; }

private:
  void DatabaseChange(QObject*) { Start(); }
  bool Job();

  QObject* FOwner;
  std::function<bool()> FMayCheck;
  std::function<void()> FCheck;
  QPointer<TDLSQLiteDatabase> FDatabase;
  TVersions FLast;
  bool FChecking = false;
  bool FRanLong = false;
  QElapsedTimer FRun;
  QString FLastError;
  std::shared_ptr<IAsync> FAsync;
};
