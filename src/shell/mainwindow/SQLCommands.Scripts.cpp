// What carries the SQL tabs' scripts from one run to the next, auto-save, and the close query's
// question about unsaved scripts. See docs/reopen-and-close.md.

#include "SQLCommands.h"

#include "CommandContext.h"
#include "Folders.h"
#include "SQLViewModel.h"
#include "ScriptFileClaims.h"
#include "SessionWarning.h"
#include "Settings.h"
#include "StartupSettings.Intf.h"
#include "System.FileTools.h"
#include "UI.Dialogs.Intf.h"
#include "UI.Settings.Intf.h"
#include "UI.ViewModel.h"

#include <QFileInfo>

namespace {

// Throws the message and catches it at once, so that HandleException runs with a current
// exception, as it does for real failures.
void Report(const QString& Message) {
  try {
    throw Exception(Message);
  } catch (...) {
    HandleException();
  }
}

} // namespace

// For N = 3 this gives Settings/Query_3.sql below the user data folder. The folder is joined
// without a separator, so it has to end in one.
QString TQuenlorSQLCommands::GeneratedScriptName(int N) {
  return GetUserDataFolder() + QStringLiteral("Settings/Query_") + QString::number(N) + QStringLiteral(".sql");
}

QList<TQuenlorSQLViewModel*> TQuenlorSQLCommands::SQLTabs() const {
  QList<TQuenlorSQLViewModel*> tabs;
  if (FContext.ViewModels())
    for (int i = 0; i < FContext.ViewModels()->Count(); ++i)
      if (auto* tab = qobject_cast<TQuenlorSQLViewModel*>(FContext.ViewModels()->Items(i)))
        tabs.append(tab);
  return tabs;
}

// The tab's own file wins, then the generated name it already has, and only then is a new name
// claimed. The claim is stored in the tab, so later calls return the same name; merely building or
// comparing the file list can therefore claim names.
QString TQuenlorSQLCommands::ScriptFileOf(TQuenlorSQLViewModel* Tab) {
  if (!Tab->FileName().isEmpty())
    return Tab->FileName();
  if (!Tab->GeneratedFileName().isEmpty())
    return Tab->GeneratedFileName();
  if (!FScriptFiles)
    FScriptFiles = std::make_unique<TScriptFileClaims>();
  QStringList taken;
  for (TQuenlorSQLViewModel* tab : SQLTabs())
    if (!tab->GeneratedFileName().isEmpty())
      taken.append(tab->GeneratedFileName());
  const QString name = FScriptFiles->ClaimNew(&GeneratedScriptName, taken);
  Tab->SetGeneratedFileName(name);
  return name;
}

// Text of nothing but white space counts as empty. The loop does not stop at the first match, so
// the last empty tab is chosen. Adding a tab needs the view model list to exist.
TQuenlorSQLViewModel* TQuenlorSQLCommands::GetEmptySQLTab() {
  TQuenlorSQLViewModel* chosen = nullptr;
  for (TQuenlorSQLViewModel* tab : SQLTabs())
    if (tab->SQL().trimmed().isEmpty())
      chosen = tab;
  if (!chosen) {
    chosen = new TQuenlorSQLViewModel();
    FContext.ViewModels()->Add(chosen);
  }
  chosen->SetSelected(true);
  return chosen;
}

void TQuenlorSQLCommands::ReopenSQLFiles() {
  auto startup = TryGetService<IQuenlorStartupSettings>();
  if (!startup)
    return;
  if (!FScriptFiles)
    FScriptFiles = std::make_unique<TScriptFileClaims>();
  for (const QString& fileName : startup->SQLFiles()) {
    if (!QFileInfo::exists(fileName))
      continue;
    // Caught per file, so one script that fails to open does not keep the rest of the list from
    // opening.
    try {
      TQuenlorSQLViewModel* tab = GetEmptySQLTab();
      tab->Open(fileName);
      // An untitled tab of the last run keeps its file, unless another running instance holds it.
      if (tab->FileName().isEmpty() && TQuenlorSQLViewModel::IsSettingsFolderFile(fileName) &&
          FScriptFiles->Claim(fileName))
        tab->SetGeneratedFileName(fileName);
    } catch (...) {
      HandleException();
    }
  }
}

bool TQuenlorSQLCommands::HasUnsavedSQLTabs() const {
  for (const TQuenlorSQLViewModel* tab : SQLTabs())
    if (!tab->Saved())
      return true;
  return false;
}

