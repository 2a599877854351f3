/*
 * Recognises picture formats from leading bytes, moves pictures between streams, files, BLOB
 * fields and controls, and builds glyph variants, thumbnails and composite strips. Loads from
 * files, fields and byte arrays end in LoadPictureFromStream, which finds the format and the
 * offset of the data before decoding; saves go through SaveImageToStream. Glyphs take another
 * path: a name is looked up in an index of the compiled-in resources, decoded once into a cache,
 * and altered pixel by pixel when a disabled or hot variant has no resource of its own. The index
 * and that cache are the state kept between calls, the cache behind a mutex.
 */
#include "UI.ImageTools.h"

#include "DataSet.h"
#include "SysUtils.h"
#include "System.FileTools.h"

#include <QApplication>
#include <QBuffer>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QPainter>
#include <QSaveFile>
#include <QScreen>
#include <QWidget>
#include <QtEndian>
#include <cmath>

namespace {

// The alpha byte is zero, so a pixel has to go through Rgb() before it is compared with this: an
// opaque fuchsia pixel reads 0xFFFF00FF and would not be equal.
constexpr QRgb cFuchsia = 0xFF00FF; // red 255, green 0, blue 255
constexpr int cMaxThumbnailSize = 200;

// Ties to the even integer (the rounding mode every figure of the glyph variants uses).
int RoundEven(double Value) { return int(std::nearbyint(Value)); }

QRgb Rgb(QRgb Pixel) { return Pixel & 0xFFFFFF; }

// ---- Glyph resources ------------------------------------------------------------------------------

// Resource names in lower case (without ".png"/".bmp") to their paths; the resources are compiled
// into the program, so the index is made once.
const QHash<QString, QString>& GlyphIndex() {
  // A function-local static is initialised once even when several threads arrive together, and it
  // is only read afterwards, so lookups need no lock.
  static const QHash<QString, QString> index = [] {
    QHash<QString, QString> result;
    QDirIterator it(QStringLiteral(":/glyphs"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      QString name = it.fileName();
      if (name.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) ||
          name.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive))
        name.chop(4);
      // Names that differ only in folder, letter case or extension share one key, and the file
      // visited last replaces the earlier ones.
      result.insert(name.toLower(), path);
    }
    return result;
  }();
  return index;
}

// ---- Format recognition ---------------------------------------------------------------------------

// The Count bytes at Offset, when the stream is longer than Offset + Count; else empty.
QByteArray ReadAt(QIODevice* Stream, qint64 Offset, int Count) {
  if (Stream->size() <= Offset + Count || !Stream->seek(Offset))
    return QByteArray();
  QByteArray bytes = Stream->read(Count);
  // A short read counts as no data, so the callers can index up to Count bytes once the result is
  // not empty.
  return bytes.size() == Count ? bytes : QByteArray();
}

// Neither this nor DWord checks bounds: the caller must hold at least At + 2 bytes here and At + 4
// there.
quint16 Word(const QByteArray& Bytes, int At) { return qFromLittleEndian<quint16>(Bytes.constData() + At); }
quint32 DWord(const QByteArray& Bytes, int At) { return qFromLittleEndian<quint32>(Bytes.constData() + At); }

// Each probe seeks to Offset again, so the stream must be seekable and its position on entry does
// not matter. On return the position is wherever the last probe left it.
TImageFormat FormatAt(QIODevice* Stream, qint64 Offset) {
  QByteArray b = ReadAt(Stream, Offset, 3);
  if (!b.isEmpty() && b == QByteArray("\xFF\xD8\xFF", 3))
    return ifJPG;
  b = ReadAt(Stream, Offset, 8);
  if (!b.isEmpty() && b == QByteArray("\x89PNG\r\n\x1A\n", 8))
    return ifPNG;
  b = ReadAt(Stream, Offset, 6);
  if (!b.isEmpty()) {
    // The signature is normally written with a small "a" (GIF89a); raising the case first accepts
    // either spelling.
    const QByteArray upper = b.toUpper();
    if (upper == "GIF87A" || upper == "GIF89A")
      return ifGIF;
  }
  b = ReadAt(Stream, Offset, 8);
  // The two byte orders of TIFF: "II" stores 42 with the low byte first, "MM" with the high byte
  // first, hence the bytes 0 and 42.
  if (!b.isEmpty() && ((b.startsWith("II") && Word(b, 2) == 42) || (b.startsWith("MM") && b[2] == 0 && b[3] == 42)))
    return ifTIFF;
  b = ReadAt(Stream, Offset, 18);
  if (!b.isEmpty()) {
    // A BMP file opens with a 14-byte file header, so the size of the header that follows it is at
    // byte 14, and 18 bytes are just enough to read it.
    const quint32 headerSize = DWord(b, 14);
    if ((b.startsWith("BM") && headerSize == 40) || headerSize == 12)
      return ifBMP;
  }
  b = ReadAt(Stream, Offset, 6);
  // Only the icon type (1) counts: a type word of 0 would take almost any run of zero bytes for an
  // icon.
  if (!b.isEmpty() && Word(b, 0) == 0 && Word(b, 2) == 1 && Word(b, 4) >= 1 && Word(b, 4) <= 255)
    return ifICO;
  return ifUnknown;
}

