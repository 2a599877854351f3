// A pasted text that cannot be read whole is refused whole, and the message says that nothing was
// pasted and which lines are at fault: a quote that never closes, values beyond the columns.

#include "Data.MemDataSet.h"
#include "Data.TextToMemData.h"
#include "GridFixtures.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

QString Load(TDLMemDataSet& Ds, const QByteArray& Text) {
  QByteArray bytes = Text;
  QBuffer stream(&bytes);
  stream.open(QIODevice::ReadOnly);
  try {
    LoadFromDelimitedText(Ds, &stream, TEncoding::UTF8(), u',', u'.');
  } catch (const Exception& e) {
    return e.Message();
  }
  return QString();
}

} // namespace

TEST(PasteRefusalTest, ATextWithAnUnreadableLineIsRefusedSayingNothingWasPasted) {
  struct TCase {
    const char* Name;
    QByteArray Text;
    const char* Message; // empty: loaded
  };
  const TCase cases[] = {
      {"quote never closed", "a,b\r\n1,x\r\n2,\"open\r\n3,y\r\n4,z\r\n",
       "Nothing was pasted: 1 line could not be read.\nLine 3: CSV parser error: a double-quote opened on this "
       "line is never closed."},
      {"quote closed on a later line, then text",
       "a,b\r\n1,\"open\r\n2,y\" z\r\n3,w\r\n",
       "Nothing was pasted: 1 line could not be read.\nLine 2: CSV parser error: unexpected character after a "
       "closing double-quote."},
      {"values beyond the columns", "a,b\r\n1,x\r\n2,y,extra\r\n3,z,,more\r\n",
       "Nothing was pasted: 2 lines could not be read.\nLine 3: 3 values, but the first line has 2 columns.\n"
       "Line 4: 4 values, but the first line has 2 columns."},
      {"empty values beyond the columns carry nothing", "a,b\r\n1,x,\r\n2,y,\"\"\r\n", ""},
      {"a quoted line break is no unclosed quote", "a,b\r\n1,\"two\r\nlines\"\r\n", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDLMemDataSet ds;
    EXPECT_EQ(Load(ds, c.Text), QString::fromUtf8(c.Message));
    EXPECT_EQ(ds.Active(), *c.Message == 0);
  }
}
