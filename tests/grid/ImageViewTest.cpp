/*
 * Drives the modal picture editor on a blob field named b and checks what ends up in the field.
 * EditImage returns only when its dialog closes, so Edit arms a callback first, and the steps of a
 * test run inside that callback while the dialog is open. File dialogs, message boxes and the
 * desktop's default application are replaced by scripted answers, which have to be set before the
 * click that needs them. OK leaves the data set in edit state, so the tests post or cancel
 * afterwards.
 */
#include "Button.h"
#include "ImageView.h"
#include "StatusBar.h"
#include "ValueEditorFixtures.h"

#include <QBuffer>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QScreen>
#include <QTest>

namespace {

// Makes a plain picture in memory, whose bytes then serve as the expected value. Format names one
// of Qt's image writers; where the plugin for it is missing, as can happen with TIFF, save returns
// false and the test fails here.
QByteArray Encoded(int Width, int Height, const char* Format, QColor Color = Qt::red) {
  QImage image(Width, Height, QImage::Format_RGB32);
  image.fill(Color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, Format)) << Format;
  return bytes;
}

// Catches what the editor hands to the desktop's default application.
class TOpenedFiles : public QObject {
  Q_OBJECT
public:
  QStringList Files;
public slots:
  // QDesktopServices calls this by name through the meta-object, so it has to stay a slot that
  // takes one QUrl, and a new name has to go into SetUp as well.
  void Open(const QUrl& Url) { Files.append(Url.toLocalFile()); }
};

class ImageViewTest : public ValueEditorTest {
protected:
  void SetUp() override {
    ValueEditorTest::SetUp();
    // From here on, opening a file URL appends its path to Opened.Files and starts no program.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &Opened, "Open");
  }
  void TearDown() override {
    // The handler is set for the whole process and points at a member of this fixture, so it must
    // be removed before the fixture is destroyed.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ValueEditorTest::TearDown();
  }
  // Runs Action on the open dialog, then clicks the button named by Close; with a null Close,
  // Action has to close the dialog itself. An ASSERT that fails in Action leaves only Action, so
  // the click still follows and the modal loop ends. The flag ran catches a dialog that never came
  // or was of another type.
  void Edit(const std::function<void(TfrmImageView*)>& Action, const char* Close = "OKButton") {
    bool ran = false;
    WhenModal([&](QWidget* Modal) {
      auto* form = Form<TfrmImageView>(Modal);
      ran = form != nullptr;
      if (form && Action)
        Action(form);
      if (Close)
        Button<TDroqButton>(Modal, Close)->click();
    });
    TfrmImageView::EditImage(Field("b"));
    EXPECT_TRUE(ran);
  }
  // Presses a button of the message box that the editor will show above itself; answers its text.
  static std::shared_ptr<QString> Answer(QWidget* Editor, const QString& ButtonName) {
    // Shared between the timer and the caller, because the text arrives after this function has
    // returned and a caller may drop the result.
    auto text = std::make_shared<QString>();
    // The message box does not exist yet at this point, and the click that brings it up blocks.
    // The timer therefore looks again every 5 ms, also from within the box's own event loop.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
      QWidget* modal = QApplication::activeModalWidget();
      // The editor is a modal window too, so it must not be taken for the message box.
      if (!modal || modal == Editor)
        return;
      // Stopped before the click, so that a later tick cannot press a button again. deleteLater is
      // used because the timer is still emitting its signal.
      timer->stop();
      timer->deleteLater();
      if (auto* label = modal->findChild<QLabel*>(QStringLiteral("Message")))
        *text = label->text();
      if (auto* button = modal->findChild<QAbstractButton*>(ButtonName))
        button->click();
    });
    timer->start(5);
    return text;
  }
  void OpenPicture(const QByteArray& Bytes) {
    OpenTable(QStringLiteral("create table t(id integer primary key, b blob)"));
    Ds.Append();
    Field("b")->SetAsBytes(Bytes);
    Ds.Post();
  }
  QByteArray Stored() { return Field("b")->GetAsBytes(); }
  // The panels are: 0 the modified mark, 1 the field name, 2 the size, 3 the format, 4 the scale.
  static QString Panel(TfrmImageView* Form, int Index) { return Form->StatusBar()->Panel(Index)->Text(); }

  TOpenedFiles Opened;
};

