// Keys in the settings file against a real Secret Service: a private D-Bus session bus with its own
// gnome-keyring, started for these tests and stopped after them.

#include "DataProtection.h"
#include "PrivateSecretService.h"
#include "Settings.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A file that cannot be opened gives an empty array. Checks that a key is absent would pass on
// that, so the tests also count the protected prefixes, which must be there.
QByteArray ReadAll(const QString& FileName) {
  QFile file(FileName);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One Secret Service is shared by the whole suite, while the settings module is started and
// stopped inside the tests. What a test does to the service, such as locking it, therefore carries
// over to the tests after it.
class KeyProtectionTest : public TempDataFolderTest {
protected:
  // A failed start is kept as text and not thrown on, so that SetUp can show the reason in each
  // test.
  static void SetUpTestSuite() {
    try {
      Service = std::make_unique<TPrivateSecretService>();
    } catch (const std::exception& e) {
      StartError = e.what();
    }
  }
  // Ends the service with the suite instead of leaving it to the destruction of static objects at
  // program exit.
  static void TearDownTestSuite() { Service.reset(); }

  void SetUp() override {
    // Without its Secret Service every test fails: none is skipped.
    ASSERT_NE(Service, nullptr) << StartError;
    // Exceptions that reach the handler are collected here as texts for the tests to inspect. The
    // handler captures this fixture, so TearDown must remove it before the fixture is destroyed.
    SetExceptionHandler([this](std::exception_ptr e) { Reports.append(ExceptionMessage(e)); });
  }
  void TearDown() override {
    // A test may end with the module still running, for example after a failed ASSERT, and the
    // next test needs to start it afresh.
    if (TryGetService<IUISettings>())
      SettingsModuleStop();
    SetExceptionHandler(nullptr);
  }

  // The plain pointer does not keep the settings alive. Call this again after each
  // SettingsModuleStart instead of holding the result.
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
    // Stopping the module saves the settings, so callers can read the file as soon as this
    // returns.
    SettingsModuleStop();
  }

  inline static std::unique_ptr<TPrivateSecretService> Service;
  inline static std::string StartError;
  QStringList Reports;
};

TEST_F(KeyProtectionTest, KeysAreWrittenOnlyInProtectedFormAndReadBack) {
  SaveThreeKeys();
  const QByteArray saved = ReadAll(UserSettingsFileName());
  // The keys with x'...' are searched for by their hex digits alone, so a different way of writing
  // the quotes could not hide them.
  EXPECT_FALSE(saved.contains("correct horse"));
  EXPECT_FALSE(saved.contains("0A1B2C3D"));
  EXPECT_FALSE(saved.contains("FF00EE11"));
  // One prefix each for the default key, the cached database and the attached one.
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
  // The keys carry no prefix here, as if typed into the file by hand. They load as they stand, and
  // the stop below writes both in protected form.
  QByteArray text =
      R"({"Type":"TQuenlorSettings","Value":{"DefaultEncryptionKey":"typed","DbCache":{"Type":"TDbCache",)"
      R"("Value":{"Items":[{"Type":"TDbCacheItem","Value":{"FileName":"/a.db","EncryptionKey":"x'0A1B'"}}]}}}})";
  // WriteFile takes a path relative to the test's root folder, so the absolute name is converted
  // first.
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
  // 24 is the length of the searched text, so the index lands on the sixth character after the
  // prefix. Choosing between A and B makes sure that the character really changes.
  saved[at] = saved[at] == 'A' ? 'B' : 'A';
  // The search text begins with a quotation mark, so it cannot match inside
  // "DefaultEncryptionKey". It is 17 characters long.
  const qsizetype key = saved.indexOf(R"("EncryptionKey":")") + 17 + cProtectedKeyPrefix.size();
  // Closes the value after AAAA and makes the old remainder the value of a new pair named "Cut".
  // The file stays valid JSON, so only the key is damaged.
  saved.insert(key, "AAAA\",\"Cut\":\"");
  Folders.WriteFile(QDir(Folders.Root()).relativeFilePath(UserSettingsFileName()), saved);
  SettingsModuleStart();
  EXPECT_EQ(Current()->DefaultEncryptionKey(), QString());
  EXPECT_EQ(Current()->DbCache()->Items(0)->EncryptionKey(), QString());
  // The attached database's key was not touched and still opens: one bad value does not affect the
  // others.
  EXPECT_EQ(Current()->DbCache()->Items(0)->DbItems()->Items(0)->EncryptionKey(), QStringLiteral("x'FF00EE11'"));
  EXPECT_EQ(Current()->Language(), QStringLiteral("Deutsch"));
  SettingsModuleStop();

  // Without the user's secret (another user, another machine) no key opens; the next save makes a
  // new secret.
  SaveThreeKeys();
  // The keys were saved again just before, so it is the missing secret that empties them, not the
  // damage done above.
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
  // A second object opens what the first one made, so opening needs nothing that is held only in
  // the first.
  TUserDataProtector other;
  EXPECT_EQ(other.Unprotect(first), QByteArray("secret"));
  // Empty data is valid input and must not be mistaken for a failure.
  EXPECT_EQ(other.Unprotect(other.Protect(QByteArray())), QByteArray());
  // Flips a single bit at the start, at offset 14 and at the very end; each change alone must make
  // opening fail.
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
  // With a locked keyring the key stays in its protected form, unlike the missing secret above,
  // which gives an empty key. That form is what allows the file to be written back unchanged.
  EXPECT_TRUE(Current()->DefaultEncryptionKey().startsWith(cProtectedKeyPrefix));
  EXPECT_EQ(Current()->Language(), QStringLiteral("Deutsch"));
  // Three keys could not be opened, but the locked keyring is reported once.
  ASSERT_EQ(Reports.size(), 1);
  EXPECT_TRUE(Reports.at(0).contains(QStringLiteral("locked"))) << Reports.at(0).toStdString();
  SettingsModuleStop();
  // The protected keys are written back as they were; no new secret replaced the user's.
  EXPECT_EQ(ReadAll(UserSettingsFileName()), before);
}

} // namespace
