#pragma once
// Version values of a file. Executables here carry no version resource: the running program's values
// come from the build's version header, every other file's stay empty. The values are cached per
// file name for the life of the process (main thread only).

#include <QString>
#include <map>
#include <memory>

namespace FileVersionInfo {

class TVersion {
public:
  explicit TVersion(const QString& FileName);

  QString FileName() const { return FFileName; }
  // Reads the file's values again.
  void SetFileName(const QString& Value);
  QString CompanyName() const { return FCompanyName; }
  QString FileDescription() const { return FFileDescription; }
  QString FileVersion() const { return FFileVersion; }
  QString InternalName() const { return FInternalName; }
  QString LegalCopyright() const { return FLegalCopyright; }
  QString LegalTradeMarks() const { return FLegalTradeMarks; }
  QString OriginalFilename() const { return FOriginalFilename; }
  QString ProductName() const { return FProductName; }
  QString ProductVersion() const { return FProductVersion; }
  QString Comments() const { return FComments; }
  QString Language() const { return FLanguage; }

private:
  void ReadVersionInfo();

  QString FFileName, FCompanyName, FFileDescription, FFileVersion, FInternalName, FLegalCopyright, FLegalTradeMarks,
      FOriginalFilename, FProductName, FProductVersion, FComments, FLanguage;
};

// The process-wide cache; names compare without letter case. Callers never free what it hands out.
class TFileList {
public:
  TVersion* GetFileItem(const QString& FileName);

private:
  std::map<QString, std::unique_ptr<TVersion>> FFiles;
};

// The cached values of FileName, read on first use.
TVersion* GetVersionInfo(const QString& FileName);

} // namespace FileVersionInfo
