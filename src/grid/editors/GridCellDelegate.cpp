/*
 * Draws the cells of a data grid and runs their in-place editors, from opening to writing the
 * value back. Painting picks the cell's properties, its colours and then one way of drawing:
 * label, picture, check box, plain text or text with links. Editing goes createEditor,
 * setEditorData, then setModelData on commit, with eventFilter handling Enter and Escape in
 * between. The value an editor was filled with is kept as a property on the editor widget, and a
 * flag carries a refused value from setModelData back to the Enter handling. Painting and mouse
 * hits share the same rectangle helpers and must go on doing so.
 */
#include "GridCellDelegate.h"

#include "ComboBox.h"
#include "GridFormatRule.h"
#include "DataGrid.h"
#include "DLDataSet.h"
#include "Graphics.h"
#include "SQLite3.Database.h"
#include "SQLite3.SQLDataSet.h"
#include "System.Services.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QToolButton>

// ---- Texts and links -----------------------------------------------------------------------------

QString CutDisplayText(const QString& Text) {
  // A text of exactly GridMaxDisplayChars characters stays as it is; a longer one comes back five
  // characters over that limit, because of the mark. The result is for display and must not be
  // written back.
  if (Text.size() <= GridMaxDisplayChars)
    return Text;
  return Text.left(GridMaxDisplayChars) + QStringLiteral("(...)");
}

