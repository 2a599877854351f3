#pragma once
// The data folders of the program: a per-user folder and a folder shared by all users. The folder
// service is process-wide; the application replaces the library's service with its own at start-up.

#include <QString>
#include <memory>

class IAppFolders {
public:
  virtual ~IAppFolders() = default;
  // Both answers end in "/".
  virtual QString GetCommonDataPath() = 0;
  virtual QString GetUserDataPath() = 0;
};

class TAppFolders : public IAppFolders {
public:
  virtual bool IsPortable();
  // The application's sub-folder below the data locations, ending in "/" (empty here).
  virtual QString GetAppDir();
  QString GetCommonDataPath() override;
  QString GetUserDataPath() override;
};

enum class TSpecialFolder { UserAppData, CommonAppData };

// The per-user or shared data location of the desktop, without a trailing "/". Raises EInOutError
// when the location cannot be determined: a relative path would put user files under whatever the
// current directory happens to be.
QString GetSpecialFolderPath(TSpecialFolder folder);
QString GetUserAppDataFolder();
QString GetCommonAppDataFolder();

// Points the special folders somewhere else (tests use a temporary folder); empty texts restore the
// desktop's locations.
void SetSpecialFolderOverride(const QString& userFolder, const QString& commonFolder);

// The running program's file and folder (the folder ends in "/"). Tests may name another file, which
// then decides where the ini file and the portable folders are.
QString ApplicationExeName();
QString ApplicationExeFolder();
void SetApplicationExeName(const QString& fileName);

// "a/b" + "c/" -> "a/b/c/": joins a folder and a sub-path with exactly one "/".
QString IncludeTrailingPathDelimiter(const QString& path);

std::shared_ptr<IAppFolders> AppFolders();
void SetAppFolders(std::shared_ptr<IAppFolders> folders);

void AppFoldersModuleStart();
void AppFoldersModuleStop();
