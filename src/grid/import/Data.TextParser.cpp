#include "Data.TextParser.h"

#include <algorithm>

namespace {

bool IsBlankText(QStringView text) {
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= u' '; });
}

} // namespace

TTextParser::TTextParser(QIODevice* Stream, const TEncoding& Encoding) : FBuffer(Stream, Encoding) {}

TTextParser::~TTextParser() = default;

TVariantArray TTextParser::ReadValues() {
  TVariantArray result;
  if (!ReadRecord(FRecord))
    return result;
  result.reserve(FRecord.Count());
  for (qsizetype i = 0; i < FRecord.Count(); ++i)
    result.append(FRecord.Value(i));
  return result;
}

bool TTextRecord::IsBlank() const { return Count() == 1 && IsBlankText(View(0)); }

bool IsBlankRecord(const TVariantArray& values) {
  return values.size() == 1 && IsBlankText(values.front().toString());
}
