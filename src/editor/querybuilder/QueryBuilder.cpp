/*
 * Lets the user build an SQL query as a diagram of tables and joins and as a grid of columns and
 * criteria, both drawn from the one model in FQuery. An edit in the diagram or the grid is posted
 * through Later, changes FQuery and ends in QueryChanged, which rebuilds both views, writes the
 * statement anew and signals the new SQL and layout. Moving a box is the exception: it changes
 * just the stored position and the layout. Boxes, lines and grid rows refer to the model by index,
 * so a change to its lists must be followed by a rebuild.
 */
#include "QueryBuilder.h"

#include "KeyValueSettings.Intf.h"
#include "System.ScopeGuard.h"
#include "System.Services.h"
#include "UI.UxGuide.Intf.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSplitter>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr double cBoxWidth = 180;
constexpr double cPad = 4;

// The context must be the one named in the QT_TRANSLATE_NOOP entries of ColumnSpecs, or their
// captions would find no translation.
QString Tr(const char* text) { return QCoreApplication::translate("TDroqQueryBuilder", text); }

// The position in the list is cast to TQBSortType and back, so the order must follow that enum:
// "Descending" is at 2 and is stored as value 2. The empty text at 0 means no sorting.
QStringList SortTypeTexts() { return {QString(), Tr("Ascending"), Tr("Descending")}; }
// The order matters here too: RebuildGrid picks the text by the value of CriteriaFor, and
// SetRowField takes the text at 1 for qbcGroups and any other text for qbcValues.
QStringList CriteriaForTexts() { return {Tr("Values"), Tr("Groups")}; }
// The empty first entry lets the user take an aggregate away again: SetRowField stores a text that
// is not among the aggregates as an empty string.
QStringList AggregateTexts() {
  QStringList list{QString()};
  list.append(TQueryBuilderQuery::Aggregates());
  return list;
}

// The combo boxes of the grid's choice columns.
class TChoiceDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStringList items;
    switch (index.column()) {
    case TDroqQueryBuilder::gcAggregate:
      items = AggregateTexts();
      break;
    case TDroqQueryBuilder::gcSortType:
      items = SortTypeTexts();
      break;
    case TDroqQueryBuilder::gcCriteriaFor:
      items = CriteriaForTexts();
      break;
    default:
      return QStyledItemDelegate::createEditor(parent, option, index);
    }
    auto* combo = new QComboBox(parent);
    combo->addItems(items);
    // A choice made in the list, with the mouse or the keys, is taken at once; otherwise it would wait
    // for the editor to lose the focus, which a click outside the grid does not always take.
    auto* self = const_cast<TChoiceDelegate*>(this);
    connect(combo, &QComboBox::activated, self, [self, combo] {
      emit self->commitData(combo);
      emit self->closeEditor(combo, QAbstractItemDelegate::NoHint);
    });
    return combo;
  }
  // A text that is not in the list gives -1 from findText, which is raised to 0, so the box then
  // opens on its first entry.
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    if (auto* combo = qobject_cast<QComboBox*>(editor))
      combo->setCurrentIndex(std::max(0, combo->findText(index.data().toString())));
    else
      QStyledItemDelegate::setEditorData(editor, index);
  }
  // The text goes into the cell, not the index; SetRowField later looks it up in the same
  // translated lists, so both sides must use the same functions for them.
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    if (auto* combo = qobject_cast<QComboBox*>(editor))
      model->setData(index, combo->currentText());
    else
      QStyledItemDelegate::setModelData(editor, model, index);
  }

protected:
  // Returning false lets the box still receive the event; what is skipped is the base class's
  // handling, which commits and closes the editor when the focus goes.
  bool eventFilter(QObject* object, QEvent* event) override {
    // The box's own list takes the focus while it is open (and the window may look inactive to the
    // box meanwhile): that is no leaving of the cell, else the cell would close with the old value
    // before the click in the list chose the new one.
    if (event->type() == QEvent::FocusOut)
      if (auto* combo = qobject_cast<QComboBox*>(object); combo && combo->view() && combo->view()->isVisible())
        return false;
    return QStyledItemDelegate::eventFilter(object, event);
  }
};

} // namespace

// ---- A box of the diagram --------------------------------------------------------------------------

class TQBBoxItem : public QGraphicsRectItem {
public:
  // The flags come before setPos, so placing the box already calls itemChange and with it
  // UpdateLines; RebuildDiagram has emptied the list of lines by then. The height counts one title
  // row more than there are columns: with a row height of 20, three columns give 20 * 4 + 4 = 84.
  TQBBoxItem(TDroqQueryBuilder* Builder, int Source) : FBuilder(Builder), FSource(Source) {
    setFlags(ItemIsMovable | ItemIsSelectable | ItemSendsGeometryChanges);
    const TQBSource& source = Builder->FQuery.Sources.at(Source);
    setPos(source.Position);
    setRect(0, 0, cBoxWidth, RowHeight() * (source.Columns.size() + 1) + cPad);
    setToolTip(source.Table.Schema.isEmpty() ? source.Table.Name : source.Table.Schema + u'.' + source.Table.Name);
  }

