#pragma once
// The grid of a table's rows, the one that carries the row commands, with the clipboard and the
// field-mapping dialog that its copy and paste use.

#include "ClipTools.h"
#include "DBGrid.h"
#include "GridFixtures.h"
#include "MapFieldsDialog.h"

#include <memory>

class RowsGridTest : public GridTest {
protected:
  void SetUp() override {
    GridTest::SetUp();
    ClipToolsModuleStart();
    MapFieldsDialogModuleStart();
    Grid = std::make_unique<TDroqDBGrid>();
    Grid->resize(800, 600);
  }
  TDroqDBGrid* Rows() const { return static_cast<TDroqDBGrid*>(Grid.get()); }
};
