#pragma once
// The settings every grid tab shares (the data tab and the SQL tab): how the grid shows and edits
// cells, how the model loads rows, and how the text pane shows them. Each tab binds its own
// settings besides.

#include "SQLiteDBGrid.h"
#include "Settings.h"
#include "ViewBinding.h"

// VM is the tab's model (ShowImages, NumTimeType, MaxBlobSize, ShowRecordNumbers, ShowRecordCount);
// View has the grid (Grid) and the text pane (ShowResults, MaxTextSize, EditorFont).
template <class VM, class View>
void BindGridSettings(TViewBinder& bind, TQuenlorSettings* settings, VM* vm, View* view) {
  TSQLiteDBGrid* grid = view->Grid();
  bind.Property(DROQ_PROPERTY(settings, ShowFilter), DROQ_PROPERTY(grid, ShowFilter));
  bind.Property(DROQ_PROPERTY(settings, CellSelect), DROQ_PROPERTY(grid, CellSelect));
  bind.Property(DROQ_PROPERTY(settings, CellAutoHeight), DROQ_PROPERTY(grid, CellAutoHeight));
  bind.Property(DROQ_PROPERTY(settings, ImmediateEditor), DROQ_PROPERTY(grid, ImmediateEditor));
  bind.Property(DROQ_PROPERTY(settings, ShowCellHints), DROQ_PROPERTY(grid, ShowCellHints));
  bind.Property(DROQ_PROPERTY(settings, ShowImages), DROQ_PROPERTY(vm, ShowImages));
  bind.Property(DROQ_PROPERTY(settings, ShowImages), DROQ_PROPERTY(grid, ShowImages));
  bind.Property(DROQ_PROPERTY(settings, NumTimeType), DROQ_PROPERTY(vm, NumTimeType));
  bind.Property(DROQ_PROPERTY(settings, MaxBlobSize), DROQ_PROPERTY(vm, MaxBlobSize));
  bind.Property(DROQ_PROPERTY(settings, ShowEditButtons), DROQ_PROPERTY(grid, ShowEditButtons));
  bind.Property(DROQ_PROPERTY(settings, ShowRecordNumbers), DROQ_PROPERTY(vm, ShowRecordNumbers));
  bind.Property(DROQ_PROPERTY(settings, ShowRecordCounts), DROQ_PROPERTY(vm, ShowRecordCount));
  bind.Property(DROQ_PROPERTY(settings, ShowNullValues), DROQ_PROPERTY(grid, ShowNullValues));
  bind.Property(DROQ_PROPERTY(settings, ShowHyperlinks), DROQ_PROPERTY(grid, ShowHyperlinks));
  bind.Property(DROQ_PROPERTY(settings, ShowResults), DROQ_PROPERTY(view, ShowResults));
  bind.Property(DROQ_PROPERTY(settings, MaxTextSize), DROQ_PROPERTY(view, MaxTextSize));
  bind.Property(DROQ_PROPERTY(settings, EditorFont), DROQ_PROPERTY(view, EditorFont));
  bind.Property(DROQ_PROPERTY(settings, HighlightSuspiciousValues), DROQ_PROPERTY(grid, HighlightSuspiciousValues));
  bind.Property(DROQ_PROPERTY(settings, HorzAlignment), DROQ_PROPERTY(grid, HorzAlignment));
  bind.Property(DROQ_PROPERTY(settings, VertAlignment), DROQ_PROPERTY(grid, VertAlignment));
}
