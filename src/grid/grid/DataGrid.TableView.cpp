/*
 * Shows the records of a data set in a QTableView and keeps the view's current row, the data set's
 * record and the row being edited in step. A move by the user goes out through currentChanged,
 * which posts a row being edited or sets the record number; a move of the data set comes back
 * through CursorMoved. FMovingCursor and FFollowingCursor mark which side started, so that neither
 * echoes the other. Header clicks change the columns' sort marks and then signal the controller,
 * while texts in the filter row reach its filter criteria. Painting is held to rows already read,
 * so scrolling and resizing read the shown rows first.
 */
#include "DataGrid.h"

#include "GridCellDelegate.h"
#include "GridFormatRule.h"
#include "DLDataSet.h"
#include "Graphics.h"
#include "MessageDlg.h"
#include "SQLite3.Database.h"
#include "SQLite3.SQLDataSet.h"
#include "System.Async.h"
#include "System.ScopeGuard.h"
#include "UI.ImageTools.Intf.h"
#include "UI.Progress.h"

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

// The grid's table view with its indicator column and its header with the filter row; the grid
// itself is DataGrid.cpp.

namespace {

// The hourglass while something long runs.
auto BusyCursor() {
  // The caller has to keep the returned guard in a named variable: the cursor goes back when the
  // guard is destroyed, which also covers leaving by an exception.
  BeginBusyCursor();
  return ScopeExit([] { EndBusyCursor(); });
}

} // namespace

// ---- Indicator -----------------------------------------------------------------------------------

TDroqGridIndicator::TDroqGridIndicator(TDroqGridDBTableView* View) : QHeaderView(Qt::Vertical, View), FView(View) {
  setSectionsClickable(true);
  setHighlightSections(false);
  setSectionResizeMode(QHeaderView::Interactive);
  // With a font 16 pixels high, rows start at 22 and cannot be made lower than 16 / 2 + 2 = 10.
  setDefaultSectionSize(fontMetrics().height() + 6);
  setMinimumSectionSize(fontMetrics().height() / 2 + 2);
  // Data row sizing: a row dragged to another height gives every row that height.
  connect(this, &QHeaderView::sectionResized, this, [this](int, int, int NewSize) {
    // Setting the default height resizes the other rows, and each of them reports here in turn. By
    // then the default equals the new size, so the test ends the recursion.
    if (NewSize != defaultSectionSize())
      setDefaultSectionSize(NewSize);
  });
}

// The width is a square's worth of the font height. UpdateStretchColumnWidth subtracts it when it
// works out the room left for the stretching column.
QSize TDroqGridIndicator::sizeHint() const { return QSize(fontMetrics().height(), defaultSectionSize()); }

// The style draws the section without text, so no row number appears. Without a current cell the
// current row is -1, which matches no section, and no triangle is drawn. currentChanged repaints
// this viewport to move the mark.
void TDroqGridIndicator::paintSection(QPainter* Painter, const QRect& Rect, int LogicalIndex) const {
  QStyleOptionHeader option;
  initStyleOption(&option);
  option.rect = Rect;
  option.section = LogicalIndex;
  option.text.clear();
  style()->drawControl(QStyle::CE_HeaderSection, &option, Painter, this);
  if (LogicalIndex != FView->currentIndex().row())
    return;
  // The focused row: a small triangle pointing at it.
  const int side = std::max(4, std::min(Rect.width(), Rect.height()) / 3);
  // In a section 16 wide and 22 high, side is 16 / 3 = 5: the triangle runs from 5 above to 5
  // below the centre, its left edge 2 to the left and its tip 3 to the right.
  const QPoint c = Rect.center();
  const QPolygon arrow({QPoint(c.x() - side / 2, c.y() - side), QPoint(c.x() + side / 2 + 1, c.y()),
                        QPoint(c.x() - side / 2, c.y() + side)});
  Painter->save();
  Painter->setRenderHint(QPainter::Antialiasing);
  Painter->setPen(Qt::NoPen);
  Painter->setBrush(palette().color(QPalette::WindowText));
  Painter->drawPolygon(arrow);
  Painter->restore();
}

// ---- Header and filter row -----------------------------------------------------------------------

TDroqGridHeader::TDroqGridHeader(TDroqGridDBTableView* View) : QHeaderView(Qt::Horizontal, View), FView(View) {
  setSectionsClickable(true);
  // Qt's own indicator marks a single section. It stays off because paintSection draws the marks
  // itself, for several sorted columns and with their ranks.
  setSortIndicatorShown(false);
  setHighlightSections(false);
  setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  FDelayTimer = new QTimer(this);
  // Single shot, and started again by each edit in FilterEdited, so the filter is applied 600 ms
  // after the last keystroke and not once per letter.
  FDelayTimer->setSingleShot(true);
  FDelayTimer->setInterval(600);
  connect(FDelayTimer, &QTimer::timeout, this, [this] { ApplyFilterEditor(FPendingColumn); });
  // A resized section or new geometry just moves the editors. A changed number of sections may
  // also need new editors and other field bindings, hence the fuller update.
  connect(this, &QHeaderView::sectionResized, this, [this] { PlaceFilterEditors(); });
  connect(this, &QHeaderView::geometriesChanged, this, [this] { PlaceFilterEditors(); });
  connect(this, &QHeaderView::sectionCountChanged, this, [this] { UpdateFilterEditors(); });
}

