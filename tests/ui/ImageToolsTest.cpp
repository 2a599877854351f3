/*
 * Checks the picture tools: recognising formats, loading and saving, thumbnails, glyphs for
 * disabled and hot buttons, and fitting a picture into its control. The helpers build small
 * pictures in memory, which the tests pass through the tools before comparing bytes, pixels or
 * sizes. A loaded picture keeps its original bytes beside the decoded image, so saving returns
 * those bytes, while a drawn picture has none and is encoded as a BMP. Unrecognised data gives an
 * empty picture or a false answer, whereas missing files and wrong arguments raise exceptions. The
 * glyph resource test relies on pictures built into the test program under fixed names.
 */
#include "../data/DataSetFixtures.h"
#include "DataSet.h"
#include "TestSupport.h"
#include "UI.ImageTools.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QScreen>
#include <QTemporaryDir>
#include <QtEndian>

namespace {

// Drops the alpha byte, so that pictures with and without an alpha channel can be compared:
// 0xFFFF0000 becomes 0xFF0000.
QRgb Rgb(QRgb Pixel) { return Pixel & 0xFFFFFF; }

QByteArray Encode(const QImage& Image, const char* Format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a function
  // that returns one. A format that cannot be written is reported here.
  EXPECT_TRUE(Image.save(&buffer, Format));
  return bytes;
}

QImage Solid(int Width, int Height, QColor Color, QImage::Format Format = QImage::Format_RGB32) {
  QImage image(Width, Height, Format);
  image.fill(Color);
  return image;
}

// Takes int values because 0xFF in a braced list of char would be a narrowing error where char is
// signed; the cast keeps the low eight bits. PadTo can lengthen the result but does not shorten
// it.
QByteArray Bytes(std::initializer_list<int> Values, int PadTo = 0) {
  QByteArray result;
  for (int v : Values)
    result.append(char(v));
  if (result.size() < PadTo)
    result.append(PadTo - result.size(), '\0');
  return result;
}

// In a BMP file, the 14-byte file header is followed by the size of the next header, stored in
// little-endian order. The start is padded with zeros to 32 bytes before the value is written, so
// bytes 14 to 17 exist.
QByteArray WithDWordAt14(quint32 Value, const QByteArray& Start) {
  QByteArray bytes = Start;
  bytes.resize(32, '\0');
  qToLittleEndian<quint32>(Value, bytes.data() + 14);
  return bytes;
}

class ImageToolsTest : public ::testing::Test {
protected:
  TImageTools Tools;
};

} // namespace

