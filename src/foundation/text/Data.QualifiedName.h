#pragma once
// A schema object's name as a value: the schema (empty when the text named none) and the name, both
// raw. Text is parsed into one once, where it enters (the tree, the clipboard, SQL text), and quoted
// back to SQL in one place, so a name is never re-split on its way through the layers.

#include <QHashFunctions>
#include <QString>

struct TQualifiedName {
  QString Schema;
  QString Name;

  TQualifiedName() = default;
  TQualifiedName(QString schema, QString name) : Schema(std::move(schema)), Name(std::move(name)) {}

  // "a" gives name a; "a.b" (any part quoted as SQL) gives schema a and name b.
  static TQualifiedName Parse(const QString& sqlText);

  bool IsEmpty() const { return Name.isEmpty(); }
  // The schema, or "main" when none was named.
  QString SchemaOrMain() const;
  // Always quoted with the configured pair: [s].[n], or [n] without a schema.
  QString Quoted() const;
  // Quoted only where needed: s.n
  QString QuotedIfNeeded() const;

  // Schema names compare without letter case (A to Z); object names exactly.
  friend bool operator==(const TQualifiedName& a, const TQualifiedName& b);
  friend bool operator!=(const TQualifiedName& a, const TQualifiedName& b) { return !(a == b); }
};

size_t qHash(const TQualifiedName& key, size_t seed = 0);
