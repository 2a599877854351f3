// The data transfer wizard in the program's window: its command waits for a selected database and
// opens the wizard on the open databases.

#include "DataTransferWizard.Form.h"
#include "DialogScript.h"
#include "MainWindowFixtures.h"
#include "DatabaseCommands.h"
#include "MetadataList.h"
#include "TestSupport.h"

#include <QLabel>
#include <QTemporaryDir>

namespace {

class DataTransferWizardWindowTest : public MainWindowTest {
protected:
  QTemporaryDir FDir;
};

TEST_F(DataTransferWizardWindowTest, TheCommandOpensTheWizardOnTheSelectedDatabase) {
  StartWindow({QStringLiteral("plurn"), QStringLiteral("-ns")});
  ASSERT_TRUE(ViewModel);
  TDroqAction* command = ViewModel->Actions()->GetItemByName(QStringLiteral("acDataTransferWizard"));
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

} // namespace
