#pragma once
// Rebuilding the fields of a data set so that a grid shows exactly the chosen columns in the chosen
// order: the key columns always there (hidden when not chosen, so records can still be located), an
// optional record-number column, decimals from each column's declared scale, and the texts the SQL
// data set gives of its stored values. The data tab, the SQL tab and the column chooser use it.

#include "Data.DataSetData.h"

#include <QString>
#include <QStringList>

class TDataSet;
class TField;

// The name of the record-number field; a column list entry of this name stands for that column.
inline const QString& RecordNumberFieldName = RecNoFieldName;

// Closes DataSet, makes its fields anew and opens it on its first record:
// - Columns (may be null): the field names in display order, the record-number name allowed; ignored
//   when empty or when it names a column the data set's definitions lack. Without a list, every
//   column in definition order, after the record-number column when ShowRecordNumbers is set.
// - KeyFields: ";"-separated key columns, added (hidden) when the list does not hold them.
// Errors of the definitions (a key column that is no column) reach the caller with the data set
// closed. A field layout the data set cannot open is replaced by its default fields, silently; an
// error of that second open reaches the caller. Controls are disabled throughout. True when Columns
// was in force (false when it was missing, empty or ignored).
bool RebuildDataSetFields(TDataSet* DataSet, const QStringList* Columns, const QString& KeyFields,
                          bool ShowRecordNumbers);

// A calculated, read-only large-integer field named RecordNumberFieldName, labelled "RecNo", that
// the record store fills with each record's number.
TField* AddRecordNumberField(TDataSet* DataSet);