QList<TGridLinkSpan> FindGridLinks(const QString& Text) {
  static const QRegularExpression link(
      QStringLiteral(R"((?:\b[A-Za-z][A-Za-z0-9+.\-]*://|\bmailto:)[^\s<>"']+)"));
  QList<TGridLinkSpan> spans;
  QRegularExpressionMatchIterator it = link.globalMatch(Text);
  while (it.hasNext()) {
    const QRegularExpressionMatch match = it.next();
    QString url = match.captured();
    // Closing punctuation after a link belongs to the sentence.
    while (!url.isEmpty() && QStringLiteral(".,;:!?)]}").contains(url.back()))
      url.chop(1);
    if (url.endsWith(QStringLiteral("://")) || url.compare(QStringLiteral("mailto:"), Qt::CaseInsensitive) == 0)
      continue;
    spans.append({match.capturedStart(), url.size(), url});
  }
  return spans;
}

bool IsDirectLinkScheme(const QString& URL) {
  const QString scheme = URL.section(u':', 0, 0).toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

namespace {

// One line of a cell: line breaks and tabs drawn as blanks.
QString OneLine(QString Text) {
  // Each character is replaced by exactly one blank, so the length stays and link offsets found in
  // the line remain valid. A CR LF pair becomes two blanks.
  for (QChar& c : Text)
    if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
      c = u' ';
  return Text;
}

// The number editor with the value-selector button at its right.
class TGridButtonEdit : public QLineEdit {
public:
  explicit TGridButtonEdit(QWidget* Parent) : QLineEdit(Parent), FButton(new QToolButton(this)) {
    FButton->setText(QStringLiteral("..."));
    FButton->setCursor(Qt::ArrowCursor);
    // A click on the button leaves the keyboard in the number field.
    FButton->setFocusPolicy(Qt::NoFocus);
  }
  QToolButton* Button() const { return FButton; }

protected:
  void resizeEvent(QResizeEvent* Event) override {
    QLineEdit::resizeEvent(Event);
    // The button is a square as high as the editor, and the right text margin equals its side, so
    // typed text does not run under it.
    const int side = height();
    FButton->setGeometry(width() - side, 0, side, side);
    setTextMargins(0, 0, side, 0);
  }

private:
  QToolButton* FButton;
};

// Name of the dynamic property with the value an editor was filled with. setEditorData sets it;
// EditorModified and setModelData compare against it to tell a change from an untouched editor.
const char* const cOriginalText = "GridOriginalText";

} // namespace

QColor SuspiciousBackgroundColor(const QPalette& Palette) { return Palette.color(QPalette::Disabled, QPalette::Highlight); }

QColor SuspiciousTextColor(const QPalette& Palette) {
  return Palette.color(QPalette::Disabled, QPalette::HighlightedText);
}

// The zero-width pen is cosmetic: one pixel wide whatever the painter's scale. The painter's state
// is saved and restored, so the caller's pen and brush survive.
void DrawGridFocusRect(QPainter* Painter, const QRect& Rect) {
  Painter->save();
  Painter->setRenderHint(QPainter::Antialiasing, false);
  Painter->setPen(QPen(Qt::black, 0));
  Painter->setBrush(Qt::NoBrush);
  // The outermost pixels of the cell: the width and height less one, as drawRect adds the pen.
  Painter->drawRect(QRect(Rect.topLeft(), QSize(Rect.width() - 1, Rect.height() - 1)));
  Painter->restore();
}

// ---- Texts that fit ----------------------------------------------------------------------------

bool TGridTextFit::SurelyFits(const QFont& Font, QStringView Text, int Width) {
  // Spacing and capitals are added by the shaping, not by a character's own advance.
  const bool plainSpacing = Font.letterSpacing() == 0 || (Font.letterSpacingType() == QFont::PercentageSpacing &&
                                                          Font.letterSpacing() == 100);
  // With such a font the summed advances prove nothing, so the answer is false. False means "not
  // known to fit", and the caller then measures the text properly.
  if (!plainSpacing || Font.wordSpacing() != 0 || Font.capitalization() != QFont::MixedCase)
    return false;
  // The advances are kept for one font at a time and measured again when the font changes. The
  // table covers the printable ASCII characters 32 to 126, at index code minus 32: "A" (65) is at
  // 33.
  if (!FValid || !(Font == FFont)) {
    FFont = Font;
    FValid = true;
    const QFontMetricsF metrics(Font);
    for (int c = 32; c < 127; ++c)
      FAdvances[size_t(c - 32)] = metrics.horizontalAdvance(QChar(c));
    // Kerning and ligatures mostly narrow a text; a tenth of the em per character is far more than
    // any pair widens it.
    FAllowance = QFontInfo(Font).pixelSize() / 10.0;
  }
  // Sums a deliberately high estimate. With a 13 pixel font the allowance is 1.3, so twelve
  // characters of 7 pixels count as 99.6 and fit in 100, while thirteen count as 107.9 and do not,
  // although their bare advances make 91.
  qreal width = 0;
  const qreal limit = Width;
  for (const QChar c : Text) {
    const char16_t u = c.unicode();
    // Other characters may be shaped, combined or taken from another font, so their width is left
    // to the full measurement.
    if (u < 32 || u > 126)
      return false;
    width += FAdvances[size_t(u - 32)] + FAllowance;
    if (width > limit)
      return false;
  }
  return true;
}

// ---- The delegate --------------------------------------------------------------------------------

TDroqGridCellDelegate::TDroqGridCellDelegate(TDataGrid* Grid) : QStyledItemDelegate(Grid), FGrid(Grid) {}

// The properties may differ from row to row within a column. Without a column, or when it has none
// for the row, the grid's text editor stands in; callers rely on this and use the result without a
// null check. Column, if given, is set to null when there is no such column.
TGridEditProperties* TDroqGridCellDelegate::PropertiesOf(const QModelIndex& Index, TDroqGridColumn** Column) const {
  TDroqGridColumn* column = FGrid->View()->ColumnAt(Index.column());
  if (Column)
    *Column = column;
  TGridEditProperties* properties = column ? column->PropertiesOf(Index.row()) : nullptr;
  return properties ? properties : FGrid->TextEditEditor();
}

// The margin must stay equal to the one in TextRoom, which column widths build on. With a style
// margin of 3 it is 5 on each side, so a cell 100 wide leaves 90 for text.
QRect TDroqGridCellDelegate::TextRect(const QRect& CellRect) const {
  const int margin = QApplication::style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 2;
  return CellRect.adjusted(margin, 0, -margin, 0);
}

void TDroqGridCellDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option,
                                  const QModelIndex& Index) const {
  ++FPaintedCells;
  const QWidget* widget = Option.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  QStyleOptionViewItem opt(Option);
  opt.index = Index;
  // The text is drawn further down by this method, so the option handed to the style carries none.
  opt.text.clear();
  opt.features &= ~QStyleOptionViewItem::HasDisplay;

  TDroqGridColumn* column = nullptr;
  TGridEditProperties* properties = PropertiesOf(Index, &column);
  // Null when the row no longer exists; each later use of the cell checks for that, and then just
  // the background and the focus frame are drawn.
  const TGridCellValue* cell = FGrid->DataController()->CellValue(Index.row(), Index.column());
  const bool selected = opt.state & QStyle::State_Selected;
  const QString text = cell ? FGrid->CellText(Index.row(), Index.column()) : QString();
  if (cell && column && FGrid->AdjustColumnByText())
    FGrid->AdjustColumnWidthByText(column, cell->Null ? QString() : cell->Text);

  const TGridFormatRule* rule = nullptr;
  // Rules are matched against the text as displayed. A NULL cell gets no rule.
  if (cell && !cell->Null && column && !FGrid->FormatRules().isEmpty())
    rule = FindFormatRule(FGrid->FormatRules(), column->FieldName(), text);
  // A value stored with a class its column's type does not expect (text in an INTEGER column) is
  // drawn in the inactive colours, selected or not.
  const bool suspicious = cell && cell->Suspicious && FGrid->HighlightSuspiciousValues() &&
                          dynamic_cast<TDLDataSet*>(FGrid->DataSet());
  // The background is chosen in this order: suspicious value, selection, the rule's colour,
  // alternating row colour. The selected state is cleared here because the style would otherwise
  // paint its highlight over the brush; the local "selected" keeps its earlier value.
  if (suspicious) {
    opt.backgroundBrush = SuspiciousBackgroundColor(opt.palette);
    opt.state &= ~QStyle::State_Selected;
  } else if (!selected) {
    if (rule && rule->BackgroundColor.isValid())
      opt.backgroundBrush = rule->BackgroundColor;
    else if (FGrid->AlternateRowColor())
      opt.backgroundBrush =
          ColorToQColor(Index.row() % 2 == 0 ? FGrid->EvenRowColor() : FGrid->OddRowColor());
  }
  style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, Painter, widget);

  const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                     : (opt.state & QStyle::State_Active) ? QPalette::Normal
                                                                          : QPalette::Inactive;
  // Later assignments win: the palette's colour, then the rule's colour if the cell is not
  // selected, then the suspicious colour in either case.
  QColor textColor = opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
  if (rule && rule->TextColor.isValid() && !selected)
    textColor = rule->TextColor;
  if (suspicious)
    textColor = SuspiciousTextColor(opt.palette);
  // Labels stand for a value rather than show one: drawn muted.
  const QColor labelColor = selected ? textColor : opt.palette.color(QPalette::Disabled, QPalette::Text);

  // Font, pen, clip and render hints change from here on, and the restore below undoes them before
  // the focus frame and the next cell are drawn.
  Painter->save();
  Painter->setFont(opt.font);
  const bool editButton = cell && ShowsEditButton(Index, properties);
  const bool links = cell && !cell->Null && properties->Kind() == ekRichText && FGrid->ShowHyperlinks();
  // A single text drawn into a rect clips itself where it would leave it; pictures, check boxes,
  // pieces of links and the edit button are held inside the cell here.
  if (!cell || editButton || links || (properties->Kind() != ekLabel && !cell->Null &&
                                        (properties->Kind() == ekImage || properties->Kind() == ekCheckBox)))
    Painter->setClipRect(opt.rect);
  // The value keeps clear of the edit button.
  const QRect textRect =
      TextRect(editButton ? opt.rect.adjusted(0, 0, -GridEditButtonRect(opt.rect).width(), 0) : opt.rect);
  // The order of the branches matters: a NULL of any kind shows a label, and an image cell without
  // a decoded picture falls through to the text branch.
  if (!cell) {
    // No such row (the count moved): nothing to draw.
  } else if (properties->Kind() == ekLabel || cell->Null) {
    // A label column has its own label; a NULL in another column borrows the grid's empty label.
    const auto* label = properties->Kind() == ekLabel ? static_cast<TGridEmptyLabelProperties*>(properties)
                                                      : FGrid->EmptyLabelEditor();
    Painter->setPen(labelColor);
    Painter->drawText(textRect, int(label->Alignment()) | Qt::TextSingleLine, label->Text());
  } else if (properties->Kind() == ekImage && !cell->Picture.isNull()) {
    const auto* image = static_cast<TGridImageProperties*>(properties);
    const QRect area = opt.rect.adjusted(1, 1, -1, -1);
    QSize size = cell->Picture.size();
    // Without Stretch a picture is only ever shrunk, and keeps its proportions. In a 102 by 22
    // cell the area is 100 by 20: a 200 by 100 picture becomes 40 by 20, one of 10 by 10 stays as
    // it is. With Stretch but not Proportional, both fill 100 by 20.
    if (image->Stretch() || size.width() > area.width() || size.height() > area.height())
      size.scale(area.size(), image->Proportional() || !image->Stretch() ? Qt::KeepAspectRatio : Qt::IgnoreAspectRatio);
    QRect target(QPoint(0, 0), size);
    target.moveCenter(area.center());
    Painter->setRenderHint(QPainter::SmoothPixmapTransform);
    Painter->drawImage(target, cell->Picture);
  } else if (properties->Kind() == ekCheckBox) {
    QStyleOptionButton box;
    box.state = opt.state & QStyle::State_Enabled;
    // The same test as in setEditorData, so the drawn box and the editor's box agree on which
    // texts count as ticked.
    const bool checked =
        text.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0 || text == QStringLiteral("1");
    box.state |= checked ? QStyle::State_On : QStyle::State_Off;
    const QSize indicator(style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, widget),
                          style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, widget));
    box.rect = QRect(QPoint(0, 0), indicator);
    box.rect.moveCenter(opt.rect.center());
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, Painter, widget);
  } else {
    const QString line = OneLine(text);
    const QList<TGridLinkSpan> spans = links ? FindGridLinks(line) : QList<TGridLinkSpan>();
    if (spans.isEmpty()) {
      Painter->setPen(textColor);
      // The cheap estimate spares most short texts the measuring and eliding, which would
      // otherwise run for each cell on each paint.
      Painter->drawText(textRect, int(properties->Alignment()) | Qt::TextSingleLine,
                        FTextFit.SurelyFits(opt.font, line, textRect.width())
                            ? line
                            : QFontMetrics(opt.font).elidedText(line, Qt::ElideRight, textRect.width()));
    } else {
      // Left to right in pieces: plain text, then each link underlined in the link colour.
      QFont linkFont = opt.font;
      linkFont.setUnderline(true);
      const QColor linkColor = selected ? textColor : opt.palette.color(group, QPalette::Link);
      int x = textRect.left();
      qsizetype pos = 0;
      // Draws one piece at x and moves x on by its measured width. The rect gets one spare pixel,
      // which is not added to x. LinkAt repeats these steps to find a link under the mouse, so a
      // change to the font, the start or the widths here must be made there too.
      const auto piece = [&](qsizetype from, qsizetype count, bool isLink) {
        const QString part = line.mid(from, count);
        Painter->setFont(isLink ? linkFont : opt.font);
        Painter->setPen(isLink ? linkColor : textColor);
        const int width = QFontMetrics(Painter->font()).horizontalAdvance(part);
        Painter->drawText(QRect(x, textRect.top(), width + 1, textRect.height()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, part);
        x += width;
      };
      for (const TGridLinkSpan& link : spans) {
        piece(pos, link.Start - pos, false);
        piece(link.Start, link.Length, true);
        pos = link.Start + link.Length;
      }
      // The text after the last link. A line with links is not elided; the clip set above cuts it
      // at the cell's edge.
      piece(pos, line.size() - pos, false);
    }
  }
  if (editButton) {
    QStyleOptionToolButton button;
    button.initFrom(widget);
    // initFrom takes rect and state from the whole widget, so both are set after it.
    button.rect = GridEditButtonRect(opt.rect);
    button.state = QStyle::State_Enabled | QStyle::State_Raised;
    button.subControls = QStyle::SC_ToolButton;
    button.text = QStringLiteral("...");
    button.toolButtonStyle = Qt::ToolButtonTextOnly;
    style->drawComplexControl(QStyle::CC_ToolButton, &button, Painter, widget);
  }
  Painter->restore();
  if (opt.state & QStyle::State_HasFocus)
    DrawGridFocusRect(Painter, opt.rect);
}

