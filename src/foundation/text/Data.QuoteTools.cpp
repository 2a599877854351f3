/*
 * Builds and takes apart the identifiers of SQL statements. Wrapping in quotes ends in
 * QuoteWithPair, reached through QuoteName for SQL text and through QuoteRawIdentifierWith for raw
 * names. Splitting rests on two scanners, NextNamePart for dots and NextListItem for lists, which
 * hand back unquoted parts and move the caller's position on. Comparisons bring both names to one
 * form before folding A to Z. The shared IdentifierQuoteChars is read at each call, so a change of
 * setting affects only text quoted afterwards.
 */
#include "Data.QuoteTools.h"

#include "SysUtils.h"
#include "System.Unicode.Tools.h"

#include <algorithm>

QString IdentifierQuoteChars = QStringLiteral("[]");

namespace {

const QString cDoubleQuotePair = QStringLiteral("\"\"");

// Of the ASCII range only digits, letters and the underscore (95) pass. Everything from 128 up
// passes too, so a name in accented or non-Latin letters stays bare.
bool NeedsQuoting(char16_t c) {
  return c <= 47 || (c >= 58 && c <= 64) || (c >= 91 && c <= 94) || c == 96 || (c >= 123 && c <= 127);
}

// Blanks and control characters at both ends.
QString TrimBlanks(const QString& s) {
  // For a text of blanks only, first runs past last and the length comes to 0; an empty text
  // starts with last at -1, so neither loop reads a character.
  qsizetype first = 0;
  qsizetype last = s.size() - 1;
  while (first <= last && s.at(first).unicode() <= u' ')
    ++first;
  while (last >= first && s.at(last).unicode() <= u' ')
    --last;
  return s.mid(first, last - first + 1);
}

// The inside of a text that starts with Quote, each doubled quote made single; ends at the first quote
// that is not doubled.
QString DequoteWith(const QString& s, QChar quote) {
  QString result;
  result.reserve(s.size());
  // Starts at 1 to pass over the opening quote. The text "a""b" gives a"b: at the doubled quote i
  // skips one of the two and the other is appended, and the last quote has no twin, so it ends the
  // loop.
  for (qsizetype i = 1; i < s.size(); ++i) {
    const QChar c = s.at(i);
    if (c == quote) {
      if (i + 1 < s.size() && s.at(i + 1) == quote)
        ++i;
      else
        break;
    }
    result.append(c);
  }
  return result;
}

// Compares UTF-16 units after folding capitals to small letters, so the underscore (95) sorts
// before every letter: a_ comes before AB, whose B counts as 98. When one text begins with the
// other, the shorter comes first.
int CompareTextAscii(const QString& s1, const QString& s2) {
  const qsizetype n = qMin(s1.size(), s2.size());
  for (qsizetype i = 0; i < n; ++i) {
    char16_t a = s1.at(i).unicode();
    char16_t b = s2.at(i).unicode();
    if (a >= u'A' && a <= u'Z')
      a += 32;
    if (b >= u'A' && b <= u'Z')
      b += 32;
    if (a != b)
      return a < b ? -1 : 1;
  }
  return s1.size() == s2.size() ? 0 : (s1.size() < s2.size() ? -1 : 1);
}

QString JoinQuoted(const QStringList& list, QString (*quote)(const QString&), QChar separator) {
  QStringList quoted;
  quoted.reserve(list.size());
  for (const QString& s : list)
    quoted.append(quote(s));
  return quoted.join(separator == u',' ? QStringLiteral(", ") : QString(separator));
}

void ReplaceEach(QStringList& list, QString (*f)(const QString&)) {
  for (QString& s : list)
    s = f(s);
}

} // namespace

void SetQuoteChars(TQuoteChars value) {
  switch (value) {
  case qcBrackets:
    IdentifierQuoteChars = QStringLiteral("[]");
    break;
  case qcDoubleQuotes:
    IdentifierQuoteChars = cDoubleQuotePair;
    break;
  }
}

bool IsPlainIdentifier(const QString& name) {
  // Only 0 to 9 start a number for the engine; a name may begin with any other digit (U+0663).
  if (name.isEmpty() || (name.at(0) >= u'0' && name.at(0) <= u'9'))
    return false;
  // An empty name was already turned down above, which makes the callers quote it instead of
  // leaving a gap in the statement.
  for (QChar c : name)
    if (NeedsQuoting(c.unicode()))
      return false;
  return true;
}

