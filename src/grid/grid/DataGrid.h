#pragma once
// The data grid: the one control through which the program shows and edits the rows of a data set
// (the data tab, SQL results, the value selector, the list editors and the mapping dialog derive
// from it). A QTableView over the grid's data controller, in grid mode: the data set's own windowed
// loading stays in charge, the grid shows what it has read and reads each painted row once.
//
// One delegate decides per cell how it shows and edits (SetupColumn chooses per column,
// GetTextProperties and GetBlobProperties per record): null and unloaded values as fixed labels,
// pictures by their first bytes, links, numbers, amounts and dates with editors of their kind.
// The filter row's values become the data set's Filter; header clicks (Shift+click for more
// columns) become an ORDER BY clause that ApplyGridSortOrder hands to an SQL data set.

#include "ColumnWidths.h"
#include "GridDBDataController.h"
#include "GridEditProperties.h"
#include "DB.DataSource.h"
#include "System.ThreadTimer.h"

#include <QHeaderView>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTableView>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class IAsync;
class QCheckBox;
class QLabel;
class QLineEdit;
class QTimer;
class QToolButton;
class TDataSource;
class TDataGrid;
class TDroqGridCellDelegate;
class TDroqGridDBTableView;
class TDroqGridHeader;
class TGridTextFit;
struct TGridFormatRule;

enum TGridSortOrder { soNone, soAscending, soDescending };

// How a filter-row cell hands its value over: a moment after typing stops, or when it loses the
// focus (dates and times, which are typed in several steps).
enum TFilterApplyMode { famDelayed, famOnCellExit };

// One column of the table view, bound to a field of the data set by name (fields are made anew
// whenever the data set opens).
class TDroqGridColumn {
public:
  using TGetPropertiesEvent = std::function<TGridEditProperties*(TDroqGridColumn* Column, int Row)>;
  using TGetDisplayTextEvent = std::function<void(TDroqGridColumn* Column, int Row, QString& Text)>;

  TDroqGridColumn(TDroqGridDBTableView* View, int Index, const QString& FieldName);

  TDroqGridDBTableView* View() const { return FView; }
  // Position in the view, the same as the data controller's column.
  int Index() const { return FIndex; }
  const QString& FieldName() const { return FFieldName; }
  // The field of the open data set; null without one.
  TField* Field() const;
  QString Caption() const;

  int Width() const { return FWidth; }
  void SetWidth(int Value);
  bool Filtering() const { return FFiltering; }
  void SetFiltering(bool Value);
  TFilterApplyMode FilterApplyMode() const { return FFilterApplyMode; }
  void SetFilterApplyMode(TFilterApplyMode Value) { FFilterApplyMode = Value; }
  TGridSortOrder SortOrder() const { return FSortOrder; }
  // 0-based rank among the sorted columns; -1 when unsorted.
  int SortIndex() const { return FSortIndex; }

  // The editor every cell of the column uses; null for the plain text editor. Not owned. Setting
  // one ends the per-record choice (OnGetProperties).
  TGridEditProperties* Properties() const { return FProperties; }
  void SetProperties(TGridEditProperties* Value) {
    FProperties = Value;
    if (Value)
      OnGetProperties = nullptr;
  }
  // Per-record editor choice; when set it decides instead of Properties.
  TGetPropertiesEvent OnGetProperties;
  TGetDisplayTextEvent OnGetDisplayText;

  // The properties a cell of the record uses (the handler's answer, else Properties).
  TGridEditProperties* PropertiesOf(int Row);

private:
  friend class TDroqGridDBTableView;
  TDroqGridDBTableView* FView;
  int FIndex;
  QString FFieldName;
  int FWidth = 64;
  bool FFiltering = false;
  TFilterApplyMode FFilterApplyMode = famDelayed;
  TGridSortOrder FSortOrder = soNone;
  int FSortIndex = -1;
  TGridEditProperties* FProperties = nullptr;
};

// The row indicator: a narrow row header that marks the focused row. A click selects the row.
class TDroqGridIndicator : public QHeaderView {
  Q_OBJECT

public:
  explicit TDroqGridIndicator(TDroqGridDBTableView* View);
  QSize sizeHint() const override;

protected:
  void paintSection(QPainter* Painter, const QRect& Rect, int LogicalIndex) const override;

private:
  TDroqGridDBTableView* FView;
};