TEST_F(ImageToolsTest, RecognisesFormatsFromTheirFirstBytes) {
  struct TCase {
    const char* Name;
    QByteArray Data;
    TImageFormat Expected;
  };
  // Where rows come in pairs, one detail differs and the answer flips: three JPEG bytes are too
  // few and four are enough, and 40 at byte 14 needs BM in front while 12 does not.
  const TCase cases[] = {
      {"empty", QByteArray(), ifUnknown},
      {"JPEG signature alone", Bytes({0xFF, 0xD8, 0xFF}), ifUnknown},
      {"JPEG signature and one byte", Bytes({0xFF, 0xD8, 0xFF, 0xE0}), ifJPG},
      {"lower-case gif89a", QByteArray("gif89a").append(4, '\0'), ifGIF},
      {"GIF87a", QByteArray("GIF87a").append(4, '\0'), ifGIF},
      {"TIFF little-endian", Bytes({'I', 'I', 42, 0}, 12), ifTIFF},
      {"TIFF big-endian", Bytes({'M', 'M', 0, 42}, 12), ifTIFF},
      {"12 at bytes 14 to 17 without BM", WithDWordAt14(12, "xx"), ifBMP},
      {"BM with a 40-byte header", WithDWordAt14(40, "BM"), ifBMP},
      {"40-byte header without BM", WithDWordAt14(40, "xx"), ifUnknown},
      {"icon", Bytes({0, 0, 1, 0, 1, 0}, 10), ifICO},
      {"icon type 0 is not an icon", Bytes({0, 0, 0, 0, 1, 0}, 10), ifUnknown},
      {"cursor type 2 is not an icon", Bytes({0, 0, 2, 0, 1, 0}, 10), ifUnknown},
      {"zeros", QByteArray(64, '\0'), ifUnknown},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(Tools.GetImageFormat(c.Data), c.Expected) << c.Name;
}

TEST_F(ImageToolsTest, PictureBehindAnEightByteHeaderIsFoundAndLoads) {
  const QByteArray png = Encode(Solid(5, 3, Qt::red), "PNG");
  QBuffer stream;
  stream.setData(QByteArray("HEADER!!") + png);
  stream.open(QIODevice::ReadOnly);
  TImageFormat format;
  // Not a valid offset, so a call that fails to set it is noticed.
  int offset = -1;
  Tools.GetImageFormat(&stream, format, offset);
  EXPECT_EQ(format, ifPNG);
  EXPECT_EQ(offset, 8);

  TPicture picture;
  // There is no seek after the format check, so that check must leave the stream usable for
  // loading.
  Tools.LoadPictureFromStream(&picture, &stream);
  ASSERT_TRUE(picture.HasGraphic());
  EXPECT_EQ(picture.Graphic().size(), QSize(5, 3));
  // The kept bytes start at the picture; the eight header bytes are not part of them.
  EXPECT_EQ(picture.Data(), png);
}

TEST_F(ImageToolsTest, UnknownOrBrokenDataEmptiesThePictureWithoutError) {
  TPicture picture;
  // The picture starts out filled, so that finding it empty proves the load cleared it. From the
  // second round on it is already empty.
  picture.Assign(Solid(2, 2, Qt::red));
  // The second sample has a valid PNG signature of 8 bytes and 8 bytes of rubbish, so it is
  // recognised by its start but cannot be decoded. The format must be reset in that case too.
  for (const QByteArray& data : {QByteArray("not a picture at all"), QByteArray("\x89PNG\r\n\x1A\n garbage", 16)}) {
    QBuffer stream;
    stream.setData(data);
    stream.open(QIODevice::ReadOnly);
    Tools.LoadPictureFromStream(&picture, &stream);
    EXPECT_FALSE(picture.HasGraphic());
    EXPECT_EQ(picture.Format(), ifUnknown);
  }
}

TEST_F(ImageToolsTest, PictureSavesInItsOwnFormat) {
  TImage image;
  // A 1 x 1 GIF: no writer of this platform could make it again.
  const QByteArray gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00"
                       ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;",
                       43);
  // The GIF above is given with its length of 43 because it contains zero bytes, at the first of
  // which a plain string would end.
  for (const QByteArray& original : {Encode(Solid(8, 8, Qt::blue), "PNG"), Encode(Solid(8, 8, Qt::blue), "JPG"),
                                     Encode(Solid(8, 8, Qt::blue), "BMP"), Encode(Solid(8, 8, Qt::blue), "ICO"), gif}) {
    const TImageFormat format = Tools.GetImageFormat(original);
    ASSERT_NE(format, ifUnknown);
    Tools.LoadImageFromBytes(&image, original);
    QByteArray saved;
    Tools.SaveImageToBytes(&image, saved);
    EXPECT_EQ(image.Picture()->Format(), format);
    EXPECT_FALSE(image.Picture()->Graphic().isNull()) << format;
    // Equal bytes mean that nothing was encoded again; a second JPEG encoding, for one, could
    // change them.
    EXPECT_EQ(saved, original) << format;
    EXPECT_EQ(Tools.GetImageFormat(&image), format);
  }
  // A drawn bitmap is a BMP.
  image.Picture()->Assign(Solid(4, 4, Qt::green));
  QByteArray saved;
  Tools.SaveImageToBytes(&image, saved);
  EXPECT_EQ(Tools.GetImageFormat(saved), ifBMP);
  // Nothing to save without a picture.
  image.Picture()->Clear();
  // The array still holds the BMP saved above, so the call has to empty it and not just leave it
  // alone.
  Tools.SaveImageToBytes(&image, saved);
  EXPECT_TRUE(saved.isEmpty());
}

