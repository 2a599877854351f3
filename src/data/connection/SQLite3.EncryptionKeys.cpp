// The key store of a connection: key bytes per schema, wiped when they go.

#include "SQLite3.EncryptionKeys.h"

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

