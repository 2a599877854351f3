#pragma once
// The main view model across restarts inside one test: the settings module is stopped (the settings
// file written) and started again (read) between two models, as between two runs of the program.

#include "MainViewModel.h"

#include "DialogAnswers.h"
#include "ServiceScope.h"
#include "Settings.h"
#include "TestSupport.h"

#include <QPointer>
#include <QStringList>
#include <gtest/gtest.h>
#include <optional>

class SessionTest : public ::testing::Test {
protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();

  void SetUp() override;
  void TearDown() override;

  TQuenlorSettings* Settings() const;
  QString Path(const QString& Name) const { return Folders.Root() + QLatin1Char('/') + Name; }
  // A new main view model, on the engine with keys when asked; after its first show when Show.
  TQuenlorMainViewModel* Start(bool KeyEngine = false, bool Show = true);
  // Frees the model (it stores what it keeps) and writes the settings file.
  void Exit();
  // Exit, read the settings file again and start.
  TQuenlorMainViewModel* Restart(bool KeyEngine = false);
  // A database file with a table t of two rows, made by the loaded engine.
  QString MakeDatabase(const QString& Name, const QByteArray& Key = QByteArray()) const;
  QStringList Aliases() const;
  QList<class TQuenlorSQLViewModel*> SQLTabs() const;
  // Runs the close query; answers whether the window may close.
  bool CloseQuery();

  static inline std::optional<TServiceScope> Modules;
  TTempDataFolder Folders;
  QPointer<TQuenlorMainViewModel> Model;
  TDialogAnswers Dialogs;
  // What the application's exception handler was given.
  QStringList Reports;
};

// Clicks the option dialog's button of that caption, noting the dialog's prompt in Prompts.
TDialogAnswers::TAnswer ChooseOption(const QString& Caption, QStringList* Prompts = nullptr);
QByteArray ReadAll(const QString& FileName);