TEST_F(ImageViewTest, AStoredPictureShowsScaledAndOnlyChangesAreWritten) {
  const QByteArray png = Encoded(200, 100, "PNG");
  OpenPicture(png);
  Edit([&](TfrmImageView* Form) {
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Image Editor: b"));
    EXPECT_EQ(Form->objectName(), QStringLiteral("ImageEditor"));
    EXPECT_FALSE(Button<TDroqButton>(Form, "OKButton")->isEnabled());
    const QStringList panels = {QString(), QStringLiteral("b"), QStringLiteral("200x100"), QStringLiteral("PNG")};
    for (int i = 0; i < panels.size(); ++i)
      EXPECT_EQ(Panel(Form, i), panels[i]) << i;
    // Shown whole, in the picture's proportions, centred in the black area.
    const QRect shown = Form->Image()->geometry();
    const QRect area = Form->ImagePanel()->rect();
    EXPECT_TRUE(area.contains(shown));
    // The picture is twice as wide as high; the tolerance allows for rounding to whole pixels.
    EXPECT_NEAR(double(shown.width()) / shown.height(), 2.0, 0.05);
    EXPECT_TRUE(shown.width() == area.width() || shown.height() == area.height());
    EXPECT_LE(std::abs(shown.center().x() - area.center().x()), 1);
    // The tighter axis sets the scale: an area of 400x300 gives 200 for the width and 300 for the
    // height, so 200%.
    const int scale = std::min(area.width() * 100 / 200, area.height() * 100 / 100);
    EXPECT_EQ(Panel(Form, 4), QStringLiteral("%1%").arg(scale));
    // A double click on the picture maximises the window, another one restores it.
    QTest::mouseDClick(Form->Image(), Qt::LeftButton);
    EXPECT_TRUE(Form->windowState() & Qt::WindowMaximized);
    // Sent to the panel near its corner, so the area around the picture has to react as the
    // picture does.
    QTest::mouseDClick(Form->ImagePanel(), Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_FALSE(Form->windowState() & Qt::WindowMaximized);
  }, "CancelButton");
  // Browse state after Cancel shows that the record was never put into edit.
  EXPECT_EQ(Ds.State(), dsBrowse);
  EXPECT_EQ(Stored(), png);

  // Clear, then OK: NULL.
  Edit([](TfrmImageView* Form) {
    Button<TDroqButton>(Form, "ClearButton")->click();
    EXPECT_EQ(Panel(Form, 0), QStringLiteral(" Modified"));
    EXPECT_TRUE(Button<TDroqButton>(Form, "OKButton")->isEnabled());
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("b"));
  });
  // OK changes the field and leaves posting to the caller, so Cancel can bring the PNG back for
  // the next step.
  EXPECT_EQ(Ds.State(), dsEdit);
  EXPECT_TRUE(Field("b")->IsNull());
  Ds.Cancel();

  // A pasted bitmap is stored as BMP.
  QImage pasted(30, 20, QImage::Format_RGB32);
  pasted.fill(Qt::blue);
  QApplication::clipboard()->setImage(pasted);
  Edit([](TfrmImageView* Form) {
    Button<TDroqButton>(Form, "PasteButton")->click();
    EXPECT_EQ(Panel(Form, 2), QStringLiteral("30x20"));
    EXPECT_EQ(Panel(Form, 3), QStringLiteral("BMP"));
  });
  Ds.Post();
  // BM is the signature at the start of a BMP file. The pasted picture had no bytes of its own to
  // compare with, so its decoded size is checked instead.
  EXPECT_TRUE(Stored().startsWith("BM"));
  EXPECT_EQ(QImage::fromData(Stored()).size(), QSize(30, 20));

  // A new record starts empty whatever it holds.
  Ds.Append();
  // The field already holds a picture before the dialog opens, yet the editor must show none for a
  // record being inserted.
  Field("b")->SetAsBytes(png);
  Edit([](TfrmImageView* Form) {
    EXPECT_EQ(Panel(Form, 2), QString());
    EXPECT_FALSE(Form->Image()->Picture()->HasGraphic());
  }, "CancelButton");
  Ds.Cancel();
}

TEST_F(ImageViewTest, AValueThatCannotBeReadWholeOpensNoDialog) {
  OpenTable(QStringLiteral("create table t(id integer primary key, b blob)"));
  Ds.Append();
  Field("b")->SetAsBytes(QByteArray(5 * 1024 * 1024, 'x'));
  Ds.Post();
  // Reopening makes the data set read the record anew, and the failure is switched on only after
  // that, so it hits the editor's own read.
  Ds.Close();
  Ds.Open();
  Ds.FailFullData = true;
  try {
    // No callback is armed here, as no dialog may appear. The bytes are not a picture either, but
    // the error expected is the one about loading.
    TfrmImageView::EditImage(Field("b"));
    ADD_FAILURE() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Could not load data for field b"));
  }
  EXPECT_EQ(Ds.State(), dsBrowse);
}

