#pragma once
// A real Secret Service for tests: a private D-Bus session bus that activates nothing, and a
// gnome-keyring daemon on it whose login keyring is unlocked. The process's DBUS_SESSION_BUS_ADDRESS
// points at the bus while the object lives; the daemons end with it (or with the test process).

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

class TPrivateSecretService {
public:
  // Raises std::runtime_error when the daemons do not start or do not answer.
  TPrivateSecretService();
  ~TPrivateSecretService();
  TPrivateSecretService(const TPrivateSecretService&) = delete;
  TPrivateSecretService& operator=(const TPrivateSecretService&) = delete;

  // Forgets the user's secret, as on another machine or for another user.
  void ClearSecret();
  // Locks the keyring that holds the secret; nothing here can unlock it again.
  void Lock();

private:
  static void Run(const QString& Program, const QStringList& Arguments);
  static void Stop(QProcess& Process);

  QByteArray FOldAddress;
  QTemporaryDir FDir;
  QProcess FBus;
  QProcess FKeyring;
  QByteArray FAddress;
};
