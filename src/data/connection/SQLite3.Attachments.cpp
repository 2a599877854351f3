// The schemas of a connection: the list the engine knows, attach and detach; the keys of their files:
// the key of main applied at open, key changes, and the keys that key pragmas give.

#include "SQLite3.Attachments.h"

#include "SQLite3.Database.h"

#include "SQLite3.KeyStatements.h"

#include "Data.BinaryTools.h"
#include "Data.QuoteTools.h"
#include "System.ScopeGuard.h"
#include "System.Wipe.h"

void TSQLiteAttachments::RefreshDatabaseList() {
  FDatabase.FDatabaseListStale = false;
  if (!FDatabase.GetConnected()) {
    FDatabase.FDatabases.clear();
    FDatabase.FDatabaseNames.clear();
    return;
  }
  // A read that fails leaves the lists as they were.
  const auto records = FDatabase.GetRecordSet(QStringLiteral("pragma database_list"));
  QStringList databases;
  QStringList names;
  for (int i = 0; i < records->GetRecordCount(); ++i) {
    const QString name = records->GetValueByName(i, QStringLiteral("name"));
    names.append(name);
    databases.append(name + QLatin1Char('=') + records->GetValueByName(i, QStringLiteral("file")));
  }
  FDatabase.FDatabases = databases;
  FDatabase.FDatabaseNames = names;
}

bool TSQLiteAttachments::GetDatabaseReadOnly(const QString& Database) const {
  if (!FDatabase.GetConnected() || !FDatabase.FSQLite3Driver->sqlite3_db_readonly)
    return false;
  return FDatabase.FSQLite3Driver->sqlite3_db_readonly(FDatabase.FDB, Database.toUtf8().constData()) == 1;
}

void TSQLiteAttachments::Attach(const QString& FileName, const QString& Alias, const QByteArray& EncryptionKey) {
  FDatabase.CheckConnected();
  // The file goes as a bound value and the alias as a name quoted so that the engine reads back
  // exactly it: neither can add to the statement. A key stays a literal, which the statement
  // bookkeeping reads into the key store and which is masked wherever the text is shown.
  const QString attach = QStringLiteral("attach ? as %1").arg(QuoteRawIdentifier(Alias));
  const auto withKey = [&](const QByteArray& key) {
    // An empty key is the empty text the engine with keys reads as "no key".
    QString literal = key.isEmpty() ? QStringLiteral("''") : BlobLiteral(key);
    QString statement = attach + QStringLiteral(" key ") + literal;
    auto wipe = ScopeExit([&] {
      WipeText(literal);
      WipeText(statement);
    });
    FDatabase.Execute(statement, {FileName});
  };
  if (!EncryptionKey.isEmpty()) {
    withKey(EncryptionKey);
    // An engine without keys attaches a plain file whatever the key: the file's key is none.
    if (SchemaFileIsPlain(Alias))
      FDatabase.FEncryptionKeys.insert(Alias, QByteArray());
    return;
  }
  try {
    FDatabase.Execute(attach, {FileName});
  } catch (const ESQLiteException&) {
    // An engine with keys gives a plain file the key of main unless the attach names an empty one.
    withKey(QByteArray());
  }
}

void TSQLiteAttachments::Detach(const QString& Alias) {
  FDatabase.CheckConnected();
  FDatabase.Execute(QStringLiteral("detach %1").arg(QuoteRawIdentifier(Alias)));
}

// ---- Applying keys ---------------------------------------------------------------------------------

namespace {

// The file of a schema in the lines of the database list; empty for none or a schema in memory.
QString SchemaFile(const QStringList& Names, const QStringList& Lines, const QString& Schema) {
  for (qsizetype i = 0; i < Names.size() && i < Lines.size(); ++i)
    if (Names.at(i).compare(Schema, Qt::CaseInsensitive) == 0)
      return Lines.at(i).mid(Names.at(i).size() + 1);
  return QString();
}

} // namespace

bool TSQLiteAttachments::SchemaFileIsPlain(const QString& DatabaseName) const {
  // An encrypted file has no readable header; an engine with keys accepts a new key for a plain file
  // and leaves it plain.
  const QString schema = DatabaseName.isEmpty() ? QStringLiteral("main") : DatabaseName;
  QString file = SchemaFile(FDatabase.FDatabaseNames, FDatabase.FDatabases, schema);
  // Right after CreateDatabase the list is not built yet.
  if (file.isEmpty() && SameIdentifier(schema, QStringLiteral("main")))
    file = FDatabase.FFileName;
  return !file.isEmpty() && ::GetSQLiteFileVersion(file) == 3;
}

