#pragma once
// Reading delimited text record by record. A record is a TVariantArray: each value is a QString, or
// an invalid QVariant for a null (an empty CSV field that was not quoted). The parsers read UTF-16
// characters from a TBuffer over the stream, from the stream's current position; the encoding's
// byte-order mark is skipped when that position is the start.

#include "System.TextBuffers.h"
#include "TextEncoding.h"

#include <QList>
#include <QVariant>
#include <memory>

class QIODevice;

using TVariantArray = QList<QVariant>;

inline bool IsNullValue(const QVariant& value) { return !value.isValid(); }

// A record of one value that holds nothing above a blank (a null, blanks, line breaks, a zero
// character) carries no data.
bool IsBlankRecord(const TVariantArray& values);

class TTextParser {
public:
  // The stream is not owned.
  TTextParser(QIODevice* Stream, const TEncoding& Encoding);
  virtual ~TTextParser();
  TTextParser(const TTextParser&) = delete;
  TTextParser& operator=(const TTextParser&) = delete;

  // The next record; empty at the end of the input, and (CSV) after a malformed record, with
  // LastError set.
  virtual TVariantArray ReadValues() = 0;

  // The input ended during the last read.
  bool Eof() const { return FEof; }
  QChar Delimiter() const { return FDelimiter; }
  void SetDelimiter(QChar Value) { FDelimiter = Value; }
  // The error of the last record; empty when it had none.
  const QString& LastError() const { return FLastError; }

protected:
  QString FLastError;
  bool FEof = false;
  QChar FDelimiter = u',';
  TBuffer FBuffer;
};

// Makes a parser of one kind over a stream: the detection tries candidates of several kinds.
using TTextParserClass = std::unique_ptr<TTextParser> (*)(QIODevice* Stream, const TEncoding& Encoding);

template <class T> std::unique_ptr<TTextParser> CreateTextParser(QIODevice* Stream, const TEncoding& Encoding) {
  return std::make_unique<T>(Stream, Encoding);
}
