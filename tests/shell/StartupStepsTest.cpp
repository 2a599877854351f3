// A start that ended in a crash while it opened a remembered database, or after it loaded extensions,
// does not crash the same way again: the next start leaves that database closed, or those extensions
// unloaded, and says so once.

#include "SessionFixtures.h"
#include "DatabaseCommands.h"

#include "MetadataList.h"
#include "SQLite3.DatabaseExt.h"
#include "SQLite3.Metadata.h"
#include "StartupSteps.h"

#include <QFile>
#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class StartupStepsTest : public SessionTest {
protected:
  void SetUp() override {
    SessionTest::SetUp();
    Settings()->SetRememberOpenDatabases(true);
  }

  TDLSQLiteDatabaseExt* Connection(const QString& Alias) const {
    TDLSQLiteMetadata* metadata = Model->MetadataList()->FindAlias(Alias);
    return metadata ? metadata->Database() : nullptr;
  }

  // A start of the program, in a child, that crashes after Steps: what it left in the marker is
  // what a real crash leaves.
  static void CrashingStart(const std::function<void(TStartupSteps&)>& Steps) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      TStartupSteps steps;
      steps.Begin(TStartupSteps::MarkerFileName());
      Steps(steps);
      signal(SIGSEGV, SIG_DFL);
      raise(SIGSEGV);
      std::_Exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
  }
};

} // namespace

TEST_F(StartupStepsTest, WhatACrashedStartWasOpeningIsLeftClosedOnceWithAMessage) {
  Start();
  const QString sales = MakeDatabase(QStringLiteral("sales.db"));
  const QString stock = MakeDatabase(QStringLiteral("stock.db"));
  Model->DatabaseCommands()->OpenDatabase(sales);
  Model->DatabaseCommands()->OpenDatabase(stock);
  Connection(QStringLiteral("stock"))->LoadExtension(QStringLiteral(DROQ_INSPECT_EXT), QStringLiteral("sqlite3_inspectext_init"));
  Exit();

  // The crash came while sales opened, after the extension of stock had loaded and stock had opened.
  CrashingStart([&](TStartupSteps& steps) {
    { auto step = steps.Step(TStartupSteps::cDatabase, stock); }
    { auto step = steps.Step(TStartupSteps::cExtension, QStringLiteral(DROQ_INSPECT_EXT)); }
    auto step = steps.Step(TStartupSteps::cDatabase, sales);
    raise(SIGSEGV);
  });
  ASSERT_TRUE(QFile::exists(TStartupSteps::MarkerFileName()));
  SettingsModuleStart();
  Start();
  EXPECT_EQ(Aliases(), QStringList{QStringLiteral("stock")});
  ASSERT_EQ(Reports.size(), 1) << qPrintable(Reports.join(u'\n'));
  EXPECT_TRUE(Reports[0].contains(QStringLiteral("The database %1 was left closed this time.").arg(sales)))
      << qPrintable(Reports[0]);
  EXPECT_EQ(Connection(QStringLiteral("stock"))->GetRecordCount(QStringLiteral("select ext_det(2)")), 1);
  Reports.clear();

  // Every step had ended when the crash came: the extensions that start loaded are the suspects.
  Model->DatabaseCommands()->OpenDatabase(sales);
  Exit();
  CrashingStart([&](TStartupSteps& steps) {
    { auto step = steps.Step(TStartupSteps::cExtension, QStringLiteral(DROQ_INSPECT_EXT)); }
    { auto step = steps.Step(TStartupSteps::cDatabase, sales); }
  });
  SettingsModuleStart();
  Start();
  EXPECT_EQ(Aliases(), (QStringList{QStringLiteral("stock"), QStringLiteral("sales")}));
  ASSERT_EQ(Reports.size(), 1) << qPrintable(Reports.join(u'\n'));
  EXPECT_TRUE(Reports[0].contains(QStringLiteral("The extension %1 was not loaded this time.").arg(DROQ_INSPECT_EXT)))
      << qPrintable(Reports[0]);
  EXPECT_THROW(Connection(QStringLiteral("stock"))->GetRecordCount(QStringLiteral("select ext_det(2)")), Exception);
  Reports.clear();

  // A start that ends as it should leaves no marker, and the next one is a normal start.
  Connection(QStringLiteral("stock"))->LoadExtension(QStringLiteral(DROQ_INSPECT_EXT), QStringLiteral("sqlite3_inspectext_init"));
  Restart();
  EXPECT_TRUE(Reports.isEmpty()) << qPrintable(Reports.join(u'\n'));
  EXPECT_EQ(Aliases(), (QStringList{QStringLiteral("stock"), QStringLiteral("sales")}));
  EXPECT_EQ(Connection(QStringLiteral("stock"))->GetRecordCount(QStringLiteral("select ext_det(2)")), 1);
  Exit();
  EXPECT_FALSE(QFile::exists(TStartupSteps::MarkerFileName()));
}
