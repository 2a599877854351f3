// The command states of the main window: which commands are enabled, which grid commands are
// visible, which command holds each shared key, and the captions that name the current object. One
// run recomputes everything from the model's state; see docs/command-states.md.
//
// The focused control is known only as a plain object (ActiveControl); its kind is read by class
// name and its properties by name, so the rules need nothing of the widget libraries.

#include "MainViewModel.h"

#include "ClipObjects.h"
#include "Data.QuoteTools.h"
#include "SQLViewModel.h"
#include "SQLite3.Metadata.Items.h"
#include "System.Async.h"

namespace {

// The short-cut word: key code in the low byte, ctrl 0x4000.
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scDeleteKey = 0x2E;
constexpr TShortCut scCopyKey = scCtrl | 'C';
constexpr TShortCut scPasteKey = scCtrl | 'V';
constexpr TShortCut scCutKey = scCtrl | 'X';
constexpr TShortCut scSaveKey = scCtrl | 'S';

// Parent chains of controls are short; a deeper one is not followed further.
constexpr int cMaxParentDepth = 64;

bool Inherits(const QObject* Object, std::initializer_list<const char*> Classes) {
  if (!Object)
    return false;
  for (const char* name : Classes)
    if (Object->inherits(name))
      return true;
  return false;
}

// Object is Ancestor or lies inside it.
bool IsInside(const QObject* Object, const QObject* Ancestor) {
  if (!Ancestor)
    return false;
  for (int depth = 0; Object && depth < cMaxParentDepth; ++depth, Object = Object->parent())
    if (Object == Ancestor)
      return true;
  return false;
}

bool IsTable(const QObject* Item) { return qobject_cast<const TSQLiteTableInfo*>(Item) != nullptr; }
bool IsVirtualTable(const QObject* Item) { return qobject_cast<const TSQLiteVirtualTableInfo*>(Item) != nullptr; }
bool IsView(const QObject* Item) { return qobject_cast<const TSQLiteViewInfo*>(Item) != nullptr; }

QString ItemName(const QObject* Item) {
  const auto* item = qobject_cast<const TMetadataBaseItem*>(Item);
  // Schema items keep their names quoted as the DDL wrote them; a caption shows the plain name.
  return item ? UnquoteIdentifier(item->Name()) : QString();
}

// What one run reads, computed once.
struct TTerms {
  bool M = false, O = false, D = false, Tx = false, NTx = false, Sp = false, At = false, Ex = false, CE = false;
  bool Sel = false, Ln = false, Q = false, OT = false, TS = false, TV = false, OS = false, CT = false, CO = false;
  bool CP = false, CB = false, DA = false, DR = false, DM = false, DRM = false, DE = false, BF = false;
  bool F = false, G = false, T = false, R = false, P = false, W = false, WT = false, X = false, XT = false;
  bool ST = false;
  // Not a term of the enabled rules: the focus is in the current grid, so the record commands own the
  // shared keys.
  bool InGrid = false;
  // The focused SQL memo is read-only.
  bool ReadOnlyMemo = false;
};

struct TSelectionCounts {
  int Tables = 0;
  int VirtualTables = 0;
  int Views = 0;
  int Count = 0;
};

TSelectionCounts CountSelection(const TDroqSelectionList* Selection) {
  TSelectionCounts counts;
  if (!Selection)
    return counts;
  counts.Count = Selection->Count();
  for (int i = 0; i < Selection->Count(); ++i) {
    const QObject* item = Selection->Items(i);
    if (IsTable(item))
      ++counts.Tables;
    else if (IsVirtualTable(item))
      ++counts.VirtualTables;
    else if (IsView(item))
      ++counts.Views;
  }
  return counts;
}

} // namespace

int TQuenlorMainViewModel::AttachedDatabaseCount(const TDLSQLiteDatabaseExt* Database) {
  if (!Database)
    return 0;
  QStringList lines;
  Database->GetDatabases(lines);
  int count = 0;
  for (const QString& line : std::as_const(lines)) {
    const QString name = line.section(QLatin1Char('='), 0, 0);
    if (name.compare(QLatin1String("main"), Qt::CaseInsensitive) != 0 &&
        name.compare(QLatin1String("temp"), Qt::CaseInsensitive) != 0)
      ++count;
  }
  return count;
}

