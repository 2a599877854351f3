// Pasted bytes are outside input: every mutation of a valid CSV, TSV or JSON DATASET text ends in rows
// or in an error with a message, never in a crash or a hang.

#include "Data.DelimitedDetect.h"
#include "Data.ImportFromJSON.h"
#include "Data.MemDataSet.h"
#include "Data.TextToMemData.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

constexpr int cMutations = 10000;

// One to four random edits: a byte replaced by one of the text's awkward characters or any byte, a
// byte dropped, a byte doubled, or a slice moved elsewhere.
QByteArray Mutate(QByteArray text, QRandomGenerator& random) {
  static const char awkward[] = {'"', ',', ';', '\t', '\r', '\n', '\0', '{', '}', '[', ']', ':', '\\', 'x', '\'', '='};
  const int edits = 1 + int(random.bounded(4));
  for (int e = 0; e < edits && !text.isEmpty(); ++e) {
    const qsizetype at = qsizetype(random.bounded(quint32(text.size())));
    switch (random.bounded(5)) {
    case 0:
      text[at] = awkward[random.bounded(quint32(sizeof(awkward)))];
      break;
    case 1:
      text[at] = char(random.bounded(256));
      break;
    case 2:
      text.remove(at, 1);
      break;
    case 3:
      text.insert(at, text[at]);
      break;
    default: {
      const qsizetype length = qMin<qsizetype>(text.size() - at, 1 + random.bounded(20));
      const QByteArray slice = text.mid(at, length);
      text.remove(at, length);
      text.insert(qsizetype(random.bounded(quint32(text.size() + 1))), slice);
    }
    }
  }
  return text;
}

// The paste's road for delimited text: detect, rewind, detect, rewind, load.
void PasteText(const QByteArray& text) {
  QByteArray bytes = text;
  QBuffer stream(&bytes);
  stream.open(QIODevice::ReadOnly);
  QChar delimiter = DetectDelimiter(&stream, TEncoding::UTF8());
  if (delimiter.isNull())
    delimiter = u'\t';
  stream.seek(0);
  const QChar decimal = DetectDecimalSeparator(&stream, TEncoding::UTF8(), delimiter, true);
  TDLMemDataSet ds;
  try {
    LoadFromDelimitedText(ds, &stream, TEncoding::UTF8(), delimiter, decimal);
    for (ds.First(); !ds.Eof(); ds.Next())
      for (int i = 0; i < ds.FieldCount(); ++i)
        ds.Fields(i)->DisplayText();
  } catch (const Exception& e) {
    EXPECT_FALSE(e.Message().isEmpty());
    EXPECT_FALSE(ds.Active());
  }
}

void PasteJSON(const QByteArray& text) {
  QByteArray bytes = text;
  QBuffer stream(&bytes);
  stream.open(QIODevice::ReadOnly);
  TDLMemDataSet ds;
  try {
    LoadFromJSON(ds, &stream);
    for (ds.First(); !ds.Eof(); ds.Next())
      for (int i = 0; i < ds.FieldCount(); ++i)
        ds.Fields(i)->DisplayText();
  } catch (const Exception& e) {
    EXPECT_FALSE(e.Message().isEmpty());
  }
}

} // namespace

TEST(RowsInMutationTest, MutatedTextsEndInRowsOrAnError) {
  const QByteArray csv = "id,name,price,code,flag,data,note\r\n"
                         "1,\"a, \"\"b\"\"\",1.5,007,true,x'0A0B',\"line\r\nbreak\"\r\n"
                         "2,,2.25,\"\",FALSE,,plain\r\n"
                         "3,c\xC3\xA9,-3e2,12,true,x'FF',\r\n";
  const QByteArray tsv = "id\tname\tprice\r\n1\ta b\t1,5\r\n2\t\t2,25\r\n\r\n3\tc\xC3\xA9\t\r\n";
  const QByteArray json =
      "{\"columns\":[{\"name\":\"i\",\"type\":\"integer\",\"size\":0},{\"name\":\"t\",\"type\":\"text\",\"size\":9},"
      "{\"name\":\"f\",\"type\":\"float\",\"size\":0},{\"name\":\"b\",\"type\":\"blob\",\"size\":0},"
      "{\"name\":\"d\",\"type\":\"datetime\",\"size\":0},{\"name\":\"o\",\"type\":\"boolean\",\"size\":0}],"
      "\"rows\":[{\"i\":9223372036854775807,\"t\":\"caf\\u00E9\",\"f\":0.1,\"b\":\"AAE=\","
      "\"d\":\"2024-05-01 10:11:12.000\",\"o\":true},{\"i\":-1,\"b\":\"\"}]}";
  QRandomGenerator random(20261216);
  for (int i = 0; i < cMutations; ++i) {
    PasteText(Mutate(csv, random));
    PasteText(Mutate(tsv, random));
    PasteJSON(Mutate(json, random));
    if (HasFailure())
      break;
  }
}
