/*
 * Wraps each action name in a small typed constant that is built at compile time. Through its
 * conversions an id goes straight into the name lists of EnableCommands and SetCommandKeys, which
 * look the action up by that text. The table holds names only: whether a command is enabled and
 * which key it has is kept in the actions themselves.
 */
#pragma once
// Every command of the main window, by its id, in one table. Code names a command as Cmd::acXxx, so
// a misspelt or removed command stops compiling instead of being missed at run time. An id's text is
// the action's name: the action list finds actions by it, and the menus, the hidden-toolbar lists
// and the settings keep it.

#include <QString>

// Holds a borrowed pointer, so the text must outlive the id; the string literals below last as
// long as the program. Comparing two names with == compares addresses, not text.
class TCommandId {
public:
  // Explicit, so that a plain string does not turn into an id unnoticed where an id is expected.
  explicit constexpr TCommandId(const char* Name) : FName(Name) {}
  constexpr const char* Name() const { return FName; }
  // Where an action's name is asked for as text.
  constexpr operator const char*() const { return FName; }
  // Builds a new QString on each call, unlike the pointer conversion. The lookups in
  // CommandStates.cpp read the text as Latin-1 too, so both ways give the same name.
  operator QString() const { return QString::fromLatin1(FName); }

private:
  const char* FName;
};