  int Source() const { return FSource; }
  double RowHeight() const { return QFontMetricsF(FBuilder->FTableFont).height() + cPad; }
  QRectF RowRect(int Row) const { return QRectF(0, RowHeight() * (Row + 1), cBoxWidth, RowHeight()); }
  // The side is at most 13 and leaves 4 units of the row free. In a row 20 high it is min(16, 13)
  // = 13, so in row 0, which spans 20 to 40, the box runs from 23.5 to 36.5.
  QRectF CheckRect(int Row) const {
    const QRectF row = RowRect(Row);
    const double side = std::min(row.height() - 4, 13.0);
    return QRectF(row.left() + cPad, row.center().y() - side / 2, side, side);
  }
  // The title takes the first row height, hence the - 1. With rows 20 high, y = 45 gives 2 - 1 =
  // 1, and y = 10 on the title gives -1. The strip below the last row gives -1 as well.
  int RowAt(QPointF Local) const {
    const int row = static_cast<int>(Local.y() / RowHeight()) - 1;
    return row >= 0 && row < Columns().size() ? row : -1;
  }
  // A reference into the builder's query: it must not be held across a change of the query, which
  // may replace the list.
  const QStringList& Columns() const { return FBuilder->FQuery.Sources.at(FSource).Columns; }

  void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget* widget) override {
    const TQBSource& source = FBuilder->FQuery.Sources.at(FSource);
    const QPalette palette = FBuilder->palette();
    painter->setFont(FBuilder->FTableFont);
    painter->fillRect(rect(), FBuilder->FTableColor);
    const QRectF title(0, 0, cBoxWidth, RowHeight());
    painter->fillRect(title, isSelected() ? palette.color(QPalette::Highlight) : palette.color(QPalette::Button));
    painter->setPen(isSelected() ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::ButtonText));
    QString caption = source.Table.Name;
    if (!source.Alias.isEmpty())
      caption += QStringLiteral(" (") + source.Alias + u')';
    painter->drawText(title.adjusted(cPad, 0, -cPad, 0), Qt::AlignVCenter | Qt::AlignLeft, caption);
    painter->setPen(palette.color(QPalette::Text));
    for (int i = 0; i < source.Columns.size(); ++i) {
      QStyleOptionButton check;
      check.rect = CheckRect(i).toRect();
      check.state =
          QStyle::State_Enabled |
          (FBuilder->FQuery.IsColumnOutput(FSource, source.Columns[i]) ? QStyle::State_On : QStyle::State_Off);
      check.palette = palette;
      QStyle* style = widget ? widget->style() : QApplication::style();
      style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &check, painter, widget);
      const QRectF row = RowRect(i);
      painter->drawText(row.adjusted(CheckRect(i).right() + cPad, 0, -cPad, 0), Qt::AlignVCenter | Qt::AlignLeft,
                        source.Columns[i]);
    }
    painter->setPen(FBuilder->FBorderColor);
    painter->drawRect(rect());
  }

protected:
  // The lines follow the box while it is being dragged; the position in the query is not touched
  // until the button is released.
  QVariant itemChange(GraphicsItemChange Change, const QVariant& Value) override {
    if (Change == ItemPositionHasChanged)
      FBuilder->UpdateLines();
    return QGraphicsRectItem::itemChange(Change, Value);
  }

  // A left press on a column row is kept from the base class, so it can become a click or a join
  // drag. With -1 (the title, or another button) the base class handles the press, and that is how
  // a box is selected and moved by its title.
  void mousePressEvent(QGraphicsSceneMouseEvent* Event) override {
    FPressRow = Event->button() == Qt::LeftButton ? RowAt(Event->pos()) : -1;
    FDragLine = nullptr;
    if (FPressRow < 0) {
      QGraphicsRectItem::mousePressEvent(Event);
      return;
    }
    Event->accept();
  }

  void mouseMoveEvent(QGraphicsSceneMouseEvent* Event) override {
    if (FPressRow < 0) {
      QGraphicsRectItem::mouseMoveEvent(Event);
      return;
    }
    // Below the system's drag distance the press still counts as a click, so a slightly shaky hand
    // ticks the column instead of starting a join.
    if (!FDragLine && (Event->screenPos() - Event->buttonDownScreenPos(Qt::LeftButton)).manhattanLength() <
                          QApplication::startDragDistance())
      return;
    if (!FDragLine) {
      FDragLine = scene()->addLine(QLineF(), QPen(FBuilder->palette().color(QPalette::Highlight), 1, Qt::DashLine));
      // Above the boxes, which stay at the default 0, so the line remains visible while it crosses
      // them.
      FDragLine->setZValue(10);
    }
    FDragLine->setLine(QLineF(mapToScene(RowRect(FPressRow).center()), Event->scenePos()));
  }

  void mouseReleaseEvent(QGraphicsSceneMouseEvent* Event) override {
    if (FPressRow < 0) {
      QGraphicsRectItem::mouseReleaseEvent(Event);
      if (pos() != FBuilder->FQuery.Sources.at(FSource).Position) {
        // The work runs after this handler, and the rebuild it may lead to deletes the box. So the
        // lambdas take copies of the builder, the index and the values, and not the box itself.
        TDroqQueryBuilder* builder = FBuilder;
        const int source = FSource;
        const QPointF place = pos();
        builder->Later([builder, source, place] { builder->MoveSource(source, place); });
      }
      return;
    }
    const QString column = Columns().value(FPressRow);
    TDroqQueryBuilder* builder = FBuilder;
    const int source = FSource;
    // A drag ends in a join when it is let go over a column row of another box; over a title, an
    // empty place or the box it started from, the line just vanishes.
    if (FDragLine) {
      delete FDragLine;
      FDragLine = nullptr;
      int target = -1;
      QString targetColumn;
      if (builder->ColumnAt(Event->scenePos(), target, targetColumn) && target != source)
        builder->Later([=] { builder->AddJoin(source, column, target, targetColumn); });
    } else if (CheckRect(FPressRow).adjusted(-2, -2, 2, 2).contains(Event->pos()) ||
               RowRect(FPressRow).contains(Event->pos())) {
      // The new state is the opposite of what the query says now. Without a drag, letting go
      // outside the pressed row changes nothing.
      const bool checked = !builder->FQuery.IsColumnOutput(source, column);
      builder->Later([=] { builder->SetColumnChecked(source, column, checked); });
    }
    FPressRow = -1;
  }

