#pragma once
// Watches a folder, or one file, and raises OnChanged on the thread that made the watcher (the main
// thread) when it changes. A background thread waits on the kernel's change notification (inotify)
// and posts a message to the watcher's hidden window; a 1 ms timer turns a burst of such messages
// into one OnChanged.

#include "System.ThreadTimer.h"
#include "System.ThreadWindow.h"

#include <QObject>
#include <QString>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

enum TDroqFileNotifyOption {
  foNotifyFilename,   // names of files: created, deleted, renamed
  foNotifyDirname,    // names of folders
  foNotifyAttributes, // attributes (the permission bits here)
  foNotifySize,
  foNotifyLastWrite,
  foNotifyLastAccess,
  foNotifyCreation,
  foNotifySecurity,
};

class TDroqFileNotifyOptions {
public:
  constexpr TDroqFileNotifyOptions() = default;
  constexpr TDroqFileNotifyOptions(std::initializer_list<TDroqFileNotifyOption> options) {
    for (TDroqFileNotifyOption o : options)
      FBits |= Bit(o);
  }
  constexpr bool Contains(TDroqFileNotifyOption option) const { return (FBits & Bit(option)) != 0; }
  constexpr bool operator==(const TDroqFileNotifyOptions&) const = default;

private:
  static constexpr quint32 Bit(TDroqFileNotifyOption option) { return quint32(1) << option; }
  quint32 FBits = 0;
};

// The notification filter of a set of options: the sum of the selected bits (file names 1, folder
// names 2, attributes 4, size 8, last write 16, last access 32, creation 64, security 256).
quint32 FileNotifyFilter(const TDroqFileNotifyOptions& options);

// Waits for changes of a folder (its tree with Subtree), or of one file when FileName is set, and
// posts cFileChangedMessage to Handle for each batch of changes that the filter selects. Runs from its
// construction, which returns once the watch is in place, until its destruction. When the kernel is
// short of watches the construction returns at once all the same; the watch is then placed as
// soon as it can be, and first reports what may have changed since. QuietTime: see
// TDroqFileNotification::SetQuietTime.
class TDirThread {
public:
  TDirThread(const QString& directory, const QString& fileName, bool subtree, quint32 notifyFilter,
             TWindowHandle handle, int quietTime = 0);
  ~TDirThread();
  TDirThread(const TDirThread&) = delete;
  TDirThread& operator=(const TDirThread&) = delete;

private:
  void Execute();
  void SignalReady();

  QString prDirectory;
  QString prFileName;
  int prKillEvent = -1;
  bool prSubtree;
  quint32 prNotifyFilter;
  TWindowHandle prHandle;
  int prQuietTime;
  std::mutex FReadyLock;
  std::condition_variable FReadyCond;
  bool FReady = false;
  std::thread FThread;
};

class TDroqFileNotification : public QObject {
public:
  using TNotifyEvent = std::function<void(TDroqFileNotification* sender)>;
  static constexpr quint32 cFileChangedMessage = cUserMessage + 100;

  explicit TDroqFileNotification(QObject* owner = nullptr);
  ~TDroqFileNotification() override;

  // Changing Directory, FileName, Subtree, QuietTime or Options while started takes effect at the next start.
  void Start();
  void Stop();
  bool Enabled() const { return FStarted; }
  void SetEnabled(bool value);

  // At most one of Directory and FileName is set: setting one clears the other.
  QString Directory() const { return FDirectory; }
  void SetDirectory(const QString& value);
  QString FileName() const { return FFileName; }
  void SetFileName(const QString& value);
  bool Subtree() const { return FSubtree; }
  void SetSubtree(bool value) { FSubtree = value; }
  // For a file's watch (ignored for a folder's): once a write in the file's folder has been seen, the
  // watch stops hearing writes for this many ms, then reports one change for whatever they may have
  // been. Every write the kernel reports to a watcher costs the writer, and a writer of many pages
  // (this process's own connection among them) would pay for each. Names, attributes and deletion
  // are still reported at once. 0 (the default): every write is heard.
  int QuietTime() const { return FQuietTime; }
  void SetQuietTime(int value) { FQuietTime = value; }
  TDroqFileNotifyOptions Options() const { return FOptions; }
  void SetOptions(const TDroqFileNotifyOptions& value) { FOptions = value; }
  const TNotifyEvent& OnChanged() const { return FOnChanged; }
  void SetOnChanged(TNotifyEvent value) { FOnChanged = std::move(value); }

protected:
  virtual void Changed();

private:
  void HandleMessage(TMessage& message);

  bool FStarted = false;
  bool FSubtree = false;
  int FQuietTime = 0;
  TDroqFileNotifyOptions FOptions{foNotifyFilename, foNotifyDirname, foNotifyLastWrite};
  QString FDirectory;
  QString FFileName;
  TNotifyEvent FOnChanged;
  std::unique_ptr<TDirThread> FDirThread;
  TWindowHandle FHandle = 0;
  std::mutex FLock;
  std::unique_ptr<TThreadTimer> FFileNotifyTimer;
};
