#include "Data.TSVParser.h"

TTSVParser::TTSVParser(QIODevice* Stream, const TEncoding& Encoding) : TTextParser(Stream, Encoding) {
  FDelimiter = u'\t';
}

bool TTSVParser::ReadRecord(TTextRecord& Record) {
  enum { tsLineStart, tsAfterTab, tsInValue } state = tsLineStart;
  Record.Clear();
  FEof = false;
  SkipLineFeedAfterCR();
  QChar c;
  for (;;) {
    if (!FBuffer.GetChar(c)) {
      FEof = true;
      if (state != tsLineStart)
        Record.EndValue(false);
      break;
    }
    const char16_t u = c.unicode();
    if (u == u'\t') {
      Record.EndValue(false);
      state = tsAfterTab;
    } else if (u == u'\n') {
      if (state != tsLineStart)
        Record.EndValue(false);
      state = tsLineStart;
      // A bare line feed on an empty line is skipped.
      if (!Record.IsEmpty())
        break;
    } else if (u == u'\r') {
      // CR, LF and CR LF all end a line.
      Record.EndValue(false);
      FAfterCR = true;
      break;
    } else {
      Record.Append(c);
      state = tsInValue;
    }
  }
  return !Record.IsEmpty();
}