// The column headers with their sort marks (an arrow, and the rank when several columns sort), and
// the filter row below them: one text editor per column.
class TDroqGridHeader : public QHeaderView {
  Q_OBJECT

public:
  explicit TDroqGridHeader(TDroqGridDBTableView* View);

  bool FilterRowVisible() const { return FFilterRowVisible; }
  void SetFilterRowVisible(bool Value);
  // The filter-row editor of a column; null when there is none.
  QLineEdit* FilterEditor(int Column) const;
  bool IsFilterRowFocused() const;
  // Makes editors for the columns and shows the criteria's values in them.
  void UpdateFilterEditors();
  // Shows the criteria's values again (the filter box cleared them); the cell being typed in keeps
  // its text.
  void ShowCriteria();
  int FilterRowHeight() const;

  QSize sizeHint() const override;

signals:
  // A header click with the keyboard modifiers held.
  void SectionClickedWith(int LogicalIndex, Qt::KeyboardModifiers Modifiers);

protected:
  void paintSection(QPainter* Painter, const QRect& Rect, int LogicalIndex) const override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void PlaceFilterEditors();
  void FilterEdited(int Column);
  void ApplyFilterEditor(int Column);

  TDroqGridDBTableView* FView;
  bool FFilterRowVisible = false;
  std::vector<QLineEdit*> FEditors;
  std::vector<QString> FEditorFields;
  QTimer* FDelayTimer = nullptr;
  int FPendingColumn = -1;
  int FPressedSection = -1;
};

// The grid's table view: columns, options, keyboard and mouse.
class TDroqGridDBTableView : public QTableView {
  Q_OBJECT
  Q_PROPERTY(bool IsFilterRowFocused READ IsFilterRowFocused)

public:
  explicit TDroqGridDBTableView(TDataGrid* Grid);
  ~TDroqGridDBTableView() override;

  TDataGrid* Grid() const { return FGrid; }
  TDroqGridDBDataController* DataController() const { return FDataController.get(); }
  TDroqGridHeader* Header() const { return FHeader; }
  TDroqGridCellDelegate* Delegate() const { return FDelegate; }

  int ColumnCount() const { return int(FColumns.size()); }
  TDroqGridColumn* Columns(int Index) const;
  // The column shown in the controller's column Index, when it is bound to the field there now.
  TDroqGridColumn* ColumnAt(int Index) const;
  TDroqGridColumn* FocusedColumn() const;
  // One column per model column, each of width 8.
  void CreateColumns();
  void ClearColumns();
  // Widths and filter editors of the columns onto the header (after the model reset it).
  void ApplyColumnLayout();
  // Widths set between the first Begin and the last End are laid out once, when that End comes, not
  // on Qt's own timer: that timer fires after a repaint already queued and would paint the rows a
  // second time.
  void BeginColumnResize();
  void EndColumnResize();
  // Lays the scroll bars, headers and filter row out now and takes the repaint requests their
  // widgets posted: queued behind a repaint the window already awaits, they would paint it again.
  void SettleLayout();

  // Header sorting.
  void SetColumnSort(TDroqGridColumn* Column, TGridSortOrder Order, bool KeepOthers);
  // Clears the marks and forgets the sort last applied.
  void ClearSorting();
  // Sorted columns by rank.
  QList<TDroqGridColumn*> SortedColumns() const;
  // The marks now are the ones the rows are sorted by; RestoreAppliedSort puts them back after a
  // sort the user stopped, which leaves the rows in their former order.
  void NoteSortApplied();
  void RestoreAppliedSort();