private:
  TDroqQueryBuilder* FBuilder;
  int FSource;
  int FPressRow = -1;
  QGraphicsLineItem* FDragLine = nullptr;
};

// ---- The control -----------------------------------------------------------------------------------

const std::array<TDroqQueryBuilder::TColumnSpec, TDroqQueryBuilder::gcCount>& TDroqQueryBuilder::ColumnSpecs() {
  // Entry i describes grid column i: the widths, the captions and the stored settings are all
  // matched by position, so the order must be that of the gc constants. Captions stay untranslated
  // here and go through Tr where they are used; the suffix is never shown, it just widens the text
  // that ResizeColumns measures.
  static const std::array<TColumnSpec, gcCount> specs{{
      {"QueryBuilder.SelectColumnWidth", QT_TRANSLATE_NOOP("TDroqQueryBuilder", "Output"), "ZZ", 50},
      {"QueryBuilder.ExpressionColumnWidth", QT_TRANSLATE_NOOP("TDroqQueryBuilder", "Expression"), "ZZ", 160},
      {"QueryBuilder.AggregateColumnWidth", QT_TRANSLATE_NOOP("TDroqQueryBuilder", "Aggregate"), "ZZ", 70},
      {"QueryBuilder.AliasColumnWidth", QT_TRANSLATE_NOOP("TDroqQueryBuilder", "Alias"), "ZZ", 80},
      {"QueryBuilder.SortTypeColumnWidth", QT_TRANSLATE_NOOP("TDroqQueryBuilder", "Sort Type"), "ZZ", 80},
      {"QueryBuilder.SortOrderColumnWidth", QT_TRANSLATE_NOOP("TDroqQueryBuilder", "Sort Order"), "ZZ", 60},
      {"QueryBuilder.GroupingColumnWidth", QT_TRANSLATE_NOOP("TDroqQueryBuilder", "Grouping"), "ZZZZZ", 60},
      {"QueryBuilder.GroupingTypeColumnWidth", QT_TRANSLATE_NOOP("TDroqQueryBuilder", "Group By"), "ZZ", 60},
      {"QueryBuilder.ConditionsTypeColumnWidth", QT_TRANSLATE_NOOP("TDroqQueryBuilder", "Criteria for"), "ZZ", 80},
      {"QueryBuilder.ConditionsColumnWidth", QT_TRANSLATE_NOOP("TDroqQueryBuilder", "Criteria"), "ZZ", 160},
  }};
  return specs;
}

TDroqQueryBuilder::TDroqQueryBuilder(QWidget* Parent) : QWidget(Parent), FTableFont(font()) {
  for (int i = 0; i < gcCount; ++i)
    FWidths[i] = ColumnSpecs()[i].DefaultWidth;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FVertSplitter = new QSplitter(Qt::Vertical, this);
  FVertSplitter->setHandleWidth(6);
  layout->addWidget(FVertSplitter);
  // A widget created with a splitter as its parent is added to it, so the order of creation is the
  // order on screen: the object list left of the diagram, and the grid below both.
  FHorzSplitter = new QSplitter(Qt::Horizontal, FVertSplitter);
  FHorzSplitter->setHandleWidth(6);

  FObjectList = new QTreeWidget(FHorzSplitter);
  FObjectList->setObjectName(QStringLiteral("ObjectList"));
  FObjectList->setHeaderHidden(true);
  FObjectList->setDragEnabled(false);
  // A double-click activates the item too (or a single click, where the style says so): one signal,
  // or a double-click would add the object twice.
  connect(FObjectList, &QTreeWidget::itemActivated, this, &TDroqQueryBuilder::ObjectActivated);

  FDiagramPanel = new QWidget(FHorzSplitter);
  auto* diagramLayout = new QVBoxLayout(FDiagramPanel);
  diagramLayout->setContentsMargins(0, 0, 0, 0);
  diagramLayout->setSpacing(2);
  FNoteLabel = new QLabel(FDiagramPanel);
  FNoteLabel->setObjectName(QStringLiteral("NoteLabel"));
  FNoteLabel->setWordWrap(true);
  FNoteLabel->setVisible(false);
  diagramLayout->addWidget(FNoteLabel);
  FScene = new QGraphicsScene(this);
  FDiagram = new QGraphicsView(FScene, FDiagramPanel);
  FDiagram->setObjectName(QStringLiteral("Diagram"));
  FDiagram->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  FDiagram->setRenderHint(QPainter::Antialiasing);
  FDiagram->setContextMenuPolicy(Qt::CustomContextMenu);
  // A scroll area reports this position in viewport coordinates, which is what mapToScene expects
  // and why the global position is taken from the viewport too.
  connect(FDiagram, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    if (QMenu* menu = BuildPopupMenu(FDiagram->mapToScene(at)))
      menu->popup(FDiagram->viewport()->mapToGlobal(at));
  });
  diagramLayout->addWidget(FDiagram, 1);
  FHorzSplitter->setStretchFactor(1, 1);
  FHorzSplitter->setSizes({180, 600});

  FGrid = new QTableWidget(0, gcCount, FVertSplitter);
  FGrid->setObjectName(QStringLiteral("CriteriaGrid"));
  FGrid->setItemDelegate(new TChoiceDelegate(FGrid));
  FGrid->verticalHeader()->setDefaultSectionSize(FGrid->fontMetrics().height() + 6);
  QStringList captions;
  for (const TColumnSpec& spec : ColumnSpecs())
    captions.append(Tr(spec.Caption));
  FGrid->setHorizontalHeaderLabels(captions);
  connect(FGrid, &QTableWidget::itemChanged, this, &TDroqQueryBuilder::GridItemChanged);
  FVertSplitter->setStretchFactor(0, 3);
  FVertSplitter->setStretchFactor(1, 1);

  if (std::shared_ptr<IUxGuide> guide = TryGetService<IUxGuide>())
    guide->AddObserver(TPropertyChangedEvent(this, &TDroqQueryBuilder::GuideChanged));
  // The order counts: the colours need the scene and the grid, and the stored widths must replace
  // the defaults before ResizeColumns raises them to the caption widths and hands them to the
  // grid.
  ApplySkinColors();
  LoadColumnWidths();
  ResizeColumns();
  RebuildGrid();
}

