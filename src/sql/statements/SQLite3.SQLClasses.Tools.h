#pragma once
// Small writing routines that the statement classes share.

#include "Data.QuoteTools.h"
#include "SQLite3.SQLClasses.h"

#include <QString>
#include <QStringList>

namespace sqlwriting {

inline const QString& LineBreak() {
  static const QString value = QStringLiteral("\n");
  return value;
}

// The line break and one indentation step that open every indented line of the block layouts.
inline QString NewIndentedLine() { return LineBreak() + QString(SQLIndentWidth, u' '); }

inline QString TextOf(const TSQLBase* object) { return object ? object->Text() : QString(); }

// Leading and trailing blanks and control characters removed.
inline QString TrimBlanks(const QString& text) {
  qsizetype first = 0;
  qsizetype last = text.size() - 1;
  while (first <= last && text.at(first).unicode() <= u' ')
    ++first;
  while (last >= first && text.at(last).unicode() <= u' ')
    --last;
  return text.mid(first, last - first + 1);
}

// Text enclosed in Quote, where the only Quote characters inside are doubled ones: what the engine
// reads back as one quoted token.
inline bool IsWellFormedQuoted(const QString& text, QChar quote) {
  if (text.size() < 2 || text.front() != quote || text.back() != quote)
    return false;
  for (qsizetype i = 1; i < text.size() - 1; ++i) {
    if (text.at(i) != quote)
      continue;
    if (i + 1 >= text.size() - 1 || text.at(i + 1) != quote)
      return false;
    ++i;
  }
  return true;
}

// A name that stands in SQL as exactly one name token: bare and plain, or in one of the quoted forms
// with nothing that ends the quote early.
inline bool IsSingleNameToken(const QString& name) {
  if (IsPlainIdentifier(name))
    return true;
  if (name.size() >= 2 && name.front() == u'[' && name.back() == u']')
    return !name.mid(1, name.size() - 2).contains(u']');
  return IsWellFormedQuoted(name, u'"') || IsWellFormedQuoted(name, u'`') || IsWellFormedQuoted(name, u'\'');
}

// A name written as it is stored. Parsed SQL always holds a single name token there; anything else
// was handed in by code and is written as a raw name, so it cannot reach the statement as SQL.
inline void AppendStoredName(TSQLBuilder& sb, const QString& name) {
  if (IsSingleNameToken(name))
    sb.Append(name);
  else
    sb.AppendRawIdentifier(name);
}

// Text as an SQL string literal: in apostrophes, every apostrophe inside doubled.
inline QString StringLiteral(const QString& text) {
  QString result = text;
  result.replace(u'\'', QStringLiteral("''"));
  return u'\'' + result + u'\'';
}

// A name followed by "." when present.
inline void AppendQualifier(TSQLBuilder& sb, const QString& name) {
  if (!name.isEmpty()) {
    sb.AppendIdentifier(name);
    sb.Append(QStringLiteral("."));
  }
}

// The names quoted and joined by ", ".
inline QString JoinIdentifiers(const QStringList& names) {
  QStringList quoted;
  quoted.reserve(names.size());
  for (const QString& name : names)
    quoted.append(TSQLBuilder::GetAsIdentifier(name));
  return quoted.join(QStringLiteral(", "));
}

// A parenthesised list of names: one name inside the parentheses, several each on an indented line.
inline void AppendColumnNames(TSQLBuilder& sb, const QStringList& names) {
  sb.Append(QStringLiteral("("));
  if (names.size() == 1) {
    sb.AppendIdentifier(names.first());
  } else {
    for (qsizetype i = 0; i < names.size(); ++i) {
      if (i > 0)
        sb.Append(QStringLiteral(", "));
      sb.Append(NewIndentedLine());
      sb.AppendIdentifier(names.at(i));
    }
  }
  sb.Append(QStringLiteral(")"));
}

// The items' texts joined by the separator.
template <class T> QString JoinTexts(const TSQLObjectList<T>& items, const QString& separator) {
  QStringList texts;
  texts.reserve(items.Count());
  for (const auto& item : items)
    texts.append(item->Text());
  return texts.join(separator);
}

} // namespace sqlwriting
