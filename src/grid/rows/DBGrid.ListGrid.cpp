/*
 * Lets list editors drive the data grid through callbacks and zero-based row numbers. A setup
 * handler describes a column's editor in a plain record; SetupColumn turns that into an editor
 * object, which the grid owns and the column only points at. Double clicks and keys are passed on
 * to whichever handlers are set at that moment.
 */
#include "DBGrid.ListGrid.h"

#include "System.ServicesMark.h"

#include <QItemSelectionModel>
#include <utility>

TDroqObjectListGrid::TDroqObjectListGrid(QWidget* Owner) : TDroqDBGrid(Owner) {
  connect(this, &TDataGrid::OnDblClick, this, [this] {
    if (FOnDblClick)
      FOnDblClick();
  });
  connect(this, &TDataGrid::OnKeyDown, this, [this](QObject*, int* Key, Qt::KeyboardModifiers Shift) {
    // The base grid connects its own key handler first and zeroes a key it has used, such as
    // Delete or Ctrl+A, so that key stops here.
    if (FOnKeyDown && *Key != 0)
      FOnKeyDown(Key, Shift);
  });
}

TDroqObjectListGrid::~TDroqObjectListGrid() = default;

void TDroqObjectListGrid::SetOnSetupColumn(TSetupColumnEvent Handler) {
  FOnSetupColumn = std::move(Handler);
  UpdateColumns();
}

void TDroqObjectListGrid::SetupColumn(TDroqGridColumn* Column) {
  TDroqDBGrid::SetupColumn(Column);
  TField* field = Column->Field();
  if (!FOnSetupColumn || !field)
    return;
  TGridColumnProperties chosen;
  FOnSetupColumn(field, chosen);
  std::unique_ptr<TGridEditProperties> editor;
  switch (chosen.Kind) {
  case TGridColumnProperties::ckCheckBox:
    editor = std::make_unique<TGridCheckBoxProperties>();
    break;
  case TGridColumnProperties::ckComboBox: {
    auto list = std::make_unique<TGridComboBoxProperties>();
    list->Items = chosen.Items;
    list->Editable = chosen.Editable;
    list->DropDownRows = chosen.DropDownRows;
    list->OnGetItems = chosen.OnGetItems;
    editor = std::move(list);
    break;
  }
  case TGridColumnProperties::ckText:
    // Editable text creates no editor, so the column keeps what the base setup gave it.
    if (chosen.ReadOnly)
      editor = std::make_unique<TGridEditProperties>(ekText);
    break;
  }
  if (!editor)
    return;
  editor->SetReadOnly(chosen.ReadOnly);
  Column->SetProperties(editor.get());
  // The column's former editor goes only now that the column no longer points at it.
  FColumnEditors[Column->Index()] = std::move(editor);
}

QList<int> TDroqObjectListGrid::SelectedRows() {
  QList<int> rows = DataController()->SelectedRows();
  TDataSet* ds = DataSet();
  // With no row selected the current record stands in: RecNo counts from 1, so record 5 answers
  // row 4.
  if (rows.isEmpty() && ds && ds->Active() && !ds->IsEmpty() && ds->RecNo() > 0)
    rows.append(ds->RecNo() - 1);
  return rows;
}

void TDroqObjectListGrid::SelectRows(const QList<int>& Rows) {
  ClearAllRowsSelected();
  QAbstractItemModel* model = DataController();
  QItemSelection selection;
  for (int row : Rows)
    if (row >= 0 && row < model->rowCount())
      selection.select(model->index(row, 0), model->index(row, std::max(0, model->columnCount() - 1)));
  // Replaces the selection in one step; an empty list, or one wholly out of range, leaves nothing
  // selected.
  View()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void DBGridModuleStart() { RegisterServiceFactoryOnce<TDroqObjectListGridServiceFactory>(); }
