#include "VersionCheck.h"

#include "MessageDlg.h"
#include "System.ScopeGuard.h"
#include "System.Version.h"
#include "WebUpdate.Consts.h"
#include "WebUpdate.Tools.h"
#include "WebUpdate.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <limits>

bool VersionCheckRunning = false;

namespace {

bool DebuggerPresent() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly))
    return false;
  for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
    if (line.startsWith("TracerPid:"))
      return line.mid(10).trimmed() != "0";
  return false;
}

// How long a quitting application waits for a check to give up its transfer.
constexpr int cQuitWaitMs = 2000;
constexpr int cQuitPollMs = 50;

QPointer<TCheckVersionThread> RunningCheck;
bool Quitting = false;

// The application is going: a running transfer is ended so the thread never outlives it.
void StopRunningCheck() {
  Quitting = true;
  TCheckVersionThread* thread = RunningCheck.data();
  if (!thread)
    return;
  // A transfer clears the flag when it starts, so it is set again until the thread ends.
  for (int waited = 0; waited < cQuitWaitMs && !thread->wait(cQuitPollMs); waited += cQuitPollMs)
    thread->Abort();
}

void FinishCheck(TCheckVersionThread* Thread, bool ShowResult) {
  const auto finish = ScopeExit([Thread] {
    LastVersionCheck = QDateTime::currentDateTime();
    VersionCheckRunning = false;
    Thread->deleteLater();
  });
  if (!ShowResult)
    return;
  try {
    ShowCheckResult(Thread->FOldVersion, Thread->FNewVersion, Thread->FSilent, Thread->FUpdateInfo, Thread->FError);
  } catch (...) {
    HandleException();
  }
}

} // namespace

QString TrimVersionText(const QString& Text) {
  qsizetype first = 0, last = Text.size();
  while (first < last && Text.at(first).unicode() <= ' ')
    ++first;
  while (last > first && Text.at(last - 1).unicode() <= ' ')
    --last;
  return Text.mid(first, last - first);
}

qint32 NextVersionPart(QString& Rest) {
  const qsizetype dot = Rest.indexOf(QLatin1Char('.'));
  const QString part = dot < 0 ? Rest : Rest.left(dot);
  Rest = dot < 0 ? QString() : Rest.mid(dot + 1);
  bool ok = false;
  const qint32 value = part.toInt(&ok, 10);
  return ok ? value : 0;
}

void ParseVersion(VersionCheck::TVersion& Version, const QString& Text) {
  Version.FValue = TrimVersionText(Text);
  QString rest = Version.FValue;
  Version.FMajor = NextVersionPart(rest);
  Version.FMinor = NextVersionPart(rest);
  Version.FRelease = NextVersionPart(rest);
  Version.FBuild = NextVersionPart(rest);
}

bool ParseCompleteVersion(VersionCheck::TVersion& Version, const QString& Text) {
  const QString value = TrimVersionText(Text);
  const QStringList parts = value.split(QLatin1Char('.'));
  if (parts.size() > 4)
    return false;
  qint32 numbers[4] = {0, 0, 0, 0};
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const QString& part = parts[i];
    if (part.isEmpty() || part.size() > 10)
      return false;
    qint64 number = 0;
    for (const QChar c : part) {
      if (c < QLatin1Char('0') || c > QLatin1Char('9'))
        return false;
      number = number * 10 + (c.unicode() - u'0');
    }
    if (number > std::numeric_limits<qint32>::max())
      return false;
    numbers[i] = qint32(number);
  }
  Version.FValue = value;
  Version.FMajor = numbers[0];
  Version.FMinor = numbers[1];
  Version.FRelease = numbers[2];
  Version.FBuild = numbers[3];
  return true;
}

qint32 CompareVersions(const VersionCheck::TVersion& A, const VersionCheck::TVersion& B) {
  // Compared rather than subtracted: a difference of two large parts would overflow.
  const auto order = [](qint32 X, qint32 Y) { return X < Y ? -1 : X > Y ? 1 : 0; };
  if (const qint32 c = order(A.FMajor, B.FMajor))
    return c;
  if (const qint32 c = order(A.FMinor, B.FMinor))
    return c;
  if (const qint32 c = order(A.FRelease, B.FRelease))
    return c;
  return order(A.FBuild, B.FBuild);
}

