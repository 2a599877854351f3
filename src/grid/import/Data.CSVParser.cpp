#include "Data.CSVParser.h"

namespace {

enum TCSVState { csLineStart, csAfterDelimiter, csQuoted, csUnquoted, csAfterQuote };

const QString cUnexpectedQuote = QStringLiteral("CSV parser error: unexpected double-quote character.");
const QString cAfterClosingQuote =
    QStringLiteral("CSV parser error: unexpected character after a closing double-quote.");

} // namespace

bool TCSVParser::ReadRecord(TTextRecord& Record) {
  Record.Clear();
  FEof = false;
  FLastError.clear();
  TCSVState state = csLineStart;
  // An empty value ended where none was begun (at a line start or after a delimiter) is a null; a
  // quoted empty value is an empty text.
  const auto endValue = [&Record](TCSVState from) { Record.EndValue(from == csLineStart || from == csAfterDelimiter); };

  QChar c;
  for (;;) {
    if (!FBuffer.GetChar(c) || c.unicode() == 0) {
      FEof = true;
      if (state != csLineStart)
        endValue(state);
      break;
    }
    const char16_t u = c.unicode();
    if (state == csQuoted) {
      if (u == u'"')
        state = csAfterQuote;
      else
        Record.Append(c);
      continue;
    }
    if (u == u'\n') {
      if (state != csLineStart || Record.IsEmpty())
        endValue(state);
      break;
    }
    if (u == u'\r') {
      if (state != csLineStart || Record.IsEmpty())
        endValue(state);
      state = csLineStart;
    } else if (u == u'"') {
      if (state == csLineStart || state == csAfterDelimiter) {
        state = csQuoted;
      } else if (state == csUnquoted) {
        if (FLastError.isEmpty())
          FLastError = cUnexpectedQuote;
      } else { // a doubled quote inside quotes
        Record.Append(c);
        state = csQuoted;
      }
    } else if (c == FDelimiter) {
      endValue(state);
      state = csAfterDelimiter;
    } else if (state == csAfterQuote) {
      if (FLastError.isEmpty())
        FLastError = cAfterClosingQuote;
    } else {
      Record.Append(c);
      state = csUnquoted;
    }
  }
  if (!FLastError.isEmpty())
    Record.Clear();
  return !Record.IsEmpty();
}
