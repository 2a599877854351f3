#pragma once
// The application's data folders: the portable flag of the ini file beside the executable and the
// application's sub-folder below the desktop's data locations.

#include "AppFolders.h"

#include <QString>

inline const QString cAppSubFolder = QStringLiteral("Quenlor/Plurn 5 - 64bit/");

class TQuenlorAppFolders : public TAppFolders {
public:
  bool IsPortable() override;
  QString GetAppDir() override;
};

// The ini file beside the executable: its full name with the extension replaced by ".ini".
QString GetIniFileName();

// [Settings] Portable of the ini file (off by default).
bool ReadPortableSetting();

// The portable flag as read at start-up.
bool IsPortableMode();
// Tests change the flag without an ini file.
void SetPortableMode(bool portable);

QString GetCommonDataFolder();
QString GetUserDataFolder();

void FoldersModuleStart();
void FoldersModuleStop();
