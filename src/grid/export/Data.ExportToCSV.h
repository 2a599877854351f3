#pragma once
// Comma-separated text: a header line of the field names, one line per record, CR LF after each.
// A text is quoted when it is empty or holds the delimiter, a double quote, CR or LF (or always, on
// request), so an empty text ("") and a null (nothing) differ; other values are never quoted. A blob
// is its SQL literal (x'0A1B', X'' for no bytes) with IncludeBlobs, else "(BLOB)"; a real is the text
// that reads back to the same double (RoundTripFloatText; the infinities 9e999 and -9e999). Over the
// engine's rows the stored value's class decides, whatever the column declares (a blob in a text
// column is a blob, a number in a column without a type a number, a text in a date column that text).

#include "Data.ExportToText.h"

class TCSVExporter : public TTextExporter {
public:
  bool AlwaysQuoteTextValues() const { return FAlwaysQuoteTextValues; }
  void SetAlwaysQuoteTextValues(bool Value) { FAlwaysQuoteTextValues = Value; }

protected:
  void WriteHeader(QIODevice& Stream) override;
  void WriteRecord(QIODevice& Stream, int RecNo) override;

private:
  void WriteValue(QIODevice& Stream, const QString& Text);
  void WriteBlob(QIODevice& Stream, const QByteArray& Bytes);
  // Writes a stored value by its class.
  bool WriteStored(QIODevice& Stream, const TExportFieldType& Form, const QVariant& Stored);

  bool FAlwaysQuoteTextValues = false;
};
