#pragma once
// Asking the maker's server for the latest version. The version file is fetched on a worker thread;
// the result (the update dialog, or a message when the check was asked for) and the finishing step
// run on the main thread. At most one check runs at a time.

#include "UpdateInfo.h"

#include <QString>
#include <QThread>
#include <atomic>

namespace VersionCheck {

// Major.Minor.Release.Build; a part that is missing or not a number counts 0.
struct TVersion {
  QString FValue;
  qint32 FMajor = 0;
  qint32 FMinor = 0;
  qint32 FRelease = 0;
  qint32 FBuild = 0;
};

} // namespace VersionCheck

// The text without the characters up to the blank (code 32) at both ends.
QString TrimVersionText(const QString& Text);
void ParseVersion(VersionCheck::TVersion& Version, const QString& Text);
// Takes the text before the first "." (the whole rest without one) off Rest, with its "."; answers it
// as a number, 0 when it is none.
qint32 NextVersionPart(QString& Rest);
// Text (trimmed) as one to four decimal parts separated by ".", each within the 32 bits of its field:
// true and Version filled, or false. The server's answer must read this way before it is compared.
bool ParseCompleteVersion(VersionCheck::TVersion& Version, const QString& Text);
// Negative when A is older than B, 0 when equal, positive when newer.
qint32 CompareVersions(const VersionCheck::TVersion& A, const VersionCheck::TVersion& B);

// True from the start of a check until its finishing step, whichever way the check ends.
extern bool VersionCheckRunning;

// The installed version is the running program's; Silent shows nothing unless a newer version exists.
void CheckForUpdate(bool Silent, const TUpdateInfo& UpdateInfo);
// Does nothing while a check runs (and for a silent check under a debugger).
void StartVersionCheck(const QString& InstalledVersion, const TUpdateInfo& UpdateInfo, bool Silent);
// The trimmed body of the version file; empty when the download failed or the body holds no version
// (it does not start with a digit). Only the first cMaxVersionAnswer bytes are taken: a longer answer
// is empty too, with Error set.
constexpr qint64 cMaxVersionAnswer = 4096;
QString GetWebVersion(const QString& Url);
QString GetWebVersion(const QString& Url, QString& Error);
// Main thread: the update dialog when WebVersion is newer (silent checks too), else, unless Silent,
// the most-recent-version message, Error, the no-version-number message for a WebVersion that does
// not parse completely, or the could-not-connect message.
void ShowCheckResult(const QString& InstalledVersion, const QString& WebVersion, bool Silent,
                     const TUpdateInfo& UpdateInfo, const QString& Error = QString());

class TCheckVersionThread : public QThread {
  Q_OBJECT

public:
  explicit TCheckVersionThread(const TUpdateInfo& UpdateInfo);

  QString FOldVersion;
  QString FNewVersion;
  // Why FNewVersion is empty, when the server answered something that is no version.
  QString FError;
  TUpdateInfo FUpdateInfo;
  bool FSilent = false;

  // Ends the download early (the application is quitting).
  void Abort() { FAbort = true; }

protected:
  void run() override;

private:
  std::atomic_bool FAbort{false};
};
