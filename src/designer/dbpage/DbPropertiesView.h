#pragma once
// The Database tab's view: the databases grid above a splitter, the database and library pragma grids
// side by side below it, and the command buttons at the bottom (Apply, Cancel on the left; Refresh,
// Check, Vacuum, Reindex All Tables, Repair, Backup on the right). The three grids are read-only; a
// double click or Enter in a pragma grid raises OnEditDbProperties or OnEditLibProperties. The height
// of the databases box is kept under the key-value setting "DbPropertiesGridHeight". While Vacuum,
// Reindex or Check runs, the row offers the Stop of every statement the window waits on ("Stop Query",
// right of Cancel, shown while offered). The factory binds it to TQuenlorDbPropertiesViewModel by name.

#include "ViewPanel.h"

#include "DB.DataSource.h"
#include "GroupBox.h"
#include "UI.AlignLayout.h"

#include <memory>

class QFrame;
class TDLSQLiteDatabase;
class TDroqButton;
class TStoppableRun;
class TDroqDBGrid;
class TDroqSplitter;

// A group box whose height is a published value, for the settings.
class TDbHeightGroupBox : public TDroqGroupBox {
  Q_OBJECT
  Q_PROPERTY(int Height READ Height WRITE SetHeight)

public:
  using TDroqGroupBox::TDroqGroupBox;
  int Height() const;
  void SetHeight(int Value);
};

class TQuenlorDbPropertiesView : public TViewPanel {
  Q_OBJECT
  Q_PROPERTY(TDataSource* DbDataSource READ DbDataSource)
  Q_PROPERTY(TDataSource* DbPropertiesDataSource READ DbPropertiesDataSource)
  Q_PROPERTY(TDataSource* LibPropertiesDataSource READ LibPropertiesDataSource)
  Q_PROPERTY(bool MaintenanceEnabled READ MaintenanceEnabled WRITE SetMaintenanceEnabled)

public:
  explicit TQuenlorDbPropertiesView(QWidget* Owner);
  ~TQuenlorDbPropertiesView() override;

  TDataSource* DbDataSource() const { return FDbDataSource; }
  TDataSource* DbPropertiesDataSource() const { return FDbPropertiesDataSource; }
  TDataSource* LibPropertiesDataSource() const { return FLibPropertiesDataSource; }
  TDroqButton* IntegrityCheckButton() const { return FIntegrityCheckButton; }
  TDroqButton* VacuumButton() const { return FVacuumButton; }
  TDroqButton* ReindexButton() const { return FReindexButton; }
  TDroqButton* RepairButton() const { return FRepairButton; }
  TDroqButton* BackupButton() const { return FBackupButton; }
  TDroqButton* RefreshButton() const { return FRefreshButton; }
  TDroqButton* ApplyButton() const { return FApplyButton; }
  TDroqButton* CancelButton() const { return FCancelButton; }
  TDroqButton* StopButton() const { return FStopButton; }
  TDroqDBGrid* DbGrid() const { return FDbGrid; }
  TDroqDBGrid* DbPropertiesGrid() const { return FDbPropertiesGrid; }
  TDroqDBGrid* LibPropertiesGrid() const { return FLibPropertiesGrid; }
  TDbHeightGroupBox* DbGroupBox() const { return FDbGroupBox; }
  TDroqGroupBox* DbPropertiesGroupBox() const { return FDbPropertiesGroupBox; }
  TDroqGroupBox* LibPropertiesGroupBox() const { return FLibPropertiesGroupBox; }
  TDroqSplitter* HorzSplitter() const { return FHorzSplitter; }

  QWidget* GetDefaultControl() override;

  // The Backup and Repair buttons: usable only while there is a database to act on.
  bool MaintenanceEnabled() const;
  void SetMaintenanceEnabled(bool Value);

  // Around the view model's long work on Connection: Stop is offered while the window waits on it.
  Q_INVOKABLE void LongWorkStarted(QObject* Sender, TDLSQLiteDatabase* Connection);
  Q_INVOKABLE void LongWorkStopped(QObject* Sender);

signals:
  void OnEditDbProperties(QObject* Sender);
  void OnEditLibProperties(QObject* Sender);
  // The backup and repair buttons.
  void OnBackup(QObject* Sender);
  void OnRepair(QObject* Sender);
  // The user confirmed Stop for the long work.
  void OnWorkAborted(QObject* Sender);

protected:
  void resizeEvent(QResizeEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void LayoutControls();
  void GuideChanged(QObject* Sender, const QString& PropertyName);
  void SharePropertiesWidth();
  void FitButtons();
  TDroqDBGrid* NewGrid(QWidget* Parent, TDataSource* Source, int StretchColumn, const char* Name);
  TDroqButton* NewButton(const QString& Caption, TAlign Align, const char* Name);

  TDataSource* FDbDataSource = nullptr;
  TDataSource* FDbPropertiesDataSource = nullptr;
  TDataSource* FLibPropertiesDataSource = nullptr;
  QFrame* FMainPanel = nullptr;
  TDbHeightGroupBox* FDbGroupBox = nullptr;
  TDroqDBGrid* FDbGrid = nullptr;
  TDroqSplitter* FHorzSplitter = nullptr;
  TDroqGroupBox* FDbPropertiesGroupBox = nullptr;
  TDroqDBGrid* FDbPropertiesGrid = nullptr;
  TDroqGroupBox* FLibPropertiesGroupBox = nullptr;
  TDroqDBGrid* FLibPropertiesGrid = nullptr;
  QFrame* FBottomPanel = nullptr;
  TDroqButton* FBackupButton = nullptr;
  TDroqButton* FRepairButton = nullptr;
  TDroqButton* FReindexButton = nullptr;
  TDroqButton* FVacuumButton = nullptr;
  TDroqButton* FIntegrityCheckButton = nullptr;
  TDroqButton* FRefreshButton = nullptr;
  TDroqButton* FApplyButton = nullptr;
  TDroqButton* FCancelButton = nullptr;
  TDroqButton* FStopButton = nullptr;
  std::unique_ptr<TStoppableRun> FStop;
  // The margins of the button row.
};
