#pragma once
// Once a change is committed it is done, whatever follows. The view's refresh after it (versions read
// again, the rows selected again) can still fail: that is reported as its own problem, never as a
// failure of the change, which a user would then repeat (a paste pasted twice).
//
//   database->Commit();
//   RefreshAfterCommit([&] { dataSet->Refresh(); });
//   RefreshAfterCommit([&] { ReadRowBack(); }, cSavedButNotReRead);   // what could not be read, named

#include "SysUtils.h"
#include "System.Abort.h"

#include <QString>
#include <utility>

// The start of every message about a change that committed.
inline const QString cSaved = QStringLiteral("Saved; ");
inline const QString cSavedButNotRefreshed = cSaved + QStringLiteral("the view could not be refreshed: ");
inline const QString cSavedButNotReRead = cSaved + QStringLiteral("the row could not be re-read: ");

template <class F> void RefreshAfterCommit(F&& Refresh, const QString& Saved = cSavedButNotRefreshed) {
  try {
    std::forward<F>(Refresh)();
  } catch (const EAbort&) {
    throw;
  } catch (...) {
    throw Exception(Saved + ExceptionMessage(std::current_exception()));
  }
}
