#pragma once
// Reading delimited text record by record. A record is a TVariantArray: each value is a QString, or
// an invalid QVariant for a null (an empty CSV field that was not quoted). The parsers read UTF-16
// characters from a TBuffer over the stream, from the stream's current position; the encoding's
// byte-order mark is skipped when that position is the start.
//
// The importer reads whole files twice, so it takes records in a form that allocates nothing per value
// (TTextRecord: the record's characters and where each value lies in them); ReadValues makes the
// variants from it.

#include "System.FastStringBuilder.h"
#include "System.TextBuffers.h"
#include "TextEncoding.h"

#include <QList>
#include <QVariant>
#include <memory>
#include <vector>

class QIODevice;

using TVariantArray = QList<QVariant>;

inline bool IsNullValue(const QVariant& value) { return !value.isValid(); }

// A record of one value that holds nothing above a blank (a null, blanks, line breaks, a zero
// character) carries no data.
bool IsBlankRecord(const TVariantArray& values);

// One record as the parser read it; reused from record to record.
class TTextRecord {
public:
  qsizetype Count() const { return qsizetype(FValues.size()); }
  bool IsEmpty() const { return FValues.empty(); }
  bool IsNull(qsizetype Index) const { return FValues[size_t(Index)].Null; }
  // The value was written between double quotes: it is a text, whatever it looks like.
  bool IsQuoted(qsizetype Index) const { return FValues[size_t(Index)].Quoted; }
  // The value's characters (empty for a null), valid until the next read.
  QStringView View(qsizetype Index) const {
    const TSpan& span = FValues[size_t(Index)];
    return FChars.View(span.Start, span.Length);
  }
  QVariant Value(qsizetype Index) const { return IsNull(Index) ? QVariant() : QVariant(View(Index).toString()); }
  bool IsBlank() const;

  void Clear() {
    FChars.Clear();
    FValues.clear();
    FStart = 0;
  }
  void Append(QChar c) { FChars.AppendChar(c); }
  void Append(const QChar* chars, qsizetype count) { FChars.AppendChars(chars, count); }
  // The characters since the last value end a value; an empty one is a null when Null is set.
  void EndValue(bool Null, bool Quoted = false) {
    const qsizetype length = FChars.Length() - FStart;
    FValues.push_back({FStart, length, Null && length == 0, Quoted});
    FStart = FChars.Length();
  }

private:
  struct TSpan {
    qsizetype Start;
    qsizetype Length;
    bool Null;
    bool Quoted;
  };
  TFastStringBuilder FChars;
  std::vector<TSpan> FValues;
  qsizetype FStart = 0;
};

class TTextParser {
public:
  // The stream is not owned.
  TTextParser(QIODevice* Stream, const TEncoding& Encoding);
  virtual ~TTextParser();
  TTextParser(const TTextParser&) = delete;
  TTextParser& operator=(const TTextParser&) = delete;

  // The next record; empty at the end of the input, and (CSV) after a malformed record, with
  // LastError set.
  virtual TVariantArray ReadValues();
  // The same into a reused record; false when the record is empty.
  virtual bool ReadRecord(TTextRecord& Record) = 0;

  // The input ended during the last read.
  bool Eof() const { return FEof; }
  QChar Delimiter() const { return FDelimiter; }
  void SetDelimiter(QChar Value) { FDelimiter = Value; }
  // The error of the last record; empty when it had none.
  const QString& LastError() const { return FLastError; }

protected:
  // A record that ended at a CR: a LF right after it belongs to the same line end.
  void SkipLineFeedAfterCR() {
    if (!FAfterCR)
      return;
    FAfterCR = false;
    const QStringView pending = FBuffer.Pending();
    if (!pending.isEmpty() && pending.front() == u'\n')
      FBuffer.Skip(1);
  }

  QString FLastError;
  bool FEof = false;
  QChar FDelimiter = u',';
  TBuffer FBuffer;
  bool FAfterCR = false;

private:
  TTextRecord FRecord;
};

// Makes a parser of one kind over a stream: the detection tries candidates of several kinds.
using TTextParserClass = std::unique_ptr<TTextParser> (*)(QIODevice* Stream, const TEncoding& Encoding);

template <class T> std::unique_ptr<TTextParser> CreateTextParser(QIODevice* Stream, const TEncoding& Encoding) {
  return std::make_unique<T>(Stream, Encoding);
}
