#pragma once
// The image tools. Glyph resources are files among the program's Qt resources under ":/glyphs/",
// named image name + "_" + size, with optional "_d" (disabled) and "_h" (hot) variants; a name whose
// first three letters are "png" holds a PNG picture, any other a BMP. Names are matched ignoring
// letter case, and an extension ".png" or ".bmp" of the file is not part of the name.

#include "Graphics.h"
#include "UI.ImageTools.Intf.h"

#include <optional>

// The resource path of the glyph resource Name, or empty when the program has none of that name.
QString FindGlyphResource(const QString& Name);

class TImageTools : public IImageTools {
public:
  // IImageTools
  void MakeDisabled(const QImage& Source, QImage& Dest) override;
  void MakeHot(const QImage& Source, QImage& Dest) override;
  void GetImageFormat(QIODevice* Stream, TImageFormat& ImageFormat, int& Offset) override;
  TImageFormat GetImageFormat(QIODevice* Stream) override;
  void GetImageFormat(TField* Field, TImageFormat& ImageFormat, int& Offset) override;
  TImageFormat GetImageFormat(TField* Field) override;
  TImageFormat GetImageFormat(TImage* Image) override;
  bool IsSupportedImage(TField* Field) override;
  bool IsSupportedImage(const QString& FileName) override;
  void LoadImageFromBlobField(TImage* Image, TField* Field) override;
  void SaveImageToBlobField(TImage* Image, TField* Field) override;
  void LoadImageFromFile(TImage* Image, const QString& FileName) override;
  void SaveImageToFile(TImage* Image, const QString& FileName) override;
  void LoadImageFromBytes(TImage* Image, const QByteArray& Bytes) override;
  void SaveImageToBytes(TImage* Image, QByteArray& Bytes) override;
  void LoadPictureFromBlobField(TPicture* Picture, TField* Field) override;
  bool MakeThumbnail(const QByteArray& Source, QByteArray& Dest) override;
  void LoadBitmapFromRCData(QImage& Bitmap, const QString& ResourceName) override;
  int AddImageToImageList(TImageList* Images, const QString& ImageName, TImageType ImageType) override;

  // The format of a file, or of the first 128 bytes of an array (an empty or short array is
  // ifUnknown).
  TImageFormat GetImageFormat(const QString& FileName);
  TImageFormat GetImageFormat(const QByteArray& Blob);
  bool IsSupportedImage(QIODevice* Stream);
  static bool IsSupportedFormat(TImageFormat Format);

  // Loading never raises for unknown or broken picture data: the picture is emptied instead.
  void LoadPictureFromStream(TPicture* Picture, QIODevice* Stream);
  void LoadBitmapFromStream(QImage& Bitmap, QIODevice* Stream);
  void LoadImageFromStream(TImage* Image, QIODevice* Stream);
  void SaveImageToStream(TImage* Image, QIODevice* Stream);
  void LoadPictureFromFile(TPicture* Picture, const QString& FileName);
  void LoadBitmapFromFile(QImage& Bitmap, const QString& FileName);
  void PictureToBitmap(const TPicture* Picture, QImage& Bitmap);
  // A bitmap of the file, none when the file does not exist.
  std::optional<QImage> LoadBitmap(const QString& FileName);
  static bool IsEmpty(const QImage* Bitmap);

  void CombineImages(const QImage* Source1, const QImage* Source2, QImage* Dest);
  void CombineImages(const QImage* Source1, const QImage* Source2, const QImage* Source3, QImage* Dest);
  void OverlayImages(const QImage* Source, const QImage* Overlay, QImage* Dest);
  void MakeCompositeImage(const QImage& Normal, const QImage& Disabled, const QImage& Hot, QImage& Dest);
  void MakeCompositeImage(const QString& NormalFile, const QString& DisabledFile, const QString& HotFile, QImage& Dest);
  void SimpleToCompositeImage(const QImage& Normal, QImage& Dest);
  int FindImageIndex(const TImageList* ImageList, const QImage& Bitmap);

  // Name + "_d" (itDisabled), Name + "_h" (itHot) or Name itself; else the variant made from Name.
  // False when neither resource exists.
  bool LoadBitmapFromRCData(QImage& Bitmap, const QString& Name, TImageType ImageType);

  void CreateThumbnail(const QImage& Source, TPicture* Dest, int Width, int Height, TColor FillColor);
  bool ScaleTo(const QImage& Source, TPicture* Dest, int MaxSize);

  void ResizeImage(TImage* Image, const QRect& R, TImageFitMode FitMode);
  // The active window, or the whole primary screen.
  void ScreenShot(bool ActiveWindow, QImage& DestBitmap);
};

void ImageToolsModuleStart();
