// Rows copied to the clipboard: every form at once with the writers' exact bytes, all or nothing, and
// the plain text another program reads.

#include "ClipData.h"
#include "ClipTools.h"
#include "RowFixtures.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QTimer>
#include <cstdio>

namespace {

class ClipDataTest : public RowsTest {
protected:
  void SetUp() override {
    RowsTest::SetUp();
    ClipToolsModuleStart();
  }
  static QStringList Formats() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data ? data->formats() : QStringList();
  }
  static QByteArray Bytes(uint Format) {
    QByteArray bytes;
    EXPECT_TRUE(GetClipboardBytes(Format, bytes)) << ClipboardFormatMimeType(Format).toStdString();
    return bytes;
  }
};

TEST_F(ClipDataTest, EveryFormGoesOnTheClipboardTogether) {
  const TBookmarkArray bookmarks = AddThree();
  const uint marker = RegisterClipboardFormat(QStringLiteral("DROQ_TRowsMarker_0"));
  CopyDataSetToClipboard(&Ds, bookmarks, {}, marker);
  QStringList expected = {QStringLiteral("text/plain")};
  for (const uint format : {CSVClipboardFormat(), CSVBinaryClipboardFormat(), CSVBinaryQuotedClipboardFormat(), marker,
                            JSONDataSetClipboardFormat()})
    expected << ClipboardFormatMimeType(format);
  for (const QString& mime : expected)
    EXPECT_TRUE(Formats().contains(mime)) << mime.toStdString();
  EXPECT_EQ(Hex(Bytes(cfText)), Hex(Golden("rows.tsv8")));
  EXPECT_EQ(Hex(Bytes(CSVClipboardFormat())), Hex(Golden("rows.csv")));
  EXPECT_EQ(Hex(Bytes(CSVBinaryClipboardFormat())), Hex(Golden("rows-binary.csv")));
  EXPECT_EQ(Hex(Bytes(CSVBinaryQuotedClipboardFormat())), Hex(Golden("rows-binary-quoted.csv")));
  EXPECT_EQ(Hex(Bytes(JSONDataSetClipboardFormat())), Hex(Golden("rows.json")));
  EXPECT_EQ(Bytes(marker), QByteArray(1, '\0'));
  EXPECT_FALSE(Ds.ControlsDisabled());

  // A second copy replaces the first whole: no marker this time, and only the chosen field.
  CopyDataSetToClipboard(&Ds, {bookmarks[0]}, {QStringLiteral("wide")});
  EXPECT_FALSE(Formats().contains(ClipboardFormatMimeType(marker)));
  EXPECT_EQ(Bytes(cfText), "wide\r\nx\r\n");
  EXPECT_EQ(Bytes(JSONDataSetClipboardFormat()),
            R"({"columns":[{"name":"wide","type":"text","size":50}],"rows":[{"wide":"x"}]})");
}

TEST_F(ClipDataTest, NoRowsGiveHeadersOnly) {
  CopyDataSetToClipboard(&Ds, {}, {QStringLiteral("int"), QStringLiteral("text")});
  EXPECT_EQ(Bytes(cfText), "int\ttext\r\n");
  EXPECT_EQ(Bytes(CSVBinaryQuotedClipboardFormat()),
            QByteArray("\xFF\xFE\"\0i\0n\0t\0\"\0,\0\"\0t\0e\0x\0t\0\"\0\r\0\n\0", 30));
  EXPECT_EQ(
      Bytes(JSONDataSetClipboardFormat()),
      R"({"columns":[{"name":"int","type":"integer","size":0},{"name":"text","type":"text","size":50}],"rows":[]})");
}

TEST_F(ClipDataTest, AnErrorLeavesTheClipboardAsItWas) {
  const TBookmarkArray bookmarks = AddThree();
  SetClipboardBytes(cfText, "before");
  EXPECT_THROW(CopyDataSetToClipboard(&Ds, bookmarks, {QStringLiteral("text"), QStringLiteral("missing")}),
               EDatabaseError);
  EXPECT_FALSE(Ds.ControlsDisabled());
  EXPECT_EQ(Formats(), QStringList{QStringLiteral("text/plain")});
  EXPECT_EQ(Bytes(cfText), "before");
  // The copy works again afterwards.
  CopyDataSetToClipboard(&Ds, bookmarks, {});
  EXPECT_EQ(Bytes(cfText), Golden("rows.tsv8"));
}

// Another process on the same desktop asks for plain text. Runs only on a real display (the test
// target ClipDataAcrossProcesses starts it under a virtual X server); the reader is this program.
TEST_F(ClipDataTest, AnotherProcessReadsThePlainText) {
  if (qEnvironmentVariableIsSet("ROWS_CLIPBOARD_READER")) {
    const QString text = QGuiApplication::clipboard()->text();
    std::fputs(text.toUtf8().toHex().constData(), stdout);
    return;
  }
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "needs an X display";
  const TBookmarkArray bookmarks = AddThree();
  CopyDataSetToClipboard(&Ds, bookmarks, {});
  QProcess reader;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("ROWS_CLIPBOARD_READER"), QStringLiteral("1"));
  reader.setProcessEnvironment(env);
  QEventLoop loop;
  // The clipboard's owner answers the reader's request from its event loop, so it must keep running.
  QObject::connect(&reader, &QProcess::finished, &loop, &QEventLoop::quit);
  QTimer::singleShot(30000, &loop, &QEventLoop::quit);
  reader.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--gtest_filter=ClipDataTest.AnotherProcessReadsThePlainText")});
  loop.exec();
  ASSERT_EQ(reader.state(), QProcess::NotRunning);
  const QByteArray out = reader.readAllStandardOutput();
  const qsizetype start = out.indexOf('\n', out.indexOf("[ RUN      ]")) + 1;
  const qsizetype end = out.indexOf("[       OK ]");
  ASSERT_GT(end, start) << out.toStdString();
  EXPECT_EQ(QByteArray::fromHex(out.mid(start, end - start).trimmed()), Golden("rows.tsv8"));
}

} // namespace