// A square one pixel clear of the cell's top, bottom and right edges. For a cell at 0,0 of 100 by
// 20 the side is 18 and the button covers x 81 to 98 and y 1 to 18. The side is at least 1, even
// in a very flat cell.
QRect GridEditButtonRect(const QRect& CellRect) {
  const int side = std::max(CellRect.height() - 2, 1);
  return QRect(CellRect.right() - side, CellRect.top() + 1, side, side);
}

// Decides for both drawing and clicking, so a button that is not drawn does not react.
bool TDroqGridCellDelegate::ShowsEditButton(const QModelIndex& Index, TGridEditProperties* Properties) const {
  return FGrid->EditButtonsVisible() && Properties->HasButton() && Index.row() == FGrid->View()->FocusedRow();
}

// The button in a cell without an open editor is only a picture, so its click is recognised here
// by position, in the same rectangle paint used.
bool TDroqGridCellDelegate::editorEvent(QEvent* Event, QAbstractItemModel* Model, const QStyleOptionViewItem& Option,
                                        const QModelIndex& Index) {
  if (Event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
    TDroqGridColumn* column = nullptr;
    TGridEditProperties* properties = PropertiesOf(Index, &column);
    if (column && ShowsEditButton(Index, properties) &&
        GridEditButtonRect(Option.rect).contains(static_cast<QMouseEvent*>(Event)->position().toPoint())) {
      // The cell becomes current before the signal, so a handler that looks at the current cell
      // finds the clicked one. Returning true consumes the press.
      FGrid->View()->setCurrentIndex(Index);
      emit FGrid->OnEditButtonClick(FGrid, column);
      return true;
    }
  }
  return QStyledItemDelegate::editorEvent(Event, Model, Option, Index);
}