TEST_F(ImageToolsTest, FilesRoundTripAndMissingFilesFail) {
  QTemporaryDir dir;
  const QString fileName = dir.filePath(QStringLiteral("picture.png"));
  TImage image;
  const QByteArray png = Encode(Solid(6, 4, Qt::red), "PNG");
  Tools.LoadImageFromBytes(&image, png);
  Tools.SaveImageToFile(&image, fileName);
  EXPECT_TRUE(Tools.IsSupportedImage(fileName));

  // A second control, so that nothing left over from the first load can satisfy the checks.
  TImage loaded;
  Tools.LoadImageFromFile(&loaded, fileName);
  EXPECT_EQ(loaded.Picture()->Format(), ifPNG);
  EXPECT_EQ(loaded.Picture()->Data(), png);

  const QString missing = dir.filePath(QStringLiteral("missing.png"));
  EXPECT_THROW(Tools.LoadImageFromFile(&loaded, missing), EInOutError);
  EXPECT_THROW(Tools.IsSupportedImage(missing), EInOutError);
  // LoadBitmap answers a missing file with an empty optional, unlike the two calls above, which
  // throw.
  EXPECT_FALSE(Tools.LoadBitmap(missing).has_value());
}

TEST_F(ImageToolsTest, TiffLoadsButIsNotSupported) {
  const QByteArray tiff = Encode(Solid(4, 4, Qt::red), "TIFF");
  EXPECT_EQ(Tools.GetImageFormat(tiff), ifTIFF);
  QBuffer stream;
  stream.setData(tiff);
  stream.open(QIODevice::ReadOnly);
  // Being supported is narrower than being recognised: TIFF passes the format check and loads, yet
  // is refused here.
  EXPECT_FALSE(Tools.IsSupportedImage(&stream));
  TPicture picture;
  Tools.LoadPictureFromStream(&picture, &stream);
  EXPECT_EQ(picture.Graphic().size(), QSize(4, 4));
}

TEST_F(ImageToolsTest, BlobFieldsKeepPicturesInTheirFormat) {
  DataFieldsModuleStart();
  TTestDataSet dataSet;
  dataSet.CreateField(ftGraphic, QStringLiteral("Picture"));
  dataSet.Open();
  dataSet.Append();
  TField* field = dataSet.Fields(0);
  TImage image;
  // JPEG loses detail when encoded, so equal bytes after the round trip show that the field holds
  // the original data.
  const QByteArray jpeg = Encode(Solid(6, 4, Qt::red), "JPG");
  Tools.LoadImageFromBytes(&image, jpeg);
  Tools.SaveImageToBlobField(&image, field);
  dataSet.Post();

  EXPECT_EQ(field->GetAsBytes(), jpeg);
  EXPECT_EQ(Tools.GetImageFormat(field), ifJPG);
  EXPECT_TRUE(Tools.IsSupportedImage(field));
  TImage loaded;
  Tools.LoadImageFromBlobField(&loaded, field);
  EXPECT_EQ(loaded.Picture()->Format(), ifJPG);
  EXPECT_EQ(loaded.Picture()->Data(), jpeg);
}

TEST_F(ImageToolsTest, FieldsThatAreNoBlobsAreRefused) {
  TImage image;
  TStringField field;
  // Caught by hand because the message is compared too; FAIL reports the case in which nothing is
  // thrown.
  try {
    Tools.LoadImageFromBlobField(&image, &field);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Not a blob field"));
  }
  EXPECT_THROW(Tools.SaveImageToBlobField(&image, nullptr), Exception);
  // The cast picks the overload for fields; a bare nullptr would fit several pointer parameters.
  EXPECT_THROW(Tools.GetImageFormat(static_cast<TField*>(nullptr)), EAssertionFailed);
}