// Guards the BLOB methods: a null field and a field of another type raise the same exception.
void CheckBlobField(TField* Field) {
  if (!Field || !Field->IsBlob())
    throw Exception(QStringLiteral("Not a blob field"));
}

// ---- Glyph variants -------------------------------------------------------------------------------

void CheckGlyphDepth(const QImage& Image) {
  // TransformGlyph has a branch for each of these depths and no other, so a 1- or 16-bit glyph
  // must be converted by the caller first.
  const int depth = Image.depth();
  Assert(depth == 8 || depth == 24 || depth == 32);
}

// The colour that stands for "transparent" in a glyph without alpha: fuchsia when a left corner is
// fuchsia, else the bottom-left pixel.
QRgb KeyColor(const QImage& Image) {
  // There is no corner to read in an empty image, so fuchsia serves as the default key.
  if (Image.isNull() || Image.width() == 0 || Image.height() == 0)
    return cFuchsia;
  const QRgb topLeft = Rgb(Image.pixel(0, 0));
  const QRgb bottomLeft = Rgb(Image.pixel(0, Image.height() - 1));
  if (topLeft == cFuchsia || bottomLeft == cFuchsia)
    return cFuchsia;
  return bottomLeft;
}

// Averages the three channels with a fourth value of 255, which gives a grey pulled towards white.
// Black becomes 255 / 4 = 63.75, so 64; pure red 510 / 4 = 127.5, a tie that goes to the even 128;
// white stays 255.
QRgb DisabledKeyed(QRgb Pixel) {
  const int g = RoundEven((qRed(Pixel) + qGreen(Pixel) + qBlue(Pixel) + 255) / 4.0);
  return qRgba(g, g, g, qAlpha(Pixel));
}

// Darkens each channel by a third of its distance from 255, in integer division, and stops at 0.
// So 255 stays 255, 200 becomes 200 - 18 = 182, and 60 would be -5 and becomes 0.
QRgb HotKeyed(QRgb Pixel) {
  auto channel = [](int x) { return qMax(0, x - (255 - x) / 3); };
  return qRgba(channel(qRed(Pixel)), channel(qGreen(Pixel)), channel(qBlue(Pixel)), qAlpha(Pixel));
}

// Grey halfway between the pixel's average and white, scaled by its alpha, so it does not exceed
// the alpha. Opaque black gives 255 * 765 / 1530 = 127.5, rounded to 128; white at alpha 128 gives
// 128, and a fully transparent pixel becomes 0.
QRgb DisabledAlpha(QRgb Pixel) {
  const int a = qAlpha(Pixel);
  const int g = RoundEven(a * (qRed(Pixel) + qGreen(Pixel) + qBlue(Pixel) + 765) / 1530.0);
  return qRgba(g, g, g, a);
}

// Darkens the lower half to three quarters and stretches the upper half back up to 255. The two
// lines meet without a jump: 128 gives 96, 129 gives 97.5 and a little, so 98, and 255 gives
// 255.25, so 255.
QRgb HotAlpha(QRgb Pixel) {
  auto channel = [](int x) { return x <= 128 ? RoundEven(3 * x / 4.0) : RoundEven(159 * x / 127.0 - 64); };
  return qRgba(channel(qRed(Pixel)), channel(qGreen(Pixel)), channel(qBlue(Pixel)), qAlpha(Pixel));
}

