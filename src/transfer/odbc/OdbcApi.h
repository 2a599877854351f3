#pragma once
// Inside the ODBC source only (it brings the driver manager's headers). The driver manager's plumbing shared by the ODBC source: one environment for the process, handles
// freed by their owners, diagnostics turned into exceptions, and text as 16-bit SQLWCHAR (UTF-16),
// never wchar_t.
//
// Passwords: a connection string travels whole only into SQLDriverConnect. Every text made from one
// for a person (an error, a log line, the editor's field) goes through MaskConnectionPassword.

#include "OdbcConnectionString.h"

#include <QString>
#include <memory>
#include <sql.h>
#include <sqlext.h>
#include <vector>

namespace odbc {

// The process's ODBC 3 environment, made on first use (after ODBCSYSINI and ODBCINI are read).
SQLHENV Environment();

// The text as SQLWCHAR units ending in a NUL.
std::vector<SQLWCHAR> ToWide(const QString& Text);
// Length in units; a negative length reads up to the NUL.
QString FromWide(const SQLWCHAR* Text, qsizetype Length = -1);

// Every diagnostic record of the handle, "[state] message" per line; passwords masked.
QString Diagnostics(SQLSMALLINT HandleType, SQLHANDLE Handle);
// Raises EOdbcError with Diagnostics (or Context alone when there are none) unless Result succeeded.
void Check(SQLRETURN Result, SQLSMALLINT HandleType, SQLHANDLE Handle, const QString& Context = QString());
inline bool Succeeded(SQLRETURN Result) { return Result == SQL_SUCCESS || Result == SQL_SUCCESS_WITH_INFO; }

// An owned handle of one type, freed when the owner goes.
class THandle {
public:
  THandle() = default;
  THandle(SQLSMALLINT Type, SQLHANDLE Parent);
  ~THandle();
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  SQLHANDLE Get() const { return FHandle; }
  SQLSMALLINT Type() const { return FType; }
  void Reset();

private:
  SQLSMALLINT FType = 0;
  SQLHANDLE FHandle = SQL_NULL_HANDLE;
};

// Text of a result column by SQLGetData (any length); null reads as an empty text, IsNull tells.
QString GetText(SQLHSTMT Statement, SQLUSMALLINT Column, bool* IsNull = nullptr);
// An integer result column; null or unreadable gives Default.
qint64 GetInteger(SQLHSTMT Statement, SQLUSMALLINT Column, qint64 Default = 0, bool* IsNull = nullptr);

// The driver's SQLGetInfo answer as text.
QString InfoText(SQLHDBC Connection, SQLUSMALLINT InfoType);

} // namespace odbc