// Measured on first use from a temporary line edit and then shared by all headers, as the value is
// static.
int TDroqGridHeader::FilterRowHeight() const {
  static int height = 0;
  if (height == 0)
    height = QLineEdit().sizeHint().height();
  return height;
}

// The extra height lies at the bottom of the header. PlaceFilterEditors, paintSection and
// mousePressEvent all reckon with the same FilterRowHeight there and have to stay in agreement.
QSize TDroqGridHeader::sizeHint() const {
  QSize size = QHeaderView::sizeHint();
  if (FFilterRowVisible)
    size.rheight() += FilterRowHeight();
  return size;
}

void TDroqGridHeader::SetFilterRowVisible(bool Value) {
  if (FFilterRowVisible == Value)
    return;
  FFilterRowVisible = Value;
  // The editors are brought up to date before the layout is told. geometriesChanged then makes the
  // table view ask sizeHint again and give the header its new height.
  UpdateFilterEditors();
  updateGeometry();
  emit geometriesChanged();
}

// Null for an index without an editor, -1 among them, so callers can pass a column unchecked.
QLineEdit* TDroqGridHeader::FilterEditor(int Column) const {
  return Column >= 0 && Column < int(FEditors.size()) ? FEditors[size_t(Column)] : nullptr;
}

bool TDroqGridHeader::IsFilterRowFocused() const {
  return std::any_of(FEditors.begin(), FEditors.end(), [](QLineEdit* e) { return e->hasFocus(); });
}

// Brings the editors in line with the columns. The list grows but does not shrink: when 5 columns
// become 3, editors 3 and 4 lose their field, are disabled and hidden, and wait for reuse. An
// editor's place in FEditors is its column index, which the connection and eventFilter rely on.
void TDroqGridHeader::UpdateFilterEditors() {
  const int count = this->count();
  TDroqFilterCriteria* criteria = FView->DataController()->Filter();
  for (int i = int(FEditors.size()); i < count; ++i) {
    auto* editor = new QLineEdit(viewport());
    editor->setFrame(true);
    editor->installEventFilter(this);
    // textEdited reports typing alone. The setText calls in this class do not raise it, so showing
    // a criterion does not start the delay.
    connect(editor, &QLineEdit::textEdited, this, [this, i] { FilterEdited(i); });
    FEditors.push_back(editor);
    // FEditorFields runs parallel to FEditors and holds the field whose criterion each editor
    // shows.
    FEditorFields.emplace_back();
  }
  for (int i = 0; i < int(FEditors.size()); ++i) {
    QLineEdit* editor = FEditors[size_t(i)];
    TDroqGridColumn* column = i < count ? FView->ColumnAt(i) : nullptr;
    const QString field = column ? column->FieldName() : QString();
    // The text is replaced only when the column now stands for another field. This method also
    // runs on horizontal scrolling, and a half-typed filter would be lost otherwise.
    if (field != FEditorFields[size_t(i)]) {
      FEditorFields[size_t(i)] = field;
      editor->setText(criteria->Value(field));
    }
    editor->setEnabled(column && column->Filtering());
  }
  PlaceFilterEditors();
}

// Shows the criteria after they changed elsewhere. The editor with the focus keeps what is being
// typed, unless the criteria are empty: a cleared filter clears that one too.
void TDroqGridHeader::ShowCriteria() {
  TDroqFilterCriteria* criteria = FView->DataController()->Filter();
  for (int i = 0; i < int(FEditors.size()); ++i)
    if (!FEditors[size_t(i)]->hasFocus() || criteria->IsEmpty())
      FEditors[size_t(i)]->setText(criteria->Value(FEditorFields[size_t(i)]));
}

// Positions are relative to the viewport and include the scroll offset, so they have to be set
// again after each horizontal scroll. An editor is hidden with the filter row off, for a hidden
// section, or where ColumnAt finds no matching column.
void TDroqGridHeader::PlaceFilterEditors() {
  const int rowHeight = FilterRowHeight();
  const int top = viewport()->height() - rowHeight;
  for (int i = 0; i < int(FEditors.size()); ++i) {
    QLineEdit* editor = FEditors[size_t(i)];
    const bool shown = FFilterRowVisible && i < count() && !isSectionHidden(i) && FView->ColumnAt(i);
    if (shown)
      editor->setGeometry(sectionViewportPosition(i), top, sectionSize(i), rowHeight);
    editor->setVisible(shown);
  }
}

// Starts or restarts the delay for columns in famDelayed mode. In other modes the text waits for
// Enter or for the focus to leave, both handled in eventFilter.
void TDroqGridHeader::FilterEdited(int Column) {
  TDroqGridColumn* column = FView->ColumnAt(Column);
  if (!column || column->FilterApplyMode() != famDelayed)
    return;
  // One timer serves all editors. Typing in column 4 while column 2 is still pending applies
  // column 2 at once, since its request would be overwritten below.
  if (FPendingColumn >= 0 && FPendingColumn != Column)
    ApplyFilterEditor(FPendingColumn);
  FPendingColumn = Column;
  FDelayTimer->start();
}

