/*
 * Reduces the state of the window to a set of flags, and switches commands and their keys by name.
 * ReadCommandTerms only reads from the context and returns the flags by value; the other functions
 * change the action list they are given. The key owner it works out is what SetCommandKeys
 * compares each group with.
 */
#include "CommandStates.h"
#include "CommandIds.h"

#include "CommandContext.h"
#include "DataSet.h"
#include "SQLViewModel.h"
#include "SQLite3.DatabaseExt.h"
#include "SQLite3.Metadata.h"

namespace {

// Parent chains of controls are short; a deeper one is not followed further.
constexpr int cMaxParentDepth = 64;

// Compares class names through Qt's meta-object, so the control classes need not be included here.
// A null object belongs to no class.
bool Inherits(const QObject* Object, std::initializer_list<const char*> Classes) {
  if (!Object)
    return false;
  for (const char* name : Classes)
    if (Object->inherits(name))
      return true;
  return false;
}

} // namespace

// Object itself counts as inside, so a focused grid is inside itself. At most 64 objects are
// compared: Object and 63 parents.
bool IsInsideObject(const QObject* Object, const QObject* Ancestor) {
  if (!Ancestor)
    return false;
  for (int depth = 0; Object && depth < cMaxParentDepth; ++depth, Object = Object->parent())
    if (Object == Ancestor)
      return true;
  return false;
}

// Later terms build on earlier ones, so the order of the assignments matters: Sel and Ln need D,
// and the record terms need DA.
TCommandTerms ReadCommandTerms(const IQuenlorCommandContext& Context, bool TreePopupVisible) {
  TCommandTerms t;
  TDLSQLiteMetadata* metadata = Context.CurrentMetadata();
  TDLSQLiteDatabaseExt* database = metadata ? metadata->Database() : nullptr;
  t.M = Context.DesignModified();
  t.D = database != nullptr;
  t.Sel = t.D && Context.HasSelectedSQL();
  t.Ln = t.D && Context.HasCurrentSQLLine();
  t.Q = qobject_cast<TQuenlorSQLViewModel*>(Context.SelectedViewModel()) != nullptr;
  // A null or unrelated object gives null here, which then reads like an inactive dataset: DA and
  // all terms built on it are false.
  auto* dataSet = dynamic_cast<TDataSet*>(Context.CurrentDataSet());
  t.DA = dataSet && dataSet->Active();
  const int records = t.DA ? dataSet->RecordCount() : 0;
  const bool canModify = t.DA && dataSet->CanModify();
  t.DR = t.DA && records > 0;
  t.DM = canModify;
  t.DRM = t.DA && records >= 1 && canModify;
  // Also covers a first row still being entered: with a record count of 0 and the state dsInsert,
  // DR is false but DE is true.
  t.DE = t.DR || (t.DA && (dataSet->State() == dsEdit || dataSet->State() == dsInsert));
  const TField* field = Context.CurrentField();
  t.BF = field && (field->DataType() == ftBlob || field->DataType() == ftGraphic);
  QObject* grid = Context.CurrentGrid();
  // A grid without this property gives an invalid variant, which reads as false.
  t.F = grid && grid->property("IsFilterRowFocused").toBool();
  t.G = Context.IsGridEditing();
  QObject* focused = Context.ActiveControl();
  t.W = Inherits(focused, {"TSQLEditorBase"});
  // Leaves out what W already covers, so W and X are never both true; T covers both and the plain
  // editors.
  t.X = !t.W && Inherits(focused, {"QTextEdit"});
  t.T = t.W || t.X || Inherits(focused, {"QPlainTextEdit", "QLineEdit"});
  t.R = Inherits(focused, {"QTreeView"});
  t.P = TreePopupVisible;
  // W is true only for a non-null control, so testing it first guards the access to focused.
  t.ReadOnlyMemo = t.W && focused->property("ReadOnly").toBool();
  // One key, one command: Del, Ctrl+C, Ctrl+V and Ctrl+X belong to the commands of the control that
  // has the focus (a text editor, the current grid, else the schema objects), and to none while a cell
  // editor or the filter row has it, so that the editor gets them.
  const bool inGrid = grid && IsInsideObject(focused, grid);
  // The first match wins. A QLineEdit used as cell editor sets both T and G, and G gives koNone;
  // the same class outside the grid, with F and G false, gives koText. With no focus at all the
  // result is koObjects.
  t.KeyOwner = (t.F || t.G) ? koNone : t.T ? koText : inGrid ? koRecords : koObjects;
  return t;
}

