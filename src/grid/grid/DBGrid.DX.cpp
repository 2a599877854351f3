/*
 * Shows a data set in a QTableView with a sorting header, a filter row and in-place editors, and
 * keeps the focused row and the data set's record in step. Data set events reach the grid through
 * its data link, which queues one column build instead of building at once. Filter text runs from
 * the header editors through the criteria to FilterChanged, and sort clicks run from the header to
 * the view and out as a signal. FMovingCursor, FFollowingCursor, FRestoringSelection and
 * FFiltering mark who started a change, so that its echo is ignored, and scope guards reset them.
 */
#include "DBGrid.DX.h"

#include "DBGrid.DX.CellDelegate.h"
#include "DBGrid.DX.CustomFormat.h"
#include "Data.DataSet.h"
#include "Graphics.h"
#include "MessageDlg.h"
#include "SQLite3.Database.h"
#include "SQLite3.SQLDataSet.h"
#include "System.Async.h"
#include "System.ScopeGuard.h"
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

// SetupColumn sends these types to GetTextProperties, which picks an editor per cell, so floats,
// currency and large integers count as text here too. A type that gets false and has no branch of
// its own in SetupColumn ends up with the plain text editor through CellProperties.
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
  if (auto* edit = qobject_cast<QLineEdit*>(Editor))
    return edit->text();
  if (auto* combo = qobject_cast<QComboBox*>(Editor))
    return combo->currentText();
  if (auto* spin = qobject_cast<QAbstractSpinBox*>(Editor))
    return spin->text();
  // An editor of another class counts as empty, so EditKeyDown then measures just its two extra
  // characters.
  return QString();
}

// The hourglass while something long runs.
auto BusyCursor() {
  // Qt stacks override cursors, so this one call needs exactly one restore. The caller must keep
  // the returned guard in a named variable, because a discarded guard would restore the cursor at
  // once.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  return ScopeExit([] { QApplication::restoreOverrideCursor(); });
}

} // namespace

// ---- Column --------------------------------------------------------------------------------------

TDroqGridColumn::TDroqGridColumn(TDroqGridDBTableView* View, int Index, const QString& FieldName)
    : FView(View), FIndex(Index), FFieldName(FieldName) {}

// The field at the column's index counts only if its name still matches, since the data set's
// fields can change before the columns are rebuilt. Otherwise the name is looked up in the open
// data set, and null comes back when that fails too or the data set is closed.
TField* TDroqGridColumn::Field() const {
  TDroqGridDBDataController* controller = FView->DataController();
  TField* field = controller->ColumnField(FIndex);
  if (field && field->FieldName() == FFieldName)
    return field;
  TDataSet* ds = controller->DataSet();
  return ds && ds->Active() && !FFieldName.isEmpty() ? ds->FindField(FFieldName) : nullptr;
}

QString TDroqGridColumn::Caption() const {
  TField* field = Field();
  return field ? field->DisplayName() : FFieldName;
}

// A negative width becomes 0. The width is stored even while the column does not match its
// section, and ApplyColumnLayout hands it to the view later. When it does match, the view's resize
// signal writes the same width back into FWidth.
void TDroqGridColumn::SetWidth(int Value) {
  FWidth = std::max(Value, 0);
  if (FView->ColumnAt(FIndex) == this)
    FView->setColumnWidth(FIndex, FWidth);
}

// The header may not have made an editor for this index yet. The flag is then just stored, and
// UpdateFilterEditors copies it to the editor later.
void TDroqGridColumn::SetFiltering(bool Value) {
  FFiltering = Value;
  if (QLineEdit* editor = FView->Header()->FilterEditor(FIndex))
    editor->setEnabled(Value);
}

// The per-row callback goes first, and a null answer from it falls back to the column's fixed
// properties. Those can be null as well, so callers need a default of their own, as CellProperties
// has.
TGridEditProperties* TDroqGridColumn::PropertiesOf(int Row) {
  if (OnGetProperties)
    if (TGridEditProperties* properties = OnGetProperties(this, Row))
      return properties;
  return FProperties;
}

// ---- Indicator -----------------------------------------------------------------------------------

TDroqGridIndicator::TDroqGridIndicator(TDroqGridDBTableView* View) : QHeaderView(Qt::Vertical, View), FView(View) {
  setSectionsClickable(true);
  setHighlightSections(false);
  setSectionResizeMode(QHeaderView::Interactive);
  setDefaultSectionSize(fontMetrics().height() + 6);
  setMinimumSectionSize(fontMetrics().height() / 2 + 2);
  // Data row sizing: a row dragged to another height gives every row that height.
  connect(this, &QHeaderView::sectionResized, this, [this](int, int, int NewSize) {
    // The comparison stops the handler from setting the default again when the size already
    // matches it, which also ends any echo of its own call.
    if (NewSize != defaultSectionSize())
      setDefaultSectionSize(NewSize);
  });
}

QSize TDroqGridIndicator::sizeHint() const { return QSize(fontMetrics().height(), defaultSectionSize()); }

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
  setSortIndicatorShown(false);
  setHighlightSections(false);
  setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  FDelayTimer = new QTimer(this);
  FDelayTimer->setSingleShot(true);
  // The timer is single-shot and FilterEdited restarts it on typing, so the filter runs once
  // typing has paused for 600 ms and not after each letter.
  FDelayTimer->setInterval(600);
  connect(FDelayTimer, &QTimer::timeout, this, [this] { ApplyFilterEditor(FPendingColumn); });
  // The editors are plain child widgets that no layout manages, so a resize or a geometry change
  // has to place them again, and a new section count may call for more of them.
  connect(this, &QHeaderView::sectionResized, this, [this] { PlaceFilterEditors(); });
  connect(this, &QHeaderView::geometriesChanged, this, [this] { PlaceFilterEditors(); });
  connect(this, &QHeaderView::sectionCountChanged, this, [this] { UpdateFilterEditors(); });
}

int TDroqGridHeader::FilterRowHeight() const {
  static int height = 0;
  if (height == 0)
    height = QLineEdit().sizeHint().height();
  return height;
}

// The filter row is added below the caption. PlaceFilterEditors, mousePressEvent and paintSection
// take the same height off the bottom again, so the four must go on agreeing on FilterRowHeight.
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
  UpdateFilterEditors();
  updateGeometry();
  // The table view listens to this signal and lays the header out again with its new height. The
  // header's own connection then places the editors at the new bottom edge.
  emit geometriesChanged();
}

QLineEdit* TDroqGridHeader::FilterEditor(int Column) const {
  return Column >= 0 && Column < int(FEditors.size()) ? FEditors[size_t(Column)] : nullptr;
}

bool TDroqGridHeader::IsFilterRowFocused() const {
  return std::any_of(FEditors.begin(), FEditors.end(), [](QLineEdit* e) { return e->hasFocus(); });
}

