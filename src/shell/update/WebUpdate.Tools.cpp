/*
 * Moves the bytes of one address into a caller's stream and reports success as a bool. The string
 * and file variants wrap DownloadToStream, which sends local paths to CopyLocalFile and the rest
 * to HttpGet. HttpGet turns Qt's asynchronous reply into a blocking call: signal handlers share
 * the local flags failed and headerChecked, and a local event loop runs until the reply finishes.
 * The list of extra certificates is the only state kept between calls, and a mutex guards it
 * because transfers may run on different threads.
 */
#include "WebUpdate.Tools.h"

#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <memory>

namespace {

constexpr qint64 cHttpBlockSize = 10000;
constexpr qint64 cFileBlockSize = 1000000;
constexpr int cTransferTimeoutMs = 30000;
constexpr int cMaxRedirects = 5;
// How often a waiting transfer looks at the abort flag.
constexpr int cAbortPollMs = 50;

QMutex CaMutex;
// Callers hold CaMutex while they use the returned reference. The list is built on first use, so
// it does not depend on the order in which static objects are set up.
QList<QSslCertificate>& ExtraCaCertificates() {
  static QList<QSslCertificate> list;
  return list;
}

// Works on a copy of the default configuration, so the extra certificates reach these transfers
// without changing other connections of the program.
QSslConfiguration TransferSslConfiguration() {
  QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
  QMutexLocker lock(&CaMutex);
  if (!ExtraCaCertificates().isEmpty())
    ssl.addCaCertificates(ExtraCaCertificates());
  return ssl;
}

// Applied to the first address and again to each redirect target. QUrl stores the scheme in lower
// case, so "HTTPS:" passes too.
bool IsSecure(const QUrl& Url) {
  return Url.isValid() && Url.scheme() == QLatin1String("https") && !Url.host().isEmpty();
}

} // namespace

void SetDownloadCaCertificates(const QList<QSslCertificate>& Certificates) {
  QMutexLocker lock(&CaMutex);
  ExtraCaCertificates() = Certificates;
}

bool IsLocalPath(const QString& Url) {
  return QDir::isAbsolutePath(Url) || Url.startsWith(QLatin1String("file:"), Qt::CaseInsensitive);
}

void SplitUrl(const QString& Url, QString& Host, QString& Path) {
  QString rest = Url;
  if (rest.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
    rest.remove(0, 8);
  const qsizetype slash = rest.indexOf(QLatin1Char('/'));
  if (slash < 0) {
    Host.clear();
    Path = rest;
    return;
  }
  Host = rest.left(slash);
  Path = rest.mid(slash);
}

bool IsExecutableFile(const QString& FileName) {
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly))
    return false;
  const QByteArray head = file.read(4);
  // The literal is split because "\x7fELF" would read the E as one more hex digit. A file shorter
  // than four bytes simply fails to match the ELF header.
  return head == QByteArray("\x7f"
                            "ELF",
                            4) ||
         head.startsWith("#!");
}

bool CopyLocalFile(const QString& FileName, QIODevice& Stream, std::atomic_bool& Abort, qint64& Total, qint64& LastRead,
                   qint64& Received, const TDownloadProgressEvent& OnProgress) {
  // The outputs are set before the first possible return, so the caller finds defined values after
  // a failure too.
  Abort = false;
  Total = -1;
  LastRead = 0;
  Received = 0;
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly))
    return false;
  Total = file.size();
  QByteArray block;
  for (;;) {
    if (Abort)
      return false;
    block = file.read(cFileBlockSize);
    // An empty block means either the end of the file or a read error; only the file's error state
    // tells them apart.
    if (block.isEmpty())
      return file.error() == QFileDevice::NoError;
    // A short or refused write ends the copy, which is how a stream with a size limit stops it.
    if (Stream.write(block) != block.size())
      return false;
    LastRead = block.size();
    Received += LastRead;
    if (OnProgress)
      OnProgress(Total, Received);
  }
}