TDroqQueryBuilder::~TDroqQueryBuilder() {
  // Built from the same object and method as in the constructor, so that the guide can find the
  // entry; left in place, it would point to a destroyed widget.
  if (std::shared_ptr<IUxGuide> guide = TryGetService<IUxGuide>())
    guide->RemoveObserver(TPropertyChangedEvent(this, &TDroqQueryBuilder::GuideChanged));
  // A destructor is noexcept by default, so an exception leaving it would end the program.
  try {
    SaveColumnWidths();
  } catch (...) {
    // The settings may be gone at the end of the run: the widths are then not kept.
  }
}

void TDroqQueryBuilder::GuideChanged(QObject*, const QString&) { ResizeColumns(); }

// Without a syntax provider the quote pair keeps the default of TQBWriteStyle.
TQBWriteStyle TDroqQueryBuilder::WriteStyle() const {
  TQBWriteStyle style;
  if (FSyntaxProvider)
    style.QuotePair = FSyntaxProvider->QuotePair();
  style.KeywordCase = FKeywordCase;
  return style;
}

// The letter case affects the text alone, so the diagram, the grid and the layout are left as they
// are.
void TDroqQueryBuilder::SetKeywordCase(TSQLLetterCase Value) {
  if (Value == FKeywordCase)
    return;
  FKeywordCase = Value;
  RewriteSQL();
}

void TDroqQueryBuilder::QuotesChanged() { RewriteSQL(); }

void TDroqQueryBuilder::SetNote(const QString& Value) {
  FNote = Value;
  FNoteLabel->setText(Value);
  FNoteLabel->setVisible(!Value.isEmpty());
}

// A query that cannot be written gives an empty statement and shows the reason as the note. The
// signal is sent just when the text differs from the last one, and after FSQL is set, so a handler
// already finds the new text.
void TDroqQueryBuilder::RewriteSQL() {
  QString sql;
  try {
    sql = FQuery.SQL(WriteStyle());
  } catch (const Exception& e) {
    SetNote(e.Message());
    sql.clear();
  }
  if (sql == FSQL)
    return;
  FSQL = sql;
  emit OnSQLUpdated(this);
}

// ByUser is false when a layout is loaded or the query is cleared: the note and the layout text
// then stay as the caller left them and no layout change is signalled. The note is cleared first,
// because RewriteSQL may set a new one that has to remain visible.
void TDroqQueryBuilder::QueryChanged(bool ByUser) {
  if (ByUser)
    SetNote(QString());
  RebuildDiagram();
  RebuildGrid();
  RewriteSQL();
  if (ByUser) {
    FLayoutText = FQuery.ToLayout();
    emit OnLayoutChange(this);
  }
}

// Runs the work from the event loop once the current handler has returned. This matters because a
// rebuild deletes the very boxes and cells whose events ask for it. With this object as the
// context, the work is dropped if the builder is destroyed first.
void TDroqQueryBuilder::Later(std::function<void()> Work) { QTimer::singleShot(0, this, std::move(Work)); }

// The text is parsed into a local query, so a statement that cannot be read leaves the present
// diagram alone and just sets the note. The column lookup answers with an empty list when there is
// no metadata provider.
bool TDroqQueryBuilder::LoadSQL(const QString& Value) {
  TQueryBuilderQuery query;
  try {
    const QPointer<TDroqSQLiteMetadataProvider> provider = FMetadataProvider;
    query = TQueryBuilderQuery::FromSQL(
        Value, [provider](const TQualifiedName& name) { return provider ? provider->Columns(name) : QStringList(); });
  } catch (const Exception& e) {
    SetNote(e.Message());
    return false;
  }
  FQuery = query;
  QueryChanged(true);
  return true;
}

// The text is kept before it is read, and QueryChanged(false) does not write it anew. That is how
// an unreadable layout outlives the empty diagram until an edit by the user replaces it.
void TDroqQueryBuilder::SetLayoutSQL(const QString& Value) {
  FLayoutText = Value;
  QString error;
  TQueryBuilderQuery query;
  if (TQueryBuilderQuery::FromLayout(Value, query, error)) {
    SetNote(QString());
    FQuery = query;
    RefreshSourceColumns();
  } else {
    FQuery.Clear();
    SetNote(Tr("The stored layout could not be read (%1) The diagram starts empty; the stored layout is kept "
               "until the diagram is changed.")
                .arg(error));
  }
  QueryChanged(false);
}

