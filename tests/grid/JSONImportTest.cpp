// Loading JSON DATASET documents, the copy's own and other writers', into a memory data set.

#include "Data.ImportFromJSON.h"
#include "RowFixtures.h"

#include <QBuffer>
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
      // An empty blob travels as "" and comes back null.
      const bool emptyBlob = want->DataType() == ftBlob && !want->IsNull() && want->GetAsBytes().isEmpty();
      EXPECT_EQ(got->IsNull(), want->IsNull() || emptyBlob);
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

TEST(IsBase64TextTest, Cases) {
  struct {
    const char* Text;
    bool Expected;
  } cases[] = {{"", false},        {"QUJD", true},      {"QQ==", true},   {"==", true},       {"QQ===", false},
               {"QU\r\nJD", true}, {"QU JD", false},    {"Q=Q=", false},  {"a+/9", true},     {"\xC3\xA9", false}};
  for (const auto& c : cases)
    EXPECT_EQ(IsBase64Text(QString::fromUtf8(c.Text)), c.Expected) << c.Text;
}