TQuenlorSQLViewModel* TQuenlorMainViewModel::PopupSQLTab() const {
  TQuenlorSQLViewModel* found = nullptr;
  if (FViewModels && FLastPopupTab)
    for (int i = 0; i < FViewModels->Count(); ++i)
      if (auto* sql = qobject_cast<TQuenlorSQLViewModel*>(FViewModels->Items(i)))
        if (IsInside(sql->ViewContainer(), FLastPopupTab.data()))
          found = sql;
  return found;
}

bool TQuenlorMainViewModel::HasOtherSQLTabs() const { return PopupSQLTab() && SQLTabs().size() >= 2; }

bool TQuenlorMainViewModel::SelectionInOneDatabase() const {
  if (!FSelection || !FMetadataList)
    return true;
  const TDLSQLiteMetadata* first = nullptr;
  for (int i = 0; i < FSelection->Count(); ++i) {
    QObject* item = FSelection->Items(i);
    if (!qobject_cast<TMetadataBaseItem*>(item))
      continue;
    const TDLSQLiteMetadata* metadata = FMetadataList->GetItemMetadata(item);
    if (!first)
      first = metadata;
    else if (metadata != first)
      return false;
  }
  return true;
}

void TQuenlorMainViewModel::ScheduleEnableActions() {
  if (!FAsync || FAsyncEnableActionsPending)
    return;
  FAsyncEnableActionsPending = true;
  FAsync->DoLater(TThreadMethod(this, &TQuenlorMainViewModel::EnableActions), toIfNotQueued);
}

void TQuenlorMainViewModel::TreePopupMenuPopup(QObject* /*Sender*/) {
  FTreePopupMenuVisible = true;
  EnableActions();
}

void TQuenlorMainViewModel::TreePopupMenuCloseUp(QObject* /*Sender*/) { FTreePopupMenuVisible = false; }

void TQuenlorMainViewModel::SetEditorSearchText(const QString& Value) {
  if (FEditorSearchText != Value) {
    FEditorSearchText = Value;
    ScheduleEnableActions();
  }
}
void TQuenlorMainViewModel::SetDataSearchText(const QString& Value) {
  if (FDataSearchText != Value) {
    FDataSearchText = Value;
    ScheduleEnableActions();
  }
}
void TQuenlorMainViewModel::SetFindDialogText(const QString& Value) {
  if (FFindDialogText != Value) {
    FFindDialogText = Value;
    ScheduleEnableActions();
  }
}

void TQuenlorMainViewModel::SetSaveShortcut() {
  if (TDroqAction* save = FActions ? FActions->GetItemByName(QStringLiteral("acSaveSQLScript")) : nullptr)
    save->SetShortcut(qobject_cast<TQuenlorSQLViewModel*>(FSelectedViewModel.data()) ? scSaveKey : 0);
}

void TQuenlorMainViewModel::UpdateActionCaptions() {
  if (!FActions || FActions->Count() == 0)
    return;
  const TSelectionCounts selected = CountSelection(FSelection.data());
  QObject* current = FCurrentObject.data();
  const bool currentTable = IsTable(current) || IsVirtualTable(current);
  const QString name = ItemName(current);
  auto set = [this](const char* Command, const QString& Caption) {
    if (TDroqAction* action = FActions->GetItemByName(QLatin1String(Command)))
      action->SetCaption(Caption);
  };
  set("acRenameTable", currentTable ? tr("Rename Table") + QLatin1Char(' ') + name : tr("Rename Table"));
  // The reindex and empty captions count tables only, as their rules do.
  auto tableCaption = [&](const QString& One, const QString& Many) {
    if (selected.Tables > 1)
      return Many;
    if (selected.Tables == 1 && currentTable)
      return One + QLatin1Char(' ') + name;
    return One;
  };
  set("acReindexTable", tableCaption(tr("Reindex Table"), tr("Reindex Selected Tables")));
  set("acEmptyTable", tableCaption(tr("Empty Table"), tr("Empty Selected Tables")));
  const int objects = selected.Tables + selected.VirtualTables + selected.Views;
  QString deleteCaption = tr("Delete");
  if (objects > 1)
    deleteCaption = tr("Delete Selected Objects");
  else if (objects == 1 && currentTable)
    deleteCaption = tr("Delete Table") + QLatin1Char(' ') + name;
  else if (objects == 1 && IsView(current))
    deleteCaption = tr("Delete View") + QLatin1Char(' ') + name;
  set("acDeleteItem", deleteCaption);
  set("acDeleteItem_Menu", deleteCaption);
}