void TDroqQueryBuilder::Clear() {
  FQuery.Clear();
  SetNote(QString());
  QueryChanged(false);
}

// Brings the column lists of a loaded layout up to date with the database. Without a connection,
// or when the provider knows no columns for a table, the stored list stays.
void TDroqQueryBuilder::RefreshSourceColumns() {
  if (!FMetadataProvider || !FMetadataProvider->Connected())
    return;
  for (int i = 0; i < FQuery.Sources.size(); ++i) {
    TQBSource& source = FQuery.Sources[i];
    QStringList columns = FMetadataProvider->Columns(source.Table);
    if (columns.isEmpty())
      continue;
    // A column still used by a row or a join is added back even if the database no longer lists
    // it: with a, b from the provider and a join on c, the box shows a, b, c. Its line and its
    // tick thus keep a row to belong to.
    const auto keep = [&](const QString& column) {
      if (!columns.contains(column))
        columns.append(column);
    };
    for (const TQBRow& row : FQuery.Rows)
      if (row.Source == i)
        keep(row.Column);
    for (const TQBJoin& join : FQuery.Joins) {
      if (join.Left == i)
        keep(join.LeftColumn);
      if (join.Right == i)
        keep(join.RightColumn);
    }
    source.Columns = columns;
  }
}

// ---- Metadata ----------------------------------------------------------------------------------------

void TDroqQueryBuilder::RefreshMetadata() {
  if (!FSyntaxProvider)
    throw Exception(Tr("Syntax provider is not specified"));
  if (!FMetadataProvider)
    throw Exception(Tr("Metadata provider is not specified"));
  // The guard turns painting on again also when loading throws; the list would otherwise stay
  // frozen.
  FObjectList->setUpdatesEnabled(false);
  auto restore = ScopeExit([this] { FObjectList->setUpdatesEnabled(true); });
  ClearMetadata();
  auto* tables = new QTreeWidgetItem(FObjectList, {Tr("Tables")});
  auto* views = new QTreeWidgetItem(FObjectList, {Tr("Views")});
  for (const QString& database : FMetadataProvider->DatabaseNames()) {
    QList<TQBMetadataObject> objects;
    FMetadataProvider->LoadMetadataObjects(database == u"main" ? QString() : database, objects);
    for (const TQBMetadataObject& object : objects) {
      FObjects.append(object);
      const QString text =
          object.Name.Schema.isEmpty() ? object.Name.Name : object.Name.Schema + u'.' + object.Name.Name;
      auto* item = new QTreeWidgetItem(object.Kind == qokView ? views : tables, {text});
      // The index of the object just appended, so 2 for the third one; ObjectActivated reads it
      // back. The two headings carry no such value.
      item->setData(0, Qt::UserRole, static_cast<int>(FObjects.size()) - 1);
      if (object.System)
        item->setForeground(0, palette().color(QPalette::Disabled, QPalette::Text));
      emit OnMetadataObjectAdded(this);
    }
  }
  FObjectList->expandAll();
}

// Both go together, since the items of the tree hold indexes into FObjects.
void TDroqQueryBuilder::ClearMetadata() {
  FObjects.clear();
  FObjectList->clear();
}

void TDroqQueryBuilder::ObjectActivated(QTreeWidgetItem* Item) {
  // The headings "Tables" and "Views" give an invalid value here, so activating them adds nothing.
  const QVariant index = Item ? Item->data(0, Qt::UserRole) : QVariant();
  if (index.isValid())
    AddObject(FObjects.value(index.toInt()).Name);
}

// ---- What the user does ----------------------------------------------------------------------------

int TDroqQueryBuilder::AddObject(const TQualifiedName& Name) {
  // The first box goes to (20, 20), a later one to the right of the last source with a gap of 40:
  // after a box at x = 20 the next x is 20 + 180 + 40 = 240.
  QPointF place(20, 20);
  if (!FQuery.Sources.isEmpty())
    place = FQuery.Sources.last().Position + QPointF(cBoxWidth + 40, 0);
  const QStringList columns = FMetadataProvider ? FMetadataProvider->Columns(Name) : QStringList();
  const int source = FQuery.AddSource(Name, columns, place);
  QueryChanged(true);
  return source;
}

void TDroqQueryBuilder::RemoveSource(int Source) {
  FQuery.RemoveSource(Source);
  QueryChanged(true);
}

void TDroqQueryBuilder::SetColumnChecked(int Source, const QString& Column, bool Checked) {
  FQuery.SetColumnOutput(Source, Column, Checked);
  QueryChanged(true);
}

// A join that the query refuses leaves everything as it was, with no rebuild and no signal.
bool TDroqQueryBuilder::AddJoin(int Left, const QString& LeftColumn, int Right, const QString& RightColumn) {
  TQBJoin join;
  join.Left = Left;
  join.LeftColumn = LeftColumn;
  join.Right = Right;
  join.RightColumn = RightColumn;
  if (!FQuery.AddJoin(join))
    return false;
  QueryChanged(true);
  return true;
}

void TDroqQueryBuilder::RemoveJoin(int Join) {
  // The index was taken when the menu was built and arrives by way of Later, so it is checked
  // against the list as it is now.
  if (Join < 0 || Join >= FQuery.Joins.size())
    return;
  FQuery.Joins.removeAt(Join);
  QueryChanged(true);
}

