/*
 * Turns SQLite result codes into answers for the rest of the program: whether an error means the
 * statement was interrupted, and the English text for a code. It also stops the build when the
 * extension routine table of the SQLite header does not have the expected layout.
 */
#include "SQLite3.Types.h"

#define SQLITE_CORE 1 // the table's fields only, not the routine macros of an extension
#include <cstddef>
#include <sqlite3ext.h>

// Counted in pointers, the field must sit at index 239, which makes 240 entries up to and
// including it.
static_assert(offsetof(sqlite3_api_routines, create_window_function) == (cSqlite3ApiRoutineCount - 1) * sizeof(void*),
              "the routine table must end its published part with sqlite3_create_window_function");

bool IsInterruptError(const ESQLiteException& E) {
  bool ok = false;
  const int code = E.GetParam(QStringLiteral("ErrorCode")).toInt(&ok);
  // The low byte of an extended code is its primary code, so extended forms match too. A missing
  // or non-numeric parameter answers false.
  return ok && (code & 0xff) == SQLITE_INTERRUPT;
}

QString GetSQLiteErrorText(int ErrorCode) {
  static const char* const texts[] = {
      "",
      "SQL error or missing database",
      "An internal logic error in SQLite",
      "Access permission denied",
      "Callback routine requested an abort",
      "The database file is locked",
      "A table in the database is locked",
      "A malloc() failed",
      "Attempt to write a readonly database",
      "Operation terminated by sqlite_interrupt()",
      "Some kind of disk I/O error occurred",
      "The database disk image is malformed",
      "Table or record not found",
      "Insertion failed because database is full",
      "Unable to open the database file",
      "Database lock protocol error",
      "Database is empty",
      "The database schema changed",
      "String or BLOB exceeds size limit",
      "Abort due to constraint violation",
      "Data type mismatch",
      "Library used incorrectly",
      "Uses OS features not supported on host",
      "Authorization denied",
      "Auxiliary database format error",
      "Second parameter to sqlite3_bind out of range",
      "File is encrypted or not a database",
  };
  // The table has 27 texts, indexed by code 0 to 26. A new text must go in at its code's position,
  // or the later ones shift.
  constexpr int count = static_cast<int>(sizeof(texts) / sizeof(texts[0]));
  if (ErrorCode >= 0 && ErrorCode < count)
    return QString::fromLatin1(texts[ErrorCode]);
  return QStringLiteral("Unknown error, code %1").arg(ErrorCode);
}
