/*
 * Works out where the program keeps its data and hands out the process-wide service that answers
 * with those folders. A data path starts from a desktop location or its override, is checked to be
 * absolute, closed with "/" and followed by the service's sub-folder; a portable service answers
 * with the program's own folder instead. AppFoldersModuleStart installs the default service over
 * whatever was set, so a replacement has to come after it.
 */
#include "AppFolders.h"

#include "SysUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
std::shared_ptr<IAppFolders> GFolders;
QString GUserOverride;
QString GCommonOverride;
QString GExeName;

// Leaves a lone "/" as it is, since cutting it would turn the root into an empty path.
QString StripTrailingDelimiter(QString path) {
  while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
    path.chop(1);
  return path;
}

QString CheckedFolder(const QString& path, const char* what) {
  if (path.isEmpty() || QDir::isRelativePath(path))
    throw EInOutError(QStringLiteral("Cannot determine the %1 data folder").arg(QLatin1String(what)));
  return StripTrailingDelimiter(QDir::cleanPath(path));
}
} // namespace

QString IncludeTrailingPathDelimiter(const QString& path) {
  if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
    return path;
  return path + QLatin1Char('/');
}

QString GetSpecialFolderPath(TSpecialFolder folder) {
  if (folder == TSpecialFolder::UserAppData) {
    if (!GUserOverride.isEmpty())
      return CheckedFolder(GUserOverride, "user");
    return CheckedFolder(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation), "user");
  }
  if (!GCommonOverride.isEmpty())
    return CheckedFolder(GCommonOverride, "common");
  // The shared location is the first system data folder (XDG_DATA_DIRS), never the user's own.
  const QString user = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  const QStringList all = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
  // The list holds the user's writable folder as well, so that one is passed over and the first
  // other folder wins.
  for (const QString& candidate : all)
    if (candidate != user)
      return CheckedFolder(candidate, "common");
  return CheckedFolder(QStringLiteral("/usr/share"), "common");
}

QString GetUserAppDataFolder() { return GetSpecialFolderPath(TSpecialFolder::UserAppData); }
QString GetCommonAppDataFolder() { return GetSpecialFolderPath(TSpecialFolder::CommonAppData); }

void SetSpecialFolderOverride(const QString& userFolder, const QString& commonFolder) {
  GUserOverride = userFolder;
  GCommonOverride = commonFolder;
}

QString ApplicationExeName() {
  if (!GExeName.isEmpty())
    return GExeName;
  // applicationFilePath needs the application object; until that exists, the kernel's link to the
  // running program gives the answer.
  if (QCoreApplication::instance())
    return QCoreApplication::applicationFilePath();
  return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString ApplicationExeFolder() {
  return IncludeTrailingPathDelimiter(QFileInfo(ApplicationExeName()).absolutePath());
}

void SetApplicationExeName(const QString& fileName) { GExeName = fileName; }

// A descendant that returns true sends both data paths to the program's folder, and GetAppDir is
// then not asked.
bool TAppFolders::IsPortable() { return false; }

QString TAppFolders::GetAppDir() { return QString(); }

QString TAppFolders::GetCommonDataPath() {
  if (IsPortable())
    return ApplicationExeFolder();
  // With the shared folder "/usr/share", a sub-folder "x/" gives "/usr/share/x/", and the empty
  // one gives "/usr/share/".
  return IncludeTrailingPathDelimiter(GetCommonAppDataFolder()) + GetAppDir();
}

QString TAppFolders::GetUserDataPath() {
  if (IsPortable())
    return ApplicationExeFolder();
  return IncludeTrailingPathDelimiter(GetUserAppDataFolder()) + GetAppDir();
}

// Makes the default service whenever none is set, so also after AppFoldersModuleStop or after
// SetAppFolders with null.
std::shared_ptr<IAppFolders> AppFolders() {
  if (!GFolders)
    GFolders = std::make_shared<TAppFolders>();
  return GFolders;
}

void SetAppFolders(std::shared_ptr<IAppFolders> folders) { GFolders = std::move(folders); }

void AppFoldersModuleStart() { GFolders = std::make_shared<TAppFolders>(); }

void AppFoldersModuleStop() { GFolders.reset(); }
