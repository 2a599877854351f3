/*
 * Shows the records of a data set in a table view, picks an editor for each cell from the field
 * type and the value, and carries edits, filters, sorts and deletions back to the data set. Data
 * set events come in through the data link, which asks for a column refresh; the refresh queues
 * BuildColumns, and that recreates columns only when the visible fields differ from a stored
 * signature. Column setup hangs callbacks on the columns, and these are asked later, row by row,
 * how a cell looks. While a filter is being applied a flag keeps the reopenings it causes from
 * rebuilding the columns. Sorting is done by a free function that either applies the header marks
 * or brings them back in line with the rows.
 */
#include "DataGrid.h"

#include "Data.MemDataSet.h"

#include "GridCellDelegate.h"
#include "GridFormatRule.h"
#include "DLDataSet.h"
#include "Graphics.h"
#include "MessageDlg.h"
#include "SQLite3.BusyAnswer.h"
#include "SQLite3.Database.h"
#include "SQLite3.ReadLocks.h"
#include "SQLite3.SQLDataSet.h"
#include "System.Abort.h"
#include "System.Async.h"
#include "System.ScopeGuard.h"
#include "UI.Progress.h"
#include "UI.ImageTools.Intf.h"

#include <QApplication>
#include <QAbstractSpinBox>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Field types whose cell properties SetupColumn resolves through GetTextProperties. Float,
// currency and large integers belong here because that method also picks the number and currency
// editors. A type that gets no properties from SetupColumn ends with the plain text editor,
// through the fallback in CellProperties.
bool IsTextKind(TFieldType Type) {
  switch (Type) {
  case ftString:
  case ftWideString:
  case ftMemo:
  case ftWideMemo:
  case ftFloat:
  case ftCurrency:
  case ftLargeint:
    return true;
  default:
    return false;
  }
}

// The value an in-place editor holds now.
QString EditorText(QWidget* Editor) {
  // qobject_cast answers null for a null pointer as well as for a widget of another class, so a
  // missing or unknown editor falls through to the empty string at the end.
  if (auto* edit = qobject_cast<QLineEdit*>(Editor))
    return edit->text();
  if (auto* combo = qobject_cast<QComboBox*>(Editor))
    return combo->currentText();
  if (auto* spin = qobject_cast<QAbstractSpinBox*>(Editor))
    return spin->text();
  return QString();
}

// The hourglass while something long runs.
auto BusyCursor() {
  // The guard goes to the caller, so the hourglass lasts until the caller's variable leaves its
  // scope, also when an exception ends it. The result must be kept in a named variable; if it were
  // discarded, the cursor would change back at once.
  BeginBusyCursor();
  return ScopeExit([] { EndBusyCursor(); });
}

} // namespace

// ---- Column --------------------------------------------------------------------------------------

TDroqGridColumn::TDroqGridColumn(TDroqGridDBTableView* View, int Index, const QString& FieldName)
    : FView(View), FIndex(Index), FFieldName(FieldName) {}

// Takes the controller's field at this index while its name still matches, and searches the open
// data set by name when the field order has changed. The answer can be null, for instance with a
// closed data set, so callers have to check it as Caption and SetupColumn do.
TField* TDroqGridColumn::Field() const {
  TDroqGridDBDataController* controller = FView->DataController();
  TField* field = controller->ColumnField(FIndex);
  if (field && field->FieldName() == FFieldName)
    return field;
  TDataSet* ds = controller->DataSet();
  return ds && ds->Active() && !FFieldName.isEmpty() ? ds->FindField(FFieldName) : nullptr;
}

// Falls back to the stored field name, so a column without a field still has a caption.
QString TDroqGridColumn::Caption() const {
  TField* field = Field();
  return field ? field->DisplayName() : FFieldName;
}

void TDroqGridColumn::SetWidth(int Value) {
  FWidth = std::max(Value, 0);
  // The width is stored in either case, but the header section is resized only while the view
  // holds this very column at FIndex. Otherwise a column that is not in the view would resize the
  // one that took its place.
  if (FView->ColumnAt(FIndex) == this)
    FView->setColumnWidth(FIndex, FWidth);
}

void TDroqGridColumn::SetFiltering(bool Value) {
  // The flag is stored even when the header has no filter editor for this column, so it is not
  // lost when the editor is missing at the time of the call.
  FFiltering = Value;
  if (QLineEdit* editor = FView->Header()->FilterEditor(FIndex))
    editor->setEnabled(Value);
}

// The callback for the row comes before the fixed properties, which lets one column mix pictures
// and labels. A null from the callback means no opinion, and a null from both is allowed:
// CellProperties then puts the text editor in.
TGridEditProperties* TDroqGridColumn::PropertiesOf(int Row) {
  if (OnGetProperties)
    if (TGridEditProperties* properties = OnGetProperties(this, Row))
      return properties;
  return FProperties;
}

// ---- Data link -------------------------------------------------------------------------------------

TDroqDataLink::~TDroqDataLink() { SetDataSet(nullptr); }

// Notes the active state at the moment of linking, so that the next deUpdateState is compared with
// this data set and not with the former one. SetDataSource and DataSourceDataSetChanged both
// follow it with RefreshColumns.
void TDroqDataLink::Relink(TDataSet* DataSet) {
  SetDataSet(DataSet);
  FWasActive = DataSet && DataSet->Active();
}

// Turns data set events into column refreshes. deUpdateState also comes when a record goes from
// browse to edit; the data set is active before and after, so nothing happens, and only an opening
// or a closing gets through to ActiveChanged.
void TDroqDataLink::DataEvent(TDataEvent Event, qintptr /*Info*/) {
  if (!FGrid)
    return;
  if (Event == deUpdateState) {
    const bool active = DataSet() && DataSet()->Active();
    if (active != FWasActive) {
      // Stored before ActiveChanged asks FFiltering, so a close and reopen inside FilterChanged
      // leaves the flag in step with the data set even though no columns are refreshed.
      FWasActive = active;
      ActiveChanged();
    }
    return;
  }
  if (FGrid->FFiltering)
    return;
  switch (Event) {
  case deLayoutChange:
    FGrid->RefreshColumns();
    break;
  case deDisabledStateChange:
    // Only noted here. The refresh waits for the next deDataSetChange, and a deDataSetChange
    // without this mark before it leaves the columns alone.
    FDisabledStateChanged = true;
    break;
  case deDataSetChange:
    if (FDisabledStateChanged) {
      FDisabledStateChanged = false;
      FGrid->RefreshColumns();
    }
    break;
  default:
    break;
  }
}