// Applies Transform to every pixel of a glyph: 8- and 24-bit glyphs keep their key colour, 32-bit
// glyphs carry their transparency in the alpha channel.
QImage TransformGlyph(const QImage& Source, QRgb (*Keyed)(QRgb), QRgb (*Alpha)(QRgb)) {
  CheckGlyphDepth(Source);
  if (Source.isNull() || Source.width() == 0 || Source.height() == 0)
    return Source.copy();
  if (Source.depth() == 8) {
    // A palette glyph: changing the palette changes every pixel of that colour alike.
    QImage dest =
        Source.format() == QImage::Format_Indexed8 ? Source.copy() : Source.convertToFormat(QImage::Format_Indexed8);
    // The key is taken from the converted image, because converting to a palette may alter colours
    // and the table entries must be compared with what the corners now hold.
    const QRgb key = KeyColor(dest);
    QList<QRgb> table = dest.colorTable();
    for (QRgb& color : table)
      if (Rgb(color) != key)
        color = Keyed(color);
    // colorTable() returned a copy, so the changed table has to be set back to take effect.
    dest.setColorTable(table);
    return dest;
  }
  // A 24-bit pixel fills three bytes, so the rows cannot be walked as QRgb values; pixel() and
  // setPixel() do the unpacking.
  if (Source.depth() == 24) {
    QImage dest = Source.copy();
    const QRgb key = KeyColor(dest);
    for (int x = 0; x < dest.width(); ++x)
      for (int y = 0; y < dest.height(); ++y) {
        const QRgb pixel = dest.pixel(x, y);
        if (Rgb(pixel) != key)
          dest.setPixel(x, y, Keyed(pixel));
      }
    return dest;
  }
  // ARGB32 holds one unpremultiplied QRgb per pixel, which the cast of the scan line below relies
  // on. A source without alpha arrives here with every pixel at alpha 255.
  QImage work = Source.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < work.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(work.scanLine(y));
    for (int x = 0; x < work.width(); ++x)
      line[x] = Alpha(line[x]);
  }
  // Callers get back the format they passed in, whichever 32-bit layout it was.
  return work.format() == Source.format() ? work : work.convertToFormat(Source.format());
}

QImage Copy(const QImage* Source) { return Source ? Source->copy() : QImage(); }

// A bitmap of Width x Height with the two pictures drawn side by side, pixels copied unchanged.
QImage SideBySide(const QImage& Left, const QImage& Right) {
  // The height comes from Left alone, so the heights must be equal; CombineImages checks that
  // before it calls.
  QImage dest(Left.width() + Right.width(), Left.height(), QImage::Format_ARGB32);
  dest.fill(Qt::transparent);
  QPainter painter(&dest);
  // Source mode overwrites colour and alpha together. The default mode would blend
  // half-transparent pixels with the background instead of copying them.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(0, 0, Left);
  painter.drawImage(Left.width(), 0, Right);
  return dest;
}

// The glyph as a 16 x 16 image-list entry: fuchsia becomes transparent, the rest is cut or padded.
QImage Normalized(const QImage& Bitmap) {
  // Converting first gives every pixel an alpha channel to clear. Only fuchsia is treated as
  // transparent here; the bottom-left rule of KeyColor is not applied.
  QImage image = Bitmap.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if (Rgb(line[x]) == cFuchsia)
        line[x] = 0;
  }
  QImage result(16, 16, QImage::Format_ARGB32);
  result.fill(Qt::transparent);
  QPainter painter(&result);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  // Drawn at the top left without scaling: a 24 x 24 glyph loses its right and bottom 8 pixels, a
  // 12 x 12 one keeps a transparent margin of 4 there.
  painter.drawImage(0, 0, image);
  return result;
}

// Share of equal pixels in percent, rounded down; images of different size score 0. Both images
// must not be empty, since the area is the divisor; FindImageIndex passes a 16 x 16 image as A.
int Similarity(const QImage& A, const QImage& B) {
  if (A.size() != B.size())
    return 0;
  const QImage a = A.convertToFormat(QImage::Format_ARGB32);
  const QImage b = B.convertToFormat(QImage::Format_ARGB32);
  qint64 equal = 0;
  for (int y = 0; y < a.height(); ++y) {
    const auto* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x)
      // Fully transparent pixels are equal whatever colour they hide.
      if (la[x] == lb[x] || (qAlpha(la[x]) == 0 && qAlpha(lb[x]) == 0))
        ++equal;
  }
  return int(equal * 100 / (qint64(a.width()) * a.height()));
}

QByteArray ReadResource(const QString& Path) {
  QFile file(Path);
  if (!file.open(QIODevice::ReadOnly))
    throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(Path, file.errorString()));
  return file.readAll();
}

} // namespace

QString FindGlyphResource(const QString& Name) { return GlyphIndex().value(Name.toLower()); }

// ---- Glyph variants -------------------------------------------------------------------------------

void TImageTools::MakeDisabled(const QImage& Source, QImage& Dest) {
  // The result is complete before it is assigned, so Source and Dest may be the same image.
  Dest = TransformGlyph(Source, DisabledKeyed, DisabledAlpha);
}

