#pragma once
// Protection of short secrets for the current user: a per-user secret held by the desktop's Secret
// Service (made on first use) keys AES-256-GCM. A protected value opens only for the user whose
// Secret Service holds that secret, and any change to it is detected.
//
// A protector asks the Secret Service once, on first need, and lets it go again; a session bus that
// goes away never ends the program.

#include "SysUtils.h"

#include <QByteArray>
#include <QString>
#include <optional>

// No Secret Service answered, or it refused the secret.
class EDataProtectionUnavailable : public Exception {
public:
  using Exception::Exception;
};

// A protected value that does not open with the user's secret.
class EDataProtectionFailed : public Exception {
public:
  using Exception::Exception;
};

class TUserDataProtector {
public:
  TUserDataProtector();
  ~TUserDataProtector();
  TUserDataProtector(const TUserDataProtector&) = delete;
  TUserDataProtector& operator=(const TUserDataProtector&) = delete;

  // Nonce, cipher text and tag. Raises EDataProtectionUnavailable without a Secret Service.
  QByteArray Protect(const QByteArray& Plain);
  // Raises EDataProtectionUnavailable without a Secret Service, and EDataProtectionFailed when Data
  // was not protected with the user's secret (or the user has none) or was changed.
  QByteArray Unprotect(const QByteArray& Data);

private:
  // Fetches the secret once; makes and stores it when Create and the user has none yet.
  const QByteArray& Secret(bool Create);

  std::optional<QByteArray> FSecret;
  // The failure of the first attempt, raised again on every later use.
  QString FUnavailable;
};
