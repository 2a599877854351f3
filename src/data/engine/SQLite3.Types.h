#pragma once
// Types shared by the engine binding and the connection: the engine error and the English texts of
// the engine's primary result codes.

#include "System.Exceptions.h"

#include <QString>
#include <sqlite3.h>

// An error reported by the SQLite engine. Its "ErrorCode" parameter holds the result code in
// decimal; callers test the parameter, never the message.
class ESQLiteException : public ECustomException {
public:
  using ECustomException::ECustomException;
};

// The engine stopped the statement on request (the progress handler answered stop, or an interrupt):
// the user's Stop, which no fallback may answer by running the work again another way.
bool IsInterruptError(const ESQLiteException& E);

// The English text of a primary result code: empty for 0, "Unknown error, code N" outside 1..26
// (extended codes included).
QString GetSQLiteErrorText(int ErrorCode);

// The engine's extension routine table as published up to sqlite3_create_window_function: only the
// first cSqlite3ApiRoutineCount entries may be read from an engine of that generation. Include
// <sqlite3ext.h> with SQLITE_CORE defined to reach the fields.
using Tsqlite3_api_routines = sqlite3_api_routines;
inline constexpr int cSqlite3ApiRoutineCount = 240;