// What a column needs beyond its text: both margins of TextRect, and one pixel for the grid line
// if lines are shown. With a margin of 5 that is 11 or 10.
int TDroqGridCellDelegate::TextRoom() const {
  const int margin = QApplication::style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 2;
  return 2 * margin + (FGrid->View()->showGrid() ? 1 : 0);
}

// A text with a line break counts as not fitting whatever its width, since the cell shows it on
// one line with blanks instead.
bool TDroqGridCellDelegate::TextFits(const QRect& Rect, const QString& Text) const {
  for (const QChar c : Text)
    if (c == u'\n' || c == u'\r')
      return false;
  return QFontMetricsF(FGrid->View()->font()).horizontalAdvance(Text) <= TextRect(Rect).width();
}

// Walks the line as paint does, adding up the widths of plain pieces and links until one covers
// the point. An empty result means no link there: another kind of cell, a NULL, a point in the
// margin or on plain text.
QString TDroqGridCellDelegate::LinkAt(const QRect& Rect, const QModelIndex& Index, const QPoint& Point) const {
  TGridEditProperties* properties = PropertiesOf(Index);
  if (properties->Kind() != ekRichText || !FGrid->ShowHyperlinks())
    return QString();
  const TGridCellValue* cell = FGrid->DataController()->CellValue(Index.row(), Index.column());
  if (!cell || cell->Null)
    return QString();
  const QString line = OneLine(FGrid->CellText(Index.row(), Index.column()));
  const QRect textRect = TextRect(Rect);
  if (!textRect.contains(Point))
    return QString();
  QFont font = FGrid->View()->font();
  QFont linkFont = font;
  linkFont.setUnderline(true);
  int x = textRect.left();
  qsizetype pos = 0;
  for (const TGridLinkSpan& link : FindGridLinks(line)) {
    x += QFontMetrics(font).horizontalAdvance(line.mid(pos, link.Start - pos));
    const int width = QFontMetrics(linkFont).horizontalAdvance(link.URL);
    // The right edge is excluded: with the text starting at 5, a plain piece of 20 and a link of
    // 60, the link answers for x from 25 to 84.
    if (Point.x() >= x && Point.x() < x + width)
      return link.URL;
    x += width;
    pos = link.Start + link.Length;
  }
  return QString();
}

