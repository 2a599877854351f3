#pragma once
// The transfer wizard on the offscreen platform: a temporary data folder with the settings module, an
// open-database list over files made from scripts, a wizard form shown on it, and walking its pages.

#include "DataTransferWizard.Form.h"
#include "MetadataList.h"
#include "TestSupport.h"

#include <QList>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

class WizardTest : public ::testing::Test {
protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  QString Path(const QString& Name) const;
  // A new database file holding Script.
  QString Create(const QString& Name, const QString& Script);
  // Opens a new file made from Script under Alias; it becomes the current database.
  TDLSQLiteMetadata* Open(const QString& Alias, const QString& Script);
  // A new form on the list, shown on its first page.
  TDataTransferWizardForm* MakeForm();
  // Presses Next until the page Stop, a page whose Next is disabled, or the last page; a run is waited
  // for. Answers the pages passed, Stop included.
  QList<int> Walk(int Stop = TDataTransferWizardForm::pgFinish);
  // Waits for the run on the In progress page to end.
  bool WaitForRun();
  QStringList LogLines() const;
  // The first column of every row of SQL on a database of the list.
  static QStringList Rows(TDLSQLiteMetadata* Database, const QString& SQL);

  TTempDataFolder Folders;
  QStringList Reports;
  std::unique_ptr<TMetadataList> List;
  std::unique_ptr<TDataTransferWizardForm> Form;
  QByteArray FOldBus;
};