void TDroqDataLink::ActiveChanged() {
  if (!FGrid->FFiltering)
    FGrid->RefreshColumns();
}

// FFiltering is not asked here, unlike in ActiveChanged: once the data set is gone, its columns
// have to be refreshed in any case.
void TDroqDataLink::DataSetDestroyed() {
  FWasActive = false;
  if (FGrid)
    FGrid->RefreshColumns();
}

// ---- The grid ------------------------------------------------------------------------------------------

std::function<void(const QString& URL)>& TDataGrid::URLOpener() {
  // One opener for the whole process, handed out by reference: assigning to the result changes how
  // every grid opens links.
  static std::function<void(const QString&)> opener = [](const QString& URL) {
    QDesktopServices::openUrl(QUrl(URL, QUrl::TolerantMode));
  };
  return opener;
}

// The setters at the end reach into the view, its header and its controller, so the widgets have
// to exist before them. Each properties object is made once per grid and shared by the columns
// that use it; a change to one shows in all of those columns.
TDataGrid::TDataGrid(QWidget* Owner) : QWidget(Owner), FOddRowColor(clBtnFace), FEvenRowColor(clWindow) {
  FAsync = CreateAsync();
  FDataLink = std::make_unique<TDroqDataLink>(this);
  FTextFit = std::make_unique<TGridTextFit>();

  FJPEGImage = std::make_unique<TGridImageProperties>(ifJPG, QStringLiteral("TJPEGImage"), true);
  FGIFImage = std::make_unique<TGridImageProperties>(ifGIF, QStringLiteral("TGIFImage"), true);
  FPNGImage = std::make_unique<TGridImageProperties>(ifPNG, QStringLiteral("TPngImage"), true);
  FBMPImage = std::make_unique<TGridImageProperties>(ifBMP, QString(), false);
  FICOImage = std::make_unique<TGridImageProperties>(ifICO, QStringLiteral("TIcon"), false, false);
  FTIFFImage = std::make_unique<TGridImageProperties>(ifTIFF, QStringLiteral("TWICImage"), true);
  FEmptyLabelEditor = std::make_unique<TGridEmptyLabelProperties>(QStringLiteral("(null)"));
  FBlobLabelEditor = std::make_unique<TGridEmptyLabelProperties>(QStringLiteral("(blob)"));
  FRichEditEditor = std::make_unique<TGridRichTextProperties>();
  FRichEditEditor->OnURLClick = [this](const QString& URL) { URLClick(URL); };
  FTextEditEditor = std::make_unique<TGridEditProperties>(ekText);
  FNumEditEditor = std::make_unique<TGridEditProperties>(ekNumber);
  FNumEditEditor->SetAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  FNumBtnEditEditor = std::make_unique<TGridEditProperties>(ekNumber);
  FNumBtnEditEditor->SetHasButton(true);
  FFilterEditEditor = std::make_unique<TGridEditProperties>(ekText);
  FCurrencyEditor = std::make_unique<TGridEditProperties>(ekCurrency);
  FDateEditor = std::make_unique<TGridEditProperties>(ekDate);
  FDateTimeEditor = std::make_unique<TGridEditProperties>(ekDateTime);
  FFormatRules = std::make_unique<QList<TGridFormatRule>>();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  FView = new TDroqGridDBTableView(this);
  layout->addWidget(FView);
  setFocusProxy(FView);

  FFilterBox = new QWidget(this);
  FFilterBox->setObjectName(QStringLiteral("FilterBox"));
  auto* box = new QHBoxLayout(FFilterBox);
  box->setContentsMargins(4, 2, 4, 2);
  FFilterClear = new QToolButton(FFilterBox);
  FFilterClear->setText(QStringLiteral("X"));
  FFilterClear->setToolTip(QStringLiteral("Clear filter"));
  FFilterClear->setAutoRaise(true);
  FFilterActive = new QCheckBox(FFilterBox);
  FFilterActive->setChecked(true);
  FFilterText = new QLabel(FFilterBox);
  FFilterText->setTextFormat(Qt::PlainText);
  box->addWidget(FFilterClear);
  box->addWidget(FFilterActive);
  box->addWidget(FFilterText, 1);
  layout->addWidget(FFilterBox);
  // The button and the check box change only the criteria. The data set follows through
  // FilterChanged, which ConfigureView connects to the criteria's OnChanged.
  connect(FFilterClear, &QToolButton::clicked, this, [this] { DataController()->Filter()->Clear(); });
  connect(FFilterActive, &QCheckBox::toggled, this, [this](bool On) { DataController()->Filter()->SetActive(On); });

  FHintTimer = std::make_unique<TThreadTimer>();
  FHintTimer->SetOnTimer([this](TThreadTimer*) { HintTimerTick(); });
  FView->viewport()->installEventFilter(this);

  SetAlternateRowColor(false);
  SetCellSelect(false);
  SetShowCellHints(false);
  SetCellAutoHeight(false);
  // Forced through the setter: filter row hidden, filter box never shown, filtering off on every column.
  FShowFilter = true;
  SetShowFilter(false);
  SetImmediateEditor(true);
  ConfigureView();
}

TDataGrid::~TDataGrid() {
  // The order counts. FDestroying comes first, so that RefreshColumns and BuildColumns do nothing
  // if the teardown still calls them. Queued tasks are stopped before FAsync goes, and the link
  // goes while the view still exists. The view is deleted by hand because the QWidget base would
  // delete it only after the members of this class, the shared properties among them, are
  // destroyed.
  FDestroying = true;
  FView->viewport()->removeEventFilter(this);
  FHintTimer.reset();
  if (FAsync)
    FAsync->StopAllTasks();
  FAsync.reset();
  FDataLink.reset();
  delete FView;
  FView = nullptr;
}

TDroqGridDBDataController* TDataGrid::DataController() const { return FView->DataController(); }

TDataSource* TDataGrid::DataSource() const { return FDataSource; }

// The link's data set: the link hears when its data set dies, the data source does not.
TDataSet* TDataGrid::DataSet() const { return FDataLink ? FDataLink->DataSet() : nullptr; }

void TDataGrid::SetDataSource(TDataSource* Value) {
  // Without this the former source would go on calling DataSourceDataSetChanged on this grid.
  if (FDataSource)
    disconnect(FDataSource, nullptr, this, nullptr);
  FDataSource = Value;
  if (Value)
    connect(Value, &TDataSource::DataSetChanged, this, &TDataGrid::DataSourceDataSetChanged);
  TDataSet* ds = Value ? Value->DataSet() : nullptr;
  // The controller gets the data set before the columns are refreshed, since a column looks up its
  // field through the controller.
  DataController()->SetDataSet(ds);
  ConfigureView();
  FDataLink->Relink(ds);
  RefreshColumns();
}

