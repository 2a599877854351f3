#pragma once
// The encoding detector that asks the charset detector library (uchardet) about the first megabyte of
// a text. Registered as the process's detector when its module starts.

#include "System.Encoding.h"

class TEncodingDetectorCharset : public TEncodingDetector {
public:
  // An empty stream answers UTF-8; else at most the first 1000000 bytes decide. The stream is given at
  // its start and is left there.
  TEncoding GetStreamEncoding(QIODevice* stream) const override;
  // UTF-8 for a file that does not exist.
  TEncoding GetFileEncoding(const QString& fileName) const override;
  TEncoding GetBytesEncoding(const char* buffer, qsizetype size) const override;

  static const TEncodingDetectorCharset& ClassRef();
};

void EncodingCharsetModuleStart();
void EncodingCharsetModuleStop();
