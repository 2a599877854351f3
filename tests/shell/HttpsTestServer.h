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
  THttpsRoute() = default;
  THttpsRoute(int AStatus, const QByteArray& ABody) : Status(AStatus), Body(ABody) {}
  // Sent in chunks, without Content-Length.
  static THttpsRoute Chunked(const QByteArray& Body) {
    THttpsRoute r(200, Body);
    r.IsChunked = true;
    return r;
  }
  // Announces Length, sends Body and closes the connection.
  static THttpsRoute Cut(const QByteArray& Body, qint64 Length) {
    THttpsRoute r(200, Body);
    r.DeclaredLength = Length;
    return r;
  }
  static THttpsRoute Redirect(const QByteArray& Location) {
    THttpsRoute r(302, {});
    r.Location = Location;
    return r;
  }
  // Sends the first After bytes of Body, then waits until the client closes the connection.
  static THttpsRoute Stalled(const QByteArray& Body, qint64 After) {
    THttpsRoute r(200, Body);
    r.StallAfter = After;
    return r;
  }

  int Status = 200;
  QByteArray Body;
  bool IsChunked = false;
  qint64 DeclaredLength = -1;
  QByteArray Location;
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