namespace {

// A buffer that holds at most Limit bytes: a write past it fails, and the transfer with it.
class TBoundedBuffer : public QBuffer {
public:
  explicit TBoundedBuffer(qint64 Limit) : FLimit(Limit) {}
  bool Overflowed() const { return FOverflowed; }

protected:
  qint64 writeData(const char* Data, qint64 Length) override {
    if (size() + Length > FLimit) {
      FOverflowed = true;
      return -1;
    }
    return QBuffer::writeData(Data, Length);
  }

private:
  qint64 FLimit;
  bool FOverflowed = false;
};

QString FetchWebVersion(const QString& Url, std::atomic_bool& Abort, QString& Error) {
  Error.clear();
  qint64 total = 0, lastRead = 0, received = 0;
  // A version number is a few bytes: an answer of any size is read only that far.
  TBoundedBuffer buffer(cMaxVersionAnswer);
  buffer.open(QIODevice::WriteOnly);
  if (!DownloadToStream(Url, false, buffer, Abort, total, lastRead, received)) {
    if (buffer.Overflowed())
      Error = SVersionAnswerTooLarge.arg(Url);
    return QString();
  }
  QString text = TrimVersionText(QString::fromUtf8(buffer.data()));
  // An error page or an empty body holds no version.
  if (text.isEmpty() || text.at(0) < QLatin1Char('0') || text.at(0) > QLatin1Char('9'))
    return QString();
  return text;
}

} // namespace

QString GetWebVersion(const QString& Url, QString& Error) {
  std::atomic_bool abort{false};
  return FetchWebVersion(Url, abort, Error);
}

QString GetWebVersion(const QString& Url) {
  QString error;
  return GetWebVersion(Url, error);
}

void ShowCheckResult(const QString& InstalledVersion, const QString& WebVersion, bool Silent,
                     const TUpdateInfo& UpdateInfo, const QString& Error) {
  // The messages show the server's words as plain text, shortened.
  constexpr qsizetype cShownAnswer = 100;
  if (WebVersion.isEmpty()) {
    if (!Silent)
      MessageDlg(Error.isEmpty() ? SCouldNotConnect.arg(UpdateInfo.UrlHomePage) : Error, mtWarning, {mbOK});
    return;
  }
  VersionCheck::TVersion installed, web;
  ParseVersion(installed, InstalledVersion);
  // The server's answer is compared only when every part of it reads: a part too large for its field
  // or a word among the numbers would otherwise count as 0.
  if (!ParseCompleteVersion(web, WebVersion)) {
    if (!Silent)
      MessageDlg(SNoVersionNumber.arg(UpdateInfo.UrlVersion, WebVersion.left(cShownAnswer)), mtWarning, {mbOK});
    return;
  }
  if (CompareVersions(installed, web) < 0)
    ShowUpdateDialog(InstalledVersion, WebVersion, UpdateInfo);
  else if (!Silent)
    MessageDlg(SMostRecentVersion + QLatin1Char(' ') + UpdateInfo.ProductName + QStringLiteral(": ") +
                   InstalledVersion + QLatin1Char('.'),
               mtInformation, {mbOK});
}

TCheckVersionThread::TCheckVersionThread(const TUpdateInfo& UpdateInfo) : FUpdateInfo(UpdateInfo) {}

void TCheckVersionThread::run() {
  try {
    FNewVersion = FetchWebVersion(FUpdateInfo.UrlVersion, FAbort, FError);
  } catch (...) {
    FNewVersion.clear();
    FError.clear();
  }
}

void StartVersionCheck(const QString& InstalledVersion, const TUpdateInfo& UpdateInfo, bool Silent) {
  if (VersionCheckRunning)
    return;
  if (Silent && DebuggerPresent())
    return;
  VersionCheckRunning = true;
  // Until the thread runs, a failure here is the only way out.
  auto notStarted = ScopeExit([] { VersionCheckRunning = false; });
  auto* thread = new TCheckVersionThread(UpdateInfo);
  thread->FOldVersion = InstalledVersion;
  thread->FSilent = Silent;
  // The thread object lives on the main thread, so the result step runs there.
  QObject::connect(
      thread, &QThread::finished, thread, [thread] { FinishCheck(thread, !Quitting); }, Qt::QueuedConnection);
  static const bool waitsAtExit = [] {
    qAddPostRoutine(StopRunningCheck);
    return true;
  }();
  (void)waitsAtExit;
  RunningCheck = thread;
  thread->start();
  notStarted.Dismiss();
}

void CheckForUpdate(bool Silent, const TUpdateInfo& UpdateInfo) {
  const QString installed = FileVersionInfo::GetVersionInfo(QCoreApplication::applicationFilePath())->FileVersion();
  StartVersionCheck(installed, UpdateInfo, Silent);
}
