#include "OneInstance.h"

#include "Grid.StoppableRun.h"
#include "InstanceMessage.h"
#include "SysUtils.h"
#include "System.Logging.h"
#include "System.SignalGuard.h"
#include "UI.Application.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QTimer>
#include <QWidget>

namespace {

TOneInstance* GInstance = nullptr;

// How long a later start waits for the receipt, and how long a receiver waits for a whole message.
constexpr int cHandOverTimeout = 10000;
// A later start that finds the lock held but nobody listening yet tries again after this pause.
constexpr int cConnectRetryPause = 50;
// Whether the desktop did raise the form shows only after it handled the request.
constexpr int cAttentionDelay = 250;

void Log(const QString& Text) { TLogging::Log(QStringLiteral("TOneInstance: ") + Text); }

} // namespace

TOneInstance::TOneInstance(QObject* Owner) : QObject(Owner) {
  if (GInstance)
    throw EInvalidOperation(QStringLiteral("Drop only one of these components on your form !"));
  GInstance = this;
}

TOneInstance::~TOneInstance() {
  // The server goes before the lock: a start that takes the free lock may listen at once.
  delete FServer;
  FServer = nullptr;
  FLock.reset();
  if (GInstance == this)
    GInstance = nullptr;
}

TOneInstance* TOneInstance::Current() { return GInstance; }

TOneInstance::TLockResult TOneInstance::TakeLock() {
  FState = TState::Inert;
  QString problem;
  const QString folder = InstanceFolder(problem);
  if (folder.isEmpty()) {
    Log(QStringLiteral("no private runtime folder, this start goes on alone: ") + problem);
    return TLockResult::Failed;
  }
  const QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  const QDir dir(folder);
  FServerName = dir.filePath(name + QStringLiteral(".socket"));
  FLock = std::make_unique<QLockFile>(dir.filePath(name + QStringLiteral(".lock")));
  // Only a lock whose process is gone is stale, however old it is.
  FLock->setStaleLockTime(0);
  if (FLock->tryLock(0)) {
    if (Listen()) {
      FState = TState::Receiving;
      return TLockResult::Receiving;
    }
    FLock.reset();
    return TLockResult::Failed;
  }
  const bool held = FLock->error() == QLockFile::LockFailedError;
  if (!held)
    Log(QStringLiteral("the lock cannot be taken, this start goes on alone"));
  FLock.reset();
  return held ? TLockResult::HeldByAnother : TLockResult::Failed;
}

bool TOneInstance::InitReceiver() {
  if (FState != TState::Idle)
    return IsFirstInstance();
  if (TakeLock() == TLockResult::HeldByAnother)
    Log(QStringLiteral("another instance receives the later starts"));
  return IsFirstInstance();
}

bool TOneInstance::Init() {
  if (FState != TState::Idle)
    return IsFirstInstance();
  if (TakeLock() != TLockResult::HeldByAnother)
    return IsFirstInstance();
  if (!HandOverToInstance(FServerName, AbsoluteFileArguments(QCoreApplication::arguments().mid(1)),
                          cHandOverTimeout)) {
    Log(QStringLiteral("no receipt from the running instance, this start goes on alone"));
    return false;
  }
  FState = TState::HandedOver;
  Log(QStringLiteral("arguments handed over to the running instance"));
  if (FUseHaltToExit)
    throw EInstanceHandedOver{};
  // Before the loop runs quit does nothing; queued, it ends the loop as soon as it starts.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
  return false;
}

bool TOneInstance::Listen() {
  // A socket left by a killed instance would refuse the name; the lock says it is ours now.
  QLocalServer::removeServer(FServerName);
  FServer = new QLocalServer(this);
  FServer->setSocketOptions(QLocalServer::UserAccessOption);
  if (!FServer->listen(FServerName)) {
    Log(QStringLiteral("cannot listen, this start goes on alone: ") + FServer->errorString());
    delete FServer;
    FServer = nullptr;
    return false;
  }
  connect(FServer, &QLocalServer::newConnection, this, [this] { RunFromSignal([this] { Accept(); }); });
  return true;
}

