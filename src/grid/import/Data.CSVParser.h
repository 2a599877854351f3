#pragma once
// Comma-separated text (any one-character delimiter). A quoted value may hold delimiters, line breaks
// and doubled double quotes; an unquoted empty field is a null, a quoted one ("") an empty text. CR,
// LF and CR LF end a record outside quotes. Zero characters that nothing but zero characters follow
// (the terminator of the standard text formats) end the input; any other zero character is a
// character of its value, inside quotes or not, so that no row after it is lost. A double quote inside an
// unquoted value is kept as a character. Anything but a delimiter or a line end after a closing
// double quote makes the record malformed: it is read to its end and comes back empty with LastError
// set.

#include "Data.TextParser.h"

class TCSVParser : public TTextParser {
public:
  using TTextParser::TTextParser;
  bool ReadRecord(TTextRecord& Record) override;

private:
  // The terminating zero characters were met: nothing after them is read.
  bool FInputEnded = false;
};
