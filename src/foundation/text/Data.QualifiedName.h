#pragma once
// A schema object's name as a value: the schema (empty when the text named none) and the name, both
// raw. Text is parsed into one once, where it enters (the tree, the clipboard, SQL text), and quoted
// back to SQL in one place, so a name is never re-split on its way through the layers.
//
// An empty schema is not "main": an unqualified name in a statement finds a temporary object first,
// so the two are kept apart; SchemaOrMain says where the schema questions look.

#include <QHashFunctions>
#include <QString>

struct TQualifiedName {
  QString Schema;
  QString Name;

  TQualifiedName() = default;
  TQualifiedName(QString schema, QString name) : Schema(std::move(schema)), Name(std::move(name)) {}

  // "a" gives name a; "a.b" (any part quoted as SQL) gives schema a and name b; parts after the
  // second are ignored.
  static TQualifiedName Parse(const QString& sqlText);
  // Schema and name each as SQL text (quoted or bare, as a statement holds them; the schema may be
  // empty), for names a parser has already cut apart.
  static TQualifiedName FromSQLParts(const QString& schemaText, const QString& nameText);

  bool IsEmpty() const { return Name.isEmpty(); }
  // The schema, or "main" when none was named.
  QString SchemaOrMain() const;
  // Always quoted with the configured pair: [s].[n], or [n] without a schema. Whatever the parts
  // hold, the engine reads the result back as exactly these two names.
  QString Quoted() const;
  // Quoted only where needed: s.n
  QString QuotedIfNeeded() const;

  // Schema names compare as the engine compares them (A to Z folded); object names exactly.
  friend bool operator==(const TQualifiedName& a, const TQualifiedName& b);
  friend bool operator!=(const TQualifiedName& a, const TQualifiedName& b) { return !(a == b); }
};

size_t qHash(const TQualifiedName& key, size_t seed = 0);
