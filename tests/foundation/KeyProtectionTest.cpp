// Keys in the settings file against a real Secret Service: a private D-Bus session bus with its own
// gnome-keyring, started for these tests and stopped after them.

#include "DataProtection.h"
#include "Settings.h"
#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <sys/prctl.h>

namespace {

// A session bus that activates nothing, and a keyring daemon on it whose login keyring is unlocked.
// The process's DBUS_SESSION_BUS_ADDRESS points at the bus while the object lives.
class TPrivateSecretService {
public:
  TPrivateSecretService() : FOldAddress(qgetenv("DBUS_SESSION_BUS_ADDRESS")) {
    if (!FDir.isValid())
      throw std::runtime_error("no temporary folder");
    QDir(FDir.path()).mkpath(QStringLiteral("home"));
    QDir(FDir.path()).mkpath(QStringLiteral("run"));
    QFile::setPermissions(FDir.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString config = FDir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
      throw std::runtime_error("cannot write the bus configuration");
    file.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                   .arg(FDir.filePath(QStringLiteral("bus")))
                   .toUtf8());
    file.close();

    // The daemons end with the test process, however it ends.
    for (QProcess* process : {&FBus, &FKeyring})
      process->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    FBus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                                               QStringLiteral("--print-address=1")});
    if (!FBus.waitForStarted(10000) || !FBus.waitForReadyRead(10000))
      throw std::runtime_error("dbus-daemon does not start: " + FBus.readAllStandardError().toStdString());
    FAddress = FBus.readLine().trimmed();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), FDir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), FDir.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(FAddress));
    env.remove(QStringLiteral("DISPLAY"));
    FKeyring.setProcessEnvironment(env);
    FKeyring.start(
        QStringLiteral("gnome-keyring-daemon"),
        {QStringLiteral("--unlock"), QStringLiteral("--components=secrets"), QStringLiteral("--foreground")});
    if (!FKeyring.waitForStarted(10000))
      throw std::runtime_error("gnome-keyring-daemon does not start");
    // The login keyring is made and unlocked with the password read from the standard input.
    FKeyring.write("test-password");
    FKeyring.waitForBytesWritten(5000);
    FKeyring.closeWriteChannel();

    qputenv("DBUS_SESSION_BUS_ADDRESS", FAddress);
    // Ready once a value can be protected (which also makes the user's secret).
    const QDeadlineTimer deadline(20000);
    for (;;) {
      try {
        TUserDataProtector protector;
        protector.Protect("probe");
        break;
      } catch (const EDataProtectionUnavailable& e) {
        if (deadline.hasExpired())
          throw std::runtime_error("the Secret Service does not answer: " + e.Message().toStdString() + "\n" +
                                   FKeyring.readAllStandardError().toStdString());
        // Waits while the daemon's pipes are served.
        FKeyring.waitForFinished(100);
      }
    }
  }

  ~TPrivateSecretService() {
    Stop(FKeyring);
    Stop(FBus);
    if (FOldAddress.isNull())
      qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
      qputenv("DBUS_SESSION_BUS_ADDRESS", FOldAddress);
  }

  // Forgets the user's secret, as on another machine or for another user.
  void ClearSecret() {
    Run(QStringLiteral("secret-tool"),
        {QStringLiteral("clear"), QStringLiteral("purpose"), QStringLiteral("settings")});
  }
  // Locks the keyring that holds the secret; nothing here can unlock it again.
  void Lock() {
    Run(QStringLiteral("dbus-send"),
        {QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--dest=org.freedesktop.secrets"),
         QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service.Lock"),
         QStringLiteral("array:objpath:/org/freedesktop/secrets/collection/login")});
  }

private:
  static void Run(const QString& Program, const QStringList& Arguments) {
    QProcess tool;
    tool.start(Program, Arguments);
    tool.closeWriteChannel();
    if (!tool.waitForFinished(10000) || tool.exitCode() != 0)
      throw std::runtime_error(Program.toStdString() + " fails: " + tool.readAllStandardError().toStdString());
  }

  static void Stop(QProcess& Process) {
    if (Process.state() == QProcess::NotRunning)
      return;
    Process.terminate();
    if (!Process.waitForFinished(5000)) {
      Process.kill();
      Process.waitForFinished(5000);
    }
  }

  QByteArray FOldAddress;
  QTemporaryDir FDir;
  QProcess FBus;
  QProcess FKeyring;
  QByteArray FAddress;
};

