// Encryption keys: the store per schema, the key of main applied at open, key changes, and the key
// pragmas run through the connection.

#include "SQLite3.Database.h"

#include "Data.BinaryTools.h"
#include "Data.QuoteTools.h"
#include "SQLite3.KeyStatements.h"
#include "System.ScopeGuard.h"
#include "System.Wipe.h"

// ---- Key store -------------------------------------------------------------------------------------

void TEncryptionKeyStore::Wipe(QByteArray& Bytes) {
  // The store's buffers are never shared (insert copies, value copies): writing into one cannot
  // change bytes anybody else holds.
  WipeBytes(Bytes);
}

QByteArray TEncryptionKeyStore::value(const QString& Name) const {
  const auto it = FKeys.constFind(Name);
  if (it == FKeys.constEnd() || it->isEmpty())
    return QByteArray();
  return QByteArray(it->constData(), it->size());
}

void TEncryptionKeyStore::insert(const QString& Name, const QByteArray& Key) {
  const auto it = FKeys.find(Name);
  if (it != FKeys.end())
    Wipe(*it);
  FKeys.insert(Name, Key.isEmpty() ? QByteArray() : QByteArray(Key.constData(), Key.size()));
}

void TEncryptionKeyStore::remove(const QString& Name) {
  const auto it = FKeys.find(Name);
  if (it == FKeys.end())
    return;
  Wipe(*it);
  FKeys.erase(it);
}

void TEncryptionKeyStore::clear() {
  for (auto it = FKeys.begin(); it != FKeys.end(); ++it)
    Wipe(*it);
  FKeys.clear();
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

bool TDLSQLiteDatabase::SchemaFileIsPlain(const QString& DatabaseName) const {
  // An encrypted file has no readable header; an engine with keys accepts a new key for a plain file
  // and leaves it plain.
  const QString schema = DatabaseName.isEmpty() ? QStringLiteral("main") : DatabaseName;
  QString file = SchemaFile(FDatabaseNames, FDatabases, schema);
  // Right after CreateDatabase the list is not built yet.
  if (file.isEmpty() && SameIdentifier(schema, QStringLiteral("main")))
    file = FFileName;
  return !file.isEmpty() && GetSQLiteFileVersion(file) == 3;
}

void TDLSQLiteDatabase::ApplyMainKey() {
  const QByteArray key = FEncryptionKeys.value(QStringLiteral("main"));
  if (key.isEmpty())
    return;
  int result;
  if (FSQLite3Driver->sqlite3_key)
    result = FSQLite3Driver->sqlite3_key(FDB, key.constData(), static_cast<int>(key.size()));
  else if (FSQLite3Driver->sqlite3_key_v2)
    result = FSQLite3Driver->sqlite3_key_v2(FDB, "main", key.constData(), static_cast<int>(key.size()));
  else
    throw CreateDatabaseError(QStringLiteral("SQLite library does not support encryption."), true);
  CheckError(result);
}

void TDLSQLiteDatabase::SetEncryptionKeys(const QString& DatabaseName, const QByteArray& Key) {
  if (GetConnected()) {
    const void* bytes = Key.isEmpty() ? nullptr : Key.constData();
    const int count = static_cast<int>(Key.size());
    int result;
    if (FSQLite3Driver->sqlite3_rekey_v2)
      result = FSQLite3Driver->sqlite3_rekey_v2(FDB, DatabaseName.toUtf8().constData(), bytes, count);
    else if (!FSQLite3Driver->sqlite3_rekey)
      throw CreateDatabaseError(QStringLiteral("Encryption is not supported by the SQLite library."), true);
    else if (!DatabaseName.isEmpty() && !SameIdentifier(DatabaseName, QStringLiteral("main")))
      throw CreateDatabaseError(QStringLiteral("Encryption v2 is not supported by the SQLite library."), true);
    else
      result = FSQLite3Driver->sqlite3_rekey(FDB, bytes, count);
    // A refused change leaves the file with its old key, and the store with it: the shell saves the
    // stored key to reopen the file.
    CheckError(result);
    if (!Key.isEmpty() && SchemaFileIsPlain(DatabaseName))
      throw CreateDatabaseError(
          QStringLiteral("The SQLite library did not encrypt the database; its key is unchanged."), false);
  }
  FEncryptionKeys.insert(DatabaseName, Key);
}

void TDLSQLiteDatabase::CapturePragmaKey(const QString& SQL) {
  // Runs only after the pragma succeeded, so the engine holds the key stored here.
  const bool keys = (FSQLite3Driver->sqlite3_key && FSQLite3Driver->sqlite3_rekey) ||
                    (FSQLite3Driver->sqlite3_key_v2 && FSQLite3Driver->sqlite3_rekey_v2);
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
  for (const QString& listed : FDatabaseNames)
    if (listed.compare(schema, Qt::CaseInsensitive) == 0)
      schema = listed;
  // A plain file stays plain whatever key the pragma gave: its key is still none.
  if (!bytes.isEmpty() && SchemaFileIsPlain(schema))
    FEncryptionKeys.insert(schema, QByteArray());
  else
    FEncryptionKeys.insert(schema, bytes);
}
