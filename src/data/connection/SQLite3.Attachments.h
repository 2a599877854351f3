#pragma once
// The schemas of one connection and the keys of their files: the list of schemas the engine knows,
// attach and detach, the key of main applied at open, key changes, and the keys that key pragmas and
// ATTACH statements give. Owned by the connection and reached through TDLSQLiteDatabase::Attachments().
// The list and the key store are the connection's (its statement path keeps them current); this
// class reads and changes them.

#include <QByteArray>
#include <QString>

class TDLSQLiteDatabase;

class TSQLiteAttachments {
public:
  explicit TSQLiteAttachments(TDLSQLiteDatabase& Database) : FDatabase(Database) {}
  TSQLiteAttachments(const TSQLiteAttachments&) = delete;
  TSQLiteAttachments& operator=(const TSQLiteAttachments&) = delete;

  // True only while connected and the engine reports the schema read-only.
  bool GetDatabaseReadOnly(const QString& Database) const;
  // Attaches FileName under exactly the name Alias, whatever characters either holds (the file is a
  // bound value, the alias a quoted name). Without a key a refused attach is tried once more with an
  // empty key (an engine with keys otherwise applies the key of main); the second error is raised.
  void Attach(const QString& FileName, const QString& Alias, const QByteArray& EncryptionKey);
  void Detach(const QString& Alias);

  // ---- For the connection ----
  // Reads "pragma database_list" into the connection's lists; closed: empties them.
  void RefreshDatabaseList();
  // Closed: stores the key. Open: changes the key of that schema in the database first and stores it
  // only once the engine accepted it, so the store always holds the key the file has.
  void SetEncryptionKeys(const QString& DatabaseName, const QByteArray& Key);
  // Gives the engine the stored key of main; part of the open sequence.
  void ApplyMainKey();
  // After a key pragma ran: stores the key it gave.
  void CapturePragmaKey(const QString& SQL);

private:
  // The file of the schema is on disk and readable without a key.
  bool SchemaFileIsPlain(const QString& DatabaseName) const;

  TDLSQLiteDatabase& FDatabase;
};