TEST_F(ImageViewTest, LoadedFilesKeepTheirBytesAndNonPicturesAreRefused) {
  OpenPicture(Encoded(40, 40, "PNG"));
  const QString text = FilePath(QStringLiteral("notes.txt"));
  const QString tiff = FilePath(QStringLiteral("scan.TIF"));
  const QString gif = FilePath(QStringLiteral("anim.gif"));
  const QString png = FilePath(QStringLiteral("other.png"));
  WriteFile(text, "just some words, no picture at all");
  WriteFile(tiff, Encoded(64, 48, "TIFF"));
  // Qt writes no GIF: a one-pixel picture by hand.
  WriteFile(gif, QByteArray::fromHex("4749463839610100010080000000ff000000002c00000000010001000002024401003b"));
  WriteFile(png, Encoded(12, 12, "PNG"));

  // No picture in the file: a message, nothing changes.
  TScriptedOpenDialog::NextFile = text;
  Edit([&](TfrmImageView* Form) {
    // Armed before the click, which returns only once the message box is closed; by then the text
    // has been filled in.
    const auto message = Answer(Form, QStringLiteral("OK"));
    Button<TDroqButton>(Form, "LoadButton")->click();
    EXPECT_TRUE(message->contains(QStringLiteral("notes.txt"))) << message->toStdString();
    EXPECT_EQ(Panel(Form, 2), QStringLiteral("40x40"));
    EXPECT_FALSE(Form->Modified());
    EXPECT_FALSE(Button<TDroqButton>(Form, "OKButton")->isEnabled());
  }, "CancelButton");

  // Drops take one picture of the formats that drop (not TIFF); Load takes a TIFF too.
  Edit([&](TfrmImageView* Form) {
    Form->FilesDropped({tiff});
    // Both files are pictures, but two at once are refused as a whole and not reduced to the
    // first.
    Form->FilesDropped({png, gif});
    EXPECT_FALSE(Form->Modified());
    Form->FilesDropped({png});
    EXPECT_EQ(Panel(Form, 2), QStringLiteral("12x12"));
    TScriptedOpenDialog::NextFile = tiff;
    Button<TDroqButton>(Form, "LoadButton")->click();
    EXPECT_EQ(Panel(Form, 3), QStringLiteral("TIF"));
    EXPECT_TRUE(Form->Modified());
  });
  Ds.Post();
  // Compared byte for byte, so the loaded file must be stored as it is and not encoded again.
  EXPECT_EQ(Stored(), ReadFile(tiff));

  // A GIF goes back as the very bytes it came in.
  TScriptedOpenDialog::NextFile = gif;
  Edit([](TfrmImageView* Form) { Button<TDroqButton>(Form, "LoadButton")->click(); });
  Ds.Post();
  EXPECT_EQ(Stored(), ReadFile(gif));
}

TEST_F(ImageViewTest, SavingUsesThePicturesExtensionAndAsksAboutThatName) {
  const QByteArray tiff = Encoded(20, 10, "TIFF");
  OpenPicture(tiff);
  // The name typed ends in jpeg while the picture is a TIFF, so the file must be written as x.tif
  // and nothing may appear under the typed name.
  const QString typed = FilePath(QStringLiteral("x.jpeg"));
  const QString written = FilePath(QStringLiteral("x.tif"));
  // One assignment serves the three saves below.
  TScriptedOpenDialog::NextFile = typed;
  Edit([&](TfrmImageView* Form) {
    Button<TDroqButton>(Form, "SaveButton")->click();
    EXPECT_TRUE(TScriptedOpenDialog::LastWasSave);
    EXPECT_EQ(ReadFile(written), tiff);
    EXPECT_FALSE(QFileInfo::exists(typed));
    // Now x.tif exists: No keeps it, Yes replaces it.
    WriteFile(written, "old");
    auto question = Answer(Form, QStringLiteral("No"));
    Button<TDroqButton>(Form, "SaveButton")->click();
    EXPECT_TRUE(question->contains(QStringLiteral("x.tif"))) << question->toStdString();
    EXPECT_EQ(ReadFile(written), QByteArray("old"));
    // The result is dropped, but the timer still presses the button.
    Answer(Form, QStringLiteral("Yes"));
    Button<TDroqButton>(Form, "SaveButton")->click();
    EXPECT_EQ(ReadFile(written), tiff);
  }, "CancelButton");
}

