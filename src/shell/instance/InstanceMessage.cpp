/*
 * Packs arguments into length-prefixed bytes, unpacks them again, and finds the folder where the
 * instances meet. AppendLength writes the lengths and ReadLength reads them, so both ends agree on
 * the byte order. Decoding moves one offset through the body and tests each length before it reads
 * what that length covers.
 */
#include "InstanceMessage.h"

#include <QDir>
#include <QStringDecoder>
#include <QtEndian>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void AppendLength(QByteArray& Bytes, quint32 Value) {
  const quint32 big = qToBigEndian(Value);
  Bytes.append(reinterpret_cast<const char*>(&big), sizeof big);
}

quint32 ReadLength(const char* Data) { return qFromBigEndian<quint32>(Data); }

} // namespace

// For the one argument "a" the body takes 4 + 4 + 1 = 9 bytes and the message 13. An empty list
// still gives 8 bytes, so an empty result can only mean a refusal.
QByteArray EncodeInstanceMessage(const QStringList& Arguments) {
  QByteArray body;
  AppendLength(body, quint32(Arguments.size()));
  for (const QString& argument : Arguments) {
    const QByteArray bytes = argument.toUtf8();
    if (body.size() + 4 + bytes.size() > cMaxInstanceMessage)
      return {};
    AppendLength(body, quint32(bytes.size()));
    body.append(bytes);
  }
  QByteArray message;
  AppendLength(message, quint32(body.size()));
  return message + body;
}

quint32 InstanceMessageLength(const QByteArray& Header) { return ReadLength(Header.constData()); }

std::optional<QStringList> DecodeInstanceMessage(const QByteArray& Body, QString& Error) {
  if (Body.size() > cMaxInstanceMessage) {
    Error = QStringLiteral("message over the size bound");
    return std::nullopt;
  }
  if (Body.size() < 4) {
    Error = QStringLiteral("message without its count");
    return std::nullopt;
  }
  const quint32 count = ReadLength(Body.constData());
  qsizetype at = 4;
  // Every argument takes at least its length: a count beyond that cannot be true.
  if (count > quint32((Body.size() - at) / 4)) {
    Error = QStringLiteral("argument count beyond the message");
    return std::nullopt;
  }
  QStringList arguments;
  // The count check above keeps this reservation in proportion to the body: 12 bytes allow at most
  // (12 - 4) / 4 = 2 arguments.
  arguments.reserve(qsizetype(count));
  for (quint32 i = 0; i < count; ++i) {
    if (Body.size() - at < 4) {
      Error = QStringLiteral("argument length beyond the message");
      return std::nullopt;
    }
    const quint32 length = ReadLength(Body.constData() + at);
    at += 4;
    // The length is compared with what is left, not added to the offset first, so a huge value
    // cannot overflow a sum.
    if (length > quint32(Body.size() - at)) {
      Error = QStringLiteral("argument beyond the message");
      return std::nullopt;
    }
    // Stateless makes a UTF-8 sequence cut off at the end of the argument an error instead of a
    // state kept for more input.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString argument = decoder.decode(QByteArrayView(Body.constData() + at, qsizetype(length)));
    if (decoder.hasError()) {
      Error = QStringLiteral("argument not in UTF-8");
      return std::nullopt;
    }
    arguments.append(std::move(argument));
    at += qsizetype(length);
  }
  if (at != Body.size()) {
    Error = QStringLiteral("bytes after the last argument");
    return std::nullopt;
  }
  return arguments;
}

QString PrivateFolderProblem(const QString& Folder, uid_t Owner) {
  struct stat info {};
  // lstat does not follow a link, so a symbolic link fails the folder test below even when it
  // points to a folder.
  if (lstat(QFile::encodeName(Folder).constData(), &info) != 0)
    return QStringLiteral("folder not found: ") + Folder;
  if (!S_ISDIR(info.st_mode))
    return QStringLiteral("not a folder: ") + Folder;
  if (info.st_uid != Owner)
    return QStringLiteral("folder of another user: ") + Folder;
  // One of the six bits is enough to refuse: 0700 passes, 0750 does not.
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
    return QStringLiteral("folder open to group or others: ") + Folder;
  return {};
}

QString InstanceFolder(QString& Problem) {
  const uid_t user = geteuid();
  QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (folder.isEmpty()) {
    folder = QDir(QDir::tempPath()).filePath(QStringLiteral("plurn-%1").arg(user));
    // Made private from the start; one that exists already is checked like any other.
    mkdir(QFile::encodeName(folder).constData(), 0700);
  }
  Problem = PrivateFolderProblem(folder, user);
  return Problem.isEmpty() ? folder : QString();
}
