/*
 * Answers the folder questions from one process-wide flag, read from the ini file at start: when
 * it is set, both data folders are the executable's own folder, otherwise each is a desktop data
 * location plus the application's sub-folder.
 */
#include "Folders.h"

#include "IniFiles.h"

#include <QFileInfo>

namespace {
bool GPortable = false;
} // namespace

bool TQuenlorAppFolders::IsPortable() { return GPortable; }

QString TQuenlorAppFolders::GetAppDir() { return cAppSubFolder; }

QString GetIniFileName() {
  const QFileInfo exe(ApplicationExeName());
  // completeBaseName drops just the last suffix, so "tool.v2.exe" gives "tool.v2.ini" and "tool"
  // gives "tool.ini".
  return IncludeTrailingPathDelimiter(exe.absolutePath()) + exe.completeBaseName() + QStringLiteral(".ini");
}

bool ReadPortableSetting() {
  return TIniFile(GetIniFileName()).ReadBool(QStringLiteral("Settings"), QStringLiteral("Portable"), false);
}

bool IsPortableMode() { return GPortable; }

void SetPortableMode(bool portable) { GPortable = portable; }

QString GetCommonDataFolder() {
  if (GPortable)
    return ApplicationExeFolder();
  return IncludeTrailingPathDelimiter(GetCommonAppDataFolder()) + cAppSubFolder;
}

QString GetUserDataFolder() {
  if (GPortable)
    return ApplicationExeFolder();
  return IncludeTrailingPathDelimiter(GetUserAppDataFolder()) + cAppSubFolder;
}

void FoldersModuleStart() {
  GPortable = ReadPortableSetting();
  SetAppFolders(std::make_shared<TQuenlorAppFolders>());
}

void FoldersModuleStop() { SetAppFolders(nullptr); }