TEST_F(ImageViewTest, LargePicturesOpenAtADivisorOfTheirSize) {
  struct TCase {
    double Times; // of seven tenths of the screen
    int Divisor;
  };
  const QSize screen(1000, 800);
  // The divisor is the ratio rounded to a whole number, a half going to the even neighbour: 2.5
  // gives 2 and 3.5 gives 4. It is at least 1, so 0.5 does not enlarge the picture.
  for (const TCase& c : {TCase{3.0, 3}, TCase{1.4, 1}, TCase{2.5, 2}, TCase{3.5, 4}, TCase{0.5, 1}, TCase{1.0, 1}}) {
    // 700 and 560 are seven tenths of 1000 and 800; with Times 2.5 the picture is 1750x1400.
    const QSize picture(int(std::lround(700 * c.Times)), int(std::lround(560 * c.Times)));
    EXPECT_EQ(TfrmImageView::FitDivisor(picture, screen), c.Divisor) << c.Times;
  }
  // Only the tighter axis counts.
  EXPECT_EQ(TfrmImageView::FitDivisor(QSize(2100, 10), screen), 3);

  const QSize available = QGuiApplication::primaryScreen()->size();
  // Three times seven tenths of the real screen on both axes, so the divisor is 3. The cut to
  // whole pixels is why the checks below allow a small difference.
  const QSize large(int(available.width() * 0.7 * 3), int(available.height() * 0.7 * 3));
  OpenPicture(Encoded(large.width(), large.height(), "PNG"));
  Edit([&](TfrmImageView* Form) {
    EXPECT_NEAR(Form->ImagePanel()->height(), large.height() / 3, 2);
    EXPECT_NEAR(Form->Image()->width(), large.width() / 3, 3);
  }, "CancelButton");
}

TEST_F(ImageViewTest, AnExternalEditIsTakenBackUntilTheDialogCloses) {
  const QByteArray png = Encoded(30, 30, "PNG");
  // The three pictures differ in size, so the size panel tells which one the editor holds.
  const QByteArray edited = Encoded(50, 40, "PNG", Qt::green);
  const QByteArray renamed = Encoded(60, 45, "PNG", Qt::yellow);
  OpenPicture(png);
  QString temp;
  Edit([&](TfrmImageView* Form) {
    Button<TDroqButton>(Form, "OpenButton")->click();
    ASSERT_EQ(Opened.Files.size(), 1);
    temp = Opened.Files.first();
    EXPECT_EQ(temp, Form->TempFileName());
    EXPECT_TRUE(temp.endsWith(QStringLiteral(".png")));
    EXPECT_EQ(ReadFile(temp), png);
    // Qt reports the owner's rights twice, as owner and as current user. The mask keeps all
    // permission bits, so the comparison also demands that group and others have none.
    EXPECT_EQ(QFileInfo(QFileInfo(temp).path()).permissions() & 0x7777,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser |
                  QFile::ExeUser);
    EXPECT_EQ(QFileInfo(temp).permissions() & 0x7777,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

    // Another program writes the file in place...
    WriteFile(temp, edited);
    // The change is noticed some time after the write, so the events run until the panel follows
    // or the time is up.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Panel(Form, 2) == QStringLiteral("50x40"); }, cEventTimeoutMs));
    EXPECT_TRUE(Form->Modified());
    // ...then saves by writing a new file and renaming it over the old one.
    const QString side = temp + QStringLiteral(".part");
    WriteFile(side, renamed);
    // QFile::rename does not replace an existing file, hence the remove. For a moment nothing
    // stands under the watched name, and the editor must still take the new file.
    ASSERT_TRUE(QFile::remove(temp) && QFile::rename(side, temp));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Panel(Form, 2) == QStringLiteral("60x45"); }, cEventTimeoutMs));
    // A second Open reuses the copy as it is.
    Button<TDroqButton>(Form, "OpenButton")->click();
    // value(1) yields an empty string when no second open took place, so the check fails without
    // reading past the end.
    EXPECT_EQ(Opened.Files.value(1), temp);
  });
  // Closing the dialog must remove both the copy and the directory made for it.
  EXPECT_FALSE(QFileInfo::exists(temp));
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(temp).path()));
  EXPECT_EQ(Field("b")->GetAsBytes(), renamed);
  // Drops the edit, so the record holds the 30x30 picture again for the second part.
  Ds.Cancel();

  // A read-only value opens its copy but never takes it back.
  Ds.SetReadOnly(true);
  // Emptied, so that first() is the path of this dialog and not that of the one before.
  Opened.Files.clear();
  Edit([&](TfrmImageView* Form) {
    Button<TDroqButton>(Form, "OpenButton")->click();
    ASSERT_EQ(Opened.Files.size(), 1);
    temp = Opened.Files.first();
    WriteFile(temp, edited);
    // Nothing should happen, so there is no condition to wait for. The pause has to be longer than
    // the editor takes to notice a change, or the checks below would pass without proving
    // anything.
    QTest::qWait(700);
    EXPECT_EQ(Panel(Form, 2), QStringLiteral("30x30"));
    EXPECT_FALSE(Form->Modified());
  }, "CancelButton");
  EXPECT_FALSE(QFileInfo::exists(temp));
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(temp).path()));
}

} // namespace

#include "ImageViewTest.moc"
