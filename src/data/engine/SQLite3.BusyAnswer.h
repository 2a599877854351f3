#pragma once
// The engine's busy or locked answer: the one failure an undo may meet once and get past when it is
// tried again; any other failure is final.

#include "SQLite3.Types.h"
#include "SysUtils.h"

#include <exception>

inline bool IsBusyAnswer(const ESQLiteException& E) {
  const int code = E.GetParam(QStringLiteral("ErrorCode")).toInt() & 0xff;
  return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

inline bool IsBusyAnswer(const std::exception_ptr& Failure) {
  try {
    std::rethrow_exception(Failure);
  } catch (const ESQLiteException& E) {
    return IsBusyAnswer(E);
  } catch (...) {
    return false;
  }
}

// Runs Step, and once more when the engine refused it busy or locked: an undo must not leave a
// transaction open for a later commit to keep. Empty when a try succeeded, else the first failure's
// message.
template <class F> QString TryTwiceWhenBusy(F&& Step) {
  QString error;
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      Step();
      return QString();
    } catch (...) {
      if (error.isEmpty())
        error = ExceptionMessage(std::current_exception());
      if (!IsBusyAnswer(std::current_exception()))
        break;
    }
  }
  return error;
}