QWidget* TDroqGridCellDelegate::createEditor(QWidget* Parent, const QStyleOptionViewItem& /*Option*/,
                                             const QModelIndex& Index) const {
  TDroqGridColumn* column = nullptr;
  TGridEditProperties* properties = PropertiesOf(Index, &column);
  // A null editor tells the view that the cell cannot be edited.
  if (properties->ReadOnly() || !FGrid->View()->Editing())
    return nullptr;
  if (!CellTextWhole(Index)) {
    // Written back from the cut text, the rest of the value would be lost: the cell is not edited here.
    QMetaObject::invokeMethod(
        FGrid,
        [] {
          // Thrown and caught on the spot so that HandleException runs with a current exception to
          // report. The call is queued, so the message appears after the view has finished its
          // attempt to open the editor.
          try {
            throw EDatabaseError(CellTextNotWholeMessage());
          } catch (...) {
            HandleException();
          }
        },
        Qt::QueuedConnection);
    return nullptr;
  }
  QWidget* editor = nullptr;
  switch (properties->Kind()) {
  case ekLabel:
  case ekImage:
    return nullptr;
  case ekDate:
  case ekDateTime: {
    auto* date = new TGridDateEdit(Parent, properties->Kind() == ekDateTime);
    date->setFrame(false);
    editor = date;
    break;
  }
  case ekCheckBox: {
    auto* box = new QCheckBox(Parent);
    // Filled, so the value drawn in the cell beneath does not show through.
    box->setAutoFillBackground(true);
    editor = box;
    break;
  }
  case ekComboBox: {
    const auto* list = static_cast<TGridComboBoxProperties*>(properties);
    auto* combo = new TDroqComboBox(Parent);
    combo->SetStyle(list->Editable ? csDropDown : csDropDownList);
    combo->SetItems(list->Items);
    combo->SetDropDownCount(list->DropDownRows);
    if (list->OnGetItems) {
      // The function is copied into the connection, so opening the list does not reach back to the
      // properties object.
      const auto refresh = list->OnGetItems;
      QObject::connect(combo, &TDroqComboBox::OnDropDown, combo, [combo, refresh] {
        QStringList items = combo->Items();
        refresh(items);
        // The text is taken before the items are replaced and put back after, so refreshing the
        // list does not lose the user's value.
        const QString text = combo->currentText();
        combo->SetItems(items);
        combo->SetText(text);
      });
    }
    editor = combo;
    break;
  }
  default: {
    QLineEdit* edit = nullptr;
    if (properties->HasButton()) {
      auto* buttonEdit = new TGridButtonEdit(Parent);
      TDataGrid* grid = FGrid;
      QObject::connect(buttonEdit->Button(), &QToolButton::clicked, grid,
                       [grid, column] { emit grid->OnEditButtonClick(grid, column); });
      edit = buttonEdit;
    } else {
      edit = new QLineEdit(Parent);
    }
    edit->setFrame(false);
    edit->setAlignment(properties->Alignment());
    editor = edit;
    break;
  }
  }
  // Lets eventFilter below see the editor's keys before the editor does. The cast is needed
  // because Qt declares createEditor const.
  editor->installEventFilter(const_cast<TDroqGridCellDelegate*>(this));
  // The first change of the value makes the record pending, as a change of its field would.
  TDataGrid* grid = FGrid;
  // A persistent index follows its cell when rows are inserted or removed while the editor is
  // open; a plain one would then point at another row.
  const QPersistentModelIndex index(Index);
  // textEdited comes from typing alone, while toggled and currentTextChanged also fire when
  // setEditorData first fills the editor. EditorModified answers false during that first fill, as
  // the original value is not stored yet.
  const auto changed = [grid, editor, index] { grid->CellEditorChanged(editor, index); };
  if (auto* edit = qobject_cast<QLineEdit*>(editor))
    QObject::connect(edit, &QLineEdit::textEdited, editor, changed);
  else if (auto* box = qobject_cast<QCheckBox*>(editor))
    QObject::connect(box, &QCheckBox::toggled, editor, changed);
  else if (auto* combo = qobject_cast<QComboBox*>(editor))
    QObject::connect(combo, &QComboBox::currentTextChanged, editor, changed);
  return editor;
}