void EnableCommands(TDroqActionList* Actions, std::initializer_list<const char*> Commands, bool Value) {
  for (const char* name : Commands)
    if (TDroqAction* action = Actions->GetItemByName(QLatin1String(name)))
      action->SetEnabled(Value);
}

// Only switches off and keeps no record of the earlier states, so they have to be computed anew
// after the run.
void DisableCommandsDuringRun(TDroqActionList* Actions) {
  EnableCommands(Actions,
                 {// running SQL, and what reads or changes the shown rows
                  Cmd::acExecuteSQL, Cmd::acExecuteCurrentSQLLine, Cmd::acExecuteCurrentSQLStatement, Cmd::acBuildAndExecuteSQL,
                  Cmd::acDeleteSelectedRows, Cmd::acPasteRecords, Cmd::acCopyRecords, Cmd::acCloneRecord, Cmd::acSetCellsToNull,
                  Cmd::acSetCellsToValue, Cmd::acRecordEditor, Cmd::acTextEditor, Cmd::acHexEditor, Cmd::acImageEditor,
                  Cmd::acGenerateRandomData, Cmd::acDataTransferWizard, Cmd::acFind, Cmd::acFindNext, Cmd::acFindPrev,
                  // schema objects
                  Cmd::acDeleteItem, Cmd::acDeleteItem_Menu, Cmd::acPasteItem, Cmd::acEmptyTable, Cmd::acRenameTable,
                  Cmd::acReindexTable, Cmd::acReindexAllTables, Cmd::acNewTable, Cmd::acNewView, Cmd::acNewVirtualTable,
                  // databases, transactions, extensions, maintenance
                  Cmd::acFileNew, Cmd::acFileNewMemory, Cmd::acFileOpen, Cmd::acFileOpenDemo, Cmd::acFileClose, Cmd::acFileCloseAll,
                  Cmd::acFileAttach, Cmd::acFileDetach, Cmd::acFileRenameAlias, Cmd::acDatabaseRefresh, Cmd::acBeginTransaction,
                  Cmd::acCommit, Cmd::acRollback, Cmd::acSavepoint, Cmd::acReleaseSavepoint, Cmd::acRollbackToSavepoint,
                  Cmd::acLoadExtension, Cmd::acUnloadExtension, Cmd::acVacuum, Cmd::acIntegrityCheck,
                  // what closes the running tab or re-runs a result
                  Cmd::acCloseSQLTab, Cmd::acCloseSQLTabFromTab, Cmd::acCloseOtherSQLTabsFromTab, Cmd::acOpenSQLScript},
                 false);
}

// Handles one group per call: with Owner koText, the koText group gets its keys and a call for
// koRecords clears that group's keys with 0. When the owner changes, each group needs its call, or
// the former owner keeps its keys. Owner koNone clears the keys of the text, record and object
// groups alike.
void SetCommandKeys(TDroqActionList* Actions, TKeyOwner Group, TKeyOwner Owner,
                    std::initializer_list<std::pair<const char*, TShortCut>> Commands) {
  for (const auto& [name, key] : Commands)
    if (TDroqAction* action = Actions->GetItemByName(QLatin1String(name)))
      action->SetShortcut(Owner == Group ? key : 0);
}
