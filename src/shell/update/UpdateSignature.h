#pragma once
// The check that a downloaded setup file was signed by the maker: a detached Ed25519 signature (64
// raw bytes) over the whole file, against the public key the build holds.

#include <QByteArray>
#include <QString>

// Whether the build (or a test) set a key; without one no setup file ever verifies.
bool HasUpdatePublicKey();
// True only when Signature is the key's signature of the file's exact content.
bool VerifySetupSignature(const QString& FileName, const QByteArray& Signature);
// Replaces the build's key by the 32 raw bytes of another (tests); an empty array brings the build's
// key back.
void SetUpdatePublicKey(const QByteArray& RawKey);