void TOneInstance::Accept() {
  while (QLocalSocket* socket = FServer->nextPendingConnection()) {
    FPending.insert(socket, QByteArray());
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { RunFromSignal([this, socket] { Read(socket); }); });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
      RunFromSignal([this, socket] {
        if (FPending.contains(socket))
          Refuse(socket, QStringLiteral("the sender left before its message was whole"));
        else
          socket->deleteLater();
      });
    });
    QTimer::singleShot(cHandOverTimeout, socket, [this, socket] {
      RunFromSignal([this, socket] {
        if (FPending.contains(socket))
          Refuse(socket, QStringLiteral("no whole message in time"));
      });
    });
  }
}

void TOneInstance::Read(QLocalSocket* Socket) {
  auto pending = FPending.find(Socket);
  if (pending == FPending.end())
    return;
  QByteArray& buffer = *pending;
  buffer += Socket->readAll();
  if (buffer.size() < 4)
    return;
  const quint32 length = InstanceMessageLength(buffer);
  if (length > quint32(cMaxInstanceMessage)) {
    Refuse(Socket, QStringLiteral("message over the size bound"));
    return;
  }
  if (buffer.size() < 4 + qsizetype(length))
    return;
  if (buffer.size() > 4 + qsizetype(length)) {
    Refuse(Socket, QStringLiteral("bytes after the message"));
    return;
  }
  QString error;
  const std::optional<QStringList> arguments = DecodeInstanceMessage(buffer.mid(4), error);
  if (!arguments) {
    Refuse(Socket, error);
    return;
  }
  // A sender that gave up waiting goes on by itself: its arguments are no longer ours to handle.
  if (Socket->state() != QLocalSocket::ConnectedState) {
    Refuse(Socket, QStringLiteral("the sender left before its receipt"));
    return;
  }
  FPending.erase(pending);
  // The receipt goes before the handling: a handler that waits for the user must not make the
  // sender give up and open the same file by itself.
  Socket->write(&cInstanceReceipt, 1);
  Socket->flush();
  Socket->disconnectFromServer();
  // A run on the main thread finishes first: opening a database, or a box, in its middle would reach
  // its connection or take the input its Stop button needs.
  QMetaObject::invokeMethod(
      this, [this, list = *arguments] { AfterRun(this, [this, list] { DoInstanceStarted(list); }); },
      Qt::QueuedConnection);
}

void TOneInstance::Refuse(QLocalSocket* Socket, const QString& Reason) {
  Log(QStringLiteral("hand-over refused: ") + Reason);
  FPending.remove(Socket);
  Socket->abort();
  Socket->deleteLater();
}

void TOneInstance::DoInstanceStarted(const QStringList& Params) {
  if (FShowOnNewInstance)
    BringFormToFront(ApplicationMainForm());
  FOnInstanceStarted(this, Params);
}

QStringList AbsoluteFileArguments(const QStringList& Arguments) {
  QStringList result;
  result.reserve(Arguments.size());
  for (const QString& argument : Arguments)
    if (argument.isEmpty() || argument.startsWith(u'-') || QDir::isAbsolutePath(argument))
      result.append(argument);
    else
      result.append(QDir::current().absoluteFilePath(argument));
  return result;
}

bool HandOverToInstance(const QString& ServerName, const QStringList& Arguments, int TimeoutMs) {
  const QByteArray message = EncodeInstanceMessage(Arguments);
  if (message.isEmpty()) {
    Log(QStringLiteral("command line over the size bound, not handed over"));
    return false;
  }
  const QDeadlineTimer deadline(TimeoutMs);
  const auto remaining = [&deadline] { return int(std::max<qint64>(0, deadline.remainingTime())); };
  QLocalSocket socket;
  for (;;) {
    socket.connectToServer(ServerName);
    if (socket.waitForConnected(remaining()))
      break;
    socket.abort();
    if (deadline.hasExpired())
      return false;
    // The running instance takes the lock a moment before it listens.
    QThread::msleep(cConnectRetryPause);
  }
  socket.write(message);
  while (socket.bytesToWrite() > 0)
    if (!socket.waitForBytesWritten(remaining()))
      return false;
  while (socket.bytesAvailable() < 1)
    if (!socket.waitForReadyRead(remaining()))
      return false;
  char receipt = 0;
  return socket.getChar(&receipt) && receipt == cInstanceReceipt;
}

void BringFormToFront(QWidget* Form) {
  if (!Form)
    return;
  if (Form->isMinimized())
    Form->setWindowState((Form->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  Form->show();
  Form->raise();
  Form->activateWindow();
  QTimer::singleShot(cAttentionDelay, Form, [Form] {
    if (!Form->isActiveWindow())
      QApplication::alert(Form);
  });
}
