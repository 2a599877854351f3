/*
 * Converts key bytes to blob literal text and back, with empty standing for no key.
 */
#include "StoredKeys.h"

#include "Data.BinaryTools.h"

QString ProtectStoredKey(const QByteArray& Key) { return Key.isEmpty() ? QString() : BlobLiteral(Key); }

QByteArray ReadStoredKey(const QString& Text) { return Text.isEmpty() ? QByteArray() : TextToBytes(Text); }
