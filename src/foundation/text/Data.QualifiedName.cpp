/*
 * Carries an object's schema and name as one value: SQL text is split and unquoted on the way in,
 * quoted again on the way out, and equality and hash let the pair key a hash table.
 */
#include "Data.QualifiedName.h"

#include "Data.QuoteTools.h"
#include "System.Unicode.Tools.h"

namespace {

QString FoldAscii(const QString& text) {
  QString result = text;
  for (QChar& c : result)
    if (c >= u'A' && c <= u'Z')
      c = QChar(c.unicode() + 32);
  return result;
}

} // namespace

TQualifiedName TQualifiedName::Parse(const QString& sqlText) {
  TQualifiedName result;
  SplitQualifiedName(sqlText, result.Schema, result.Name);
  return result;
}

TQualifiedName TQualifiedName::FromSQLParts(const QString& schemaText, const QString& nameText) {
  return {UnquoteIdentifier(schemaText), UnquoteIdentifier(nameText)};
}

QString TQualifiedName::SchemaOrMain() const { return ::SchemaOrMain(Schema); }

QString TQualifiedName::Quoted() const { return QuoteRawQualifiedName(Schema, Name); }

QString TQualifiedName::QuotedIfNeeded() const { return QuoteRawQualifiedNameIfNeeded(Schema, Name); }

bool operator==(const TQualifiedName& a, const TQualifiedName& b) {
  return a.Name == b.Name && SameTextAscii(a.Schema, b.Schema);
}

// Must agree with operator==: Main.t and main.t are equal, so the schema is folded before hashing,
// while the name goes in exactly as written.
size_t qHash(const TQualifiedName& key, size_t seed) { return qHashMulti(seed, FoldAscii(key.Schema), key.Name); }
