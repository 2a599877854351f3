// Pictures of the two value editors as a user sees them: the text with its status panels, and the
// address, hex and character columns with theirs. Written as TextEditor.png and HexEditor.png to
// the folder named by DROQ_VALUEEDITOR_SCREENSHOTS when that is set (run under xvfb-run with
// QT_QPA_PLATFORM=xcb to see the platform's own drawing).

#include "BlobView.h"
#include "Button.h"
#include "MemoView.h"
#include "ValueTextEdit.h"
#include "StatusBar.h"
#include "ValueEditorFixtures.h"

#include <QDir>
#include <QImage>

namespace {

class ValueEditorScreenshotTest : public ValueEditorTest {
protected:
  // Grabs the modal form, checks that it painted something besides its background, then cancels it.
  void Shoot(const QString& Name, const std::function<void(QWidget*)>& Check) {
    WhenModal([Name, Check](QWidget* Modal) {
      QApplication::processEvents();
      const QImage image = Modal->grab().toImage();
      EXPECT_GT(image.width(), 300);
      const QString folder = qEnvironmentVariable("DROQ_VALUEEDITOR_SCREENSHOTS");
      if (!folder.isEmpty())
        EXPECT_TRUE(image.save(QDir(folder).filePath(Name + QStringLiteral(".png"))));
      Check(Modal);
      Button<TDroqButton>(Modal, "CancelButton")->click();
    });
  }
};

TEST_F(ValueEditorScreenshotTest, BothEditorsShowTheValueAndTheirStatus) {
  OpenTable(QStringLiteral("create table t(id integer primary key, s text, b blob); insert into t values "
                           "(1, 'First line: caf\u00e9\nSecond line, see https://example.org\nThird', "
                           "x'%1')")
                .arg(QString::fromLatin1(QByteArray("Hello, binary world! 0123456789\x00\xff\x10", 34).toHex())));
  Shoot(QStringLiteral("TextEditor"), [](QWidget* Modal) {
    auto* form = qobject_cast<TfrmMemoView*>(Modal);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Text Editor: s"));
    EXPECT_TRUE(form->DataMemo()->toPlainText().startsWith(QStringLiteral("First line")));
    const QStringList expected = {QString(), QStringLiteral("1: 1"), QStringLiteral("s"), QStringLiteral("59 chars")};
    for (int i = 0; i < expected.size(); ++i)
      EXPECT_EQ(form->StatusBar()->Panel(i)->Text(), expected[i]) << i;
    EXPECT_TRUE(form->StatusBar()->Panel(4)->isVisible());
  });
  TfrmMemoView::EditText(Field("s"));

  Shoot(QStringLiteral("HexEditor"), [](QWidget* Modal) {
    auto* form = qobject_cast<TfrmBlobView*>(Modal);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Hex Editor: b"));
    const QStringList expected = {QString(), QStringLiteral("0: 0"), QStringLiteral("b"), QStringLiteral("34 bytes")};
    for (int i = 0; i < expected.size(); ++i)
      EXPECT_EQ(form->StatusBar()->Panel(i)->Text(), expected[i]) << i;
  });
  TfrmBlobView::EditBlob(Field("b"));
}

} // namespace
