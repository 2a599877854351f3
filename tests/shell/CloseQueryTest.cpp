// The questions before the window closes, in their order, and the SQL tabs' scripts kept between
// runs: untitled tabs keep a file of their own, also against a second running instance.

#include "SessionFixtures.h"
#include "DatabaseCommands.h"
#include "SQLCommands.h"

#include "DataViewModel.h"
#include "MetadataList.h"
#include "SQLViewModel.h"
#include "SQLite3.DatabaseExt.h"
#include "SQLite3.Metadata.h"
#include "ScriptFileClaims.h"
#include "SessionWarning.h"
#include "StartupSettings.Intf.h"

#include <QDir>
#include <QFile>

namespace {

class CloseQueryTest : public SessionTest {
protected:
  void SetUp() override {
    SessionTest::SetUp();
    SetSessionWarningHandler([this](const QString& Text) { Warnings.append(Text); });
  }
  void TearDown() override {
    SetSessionWarningHandler(nullptr);
    SessionTest::TearDown();
  }

  TDLSQLiteDatabaseExt* Connection(const QString& Alias) const {
    return Model->MetadataList()->FindAlias(Alias)->Database();
  }
  // A row of table t of Alias being edited in the data tab.
  TDataSet* EditRowInDataTab(const QString& Alias) {
    TDLSQLiteMetadata* metadata = Model->MetadataList()->FindAlias(Alias);
    TMetadataBaseItem* table = nullptr;
    EXPECT_TRUE(metadata->FindObject(QStringLiteral("t"), table));
    auto* data = qobject_cast<TQuenlorDataViewModel*>(Model->GetViewModel(&TQuenlorDataViewModel::staticMetaObject));
    data->SetCurrentObject(dynamic_cast<QObject*>(table));
    TDataSet* dataSet = data->DataSet();
    dataSet->Open();
    dataSet->Edit();
    dataSet->FieldByName(QStringLiteral("a"))->SetValue(42);
    return dataSet;
  }
  QStringList TabTexts() const {
    QStringList texts;
    for (const TQuenlorSQLViewModel* tab : SQLTabs())
      texts.append(tab->SQL());
    return texts;
  }

  QStringList Warnings;
};

} // namespace

TEST_F(CloseQueryTest, QuestionsComeInOrderAndCancelStopsThem) {
  Settings()->SetAutoSaveFiles(false);
  Start();
  const QString sales = MakeDatabase(QStringLiteral("sales.db"));
  const QString stock = MakeDatabase(QStringLiteral("stock.db"));
  Model->DatabaseCommands()->OpenDatabase(sales);
  Model->DatabaseCommands()->OpenDatabase(stock);
  TDataSet* editing = EditRowInDataTab(QStringLiteral("sales"));
  for (const QString alias : {QStringLiteral("sales"), QStringLiteral("stock")})
    Connection(alias)->Execute(QStringLiteral("begin; insert into t values (3);"));
  SQLTabs().first()->SetSQL(QStringLiteral("select 'draft'"));

  // Cancel at each step in turn: the window stays and nothing later is asked.
  QStringList asked;
  Dialogs.Add(ChooseOption(QStringLiteral("Cancel"), &asked));
  EXPECT_FALSE(CloseQuery());
  ASSERT_EQ(asked.size(), 1);
  EXPECT_TRUE(asked[0].startsWith(QLatin1String("Pending changes|Apply pending changes?"))) << qPrintable(asked[0]);
  EXPECT_EQ(editing->State(), dsEdit);

  Dialogs.Add(ChooseOption(QStringLiteral("Apply"), &asked));
  Dialogs.Add(ChooseOption(QStringLiteral("Cancel"), &asked));
  EXPECT_FALSE(CloseQuery());
  ASSERT_EQ(asked.size(), 3);
  EXPECT_TRUE(asked[2].startsWith(QLatin1String("Active transaction|Commit or rollback active transactions?")));
  EXPECT_EQ(editing->State(), dsBrowse);

  // Commit reaches every connection; then the scripts.
  Dialogs.Add(ChooseOption(QStringLiteral("Commit"), &asked));
  Dialogs.Add(ChooseOption(QStringLiteral("Cancel"), &asked));
  EXPECT_FALSE(CloseQuery());
  ASSERT_EQ(asked.size(), 5);
  EXPECT_TRUE(asked[4].startsWith(QLatin1String("Unsaved files|Save all modified files?")));
  for (const QString alias : {QStringLiteral("sales"), QStringLiteral("stock")}) {
    EXPECT_FALSE(Connection(alias)->GetInTransaction());
    EXPECT_EQ(Connection(alias)->GetRecordCount(QStringLiteral("select * from t where a in (3, 42, '42')")), alias == "sales" ? 2 : 1)
        << qPrintable(alias);
  }

  // Discard writes no script but keeps the list.
  Dialogs.Add(ChooseOption(QStringLiteral("Discard"), &asked));
  EXPECT_TRUE(CloseQuery());
  const QStringList files = GetStartupSettings()->SQLFiles();
  ASSERT_EQ(files.size(), 1);
  EXPECT_FALSE(QFileInfo::exists(files[0]));
  EXPECT_TRUE(Dialogs.Done());
}