bool HttpGet(const QString& Url, bool RequireSize, QIODevice& Stream, std::atomic_bool& Abort, qint64& Total,
             qint64& LastRead, qint64& Received, const TDownloadProgressEvent& OnProgress) {
  Abort = false;
  Total = -1;
  LastRead = 0;
  Received = 0;
  QString host, path;
  SplitUrl(Url, host, path);
  const QUrl url(Url, QUrl::TolerantMode);
  if (host.isEmpty() || !IsSecure(url))
    return false;

  QNetworkAccessManager manager;
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Mozilla/5.0"));
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  // With this policy Qt holds each redirect until redirectAllowed is emitted, so the handler below
  // sees the target before it is contacted.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
  request.setMaximumRedirectsAllowed(cMaxRedirects);
  request.setTransferTimeout(cTransferTimeoutMs);
  request.setSslConfiguration(TransferSslConfiguration());

  // Declared after the manager, so the reply is destroyed before it.
  std::unique_ptr<QNetworkReply> reply(manager.get(request));
  // Serves as the context of the connections below and is destroyed before the reply, so no
  // handler can run on locals that are already gone.
  QEventLoop loop;
  bool failed = false;
  bool headerChecked = false;
  auto fail = [&] {
    if (failed)
      return;
    // Set before abort(), which can emit finished at once: that handler must already see the
    // failure.
    failed = true;
    reply->abort();
  };
  // The status and the size are known once the first byte of the body (or the end) arrives.
  auto checkHeader = [&] {
    if (headerChecked)
      return !failed;
    headerChecked = true;
    // Without any HTTP status the attribute converts to 0, which fails here as well.
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
      fail();
      return false;
    }
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid())
      Total = length.toLongLong();
    else if (RequireSize) {
      fail();
      return false;
    }
    return true;
  };
  auto readBlocks = [&] {
    if (failed || !checkHeader())
      return;
    while (reply->bytesAvailable() > 0) {
      if (Abort) {
        fail();
        return;
      }
      const QByteArray block = reply->read(cHttpBlockSize);
      if (block.isEmpty())
        return;
      if (Stream.write(block) != block.size()) {
        fail();
        return;
      }
      LastRead = block.size();
      Received += LastRead;
      if (OnProgress)
        OnProgress(Total, Received);
      // If the progress callback processes events, the abort timer may have ended the transfer
      // meanwhile.
      if (failed)
        return;
    }
  };

  QObject::connect(reply.get(), &QNetworkReply::redirected, &loop, [&](const QUrl& To) {
    if (IsSecure(To)) {
      emit reply->redirectAllowed();
      return;
    }
    // Refused from inside the reply's own signal: the abort waits until the signal has returned.
    failed = true;
    QMetaObject::invokeMethod(reply.get(), &QNetworkReply::abort, Qt::QueuedConnection);
  });
  QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, readBlocks);
  QObject::connect(reply.get(), &QNetworkReply::finished, &loop, [&] {
    // Picks up bytes that are still unread. It also checks the header of an empty body, for which
    // readyRead may never come: status 200 with length 0 succeeds, as 0 bytes equal a Total of 0.
    if (!failed && reply->error() == QNetworkReply::NoError)
      readBlocks();
    else
      failed = true;
    loop.quit();
  });
  // A stalled connection delivers no blocks, so the check in readBlocks alone would not notice an
  // abort.
  QTimer abortPoll;
  QObject::connect(&abortPoll, &QTimer::timeout, &loop, [&] {
    if (Abort)
      fail();
  });
  abortPoll.start(cAbortPollMs);
  // A reply that has already finished is not waited for; if no handler ran, headerChecked is still
  // false and the call fails.
  if (!reply->isFinished())
    loop.exec();
  abortPoll.stop();
  if (failed || Abort || !headerChecked)
    return false;
  // A body shorter than announced is a cut transfer.
  return Total < 0 || Received == Total;
}

bool DownloadToStream(const QString& Url, bool RequireSize, QIODevice& Stream, std::atomic_bool& Abort, qint64& Total,
                      qint64& LastRead, qint64& Received, const TDownloadProgressEvent& OnProgress) {
  // RequireSize has no effect on this path, since a local file knows its size.
  if (IsLocalPath(Url)) {
    const QString path = Url.startsWith(QLatin1String("file:"), Qt::CaseInsensitive) ? QUrl(Url).toLocalFile() : Url;
    return CopyLocalFile(path, Stream, Abort, Total, LastRead, Received, OnProgress);
  }
  return HttpGet(Url, RequireSize, Stream, Abort, Total, LastRead, Received, OnProgress);
}

bool DownloadToString(const QString& Url, bool RequireSize, QString& Text, std::atomic_bool& Abort, qint64& Total,
                      qint64& LastRead, qint64& Received, const TDownloadProgressEvent& OnProgress) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  // Text changes only on success; after a failure the caller still has its old value.
  if (!DownloadToStream(Url, RequireSize, buffer, Abort, Total, LastRead, Received, OnProgress))
    return false;
  Text = QString::fromUtf8(buffer.data());
  return true;
}

bool DownloadToFile(const QString& Url, bool RequireSize, const QString& FileName, std::atomic_bool& Abort,
                    qint64& Total, qint64& LastRead, qint64& Received, const TDownloadProgressEvent& OnProgress) {
  QFile file(FileName);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    Total = -1;
    LastRead = 0;
    Received = 0;
    return false;
  }
  const bool ok = DownloadToStream(Url, RequireSize, file, Abort, Total, LastRead, Received, OnProgress);
  // Flushing comes first so it happens after a failed transfer too, and so that a late write
  // error, such as a full disk, turns success into failure. A partial file stays behind for the
  // caller to remove.
  return file.flush() && ok;
}
