#pragma once
// The data grid as the object editor's list grid: the list editors of src/ui reach it through the
// grid factory registered here.

#include "DBGrid.h"
#include "ListGrid.Intf.h"

#include <map>
#include <memory>

class TDroqObjectListGrid : public TDroqDBGrid, public IListGrid {
  Q_OBJECT

public:
  explicit TDroqObjectListGrid(QWidget* Owner = nullptr);
  ~TDroqObjectListGrid() override;

  QWidget* AsWidget() override { return this; }
  void SetDataSource(TDataSource* Value) override { TDroqDBGrid::SetDataSource(Value); }
  void SetShowFilter(bool Value) override { TDroqDBGrid::SetShowFilter(Value); }
  void SetShowNullValues(bool Value) override { TDroqDBGrid::SetShowNullValues(Value); }
  void SetOnSetupColumn(TSetupColumnEvent Handler) override;
  void SetupColumns() override { UpdateColumns(); }
  QList<int> SelectedRows() override;
  void SelectRows(const QList<int>& Rows) override;
  void CopySelection(uint ClipboardFormat) override { TDroqDBGrid::CopySelection(ClipboardFormat); }
  void PasteData(uint ClipboardFormat, bool MapFields) override { TDroqDBGrid::PasteData(ClipboardFormat, MapFields); }
  void PromptDeleteSelectedRows() override { TDroqDBGrid::PromptDeleteSelectedRows(); }
  void SetOnDblClick(std::function<void()> Handler) override { FOnDblClick = std::move(Handler); }
  void SetOnKeyDown(TKeyDownEvent Handler) override { FOnKeyDown = std::move(Handler); }

  // The handler's choice put into the grid's cell editors.
  void SetupColumn(TDroqGridColumn* Column) override;

private:
  TSetupColumnEvent FOnSetupColumn;
  std::function<void()> FOnDblClick;
  TKeyDownEvent FOnKeyDown;
  // The editors the handler chose, by column.
  std::map<int, std::unique_ptr<TGridEditProperties>> FColumnEditors;
};

class TDroqObjectListGridFactory : public IListGridFactory {
public:
  IListGrid* CreateListGrid(QWidget* Parent) override { return new TDroqObjectListGrid(Parent); }
};

class TDroqObjectListGridServiceFactory : public TServiceFactoryOf<TDroqObjectListGridFactory, IListGridFactory> {
public:
  std::shared_ptr<TDroqObjectListGridFactory> CreateService() const override {
    return std::make_shared<TDroqObjectListGridFactory>();
  }
};

// Registers the data grid as the list editors' grid (once per process).
void DBGridModuleStart();