// The source has switched to another data set: the steps of SetDataSource are repeated, without
// the connection and the view options, which stay as they are.
void TDataGrid::DataSourceDataSetChanged() {
  TDataSet* ds = FDataSource ? FDataSource->DataSet() : nullptr;
  DataController()->SetDataSet(ds);
  FDataLink->Relink(ds);
  RefreshColumns();
}

void TDataGrid::ConfigureView() {
  TDroqGridDBDataController* controller = DataController();
  controller->SetGridMode(true);
  controller->SetGridModeBufferCount(256);
  // This method runs in the constructor and again for each SetDataSource. Without UniqueConnection
  // each run would add one more call of FilterChanged per change.
  connect(controller->Filter(), &TDroqFilterCriteria::OnChanged, this, &TDataGrid::FilterChanged,
          Qt::UniqueConnection);
  FView->setTabKeyNavigation(true);
  FView->SetColumnSorting(FSorting);
  // Read back from the view's own flag, so a read-only grid stays read-only when it gets a new
  // data source, and appending, deleting and inserting are brought in line with it.
  const bool editing = !ReadOnly();
  FView->SetAppending(editing);
  FView->SetDeleting(editing);
  FView->SetEditing(editing);
  FView->SetInserting(editing);
  FView->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FView->verticalHeader()->setDefaultSectionSize(FView->fontMetrics().height() + 6);
  FView->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  FView->verticalHeader()->setVisible(true);
}

void TDataGrid::SetEditButtonsVisible(bool Value) {
  if (FEditButtonsVisible == Value)
    return;
  FEditButtonsVisible = Value;
  FView->viewport()->update();
}

// ---- Published properties --------------------------------------------------------------------------

void TDataGrid::SetShowImages(bool Value) {
  if (FShowImages == Value)
    return;
  FShowImages = Value;
  // Rows in the cache were read under the former setting, which PictureFormatOf consults, so they
  // have to be read again.
  DataController()->ClearRowCache();
  FView->viewport()->update();
}

// Takes the header marks in the order SortedColumns gives them, which is the order of precedence
// in the clause. With no marks the result is empty.
QString TDataGrid::OrderClause() const {
  QList<QPair<QString, bool>> fields;
  for (TDroqGridColumn* column : FView->SortedColumns())
    fields.append({column->FieldName(), column->SortOrder() == soDescending});
  return GridOrderClause(fields);
}

// Detects a move of the focus by comparing field names and emits only when the name has changed.
// No view or no focused column counts as an empty name.
void TDataGrid::UpdateSelectedField() {
  TDroqGridColumn* column = FView ? FView->FocusedColumn() : nullptr;
  const QString name = column ? column->FieldName() : QString();
  if (name == FSelectedFieldName)
    return;
  FSelectedFieldName = name;
  emit OnSelectedFieldChange(this);
}

TField* TDataGrid::SelectedField() {
  // Brings the stored name up to date first, so this getter can itself emit OnSelectedFieldChange.
  UpdateSelectedField();
  TDataSet* ds = DataSet();
  return ds && ds->Active() && !FSelectedFieldName.isEmpty() ? ds->FindField(FSelectedFieldName) : nullptr;
}

void TDataGrid::SetSelectedField(TField* Value) {
  const QString name = Value ? Value->FieldName() : QString();
  if (name == FSelectedFieldName)
    return;
  // Stored before the current index moves: if the move leads to UpdateSelectedField, that finds
  // the same name and does not emit a second time.
  FSelectedFieldName = name;
  for (int i = 0; i < FView->ColumnCount(); ++i) {
    TDroqGridColumn* column = FView->ColumnAt(i);
    // Hidden columns are passed over. A field without a visible column changes only the stored
    // name, which holds until UpdateSelectedField next reads the focused column.
    if (column && column->FieldName() == name && !FView->isColumnHidden(i)) {
      // Without a current cell the index row is -1, and the first row is taken instead.
      const int row = std::max(FView->currentIndex().row(), 0);
      FView->selectionModel()->setCurrentIndex(FView->model()->index(row, i), QItemSelectionModel::NoUpdate);
      break;
    }
  }
  emit OnSelectedFieldChange(this);
}

void TDataGrid::SetCellSelect(bool Value) {
  FCellSelect = Value;
  FView->SetCellMultiSelect(Value);
}

void TDataGrid::SetCellAutoHeight(bool Value) {
  FCellAutoHeight = Value;
  FView->setWordWrap(Value);
  FView->verticalHeader()->setDefaultSectionSize(FView->fontMetrics().height() + 6);
}

void TDataGrid::SetSorting(bool Value) {
  FSorting = Value;
  FView->SetColumnSorting(Value);
}

// The grid keeps no flag of its own; the view's editing flag is the state. SetReadOnly changes
// that flag alone, while EnableEditing switches appending, deleting and inserting along with it.
bool TDataGrid::ReadOnly() const { return !FView->Editing(); }

void TDataGrid::SetReadOnly(bool Value) { FView->SetEditing(!Value); }

void TDataGrid::SetShowFilter(bool Value) {
  if (FShowFilter == Value)
    return;
  FShowFilter = Value;
  FView->Header()->SetFilterRowVisible(Value);
  for (int i = 0; i < FView->ColumnCount(); ++i) {
    TDroqGridColumn* column = FView->Columns(i);
    TField* field = column->Field();
    // Only fields of kind fkData can be filtered by; a calculated field, for example, has its
    // filter cell switched off. A column whose field cannot be found yet is left on, and
    // SetupColumn decides again once there is a field.
    column->SetFiltering(Value && (!field || field->FieldKind() == fkData));
  }
  UpdateFilterBox();
}

void TDataGrid::SetHighlightSuspiciousValues(bool Value) {
  if (FHighlightSuspiciousValues == Value)
    return;
  FHighlightSuspiciousValues = Value;
  // Rows answer the question when they are read.
  DataController()->ClearRowCache();
  FView->viewport()->update();
}

// The label's text is the only record of this setting: nulls count as shown while it is not empty.
// Anything else that changes the text changes the property too.
bool TDataGrid::ShowNullValues() const { return !FEmptyLabelEditor->Text().isEmpty(); }

