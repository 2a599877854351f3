// The grid's column widths, stretch column, cell hints and suspicious values.

#include "GridCellDelegate.h"
#include "DataGrid.h"
#include "DLDataSet.h"
#include "SQLite3.DataSetData.h"
#include "SQLite3.Database.h"
#include "SQLite3.SQLDataSet.h"
#include "System.ScopeGuard.h"
#include "UI.Application.h"

#include <QEvent>
#include <cmath>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QToolTip>

namespace {

// Widths by value: at least and at most.
constexpr int cMinValueWidth = 64;
constexpr int cMaxValueWidth = 400;
// Room around a measured text, at the least.
constexpr int cTextPadding = 8;
// Records of the first rows measured by a build: 1 to 49.
constexpr int cMeasuredRecords = 49;
// Hints are wrapped at this many visible characters.
constexpr int cHintLineWidth = 80;

// A text longer than a cell shows is never measured whole: the cell cuts it there anyway. The
// fractional advance is rounded up: eliding compares it, not the rounded one, with the cell's room.
int TextWidth(const QFontMetricsF& Metrics, const QString& Text) {
  return int(std::ceil(
      Metrics.horizontalAdvance(Text.size() > GridMaxDisplayChars ? Text.left(GridMaxDisplayChars) : Text)));
}

bool IsBlobOrGraphic(TField* Field) { return Field->DataType() == ftBlob || Field->DataType() == ftGraphic; }

// What a column needs beside its text: the room the cell draws around it, and with edit buttons shown
// the button's width (a row high), at least a scroll-bar arrow's.
int TextPadding(TDataGrid* Grid) {
  int padding = std::max(cTextPadding, Grid->View()->Delegate()->TextRoom());
  if (Grid->EditButtonsVisible())
    padding += std::max(Grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, Grid->View()),
                        Grid->View()->verticalHeader()->defaultSectionSize() - 2);
  return padding;
}

} // namespace

// ---- Widths ---------------------------------------------------------------------------------------

void TDataGrid::RememberColumnWidths(bool Pending) {
  for (int i = 0; i < FView->ColumnCount(); ++i) {
    TDroqGridColumn* column = FView->Columns(i);
    TField* field = column->Field();
    // A closed data set has no fields: its columns are known by the names they are bound to.
    const QString name = field ? (field->Visible() ? field->FieldName() : QString()) : column->FieldName();
    if (Pending)
      FColWidths.SetWidthsByName(name, column->Width());
    else
      FColWidths.KeepWidth(name, column->Width());
  }
  if (Pending)
    FColWidths.SetUpdated(true);
}

void TDataGrid::MeasureColumnWidths() {
  TDataSet* ds = DataSet();
  FWidthScanRecords = 0;
  if (!ColumnAutoWidth()) {
    const QFontMetricsF metrics(FView->font());
    const int w = int(std::ceil(metrics.horizontalAdvance(u'W')));
    const int minimum = 5 * w;
    const int maximum = 50 * w;
    const int padding = TextPadding(this);
    // The header and the current record.
    for (int i = 0; i < FView->ColumnCount(); ++i) {
      TField* field = FView->Columns(i)->Field();
      if (!field)
        continue;
      int width = std::max(TextWidth(metrics, GetFieldDisplayText(field)), TextWidth(metrics, field->DisplayLabel())) +
                  padding;
      if (IsBlobOrGraphic(field))
        width = std::max(width, minimum);
      FColWidths.UpdateWidth(field->FieldName(), std::min(width, maximum));
    }
    // The first records. A record being edited is not left (moving would post it). A failing read
    // is reported; the widths measured so far still apply.
    if (ds->State() == dsBrowse && !ds->IsEmpty()) {
      try {
        ds->DisableControls();
        auto enable = ScopeExit([ds] { ds->EnableControls(); });
        const TBookmark bookmark = ds->GetBookmark();
        auto back = ScopeExit([ds, &bookmark] { ds->GotoBookmark(bookmark); });
        auto* sql = dynamic_cast<TDLSQLDataSet*>(ds);
        ds->First();
        while (!ds->Eof() && FWidthScanRecords < cMeasuredRecords) {
          ++FWidthScanRecords;
          for (int i = 0; i < FView->ColumnCount(); ++i) {
            TDroqGridColumn* column = FView->Columns(i);
            if (TField* field = column->Field())
              AdjustColumnWidthByText(column, sql ? sql->GetActualDisplayValue(field) : field->Text());
          }
          ds->Next();
        }
      } catch (...) {
        HandleException();
      }
    }
  }
  ApplyColumnWidths();
}