TEST_F(ImageToolsTest, ScaleToScalesOnlyWhenBothSidesExceedTheLimit) {
  TPicture dest;
  // The height of 150 is within 200, so nothing is scaled, although the width is far above the
  // limit, and the destination stays empty.
  EXPECT_FALSE(Tools.ScaleTo(Solid(1000, 150, Qt::red), &dest, 200));
  EXPECT_FALSE(dest.HasGraphic());
  EXPECT_TRUE(Tools.ScaleTo(Solid(1000, 400, Qt::red), &dest, 200));
  // The longer side becomes 200 and the other follows: 400 x 200 / 1000 = 80. For the upright
  // picture below, 300 x 200 / 1000 = 60.
  EXPECT_EQ(dest.Graphic().size(), QSize(200, 80));
  EXPECT_TRUE(Tools.ScaleTo(Solid(300, 1000, Qt::red), &dest, 200));
  EXPECT_EQ(dest.Graphic().size(), QSize(60, 200));
}

TEST_F(ImageToolsTest, MakeThumbnailGivesABitmapOrLeavesTheDestination) {
  QByteArray dest = "unchanged";
  // Three reasons for refusal in turn: a height of 100 within the limit, a TIFF that is large
  // enough but not supported, and a JPEG signature with broken data behind it. The destination
  // must survive all of them.
  EXPECT_FALSE(Tools.MakeThumbnail(Encode(Solid(300, 100, Qt::red), "PNG"), dest));
  EXPECT_FALSE(Tools.MakeThumbnail(Encode(Solid(1000, 1000, Qt::red), "TIFF"), dest));
  EXPECT_FALSE(Tools.MakeThumbnail(QByteArray("\xFF\xD8\xFF broken", 10), dest));
  EXPECT_EQ(dest, QByteArray("unchanged"));

  ASSERT_TRUE(Tools.MakeThumbnail(Encode(Solid(1000, 400, Qt::red), "JPG"), dest));
  // The thumbnail is a BMP although the source was a JPEG.
  EXPECT_EQ(Tools.GetImageFormat(dest), ifBMP);
  EXPECT_EQ(QImage::fromData(dest, "BMP").size(), QSize(200, 80));
}

TEST_F(ImageToolsTest, CreateThumbnailFitsAndCentres) {
  TPicture dest;
  // The width limits the scale: 40 / 100 = 0.4, which turns 100 x 50 into 40 x 20.
  Tools.CreateThumbnail(Solid(100, 50, Qt::red), &dest, 40, 40, 0xFFFFFF);
  const QImage wide = dest.Graphic();
  ASSERT_EQ(wide.size(), QSize(40, 40));
  // Drawn as 40 x 20 at (0, 10) on white.
  EXPECT_EQ(Rgb(wide.pixel(20, 9)), Rgb(qRgb(255, 255, 255)));
  // The margin is (40 - 20) / 2 = 10, so rows 10 to 29 are red, and rows 9 and 30 are the nearest
  // white ones.
  EXPECT_EQ(Rgb(wide.pixel(0, 10)), Rgb(qRgb(255, 0, 0)));
  EXPECT_EQ(Rgb(wide.pixel(39, 29)), Rgb(qRgb(255, 0, 0)));
  EXPECT_EQ(Rgb(wide.pixel(20, 30)), Rgb(qRgb(255, 255, 255)));

  // A picture that fits is centred unscaled.
  Tools.CreateThumbnail(Solid(10, 20, Qt::blue), &dest, 40, 40, 0x000000);
  const QImage small = dest.Graphic();
  // The left margin is (40 - 10) / 2 = 15 and the top one (40 - 20) / 2 = 10. The picture covers
  // columns 15 to 24 and rows 10 to 29, and the four pixels tested lie just inside and just
  // outside two of its corners.
  EXPECT_EQ(Rgb(small.pixel(14, 9)), 0u);
  EXPECT_EQ(Rgb(small.pixel(15, 10)), Rgb(qRgb(0, 0, 255)));
  EXPECT_EQ(Rgb(small.pixel(24, 29)), Rgb(qRgb(0, 0, 255)));
  EXPECT_EQ(Rgb(small.pixel(25, 30)), 0u);

  try {
    // Zero is refused just like the negative height below, and the message names the side at
    // fault.
    Tools.CreateThumbnail(Solid(10, 10, Qt::blue), &dest, 0, 40, 0);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Cannot create thumbnail: invalid width"));
  }
  try {
    Tools.CreateThumbnail(Solid(10, 10, Qt::blue), &dest, 40, -1, 0);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Cannot create thumbnail: invalid height"));
  }
}