// Editors are matched to sections by index, and the list grows but does not shrink. With five
// editors and three sections, the last two get an empty field name, are disabled, and are hidden
// by PlaceFilterEditors until sections use them again.
void TDroqGridHeader::UpdateFilterEditors() {
  const int count = this->count();
  TDroqFilterCriteria* criteria = FView->DataController()->Filter();
  for (int i = int(FEditors.size()); i < count; ++i) {
    auto* editor = new QLineEdit(viewport());
    editor->setFrame(true);
    editor->installEventFilter(this);
    // The index can be captured by value because an editor keeps its place in FEditors once it is
    // added.
    connect(editor, &QLineEdit::textEdited, this, [this, i] { FilterEdited(i); });
    FEditors.push_back(editor);
    FEditorFields.emplace_back();
  }
  for (int i = 0; i < int(FEditors.size()); ++i) {
    QLineEdit* editor = FEditors[size_t(i)];
    TDroqGridColumn* column = i < count ? FView->ColumnAt(i) : nullptr;
    const QString field = column ? column->FieldName() : QString();
    // The text is loaded from the criteria only when the section now stands for another field.
    // This method also runs on horizontal scrolling, and an unconditional reload would wipe out
    // text that is typed but not yet applied.
    if (field != FEditorFields[size_t(i)]) {
      FEditorFields[size_t(i)] = field;
      editor->setText(criteria->Value(field));
    }
    editor->setEnabled(column && column->Filtering());
  }
  PlaceFilterEditors();
}

// An editor with the focus keeps its text, so that a filter applied during typing does not
// overwrite what the user has typed since. Empty criteria are the exception: after the filter is
// cleared, the focused editor is blanked too.
void TDroqGridHeader::ShowCriteria() {
  TDroqFilterCriteria* criteria = FView->DataController()->Filter();
  for (int i = 0; i < int(FEditors.size()); ++i)
    if (!FEditors[size_t(i)]->hasFocus() || criteria->IsEmpty())
      FEditors[size_t(i)]->setText(criteria->Value(FEditorFields[size_t(i)]));
}

void TDroqGridHeader::PlaceFilterEditors() {
  const int rowHeight = FilterRowHeight();
  const int top = viewport()->height() - rowHeight;
  for (int i = 0; i < int(FEditors.size()); ++i) {
    QLineEdit* editor = FEditors[size_t(i)];
    // ColumnAt is null while the columns lag behind the data set's fields, so the editors stay
    // hidden until the columns fit again. The section's viewport position includes the scroll
    // offset, which is why scrollContentsBy has to lead here.
    const bool shown = FFilterRowVisible && i < count() && !isSectionHidden(i) && FView->ColumnAt(i);
    if (shown)
      editor->setGeometry(sectionViewportPosition(i), top, sectionSize(i), rowHeight);
    editor->setVisible(shown);
  }
}

// Columns in another apply mode wait for Enter or the loss of focus, so typing starts no timer for
// them. There is a single pending slot, so a different column still waiting in it is applied first
// and its text is not lost.
void TDroqGridHeader::FilterEdited(int Column) {
  TDroqGridColumn* column = FView->ColumnAt(Column);
  if (!column || column->FilterApplyMode() != famDelayed)
    return;
  if (FPendingColumn >= 0 && FPendingColumn != Column)
    ApplyFilterEditor(FPendingColumn);
  FPendingColumn = Column;
  FDelayTimer->start();
}

// The timer, Enter and the loss of focus all end here. Clearing the pending slot first means that
// text applied early by Enter is not applied a second time when the timer would have run out.
void TDroqGridHeader::ApplyFilterEditor(int Column) {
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
    const int column = int(it - FEditors.begin());
    // The loss of focus is handled and then passed on, because the line edit needs the event
    // itself. Enter and Escape are consumed below.
    if (Event->type() == QEvent::FocusOut) {
      ApplyFilterEditor(column);
    } else if (Event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(Event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        ApplyFilterEditor(column);
        return true;
      }
      // Escape brings back the text of the filter now in force. Setting text from code does not
      // emit textEdited, so this starts no new delay.
      if (key == Qt::Key_Escape) {
        (*it)->setText(FView->DataController()->Filter()->Value(FEditorFields[size_t(column)]));
        return true;
      }
    }
  }
  return QHeaderView::eventFilter(Watched, Event);
}

void TDroqGridHeader::mousePressEvent(QMouseEvent* Event) {
  const int top = viewport()->height() - (FFilterRowVisible ? FilterRowHeight() : 0);
  // A press in the filter band is recorded as -1, so releasing the button there cannot count as a
  // click that sorts.
  FPressedSection = Event->position().y() < top ? logicalIndexAt(Event->position().toPoint()) : -1;
  QHeaderView::mousePressEvent(Event);
}

void TDroqGridHeader::mouseReleaseEvent(QMouseEvent* Event) {
  const int pressed = FPressedSection;
  const Qt::KeyboardModifiers modifiers = Event->modifiers();
  // A click is a press and release on the same section that neither resized nor moved it.
  const bool click = pressed >= 0 && logicalIndexAt(Event->position().toPoint()) == pressed &&
                     cursor().shape() != Qt::SplitHCursor;
  // The click was judged before this call, while the cursor shape still told a resize from a
  // click. The signal goes out after it, when the header has finished its own handling of the
  // release and a listener may change sorting or columns.
  QHeaderView::mouseReleaseEvent(Event);
  FPressedSection = -1;
  if (click)
    emit SectionClickedWith(pressed, modifiers);
}

void TDroqGridHeader::paintSection(QPainter* Painter, const QRect& Rect, int LogicalIndex) const {
  QRect top = Rect;
  // The caption is painted in the part above the filter row. Given the full rectangle, the style
  // would centre it vertically over both parts, partly behind the editors.
  if (FFilterRowVisible)
    top.setHeight(std::max(0, Rect.height() - FilterRowHeight()));
  QHeaderView::paintSection(Painter, top, LogicalIndex);
  TDroqGridColumn* column = FView->ColumnAt(LogicalIndex);
  if (!column || column->SortOrder() == soNone)
    return;
  // The sort mark: an arrow at the right, with the rank in front when several columns sort.
  const int side = std::max(6, fontMetrics().height() / 2);
  // With a font height of 16 the side is 8: an ascending arrow has its base 2 pixels below the
  // middle and its tip 4 above it, and a descending one is the mirror image.
  const int right = top.right() - 4;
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
  // A single sorted column needs no rank. With several, the zero-based sort index is shown plus
  // one, right-aligned in a box as wide as "99" that ends 2 pixels left of the arrow.
  if (FView->SortedColumns().size() > 1) {
    Painter->setPen(palette().color(QPalette::WindowText));
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    Painter->setFont(small);
    const QRect rank(right - side - 2 - QFontMetrics(small).horizontalAdvance(QStringLiteral("99")), top.top(),
                     QFontMetrics(small).horizontalAdvance(QStringLiteral("99")), top.height());
    Painter->drawText(rank, Qt::AlignRight | Qt::AlignVCenter, QString::number(column->SortIndex() + 1));
  }
  Painter->restore();
}

// ---- Table view ----------------------------------------------------------------------------------

