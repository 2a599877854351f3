#pragma once
// A small HTTPS server on 127.0.0.1 for the update tests, on a thread of its own so a transfer that
// blocks the main thread is still served. Its certificate is signed by a CA made for the test run
// (with the openssl command); clients trust that CA, never an unchecked certificate.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QSslCertificate>
#include <QString>
#include <QThread>
#include <atomic>
#include <memory>

struct THttpsRoute {
  int Status = 200;
  QByteArray Body;
  // Sent in chunks, without Content-Length.
  bool Chunked = false;
  // Announced length when it differs from the body's: the connection closes after the body.
  qint64 DeclaredLength = -1;
  QByteArray Location;
  // Sends this many bytes of the body, then waits until the connection is closed by the client.
  qint64 StallAfter = -1;
};

class THttpsTestServer {
public:
  THttpsTestServer();
  ~THttpsTestServer();

  // The test CA, made once per run; empty when the openssl command failed.
  static QSslCertificate CaCertificate();

  quint16 Port() const { return FPort; }
  // "https://127.0.0.1:<port>" + Path.
  QString Url(const QString& Path) const;
  // Path as the request line carries it; unknown paths get 404.
  void Set(const QByteArray& Path, const THttpsRoute& Route);
  THttpsRoute Route(const QByteArray& Path) const;
  // TCP connections accepted so far.
  int Connections() const { return FConnections; }
  // The request paths seen, in order.
  QList<QByteArray> Requests() const;

  // Used by the server's thread.
  void CountConnection() { ++FConnections; }
  void AddRequest(const QByteArray& Path);

private:
  mutable QMutex FMutex;
  QMap<QByteArray, THttpsRoute> FRoutes;
  QList<QByteArray> FRequests;
  std::atomic_int FConnections{0};
  QThread FThread;
  QObject* FWorker = nullptr;
  quint16 FPort = 0;
};
