// Loading and unloading extension libraries, and reopening a connection so that a change of the
// engine's automatic extensions reaches it. Every load passes the extension file check and is logged.

#include "DatabaseCommands.h"
#include "DatabaseCommands.Private.h"

#include "CommandContext.h"
#include "MetadataList.h"

#include "CommandQuestions.h"
#include "ExtensionFiles.h"
#include "ExtensionOptions.h"
#include "KeyValueSettings.Intf.h"
#include "Localization.h"
#include "ObjectEditor.Base.h"
#include "SQLite3.DatabaseExt.h"
#include "SQLite3.DriverHack.h"
#include "SQLite3.ExtensionInfo.h"
#include "SQLite3.Metadata.h"
#include "System.Logging.h"
#include "System.ScopeGuard.h"
#include "SysUtils.h"

#include <QFileInfo>

using namespace DatabaseCommandsDetail;

namespace {

// Plain copies of the two strings that identify an extension, so a list of entries outlives the
// connection or driver list it was read from.
struct TExtensionEntry {
  QString FileName;
  QString EntryPoint;
};

// Paths are made absolute before comparing, so with the working directory /opt the names
// "ext/a.so" and "/opt/ext/a.so" match. The entry point must match too: one library registered
// under two entry points counts as two extensions.
bool SameExtension(const QString& FileName, const QString& EntryPoint, const TExtensionEntry& Entry) {
  return QFileInfo(FileName).absoluteFilePath() == QFileInfo(Entry.FileName).absoluteFilePath() &&
         EntryPoint.compare(Entry.EntryPoint, Qt::CaseInsensitive) == 0;
}

// The connection's extensions; Auto selects the automatic ones or the others.
QList<TExtensionEntry> ExtensionsOf(const TDLSQLiteDatabaseExt* Database, bool Auto) {
  // Filled by value because callers reconnect the database before they use the result.
  QList<TExtensionEntry> list;
  const TExtensionList& extensions = Database->Extensions();
  for (int i = 0; i < extensions.Count(); ++i)
    if (extensions.Items(i)->Auto() == Auto)
      list.append({extensions.Items(i)->FileName(), extensions.Items(i)->EntryPoint()});
  return list;
}

// The check returns nothing to test, so only its exception can stop the load. Logging comes before
// the load, so the log names the file even if the library brings the process down.
void LoadChecked(TDLSQLiteDatabaseExt* Database, const TExtensionEntry& Entry) {
  CheckExtensionFile(Entry.FileName);
  TLogging::Log(QStringLiteral("Loading extension"), Entry.FileName);
  Database->LoadExtension(Entry.FileName, Entry.EntryPoint);
}

// Registers with the driver, not with a connection. Connections already open don't get the
// extension until they are reopened, which is why callers follow up with ReloadAllConnections.
void RegisterChecked(TSQLite3Driver* Driver, const TExtensionEntry& Entry) {
  CheckExtensionFile(Entry.FileName);
  TLogging::Log(QStringLiteral("Registering automatic extension"), Entry.FileName);
  Driver->sqlite3drv_auto_load_extension(Entry.FileName, Entry.EntryPoint);
}

QString TransactionRefusal(const QString& Alias) {
  return Localize(QStringLiteral("%1 has an open transaction; commit or roll it back first.")).arg(Alias);
}

} // namespace

// The editor writes the user's choices straight into Options; on false the caller drops them and
// changes nothing.
bool TQuenlorDatabaseCommands::PromptExtensionOptions(TExtensionOptions& Options) {
  const TObjectEditor* editor = TObjectEditor::EditorClass();
  Assert(editor != nullptr, QStringLiteral("No object editor class"));
  // The options' view model starts the file dialog in "LastExtensionDirectory".
  return editor->EditObject(&Options, std::make_shared<TExtensionOptionsContext>());
}