// Reached from the timer, from Enter, from loss of focus and from FilterEdited. Loss of focus
// calls it even when nothing was typed.
void TDroqGridHeader::ApplyFilterEditor(int Column) {
  // The pending request is cleared before the criterion is set, so that the timer does not apply
  // the same text a second time and a nested call finds nothing pending.
  if (Column == FPendingColumn) {
    FDelayTimer->stop();
    FPendingColumn = -1;
  }
  TDroqGridColumn* column = FView->ColumnAt(Column);
  QLineEdit* editor = FilterEditor(Column);
  if (!column || !editor || !column->Filtering())
    return;
  FView->DataController()->Filter()->SetValue(column->FieldName(), editor->text());
}

bool TDroqGridHeader::eventFilter(QObject* Watched, QEvent* Event) {
  const auto it = std::find(FEditors.begin(), FEditors.end(), Watched);
  if (it != FEditors.end()) {
    // The position in the list is the column index. Loss of focus is passed on after the filter is
    // applied, because the line edit needs that event as well.
    const int column = int(it - FEditors.begin());
    if (Event->type() == QEvent::FocusOut) {
      ApplyFilterEditor(column);
    } else if (Event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(Event)->key();
      // Enter and Escape are consumed here, so they do not travel on to the line edit and its
      // parents.
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        ApplyFilterEditor(column);
        return true;
      }
      // Puts back the criterion in force. A delay still running is not stopped; it then applies
      // the restored text.
      if (key == Qt::Key_Escape) {
        (*it)->setText(FView->DataController()->Filter()->Value(FEditorFields[size_t(column)]));
        return true;
      }
    }
  }
  return QHeaderView::eventFilter(Watched, Event);
}

// Notes the section a click may begin on. A press in the filter row at the bottom, or beyond the
// last section, leaves -1, which mouseReleaseEvent does not take for a click.
void TDroqGridHeader::mousePressEvent(QMouseEvent* Event) {
  const int top = viewport()->height() - (FFilterRowVisible ? FilterRowHeight() : 0);
  FPressedSection = Event->position().y() < top ? logicalIndexAt(Event->position().toPoint()) : -1;
  QHeaderView::mousePressEvent(Event);
}

void TDroqGridHeader::mouseReleaseEvent(QMouseEvent* Event) {
  // Pressed section, modifiers and cursor shape are read before the base class handles the release
  // and may change its state. The signal goes out last, as its receivers may sort and rebuild the
  // columns.
  const int pressed = FPressedSection;
  const Qt::KeyboardModifiers modifiers = Event->modifiers();
  // A click is a press and release on the same section that neither resized nor moved it.
  const bool click = pressed >= 0 && logicalIndexAt(Event->position().toPoint()) == pressed &&
                     cursor().shape() != Qt::SplitHCursor;
  QHeaderView::mouseReleaseEvent(Event);
  FPressedSection = -1;
  if (click)
    emit SectionClickedWith(pressed, modifiers);
}

// The style gets the section without the filter row's height, so the caption is centred in the
// part above the editors.
void TDroqGridHeader::paintSection(QPainter* Painter, const QRect& Rect, int LogicalIndex) const {
  QRect top = Rect;
  if (FFilterRowVisible)
    top.setHeight(std::max(0, Rect.height() - FilterRowHeight()));
  QHeaderView::paintSection(Painter, top, LogicalIndex);
  TDroqGridColumn* column = FView->ColumnAt(LogicalIndex);
  if (!column || column->SortOrder() == soNone)
    return;
  // The sort mark: an arrow at the right, with the rank in front when several columns sort.
  const int side = std::max(6, fontMetrics().height() / 2);
  const int right = top.right() - 4;
  // With a font height of 16, side is 8. The ascending arrow then has its base 2 below the middle
  // and its tip 4 above it; the descending one is its mirror image.
  const int mid = top.center().y();
  const QPolygon arrow = column->SortOrder() == soAscending
                             ? QPolygon({QPoint(right - side, mid + side / 4), QPoint(right, mid + side / 4),
                                         QPoint(right - side / 2, mid - side / 2)})
                             : QPolygon({QPoint(right - side, mid - side / 4), QPoint(right, mid - side / 4),
                                         QPoint(right - side / 2, mid + side / 2)});
  Painter->save();
  // The style leaves the painter clipped to nothing after drawing the section.
  Painter->setClipRect(top);
  Painter->setRenderHint(QPainter::Antialiasing);
  Painter->setPen(Qt::NoPen);
  Painter->setBrush(palette().color(QPalette::WindowText));
  Painter->drawPolygon(arrow);
  if (FView->SortedColumns().size() > 1) {
    Painter->setPen(palette().color(QPalette::WindowText));
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    Painter->setFont(small);
    // The room left of the arrow is as wide as two digits and the rank is set flush right in it,
    // so ranks of one and two digits both end beside the arrow.
    const QRect rank(right - side - 2 - QFontMetrics(small).horizontalAdvance(QStringLiteral("99")), top.top(),
                     QFontMetrics(small).horizontalAdvance(QStringLiteral("99")), top.height());
    // SortIndex counts from 0 and the shown rank from 1.
    Painter->drawText(rank, Qt::AlignRight | Qt::AlignVCenter, QString::number(column->SortIndex() + 1));
  }
  Painter->restore();
}

// ---- Table view ----------------------------------------------------------------------------------