  // The view's options: editing, appending, deleting, inserting, header sorting, immediate editor and
  // cell selection.
  bool Editing() const { return FEditing; }
  void SetEditing(bool Value);
  bool Appending() const { return FAppending; }
  void SetAppending(bool Value) { FAppending = Value; }
  bool Deleting() const { return FDeleting; }
  void SetDeleting(bool Value) { FDeleting = Value; }
  bool Inserting() const { return FInserting; }
  void SetInserting(bool Value) { FInserting = Value; }
  bool ColumnSorting() const { return FColumnSorting; }
  void SetColumnSorting(bool Value) { FColumnSorting = Value; }
  bool ImmediateEditor() const { return FImmediateEditor; }
  void SetImmediateEditor(bool Value);
  bool CellMultiSelect() const { return FCellMultiSelect; }
  void SetCellMultiSelect(bool Value);
  bool IsFilterRowFocused() const;
  int VisibleRowCount() const;
  // An in-place editor is open.
  bool IsEditing() const { return state() == QAbstractItemView::EditingState; }
  // The open in-place editor of the focused cell; null when none is open.
  QWidget* CellEditor() const;
  // The open editor's value into the record (not posted); a value the field refuses is raised.
  void WriteCellEditor();
  // Closes the open editor without taking its value.
  void DropCellEditor();
  // Focuses the next cell (as Tab does) and opens its editor.
  void EditNextCell();

  // The focused row and column.
  int FocusedRow() const { return currentIndex().row(); }
  // The row at a height of the viewport; below the last row the last row; -1 without rows.
  int RowAtHeight(int Y) const;
  // Focuses and selects a row (what a click on its indicator does).
  void SelectRowAt(int Row);

  // Incremental search is off: it would read every row looking for a match.
  void keyboardSearch(const QString& /*Search*/) override {}

protected:
  void keyPressEvent(QKeyEvent* Event) override;
  void keyReleaseEvent(QKeyEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void currentChanged(const QModelIndex& Current, const QModelIndex& Previous) override;
  void selectionChanged(const QItemSelection& Selected, const QItemSelection& Deselected) override;
  void scrollContentsBy(int Dx, int Dy) override;
  // Painting reads only the rows an SQL data set holds: a statement never starts from a paint.
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

private:
  // The rows shown now, read as the user's request (a scroll, a resize): rows not held are loaded
  // here, as long work the user can stop, so that the paint after it finds them.
  void ReadShownRows();
  void HeaderClicked(int LogicalIndex, Qt::KeyboardModifiers Modifiers);
  void SectionResized(int LogicalIndex, int OldSize, int NewSize);
  void CursorMoved(int Row);
  void ModelWasReset();
  void RenumberSort();

  TDataGrid* FGrid;
  std::unique_ptr<TDroqGridDBDataController> FDataController;
  TDroqGridHeader* FHeader;
  TDroqGridIndicator* FIndicator;
  TDroqGridCellDelegate* FDelegate;
  std::vector<std::unique_ptr<TDroqGridColumn>> FColumns;
  bool FEditing = true;
  bool FAppending = true;
  bool FDeleting = true;
  bool FInserting = true;
  bool FColumnSorting = false;
  bool FImmediateEditor = true;
  bool FCellMultiSelect = false;
  bool FFollowingCursor = false;
  bool FMovingCursor = false;
  bool FRestoringSelection = false;
  int FColumnResizes = 0;
  bool FColumnsResized = false;
  QModelIndex FPressedIndex;
  // By field name, in rank order (columns are made again when the fields change).
  QList<QPair<QString, TGridSortOrder>> FAppliedSort;
};

// Follows the data source's data set for opening, closing and layout changes.
class TDroqDataLink : public TDataLink {
public:
  explicit TDroqDataLink(TDataGrid* Grid) : FGrid(Grid) {}
  ~TDroqDataLink() override;
  // Follows another data set (or none).
  void Relink(TDataSet* DataSet);

