#pragma once
// The parameter an INSERT of a record binds for one field: the field's current value, date-times and
// GUIDs in the configured storage forms. For a writer that binds most of a row itself and takes
// only the converted values from here.

class TDataSet;
class TField;
class TParam;

void MakeFieldValueParam(TDataSet* DataSet, TField* Field, TParam& Param);
