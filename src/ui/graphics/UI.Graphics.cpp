/*
 * Holds pictures together with their encoded bytes, keeps glyphs in an indexed list and paints a
 * picture in a widget. TPicture reports a change to its one handler, which TImage sets so that it
 * repaints. Saving prefers the bytes a picture was loaded from and encodes the image only when
 * there are none. An alClient TImage filters its parent's events to follow its size.
 */
#include "UI.Graphics.h"

#include "SysUtils.h"

#include <QBuffer>
#include <QEvent>
#include <QIODevice>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

QByteArray ImageFormatName(TImageFormat Format) {
  switch (Format) {
  case ifJPG:
    return QByteArrayLiteral("JPG");
  case ifPNG:
    return QByteArrayLiteral("PNG");
  case ifGIF:
    return QByteArrayLiteral("GIF");
  case ifTIFF:
    return QByteArrayLiteral("TIFF");
  case ifBMP:
    return QByteArrayLiteral("BMP");
  case ifICO:
    return QByteArrayLiteral("ICO");
  case ifUnknown:
    break;
  }
  return QByteArray();
}

// ---- TPicture -------------------------------------------------------------------------------------

void TPicture::Clear() {
  FHasGraphic = false;
  FImage = QImage();
  FFormat = ifUnknown;
  FData.clear();
  Changed();
}

void TPicture::Assign(const QImage& Bitmap) {
  FHasGraphic = true;
  FImage = Bitmap;
  FFormat = ifBMP;
  // Bytes left from an earlier picture would otherwise be written by SaveToStream in place of this
  // bitmap.
  FData.clear();
  Changed();
}

void TPicture::LoadFromData(const QByteArray& Data, TImageFormat Format) {
  QBuffer buffer;
  buffer.setData(Data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, ImageFormatName(Format));
  // The format was recognised from the bytes; the reader must not guess another one.
  reader.setDecideFormatFromContent(false);
  // Decoded into a local image, and the fields are set only after the check; that is why a failure
  // leaves the old picture whole.
  QImage image = reader.read();
  if (image.isNull())
    throw Exception(QStringLiteral("Invalid picture data"));
  FHasGraphic = true;
  FImage = std::move(image);
  FFormat = Format;
  FData = Data;
  Changed();
}

void TPicture::SaveToStream(QIODevice* Stream) const {
  if (!FHasGraphic)
    return;
  if (!FData.isEmpty()) {
    // A short write counts as a failure too, not only the -1 of an error.
    if (Stream->write(FData) != FData.size())
      throw EInOutError(QStringLiteral("Cannot write picture. %1").arg(Stream->errorString()));
    return;
  }
  QImageWriter writer(Stream, ImageFormatName(FFormat == ifUnknown ? ifBMP : FFormat));
  if (!writer.write(FImage))
    throw EInOutError(QStringLiteral("Cannot write picture. %1").arg(writer.errorString()));
}

// Called last by the methods that change the picture, so the handler sees all fields already in
// agreement.
void TPicture::Changed() {
  if (FOnChange)
    FOnChange();
}

// ---- TImageList -----------------------------------------------------------------------------------

TImageList::TImageList(QObject* parent) : QObject(parent) {}

void TImageList::SetSize(int Width, int Height) {
  // Setting the present size again keeps the images.
  if (FWidth == Width && FHeight == Height)
    return;
  FWidth = Width;
  FHeight = Height;
  FImages.clear();
}

int TImageList::Add(const QImage& Bitmap) {
  FImages.append(Bitmap);
  return int(FImages.size()) - 1;
}

QImage TImageList::Image(int Index) const {
  if (Index < 0 || Index >= FImages.size())
    return QImage();
  return FImages[Index];
}

void TImageList::Clear() { FImages.clear(); }

// ---- TImage ---------------------------------------------------------------------------------------

TImage::TImage(QWidget* parent) : QWidget(parent) {
  // A handler set by a caller through Picture() replaces this one, and changes then no longer
  // repaint the control by themselves.
  FPicture.SetOnChange([this] { update(); });
}

void TImage::SetStretch(bool Value) {
  if (FStretch == Value)
    return;
  FStretch = Value;
  update();
}

void TImage::SetAlign(TAlign Value) {
  if (FAlign == Value)
    return;
  FAlign = Value;
  // Without a parent only the value is stored; no filter is installed.
  if (QWidget* parent = parentWidget()) {
    if (FAlign == alClient) {
      parent->installEventFilter(this);
      // The filter sees only later resizes, so the parent's present size is taken at once.
      FollowParent();
    } else
      parent->removeEventFilter(this);
  }
}

void TImage::paintEvent(QPaintEvent* /*Event*/) {
  const QImage& graphic = FPicture.Graphic();
  if (graphic.isNull())
    return;
  QPainter painter(this);
  if (FStretch)
    painter.drawImage(rect(), graphic);
  else
    painter.drawImage(QPoint(0, 0), graphic);
}

bool TImage::eventFilter(QObject* Watched, QEvent* Event) {
  // The parent already has its new size when this event arrives. The event is not consumed here,
  // so the parent still handles it.
  if (FAlign == alClient && Watched == parentWidget() && Event->type() == QEvent::Resize)
    FollowParent();
  return QWidget::eventFilter(Watched, Event);
}

void TImage::FollowParent() {
  // contentsRect() leaves out the parent's contents margins, so those stay uncovered.
  if (QWidget* parent = parentWidget())
    setGeometry(parent->contentsRect());
}