void TDataGrid::SetShowNullValues(bool Value) {
  if (Value == ShowNullValues())
    return;
  FEmptyLabelEditor->SetText(Value ? QStringLiteral("(null)") : QString());
  RefreshColumns();
  FView->viewport()->update();
}

void TDataGrid::SetShowHyperlinks(bool Value) {
  if (FShowHyperlinks == Value)
    return;
  FShowHyperlinks = Value;
  RefreshColumns();
  FView->viewport()->update();
}

bool TDataGrid::ImmediateEditor() const { return FView->ImmediateEditor(); }

void TDataGrid::SetImmediateEditor(bool Value) { FView->SetImmediateEditor(Value); }

// The first section stands for all, because the setter gives them one mode together. A header
// without sections answers false, even after auto width was switched on.
bool TDataGrid::ColumnAutoWidth() const {
  return FView && FView->horizontalHeader()->sectionResizeMode(0) == QHeaderView::Stretch &&
         FView->horizontalHeader()->count() > 0;
}

void TDataGrid::SetColumnAutoWidth(bool Value) {
  FView->horizontalHeader()->setSectionResizeMode(Value ? QHeaderView::Stretch : QHeaderView::Interactive);
}

void TDataGrid::SetAlternateRowColor(bool Value) {
  FAlternateRowColor = Value;
  FView->viewport()->update();
}

void TDataGrid::SetOddRowColor(int Value) {
  FOddRowColor = Value;
  FView->viewport()->update();
}

void TDataGrid::SetEvenRowColor(int Value) {
  FEvenRowColor = Value;
  FView->viewport()->update();
}

// ---- Public methods ----------------------------------------------------------------------------------

void TDataGrid::ProcessMessageLoop() {
  // Delivers only what is already posted to the grid and to the view. Events posted to other
  // objects stay queued.
  QCoreApplication::sendPostedEvents(this);
  QCoreApplication::sendPostedEvents(FView);
}

void TDataGrid::ClearSelection() {
  FView->clearSelection();
  // The controller keeps selected records apart from the view's selection. If only the view were
  // cleared, DeleteSelected would still find the kept rows and delete them.
  DataController()->ClearSelection();
}

int TDataGrid::VisibleRowCount() const { return FView ? FView->VisibleRowCount() : 0; }

// Puts the record into edit state once the text in the cell has really changed. A signal from an
// editor that is no longer the view's current one is ignored, as is one from an editor that was
// merely filled, and a row already being edited is not begun twice.
void TDataGrid::CellEditorChanged(QWidget* Editor, const QModelIndex& Index) {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active() || !Index.isValid() || FView->CellEditor() != Editor ||
      !FView->Delegate()->EditorModified(Editor) || DataController()->EditingRow() == Index.row())
    return;
  DataController()->BeginRowEdit(Index.row());
}

// True means that no edit is left open, which includes the case of nothing to post. An exception
// from Post is reported here and not passed on, so the caller learns of a failure only from the
// result.
bool TDataGrid::PostEditing() {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active() || (ds->State() != dsEdit && ds->State() != dsInsert))
    return true;
  try {
    ds->Post();
  } catch (...) {
    HandleException();
  }
  // A post that failed leaves the data set in its edit or insert state, and the answer is then
  // false.
  return ds->State() == dsBrowse;
}

// A new record that is being inserted is given up only when WithInsert is set; otherwise just the
// changes to an existing record are cancelled.
void TDataGrid::CancelEditing(bool WithInsert) {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active() || !(ds->State() == dsEdit || (WithInsert && ds->State() == dsInsert)))
    return;
  try {
    ds->Cancel();
  } catch (...) {
    HandleException();
  }
}

// Keeps an open cell editor in step with the record. Before the data set leaves the edit state the
// editor's text is written into the record, but only if the current row is the one being edited.
// Once the state is no longer edit or insert, the editor is dropped, since its text belongs to an
// edit that has ended.
void TDataGrid::DataSetEvent(TDataEvent Event) {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active() || !FView->IsEditing())
    return;
  const bool editing = ds->State() == dsEdit || ds->State() == dsInsert;
  if (Event == deCheckBrowseMode && editing && FView->currentIndex().row() == DataController()->EditingRow())
    FView->WriteCellEditor();
  else if (Event == deUpdateState && !editing)
    FView->DropCellEditor();
}

void TDataGrid::DeleteSelected(bool Confirm) {
  if (Confirm) {
    // As the Delete key: the question comes first.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    // sendEvent returns only after the view has dealt with the key, so the question has been
    // answered by the time this method returns.
    QCoreApplication::sendEvent(FView, &press);
    return;
  }
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active())
    return;
  auto busy = BusyCursor();
  TDroqGridDBDataController* controller = DataController();
  // The kept records where they now are; a selection too large for bookmarks, by its rows.
  QList<int> rows = controller->SelectedRows();
  if (rows.isEmpty()) {
    for (const QModelIndex& index : FView->selectionModel()->selectedRows())
      rows.append(index.row());
    // With nothing selected, the current row is the one to delete.
    if (rows.isEmpty() && FView->currentIndex().isValid())
      rows.append(FView->currentIndex().row());
    // The loop below runs backwards and relies on ascending rows, which a selection in the view
    // does not promise.
    std::sort(rows.begin(), rows.end());
  }
  ds->DisableControls();
  // Declared after the hourglass, so the controls come back before the cursor does, and they come
  // back even when a deletion throws.
  auto enable = ScopeExit([ds] { ds->EnableControls(); });
  // From the last, so that each deletion leaves the earlier rows where they are.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    // Rows count from 0 and RecNo from 1. With rows 2 and 5, record 6 is deleted first and record
    // 3 after it; the other way round, the old record 6 would have moved to 5 before its turn. If
    // the data set did not arrive at the wanted record, the check skips the deletion, so no other
    // record is lost in its place.
    ds->SetRecNo(*it + 1);
    if (ds->RecNo() == *it + 1)
      ds->Delete();
  }
  controller->ClearSelection();
}

int TDataGrid::GetSelectedCount() const { return DataController()->SelectedCount(); }

void TDataGrid::EnableEditing(bool Value) {
  FView->SetAppending(Value);
  FView->SetDeleting(Value);
  FView->SetEditing(Value);
  FView->SetInserting(Value);
}

bool TDataGrid::IsFilterRowFocused() const { return FView->IsFilterRowFocused(); }