QString CellTextNotWholeMessage() {
  return QStringLiteral("This text holds characters the cell editor cannot show whole (a NUL character, or bytes "
                        "that are not UTF-8): it cannot be edited in the cell.");
}

// True when there is nothing to check: no open data set, no field for the column, or a blob field.
bool TDroqGridCellDelegate::CellTextWhole(const QModelIndex& Index) const {
  TDroqGridDBDataController* model = FGrid->DataController();
  TDataSet* ds = model->DataSet();
  TField* field = model->ColumnField(Index.column());
  if (!ds || !ds->Active() || !field || field->IsBlob())
    return true;
  bool whole = true;
  const auto read = [&] { whole = FieldTextIsWhole(field); };
  // The row being edited is read from the field as it stands; another row is read through
  // ReadRecord, which is given the row's record and the check to run.
  if (Index.row() == model->EditingRow())
    read();
  else
    ds->ReadRecord(model->RecordOfRow(Index.row()), read);
  return whole;
}

// Compares with the stored original, so a value typed back to what it was counts as unmodified.
// Editors other than these three kinds answer false.
bool TDroqGridCellDelegate::EditorModified(QWidget* Editor) const {
  const QVariant original = Editor->property(cOriginalText);
  // Not filled yet: nothing was typed.
  if (!original.isValid())
    return false;
  if (auto* edit = qobject_cast<QLineEdit*>(Editor))
    return edit->text() != original.toString();
  if (auto* box = qobject_cast<QCheckBox*>(Editor))
    return box->isChecked() != original.toBool();
  if (auto* combo = qobject_cast<TDroqComboBox*>(Editor))
    return combo->currentText() != original.toString();
  return false;
}

