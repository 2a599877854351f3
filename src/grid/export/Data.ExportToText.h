#pragma once
// What the delimited text forms share: an encoding, its byte-order mark on request, a delimiter.
// Nothing is set by default: a caller sets the encoding and (for CSV) the delimiter.

#include "Data.DataSetExporter.h"

#include <QStringConverter>
#include <optional>

class TTextExporter : public TDataSetExporter {
public:
  bool WriteEncodingPreamble() const { return FWriteEncodingPreamble; }
  void SetWriteEncodingPreamble(bool Value) { FWriteEncodingPreamble = Value; }
  QChar Delimiter() const { return FDelimiter; }
  void SetDelimiter(QChar Value) { FDelimiter = Value; }
  // UTF-8 or UTF-16 (either order); none writes no text at all.
  std::optional<QStringConverter::Encoding> Encoding() const { return FEncoding; }
  void SetEncoding(std::optional<QStringConverter::Encoding> Value) { FEncoding = Value; }

protected:
  // The encoding's byte-order mark.
  void WritePreamble(QIODevice& Stream);
  void WriteText(QIODevice& Stream, QStringView Text);

  bool FWriteEncodingPreamble = false;
  QChar FDelimiter;
  std::optional<QStringConverter::Encoding> FEncoding;
};
