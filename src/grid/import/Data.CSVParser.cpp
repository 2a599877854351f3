#include "Data.CSVParser.h"

#include "System.FastStringBuilder.h"

namespace {

enum TCSVState { csLineStart, csAfterDelimiter, csQuoted, csUnquoted, csAfterQuote };

const QString cUnexpectedQuote = QStringLiteral("CSV parser error: unexpected double-quote character.");
const QString cAfterClosingQuote =
    QStringLiteral("CSV parser error: unexpected character after a closing double-quote.");

} // namespace

TVariantArray TCSVParser::ReadValues() {
  TVariantArray result;
  result.reserve(64);
  FEof = false;
  FLastError.clear();
  TFastStringBuilder value;
  TCSVState state = csLineStart;

  // An empty text emitted where no value was begun (at a line start or after a delimiter) is a null;
  // a quoted empty value is an empty text.
  const auto emitValue = [&](TCSVState from) {
    if (value.Length() == 0 && (from == csLineStart || from == csAfterDelimiter))
      result.append(QVariant());
    else
      result.append(value.ToString());
    value.Clear();
  };

  QChar c;
  bool lineEnded = false;
  while (!lineEnded) {
    if (!FBuffer.GetChar(c) || c.unicode() == 0) {
      FEof = true;
      if (state != csLineStart)
        emitValue(state);
      break;
    }
    const char16_t u = c.unicode();
    if (state == csQuoted) {
      if (u == u'"')
        state = csAfterQuote;
      else
        value.AppendChar(c);
      continue;
    }
    if (u == u'\n') {
      if (state != csLineStart || result.isEmpty())
        emitValue(state);
      state = csLineStart;
      lineEnded = true;
    } else if (u == u'\r') {
      if (state != csLineStart || result.isEmpty())
        emitValue(state);
      state = csLineStart;
    } else if (u == u'"') {
      if (state == csLineStart || state == csAfterDelimiter) {
        value.Clear();
        state = csQuoted;
      } else if (state == csUnquoted) {
        if (FLastError.isEmpty())
          FLastError = cUnexpectedQuote;
      } else { // a doubled quote inside quotes
        value.AppendChar(c);
        state = csQuoted;
      }
    } else if (c == FDelimiter) {
      emitValue(state);
      state = csAfterDelimiter;
    } else if (state == csAfterQuote) {
      if (FLastError.isEmpty())
        FLastError = cAfterClosingQuote;
    } else {
      value.AppendChar(c);
      state = csUnquoted;
    }
  }
  if (!FLastError.isEmpty())
    return {};
  return result;
}
