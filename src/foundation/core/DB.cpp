/*
 * Translates field types to their enumeration names and back through one table indexed by the
 * type's number.
 */
#include "DB.h"

namespace {
// The order must match TFieldType exactly; a missing name would shift those after it and leave a
// null pointer at the end.
const char* const cNames[cFieldTypeCount] = {
    "ftUnknown", "ftString", "ftSmallint", "ftInteger", "ftWord", "ftBoolean", "ftFloat", "ftCurrency", "ftBCD",
    "ftDate", "ftTime", "ftDateTime", "ftBytes", "ftVarBytes", "ftAutoInc", "ftBlob", "ftMemo", "ftGraphic",
    "ftFmtMemo", "ftParadoxOle", "ftDBaseOle", "ftTypedBinary", "ftCursor", "ftFixedChar", "ftWideString",
    "ftLargeint", "ftADT", "ftArray", "ftReference", "ftDataSet", "ftOraBlob", "ftOraClob", "ftVariant",
    "ftInterface", "ftIDispatch", "ftGuid", "ftTimeStamp", "ftFMTBcd", "ftFixedWideChar", "ftWideMemo",
    "ftOraTimeStamp", "ftOraInterval", "ftLongWord", "ftShortint", "ftByte", "ftExtended", "ftConnection",
    "ftParams", "ftStream", "ftTimeStampOffset", "ftObject", "ftSingle"};
} // namespace

QString FieldTypeName(TFieldType type) {
  // A number cast from outside the enumeration gives an empty name instead of a read past the
  // table.
  if (type < 0 || type >= cFieldTypeCount)
    return QString();
  return QString::fromLatin1(cNames[type]);
}

bool TryFieldTypeFromName(const QString& name, TFieldType& type) {
  // When no name matches, the caller's type keeps its value.
  for (int i = 0; i < cFieldTypeCount; ++i)
    if (name.compare(QLatin1String(cNames[i]), Qt::CaseInsensitive) == 0) {
      type = static_cast<TFieldType>(i);
      return true;
    }
  return false;
}