TEST_F(ImageToolsTest, DisabledAndHotKeyedGlyphsKeepTheirKeyColour) {
  // Three pixels of 3 bytes make 9, but QImage aligns rows to 4 bytes, so they lie 12 bytes apart.
  // Code that ignores the padding would misread the second row, which holds the key colour.
  QImage glyph(3, 2, QImage::Format_RGB888);
  glyph.setPixel(0, 0, qRgb(0, 0, 0));
  glyph.setPixel(1, 0, qRgb(255, 255, 255));
  glyph.setPixel(2, 0, qRgb(30, 128, 200));
  glyph.setPixel(0, 1, qRgb(255, 0, 255)); // bottom-left: the key colour
  glyph.setPixel(1, 1, qRgb(255, 0, 255));
  glyph.setPixel(2, 1, qRgb(0, 0, 0));

  QImage disabled;
  Tools.MakeDisabled(glyph, disabled);
  EXPECT_EQ(disabled.format(), QImage::Format_RGB888);
  // Black gives (0 + 255) / 4 = 63.75, rounded to 64; white gives (765 + 255) / 4 = 255 and so
  // stays white.
  EXPECT_EQ(Rgb(disabled.pixel(0, 0)), Rgb(qRgb(64, 64, 64)));
  EXPECT_EQ(Rgb(disabled.pixel(1, 0)), Rgb(qRgb(255, 255, 255)));
  // (30 + 128 + 200 + 255) / 4 = 153.25
  EXPECT_EQ(Rgb(disabled.pixel(2, 0)), Rgb(qRgb(153, 153, 153)));
  // Without the exception for the key colour this pixel would turn grey: (510 + 255) / 4 = 191.25.
  EXPECT_EQ(Rgb(disabled.pixel(1, 1)), Rgb(qRgb(255, 0, 255)));

  QImage hot;
  // For the pixel (30, 128, 200): 30 - 75 is below 0 and gives 0, 128 - 42 = 86, and 200 - 18 =
  // 182.
  Tools.MakeHot(glyph, hot);
  // x - (255 - x) div 3, not below 0
  EXPECT_EQ(Rgb(hot.pixel(2, 0)), Rgb(qRgb(0, 86, 182)));
  EXPECT_EQ(Rgb(hot.pixel(1, 0)), Rgb(qRgb(255, 255, 255)));
  EXPECT_EQ(Rgb(hot.pixel(0, 1)), Rgb(qRgb(255, 0, 255)));

  // A palette glyph: the same figures through its colour table.
  QImage palette = glyph.convertToFormat(QImage::Format_Indexed8);
  Tools.MakeDisabled(palette, disabled);
  // The result stays indexed and is not widened to full colour.
  EXPECT_EQ(disabled.format(), QImage::Format_Indexed8);
  EXPECT_EQ(Rgb(disabled.pixel(0, 0)), Rgb(qRgb(64, 64, 64)));
  EXPECT_EQ(Rgb(disabled.pixel(0, 1)), Rgb(qRgb(255, 0, 255)));
}

TEST_F(ImageToolsTest, DisabledAndHotAlphaGlyphs) {
  QImage glyph(4, 1, QImage::Format_ARGB32);
  glyph.setPixel(0, 0, qRgba(128, 129, 255, 255));
  glyph.setPixel(1, 0, qRgba(0, 0, 0, 255));
  glyph.setPixel(2, 0, qRgba(0, 0, 0, 102));
  glyph.setPixel(3, 0, qRgba(10, 20, 30, 0));

  QImage hot;
  Tools.MakeHot(glyph, hot);
  // Alpha glyphs follow another rule than the one above, which would turn 128 into 86. The figures
  // fit x - (255 - x) / 4, rounded: 128 - 31.75 = 96.25 gives 96, and 129 - 31.5 = 97.5 gives 98.
  // In a glyph of one row this pixel is also the bottom-left one, and it changes, so no key colour
  // applies.
  EXPECT_EQ(hot.pixel(0, 0), qRgba(96, 98, 255, 255));
  EXPECT_EQ(hot.pixel(1, 0), qRgba(0, 0, 0, 255));

  QImage disabled;
  Tools.MakeDisabled(glyph, disabled);
  // round(A x (R + G + B + 765) / 1530): 255 x 765 / 1530 = 127.5 -> 128 (to even); 102 x 765 / 1530 = 51
  EXPECT_EQ(disabled.pixel(1, 0), qRgba(128, 128, 128, 255));
  EXPECT_EQ(disabled.pixel(2, 0), qRgba(51, 51, 51, 102));
  // Only the alpha is compared, as the colour of a fully transparent pixel cannot be seen.
  EXPECT_EQ(qAlpha(disabled.pixel(3, 0)), 0);

  // A 16-bit picture trips an assertion instead of being converted.
  EXPECT_THROW(Tools.MakeDisabled(QImage(2, 2, QImage::Format_RGB16), disabled), EAssertionFailed);
}

