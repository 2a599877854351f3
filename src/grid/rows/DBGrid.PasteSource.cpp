#include "DBGrid.PasteSource.h"

#include "SysUtils.h"

void LoadPastedRows(TDLMemDataSet& /*Rows*/, const QByteArray& /*Bytes*/, bool /*Json*/) {
  throw Exception(QStringLiteral("Rows cannot be read from the clipboard yet"));
}
