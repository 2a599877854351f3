#pragma once
// JSON DATASET: one line of plain ASCII,
//
//   {"columns":[{"name":"id","type":"integer","size":0},{"name":"t","type":"text","size":50}],
//    "rows":[{"id":1,"t":"caf\u00E9"},{"id":2}]}
//
// (without the line break). Every field of a JSON type is a column (a blob only with IncludeBlobs);
// a null value has no member. Integers and floats are exact numbers (a float in its shortest form that
// reads back to the same double), dates "yyyy-mm-dd", times "hh:nn:ss.zzz" and date-times
// "yyyy-mm-dd hh:nn:ss.zzz" whatever the locale, blobs their Base64 text, everything else its text.
// Each string character below U+0020 or above U+007F is a \u escape (a character beyond U+FFFF two,
// of its surrogate pair). The document is written as the walk goes, never held whole.

#include "Data.DataSetExporter.h"

// Base64 in lines of 76 characters separated by CR LF, "=" filling the last group.
QString BytesToBase64(const char* Bytes, qsizetype Count);
QString BytesToBase64(const QByteArray& Bytes);
// Reads broken and unbroken Base64 alike (line breaks and blanks are skipped).
QByteArray Base64ToBytes(QStringView Text);

// The word of a field type in a JSON DATASET's "type" member; empty for a type it does not carry.
QString JSONTypeWord(TFieldType Type);

class TJSONExporter : public TDataSetExporter {
protected:
  void BeginExport(QIODevice& Stream) override;
  void WriteHeader(QIODevice& Stream) override;
  void WriteRecord(QIODevice& Stream, int RecNo) override;
  void EndExport(QIODevice& Stream) override;

private:
  bool Written(TField* Field) const;
};
