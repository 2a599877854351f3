#include "Data.DelimitedDetect.h"

#include "Data.CSVParser.h"
#include "Data.TSVParser.h"
#include "Data.Tools.h"

#include <QBuffer>
#include <QIODevice>
#include <algorithm>
#include <vector>

namespace {

constexpr qint64 cDelimiterSample = 200000;
constexpr qint64 cDecimalSample = 1000000;
constexpr int cMaxRecords = 256;

struct TCandidate {
  QChar Delimiter;
  TTextParserClass ParserClass;
};

bool Excluded(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'"' ||
         c == u'\'' || c == u',' || c == u';' || c == u'^' || c == u'_' || c == u'`';
}

TTextParserClass ParserClassFor(QChar delimiter) {
  return delimiter == u'\t' ? &CreateTextParser<TTSVParser> : &CreateTextParser<TCSVParser>;
}

// The smallest value count of the records, or 0 when it varies too much (the smallest is less than
// half the largest) or no count was taken. The last record read may be cut off by the sample's end
// and is not counted.
int SteadyCount(QBuffer& sample, const TEncoding& encoding, const TCandidate& candidate) {
  int minimum = 0;
  int maximum = 0;
  bool counted = false;
  try {
    sample.seek(0);
    const std::unique_ptr<TTextParser> parser = candidate.ParserClass(&sample, encoding);
    parser->SetDelimiter(candidate.Delimiter);
    int pending = -1;
    for (int reads = 0; reads < cMaxRecords; ++reads) {
      const TVariantArray values = parser->ReadValues();
      if (values.isEmpty())
        break;
      if (IsBlankRecord(values))
        continue;
      if (pending >= 0) {
        minimum = counted ? std::min(minimum, pending) : pending;
        maximum = counted ? std::max(maximum, pending) : pending;
        counted = true;
      }
      pending = int(values.size());
    }
  } catch (...) {
    // What was read so far decides.
  }
  if (!counted || minimum < maximum / 2)
    return 0;
  return minimum;
}

} // namespace

QChar DetectDelimiter(QIODevice* Stream, const std::optional<TEncoding>& Encoding) {
  if (!Encoding)
    return QChar();
  QByteArray bytes = Stream->read(cDelimiterSample);
  QByteArray textBytes = bytes;
  if (bytes.size() == cDelimiterSample && Encoding->Kind() == TEncoding::TKind::Utf8) {
    // Cut back to the last line break, so that no character is split; a sample without one is used
    // whole (its cut character decodes to a replacement character, which is no candidate).
    const qsizetype lastBreak = std::max(bytes.lastIndexOf('\r'), bytes.lastIndexOf('\n'));
    if (lastBreak >= 0)
      textBytes.truncate(lastBreak + 1);
  }
  const QString text = Encoding->GetString(textBytes);

  std::vector<TCandidate> candidates = {{QChar(u','), &CreateTextParser<TCSVParser>},
                                        {QChar(u';'), &CreateTextParser<TCSVParser>},
                                        {QChar(u'\t'), &CreateTextParser<TTSVParser>}};
  bool present[128] = {};
  for (const QChar c : text)
    if (c.unicode() < 128)
      present[c.unicode()] = true;
  for (char16_t c = 0x21; c <= 0x7E; ++c)
    if (present[c] && !Excluded(c))
      candidates.push_back({QChar(c), &CreateTextParser<TCSVParser>});

  QBuffer sample(&bytes);
  sample.open(QIODevice::ReadOnly);
  QChar result;
  int best = 0;
  for (const TCandidate& candidate : candidates) {
    const int count = SteadyCount(sample, *Encoding, candidate);
    if (count > best) {
      best = count;
      result = candidate.Delimiter;
    }
  }
  return result;
}

QChar DetectDecimalSeparator(QIODevice* Stream, const std::optional<TEncoding>& Encoding, QChar Delimiter,
                             bool SkipHeader) {
  if (Delimiter == u',')
    return u'.';
  TFormatSettings commaSettings;
  commaSettings.DecimalSeparator = u',';
  commaSettings.ThousandSeparator = u'.';
  TFormatSettings pointSettings;
  pointSettings.DecimalSeparator = u'.';
  pointSettings.ThousandSeparator = u',';
  int commas = 0;
  int points = 0;
  if (Encoding) {
    try {
      QByteArray bytes = Stream->read(cDecimalSample);
      QBuffer sample(&bytes);
      sample.open(QIODevice::ReadOnly);
      const std::unique_ptr<TTextParser> parser = ParserClassFor(Delimiter)(&sample, *Encoding);
      parser->SetDelimiter(Delimiter);
      if (SkipHeader)
        parser->ReadValues();
      double unused = 0;
      for (int reads = 0; reads < cMaxRecords; ++reads) {
        const TVariantArray values = parser->ReadValues();
        if (values.isEmpty())
          break;
        if (IsBlankRecord(values))
          continue;
        for (const QVariant& value : values) {
          const QString text = value.toString().trimmed();
          const qsizetype point = text.indexOf(u'.');
          const qsizetype comma = text.indexOf(u',');
          if (point >= 0 && comma >= 0) {
            if (point < comma && TryTextToFloat(text, unused, commaSettings))
              ++commas;
            else if (comma < point && TryTextToFloat(text, unused, pointSettings))
              ++points;
          } else if (comma >= 0) {
            if (TryTextToFloat(text, unused, commaSettings))
              ++commas;
          } else if (point >= 0) {
            if (TryTextToFloat(text, unused, pointSettings))
              ++points;
          }
        }
      }
    } catch (...) {
      // The counts so far decide.
    }
  }
  return points > commas ? QChar(u'.') : QChar(u',');
}
