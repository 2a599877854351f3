#pragma once
// Tab-separated text: nothing is quoted, no value is null, an empty field is an empty text. CR, LF and
// CR LF end a line. A line ended by a bare line feed with nothing on it is skipped; one ended by CR or
// CR LF is a record of one empty text. The zero character is an ordinary character here.

#include "Data.TextParser.h"

class TTSVParser : public TTextParser {
public:
  TTSVParser(QIODevice* Stream, const TEncoding& Encoding);
  bool ReadRecord(TTextRecord& Record) override;
};