TDroqGridDBTableView::TDroqGridDBTableView(TDataGrid* Grid)
    : QTableView(Grid), FGrid(Grid), FDataController(std::make_unique<TDroqGridDBDataController>(Grid)) {
  setObjectName(QStringLiteral("View"));
  // The header asks the view for its data controller as soon as sections appear. The controller is
  // therefore built in the initializer list, and setModel comes after both headers are in place.
  FHeader = new TDroqGridHeader(this);
  setHorizontalHeader(FHeader);
  FIndicator = new TDroqGridIndicator(this);
  setVerticalHeader(FIndicator);
  FDelegate = new TDroqGridCellDelegate(Grid);
  setItemDelegate(FDelegate);
  setModel(FDataController.get());
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setWordWrap(false);
  setTabKeyNavigation(true);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  SetImmediateEditor(true);
  connect(FDataController.get(), &TDroqGridDBDataController::CursorMoved, this, &TDroqGridDBTableView::CursorMoved);
  connect(FDataController.get(), &QAbstractItemModel::modelReset, this, &TDroqGridDBTableView::ModelWasReset);
  connect(FHeader, &TDroqGridHeader::SectionClickedWith, this, &TDroqGridDBTableView::HeaderClicked);
  // Qt made this connection by name; only a disconnect by name undoes it.
  disconnect(FHeader, SIGNAL(sectionResized(int, int, int)), this, SLOT(columnResized(int, int, int)));
  // Takes the place of the connection undone above, so that SectionResized decides between one
  // layout per burst and Qt's delayed one.
  connect(FHeader, &QHeaderView::sectionResized, this, &TDroqGridDBTableView::SectionResized);
  // FWidth follows the header, widths dragged by the user included. While the columns do not yet
  // match the model's fields, ColumnAt gives null and the size is not recorded.
  connect(FHeader, &QHeaderView::sectionResized, this, [this](int Index, int, int NewSize) {
    if (TDroqGridColumn* column = ColumnAt(Index))
      column->FWidth = NewSize;
  });
}

TDroqGridDBTableView::~TDroqGridDBTableView() {
  // The order matters. Detaching the model can make the header call back into ColumnAt, which then
  // finds no columns. The model has to be detached here, because FDataController is destroyed
  // before the base class destructor runs.
  FColumns.clear();
  setModel(nullptr);
}

// Null outside the range, so the -1 of an invalid index can be passed in.
TDroqGridColumn* TDroqGridDBTableView::Columns(int Index) const {
  return Index >= 0 && Index < ColumnCount() ? FColumns[size_t(Index)].get() : nullptr;
}

// Gives the column only if it still belongs to the field now at that position. After the model has
// changed its fields, and until CreateColumns has run, a column made for "Name" may stand where
// "Price" is now; null keeps its width, sort and filter from being used for the wrong field.
TDroqGridColumn* TDroqGridDBTableView::ColumnAt(int Index) const {
  TDroqGridColumn* column = Columns(Index);
  if (!column)
    return nullptr;
  TField* field = FDataController->ColumnField(Index);
  return field && field->FieldName() == column->FieldName() ? column : nullptr;
}

TDroqGridColumn* TDroqGridDBTableView::FocusedColumn() const { return ColumnAt(currentIndex().column()); }

// Destroys the old column objects, so pointers taken from Columns, ColumnAt or SortedColumns end
// here. A position without a field gets a column with an empty name, which ColumnAt does not
// return.
void TDroqGridDBTableView::CreateColumns() {
  BeginColumnResize();
  auto laidOut = ScopeExit([this] { EndColumnResize(); });
  FColumns.clear();
  for (int i = 0; i < FDataController->columnCount(); ++i) {
    TField* field = FDataController->ColumnField(i);
    FColumns.push_back(std::make_unique<TDroqGridColumn>(this, i, field ? field->FieldName() : QString()));
    // A narrow start; TDataGrid::ApplyColumnWidths sets the measured widths by field name later.
    FColumns.back()->SetWidth(8);
  }
  FHeader->UpdateFilterEditors();
}

void TDroqGridDBTableView::ClearColumns() {
  if (FColumns.empty())
    return;
  FColumns.clear();
  // With the columns gone, ColumnAt finds none, and this call disables and hides the editors.
  FHeader->UpdateFilterEditors();
  viewport()->update();
}

// Puts the columns' own widths back on the header sections, which a model reset may have recreated
// at default size. A column that no longer matches its field is passed over.
void TDroqGridDBTableView::ApplyColumnLayout() {
  BeginColumnResize();
  auto laidOut = ScopeExit([this] { EndColumnResize(); });
  for (const auto& column : FColumns)
    if (ColumnAt(column->Index()) == column.get())
      setColumnWidth(column->Index(), column->Width());
  FHeader->UpdateFilterEditors();
}

// Opens a bracket in which resized sections are noted but not laid out. Brackets nest, and each
// needs its EndColumnResize, best through a scope guard as the callers here do.
void TDroqGridDBTableView::BeginColumnResize() { ++FColumnResizes; }

// Of two nested brackets, the inner end brings the count from 2 to 1 and does nothing; the outer
// one brings it to 0 and lays out once, provided a section was resized in between.
void TDroqGridDBTableView::EndColumnResize() {
  if (--FColumnResizes > 0 || !FColumnsResized)
    return;
  FColumnsResized = false;
  updateGeometries();
  viewport()->update();
}