  TDataGrid* FGrid;
  bool FDisabledStateChanged = false;

protected:
  void DataEvent(TDataEvent Event, qintptr Info) override;
  void DataSetDestroyed() override;
  void ActiveChanged();

private:
  bool FWasActive = false;
};

class TDataGrid : public QWidget {
  Q_OBJECT
  Q_PROPERTY(TDataSource* DataSource READ DataSource WRITE SetDataSource)
  Q_PROPERTY(bool DynamicColumns READ DynamicColumns WRITE SetDynamicColumns)
  Q_PROPERTY(bool ShowImages READ ShowImages WRITE SetShowImages)
  Q_PROPERTY(bool AdjustColumnByText READ AdjustColumnByText WRITE SetAdjustColumnByText)
  Q_PROPERTY(QString OrderClause READ OrderClause)
  Q_PROPERTY(bool RecordEditorOnDblClick READ RecordEditorOnDblClick WRITE SetRecordEditorOnDblClick)
  Q_PROPERTY(bool CellSelect READ CellSelect WRITE SetCellSelect)
  Q_PROPERTY(bool CellAutoHeight READ CellAutoHeight WRITE SetCellAutoHeight)
  Q_PROPERTY(bool ShowCellHints READ ShowCellHints WRITE SetShowCellHints)
  Q_PROPERTY(bool Sorting READ Sorting WRITE SetSorting)
  Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
  Q_PROPERTY(bool IsFilterRowFocused READ IsFilterRowFocused)
  Q_PROPERTY(int StretchColumn READ StretchColumn WRITE SetStretchColumn)
  Q_PROPERTY(bool ShowFilter READ ShowFilter WRITE SetShowFilter)
  Q_PROPERTY(bool HighlightSuspiciousValues READ HighlightSuspiciousValues WRITE SetHighlightSuspiciousValues)
  Q_PROPERTY(bool ShowNullValues READ ShowNullValues WRITE SetShowNullValues)
  Q_PROPERTY(bool ShowHyperlinks READ ShowHyperlinks WRITE SetShowHyperlinks)
  Q_PROPERTY(bool ImmediateEditor READ ImmediateEditor WRITE SetImmediateEditor)
  Q_PROPERTY(bool ColumnAutoWidth READ ColumnAutoWidth WRITE SetColumnAutoWidth)
  Q_PROPERTY(bool AlternateRowColor READ AlternateRowColor WRITE SetAlternateRowColor)
  Q_PROPERTY(int OddRowColor READ OddRowColor WRITE SetOddRowColor)
  Q_PROPERTY(int EvenRowColor READ EvenRowColor WRITE SetEvenRowColor)

public:
  explicit TDataGrid(QWidget* Owner = nullptr);
  ~TDataGrid() override;

  // Published.
  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* Value);
  bool DynamicColumns() const { return FDynamicColumns; }
  void SetDynamicColumns(bool Value) { FDynamicColumns = Value; }
  bool ShowImages() const { return FShowImages; }
  void SetShowImages(bool Value);
  bool AdjustColumnByText() const { return FAdjustColumnByText; }
  void SetAdjustColumnByText(bool Value) { FAdjustColumnByText = Value; }
  // "order by [a], [b] DESC" of the header sort; empty when no column sorts.
  QString OrderClause() const;
  bool RecordEditorOnDblClick() const { return FRecordEditorOnDblClick; }
  void SetRecordEditorOnDblClick(bool Value) { FRecordEditorOnDblClick = Value; }
  // The field of the focused column (recomputed, which reports a move); null without one.
  TField* SelectedField();
  // Focuses the first column bound to the field and reports the change.
  void SetSelectedField(TField* Value);
  bool CellSelect() const { return FCellSelect; }
  void SetCellSelect(bool Value);
  bool CellAutoHeight() const { return FCellAutoHeight; }
  void SetCellAutoHeight(bool Value);
  bool ShowCellHints() const { return FShowCellHints; }
  void SetShowCellHints(bool Value);
  bool Sorting() const { return FSorting; }
  void SetSorting(bool Value);
  bool ReadOnly() const;
  void SetReadOnly(bool Value);
  int StretchColumn() const { return FStretchColumn; }
  void SetStretchColumn(int Value) { FStretchColumn = Value; }
  bool ShowFilter() const { return FShowFilter; }
  void SetShowFilter(bool Value);
  bool HighlightSuspiciousValues() const { return FHighlightSuspiciousValues; }
  void SetHighlightSuspiciousValues(bool Value);
  bool ShowNullValues() const;
  void SetShowNullValues(bool Value);
  bool ShowHyperlinks() const { return FShowHyperlinks; }
  void SetShowHyperlinks(bool Value);
  bool ImmediateEditor() const;
  void SetImmediateEditor(bool Value);
  bool ColumnAutoWidth() const;
  void SetColumnAutoWidth(bool Value);
  bool AlternateRowColor() const { return FAlternateRowColor; }
  void SetAlternateRowColor(bool Value);
  int OddRowColor() const { return FOddRowColor; }
  void SetOddRowColor(int Value);
  int EvenRowColor() const { return FEvenRowColor; }
  void SetEvenRowColor(int Value);

