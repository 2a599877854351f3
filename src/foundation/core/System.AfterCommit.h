#pragma once
// Once a change is committed it is done, whatever follows. The view's refresh after it (versions read
// again, the rows selected again) can still fail: that is reported as its own problem, never as a
// failure of the change, which a user would then repeat (a paste pasted twice).
//
//   database->Commit();
//   RefreshAfterCommit([&] { dataSet->Refresh(); });

#include "SysUtils.h"
#include "System.Abort.h"

#include <QString>
#include <utility>

// The start of every message about a change that committed.
inline const QString cSaved = QStringLiteral("Saved; ");
inline const QString cSavedButNotRefreshed = QStringLiteral("Saved; the view could not be refreshed: ");

template <class F> void RefreshAfterCommit(F&& Refresh) {
  try {
    std::forward<F>(Refresh)();
  } catch (const EAbort&) {
    throw;
  } catch (...) {
    throw Exception(cSavedButNotRefreshed + ExceptionMessage(std::current_exception()));
  }
}
