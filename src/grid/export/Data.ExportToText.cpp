/*
 * Encodes text and appends it to the buffer that Out() returns, leaving the stream argument
 * untouched. With no encoding set, neither method adds anything.
 */
#include "Data.ExportToText.h"

#include <QtEndian>

void TTextExporter::WritePreamble(QIODevice& /*Stream*/) {
  if (!FEncoding)
    return;
  switch (*FEncoding) {
  case QStringConverter::Utf8:
    Out().append("\xEF\xBB\xBF");
    break;
  case QStringConverter::Utf16LE:
    Out().append("\xFF\xFE");
    break;
  case QStringConverter::Utf16BE:
    Out().append("\xFE\xFF");
    break;
  default:
    break;
  }
}

void TTextExporter::WriteText(QIODevice& /*Stream*/, QStringView Text) {
  if (Text.isEmpty() || !FEncoding)
    return;
  QByteArray& out = Out();
  switch (*FEncoding) {
  case QStringConverter::Utf8:
    out.append(Text.toUtf8());
    break;
  case QStringConverter::Utf16LE:
  case QStringConverter::Utf16BE: {
    // The old size is kept as an offset because resize may move the buffer. Each UTF-16 unit takes
    // two bytes: U+00E9 becomes E9 00 in little-endian order and 00 E9 in big-endian.
    const qsizetype at = out.size();
    out.resize(at + Text.size() * 2);
    char* p = out.data() + at;
    for (const QChar c : Text) {
      if (*FEncoding == QStringConverter::Utf16LE)
        qToLittleEndian<quint16>(c.unicode(), p);
      else
        qToBigEndian<quint16>(c.unicode(), p);
      p += 2;
    }
    break;
  }
  default: {
    QStringEncoder encoder(*FEncoding);
    out.append(QByteArray(encoder(Text)));
    break;
  }
  }
}
