// The row forms byte by byte over a small in-memory data set, the walk's choice of records, and the
// failures that must leave the data set usable.

#include "RowFixtures.h"
#include "SQLite3.DataTypes.Storage.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class RowWritersTest : public RowsTest {};

TEST_F(RowWritersTest, EveryFormMatchesItsGoldenBytes) {
  const TBookmarkArray bookmarks = AddThree();
  QStringList log;
  struct TCase {
    const char* File;
    QByteArray Bytes;
  };
  // Only the first case passes the log, so the notes checked below come from a single export.
  const TCase cases[] = {
      {"rows.tsv16", TSV(bookmarks, QStringConverter::Utf16LE, &log)},
      {"rows.tsv8", TSV(bookmarks, QStringConverter::Utf8)},
      {"rows.csv", CSV(bookmarks, false, false)},
      {"rows-binary.csv", CSV(bookmarks, true, false)},
      {"rows-binary-quoted.csv", CSV(bookmarks, true, true)},
      {"rows.json", JSON(bookmarks)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    EXPECT_EQ(Hex(c.Bytes), Hex(Golden(c.File)));
  }
  // One note per kind, however many values were replaced.
  EXPECT_EQ(
      log, QStringList({QStringLiteral("Columns containing TAB, CR or LF characters have been saved as [INVALID_DATA]"),
                        QStringLiteral("Columns containing BLOB data have been saved as [BLOB_DATA]")}));
  // The walk leaves the data set on the last record it wrote, with its controls enabled.
  EXPECT_EQ(Ds.GetBookmark(), bookmarks.last());
  EXPECT_FALSE(Ds.ControlsDisabled());
}

TEST_F(RowWritersTest, ValuesThatMustStayApart) {
  const TBookmarkArray bookmarks = AddThree();
  const QByteArray bytes = CSV(bookmarks, true, false);
  // Skips the two bytes of the encoding preamble and reads the rest as UTF-16, two bytes a unit.
  const QString csv =
      QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
  // Dropping the final CR LF keeps split from adding an empty last element. The quoted text of the
  // second written record holds a line break of its own and is split in two here, so the third
  // record is reached as the last line and not by its number.
  const QStringList lines = csv.left(csv.size() - 2 /* the last CR LF */).split(QStringLiteral("\r\n"));
  // The third record: an empty text is "" and a null is nothing; its blob is null.
  EXPECT_EQ(lines[1].toStdString(), "plain,\"\",,,1999-12-31,,x");
  // The second: a zero-length blob is X'' (two single quotes alone would be an empty text).
  EXPECT_TRUE(lines.last().contains(QStringLiteral(",X'',"))) << lines.last().toStdString();
  const QJsonArray rows = QJsonDocument::fromJson(JSON(bookmarks)).object()[QStringLiteral("rows")].toArray();
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[2].toObject()[QStringLiteral("blob")].toString(), QString());
  // In JSON a null blob has no key at all, while the zero-length one in the third row is an empty
  // string.
  EXPECT_FALSE(rows[0].toObject().contains(QStringLiteral("blob")));
}

