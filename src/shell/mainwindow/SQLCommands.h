#pragma once
// The main window's SQL commands: the SQL tabs (new, close, run, format, results), their scripts
// (open, save, the files carried from one run to the next, auto-save), the text commands of the
// focused editor, find and replace, the code completion's lookups, and the query builder tab. Each
// command's enabling rule lives here too (docs/command-states.md).

#include "CommandStates.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class IQuenlorCommandContext;
class TDataSearch;
class TQuenlorQueryBuilderViewModel;
class TQuenlorSQLViewModel;
class TScriptFileClaims;
class TEditorSearch;

class TQuenlorSQLCommands : public QObject {
  Q_OBJECT

public:
  explicit TQuenlorSQLCommands(IQuenlorCommandContext& Context, QObject* Parent = nullptr);
  ~TQuenlorSQLCommands() override;

  // Enabled of the SQL, text and find commands, the text commands' shared keys, and Ctrl+S.
  void UpdateCommandStates(const TCommandTerms& Terms);
  // Ctrl+S saves while an SQL tab is selected, and reaches nothing otherwise.
  void SetSaveShortcut();
  // Among the tab view models an SQL tab shown in LastPopupTab, and another SQL tab.
  bool HasOtherSQLTabs() const;
  // The SQL tab whose view lies in LastPopupTab (the last such in tab order); null when none.
  TQuenlorSQLViewModel* PopupSQLTab() const;

  // ---- SQL tabs (SQLCommands.cpp) -------------------------------------------------------------------

  // A new SQL tab, appended and selected.
  void NewSQLTab();
  void acNewSQLTabExecute(QObject* Sender);
  void acViewSQLResultsExecute(QObject* Sender);
  void acFormatSQLExecute(QObject* Sender);
  void acExecuteSQLExecute(QObject* Sender);
  void acExecuteCurrentSQLLineExecute(QObject* Sender);
  void acExecuteCurrentSQLStatementExecute(QObject* Sender);
  // The three close commands run on a later turn, so that neither the tab nor the popup menu that
  // started them is freed while they run.
  void acCloseSQLTabExecute(QObject* Sender);
  void acCloseSQLTabFromTabExecute(QObject* Sender);
  void acCloseOtherSQLTabsFromTabExecute(QObject* Sender);
  // The queued work of the close commands.
  void CloseSelectedSQLTab();
  void ClosePopupSQLTab();
  void CloseOtherSQLTabs();
  void acOpenSQLScriptExecute(QObject* Sender);
  void acSaveSQLScriptExecute(QObject* Sender);
  void acSaveSQLScriptAsExecute(QObject* Sender);
  // The script in the SQL tab, selected.
  void OpenSQLScript(const QString& FileName);
  // The code completion's lookups answer from the current database; its settings are bound.
  void InitCodeCompletion();
  void DoneCodeCompletion();

  // ---- Scripts from one run to the next (SQLCommands.Scripts.cpp, docs/reopen-and-close.md) --------

  // The scripts of SQLFiles in SQL tabs; an untitled tab takes its file of the last run back.
  void ReopenSQLFiles();
  // The last SQL tab with blank text, else a new one; selected.
  TQuenlorSQLViewModel* GetEmptySQLTab();
  // With AutoSaveFiles: saves the modified tabs and the list of files, then the settings file. A tab
  // that does not save is named in a warning that does not stop the user.
  void AutoSaveOpenFiles(bool IgnoreErrors);
  bool HasUnsavedSQLTabs() const;
  // Saves every modified tab and every untitled one; false when one did not save.
  bool SaveAllSQLTabs();
  // One name per SQL tab, in tab order: its file, or the file the untitled tab is kept in.
  void BuildSQLFileList(QStringList& List);
  bool SQLFileListChanged();
  void StoreSQLFileList();
  // The user data folder + "Settings/Query_" + N + ".sql".
  static QString GeneratedScriptName(int N);
  // The close query's question about unsaved scripts, and the list of files stored. False when the
  // user cancelled.
  bool MayCloseScripts();
  QList<TQuenlorSQLViewModel*> SQLTabs() const;