void TDroqGridCellDelegate::setEditorData(QWidget* Editor, const QModelIndex& Index) const {
  if (auto* edit = qobject_cast<QLineEdit*>(Editor)) {
    // The whole value, never the cut display text.
    const QString text = Index.data(Qt::EditRole).toString();
    edit->setText(text);
    // Stored after the text is set: until then EditorModified takes the editor as not filled.
    edit->setProperty(cOriginalText, text);
    return;
  }
  if (auto* box = qobject_cast<QCheckBox*>(Editor)) {
    const QString text = Index.data(Qt::EditRole).toString();
    box->setChecked(text.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0 || text == QStringLiteral("1"));
    // The original is the box's state, not the text. A value such as "yes" shows unticked and is
    // not overwritten unless the user changes the box.
    box->setProperty(cOriginalText, box->isChecked());
    return;
  }
  if (auto* combo = qobject_cast<TDroqComboBox*>(Editor)) {
    const QString text = Index.data(Qt::EditRole).toString();
    combo->SetText(text);
    combo->setProperty(cOriginalText, text);
    return;
  }
  QStyledItemDelegate::setEditorData(Editor, Index);
}

void TDroqGridCellDelegate::setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const {
  // An editor left unchanged writes nothing: a NULL stays NULL.
  const QVariant original = Editor->property(cOriginalText);
  if (auto* edit = qobject_cast<QLineEdit*>(Editor)) {
    // Done if nothing changed or the model took the value; what follows handles a refusal.
    if (edit->text() == original.toString() || Model->setData(Index, edit->text(), Qt::EditRole))
      return;
    // A value the pending row refused (the error was shown) is offered again as typed, to be put
    // right: the row keeps everything else.
    auto* model = qobject_cast<TDataSetTableModel*>(Model);
    // The editor is offered again only while the refused value's row is still the one being
    // edited.
    if (!model || model->EditingRow() != Index.row())
      return;
    // Tells the Enter handling in eventFilter, which triggered this commit, not to post the row.
    FValueRefused = true;
    QPointer<TDroqGridDBTableView> view = FGrid->View();
    const QPersistentModelIndex index(Index);
    const QString text = edit->text();
    // Queued because the present editor is still being closed; the new one can open once that is
    // over.
    QMetaObject::invokeMethod(
        view,
        [view, index, text] {
          // By the time this runs the view may be gone, the row removed or another editor open; in
          // each case the typed text is given up.
          if (!view || !index.isValid() || view->IsEditing())
            return;
          view->setCurrentIndex(index);
          view->edit(index);
          // edit() has filled the new editor from the model and stored that value as the original.
          // Setting the refused text afterwards makes it differ, so the next commit tries it
          // again.
          if (auto* reopened = qobject_cast<QLineEdit*>(view->CellEditor()))
            reopened->setText(text);
        },
        Qt::QueuedConnection);
    return;
  }
  if (auto* box = qobject_cast<QCheckBox*>(Editor)) {
    if (box->isChecked() != original.toBool())
      Model->setData(Index, QVariant(box->isChecked()), Qt::EditRole);
    return;
  }
  if (auto* combo = qobject_cast<TDroqComboBox*>(Editor)) {
    if (combo->currentText() != original.toString())
      Model->setData(Index, combo->currentText(), Qt::EditRole);
    return;
  }
  QStyledItemDelegate::setModelData(Editor, Model, Index);
}