namespace Cmd {
// Being inline, each id is one object for the whole program, however many sources include the
// header. A new command has its name written twice, and the compiler checks only the identifier: a
// literal that matches no action is passed over by EnableCommands without a message.
inline constexpr TCommandId acFileNew{"acFileNew"};
inline constexpr TCommandId acFileNewMemory{"acFileNewMemory"};
inline constexpr TCommandId acFileOpen{"acFileOpen"};
inline constexpr TCommandId acFileOpenDemo{"acFileOpenDemo"};
inline constexpr TCommandId acFileClose{"acFileClose"};
inline constexpr TCommandId acFileCloseAll{"acFileCloseAll"};
inline constexpr TCommandId acFileRenameAlias{"acFileRenameAlias"};
inline constexpr TCommandId acFileAttach{"acFileAttach"};
inline constexpr TCommandId acFileDetach{"acFileDetach"};
// Unlike the nine file commands above, this one is not in the list of DisableCommandsDuringRun,
// which leaves its state as it was.
inline constexpr TCommandId acFileExit{"acFileExit"};
inline constexpr TCommandId acViewTreePanel{"acViewTreePanel"};
inline constexpr TCommandId acViewDatabaseTab{"acViewDatabaseTab"};
inline constexpr TCommandId acViewDataTab{"acViewDataTab"};
inline constexpr TCommandId acViewDDLTab{"acViewDDLTab"};
inline constexpr TCommandId acViewDesignTab{"acViewDesignTab"};
inline constexpr TCommandId acViewSQLTab{"acViewSQLTab"};
inline constexpr TCommandId acViewSchemaTab{"acViewSchemaTab"};
inline constexpr TCommandId acViewSQLLog{"acViewSQLLog"};
inline constexpr TCommandId acViewExtensionsTab{"acViewExtensionsTab"};
inline constexpr TCommandId acViewQueryBuilder{"acViewQueryBuilder"};
// Of the two build commands only acBuildAndExecuteSQL is switched off during a run.
inline constexpr TCommandId acBuildSQL{"acBuildSQL"};
inline constexpr TCommandId acBuildAndExecuteSQL{"acBuildAndExecuteSQL"};
inline constexpr TCommandId acEditInQueryBuilder{"acEditInQueryBuilder"};
inline constexpr TCommandId acDatabaseRefresh{"acDatabaseRefresh"};
inline constexpr TCommandId acIntegrityCheck{"acIntegrityCheck"};
inline constexpr TCommandId acVacuum{"acVacuum"};
inline constexpr TCommandId acReindexAllTables{"acReindexAllTables"};
inline constexpr TCommandId acApplyDbProperties{"acApplyDbProperties"};
inline constexpr TCommandId acCancelDbProperties{"acCancelDbProperties"};
inline constexpr TCommandId acLoadExtension{"acLoadExtension"};
inline constexpr TCommandId acUnloadExtension{"acUnloadExtension"};
inline constexpr TCommandId acNewTable{"acNewTable"};
inline constexpr TCommandId acNewView{"acNewView"};
inline constexpr TCommandId acNewVirtualTable{"acNewVirtualTable"};
inline constexpr TCommandId acRenameTable{"acRenameTable"};
inline constexpr TCommandId acReindexTable{"acReindexTable"};
inline constexpr TCommandId acEmptyTable{"acEmptyTable"};
// The two delete ids name two actions, each with its own state, so code that switches one off has
// to name the other as well, as DisableCommandsDuringRun does.
inline constexpr TCommandId acDeleteItem{"acDeleteItem"};
inline constexpr TCommandId acDeleteItem_Menu{"acDeleteItem_Menu"};
inline constexpr TCommandId acCopyItem{"acCopyItem"};
inline constexpr TCommandId acPasteItem{"acPasteItem"};
// DisableCommandsDuringRun names none of the six text commands from here to acDeleteText, so a run
// does not by itself change whether they are enabled.
inline constexpr TCommandId acClearText{"acClearText"};
inline constexpr TCommandId acCutText{"acCutText"};
inline constexpr TCommandId acCopyText{"acCopyText"};
inline constexpr TCommandId acPasteText{"acPasteText"};
inline constexpr TCommandId acSelectAllText{"acSelectAllText"};
inline constexpr TCommandId acDeleteText{"acDeleteText"};
inline constexpr TCommandId acRecordEditor{"acRecordEditor"};
inline constexpr TCommandId acTextEditor{"acTextEditor"};
inline constexpr TCommandId acImageEditor{"acImageEditor"};
inline constexpr TCommandId acHexEditor{"acHexEditor"};
inline constexpr TCommandId acToggleCellSelect{"acToggleCellSelect"};
inline constexpr TCommandId acSetCellsToValue{"acSetCellsToValue"};
inline constexpr TCommandId acSetCellsToNull{"acSetCellsToNull"};
inline constexpr TCommandId acDeleteSelectedRows{"acDeleteSelectedRows"};
inline constexpr TCommandId acSelectColumns{"acSelectColumns"};
inline constexpr TCommandId acGenerateRandomData{"acGenerateRandomData"};
inline constexpr TCommandId acCopyRecords{"acCopyRecords"};
inline constexpr TCommandId acPasteRecords{"acPasteRecords"};
inline constexpr TCommandId acCloneRecord{"acCloneRecord"};
inline constexpr TCommandId acShowCustomFormatDialog{"acShowCustomFormatDialog"};
inline constexpr TCommandId acViewSQLResults{"acViewSQLResults"};
inline constexpr TCommandId acFormatSQL{"acFormatSQL"};
inline constexpr TCommandId acExecuteSQL{"acExecuteSQL"};
inline constexpr TCommandId acExecuteCurrentSQLLine{"acExecuteCurrentSQLLine"};
inline constexpr TCommandId acExecuteCurrentSQLStatement{"acExecuteCurrentSQLStatement"};
// Has to stay out of the list in DisableCommandsDuringRun: there it would be switched off just
// while a query is running.
inline constexpr TCommandId acStopQuery{"acStopQuery"};
inline constexpr TCommandId acNewSQLTab{"acNewSQLTab"};
// Closing has three separate actions, so whatever bars the closing of a tab must name all three.
inline constexpr TCommandId acCloseSQLTab{"acCloseSQLTab"};
inline constexpr TCommandId acCloseSQLTabFromTab{"acCloseSQLTabFromTab"};
inline constexpr TCommandId acCloseOtherSQLTabsFromTab{"acCloseOtherSQLTabsFromTab"};
inline constexpr TCommandId acOpenSQLScript{"acOpenSQLScript"};
inline constexpr TCommandId acSaveSQLScript{"acSaveSQLScript"};
inline constexpr TCommandId acSaveSQLScriptAs{"acSaveSQLScriptAs"};
// The three find commands are switched off during a run; acReplace is not among the names in that
// list.
inline constexpr TCommandId acFind{"acFind"};
inline constexpr TCommandId acFindNext{"acFindNext"};
inline constexpr TCommandId acFindPrev{"acFindPrev"};
inline constexpr TCommandId acReplace{"acReplace"};
inline constexpr TCommandId acCommentText{"acCommentText"};
// All six transaction commands are in the list for a run. Nothing derives that list from this
// table, so a command added here must be added there by hand.
inline constexpr TCommandId acBeginTransaction{"acBeginTransaction"};
inline constexpr TCommandId acSavepoint{"acSavepoint"};
inline constexpr TCommandId acCommit{"acCommit"};
inline constexpr TCommandId acReleaseSavepoint{"acReleaseSavepoint"};
inline constexpr TCommandId acRollback{"acRollback"};
inline constexpr TCommandId acRollbackToSavepoint{"acRollbackToSavepoint"};
inline constexpr TCommandId acToolsOptions{"acToolsOptions"};
inline constexpr TCommandId acDataTransferWizard{"acDataTransferWizard"};
inline constexpr TCommandId acIncreaseFontSize{"acIncreaseFontSize"};
inline constexpr TCommandId acDecreaseFontSize{"acDecreaseFontSize"};
inline constexpr TCommandId acHelpContents{"acHelpContents"};
inline constexpr TCommandId acQuenlorHomepage{"acQuenlorHomepage"};
inline constexpr TCommandId acSQLiteOnlineHelp{"acSQLiteOnlineHelp"};
inline constexpr TCommandId acSQLiteHomepage{"acSQLiteHomepage"};
inline constexpr TCommandId acSendFeedback{"acSendFeedback"};
inline constexpr TCommandId acCheckForNewVersion{"acCheckForNewVersion"};
inline constexpr TCommandId acHelpAbout{"acHelpAbout"};
} // namespace Cmd
