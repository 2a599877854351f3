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
         c == u'\'' || c == u',' || c == u';' || c == u'^' || c == u'_' || c == u'`' || c == u'|';
}

bool IsDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

TTextParserClass ParserClassFor(QChar delimiter) {
  return delimiter == u'\t' ? &CreateTextParser<TTSVParser> : &CreateTextParser<TCSVParser>;
}

// How one candidate splits the sample. The first record (a header) may be judged with the others or
// apart from them: a header narrower or wider than its rows need not make them unsteady.
struct TSplit {
  int Header = 0;  // the first record's value count; 0 when no record was counted
  int Minimum = 0; // the smallest and largest count of the other records (the header's when alone)
  int Maximum = 0;

  // The fewest values a record gives, the header counted or not.
  int Least(bool WithHeader) const { return WithHeader ? std::min(Header, Minimum) : Minimum; }
  // The smallest count at least half the largest.
  bool Steady(bool WithHeader) const {
    return Header > 0 && Least(WithHeader) >= (WithHeader ? std::max(Header, Maximum) : Maximum) / 2;
  }
};

// Reads at most 256 records of the sample with the candidate. Blank records are passed over; the last
// record read may be cut off by the sample's end and is not counted.
TSplit Split(QBuffer& sample, const TEncoding& encoding, const TCandidate& candidate) {
  TSplit split;
  int counted = 0;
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
        if (counted == 0) {
          split.Header = split.Minimum = split.Maximum = pending;
        } else if (counted == 1) {
          split.Minimum = split.Maximum = pending;
        } else {
          split.Minimum = std::min(split.Minimum, pending);
          split.Maximum = std::max(split.Maximum, pending);
        }
        ++counted;
      }
      pending = int(values.size());
    }
  } catch (...) {
    // What was read so far decides.
  }
  return split;
}

// The candidate whose steady split gives the most values in its fewest, at least two; earlier
// candidates win ties. The zero character when none does.
QChar Best(const std::vector<std::pair<QChar, TSplit>>& splits, bool withHeader) {
  QChar result;
  int best = 1;
  for (const auto& [delimiter, split] : splits)
    if (split.Steady(withHeader) && split.Least(withHeader) > best) {
      best = split.Least(withHeader);
      result = delimiter;
    }
  return result;
}

// The header judged with the rows first, so that a header that agrees with its rows wins (a decimal
// comma in every row of a semicolon text does not split it at the comma, nor commas inside the
// cells of a spreadsheet's tab-separated rows); then without it, so that a narrow header is no veto.
QChar Best(const std::vector<std::pair<QChar, TSplit>>& splits) {
  const QChar result = Best(splits, true);
  return result.isNull() ? Best(splits, false) : result;
}

// The characters that occur inside the numbers of the text (a point, a sign, a date's dash next to a
// digit): splitting there would change the numbers.
void MarkNumberCharacters(const QString& text, bool (&inNumbers)[128]) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c != u'.' && c != u'-' && c != u'+')
      continue;
    if ((i > 0 && IsDigit(text[i - 1])) || (i + 1 < text.size() && IsDigit(text[i + 1])))
      inNumbers[c] = true;
  }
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

  QBuffer sample(&bytes);
  sample.open(QIODevice::ReadOnly);
  const auto splitsOf = [&](const std::vector<TCandidate>& candidates) {
    std::vector<std::pair<QChar, TSplit>> splits;
    for (const TCandidate& candidate : candidates)
      splits.emplace_back(candidate.Delimiter, Split(sample, *Encoding, candidate));
    return splits;
  };

  // The usual separators first: another punctuation character (the slash of a date, the colon of a
  // time) splits more values out of a row than the comma does, but only where no usual one fits.
  const auto usual = splitsOf({{QChar(u','), &CreateTextParser<TCSVParser>},
                               {QChar(u';'), &CreateTextParser<TCSVParser>},
                               {QChar(u'\t'), &CreateTextParser<TTSVParser>},
                               {QChar(u'|'), &CreateTextParser<TCSVParser>}});
  QChar result = Best(usual);
  if (!result.isNull())
    return result;

  // Blanks are common inside text values: the blank splits only where the header agrees too.
  const auto blank = splitsOf({{QChar(u' '), &CreateTextParser<TCSVParser>}});
  result = Best(blank, true);
  if (!result.isNull())
    return result;

  bool present[128] = {};
  for (const QChar c : text)
    if (c.unicode() < 128)
      present[c.unicode()] = true;
  bool inNumbers[128] = {};
  MarkNumberCharacters(text, inNumbers);
  std::vector<TCandidate> others;
  for (char16_t c = 0x21; c <= 0x7E; ++c)
    if (present[c] && !Excluded(c) && !inNumbers[c])
      others.push_back({QChar(c), &CreateTextParser<TCSVParser>});
  const auto rest = splitsOf(others);
  result = Best(rest);
  if (!result.isNull())
    return result;

  // Lines without any separator: one value each, read with the comma. Anything else fits no
  // candidate.
  const TSplit& comma = usual.front().second;
  return comma.Steady(false) && comma.Minimum == 1 ? QChar(u',') : QChar();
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
