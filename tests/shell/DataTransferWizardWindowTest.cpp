// The data transfer wizard in the program's window: its command waits for a selected database and
// opens the wizard on the open databases.

#include "CommandIds.h"
#include "DataTransferWizard.Form.h"
#include "DatabaseCommands.h"
#include "DialogScript.h"
#include "MainWindowFixtures.h"
#include "MetadataList.h"
#include "TestSupport.h"
#include "UI.Actions.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWizard>
#include <QTemporaryDir>

namespace {

class DataTransferWizardWindowTest : public MainWindowTest {
protected:
  QTemporaryDir FDir;
};

TEST_F(DataTransferWizardWindowTest, TheCommandOpensTheWizardOnTheSelectedDatabase) {
  StartWindow({QStringLiteral("plurn"), QStringLiteral("-ns")});
  ASSERT_TRUE(ViewModel);
  TDroqAction* command = ViewModel->Actions()->GetItemByName(Cmd::acDataTransferWizard);
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->Caption(), QStringLiteral("Data Transfer Wizard\u2026"));
  EXPECT_TRUE(WaitFor([&] { return !command->Enabled(); }));
  TTempDatabase database(QStringLiteral("first.db"));
  database.Exec(QStringLiteral("create table t(a)"));
  ViewModel->DatabaseCommands()->OpenDatabase(database.FileName());
  ASSERT_TRUE(WaitFor([&] { return command->Enabled(); }));

  QString description;
  TMetadataList* list = nullptr;
  TDialogScript dialogs;
  dialogs.Then([&](QDialog* Dialog) {
    auto* wizard = qobject_cast<TDataTransferWizardForm*>(Dialog);
    ASSERT_NE(wizard, nullptr);
    list = wizard->MetadataList();
    wizard->next();
    for (const QLabel* label : wizard->Page(TDataTransferWizardForm::pgAction)->findChildren<QLabel*>())
      description += label->text() + u'\n';
    wizard->reject();
  });
  command->Execute();
  EXPECT_EQ(dialogs.Shown(), 1);
  EXPECT_EQ(list, ViewModel->MetadataList());
  EXPECT_TRUE(description.contains(QStringLiteral("Export data from selected database (first)")))
      << qPrintable(description);
}

// The database to export to is one of the open databases: a typed file name is refused on the page
// where it is typed, which says what may be chosen.
TEST_F(DataTransferWizardWindowTest, TheDestinationPageAcceptsOnlyAnOpenDatabaseAndSaysSo) {
  StartWindow({QStringLiteral("plurn"), QStringLiteral("-ns")});
  ASSERT_TRUE(ViewModel);
  TTempDatabase first(QStringLiteral("first.db"));
  first.Exec(QStringLiteral("create table t(a)"));
  TTempDatabase second(QStringLiteral("second.db"));
  second.Exec(QStringLiteral("create table u(b)"));
  ViewModel->DatabaseCommands()->OpenDatabase(first.FileName());
  TDroqAction* command = ViewModel->Actions()->GetItemByName(Cmd::acDataTransferWizard);
  ASSERT_TRUE(WaitFor([&] { return command->Enabled(); }));

  struct TSeen {
    bool NextEnabled = false;
    QString Hint;
  };
  // Walks to the page of the database to export to, types Typed there and notes what the page says.
  const auto walk = [&](const QString& Typed, TSeen& Listed, TSeen& AfterTyping) {
    TDialogScript dialogs;
    dialogs.Then([&](QDialog* Dialog) {
      auto* wizard = qobject_cast<TDataTransferWizardForm*>(Dialog);
      ASSERT_NE(wizard, nullptr);
      QAbstractButton* next = wizard->button(QWizard::NextButton);
      for (int i = 0; i < 8 && wizard->currentId() != TDataTransferWizardForm::pgTargetSQLiteDatabase; ++i) {
        if (!next->isEnabled())
          break;
        QTest::mouseClick(next, Qt::LeftButton);
      }
      ASSERT_EQ(wizard->currentId(), TDataTransferWizardForm::pgTargetSQLiteDatabase);
      QWidget* page = wizard->Page(TDataTransferWizardForm::pgTargetSQLiteDatabase);
      auto* combo = page->findChild<QComboBox*>(QStringLiteral("TargetSQLiteDatabaseComboBox"));
      auto* hint = page->findChild<QLabel*>(QStringLiteral("TargetSQLiteDatabaseHintLabel"));
      ASSERT_TRUE(combo && combo->lineEdit() && hint);
      Listed = {next->isEnabled(), hint->text()};
      combo->lineEdit()->selectAll();
      QTest::keyClicks(combo->lineEdit(), Typed);
      AfterTyping = {next->isEnabled(), hint->text()};
      wizard->reject();
    });
    command->Execute();
    EXPECT_EQ(dialogs.Shown(), 1);
  };

  // Only the current database is open: nothing to choose, and the page says why.
  TSeen listed;
  TSeen typed;
  walk(second.FileName(), listed, typed);
  EXPECT_FALSE(listed.NextEnabled);
  EXPECT_TRUE(listed.Hint.startsWith(QStringLiteral("No other database is open."))) << qPrintable(listed.Hint);
  EXPECT_FALSE(typed.NextEnabled);

  // With the second one open (and the first current again), it is chosen for the user; a typed file
  // name is refused at once.
  ViewModel->DatabaseCommands()->OpenDatabase(second.FileName());
  ViewModel->DatabaseCommands()->OpenDatabase(first.FileName());
  ASSERT_EQ(ViewModel->CurrentMetadata()->AliasName(), QStringLiteral("first"));
  walk(QStringLiteral("/tmp/elsewhere.db"), listed, typed);
  EXPECT_TRUE(listed.NextEnabled);
  EXPECT_EQ(listed.Hint, QStringLiteral("Only databases open in the main window are listed."));
  EXPECT_FALSE(typed.NextEnabled);
  EXPECT_TRUE(typed.Hint.startsWith(QStringLiteral("No open database is called \"/tmp/elsewhere.db\"."))) << qPrintable(typed.Hint);
  // The alias typed in another letter case is the open database, as the run finds it.
  walk(QStringLiteral("SECOND"), listed, typed);
  EXPECT_TRUE(typed.NextEnabled);
  EXPECT_EQ(typed.Hint, QStringLiteral("Only databases open in the main window are listed."));
}

} // namespace