TEST_F(RowWritersTest, NumbersAndDateTimesReadBackExactlyUnderAnyLocale) {
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::Finnish, QLocale::Finland)); // time separator "."
  // The destructor puts the former default locale back on every way out, including the early
  // return of a failed ASSERT; otherwise the Finnish locale would reach later tests.
  struct TRestore {
    QLocale Locale;
    ~TRestore() { QLocale::setDefault(Locale); }
  } restore{before};
  // The data set is closed while the two fields are added; they follow the fixture's seven, so
  // their values come eighth and ninth in Add.
  Ds.Close();
  Ds.CreateField(ftDateTime, QStringLiteral("at"));
  Ds.CreateField(ftTime, QStringLiteral("time"));
  Ds.Open();
  const double at = EncodeDateTime(QDate(2024, 5, 1), QTime(10, 20, 30));
  // The same value goes into both new fields: the date-time field writes date and time, the time
  // field the time alone.
  Add({QVariant(), QVariant(), qint64(9223372036854775807LL), 0.1, QVariant(), QVariant(), QVariant(), at, at});
  // The smallest 64-bit integer has no literal of its own, since the minus sign applies to a
  // number already out of range; hence the subtraction.
  Add({QVariant(), QVariant(), qint64(-9223372036854775807LL - 1), 1e300});
  const QByteArray json = JSON({});
  EXPECT_TRUE(json.contains("\"at\":\"2024-05-01 10:20:30.000\",\"time\":\"10:20:30.000\"")) << json.toStdString();
  const QJsonArray rows = QJsonDocument::fromJson(json).object()[QStringLiteral("rows")].toArray();
  ASSERT_EQ(rows.size(), 2);
  // Read as an integer because a double cannot hold this value: it would round to
  // 9223372036854775808.
  EXPECT_EQ(rows[0].toObject()[QStringLiteral("int")].toInteger(), 9223372036854775807LL);
  EXPECT_EQ(rows[0].toObject()[QStringLiteral("float")].toDouble(), 0.1);
  EXPECT_EQ(rows[1].toObject()[QStringLiteral("int")].toInteger(), -9223372036854775807LL - 1);
  EXPECT_EQ(rows[1].toObject()[QStringLiteral("float")].toDouble(), 1e300);
}

TEST_F(RowWritersTest, NoRowsAndAwkwardNames) {
  Ds.Close();
  Ds.CreateField(ftInteger, QStringLiteral("a\"b]"));
  Ds.CreateField(ftWideString, QStringLiteral("\"x\" = 0; DELETE FROM t; --"), 10);
  Ds.Open();
  const QStringList names = {QStringLiteral("a\"b]"), QStringLiteral("\"x\" = 0; DELETE FROM t; --")};
  TCSVExporter csv;
  csv.SetFieldNames(names);
  csv.SetEncoding(QStringConverter::Utf8);
  csv.SetDelimiter(u',');
  // The names are written even without rows. Each contains a quote, so CSV encloses it in quotes
  // and doubles the inner ones: a"b] becomes "a""b]".
  EXPECT_EQ(Write(csv).toStdString(), "\"a\"\"b]\",\"\"\"x\"\" = 0; DELETE FROM t; --\"\r\n");
  TTSVExporter tsv;
  tsv.SetFieldNames(names);
  tsv.SetEncoding(QStringConverter::Utf8);
  // TSV writes the same names as they stand, with no quoting.
  EXPECT_EQ(Write(tsv).toStdString(), "a\"b]\t\"x\" = 0; DELETE FROM t; --\r\n");
  TJSONExporter json;
  json.SetFieldNames(names);
  EXPECT_EQ(Write(json).toStdString(),
            R"({"columns":[{"name":"a\"b]","type":"integer","size":0},)"
            R"({"name":"\"x\" = 0; DELETE FROM t; --","type":"text","size":10}],"rows":[]})");
}

