#pragma once
// Comma-separated text: a header line of the field names, one line per record, CR LF after each.
// A text is quoted when it is empty or holds the delimiter, a double quote, CR or LF (or always, on
// request), so an empty text ("") and a null (nothing) differ; other values are never quoted. A blob
// is its SQL literal (x'0A1B', '' for no bytes) with IncludeBlobs, else "(BLOB)".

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

  bool FAlwaysQuoteTextValues = false;
};