// Looks at the two ends only, so a raw name that happens to read [x] passes as well. The raw-name
// quoting routines therefore do not ask this question.
bool IsQuotedIdentifier(const QString& name) {
  // A lone quote character would otherwise count as its own opening and closing.
  if (name.size() < 2)
    return false;
  const QChar first = name.front();
  const QChar last = name.back();
  return (first == u'[' && last == u']') || (first == u'"' && last == u'"') || (first == u'`' && last == u'`') ||
         (first == u'\'' && last == u'\'');
}

QString QuoteWithPair(const QString& name, const QString& pair) {
  // Must come before the two at() calls, which need both positions to exist.
  if (pair.size() < 2)
    throw EArgumentException(QStringLiteral("Range check error"));
  const QChar open = pair.at(0);
  const QChar close = pair.at(1);
  // With two different characters nothing inside is escaped: the name goes in as it is. Callers
  // that may hold a name with brackets choose another pair first.
  if (open != close)
    return open + name + close;
  QString inside = name;
  // Doubling keeps an inner quote from ending the name early: with double quotes x"y becomes
  // "x""y", which DequoteWith turns back into x"y.
  inside.replace(open, QString(2, open));
  return open + inside + open;
}

QString QuoteName(const QString& name) {
  // Under the bracket setting a]b comes out as "a]b", since a bracket inside brackets could not be
  // escaped.
  if (IdentifierQuoteChars.startsWith(u'[') && (name.contains(u'[') || name.contains(u']')))
    return QuoteWithPair(name, cDoubleQuotePair);
  return QuoteWithPair(name, IdentifierQuoteChars);
}

QString QuoteIdentifier(const QString& name) {
  // The star must stay bare to keep its meaning as a wildcard. The size test also keeps a
  // configured pair that is too short from reaching QuoteWithPair, which would raise an exception.
  if (TrimBlanks(name) == QStringLiteral("*") || IsQuotedIdentifier(name) || IdentifierQuoteChars.size() != 2)
    return name;
  return QuoteName(name);
}

QString QuoteIdentifierIfNeeded(const QString& name) {
  // A star is not plain, yet it still comes out bare, because QuoteIdentifier lets it through.
  if (!IsQuotedIdentifier(name))
    return IsPlainIdentifier(name) ? name : QuoteIdentifier(name);
  // The inside of a quoted name is the raw name: "[x]" names the table [x], not x.
  return QuoteRawIdentifierIfNeeded(UnquoteIdentifier(name));
}

QString QuoteIdentifierIfNeededOrEmpty(const QString& name) {
  // Unquoting first makes [] and a pair of double quotes count as empty, just like no text at all.
  if (UnquoteIdentifier(name).isEmpty())
    return QString();
  return QuoteIdentifierIfNeeded(name);
}

QString QuoteQualifiedName(const QString& schema, const QString& name) {
  // SameIdentifier unquotes before comparing, so a schema written as [] is treated as absent and
  // no leading dot is produced.
  if (SameIdentifier(schema, QString()))
    return QuoteIdentifier(name);
  return QuoteIdentifier(schema) + u'.' + QuoteIdentifier(name);
}

QString QuoteQualifiedColumnName(const QString& schema, const QString& table, const QString& column) {
  // Absent parts drop out from the left: without a schema the result is table and column, and
  // QuoteQualifiedName drops an empty table in the same way.
  if (SameIdentifier(schema, QString()))
    return QuoteQualifiedName(table, column);
  return QuoteIdentifier(schema) + u'.' + QuoteQualifiedName(table, column);
}

QString QuoteQualifiedNameIfNeeded(const QString& schema, const QString& name) {
  if (SameIdentifier(schema, QString()))
    return QuoteIdentifierIfNeeded(name);
  return QuoteIdentifierIfNeeded(schema) + u'.' + QuoteIdentifierIfNeeded(name);
}

QString JoinIdentifierList(const QStringList& list, bool alwaysQuote, QChar separator) {
  return JoinQuoted(list, alwaysQuote ? QuoteIdentifier : QuoteIdentifierIfNeeded, separator);
}

void QuoteStrings(QStringList& list) { ReplaceEach(list, QuoteIdentifier); }

void QuoteStringsIfNeeded(QStringList& list) { ReplaceEach(list, QuoteIdentifierIfNeeded); }

QString QuoteRawIdentifier(const QString& name) { return QuoteRawIdentifierWith(name, IdentifierQuoteChars); }

QString QuoteRawIdentifierWith(const QString& name, const QString& pair) {
  // The engine knows no escape inside brackets, so a name holding one cannot be bracketed. Apostrophes
  // would make a string literal in most places; anything but the three identifier styles falls back
  // to double quotes.
  if (pair == QStringLiteral("[]") && !name.contains(u'[') && !name.contains(u']'))
    return QuoteWithPair(name, pair);
  // A backquote inside the name is doubled by QuoteWithPair, so this pair needs no check of the
  // name's content.
  if (pair == QStringLiteral("``"))
    return QuoteWithPair(name, pair);
  return QuoteWithPair(name, cDoubleQuotePair);
}

