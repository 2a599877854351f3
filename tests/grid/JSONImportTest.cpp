// Loading JSON DATASET documents, the copy's own and other writers', into a memory data set.

#include "Data.ImportFromJSON.h"
#include "RowFixtures.h"

#include <QBuffer>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// Loads the document; answers the error message, empty when the load succeeded.
QString LoadJSON(TDLMemDataSet& Ds, const QByteArray& Document) {
  QByteArray bytes = Document;
  QBuffer stream(&bytes);
  stream.open(QIODevice::ReadOnly);
  stream.seek(bytes.size()); // the load reads from the start wherever the stream stands
  try {
    LoadFromJSON(Ds, &stream);
  } catch (const Exception& e) {
    return e.Message();
  }
  return QString();
}

// The data set as text: fields with their types, then every row's values (bytes in hex), a line each.
std::string Dump(TDataSet& Ds) {
  QStringList lines;
  for (int i = 0; i < Ds.FieldCount(); ++i)
    lines << QStringLiteral("%1 %2 %3").arg(Ds.Fields(i)->FieldName()).arg(Ds.Fields(i)->DataType()).arg(Ds.Fields(i)->Size());
  if (!Ds.Active())
    return lines.join(u'\n').toStdString();
  for (Ds.First(); !Ds.Eof(); Ds.Next()) {
    QStringList values;
    for (int i = 0; i < Ds.FieldCount(); ++i) {
      TField* field = Ds.Fields(i);
      if (field->IsNull())
        values << QStringLiteral("null");
      else if (field->IsBlob())
        values << QString::fromLatin1(field->GetAsBytes().toHex());
      else if (field->DataType() == ftFloat)
        values << QString::number(field->AsFloat(), 'g', 17);
      else
        values << field->AsString();
    }
    lines << values.join(u'|');
  }
  return lines.join(u'\n').toStdString();
}

// The document through our own reader and through Qt's: the same fields, rows and error.
void ExpectReadersAgree(const QByteArray& Document, bool OwnReader) {
  SCOPED_TRACE(Document.left(300).toStdString());
  TDLMemDataSet own;
  QString ownError;
  bool taken = false;
  try {
    taken = LoadJSONText(&own, Document);
  } catch (const Exception& e) {
    taken = true;
    ownError = e.Message();
  }
  EXPECT_EQ(taken, OwnReader);
  QJsonParseError parseError;
  const QJsonDocument parsed = QJsonDocument::fromJson(Document, &parseError);
  if (!OwnReader || parseError.error != QJsonParseError::NoError) {
    EXPECT_FALSE(taken) << "text Qt refuses: " << qPrintable(parseError.errorString());
    return;
  }
  TDLMemDataSet qt;
  QString qtError;
  try {
    LoadJSONDataSet(&qt, parsed.object());
  } catch (const Exception& e) {
    qtError = e.Message();
  }
  EXPECT_EQ(ownError, qtError);
  EXPECT_EQ(Dump(own), Dump(qt));
}

} // namespace

using JSONImportTest = RowsTest;

TEST_F(JSONImportTest, TheCopysDocumentReloadsWithTheSameNamesValuesAndClasses) {
  const TBookmarkArray three = AddThree();
  QByteArray big(100, '\0');
  for (int i = 0; i < big.size(); ++i)
    big[i] = char(i * 7);
  Add({QStringLiteral("big"), QVariant(), qint64(-9223372036854775807LL - 1), -1e300, QVariant(), big});
  const QByteArray document = JSON({});
  ASSERT_TRUE(document.contains("\\u000D\\u000A")) << "a Base64 text of several lines";

  TDLMemDataSet loaded;
  ASSERT_EQ(LoadJSON(loaded, document), QString());
  ASSERT_EQ(loaded.FieldCount(), 7);
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(loaded.Fields(i)->FieldName(), Ds.Fields(i)->FieldName());
    EXPECT_EQ(loaded.Fields(i)->DataType(), Ds.Fields(i)->DataType());
    EXPECT_EQ(loaded.Fields(i)->Size(), Ds.Fields(i)->Size());
  }
  ASSERT_EQ(loaded.RecordCount(), Ds.RecordCount());
  for (Ds.First(), loaded.First(); !Ds.Eof(); Ds.Next(), loaded.Next())
    for (int i = 0; i < 7; ++i) {
      SCOPED_TRACE(Ds.Fields(i)->FieldName().toStdString() + " of row " + std::to_string(Ds.RecNo()));
      TField* want = Ds.Fields(i);
      TField* got = loaded.Fields(i);
      // An empty blob travels as "" and comes back as no bytes, not null.
      EXPECT_EQ(got->IsNull(), want->IsNull());
      if (got->IsNull())
        continue;
      if (want->DataType() == ftBlob)
        EXPECT_EQ(got->GetAsBytes(), want->GetAsBytes());
      else if (want->DataType() == ftLargeint)
        EXPECT_EQ(got->AsLargeInt(), want->AsLargeInt());
      else if (want->DataType() == ftFloat)
        EXPECT_EQ(got->AsFloat(), want->AsFloat());
      else
        EXPECT_EQ(got->AsString(), want->AsString());
    }
  loaded.First();
  EXPECT_EQ(loaded.FieldByName("int")->AsLargeInt(), 9223372036854775807LL);
}

