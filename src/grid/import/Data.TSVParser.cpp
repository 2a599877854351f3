#include "Data.TSVParser.h"

#include "System.FastStringBuilder.h"

TTSVParser::TTSVParser(QIODevice* Stream, const TEncoding& Encoding) : TTextParser(Stream, Encoding) {
  FDelimiter = u'\t';
}

TVariantArray TTSVParser::ReadValues() {
  enum { tsLineStart, tsAfterTab, tsInValue } state = tsLineStart;
  TVariantArray result;
  result.reserve(64);
  FEof = false;
  TFastStringBuilder value;
  const auto emitValue = [&] {
    result.append(value.ToString());
    value.Clear();
  };

  QChar c;
  for (;;) {
    if (!FBuffer.GetChar(c)) {
      FEof = true;
      if (state != tsLineStart)
        emitValue();
      break;
    }
    const char16_t u = c.unicode();
    if (u == u'\t') {
      emitValue();
      state = tsAfterTab;
    } else if (u == u'\n') {
      if (state != tsLineStart)
        emitValue();
      state = tsLineStart;
      // A bare line feed on an empty line is skipped.
      if (!result.isEmpty())
        break;
    } else if (u == u'\r') {
      emitValue();
      state = tsLineStart;
    } else {
      value.AppendChar(c);
      state = tsInValue;
    }
  }
  return result;
}
