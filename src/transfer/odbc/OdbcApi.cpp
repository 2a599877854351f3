/*
 * Wraps the ODBC C interface so that its callers deal with exceptions, Qt strings and owned
 * handles. Return codes go through Check, which gathers the driver's records and throws them as
 * one EOdbcError whose text has passed the password mask. Text crosses the border as 16-bit units,
 * with driver lengths counted in bytes or units depending on the call. Handles hang on a parent:
 * the one environment comes first, then connections, then statements, and a failed allocation is
 * explained by the parent's records.
 */
#include "OdbcApi.h"

#include <QStringList>

namespace odbc {

// The static is set up once, even when several threads call first. If the lambda throws, it stays
// unset and the next call tries again.
SQLHENV Environment() {
  static SQLHENV env = [] {
    SQLHENV handle = SQL_NULL_HENV;
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &handle)))
      throw EOdbcError(QStringLiteral("The ODBC driver manager could not make an environment"));
    // The version must be declared before a connection is allocated on the environment; the driver
    // manager refuses the allocation otherwise.
    Check(SQLSetEnvAttr(handle, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0), SQL_HANDLE_ENV,
          handle);
    return handle;
  }();
  return env;
}

std::vector<SQLWCHAR> ToWide(const QString& Text) {
  // The extra unit is the NUL, so an empty text still gives a one-unit buffer with a usable data
  // pointer.
  std::vector<SQLWCHAR> result(size_t(Text.size()) + 1, 0);
  static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "SQLWCHAR must be 16 bits");
  for (qsizetype i = 0; i < Text.size(); ++i)
    result[size_t(i)] = SQLWCHAR(Text.at(i).unicode());
  return result;
}

QString FromWide(const SQLWCHAR* Text, qsizetype Length) {
  if (!Text)
    return QString();
  if (Length < 0) {
    Length = 0;
    while (Text[Length])
      ++Length;
  }
  return QString(reinterpret_cast<const QChar*>(Text), Length);
}

QString Diagnostics(SQLSMALLINT HandleType, SQLHANDLE Handle) {
  QStringList lines;
  for (SQLSMALLINT record = 1; record < 64; ++record) {
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    // Asked with no buffer first, only to learn the message's length in characters; the second
    // call then reads it whole. Records count from 1, and the first number without a record ends
    // the loop.
    SQLRETURN rc = SQLGetDiagRecW(HandleType, Handle, record, state, &native, nullptr, 0, &length);
    if (!Succeeded(rc))
      break;
    std::vector<SQLWCHAR> message(size_t(length) + 1, 0);
    rc = SQLGetDiagRecW(HandleType, Handle, record, state, &native, message.data(), SQLSMALLINT(message.size()),
                        &length);
    if (!Succeeded(rc))
      break;
    lines.append(QStringLiteral("[%1] %2").arg(FromWide(state, 5), FromWide(message.data())));
  }
  return MaskConnectionPassword(lines.join(u'\n'));
}

void Check(SQLRETURN Result, SQLSMALLINT HandleType, SQLHANDLE Handle, const QString& Context) {
  // SQL_NO_DATA passes as no failure, so a caller that cares about it must look at the code
  // itself.
  if (Succeeded(Result) || Result == SQL_NO_DATA)
    return;
  QString message = Handle != SQL_NULL_HANDLE ? Diagnostics(HandleType, Handle) : QString();
  if (message.isEmpty())
    message = Context.isEmpty() ? QStringLiteral("ODBC call failed (%1)").arg(Result) : Context;
  throw EOdbcError(message);
}

namespace {

bool IsPasswordKey(QStringView Key) {
  const QString key = Key.trimmed().toString();
  return key.compare(QLatin1String("PWD"), Qt::CaseInsensitive) == 0 ||
         key.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0;
}

} // namespace

