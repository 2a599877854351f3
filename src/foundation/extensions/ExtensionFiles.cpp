/*
 * Resolves a library path to its real file and judges that file's type, owner and mode; the
 * throwing variant turns a refusal into an exception.
 */
#include "ExtensionFiles.h"

#include "SysUtils.h"

#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

QString ExtensionFileRefusal(const QString& FileName) {
  // Comes back empty for a missing file and for a link whose target is missing.
  const QString path = QFileInfo(FileName).canonicalFilePath();
  if (path.isEmpty())
    return QStringLiteral("the file does not exist");
  struct stat status {};
  if (::stat(QFile::encodeName(path).constData(), &status) != 0)
    return QStringLiteral("the file cannot be examined");
  if (!S_ISREG(status.st_mode))
    return QStringLiteral("not a regular file");
  if (status.st_uid != ::getuid() && status.st_uid != 0)
    return QStringLiteral("owned by another user");
  // Mode 0644 or 0755 passes, 0664 is refused.
  if (status.st_mode & (S_IWGRP | S_IWOTH))
    return QStringLiteral("writable by other users");
  return QString();
}

void CheckExtensionFile(const QString& FileName) {
  const QString refusal = ExtensionFileRefusal(FileName);
  if (!refusal.isEmpty())
    throw EInOutError(QStringLiteral("Extension not loaded: %1: %2").arg(FileName, refusal));
}
