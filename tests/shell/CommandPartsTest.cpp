// The command parts' rules on their own, from terms alone: the shared keys go to one part's group
// whoever owns them, and the filter row hides the grid commands. Reaching these states through the
// window needs a real grid, a focused filter row and a cell editor; here the terms say it.

#include "ClipObjects.h"
#include "CommandContext.h"
#include "CommandIds.h"
#include "DatabaseCommands.h"
#include "ObjectCommands.h"
#include "RowCommands.h"
#include "SQLCommands.h"

#include "UI.Actions.h"

#include <gtest/gtest.h>

namespace {

// A window with nothing open, nothing selected and nothing focused; only the command list is real.
class TEmptyWindow : public IQuenlorCommandContext {
public:
  TDroqActionList List;

  TDroqActionList* Actions() const override { return const_cast<TDroqActionList*>(&List); }
  TMetadataList* MetadataList() const override { return nullptr; }
  TViewModelList* ViewModels() const override { return nullptr; }
  IAsync* Async() const override { return nullptr; }
  TDLSQLiteMetadata* CurrentMetadata() const override { return nullptr; }
  QObject* CurrentObject() const override { return nullptr; }
  TDroqSelectionList* Selection() const override { return nullptr; }
  QObject* CurrentGrid() const override { return nullptr; }
  bool IsGridEditing() const override { return false; }
  QObject* CurrentDataSet() const override { return nullptr; }
  TField* CurrentField() const override { return nullptr; }
  TSQLiteExtensionInfo* CurrentExtension() const override { return nullptr; }
  QObject* ActiveControl() const override { return nullptr; }
  TViewModel* SelectedViewModel() const override { return nullptr; }
  QObject* LastPopupTab() const override { return nullptr; }
  bool DesignModified() const override { return false; }
  bool HasSelectedSQL() const override { return false; }
  bool HasCurrentSQLLine() const override { return false; }
  bool DblClickOpensRecordEditor() const override { return false; }
  bool SupportsEncryption() const override { return false; }
  bool SupportsEncryptionV2() const override { return false; }
  TViewModel* SelectTabViewModel(const QMetaObject*) override { return nullptr; }
  TViewModel* GetViewModel(const QMetaObject*) override { return nullptr; }
  TQuenlorSQLViewModel* SelectedSQLTab() const override { return nullptr; }
  void GetAliasNames(QStringList&) const override {}
  void GetDatabaseNames(QStringList&) const override {}
  void UpdateDatabaseDescription() override {}
  void ScheduleEnableActions() override {}
  void EnableActions() override {}
};

// The commands that share Ctrl+C, Ctrl+V, Ctrl+X and Del, and the grid commands the filter row hides.
const TCommandId cKeyCommands[] = {
    Cmd::acCutText,      Cmd::acCopyText,           Cmd::acPasteText, Cmd::acDeleteText, Cmd::acCopyRecords,
    Cmd::acPasteRecords, Cmd::acDeleteSelectedRows, Cmd::acCopyItem,  Cmd::acPasteItem,  Cmd::acDeleteItem};
const TCommandId cGridCommands[] = {Cmd::acRecordEditor,       Cmd::acTextEditor,      Cmd::acImageEditor,
                                    Cmd::acHexEditor,          Cmd::acSetCellsToValue, Cmd::acSetCellsToNull,
                                    Cmd::acGenerateRandomData, Cmd::acCloneRecord};

class CommandPartsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The object commands ask the clipboard for copied schema objects.
    ClipObjectsModuleStart();
    for (TCommandId name : cKeyCommands)
      Window.List.Add(name, QString(), QString());
    for (TCommandId name : cGridCommands)
      Window.List.Add(name, QString(), QString());
  }

  // One run of every part's rules, as the main view model runs them.
  void Run(const TCommandTerms& Terms) {
    Databases.UpdateCommandStates(Terms);
    Objects.UpdateCommandStates(Terms);
    SQL.UpdateCommandStates(Terms);
    Rows.UpdateCommandStates(Terms);
  }

  TDroqAction* Action(TCommandId Name) { return Window.List.GetItemByName(Name); }

  // The commands that hold a key now, in list order.
  QStringList KeyHolders() {
    QStringList holders;
    for (TCommandId name : cKeyCommands)
      if (Action(name)->Shortcut() != 0)
        holders.append(QLatin1String(name));
    return holders;
  }

  TEmptyWindow Window;
  TQuenlorDatabaseCommands Databases{Window};
  TQuenlorObjectCommands Objects{Window};
  TQuenlorSQLCommands SQL{Window};
  TQuenlorRowCommands Rows{Window};
};

TEST_F(CommandPartsTest, TheSharedKeysGoToOnePartsGroupOnly) {
  const struct {
    TKeyOwner Owner;
    QStringList Holders;
  } cases[] = {
      {koNone, {}},
      {koText, {Cmd::acCutText, Cmd::acCopyText, Cmd::acPasteText, Cmd::acDeleteText}},
      {koRecords, {Cmd::acCopyRecords, Cmd::acPasteRecords, Cmd::acDeleteSelectedRows}},
      {koObjects, {Cmd::acCopyItem, Cmd::acPasteItem, Cmd::acDeleteItem}},
  };
  // Each owner after every other: a part must also take back the keys it gave before.
  for (const auto& before : cases)
    for (const auto& c : cases) {
      TCommandTerms terms;
      terms.KeyOwner = before.Owner;
      Run(terms);
      terms.KeyOwner = c.Owner;
      Run(terms);
      EXPECT_EQ(KeyHolders(), c.Holders) << before.Owner << " then " << c.Owner;
    }
}

TEST_F(CommandPartsTest, TheFilterRowHidesTheGridCommandsAndBringsThemBack) {
  TCommandTerms terms;
  terms.DA = terms.DR = terms.DM = terms.DRM = terms.DE = true;
  terms.F = true;
  Run(terms);
  for (TCommandId name : cGridCommands)
    EXPECT_FALSE(Action(name)->Visible()) << name;
  for (TCommandId name :
       {Cmd::acRecordEditor, Cmd::acTextEditor, Cmd::acHexEditor, Cmd::acSetCellsToValue, Cmd::acCloneRecord})
    EXPECT_FALSE(Action(name)->Enabled()) << name;
  terms.F = false;
  Run(terms);
  for (TCommandId name : cGridCommands)
    EXPECT_TRUE(Action(name)->Visible()) << name;
  // A BLOB field is what the image editor needs besides rows.
  for (TCommandId name :
       {Cmd::acRecordEditor, Cmd::acTextEditor, Cmd::acHexEditor, Cmd::acSetCellsToValue, Cmd::acCloneRecord})
    EXPECT_TRUE(Action(name)->Enabled()) << name;
  EXPECT_FALSE(Action(Cmd::acImageEditor)->Enabled());
}

} // namespace
