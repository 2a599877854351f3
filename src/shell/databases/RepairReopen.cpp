/*
 * Closes a database connection and later restores it with its attachments: Close notes each alias,
 * file and key before disconnecting, Reopen connects and attaches them again, and Forget wipes the
 * keys.
 */
#include "RepairReopen.h"

#include "SQLite3.Database.h"
#include "System.Services.h"
#include "System.Wipe.h"

TRepairReopen::~TRepairReopen() { Forget(); }

void TRepairReopen::Forget() {
  for (TAttachment& attachment : FAttachments)
    WipeBytes(attachment.Key);
  FAttachments.clear();
  FDatabase = nullptr;
}

void TRepairReopen::Close(TDLSQLiteDatabase* Database) {
  Forget();
  if (!Database || !Database->GetConnected())
    return;
  FDatabase = Database;
  QStringList lines;
  Database->GetDatabases(lines);
  for (const QString& line : std::as_const(lines)) {
    // Split at the first equals sign, so any further ones stay in the file name.
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    const QString alias = line.left(equals);
    if (alias == QLatin1String("main") || alias == QLatin1String("temp"))
      continue;
    FAttachments.push_back({alias, line.mid(equals + 1), Database->GetEncryptionKeys(alias)});
  }
  Database->SetConnected(false);
}

void TRepairReopen::Reopen() {
  TDLSQLiteDatabase* database = FDatabase.data();
  if (!database) {
    Forget();
    return;
  }
  database->SetConnected(true);
  // Each failure is handled separately, so one missing file does not keep the remaining databases
  // from being attached.
  for (const TAttachment& attachment : FAttachments)
    try {
      database->Attachments().Attach(attachment.FileName, attachment.Alias, attachment.Key);
    } catch (...) {
      HandleException();
    }
  Forget();
}