// Carries out waiting layout work at once, for callers that need final geometry without returning
// to the event loop. Just the layout and update events of the view and its child widgets are
// delivered; other posted events stay queued. The view goes first, since its layout may post
// events to its children.
void TDroqGridDBTableView::SettleLayout() {
  QEvent layout(QEvent::LayoutRequest);
  QCoreApplication::sendEvent(this, &layout);
  const auto take = [](QObject* Receiver) {
    QCoreApplication::sendPostedEvents(Receiver, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(Receiver, QEvent::UpdateLater);
  };
  take(this);
  for (QWidget* widget : findChildren<QWidget*>())
    take(widget);
}

void TDroqGridDBTableView::SectionResized(int LogicalIndex, int OldSize, int NewSize) {
  if (FColumnResizes > 0)
    FColumnsResized = true;
  else
    // A drag: Qt's timer gathers its many small steps into one layout.
    columnResized(LogicalIndex, OldSize, NewSize);
}

// The columns that take part in the sort, in order of rank. The pointers stay owned by FColumns.
QList<TDroqGridColumn*> TDroqGridDBTableView::SortedColumns() const {
  QList<TDroqGridColumn*> sorted;
  for (const auto& column : FColumns)
    if (column->FSortOrder != soNone)
      sorted.append(column.get());
  std::sort(sorted.begin(), sorted.end(),
            [](TDroqGridColumn* a, TDroqGridColumn* b) { return a->FSortIndex < b->FSortIndex; });
  return sorted;
}

// Closes gaps in the ranks: 0, 2 and INT_MAX become 0, 1 and 2, and unsorted columns get -1. Code
// that changes a sort order directly has to end with this call, which also repaints the marks.
void TDroqGridDBTableView::RenumberSort() {
  int rank = 0;
  for (TDroqGridColumn* column : SortedColumns())
    column->FSortIndex = rank++;
  for (const auto& column : FColumns)
    if (column->FSortOrder == soNone)
      column->FSortIndex = -1;
  FHeader->viewport()->update();
}

// Changes marks and ranks but sorts no data. A null Column without KeepOthers clears the whole
// sort.
void TDroqGridDBTableView::SetColumnSort(TDroqGridColumn* Column, TGridSortOrder Order, bool KeepOthers) {
  if (!KeepOthers)
    for (const auto& column : FColumns)
      if (column.get() != Column) {
        column->FSortOrder = soNone;
        column->FSortIndex = -1;
      }
  if (Column) {
    if (Order == soNone) {
      Column->FSortOrder = soNone;
      Column->FSortIndex = -1;
    } else {
      // A column already sorted keeps its rank and just changes direction. With A at 0 and B at 1,
      // adding C gives it INT_MAX, which RenumberSort turns into 2.
      if (Column->FSortOrder == soNone)
        Column->FSortIndex = INT_MAX; // joins the sort as its last column
      Column->FSortOrder = Order;
    }
  }
  RenumberSort();
}

void TDroqGridDBTableView::ClearSorting() {
  SetColumnSort(nullptr, soNone, false);
  // The noted order goes as well, or RestoreAppliedSort would bring the cleared marks back.
  FAppliedSort.clear();
}

// Notes the present marks as the order to fall back on. Field names are kept and not pointers,
// because CreateColumns destroys the column objects.
void TDroqGridDBTableView::NoteSortApplied() {
  FAppliedSort.clear();
  for (TDroqGridColumn* column : SortedColumns())
    FAppliedSort.append({column->FieldName(), column->SortOrder()});
}

// Returns the marks to the order last noted, for instance after the columns were rebuilt.
void TDroqGridDBTableView::RestoreAppliedSort() {
  for (const auto& column : FColumns) {
    column->FSortOrder = soNone;
    column->FSortIndex = -1;
  }
  // The rank advances only for names that are found. If A, B and C were noted and B is gone, A
  // gets 0 and C gets 1. The test for soNone lets a name noted twice mark two columns of that
  // name.
  int rank = 0;
  for (const auto& [name, order] : FAppliedSort)
    for (const auto& column : FColumns)
      if (column->FieldName() == name && column->FSortOrder == soNone) {
        column->FSortOrder = order;
        column->FSortIndex = rank++;
        break;
      }
  RenumberSort();
}

// A plain click sorts by this column alone, Shift adds it or flips it among the others, and Ctrl
// takes it out. Ctrl is tested first and wins when both are held.
void TDroqGridDBTableView::HeaderClicked(int LogicalIndex, Qt::KeyboardModifiers Modifiers) {
  TDroqGridColumn* column = ColumnAt(LogicalIndex);
  if (!FColumnSorting || !column)
    return;
  // An unsorted column starts ascending; after that the direction alternates.
  const TGridSortOrder flipped = column->SortOrder() == soAscending ? soDescending : soAscending;
  if (Modifiers & Qt::ControlModifier)
    SetColumnSort(column, soNone, true);
  else if (Modifiers & Qt::ShiftModifier)
    SetColumnSort(column, flipped, true);
  else
    SetColumnSort(column, flipped, false);
  // The marks already show the new order when the signal's receivers run.
  emit FDataController->OnSortingChanged(FDataController.get());
}

void TDroqGridDBTableView::SetEditing(bool Value) {
  FEditing = Value;
  // Called for its side effect: the edit triggers depend on FEditing and are worked out there.
  SetImmediateEditor(FImmediateEditor);
}

void TDroqGridDBTableView::SetImmediateEditor(bool Value) {
  FImmediateEditor = Value;
  // A first click opens the editor through mouseReleaseEvent when ImmediateEditor is on.
  setEditTriggers(FEditing ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                 QAbstractItemView::AnyKeyPressed
                           : QAbstractItemView::NoEditTriggers);
}

void TDroqGridDBTableView::SetCellMultiSelect(bool Value) {
  FCellMultiSelect = Value;
  setSelectionBehavior(Value ? QAbstractItemView::SelectItems : QAbstractItemView::SelectRows);
}

bool TDroqGridDBTableView::IsFilterRowFocused() const { return FHeader->IsFilterRowFocused(); }

// Counts whole rows, relying on their common height: a viewport of 230 with rows of 22 gives 10. A
// viewport lower than one row still counts as 1.
int TDroqGridDBTableView::VisibleRowCount() const {
  const int height = verticalHeader()->defaultSectionSize();
  return height > 0 ? std::max(1, viewport()->height() / height) : 0;
}

// Treats the empty space below the last row as that row. With three rows of 22 and Y = 100, rowAt
// finds nothing, the last row starts at 44, and the answer is 2. Above the rows, or without rows,
// it is -1.
int TDroqGridDBTableView::RowAtHeight(int Y) const {
  if (Y < 0)
    return -1;
  const int row = rowAt(Y);
  if (row >= 0)
    return row;
  const int last = model()->rowCount() - 1;
  return last >= 0 && rowViewportPosition(last) >= 0 && Y >= rowViewportPosition(last) ? last : -1;
}

// Keeps the current column, or takes the first when there is no current cell. The change passes
// through currentChanged, so the data set moves too.
void TDroqGridDBTableView::SelectRowAt(int Row) {
  const QModelIndex index = model()->index(Row, std::max(currentIndex().column(), 0));
  if (!index.isValid())
    return;
  selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TDroqGridDBTableView::keyPressEvent(QKeyEvent* Event) {
  int key = Event->key();
  // Keys from the filter row are not offered to the grid's handlers. A handler gets the key by
  // pointer and sets it to 0 to consume it. Another value affects the comparisons below, while the
  // base class still receives the original event.
  if (!IsFilterRowFocused()) {
    emit FGrid->OnKeyDown(FGrid, &key, Event->modifiers());
    if (key == 0) {
      Event->accept();
      return;
    }
    if (!Event->text().isEmpty() && Event->text().at(0).isPrint()) {
      QChar c = Event->text().at(0);
      // Setting the character to null consumes it; a different character is not passed on.
      emit FGrid->OnKeyPress(FGrid, &c);
      if (c.isNull()) {
        Event->accept();
        return;
      }
    }
  }
  TDataSet* ds = FGrid->DataSet();
  const bool control = Event->modifiers() & Qt::ControlModifier;
  if (ds && ds->Active() && control && (key == Qt::Key_End || key == Qt::Key_Home)) {
    // The data set's own last row, however many rows the view knows yet.
    try {
      // Declared inside the try block, so the busy cursor has ended before a failure is handled.
      auto busy = BusyCursor();
      if (key == Qt::Key_End)
        ds->Last();
      else
        ds->First();
    } catch (...) {
      HandleRowsFailure(ds, QStringLiteral("read"));
    }
    Event->accept();
    return;
  }
  // Enter on the number pad carries the keypad modifier, which is masked out so that it counts as
  // plain.
  const bool plain = (Event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  // Applies to a row in edit with no cell editor open; while one is open, the keys take the
  // ordinary way below.
  if (plain && FDataController->EditingRow() >= 0 && !IsEditing()) {
    // Enter ends the row being typed in, Escape gives it up.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      FGrid->PostEditing();
      Event->accept();
      return;
    }
    if (key == Qt::Key_Escape) {
      FGrid->CancelEditing(true);
      Event->accept();
      return;
    }
  }
  if (key == Qt::Key_Delete && Event->modifiers() == Qt::NoModifier && FDeleting && FEditing && ds &&
      ds->Active() && ds->CanModify() && !ds->IsEmpty()) {
    // With nothing selected the count is raised to 1, so the question speaks of a single record.
    const int count = std::max(FGrid->GetSelectedCount(), 1);
    const QString question =
        count == 1 ? QStringLiteral("Delete record?") : QStringLiteral("Delete all selected records?");
    if (MessageDlg(question, mtConfirmation, {mbYes, mbNo}) == mrYes)
      FGrid->DeleteSelected(false);
    Event->accept();
    return;
  }
  QTableView::keyPressEvent(Event);
}

QWidget* TDroqGridDBTableView::CellEditor() const {
  return IsEditing() && currentIndex().isValid() ? indexWidget(currentIndex()) : nullptr;
}

// Writes the open editor's value into the record being edited while the editor stays open. Without
// an editor, or with an unmodified one, it does nothing.
void TDroqGridDBTableView::WriteCellEditor() {
  QWidget* editor = CellEditor();
  if (!editor || !FDelegate->EditorModified(editor))
    return;
  FDataController->SetValueOnly(true);
  auto done = ScopeExit([this] { FDataController->SetValueOnly(false); });
  // The commit runs through Qt to the controller, which keeps an error instead of throwing it
  // across. It is fetched and rethrown below, before the editor is refilled, so a rejected text
  // stays in the editor. The guard ends the value-only mode either way.
  commitData(editor);
  if (std::exception_ptr error = FDataController->TakeValueError())
    std::rethrow_exception(error);
  // Taken: the editor now holds the record's value.
  FDelegate->setEditorData(editor, currentIndex());
}

// Closes the editor without committing its text.
void TDroqGridDBTableView::DropCellEditor() {
  if (QWidget* editor = CellEditor())
    closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

void TDroqGridDBTableView::EditNextCell() {
  const QModelIndex next = moveCursor(MoveNext, Qt::NoModifier);
  if (!next.isValid())
    return;
  // Moving comes before editing: if the next cell is on another row, currentChanged first deals
  // with the row being left.
  setCurrentIndex(next);
  if (FEditing && (model()->flags(next) & Qt::ItemIsEditable))
    edit(next);
}

void TDroqGridDBTableView::keyReleaseEvent(QKeyEvent* Event) {
  int key = Event->key();
  if (!IsFilterRowFocused()) {
    emit FGrid->OnKeyUp(FGrid, &key, Event->modifiers());
    if (key == 0) {
      Event->accept();
      return;
    }
  }
  QTableView::keyReleaseEvent(Event);
}

void TDroqGridDBTableView::mousePressEvent(QMouseEvent* Event) {
  // Noted before the grid sees the press, so that the release can be compared with it even if the
  // grid consumes the press.
  FPressedIndex = indexAt(Event->position().toPoint());
  if (FGrid->ViewMouseDown(Event)) {
    Event->accept();
    return;
  }
  QTableView::mousePressEvent(Event);
  FGrid->UpdateSelectedField();
}

void TDroqGridDBTableView::mouseReleaseEvent(QMouseEvent* Event) {
  QTableView::mouseReleaseEvent(Event);
  // Links and the immediate editor answer to a left click without modifiers that ends on the cell
  // it began on; a drag across cells or a selecting click with Ctrl or Shift does neither.
  const QModelIndex index = indexAt(Event->position().toPoint());
  if (Event->button() != Qt::LeftButton || Event->modifiers() != Qt::NoModifier || !index.isValid() ||
      index != FPressedIndex)
    return;
  // A link goes before the editor: clicking it in an editable cell follows it and opens nothing.
  const QString link = FDelegate->LinkAt(visualRect(index), index, Event->position().toPoint());
  if (!link.isEmpty()) {
    FGrid->URLClick(link);
    return;
  }
  if (FImmediateEditor && FEditing && state() != QAbstractItemView::EditingState &&
      (model()->flags(index) & Qt::ItemIsEditable))
    edit(index);
}

void TDroqGridDBTableView::mouseDoubleClickEvent(QMouseEvent* Event) {
  QTableView::mouseDoubleClickEvent(Event);
  // An editor that opened has handled the double click.
  if (state() == QAbstractItemView::EditingState)
    return;
  FGrid->DoCellDblClick();
}

void TDroqGridDBTableView::currentChanged(const QModelIndex& Current, const QModelIndex& Previous) {
  // Discards a refusal left from earlier, so that the second call below reports just what happens
  // while the base class commits the editor.
  FDelegate->TakeValueRefused();
  // Takes the value of an editor open on the cell left.
  QTableView::currentChanged(Current, Previous);
  const bool refused = FDelegate->TakeValueRefused();
  FIndicator->viewport()->update();
  // The edit buttons move with the focused row across all its cells.
  if (FGrid->EditButtonsVisible() && Current.row() != Previous.row())
    viewport()->update();
  TDataSet* ds = FGrid->DataSet();
  const int editingRow = FDataController->EditingRow();
  // Moves made by the view itself under FFollowingCursor are left out, as they must not post the
  // row again.
  if (!FFollowingCursor && editingRow >= 0 && Previous.isValid() && Previous.row() == editingRow && Current.isValid() &&
      Current.row() != editingRow) {
    // Leaving the row being typed in writes it (an untouched new row is dropped, and the rows below it
    // move up); the focus goes to the record the user chose.
    const bool inserting = FDataController->InsertRow() >= 0;
    // An untouched new row vanishes when it is left. If it stood on row 2 and the user chose row
    // 5, that record comes to stand on row 4, so the target is worked out before posting changes
    // the rows.
    const int record =
        !inserting || ds->Modified() ? Current.row() : FDataController->RecordOfRow(Current.row());
    // A refused value brings its editor back on the row (the delegate queued it); the row stays.
    if (refused) {
      FGrid->UpdateSelectedField();
      return;
    }
    bool left = false;
    {
      // Posting and setting the record number both move the data set. The flag keeps CursorMoved
      // from moving the focus in the middle of this change.
      FMovingCursor = true;
      auto moved = ScopeExit([this] { FMovingCursor = false; });
      left = FGrid->PostEditing();
      if (left)
        try {
          // Rows count from 0 and record numbers from 1. A failure here is reported, but the
          // edited row has already been left.
          ds->SetRecNo(record + 1);
        } catch (...) {
          HandleException();
        }
    }
    // A row that could not be written keeps the focus; otherwise the chosen record's row does.
    const int row = left ? record : FDataController->EditingRow();
    const int column = Current.column();
    // Queued, because the selection model is still in the middle of the change that led here. Row
    // and column are captured as numbers, since posting may reset the model and make the index
    // invalid. The index is built anew and checked when the call runs.
    QMetaObject::invokeMethod(
        this,
        [this, row, column] {
          const QModelIndex index = model()->index(row, column);
          if (!index.isValid() || currentIndex() == index)
            return;
          // The data set is already on its record, so this move must neither post nor set the
          // record number again.
          FFollowingCursor = true;
          auto followed = ScopeExit([this] { FFollowingCursor = false; });
          selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        },
        Qt::QueuedConnection);
    FGrid->UpdateSelectedField();
    return;
  }
  // Plain browsing: the data set follows when the row changes, not when the focus moves along a
  // row, and a record number that already fits is not set again.
  if (!FFollowingCursor && ds && ds->Active() && Current.isValid() && Current.row() != Previous.row() &&
      ds->State() == dsBrowse && ds->RecNo() != Current.row() + 1) {
    FMovingCursor = true;
    auto moved = ScopeExit([this] { FMovingCursor = false; });
    try {
      ds->SetRecNo(Current.row() + 1);
    } catch (...) {
      HandleException();
    }
  }
  FGrid->UpdateSelectedField();
}

// Follows a move of the data set. It is ignored while the view is moving the data set itself, for
// a row outside the model, and when the row is already current, in which case the view does not
// scroll either.
void TDroqGridDBTableView::CursorMoved(int Row) {
  if (FMovingCursor || Row < 0 || Row >= model()->rowCount() || currentIndex().row() == Row)
    return;
  FFollowingCursor = true;
  auto done = ScopeExit([this] { FFollowingCursor = false; });
  const QModelIndex index = model()->index(Row, std::max(currentIndex().column(), 0));
  selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  scrollTo(index);
}

void TDroqGridDBTableView::selectionChanged(const QItemSelection& Selected, const QItemSelection& Deselected) {
  QTableView::selectionChanged(Selected, Deselected);
  // The controller keeps the selection on its own. Changes made while ModelWasReset puts it back
  // came from there and are not reported again.
  if (!FRestoringSelection)
    FDataController->SelectionChanged(Selected, Deselected, selectionModel()->selection());
}

void TDroqGridDBTableView::ModelWasReset() {
  // Widths come first, then the selection, then the current cell.
  ApplyColumnLayout();
  // The kept bookmarks select their records again, wherever they now are.
  FRestoringSelection = true;
  auto done = ScopeExit([this] { FRestoringSelection = false; });
  QItemSelection selection;
  const int last = model()->columnCount() - 1;
  // Has to precede KeptRows, which is then asked where the kept records are now.
  FDataController->RekeySelection();
  if (last >= 0)
    for (int row : FDataController->KeptRows())
      selection.select(model()->index(row, 0), model()->index(row, last));
  if (!selection.isEmpty())
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  const int row = FDataController->CursorRow();
  if (row >= 0 && row < model()->rowCount() && last >= 0) {
    FFollowingCursor = true;
    auto followed = ScopeExit([this] { FFollowingCursor = false; });
    // NoUpdate leaves the selection just restored as it is; the focus goes to the first column.
    // FFollowingCursor keeps currentChanged from moving the data set.
    selectionModel()->setCurrentIndex(model()->index(row, 0), QItemSelectionModel::NoUpdate);
  }
}

void TDroqGridDBTableView::scrollContentsBy(int Dx, int Dy) {
  QTableView::scrollContentsBy(Dx, Dy);
  // The filter editors are child widgets placed by hand and do not scroll with the sections.
  if (Dx != 0)
    FHeader->UpdateFilterEditors();
  if (Dy != 0)
    ReadShownRows();
}

void TDroqGridDBTableView::resizeEvent(QResizeEvent* Event) {
  QTableView::resizeEvent(Event);
  ReadShownRows();
}

// Has the controller read the rows in view ahead of painting, which is held to rows already there.
// It does nothing while the data set is in that mode itself, or for data sets of another class.
void TDroqGridDBTableView::ReadShownRows() {
  auto* ds = dynamic_cast<TDLSQLDataSet*>(FGrid->DataSet());
  if (!ds || !ds->Active() || ds->ReadsHeldRowsOnly() || !model())
    return;
  const int count = model()->rowCount();
  const int first = rowAt(0);
  if (first < 0 || count <= 0)
    return;
  // Below the last row rowAt gives -1: with 3 rows in a viewport with room for 10, reading ends at
  // row 2.
  int last = rowAt(viewport()->height() - 1);
  if (last < 0)
    last = count - 1;
  for (int row = first; row <= last; ++row)
    FDataController->RowValues(row);
}

void TDroqGridDBTableView::paintEvent(QPaintEvent* Event) {
  auto* ds = dynamic_cast<TDLSQLDataSet*>(FGrid->DataSet());
  if (!ds) {
    QTableView::paintEvent(Event);
    return;
  }
  // Keeps painting from reading further rows. The guard ends the mode even if drawing throws,
  // since otherwise ReadShownRows would go on returning early.
  ds->BeginHeldRowsOnly();
  auto end = ScopeExit([ds] { ds->EndHeldRowsOnly(); });
  QTableView::paintEvent(Event);
}

