/*
 * Parses the whole ini file in the constructor and answers every read from memory, so a later
 * change of the file is not seen. Parsing and lookup build their hash keys with the same function,
 * which is why sections and keys match in any letter case.
 */
#include "IniFiles.h"

#include <QFile>
#include <QStringDecoder>

namespace {
// Lines are split at '\n', so a parsed section or key cannot hold one and two different pairs
// cannot fold to the same text.
QString MakeKey(const QString& section, const QString& key) {
  return section.trimmed().toLower() + QLatin1Char('\n') + key.trimmed().toLower();
}
} // namespace

TIniFile::TIniFile(const QString& fileName) : FFileName(fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    return; // a missing or unreadable file gives the defaults
  const QString text = QString::fromUtf8(file.readAll());
  QString section;
  const auto lines = QStringView(text).split(QLatin1Char('\n'));
  for (QStringView line : lines) {
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
      continue;
    if (line.startsWith(QLatin1Char('['))) {
      const qsizetype close = line.indexOf(QLatin1Char(']'));
      section = (close > 0 ? line.mid(1, close - 1) : line.mid(1)).toString();
      continue;
    }
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // A line without "=" or with an empty key ("=5") is skipped.
    if (eq <= 0)
      continue;
    const QString key = MakeKey(section, line.left(eq).toString());
    if (!FValues.contains(key)) // the first occurrence wins, as with the profile reader
      FValues.insert(key, line.mid(eq + 1).trimmed().toString());
  }
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const {
  return FValues.contains(MakeKey(section, key));
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const {
  return FValues.value(MakeKey(section, key), defaultValue);
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const {
  const auto it = FValues.constFind(MakeKey(section, key));
  if (it == FValues.cend())
    return defaultValue;
  bool ok = false;
  const int value = it->toInt(&ok, 10);
  // The text must convert whole: "-3" gives -3, while "1x" or an overflowing number gives the
  // default.
  return ok ? value : defaultValue;
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const {
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}
