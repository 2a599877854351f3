#pragma once
// Guessing, before anything is loaded, which character separates the values of a delimited text and
// which character is the decimal separator of its numbers. Both read a sample from the stream's
// current position and leave the position moved: the caller rewinds.

#include "TextEncoding.h"

#include <QChar>
#include <optional>

class QIODevice;

// The delimiter that splits the records of the first 200000 bytes into a steady value count (the
// header judged apart): the usual separators (",", ";", tab, "|") first, then the blank, then the other
// punctuation the text holds, never a character that occurs inside its numbers. The zero character
// when none fits (a single line, ragged lines) or no encoding is given.
QChar DetectDelimiter(QIODevice* Stream, const std::optional<TEncoding>& Encoding);

// "." or ","; "." at once for the delimiter ",". Counts the values of the first 256 records (after
// the header with SkipHeader) that read as numbers with one or the other decimal separator; ","
// unless the point counted more often.
QChar DetectDecimalSeparator(QIODevice* Stream, const std::optional<TEncoding>& Encoding, QChar Delimiter,
                             bool SkipHeader);
