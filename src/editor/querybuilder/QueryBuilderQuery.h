#pragma once
// The query a visual builder shows: the sources (one box each, with its place), the joins between
// their columns and the rows of the criteria grid. It writes its SELECT through the statement model
// and its one writer, reads a SELECT back into the same form, and keeps itself as a versioned XML
// layout. Names are held raw and quoted only when written, with the writer's pair. Qt Core only.

#include "Data.QualifiedName.h"
#include "SQLite3.SQLClasses.h"
#include "SysUtils.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <functional>

enum TQBSortType { qbsNone, qbsAscending, qbsDescending };
// Where a row's criterion goes: WHERE (the rows' values) or HAVING (the groups).
enum TQBCriteriaFor { qbcValues, qbcGroups };
enum TQBJoinKind { qbjInner, qbjLeft };

struct TQBSource {
  TQualifiedName Table;
  // Empty: the table's own name stands for it.
  QString Alias;
  // As the schema lists them; a column a statement names that the schema lacks is added.
  QStringList Columns;
  QPointF Position;

  // The name the statement qualifies the source's columns with.
  QString Key() const { return Alias.isEmpty() ? Table.Name : Alias; }
};

struct TQBJoin {
  int Left = -1;
  QString LeftColumn;
  int Right = -1;
  QString RightColumn;
  TQBJoinKind Kind = qbjInner;

  friend bool operator==(const TQBJoin&, const TQBJoin&) = default;
};

// One row of the criteria grid: a column of a source, or an expression of SQL text.
struct TQBRow {
  bool Output = true;
  int Source = -1;
  QString Column;
  // SQL text; used when Source < 0. A row without either holds a criterion standing alone.
  QString Expression;
  // Empty, or one of Aggregates().
  QString Aggregate;
  QString Alias;
  TQBSortType SortType = qbsNone;
  // Order among the sorted rows (1 first); 0 after the numbered ones, in row order.
  int SortOrder = 0;
  bool Grouping = false;
  // Order among the grouped rows, the same way.
  int GroupOrder = 0;
  TQBCriteriaFor CriteriaFor = qbcValues;
  // "> 1", "LIKE 'a%'", or a value ("5" means "= 5"); a row without an expression takes it whole.
  QString Criteria;

  friend bool operator==(const TQBRow&, const TQBRow&) = default;
};

// How the statement is written: the quote pair of the names and the case of the keywords.
struct TQBWriteStyle {
  QString QuotePair = QStringLiteral("[]");
  TSQLLetterCase KeywordCase = lcUpperCase;
};

// A statement the diagram cannot show, or a criterion that is not one expression.
class EQueryBuilderRefused : public Exception {
public:
  using Exception::Exception;
};

class TQueryBuilderQuery {
public:
  // The columns of a table as the current schema lists them; empty when it does not know the table.
  using TColumnLookup = std::function<QStringList(const TQualifiedName&)>;

  QList<TQBSource> Sources;
  QList<TQBJoin> Joins;
  QList<TQBRow> Rows;

  static const QStringList& Aggregates();

  bool IsEmpty() const { return Sources.isEmpty() && Rows.isEmpty(); }
  void Clear();

  // Adds a box; a table already shown gets an alias of its own (name_1, name_2 ...).
  int AddSource(const TQualifiedName& Table, const QStringList& Columns, QPointF Position);
  // Drops the box with its joins and rows.
  void RemoveSource(int Source);
  // The output row of that column, or -1.
  int FindColumnRow(int Source, const QString& Column) const;
  // Ticking adds an output row (or marks the row of that column output); unticking drops the row when
  // it carries nothing else, else leaves it without output.
  void SetColumnOutput(int Source, const QString& Column, bool Output);
  bool IsColumnOutput(int Source, const QString& Column) const;
  // A join between two columns of two different boxes; the same join twice is kept once.
  bool AddJoin(const TQBJoin& Join);
  // Boxes side by side from the top left, in their order.
  void Rearrange();

  // The SELECT; empty without sources. Raises EQueryBuilderRefused for a criterion that is not one
  // expression.
  QString SQL(const TQBWriteStyle& Style) const;
  // The condition a row's criterion makes, as SQL text checked to be one expression; empty without a
  // criterion. Raises EQueryBuilderRefused otherwise.
  QString RowCondition(int Row, const TQBWriteStyle& Style) const;

  // Reads one SELECT. What the diagram cannot show (compound selects, subqueries, WITH, DISTINCT,
  // LIMIT, USING, a join condition that is not column equalities) raises EQueryBuilderRefused with
  // what it was. Columns fills each box's column list.
  static TQueryBuilderQuery FromSQL(const QString& SQL, const TColumnLookup& Columns);

  // The layout text; FromLayout answers false (Query untouched, Error set) for a text that is not
  // such a layout or of another version. An empty text is the empty query.
  QString ToLayout() const;
  static bool FromLayout(const QString& Text, TQueryBuilderQuery& Query, QString& Error);
  static constexpr int LayoutVersion = 1;

  friend bool operator==(const TQueryBuilderQuery& a, const TQueryBuilderQuery& b) {
    return a.Rows == b.Rows && a.Joins == b.Joins && a.SourcesEqual(b);
  }

private:
  bool SourcesEqual(const TQueryBuilderQuery& Other) const;
  QString ColumnRef(int Source, const QString& Column, const TQBWriteStyle& Style) const;
  QString RowExpression(const TQBRow& Row, const TQBWriteStyle& Style, bool WithAggregate) const;
};

// Backquoted names become bracketed ones; a text without a backquote comes back unchanged.
QString ConvertBackquotes(const QString& SQL);
