#pragma once
// Learning what an extension library registers without touching the engine. The library's entry
// point runs on a scratch in-memory connection and receives a private copy of the engine's extension
// API table in which the seven registration entries are recorders: each passes the call on to the
// engine unchanged and notes the function or collation, but only for calls on the connection being
// inspected. The engine's own table, its automatic extensions and every other connection stay as
// they are.

#include <QString>
#include <sqlite3.h>

class TSQLite3Driver;
class TSQLiteFunctionList;
class TSQLiteCollationList;

// An extension's entry point, as the engine calls it.
using TExtensionEntryPoint = int (*)(sqlite3* Db, char** Error, const sqlite3_api_routines* Routines);

// How many entries the extension API table of an engine of that version holds
// (sqlite3_libversion_number). An engine newer than the header this program was built with is
// counted as the header's table.
int ExtensionAPIRoutineCount(int VersionNumber);

// The private table for one engine. Every holder of the same engine shares one copy, made by the
// first. It outlives its holders: it is kept while the engine stays in the process, since an inspected
// library may keep the pointer and call through it from the functions it registered elsewhere.
class TRecordingRoutines {
public:
  explicit TRecordingRoutines(const sqlite3_api_routines* Engine);
  ~TRecordingRoutines();
  TRecordingRoutines(const TRecordingRoutines&) = delete;
  TRecordingRoutines& operator=(const TRecordingRoutines&) = delete;

  const sqlite3_api_routines* Engine() const;
  // The table to hand to an entry point.
  const sqlite3_api_routines* Table() const;
  // Entries in the table, as many as the engine has.
  int Count() const;

  // Calls Entry on Db with the private table and appends what it registers on Db to the lists. Answers
  // the entry point's result; Error receives its error text (engine memory).
  int Run(TExtensionEntryPoint Entry, sqlite3* Db, char** Error, TSQLiteFunctionList& Functions,
          TSQLiteCollationList& Collations) const;

private:
  int FSlot;
};

// Loads FileName (like the engine: as given, then with ".so" added), runs EntryPoint (the engine's
// default, DefaultExtensionEntryPoint, when empty) on a scratch ":memory:" connection of Driver through Routines, and
// unloads the library again unless the entry point asked to stay loaded. The lists are emptied first; a library that
// does not load or lacks the entry point leaves them empty without a message; a failing entry point keeps what it
// registered before it failed. The caller serialises inspections.
void InspectExtensionLibrary(const TSQLite3Driver& Driver, const TRecordingRoutines& Routines, const QString& FileName,
                             const QString& EntryPoint, TSQLiteFunctionList& Functions,
                             TSQLiteCollationList& Collations);
