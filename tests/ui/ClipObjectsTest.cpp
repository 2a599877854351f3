// Copied schema object names on the clipboard: the text form, the round trip, and refusal of anything
// else under the private type.

#include "ClipObjects.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <gtest/gtest.h>

namespace {

// Registers the clipboard format before each test. PutOnClipboard stores raw bytes under the
// private type and so goes round the component writer, which lets a test offer text that a copy
// would not produce.
class ClipObjectsTest : public ::testing::Test {
protected:
  void SetUp() override { ClipObjectsModuleStart(); }

  static void PutOnClipboard(const QByteArray& Bytes) {
    auto data = std::make_unique<QMimeData>();
    data->setData(ClipObjectsMimeType(), Bytes);
    // The clipboard takes ownership of the data, hence release().
    QGuiApplication::clipboard()->setMimeData(data.release());
  }
};

// A quote inside a string is doubled and control characters leave the quotes as decimal codes, so
// CR LF becomes #13#10 between two quoted pieces. Properties without a value are not written,
// which leaves just the two outer lines for a new object.
TEST_F(ClipObjectsTest, TextFormIsTheFormFileText) {
  TClipObjects objects;
  objects.SetDatabaseAlias(QStringLiteral("main"));
  objects.SetItems({QStringLiteral("users"), QStringLiteral("it's\r\nx")});
  EXPECT_EQ(ClipObjectsToTextBytes(objects), QByteArray("object TClipObjects\n"
                                                        "  DatabaseAlias = 'main'\n"
                                                        "  Items.Strings = (\n"
                                                        "    'users'\n"
                                                        "    'it''s'#13#10'x')\n"
                                                        "end\n"));
  EXPECT_EQ(ClipObjectsToTextBytes(TClipObjects()), QByteArray("object TClipObjects\nend\n"));
}

TEST_F(ClipObjectsTest, AwkwardNamesSurviveCopyAndPaste) {
  TClipObjects objects;
  objects.SetDatabaseAlias(QStringLiteral("it's \"mine\""));
  // Names that resemble the syntax of the text form: separators, quotes, brackets, line breaks,
  // the closing keyword, a character code, an empty name, and a character that takes two UTF-16
  // units.
  const QStringList names = {QStringLiteral("plain"),
                             QStringLiteral("a, b; 'c'"),
                             QStringLiteral("\"quoted\" [name]"),
                             QStringLiteral("line\nbreak\r\nand\ttab"),
                             QStringLiteral("end"),
                             QString(),
                             QStringLiteral("#13 ) ( = +"),
                             QStringLiteral("Ünïcødé 表 \U0001F600")};
  objects.SetItems(names);
  CopyClipObjectsToClipboard(objects);
  ASSERT_TRUE(ClipboardHasClipObjects());
  const std::unique_ptr<TClipObjects> pasted = PasteClipObjectsFromClipboard();
  ASSERT_NE(pasted, nullptr);
  EXPECT_EQ(pasted->DatabaseAlias(), objects.DatabaseAlias());
  EXPECT_EQ(pasted->Items(), names);
}

TEST_F(ClipObjectsTest, ClipboardWithoutThePrivateTypeGivesNothing) {
  // The text itself would be readable, but it lies under the plain text type and is therefore not
  // looked at.
  QGuiApplication::clipboard()->setText(QStringLiteral("object TClipObjects\nend\n"));
  EXPECT_FALSE(ClipboardHasClipObjects());
  EXPECT_EQ(PasteClipObjectsFromClipboard(), nullptr);
  // An empty payload under the private type gives null, not a read error.
  PutOnClipboard(QByteArray());
  EXPECT_EQ(PasteClipObjectsFromClipboard(), nullptr);
}

TEST_F(ClipObjectsTest, OtherTextUnderThePrivateTypeIsRefused) {
  // Each text breaks a different rule: wrong class, wrong class behind a name, unknown property,
  // nested object, open string, open list, text after the end, no object.
  const QByteArray texts[] = {
      "object TQuenlorSettings\n  SortDatabases = True\nend\n",
      "object Settings: TQuenlorSettings\nend\n",
      "object TClipObjects\n  Owner = 'x'\nend\n",
      "object TClipObjects\n  object Inner: TClipObjects\n  end\nend\n",
      "object TClipObjects\n  DatabaseAlias = 'unterminated\nend\n",
      "object TClipObjects\n  Items.Strings = ('a'\n",
      "object TClipObjects\nend\ntrailing",
      "not a component at all",
  };
  for (const QByteArray& text : texts) {
    PutOnClipboard(text);
    EXPECT_THROW(PasteClipObjectsFromClipboard(), EReadError) << text.constData();
  }
  // A name before the class is allowed in the text form.
  PutOnClipboard("object Objects: TClipObjects\n  Items.Strings = (\n    'a' + 'b'#65)\nend");
  EXPECT_EQ(PasteClipObjectsFromClipboard()->Items(), QStringList({"abA"}));
}

} // namespace
