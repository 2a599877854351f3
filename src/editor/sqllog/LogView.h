#pragma once
// The SQL log's view: the grid of log rows and a "Clear" button below it. Its grid is the program's
// SQLite grid, so the window's row commands (Copy Records, Find) work on it; it is read-only, and a
// header click sorts the rows in memory (ApplyGridSortOrder), never by running a statement again.
// The factory binds it to TQuenlorLogViewModel and its grid's cell hints to the settings.

#include "DataSet.h"
#include "DB.DataSource.h"
#include "ViewPanel.h"

class QFrame;
class TDroqButton;
class TDataGrid;

class TQuenlorLogView : public TViewPanel {
  Q_OBJECT
  Q_MOC_INCLUDE("DataGrid.h")
  Q_PROPERTY(TDataSource* DataSource READ DataSource)
  Q_PROPERTY(TDataSet* DataSet READ DataSet WRITE SetDataSet)
  Q_PROPERTY(TDataGrid* Grid READ Grid)

public:
  // Owner is the tab's page; the view fills it.
  explicit TQuenlorLogView(QWidget* Owner);
  ~TQuenlorLogView() override;

  TDataSource* DataSource() const { return FDataSource; }
  TDataSet* DataSet() const;
  void SetDataSet(TDataSet* Value);

  TDataGrid* Grid() const { return FGrid; }
  TDroqButton* ClearButton() const { return FClearButton; }

  QWidget* GetDefaultControl() override;

signals:
  void OnClear(QObject* Sender);

private:
  void LayoutControls();
  void GuideChanged(QObject* Sender, const QString& PropertyName);

  TDataSource* FDataSource = nullptr;
  QFrame* FGridResultsPanel = nullptr;
  QFrame* FBottomPanel = nullptr;
  TDataGrid* FGrid = nullptr;
  TDroqButton* FClearButton = nullptr;
};

// Registers the view class for binding by name.
void LogViewModuleStart();
