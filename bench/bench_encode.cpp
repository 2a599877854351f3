// Encoding text into a charset that lacks some of its characters (each becomes "?"), beside the
// same number of characters of plain ASCII into the same charset, in the same run: emoji only, and
// a mix where lacking and held characters alternate.

#include "TextEncoding.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

namespace {

double EncodeMs(const TEncoding& encoding, const QString& text, qsizetype& bytes) {
  QElapsedTimer timer;
  timer.start();
  bytes = encoding.GetBytes(text).size();
  return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main() {
  const TEncoding encoding = *TEncoding::GetEncoding(QStringLiteral("windows-1252"));
  const QString emoji = QString::fromUcs4(U"\U0001F600").repeated(320000);
  const QString mixed = QString::fromUcs4(U"a\u4e2d\U0001F600\u00e9").repeated(100000);
  const struct {
    const char* Name;
    const QString& Text;
  } texts[] = {{"320,000 emoji", emoji}, {"mixed, 100,000 x 4", mixed}};
  double lackingTotal = 0;
  double asciiTotal = 0;
  for (const auto& t : texts) {
    const QString ascii(t.Text.size(), QLatin1Char('a'));
    qsizetype lackingBytes = 0;
    qsizetype asciiBytes = 0;
    const double lackingMs = EncodeMs(encoding, t.Text, lackingBytes);
    const double asciiMs = EncodeMs(encoding, ascii, asciiBytes);
    lackingTotal += lackingMs;
    asciiTotal += asciiMs;
    std::printf("%-20s %8lld bytes: %9.1f ms; ASCII of the same length %8lld bytes: %6.1f ms (%.1fx)\n", t.Name,
                static_cast<long long>(lackingBytes), lackingMs, static_cast<long long>(asciiBytes), asciiMs,
                lackingMs / std::max(asciiMs, 0.001));
  }
  std::printf("encode to windows-1252: lacking characters %.1f ms, ASCII %.1f ms, ratio %.1fx\n", lackingTotal,
              asciiTotal, lackingTotal / std::max(asciiTotal, 0.001));
  return 0;
}