// Needs no rebuild after a drag, as the box already stands at the new place, and the statement is
// not rewritten. An unchanged position sends no signal.
void TDroqQueryBuilder::MoveSource(int Source, QPointF Position) {
  if (Source < 0 || Source >= FQuery.Sources.size() || FQuery.Sources[Source].Position == Position)
    return;
  FQuery.Sources[Source].Position = Position;
  FLayoutText = FQuery.ToLayout();
  emit OnLayoutChange(this);
}

void TDroqQueryBuilder::Rearrange() {
  FQuery.Rearrange();
  QueryChanged(true);
}

// Row may be one past the last: that is the blank row at the foot of the grid, and a value entered
// there appends a new row. With three rows, 0 to 2 are changed, 3 appends, and 4 or -1 is refused.
bool TDroqQueryBuilder::SetRowField(int Row, TGridColumn Column, const QVariant& Value) {
  const bool adding = Row == FQuery.Rows.size();
  if (Row < 0 || Row > FQuery.Rows.size())
    return false;
  // The change is tried on a copy, so a value that fails the check below leaves FQuery untouched;
  // RebuildGrid then puts the old values back into the cells.
  TQueryBuilderQuery changed = FQuery;
  if (adding)
    changed.Rows.append(TQBRow());
  TQBRow& row = changed.Rows[Row];
  const QString text = Value.toString().trimmed();
  switch (Column) {
  case gcOutput:
    row.Output = Value.toBool();
    break;
  case gcExpression:
    // A row that belongs to a source takes its expression from the column, so it cannot be
    // overwritten here; RebuildGrid makes that cell read-only.
    if (row.Source >= 0)
      return false;
    row.Expression = text;
    break;
  case gcAggregate:
    row.Aggregate = TQueryBuilderQuery::Aggregates().contains(text) ? text : QString();
    break;
  case gcAlias:
    row.Alias = text;
    break;
  case gcSortType:
    // A text that is not in the list gives -1, raised to 0, which is the empty entry.
    row.SortType = static_cast<TQBSortType>(std::max(0, static_cast<int>(SortTypeTexts().indexOf(text))));
    break;
  case gcSortOrder:
    // Text that is not a number becomes 0, which the grid shows as an empty cell; clearing the
    // cell therefore removes the sort position.
    row.SortOrder = text.toInt();
    break;
  case gcGrouping:
    row.Grouping = Value.toBool();
    break;
  case gcGroupBy:
    row.GroupOrder = text.toInt();
    break;
  case gcCriteriaFor:
    row.CriteriaFor = text == CriteriaForTexts().value(1) ? qbcGroups : qbcValues;
    break;
  case gcCriteria:
    row.Criteria = text;
    break;
  default:
    return false;
  }
  try {
    // Checked before it is taken: a criterion or expression that is not one expression never reaches
    // the statement.
    (void)changed.RowCondition(Row, WriteStyle());
    (void)changed.SQL(WriteStyle());
  } catch (const Exception& e) {
    SetNote(e.Message());
    RebuildGrid();
    return false;
  }
  FQuery = changed;
  QueryChanged(true);
  return true;
}

// ---- Drawing -----------------------------------------------------------------------------------------

void TDroqQueryBuilder::RebuildDiagram() {
  // The two lists go before the scene, because clear deletes the items they point to, and the
  // constructor of a box already calls UpdateLines, which must find no old lines. Box i and line i
  // belong to source i and join i.
  FLines.clear();
  FBoxes.clear();
  FScene->clear();
  for (int i = 0; i < FQuery.Sources.size(); ++i) {
    auto* box = new TQBBoxItem(this, i);
    FScene->addItem(box);
    FBoxes.append(box);
  }
  for (int i = 0; i < FQuery.Joins.size(); ++i) {
    auto* line = FScene->addLine(QLineF(), QPen(palette().color(QPalette::WindowText), 1.5));
    // Below the boxes, so a line does not run across their text. The index stored next is what
    // JoinAt returns.
    line->setZValue(-1);
    line->setData(0, i);
    FLines.append(line);
  }
  UpdateLines();
  // The union keeps the origin in the scene rectangle. With a single box at x = 300 it would
  // otherwise begin near 280, and the left-aligned view would show the box at its left edge
  // instead of where it was put.
  FScene->setSceneRect(FScene->itemsBoundingRect().adjusted(-20, -20, 40, 40).united(QRectF(0, 0, 10, 10)));
}

void TDroqQueryBuilder::UpdateLines() {
  // Also called while the diagram is being built, when boxes may still be missing; such lines are
  // passed over and set by the last call in RebuildDiagram.
  for (int i = 0; i < FLines.size() && i < FQuery.Joins.size(); ++i) {
    const TQBJoin& join = FQuery.Joins[i];
    if (join.Left >= FBoxes.size() || join.Right >= FBoxes.size())
      continue;
    // The line leaves each box on the side that faces the other.
    const bool leftFirst = FBoxes[join.Left]->pos().x() <= FBoxes[join.Right]->pos().x();
    // With the left box at x = 20 and the right one at x = 240, the line runs from 20 + 180 = 200
    // to 240; once the boxes have changed places, each end moves to the other side of its box.
    FLines[i]->setLine(QLineF(ColumnAnchor(join.Left, join.LeftColumn, leftFirst),
                              ColumnAnchor(join.Right, join.RightColumn, !leftFirst)));
  }
}