void TQuenlorDatabaseCommands::acLoadExtensionExecute(QObject* /*Sender*/) {
  QString alias;
  QString item;
  FContext.MetadataList()->GetCurrentItemName(alias, item);
  // Reloading refreshes the metadata, so the selection noted above is put back on every way out, a
  // cancelled dialog or an exception included.
  auto selectAgain = ScopeExit([&] { FContext.MetadataList()->SelectItem(alias, item); });
  TExtensionOptions options;
  if (!PromptExtensionOptions(options))
    return;
  const TExtensionEntry entry{options.FileName(), options.EntryPoint()};
  if (!QFileInfo::exists(entry.FileName))
    throw Exception(Localize(QStringLiteral("Could not open file: %1.")).arg(entry.FileName));
  if (auto keyValues = TryGetService<IKeyValueSettings>())
    keyValues->SetValues(QStringLiteral("LastExtensionDirectory"), QFileInfo(entry.FileName).absolutePath());
  // Null when no database is current, which still allows an automatic extension but not one for a
  // single connection.
  TDLSQLiteDatabaseExt* current = FContext.CurrentMetadata() ? FContext.CurrentMetadata()->Database() : nullptr;
  if (options.Auto()) {
    // Every connection is reopened to take it: none may hold work a reopening would drop.
    for (int i = 0; i < FContext.MetadataList()->Count(); ++i)
      if (TDLSQLiteDatabaseExt* database = FContext.MetadataList()->Items(i)->Database();
          database && database->GetConnected() && database->GetInTransaction())
        throw Exception(TransactionRefusal(FContext.MetadataList()->Items(i)->AliasName()));
    TSQLite3Driver* driver = current ? current->GetSQLite3Driver() : SQLite3DriverList().SQLite3Driver();
    // Reached only after every connection passed the transaction check, so a refusal leaves the
    // driver's registrations as they were.
    RegisterChecked(driver, entry);
    ReloadAllConnections();
  } else if (current) {
    // Goes into this connection alone; ReloadConnection loads it again whenever the connection is
    // reopened.
    LoadChecked(current, entry);
  } else {
    ShowCommandWarning(Localize(QStringLiteral("Only auto extensions are allowed if no database is opened.")));
  }
  FContext.ScheduleEnableActions();
}

void TQuenlorDatabaseCommands::acUnloadExtensionExecute(QObject* /*Sender*/) {
  TSQLiteExtensionInfo* extension = FContext.CurrentExtension();
  Assert(extension != nullptr, QStringLiteral("No current extension"));
  // Name, entry point and kind are copied first, because the steps below rebuild the lists that
  // describe the extensions.
  const QString fileName = extension->FileName();
  const QString entryPoint = extension->EntryPoint();
  const bool isAuto = extension->Auto();
  TDLSQLiteDatabaseExt* current = FContext.CurrentMetadata() ? FContext.CurrentMetadata()->Database() : nullptr;
  Assert(isAuto || current != nullptr, QStringLiteral("No current database"));
  QString alias;
  QString item;
  FContext.MetadataList()->GetCurrentItemName(alias, item);
  auto selectAgain = ScopeExit([&] { FContext.MetadataList()->SelectItem(alias, item); });
  if (isAuto) {
    // All connections are checked before the driver's list is touched, since Reconnect would
    // refuse one with an open transaction halfway through.
    for (int i = 0; i < FContext.MetadataList()->Count(); ++i)
      if (TDLSQLiteDatabaseExt* database = FContext.MetadataList()->Items(i)->Database();
          database && database->GetConnected() && database->GetInTransaction())
        throw Exception(TransactionRefusal(FContext.MetadataList()->Items(i)->AliasName()));
    TSQLite3Driver* driver = SQLite3DriverList().SQLite3Driver();
    QList<TExtensionEntry> keep;
    if (auto* hack = dynamic_cast<TSQLite3DriverHackExtensions*>(driver))
      for (int i = 0; i < hack->AutoExtensions().Count(); ++i) {
        const TExtensionEntry entry{hack->AutoExtensions().Items(i)->FileName(),
                                    hack->AutoExtensions().Items(i)->EntryPoint()};
        if (!SameExtension(fileName, entryPoint, entry))
          keep.append(entry);
      }
    // The reset clears every registration, so the ones to keep are registered again: with A, B and
    // C registered, unloading B resets all three and registers A and C.
    driver->sqlite3drv_reset_auto_extension();
    for (const TExtensionEntry& entry : std::as_const(keep))
      RegisterChecked(driver, entry);
    ReloadAllConnections();
  } else {
    // SQLite can't remove a loaded extension from an open connection. The connection is reopened
    // instead and given its other extensions again; automatic ones are left out because the engine
    // applies them on opening.
    QList<TExtensionEntry> keep;
    for (const TExtensionEntry& entry : ExtensionsOf(current, false))
      if (!SameExtension(fileName, entryPoint, entry))
        keep.append(entry);
    Reconnect(current);
    for (const TExtensionEntry& entry : std::as_const(keep))
      LoadChecked(current, entry);
  }
  FContext.ScheduleEnableActions();
}

