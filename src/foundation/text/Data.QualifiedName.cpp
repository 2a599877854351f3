#include "Data.QualifiedName.h"

#include "Data.QuoteTools.h"

TQualifiedName TQualifiedName::Parse(const QString& sqlText) {
  TQualifiedName result;
  SplitQualifiedName(sqlText, result.Schema, result.Name);
  return result;
}

QString TQualifiedName::SchemaOrMain() const { return ::SchemaOrMain(Schema); }

QString TQualifiedName::Quoted() const { return QuoteRawQualifiedName(Schema, Name); }

QString TQualifiedName::QuotedIfNeeded() const { return QuoteRawQualifiedNameIfNeeded(Schema, Name); }

bool operator==(const TQualifiedName& a, const TQualifiedName& b) {
  return a.Name == b.Name && a.Schema.compare(b.Schema, Qt::CaseInsensitive) == 0;
}

size_t qHash(const TQualifiedName& key, size_t seed) {
  return qHashMulti(seed, key.Schema.toCaseFolded(), key.Name);
}