// In scene coordinates; an unknown source or column gives an empty rectangle.
QRectF TDroqQueryBuilder::ColumnCheckRect(int Source, const QString& Column) const {
  if (Source < 0 || Source >= FBoxes.size())
    return QRectF();
  const int row = FBoxes[Source]->Columns().indexOf(Column);
  return row < 0 ? QRectF() : FBoxes[Source]->mapRectToScene(FBoxes[Source]->CheckRect(row));
}

QPointF TDroqQueryBuilder::ColumnAnchor(int Source, const QString& Column, bool RightSide) const {
  if (Source < 0 || Source >= FBoxes.size())
    return QPointF();
  TQBBoxItem* box = FBoxes[Source];
  const int row = box->Columns().indexOf(Column);
  // A column that the box does not list is anchored to the title row, so the join still has a
  // visible line.
  const QRectF rect = row < 0 ? QRectF(0, 0, cBoxWidth, box->RowHeight()) : box->RowRect(row);
  return box->mapToScene(QPointF(RightSide ? rect.right() : rect.left(), rect.center().y()));
}

int TDroqQueryBuilder::SourceAt(QPointF ScenePos) const {
  for (TQBBoxItem* box : FBoxes)
    if (box->sceneBoundingRect().contains(ScenePos))
      return box->Source();
  return -1;
}

// Source is written even when the result is false: -1 beside the boxes, the index of the box on
// its title. Column is set just on success.
bool TDroqQueryBuilder::ColumnAt(QPointF ScenePos, int& Source, QString& Column) const {
  Source = SourceAt(ScenePos);
  if (Source < 0)
    return false;
  const int row = FBoxes[Source]->RowAt(FBoxes[Source]->mapFromScene(ScenePos));
  if (row < 0)
    return false;
  Column = FBoxes[Source]->Columns().at(row);
  return true;
}

int TDroqQueryBuilder::JoinAt(QPointF ScenePos) const {
  for (QGraphicsLineItem* line : FLines) {
    QPainterPathStroker stroker;
    // A bare line has no area to hit. The stroke of width 8 makes a click count up to 4 units to
    // either side of it. The lines are placed by setLine and not moved, so their own coordinates
    // are those of the scene.
    stroker.setWidth(8);
    QPainterPath path;
    path.moveTo(line->line().p1());
    path.lineTo(line->line().p2());
    if (stroker.createStroke(path).contains(ScenePos))
      return line->data(0).toInt();
  }
  return -1;
}

// ---- The grid ----------------------------------------------------------------------------------------

void TDroqQueryBuilder::RebuildGrid() {
  // Filling the cells sends itemChanged just as typing does; the flag keeps GridItemChanged from
  // taking these for edits. The guard resets it on every way out.
  FFillingGrid = true;
  auto done = ScopeExit([this] { FFillingGrid = false; });
  FGrid->setRowCount(static_cast<int>(FQuery.Rows.size()) + 1);
  for (int r = 0; r <= FQuery.Rows.size(); ++r) {
    const bool blank = r == FQuery.Rows.size();
    const TQBRow row = blank ? TQBRow() : FQuery.Rows[r];
    const auto set = [&](int column, const QString& text, bool editable = true) {
      auto* item = new QTableWidgetItem(text);
      Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
      if (editable)
        flags |= Qt::ItemIsEditable;
      item->setFlags(flags);
      FGrid->setItem(r, column, item);
    };
    const auto check = [&](int column, bool on) {
      auto* item = new QTableWidgetItem();
      item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
      // The blank row shows empty boxes whatever the defaults of TQBRow are.
      item->setCheckState(on && !blank ? Qt::Checked : Qt::Unchecked);
      FGrid->setItem(r, column, item);
    };
    check(gcOutput, row.Output);
    // For a row tied to a source the cell shows the source's key and the column, and is not
    // editable; a free expression shows its own text and is.
    QString expression = row.Expression;
    if (row.Source >= 0 && row.Source < FQuery.Sources.size())
      expression = FQuery.Sources[row.Source].Key() + u'.' + row.Column;
    set(gcExpression, expression, row.Source < 0);
    set(gcAggregate, row.Aggregate);
    set(gcAlias, row.Alias);
    set(gcSortType, SortTypeTexts().value(row.SortType));
    set(gcSortOrder, row.SortOrder > 0 ? QString::number(row.SortOrder) : QString());
    check(gcGrouping, row.Grouping);
    set(gcGroupBy, row.GroupOrder > 0 ? QString::number(row.GroupOrder) : QString());
    set(gcCriteriaFor, blank ? QString() : CriteriaForTexts().value(row.CriteriaFor));
    set(gcCriteria, row.Criteria);
  }
}

void TDroqQueryBuilder::GridItemChanged(QTableWidgetItem* Item) {
  if (FFillingGrid || !Item)
    return;
  const int column = Item->column();
  // Tick cells carry no text, so their check state is the value; the other columns pass their text
  // on for SetRowField to interpret.
  const QVariant value = (column == gcOutput || column == gcGrouping) ? QVariant(Item->checkState() == Qt::Checked)
                                                                      : QVariant(Item->text());
  const int row = Item->row();
  // The grid is rebuilt by the change: not while its own signal runs.
  Later([this, row, column, value] { SetRowField(row, static_cast<TGridColumn>(column), value); });
}

// ---- Column widths -----------------------------------------------------------------------------------

