/*
 * Shows a data set in a table whose cells can be edited and whose rows can be copied, pasted and
 * deleted. A new data source or a change of data set goes through DataSetChanged, which builds a
 * fresh model and calls SetupColumns; there the registered handler chooses how a column edits and
 * a TGridDelegate is installed to create the editor. Grid rows count from 0 and RecNo from 1, so
 * the code adds or subtracts one wherever it passes between them. Moving to another row moves the
 * data set's record, and SetupColumns puts the current cell back on that record.
 */
#include "StandInListGrid.h"

#include "ClipTools.h"
#include "ComboBox.h"
#include "DataSet.h"
#include "Data.DataSetModel.h"
#include "MessageDlg.h"
#include "System.ScopeGuard.h"
#include "System.Services.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMimeData>
#include <QRegularExpression>
#include <QStyledItemDelegate>

namespace {

// CopySelection writes this format beside the plain text, and PasteData looks for it first because
// it keeps nulls, which the text form cannot.
const QString KJsonRows = QStringLiteral("application/x-droq-json-rows");

// Edits one column. The properties are looked up in the grid when an editor opens, so the delegate
// keeps no copy that could go stale.
class TGridDelegate : public QStyledItemDelegate {
public:
  TGridDelegate(TStandInListGrid* Grid, int Column) : QStyledItemDelegate(Grid), FGrid(Grid), FColumn(Column) {}

  QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    TGridColumnProperties& column = FGrid->ColumnProperties(FColumn);
    // Without an editor widget the view does not start editing the cell.
    if (column.ReadOnly)
      return nullptr;
    switch (column.Kind) {
    case TGridColumnProperties::ckCheckBox: {
      auto* box = new QCheckBox(Parent);
      // The editor lies over the painted cell; without a filled background the cell's text would
      // show through.
      box->setAutoFillBackground(true);
      return box;
    }
    case TGridColumnProperties::ckComboBox: {
      auto* combo = new TDroqComboBox(Parent);
      combo->SetStyle(column.Editable ? csDropDown : csDropDownList);
      combo->SetItems(column.Items);
      combo->SetDropDownCount(column.DropDownRows);
      if (column.OnGetItems) {
        // The handler is copied into the lambda because SetupColumns clears the column list, which
        // would leave a reference to it dangling.
        auto refresh = column.OnGetItems;
        QObject::connect(combo, &TDroqComboBox::OnDropDown, combo, [combo, refresh] {
          QStringList items = combo->Items();
          refresh(items);
          // The text is read before the entries are replaced and set again afterwards, so
          // refreshing the list does not lose what the user typed.
          const QString text = combo->currentText();
          combo->SetItems(items);
          combo->SetText(text);
        });
      }
      return combo;
    }
    default:
      return QStyledItemDelegate::createEditor(Parent, Option, Index);
    }
  }

  void setEditorData(QWidget* Editor, const QModelIndex& Index) const override {
    if (auto* box = qobject_cast<QCheckBox*>(Editor)) {
      TField* field = FGrid->ColumnField(FColumn);
      const QString text = Index.data(Qt::EditRole).toString();
      // "True" in any letter case or "1" ticks the box; other texts, an empty one included, leave
      // it unticked.
      box->setChecked(field && (text.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0 || text == "1"));
      return;
    }
    if (auto* combo = qobject_cast<TDroqComboBox*>(Editor)) {
      combo->SetText(Index.data(Qt::EditRole).toString());
      return;
    }
    QStyledItemDelegate::setEditorData(Editor, Index);
  }

  void setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const override {
    if (auto* box = qobject_cast<QCheckBox*>(Editor)) {
      // The value goes into the record; the column's handler decides about posting.
      TDataSet* dataSet = FGrid->DataSet();
      TField* field = FGrid->ColumnField(FColumn);
      if (!dataSet || !field)
        return;
      // Index.row() 0 is record 1. The data set must stand on the edited row before the field is
      // set, since the field writes to the current record.
      if (dataSet->RecNo() != Index.row() + 1)
        dataSet->SetRecNo(Index.row() + 1);
      // A record already being edited or inserted keeps its state, so its other changes go on in
      // the same edit.
      if (dataSet->State() == dsBrowse)
        dataSet->Edit();
      field->SetAsBoolean(box->isChecked());
      if (const auto& handler = FGrid->ColumnProperties(FColumn).OnCheckChanged)
        handler();
      return;
    }
    if (auto* combo = qobject_cast<TDroqComboBox*>(Editor)) {
      // Writes the text rather than an entry's index, so a typed value that is not in the list is
      // stored too.
      Model->setData(Index, combo->currentText(), Qt::EditRole);
      return;
    }
    QStyledItemDelegate::setModelData(Editor, Model, Index);
  }

private:
  TStandInListGrid* FGrid;
  int FColumn;
};

} // namespace

