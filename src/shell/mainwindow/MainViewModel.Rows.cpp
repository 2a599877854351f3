// The commands of the current grid, data set and field: the value and record editors, deleting,
// copying, pasting and cloning rows, the custom cell format.

#include "MainViewModel.h"

#include "BlobView.h"
#include "DB.DataSource.h"
#include "DBGrid.h"
#include "ImageView.h"
#include "MapFields.Intf.h"
#include "MemoView.h"
#include "RecordEditor.h"
#include "SQLite3.SQLDataSet.h"
#include "SQLite3.Table.h"

#include <memory>

namespace {

TDroqDBGrid* AsGrid(QObject* Object) { return qobject_cast<TDroqDBGrid*>(Object); }

TDataSet* GridDataSet(TDroqDBGrid* Grid) {
  TDataSource* source = Grid ? Grid->DataSource() : nullptr;
  return source ? source->DataSet() : nullptr;
}

} // namespace

void TQuenlorMainViewModel::acRecordEditorExecute(QObject* /*Sender*/) {
  auto* dataSet = dynamic_cast<TDataSet*>(FCurrentDataSet.data());
  if (!dataSet || !dataSet->Active())
    return;
  auto form = std::make_unique<TfrmRecordEditor>();
  form->SetDataSet(dataSet);
  form->Execute();
}

void TQuenlorMainViewModel::acTextEditorExecute(QObject* /*Sender*/) {
  if (TField* field = CurrentField())
    TfrmMemoView::EditText(field);
}

void TQuenlorMainViewModel::acImageEditorExecute(QObject* /*Sender*/) {
  if (TField* field = CurrentField())
    TfrmImageView::EditImage(field);
}

void TQuenlorMainViewModel::acHexEditorExecute(QObject* /*Sender*/) {
  if (TField* field = CurrentField())
    TfrmBlobView::EditBlob(field);
}

void TQuenlorMainViewModel::acDeleteSelectedRowsExecute(QObject* /*Sender*/) {
  TDroqDBGrid* grid = AsGrid(FCurrentGrid.data());
  TDataSet* dataSet = GridDataSet(grid);
  if (dataSet && dataSet->Active())
    grid->PromptDeleteSelectedRows();
}

void TQuenlorMainViewModel::acCopyRecordsExecute(QObject* /*Sender*/) {
  if (TDroqDBGrid* grid = AsGrid(FCurrentGrid.data()))
    grid->CopySelection();
}

void TQuenlorMainViewModel::acPasteRecordsExecute(QObject* /*Sender*/) {
  TDroqDBGrid* grid = AsGrid(FCurrentGrid.data());
  if (!grid)
    return;
  grid->SetOnMapFields([](QObject*, TDataSet* Source, TDataSet* Dest, QStringList& SourceFields,
                          QStringList& DestFields, const QString& Prompt) {
    GetMapFieldsService()->DataMapFields(Source, Dest, SourceFields, DestFields, Prompt);
  });
  grid->PasteData();
}

void TQuenlorMainViewModel::acCloneRecordExecute(QObject* /*Sender*/) {
  auto* dataSet = dynamic_cast<TDLSQLDataSet*>(GridDataSet(AsGrid(FCurrentGrid.data())));
  if (!dataSet || !dataSet->Active())
    return;
  TDLSQLiteDatabase* database = dataSet->Database();
  // The table the rows are written back to; a statement that has none leaves every value to copy.
  TQualifiedName table = dataSet->InternalTableName();
  if (auto* tableDataSet = qobject_cast<TDLTable*>(dataSet); tableDataSet && table.IsEmpty())
    table = tableDataSet->Table();
  // The rowid under its own names and under a column's.
  QString alias;
  if (database && !table.IsEmpty())
    alias = database->GetTableFacts(table).RowIDAlias;
  QList<QVariant> values;
  values.reserve(dataSet->FieldCount());
  for (int i = 0; i < dataSet->FieldCount(); ++i)
    values.append(dataSet->Fields(i)->Value());
  dataSet->Insert();
  for (int i = 0; i < dataSet->FieldCount() && i < values.size(); ++i) {
    TField* field = dataSet->Fields(i);
    if (field->FieldKind() != fkData || field->ReadOnly())
      continue;
    const QString origin = dataSet->FieldOrigin(field);
    const QString column = origin.isEmpty() ? field->FieldName() : origin;
    // The engine gives the new row its own rowid.
    if (database && !table.IsEmpty() &&
        (database->IsRowIDField(table, column) || column.compare(alias, Qt::CaseInsensitive) == 0))
      continue;
    field->SetValue(values[i]);
  }
}

void TQuenlorMainViewModel::acShowCustomFormatDialogExecute(QObject* /*Sender*/) {
  if (TDroqDBGrid* grid = AsGrid(FCurrentGrid.data()))
    grid->ShowCustomFormatDialog();
}
