#pragma once
// The engine's busy or locked answer: the one failure an undo may meet once and get past when it is
// tried again; any other failure is final.

#include "SQLite3.Types.h"

#include <exception>

inline bool IsBusyAnswer(const std::exception_ptr& Failure) {
  try {
    std::rethrow_exception(Failure);
  } catch (const ESQLiteException& E) {
    const int code = E.GetParam(QStringLiteral("ErrorCode")).toInt() & 0xff;
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
  } catch (...) {
    return false;
  }
}