  // The focused record's cells whose properties have a button show it (an ellipsis at the right).
  bool EditButtonsVisible() const { return FEditButtonsVisible; }
  void SetEditButtonsVisible(bool Value);

  // Public.
  TDroqGridDBTableView* View() const { return FView; }
  TDroqGridDBDataController* DataController() const;
  TDataSet* DataSet() const;
  // Delivers the grid's pending posted events.
  void ProcessMessageLoop();
  void ClearSelection();
  // The hook of RecordEditorOnDblClick: nothing here.
  virtual void EditRecord() {}
  int VisibleRowCount() const;
  // With Confirm: as the Delete key (asks first). Without: deletes the selected records.
  void DeleteSelected(bool Confirm);
  int GetSelectedCount() const;
  void EnableEditing(bool Value);
  bool IsFilterRowFocused() const;
  // Rows typed in the grid. The first change in a cell editor puts its record into edit state (the
  // row being inserted already is), so the typed value is a pending change wherever one is asked
  // about, and the data set's Post and Cancel act on it.
  void CellEditorChanged(QWidget* Editor, const QModelIndex& Index);
  // Posts the record being edited or inserted. An error is shown and the record stays pending with
  // its values; false then.
  bool PostEditing();
  // Cancels the edit of a stored record; the pending insert too when WithInsert.
  void CancelEditing(bool WithInsert);
  // The data controller's data events, before it handles them: a post takes the open editor's value
  // first, and a record that is no longer edited closes the editor.
  void DataSetEvent(TDataEvent Event);

  // The rules dialog of conditional colours; true when the user accepted.
  bool ShowCustomFormatDialog();
  const QList<TGridFormatRule>& FormatRules() const;
  void SetFormatRules(const QList<TGridFormatRule>& Rules);

  // The repository items.
  TGridEmptyLabelProperties* EmptyLabelEditor() const { return FEmptyLabelEditor.get(); }
  TGridEmptyLabelProperties* BlobLabelEditor() const { return FBlobLabelEditor.get(); }
  TGridRichTextProperties* RichEditEditor() const { return FRichEditEditor.get(); }
  TGridEditProperties* TextEditEditor() const { return FTextEditEditor.get(); }
  TGridEditProperties* NumEditEditor() const { return FNumEditEditor.get(); }
  TGridEditProperties* NumBtnEditEditor() const { return FNumBtnEditEditor.get(); }
  TGridEditProperties* FilterEditEditor() const { return FFilterEditEditor.get(); }
  TGridEditProperties* CurrencyEditor() const { return FCurrencyEditor.get(); }
  TGridEditProperties* DateEditor() const { return FDateEditor.get(); }
  TGridEditProperties* DateTimeEditor() const { return FDateTimeEditor.get(); }
  TGridImageProperties* ImageEditor(TImageFormat Format) const;

  // Cell handlers (also used by descendants and tests).
  TGridEditProperties* GetTextProperties(TDroqGridColumn* Column, int Row);
  TGridEditProperties* GetBlobProperties(TDroqGridColumn* Column, int Row);
  void GetCellDisplayText(TDroqGridColumn* Column, int Row, QString& Text);
  // The record holds no data for the column's field (a real NULL, not a value left unloaded).
  bool IsValueMissing(int Row, TDroqGridColumn* Column);
  // What a cell shows: the properties it uses and its text (labels: the label's text).
  TGridEditProperties* CellProperties(int Row, int Column);
  QString CellText(int Row, int Column);
  // The picture format the grid would show for a binary value, ifUnknown for none.
  TImageFormat PictureFormatOf(qint64 Length, const QByteArray& Head) const;

  // The filter criteria changed: the filter goes into the data set.
  void FilterChanged();
  // A link in a cell was clicked: http, https and mailto open at once, any other scheme only after
  // the user agreed.
  void URLClick(const QString& URL);
  // Opens links; the desktop's handler unless replaced (tests).
  static std::function<void(const QString& URL)>& URLOpener();

  // How often the columns were rebuilt (BuildColumns ran).
  int ColumnBuildCount() const { return FColumnBuildCount; }

