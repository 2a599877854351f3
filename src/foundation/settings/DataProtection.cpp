// GLib's headers use the word "signals", which Qt defines as a macro: they come first.
#include <libsecret/secret.h>

#include "DataProtection.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <optional>

namespace {

// The key length of AES-256: 32 bytes are 256 bits. LookupSecret refuses a stored secret of
// another size.
constexpr int cSecretSize = 32;
// A protected value is laid out as nonce, ciphertext, tag. The ciphertext is as long as the plain
// data, so 5 bytes become 12 + 5 + 16 = 33. Both sizes are part of the stored format, and changing
// either makes existing values unreadable.
constexpr int cNonceSize = 12;
constexpr int cTagSize = 16;
// Authenticated with each value but not stored in it. Both directions must pass the same bytes,
// without the terminating zero, or the tag check fails.
const char cAssociatedData[] = "Plurn 5 protected setting";

// The schema name and the purpose attribute together find the secret again. Changing either would
// hide an existing one, and Protect would then make a new secret that cannot open older values.
// The schema is static because callers get a pointer to it.
const SecretSchema* ProtectionSchema() {
  static const SecretSchema schema = {
      .name = "org.quenlor.Plurn5.DataProtection",
      .flags = SECRET_SCHEMA_NONE,
      .attributes = {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      .reserved = 0,
      .reserved1 = nullptr,
      .reserved2 = nullptr,
      .reserved3 = nullptr,
      .reserved4 = nullptr,
      .reserved5 = nullptr,
      .reserved6 = nullptr,
      .reserved7 = nullptr,
  };
  return &schema;
}

// This and the following deleters let std::unique_ptr release C objects when an exception leaves a
// function. It calls no deleter for null, so the result of a failed call can be wrapped before it
// is checked.
struct TGErrorDeleter {
  void operator()(GError* e) const { g_error_free(e); }
};
struct TGObjectDeleter {
  void operator()(gpointer o) const { g_object_unref(o); }
};
struct TGHashTableDeleter {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
struct TSecretValueDeleter {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};
struct TCipherDeleter {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

QString ErrorText(GError* Error) { return Error ? QString::fromUtf8(Error->message) : QString(); }

[[noreturn]] void RaiseUnavailable(const QString& Reason) {
  throw EDataProtectionUnavailable(QStringLiteral("No Secret Service is available: %1").arg(Reason));
}

// A Secret Service object of our own (not the shared default one), let go when done, so that the
// next use finds the session bus anew.
std::unique_ptr<SecretService, TGObjectDeleter> OpenService() {
  GError* error = nullptr;
  std::unique_ptr<GDBusConnection, TGObjectDeleter> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  std::unique_ptr<GError, TGErrorDeleter> busError(error);
  if (!bus)
    RaiseUnavailable(ErrorText(busError.get()));
  // The shared session connection would otherwise end the program when the bus goes away.
  g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
  // GLib expects the error pointer to be null on entry. An earlier error already belongs to
  // busError, so nothing is lost by clearing it.
  error = nullptr;
  // Asking for the session at opening makes a failure to set up the transfer of secrets show here
  // and not at the first lookup.
  SecretService* service =
      secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  std::unique_ptr<GError, TGErrorDeleter> serviceError(error);
  if (!service)
    RaiseUnavailable(ErrorText(serviceError.get()));
  return std::unique_ptr<SecretService, TGObjectDeleter>(service);
}

std::unique_ptr<GHashTable, TGHashTableDeleter> Attributes() {
  // The table is made without functions to free its entries and holds pointers to string literals,
  // which outlive it. Storing, lookup and search all use this one set, so what is stored can be
  // found.
  std::unique_ptr<GHashTable, TGHashTableDeleter> attributes(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(attributes.get(), const_cast<char*>("purpose"), const_cast<char*>("settings"));
  return attributes;
}

// Null when the user has no secret yet. A secret that exists but cannot be read (a locked keyring)
// counts as unavailable: making a new one would lose every value protected with it.
std::optional<QByteArray> LookupSecret(SecretService* Service) {
  GError* error = nullptr;
  std::unique_ptr<SecretValue, TSecretValueDeleter> value(
      secret_service_lookup_sync(Service, ProtectionSchema(), Attributes().get(), nullptr, &error));
  std::unique_ptr<GError, TGErrorDeleter> lookupError(error);
  if (lookupError)
    RaiseUnavailable(ErrorText(lookupError.get()));
  // No value and no error can mean that there is no item or that it stays locked. The search asks
  // neither to unlock nor to load secrets; it only shows whether an item exists.
  if (!value) {
    error = nullptr;
    GList* items =
        secret_service_search_sync(Service, ProtectionSchema(), Attributes().get(), SECRET_SEARCH_ALL, nullptr, &error);
    std::unique_ptr<GError, TGErrorDeleter> searchError(error);
    // Noted before the list is freed, and the list is freed before anything throws, so neither
    // exit leaks it. An empty list is null, which g_list_free_full accepts.
    const bool exists = items != nullptr;
    g_list_free_full(items, g_object_unref);
    if (searchError)
      RaiseUnavailable(ErrorText(searchError.get()));
    if (exists)
      RaiseUnavailable(QStringLiteral("the keyring that holds the user's secret is locked"));
    return std::nullopt;
  }
  gsize length = 0;
  const gchar* data = secret_value_get(value.get(), &length);
  // The secret is kept as Base64 text, 44 characters for 32 bytes. Decoding skips invalid
  // characters by default, so damage shows in the size. A malformed secret raises instead of
  // counting as absent, because Secret would otherwise replace it.
  const QByteArray secret = QByteArray::fromBase64(QByteArray(data, static_cast<qsizetype>(length)));
  if (secret.size() != cSecretSize)
    RaiseUnavailable(QStringLiteral("the user's secret is malformed"));
  return secret;
}

// Writes the form that LookupSecret reads. A failure throws before Secret caches the new key, so
// no value gets protected with a key that was not stored.
void StoreSecret(SecretService* Service, const QByteArray& Secret) {
  const QByteArray text = Secret.toBase64();
  std::unique_ptr<SecretValue, TSecretValueDeleter> value(
      secret_value_new(text.constData(), text.size(), "text/plain"));
  GError* error = nullptr;
  const gboolean stored =
      secret_service_store_sync(Service, ProtectionSchema(), Attributes().get(), SECRET_COLLECTION_DEFAULT,
                                "Plurn 5 settings protection", value.get(), nullptr, &error);
  std::unique_ptr<GError, TGErrorDeleter> storeError(error);
  if (!stored)
    RaiseUnavailable(ErrorText(storeError.get()));
}

// A short value, a missing secret, a wrong key and altered data all end here with the same
// message, so callers cannot tell them apart.
[[noreturn]] void RaiseCipherFailure() {
  throw EDataProtectionFailed(QStringLiteral("The protected value does not open"));
}

} // namespace

TUserDataProtector::TUserDataProtector() = default;
TUserDataProtector::~TUserDataProtector() = default;

// FSecret has three states: unset before the first query, empty when the user has no secret, and
// otherwise the key. An empty one satisfies a reader, but with Create the service is asked again
// and a secret made if there is still none. The reference points into this object.
const QByteArray& TUserDataProtector::Secret(bool Create) {
  if (!FUnavailable.isEmpty())
    throw EDataProtectionUnavailable(FUnavailable);
  if (FSecret && (!FSecret->isEmpty() || !Create))
    return *FSecret;
  try {
    const auto service = OpenService();
    std::optional<QByteArray> secret = LookupSecret(service.get());
    if (!secret && Create) {
      secret = QByteArray(cSecretSize, '\0');
      if (RAND_bytes(reinterpret_cast<unsigned char*>(secret->data()), cSecretSize) != 1)
        RaiseUnavailable(QStringLiteral("no random bytes"));
      StoreSecret(service.get(), *secret);
    }
    FSecret = secret.value_or(QByteArray());
  } catch (const EDataProtectionUnavailable& e) {
    // The failure is remembered, so later calls throw at once with the same reason and do not ask
    // the service again during this object's life.
    FUnavailable = e.Message();
    throw;
  }
  return *FSecret;
}

QByteArray TUserDataProtector::Protect(const QByteArray& Plain) {
  const QByteArray& secret = Secret(true);
  QByteArray result(cNonceSize + Plain.size() + cTagSize, '\0');
  auto* out = reinterpret_cast<unsigned char*>(result.data());
  // A fresh nonce for each value, since GCM loses its protection when a nonce repeats under one
  // key. Equal plain data therefore gives different results.
  if (RAND_bytes(out, cNonceSize) != 1)
    RaiseUnavailable(QStringLiteral("no random bytes"));
  std::unique_ptr<EVP_CIPHER_CTX, TCipherDeleter> ctx(EVP_CIPHER_CTX_new());
  int length = 0;
  const auto* key = reinterpret_cast<const unsigned char*>(secret.constData());
  // The order matters: cipher, nonce length, then key and nonce, since the nonce is read with the
  // length set before. The associated data goes in with a null output ahead of the plain data, and
  // the tag exists only after the final call.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, cNonceSize, nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key, out) != 1 ||
      EVP_EncryptUpdate(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(cAssociatedData),
                        sizeof(cAssociatedData) - 1) != 1 ||
      EVP_EncryptUpdate(ctx.get(), out + cNonceSize, &length, reinterpret_cast<const unsigned char*>(Plain.constData()),
                        static_cast<int>(Plain.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), out + cNonceSize + length, &length) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, cTagSize, out + cNonceSize + Plain.size()) != 1)
    throw EDataProtectionFailed(QStringLiteral("The value could not be protected"));
  return result;
}

QByteArray TUserDataProtector::Unprotect(const QByteArray& Data) {
  // 28 bytes, nonce and tag alone, are the least and stand for empty plain data. Checking first
  // keeps plainSize from going negative and spares the keyring a query.
  if (Data.size() < cNonceSize + cTagSize)
    RaiseCipherFailure();
  // Reading never makes a secret, as a new one could not open existing data.
  const QByteArray& secret = Secret(false);
  // Without the user's secret, the value was protected for someone else.
  if (secret.isEmpty())
    RaiseCipherFailure();
  const qsizetype plainSize = Data.size() - cNonceSize - cTagSize;
  QByteArray result(plainSize, '\0');
  const auto* in = reinterpret_cast<const unsigned char*>(Data.constData());
  std::unique_ptr<EVP_CIPHER_CTX, TCipherDeleter> ctx(EVP_CIPHER_CTX_new());
  int length = 0;
  // A copy, because the control call takes a pointer to writable bytes and Data is const.
  QByteArray tag = Data.right(cTagSize);
  const auto* key = reinterpret_cast<const unsigned char*>(secret.constData());
  // The final call compares the tag, so the tag must be set before it. Until it succeeds the
  // decrypted bytes are unverified; on a mismatch the exception discards them and the caller sees
  // none.
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, cNonceSize, nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key, in) != 1 ||
      EVP_DecryptUpdate(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(cAssociatedData),
                        sizeof(cAssociatedData) - 1) != 1 ||
      EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(result.data()), &length, in + cNonceSize,
                        static_cast<int>(plainSize)) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, cTagSize, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(result.data()) + length, &length) != 1)
    RaiseCipherFailure();
  return result;
}
