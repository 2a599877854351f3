// Translating texts: 5,000 English texts with translations in two languages (English and Deutsch,
// 10,000 entries), each text translated 20 times with Deutsch current, through the indexed dictionary
// of TLocalizer, beside a walk of the same dictionary from its start for every text (first entry whose
// identity and language match ignoring case), with the same fall-backs. Both must give the same texts.

#include "Localization.h"

#include <QElapsedTimer>
#include <cstdio>

namespace {

constexpr int cTexts = 5000;
constexpr int cRounds = 20;

const QString cEnglish = QStringLiteral("English");

QString WalkLookup(const std::vector<TTextEntry>& Dictionary, const QString& TextID, const QString& Language) {
  for (const TTextEntry& entry : Dictionary)
    if (entry.TextID.compare(TextID, Qt::CaseInsensitive) == 0 &&
        entry.Language.compare(Language, Qt::CaseInsensitive) == 0)
      return entry.Text;
  return QString();
}

QString WalkLocalize(const std::vector<TTextEntry>& Dictionary, const QString& TextID, const QString& Current) {
  QString text = WalkLookup(Dictionary, TextID, Current);
  if (!text.isEmpty())
    return text;
  text = WalkLookup(Dictionary, TextID, cEnglish).toUpper();
  if (!text.isEmpty())
    return text;
  return Current != cEnglish ? QStringLiteral("###") + TextID.toUpper() + QStringLiteral("###") : TextID;
}

} // namespace

int main() {
  TLocalizer localizer;
  QStringList texts;
  for (int i = 0; i < cTexts; ++i)
    texts.append(QStringLiteral("Text %1: one of the messages, captions and hints that the user sees").arg(i));
  for (const QString& text : texts)
    localizer.RegisterText(cEnglish, text, text);
  for (const QString& text : texts)
    localizer.RegisterText(QStringLiteral("Deutsch"), text, QStringLiteral("Übersetzt: ") + text);
  localizer.SetLanguage(QStringLiteral("Deutsch"));

  QElapsedTimer timer;
  timer.start();
  qint64 indexedLength = 0;
  for (int round = 0; round < cRounds; ++round)
    for (const QString& text : texts)
      indexedLength += localizer.Localize(text).size();
  const qint64 indexedNs = timer.nsecsElapsed();

  timer.restart();
  qint64 walkLength = 0;
  for (int round = 0; round < cRounds; ++round)
    for (const QString& text : texts)
      walkLength += WalkLocalize(localizer.Dictionary(), text, localizer.CurrentLanguage()).size();
  const qint64 walkNs = timer.nsecsElapsed();

  const int lookups = cTexts * cRounds;
  std::printf("dictionary: %zu entries, %d lookups\n", localizer.Dictionary().size(), lookups);
  std::printf("indexed dictionary: %.1f ms (%.0f ns a lookup)\n", indexedNs / 1e6, double(indexedNs) / lookups);
  std::printf("walk from the start: %.1f ms (%.0f ns a lookup)\n", walkNs / 1e6, double(walkNs) / lookups);
  std::printf("bench_translate: %.1f ms (indexed) vs %.1f ms (walk), walk / indexed = %.0f%s\n", indexedNs / 1e6,
              walkNs / 1e6, double(walkNs) / double(indexedNs),
              indexedLength == walkLength ? "" : " -- RESULTS DIFFER");
  return indexedLength == walkLength ? 0 : 1;
}
