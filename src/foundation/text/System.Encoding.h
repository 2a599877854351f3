#pragma once
// Deciding the encoding of a file or a byte buffer through one replaceable detector class. The base
// detector answers UTF-8 for everything; the charset detector (EncodingDetectorCharset.h) replaces it
// when its module starts.

#include "TextEncoding.h"

#include <QString>

class QIODevice;

// A detector class. It holds no state: the one object of each class stands for the class itself.
class TEncodingDetector {
public:
  virtual ~TEncodingDetector() = default;

  // Each answers a new encoding that the caller keeps; the base class always answers UTF-8.
  virtual TEncoding GetStreamEncoding(QIODevice* stream) const;
  virtual TEncoding GetFileEncoding(const QString& fileName) const;
  virtual TEncoding GetBytesEncoding(const char* buffer, qsizetype size) const;

  static const TEncodingDetector& ClassRef();
};

using TEncodingDetectorClass = const TEncodingDetector*;

// The registered detector class; TEncodingDetector until another is registered.
TEncodingDetectorClass EncodingDetectorClass();

// Registers a detector class. Only the base class may be replaced: once another class is registered, a
// further registration raises "Encoding detector already assigned". Called while the modules start,
// before any other thread exists.
void RegisterEncodingDetector(const TEncodingDetector& detectorClass);
// Puts the base class back, so a detector may be registered again (its module stopped).
void UnregisterEncodingDetector();

TEncoding DetectFileEncoding(const QString& fileName);
TEncoding DetectBytesEncoding(const char* buffer, qsizetype size);