void TImageTools::MakeHot(const QImage& Source, QImage& Dest) { Dest = TransformGlyph(Source, HotKeyed, HotAlpha); }

// ---- Format recognition ---------------------------------------------------------------------------

void TImageTools::GetImageFormat(QIODevice* Stream, TImageFormat& ImageFormat, int& Offset) {
  // Looks for a signature at the start, then behind eight leading bytes, and reports where it was
  // found so that a loader can skip them. An unknown format yields offset 0. The stream position
  // is not restored.
  for (const int offset : {0, 8}) {
    ImageFormat = FormatAt(Stream, offset);
    if (ImageFormat != ifUnknown) {
      Offset = offset;
      return;
    }
  }
  Offset = 0;
}

TImageFormat TImageTools::GetImageFormat(QIODevice* Stream) {
  // Left unset because the overload below fills both, also when the format is unknown.
  TImageFormat format;
  int offset;
  GetImageFormat(Stream, format, offset);
  return format;
}

void TImageTools::GetImageFormat(TField* Field, TImageFormat& ImageFormat, int& Offset) {
  // Only null is refused here; unlike the load and save methods, this one does not require a BLOB
  // field.
  Assert(Field != nullptr);
  QBuffer buffer;
  buffer.setData(Field->GetAsBytes());
  buffer.open(QIODevice::ReadOnly);
  GetImageFormat(&buffer, ImageFormat, Offset);
}

TImageFormat TImageTools::GetImageFormat(TField* Field) {
  TImageFormat format;
  int offset;
  GetImageFormat(Field, format, offset);
  return format;
}

// Tells the format by writing the picture to memory and reading its signature, so it costs a full
// save. A control without a picture writes nothing, and the empty buffer is ifUnknown.
TImageFormat TImageTools::GetImageFormat(TImage* Image) {
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  SaveImageToStream(Image, &buffer);
  return GetImageFormat(&buffer);
}

TImageFormat TImageTools::GetImageFormat(const QString& FileName) {
  QFile file(FileName);
  // A file that cannot be opened raises, so IsSupportedImage with a file name raises for a missing
  // file and does not answer false.
  if (!file.open(QIODevice::ReadOnly))
    throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()));
  return GetImageFormat(&file);
}

TImageFormat TImageTools::GetImageFormat(const QByteArray& Blob) {
  QBuffer buffer;
  // The farthest probe reads 18 bytes at offset 8 and needs the stream to be longer than 26 bytes,
  // so 128 bytes give the same answer as the whole array.
  buffer.setData(Blob.left(128));
  buffer.open(QIODevice::ReadOnly);
  return GetImageFormat(&buffer);
}

// TIFF is left out: it is recognised, yet counts as unsupported, so MakeThumbnail refuses it.
bool TImageTools::IsSupportedFormat(TImageFormat Format) {
  return Format == ifJPG || Format == ifPNG || Format == ifGIF || Format == ifBMP || Format == ifICO;
}

bool TImageTools::IsSupportedImage(TField* Field) { return IsSupportedFormat(GetImageFormat(Field)); }

bool TImageTools::IsSupportedImage(const QString& FileName) { return IsSupportedFormat(GetImageFormat(FileName)); }

bool TImageTools::IsSupportedImage(QIODevice* Stream) { return IsSupportedFormat(GetImageFormat(Stream)); }

// ---- Loading and saving ---------------------------------------------------------------------------

void TImageTools::LoadPictureFromStream(TPicture* Picture, QIODevice* Stream) {
  try {
    TImageFormat format;
    int offset;
    GetImageFormat(Stream, format, offset);
    // Recognising the format moved the stream, so it must be set to the data again; from there
    // everything to the end goes to the decoder.
    if (format == ifUnknown || !Stream->seek(offset)) {
      Picture->Clear();
      return;
    }
    Picture->LoadFromData(Stream->readAll(), format);
  } catch (const std::exception&) {
    // Unreadable picture data shows as no picture; the editors that load it say nothing else.
    Picture->Clear();
  }
}

void TImageTools::PictureToBitmap(const TPicture* Picture, QImage& Bitmap) {
  if (!Picture->HasGraphic()) {
    Bitmap = QImage();
    return;
  }
  Bitmap = Picture->Graphic();
}

void TImageTools::LoadBitmapFromStream(QImage& Bitmap, QIODevice* Stream) {
  TPicture picture;
  LoadPictureFromStream(&picture, Stream);
  PictureToBitmap(&picture, Bitmap);
}

void TImageTools::LoadImageFromStream(TImage* Image, QIODevice* Stream) {
  LoadPictureFromStream(Image->Picture(), Stream);
  Image->Refresh();
}

