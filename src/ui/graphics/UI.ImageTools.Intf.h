#pragma once
// The image tools as the rest of the system reaches them: recognising picture formats, loading and
// saving pictures (controls, files, BLOB fields, byte arrays), thumbnails, the disabled and hot
// variants of glyphs, and glyphs from the program's resources.

#include "UI.Graphics.h"

#include <QByteArray>
#include <QString>
#include <memory>

class QIODevice;
class TField;

class IImageTools {
public:
  virtual ~IImageTools() = default;
  virtual void MakeDisabled(const QImage& Source, QImage& Dest) = 0;
  virtual void MakeHot(const QImage& Source, QImage& Dest) = 0;
  virtual void GetImageFormat(QIODevice* Stream, TImageFormat& ImageFormat, int& Offset) = 0;
  virtual TImageFormat GetImageFormat(QIODevice* Stream) = 0;
  virtual void GetImageFormat(TField* Field, TImageFormat& ImageFormat, int& Offset) = 0;
  virtual TImageFormat GetImageFormat(TField* Field) = 0;
  virtual TImageFormat GetImageFormat(TImage* Image) = 0;
  virtual bool IsSupportedImage(TField* Field) = 0;
  virtual bool IsSupportedImage(const QString& FileName) = 0;
  virtual void LoadImageFromBlobField(TImage* Image, TField* Field) = 0;
  virtual void SaveImageToBlobField(TImage* Image, TField* Field) = 0;
  virtual void LoadImageFromFile(TImage* Image, const QString& FileName) = 0;
  virtual void SaveImageToFile(TImage* Image, const QString& FileName) = 0;
  virtual void LoadImageFromBytes(TImage* Image, const QByteArray& Bytes) = 0;
  virtual void SaveImageToBytes(TImage* Image, QByteArray& Bytes) = 0;
  virtual void LoadPictureFromBlobField(TPicture* Picture, TField* Field) = 0;
  virtual bool MakeThumbnail(const QByteArray& Source, QByteArray& Dest) = 0;
  virtual void LoadBitmapFromRCData(QImage& Bitmap, const QString& ResourceName) = 0;
  virtual int AddImageToImageList(TImageList* Images, const QString& ImageName, TImageType ImageType) = 0;
};
Q_DECLARE_INTERFACE(IImageTools, "{617F54DE-BC0B-40E6-8FFB-23E6DC1CAF8D}")

// The process-wide image tools: set when module UI.ImageTools starts, none before and after.
IImageTools* ImageTools();
void SetImageTools(std::unique_ptr<IImageTools> Value);

// Clears the reference.
void ImageToolsIntfModuleStop();
