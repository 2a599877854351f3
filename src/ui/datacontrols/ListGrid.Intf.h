#pragma once
// What the object editor's list editors use of a grid. The data grid lives in a library above this
// one; it registers a factory for this interface when the program starts, and the list editors ask
// the service registry for it. Without a registered factory they fall back to the small stand-in grid
// of this library (TStandInListGrid), which only this library's own tests see.

#include "System.Services.h"

#include <QList>
#include <QStringList>
#include <functional>

class QWidget;
class TDataSource;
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

class IListGrid {
public:
  using TSetupColumnEvent = std::function<void(TField* Field, TGridColumnProperties& Properties)>;
  using TKeyDownEvent = std::function<void(int* Key, Qt::KeyboardModifiers Shift)>;

  virtual ~IListGrid() = default;

  // The control itself (owned by its parent). It publishes ImmediateEditor, which the list editor
  // binds to the user-interface setting.
  virtual QWidget* AsWidget() = 0;
  virtual void SetDataSource(TDataSource* Value) = 0;
  virtual void SetShowFilter(bool Value) = 0;
  virtual void SetShowNullValues(bool Value) = 0;
  // Chooses how a column edits, asked for every column whenever the columns are built; SetupColumns
  // asks again now (the item class's view model changed).
  virtual void SetOnSetupColumn(TSetupColumnEvent Handler) = 0;
  virtual void SetupColumns() = 0;

  // Zero-based rows of the selection in ascending order; without a selection the current row.
  virtual QList<int> SelectedRows() = 0;
  virtual void SelectRows(const QList<int>& Rows) = 0;

  // The row commands: copy with a marker format (0 for none), paste (with ClipboardFormat not 0 only
  // a clipboard holding it), delete after asking.
  virtual void CopySelection(uint ClipboardFormat) = 0;
  virtual void PasteData(uint ClipboardFormat, bool MapFields) = 0;
  virtual void PromptDeleteSelectedRows() = 0;

  // A double click on a row; a key pressed (a handler that takes it sets *Key to 0).
  virtual void SetOnDblClick(std::function<void()> Handler) = 0;
  virtual void SetOnKeyDown(TKeyDownEvent Handler) = 0;
};

class IListGridFactory {
public:
  virtual ~IListGridFactory() = default;
  // A new grid, a child of Parent.
  virtual IListGrid* CreateListGrid(QWidget* Parent) = 0;
};
Q_DECLARE_INTERFACE(IListGridFactory, "{4F1E7A52-8C3B-4D19-A6E0-2B5D9C7F3E81}")

// The registered factory's grid, else the stand-in grid.
IListGrid* CreateListGrid(QWidget* Parent);
