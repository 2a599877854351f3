#include "Data.CSVParser.h"

namespace {

// csAfterBlanks: after blanks that ended a value when the blank is the delimiter.
enum TCSVState { csLineStart, csAfterDelimiter, csQuoted, csUnquoted, csAfterQuote, csAfterBlanks };

const QString cAfterClosingQuote =
    QStringLiteral("CSV parser error: unexpected character after a closing double-quote.");
// Everything after the quote would be one value, the lines after it swallowed into one cell.
const QString cQuoteNeverClosed =
    QStringLiteral("CSV parser error: a double-quote opened on this line is never closed.");

} // namespace

bool TCSVParser::ReadRecord(TTextRecord& Record) {
  Record.Clear();
  FEof = FInputEnded;
  FLastError.clear();
  if (FInputEnded)
    return false;
  SkipLineFeedAfterCR();
  TCSVState state = csLineStart;
  const char16_t delimiter = FDelimiter.unicode();
  // Blank-aligned text: a run of blanks is one separator, and blanks at the start or the end of a
  // line separate nothing.
  const bool blankDelimiter = delimiter == u' ';
  // An empty value ended where none was begun (at a line start or after a delimiter) is a null; a
  // quoted empty value is an empty text.
  const auto endValue = [&Record](TCSVState from) {
    Record.EndValue(from == csLineStart || from == csAfterDelimiter, from == csQuoted || from == csAfterQuote);
  };
  // The input ends: a value begun is ended; one still inside quotes makes the record malformed.
  const auto endInput = [&] {
    if (state == csQuoted && FLastError.isEmpty())
      FLastError = cQuoteNeverClosed;
    if (state != csLineStart && state != csAfterBlanks)
      endValue(state);
  };
  // Characters with a meaning outside quotes.
  const auto special = [delimiter](char16_t u) {
    return u == delimiter || u == u'\n' || u == u'\r' || u == u'"' || u == 0;
  };

  // The decoded text is scanned block by block; runs of plain characters are appended at once.
  for (;;) {
    const QStringView chunk = FBuffer.Pending();
    if (chunk.isEmpty()) {
      FEof = true;
      endInput();
      break;
    }
    const QChar* const begin = chunk.data();
    const QChar* const end = begin + chunk.size();
    const QChar* p = begin;
    bool recordEnded = false;
    bool skipped = false; // the block was marked read already
    // Zero characters before this point are known to have other characters after them.
    const QChar* zerosFollowed = begin;
    // A character with no meaning of its own outside quotes.
    const auto plain = [&](QChar c) {
      if (state == csAfterQuote) {
        if (FLastError.isEmpty())
          FLastError = cAfterClosingQuote;
      } else {
        Record.Append(c);
        state = csUnquoted;
      }
    };
    while (p < end) {
      if (state == csQuoted) {
        const QChar* run = p;
        while (p < end && p->unicode() != u'"')
          ++p;
        Record.Append(run, p - run);
        if (p == end)
          break;
        ++p;
        state = csAfterQuote;
        continue;
      }
      if (state == csUnquoted) {
        const QChar* run = p;
        while (p < end && !special(p->unicode()))
          ++p;
        Record.Append(run, p - run);
        if (p == end)
          break;
      }
      const char16_t u = (p++)->unicode();
      if (u == 0 && p > zerosFollowed) {
        // Zero characters that only more zero characters follow are a terminator, the end of the
        // input; any other zero character is a character of its value, as the engine keeps it.
        const QChar* q = p;
        while (q < end && q->unicode() == 0)
          ++q;
        if (q == end) {
          FBuffer.Skip(q - begin);
          skipped = true;
          const qsizetype zeros = q - p + 1;
          if (FBuffer.Pending().isEmpty()) {
            FEof = true;
            FInputEnded = true;
            endInput();
            recordEnded = true;
          } else {
            for (qsizetype i = 0; i < zeros; ++i)
              plain(QChar(0));
          }
          break;
        }
        zerosFollowed = q;
      }
      if (u == 0) {
        plain(QChar(0));
        continue;
      }
      if (u == u'\n') {
        if ((state != csLineStart && state != csAfterBlanks) || Record.IsEmpty())
          endValue(state);
        recordEnded = true;
        break;
      }
      if (u == u'\r') {
        // CR, LF and CR LF all end a record outside quotes.
        if ((state != csLineStart && state != csAfterBlanks) || Record.IsEmpty())
          endValue(state);
        FAfterCR = true;
        recordEnded = true;
        break;
      }
      if (u == u'"') {
        if (state == csLineStart || state == csAfterDelimiter || state == csAfterBlanks) {
          state = csQuoted;
        } else if (state == csUnquoted) {
          // A quote inside an unquoted value is one of its characters (27" for inches).
          Record.Append(QChar(u'"'));
        } else { // a doubled quote inside quotes
          Record.Append(QChar(u'"'));
          state = csQuoted;
        }
      } else if (blankDelimiter && u == delimiter) {
        if (state == csUnquoted || state == csAfterQuote) {
          endValue(state);
          state = csAfterBlanks;
        }
      } else if (u == delimiter) {
        endValue(state);
        state = csAfterDelimiter;
      } else {
        plain(QChar(u));
      }
    }
    if (!skipped)
      FBuffer.Skip(p - begin);
    if (recordEnded)
      break;
  }
  if (!FLastError.isEmpty())
    Record.Clear();
  return !Record.IsEmpty();
}
