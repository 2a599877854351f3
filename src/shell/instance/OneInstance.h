#pragma once
// One running instance: with it, a later start hands its command line to the instance that runs and
// ends without a window; the running one comes to the front and takes the arguments as its own.
//
// The first start takes a lock file and listens on a local socket, both in the user's private runtime
// folder and named after the executable. A later start finds the lock held, connects, sends its
// arguments as one message (InstanceMessage.h) and waits up to 10 s for the receipt. The receiver
// answers the receipt as soon as the whole message is there and only then handles it, so a handler
// that waits for the user never makes the sender give up and open the file a second time.
//
// Without a safe folder, a lock or a server, the component stays inert and the start goes on alone.

#include "System.Events.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;
class QWidget;

// The arguments of a later start: Sender is the component, Params the arguments in order.
using TOnInstanceStarted = TMethod<QObject*, const QStringList&>;

// Thrown by Init after a hand-over with UseHaltToExit: the start unwinds to the program's entry block,
// which ends it normally (the modules stop on the way) with exit code 0. It is no error and is never
// reported as one.
struct EInstanceHandedOver {};

class TOneInstance : public QObject {
public:
  enum class TState { Idle, Receiving, HandedOver, Inert };

  // Raises "Drop only one of these components on your form !" when one exists in the process.
  explicit TOneInstance(QObject* Owner = nullptr);
  ~TOneInstance() override;

  // The start-up exchange; answers IsFirstInstance. After a hand-over with UseHaltToExit it throws
  // EInstanceHandedOver; without, it answers false and the application quits once its loop runs.
  bool Init();
  // Takes the receiving role when no instance holds it, and never hands over: for an instance that is
  // running already when the setting is switched on. Answers IsFirstInstance.
  bool InitReceiver();

  bool IsFirstInstance() const { return FState == TState::Receiving; }
  TState State() const { return FState; }
  // The socket this instance listens on, or would connect to (empty before Init or when inert).
  QString ServerName() const { return FServerName; }

  bool ShowOnNewInstance() const { return FShowOnNewInstance; }
  void SetShowOnNewInstance(bool Value) { FShowOnNewInstance = Value; }
  bool UseHaltToExit() const { return FUseHaltToExit; }
  void SetUseHaltToExit(bool Value) { FUseHaltToExit = Value; }
  const TOnInstanceStarted& OnInstanceStarted() const { return FOnInstanceStarted; }
  void SetOnInstanceStarted(const TOnInstanceStarted& Value) { FOnInstanceStarted = Value; }

  // The process's component, or null.
  static TOneInstance* Current();

  // One hand-over: brings the main form to the front when ShowOnNewInstance, then OnInstanceStarted.
  virtual void DoInstanceStarted(const QStringList& Params);

private:
  enum class TLockResult { Receiving, HeldByAnother, Failed };
  // Takes the lock and listens; the state is Receiving or, otherwise, Inert.
  TLockResult TakeLock();
  bool Listen();
  void Accept();
  void Read(QLocalSocket* Socket);
  void Refuse(QLocalSocket* Socket, const QString& Reason);

  QHash<QLocalSocket*, QByteArray> FPending;

  std::unique_ptr<QLockFile> FLock;
  QLocalServer* FServer = nullptr;
  QString FServerName;
  TState FState = TState::Idle;
  bool FShowOnNewInstance = true;
  bool FUseHaltToExit = false;
  TOnInstanceStarted FOnInstanceStarted;
};

// The running instance has a working folder of its own: a file argument named relative to this
// start's folder is made absolute before it is handed over. Switches ("-" first) and empty arguments
// stay as they are.
QStringList AbsoluteFileArguments(const QStringList& Arguments);

// Sends Arguments to the instance listening on ServerName and waits for its receipt, all within
// TimeoutMs. Answers whether the instance took them; a message over the bound is never sent.
bool HandOverToInstance(const QString& ServerName, const QStringList& Arguments, int TimeoutMs);

// Brings Form to the front: out of the task bar, raised and activated. A desktop that refuses to
// raise it gets the form's request for attention instead.
void BringFormToFront(QWidget* Form);