TStandInListGrid::TStandInListGrid(QWidget* Owner) : QTableView(Owner) {
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  verticalHeader()->setVisible(false);
  SetImmediateEditor(true);
}

// The view lets go of the model before it is destroyed, as FModel goes before the QTableView base
// does.
TStandInListGrid::~TStandInListGrid() {
  setModel(nullptr);
  FModel.reset();
}

TDataSet* TStandInListGrid::DataSet() const { return FDataSource ? FDataSource->DataSet() : nullptr; }

void TStandInListGrid::SetImmediateEditor(bool Value) {
  FImmediateEditor = Value;
  // All triggers include a change of the current cell, so an editor opens as soon as a cell is
  // reached; otherwise it takes a double click, the edit key or typing.
  setEditTriggers(Value ? QAbstractItemView::AllEditTriggers
                        : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed);
}

void TStandInListGrid::SetDataSource(TDataSource* Value) {
  // Without this, changes of the former source would still rebuild the grid.
  if (FDataSource)
    disconnect(FDataSource, nullptr, this, nullptr);
  FDataSource = Value;
  if (FDataSource)
    connect(FDataSource, &TDataSource::DataSetChanged, this, &TStandInListGrid::DataSetChanged);
  DataSetChanged();
}

// Replaces the model. The view is detached first because assigning FModel destroys the old one,
// and SetupColumns is called directly at the end because the signals were connected after the
// model had been built.
void TStandInListGrid::DataSetChanged() {
  setModel(nullptr);
  FModel = std::make_unique<TDataSetTableModel>(DataSet());
  setModel(FModel.get());
  connect(FModel.get(), &QAbstractItemModel::modelReset, this, &TStandInListGrid::SetupColumns);
  connect(FModel.get(), &QAbstractItemModel::columnsInserted, this, &TStandInListGrid::SetupColumns);
  connect(FModel.get(), &QAbstractItemModel::columnsRemoved, this, &TStandInListGrid::SetupColumns);
  SetupColumns();
}

TField* TStandInListGrid::ColumnField(int Column) const { return FModel ? FModel->ColumnField(Column) : nullptr; }

// Fills the list with defaults up to Column: asking for column 2 of an empty list appends three
// entries. The returned reference holds until the list grows or is cleared.
TGridColumnProperties& TStandInListGrid::ColumnProperties(int Column) {
  while (FColumns.size() <= Column)
    FColumns.append(TGridColumnProperties());
  return FColumns[Column];
}

void TStandInListGrid::SetupColumns() {
  // Dropping the old entries makes each column start from the defaults before the handler is asked
  // again.
  FColumns.clear();
  const int count = FModel ? FModel->columnCount() : 0;
  for (int i = 0; i < count; ++i) {
    // The view does not own column delegates, so the old one is taken out and deleted here;
    // otherwise one more per column would stay with the grid at each rebuild.
    if (QAbstractItemDelegate* old = itemDelegateForColumn(i)) {
      setItemDelegateForColumn(i, nullptr);
      delete old;
    }
    ColumnProperties(i);
    if (FOnSetupColumn && ColumnField(i))
      FOnSetupColumn(ColumnField(i), ColumnProperties(i));
    setItemDelegateForColumn(i, new TGridDelegate(this, i));
  }
  if (TDataSet* dataSet = DataSet(); dataSet && dataSet->Active() && dataSet->RecNo() > 0 && FModel) {
    // Signals are blocked so that restoring the current cell does not run currentChanged and move
    // the data set. An invalid current index has column -1, which max turns into column 0.
    const QSignalBlocker block(selectionModel());
    setCurrentIndex(FModel->index(dataSet->RecNo() - 1, std::max(0, currentIndex().column())));
  }
}


