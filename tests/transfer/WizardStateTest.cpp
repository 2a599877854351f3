// The transfer wizard's stored ODBC connection: protected for the user with a Secret Service.

#include "WizardFixtures.h"

#include "Edit.h"
#include "PrivateSecretService.h"
#include "Settings.h"
#include "UISettings.Intf.h"

#include <QFile>

namespace {

QByteArray ReadAll(const QString& FileName) {
  QFile file(FileName);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class WizardSecretTest : public WizardTest {
protected:
  // Starts one service for the whole suite. A failed start is caught and its text kept, so that
  // each test can fail with the reason.
  static void SetUpTestSuite() {
    WizardTest::SetUpTestSuite();
    try {
      Service = std::make_unique<TPrivateSecretService>();
    } catch (const std::exception& e) {
      StartError = e.what();
    }
  }
  static void TearDownTestSuite() { Service.reset(); }
  void SetUp() override {
    WizardTest::SetUp();
    // A fatal check: without the service the test would go on against a bus that cannot protect
    // anything.
    ASSERT_NE(Service, nullptr) << StartError;
    // Set after the base SetUp and before a form is made, so the form finds the service on this
    // bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", FOldBus);
  }
  inline static std::unique_ptr<TPrivateSecretService> Service;
  inline static std::string StartError;
};

} // namespace

TEST_F(WizardSecretTest, TheConnectionIsStoredProtectedAndReadBack) {
  const QString connection = QStringLiteral("DSN=pg;UID=me;PWD=correct horse");
  GetAppUISettings()->SetDataTransferWizardState({QStringLiteral("SourceADOConnectionEdit=") + connection});
  // A plain stored value is read, and protected at the next save.
  MakeForm();
  EXPECT_EQ(Form->FSourceOdbcConnectionEdit->text(), connection);
  // Destroying the form saves the state, which replaces the plain value with a protected one.
  Form.reset();
  const QString stored = GetAppUISettings()->DataTransferWizardState().join(u'\n');
  EXPECT_FALSE(stored.contains(QStringLiteral("correct horse")));
  EXPECT_TRUE(stored.contains(QStringLiteral("SourceADOConnectionEdit=") + cProtectedKeyPrefix));
  // Stopping the settings and starting them again makes the last form read its connection from the
  // file and not from memory.
  SettingsModuleStop();
  EXPECT_FALSE(ReadAll(UserSettingsFileName()).contains("correct horse"));
  SettingsModuleStart();
  MakeForm();
  EXPECT_EQ(Form->FSourceOdbcConnectionEdit->text(), connection);
  EXPECT_TRUE(Reports.isEmpty()) << qPrintable(Reports.join(u'\n'));
}