QString TDataGrid::GetFieldDisplayText(TField* Field) {
  if (!Field)
    return QString();
  if (auto* sql = dynamic_cast<TDLSQLDataSet*>(Field->DataSet()))
    return sql->GetActualDisplayValue(Field);
  switch (Field->DataType()) {
  case ftDate:
  case ftTime:
  case ftDateTime:
  case ftMemo:
  case ftWideMemo:
    return Field->AsString();
  default:
    return Field->DisplayText();
  }
}

void TDataGrid::AdjustColumnWidth(TDroqGridColumn* Column, const QString& Text) {
  TField* field = Column ? Column->Field() : nullptr;
  if (ColumnAutoWidth() || !field)
    return;
  const TFieldType type = field->DataType();
  const int padding = TextPadding(this);
  int textWidth = 0;
  if (!(field->IsBlob() && type != ftMemo && type != ftWideMemo) && type != ftBoolean) {
    QString text = type == ftCurrency ? u'$' + Text : Text;
    // The first line, its line feed kept.
    if (const qsizetype lf = text.indexOf(u'\n'); lf >= 0)
      text.truncate(lf + 1);
    // A text surely narrower than the width the column gets anyway leaves it as it is unmeasured.
    if (!FTextFit->SurelyFits(FView->font(), text, std::max(cMinValueWidth, Column->Width()) - padding))
      textWidth = TextWidth(QFontMetricsF(FView->font()), text);
  }
  const int width = std::max({std::clamp(textWidth + padding, cMinValueWidth, cMaxValueWidth), Column->Width()});
  FColWidths.UpdateWidth(field->FieldName(), width);
}

void TDataGrid::AdjustColumnWidthByText(TDroqGridColumn* Column, const QString& Text) {
  const bool pending = FColWidths.Updated();
  AdjustColumnWidth(Column, Text);
  // The first widening of a burst applies them all, once, when the burst is over.
  if (FColWidths.Updated() && !pending)
    QMetaObject::invokeMethod(this, &TDataGrid::ApplyColumnWidths, Qt::QueuedConnection);
}

void TDataGrid::ApplyColumnWidths() {
  if (!FColWidths.Updated() || !FView)
    return;
  ++FColumnWidthApplyCount;
  FView->BeginColumnResize();
  auto laidOut = ScopeExit([this] { FView->EndColumnResize(); });
  UpdateStretchColumnWidth();
  // With column auto width the view divides its width itself.
  for (int i = 0; i < FView->ColumnCount() && !ColumnAutoWidth(); ++i) {
    TDroqGridColumn* column = FView->Columns(i);
    column->SetWidth(FColWidths.GetWidthsByName(column->FieldName()));
  }
  FColWidths.SetUpdated(false);
}

void TDataGrid::UpdateStretchColumnWidth() {
  if (FStretchColumn < 0 || FStretchColumn >= FView->ColumnCount() || FColWidths.Count() != FView->ColumnCount())
    return;
  QHeaderView* indicator = FView->verticalHeader();
  int sum = 2;
  if (!indicator->isHidden())
    sum += std::max(indicator->minimumWidth(), indicator->sizeHint().width());
  for (int i = 0; i < FView->ColumnCount(); ++i)
    if (i != FStretchColumn && !FView->isColumnHidden(i))
      sum += FColWidths.GetWidths(i);
  int stretched = width() - sum - style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, FView);
  // In a grid narrower than the other columns the stretching column would shrink to nothing: it keeps
  // the width of its caption and of the current value, and the grid scrolls.
  if (TField* field = FView->Columns(FStretchColumn)->Field()) {
    const QFontMetricsF metrics(FView->font());
    stretched = std::max(stretched, std::max(TextWidth(metrics, GetFieldDisplayText(field)),
                                             TextWidth(metrics, field->DisplayLabel())) +
                                        TextPadding(this));
  }
  FColWidths.SetWidths(FStretchColumn, stretched);
}

void TDataGrid::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  if (!FView || FStretchColumn < 0)
    return;
  // The other columns keep what is shown (a width the user dragged among them); pending widths are
  // newer than what is shown.
  if (!FColWidths.Updated())
    RememberColumnWidths(false);
  FColWidths.SetUpdated(true);
  ApplyColumnWidths();
}

// ---- Hints -----------------------------------------------------------------------------------------

