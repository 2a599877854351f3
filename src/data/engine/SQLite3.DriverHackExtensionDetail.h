#pragma once
// The driver class the program uses: the automatic extensions of TSQLite3DriverHackExtensions plus
// the inspection of extension libraries (which SQL functions and collations a library registers),
// and the program's list of inspected extensions, kept in line with the driver's automatic
// extensions and the extensions loaded into a database.

#include "SQLite3.DriverHack.h"
#include "SQLite3.ExtensionInfo.h"

#include <memory>

class TDLSQLiteDatabaseExt;
class TRecordingRoutines;

class TSQLite3DriverHackExtensionDetail : public TSQLite3DriverHackExtensions {
public:
  TSQLite3DriverHackExtensionDetail();
  ~TSQLite3DriverHackExtensionDetail() override;

  // Empties Info's lists and fills them with what its library registers (CollectExtensionDetail).
  void UpdateExtensionInfo(TSQLiteExtensionInfo* Info);
  // Runs the entry point of the library FileName (the engine's default when EntryPoint is empty) on a
  // scratch in-memory connection, inside the driver lock, and lists the functions and collations it
  // registers there. Nothing in the engine changes: the entry point gets a private copy of the API
  // table; connections opened meanwhile, on any thread, initialise every automatic extension as
  // usual. A library that does not load or lacks the entry point gives empty lists, no message.
  void CollectExtensionDetail(const QString& FileName, const QString& EntryPoint, TSQLiteFunctionList& Functions,
                              TSQLiteCollationList& Collations);

protected:
  void DoBeforeUnload() override;

private:
  // The private table of the loaded engine, taken at the first inspection (see TRecordingRoutines).
  std::unique_ptr<TRecordingRoutines> FRecordingRoutines;
};

// One entry per extension library and entry point that the driver registers automatically or that
// the database has loaded; each entry is inspected once, when it joins the list.
class TExtensionInfoList : public TDroqObjectList<TSQLiteExtensionInfo> {
  Q_OBJECT

public:
  Q_INVOKABLE TExtensionInfoList() = default;
  Q_INVOKABLE explicit TExtensionInfoList(bool AOwnsObjects) : TDroqObjectList<TSQLiteExtensionInfo>(AOwnsObjects) {}

  // Brings the list in line with the automatic extensions of Database's driver and the extensions
  // Database has loaded; without a database, with the process-wide driver's automatic extensions
  // (EInvalidCast when that driver is not a TSQLite3DriverHackExtensionDetail). True when an entry
  // left or joined the list or changed its Auto or Loaded flag.
  bool Update(TDLSQLiteDatabaseExt* Database);
  // The same with the driver and the database's extension record given (none: no database).
  bool Update(TSQLite3DriverHackExtensionDetail& Driver, const TExtensionList* Loaded);
  // Drops the entries NewList lacks, takes over the flags of those it has, and appends (inspected
  // by Driver) those it adds.
  bool MergeExtensionInfos(const TExtensionInfoList& NewList, TSQLite3DriverHackExtensionDetail& Driver);
  // The entry with that file name and entry point, both letter case aside.
  TSQLiteExtensionInfo* FindExtensionInfo(const QString& FileName, const QString& EntryPoint) const;
};

// Makes TSQLite3DriverHackExtensionDetail the driver class (after SQLite3DriverHackModuleStart) and
// registers the info classes.
void SQLite3DriverHackExtensionDetailModuleStart();
