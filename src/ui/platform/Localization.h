#pragma once
// Translation of the user interface. The English text is the key of its translations; they come from
// "*.lng" files beside the executable:
//
//   Language=Deutsch
//   TextID="Open database"
//   Text="Datenbank öffnen"
//
// Keys are matched with letter case at the very start of a line; a value is what follows the first
// "=", trimmed, with one pair of enclosing double quotes removed. A file's first Language line names
// its language. A byte-order mark chooses the file's encoding, else it is UTF-8.
//
// Texts reach the translator through Localize where the code takes them, and through Qt's tr() and
// QCoreApplication::translate: the translator is installed on the application and answers for every
// context but Qt's own (those of its Q classes), whose texts pass untouched.

#include "System.NotifyProperty.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QTranslator>
#include <concepts>
#include <memory>
#include <vector>

// One translation.
class TTextEntry {
public:
  QString Language;
  QString TextID; // the English text
  QString Text;
};

class TLocalizer : public TNotifyPropertyChanged {
  Q_OBJECT
  Q_PROPERTY(QStringList Languages READ Languages)

public:
  // The most markers (%1, %L2, ...) one text may hold: each is filled with its argument's whole text.
  static constexpr int MaxTextMarkers = 99;

  Q_INVOKABLE explicit TLocalizer(QObject* parent = nullptr);

  // Sorted, each name once (letter case ignored); always holds "English".
  QStringList Languages() const { return FLanguages; }
  QString Language() const { return FLanguage; }
  QString CurrentLanguage() const { return FCurrentLanguage; }
  // The chosen language and the one used for lookups; start-up sets it once from the settings.
  void SetLanguage(const QString& Value);

  // Reads every "*.lng" file in the executable's folder. A text that two entries translate into one
  // language is reported as a warning and keeps its first translation; a translation with too many
  // markers is reported as a warning and left out. A file that cannot be read raises EInOutError.
  void LoadLanguages();
  // Raises "Text already exists in dictionary: %s %s" (identity, language) when the language already
  // has a translation of TextID (letter case ignored), and "Too many markers in text: %s %s" when Text
  // holds more than MaxTextMarkers markers; an empty Text is not added.
  void RegisterText(const QString& Language, const QString& TextID, const QString& Text);
  // The translation into the current language; else the English entry in capitals; else TextID
  // itself when English is current, or "###" + TextID in capitals + "###".
  QString Localize(const QString& TextID) const;

  // The entries in the order of registration.
  const std::vector<TTextEntry>& Dictionary() const { return FDictionary; }

private:
  using TKey = std::pair<QString, QString>;
  static TKey Key(const QString& Language, const QString& TextID);
  // The text of the first entry of the pair; both arguments case-folded.
  QString Lookup(const QString& FoldedTextID, const QString& FoldedLanguage) const;
  void LoadLanguageFile(const QString& FileName);
  void AddLanguage(const QString& Name);

  QStringList FLanguages;
  QString FLanguage;
  QString FCurrentLanguage;
  QString FFoldedCurrentLanguage;
  std::vector<TTextEntry> FDictionary;
  // (language, identity), case-folded, to the first entry of that pair.
  QHash<TKey, qsizetype> FIndex;
};

// Answers Qt's requests for translations through the process-wide translator; contexts of Qt's own
// classes get no answer, so Qt keeps its texts.
class TLocalizerTranslator : public QTranslator {
  Q_OBJECT
public:
  using QTranslator::QTranslator;
  QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                    int n = -1) const override;
  bool isEmpty() const override { return false; }
};

// The process-wide translator: made when the module starts, none before and after.
TLocalizer* Localizer();

// TextID translated; unchanged while there is no translator.
QString Localize(const QString& TextID);

// The translation with its markers %1, %2, ... filled from the arguments (QString::arg); a translation
// that lacks a marker or has one too many never reads a missing argument.
template <class T>
concept TLocalizeArg = std::convertible_to<T, QString> || std::is_arithmetic_v<T>;

namespace LocalizationDetail {
inline QString ArgText(const QString& Value) { return Value; }
inline QString ArgText(const char* Value) { return QString::fromUtf8(Value); }
template <class T>
requires std::is_arithmetic_v<T> QString ArgText(T Value) { return QString::number(Value); }
} // namespace LocalizationDetail

template <TLocalizeArg... Args>
requires(sizeof...(Args) > 0) QString Localize(const QString& TextID, const Args&... args) {
  // One pass over the markers: an argument's own text is never searched for markers again.
  return Localize(TextID).arg(LocalizationDetail::ArgText(args)...);
}

// Reads the language files and takes the language from the settings ("English" when they name none).
void ApplyLanguageSetting();

// Makes the translator and installs it on the application; the stop removes and frees it.
void LocalizationModuleStart();
void LocalizationModuleStop();