void TQuenlorDatabaseCommands::ReloadAllConnections() {
  // One database that does not come back does not keep the others from reloading; all are reported.
  QStringList failures;
  for (int i = 0; i < FContext.MetadataList()->Count(); ++i) {
    TDLSQLiteMetadata* metadata = FContext.MetadataList()->Items(i);
    TDLSQLiteDatabaseExt* database = metadata->Database();
    // A closed database needs no reload: it takes the current automatic extensions when it is next
    // opened.
    if (!database || !database->GetConnected())
      continue;
    try {
      ReloadConnection(database);
    } catch (const std::exception& e) {
      failures.append(metadata->AliasName() + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
  }
  // Thrown after the loop, one line per failed database, each starting with its alias.
  if (!failures.isEmpty())
    throw Exception(failures.join(u'\n'));
}

void TQuenlorDatabaseCommands::ReloadConnection(TDLSQLiteDatabaseExt* Database) {
  if (!Database)
    return;
  // Must be read before Reconnect, as the reopened connection starts without the extensions loaded
  // into it individually.
  const QList<TExtensionEntry> own = ExtensionsOf(Database, false);
  Reconnect(Database);
  for (const TExtensionEntry& entry : own)
    LoadChecked(Database, entry);
}

// Closes and reopens the connection, then restores its attached files. Extensions are the caller's
// job: both callers collect them beforehand and load them afterwards.
void TQuenlorDatabaseCommands::Reconnect(TDLSQLiteDatabaseExt* Database) {
  if (!Database || !Database->GetConnected())
    return;
  // Closing a connection rolls back its open transaction, so this refuses before anything is
  // changed.
  if (Database->GetInTransaction())
    throw Exception(TransactionRefusal(Database->GetAliasName()));
  // Attachments and their keys belong to the open connection and have to be collected before it
  // closes.
  QList<TAttachedFile> attached = AttachedFiles(Database);
  auto wipe = ScopeExit([&attached] {
    for (TAttachedFile& entry : attached)
      entry.Key.fill('\0');
  });
  Database->SetConnected(false);
  Database->SetConnected(true);
  QStringList failures;
  // Each file is tried by itself, so one that is missing or locked doesn't keep the rest from
  // being attached.
  for (const TAttachedFile& entry : std::as_const(attached)) {
    try {
      Database->Attachments().Attach(entry.FileName, entry.Schema, entry.Key);
    } catch (const std::exception& e) {
      failures.append(entry.Schema + QStringLiteral(" (") + entry.FileName + QStringLiteral("): ") +
                      QString::fromUtf8(e.what()));
    }
  }
  // Refreshed after the attaching, so the metadata is read with the restored schemas in place.
  for (int i = 0; i < FContext.MetadataList()->Count(); ++i)
    if (FContext.MetadataList()->Items(i)->Database() == Database)
      FContext.MetadataList()->Items(i)->Refresh();
  // Reported last, so the refresh happens even when some files failed. Each line has the form
  // "schema (file): reason".
  if (!failures.isEmpty())
    throw Exception(Localize(QStringLiteral("Not attached again:")) + u'\n' + failures.join(u'\n'));
}