TDroqGridDBTableView::TDroqGridDBTableView(TDroqDBGridDX* Grid)
    : QTableView(Grid), FGrid(Grid), FDataController(std::make_unique<TDroqGridDBDataController>(Grid)) {
  setObjectName(QStringLiteral("View"));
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
  // This is connected after setModel on purpose: Qt calls slots in the order of connection, so the
  // view's own reset has already dropped the selection and current cell when ModelWasReset
  // restores them. Connected earlier, the restored state would be lost again.
  connect(FDataController.get(), &QAbstractItemModel::modelReset, this, &TDroqGridDBTableView::ModelWasReset);
  connect(FHeader, &TDroqGridHeader::SectionClickedWith, this, &TDroqGridDBTableView::HeaderClicked);
  // Widths dragged by the user and widths set by code both come through here, so FWidth follows
  // the screen and ApplyColumnLayout can put the same width back after a reset. A section without
  // a matching column is ignored.
  connect(FHeader, &QHeaderView::sectionResized, this, [this](int Index, int, int NewSize) {
    if (TDroqGridColumn* column = ColumnAt(Index))
      column->FWidth = NewSize;
  });
}

// The controller is a member, so it dies after this body but before the QTableView base. The model
// is taken off here while the controller, which the header's filter code also asks for its
// criteria, is still alive.
TDroqGridDBTableView::~TDroqGridDBTableView() {
  FColumns.clear();
  setModel(nullptr);
}

TDroqGridColumn* TDroqGridDBTableView::Columns(int Index) const {
  return Index >= 0 && Index < ColumnCount() ? FColumns[size_t(Index)].get() : nullptr;
}

// Unlike Columns, this also requires that the controller's field at the index has the column's
// name. It answers null between a change of the fields and the queued rebuild, which keeps widths,
// filters and sort marks from landing on the wrong field.
TDroqGridColumn* TDroqGridDBTableView::ColumnAt(int Index) const {
  TDroqGridColumn* column = Columns(Index);
  if (!column)
    return nullptr;
  TField* field = FDataController->ColumnField(Index);
  return field && field->FieldName() == column->FieldName() ? column : nullptr;
}

TDroqGridColumn* TDroqGridDBTableView::FocusedColumn() const { return ColumnAt(currentIndex().column()); }

// The columns follow the controller's indexes one for one, and a column without a field gets an
// empty name so that the later indexes do not shift.
void TDroqGridDBTableView::CreateColumns() {
  FColumns.clear();
  for (int i = 0; i < FDataController->columnCount(); ++i) {
    TField* field = FDataController->ColumnField(i);
    FColumns.push_back(std::make_unique<TDroqGridColumn>(this, i, field ? field->FieldName() : QString()));
    // The column must already be in FColumns here, because SetWidth looks itself up through
    // ColumnAt before it touches the view. The 8 is a placeholder until BuildColumns has measured
    // the real widths.
    FColumns.back()->SetWidth(8);
  }
  FHeader->UpdateFilterEditors();
}

void TDroqGridDBTableView::ClearColumns() {
  if (FColumns.empty())
    return;
  FColumns.clear();
  // With FColumns empty, ColumnAt answers null for every index, so this call hides and disables
  // the filter editors.
  FHeader->UpdateFilterEditors();
  viewport()->update();
}

void TDroqGridDBTableView::ApplyColumnLayout() {
  for (const auto& column : FColumns)
    if (ColumnAt(column->Index()) == column.get())
      setColumnWidth(column->Index(), column->Width());
  FHeader->UpdateFilterEditors();
}

QList<TDroqGridColumn*> TDroqGridDBTableView::SortedColumns() const {
  QList<TDroqGridColumn*> sorted;
  for (const auto& column : FColumns)
    if (column->FSortOrder != soNone)
      sorted.append(column.get());
  std::sort(sorted.begin(), sorted.end(),
            [](TDroqGridColumn* a, TDroqGridColumn* b) { return a->FSortIndex < b->FSortIndex; });
  return sorted;
}

// Closes the gaps in the ranks after a change. If columns ranked 0, 1 and 2 lose the middle one,
// the remaining 0 and 2 become 0 and 1. SortedColumns returns a list of its own, so changing the
// indexes during the loop does not disturb the walk.
void TDroqGridDBTableView::RenumberSort() {
  int rank = 0;
  for (TDroqGridColumn* column : SortedColumns())
    column->FSortIndex = rank++;
  for (const auto& column : FColumns)
    if (column->FSortOrder == soNone)
      column->FSortIndex = -1;
  FHeader->viewport()->update();
}

// Without KeepOthers the other columns lose their sort first, and a null Column then leaves
// nothing sorted, which is how ClearSorting works. The data set is not touched here, as just the
// marks and ranks change.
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
      // A column already in the sort keeps its rank and changes direction alone. A new one gets
      // the largest possible index, so with one column sorted already RenumberSort turns it into
      // rank 1, shown as 2.
      if (Column->FSortOrder == soNone)
        Column->FSortIndex = INT_MAX; // joins the sort as its last column
      Column->FSortOrder = Order;
    }
  }
  RenumberSort();
}

void TDroqGridDBTableView::ClearSorting() { SetColumnSort(nullptr, soNone, false); }

// An unsorted column becomes ascending, because just an ascending one flips to descending. A plain
// click sorts by this column alone, Shift adds it to the sort or flips it in place, and Ctrl takes
// it out.
void TDroqGridDBTableView::HeaderClicked(int LogicalIndex, Qt::KeyboardModifiers Modifiers) {
  TDroqGridColumn* column = ColumnAt(LogicalIndex);
  if (!FColumnSorting || !column)
    return;
  const TGridSortOrder flipped = column->SortOrder() == soAscending ? soDescending : soAscending;
  if (Modifiers & Qt::ControlModifier)
    SetColumnSort(column, soNone, true);
  else if (Modifiers & Qt::ShiftModifier)
    SetColumnSort(column, flipped, true);
  else
    SetColumnSort(column, flipped, false);
  // The view has changed its marks and nothing else so far. The listener has to bring the data set
  // into that order, for which ApplyGridSortOrder reads the marks back.
  emit FDataController->OnSortingChanged(FDataController.get());
}

