#pragma once
// The one delegate of the data grid. Per cell it asks the column which editor properties the record
// uses (TDroqGridColumn::PropertiesOf) and draws and edits by their kind: labels draw their fixed
// text, pictures are drawn scaled into the cell, links are drawn as links, every other kind draws
// the cell's display text; null values draw the null label. Conditional colours (the custom format
// rules) and alternate row colours apply to the background and text.

#include "DateDropDown.h"

#include <QCalendarWidget>
#include <QColor>
#include <QFont>
#include <QLineEdit>
#include <QList>
#include <QPalette>
#include <QPointer>
#include <QStyledItemDelegate>
#include <utility>
#include <array>


class QToolButton;
class TDataGrid;
class TDroqGridColumn;
class TGridEditProperties;

// A link inside a cell's text: where it stands and what it opens.
struct TGridLinkSpan {
  qsizetype Start = 0;
  qsizetype Length = 0;
  QString URL;
};

// The links of a text: scheme://... of any scheme, and mailto:...
QList<TGridLinkSpan> FindGridLinks(const QString& Text);
// http, https and mailto open without asking.
bool IsDirectLinkScheme(const QString& URL);
// The display text rule: a text over GridMaxDisplayChars characters is cut there and "(...)" added.
QString CutDisplayText(const QString& Text);

// The colours of a value whose storage class does not fit its column: the palette's inactive
// (disabled) highlight and highlighted text, as an inactive window's title.
QColor SuspiciousBackgroundColor(const QPalette& Palette);
QColor SuspiciousTextColor(const QPalette& Palette);
// Where a cell drawn in CellRect shows its edit button (the ellipsis at its right end).
QRect GridEditButtonRect(const QRect& CellRect);
// The focus of a cell: a solid black outline of one pixel on the cell's outermost pixels.
void DrawGridFocusRect(QPainter* Painter, const QRect& Rect);

// Tells without shaping that a text of printable ASCII characters is narrower than a width, from
// the characters' own advances in the font with room to spare for kerning: such a text would be kept
// whole by eliding. Any other text (other characters, too close to the width) is for the caller to
// measure. Shaping each cell's text once more only to learn that it fits was a large part of a paint.
class TGridTextFit {
public:
  bool SurelyFits(const QFont& Font, QStringView Text, int Width);

private:
  QFont FFont;
  bool FValid = false;
  // Advances of the characters 32 to 126, and the allowance per character for kerning.
  std::array<qreal, 95> FAdvances{};
  qreal FAllowance = 0;
};

// The editor of a date or date-and-time cell: the value's text, typed freely and checked by its field
// when it is taken (a text that is no date is refused with the field's message, never read as another
// date), with a calendar to drop down.
class TGridDateEdit : public QLineEdit {
  Q_OBJECT

public:
  TGridDateEdit(QWidget* Parent, bool WithTime) : QLineEdit(Parent), FDropDown(new TDateDropDown(this, WithTime)) {}
  QToolButton* Button() const { return FDropDown->Button(); }
  QCalendarWidget* Calendar() const { return FDropDown->Calendar(); }
  void DropDown() { FDropDown->DropDown(); }

private:
  TDateDropDown* FDropDown;
};

// The message of a cell whose text the in-place editor cannot show whole (FieldTextIsWhole).
QString CellTextNotWholeMessage();

// Model role: the field's value (QVariant of the field's type; null for NULL) of the cell's record.
inline constexpr int GridValueRole = Qt::UserRole + 1;

class TDroqGridCellDelegate : public QStyledItemDelegate {
  Q_OBJECT

public:
  explicit TDroqGridCellDelegate(TDataGrid* Grid);

  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
  QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
  void setEditorData(QWidget* Editor, const QModelIndex& Index) const override;
  void setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const override;
  void updateEditorGeometry(QWidget* Editor, const QStyleOptionViewItem& Option,
                            const QModelIndex& Index) const override;
  // A press on a shown edit button focuses its cell and reports the click.
  bool editorEvent(QEvent* Event, QAbstractItemModel* Model, const QStyleOptionViewItem& Option,
                   const QModelIndex& Index) override;

  // The editor holds another value than the one it opened with.
  bool EditorModified(QWidget* Editor) const;
  // Whether a value typed into a pending row was refused since the last call (the editor then opens
  // again with it).
  bool TakeValueRefused() { return std::exchange(FValueRefused, false); }

  // The link under a point of a cell drawn in Rect; empty when none.
  QString LinkAt(const QRect& Rect, const QModelIndex& Index, const QPoint& Point) const;
  // Whether a text fits a cell drawn in Rect on one line (a hint is offered for one that does not).
  bool TextFits(const QRect& Rect, const QString& Text) const;
  // How much wider than its text a column must be to draw the text whole: the cell's margins on both
  // sides and the grid line the view takes from the column.
  int TextRoom() const;
  // How many cells were drawn (for tests and the benchmark).
  int PaintedCells() const { return FPaintedCells; }

protected:
  bool eventFilter(QObject* Object, QEvent* Event) override;

private:
  TGridEditProperties* PropertiesOf(const QModelIndex& Index, TDroqGridColumn** Column = nullptr) const;
  QRect TextRect(const QRect& CellRect) const;
  // The cell's text is its whole value, so that an in-place editor can write it back.
  bool CellTextWhole(const QModelIndex& Index) const;
  // The cell's edit button shows: buttons are on, its properties have one, it is in the focused row.
  bool ShowsEditButton(const QModelIndex& Index, TGridEditProperties* Properties) const;

  TDataGrid* FGrid;
  mutable int FPaintedCells = 0;
  // The last value written into a pending row was refused (setModelData).
  mutable bool FValueRefused = false;
  mutable TGridTextFit FTextFit;
};