TEST_F(JSONImportTest, OtherWritersAndExistingFields) {
  // UTF-8 as it stands, members in any order, a missing member, a member of no field, a type word of
  // any letter case, date-times in their fixed forms.
  TDLMemDataSet ds;
  ASSERT_EQ(LoadJSON(ds, "{\"rows\":[{\"when\":\"2024-05-01 13:14:15.678\",\"t\":\"caf\xC3\xA9 \xF0\x9F\x98\x80\","
                         "\"x\":1},{\"n\":7}],"
                         "\"columns\":[{\"name\":\"t\",\"type\":\"WideString\",\"size\":20},"
                         "{\"name\":\"n\",\"type\":\"SMALLINT\",\"size\":0},"
                         "{\"name\":\"when\",\"type\":\"DateTime\",\"size\":0},"
                         "{\"name\":\"at\",\"type\":\"time\",\"size\":0}]}"),
            QString());
  ASSERT_EQ(ds.RecordCount(), 2);
  EXPECT_EQ(ds.FieldByName("t")->AsString(), QString::fromUtf8("caf\xC3\xA9 \xF0\x9F\x98\x80"));
  EXPECT_EQ(ds.FieldByName("n")->DataType(), ftLargeint);
  EXPECT_TRUE(ds.FieldByName("n")->IsNull());
  EXPECT_EQ(ds.FieldByName("when")->AsString(), "2024-05-01 13:14:15.678");
  ds.Next();
  EXPECT_EQ(ds.FieldByName("n")->AsLargeInt(), 7);
  EXPECT_TRUE(ds.FieldByName("t")->IsNull());

  // A data set with fields keeps them and matches members by name; "columns" without "rows" opens it
  // empty.
  TDLMemDataSet existing;
  existing.CreateField(ftWideString, QStringLiteral("n"), 10);
  ASSERT_EQ(LoadJSON(existing, "{\"columns\":[{\"name\":\"z\",\"type\":\"blob\",\"size\":0}],"
                               "\"rows\":[{\"n\":\"kept\",\"z\":\"AAE=\"}]}"),
            QString());
  ASSERT_EQ(existing.FieldCount(), 1);
  EXPECT_EQ(existing.FieldByName("n")->AsString(), "kept");
  TDLMemDataSet empty;
  ASSERT_EQ(LoadJSON(empty, "{\"columns\":[{\"name\":\"a\",\"type\":\"integer\",\"size\":0}]}"), QString());
  EXPECT_TRUE(empty.Active());
  EXPECT_EQ(empty.RecordCount(), 0);
}

TEST_F(JSONImportTest, WhatIsNoDatasetFailsClearly) {
  struct {
    const char* Document;
    const char* Message;
  } cases[] = {
      {"not json", "Not a JSON DATASET"},
      {"[1,2]", "Not a JSON DATASET: the text is no JSON object"},
      {"", "Not a JSON DATASET"},
      {"{\"columns\":[{\"name\":\"a\",\"type\":\"Variant\",\"size\":0}],\"rows\":[{\"a\":1}]}",
       "Unsupported data type Variant"},
      {"{\"columns\":[{\"name\":\"a\",\"type\":\"integer\",\"size\":0}],\"rows\":[{\"a\":\"1\"}]}",
       "Invalid class typecast"},
      {"{\"columns\":[{\"name\":\"a\",\"type\":\"date\",\"size\":0}],\"rows\":[{\"a\":\"someday\"}]}",
       "'someday' is not a valid date and time"},
      {"{\"columns\":[{\"name\":\"a\",\"type\":\"integer\",\"size\":0}],\"rows\":[{\"a\":1.5}]}",
       "'1.5' is not a valid integer value"},
      {"{\"columns\":[7]}", "Invalid class typecast"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Document);
    TDLMemDataSet ds;
    const QString message = LoadJSON(ds, c.Document);
    EXPECT_TRUE(message.startsWith(QLatin1String(c.Message))) << qPrintable(message);
    EXPECT_TRUE(!ds.Active() || ds.RecordCount() == 0);
  }
  // Nesting is bounded by the reader.
  TDLMemDataSet deep;
  EXPECT_TRUE(LoadJSON(deep, QByteArray(100000, '[') + QByteArray(100000, ']')).startsWith("Not a JSON DATASET"));
}