void TDataGrid::SetShowCellHints(bool Value) {
  FShowCellHints = Value;
  FView->viewport()->setMouseTracking(Value);
  if (!Value) {
    FHintTimer->SetEnabled(false);
    HideCellHint();
  }
}

QString TDataGrid::GetCellHint(const QModelIndex& Cell, const QString& Text) {
  if (FLastCellViewInfo.isValid() && Cell == FLastCellViewInfo)
    return QString();
  const QString wrapped = WrapHintText(Text, cHintLineWidth);
  if (wrapped != FLastHintText)
    FIsHintDataReady = false;
  FLastHintText = wrapped;
  QString hint;
  if (FIsHintDataReady) {
    FCurrentCellViewInfo = Cell;
    hint = wrapped;
    FHintTimer->SetInterval(quint32(HintDisplayTime(wrapped, ApplicationHintHidePause())));
  } else {
    FHintTimer->SetInterval(quint32(ApplicationHintPause()));
  }
  FHintTimer->SetEnabled(true);
  return hint;
}

void TDataGrid::HintTimerTick() {
  FHintTimer->SetEnabled(false);
  if (!FView)
    return;
  FLastCellViewInfo = FCurrentCellViewInfo;
  FIsHintDataReady = !FIsHintDataReady;
  // As if the mouse moved where it rests: the cell is asked again.
  if (FHintPosition.x() >= 0)
    ShowCellHintAt(FHintPosition);
}

void TDataGrid::ShowCellHintAt(const QPoint& Position) {
  const QModelIndex index = FView->indexAt(Position);
  TGridEditProperties* properties = index.isValid() ? CellProperties(index.row(), index.column()) : nullptr;
  // A hint for text that the cell does not show whole: labels and pictures have none.
  if (!properties || properties->Kind() == ekLabel || properties->Kind() == ekImage ||
      properties->Kind() == ekCheckBox) {
    HideCellHint();
    return;
  }
  const QRect rect = FView->visualRect(index);
  const QString text = CellText(index.row(), index.column());
  if (text.isEmpty() || FView->Delegate()->TextFits(rect, text)) {
    HideCellHint();
    return;
  }
  const QString hint = GetCellHint(index, text);
  if (hint.isEmpty()) {
    HideCellHint();
    return;
  }
  FShownHint = hint;
  // Shown as plain text, whatever markup the value holds.
  QString lines = hint;
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QToolTip::showText(FView->viewport()->mapToGlobal(Position), Qt::convertFromPlainText(lines, Qt::WhiteSpacePre),
                     FView->viewport(), rect, int(FHintTimer->Interval()));
}

void TDataGrid::HideCellHint() {
  if (FShownHint.isEmpty())
    return;
  FShownHint.clear();
  QToolTip::hideText();
}

bool TDataGrid::eventFilter(QObject* Watched, QEvent* Event) {
  if (FView && Watched == FView->viewport() && FShowCellHints) {
    switch (Event->type()) {
    case QEvent::MouseMove:
      FHintPosition = static_cast<QMouseEvent*>(Event)->position().toPoint();
      ShowCellHintAt(FHintPosition);
      break;
    case QEvent::Leave:
      // Back in the grid, the next cell starts afresh.
      FHintPosition = QPoint(-1, -1);
      FHintTimer->SetEnabled(false);
      FIsHintDataReady = false;
      FLastHintText.clear();
      FLastCellViewInfo = QModelIndex();
      HideCellHint();
      break;
    case QEvent::ToolTip:
      // The grid's own hints only.
      return true;
    default:
      break;
    }
  }
  return QWidget::eventFilter(Watched, Event);
}

// ---- Suspicious values ------------------------------------------------------------------------------

bool TDataGrid::IsSuspiciousCell(int Row, TDroqGridColumn* Column) {
  try {
    const TGridCellValue* cell = Column ? DataController()->CellValue(Row, Column->Index()) : nullptr;
    return cell && cell->Suspicious;
  } catch (...) {
    return false;
  }
}

bool TDataGrid::IsSuspiciousValue(TField* Field) {
  try {
    auto* sql = dynamic_cast<TDLSQLDataSet*>(Field->DataSet());
    if (!sql || sql->GetDeclaredType(Field).isEmpty())
      return false;
    auto* record = dynamic_cast<TDLSQLiteRecData*>(sql->GetActiveRecData());
    return record && record->IsSuspicious(Field->Def());
  } catch (...) {
    return false;
  }
}
