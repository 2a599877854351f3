#pragma once
// Keys of remembered databases as the settings hold them. In memory a stored key is the blob literal
// of its bytes; the settings file protects it for the user when it is written (docs/settings.md), and
// a key read from an older file may still be a plain blob literal or other key text.

#include <QByteArray>
#include <QString>

// The stored text of Key; empty for no key.
QString ProtectStoredKey(const QByteArray& Key);
// The key bytes of a stored text; empty text is no key.
QByteArray ReadStoredKey(const QString& Text);
