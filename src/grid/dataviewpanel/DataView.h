#pragma once
// The data tab's panel: a navigator and a Refresh button over the SQLite grid, or the rows as a
// read-only text table (the result pane it shares with the SQL tab, ResultPane.h). It has no logic of
// its own beyond laying these out; the data tab's view factory makes it and binds it and its grid to
// the tab's model and the settings.

#include "Button.h"
#include "DB.DataSource.h"
#include "Graphics.h"
#include "MetadataList.h"
#include "UI.Settings.Intf.h"
#include "ViewPanel.h"

#include <QString>
#include <memory>

class QLabel;
class QWidget;
class TDataSet;
class TDroqDBNavigator;
class TDroqRichEdit;
class TStoppableRun;
class TResultPane;
class TSQLiteDBGrid;

class TQuenlorDataView : public TViewPanel {
  Q_OBJECT
  Q_MOC_INCLUDE("SQLiteDBGrid.h")
  Q_PROPERTY(TDataSource* DataSource READ DataSource)
  // The data source's data set (the model's table); data sets are QObjects only as their classes.
  Q_PROPERTY(QObject* DataSet READ DataSetObject WRITE SetDataSetObject)
  Q_PROPERTY(TMetadataList* MetadataList READ MetadataList WRITE SetMetadataList)
  Q_PROPERTY(UISettingsTypes::TShowResults ShowResults READ ShowResults WRITE SetShowResults)
  Q_PROPERTY(int MaxTextSize READ MaxTextSize WRITE SetMaxTextSize)
  Q_PROPERTY(TFont* EditorFont READ EditorFont WRITE SetEditorFont)
  Q_PROPERTY(TSQLiteDBGrid* Grid READ Grid)
  Q_PROPERTY(TDroqButton* RefreshButton READ RefreshButton)
  Q_PROPERTY(TDroqButton* StopButton READ StopButton)
  // Shown where the rows would be while the table cannot be read; empty hides it.
  Q_PROPERTY(QString Unreadable READ Unreadable WRITE SetUnreadable)

public:
  Q_INVOKABLE explicit TQuenlorDataView(QWidget* Owner = nullptr);
  ~TQuenlorDataView() override;

  TDataSource* DataSource() const { return FDataSource; }
  TDataSet* DataSet() const;
  void SetDataSet(TDataSet* Value);
  QObject* DataSetObject() const;
  void SetDataSetObject(QObject* Value);

  TMetadataList* MetadataList() const;
  void SetMetadataList(TMetadataList* Value);
  TShowResults ShowResults() const;
  void SetShowResults(TShowResults Value);
  // The text pane's limit in megabytes.
  int MaxTextSize() const;
  void SetMaxTextSize(int Value);
  // The text pane's font.
  TFont* EditorFont() const;
  void SetEditorFont(TFont* Value);

  QString Unreadable() const;
  void SetUnreadable(const QString& Value);
  QLabel* UnreadableLabel() const { return FUnreadableLabel; }

  TDroqButton* RefreshButton() const { return FRefreshButton; }
  // Shown while the table's own long work (a jump to the end, a sort, a filter) has run a while.
  TDroqButton* StopButton() const { return FStopButton; }
  TSQLiteDBGrid* Grid() const { return FGrid; }
  TDroqDBNavigator* Navigator() const { return FNavigator; }
  TDroqRichEdit* TextResults() const { return FTextResults; }
  QWidget* GridResultsPanel() const { return FGridResultsPanel; }
  QWidget* TopPanel() const { return FTopPanel; }

  void LayoutControls();
  void UpdateResultsMode();
  void UpdateTextResults();

  QWidget* GetDefaultControl() override;
  // The keyboard into the current row's first cell that takes a value, in the order shown.
  void FocusFirstEditableCell();

signals:
  void OnGridDblClick(QObject* Sender);

private:
  void BuildControls();
  void GuideChanged(QObject* Sender, const QString& PropertyName);

  QWidget* FGridResultsPanel = nullptr;
  QWidget* FTopPanel = nullptr;
  // Makes the grid, the navigator, the text pane and the data source below, and keeps the results
  // mode, the text limit and the text font.
  std::unique_ptr<TResultPane> FResults;
  TDroqRichEdit* FTextResults = nullptr;
  TSQLiteDBGrid* FGrid = nullptr;
  TDroqDBNavigator* FNavigator = nullptr;
  TDataSource* FDataSource = nullptr;
  TDroqButton* FRefreshButton = nullptr;
  TDroqButton* FStopButton = nullptr;
  QLabel* FUnreadableLabel = nullptr;
  std::unique_ptr<TStoppableRun> FStop;
};
