#pragma once
// A read-only reader of ini files: sections and keys in any letter case, "key=value" lines,
// ";" and "#" comments. Stands in for the profile-file reader the system was designed with.

#include <QHash>
#include <QString>

class TIniFile {
public:
  explicit TIniFile(const QString& fileName);

  const QString& FileName() const { return FFileName; }
  bool ValueExists(const QString& section, const QString& key) const;
  QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
  // A whole number, optionally signed; anything else (missing, empty, "yes", "1x") gives Default.
  int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
  // A whole number where 0 is off and any other number is on.
  bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;

private:
  QString FFileName;
  QHash<QString, QString> FValues; // "section\nkey" folded to lower case -> value
};