void TDroqGridDBTableView::SetEditing(bool Value) {
  FEditing = Value;
  // Setting the flag to its own value recomputes the edit triggers, which depend on FEditing.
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

// The division holds because the rows share one height, which the indicator sees to after a drag.
// At least one row is reported, so paging in EditKeyDown moves even in a very low window.
int TDroqGridDBTableView::VisibleRowCount() const {
  const int height = verticalHeader()->defaultSectionSize();
  return height > 0 ? std::max(1, viewport()->height() / height) : 0;
}

// With three rows of 20 pixels, a Y of 75 hits no row, but the last row starts at 40, so row 2 is
// the answer. If the last row starts above the viewport or there are no rows, the answer is -1.
int TDroqGridDBTableView::RowAtHeight(int Y) const {
  if (Y < 0)
    return -1;
  const int row = rowAt(Y);
  if (row >= 0)
    return row;
  const int last = model()->rowCount() - 1;
  return last >= 0 && rowViewportPosition(last) >= 0 && Y >= rowViewportPosition(last) ? last : -1;
}

void TDroqGridDBTableView::SelectRowAt(int Row) {
  const QModelIndex index = model()->index(Row, std::max(currentIndex().column(), 0));
  if (!index.isValid())
    return;
  selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TDroqGridDBTableView::keyPressEvent(QKeyEvent* Event) {
  // The listeners get the address of this copy and can set it to 0 to swallow the key. Another
  // value put there affects the tests in this method alone, because QTableView gets the original
  // event at the end. Keys are not offered to the listeners while the filter row has the focus.
  int key = Event->key();
  if (!IsFilterRowFocused()) {
    emit FGrid->OnKeyDown(FGrid, &key, Event->modifiers());
    if (key == 0) {
      Event->accept();
      return;
    }
    // OnKeyPress is raised for printable characters after OnKeyDown, and a listener cancels the
    // character by setting it to null. Replacing it with another character has no effect, as
    // nothing reads it after the null test.
    if (!Event->text().isEmpty() && Event->text().at(0).isPrint()) {
      QChar c = Event->text().at(0);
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
      auto busy = BusyCursor();
      if (key == Qt::Key_End)
        ds->Last();
      else
        ds->First();
    } catch (...) {
      HandleException();
    }
    Event->accept();
    return;
  }
  // The keypad's Enter carries the keypad modifier, which must not make it a different key here.
  // While a cell editor is open this block is skipped, so it deals with a row whose editor is
  // closed but whose record is still being edited.
  const bool plain = (Event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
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
    // With nothing selected the count is still 1, because DeleteSelected then falls back to the
    // focused row.
    const int count = std::max(FGrid->GetSelectedCount(), 1);
    const QString question =
        count == 1 ? QStringLiteral("Delete record?") : QStringLiteral("Delete all selected records?");
    // The question has been asked here, so DeleteSelected is told not to confirm. With true it
    // would send a Delete key back to this very handler.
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

// Pushes the open editor's value into the record without closing the editor. An error raised on
// the way is held by the controller and thrown again here, after Qt's commit call has returned. An
// editor the user has not changed writes nothing.
void TDroqGridDBTableView::WriteCellEditor() {
  QWidget* editor = CellEditor();
  if (!editor || !FDelegate->EditorModified(editor))
    return;
  FDataController->SetValueOnly(true);
  auto done = ScopeExit([this] { FDataController->SetValueOnly(false); });
  commitData(editor);
  if (std::exception_ptr error = FDataController->TakeValueError())
    std::rethrow_exception(error);
  // Taken: the editor now holds the record's value.
  FDelegate->setEditorData(editor, currentIndex());
}

// Closes the editor without committing, so what was typed in it is dropped.
void TDroqGridDBTableView::DropCellEditor() {
  if (QWidget* editor = CellEditor())
    closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

// moveCursor works out the next cell without going there. The cell becomes current even when it
// cannot be edited, and an editor opens just where the model allows it.
void TDroqGridDBTableView::EditNextCell() {
  const QModelIndex next = moveCursor(MoveNext, Qt::NoModifier);
  if (!next.isValid())
    return;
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
  // Noted before anything else can move the focus or scroll. The release handler opens links and
  // editors only if the button comes up on this same cell, so dragging a selection does neither.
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
  const QModelIndex index = indexAt(Event->position().toPoint());
  // Clicks with Ctrl or Shift change the selection and must not open an editor or a link.
  if (Event->button() != Qt::LeftButton || Event->modifiers() != Qt::NoModifier || !index.isValid() ||
      index != FPressedIndex)
    return;
  // The link is tested before the editor, so clicking a link in an editable cell opens the link
  // and leaves the cell closed.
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
  // Discards a refusal left over from earlier, so that the second call below reports just what the
  // base class commits in between.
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
  // Moves that follow the data set's own cursor are left out, because the data set has already
  // dealt with the edited record by then. Moves within the edited row do not post anything either.
  if (!FFollowingCursor && editingRow >= 0 && Previous.isValid() && Previous.row() == editingRow && Current.isValid() &&
      Current.row() != editingRow) {
    // Leaving the row being typed in writes it (an untouched new row is dropped, and the rows below it
    // move up); the focus goes to the record the user chose.
    const bool inserting = FDataController->InsertRow() >= 0;
    // This must be settled before posting, while the row numbers still include the new row. If the
    // new row was typed in, it will be written and the chosen row number holds. If not, it
    // disappears and RecordOfRow gives the number without it.
    const int record =
        !inserting || ds->Modified() ? Current.row() : FDataController->RecordOfRow(Current.row());
    // A refused value brings its editor back on the row (the delegate queued it); the row stays.
    if (refused) {
      FGrid->UpdateSelectedField();
      return;
    }
    bool left = false;
    {
      // Posting and moving the record make the data set report a cursor move. The flag makes
      // CursorMoved ignore it, so the focus is not dragged along halfway through this change.
      FMovingCursor = true;
      auto moved = ScopeExit([this] { FMovingCursor = false; });
      left = FGrid->PostEditing();
      if (left)
        try {
          // Rows count from 0 and record numbers from 1, so row 4 is record 5.
          ds->SetRecNo(record + 1);
        } catch (...) {
          HandleException();
        }
    }
    // A row that could not be written keeps the focus; otherwise the chosen record's row does.
    const int row = left ? record : FDataController->EditingRow();
    const int column = Current.column();
    // The focus is corrected through the event queue because the view is still in the middle of
    // its current change. Using this as the context object means the call is dropped if the view
    // is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, row, column] {
          // The index is made when the call runs and not captured, since posting may have reset or
          // shortened the model in the meantime. An invalid row is then simply skipped.
          const QModelIndex index = model()->index(row, column);
          if (!index.isValid() || currentIndex() == index)
            return;
          FFollowingCursor = true;
          auto followed = ScopeExit([this] { FFollowingCursor = false; });
          selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        },
        Qt::QueuedConnection);
    FGrid->UpdateSelectedField();
    return;
  }
  // The ordinary case of the user moving to another row in browse state. The comparison of record
  // numbers spares the data set a move to the record it is already on, and FFollowingCursor stops
  // a move that came from the data set from being sent back.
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

// The opposite direction to currentChanged: the data set moved and the view follows. Moves the
// view started itself are ignored, as are rows the model does not hold. The focused column is
// kept, or the first is used when nothing was focused.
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
  // While ModelWasReset selects the kept records again, the controller must not take that as a new
  // choice by the user.
  if (!FRestoringSelection)
    FDataController->SelectionChanged(Selected, Deselected, selectionModel()->selection());
}

// Brings widths, selection and focus back after a reset, in that order. RekeySelection has to come
// before KeptRows is read. The selection spans from the first to the last column, so whole rows
// are selected again.
void TDroqGridDBTableView::ModelWasReset() {
  ApplyColumnLayout();
  // The kept bookmarks select their records again, wherever they now are.
  FRestoringSelection = true;
  auto done = ScopeExit([this] { FRestoringSelection = false; });
  QItemSelection selection;
  const int last = model()->columnCount() - 1;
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
    // NoUpdate sets the focus and leaves the selection just restored as it is. A selecting command
    // would replace several kept rows with this single one.
    selectionModel()->setCurrentIndex(model()->index(row, 0), QItemSelectionModel::NoUpdate);
  }
}

void TDroqGridDBTableView::scrollContentsBy(int Dx, int Dy) {
  QTableView::scrollContentsBy(Dx, Dy);
  // The filter editors do not scroll with the sections, so a sideways scroll has to place them
  // anew.
  if (Dx != 0)
    FHeader->UpdateFilterEditors();
}

// ---- Data link -------------------------------------------------------------------------------------

TDroqtDataLink::~TDroqtDataLink() { SetDataSet(nullptr); }

void TDroqtDataLink::Relink(TDataSet* DataSet) {
  SetDataSet(DataSet);
  // The present state is noted so that a data set linked while already open does not look newly
  // opened at its next state event. Callers therefore have to refresh the columns themselves, as
  // SetDataSource and DataSourceDataSetChanged do.
  FWasActive = DataSet && DataSet->Active();
}

void TDroqtDataLink::DataEvent(TDataEvent Event, qintptr /*Info*/) {
  if (!FGrid)
    return;
  // State events also report changes between browsing and editing, so just a change of the open
  // state goes further. This comes before the filtering test to keep FWasActive true to the data
  // set while a filter reopens it, and ActiveChanged makes that test itself.
  if (Event == deUpdateState) {
    const bool active = DataSet() && DataSet()->Active();
    if (active != FWasActive) {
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
    // The change is remembered here, and the columns are refreshed at the next data change.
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

void TDroqtDataLink::ActiveChanged() {
  if (!FGrid->FFiltering)
    FGrid->RefreshColumns();
}

void TDroqtDataLink::DataSetDestroyed() {
  FWasActive = false;
  if (FGrid)
    FGrid->RefreshColumns();
}

// ---- The grid ------------------------------------------------------------------------------------------

std::function<void(const QString& URL)>& TDroqDBGridDX::URLOpener() {
  // The function is handed out by reference, so a caller can replace how links are opened for all
  // grids of the process.
  static std::function<void(const QString&)> opener = [](const QString& URL) {
    QDesktopServices::openUrl(QUrl(URL, QUrl::TolerantMode));
  };
  return opener;
}

TDroqDBGridDX::TDroqDBGridDX(QWidget* Owner) : QWidget(Owner), FOddRowColor(clBtnFace), FEvenRowColor(clWindow) {
  FAsync = CreateAsync();
  FDataLink = std::make_unique<TDroqtDataLink>(this);
  FTextFit = std::make_unique<TGridTextFit>();

  FJPEGImage = std::make_unique<TGridImageProperties>(ifJPG, QStringLiteral("TJPEGImage"), true);
  FGIFImage = std::make_unique<TGridImageProperties>(ifGIF, QStringLiteral("TGIFImage"), true);
  FPNGImage = std::make_unique<TGridImageProperties>(ifPNG, QStringLiteral("TPngImage"), true);
  FBMPImage = std::make_unique<TGridImageProperties>(ifBMP, QString(), false);
  FICOImage = std::make_unique<TGridImageProperties>(ifICO, QStringLiteral("TIcon"), false, false);
  FTIFFImage = std::make_unique<TGridImageProperties>(ifTIFF, QStringLiteral("TWICImage"), true);
  FEmptyLabelEditor = std::make_unique<TcxEditRepositoryEmptyLabel>(QStringLiteral("(null)"));
  FBlobLabelEditor = std::make_unique<TcxEditRepositoryEmptyLabel>(QStringLiteral("(blob)"));
  FRichEditEditor = std::make_unique<TGridRichTextProperties>();
  // Links clicked in the rich text properties take the same way as those clicked in a plain cell,
  // including the question in URLClick.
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

// The order matters. FDestroying stops RefreshColumns and BuildColumns from starting work, then
// the timer, the queued tasks and the data link go while the view they use still exists. The view
// is deleted by hand because as a child widget it would otherwise outlive the editor properties
// and other members it relies on.
TDroqDBGridDX::~TDroqDBGridDX() {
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

TDroqGridDBDataController* TDroqDBGridDX::DataController() const { return FView->DataController(); }

TDataSource* TDroqDBGridDX::DataSource() const { return FDataSource; }

// The link's data set: the link hears when its data set dies, the data source does not.
TDataSet* TDroqDBGridDX::DataSet() const { return FDataLink ? FDataLink->DataSet() : nullptr; }

// The controller gets the new data set before the link does, so that the column build queued at
// the end finds its fields. Passing null takes the same path and empties the grid. The old source
// is disconnected first, or its later changes would still reach this grid.
void TDroqDBGridDX::SetDataSource(TDataSource* Value) {
  if (FDataSource)
    disconnect(FDataSource, nullptr, this, nullptr);
  FDataSource = Value;
  if (Value)
    connect(Value, &TDataSource::DataSetChanged, this, &TDroqDBGridDX::DataSourceDataSetChanged);
  TDataSet* ds = Value ? Value->DataSet() : nullptr;
  DataController()->SetDataSet(ds);
  ConfigureView();
  FDataLink->Relink(ds);
  RefreshColumns();
}

void TDroqDBGridDX::DataSourceDataSetChanged() {
  TDataSet* ds = FDataSource ? FDataSource->DataSet() : nullptr;
  DataController()->SetDataSet(ds);
  FDataLink->Relink(ds);
  RefreshColumns();
}

void TDroqDBGridDX::ConfigureView() {
  TDroqGridDBDataController* controller = DataController();
  controller->SetGridMode(true);
  controller->SetGridModeBufferCount(256);
  // This method runs in the constructor and again for each data source, so without the unique
  // connection one filter change would call FilterChanged several times.
  connect(controller->Filter(), &TDroqFilterCriteria::OnChanged, this, &TDroqDBGridDX::FilterChanged,
          Qt::UniqueConnection);
  FView->setTabKeyNavigation(true);
  FView->SetColumnSorting(FSorting);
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

void TDroqDBGridDX::SetEditButtonsVisible(bool Value) {
  if (FEditButtonsVisible == Value)
    return;
  FEditButtonsVisible = Value;
  FView->viewport()->update();
}

// ---- Published properties --------------------------------------------------------------------------

void TDroqDBGridDX::SetShowImages(bool Value) {
  if (FShowImages == Value)
    return;
  FShowImages = Value;
  // Pictures are decoded when a row is read, so cached rows would go on showing the old choice
  // after a mere repaint.
  DataController()->ClearRowCache();
  FView->viewport()->update();
}

QString TDroqDBGridDX::OrderClause() const {
  QList<QPair<QString, bool>> fields;
  for (TDroqGridColumn* column : FView->SortedColumns())
    fields.append({column->FieldName(), column->SortOrder() == soDescending});
  return GridOrderClause(fields);
}

// Compares by field name and raises the signal just when the name changes, so the mouse and focus
// handlers can call it freely. No focused column counts as an empty name.
void TDroqDBGridDX::UpdateSelectedField() {
  TDroqGridColumn* column = FView ? FView->FocusedColumn() : nullptr;
  const QString name = column ? column->FieldName() : QString();
  if (name == FSelectedFieldName)
    return;
  FSelectedFieldName = name;
  emit OnSelectedFieldChange(this);
}

TField* TDroqDBGridDX::SelectedField() {
  UpdateSelectedField();
  TDataSet* ds = DataSet();
  return ds && ds->Active() && !FSelectedFieldName.isEmpty() ? ds->FindField(FSelectedFieldName) : nullptr;
}

void TDroqDBGridDX::SetSelectedField(TField* Value) {
  const QString name = Value ? Value->FieldName() : QString();
  if (name == FSelectedFieldName)
    return;
  // The name is stored before the focus moves. The move runs currentChanged and with it
  // UpdateSelectedField, which then sees no difference, so the signal below is raised once and not
  // twice.
  FSelectedFieldName = name;
  for (int i = 0; i < FView->ColumnCount(); ++i) {
    TDroqGridColumn* column = FView->ColumnAt(i);
    if (column && column->FieldName() == name && !FView->isColumnHidden(i)) {
      const int row = std::max(FView->currentIndex().row(), 0);
      // The row stays as it is and the selection is untouched. With no focused row yet, the first
      // one is used.
      FView->selectionModel()->setCurrentIndex(FView->model()->index(row, i), QItemSelectionModel::NoUpdate);
      break;
    }
  }
  emit OnSelectedFieldChange(this);
}

void TDroqDBGridDX::SetCellSelect(bool Value) {
  FCellSelect = Value;
  FView->SetCellMultiSelect(Value);
}

void TDroqDBGridDX::SetCellAutoHeight(bool Value) {
  FCellAutoHeight = Value;
  FView->setWordWrap(Value);
  FView->verticalHeader()->setDefaultSectionSize(FView->fontMetrics().height() + 6);
}

void TDroqDBGridDX::SetSorting(bool Value) {
  FSorting = Value;
  FView->SetColumnSorting(Value);
}

bool TDroqDBGridDX::ReadOnly() const { return !FView->Editing(); }

void TDroqDBGridDX::SetReadOnly(bool Value) { FView->SetEditing(!Value); }

void TDroqDBGridDX::SetShowFilter(bool Value) {
  if (FShowFilter == Value)
    return;
  FShowFilter = Value;
  FView->Header()->SetFilterRowVisible(Value);
  for (int i = 0; i < FView->ColumnCount(); ++i) {
    TDroqGridColumn* column = FView->Columns(i);
    TField* field = column->Field();
    // Filtering is offered for fields stored in the data, not for other kinds such as calculated
    // ones. A column whose field is not there at the moment follows the setting alone.
    column->SetFiltering(Value && (!field || field->FieldKind() == fkData));
  }
  UpdateFilterBox();
}

void TDroqDBGridDX::SetHighlightSuspiciousValues(bool Value) {
  if (FHighlightSuspiciousValues == Value)
    return;
  FHighlightSuspiciousValues = Value;
  // Rows answer the question when they are read.
  DataController()->ClearRowCache();
  FView->viewport()->update();
}

bool TDroqDBGridDX::ShowNullValues() const { return !FEmptyLabelEditor->Text().isEmpty(); }

void TDroqDBGridDX::SetShowNullValues(bool Value) {
  if (Value == ShowNullValues())
    return;
  FEmptyLabelEditor->SetText(Value ? QStringLiteral("(null)") : QString());
  RefreshColumns();
  FView->viewport()->update();
}

void TDroqDBGridDX::SetShowHyperlinks(bool Value) {
  if (FShowHyperlinks == Value)
    return;
  FShowHyperlinks = Value;
  RefreshColumns();
  FView->viewport()->update();
}

bool TDroqDBGridDX::ImmediateEditor() const { return FView->ImmediateEditor(); }

void TDroqDBGridDX::SetImmediateEditor(bool Value) { FView->SetImmediateEditor(Value); }

bool TDroqDBGridDX::ColumnAutoWidth() const {
  return FView && FView->horizontalHeader()->sectionResizeMode(0) == QHeaderView::Stretch &&
         FView->horizontalHeader()->count() > 0;
}

void TDroqDBGridDX::SetColumnAutoWidth(bool Value) {
  FView->horizontalHeader()->setSectionResizeMode(Value ? QHeaderView::Stretch : QHeaderView::Interactive);
}

void TDroqDBGridDX::SetAlternateRowColor(bool Value) {
  FAlternateRowColor = Value;
  FView->viewport()->update();
}

void TDroqDBGridDX::SetOddRowColor(int Value) {
  FOddRowColor = Value;
  FView->viewport()->update();
}

void TDroqDBGridDX::SetEvenRowColor(int Value) {
  FEvenRowColor = Value;
  FView->viewport()->update();
}

// ---- Public methods ----------------------------------------------------------------------------------

void TDroqDBGridDX::ProcessMessageLoop() {
  // Delivers what is already posted to the grid and its view, such as the focus correction queued
  // by currentChanged, without taking new input from the user.
  QCoreApplication::sendPostedEvents(this);
  QCoreApplication::sendPostedEvents(FView);
}

// Both sides have to be cleared. If the controller kept its bookmarks, the next model reset would
// select those records again.
void TDroqDBGridDX::ClearSelection() {
  FView->clearSelection();
  DataController()->ClearSelection();
}

int TDroqDBGridDX::VisibleRowCount() const { return FView ? FView->VisibleRowCount() : 0; }

// Opening an editor alone does not put the record into edit state. The first real change does, and
// later changes in the same row find EditingRow already set and return early.
void TDroqDBGridDX::CellEditorChanged(QWidget* Editor, const QModelIndex& Index) {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active() || !Index.isValid() || FView->CellEditor() != Editor ||
      !FView->Delegate()->EditorModified(Editor) || DataController()->EditingRow() == Index.row())
    return;
  DataController()->BeginRowEdit(Index.row());
}

// True means there is nothing left to write, either because no edit was open or because posting
// returned the data set to browse state. A failed post is reported here and shows as false, on
// which currentChanged keeps the focus on the row.
bool TDroqDBGridDX::PostEditing() {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active() || (ds->State() != dsEdit && ds->State() != dsInsert))
    return true;
  try {
    ds->Post();
  } catch (...) {
    HandleException();
  }
  return ds->State() == dsBrowse;
}

// Without WithInsert a newly inserted row is left open, and just the edit of an existing record is
// given up.
void TDroqDBGridDX::CancelEditing(bool WithInsert) {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active() || !(ds->State() == dsEdit || (WithInsert && ds->State() == dsInsert)))
    return;
  try {
    ds->Cancel();
  } catch (...) {
    HandleException();
  }
}

void TDroqDBGridDX::DataSetEvent(TDataEvent Event) {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active() || !FView->IsEditing())
    return;
  const bool editing = ds->State() == dsEdit || ds->State() == dsInsert;
  // The data set is about to settle its pending edit, so the value in the open editor is written
  // first and is not lost. An error from the write is not caught here and reaches whoever raised
  // the event. An editor on another row does not belong to the edited record and is left alone.
  if (Event == deCheckBrowseMode && editing && FView->currentIndex().row() == DataController()->EditingRow())
    FView->WriteCellEditor();
  else if (Event == deUpdateState && !editing)
    FView->DropCellEditor();
}

void TDroqDBGridDX::DeleteSelected(bool Confirm) {
  if (Confirm) {
    // As the Delete key: the question comes first.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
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
    // Qt reports here just rows selected across all columns, so a selection of single cells yields
    // nothing and the focused row is taken instead.
    for (const QModelIndex& index : FView->selectionModel()->selectedRows())
      rows.append(index.row());
    if (rows.isEmpty() && FView->currentIndex().isValid())
      rows.append(FView->currentIndex().row());
    std::sort(rows.begin(), rows.end());
  }
  // Views are silenced during the loop, and the guard switches them on again even if a deletion
  // throws.
  ds->DisableControls();
  auto enable = ScopeExit([ds] { ds->EnableControls(); });
  // From the last, so that each deletion leaves the earlier rows where they are.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    // For rows 2, 5 and 7 the records 8, 6 and 3 are deleted in that order. The record number is
    // read back because a move that did not arrive would otherwise delete whichever record happens
    // to be current.
    ds->SetRecNo(*it + 1);
    if (ds->RecNo() == *it + 1)
      ds->Delete();
  }
  controller->ClearSelection();
}

int TDroqDBGridDX::GetSelectedCount() const { return DataController()->SelectedCount(); }

void TDroqDBGridDX::EnableEditing(bool Value) {
  FView->SetAppending(Value);
  FView->SetDeleting(Value);
  FView->SetEditing(Value);
  FView->SetInserting(Value);
}

bool TDroqDBGridDX::IsFilterRowFocused() const { return FView->IsFilterRowFocused(); }

bool TDroqDBGridDX::ShowCustomFormatDialog() {
  QStringList fields;
  for (int i = 0; i < FView->ColumnCount(); ++i)
    fields.append(FView->Columns(i)->FieldName());
  QList<TGridFormatRule> rules = *FFormatRules;
  if (!ExecuteFormatRulesDialog(this, fields, rules))
    return false;
  SetFormatRules(rules);
  return true;
}

const QList<TGridFormatRule>& TDroqDBGridDX::FormatRules() const { return *FFormatRules; }

void TDroqDBGridDX::SetFormatRules(const QList<TGridFormatRule>& Rules) {
  *FFormatRules = Rules;
  // The rules affect the painting of cells alone, so neither the row cache nor the columns need
  // rebuilding.
  FView->viewport()->update();
}

TGridImageProperties* TDroqDBGridDX::ImageEditor(TImageFormat Format) const {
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

void TDroqDBGridDX::DoDblClick() { emit OnDblClick(this); }

// The properties object is shared by the columns that use the same kind of editor. An override
// that changes it for one column must therefore set it for the others too, or the change carries
// over to them.
void TDroqDBGridDX::InitColumnProperties(TDroqGridColumn* /*Column*/, TGridEditProperties* /*Properties*/) {}

// Closing the data set removes the columns at once, while building new ones is left to the queue.
void TDroqDBGridDX::RefreshColumns() {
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
  // Several events in a row lead to one build, since a build already queued is not queued again.
  // BuildColumns also turns the viewport's painting back on, so the switch-off above depends on
  // this call being made.
  FAsync->DoLater(TThreadMethod(this, &TDroqDBGridDX::BuildColumns), toIfNotQueued);
}

void TDroqDBGridDX::UpdateColumns() {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active())
    return;
  for (int i = 0; i < FView->ColumnCount(); ++i)
    SetupColumn(FView->Columns(i));
  FView->Header()->UpdateFilterEditors();
  FView->viewport()->update();
}

// The settings are put back to their defaults first, because UpdateColumns runs this on existing
// columns too and a leftover callback or editor would outweigh the new choice. A column without a
// field keeps these defaults.
void TDroqDBGridDX::SetupColumn(TDroqGridColumn* Column) {
  Column->OnGetDisplayText = [this](TDroqGridColumn* C, int Row, QString& Text) { GetCellDisplayText(C, Row, Text); };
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
    Column->OnGetProperties = [this](TDroqGridColumn* C, int Row) { return GetTextProperties(C, Row); };
  } else if (type == ftBlob || type == ftGraphic) {
    Column->OnGetProperties = [this](TDroqGridColumn* C, int Row) { return GetBlobProperties(C, Row); };
  } else if (type == ftDate) {
    Column->SetProperties(FDateEditor.get());
    // A date is filtered on leaving the filter editor or pressing Enter. With the delayed mode, a
    // pause in typing would send half a date to the filter.
    Column->SetFilterApplyMode(famOnCellExit);
  } else if (type == ftDateTime) {
    Column->SetProperties(FDateTimeEditor.get());
    Column->SetFilterApplyMode(famOnCellExit);
  } else if (type == ftTime) {
    Column->SetFilterApplyMode(famOnCellExit);
  }
}

bool TDroqDBGridDX::HasValueSelector(TDroqGridColumn* /*Column*/) { return false; }

// ---- Cells ---------------------------------------------------------------------------------------------

TGridEditProperties* TDroqDBGridDX::GetTextProperties(TDroqGridColumn* Column, int /*Row*/) {
  TField* field = Column->Field();
  // Plain text is the starting point. Numbers and currency are tested before links, so a number
  // column does not become rich text when hyperlinks are shown. An override of HasValueSelector
  // decides whether a number gets the editor with a button.
  TGridEditProperties* properties = FTextEditEditor.get();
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

TImageFormat TDroqDBGridDX::PictureFormatOf(qint64 Length, const QByteArray& Head) const {
  // Switched-off images, oversized values and empty heads answer unknown, for which ImageEditor
  // returns null and the cell keeps its blob label.
  if (!FShowImages || Length > GridMaxBlobSize() || Head.isEmpty())
    return ifUnknown;
  IImageTools* tools = ImageTools();
  Assert(tools != nullptr, QStringLiteral("The image tools are not registered."));
  // The format is judged from the first bytes alone, so the whole value is not needed here. The
  // local copy must outlive the buffer, which reads from it directly.
  QByteArray bytes = Head.left(GridPictureHeadBytes);
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  return tools->GetImageFormat(&buffer);
}

TGridEditProperties* TDroqDBGridDX::GetBlobProperties(TDroqGridColumn* Column, int Row) {
  TGridEditProperties* properties = FBlobLabelEditor.get();
  if (const TGridCellValue* cell = DataController()->CellValue(Row, Column->Index())) {
    // A cell marked null can still belong to a record that holds data. For a TDLDataSet the null
    // label is used just when IsValueMissing confirms that the record has no value, and otherwise
    // the cell shows the blob label. For other data sets the mark itself decides.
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

bool TDroqDBGridDX::IsValueMissing(int Row, TDroqGridColumn* Column) {
  try {
    const TGridCellValue* cell = DataController()->CellValue(Row, Column->Index());
    // Missing means that the record's own data was looked at and held nothing. A cell without that
    // information counts as not missing, and so does a failed lookup.
    return cell && cell->HasRecordData && !cell->HasData;
  } catch (...) {
    return false;
  }
}

void TDroqDBGridDX::GetCellDisplayText(TDroqGridColumn* Column, int Row, QString& Text) {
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

// Settles the editor in three steps: the column's answer, the text editor when there is none, and
// the null label for a null value. A null date thus shows the label and not an empty date, while a
// blob label chosen earlier stays because it is a label already.
TGridEditProperties* TDroqDBGridDX::CellProperties(int Row, int Column) {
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

QString TDroqDBGridDX::CellText(int Row, int Column) {
  TGridEditProperties* properties = CellProperties(Row, Column);
  // The cast relies on ekLabel being used for this label class alone. A new class of that kind
  // would need a test of its own here.
  if (properties->Kind() == ekLabel)
    return static_cast<TcxEditRepositoryEmptyLabel*>(properties)->Text();
  const TGridCellValue* cell = DataController()->CellValue(Row, Column);
  QString text = cell ? cell->Text : QString();
  if (TDroqGridColumn* column = FView->ColumnAt(Column); column && column->OnGetDisplayText)
    column->OnGetDisplayText(column, Row, text);
  return text;
}

// ---- Filter -----------------------------------------------------------------------------------------

void TDroqDBGridDX::FilterChanged() {
  auto* ds = dynamic_cast<TDLDataSet*>(DataSet());
  if (ds) {
    // Setting a filter can reopen the data set. With this flag up the data link does not refresh
    // the columns for it, so they and their widths stay as they are.
    FFiltering = true;
    auto busy = BusyCursor();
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
    } catch (...) {
      HandleException();
    }
    // Reached after a failure too, so the kept sort order does not carry over to a later reopen
    // that has nothing to do with the filter.
    if (sql)
      sql->SetKeepOrderClause(false);
  }
  UpdateFilterBox();
}

void TDroqDBGridDX::UpdateFilterBox() {
  TDroqFilterCriteria* criteria = DataController()->Filter();
  FView->Header()->ShowCriteria();
  FFilterText->setText(criteria->FilterText());
  // Without the blocker, setting the check mark would emit toggled, which sets the criteria active
  // again and could lead back into FilterChanged.
  const QSignalBlocker block(FFilterActive);
  FFilterActive->setChecked(criteria->Active());
  FFilterBox->setVisible(FShowFilter);
}

// ---- Links ------------------------------------------------------------------------------------------

void TDroqDBGridDX::URLClick(const QString& URL) {
  if (URL.isEmpty())
    return;
  if (!IsDirectLinkScheme(URL) &&
      MessageDlg(QStringLiteral("This link is not a web or mail address:\n\n%1\n\nOpen it anyway?").arg(URL),
                 mtConfirmation, {mbYes, mbNo}) != mrYes)
    return;
  URLOpener()(URL);
}

// ---- Columns -------------------------------------------------------------------------------------------

void TDroqDBGridDX::CreateAllColumns() {
  FView->ClearColumns();
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active())
    return;
  FView->CreateColumns();
  UpdateColumns();
}

void TDroqDBGridDX::BuildColumns() {
  // The work below can lead back here, for example by raising events, and a second build in the
  // middle of the first would clear columns that are still in use.
  if (FDestroying || FAdjustingColumns)
    return;
  FAdjustingColumns = true;
  auto done = ScopeExit([this] {
    FAdjustingColumns = false;
    FView->viewport()->setUpdatesEnabled(true);
  });
  ++FColumnBuildCount;
  ClearSelection();
  // The widths on screen have to be saved before the columns are cleared further down, since they
  // are gone with them.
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
      // The zero characters keep neighbouring parts apart: without them the names "ab" and "c"
      // would give the same text as "a" and "bc". Name, caption, type and size all count, so a
      // change in any of them rebuilds the columns.
      signature += QChar(0) + field->FieldName() + QChar(0) + field->DisplayName() + QChar(0) +
                   QString::number(int(field->DataType())) + QChar(0) + QString::number(field->Size());
    }
  // Closing a data set gives zero visible fields, so the columns go, but the stored signature
  // stays. Opening the same table again differs just in the column count: the columns are made
  // anew and the remembered widths still apply. Other fields change the signature, and then the
  // widths are cleared as well.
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
    if (otherFields)
      FColWidths.Clear();
    // Measuring comes after the columns exist and after outdated widths are gone, and the layout
    // call below passes the result to the view.
    MeasureColumnWidths();
  }
  FView->ApplyColumnLayout();
}

// ---- Keys and mouse -----------------------------------------------------------------------------------

bool TDroqDBGridDX::EditKeyDown(QWidget* Editor, int Key, Qt::KeyboardModifiers Shift) {
  // The column keeps ahead of the typing: room for the value and two characters more.
  if (FAdjustColumnByText)
    if (TDroqGridColumn* column = FView->FocusedColumn())
      AdjustColumnWidthByText(column, EditorText(Editor) + QStringLiteral("1H"));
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
    // False leaves the key to the editor. Keys that do not move by rows end here, after the column
    // has been widened for the text.
    return false;
  }
  TDataSet* ds = DataSet();
  if ((Shift & ~Qt::KeypadModifier) != Qt::NoModifier || !ds || !ds->Active() || distance == 0)
    return false;
  // The value goes into the record before the cursor moves; editing goes on in the new row.
  emit FView->Delegate()->commitData(Editor);
  // NoHint closes the editor without Qt moving on to a neighbouring cell, as the move is made
  // through the data set next.
  emit FView->Delegate()->closeEditor(Editor, QAbstractItemDelegate::NoHint);
  try {
    ds->MoveBy(distance);
  } catch (...) {
    HandleException();
  }
  // Read after the move, because the view follows the data set's cursor and the current index now
  // lies in the new row. If the move failed, the editor opens again on the old one.
  const QModelIndex current = FView->currentIndex();
  if (current.isValid() && FView->Editing())
    FView->edit(current);
  return true;
}

void TDroqDBGridDX::DoCellDblClick() {
  if (FView->IsFilterRowFocused())
    return;
  if (FRecordEditorOnDblClick)
    EditRecord();
  else
    DoDblClick();
}

// Returning true makes mousePressEvent skip QTableView's own handling, which would treat the press
// as one outside all cells and undo the selection just made. Presses on a real cell return false
// and go the normal way.
bool TDroqDBGridDX::ViewMouseDown(QMouseEvent* Event) {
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
  if (Event->buttons() & Qt::RightButton)
    FView->setFocus(Qt::MouseFocusReason);
  return handled;
}

// ---- Sort ---------------------------------------------------------------------------------------------

QString GridOrderClause(const QList<QPair<QString, bool>>& FieldsDescending) {
  QString clause;
  for (qsizetype i = 0; i < FieldsDescending.size(); ++i) {
    QString name = FieldsDescending[i].first;
    // Brackets cannot enclose a name that contains a closing bracket, so such a name is put in
    // double quotes with its own quotes doubled. The fields Name ascending and a]b descending
    // give: order by [Name], "a]b" DESC.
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
  // An empty list gives an empty string without the leading words, which ApplyGridSortOrder passes
  // on as no sort at all.
  return clause.isEmpty() ? clause : QStringLiteral("order by ") + clause;
}

// Brings the data set into the order the header marks show, for SQL data sets alone. The clause is
// first tried by preparing the statement. Any failure takes the same way out, leaving neither
// marks nor clause.
void ApplyGridSortOrder(TDroqDBGridDX* Grid) {
  auto* ds = dynamic_cast<TDLSQLDataSet*>(Grid->DataSet());
  if (!ds)
    return;
  try {
    const QString clause = Grid->OrderClause();
    // The data set keeps a clause it cannot apply; the grid would then show marks of a sort that
    // does not hold. Preparing is the whole check.
    if (!clause.isEmpty() && ds->Active() && ds->Database() &&
        !ds->Database()->PrepareValidSelect(ds->OrderedSQL(clause)))
      throw Exception(QStringLiteral("The sort order cannot be applied."));
    ds->SetOrderClause(clause);
    // The rows are about to stand in another order, so a selection made in the old one is dropped
    // once the clause has been accepted.
    Grid->ClearSelection();
  } catch (...) {
    // ClearSorting changes the marks without raising OnSortingChanged, so this cannot start
    // another round of sorting.
    Grid->View()->ClearSorting();
    try {
      ds->SetOrderClause(QString());
    } catch (...) {
      // Nothing is shown: the grid is unsorted either way.
    }
  }
}