void TImageTools::SaveImageToStream(TImage* Image, QIODevice* Stream) {
  // Without a picture nothing is written and nothing is raised, so the callers that save to bytes
  // or to a field end up with empty data.
  if (!Image || !Image->Picture()->HasGraphic())
    return;
  // Writing starts at the beginning, whatever position the stream was left at.
  Stream->seek(0);
  Image->Picture()->SaveToStream(Stream);
}

void TImageTools::LoadPictureFromFile(TPicture* Picture, const QString& FileName) {
  QFile file(FileName);
  // Failing to open the file raises, whereas unreadable contents only empty the picture.
  if (!file.open(QIODevice::ReadOnly))
    throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()));
  LoadPictureFromStream(Picture, &file);
}

void TImageTools::LoadBitmapFromFile(QImage& Bitmap, const QString& FileName) {
  TPicture picture;
  LoadPictureFromFile(&picture, FileName);
  PictureToBitmap(&picture, Bitmap);
}

std::optional<QImage> TImageTools::LoadBitmap(const QString& FileName) {
  // Only a missing file gives nullopt. A file that exists but holds no readable picture gives a
  // value with a null image, so callers have to check IsEmpty too.
  if (!QFile::exists(FileName))
    return std::nullopt;
  QImage bitmap;
  LoadBitmapFromFile(bitmap, FileName);
  return bitmap;
}

bool TImageTools::IsEmpty(const QImage* Bitmap) {
  return !Bitmap || Bitmap->isNull() || Bitmap->width() == 0 || Bitmap->height() == 0;
}

void TImageTools::LoadImageFromFile(TImage* Image, const QString& FileName) {
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()));
  LoadImageFromStream(Image, &file);
}

void TImageTools::SaveImageToFile(TImage* Image, const QString& FileName) {
  // QSaveFile writes to a temporary file and replaces the target on commit, so a save that fails
  // halfway leaves the old file as it was.
  QSaveFile file(FileName);
  if (!file.open(QIODevice::WriteOnly))
    throw EInOutError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, file.errorString()));
  try {
    SaveImageToStream(Image, &file);
  } catch (...) {
    // Discards the temporary file before the exception goes on to the caller.
    file.cancelWriting();
    throw;
  }
  CommitSaveFile(file);
}

void TImageTools::LoadImageFromBytes(TImage* Image, const QByteArray& Bytes) {
  QBuffer buffer;
  buffer.setData(Bytes);
  buffer.open(QIODevice::ReadOnly);
  LoadImageFromStream(Image, &buffer);
}

void TImageTools::SaveImageToBytes(TImage* Image, QByteArray& Bytes) {
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  SaveImageToStream(Image, &buffer);
  Bytes = buffer.data();
}

void TImageTools::LoadPictureFromBlobField(TPicture* Picture, TField* Field) {
  CheckBlobField(Field);
  QBuffer buffer;
  buffer.setData(Field->GetAsBytes());
  buffer.open(QIODevice::ReadOnly);
  LoadPictureFromStream(Picture, &buffer);
}

void TImageTools::LoadImageFromBlobField(TImage* Image, TField* Field) {
  // Checked here as well as in the method called below, so that a wrong field raises before the
  // control is touched.
  CheckBlobField(Field);
  LoadPictureFromBlobField(Image->Picture(), Field);
  Image->Refresh();
}

void TImageTools::SaveImageToBlobField(TImage* Image, TField* Field) {
  CheckBlobField(Field);
  QByteArray bytes;
  SaveImageToBytes(Image, bytes);
  // A control without a picture stores an empty array, which replaces whatever the field held.
  Field->SetAsBytes(bytes);
}

// ---- Thumbnails -----------------------------------------------------------------------------------