bool TDataGrid::ShowCustomFormatDialog() {
  QStringList fields;
  for (int i = 0; i < FView->ColumnCount(); ++i)
    fields.append(FView->Columns(i)->FieldName());
  // The dialog works on a copy, so cancelling it leaves the rules in use untouched.
  QList<TGridFormatRule> rules = *FFormatRules;
  if (!ExecuteFormatRulesDialog(this, fields, rules))
    return false;
  SetFormatRules(rules);
  return true;
}

const QList<TGridFormatRule>& TDataGrid::FormatRules() const { return *FFormatRules; }

void TDataGrid::SetFormatRules(const QList<TGridFormatRule>& Rules) {
  *FFormatRules = Rules;
  FView->viewport()->update();
}

// Null for a format without an editor. GetBlobProperties then keeps the blob label.
TGridImageProperties* TDataGrid::ImageEditor(TImageFormat Format) const {
  switch (Format) {
  case ifJPG:
    return FJPEGImage.get();
  case ifPNG:
    return FPNGImage.get();
  case ifGIF:
    return FGIFImage.get();
  case ifTIFF:
    return FTIFFImage.get();
  case ifBMP:
    return FBMPImage.get();
  case ifICO:
    return FICOImage.get();
  default:
    return nullptr;
  }
}

// ---- Virtual operations ------------------------------------------------------------------------------

void TDataGrid::DoDblClick() { emit OnDblClick(this); }

// Called for each text or blob cell whose properties are asked for, with the shared object. What
// an override sets for one cell stays in force for the next cells, so it has to set its values
// each time and not only for the columns it cares about.
void TDataGrid::InitColumnProperties(TDroqGridColumn* /*Column*/, TGridEditProperties* /*Properties*/) {}

// The columns of a closed data set go at once, but new ones are only queued, because the calls
// come from inside data set events where the fields may still be changing. Nothing is queued once
// the destructor has begun.
void TDataGrid::RefreshColumns() {
  TDataSet* ds = DataSet();
  if ((!ds || !ds->Active()) && FView) {
    // The widths outlive the columns: the same fields opened again take them back.
    RememberColumnWidths(false);
    FView->ClearColumns();
  }
  if (!FAsync || FDestroying)
    return;
  // Rows without their columns yet would be drawn once in default widths and at once again: the
  // view waits for the build.
  if (FView && FView->ColumnCount() == 0 && ds && ds->Active())
    FView->viewport()->setUpdatesEnabled(false);
  // When painting was switched off just above, this build is what switches it on again, through
  // the scope guard in BuildColumns.
  FAsync->DoLater(TThreadMethod(this, &TDataGrid::BuildColumns), toIfNotQueued);
}

// Sets up the existing columns again without recreating them. The filter editors are updated
// afterwards, since SetupColumn decides which columns can be filtered and how.
void TDataGrid::UpdateColumns() {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active())
    return;
  for (int i = 0; i < FView->ColumnCount(); ++i)
    SetupColumn(FView->Columns(i));
  FView->Header()->UpdateFilterEditors();
  FView->viewport()->update();
}

void TDataGrid::SetupColumn(TDroqGridColumn* Column) {
  Column->OnGetDisplayText = [this](TDroqGridColumn* C, int Row, QString& Text) { GetCellDisplayText(C, Row, Text); };
  // Everything is reset before the field is looked at, so a column keeps nothing of the type it
  // had before, even when it now has no field.
  Column->OnGetProperties = nullptr;
  Column->SetProperties(nullptr);
  Column->SetFilterApplyMode(famDelayed);
  Column->SetFiltering(FShowFilter);
  TField* field = Column->Field();
  if (!field)
    return;
  Column->SetFiltering(FShowFilter && field->FieldKind() == fkData);
  const TFieldType type = field->DataType();
  if (IsTextKind(type)) {
    // Text and blob columns decide anew for each row, through a callback. Date columns have one
    // fixed editor, and a type without a branch here has neither.
    Column->OnGetProperties = [this](TDroqGridColumn* C, int Row) { return GetTextProperties(C, Row); };
  } else if (type == ftBlob || type == ftGraphic) {
    Column->OnGetProperties = [this](TDroqGridColumn* C, int Row) { return GetBlobProperties(C, Row); };
  } else if (type == ftDate) {
    Column->SetProperties(FDateEditor.get());
    // A half-typed date is not yet a value to compare with, so the filter waits until the filter
    // cell is left.
    Column->SetFilterApplyMode(famOnCellExit);
  } else if (type == ftDateTime) {
    Column->SetProperties(FDateTimeEditor.get());
    Column->SetFilterApplyMode(famOnCellExit);
  } else if (type == ftTime) {
    Column->SetFilterApplyMode(famOnCellExit);
  }
}

// Answering true in a subclass gives float and large integer columns the number editor with a
// button in place of the plain one.
bool TDataGrid::HasValueSelector(TDroqGridColumn* /*Column*/) { return false; }

// ---- Cells ---------------------------------------------------------------------------------------------

TGridEditProperties* TDataGrid::GetTextProperties(TDroqGridColumn* Column, int /*Row*/) {
  TField* field = Column->Field();
  TGridEditProperties* properties = FTextEditEditor.get();
  // The row plays no part, so without an override of the hooks a column answers the same for each
  // row. A float gets a number editor and a currency field the currency editor; a memo gets the
  // rich text editor while hyperlinks are shown and the plain text editor otherwise.
  if (field) {
    const TFieldType type = field->DataType();
    if (type == ftFloat || type == ftLargeint)
      properties = HasValueSelector(Column) ? FNumBtnEditEditor.get() : FNumEditEditor.get();
    else if (type == ftCurrency)
      properties = FCurrencyEditor.get();
    else if (FShowHyperlinks)
      properties = FRichEditEditor.get();
  }
  InitColumnProperties(Column, properties);
  return properties;
}

// Length is the size of the whole value, while Head holds only its beginning. A value over the
// size limit is therefore no picture, however clear its first bytes are. Images switched off or an
// empty head give ifUnknown as well.
TImageFormat TDataGrid::PictureFormatOf(qint64 Length, const QByteArray& Head) const {
  if (!FShowImages || Length > GridMaxBlobSize() || Head.isEmpty())
    return ifUnknown;
  IImageTools* tools = ImageTools();
  Assert(tools != nullptr, QStringLiteral("The image tools are not registered."));
  QByteArray bytes = Head.left(GridPictureHeadBytes);
  // QBuffer works on the array it is given and does not copy it, so bytes has to live as long as
  // the buffer.
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  return tools->GetImageFormat(&buffer);
}