TEST_F(JSONImportTest, OwnReaderReadsAsQtsReader) {
  const QByteArray columns = "\"columns\":[{\"name\":\"t\",\"type\":\"text\",\"size\":10},"
                             "{\"name\":\"m\",\"type\":\"text\",\"size\":0},"
                             "{\"name\":\"i\",\"type\":\"integer\",\"size\":0},"
                             "{\"name\":\"f\",\"type\":\"float\",\"size\":0},"
                             "{\"name\":\"b\",\"type\":\"boolean\",\"size\":0},"
                             "{\"name\":\"d\",\"type\":\"datetime\",\"size\":0},"
                             "{\"name\":\"x\",\"type\":\"blob\",\"size\":0},"
                             "{\"name\":\"caf\u00E9\",\"type\":\"time\",\"size\":0},"
                             "{\"name\":\"c\",\"type\":\"currency\",\"size\":0}]";
  const auto doc = [&](const QByteArray& rows) { return "{" + columns + ",\"rows\":[" + rows + "]}"; };
  struct {
    QByteArray Document;
    bool OwnReader;
  } cases[] = {
      // texts: escapes, a lone surrogate, UTF-8 as it stands, an empty text and a NUL
      {doc("{\"t\":\"\\u00e9\\ud83d\\ude00\\\"\\\\\\/\\b\\f\\n\\r\\t\"},{\"t\":\"\\udc00x\"},"
           "{\"t\":\"caf\xC3\xA9 \xF0\x9F\x98\x80\",\"m\":\"\"},{\"m\":\"a\\u0000b\"}"),
       true},
      // byte-order marks inside texts and names, with and without escapes beside them
      {doc("{\"t\":\"\xEF\xBB\xBFx\",\"m\":\"\xEF\xBB\xBF\\n\xEF\xBB\xBF\xC3\xA9\\t\xF0\x9F\x98\x80\"},"
           "{\"\xEF\xBB\xBFt\":\"bom name\"},{\"t\":\"x\xEF\xBB\xBF\\ufeff\"}"),
       true},
      {"{\"columns\":[{\"name\":\"\\ufefft\",\"type\":\"text\",\"size\":0},{\"name\":\"\xEF\xBB\xBFu\",\"type\":"
       "\"text\",\"size\":0}],\"rows\":[{\"\xEF\xBB\xBFt\":\"a\",\"u\":\"b\"},{\"\\ufefft\":\"c\",\"\xEF\xBB\xBFu\":\"d\"}]}",
       true},
      // member names: escaped, repeated (the last counts, a null too), in any order, unknown, non-ASCII
      {doc("{\"\\u0074\":\"e\",\"i\":1,\"i\":2,\"zz\":[1,{\"a\":\"}\"}],\"f\":1.5,\"t\":\"late\"},"
           "{\"i\":3,\"i\":null},{\"caf\xC3\xA9\":\"01:02:03\"},{\"caf\\u00e9\":\"04:05\"},{}"),
       true},
      // integers: whole doubles, the 64-bit ends, signs of zero
      {doc("{\"i\":1.0},{\"i\":-0},{\"i\":1e2},{\"i\":0.1E1},{\"i\":9223372036854775807},"
           "{\"i\":-9223372036854775808},{\"i\":-9223372036854775808.0},{\"i\":-0.0},{\"i\":123456789012345678}"),
       true},
      {doc("{\"i\":1},{\"i\":9223372036854775808}"), true},
      {doc("{\"i\":1},{\"i\":12345678901234567890}"), true},
      {doc("{\"i\":1.5}"), true},
      {doc("{\"i\":\"1\"}"), true},
      // floats and currency
      {doc("{\"f\":1e300,\"c\":1.25},{\"f\":9007199254740993,\"c\":-0.5},{\"f\":-0.0},{\"f\":0.37},{\"f\":1E-5},"
           "{\"f\":12345678901234567890123},{\"f\":2.5e-308},{\"f\":0.1000000000000000055511151231257827},"
           "{\"f\":-123456789.123456789},{\"f\":0.30000000000000004441},{\"f\":9007199254740993.5},"
           "{\"f\":0.000000000000000000000000000000000000000000001234567890123456789}"),
       true},
      {doc("{\"f\":true}"), true},
      // Booleans and the wrong kinds
      {doc("{\"b\":true},{\"b\":false},{\"b\":null}"), true},
      {doc("{\"b\":1}"), true},
      {doc("{\"t\":{\"a\":1}}"), true},
      {doc("{\"t\":[\"a\"]}"), true},
      // dates and times: the fixed forms and others
      {doc("{\"d\":\"2024-05-01\"},{\"d\":\"2024-05-01 13:14:15.678\"},{\"d\":\"2024-05-01 13:14\"},"
           "{\"d\":\"2024-05-01 13:14:15.6\"},{\"d\":\" 2024-05-01 13:14:15 \"},{\"d\":\"2024-05-01T13:14:15\"},"
           "{\"d\":\"13:14:15\"},{\"d\":\"20240501\"},{\"d\":\"0001-01-01 00:00:00.000\"},"
           "{\"d\":\"1899-12-29 23:59:59.999\"}"),
       true},
      {doc("{\"d\":\"2024-02-30\"}"), true},
      {doc("{\"d\":\"2024-05-01 24:00:00\"}"), true},
      {doc("{\"caf\xC3\xA9\":\"23:60\"}"), true},
      {doc("{\"d\":\"2024-05-01 13:14:15.6789\"}"), true},
      {doc("{\"d\":12}"), true},
      // blobs
      {doc("{\"x\":\"\"},{\"x\":\"AAE=\"},{\"x\":\"QU\\r\\nJD\"},{\"x\":\"not base64!\"},{\"x\":\"QU\\u000D\\u000AJD\"}"),
       true},
      // the document's shape: rows first, a repeated "rows", rows that are no array, a row that is no
      // object after good ones, no columns, other members, a byte-order mark
      {"{\"rows\":[{\"a\":5}],\"columns\":[{\"name\":\"a\",\"type\":\"integer\",\"size\":0}]}", true},
      {"{\"columns\":[{\"name\":\"a\",\"type\":\"integer\",\"size\":0}],\"rows\":[{\"a\":1}],\"rows\":[{\"a\":2}]}",
       true},
      {"{\"columns\":[{\"name\":\"a\",\"type\":\"integer\",\"size\":0}],\"rows\":{\"a\":1}}", true},
      {doc("{\"i\":1},{\"i\":2},[3],{\"i\":4}"), true},
      {"{\"rows\":[{\"a\":1}]}", true},
      {"{\"columns\":7,\"rows\":[]}", true},
      {"{}", true},
      {" \r\n\t{\"x\":[true,false,null,-1.5e-3,\"\"],\"columns\":[],\"y\":{}} \n", true},
      {"\xEF\xBB\xBF{\"columns\":[{\"name\":\"a\",\"type\":\"text\",\"size\":0}],\"rows\":[{\"a\":\"bom\"}]}", true},
      {"{\"columns\":[{\"name\":\"a\",\"type\":\"Variant\",\"size\":0}],\"rows\":[{\"a\":1}]}", true},
      {"{\"columns\":[{\"name\":\"a\",\"type\":\"text\",\"size\":0},{\"name\":\"a\",\"type\":\"text\",\"size\":0}]}",
       true},
      // left to Qt's reader: what it reads more leniently than the grammar, what it refuses, deep nesting
      {doc("{\"t\":\"\\x\"}"), false},
      {doc("{\"t\":\"a\tb\"}"), false},
      {doc("{\"f\":1.}"), false},
      {doc("{\"f\":01}"), false},
      {doc("{\"f\":1e400}"), false},
      {doc("{\"f\":1e-400}"), false},
      {doc("{\"t\":\"\xC0\x80\"}"), false},
      {doc("{\"t\":\"\xED\xA0\x80\"}"), false},
      {doc("{\"t\":\"\xF4\x90\x80\x80\"}"), false},
      {doc("{\"zz\":" + QByteArray(100, '[') + QByteArray(100, ']') + "}"), false},
      {"{\"\\u0072ows\":[]}", false},
      {"{\"rows\":[]} x", false},
      {"{\"rows\":[],}", false},
      {"[{\"rows\":[]}]", false},
      {"{\"rows\":[{\"a\":1}]", false},
      {"{\"rows\":[{\"a\":\"x", false},
      {"", false},
  };
  for (const auto& c : cases)
    ExpectReadersAgree(c.Document, c.OwnReader);
}

TEST(IsBase64TextTest, Cases) {
  struct {
    const char* Text;
    bool Expected;
  } cases[] = {{"", false},        {"QUJD", true},      {"QQ==", true},   {"==", true},       {"QQ===", false},
               {"QU\r\nJD", true}, {"QU JD", false},    {"Q=Q=", false},  {"a+/9", true},     {"\xC3\xA9", false}};
  for (const auto& c : cases)
    EXPECT_EQ(IsBase64Text(QString::fromUtf8(c.Text)), c.Expected) << c.Text;
}