QByteArray ReadAll(const QString& FileName) {
  QFile file(FileName);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class KeyProtectionTest : public TempDataFolderTest {
protected:
  static void SetUpTestSuite() {
    try {
      Service = std::make_unique<TPrivateSecretService>();
    } catch (const std::exception& e) {
      StartError = e.what();
    }
  }
  static void TearDownTestSuite() { Service.reset(); }

  void SetUp() override {
    // Without its Secret Service every test fails: none is skipped.
    ASSERT_NE(Service, nullptr) << StartError;
    SetExceptionHandler([this](std::exception_ptr e) { Reports.append(ExceptionMessage(e)); });
  }
  void TearDown() override {
    if (TryGetService<IUISettings>())
      SettingsModuleStop();
    SetExceptionHandler(nullptr);
  }

  static TQuenlorSettings* Current() { return dynamic_cast<TQuenlorSettings*>(GetUISettings().get()); }

  // Runs the program's settings once with three keys: the default key and two remembered ones.
  void SaveThreeKeys() {
    SettingsModuleStart();
    Current()->SetDefaultEncryptionKey(QStringLiteral("correct horse"));
    auto* item = new TDbCacheItem;
    item->SetFileName(QStringLiteral("/data/a.db"));
    item->SetEncryptionKey(QStringLiteral("x'0A1B2C3D'"));
    auto* attached = new TDbItem;
    attached->SetAliasName(QStringLiteral("other"));
    attached->SetEncryptionKey(QStringLiteral("x'FF00EE11'"));
    item->DbItems()->Add(attached);
    Current()->DbCache()->Add(item);
    Current()->SetLanguage(QStringLiteral("Deutsch"));
    SettingsModuleStop();
  }

  inline static std::unique_ptr<TPrivateSecretService> Service;
  inline static std::string StartError;
  QStringList Reports;
};

TEST_F(KeyProtectionTest, KeysAreWrittenOnlyInProtectedFormAndReadBack) {
  SaveThreeKeys();
  const QByteArray saved = ReadAll(UserSettingsFileName());
  EXPECT_FALSE(saved.contains("correct horse"));
  EXPECT_FALSE(saved.contains("0A1B2C3D"));
  EXPECT_FALSE(saved.contains("FF00EE11"));
  EXPECT_EQ(saved.count(cProtectedKeyPrefix.toLatin1()), 3);
  EXPECT_TRUE(saved.contains(R"("Language":"Deutsch")"));

  SettingsModuleStart();
  EXPECT_EQ(Current()->DefaultEncryptionKey(), QStringLiteral("correct horse"));
  ASSERT_EQ(Current()->DbCache()->Count(), 1);
  EXPECT_EQ(Current()->DbCache()->Items(0)->EncryptionKey(), QStringLiteral("x'0A1B2C3D'"));
  EXPECT_EQ(Current()->DbCache()->Items(0)->DbItems()->Items(0)->EncryptionKey(), QStringLiteral("x'FF00EE11'"));
  SettingsModuleStop();
  EXPECT_TRUE(Reports.isEmpty()) << Reports.join(QLatin1Char('\n')).toStdString();
}

TEST_F(KeyProtectionTest, APlainKeyLoadsAndIsProtectedAtTheNextSave) {
  QByteArray text =
      R"({"Type":"TQuenlorSettings","Value":{"DefaultEncryptionKey":"typed","DbCache":{"Type":"TDbCache",)"
      R"("Value":{"Items":[{"Type":"TDbCacheItem","Value":{"FileName":"/a.db","EncryptionKey":"x'0A1B'"}}]}}}})";
  Folders.WriteFile(QDir(Folders.Root()).relativeFilePath(UserSettingsFileName()), text);
  SettingsModuleStart();
  EXPECT_EQ(Current()->DefaultEncryptionKey(), QStringLiteral("typed"));
  EXPECT_EQ(Current()->DbCache()->Items(0)->EncryptionKey(), QStringLiteral("x'0A1B'"));
  SettingsModuleStop();
  const QByteArray saved = ReadAll(UserSettingsFileName());
  EXPECT_FALSE(saved.contains("typed"));
  EXPECT_FALSE(saved.contains("0A1B'"));
  EXPECT_EQ(saved.count(cProtectedKeyPrefix.toLatin1()), 2);
}

TEST_F(KeyProtectionTest, AValueThatDoesNotOpenReadsAsEmpty) {
  SaveThreeKeys();
  QByteArray saved = ReadAll(UserSettingsFileName());
  // Change one character of the default key's protected form, and cut the remembered key's short.
  const qsizetype at = saved.indexOf(R"("DefaultEncryptionKey":")") + 24 + cProtectedKeyPrefix.size() + 5;
  saved[at] = saved[at] == 'A' ? 'B' : 'A';
  const qsizetype key = saved.indexOf(R"("EncryptionKey":")") + 17 + cProtectedKeyPrefix.size();
  saved.insert(key, "AAAA\",\"Cut\":\"");
  Folders.WriteFile(QDir(Folders.Root()).relativeFilePath(UserSettingsFileName()), saved);
  SettingsModuleStart();
  EXPECT_EQ(Current()->DefaultEncryptionKey(), QString());
  EXPECT_EQ(Current()->DbCache()->Items(0)->EncryptionKey(), QString());
  EXPECT_EQ(Current()->DbCache()->Items(0)->DbItems()->Items(0)->EncryptionKey(), QStringLiteral("x'FF00EE11'"));
  EXPECT_EQ(Current()->Language(), QStringLiteral("Deutsch"));
  SettingsModuleStop();

  // Without the user's secret (another user, another machine) no key opens; the next save makes a
  // new secret.
  SaveThreeKeys();
  Service->ClearSecret();
  SettingsModuleStart();
  EXPECT_EQ(Current()->DefaultEncryptionKey(), QString());
  EXPECT_EQ(Current()->DbCache()->Items(0)->DbItems()->Items(0)->EncryptionKey(), QString());
  Current()->SetDefaultEncryptionKey(QStringLiteral("new key"));
  SettingsModuleStop();
  SettingsModuleStart();
  EXPECT_EQ(Current()->DefaultEncryptionKey(), QStringLiteral("new key"));
}

TEST_F(KeyProtectionTest, TheProtectorDetectsAnyChange) {
  TUserDataProtector protector;
  const QByteArray first = protector.Protect("secret");
  const QByteArray second = protector.Protect("secret");
  EXPECT_NE(first, second) << "a fresh nonce each time";
  EXPECT_FALSE(first.contains("secret"));
  TUserDataProtector other;
  EXPECT_EQ(other.Unprotect(first), QByteArray("secret"));
  EXPECT_EQ(other.Unprotect(other.Protect(QByteArray())), QByteArray());
  for (const qsizetype at : {qsizetype(0), qsizetype(14), first.size() - 1}) {
    QByteArray changed = first;
    changed[at] = static_cast<char>(changed[at] ^ 1);
    EXPECT_THROW(other.Unprotect(changed), EDataProtectionFailed) << at;
  }
  EXPECT_THROW(other.Unprotect(first.left(20)), EDataProtectionFailed);
}

// Last: the keyring stays locked for the rest of the suite.
TEST_F(KeyProtectionTest, ALockedKeyringNeitherLosesNorReplacesTheSecret) {
  SaveThreeKeys();
  const QByteArray before = ReadAll(UserSettingsFileName());
  Service->Lock();
  SettingsModuleStart();
  EXPECT_TRUE(Current()->DefaultEncryptionKey().startsWith(cProtectedKeyPrefix));
  EXPECT_EQ(Current()->Language(), QStringLiteral("Deutsch"));
  ASSERT_EQ(Reports.size(), 1);
  EXPECT_TRUE(Reports.at(0).contains(QStringLiteral("locked"))) << Reports.at(0).toStdString();
  SettingsModuleStop();
  // The protected keys are written back as they were; no new secret replaced the user's.
  EXPECT_EQ(ReadAll(UserSettingsFileName()), before);
}

} // namespace
