#pragma once
// The main window's row commands, on the current grid, data set and field: the value and record
// editors, deleting, copying, pasting and cloning rows, one value into the selected cells, random
// rows, the column choice, the custom cell format. Each command's enabling rule and visibility live
// here too (docs/command-states.md).

#include "CommandStates.h"

#include <QObject>
#include <QString>

class IQuenlorCommandContext;

class TQuenlorRowCommands : public QObject {
  Q_OBJECT

public:
  explicit TQuenlorRowCommands(IQuenlorCommandContext& Context, QObject* Parent = nullptr);

  // Enabled and Visible of the row commands, and the record commands' shared keys.
  void UpdateCommandStates(const TCommandTerms& Terms);

  void acRecordEditorExecute(QObject* Sender);
  void acTextEditorExecute(QObject* Sender);
  void acImageEditorExecute(QObject* Sender);
  void acHexEditorExecute(QObject* Sender);
  void acDeleteSelectedRowsExecute(QObject* Sender);
  void acCopyRecordsExecute(QObject* Sender);
  void acPasteRecordsExecute(QObject* Sender);
  // A new row in insert state holding the current row's values, the table's rowid fields left to the
  // engine.
  void acCloneRecordExecute(QObject* Sender);
  void acShowCustomFormatDialogExecute(QObject* Sender);
  // The typed value (a literal: NULL, 'text', x'bytes', a number) into the selected cells; the text
  // is kept under "LastSetCellValue".
  void acSetCellsToValueExecute(QObject* Sender);
  void acSetCellsToNullExecute(QObject* Sender);
  // The random-rows dialog for the current data set's table, starting with "RandomRecordCount".
  void acGenerateRandomDataExecute(QObject* Sender);
  // The field chooser for the current data set; a table's choice is kept per alias and table.
  void SelectColumns();
  void acSelectColumnsExecute(QObject* Sender);
  // The data grids' double click: the record editor, when the setting asks for it and the grid's
  // filter row does not have the focus.
  void GridDblClick(QObject* Sender);
  // The first table a query names, without schema and quoting.
  static QString TableNameOfSQL(const QString& SQL);
  // A table data set's table; a query's one table; else empty.
  static QString TableNameOfDataSet(QObject* DataSet);

private:
  IQuenlorCommandContext& FContext;
};