TGridEditProperties* TDataGrid::GetBlobProperties(TDroqGridColumn* Column, int Row) {
  TGridEditProperties* properties = FBlobLabelEditor.get();
  if (const TGridCellValue* cell = DataController()->CellValue(Row, Column->Index())) {
    // For a TDLDataSet a null cell alone does not prove that the record holds no value, so
    // IsValueMissing has to confirm it before the null label is used; until then the cell shows
    // the blob label. For other data sets null is taken as it is. A row without a cell keeps the
    // blob label too.
    if (cell->Null) {
      properties = !dynamic_cast<TDLDataSet*>(DataSet()) || IsValueMissing(Row, Column) ? FEmptyLabelEditor.get()
                                                                                          : FBlobLabelEditor.get();
    } else if (!cell->Picture.isNull()) {
      // Decoded when the row was read, by PictureFormatOf; a value that does not decode is no picture.
      if (TGridImageProperties* image = ImageEditor(PictureFormatOf(cell->Length, cell->Head)))
        properties = image;
    }
  }
  InitColumnProperties(Column, properties);
  return properties;
}

// True only when the record's own data is at hand and shows no value. With no record data, or
// after an exception, the answer is false, so GetBlobProperties shows the blob label and does not
// claim a null.
bool TDataGrid::IsValueMissing(int Row, TDroqGridColumn* Column) {
  try {
    const TGridCellValue* cell = DataController()->CellValue(Row, Column->Index());
    return cell && cell->HasRecordData && !cell->HasData;
  } catch (...) {
    return false;
  }
}

// A null takes the text of the null label, which is empty while null values are hidden. Other text
// is shortened for display, and the stored value is not touched.
void TDataGrid::GetCellDisplayText(TDroqGridColumn* Column, int Row, QString& Text) {
  try {
    const TGridCellValue* cell = DataController()->CellValue(Row, Column->Index());
    if (cell && cell->Null)
      Text = FEmptyLabelEditor->Text();
    else
      Text = CutDisplayText(Text);
  } catch (...) {
    // The cell keeps its text.
  }
}

// Never answers null, so callers can use the result without a check. Properties that are already a
// label are left alone for a null value, which preserves the choice between the null and blob
// labels made in GetBlobProperties.
TGridEditProperties* TDataGrid::CellProperties(int Row, int Column) {
  TDroqGridColumn* column = FView->ColumnAt(Column);
  TGridEditProperties* properties = column ? column->PropertiesOf(Row) : nullptr;
  if (!properties)
    properties = FTextEditEditor.get();
  const TGridCellValue* cell = DataController()->CellValue(Row, Column);
  // A null value that no label speaks for shows the null label.
  if (cell && cell->Null && properties->Kind() != ekLabel)
    properties = FEmptyLabelEditor.get();
  return properties;
}

QString TDataGrid::CellText(int Row, int Column) {
  TGridEditProperties* properties = CellProperties(Row, Column);
  // A label replaces the value altogether. The cast rests on a rule: properties of kind ekLabel
  // have to be TGridEmptyLabelProperties, also when they come from a column's callback.
  if (properties->Kind() == ekLabel)
    return static_cast<TGridEmptyLabelProperties*>(properties)->Text();
  const TGridCellValue* cell = DataController()->CellValue(Row, Column);
  QString text = cell ? cell->Text : QString();
  if (TDroqGridColumn* column = FView->ColumnAt(Column); column && column->OnGetDisplayText)
    column->OnGetDisplayText(column, Row, text);
  return text;
}

// ---- Filter -----------------------------------------------------------------------------------------

void TDataGrid::FilterChanged() {
  // Only a TDLDataSet takes the filter; for another kind of data set just the filter box is
  // updated.
  auto* ds = dynamic_cast<TDLDataSet*>(DataSet());
  if (ds) {
    FFiltering = true;
    auto busy = BusyCursor();
    // Cleared on each way out. If the flag stayed set, the data link would ignore layout changes
    // from then on.
    auto done = ScopeExit([this] { FFiltering = false; });
    TDroqFilterCriteria* criteria = DataController()->Filter();
    auto* sql = dynamic_cast<TDLSQLDataSet*>(ds);
    // The header sort survives the re-open that a filter change causes.
    const auto keepOrder = [sql] {
      if (sql && !sql->OrderClause().isEmpty())
        sql->SetKeepOrderClause(true);
    };
    // One reopen per change: the text goes in while the data set is not filtered (a filter turned
    // off first), and the filter is turned on after it.
    const bool active = criteria->Active() && !criteria->IsEmpty();
    try {
      // Each of the calls below may reopen the data set, so the request to keep the order is
      // renewed before each one.
      if (!active) {
        keepOrder();
        ds->SetFiltered(false);
      }
      keepOrder();
      ds->SetFilter(criteria->FilterText());
      if (active) {
        keepOrder();
        ds->SetFiltered(true);
      }
      // Noted only after all steps went through, so this is the last state known to hold and the
      // one to return to after a stop.
      FAppliedCriteria = criteria->State();
    } catch (const EAbort&) {
      // Stopped by the user: the data set kept the filter it had, and the row shows it again.
      criteria->Restore(FAppliedCriteria);
      // If the restored criteria still do not describe what the data set applies, they are emptied
      // and keep only its filtered flag, so the row does not show conditions that are not in
      // force.
      if (ds->Filter() != criteria->FilterText() || ds->Filtered() != criteria->Active())
        criteria->Restore({{}, ds->Filtered()});
      FAppliedCriteria = criteria->State();
    } catch (...) {
      HandleException();
    }
    // Both handlers above end here too, so the request to keep the order does not outlast this
    // change and affect a later, unrelated reopen.
    if (sql)
      sql->SetKeepOrderClause(false);
  }
  UpdateFilterBox();
}

// What the filter row and box show is what the data set applies: an owner that points the data set
// at other rows and drops its filter (another table chosen) takes the criteria with it, so they are
// neither shown over rows they do not filter nor ticked on again against columns that are not there.
void TDataGrid::SyncFilterCriteria() {
  TDroqFilterCriteria* criteria = DataController()->Filter();
  // In the middle of a filter change the criteria and the data set differ for a moment, which is
  // no reason to drop the criteria.
  if (FFiltering || criteria->IsEmpty())
    return;
  auto* ds = dynamic_cast<TDLDataSet*>(DataSet());
  if (ds && ds->Filter() == criteria->FilterText() && ds->Filtered() == criteria->Active())
    return;
  {
    // With signals on, these two calls would run FilterChanged and put an empty filter on the data
    // set. The block ends before UpdateFilterBox, which brings the header and the box up to date
    // directly.
    const QSignalBlocker block(criteria);
    criteria->Clear();
    criteria->SetActive(true);
  }
  FAppliedCriteria = criteria->State();
  UpdateFilterBox();
}

