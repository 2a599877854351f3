/*
 * Supplies the data set, the records and the export helpers that the row writer tests share. SetUp
 * creates seven fields and opens Ds, and Add or AddThree fills it. The CSV, TSV and JSON helpers
 * each configure an exporter and hand it to Write, which binds it to Ds and returns the bytes,
 * ready to compare with a file read by Golden.
 */
#pragma once
// A small in-memory data set of awkward values for the row writers and the clipboard copy, and the
// golden bytes of its forms.

#include "Data.DateTime.h"
#include "Data.ExportToCSV.h"
#include "Data.ExportToJSON.h"
#include "Data.ExportToTSV.h"
#include "Data.Fields.h"
#include "Data.MemDataSet.h"

#include <QFile>
#include <gtest/gtest.h>

// ROWS_GOLDEN_DIR must be a string literal, as it is joined to the slash at compile time. A file
// that does not open fails the test and yields no bytes.
inline QByteArray Golden(const char* Name) {
  QFile file(QStringLiteral(ROWS_GOLDEN_DIR "/") + QLatin1String(Name));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << Name;
  return file.readAll();
}

inline std::string Hex(const QByteArray& Bytes) { return Bytes.toHex(' ').toStdString(); }

class RowsTest : public ::testing::Test {
protected:
  // The order of creation is the index order by which Add assigns its values.
  void SetUp() override {
    InitDateTimeFieldClasses();
    Ds.CreateField(ftWideString, QStringLiteral("text"), 50);
    Ds.CreateField(ftWideString, QStringLiteral("empty"), 50);
    Ds.CreateField(ftLargeint, QStringLiteral("int"));
    Ds.CreateField(ftFloat, QStringLiteral("float"));
    Ds.CreateField(ftDate, QStringLiteral("date"));
    Ds.CreateField(ftBlob, QStringLiteral("blob"));
    Ds.CreateField(ftWideString, QStringLiteral("wide"), 50);
    Ds.Open();
  }
  // One record; a null QVariant leaves the field null.
  TBookmark Add(const QVariantList& Values) {
    Ds.Append();
    // Values may be shorter than the field list; the remaining fields stay null. Bytes go through
    // SetAsBytes, and an empty QString is still a valid QVariant, so it is stored and not skipped.
    for (qsizetype i = 0; i < Values.size(); ++i)
      if (Values[i].typeId() == QMetaType::QByteArray)
        Ds.Fields(int(i))->SetAsBytes(Values[i].toByteArray());
      else if (Values[i].isValid())
        Ds.Fields(int(i))->SetValue(Values[i]);
    Ds.Post();
    return Ds.GetBookmark();
  }
  // The fixture's three records; the bookmarks name them third, first, second.
  TBookmarkArray AddThree() {
    // The length 3 is given because the bytes begin with a NUL, which would otherwise end the
    // literal at once.
    const TBookmark a = Add({QStringLiteral("a,b \"q\"\r\nend"), QString(), qint64(9223372036854775807LL), 0.1,
                             QDate(2024, 5, 1), QByteArray("\x00\x1F\xAB", 3), QString::fromUtf8("caf\xC3\xA9")});
    const TBookmark b = Add(
        {QVariant(), QVariant(), qint64(-7), 2.5, QVariant(), QByteArray(""), QString::fromUtf8("\xF0\x9F\x98\x80")});
    const TBookmark c = Add({QStringLiteral("plain"), QStringLiteral(""), QVariant(), QVariant(), QDate(1999, 12, 31),
                             QVariant(), QStringLiteral("x")});
    // Differs from the order of insertion, so an exporter that ignored the bookmarks would give
    // other bytes.
    return {c, a, b};
  }
  template <class T> QByteArray Write(T& Exporter) {
    Exporter.SetDataSet(&Ds);
    QByteArray bytes;
    Exporter.Export(bytes);
    return bytes;
  }
  QByteArray CSV(const TBookmarkArray& Bookmarks, bool Blobs, bool Quoted) {
    TCSVExporter csv;
    csv.SetBookmarks(Bookmarks);
    csv.SetEncoding(QStringConverter::Utf16LE);
    csv.SetWriteEncodingPreamble(true);
    csv.SetDelimiter(u',');
    csv.SetIncludeBlobs(Blobs);
    csv.SetAlwaysQuoteTextValues(Quoted);
    return Write(csv);
  }
  QByteArray TSV(const TBookmarkArray& Bookmarks, QStringConverter::Encoding Encoding, QStringList* Log = nullptr) {
    TTSVExporter tsv;
    tsv.SetBookmarks(Bookmarks);
    tsv.SetEncoding(Encoding);
    tsv.SetIncludeBlobs(false);
    tsv.SetErrorLog(Log);
    return Write(tsv);
  }
  QByteArray JSON(const TBookmarkArray& Bookmarks) {
    TJSONExporter json;
    json.SetBookmarks(Bookmarks);
    return Write(json);
  }

  TDLMemDataSet Ds;
};
