#pragma once
// Quoting, unquoting, splitting and comparing SQL identifiers. Every name that goes into generated SQL
// and every name read back passes through these routines.
//
// Two kinds of input, two families of routines. Choose by where the name came from:
//
// * SQL TEXT: a name as it stands in a statement the parser read or the user typed as SQL. It may
//   already be quoted in any of the four styles ([x], "x", `x`, 'x'), and a quoted one is kept as
//   written. Routines: QuoteIdentifier, QuoteIdentifierIfNeeded, QuoteQualifiedName,
//   QuoteQualifiedNameIfNeeded, QuoteQualifiedColumnName, JoinIdentifierList, QuoteStrings,
//   QuoteStringsIfNeeded.
//
// * RAW NAMES: the name itself, never SQL: read from the engine's catalogue or the schema tables,
//   typed into a name field, or the result of UnquoteIdentifier / SplitQualifiedName. A raw name that
//   merely looks quoted (a table named "[x]; DROP TABLE y; --]") is still just a name, so these
//   routines always quote it with the configured pair and double the closing quote character inside.
//   Routines: QuoteRawIdentifier, QuoteRawIdentifierIfNeeded, QuoteRawQualifiedName,
//   QuoteRawQualifiedNameIfNeeded, QuoteRawQualifiedColumnName, JoinRawIdentifierList.
//
// Passing a raw name to the SQL-text family is a hole: whatever the name holds reaches the statement.
//
// Name comparisons fold only the letters A to Z. Positions are 0-based.

#include <QString>
#include <QStringList>

enum TQuoteChars { qcDoubleQuotes, qcBrackets };

// The configured quote pair (opening and closing character): "[]" or two double quotation marks.
// Written on the main thread only; read without a lock.
extern QString IdentifierQuoteChars;

// Sets IdentifierQuoteChars from the setting; a value outside the enumeration leaves it as it is.
void SetQuoteChars(TQuoteChars value);

// Not empty, no character that needs quoting, no leading digit. Keywords are not looked at.
bool IsPlainIdentifier(const QString& name);
// First and last characters form one of [ ], " ", ` `, ' ' (at least two characters).
bool IsQuotedIdentifier(const QString& name);

// Wraps the name in the pair; with two equal characters that character is doubled inside. Raises
// EArgumentException for a pair shorter than two characters.
QString QuoteWithPair(const QString& name, const QString& pair);
// QuoteWithPair with the configured pair; a name holding "[" or "]" gets double quotation marks
// instead of brackets.
QString QuoteName(const QString& name);

// ---- SQL text ----------------------------------------------------------------------------------
// The name unchanged when it is "*" (blanks around it allowed), already quoted, or the configured
// pair is not two characters; otherwise QuoteName.
QString QuoteIdentifier(const QString& name);
// Minimal quoting: a quoted name whose inside is plain comes out bare; a name that is not plain is
// quoted. An empty name becomes the quoted empty name.
QString QuoteIdentifierIfNeeded(const QString& name);
// As QuoteIdentifierIfNeeded, but an empty (or quoted empty) name stays empty.
QString QuoteIdentifierIfNeededOrEmpty(const QString& name);
QString QuoteQualifiedName(const QString& schema, const QString& name);
QString QuoteQualifiedColumnName(const QString& schema, const QString& table, const QString& column);
QString QuoteQualifiedNameIfNeeded(const QString& schema, const QString& name);
// The list quoted (QuoteIdentifier when AlwaysQuote, else QuoteIdentifierIfNeeded) and joined by the
// separator; "," is followed by a blank.
QString JoinIdentifierList(const QStringList& list, bool alwaysQuote, QChar separator = u',');
void QuoteStrings(QStringList& list);
void QuoteStringsIfNeeded(QStringList& list);

// ---- Raw names ---------------------------------------------------------------------------------
// Always quoted: brackets when the configured pair is "[]" and the name holds no bracket, otherwise
// the double-quoted form with every double quotation mark doubled (a backquote pair is honoured the
// same way). The engine reads the result back as exactly the name.
QString QuoteRawIdentifier(const QString& name);
// The same with Pair in place of the configured pair, for a writer that keeps a pair of its own.
QString QuoteRawIdentifierWith(const QString& name, const QString& pair);
// The name bare when it is a plain identifier, else QuoteRawIdentifier.
QString QuoteRawIdentifierIfNeeded(const QString& name);
// Schema (when not empty), ".", name; both raw.
QString QuoteRawQualifiedName(const QString& schema, const QString& name);
QString QuoteRawQualifiedNameIfNeeded(const QString& schema, const QString& name);
QString QuoteRawQualifiedColumnName(const QString& schema, const QString& table, const QString& column);
QString JoinRawIdentifierList(const QStringList& list, bool alwaysQuote, QChar separator = u',');

// ---- Unquoting, splitting, comparing (accept SQL text; their results are raw) ------------------
// Quoted with equal characters: the inside with each doubled quote made single, ending at the first
// single one. Quoted with brackets: the characters between the first and the last, as they are.
QString UnquoteIdentifier(const QString& name);
void UnquoteStrings(QStringList& list);

// The next "."-separated part from Position, unquoted (blanks kept); dots inside quotes do not count.
// Position moves past the part and one following dot.
QString NextNamePart(const QString& text, qsizetype& position);
// a gives name a; a.b gives schema a and name b; further parts are ignored.
void SplitQualifiedName(const QString& name, QString& schema, QString& objectName);
// c gives column c; t.c table and column; s.t.c all three.
void SplitQualifiedColumnName(const QString& name, QString& schema, QString& table, QString& column);

// The parts re-quoted with the configured pair ([main].[t]).
QString NormalizeQualifiedName(const QString& name);
// The parts re-quoted only where needed (main.t).
QString NormalizeQualifiedNameIfNeeded(const QString& name);
// An empty schema becomes main; minimal quoting.
QString QualifiedNameWithMain(const QString& name);
// main.x (any letter case) becomes x; any other name is returned unchanged.
QString RemoveMainSchema(const QString& name);
QString SchemaOrMain(const QString& schema);
// At least two parts.
bool IsQualifiedName(const QString& name);

// The next item of a Separator-separated list; separators inside brackets or double quotes do not
// split. The item is trimmed and unquoted; Position moves past it and one separator.
QString NextListItem(const QString& text, qsizetype& position, QChar separator);
// Clears List and fills it with the items of Text. A trailing separator adds no empty item.
void SplitIdentifierList(const QString& text, QStringList& list, QChar separator = u',');

bool SameQualifiedName(const QString& name1, const QString& name2, bool caseSensitive);
bool SameQualifiedNameText(const QString& name1, const QString& name2);
bool SameIdentifier(const QString& name1, const QString& name2);
bool ContainsQualifiedName(const QStringList& list, const QString& name);
bool ContainsIdentifier(const QStringList& list, const QString& name);
// Sort order of names once unquoted: ordinal with A-Z folded; < 0, 0, > 0.
int CompareUnquotedIdentifiers(const QStringList& list, qsizetype index1, qsizetype index2);
int CompareUnquotedIdentifiers(const QString& name1, const QString& name2);
