#pragma once
// Tools that act on the selection of a data grid: the records and fields the user selected, and one
// value written into every selected cell.

#include "DataSet.h"

#include <QList>
#include <QStringList>
#include <QVariant>

class TDLSQLiteDatabase;
class TDataGrid;

// The bookmarks of the selected records, in row order, made where the records stand now: the grid
// keeps its selection by the records' keys, so it follows them through a refresh. Empty without an
// open data set.
void GetSelectedBookmarks(TDataGrid* Grid, QList<TBookmark>& Bookmarks);

// Appends the field names of the selected columns in column order; without a selected column (a
// selection by rows), the focused column's field. Nothing without an open data set.
void GetSelectedFieldNames(TDataGrid* Grid, QStringList& FieldNames);

// Writes Value (an invalid or null variant: NULL) into the selected fields of every selected record
// and posts each record, all inside the savepoint "quenlor_set_cells". The first failure undoes
// what the call wrote (back to the savepoint inside the caller's transaction, else the transaction
// the savepoint opened), reads the grid's rows again, and goes on to the caller unchanged. Nothing
// happens without a grid, a connection or an open data set.
void SetSelectedCellsValue(TDataGrid* Grid, TDLSQLiteDatabase* Database, const QVariant& Value);
