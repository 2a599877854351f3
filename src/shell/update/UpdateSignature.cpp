/*
 * Checks a detached signature over a file with OpenSSL. The key comes from a replaceable static
 * override or, when that is empty, from the Base64 text in the build. Each failure along the way,
 * from key length to mapping, ends in false.
 */
#include "UpdateSignature.h"

#include "System.ScopeGuard.h"
#include "UpdateServer.h"

#include <QFile>
#include <openssl/evp.h>

namespace {

constexpr int cKeySize = 32;
constexpr int cSignatureSize = 64;

QByteArray& KeyOverride() {
  static QByteArray key;
  return key;
}

QByteArray PublicKey() {
  if (!KeyOverride().isEmpty())
    return KeyOverride();
  const QByteArray built = QByteArray::fromBase64(QByteArrayLiteral(DROQ_UPDATE_PUBLIC_KEY));
  // A built-in key that does not decode to 32 bytes counts as no key.
  return built.size() == cKeySize ? built : QByteArray();
}

} // namespace

bool HasUpdatePublicKey() { return !PublicKey().isEmpty(); }

void SetUpdatePublicKey(const QByteArray& RawKey) { KeyOverride() = RawKey; }

bool VerifySetupSignature(const QString& FileName, const QByteArray& Signature) {
  const QByteArray key = PublicKey();
  // An override arrives here with its length unchecked, so the key is measured again.
  if (key.size() != cKeySize || Signature.size() != cSignatureSize)
    return false;
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly))
    return false;
  // Ed25519 reads its message twice internally, so the file is mapped rather than streamed.
  const qint64 size = file.size();
  // An empty file cannot be mapped; it is verified as zero bytes at this valid address.
  static const unsigned char empty = 0;
  const unsigned char* data = &empty;
  if (size > 0) {
    data = file.map(0, size);
    if (!data)
      return false;
  }
  EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                               reinterpret_cast<const unsigned char*>(key.constData()), key.size());
  if (!pkey)
    return false;
  const auto freeKey = ScopeExit([&] { EVP_PKEY_free(pkey); });
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  if (!context)
    return false;
  const auto freeContext = ScopeExit([&] { EVP_MD_CTX_free(context); });
  // The digest type stays null because Ed25519 does its own hashing.
  if (EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, pkey) != 1)
    return false;
  // Only 1 means a match; a mismatch gives 0 and other errors may be negative.
  return EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(Signature.constData()),
                          static_cast<size_t>(Signature.size()), data, static_cast<size_t>(size)) == 1;
}