  // Column widths. They are kept by field name while the grid lives: a rebuild over the same fields
  // keeps them (and what the user dragged), other fields start afresh. A build measures the header,
  // the current record and the first 49 records; with AdjustColumnByText every drawn or edited
  // value widens its column too. Widths are capped (400 px by value, 50 widths of "W" by the current
  // record) and at least 64 px by value.
  TColumnWidths& ColWidths() { return FColWidths; }
  // The text the current record's value is measured by: the SQL data set's display value, the
  // field's text for dates, times and memos, else its display text; empty without a field.
  QString GetFieldDisplayText(TField* Field);
  // Raises the width stored for the column's field to what Text needs.
  void AdjustColumnWidth(TDroqGridColumn* Column, const QString& Text);
  // AdjustColumnWidth; the first widening of a burst queues one ApplyColumnWidths for them all.
  void AdjustColumnWidthByText(TDroqGridColumn* Column, const QString& Text);
  // Pending widths onto the columns (the stretch column first takes the spare width).
  void ApplyColumnWidths();
  // The stretch column's stored width: the grid's width less the other visible columns, the row
  // indicator and a scroll-bar arrow.
  void UpdateStretchColumnWidth();
  // How often pending widths were applied; the records the last build measured.
  int ColumnWidthApplyCount() const { return FColumnWidthApplyCount; }
  int WidthScanRecords() const { return FWidthScanRecords; }

  // Cell hints (ShowCellHints): over a new cell nothing shows for the application's hint pause, then
  // the cell's text, wrapped at 80 characters, for 100 ms a character (from the hint hide pause up
  // to ten times it); then it stays hidden until the mouse reaches another cell. GetCellHint answers
  // the hint of a cell (empty: none now) and sets the timer; each tick switches between waiting and
  // showing and asks again for the cell under the mouse.
  QString GetCellHint(const QModelIndex& Cell, const QString& Text);
  void HintTimerTick();
  TThreadTimer* HintTimer() const { return FHintTimer.get(); }
  // The hint on show; empty when none.
  const QString& ShownHint() const { return FShownHint; }

  // The value of the cell is stored with a storage class that does not fit its column's type (text
  // in an INTEGER column); known for SQL data sets with a declared type, while
  // HighlightSuspiciousValues is on.
  bool IsSuspiciousCell(int Row, TDroqGridColumn* Column);
  // The same question of the record being read (the data controller asks it while it reads a row).
  bool IsSuspiciousValue(TField* Field);

