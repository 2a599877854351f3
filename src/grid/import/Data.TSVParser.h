#pragma once
// Tab-separated text: nothing is quoted, no value is null, an empty field is an empty text. A line
// ended by a bare line feed with nothing on it is skipped; one ended by CR LF is a record of one empty
// text. The zero character is an ordinary character here.

#include "Data.TextParser.h"

class TTSVParser : public TTextParser {
public:
  TTSVParser(QIODevice* Stream, const TEncoding& Encoding);
  TVariantArray ReadValues() override;
};
