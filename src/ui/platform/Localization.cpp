#include "Localization.h"

#include "AppFolders.h"
#include "BaseSettings.Intf.h"
#include "System.FileTools.h"
#include "System.Logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringTokenizer>

namespace {

const QString cEnglish = QStringLiteral("English");

std::unique_ptr<TLocalizer> GLocalizer;
std::unique_ptr<TLocalizerTranslator> GTranslator;

// Blanks and control characters at both ends go.
QString TrimControls(const QString& Text) {
  qsizetype first = 0;
  qsizetype last = Text.size();
  while (first < last && Text[first].unicode() <= ' ')
    ++first;
  while (last > first && Text[last - 1].unicode() <= ' ')
    --last;
  return Text.mid(first, last - first);
}

// What follows the first "=", trimmed, without one pair of enclosing double quotes.
QString LineValue(const QString& Line) {
  const qsizetype equals = Line.indexOf(QLatin1Char('='));
  if (equals < 0)
    return QString();
  QString value = TrimControls(Line.mid(equals + 1));
  if (value.size() > 1 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
    value = value.mid(1, value.size() - 2);
  return value;
}

// The markers that QString::arg fills: "%", an optional "L", then a digit.
qsizetype CountMarkers(QStringView Text) {
  qsizetype count = 0;
  for (qsizetype i = 0; i + 1 < Text.size(); ++i) {
    if (Text[i] != QLatin1Char('%'))
      continue;
    qsizetype next = i + 1;
    if (Text[next] == QLatin1Char('L') && next + 1 < Text.size())
      ++next;
    if (Text[next].digitValue() >= 0)
      ++count;
  }
  return count;
}

// Qt's own classes (QShortcut, QDialogButtonBox, ...) translate their texts themselves.
bool IsQtContext(const char* Context) { return Context && Context[0] == 'Q' && Context[1] >= 'A' && Context[1] <= 'Z'; }

} // namespace

TLocalizer::TLocalizer(QObject* parent)
    : TNotifyPropertyChanged(parent), FLanguages{cEnglish}, FLanguage(cEnglish), FCurrentLanguage(cEnglish),
      FFoldedCurrentLanguage(cEnglish.toCaseFolded()) {}

void TLocalizer::SetLanguage(const QString& Value) {
  FLanguage = Value;
  FCurrentLanguage = Value;
  FFoldedCurrentLanguage = Value.toCaseFolded();
}

TLocalizer::TKey TLocalizer::Key(const QString& Language, const QString& TextID) {
  return {Language.toCaseFolded(), TextID.toCaseFolded()};
}

void TLocalizer::AddLanguage(const QString& Name) {
  auto position = FLanguages.begin();
  for (; position != FLanguages.end(); ++position) {
    const int order = position->compare(Name, Qt::CaseInsensitive);
    if (order == 0)
      return;
    if (order > 0)
      break;
  }
  FLanguages.insert(position, Name);
  NotifyPropertyChanged(QStringLiteral("Languages"));
}

void TLocalizer::RegisterText(const QString& Language, const QString& TextID, const QString& Text) {
  if (Text.isEmpty())
    return;
  const TKey key = Key(Language, TextID);
  if (FIndex.contains(key))
    throw Exception(QStringLiteral("Text already exists in dictionary: %1 %2").arg(TextID, Language));
  // Every marker is filled with its argument's whole text: a line of a few megabytes of markers would
  // make gigabytes.
  if (CountMarkers(Text) > MaxTextMarkers)
    throw Exception(QStringLiteral("Too many markers in text: %1 %2").arg(TextID, Language));
  FIndex.insert(key, qsizetype(FDictionary.size()));
  FDictionary.push_back(TTextEntry{Language, TextID, Text});
}

QString TLocalizer::Lookup(const QString& FoldedTextID, const QString& FoldedLanguage) const {
  const auto it = FIndex.constFind(TKey(FoldedLanguage, FoldedTextID));
  return it == FIndex.cend() ? QString() : FDictionary[*it].Text;
}

QString TLocalizer::Localize(const QString& TextID) const {
  const QString folded = TextID.toCaseFolded();
  QString text = Lookup(folded, FFoldedCurrentLanguage);
  if (!text.isEmpty())
    return text;
  static const QString foldedEnglish = cEnglish.toCaseFolded();
  text = Lookup(folded, foldedEnglish).toUpper();
  if (!text.isEmpty())
    return text;
  if (FCurrentLanguage != cEnglish)
    return QStringLiteral("###") + TextID.toUpper() + QStringLiteral("###");
  return TextID;
}

void TLocalizer::LoadLanguages() {
  const QDir folder(ApplicationExeFolder());
  const QStringList files = folder.entryList({QStringLiteral("*.lng")}, QDir::Files, QDir::Name);
  for (const QString& name : files)
    LoadLanguageFile(folder.absoluteFilePath(name));
}

void TLocalizer::LoadLanguageFile(const QString& FileName) {
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()));
  // A byte-order mark chooses the encoding, else UTF-8.
  const QString text = LoadTextFromStream(&file);

  QString language;
  QString textID;
  QString translation;
  for (QStringView line : QStringTokenizer(text, QLatin1Char('\n'))) {
    if (line.endsWith(QLatin1Char('\r')))
      line.chop(1);
    if (line.startsWith(QLatin1String("Language"))) {
      if (language.isEmpty()) {
        language = LineValue(line.toString());
        if (!language.isEmpty())
          AddLanguage(language);
      }
    } else if (line.startsWith(QLatin1String("TextID")))
      textID = LineValue(line.toString());
    else if (line.startsWith(QLatin1String("Text"))) {
      translation = LineValue(line.toString());
      if (!language.isEmpty() && !textID.isEmpty()) {
        try {
          RegisterText(language, textID, translation);
        } catch (const Exception& e) {
          // One faulty file must not keep the program from starting: the first translation stays.
          const QString message = e.Message() + QStringLiteral(" (") + FileName + QLatin1Char(')');
          qWarning("%s", qPrintable(message));
          TLogging::Log(message);
        }
        textID.clear();
        translation.clear();
      }
    }
  }
}

QString TLocalizerTranslator::translate(const char* context, const char* sourceText, const char* /*disambiguation*/,
                                        int /*n*/) const {
  if (!sourceText || IsQtContext(context) || !GLocalizer)
    return QString();
  return GLocalizer->Localize(QString::fromUtf8(sourceText));
}

TLocalizer* Localizer() { return GLocalizer.get(); }

QString Localize(const QString& TextID) { return GLocalizer ? GLocalizer->Localize(TextID) : TextID; }

void ApplyLanguageSetting() {
  if (!GLocalizer)
    return;
  GLocalizer->LoadLanguages();
  const std::shared_ptr<IQuenlorBaseSettings> settings = TryGetService<IQuenlorBaseSettings>();
  if (!settings)
    return;
  if (settings->Language().isEmpty())
    settings->SetLanguage(cEnglish);
  GLocalizer->SetLanguage(settings->Language());
}

void LocalizationModuleStart() {
  GLocalizer = std::make_unique<TLocalizer>();
  GTranslator = std::make_unique<TLocalizerTranslator>();
  QCoreApplication::installTranslator(GTranslator.get());
}

void LocalizationModuleStop() {
  if (GTranslator)
    QCoreApplication::removeTranslator(GTranslator.get());
  GTranslator.reset();
  GLocalizer.reset();
}