bool TImageTools::ScaleTo(const QImage& Source, TPicture* Dest, int MaxSize) {
  const int width = Source.width();
  const int height = Source.height();
  // Both sides must exceed MaxSize. With a limit of 200, a 1000 x 150 picture is not scaled; the
  // result is false and Dest stays unchanged.
  if (width <= MaxSize || height <= MaxSize)
    return false;
  int newWidth, newHeight;
  // The longer side becomes MaxSize and the other follows in proportion, rounded down: 800 x 600
  // with a limit of 200 becomes 200 x 150.
  if (width > height) {
    newWidth = MaxSize;
    newHeight = height * MaxSize / width;
  } else {
    newHeight = MaxSize;
    newWidth = width * MaxSize / height;
  }
  Dest->Assign(Source.scaled(newWidth, newHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  return true;
}

bool TImageTools::MakeThumbnail(const QByteArray& Source, QByteArray& Dest) {
  if (!IsSupportedFormat(GetImageFormat(Source)))
    return false;
  QBuffer input;
  input.setData(Source);
  input.open(QIODevice::ReadOnly);
  TPicture picture;
  LoadPictureFromStream(&picture, &input);
  TPicture scaled;
  // A picture that needs no scaling also returns false and leaves Dest alone, so false does not
  // mean that the data is bad.
  if (!ScaleTo(picture.Graphic(), &scaled, cMaxThumbnailSize))
    return false;
  QBuffer output;
  output.open(QIODevice::WriteOnly);
  scaled.SaveToStream(&output);
  Dest = output.data();
  return true;
}

void TImageTools::CreateThumbnail(const QImage& Source, TPicture* Dest, int Width, int Height, TColor FillColor) {
  if (Width <= 0)
    throw Exception(QStringLiteral("Cannot create thumbnail: invalid width"));
  if (Height <= 0)
    throw Exception(QStringLiteral("Cannot create thumbnail: invalid height"));
  // The thumbnail has exactly the requested size; the parts the picture does not cover show
  // FillColor.
  QImage bitmap(Width, Height, QImage::Format_RGB32);
  bitmap.fill(ColorToQColor(FillColor));
  {
    // The inner block ends the painter before the bitmap is assigned, so that no painting is still
    // active on it.
    QPainter painter(&bitmap);
    const int sw = Source.width();
    const int sh = Source.height();
    // A picture that fits is centred at its own size and not enlarged. A null image, 0 x 0, also
    // ends here, which keeps the division by its height below from being reached.
    if (sh <= Height && sw <= Width)
      painter.drawImage(QPoint((Width - sw) / 2, (Height - sh) / 2), Source);
    else {
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      const double aspect = double(sw) / double(sh);
      QRect target;
      // A landscape picture takes the full width, any other the full height. For 400 x 200 in a
      // 100 x 100 thumbnail the aspect is 2, so it is drawn 100 x 50 with its top at 25.
      if (aspect > 1) {
        const int drawnHeight = RoundEven(Width / aspect);
        target = QRect(0, (Height - drawnHeight) / 2, Width, drawnHeight);
      } else {
        const int drawnWidth = RoundEven(Height * aspect);
        target = QRect((Width - drawnWidth) / 2, 0, drawnWidth, Height);
      }
      painter.drawImage(target, Source);
    }
  }
  Dest->Assign(bitmap);
}

// ---- Combining glyphs -----------------------------------------------------------------------------

void TImageTools::CombineImages(const QImage* Source1, const QImage* Source2, QImage* Dest) {
  if (!Dest)
    return;
  // Only two non-empty images are joined, and only their heights must agree. If one is empty the
  // result is a copy of the other, with no gap left for the missing one.
  if (!IsEmpty(Source1) && !IsEmpty(Source2)) {
    if (Source1->height() != Source2->height())
      throw Exception(QStringLiteral("Image heights differ"));
    *Dest = SideBySide(*Source1, *Source2);
  } else if (!IsEmpty(Source1))
    *Dest = Source1->copy();
  else if (!IsEmpty(Source2))
    *Dest = Source2->copy();
  else
    *Dest = QImage();
}

void TImageTools::CombineImages(const QImage* Source1, const QImage* Source2, const QImage* Source3, QImage* Dest) {
  QImage first;
  CombineImages(Source1, Source2, &first);
  // Joins from left to right. An empty source takes up no width, so the sources after it move to
  // the left.
  CombineImages(&first, Source3, Dest);
}

void TImageTools::OverlayImages(const QImage* Source, const QImage* Overlay, QImage* Dest) {
  if (!Dest)
    return;
  *Dest = Copy(Source);
  if (IsEmpty(Overlay))
    return;
  // With nothing underneath, the overlay is copied whole, its key-coloured pixels included.
  if (IsEmpty(Dest)) {
    *Dest = Overlay->copy();
    return;
  }
  if (Dest->size() != Overlay->size())
    throw Exception(QStringLiteral("Image sizes differ"));
  // In an indexed image setPixel() expects a palette index, not a colour, so such an image is
  // converted before the overlay is written.
  if (Dest->format() == QImage::Format_Indexed8 || Dest->depth() < 24)
    *Dest = Dest->convertToFormat(QImage::Format_ARGB32);
  // Overlay pixels of the key colour let the source show through; the others replace it outright,
  // without blending. Alpha plays no part in that choice.
  const QRgb key = KeyColor(*Overlay);
  for (int y = 0; y < Overlay->height(); ++y)
    for (int x = 0; x < Overlay->width(); ++x) {
      const QRgb pixel = Overlay->pixel(x, y);
      if (Rgb(pixel) != key)
        Dest->setPixel(x, y, pixel);
    }
}

void TImageTools::MakeCompositeImage(const QImage& Normal, const QImage& Disabled, const QImage& Hot, QImage& Dest) {
  // The variants are derived from the normal glyph, so without it there is no strip at all, even
  // when the other two are given.
  if (IsEmpty(&Normal)) {
    Dest = QImage();
    return;
  }
  // Missing variants are made in local copies, leaving the arguments as they were. The strip is
  // normal, disabled, hot: a 16 x 16 glyph gives 48 x 16. A supplied variant of another height
  // makes CombineImages raise.
  QImage disabled = Disabled;
  if (IsEmpty(&disabled))
    MakeDisabled(Normal, disabled);
  QImage hot = Hot;
  if (IsEmpty(&hot))
    MakeHot(Normal, hot);
  CombineImages(&Normal, &disabled, &hot, &Dest);
}

void TImageTools::MakeCompositeImage(const QString& NormalFile, const QString& DisabledFile, const QString& HotFile,
                                     QImage& Dest) {
  // A glyph file that is missing or does not load leaves its place to the computed variant.
  auto load = [this](const QString& FileName) {
    try {
      return LoadBitmap(FileName).value_or(QImage());
    } catch (const Exception&) {
      return QImage();
    }
  };
  // If the normal glyph is the one that fails to load, Dest becomes a null image.
  MakeCompositeImage(load(NormalFile), load(DisabledFile), load(HotFile), Dest);
}

void TImageTools::SimpleToCompositeImage(const QImage& Normal, QImage& Dest) {
  MakeCompositeImage(Normal, QImage(), QImage(), Dest);
}

int TImageTools::FindImageIndex(const TImageList* ImageList, const QImage& Bitmap) {
  if (!ImageList || IsEmpty(&Bitmap))
    return -1;
  // Only the searched glyph is brought to 16 x 16. List images are compared as they are, so one of
  // another size scores 0 and cannot be found.
  const QImage normalized = Normalized(Bitmap);
  int best = -1;
  int bestSimilarity = -1;
  for (int i = 0; i < ImageList->Count(); ++i) {
    const int similarity = Similarity(normalized, ImageList->Image(i));
    // Strictly greater keeps the lowest index when several images are equally similar.
    if (similarity > bestSimilarity) {
      best = i;
      bestSimilarity = similarity;
      if (similarity == 100)
        break;
    }
  }
  // The percentage is rounded down, so of 256 pixels up to two may differ: 254 equal pixels give
  // 99, 253 give 98 and no match.
  return bestSimilarity >= 99 ? best : -1;
}

// ---- Glyphs from resources ------------------------------------------------------------------------

void TImageTools::LoadBitmapFromRCData(QImage& Bitmap, const QString& ResourceName) {
  const QString path = FindGlyphResource(ResourceName);
  if (path.isEmpty())
    throw Exception(QStringLiteral("Resource %1 not found").arg(ResourceName));
  // The pictures are compiled in, and a command's glyph is read for every menu, bar and popup that
  // shows it: each is decoded once (a copy shares the pixels until it is changed).
  static QMutex lock;
  // Keyed by path rather than by name, so spellings that differ in letter case share one entry.
  static QHash<QString, QImage> decoded;
  {
    // The lock covers only the lookup and, further down, the insertion. Two threads may therefore
    // decode the same glyph at once; the second insertion then replaces an equal image.
    const QMutexLocker locker(&lock);
    if (const auto found = decoded.constFind(path); found != decoded.constEnd()) {
      Bitmap = *found;
      return;
    }
  }
  // The requested name decides the format, not the extension of the file, because the index has
  // dropped the extension.
  const char* format = ResourceName.startsWith(QLatin1String("png"), Qt::CaseInsensitive) ? "PNG" : "BMP";
  QByteArray bytes = ReadResource(path);
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format);
  // The format is known: asking the image plugins whether they read it would load every one of them.
  reader.setAutoDetectImageFormat(false);
  const QImage image = reader.read();
  // Raised before the insertion, so a picture that failed to decode does not enter the cache.
  if (image.isNull())
    throw Exception(QStringLiteral("Invalid picture data in resource %1").arg(ResourceName));
  {
    const QMutexLocker locker(&lock);
    decoded.insert(path, image);
  }
  Bitmap = image;
}

bool TImageTools::LoadBitmapFromRCData(QImage& Bitmap, const QString& Name, TImageType ImageType) {
  const QString suffix = ImageType == itDisabled ? QStringLiteral("_d")
                         : ImageType == itHot    ? QStringLiteral("_h")
                                                 : QString();
  // A resource drawn for the variant takes precedence over a computed one.
  if (!FindGlyphResource(Name + suffix).isEmpty()) {
    LoadBitmapFromRCData(Bitmap, Name + suffix);
    return true;
  }
  // Without a suffix the name itself was just looked up in vain; with one, there must be a normal
  // glyph to compute from. Bitmap is left unchanged.
  if (suffix.isEmpty() || FindGlyphResource(Name).isEmpty())
    return false;
  // Only the normal glyph comes from the cache; the variant is computed again on each call.
  QImage normal;
  LoadBitmapFromRCData(normal, Name);
  if (ImageType == itDisabled)
    MakeDisabled(normal, Bitmap);
  else
    MakeHot(normal, Bitmap);
  return true;
}

int TImageTools::AddImageToImageList(TImageList* Images, const QString& ImageName, TImageType ImageType) {
  if (ImageName.isEmpty())
    return -1;
  QImage bitmap;
  // The name with the list's width is tried in full before the bare name. For "open", width 16 and
  // itDisabled the order is open_16_d, a variant computed from open_16, open_d, then one computed
  // from open. A computed glyph of the right size thus wins over a drawn one without a size.
  if (LoadBitmapFromRCData(bitmap, ImageName + QLatin1Char('_') + QString::number(Images->Width()), ImageType) ||
      LoadBitmapFromRCData(bitmap, ImageName, ImageType))
    return Images->Add(bitmap);
  throw Exception(QStringLiteral("Image not found: ") + ImageName);
}

// ---- Picture controls -----------------------------------------------------------------------------

void TImageTools::ResizeImage(TImage* Image, const QRect& R, TImageFitMode FitMode) {
  // Only the size of R is used; positions are worked out from 0, 0.
  const int w = R.width();
  const int h = R.height();
  const TPicture* picture = Image->Picture();
  // Both sides must be positive because the fit modes divide by them.
  const bool hasPicture = picture->HasGraphic() && picture->Width() > 0 && picture->Height() > 0;
  const int gw = picture->Width();
  const int gh = picture->Height();
  switch (FitMode) {
  case imNormal:
    Image->SetAlign(TImage::alNone);
    Image->SetStretch(false);
    Image->setGeometry(0, 0, hasPicture ? gw : 0, hasPicture ? gh : 0);
    break;
  case imFitWindow:
    Image->SetAlign(TImage::alNone);
    Image->SetStretch(true);
    if (hasPicture) {
      // Compares h / gh with w / gw by cross-multiplying, and the tighter side sets the scale;
      // smaller pictures are enlarged. For 400 x 200 in 300 x 300, 120000 is not below 60000, so
      // the width rules: 300 x 150 with its top at 75. The 64-bit products avoid overflow.
      const QSize size =
          qint64(h) * gw < qint64(w) * gh ? QSize(int(qint64(h) * gw / gh), h) : QSize(w, int(qint64(w) * gh / gw));
      Image->setGeometry((w - size.width()) / 2, (h - size.height()) / 2, size.width(), size.height());
    } else
      Image->setGeometry(0, 0, 0, 0);
    break;
  case imFitWidth:
    Image->SetAlign(TImage::alNone);
    Image->SetStretch(true);
    if (hasPicture) {
      // The height follows the width and may exceed the area, which makes the top negative: 100 x
      // 200 in 300 x 300 becomes 300 x 600 with its top at -150, cut equally above and below.
      const int d = int(qint64(w) * gh / gw);
      Image->setGeometry(0, (h - d) / 2, w, d);
    } else
      Image->setGeometry(0, 0, 0, 0);
    break;
  case imStretch:
    // The client alignment does the sizing, so no geometry is set.
    Image->SetStretch(true);
    Image->SetAlign(TImage::alClient);
    break;
  }
}

void TImageTools::ScreenShot(bool ActiveWindow, QImage& DestBitmap) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) {
    DestBitmap = QImage();
    return;
  }
  // When no window of this program is active the pointer is null, and the window id 0 below makes
  // grabWindow take the whole screen.
  QWidget* window = ActiveWindow ? QApplication::activeWindow() : nullptr;
  DestBitmap = screen->grabWindow(window ? window->winId() : 0).toImage();
}

// Has to run before the first use of ImageTools(), which returns null until then.
void ImageToolsModuleStart() { SetImageTools(std::make_unique<TImageTools>()); }
