// The program's clipboard formats: one registry of names and MIME types, formats of one copy placed
// together or not at all, and components read back only as the class expected.

#include "ClipTools.h"
#include "ObjectPersist.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <gtest/gtest.h>

namespace {

// The clipboard is shared by the whole process, so it is emptied before each test; otherwise
// formats left by an earlier test would show up in Formats() or be pasted.
class ClipToolsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ClipToolsModuleStart();
    ClipObjectsModuleStart();
    QGuiApplication::clipboard()->clear();
  }
  static QStringList Formats() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data ? data->formats() : QStringList();
  }
};

TEST_F(ClipToolsTest, FormatsHaveOneNumberAndOneMimeTypeEach) {
  struct TCase {
    uint Format;
    const char* Mime;
  };
  // The format numbers are handed out at registration, so the test asks only that they are not 0
  // and that each leads back to its own MIME type.
  const TCase cases[] = {
      {CSVClipboardFormat(), "application/x-quenlor-plurn-csv"},
      {CSVBinaryClipboardFormat(), "application/x-quenlor-plurn-csv-binary"},
      {CSVBinaryQuotedClipboardFormat(), "application/x-quenlor-plurn-csv-binary-quoted"},
      {JSONDataSetClipboardFormat(), "application/x-quenlor-plurn-json-dataset"},
      {ClipObjectsClipboardFormat(), "application/x-quenlor-plurn-clip-objects"},
      {cfText, "text/plain"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Mime);
    EXPECT_NE(c.Format, 0u);
    EXPECT_EQ(ClipboardFormatMimeType(c.Format).toStdString(), c.Mime);
  }
  // Registering a known name again gives back the number it already has, and so does a repeated
  // module start. Code that kept a format number can go on using it.
  EXPECT_EQ(RegisterClipboardFormat(QStringLiteral("CSV BINARY")), CSVBinaryClipboardFormat());
  ClipToolsModuleStart();
  EXPECT_EQ(RegisterClipboardFormat(QStringLiteral("CSV")), CSVClipboardFormat());
  // A name that would share a MIME type with another is refused rather than mixed up with it.
  EXPECT_THROW(RegisterClipboardFormat(QStringLiteral("csv_binary")), EArgumentException);
  // A number that was not registered has an empty MIME type and raises no error.
  EXPECT_EQ(ClipboardFormatMimeType(0xFFFF), QString());
}

TEST_F(ClipToolsTest, ASessionPlacesEverythingAtOnceOrNothing) {
  // Placed outside a session, so it is on the clipboard at once. It serves as the marker that must
  // survive the session that is not committed.
  SetClipboardBytes(CSVClipboardFormat(), "old");
  {
    // The block ends the session: its destructor runs without a commit and drops both collected
    // formats.
    TClipboardSession session;
    SetClipboardBytes(cfText, "a\tb");
    SetClipboardBytes(JSONDataSetClipboardFormat(), "{}");
    // Nothing shows before the commit...
    QByteArray bytes;
    EXPECT_TRUE(GetClipboardBytes(CSVClipboardFormat(), bytes));
    EXPECT_EQ(bytes, "old");
  }
  // ...and without one, nothing at all.
  EXPECT_EQ(Formats(), QStringList{ClipboardFormatMimeType(CSVClipboardFormat())});
  {
    TClipboardSession session;
    SetClipboardBytes(cfText, "a\tb");
    SetClipboardBytes(JSONDataSetClipboardFormat(), "{}");
    session.Commit();
  }
  // Filled beforehand to show that a failed read empties the buffer and does not leave the old
  // bytes in it.
  QByteArray bytes("x");
  EXPECT_FALSE(GetClipboardBytes(CSVClipboardFormat(), bytes));
  EXPECT_TRUE(bytes.isEmpty());
  EXPECT_TRUE(GetClipboardBytes(JSONDataSetClipboardFormat(), bytes));
  EXPECT_EQ(bytes, "{}");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("a\tb"));
  // Outside a session one format replaces everything.
  SetClipboardBytes(CSVBinaryClipboardFormat(), QByteArray());
  EXPECT_EQ(Formats(), QStringList{ClipboardFormatMimeType(CSVBinaryClipboardFormat())});
  EXPECT_TRUE(GetClipboardBytes(CSVBinaryClipboardFormat(), bytes));
  EXPECT_TRUE(bytes.isEmpty());
}

TEST_F(ClipToolsTest, ComponentsComeBackOnlyAsTheirOwnClass) {
  const uint format = ClipObjectsClipboardFormat();
  auto kept = std::make_unique<TClipObjects>();
  // The clipboard is empty here, so the paste answers false and must leave the caller's object
  // alone, down to the same pointer.
  std::unique_ptr<TClipObjects> pasted = std::move(kept);
  TClipObjects* before = pasted.get();
  EXPECT_FALSE(PasteComponentFromClipboard(format, pasted));
  EXPECT_EQ(pasted.get(), before);

  TClipObjects objects;
  objects.SetDatabaseAlias(QStringLiteral("main"));
  objects.SetItems({QStringLiteral("a'b"), QStringLiteral("c")});
  CopyComponentToClipboard(format, objects);
  ASSERT_TRUE(PasteComponentFromClipboard(format, pasted));
  ASSERT_NE(pasted, nullptr);
  EXPECT_EQ(pasted->Items(), objects.Items());
  // The same round trip without the clipboard, read into an object that already exists.
  TClipObjects into;
  TextBytesToComponent(ComponentToTextBytes(objects), into);
  EXPECT_EQ(into.DatabaseAlias(), QStringLiteral("main"));

  // An empty payload stands for no component: the paste succeeds and resets the pointer to null.
  // This differs from the missing format above, which kept the old object.
  SetClipboardBytes(format, QByteArray());
  EXPECT_TRUE(PasteComponentFromClipboard(format, pasted));
  EXPECT_EQ(pasted, nullptr);
  SetClipboardBytes(format, "object TForm1\n  Caption = 'x'\nend\n");
  EXPECT_THROW(PasteComponentFromClipboard(format, pasted), EReadError);
}

} // namespace
