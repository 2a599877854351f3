#pragma once
// The field types of the data-set framework. Their names are stored in settings files (type mappings,
// column caches), so the names and their order are part of the file format.

#include <QString>
#include <QStringList>

enum TFieldType {
  ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD, ftDate,
  ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic, ftFmtMemo, ftParadoxOle,
  ftDBaseOle, ftTypedBinary, ftCursor, ftFixedChar, ftWideString, ftLargeint, ftADT, ftArray, ftReference,
  ftDataSet, ftOraBlob, ftOraClob, ftVariant, ftInterface, ftIDispatch, ftGuid, ftTimeStamp, ftFMTBcd,
  ftFixedWideChar, ftWideMemo, ftOraTimeStamp, ftOraInterval, ftLongWord, ftShortint, ftByte, ftExtended,
  ftConnection, ftParams, ftStream, ftTimeStampOffset, ftObject, ftSingle
};

constexpr int cFieldTypeCount = ftSingle + 1;

// The types the grid, its editors and the text import treat as text: strings and memos, narrow or wide.
constexpr bool IsTextFieldType(TFieldType Type) {
  return Type == ftString || Type == ftMemo || Type == ftWideString || Type == ftWideMemo;
}

// The types that hold numbers: the grid and the rows as text align their values right.
constexpr bool IsNumericType(TFieldType Type) {
  switch (Type) {
  case ftSmallint:
  case ftInteger:
  case ftWord:
  case ftFloat:
  case ftCurrency:
  case ftBCD:
  case ftAutoInc:
  case ftLargeint:
  case ftFMTBcd:
  case ftLongWord:
  case ftShortint:
  case ftByte:
  case ftExtended:
  case ftSingle:
    return true;
  default:
    return false;
  }
}

// A date, a time or both.
constexpr bool IsDateTimeType(TFieldType Type) { return Type == ftDate || Type == ftTime || Type == ftDateTime; }

// The types that hold bytes: blobs, pictures and fixed or varying byte strings.
constexpr bool IsBinaryFieldType(TFieldType Type) {
  return Type == ftBlob || Type == ftGraphic || Type == ftTypedBinary || Type == ftBytes || Type == ftVarBytes;
}

// "ftWideMemo" for ftWideMemo.
QString FieldTypeName(TFieldType type);
// The type of an enumeration name, any letter case; false when the name is no field type.
bool TryFieldTypeFromName(const QString& name, TFieldType& type);
