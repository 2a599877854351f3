#pragma once
// Blocking downloads for the update check and the update dialog. A transfer runs on the calling thread
// inside a local event loop, so a dialog on the main thread stays alive while it runs.
//
// Only https: addresses are fetched, with the platform's certificate checks; an http: address, or a
// redirect to anything but https:, fails before a byte of the body is read. Only status 200 counts. A
// reply without Content-Length (chunked) is read to its end unless the caller requires the size. A
// transfer that receives nothing for 30 seconds fails. Sizes are 64-bit; Total is -1 while unknown.

#include <QIODevice>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <atomic>
#include <functional>

// Called after each block with the announced size (-1 when unknown) and the running total.
using TDownloadProgressEvent = std::function<void(qint64 Total, qint64 Downloaded)>;

// Abort: owned by the caller; cleared when a transfer starts, read between blocks (a set flag ends
// the transfer with failure). Total: the announced size; LastRead: the last block's size; Received:
// the running total.
bool DownloadToString(const QString& Url, bool RequireSize, QString& Text, std::atomic_bool& Abort, qint64& Total,
                      qint64& LastRead, qint64& Received, const TDownloadProgressEvent& OnProgress = {});
// Creates (or truncates) FileName, writes the body into it and closes it, whatever the outcome.
bool DownloadToFile(const QString& Url, bool RequireSize, const QString& FileName, std::atomic_bool& Abort,
                    qint64& Total, qint64& LastRead, qint64& Received, const TDownloadProgressEvent& OnProgress = {});
// A local path (IsLocalPath) is copied, anything else fetched.
bool DownloadToStream(const QString& Url, bool RequireSize, QIODevice& Stream, std::atomic_bool& Abort, qint64& Total,
                      qint64& LastRead, qint64& Received, const TDownloadProgressEvent& OnProgress = {});
bool HttpGet(const QString& Url, bool RequireSize, QIODevice& Stream, std::atomic_bool& Abort, qint64& Total,
             qint64& LastRead, qint64& Received, const TDownloadProgressEvent& OnProgress = {});
// Copies a local file in blocks of 1,000,000 bytes; false when it cannot be read or on abort.
bool CopyLocalFile(const QString& FileName, QIODevice& Stream, std::atomic_bool& Abort, qint64& Total, qint64& LastRead,
                   qint64& Received, const TDownloadProgressEvent& OnProgress = {});

// An absolute path or a file: URL.
bool IsLocalPath(const QString& Url);
// "https://host/a/b" gives "host" and "/a/b". Only https: addresses are understood; without any "/"
// after the scheme the host is empty and the path is the whole rest.
void SplitUrl(const QString& Url, QString& Host, QString& Path);
// A file that starts with an ELF header or a "#!" line.
bool IsExecutableFile(const QString& FileName);

// Adds certificate authorities to the platform's for every later transfer (tests trust their own CA
// this way; certificates are still checked). An empty list brings back the platform's alone.
void SetDownloadCaCertificates(const QList<QSslCertificate>& Certificates);