bool TQuenlorSQLCommands::SaveAllSQLTabs() {
  QStringList failures;
  const bool saved = SaveAllSQLTabs(true, failures);
  if (!failures.isEmpty())
    Report(failures.join(QLatin1Char('\n')));
  return saved;
}

// Tabs with a file are written only when unsaved, the others go to their generated file. A refused
// save makes the result false without a message; an exception also adds one to Failures, and the
// loop goes on with the next tab.
bool TQuenlorSQLCommands::SaveAllSQLTabs(bool MayAsk, QStringList& Failures) {
  bool result = true;
  for (TQuenlorSQLViewModel* tab : SQLTabs()) {
    try {
      if (!tab->FileName().isEmpty()) {
        if (!tab->Saved() && !tab->SaveAs(tab->FileName(), MayAsk))
          result = false;
        continue;
      }
      const QString fileName = ScriptFileOf(tab);
      // A saved tab is still written when its file does not exist, because ReopenSQLFiles skips
      // missing files and the tab would not come back.
      if (tab->Saved() && QFileInfo::exists(fileName))
        continue;
      if (!tab->SaveAs(fileName, MayAsk))
        result = false;
    } catch (...) {
      result = false;
      Failures.append(tr("The SQL tab \"%1\" was not saved: %2")
                          .arg(tab->FileNameCaption(), ExceptionMessage(std::current_exception())));
    }
  }
  return result;
}

void TQuenlorSQLCommands::BuildSQLFileList(QStringList& List) {
  List.clear();
  for (TQuenlorSQLViewModel* tab : SQLTabs())
    List.append(ScriptFileOf(tab));
}

// The joined texts are compared, so order counts: a.sql, b.sql differs from b.sql, a.sql. Without
// the startup service the answer is true, and StoreSQLFileList then does nothing.
bool TQuenlorSQLCommands::SQLFileListChanged() {
  auto startup = TryGetService<IQuenlorStartupSettings>();
  QStringList list;
  BuildSQLFileList(list);
  return !startup || list.join(QLatin1Char('\n')) != startup->SQLFiles().join(QLatin1Char('\n'));
}

void TQuenlorSQLCommands::StoreSQLFileList() {
  auto startup = TryGetService<IQuenlorStartupSettings>();
  if (!startup)
    return;
  QStringList list;
  BuildSQLFileList(list);
  startup->SetSQLFiles(list);
}

void TQuenlorSQLCommands::AutoSaveOpenFiles(bool IgnoreErrors) {
  auto uiSettings = TryGetService<IUISettings>();
  if (!uiSettings || !uiSettings->AutoSaveFiles())
    return;
  try {
    bool changed = false;
    if (HasUnsavedSQLTabs()) {
      QStringList failures;
      // Passes false for MayAsk, unlike the overload without arguments, and takes the failures
      // back to show them as session warnings.
      SaveAllSQLTabs(false, failures);
      // Shown, not dropped: the tab stays unsaved and the next run tries again.
      for (const QString& failure : std::as_const(failures))
        ShowSessionWarning(failure);
      changed = true;
    }
    if (SQLFileListChanged()) {
      StoreSQLFileList();
      changed = true;
    }
    if (changed)
      SaveSettings();
  } catch (...) {
    if (!IgnoreErrors)
      throw;
    ShowSessionWarning(tr("Auto-save failed: %1").arg(ExceptionMessage(std::current_exception())));
  }
}

// False keeps the window open. The question comes only for unsaved text with auto-save off;
// otherwise the choice stays at cSave and unsaved tabs are saved without asking.
bool TQuenlorSQLCommands::MayCloseScripts() {
  const bool unsaved = HasUnsavedSQLTabs();
  if (unsaved || SQLFileListChanged()) {
    // The values follow the order of the captions given to GetOption: 0 is Save, 1 Discard, 2
    // Cancel. Change both together.
    enum { cSave, cDiscard, cCancel };
    int choice = cSave;
    auto uiSettings = TryGetService<IUISettings>();
    if (unsaved && !(uiSettings && uiSettings->AutoSaveFiles()))
      choice = GetOptionDialog()->GetOption(tr("Unsaved files"), tr("Save all modified files?"),
                                            {tr("Save"), tr("Discard"), tr("Cancel")}, cSave, cCancel);
    if (choice == cCancel)
      return false;
    // A save that is refused or fails stops the closing, so the text stays in its tab.
    if (choice == cSave && unsaved && !SaveAllSQLTabs())
      return false;
  }
  // Compared afresh, as the state may have changed since the first test. The list is stored after
  // Discard too.
  if (SQLFileListChanged())
    StoreSQLFileList();
  return true;
}
