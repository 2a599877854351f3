#include "FileNotification.h"

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr quint32 FilterFileName = 1;
constexpr quint32 FilterDirName = 2;
constexpr quint32 FilterAttributes = 4;
constexpr quint32 FilterSize = 8;
constexpr quint32 FilterLastWrite = 16;
constexpr quint32 FilterLastAccess = 32;
constexpr quint32 FilterCreation = 64;
constexpr quint32 FilterSecurity = 256;

constexpr quint32 NameEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr quint32 RootEvents = IN_DELETE_SELF | IN_MOVE_SELF;

// A file as its folder entry shows it; all zero when it does not exist. Device and inode tell a file
// that replaced the watched one (by a rename, or deleted and made again) from the one seen before.
struct TFileState {
  bool Exists = false;
  quint64 Size = 0;
  quint32 Attributes = 0;
  qint64 LastWrite = 0;
  qint64 Creation = 0;
  qint64 LastAccess = 0;
  quint64 Device = 0;
  quint64 Inode = 0;
};

qint64 Nanoseconds(const statx_timestamp& t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; }

TFileState TakeState(const QByteArray& fileName) {
  TFileState state;
  struct statx sx;
  if (statx(AT_FDCWD, fileName.constData(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
    return state;
  state.Exists = true;
  state.Size = sx.stx_size;
  state.Attributes = sx.stx_mode;
  state.LastWrite = Nanoseconds(sx.stx_mtime);
  state.LastAccess = Nanoseconds(sx.stx_atime);
  state.Creation = (sx.stx_mask & STATX_BTIME) ? Nanoseconds(sx.stx_btime) : 0;
  state.Device = (quint64(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
  state.Inode = sx.stx_ino;
  return state;
}

bool StateChanged(const TFileState& a, const TFileState& b, quint32 filter) {
  if (a.Exists != b.Exists || a.Device != b.Device || a.Inode != b.Inode)
    return true;
  return ((filter & FilterAttributes) && a.Attributes != b.Attributes) || ((filter & FilterSize) && a.Size != b.Size) ||
         ((filter & FilterLastWrite) && a.LastWrite != b.LastWrite) ||
         ((filter & FilterLastAccess) && a.LastAccess != b.LastAccess) ||
         ((filter & FilterCreation) && a.Creation != b.Creation);
}

// Whether a write now could leave the file's recorded time as it is: a file system may keep times as
// coarse as two seconds. A time ahead of the clock counts as lately.
bool WrittenLately(const TFileState& state) {
  constexpr qint64 cCoarsestTime = 3000000000; // ns
  const qint64 now =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return state.Exists && state.LastWrite > now - cCoarsestTime;
}

quint32 InotifyMask(quint32 filter) {
  quint32 mask = 0;
  if (filter & (FilterFileName | FilterDirName))
    mask |= NameEvents;
  if (filter & (FilterSize | FilterLastWrite))
    mask |= IN_MODIFY;
  if (filter & (FilterAttributes | FilterSecurity | FilterLastWrite | FilterLastAccess | FilterCreation))
    mask |= IN_ATTRIB;
  if (filter & FilterLastAccess)
    mask |= IN_ACCESS;
  return mask;
}

// Whether an event in a watched folder is a change the filter selects.
bool EventSelected(quint32 eventMask, quint32 filter) {
  if (eventMask & NameEvents)
    return (filter & ((eventMask & IN_ISDIR) ? FilterDirName : FilterFileName)) != 0;
  if (eventMask & RootEvents)
    return (filter & (FilterFileName | FilterDirName)) != 0;
  if (eventMask & IN_MODIFY)
    return (filter & (FilterSize | FilterLastWrite)) != 0;
  if (eventMask & IN_ATTRIB)
    return (filter & (FilterAttributes | FilterSecurity | FilterLastWrite | FilterLastAccess | FilterCreation)) != 0;
  if (eventMask & IN_ACCESS)
    return (filter & FilterLastAccess) != 0;
  return false;
}

class TInotify {
public:
  TInotify() : FFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), FError(FFd < 0 ? errno : 0) {}
  ~TInotify() {
    if (FFd >= 0)
      close(FFd);
  }
  int Fd() const { return FFd; }
  // Why the instance could not be made.
  int Error() const { return FError; }

  int Add(const QByteArray& folder, quint32 mask) {
    const int wd = inotify_add_watch(FFd, folder.constData(), mask | IN_ONLYDIR);
    if (wd >= 0)
      FFolders.insert(wd, folder);
    return wd;
  }

  // The folder and every folder below it (symbolic links are not followed).
  void AddTree(const QByteArray& folder, quint32 mask) {
    Add(folder, mask);
    QDirIterator it(QFile::decodeName(folder), QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
      Add(QFile::encodeName(it.next()), mask);
  }

  QByteArray Folder(int wd) const { return FFolders.value(wd); }
  void Forget(int wd) { FFolders.remove(wd); }

private:
  int FFd;
  int FError;
  QHash<int, QByteArray> FFolders;
};

} // namespace

quint32 FileNotifyFilter(const TDroqFileNotifyOptions& options) {
  static constexpr quint32 Bits[] = {FilterFileName,  FilterDirName,    FilterAttributes, FilterSize,
                                     FilterLastWrite, FilterLastAccess, FilterCreation,   FilterSecurity};
  quint32 filter = 0;
  for (int o = foNotifyFilename; o <= foNotifySecurity; ++o)
    if (options.Contains(static_cast<TDroqFileNotifyOption>(o)))
      filter |= Bits[o];
  return filter;
}

TDirThread::TDirThread(const QString& directory, const QString& fileName, bool subtree, quint32 notifyFilter,
                       TWindowHandle handle, int quietTime)
    : prDirectory(directory), prFileName(fileName), prKillEvent(eventfd(0, EFD_CLOEXEC)), prSubtree(subtree),
      prNotifyFilter(notifyFilter), prHandle(handle), prQuietTime(quietTime) {
  // Wait until the watch is in place (or has failed), so that no change made after Start is missed.
  FThread = std::thread([this] { Execute(); });
  std::unique_lock lock(FReadyLock);
  FReadyCond.wait(lock, [this] { return FReady; });
}

void TDirThread::SignalReady() {
  std::lock_guard lock(FReadyLock);
  if (!FReady) {
    FReady = true;
    FReadyCond.notify_all();
  }
}

TDirThread::~TDirThread() {
  const quint64 one = 1;
  if (prKillEvent >= 0 && write(prKillEvent, &one, sizeof(one)) < 0) {
    // Cannot happen with a valid counter; the join below would then wait for the next change.
  }
  if (FThread.joinable())
    FThread.join();
  if (prKillEvent >= 0)
    close(prKillEvent);
}

void TDirThread::Execute() {
  // Whichever way the set-up ends, the constructor is released.
  struct TReadyGuard {
    TDirThread* Thread;
    ~TReadyGuard() { Thread->SignalReady(); }
  } readyGuard{this};

  const bool fileMode = !prFileName.isEmpty();
  QByteArray folder;
  QByteArray name;
  bool subtree = prSubtree;
  quint32 filter = prNotifyFilter;
  TFileState state;
  const QByteArray fileName = QFile::encodeName(prFileName);
  if (fileMode) {
    const int slash = prFileName.lastIndexOf(QLatin1Char('/'));
    folder = slash < 0 ? QByteArray() : slash == 0 ? QByteArray("/") : QFile::encodeName(prFileName.left(slash));
    name = QFile::encodeName(prFileName.mid(slash + 1));
    subtree = false;
    filter &= ~(FilterDirName | FilterSecurity);
    state = TakeState(fileName);
  } else {
    folder = QFile::encodeName(prDirectory);
    while (folder.size() > 1 && folder.endsWith('/'))
      folder.chop(1);
  }

  if (prKillEvent < 0 || folder.isEmpty())
    return;
  quint32 mask = InotifyMask(filter);
  if (fileMode)
    mask |= NameEvents; // a file replaced by a rename, or deleted and made again, is the watched file again
  if (subtree)
    mask |= IN_CREATE | IN_MOVED_TO; // to follow new folders of the tree
  // The kernel's notification instances and watches are counted per user, across all of the user's
  // programs, and one closed a moment ago may still count for a while: running short of them passes,
  // so the watch is tried again until it is in place. Start does not wait for that (every other watch
  // of the program would wait too while the user's programs hold them all); a watch placed later first
  // reports whatever may have changed since Start.
  const auto shortOfResources = [](int error) {
    return error == EMFILE || error == ENFILE || error == ENOMEM || error == ENOSPC;
  };
  std::optional<TInotify> notify;
  int root = -1;
  bool placedLate = false;
  for (int retryMs = 5;; retryMs = std::min(retryMs * 2, 500)) {
    notify.emplace();
    int error = notify->Error();
    if (notify->Fd() >= 0) {
      root = notify->Add(folder, mask | RootEvents);
      if (root >= 0)
        break;
      error = errno;
    }
    if (!shortOfResources(error))
      return;
    if (!placedLate) {
      placedLate = true;
      SignalReady();
    }
    pollfd kill = {prKillEvent, POLLIN, 0};
    const int killed = poll(&kill, 1, retryMs);
    if (killed > 0 || (killed < 0 && errno != EINTR))
      return;
  }
  if (subtree)
    notify->AddTree(folder, mask);

  SignalReady();

  // While quiet, the folder's watch is without its write events, until quietEnd (file mode only).
  // Whether the file was written meanwhile is then told by its state, unless that cannot tell
  // (quietUnsure): the file itself was being written, or was written so recently that another write
  // could leave its recorded time as it was.
  const bool quietAfterWrites = fileMode && prQuietTime > 0 && (mask & IN_MODIFY);
  bool quiet = false;
  std::chrono::steady_clock::time_point quietEnd;
  bool quietUnsure = false;
  // The same folder asked for again keeps its watch descriptor and takes the new mask. A different one
  // means the folder was moved away from its name: that one is not the watch and goes again.
  const auto remask = [&](quint32 newMask) {
    const int wd = inotify_add_watch(notify->Fd(), folder.constData(), newMask | RootEvents | IN_ONLYDIR);
    if (wd >= 0 && wd != root)
      inotify_rm_watch(notify->Fd(), wd);
    return wd == root;
  };

  alignas(inotify_event) char buffer[16384];
  pollfd fds[2] = {{prKillEvent, POLLIN, 0}, {notify->Fd(), POLLIN, 0}};
  bool rootGone = false;
  while (!rootGone) {
    int timeout = placedLate ? 0 : -1;
    if (quiet) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(quietEnd - std::chrono::steady_clock::now());
      timeout = std::max(0, static_cast<int>(left.count()));
    }
    const int ready = poll(fds, 2, timeout);
    if (ready < 0) {
      if (errno == EINTR)
        continue;
      break;
    }
    if (fds[0].revents)
      break;
    bool changed = false;
    bool fileTouched = false;
    bool written = false;
    bool fileWritten = false;
    if (placedLate) {
      // Unheard since Start: the file's state tells (a file written just before Start is not taken
      // as changed: a watch placed late is common when the user's instances run short, and each such
      // report would read the file again); a folder's changes cannot be told afterwards.
      placedLate = false;
      fileTouched = fileMode;
      changed = !fileMode;
    }
    if (quiet && std::chrono::steady_clock::now() >= quietEnd) {
      quiet = false;
      // A folder no longer at its name cannot be heard again: the watch ends as when it is deleted.
      rootGone = !remask(mask);
      changed = quietUnsure || rootGone;
      fileTouched = true; // the state is compared below
    }
    // Everything that has arrived is one batch, and one message.
    for (;;) {
      const ssize_t length = read(notify->Fd(), buffer, sizeof(buffer));
      if (length <= 0)
        break;
      for (ssize_t offset = 0; offset < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
        offset += sizeof(inotify_event) + event->len;
        const QByteArray eventName = event->len ? QByteArray(event->name) : QByteArray();
        written = written || (event->mask & IN_MODIFY);
        if (event->mask & IN_Q_OVERFLOW) {
          changed = true;
          fileTouched = true;
          continue;
        }
        if (event->mask & IN_IGNORED) {
          rootGone = rootGone || event->wd == root;
          notify->Forget(event->wd);
          continue;
        }
        if (event->wd == root && (event->mask & RootEvents)) {
          rootGone = rootGone || (event->mask & IN_DELETE_SELF);
          if (fileMode)
            fileTouched = true;
          else
            changed = changed || EventSelected(event->mask, filter);
          continue;
        }
        if (subtree && (event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO)))
          notify->AddTree(notify->Folder(event->wd) + '/' + eventName, mask);
        if (!fileMode) {
          changed = changed || EventSelected(event->mask, filter);
        } else if (eventName == name) {
          fileTouched = true;
          // A write is a change of the last write time (and maybe the size) even when the clock's
          // granularity leaves the recorded time as it was.
          if ((event->mask & IN_MODIFY) && (filter & (FilterSize | FilterLastWrite))) {
            changed = true;
            fileWritten = true;
          }
          if ((event->mask & IN_ACCESS) && (filter & FilterLastAccess))
            changed = true;
        }
      }
    }
    if (fileTouched) {
      const TFileState now = TakeState(fileName);
      changed = changed || StateChanged(state, now, filter);
      state = now;
    }
    if (changed)
      PostMessage(prHandle, TDroqFileNotification::cFileChangedMessage);
    if (written && quietAfterWrites && !quiet && !rootGone && remask(mask & ~IN_MODIFY)) {
      quiet = true;
      quietEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(prQuietTime);
      quietUnsure = fileWritten || WrittenLately(TakeState(fileName));
    }
  }
}

TDroqFileNotification::TDroqFileNotification(QObject* owner) : QObject(owner) {
  // The window and the timer are destroyed in the destructor, before `this` goes; messages posted to
  // the window afterwards are dropped.
  FHandle = ThreadAllocateWindow([this](TMessage& message) { HandleMessage(message); });
  FFileNotifyTimer = std::make_unique<TThreadTimer>();
  FFileNotifyTimer->SetInterval(1);
  FFileNotifyTimer->SetOnTimer([this](TThreadTimer*) {
    FFileNotifyTimer->SetEnabled(false);
    Changed();
  });
}

TDroqFileNotification::~TDroqFileNotification() {
  Stop();
  ThreadDeallocateWindow(FHandle);
  FFileNotifyTimer.reset();
}

void TDroqFileNotification::Start() {
  std::lock_guard lock(FLock);
  if (FStarted)
    return;
  FDirThread =
      std::make_unique<TDirThread>(FDirectory, FFileName, FSubtree, FileNotifyFilter(FOptions), FHandle, FQuietTime);
  FStarted = true;
}

void TDroqFileNotification::Stop() {
  std::lock_guard lock(FLock);
  if (!FStarted)
    return;
  FDirThread.reset();
  FStarted = false;
}

void TDroqFileNotification::SetEnabled(bool value) {
  if (value)
    Start();
  else
    Stop();
}

void TDroqFileNotification::SetDirectory(const QString& value) {
  FDirectory = value;
  FFileName.clear();
}

void TDroqFileNotification::SetFileName(const QString& value) {
  FFileName = value;
  FDirectory.clear();
}

void TDroqFileNotification::Changed() {
  if (FOnChanged)
    FOnChanged(this);
}

void TDroqFileNotification::HandleMessage(TMessage& message) {
  if (message.Msg != cFileChangedMessage) {
    DefWindowProc(FHandle, message);
    return;
  }
  FFileNotifyTimer->SetEnabled(false);
  FFileNotifyTimer->SetEnabled(true);
}