void TQuenlorMainViewModel::EnableActions() {
  EnsureValidMetadata();
  FAsyncEnableActionsPending = false;
  ++FEnableActionsRuns;
  if (!FActions)
    return;

  TTerms t;
  TDLSQLiteMetadata* metadata = FCurrentMetadata.data();
  TDLSQLiteDatabaseExt* database = metadata ? metadata->Database() : nullptr;
  t.M = FDesignModified;
  t.O = FMetadataList && FMetadataList->Count() > 0;
  t.D = database != nullptr;
  t.Tx = t.D && database->GetInTransaction();
  t.NTx = t.D && !t.Tx;
  t.Sp = t.D && database->SavepointCount() > 0;
  t.At = t.D && AttachedDatabaseCount(database) > 0;
  t.Ex = t.D && database->GetExtensions() && database->GetExtensions()->Count() > 0;
  t.CE = FCurrentExtension != nullptr;
  t.Sel = t.D && FHasSelectedSQL;
  t.Ln = t.D && FHasCurrentSQLLine;
  t.Q = qobject_cast<TQuenlorSQLViewModel*>(FSelectedViewModel.data()) != nullptr;
  t.OT = HasOtherSQLTabs();
  const TSelectionCounts selected = CountSelection(FSelection.data());
  t.TS = selected.Tables > 0;
  t.TV = selected.Tables + selected.VirtualTables > 0;
  t.OS = selected.Tables + selected.VirtualTables + selected.Views > 0;
  QObject* current = FCurrentObject.data();
  t.CT = IsTable(current) || IsVirtualTable(current);
  t.CO = t.CT || IsView(current);
  t.CP = FSelection && selected.Tables + selected.VirtualTables + selected.Views == selected.Count &&
         SelectionInOneDatabase();
  t.CB = ClipboardHasClipObjects();
  auto* dataSet = dynamic_cast<TDataSet*>(FCurrentDataSet.data());
  t.DA = dataSet && dataSet->Active();
  const int records = t.DA ? dataSet->RecordCount() : 0;
  const bool canModify = t.DA && dataSet->CanModify();
  t.DR = t.DA && records > 0;
  t.DM = canModify;
  t.DRM = t.DA && records >= 1 && canModify;
  t.DE = t.DR || (t.DA && (dataSet->State() == dsEdit || dataSet->State() == dsInsert));
  const TField* field = CurrentField();
  t.BF = field && (field->DataType() == ftBlob || field->DataType() == ftGraphic);
  QObject* grid = FCurrentGrid.data();
  t.F = grid && grid->property("IsFilterRowFocused").toBool();
  t.G = FIsGridEditing;
  QObject* focused = FActiveControl.data();
  t.W = Inherits(focused, {"TSynMemoDX"});
  t.X = !t.W && Inherits(focused, {"QTextEdit"});
  t.T = t.W || t.X || Inherits(focused, {"QPlainTextEdit", "QLineEdit"});
  t.R = Inherits(focused, {"QTreeView"});
  t.P = FTreePopupMenuVisible;
  t.WT = !FEditorSearchText.isEmpty();
  t.XT = !FFindDialogText.isEmpty();
  t.ST = !FDataSearchText.isEmpty();
  t.InGrid = grid && IsInside(focused, grid);
  t.ReadOnlyMemo = t.W && focused->property("ReadOnly").toBool();

  UpdateEncryptionSupport();
  UpdateActionCaptions();

  auto enable = [this](std::initializer_list<const char*> Commands, bool Value) {
    for (const char* name : Commands)
      if (TDroqAction* action = FActions->GetItemByName(QLatin1String(name)))
        action->SetEnabled(Value);
  };
  const bool nm = !t.M;
  enable({"acFileNew", "acFileOpen", "acFileOpenDemo", "acLoadExtension", "acNewSQLTab", "acOpenSQLScript",
          "acSaveSQLScript", "acSaveSQLScriptAs", "acCloseSQLTabFromTab"},
         nm);
  enable({"acFileClose", "acFileCloseAll"}, t.O && nm);
  enable({"acDatabaseRefresh", "acIntegrityCheck", "acVacuum", "acReindexAllTables", "acFileRenameAlias",
          "acFileAttach", "acNewTable", "acNewView", "acNewVirtualTable", "acSavepoint", "acDataTransferWizard"},
         t.D && nm);
  enable({"acFileDetach"}, t.At && nm);
  enable({"acUnloadExtension"}, t.CE && nm);
  enable({"acBeginTransaction"}, t.NTx && nm);
  enable({"acCommit", "acRollback"}, t.Tx && nm);
  enable({"acReleaseSavepoint", "acRollbackToSavepoint"}, t.Sp && nm);
  enable({"acRenameTable"}, t.CT && nm);
  enable({"acReindexTable"}, t.TS && nm);
  enable({"acEmptyTable"}, t.TV && nm);
  enable({"acDeleteItem_Menu"}, t.CO && t.OS && nm);
  enable({"acDeleteItem"}, t.CO && t.OS && nm && (t.R || t.P));
  enable({"acCopyItem"}, t.CP && nm && !t.T);
  enable({"acPasteItem"}, t.CB && nm && !t.T);
  enable({"acCutText", "acCopyText", "acPasteText", "acSelectAllText", "acDeleteText"}, t.T);
  const bool gridFind = t.DR && nm && !t.F;
  enable({"acFind"}, t.W || t.X || gridFind);
  enable({"acFindNext"}, (t.W && t.WT) || (t.X && t.XT) || (gridFind && t.ST));
  enable({"acFindPrev"}, (t.W && t.WT) || (gridFind && t.ST));
  enable({"acReplace"}, t.W && !t.ReadOnlyMemo);
  enable({"acFormatSQL", "acExecuteSQL", "acExecuteCurrentSQLStatement"}, t.Sel && nm);
  enable({"acExecuteCurrentSQLLine"}, t.Ln && nm);
  enable({"acEditInQueryBuilder"}, t.Sel && t.Q && nm);
  enable({"acBuildSQL", "acBuildAndExecuteSQL"}, nm && !QueryBuilderSQL().trimmed().isEmpty());
  enable({"acCloseSQLTab"}, t.Q && nm);
  enable({"acCloseOtherSQLTabsFromTab"}, t.OT && nm);
  enable({"acRecordEditor", "acTextEditor", "acHexEditor"}, t.DE && nm && !t.F);
  enable({"acImageEditor"}, t.DE && nm && !t.F && t.BF);
  enable({"acSetCellsToValue", "acSetCellsToNull", "acDeleteSelectedRows", "acCloneRecord"}, t.DRM && nm && !t.F);
  enable({"acGenerateRandomData"}, t.DM && nm);
  enable({"acSelectColumns"}, t.DA && nm);
  enable({"acShowCustomFormatDialog"}, t.DA && nm && !t.F);
  // The record commands stand back for a text editor as the object commands do: Ctrl+C in the SQL
  // editor must never copy grid rows.
  enable({"acCopyRecords"}, t.DR && nm && !t.F && !t.G && !t.T);
  enable({"acPasteRecords"}, t.DM && nm && !t.F && !t.G && !t.T);

  for (const char* name : {"acRecordEditor", "acTextEditor", "acImageEditor", "acHexEditor", "acSetCellsToValue",
                           "acSetCellsToNull", "acDeleteSelectedRows", "acGenerateRandomData", "acPasteRecords",
                           "acCopyRecords", "acCloneRecord"})
    if (TDroqAction* action = FActions->GetItemByName(QLatin1String(name)))
      action->SetVisible(!t.F);

  // One key, one command: Del, Ctrl+C, Ctrl+V and Ctrl+X belong to the commands of the control that has
  // the focus (a text editor, the current grid, else the schema objects), and to none while a cell
  // editor or the filter row has it, so that the editor gets them.
  enum TKeyOwner { koNone, koText, koRecords, koObjects };
  const TKeyOwner owner = (t.F || t.G) ? koNone : t.T ? koText : t.InGrid ? koRecords : koObjects;
  auto keys = [this](TKeyOwner Owner, TKeyOwner Current, std::initializer_list<std::pair<const char*, TShortCut>> Commands) {
    for (const auto& [name, key] : Commands)
      if (TDroqAction* action = FActions->GetItemByName(QLatin1String(name)))
        action->SetShortcut(Owner == Current ? key : 0);
  };
  keys(koText, owner, {{"acCutText", scCutKey}, {"acCopyText", scCopyKey}, {"acPasteText", scPasteKey}, {"acDeleteText", scDeleteKey}});
  keys(koRecords, owner, {{"acCopyRecords", scCopyKey}, {"acPasteRecords", scPasteKey}, {"acDeleteSelectedRows", scDeleteKey}});
  keys(koObjects, owner, {{"acCopyItem", scCopyKey}, {"acPasteItem", scPasteKey}, {"acDeleteItem", scDeleteKey}});
  SetSaveShortcut();
}
