#pragma once
// Filling a memory data set from delimited text, as a paste does: the first line names the fields,
// the importer types them and loads every record. A record that cannot be read fails the whole load:
// the error lists the skipped lines ("Line %d: %s", the first ten and how many in all) and the data
// set is left closed, so that nothing half-read reaches a destination.

#include "TextEncoding.h"

#include <QChar>

class QIODevice;
class TDLMemDataSet;

void LoadFromDelimitedText(TDLMemDataSet& DataSet, QIODevice* Stream, const TEncoding& Encoding, QChar Delimiter,
                           QChar DecimalSeparator);