TEST_F(CloseQueryTest, UntitledTabsKeepTheirOwnFilesAcrossRuns) {
  Settings()->SetAutoSaveFiles(true);
  Start();
  SQLTabs().first()->SetSQL(QStringLiteral("select 'first'"));
  Model->SQLCommands()->NewSQLTab();
  SQLTabs().last()->SetSQL(QStringLiteral("select 'second'"));
  // Saved without a question.
  EXPECT_TRUE(CloseQuery());
  EXPECT_EQ(GetStartupSettings()->SQLFiles(),
            QStringList({TQuenlorSQLCommands::GeneratedScriptName(1), TQuenlorSQLCommands::GeneratedScriptName(2)}));

  Restart();
  EXPECT_EQ(TabTexts(), QStringList({"select 'first'", "select 'second'"}));
  EXPECT_EQ(SQLTabs().first()->Title(), QStringLiteral("<Untitled>"));
  // The first tab goes; its neighbour must not take over its file and its text come back.
  Model->ViewModels()->Delete(Model->ViewModels()->IndexOf(SQLTabs().first()));
  EXPECT_TRUE(CloseQuery());

  Restart();
  EXPECT_EQ(TabTexts(), QStringList({"select 'second'"}));

  // A second instance holds the first file: this one writes into a file of its own.
  TScriptFileClaims otherInstance;
  const QString held = GetStartupSettings()->SQLFiles().value(0);
  Exit();
  ASSERT_TRUE(otherInstance.Claim(held));
  SettingsModuleStart();
  Start();
  EXPECT_EQ(TabTexts(), QStringList({"select 'second'"}));
  SQLTabs().first()->SetSQL(QStringLiteral("select 'mine'"));
  EXPECT_TRUE(CloseQuery());
  EXPECT_TRUE(ReadAll(held).endsWith("select 'second'"));
  const QString mine = GetStartupSettings()->SQLFiles().value(0);
  EXPECT_NE(mine, held);
  EXPECT_TRUE(ReadAll(mine).endsWith("select 'mine'"));
  EXPECT_TRUE(Warnings.isEmpty()) << qPrintable(Warnings.join(u'\n'));
}

TEST_F(CloseQueryTest, AFailedSaveIsShownWithItsTabAndTriedAgain) {
  Settings()->SetAutoSaveFiles(true);
  Start();
  const QString report = Folders.WriteFile(QStringLiteral("scripts/report.sql"), "select 1;");
  TQuenlorSQLViewModel* tab = SQLTabs().first();
  tab->Open(report);
  tab->SetSQL(QStringLiteral("select 2;"));
  // The file's place is taken by a folder: the write cannot replace it.
  ASSERT_TRUE(QFile::remove(report));
  ASSERT_TRUE(QDir().mkpath(report));

  Model->QueryStarted(nullptr);
  ASSERT_EQ(Warnings.size(), 1);
  EXPECT_TRUE(Warnings[0].contains(QLatin1String("*report.sql"))) << qPrintable(Warnings[0]);
  EXPECT_FALSE(tab->Saved());

  // The close names the tab and keeps the window.
  EXPECT_FALSE(CloseQuery());
  ASSERT_EQ(Reports.size(), 1);
  EXPECT_TRUE(Reports[0].contains(QLatin1String("*report.sql"))) << qPrintable(Reports[0]);

  // The next run succeeds once the place is free again.
  ASSERT_TRUE(QDir(report).removeRecursively());
  Model->SQLCommands()->AutoSaveOpenFiles(true);
  EXPECT_TRUE(tab->Saved());
  EXPECT_TRUE(ReadAll(report).endsWith("select 2;"));
}