void TDroqGridCellDelegate::updateEditorGeometry(QWidget* Editor, const QStyleOptionViewItem& Option,
                                                 const QModelIndex& /*Index*/) const {
  // The editor covers the whole cell, not just the text area inside the margins.
  Editor->setGeometry(Option.rect);
}

bool TDroqGridCellDelegate::eventFilter(QObject* Object, QEvent* Event) {
  auto* editor = qobject_cast<QWidget*>(Object);
  if (editor && Event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(Event);
    // The grid gets each key first; a key it handles reaches neither the code below nor the
    // editor.
    if (FGrid->EditKeyDown(editor, key->key(), key->modifiers()))
      return true;
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
      // Enter takes the value and ends the row: the record is posted. A stored record goes on to the
      // next cell; a new one that could not be written keeps the focus.
      const bool inserting = FGrid->DataController()->InsertRow() >= 0;
      // Called for its effect, with the result ignored: a refusal left from an earlier commit must
      // not count against this one.
      TakeValueRefused();
      // The view answers this signal by calling setModelData before emit returns, so the refusal
      // can be asked for below. The value has to be committed before the editor closes and the row
      // is posted.
      emit commitData(editor);
      emit closeEditor(editor, QAbstractItemDelegate::NoHint);
      // A refused value is not left out of the row: the row waits until it is put right.
      if (!TakeValueRefused() && FGrid->PostEditing() && !inserting)
        FGrid->View()->EditNextCell();
      // Consumed here, so Qt's own handling of Enter does not commit and close a second time.
      return true;
    }
    if (key->key() == Qt::Key_Escape) {
      // The typed value is dropped, and with it the edit it began; a new row keeps its other values.
      emit closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
      FGrid->CancelEditing(false);
      return true;
    }
  }
  // Other events keep Qt's usual handling, such as Tab moving on and a loss of focus committing
  // the value.
  return QStyledItemDelegate::eventFilter(Object, Event);
}