  // Virtual operations, in the order descendants know them.
  // Raises OnDblClick.
  virtual void DoDblClick();
  // Called with the editor a record's cell was given (GetTextProperties, GetBlobProperties); nothing
  // here.
  virtual void InitColumnProperties(TDroqGridColumn* Column, TGridEditProperties* Properties);
  // Clears the columns at once when the data set is closed, then schedules one rebuild.
  virtual void RefreshColumns();
  // Runs SetupColumn on every column while the data set is open.
  virtual void UpdateColumns();
  // Chooses how the column's cells show and edit; the list editors and the mapping grid override it.
  virtual void SetupColumn(TDroqGridColumn* Column);
  // Whether the column's numbers get a value-selector button; false here.
  virtual bool HasValueSelector(TDroqGridColumn* Column);
  // The view's fixed options: grid mode, behaviour, editing, selection.
  virtual void ConfigureView();

signals:
  void OnDblClick(QObject* Sender);
  void OnSelectedFieldChange(QObject* Sender);
  void OnKeyDown(QObject* Sender, int* Key, Qt::KeyboardModifiers Shift);
  void OnKeyUp(QObject* Sender, int* Key, Qt::KeyboardModifiers Shift);
  void OnKeyPress(QObject* Sender, QChar* Key);
  // The button of a value-selector editor was clicked.
  void OnEditButtonClick(QObject* Sender, TDroqGridColumn* Column);

protected:
  void CreateAllColumns();
  void BuildColumns();
  void resizeEvent(QResizeEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  friend class TDroqGridDBTableView;
  friend class TDroqDataLink;
  friend class TDroqGridHeader;
  friend class TDroqGridCellDelegate;

  void DataSourceDataSetChanged();
  void UpdateSelectedField();
  bool EditKeyDown(QWidget* Editor, int Key, Qt::KeyboardModifiers Shift);
  void DoCellDblClick();
  // True when the press selected a row itself (a press on the empty space).
  bool ViewMouseDown(QMouseEvent* Event);
  void UpdateFilterBox();
  // Drops criteria the data set no longer applies (its owner changed or cleared its filter).
  void SyncFilterCriteria();
  // Stores the columns' widths by their fields' names; Pending makes them pending as a build does.
  void RememberColumnWidths(bool Pending);
  // The header, the current record and the first records, then the widths onto the columns.
  void MeasureColumnWidths();
  // Asks for the hint of the cell under a point of the viewport; shows or hides it.
  void ShowCellHintAt(const QPoint& Position);
  void HideCellHint();

  TDroqGridDBTableView* FView = nullptr;
  QWidget* FFilterBox = nullptr;
  QToolButton* FFilterClear = nullptr;
  QCheckBox* FFilterActive = nullptr;
  QLabel* FFilterText = nullptr;
  QPointer<TDataSource> FDataSource;
  std::unique_ptr<TDroqDataLink> FDataLink;
  std::shared_ptr<IAsync> FAsync;

  bool FDynamicColumns = true;
  bool FShowImages = true;
  bool FAdjustColumnByText = false;
  bool FRecordEditorOnDblClick = false;
  bool FCellSelect = false;
  bool FCellAutoHeight = false;
  bool FShowCellHints = false;
  bool FSorting = false;
  int FStretchColumn = -1;
  bool FShowFilter = false;
  bool FHighlightSuspiciousValues = true;
  bool FShowHyperlinks = false;
  bool FEditButtonsVisible = false;
  bool FAlternateRowColor = false;
  int FOddRowColor;
  int FEvenRowColor;
  bool FFiltering = false;
  // The filter row's values the data set was last filtered by: a filter the user stops takes them back.
  TDroqFilterCriteria::TState FAppliedCriteria;
  bool FAdjustingColumns = false;
  bool FDestroying = false;
  QString FFieldsSignature;
  QString FSelectedFieldName;
  int FColumnBuildCount = 0;
  TColumnWidths FColWidths;
  // Tells the texts too narrow to widen a column, without measuring them.
  std::unique_ptr<TGridTextFit> FTextFit;
  int FColumnWidthApplyCount = 0;
  int FWidthScanRecords = 0;
  std::unique_ptr<TThreadTimer> FHintTimer;
  bool FIsHintDataReady = false;
  QString FLastHintText;
  QString FShownHint;
  QPersistentModelIndex FCurrentCellViewInfo;
  QPersistentModelIndex FLastCellViewInfo;
  // Where the mouse last moved in the viewport; (-1, -1) once it left.
  QPoint FHintPosition{-1, -1};

  std::unique_ptr<TGridImageProperties> FJPEGImage, FGIFImage, FPNGImage, FBMPImage, FICOImage, FTIFFImage;
  std::unique_ptr<TGridEmptyLabelProperties> FEmptyLabelEditor;
  std::unique_ptr<TGridEmptyLabelProperties> FBlobLabelEditor;
  std::unique_ptr<TGridRichTextProperties> FRichEditEditor;
  std::unique_ptr<TGridEditProperties> FTextEditEditor;
  std::unique_ptr<TGridEditProperties> FNumEditEditor;
  std::unique_ptr<TGridEditProperties> FNumBtnEditEditor;
  std::unique_ptr<TGridEditProperties> FFilterEditEditor;
  std::unique_ptr<TGridEditProperties> FCurrencyEditor;
  std::unique_ptr<TGridEditProperties> FDateEditor;
  std::unique_ptr<TGridEditProperties> FDateTimeEditor;
  std::unique_ptr<QList<TGridFormatRule>> FFormatRules;
};

// Hands the grid's header sort to its SQL data set as the ORDER BY clause, then clears the
// selection. A clause the engine rejects leaves the grid unsorted and the data set in its own order;
// nothing is shown.
void ApplyGridSortOrder(TDataGrid* Grid);
// From inside a catch block: shows the failure being handled in one box. Another program's lock is
// told as the user's Verb on the rows of DataSet's table ("Could not sort the rows of t: the database
// is locked by another program"), without the program's statement.
void HandleRowsFailure(TDataSet* DataSet, const QString& Verb);
// The clause of sorted fields in order: "order by [Name], [Id] DESC"; a name holding "]" in double
// quotes with each double quote doubled. Empty for no field.
QString GridOrderClause(const QList<QPair<QString, bool>>& FieldsDescending);
