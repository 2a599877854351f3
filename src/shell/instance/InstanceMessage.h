#pragma once
// What a later start hands to the running instance, and where the two meet.
//
// The message is a 32-bit big-endian length of the body, then the body: a 32-bit count and, per
// argument, a 32-bit length and that many bytes of UTF-8. Every length is checked against what
// arrived and the body against a bound far above any real command line; a message that fails a check
// is refused whole, never cut.
//
// The meeting folder is $XDG_RUNTIME_DIR or, without one, a folder of our own in the temporary
// folder. Either must belong to this user and be closed to group and others: another user could
// otherwise reach the instance or take its name first.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <sys/types.h>

// The largest body a start sends or a receiver takes: 1 MiB.
inline constexpr qsizetype cMaxInstanceMessage = 1 << 20;
// The one byte a receiver answers with once it holds the whole message.
inline constexpr char cInstanceReceipt = '\x06';

// The message for Arguments: length, then body; empty when the body would exceed the bound.
QByteArray EncodeInstanceMessage(const QStringList& Arguments);
// The body's length from the first four bytes of a message (Header holds at least four).
quint32 InstanceMessageLength(const QByteArray& Header);
// The arguments of a body (the message without its length), or none with the reason in Error.
std::optional<QStringList> DecodeInstanceMessage(const QByteArray& Body, QString& Error);

// Why Folder may not serve as the meeting folder of the user Owner, or empty when it may.
QString PrivateFolderProblem(const QString& Folder, uid_t Owner);
// The meeting folder of this user, made when it is our own fallback; empty with the reason in
// Problem when there is none that is safe to use.
QString InstanceFolder(QString& Problem);
