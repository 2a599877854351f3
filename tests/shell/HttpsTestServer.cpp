/*
 * Answers HTTPS requests on a loopback port with replies the tests have set, from a worker object
 * that lives on its own thread. The worker reads each request up to the blank line, records its
 * path with the owner, asks the owner for the route and writes it out. Routes and recorded paths
 * are shared between the threads under one mutex. Construction waits until the worker has tried to
 * listen, so the port is settled before a test can ask for it; destruction removes the worker on
 * its own thread before that thread is stopped.
 */
#include "HttpsTestServer.h"

#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// All three stay null when a step of making them fails.
struct TTestCertificates {
  QSslCertificate Ca;
  QSslCertificate Server;
  QSslKey ServerKey;
};

// Runs in Folder, so the arguments can use bare file names. A program that cannot be started, runs
// past 30 seconds or exits with a code other than 0 gives false and a warning.
bool RunOpenSsl(const QString& Folder, const QStringList& Arguments) {
  QProcess process;
  process.setWorkingDirectory(Folder);
  process.start(QStringLiteral("openssl"), Arguments);
  if (!process.waitForFinished(30000) || process.exitCode() != 0) {
    qWarning("openssl %s failed: %s", qPrintable(Arguments.join(' ')), process.readAllStandardError().constData());
    return false;
  }
  return true;
}

// The static is initialised once, even when the test's thread and the server's thread ask
// together. The folder with the key files goes when the lambda returns; by then the contents are
// in memory.
const TTestCertificates& Certificates() {
  static const TTestCertificates made = [] {
    TTestCertificates result;
    QTemporaryDir folder;
    const QString dir = folder.path();
    QFile ext(dir + QStringLiteral("/server.ext"));
    if (!ext.open(QIODevice::WriteOnly))
      return result;
    ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    ext.close();
    // The order matters: signing needs the CA's key and certificate and the server's request from
    // the first two commands. The chain stops at the first failure. With -nodes the keys have no
    // passphrase, so QSslKey can load them.
    const bool ok =
        RunOpenSsl(dir, {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
                         "ca.key", "-out", "ca.crt", "-days", "2", "-subj", "/CN=Update Test CA", "-addext",
                         "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign"}) &&
        RunOpenSsl(dir, {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
                         "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"}) &&
        RunOpenSsl(dir, {"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial",
                         "-out", "server.crt", "-days", "2", "-extfile", "server.ext"});
    if (!ok)
      return result;
    auto read = [&](const char* Name) {
      QFile file(dir + QLatin1Char('/') + QLatin1String(Name));
      return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    result.Ca = QSslCertificate(read("ca.crt"));
    result.Server = QSslCertificate(read("server.crt"));
    result.ServerKey = QSslKey(read("server.key"), QSsl::Ec);
    return result;
  }();
  return made;
}

// Lives on the server's thread.
class TServerWorker : public QObject {
public:
  explicit TServerWorker(THttpsTestServer* Owner) : FOwner(Owner) {}

  // Has to run on the worker's thread, since the server object is created here and its signals
  // need that thread's event loop. Port 0 lets the system pick a free one; a result of 0 means
  // listening failed.
  quint16 Listen() {
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setLocalCertificate(Certificates().Server);
    ssl.setPrivateKey(Certificates().ServerKey);
    ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
    FServer = new QSslServer(this);
    FServer->setSslConfiguration(ssl);
    QObject::connect(FServer, &QTcpServer::pendingConnectionAvailable, this, [this] {
      // One signal may stand for several waiting connections, so the queue is emptied.
      while (auto* socket = qobject_cast<QSslSocket*>(FServer->nextPendingConnection()))
        Serve(socket);
    });
    // Counted when the handshake starts, so a client that then rejects the certificate is counted
    // too.
    QObject::connect(FServer, &QSslServer::startedEncryptionHandshake, this,
                     [this](QSslSocket*) { FOwner->CountConnection(); });
    if (!FServer->listen(QHostAddress::LocalHost, 0))
      return 0;
    return FServer->serverPort();
  }

private:
  void Serve(QSslSocket* Socket) {
    // A request may arrive in pieces; the shared buffer lives as long as the handler that collects
    // them.
    auto request = std::make_shared<QByteArray>();
    QObject::connect(Socket, &QSslSocket::disconnected, Socket, &QObject::deleteLater);
    QObject::connect(Socket, &QSslSocket::readyRead, Socket, [this, Socket, request] {
      request->append(Socket->readAll());
      const qsizetype end = request->indexOf("\r\n\r\n");
      if (end < 0 || request->isEmpty())
        return;
      // "GET /a HTTP/1.1" splits into three parts, and part 1 is the path "/a".
      const QList<QByteArray> line = request->left(request->indexOf("\r\n")).split(' ');
      request->clear();
      const QByteArray path = line.size() > 1 ? line.at(1) : QByteArray();
      // Recorded before the reply goes out, so a test that has its answer already finds the path
      // in Requests().
      FOwner->AddRequest(path);
      Respond(Socket, FOwner->Route(path));
    });
  }

  static QByteArray Reason(int Status) {
    switch (Status) {
    case 200:
      return "OK";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    default:
      return "Error";
    }
  }

  void Respond(QSslSocket* Socket, const THttpsRoute& Route) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(Route.Status) + ' ' + Reason(Route.Status) + "\r\n";
    head += "Connection: close\r\nContent-Type: application/octet-stream\r\n";
    if (!Route.Location.isEmpty())
      head += "Location: " + Route.Location + "\r\n";
    if (Route.IsChunked) {
      head += "Transfer-Encoding: chunked\r\n\r\n";
      Socket->write(head);
      // Each chunk is preceded by its size in hex: a body of 10000 bytes goes out as 1b58 (7000)
      // and bb8 (3000). An empty body skips the loop and sends just the closing zero chunk.
      for (qsizetype at = 0; at < Route.Body.size(); at += 7000) {
        const QByteArray chunk = Route.Body.mid(at, 7000);
        Socket->write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
      }
      Socket->write("0\r\n\r\n");
    } else {
      // A negative DeclaredLength means the real size. A larger one makes the client wait for
      // bytes that never come before the close.
      const qint64 length = Route.DeclaredLength >= 0 ? Route.DeclaredLength : Route.Body.size();
      head += "Content-Length: " + QByteArray::number(length) + "\r\n\r\n";
      Socket->write(head);
      if (Route.StallAfter >= 0) {
        Socket->write(Route.Body.left(Route.StallAfter));
        // Returns before the closing handlers are attached, so the connection stays open until the
        // client ends it.
        return;
      }
      Socket->write(Route.Body);
    }
    Socket->flush();
    // Close once everything is sent (a cut body ends the same way, short of its announced length).
    QPointer<QSslSocket> socket(Socket);
    // Both counters must be zero: one holds data still to be encrypted, the other encrypted data
    // not yet handed to the system.
    auto closeWhenSent = [socket] {
      if (socket && socket->encryptedBytesToWrite() == 0 && socket->bytesToWrite() == 0)
        socket->disconnectFromHost();
    };
    QObject::connect(Socket, &QSslSocket::encryptedBytesWritten, Socket, closeWhenSent);
    // Covers the case where flush has already sent everything and no further encryptedBytesWritten
    // signal comes.
    QTimer::singleShot(0, Socket, closeWhenSent);
  }

  THttpsTestServer* FOwner;
  QSslServer* FServer = nullptr;
};

} // namespace