void TDataGrid::UpdateFilterBox() {
  TDroqFilterCriteria* criteria = DataController()->Filter();
  FView->Header()->ShowCriteria();
  FFilterText->setText(criteria->FilterText());
  // setChecked emits toggled, which would set the criteria's active flag again from a mere refresh
  // of the display.
  const QSignalBlocker block(FFilterActive);
  FFilterActive->setChecked(criteria->Active());
  FFilterBox->setVisible(FShowFilter);
}

// ---- Links ------------------------------------------------------------------------------------------

void TDataGrid::URLClick(const QString& URL) {
  if (URL.isEmpty())
    return;
  // Direct schemes open without a question. For the others only a clear Yes goes on; every other
  // answer leaves the link unopened.
  if (!IsDirectLinkScheme(URL) &&
      MessageDlg(QStringLiteral("This link is not a web or mail address:\n\n%1\n\nOpen it anyway?").arg(URL),
                 mtConfirmation, {mbYes, mbNo}) != mrYes)
    return;
  URLOpener()(URL);
}

// ---- Columns -------------------------------------------------------------------------------------------

void TDataGrid::CreateAllColumns() {
  FView->ClearColumns();
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active())
    return;
  // New columns have no editors or callbacks until UpdateColumns has set them up, so the two calls
  // belong together.
  FView->CreateColumns();
  UpdateColumns();
}

// Compares the visible fields with those of the last build, recreates the columns if they differ,
// then measures and lays them out. FAdjustingColumns stops a second build from starting inside
// this one.
void TDataGrid::BuildColumns() {
  if (FDestroying || FAdjustingColumns)
    return;
  FAdjustingColumns = true;
  FView->BeginColumnResize();
  // Runs on each way out, an exception included. Without it the view could stay frozen, since
  // RefreshColumns may have switched painting off.
  auto done = ScopeExit([this] {
    FAdjustingColumns = false;
    FView->viewport()->setUpdatesEnabled(true);
    FView->EndColumnResize();
    FView->SettleLayout();
  });
  ++FColumnBuildCount;
  SyncFilterCriteria();
  ClearSelection();
  // Has to come before ClearColumns, as the present widths are gone with the columns.
  RememberColumnWidths(true);
  TDataSet* ds = DataSet();
  const bool open = ds && ds->Active();
  QString signature;
  int visibleFields = 0;
  if (open)
    for (int i = 0; i < ds->FieldCount(); ++i) {
      TField* field = ds->Fields(i);
      if (!field->Visible())
        continue;
      ++visibleFields;
      // The zero characters keep the parts apart: without them a field AB with caption C and a
      // field A with caption BC would both read ABC. Type and size are included, so a field
      // redefined under the same name counts as changed.
      signature += QChar(0) + field->FieldName() + QChar(0) + field->DisplayName() + QChar(0) +
                   QString::number(int(field->DataType())) + QChar(0) + QString::number(field->Size());
    }
  // Take three fields that are closed and opened again. Closed, the signature is empty, so this is
  // true and the columns go, while FFieldsSignature stays. Opened, the signatures match, but 0
  // columns against 3 fields makes this true again and the columns are created; otherFields is
  // false, so their widths are found again.
  const bool changed = FView->ColumnCount() != visibleFields || signature != FFieldsSignature;
  // A closed data set has no fields to compare: the widths wait for the fields it opens with, and the
  // same fields (a table read again) find them again.
  const bool otherFields = open && signature != FFieldsSignature;
  if (open)
    FFieldsSignature = signature;
  if (changed)
    FView->ClearColumns();
  if (FDynamicColumns && FView->ColumnCount() == 0)
    CreateAllColumns();
  if (open) {
    // Done before measuring, so that widths kept for other fields are not given to new ones that
    // happen to share a name.
    if (otherFields)
      FColWidths.Clear();
    MeasureColumnWidths();
  }
  FView->ApplyColumnLayout();
}

// ---- Keys and mouse -----------------------------------------------------------------------------------

bool TDataGrid::EditKeyDown(QWidget* Editor, int Key, Qt::KeyboardModifiers Shift) {
  // The column keeps ahead of the typing: room for the value and two characters more.
  if (FAdjustColumnByText)
    if (TDroqGridColumn* column = FView->FocusedColumn())
      AdjustColumnWidthByText(column, EditorText(Editor) + QStringLiteral("1H"));
  // Counts records, with negative values going up. It stays 0 when a page key is pressed while no
  // rows are visible, and the key is then left to the editor, as is any key not listed here.
  int distance = 0;
  switch (Key) {
  case Qt::Key_PageUp:
    distance = -VisibleRowCount();
    break;
  case Qt::Key_PageDown:
    distance = VisibleRowCount();
    break;
  case Qt::Key_Up:
    distance = -1;
    break;
  case Qt::Key_Down:
    distance = 1;
    break;
  default:
    return false;
  }
  TDataSet* ds = DataSet();
  // Arrow and page keys on the numeric keypad carry KeypadModifier, which is masked out so that
  // they work like the others. Shift, Ctrl or Alt leave the key to the editor, for selecting text
  // for instance.
  if ((Shift & ~Qt::KeypadModifier) != Qt::NoModifier || !ds || !ds->Active() || distance == 0)
    return false;
  // The value goes into the record before the cursor moves; editing goes on in the new row.
  emit FView->Delegate()->commitData(Editor);
  emit FView->Delegate()->closeEditor(Editor, QAbstractItemDelegate::NoHint);
  try {
    ds->MoveBy(distance);
  } catch (...) {
    HandleException();
  }
  // Read after the move, which may have stopped short at the first or last record. If the move
  // failed, editing goes on in the row that is current now.
  const QModelIndex current = FView->currentIndex();
  if (current.isValid() && FView->Editing())
    FView->edit(current);
  return true;
}

void TDataGrid::DoCellDblClick() {
  // A double click in the filter row belongs to the text there and not to a record.
  if (FView->IsFilterRowFocused())
    return;
  if (FRecordEditorOnDblClick)
    EditRecord();
  else
    DoDblClick();
}