QString QuoteRawIdentifierIfNeeded(const QString& name) {
  return IsPlainIdentifier(name) ? name : QuoteRawIdentifier(name);
}

QString QuoteRawQualifiedName(const QString& schema, const QString& name) {
  // Here only a truly empty schema is absent. The text [] would be a real name in raw form, so it
  // is not unquoted as QuoteQualifiedName does.
  if (schema.isEmpty())
    return QuoteRawIdentifier(name);
  return QuoteRawIdentifier(schema) + u'.' + QuoteRawIdentifier(name);
}

QString QuoteRawQualifiedNameIfNeeded(const QString& schema, const QString& name) {
  if (schema.isEmpty())
    return QuoteRawIdentifierIfNeeded(name);
  return QuoteRawIdentifierIfNeeded(schema) + u'.' + QuoteRawIdentifierIfNeeded(name);
}

QString QuoteRawQualifiedColumnName(const QString& schema, const QString& table, const QString& column) {
  if (schema.isEmpty())
    return QuoteRawQualifiedName(table, column);
  return QuoteRawIdentifier(schema) + u'.' + QuoteRawQualifiedName(table, column);
}

QString JoinRawIdentifierList(const QStringList& list, bool alwaysQuote, QChar separator) {
  return JoinQuoted(list, alwaysQuote ? QuoteRawIdentifier : QuoteRawIdentifierIfNeeded, separator);
}

QString UnquoteIdentifier(const QString& name) {
  if (!IsQuotedIdentifier(name))
    return name;
  // Brackets have no doubling to undo: [a]]b] gives a]]b. The other styles go through DequoteWith.
  if (name.front() == u'[')
    return name.mid(1, name.size() - 2);
  return DequoteWith(name, name.front());
}

void UnquoteStrings(QStringList& list) { ReplaceEach(list, UnquoteIdentifier); }

QString NextNamePart(const QString& text, qsizetype& position) {
  const qsizetype start = position;
  qsizetype i = start;
  QChar closing; // the character that ends the quoted stretch we are in; null outside quotes
  // A doubled quote needs no special case: its first half closes the stretch and its second half
  // opens it again, with no chance for a dot between them. A quote that is never closed runs to
  // the end of the text.
  for (; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (!closing.isNull()) {
      if (c == closing)
        closing = QChar();
    } else if (c == u'.') {
      break;
    } else if (c == u'"' || c == u'\'' || c == u'`') {
      closing = c;
    } else if (c == u'[') {
      closing = u']';
    }
  }
  // For "a.b".c the first call stops at the dot at 5, returns a.b and leaves position at 6; the
  // next returns c and leaves it at the text's size, which tells the caller to stop.
  position = i < text.size() ? i + 1 : i;
  return UnquoteIdentifier(text.mid(start, i - start));
}

namespace {
// Reads up to Count name parts into the outputs; each part after the first shifts the earlier ones one
// place left, so the last part read always lands in the last output.
void SplitShiftingLeft(const QString& name, QString* const parts[], int count) {
  // The outputs are emptied before the name is read, so the name must not be one of them. Parts
  // that the text lacks stay empty.
  for (int k = 0; k < count; ++k)
    parts[k]->clear();
  qsizetype position = 0;
  *parts[count - 1] = NextNamePart(name, position);
  for (int read = 1; read < count && position < name.size(); ++read) {
    // Goes from left to right so that each value is copied before it is overwritten. For t.c with
    // three outputs, t is first read into the column, then moves to the table, and c takes its
    // place.
    for (int k = 0; k + 1 < count; ++k)
      *parts[k] = *parts[k + 1];
    *parts[count - 1] = NextNamePart(name, position);
  }
}
} // namespace

void SplitQualifiedName(const QString& name, QString& schema, QString& objectName) {
  QString* const parts[] = {&schema, &objectName};
  SplitShiftingLeft(name, parts, 2);
}

void SplitQualifiedColumnName(const QString& name, QString& schema, QString& table, QString& column) {
  QString* const parts[] = {&schema, &table, &column};
  SplitShiftingLeft(name, parts, 3);
}

// The split parts are raw names, so they are quoted as raw names: a part such as [x] taken from
// "[x]" must not pass as already quoted.
QString NormalizeQualifiedName(const QString& name) {
  QString schema, objectName;
  SplitQualifiedName(name, schema, objectName);
  // The empty schema is kept empty here: t becomes [t] under the bracket setting, not [main].[t].
  return QuoteRawQualifiedName(schema, objectName);
}

