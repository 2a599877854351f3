#pragma once
// The object editor's own small grid: a table view over a data source's data set, with per-column
// editors (text, check box, drop-down list), selection of rows, and copy and paste of rows through
// the clipboard as JSON rows. The list editors use it until the data grid (src/grid, a layer above)
// takes its place.

#include "DB.DataSource.h"
#include "ObjectEditor.ViewModel.h"

#include <QPointer>
#include <QTableView>
#include <functional>
#include <memory>

class TDataSetTableModel;
class TDataSet;
class TField;

// How one column edits its cells.
struct TGridColumnProperties {
  enum TKind { ckText, ckCheckBox, ckComboBox };
  TKind Kind = ckText;
  bool ReadOnly = false;
  // Combo box: the entries, editable text or a fixed list, the rows shown, and a refresh before the
  // list opens.
  QStringList Items;
  bool Editable = true;
  int DropDownRows = 8;
  std::function<void(QStringList& Items)> OnGetItems;
  // Check box: runs after the cell's value was set.
  std::function<void()> OnCheckChanged;
};

class TObjectEditorGrid : public QTableView {
  Q_OBJECT
  Q_PROPERTY(bool ShowFilter READ ShowFilter WRITE SetShowFilter)
  Q_PROPERTY(bool ShowNullValues READ ShowNullValues WRITE SetShowNullValues)
  Q_PROPERTY(bool ImmediateEditor READ ImmediateEditor WRITE SetImmediateEditor)

public:
  explicit TObjectEditorGrid(QWidget* Owner = nullptr);
  ~TObjectEditorGrid() override;

  TDataSource* DataSource() const { return FDataSource; }
  void SetDataSource(TDataSource* Value);
  TDataSet* DataSet() const;
  bool ShowFilter() const { return FShowFilter; }
  void SetShowFilter(bool Value) { FShowFilter = Value; }
  bool ShowNullValues() const { return FShowNullValues; }
  void SetShowNullValues(bool Value) { FShowNullValues = Value; }
  bool ImmediateEditor() const { return FImmediateEditor; }
  void SetImmediateEditor(bool Value);

  // The column's field and editing properties.
  TField* ColumnField(int Column) const;
  TGridColumnProperties& ColumnProperties(int Column);
  // Rebuilds the columns (the data set opened or its fields changed).
  void SetupColumns();

  // Zero-based rows of the selection in ascending order; without a selection the current row.
  QList<int> SelectedRows() const;
  void SelectRows(const QList<int>& Rows);

  // The selected rows (all when none is selected) as JSON rows and tab-separated text; a marker
  // format, when not 0, is added holding one zero byte.
  void CopySelection(uint ClipboardFormat);
  // Rows from the clipboard (JSON rows, else tab-separated text with a header line) inserted before
  // the current row; only fields of the data set with the same names are written (MapFields false).
  // Nothing when ClipboardFormat is not 0 and the clipboard lacks it.
  void PasteData(uint ClipboardFormat, bool MapFields);
  // "Delete record?" / "Delete the %d selected records?", then deletes them.
  void PromptDeleteSelectedRows();

signals:
  void OnDblClick(QObject* Sender);
  // A handler that takes the key sets *Key to 0.
  void OnKeyDown(QObject* Sender, int* Key, Qt::KeyboardModifiers Shift);

protected:
  // Sets a column up when the data set opens; the base gives text columns.
  virtual void SetupColumn(int Column);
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
};