QSslCertificate THttpsTestServer::CaCertificate() { return Certificates().Ca; }

THttpsTestServer::THttpsTestServer() {
  FThread.start();
  auto* worker = new TServerWorker(this);
  worker->moveToThread(&FThread);
  FWorker = worker;
  quint16 port = 0;
  // The blocking call makes it possible to capture the local port by reference. It needs the
  // thread running and the worker already moved there; on the same thread it would deadlock.
  QMetaObject::invokeMethod(
      worker, [&] { port = worker->Listen(); }, Qt::BlockingQueuedConnection);
  FPort = port;
}

THttpsTestServer::~THttpsTestServer() {
  // The server and its sockets belong to the worker's thread and must be deleted there, while its
  // event loop still runs.
  QMetaObject::invokeMethod(
      FWorker, [this] { delete FWorker; }, Qt::BlockingQueuedConnection);
  FThread.quit();
  FThread.wait();
}

QString THttpsTestServer::Url(const QString& Path) const {
  return QStringLiteral("https://127.0.0.1:%1").arg(FPort) + Path;
}

// Setting a path again replaces its route, and later requests get the new one.
void THttpsTestServer::Set(const QByteArray& Path, const THttpsRoute& Route) {
  QMutexLocker lock(&FMutex);
  FRoutes.insert(Path, Route);
}

// Returns a copy, so the reply can be written without holding the lock. The match is exact, query
// string included.
THttpsRoute THttpsTestServer::Route(const QByteArray& Path) const {
  QMutexLocker lock(&FMutex);
  const auto found = FRoutes.constFind(Path);
  if (found != FRoutes.constEnd())
    return *found;
  THttpsRoute missing;
  missing.Status = 404;
  missing.Body = "<html><body>Not Found</body></html>";
  return missing;
}

QList<QByteArray> THttpsTestServer::Requests() const {
  QMutexLocker lock(&FMutex);
  return FRequests;
}

void THttpsTestServer::AddRequest(const QByteArray& Path) {
  QMutexLocker lock(&FMutex);
  FRequests.append(Path);
}
