/*
 * Supplies version values from build constants when a name refers to the running executable.
 * GetVersionInfo asks one static list, which builds a TVersion on the first request for a name;
 * its constructor reads the values at once.
 */
#include "System.Version.h"

#include "Version.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace FileVersionInfo {

namespace {

bool IsRunningProgram(const QString& FileName) {
  const QString self = QCoreApplication::applicationFilePath();
  if (FileName.isEmpty() || self.isEmpty())
    return false;
  const QFileInfo a(FileName), b(self);
  const QString left = a.canonicalFilePath(), right = b.canonicalFilePath();
  // A canonical path resolves links but is empty for a file that does not exist; the absolute
  // paths are compared then.
  return left.isEmpty() || right.isEmpty() ? a.absoluteFilePath() == b.absoluteFilePath() : left == right;
}

} // namespace

TVersion::TVersion(const QString& FileName) { SetFileName(FileName); }

void TVersion::SetFileName(const QString& Value) {
  FFileName = Value;
  ReadVersionInfo();
}

void TVersion::ReadVersionInfo() {
  if (!IsRunningProgram(FFileName))
    return;
  FCompanyName = QStringLiteral("Varnhollow Software");
  FFileDescription = QStringLiteral("Quenlor Plurn");
  FFileVersion = QStringLiteral(DROQ_VERSION_TEXT);
  FInternalName = QStringLiteral("Plurn");
  FOriginalFilename = QFileInfo(FFileName).fileName();
  FProductName = QStringLiteral("Quenlor Plurn");
  FProductVersion = QStringLiteral(DROQ_VERSION_TEXT);
  FLanguage = QStringLiteral("English (United States)");
}

TVersion* TFileList::GetFileItem(const QString& FileName) {
  // With the folded key, App.exe and APP.EXE share one entry, which keeps the spelling of the
  // first request.
  const QString key = FileName.toCaseFolded();
  auto found = FFiles.find(key);
  if (found == FFiles.end())
    found = FFiles.emplace(key, std::make_unique<TVersion>(FileName)).first;
  // Entries are never erased, so the pointer stays valid as the map grows.
  return found->second.get();
}

TVersion* GetVersionInfo(const QString& FileName) {
  static TFileList files;
  return files.GetFileItem(FileName);
}

} // namespace FileVersionInfo
