#pragma once
// A small stand-in for the data grid: a table view over a data source's data set, with per-column
// editors (text, check box, drop-down list), selection of rows, and copy and paste of rows through
// the clipboard as JSON rows. The list editors use it only when no grid factory is registered (this
// library's own tests); the program registers the data grid (src/grid).

#include "DB.DataSource.h"
#include "ListGrid.Intf.h"
#include "ObjectEditor.ViewModel.h"

#include <QPointer>
#include <QTableView>
#include <functional>
#include <memory>

class TDataSetTableModel;
class TDataSet;
class TField;

class TStandInListGrid : public QTableView, public IListGrid {
  Q_OBJECT
  Q_PROPERTY(bool ShowFilter READ ShowFilter WRITE SetShowFilter)
  Q_PROPERTY(bool ShowNullValues READ ShowNullValues WRITE SetShowNullValues)
  Q_PROPERTY(bool ImmediateEditor READ ImmediateEditor WRITE SetImmediateEditor)

public:
  explicit TStandInListGrid(QWidget* Owner = nullptr);
  ~TStandInListGrid() override;

  QWidget* AsWidget() override { return this; }
  TDataSource* DataSource() const { return FDataSource; }
  void SetDataSource(TDataSource* Value) override;
  TDataSet* DataSet() const;
  bool ShowFilter() const { return FShowFilter; }
  void SetShowFilter(bool Value) override { FShowFilter = Value; }
  bool ShowNullValues() const { return FShowNullValues; }
  void SetShowNullValues(bool Value) override { FShowNullValues = Value; }
  bool ImmediateEditor() const { return FImmediateEditor; }
  void SetImmediateEditor(bool Value);

  // The column's field and editing properties.
  TField* ColumnField(int Column) const;
  TGridColumnProperties& ColumnProperties(int Column);
  // Rebuilds the columns (the data set opened or its fields changed).
  void SetupColumns() override;
  void SetOnSetupColumn(TSetupColumnEvent Handler) override { FOnSetupColumn = std::move(Handler); }
  void SetOnDblClick(std::function<void()> Handler) override { FOnDblClick = std::move(Handler); }
  void SetOnKeyDown(TKeyDownEvent Handler) override { FOnKeyDown = std::move(Handler); }

  // Zero-based rows of the selection in ascending order; without a selection the current row.
  QList<int> SelectedRows() override;
  void SelectRows(const QList<int>& Rows) override;

  // The selected rows (all when none is selected) as JSON rows and tab-separated text; a marker
  // format, when not 0, is added holding one zero byte.
  void CopySelection(uint ClipboardFormat) override;
  // Rows from the clipboard (JSON rows, else tab-separated text with a header line) inserted before
  // the current row; only fields of the data set with the same names are written (MapFields false).
  // Nothing when ClipboardFormat is not 0 and the clipboard lacks it.
  void PasteData(uint ClipboardFormat, bool MapFields) override;
  // "Delete record?" / "Delete the %d selected records?", then deletes them.
  void PromptDeleteSelectedRows() override;

protected:
  void keyPressEvent(QKeyEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void currentChanged(const QModelIndex& Current, const QModelIndex& Previous) override;

private:
  void DataSetChanged();

  QPointer<TDataSource> FDataSource;
  std::unique_ptr<TDataSetTableModel> FModel;
  QList<TGridColumnProperties> FColumns;
  bool FShowFilter = true;
  bool FShowNullValues = true;
  bool FImmediateEditor = true;
  bool FMovingCursor = false;
  TSetupColumnEvent FOnSetupColumn;
  std::function<void()> FOnDblClick;
  TKeyDownEvent FOnKeyDown;
};
