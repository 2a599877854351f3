#pragma once
// The dialog that fills one table with a chosen number of rows of random values, with a progress
// bar, a running count and Cancel. Each column gets values by the type its field has: letters for
// texts (as many as the column's size), numbers, days of the last eighty years, times, GUIDs; a column
// of any other type is left out of the INSERT. All rows of a run go in through one prepared INSERT
// inside one savepoint, released at the end: rows inserted before a Cancel stay, a run that fails
// leaves none.

#include "Data.QualifiedName.h"
#include "ViewForm.h"

#include <QString>

class QWidget;
class TDLSQLiteDatabase;
class TDroqButton;
class TDroqEdit;
class TDroqLabel;
class TDroqProgressBar;

class TfrmGenerateRandomData : public TViewForm {
  Q_OBJECT

public:
  explicit TfrmGenerateRandomData(QWidget* Owner = nullptr);
  ~TfrmGenerateRandomData() override;

  // The target table as a raw (schema, name) pair; it is quoted here.
  const TQualifiedName& TableName() const { return FTableName; }
  void SetTableName(const TQualifiedName& Value) { FTableName = Value; }
  TDLSQLiteDatabase* Database() const { return FDatabase; }
  void SetDatabase(TDLSQLiteDatabase* Value) { FDatabase = Value; }
  // The count the dialog starts with; the count in the box once it closed.
  int RandomRecordCount() const { return FRandomRecordCount; }
  void SetRandomRecordCount(int Value) { FRandomRecordCount = Value; }
  // A row went in while the dialog was shown.
  bool DataModified() const { return FDataModified; }
  // A run is going on.
  bool Generating() const { return FRunning; }

  // Inserts up to Count rows of random values into Table; a column that is the row id under another
  // name is numbered by the engine. A refused row (a constraint: a duplicate key, a check) is counted
  // and drawn again; the run gives up after more than three failures a requested row, or after 100
  // failures without a row, and then shows how many rows went in. Every 100 rows the progress shows
  // and the dialog's own input is processed, so that Cancel can end the run there. Any other failure (a
  // table that cannot be read, a full disk, an engine out of memory, a transaction the engine ended)
  // undoes the run's rows and goes on to the caller, the connection in the transaction state it had.
  void GenerateRandomRows(const TQualifiedName& Table, TDLSQLiteDatabase* Database, int Count);

  TDroqEdit* RecordCountEdit() const { return FRecordCountEdit; }
  TDroqButton* StartButton() const { return FStartButton; }
  TDroqButton* CloseButton() const { return FCloseButton; }
  TDroqProgressBar* ProgressBar() const { return FProgressBar; }
  TDroqLabel* ProgressLabel() const { return FProgressLabel; }

  void reject() override;

protected:
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;

private:
  void BuildControls();
  void LayoutControls();
  void RecordCountChanged();
  void StartClicked();
  // The count box's text as a number; 0 when it is none.
  int RequestedCount() const;
  // The progress bar and text at a progress point.
  void ShowProgress(int Inserted, int Count);

  TDroqProgressBar* FProgressBar = nullptr;
  TDroqLabel* FProgressLabel = nullptr;
  QWidget* FBottomPanel = nullptr;
  TDroqButton* FCloseButton = nullptr;
  QWidget* FTopPanel = nullptr;
  QWidget* FMiddlePanel = nullptr;
  TDroqLabel* FNumberLabel = nullptr;
  TDroqEdit* FRecordCountEdit = nullptr;
  TDroqButton* FStartButton = nullptr;
  // Cleared to ask the run to stop at its next progress point.
  bool FGenerating = false;
  // A run is going on (the Start button reads "Cancel").
  bool FRunning = false;
  TQualifiedName FTableName;
  TDLSQLiteDatabase* FDatabase = nullptr;
  int FRandomRecordCount = 100;
  bool FDataModified = false;
  bool FInitialized = false;
};