QList<int> TStandInListGrid::SelectedRows() {
  QList<int> rows;
  if (selectionModel())
    for (const QModelIndex& index : selectionModel()->selectedRows())
      rows.append(index.row());
  // The selection model gives rows in no fixed order, and PromptDeleteSelectedRows relies on
  // ascending ones.
  std::sort(rows.begin(), rows.end());
  TDataSet* dataSet = DataSet();
  if (rows.isEmpty() && dataSet && dataSet->Active() && dataSet->RecordCount() > 0)
    rows.append(dataSet->RecNo() - 1);
  return rows;
}

// Replaces the selection, skipping rows outside the model: {1, 7} in a grid of five rows selects
// row 1, and an empty list clears the selection. The ranges span all columns because SelectedRows
// finds fully selected rows.
void TStandInListGrid::SelectRows(const QList<int>& Rows) {
  if (!selectionModel() || !FModel)
    return;
  QItemSelection selection;
  for (int row : Rows)
    if (row >= 0 && row < FModel->rowCount())
      selection.select(FModel->index(row, 0), FModel->index(row, std::max(0, FModel->columnCount() - 1)));
  selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void TStandInListGrid::currentChanged(const QModelIndex& Current, const QModelIndex& Previous) {
  QTableView::currentChanged(Current, Previous);
  TDataSet* dataSet = DataSet();
  // Moving sideways within a row leaves the record alone, and FMovingCursor stops a nested call
  // when SetRecNo itself changes the current cell.
  if (FMovingCursor || !dataSet || !dataSet->Active() || !Current.isValid() || Current.row() == Previous.row())
    return;
  FMovingCursor = true;
  auto done = ScopeExit([this] { FMovingCursor = false; });
  if (dataSet->RecNo() != Current.row() + 1)
    dataSet->SetRecNo(Current.row() + 1);
}

void TStandInListGrid::keyPressEvent(QKeyEvent* Event) {
  int key = Event->key();
  if (FOnKeyDown)
    FOnKeyDown(&key, Event->modifiers());
  // The handler has taken the key: accepting the event here keeps it from the table's own
  // navigation and editing and from the parent widget.
  if (key == 0) {
    Event->accept();
    return;
  }
  QTableView::keyPressEvent(Event);
}

void TStandInListGrid::mouseDoubleClickEvent(QMouseEvent* Event) {
  QTableView::mouseDoubleClickEvent(Event);
  if (FOnDblClick)
    FOnDblClick();
}

// Puts the rows on the clipboard as tab-separated text under a line of field names, and as a JSON
// array with one object per row keyed by field name.
void TStandInListGrid::CopySelection(uint ClipboardFormat) {
  TDataSet* dataSet = DataSet();
  if (!dataSet || !dataSet->Active() || !FModel)
    return;
  QList<int> rows = SelectedRows();
  if (rows.isEmpty())
    for (int i = 0; i < FModel->rowCount(); ++i)
      rows.append(i);
  QJsonArray jsonRows;
  QStringList lines;
  QStringList header;
  for (int c = 0; c < FModel->columnCount(); ++c)
    header.append(ColumnField(c)->FieldName());
  lines.append(header.join(QLatin1Char('\t')));
  for (int row : rows) {
    QJsonObject object;
    QStringList cells;
    for (int c = 0; c < FModel->columnCount(); ++c) {
      TField* field = ColumnField(c);
      const QVariant value = FModel->data(FModel->index(row, c), Qt::EditRole);
      // A cell with neither display nor edit text becomes JSON null, which PasteData turns into
      // Clear.
      const bool isNull =
          FModel->data(FModel->index(row, c), Qt::DisplayRole).toString().isEmpty() && value.toString().isEmpty();
      object.insert(field->FieldName(), isNull ? QJsonValue() : QJsonValue::fromVariant(value));
      cells.append(value.toString());
    }
    jsonRows.append(object);
    lines.append(cells.join(QLatin1Char('\t')));
  }
  auto mime = std::make_unique<QMimeData>();
  mime->setText(lines.join(QStringLiteral("\r\n")));
  mime->setData(KJsonRows, QJsonDocument(jsonRows).toJson(QJsonDocument::Compact));
  // PasteData tests for the presence of this format and does not read the byte.
  if (ClipboardFormat != 0)
    mime->setData(ClipboardFormatMimeType(ClipboardFormat), QByteArray(1, '\0'));
  // The clipboard takes ownership of the mime data, hence release.
  QApplication::clipboard()->setMimeData(mime.release());
}

void TStandInListGrid::PasteData(uint ClipboardFormat, bool /*MapFields*/) {
  TDataSet* dataSet = DataSet();
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  if (!dataSet || !mime || (ClipboardFormat != 0 && !ClipboardHasFormat(ClipboardFormat)))
    return;
  QList<QJsonObject> rows;
  if (mime->hasFormat(KJsonRows)) {
    for (const QJsonValue& value : QJsonDocument::fromJson(mime->data(KJsonRows)).array())
      rows.append(value.toObject());
  } else if (mime->hasText()) {
    // Blank lines, such as one after a final line break, are dropped; the first line left names
    // the fields.
    QStringList lines = mime->text().split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
    if (lines.isEmpty())
      return;
    const QStringList header = lines.takeFirst().split(QLatin1Char('\t'));
    for (const QString& line : lines) {
      const QStringList cells = line.split(QLatin1Char('\t'));
      QJsonObject object;
      // A short line leaves out its last fields: under the header ID, Name, the line "5" sets ID
      // and does not touch Name.
      for (int i = 0; i < header.size() && i < cells.size(); ++i)
        object.insert(header[i], cells[i]);
      rows.append(object);
    }
  }
  // Only writable fields of the same names take values.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  dataSet->DisableControls();
  // Runs on an exception too, so a failed row cannot leave the controls disabled or the wait
  // cursor showing.
  auto restore = ScopeExit([dataSet] {
    dataSet->EnableControls();
    QApplication::restoreOverrideCursor();
  });
  for (const QJsonObject& row : rows) {
    dataSet->Insert();
    {
      // A row that fails leaves no half-made record behind.
      auto cancel = ScopeExit([dataSet] {
        // After a successful Post the state is no longer dsInsert and nothing is cancelled. Rows
        // posted before a failing one are not undone here.
        if (dataSet->State() == dsInsert)
          dataSet->Cancel();
      });
      for (auto it = row.begin(); it != row.end(); ++it) {
        TField* field = dataSet->FindField(it.key());
        if (!field || field->ReadOnly())
          continue;
        if (it.value().isNull())
          field->Clear();
        else
          field->SetAsVariant(it.value().toVariant());
      }
      dataSet->Post();
    }
    // Insert puts a record before the current one, so stepping past the new row keeps the order:
    // pasting A and B before X gives A, B, X.
    dataSet->Next();
  }
}

void TStandInListGrid::PromptDeleteSelectedRows() {
  TDataSet* dataSet = DataSet();
  if (!dataSet || !dataSet->Active() || dataSet->RecordCount() == 0)
    return;
  QList<int> rows = SelectedRows();
  const QString text = rows.size() <= 1 ? QStringLiteral("Delete record?")
                                        : QStringLiteral("Delete the %1 selected records?").arg(rows.size());
  // Any answer but Yes leaves the data untouched.
  if (MessageDlg(text, mtConfirmation, {mbYes, mbNo}) != mrYes)
    return;
  dataSet->DisableControls();
  auto enable = ScopeExit([dataSet] { dataSet->EnableControls(); });
  // Deletes from the last row up so the remaining numbers stay valid: for rows 1 and 3, record 4
  // goes first and then record 2. Upwards from row 1, the second target would have slipped to
  // record 3.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    dataSet->SetRecNo(*it + 1);
    dataSet->Delete();
  }
}

IListGrid* CreateListGrid(QWidget* Parent) {
  // The registry is asked on each call, so a factory registered later serves the grids created
  // after it.
  if (std::shared_ptr<IListGridFactory> factory = TryGetService<IListGridFactory>())
    return factory->CreateListGrid(Parent);
  return new TStandInListGrid(Parent);
}
