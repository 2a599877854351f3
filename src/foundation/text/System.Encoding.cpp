/*
 * Holds the process's one current encoding detector and routes the Detect functions to it. Until
 * another is registered the base detector answers, and it reports UTF-8 without looking at its
 * input.
 */
#include "System.Encoding.h"

#include "SysUtils.h"

#include <typeinfo>

namespace {
TEncodingDetectorClass gEncodingDetectorClass = &TEncodingDetector::ClassRef();
} // namespace

TEncoding TEncodingDetector::GetStreamEncoding(QIODevice*) const { return TEncoding::UTF8(); }

TEncoding TEncodingDetector::GetFileEncoding(const QString&) const { return TEncoding::UTF8(); }

TEncoding TEncodingDetector::GetBytesEncoding(const char*, qsizetype) const { return TEncoding::UTF8(); }

const TEncodingDetector& TEncodingDetector::ClassRef() {
  static const TEncodingDetector detector;
  return detector;
}

TEncodingDetectorClass EncodingDetectorClass() { return gEncodingDetectorClass; }

void RegisterEncodingDetector(const TEncodingDetector& detectorClass) {
  // The object's dynamic type tells whether a replacement is installed; a second one is refused
  // until UnregisterEncodingDetector restores the base.
  if (typeid(*gEncodingDetectorClass) != typeid(TEncodingDetector))
    throw Exception(QStringLiteral("Encoding detector already assigned"));
  // Keeps the address, so the detector must outlive its registration.
  gEncodingDetectorClass = &detectorClass;
}

void UnregisterEncodingDetector() { gEncodingDetectorClass = &TEncodingDetector::ClassRef(); }

TEncoding DetectFileEncoding(const QString& fileName) { return EncodingDetectorClass()->GetFileEncoding(fileName); }

TEncoding DetectBytesEncoding(const char* buffer, qsizetype size) {
  return EncodingDetectorClass()->GetBytesEncoding(buffer, size);
}