// Every type the data sets hold, in each form: which forms carry it, quoted or not, and as what.
TEST_F(RowWritersTest, EachFieldTypeInEachForm) {
  Ds.Close();
  Ds.CreateField(ftString, QStringLiteral("s"), 20);
  Ds.CreateField(ftMemo, QStringLiteral("m"));
  Ds.CreateField(ftWideMemo, QStringLiteral("wm"));
  Ds.CreateField(ftInteger, QStringLiteral("i"));
  Ds.CreateField(ftBoolean, QStringLiteral("b"));
  Ds.CreateField(ftCurrency, QStringLiteral("c"));
  Ds.CreateField(ftGuid, QStringLiteral("g"), 38);
  Ds.CreateField(ftGraphic, QStringLiteral("p"));
  Ds.Open();
  const QString guid = QStringLiteral("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
  // The seven nulls fill the fixture's own fields, so that the values after them line up with the
  // eight fields created here.
  Add({QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QStringLiteral("a,b"),
       QStringLiteral("memo"), QString(), 42, true, 2.0, guid, QByteArray("\x01\x02", 2)});
  const QStringList names = {QStringLiteral("s"), QStringLiteral("m"), QStringLiteral("wm"), QStringLiteral("i"),
                             QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("g"), QStringLiteral("p")};
  // TSV writes a number as the field's own text; CSV a real as the text that reads back to the same
  // double.
  const QString money = Ds.FieldByName(QStringLiteral("c"))->Text();

  TCSVExporter csv;
  csv.SetFieldNames(names);
  csv.SetEncoding(QStringConverter::Utf8);
  csv.SetDelimiter(u',');
  // Only the text with the delimiter and the empty text are quoted. With no call to
  // SetIncludeBlobs the bytes 01 02 are written out, as x'0102'.
  EXPECT_EQ(QString::fromUtf8(Write(csv)),
            QStringLiteral("s,m,wm,i,b,c,g,p\r\n\"a,b\",memo,\"\",42,True,2.0,%1,x'0102'\r\n").arg(guid));
  // The exporter keeps its other settings between runs, so only the last column changes, to a
  // placeholder.
  csv.SetIncludeBlobs(false);
  EXPECT_TRUE(QString::fromUtf8(Write(csv)).endsWith(QStringLiteral(",(BLOB)\r\n")));

  TTSVExporter tsv;
  tsv.SetFieldNames(names);
  tsv.SetEncoding(QStringConverter::Utf8);
  // The empty memo leaves nothing between its two tabs, where CSV writes a pair of quotes.
  EXPECT_EQ(QString::fromUtf8(Write(tsv)),
            QStringLiteral("s\tm\twm\ti\tb\tc\tg\tp\r\na,b\tmemo\t\t42\tTrue\t%1\t%2\t[BLOB_DATA]\r\n").arg(money, guid));

  TJSONExporter json;
  json.SetFieldNames(names);
  // The blob is Base64 here: the bytes 01 02 give AQI=.
  EXPECT_EQ(QString::fromUtf8(Write(json)),
            QStringLiteral(R"({"columns":[{"name":"s","type":"text","size":20},{"name":"m","type":"text","size":0},)"
                           R"({"name":"wm","type":"text","size":0},{"name":"i","type":"integer","size":0},)"
                           R"({"name":"b","type":"boolean","size":0},{"name":"c","type":"currency","size":0},)"
                           R"({"name":"g","type":"guid","size":38},{"name":"p","type":"graphic","size":0}],)"
                           R"("rows":[{"s":"a,b","m":"memo","wm":"","i":42,"b":true,"c":2,"g":"%1","p":"AQI="}]})")
                .arg(guid));
  json.SetIncludeBlobs(false);
  // Without blobs JSON leaves the field out of the columns as well as the rows, where CSV keeps
  // the column with a placeholder.
  EXPECT_FALSE(Write(json).contains("\"p\""));
}

TEST_F(RowWritersTest, TheWalkChoosesRecordsAndReportsProgress) {
  // The text of each record equals its record number, so an expected value such as 1400 names the
  // record directly.
  for (int i = 1; i <= 1500; ++i)
    Add({QString::number(i)});
  struct TCase {
    const char* Name;
    QList<qint32> RecordNumbers;
    TBookmarkArray Bookmarks;
    QStringList Expected; // first and last written values of "text"
    qsizetype Count;
  };
  Ds.SetRecNo(10);
  const TBookmark tenth = Ds.GetBookmark();
  Ds.SetRecNo(1400);
  const TBookmark late = Ds.GetBookmark();
  // With neither list given, all records are written. When both are given the record numbers win:
  // the last case writes record 3 alone and ignores the bookmark.
  const TCase cases[] = {
      {"all records", {}, {}, {"1", "1500"}, 1500},
      {"record numbers, forwards and back", {5, 6, 900, 2}, {}, {"5", "2"}, 4},
      {"bookmarks", {}, {late, tenth}, {"1400", "10"}, 2},
      {"record numbers before bookmarks", {3}, {late}, {"3", "3"}, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Starts each case in the middle, so that writing all records has to go back to the first one
    // by itself.
    Ds.SetRecNo(700);
    TTSVExporter tsv;
    tsv.SetEncoding(QStringConverter::Utf8);
    tsv.SetFieldNames({QStringLiteral("text")});
    tsv.SetRecordNumbers(c.RecordNumbers);
    tsv.SetBookmarks(c.Bookmarks);
    QList<qint64> progress;
    tsv.SetOnProgress([&](TBaseDataSetExporter*, qint64 Count) { progress << Count; });
    const QStringList lines = QString::fromUtf8(Write(tsv)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // One line more than the records, for the column names.
    ASSERT_EQ(lines.size(), c.Count + 1);
    EXPECT_EQ(lines[1], c.Expected[0]);
    EXPECT_EQ(lines.last(), c.Expected[1]);
    QList<qint64> expected;
    // One report is due at each full step and one more with the total at the end. A total that is
    // an exact multiple of the step is therefore expected twice, and a total below one step gives
    // a single report.
    for (qint64 n = TDataSetExporter::cProgressStep; n <= c.Count; n += TDataSetExporter::cProgressStep)
      expected << n;
    expected << c.Count;
    EXPECT_EQ(progress, expected);
  }
}

TEST_F(RowWritersTest, AnUnknownFieldRaisesAndLeavesTheDataSetUsable) {
  AddThree();
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json);
    std::unique_ptr<TDataSetExporter> exporter;
    if (json) {
      exporter = std::make_unique<TJSONExporter>();
    } else {
      auto csv = std::make_unique<TCSVExporter>();
      csv->SetEncoding(QStringConverter::Utf8);
      csv->SetDelimiter(u',');
      exporter = std::move(csv);
    }
    exporter->SetDataSet(&Ds);
    // The first name exists and the second does not, so one good name must not be enough for the
    // export to go ahead.
    exporter->SetFieldNames({QStringLiteral("text"), QStringLiteral("nope")});
    // Content set beforehand shows that a failed export leaves the caller's bytes as they were.
    QByteArray bytes("before");
    EXPECT_THROW(exporter->Export(bytes), EDatabaseError);
    EXPECT_EQ(bytes, "before");
    EXPECT_FALSE(Ds.ControlsDisabled());
    // The exporter is still good for a second run.
    exporter->SetFieldNames({QStringLiteral("int")});
    exporter->Export(bytes);
    EXPECT_TRUE(bytes.contains("9223372036854775807"));
  }
}

TEST_F(RowWritersTest, FilesAndBase64) {
  AddThree();
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("rows.json"));
  QFile old(path);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  // Far longer than the JSON of three records, so any remainder of the old file would show up in
  // the comparison below.
  old.write(QByteArray(100000, 'x'));
  old.close();
  TJSONExporter json;
  json.SetDataSet(&Ds);
  json.Export(path);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), JSON({}));
  // A missing folder is reported by an exception, not created.
  EXPECT_THROW(json.Export(dir.filePath(QStringLiteral("no/such/folder/x.json"))), EInOutError);

  struct TCase {
    qsizetype Size;
    int Lines;
  };
  // A line holds 76 Base64 characters, which is 57 bytes: 57 / 3 * 4 = 76. So 57 bytes just fill
  // one line, 58 need a second, 570 fill ten, and no bytes give no line.
  for (const TCase& c : {TCase{0, 0}, TCase{1, 1}, TCase{57, 1}, TCase{58, 2}, TCase{570, 10}}) {
    SCOPED_TRACE(c.Size);
    QByteArray bytes(c.Size, '\0');
    // As 37 is odd, the pattern repeats only after 256 bytes, so the 570-byte case contains every
    // byte value.
    for (qsizetype i = 0; i < c.Size; ++i)
      bytes[i] = char(i * 37);
    const QString text = BytesToBase64(bytes);
    const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), c.Lines);
    for (const QString& line : lines)
      EXPECT_LE(line.size(), 76);
    EXPECT_EQ(Base64ToBytes(text), bytes);
    // Decoding must not depend on the line breaks: the same text as one long line gives the same
    // bytes.
    EXPECT_EQ(Base64ToBytes(QString(text).remove(QStringLiteral("\r\n"))), bytes);
  }
}

} // namespace
