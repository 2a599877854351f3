#pragma once
// The SELECT a table data set runs, built from the table's name, its facts and the data set's
// settings alone: no engine is asked, so every case can be checked without one. Every name is raw
// and quoted here, the table's through TQualifiedName; values never enter the text (a master value
// is a named parameter the caller binds).

#include "Data.QualifiedName.h"
#include "SQLite3.TableFacts.h"

#include <QList>
#include <QString>
#include <QStringList>

// One term of a master-detail condition: the detail column equals the master value.
struct TTableSelectTerm {
  QString Column;
  // The parameter (":name") the master value is bound to; empty for a NULL master value, which
  // makes the term "IS NULL".
  QString Param;
};

struct TTableSelectSettings {
  // The data fields to read, in field order; empty reads "*". A row-id name among them is left out:
  // the row id always comes first, by itself.
  QStringList Columns;
  QList<TTableSelectTerm> MasterTerms;
  // The filter as SQL (already made fit for the engine); empty for none.
  QString Filter;
  // The order, first that applies: IndexFieldNames (fields joined by ";", those in DescFields
  // descending); the fields of the index definition named IndexName; with DefaultIndex, the primary
  // index. Ordering off gives none.
  bool Ordering = true;
  // A whole "order by ..." clause that takes the place of the index order (a grid's column sort).
  QString OrderClause;
  QString IndexFieldNames;
  QString DescFields;
  QString IndexName;
  bool DefaultIndex = true;
  // Rows to read (-1: all) after Offset rows.
  int Limit = -1;
  int Offset = 0;
  // Read the document ids through a full-text MATCH in place of the plain column list: the form for
  // a full-text table whose plain SELECT does not prepare.
  bool FullTextForm = false;
};

// "select [rowid as rowid, ]<columns or *> from <table>": the statement before any condition.
QString TableSelectBase(const TQualifiedName& table, const TTableFacts& facts, const QStringList& columns);
// "select docid from <table> where <name> match '%'".
QString FullTextSelectBase(const TQualifiedName& table);
// The base, then the master-detail condition, the filter, the order and the row window.
QString BuildTableSelect(const TQualifiedName& table, const TTableFacts& facts, const TTableSelectSettings& settings);

// The fields (joined by ";") of the last index definition marked primary; empty when none is.
QString PrimaryIndexFields(const TIndexDefs& indexes);
// The items of a ";"-separated field list, trimmed and unquoted; empty items dropped.
QStringList FieldListItems(const QString& text);