TEST_F(ImageToolsTest, GlyphsComeFromResourcesIgnoringCase) {
  TImageList images;
  images.SetSize(24, 24);
  QImage open;
  // Loaded as it is, to serve as the reference for the hot and the normal glyph.
  Tools.LoadBitmapFromRCData(open, QStringLiteral("Open"));

  // Open_24 does not exist; Open_d does.
  const int hot = Tools.AddImageToImageList(&images, QStringLiteral("Open"), itHot);
  QImage expectedHot;
  Tools.MakeHot(open, expectedHot);
  // The hot glyph was worked out from the plain resource, so it equals what MakeHot gives.
  EXPECT_EQ(images.Image(hot), expectedHot);

  const int disabled = Tools.AddImageToImageList(&images, QStringLiteral("OPEN"), itDisabled);
  // (7, 8, 9) is not a grey, so the glyph was taken from Open_d and not made by MakeDisabled.
  EXPECT_EQ(Rgb(images.Image(disabled).pixel(5, 5)), Rgb(qRgb(7, 8, 9)));

  const int normal = Tools.AddImageToImageList(&images, QStringLiteral("open"), itNormal);
  EXPECT_EQ(images.Image(normal), open);
  EXPECT_EQ(images.Count(), 3);

  // The size-specific resource comes first.
  images.SetSize(16, 16);
  const int sized = Tools.AddImageToImageList(&images, QStringLiteral("pngTestFile"), itDisabled);
  // Again not a grey: the resource for this size is used unchanged, even though a disabled glyph
  // was asked for.
  EXPECT_EQ(Rgb(images.Image(sized).pixel(0, 0)), Rgb(qRgb(1, 2, 3)));

  EXPECT_EQ(Tools.AddImageToImageList(&images, QString(), itNormal), -1);
  try {
    // An unknown name raises an error that quotes it, while the call above answers -1.
    Tools.AddImageToImageList(&images, QStringLiteral("NoSuchGlyph"), itNormal);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Image not found: NoSuchGlyph"));
  }
}