QString NormalizeQualifiedNameIfNeeded(const QString& name) {
  QString schema, objectName;
  SplitQualifiedName(name, schema, objectName);
  return QuoteRawQualifiedNameIfNeeded(schema, objectName);
}

QString QualifiedNameWithMain(const QString& name) {
  QString schema, objectName;
  SplitQualifiedName(name, schema, objectName);
  return QuoteRawQualifiedNameIfNeeded(SchemaOrMain(schema), objectName);
}

QString RemoveMainSchema(const QString& name) {
  QString schema, objectName;
  SplitQualifiedName(name, schema, objectName);
  // When the schema is removed the rest is quoted afresh, not copied: main."t" gives t, and
  // main."a b" gives [a b] under the bracket setting.
  if (SameQualifiedName(schema, QStringLiteral("main"), false))
    return QuoteRawIdentifierIfNeeded(objectName);
  return name;
}

QString SchemaOrMain(const QString& schema) { return schema.isEmpty() ? QStringLiteral("main") : schema; }

bool IsQualifiedName(const QString& name) {
  QString schema, table, column;
  SplitQualifiedColumnName(name, schema, table, column);
  // A single part lands in the column and leaves the table empty; reading a second part shifts the
  // first into the table.
  return !SameQualifiedName(table, QString(), false);
}

QString NextListItem(const QString& text, qsizetype& position, QChar separator) {
  const qsizetype start = position;
  qsizetype i = start;
  // A quoted name runs to its own closing character: a double quotation mark inside brackets (or a
  // bracket inside double quotes) is part of the name and must not end it early.
  QChar closing;
  for (; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (!closing.isNull()) {
      if (c == closing)
        closing = QChar();
    } else if (c == u'[') {
      closing = u']';
    } else if (c == u'"') {
      closing = u'"';
    } else if (c == separator) {
      break;
    }
  }
  position = i < text.size() ? i + 1 : i;
  // Trimming comes first so that the quotes stand at the ends where UnquoteIdentifier looks for
  // them. Blanks inside the quotes belong to the name and survive.
  return UnquoteIdentifier(TrimBlanks(text.mid(start, i - start)));
}

void SplitIdentifierList(const QString& text, QStringList& list, QChar separator) {
  list.clear();
  qsizetype position = 0;
  // Each call moves position on by at least one character, so the loop ends. The text a,,b gives
  // three items with an empty one in the middle; an empty text gives none.
  while (position < text.size())
    list.append(NextListItem(text, position, separator));
}

bool SameQualifiedName(const QString& name1, const QString& name2, bool caseSensitive) {
  const auto same = [caseSensitive](const QString& a, const QString& b) {
    return caseSensitive ? a == b : SameTextAscii(a, b);
  };
  // The direct comparison spares equal texts the splitting. Otherwise main.[t] and "main"."t" meet
  // as the same re-quoted text, while t and main.t stay different because no schema is filled in.
  return same(name1, name2) || same(NormalizeQualifiedName(name1), NormalizeQualifiedName(name2));
}

bool SameQualifiedNameText(const QString& name1, const QString& name2) {
  return SameQualifiedName(name1, name2, false);
}

// Takes each text as one name and does not split at dots: a.b equals [a.b] here, whereas
// SameQualifiedName reads the first as schema a and name b.
bool SameIdentifier(const QString& name1, const QString& name2) {
  return SameTextAscii(name1, name2) || SameTextAscii(UnquoteIdentifier(name1), UnquoteIdentifier(name2));
}

bool ContainsQualifiedName(const QStringList& list, const QString& name) {
  // Each entry that does not match directly is split and re-quoted, along with the name, so the
  // cost grows with the list.
  return std::any_of(list.begin(), list.end(), [&name](const QString& s) { return SameQualifiedNameText(s, name); });
}

bool ContainsIdentifier(const QStringList& list, const QString& name) {
  return std::any_of(list.begin(), list.end(), [&name](const QString& s) { return SameIdentifier(s, name); });
}

int CompareUnquotedIdentifiers(const QStringList& list, qsizetype index1, qsizetype index2) {
  // Both indexes must lie inside the list, as at() requires.
  return CompareUnquotedIdentifiers(list.at(index1), list.at(index2));
}

int CompareUnquotedIdentifiers(const QString& name1, const QString& name2) {
  // Names that differ only in quoting or A to Z case compare as 0, so [T] and "t" tie in a sort.
  return CompareTextAscii(UnquoteIdentifier(name1), UnquoteIdentifier(name2));
}