void TSQLiteAttachments::ApplyMainKey() {
  const QByteArray key = FDatabase.FEncryptionKeys.value(QStringLiteral("main"));
  if (key.isEmpty())
    return;
  int result;
  if (FDatabase.FSQLite3Driver->sqlite3_key)
    result = FDatabase.FSQLite3Driver->sqlite3_key(FDatabase.FDB, key.constData(), static_cast<int>(key.size()));
  else if (FDatabase.FSQLite3Driver->sqlite3_key_v2)
    result = FDatabase.FSQLite3Driver->sqlite3_key_v2(FDatabase.FDB, "main", key.constData(), static_cast<int>(key.size()));
  else
    throw FDatabase.CreateDatabaseError(QStringLiteral("SQLite library does not support encryption."), true);
  FDatabase.CheckError(result);
}

void TSQLiteAttachments::SetEncryptionKeys(const QString& DatabaseName, const QByteArray& Key) {
  if (FDatabase.GetConnected()) {
    const void* bytes = Key.isEmpty() ? nullptr : Key.constData();
    const int count = static_cast<int>(Key.size());
    int result;
    if (FDatabase.FSQLite3Driver->sqlite3_rekey_v2)
      result = FDatabase.FSQLite3Driver->sqlite3_rekey_v2(FDatabase.FDB, DatabaseName.toUtf8().constData(), bytes, count);
    else if (!FDatabase.FSQLite3Driver->sqlite3_rekey)
      throw FDatabase.CreateDatabaseError(QStringLiteral("Encryption is not supported by the SQLite library."), true);
    else if (!DatabaseName.isEmpty() && !SameIdentifier(DatabaseName, QStringLiteral("main")))
      throw FDatabase.CreateDatabaseError(QStringLiteral("Encryption v2 is not supported by the SQLite library."), true);
    else
      result = FDatabase.FSQLite3Driver->sqlite3_rekey(FDatabase.FDB, bytes, count);
    // A refused change leaves the file with its old key, and the store with it: the shell saves the
    // stored key to reopen the file.
    FDatabase.CheckError(result);
    if (!Key.isEmpty() && SchemaFileIsPlain(DatabaseName))
      throw FDatabase.CreateDatabaseError(
          QStringLiteral("The SQLite library did not encrypt the database; its key is unchanged."), false);
  }
  FDatabase.FEncryptionKeys.insert(DatabaseName, Key);
}

void TSQLiteAttachments::CapturePragmaKey(const QString& SQL) {
  // Runs only after the pragma succeeded, so the engine holds the key stored here.
  const bool keys = (FDatabase.FSQLite3Driver->sqlite3_key && FDatabase.FSQLite3Driver->sqlite3_rekey) ||
                    (FDatabase.FSQLite3Driver->sqlite3_key_v2 && FDatabase.FSQLite3Driver->sqlite3_rekey_v2);
  if (!keys)
    return;
  // Read as the masking reads it: any pragma whose key is hidden from view and no other.
  const std::vector<TKeyStatement> statements = KeyStatements(SQL);
  if (statements.empty())
    return;
  const TKeyStatement& pragma = statements.front();
  // The engine ignores a key pragma without a value and one it does not know.
  if (pragma.Attach || pragma.ValueLength == 0 || (pragma.Pragma != kpKey && pragma.Pragma != kpHexKey))
    return;
  // The engine takes the pragma's value as text: the stored bytes are that text, so that giving
  // them back through the key entry point opens the file the same way.
  QString value = KeyPragmaValue(SQL, pragma);
  auto wipeValue = ScopeExit([&] { WipeText(value); });
  QByteArray bytes = pragma.Pragma == kpHexKey ? HexToBytes(value) : value.toUtf8();
  auto wipeBytes = ScopeExit([&] { WipeBytes(bytes); });
  // The key belongs to the schema the pragma names (main for none), under the name it is listed by.
  QString schema = pragma.Schema.isEmpty() ? QStringLiteral("main") : UnquoteIdentifier(pragma.Schema);
  for (const QString& listed : FDatabase.FDatabaseNames)
    if (listed.compare(schema, Qt::CaseInsensitive) == 0)
      schema = listed;
  // A plain file stays plain whatever key the pragma gave: its key is still none.
  if (!bytes.isEmpty() && SchemaFileIsPlain(schema))
    FDatabase.FEncryptionKeys.insert(schema, QByteArray());
  else
    FDatabase.FEncryptionKeys.insert(schema, bytes);
}