TEST_F(ImageToolsTest, CombiningAndFindingGlyphs) {
  const QImage a = Solid(2, 3, Qt::red, QImage::Format_ARGB32);
  const QImage b = Solid(4, 3, Qt::blue, QImage::Format_ARGB32);
  QImage dest;
  // The pictures are set side by side: 2 + 4 = 6 wide, with the second one starting at column 2.
  Tools.CombineImages(&a, &b, &dest);
  EXPECT_EQ(dest.size(), QSize(6, 3));
  EXPECT_EQ(dest.pixel(1, 0), a.pixel(0, 0));
  EXPECT_EQ(dest.pixel(2, 0), b.pixel(0, 0));
  const QImage tall = Solid(1, 5, Qt::red);
  // The heights 3 and 5 differ, which is refused.
  EXPECT_THROW(Tools.CombineImages(&a, &tall, &dest), Exception);
  // With no first picture the result is simply the second one.
  Tools.CombineImages(nullptr, &b, &dest);
  EXPECT_EQ(dest, b);

  QImage composite;
  Tools.SimpleToCompositeImage(a, composite);
  // Three times the width of the source, at the same height.
  EXPECT_EQ(composite.size(), QSize(6, 3));

  // The overlay's key colour lets the source through.
  QImage overlay = Solid(2, 2, QColor(255, 0, 255));
  overlay.setPixel(1, 0, qRgb(0, 255, 0));
  const QImage base = Solid(2, 2, Qt::black);
  // Of the overlay only the green pixel at (1, 0) shows; its other pixels have the key colour, so
  // the black base remains there. Both pictures must have the same size, as the 3 x 3 base below
  // shows.
  Tools.OverlayImages(&base, &overlay, &dest);
  EXPECT_EQ(Rgb(dest.pixel(0, 0)), 0u);
  EXPECT_EQ(Rgb(dest.pixel(1, 0)), Rgb(qRgb(0, 255, 0)));
  const QImage other = Solid(3, 3, Qt::black);
  EXPECT_THROW(Tools.OverlayImages(&other, &overlay, &dest), Exception);

  TImageList list;
  list.Add(Solid(16, 16, Qt::green, QImage::Format_ARGB32));
  list.Add(Solid(16, 16, Qt::red, QImage::Format_ARGB32));
  // The list holds ARGB32 pictures and the one searched for is RGB32, so the search must go by
  // colour and not by pixel format.
  EXPECT_EQ(Tools.FindImageIndex(&list, Solid(16, 16, Qt::red)), 1);
  EXPECT_EQ(Tools.FindImageIndex(&list, Solid(16, 16, Qt::blue)), -1);
  EXPECT_EQ(Tools.FindImageIndex(nullptr, Solid(16, 16, Qt::red)), -1);
}

TEST_F(ImageToolsTest, ResizeImageFitsThePictureControl) {
  QWidget parent;
  parent.resize(200, 100);
  parent.show();
  TImage image(&parent);
  image.Picture()->Assign(Solid(100, 100, Qt::red));
  const QRect r(0, 0, 200, 100);

  Tools.ResizeImage(&image, r, imNormal);
  // The picture keeps its own size at the top left of the rectangle.
  EXPECT_EQ(image.geometry(), QRect(0, 0, 100, 100));
  EXPECT_FALSE(image.Stretch());

  Tools.ResizeImage(&image, r, imFitWindow);
  // The height limits the scale to 100 / 100 = 1, and the spare width is shared: (200 - 100) / 2 =
  // 50.
  EXPECT_EQ(image.geometry(), QRect(50, 0, 100, 100));
  EXPECT_TRUE(image.Stretch());

  Tools.ResizeImage(&image, r, imFitWidth);
  // Width decides here: 200 / 100 = 2 gives 200 x 200, and the top moves to (100 - 200) / 2 = -50,
  // so the picture sticks out equally above and below.
  EXPECT_EQ(image.geometry(), QRect(0, -50, 200, 200));

  Tools.ResizeImage(&image, r, imStretch);
  EXPECT_EQ(image.geometry(), parent.rect());
  // There is no second call of ResizeImage: in this mode the control has to follow its parent by
  // itself.
  parent.resize(300, 120);
  EXPECT_EQ(image.geometry(), QRect(0, 0, 300, 120));

  // Releases the control from following its parent, so that the geometry set below holds.
  image.SetAlign(TImage::alNone);
  image.Picture()->Clear();
  Tools.ResizeImage(&image, r, imFitWindow);
  // An empty picture has no proportions to scale by, and the control shrinks to nothing.
  EXPECT_EQ(image.geometry(), QRect(0, 0, 0, 0));
}

TEST_F(ImageToolsTest, ModuleSetsTheProcessWideTools) {
  ImageToolsModuleStart();
  EXPECT_NE(ImageTools(), nullptr);
  // Clears the pointer shared by the whole process, so the tools set by this test do not stay
  // behind for later ones.
  ImageToolsIntfModuleStop();
  EXPECT_EQ(ImageTools(), nullptr);
}

TEST_F(ImageToolsTest, ScreenShotHasTheScreensSize) {
  QImage shot;
  Tools.ScreenShot(false, shot);
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  // Screen geometry is in logical units and the picture in real pixels: 1920 x 1080 at a ratio of
  // 2 needs 3840 x 2160.
  EXPECT_EQ(shot.size(), screen->geometry().size() * screen->devicePixelRatio());
}
