// Attached databases: the list of schemas the engine knows, attach and detach, the integrity check.

#include "SQLite3.Database.h"

#include "Data.BinaryTools.h"
#include "Data.QuoteTools.h"
#include "System.ScopeGuard.h"
#include "System.Wipe.h"

void TDLSQLiteDatabase::RefreshDatabaseList() {
  FDatabaseListStale = false;
  if (!GetConnected()) {
    FDatabases.clear();
    FDatabaseNames.clear();
    return;
  }
  // A read that fails leaves the lists as they were.
  const auto records = GetRecordSet(QStringLiteral("pragma database_list"));
  QStringList databases;
  QStringList names;
  for (int i = 0; i < records->GetRecordCount(); ++i) {
    const QString name = records->GetValueByName(i, QStringLiteral("name"));
    names.append(name);
    databases.append(name + QLatin1Char('=') + records->GetValueByName(i, QStringLiteral("file")));
  }
  FDatabases = databases;
  FDatabaseNames = names;
}

void TDLSQLiteDatabase::GetDatabaseNames(QStringList& List) const {
  List.clear();
  if (GetConnected())
    List = FDatabaseNames;
}

bool TDLSQLiteDatabase::GetDatabaseReadOnly(const QString& Database) const {
  if (!GetConnected() || !FSQLite3Driver->sqlite3_db_readonly)
    return false;
  return FSQLite3Driver->sqlite3_db_readonly(FDB, Database.toUtf8().constData()) == 1;
}

void TDLSQLiteDatabase::Attach(const QString& FileName, const QString& Alias, const QByteArray& EncryptionKey) {
  CheckConnected();
  // The file goes as a bound value and the alias as a name quoted so that the engine reads back
  // exactly it: neither can add to the statement. A key stays a literal, which the statement
  // bookkeeping reads into the key store and which is masked wherever the text is shown.
  const QString attach = QStringLiteral("attach ? as %1").arg(QuoteRawIdentifier(Alias));
  const auto withKey = [&](const QByteArray& key) {
    QString literal = BlobLiteral(key);
    QString statement = attach + QStringLiteral(" key ") + literal;
    auto wipe = ScopeExit([&] {
      WipeText(literal);
      WipeText(statement);
    });
    Execute(statement, {FileName});
  };
  if (!EncryptionKey.isEmpty()) {
    withKey(EncryptionKey);
    // An engine without keys attaches a plain file whatever the key: the file's key is none.
    if (SchemaFileIsPlain(Alias))
      FEncryptionKeys.insert(Alias, QByteArray());
    return;
  }
  try {
    Execute(attach, {FileName});
  } catch (const ESQLiteException&) {
    // An engine with keys gives a plain file the key of main unless the attach names an empty one.
    withKey(QByteArray());
  }
}

void TDLSQLiteDatabase::Detach(const QString& Alias) {
  CheckConnected();
  Execute(QStringLiteral("detach %1").arg(QuoteRawIdentifier(Alias)));
}

QString TDLSQLiteDatabase::IntegrityCheck() {
  CheckConnected();
  QStringList lines;
  GetValues(QStringLiteral("pragma integrity_check"), lines);
  QString result;
  for (const QString& line : lines)
    result += line + QStringLiteral("\r\n");
  return result;
}
