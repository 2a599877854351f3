#pragma once
// The picture classes of the user interface: a bitmap is a QImage; TPicture holds one picture and
// remembers the format it came in, so that it saves back in that format; TImageList keeps glyphs of
// one size by index; TImage is the control that shows a TPicture.

#include <QImage>
#include <QList>
#include <QObject>
#include <QWidget>
#include <functional>

class QIODevice;

namespace ImageToolsTypes {
Q_NAMESPACE

enum TImageFormat { ifUnknown, ifJPG, ifPNG, ifGIF, ifTIFF, ifBMP, ifICO };
Q_ENUM_NS(TImageFormat)
enum TImageType { itNormal, itDisabled, itHot };
Q_ENUM_NS(TImageType)
enum TImageFitMode { imNormal, imFitWindow, imFitWidth, imStretch };
Q_ENUM_NS(TImageFitMode)

} // namespace ImageToolsTypes

using ImageToolsTypes::TImageFitMode;
using ImageToolsTypes::TImageFormat;
using ImageToolsTypes::TImageType;
using enum ImageToolsTypes::TImageFormat;
using enum ImageToolsTypes::TImageType;
using enum ImageToolsTypes::TImageFitMode;

// The image reader's name of a format ("JPG", "PNG", ...); empty for ifUnknown.
QByteArray ImageFormatName(TImageFormat Format);

// A picture holder. A picture read from encoded bytes keeps them and saves them back unchanged, so a
// JPEG is never recompressed and a GIF stays a GIF; a drawn bitmap saves as BMP.
class TPicture {
public:
  TPicture() = default;
  TPicture(const TPicture&) = delete;
  TPicture& operator=(const TPicture&) = delete;

  // Whether a graphic is assigned (it may still be of zero size).
  bool HasGraphic() const { return FHasGraphic; }
  const QImage& Graphic() const { return FImage; }
  TImageFormat Format() const { return FFormat; }
  // The encoded bytes the picture was read from; empty for a bitmap.
  const QByteArray& Data() const { return FData; }
  int Width() const { return FImage.width(); }
  int Height() const { return FImage.height(); }

  // No graphic.
  void Clear();
  // A bitmap (saved as BMP).
  void Assign(const QImage& Bitmap);
  // Decodes Data as a picture of Format and keeps the bytes. Raises Exception "Invalid picture data"
  // when they do not decode; the picture is then unchanged.
  void LoadFromData(const QByteArray& Data, TImageFormat Format);
  // Writes the picture in its own format at the stream's position; nothing without a graphic.
  void SaveToStream(QIODevice* Stream) const;

  // Called after every change of the graphic.
  void SetOnChange(std::function<void()> Value) { FOnChange = std::move(Value); }

private:
  void Changed();

  bool FHasGraphic = false;
  QImage FImage;
  TImageFormat FFormat = ifUnknown;
  QByteArray FData;
  std::function<void()> FOnChange;
};

// Glyphs of one size, addressed by index.
class TImageList : public QObject {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TImageList(QObject* parent = nullptr);

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  // A new size empties the list.
  void SetSize(int Width, int Height);
  int Count() const { return int(FImages.size()); }
  // Appends the bitmap as it is; answers its index.
  int Add(const QImage& Bitmap);
  // The bitmap at Index; a null image outside the list.
  QImage Image(int Index) const;
  void Clear();

private:
  int FWidth = 16;
  int FHeight = 16;
  QList<QImage> FImages;
};

// The picture control: shows its picture at its top-left corner, or stretched over its whole area.
// With Align alClient it covers its parent's area and follows its size.
class TImage : public QWidget {
  Q_OBJECT
public:
  enum TAlign { alNone, alClient };
  Q_ENUM(TAlign)

  explicit TImage(QWidget* parent = nullptr);

  TPicture* Picture() { return &FPicture; }
  bool Stretch() const { return FStretch; }
  void SetStretch(bool Value);
  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign Value);
  // Repaints.
  void Refresh() { update(); }

protected:
  void paintEvent(QPaintEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void FollowParent();

  TPicture FPicture;
  bool FStretch = false;
  TAlign FAlign = alNone;
};