  // ---- Text of the focused editor (SQLCommands.Editing.cpp) -----------------------------------------

  // The text commands act on the focused code editor, plain memo or rich-text editor.
  void acClearTextExecute(QObject* Sender);
  void acCutTextExecute(QObject* Sender);
  void acCopyTextExecute(QObject* Sender);
  void acPasteTextExecute(QObject* Sender);
  void acSelectAllTextExecute(QObject* Sender);
  void acDeleteTextExecute(QObject* Sender);
  // ActiveControl, a code editor: "--" added to every selected line when the first lacks it, removed
  // otherwise, in one undo step.
  void acCommentTextExecute(QObject* Sender);

  // ---- Find (SQLCommands.Find.cpp) ------------------------------------------------------------------

  // Each looks at the focused control: an SQL memo, else the current grid with rows, else a rich-text
  // editor (not for replace and find previous).
  void acFindExecute(QObject* Sender);
  void acFindNextExecute(QObject* Sender);
  void acFindPrevExecute(QObject* Sender);
  void acReplaceExecute(QObject* Sender);
  // The searches of the run, made on first use.
  TEditorSearch* EditorSearch();
  TDataSearch* DataSearch();
  // The search texts of the editor search, the data search and the rich-text find dialog; the searches
  // keep them current.
  QString EditorSearchText() const { return FEditorSearchText; }
  void SetEditorSearchText(const QString& Value);
  QString DataSearchText() const { return FDataSearchText; }
  void SetDataSearchText(const QString& Value);
  QString FindDialogText() const { return FFindDialogText; }
  void SetFindDialogText(const QString& Value);

  // ---- The query builder tab (SQLCommands.QueryBuilder.cpp, docs/query-builder.md) ------------------

  // Opens the one builder tab and selects it.
  void acViewQueryBuilderExecute(QObject* Sender);
  // A new SQL tab gets the builder's SQL (and runs it); nothing without a current database or SQL.
  void acBuildSQLExecute(QObject* Sender);
  void acBuildAndExecuteSQLExecute(QObject* Sender);
  // The selected SQL tab's selection, or its statement under the caret, goes into the builder.
  void acEditInQueryBuilderExecute(QObject* Sender);
  // The builder tab, or none while it is not open.
  TQuenlorQueryBuilderViewModel* QueryBuilderTab() const;
  TQuenlorQueryBuilderViewModel* OpenQueryBuilder();
  // The builder's SQL the Build commands would take: empty without a current database.
  QString QueryBuilderSQL() const;

signals:
  // Raised by acEditInQueryBuilder with the text the builder is to show.
  void OnLoadIntoSQLBuilder(QObject* Sender, const QString& SQL);

private:
  void BuildQueryBuilderSQL(bool Execute);
  void QueryBuilderChanged(QObject* Sender, const QString& PropertyName);
  // The tab's file, or for an untitled tab the generated file it keeps for its whole life.
  QString ScriptFileOf(TQuenlorSQLViewModel* Tab);
  // MayAsk false: no dialog (auto-save). Failures gets one line per tab that did not save.
  bool SaveAllSQLTabs(bool MayAsk, QStringList& Failures);

  IQuenlorCommandContext& FContext;
  std::unique_ptr<TScriptFileClaims> FScriptFiles;
  QString FEditorSearchText;
  QString FDataSearchText;
  QString FFindDialogText;
  std::shared_ptr<TEditorSearch> FEditorSearch;
  std::shared_ptr<TDataSearch> FDataSearch;
  // The rich-text find's options: down, match case, whole word.
  bool FFindDialogDown = true;
  bool FFindDialogMatchCase = false;
  bool FFindDialogWholeWord = false;
};