void TDroqQueryBuilder::LoadColumnWidths() {
  std::shared_ptr<IKeyValueSettings> settings = TryGetService<IKeyValueSettings>();
  if (!settings)
    return;
  for (int i = 0; i < gcCount; ++i) {
    bool ok = false;
    // Missing, unreadable, zero or negative values leave the default width: " 120 " gives 120,
    // while an empty text or "0" changes nothing.
    const int width = settings->GetValues(QLatin1String(ColumnSpecs()[i].SettingKey)).trimmed().toInt(&ok);
    if (ok && width > 0)
      FWidths[i] = width;
  }
}

// Reads the widths from the grid and not from FWidths, so columns the user has dragged are stored
// as they stand.
void TDroqQueryBuilder::SaveColumnWidths() {
  std::shared_ptr<IKeyValueSettings> settings = TryGetService<IKeyValueSettings>();
  if (!settings)
    return;
  for (int i = 0; i < gcCount; ++i)
    settings->SetValues(QLatin1String(ColumnSpecs()[i].SettingKey), QString::number(FGrid->columnWidth(i)));
}

void TDroqQueryBuilder::ResizeColumns() {
  const QFontMetrics metrics(FGrid->horizontalHeader()->font());
  for (int i = 0; i < gcCount; ++i) {
    const QString caption = Tr(ColumnSpecs()[i].Caption) + QLatin1String(ColumnSpecs()[i].Suffix);
    // The caption is the lower limit and the width is not reduced here: a width of 50 with a
    // caption measuring 62 becomes 62, and 160 stays 160.
    FWidths[i] = std::max(FWidths[i], metrics.horizontalAdvance(caption));
    FGrid->setColumnWidth(i, FWidths[i]);
  }
}

// ---- Look ----------------------------------------------------------------------------------------------

void TDroqQueryBuilder::ApplySkinColors() {
  // A palette or style change can call this through changeEvent, so it does nothing as long as the
  // scene or the grid is not there.
  if (!FScene || !FGrid)
    return;
  const QPalette p = palette();
  FBorderColor = QColor(0xC0, 0xC0, 0xC0);
  FTableColor = p.color(QPalette::Base);
  FScene->setBackgroundBrush(p.color(QPalette::Button));
  // Starts from the grid's own palette, so the roles not set here keep their colours.
  QPalette gridPalette = FGrid->palette();
  gridPalette.setColor(QPalette::Base, p.color(QPalette::Base));
  gridPalette.setColor(QPalette::Text, p.color(QPalette::WindowText));
  FGrid->setPalette(gridPalette);
  FScene->update();
  update();
}

void TDroqQueryBuilder::changeEvent(QEvent* Event) {
  QWidget::changeEvent(Event);
  if (Event->type() == QEvent::PaletteChange || Event->type() == QEvent::StyleChange)
    ApplySkinColors();
}

QFont TDroqQueryBuilder::GridFont() const { return FGrid->font(); }

// The row height follows the font with the same margin of 6 as in the constructor, and the
// captions are measured again.
void TDroqQueryBuilder::SetGridFont(const QFont& Value) {
  FGrid->setFont(Value);
  FGrid->verticalHeader()->setDefaultSectionSize(QFontMetrics(Value).height() + 6);
  ResizeColumns();
}

QFont TDroqQueryBuilder::TreeFont() const { return FObjectList->font(); }

void TDroqQueryBuilder::SetTreeFont(const QFont& Value) { FObjectList->setFont(Value); }

// The row height comes from this font and the size of a box is fixed when it is made, so a repaint
// would not do: the boxes are made anew.
void TDroqQueryBuilder::SetTableFont(const QFont& Value) {
  FTableFont = Value;
  RebuildDiagram();
}

// ---- Popup menu ------------------------------------------------------------------------------------------

QMenu* TDroqQueryBuilder::BuildPopupMenu(QPointF ScenePos) {
  // The menu is shown without waiting, so it has to outlive this call; it is kept in FPopupMenu
  // and deleted when the next one is built.
  delete FPopupMenu;
  FPopupMenu = new QMenu(this);
  const int source = SourceAt(ScenePos);
  // A box hides the lines beneath it, so a join is looked for just where there is no box.
  const int join = source < 0 ? JoinAt(ScenePos) : -1;
  if (source >= 0)
    PopupMenuAddItem(nullptr, Tr("Remove from diagram"),
                     [this, source] { Later([this, source] { RemoveSource(source); }); });
  if (join >= 0)
    PopupMenuAddItem(nullptr, Tr("Delete join"), [this, join] { Later([this, join] { RemoveJoin(join); }); });
  // Sent before the menu is shown and with FPopupMenu already set, so entries added by a handler
  // through PopupMenuAddItem without a Parent still land in this menu.
  emit OnPopupMenuCompleted(this);
  return FPopupMenu;
}

// Without a Parent the entry goes into the current popup menu, and if there is none the result is
// null. The caption "-" makes a separator.
QAction* TDroqQueryBuilder::PopupMenuAddItem(QMenu* Parent, const QString& Caption,
                                             const std::function<void()>& Handler, bool Default, bool Checked,
                                             bool Enabled, QObject* Data) {
  QMenu* menu = Parent ? Parent : FPopupMenu;
  if (!menu)
    return nullptr;
  QAction* action = Caption == u"-" ? menu->addSeparator() : menu->addAction(Caption);
  action->setEnabled(Enabled);
  // An entry is checkable just when it starts out checked; the others show no check box.
  action->setCheckable(Checked);
  action->setChecked(Checked);
  if (Default)
    menu->setDefaultAction(action);
  if (Data)
    action->setData(QVariant::fromValue(Data));
  if (Handler)
    connect(action, &QAction::triggered, this, [Handler] { Handler(); });
  return action;
}
