#include "DBGrid.PasteSource.h"

#include "Data.DelimitedDetect.h"
#include "Data.ImportFromJSON.h"
#include "Data.MemDataSet.h"
#include "Data.TextToMemData.h"
#include "System.Encoding.h"

#include <QBuffer>

namespace {

// A byte-order mark names the encoding outright (the CSV forms carry one); otherwise the detector
// judges the bytes.
TEncoding EncodingOf(const QByteArray& Bytes) {
  for (const TEncoding* encoding : {&TEncoding::Unicode(), &TEncoding::BigEndianUnicode(), &TEncoding::UTF8()})
    if (Bytes.startsWith(encoding->GetPreamble()))
      return *encoding;
  return DetectBytesEncoding(Bytes.constData(), Bytes.size());
}

} // namespace

void LoadPastedRows(TDLMemDataSet& Rows, const QByteArray& Bytes, bool Json) {
  QBuffer stream;
  stream.setData(Bytes);
  stream.open(QIODevice::ReadOnly);
  if (Json) {
    LoadFromJSON(Rows, &stream);
    return;
  }
  const TEncoding encoding = EncodingOf(Bytes);
  const QChar delimiter = DetectDelimiter(&stream, encoding);
  stream.seek(0);
  const QChar decimalSeparator = DetectDecimalSeparator(&stream, encoding, delimiter, true);
  stream.seek(0);
  LoadFromDelimitedText(Rows, &stream, encoding, delimiter, decimalSeparator);
}
