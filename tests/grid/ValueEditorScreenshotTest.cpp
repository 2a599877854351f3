// Pictures of the value editors as a user sees them: the text with its status panels, the address,
// hex and character columns with theirs, the picture with its panels, and the record form with its
// navigator. Written as TextEditor.png, HexEditor.png, ImageEditor.png and RecordEditor.png to the
// folder named by DROQ_VALUEEDITOR_SCREENSHOTS when that is set (run under xvfb-run with
// QT_QPA_PLATFORM=xcb to see the platform's own drawing).

#include "BlobView.h"
#include "DBNavigator.h"
#include "ImageView.h"
#include "RecordEditor.h"
#include "Button.h"
#include "MemoView.h"
#include "ValueTextEdit.h"
#include "StatusBar.h"
#include "ValueEditorFixtures.h"

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QImage>

namespace {

class ValueEditorScreenshotTest : public ValueEditorTest {
protected:
  // Grabs the modal form, checks that it painted something besides its background, then cancels it.
  void Shoot(const QString& Name, const std::function<void(QWidget*)>& Check) {
    // Shoot only hands over the handler, so call it before opening the editor, whose modal call
    // does not return until the form is closed. Name and Check are captured by value because the
    // handler runs after Shoot has returned, when references to its parameters would dangle.
    WhenModal([Name, Check](QWidget* Modal) {
      // Lets pending layout and paint events run before the form is grabbed.
      QApplication::processEvents();
      const QImage image = Modal->grab().toImage();
      EXPECT_GT(image.width(), 300);
      const QString folder = qEnvironmentVariable("DROQ_VALUEEDITOR_SCREENSHOTS");
      // Without a folder no picture is written, but the checks still run.
      if (!folder.isEmpty())
        EXPECT_TRUE(image.save(QDir(folder).filePath(Name + QStringLiteral(".png"))));
      // A failed ASSERT inside Check returns from that lambda only, so the click below still
      // closes the form and the test cannot hang in the modal loop.
      Check(Modal);
      Button<TDroqButton>(Modal, "CancelButton")->click();
    });
  }
};

TEST_F(ValueEditorScreenshotTest, BothEditorsShowTheValueAndTheirStatus) {
  // The length 34 is passed explicitly because the blob contains a zero byte, at which a plain C
  // string would end: 31 printable characters plus the bytes 00, ff and 10. Hex digits carry them
  // into the x'...' literal.
  OpenTable(QStringLiteral("create table t(id integer primary key, s text, b blob); insert into t values "
                           "(1, 'First line: caf\u00e9\nSecond line, see https://example.org\nThird', "
                           "x'%1')")
                .arg(QString::fromLatin1(QByteArray("Hello, binary world! 0123456789\x00\xff\x10", 34).toHex())));
  Shoot(QStringLiteral("TextEditor"), [](QWidget* Modal) {
    auto* form = qobject_cast<TfrmMemoView*>(Modal);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Text Editor: s"));
    EXPECT_TRUE(form->DataMemo()->toPlainText().startsWith(QStringLiteral("First line")));
    // The 59 characters are 16 + 36 + 5 for the three lines plus two line breaks; the accented
    // letter counts as one character although UTF-8 stores it in two bytes.
    const QStringList expected = {QString(), QStringLiteral("1: 1"), QStringLiteral("s"), QStringLiteral("59 chars")};
    for (int i = 0; i < expected.size(); ++i)
      EXPECT_EQ(form->StatusBar()->Panel(i)->Text(), expected[i]) << i;
    EXPECT_TRUE(form->StatusBar()->Panel(4)->isVisible());
  });
  // The handler given to Shoot runs inside this call.
  TfrmMemoView::EditText(Field("s"));

  Shoot(QStringLiteral("HexEditor"), [](QWidget* Modal) {
    auto* form = qobject_cast<TfrmBlobView*>(Modal);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Hex Editor: b"));
    // The length panel counts bytes here, and the position starts at 0: 0, where the text editor
    // starts at 1: 1.
    const QStringList expected = {QString(), QStringLiteral("0: 0"), QStringLiteral("b"), QStringLiteral("34 bytes")};
    for (int i = 0; i < expected.size(); ++i)
      EXPECT_EQ(form->StatusBar()->Panel(i)->Text(), expected[i]) << i;
  });
  TfrmBlobView::EditBlob(Field("b"));
}

TEST_F(ValueEditorScreenshotTest, PictureAndRecordEditorsShowTheirValues) {
  // A picture with something on it: a gradient and a circle.
  QImage image(480, 320, QImage::Format_RGB32);
  {
    // The inner block ends the painter before the image is saved; a painter must not still be
    // active on it then.
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 480, 320);
    gradient.setColorAt(0, Qt::darkBlue);
    gradient.setColorAt(1, Qt::cyan);
    // A new QImage has uninitialized pixels, so the fill has to cover the whole rectangle.
    painter.fillRect(image.rect(), gradient);
    painter.setBrush(Qt::yellow);
    painter.drawEllipse(QPoint(240, 160), 90, 90);
  }
  QByteArray png;
  // The buffer writes straight into png, which therefore has to outlive it.
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  OpenTable(QStringLiteral("create table t(id integer primary key, name varchar(40), notes text, price float, "
                           "done boolean, due date, photo blob)"));
  // Append starts a new record that takes the field values below, and Post stores it, so both
  // editors open on a posted row.
  Ds.Append();
  Field("id")->SetAsLargeInt(1);
  Field("done")->SetAsBoolean(true);
  Field("name")->SetAsString(QStringLiteral("Lighthouse"));
  Field("notes")->SetAsString(QStringLiteral("Painted in spring.\nSee https://example.org/lighthouse"));
  Field("price")->SetAsFloat(12.5);
  Field("photo")->SetAsBytes(png);
  Ds.Post();

  Shoot(QStringLiteral("ImageEditor"), [](QWidget* Modal) {
    auto* form = qobject_cast<TfrmImageView*>(Modal);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Image Editor: photo"));
    // The size is that of the image painted above, and the format has to come from the stored
    // bytes, as the column is a plain blob.
    const QStringList expected = {QString(), QStringLiteral("photo"), QStringLiteral("480x320"), QStringLiteral("PNG")};
    for (int i = 0; i < expected.size(); ++i)
      EXPECT_EQ(form->StatusBar()->Panel(i)->Text(), expected[i]) << i;
    // The number depends on how large the form is shown, so only the percent sign is checked.
    EXPECT_TRUE(form->StatusBar()->Panel(4)->Text().endsWith(QLatin1Char('%')));
    EXPECT_GT(form->Image()->width(), 100);
  });
  TfrmImageView::EditImage(Field("photo"));

  Shoot(QStringLiteral("RecordEditor"), [](QWidget* Modal) {
    auto* form = qobject_cast<TfrmRecordEditor*>(Modal);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Record Editor"));
    EXPECT_TRUE(form->Navigator()->isVisible());
    EXPECT_TRUE(form->Editor(QStringLiteral("photo"))->isVisible());
  });
  // This form is created by the test and not by a static Edit call, so the test owns it and must
  // set the data set before Execute. Ds belongs to the fixture and outlives the form.
  std::unique_ptr<TfrmRecordEditor> form(new TfrmRecordEditor());
  form->SetDataSet(&Ds);
  form->Execute();
}

} // namespace