// Copies the string pair by pair and swaps only password values: "UID=a;PWD={x;y};DB=z" becomes
// "UID=a;PWD=******;DB=z". Other values keep their braces and spacing exactly.
QString MaskConnectionPassword(const QString& ConnectionString) {
  QString result;
  result.reserve(ConnectionString.size());
  qsizetype i = 0;
  const qsizetype n = ConnectionString.size();
  while (i < n) {
    // The key runs to "=" or ";".
    const qsizetype keyStart = i;
    while (i < n && ConnectionString.at(i) != u'=' && ConnectionString.at(i) != u';')
      ++i;
    const QStringView key = QStringView(ConnectionString).mid(keyStart, i - keyStart);
    result += key;
    if (i >= n)
      break;
    if (ConnectionString.at(i) == u';') {
      result += u';';
      ++i;
      continue;
    }
    result += u'=';
    ++i;
    // A braced value may hold ";" and ends at a single "}" ("}}" is one brace).
    const qsizetype valueStart = i;
    if (i < n && ConnectionString.at(i) == u'{') {
      ++i;
      // A brace that is not closed runs to the end of the text, so the whole rest counts as the
      // value.
      while (i < n) {
        if (ConnectionString.at(i) == u'}') {
          if (i + 1 < n && ConnectionString.at(i + 1) == u'}') {
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
    }
    while (i < n && ConnectionString.at(i) != u';')
      ++i;
    if (IsPasswordKey(key))
      result += QLatin1String(cPasswordMask);
    else
      result += QStringView(ConnectionString).mid(valueStart, i - valueStart);
  }
  return result;
}

THandle::THandle(SQLSMALLINT Type, SQLHANDLE Parent) : FType(Type) {
  const SQLRETURN rc = SQLAllocHandle(Type, Parent, &FHandle);
  if (!Succeeded(rc)) {
    FHandle = SQL_NULL_HANDLE;
    // A handle that was not made has no records of its own, so the parent is asked: the connection
    // for a statement, the environment otherwise.
    Check(rc, Type == SQL_HANDLE_STMT ? SQL_HANDLE_DBC : SQL_HANDLE_ENV, Parent,
          QStringLiteral("Could not allocate an ODBC handle"));
    // Check returns quietly on SQL_NO_DATA; this throw keeps the rule that a finished constructor
    // has a handle.
    throw EOdbcError(QStringLiteral("Could not allocate an ODBC handle"));
  }
}

THandle::~THandle() { Reset(); }

void THandle::Reset() {
  if (FHandle != SQL_NULL_HANDLE)
    SQLFreeHandle(FType, FHandle);
  FHandle = SQL_NULL_HANDLE;
}

QString GetText(SQLHSTMT Statement, SQLUSMALLINT Column, bool* IsNull) {
  QString result;
  if (IsNull)
    *IsNull = false;
  SQLWCHAR buffer[512];
  for (;;) {
    SQLLEN indicator = 0;
    const SQLRETURN rc = SQLGetData(Statement, Column, SQL_C_WCHAR, buffer, sizeof(buffer), &indicator);
    if (rc == SQL_NO_DATA)
      break;
    Check(rc, SQL_HANDLE_STMT, Statement);
    if (indicator == SQL_NULL_DATA) {
      if (IsNull)
        *IsNull = true;
      return QString();
    }
    // One unit of the buffer goes to the NUL, leaving 511. A value of 600 units reports 1200 bytes
    // at first, so 511 units are taken; the next call reports the remaining 178 bytes and gives
    // 89.
    const qsizetype capacity = qsizetype(sizeof(buffer) / sizeof(SQLWCHAR)) - 1;
    const qsizetype units =
        (indicator == SQL_NO_TOTAL || indicator / qsizetype(sizeof(SQLWCHAR)) > capacity) ? capacity
                                                                                              : indicator / 2;
    result += FromWide(buffer, units);
    // SQL_SUCCESS marks the last piece; SQL_SUCCESS_WITH_INFO asks for another round, which ends
    // at SQL_NO_DATA if nothing is left.
    if (rc == SQL_SUCCESS)
      break;
  }
  return result;
}

qint64 GetInteger(SQLHSTMT Statement, SQLUSMALLINT Column, qint64 Default, bool* IsNull) {
  SQLBIGINT value = 0;
  SQLLEN indicator = 0;
  const SQLRETURN rc = SQLGetData(Statement, Column, SQL_C_SBIGINT, &value, sizeof(value), &indicator);
  // A failed read gives Default with IsNull false, so IsNull tells a real null from an unreadable
  // value only in part: false may mean either a value or a failure.
  if (IsNull)
    *IsNull = Succeeded(rc) && indicator == SQL_NULL_DATA;
  if (!Succeeded(rc) || indicator == SQL_NULL_DATA)
    return Default;
  return value;
}

QString InfoText(SQLHDBC Connection, SQLUSMALLINT InfoType) {
  SQLWCHAR buffer[256] = {};
  SQLSMALLINT length = 0;
  if (!Succeeded(SQLGetInfoW(Connection, InfoType, buffer, sizeof(buffer), &length)))
    return QString();
  // The length comes back in bytes and may exceed the buffer when the answer was cut, hence the
  // halving and the limit of 255 units.
  return FromWide(buffer, qMin<qsizetype>(length / 2, 255));
}

} // namespace odbc
