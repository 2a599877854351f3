// Opening and closing databases: the open dialog, the command line and a later start's hand-over.

#include "MainViewModel.h"

#include "Data.QuoteTools.h"
#include "DbCacheSettings.Intf.h"
#include "KeyValueSettings.Intf.h"
#include "System.Services.h"
#include "UI.OpenDialog.Intf.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString TQuenlorMainViewModel::MakeDefaultAlias(const QString& FileName, const QStringList& UsedNames) {
  const QString base = FileName.compare(QLatin1String(":memory:"), Qt::CaseInsensitive) == 0
                           ? QStringLiteral("memory")
                           : QFileInfo(FileName).completeBaseName();
  if (!ContainsIdentifier(UsedNames, base))
    return base;
  for (int n = 1;; ++n) {
    const QString alias = QStringLiteral("%1(%2)").arg(base).arg(n);
    if (!ContainsIdentifier(UsedNames, alias))
      return alias;
  }
}

void TQuenlorMainViewModel::OpenDatabase(const QString& FileName) {
  QStringList used;
  GetAliasNames(used);
  FMetadataList->OpenDatabase(FileName, MakeDefaultAlias(FileName, used), false, QByteArray());
}

QString TQuenlorMainViewModel::PromptDatabaseFileName() {
  auto dialog = TryGetService<IOpenDialog>();
  if (!dialog)
    return QString();
  auto keyValues = TryGetService<IKeyValueSettings>();
  dialog->SetDefaultExt(QStringLiteral("db"));
  dialog->SetFilter(tr("SQLite databases") + QStringLiteral(" (*.db *.db3 *.dbsqlite *.sqlite *.sqlite3)|") +
                    QStringLiteral("*.db;*.db3;*.dbsqlite;*.sqlite;*.sqlite3|") + tr("All files") +
                    QStringLiteral(" (*)|*"));
  if (keyValues)
    dialog->SetInitialDir(keyValues->GetValues(QStringLiteral("LastDatabaseFolder")));
  dialog->SetOptions(dialog->GetOptions() | ofFileMustExist);
  if (!dialog->Execute())
    return QString();
  const QString fileName = dialog->GetFileName();
  if (keyValues)
    keyValues->SetValues(QStringLiteral("LastDatabaseFolder"),
                         QDir::toNativeSeparators(QFileInfo(fileName).absolutePath() + QLatin1Char('/')));
  return fileName;
}

void TQuenlorMainViewModel::acFileOpenExecute(QObject* /*Sender*/) {
  const QString fileName = PromptDatabaseFileName();
  if (!fileName.isEmpty())
    OpenDatabase(fileName);
}

void TQuenlorMainViewModel::acFileNewMemoryExecute(QObject* /*Sender*/) { OpenDatabase(QStringLiteral(":memory:")); }

void TQuenlorMainViewModel::acFileCloseExecute(QObject* /*Sender*/) {
  TDLSQLiteMetadata* metadata = CurrentMetadata();
  if (!metadata)
    return;
  if (auto cache = TryGetService<IQuenlorDbCacheSettings>())
    cache->ColumnsCache()->ClearAlias(metadata->AliasName());
  FMetadataList->CloseCurrentDatabase();
}

void TQuenlorMainViewModel::acFileCloseAllExecute(QObject* /*Sender*/) {
  if (auto cache = TryGetService<IQuenlorDbCacheSettings>())
    cache->ColumnsCache()->Clear();
  FMetadataList->CloseAllDatabases();
}

QString TQuenlorMainViewModel::CommandLineDatabase(const QStringList& Arguments) {
  // Switches ("-ns" and the like) name no file and do not count.
  QStringList files;
  for (const QString& argument : Arguments)
    if (!argument.startsWith(QLatin1Char('-')))
      files.append(argument);
  if (files.size() != 1 || !QFileInfo(files.first()).isFile())
    return QString();
  return files.first();
}

void TQuenlorMainViewModel::OpenCommandLineDatabase() {
  InstanceStarted(this, QCoreApplication::arguments().mid(1));
}

void TQuenlorMainViewModel::InstanceStarted(QObject* /*Sender*/, const QStringList& Arguments) {
  const QString fileName = CommandLineDatabase(Arguments);
  if (fileName.isEmpty())
    return;
  if (TDLSQLiteMetadata* open = FMetadataList->FindAliasByFileName(fileName)) {
    FMetadataList->SetCurrentMetadata(open);
    return;
  }
  try {
    OpenDatabase(fileName);
  } catch (...) {
    // Reported, not raised: a start-up must go on when its database does not open.
    HandleException();
  }
}
