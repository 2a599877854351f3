/*
 * Sets up the parser's buffer over the caller's stream and tells a record of one blank value from
 * one with data.
 */
#include "Data.TextParser.h"

#include <algorithm>

TTextParser::TTextParser(QIODevice* Stream, const TEncoding& Encoding) : FBuffer(Stream, Encoding) {}

TTextParser::~TTextParser() = default;

bool IsBlankRecord(const TVariantArray& values) {
  if (values.size() != 1)
    return false;
  const QString text = values.front().toString();
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= u' '; });
}
