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
//
// Over the engine's rows every value is written as it is stored, whatever its column declares, and a
// column is typed by what it stores where that differs from what it declares: blobs in a text column
// make a "blob" column, integers in a column without a type an "integer" one, texts in a date column
// a "text" one. A column whose values differ in storage class is an "any" column, whose members name
// their class: a text is a string, an integer a number, a real {"float":1.5} (or "Infinity",
// "-Infinity"), a blob {"blob":"QQBC"}. A paste then stores each value as it was stored (a blob with a
// NUL in it stays those bytes, 2.0 stays a real). One more walk over the chosen rows finds the types.

#include "Data.DataSetExporter.h"

#include <vector>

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
  // What the engine's rows store in each field, by position in Fields(): the one storage class of
  // its values where it differs from the field's kind (SQLITE_BLOB, SQLITE_INTEGER, SQLITE_FLOAT,
  // SQLITE_TEXT), an "any" column for mixed classes, else 0: the field's own type word.
  void FindStoredClasses();

  std::vector<int> FStoredClass;
  bool FStored = false; // the rows are the engine's: values are written as stored
};