// True tells the caller that the press is used up, which is so only for a left press on empty
// space level with a row. A negative RowAtHeight means that there is no row at that height.
bool TDataGrid::ViewMouseDown(QMouseEvent* Event) {
  bool handled = false;
  const QPoint point = Event->position().toPoint();
  // The empty space right of the last column or below the last row acts on the row at that height.
  if (Event->button() == Qt::LeftButton && !FView->indexAt(point).isValid()) {
    const int row = FView->RowAtHeight(point.y());
    if (row >= 0) {
      FView->SelectRowAt(row);
      handled = true;
    }
  }
  UpdateSelectedField();
  // A right press only moves the focus to the view. It does not count as handled, so the caller's
  // normal treatment goes on.
  if (Event->buttons() & Qt::RightButton)
    FView->setFocus(Qt::MouseFocusReason);
  return handled;
}

// ---- Sort ---------------------------------------------------------------------------------------------

QString GridOrderClause(const QList<QPair<QString, bool>>& FieldsDescending) {
  // Name ascending and Size descending give: order by [Name], [Size] DESC. SQLite has no way to
  // escape a closing bracket inside brackets, so a name that contains one is put in double quotes,
  // with its own double quotes doubled: a]"b becomes "a]""b".
  QString clause;
  for (qsizetype i = 0; i < FieldsDescending.size(); ++i) {
    QString name = FieldsDescending[i].first;
    if (name.contains(u']'))
      clause += u'"' + name.replace(u'"', QStringLiteral("\"\"")) + u'"';
    else
      clause += u'[' + name + u']';
    if (FieldsDescending[i].second)
      clause += QStringLiteral(" DESC");
    if (i + 1 < FieldsDescending.size())
      clause += QStringLiteral(", ");
  }
  clause = clause.trimmed();
  // An empty list gives an empty string and not a bare "order by", so callers can test for no sort
  // with isEmpty.
  return clause.isEmpty() ? clause : QStringLiteral("order by ") + clause;
}

// Carries the header marks over to the rows. Rows in memory and a stopped result are sorted where
// they are; any other SQL data set gets a new order clause, tested beforehand. On failure the
// marks and the order are brought together again, either by going back to the former sort or by
// dropping the sort.
void ApplyGridSortOrder(TDataGrid* Grid) {
  if (auto* memory = dynamic_cast<TDLMemDataSet*>(Grid->DataSet())) {
    // Rows that live only in memory are ordered where they are.
    QList<QPair<QString, bool>> fields;
    for (TDroqGridColumn* column : Grid->View()->SortedColumns())
      fields.append({column->FieldName(), column->SortOrder() == soDescending});
    memory->SortRecords(fields);
    return;
  }
  auto* ds = dynamic_cast<TDLSQLDataSet*>(Grid->DataSet());
  if (!ds)
    return;
  // Stopped, or kept from the rows by another program's lock: the rows keep their former order, and
  // so do the marks.
  const auto keepFormerOrder = [Grid, ds] {
    // Goes back to the marks noted by the last NoteSortApplied. If they still do not match the
    // clause the data set holds, no marks are better than wrong ones.
    Grid->View()->RestoreAppliedSort();
    if (Grid->OrderClause() != ds->OrderClause())
      Grid->View()->ClearSorting();
  };
  const auto unsorted = [Grid, ds] {
    Grid->View()->ClearSorting();
    try {
      ds->SetOrderClause(QString());
      if (ds->HoldsOnlyLoadedRows() && ds->Active())
        ds->SortLoadedRows({});
    } catch (...) {
      // Nothing is shown: the grid is unsorted either way.
    }
  };
  try {
    const QString clause = Grid->OrderClause();
    if (ds->HoldsOnlyLoadedRows()) {
      // A stopped result is ordered where it is: its statement is not run again for a sort.
      QList<QPair<QString, bool>> fields;
      for (TDroqGridColumn* column : Grid->View()->SortedColumns())
        fields.append({column->FieldName(), column->SortOrder() == soDescending});
      // The rows are sorted before the clause is stored and the marks are noted. If the sort
      // throws, clause and noted marks are still the former ones, and the handlers below can
      // return to them.
      ds->SortLoadedRows(fields);
      ds->SetOrderClause(clause);
      Grid->View()->NoteSortApplied();
      Grid->ClearSelection();
      return;
    }
    // The data set keeps a clause it cannot apply; the grid would then show marks of a sort that
    // does not hold. Preparing is the whole check.
    if (!clause.isEmpty() && ds->Active() && ds->Database()) {
      TDLSQLiteDatabase* database = ds->Database();
      if (!database->PrepareValidSelect(ds->OrderedSQL(clause))) {
        // A schema that cannot be read now is no reason to drop the sort: the lock is told.
        const int code = database->GetSQLite3Driver()->sqlite3_errcode(database->Handle());
        // The two failures part here. A passing code is raised as a database error, which the
        // handler for busy answers meets by keeping the former order; a clause that is really
        // invalid goes on to the plain exception, and the sort is dropped.
        if (IsPassingCode(code))
          database->CheckError(code);
        throw Exception(QStringLiteral("The sort order cannot be applied."));
      }
    }
    ds->SetOrderClause(clause);
    // Noted only once the data set has accepted the clause, so RestoreAppliedSort leads back to a
    // sort that worked.
    Grid->View()->NoteSortApplied();
    // The rows have moved, and a selection made in the old order would now point at other records.
    Grid->ClearSelection();
  } catch (const EAbort&) {
    // The user stopped this, so the former order comes back without a message.
    keepFormerOrder();
  } catch (const ESQLiteException& E) {
    // Only a busy answer keeps the former sort and is reported. Any other database error drops the
    // sort without a message, as the general handler below does.
    if (!IsBusyAnswer(E)) {
      unsorted();
      return;
    }
    keepFormerOrder();
    HandleRowsFailure(ds, QStringLiteral("sort"));
  } catch (...) {
    unsorted();
  }
}

void HandleRowsFailure(TDataSet* DataSet, const QString& Verb) {
  // The cast gives null for another kind of data set and for a null pointer. In both cases, and
  // when there is no table name, the message speaks of the result. With the verb "sort" and a
  // table Orders the text is "sort the rows of Orders".
  const auto* sql = dynamic_cast<const TDLSQLDataSet*>(DataSet);
  const QString owner = sql && !sql->InternalTableName().IsEmpty() ? sql->InternalTableName().QuotedIfNeeded()
                                                                   : QStringLiteral("the result");
  try {
    // Raised only to be caught just below: HandleException reports the exception being handled, so
    // the message has to be thrown first. No exception of this kind reaches the caller.
    RaiseCouldNot(Verb + QStringLiteral(" the rows of ") + owner, true);
  } catch (...) {
    HandleException();
  }
}
