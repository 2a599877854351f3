#pragma once
// The key bytes of a connection, per schema name (compared exactly). Keys are user secrets: the store
// holds each one in a buffer of its own, hands out copies only, and overwrites a buffer with zeros
// before it replaces, removes or frees it. Copies handed out belong to their holders.

#include <QByteArray>
#include <QHash>
#include <QString>

class TEncryptionKeyStore {
public:
  TEncryptionKeyStore() = default;
  ~TEncryptionKeyStore() { clear(); }
  TEncryptionKeyStore(const TEncryptionKeyStore&) = delete;
  TEncryptionKeyStore& operator=(const TEncryptionKeyStore&) = delete;

  // A copy of the stored bytes; empty when none.
  QByteArray value(const QString& Name) const;
  bool contains(const QString& Name) const { return FKeys.contains(Name); }
  // Stores a private copy of Key, wiping the bytes it replaces. An empty key is an entry too.
  void insert(const QString& Name, const QByteArray& Key);
  void remove(const QString& Name);
  void clear();
  QStringList keys() const { return FKeys.keys(); }

private:
  static void Wipe(QByteArray& Bytes);

  QHash<QString, QByteArray> FKeys;
};
