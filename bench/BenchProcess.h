#pragma once
// This process's memory figures from /proc, shared by the benchmark programs.

#include <QByteArray>
#include <QFile>

// A "VmHWM:"-style line of /proc/self/status, in KiB; 0 when there is none.
inline qint64 StatusKiB(const char* key) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly))
    return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(key))
      return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ').value(0).toLongLong();
  return 0;
}

// Peak resident set size, in MB.
inline long PeakMb() { return long(StatusKiB("VmHWM:") / 1024); }

// Starts a new peak (Linux 4.0 and later).
inline void ResetPeak() {
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  if (clear.open(QIODevice::WriteOnly))
    clear.write("5");
}
