/*
 * Sorts files by extension or content, builds dialog filters, creates empty files, and keeps
 * recent lists and aliases free of duplicates. GetAssociatedExtensions reads the registration
 * afresh for each caller, and both the filter and IsDatabaseFile rely on it. The service class
 * hands the same functions to other layers, and no state is kept between calls.
 */
#include "DatabaseFiles.h"

#include "AppFolders.h"
#include "BaseSettings.Intf.h"
#include "Data.QuoteTools.h"
#include "FileAssociations.h"
#include "Localization.h"
#include "MessageDlg.h"
#include "SQLite3.Database.h"
#include "SysUtils.h"
#include "System.FileTools.h"
#include "System.RegFileType.h"
#include "System.Services.h"
#include "System.ServicesMark.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {

// The last extension with its dot, in lower case; empty when the name has none.
QString LowerExtension(const QString& FileName) {
  // suffix() leaves out the dot, so it is put back: "Data.DB3" gives ".db3".
  const QString suffix = QFileInfo(FileName).suffix();
  return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix.toLower();
}

class TDatabaseFileFilterFactory : public TServiceFactoryOf<TDatabaseFileFilter, IDatabaseFileFilter> {
public:
  std::shared_ptr<TDatabaseFileFilter> CreateService() const override {
    return std::make_shared<TDatabaseFileFilter>();
  }
};

} // namespace

QString GetDefaultDatabaseExtension() { return QStringLiteral(".db3"); }

QStringList GetAssociatedExtensions() {
  QStringList list;
  GetAssociatedExtensions(list, cFileAssociationProgID, ApplicationExeName());
  return list;
}

QString BuildDatabaseFileFilter(const QStringList& Associated, const QStringList& Defaults) {
  QStringList extensions;
  for (const QString& extension : Associated + Defaults) {
    // Entries may come with spaces, capitals or several dots, or without a dot: " .DB " and "db"
    // both become ".db", which lets removeDuplicates see them as one. An entry of nothing but dots
    // is dropped.
    QString bare = extension.trimmed().toLower();
    while (bare.startsWith(QLatin1Char('.')))
      bare.remove(0, 1);
    if (!bare.isEmpty())
      extensions.append(QLatin1Char('.') + bare);
  }
  extensions.sort();
  extensions.removeDuplicates();
  QStringList patterns;
  for (const QString& extension : extensions) {
    patterns.append(QLatin1Char('*') + extension);
    // An extension without letters, such as ".123", has no upper-case form and gets one pattern;
    // ".db" gives "*.db *.DB".
    if (extension.toUpper() != extension)
      patterns.append(QLatin1Char('*') + extension.toUpper());
  }
  return Localize(QStringLiteral("SQLite database files")) +
         QStringLiteral(" (%1);;").arg(patterns.join(QLatin1Char(' '))) + Localize(QStringLiteral("All files")) +
         QStringLiteral(" (*)");
}

QString BuildDatabaseFileFilter() {
  // The settings service may be absent; the filter then holds just the associated extensions.
  const std::shared_ptr<IQuenlorBaseSettings> settings = TryGetService<IQuenlorBaseSettings>();
  return BuildDatabaseFileFilter(GetAssociatedExtensions(), settings ? settings->DefaultDBExtensions() : QStringList());
}

bool IsSQLScriptFile(const QString& FileName) { return LowerExtension(FileName) == QLatin1String(".sql"); }

bool IsDatabaseFile(const QString& FileName) {
  const QString extension = LowerExtension(FileName);
  // A known extension decides without opening the file, so the file need not exist or have any
  // content.
  if (extension == QLatin1String(".db3") || extension == QLatin1String(".db") || extension == QLatin1String(".sqlite"))
    return true;
  if (!extension.isEmpty() && GetAssociatedExtensions().contains(extension))
    return true;
  return GetSQLiteFileVersion(FileName) == 3;
}

void CreateEmptyFile(const QString& FileName) {
  QFile file(FileName);
  // NewOnly: created exclusively, so a file made by someone else in the meantime stays as it is.
  if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
    return;
  // exists() follows links and is false for a link whose target is gone, yet such a link also
  // blocks the creation, so it is tested separately.
  if (QFileInfo::exists(FileName) || QFileInfo(FileName).isSymLink())
    throw EInOutError(Localize(QStringLiteral("File already exists:")) + QLatin1Char(' ') + FileName);
  throw EInOutError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, file.errorString()));
}

void AddRecentItem(const QString& Item, QStringList& List) {
  if (Item.isEmpty())
    return;
  // Removing first means a known item moves to the head and a full list loses nothing; a new item
  // in a full list makes eleven, and the last one goes.
  List.erase(std::remove_if(List.begin(), List.end(), [&](const QString& entry) { return SameFileName(entry, Item); }),
             List.end());
  List.insert(0, Item);
  while (List.size() > cMaxRecentItems)
    List.removeLast();
}

QString MakeDefaultAlias(const QString& FileName, const QStringList& UsedNames) {
  QString base;
  if (FileName.compare(QLatin1String(":memory:"), Qt::CaseInsensitive) == 0)
    base = QStringLiteral("memory");
  else {
    const QFileInfo info(FileName);
    base = info.completeBaseName();
    // A name that is all extension (".db") keeps it.
    if (base.isEmpty())
      base = info.fileName();
  }
  if (!ContainsIdentifier(UsedNames, base))
    return base;
  // With "sales" and "sales(1)" taken, the result is "sales(2)". Both values go into one arg call,
  // so a "%2" within the file name is not filled in.
  for (int n = 1;; ++n) {
    const QString alias = QStringLiteral("%1(%2)").arg(base, QString::number(n));
    if (!ContainsIdentifier(UsedNames, alias))
      return alias;
  }
}

void ShowFileNotFound(const QString& FileName) {
  MessageDlg(Localize(QStringLiteral("File not found")) + QStringLiteral(":\n\n") + FileName, mtWarning, {mbOK});
}

void DatabaseFilesModuleStart() { RegisterServiceFactoryOnce<TDatabaseFileFilterFactory>(); }
