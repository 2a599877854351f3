/*
 * Holds the builder's query as sources, joins and grid rows, writes it as a SELECT or as XML
 * layout text, and reads it back from both. SQL() makes the clauses from the three lists; FromSQL
 * parses a statement and lets TReader sort its terms into them, throwing EQueryBuilderRefused for
 * what they cannot hold. Joins and rows name a source by its index in Sources, so removing a
 * source must renumber them, and sources must be read before whatever points to them. Free
 * expressions and criteria typed into rows are parsed as one expression before they reach the
 * written SQL.
 */
#include "QueryBuilderQuery.h"

#include "Data.QuoteTools.h"
#include "SQLite3.Parser.h"
#include "SQLite3.TinyParser.h"
#include "System.ScopeGuard.h"
#include "System.Unicode.Tools.h"

#include <QCoreApplication>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <map>

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("TQueryBuilderQuery", text); }

constexpr double cBoxWidth = 180;
constexpr double cBoxGap = 40;
constexpr double cMargin = 20;

QString Quoted(const QString& name, const TQBWriteStyle& style) {
  return QuoteRawIdentifierWith(name, style.QuotePair);
}

// Does no check of its own. Callers in this file pass text built from quoted names or text that
// has been through ParseOneExpression.
std::unique_ptr<TExpr> ExprOf(const QString& text) {
  auto expr = std::make_unique<TExpr>();
  expr->SetText(text);
  return expr;
}

// The parsed form of Text when it is one expression and nothing else; raises otherwise.
std::unique_ptr<TExpr> ParseOneExpression(const QString& text) {
  // The text is parsed as the column list of a SELECT, so the grammar decides what an expression
  // is. Text that brings more along, such as "1, 2" or "1; SELECT 2", can parse as well and is
  // turned away by the checks below.
  const QString refusal = Tr("Not one expression: %1").arg(text);
  TSQLiteParser parser;
  parser.SetSQL(QStringLiteral("SELECT ") + text);
  if (!parser.GetSuccessful() || parser.GetSQLList().Count() != 1)
    throw EQueryBuilderRefused(refusal);
  auto* select = dynamic_cast<TSelectStmt*>(parser.GetSQLList().First());
  TSelectCore* core = select ? select->SelectCore() : nullptr;
  // Whatever else a SELECT can carry has to be absent: "a ORDER BY b" fails on the ordering terms,
  // "DISTINCT a" on Distinct(), and "a, b" on a column count of 2.
  if (!core || !select->CompoundSelectCores().IsEmpty() || !select->OrderingTerms().IsEmpty() ||
      !select->Limit().isEmpty() || core->Columns().Count() != 1 || core->JoinSource() || core->Where() ||
      !core->GroupByTerms().IsEmpty() || core->Having() || !core->WindowDefns().IsEmpty() || core->Distinct() ||
      core->All() || !core->Values().IsEmpty())
    throw EQueryBuilderRefused(refusal);
  TResultColumn* column = core->Columns().First();
  // "a AS b" is a result column and not an expression, so an alias is refused too.
  if (!column->Expr() || !column->ColumnAlias().isEmpty())
    throw EQueryBuilderRefused(refusal);
  auto expr = std::make_unique<TExpr>();
  // The items are taken over instead of referred to, since the parser goes out of scope when this
  // function returns.
  expr->Items().SetItems(column->Expr()->Items().TakeItems());
  return expr;
}

// ---- Reading expressions back ----------------------------------------------------------------

using TItems = TSQLBaseItemList::TItems;

// Null both past the end and for an item of another class. IsToken and IsWord answer false for
// null, so callers may probe an index without checking the size first.
const TSQLItem* ItemAt(const TItems& items, std::size_t i) {
  return i < items.size() ? dynamic_cast<const TSQLItem*>(items[i].get()) : nullptr;
}

bool IsToken(const TSQLItem* item, TSQLToken token) { return item && item->SQLToken() == token; }

// The token type is checked along with the text, so an identifier spelled like one of these words
// is not taken for the keyword.
bool IsWord(const TSQLItem* item, const char* word) {
  return item && (item->SQLToken() == stKeyword || item->SQLToken() == stOperator) &&
         SameTextAscii(item->Value(), QString::fromLatin1(word));
}

// The flat items of Expr, taken out of it.
TItems TakeFlat(TExpr& expr) {
  (void)expr.Text(); // flattens
  // The parsed tree no longer holds the expression after this, so code that still needs its text
  // from there must read it before the call.
  return expr.Items().TakeItems();
}

QString TextOf(TItems items) {
  TExpr expr;
  expr.Items().SetItems(std::move(items));
  return expr.Text();
}

// Items split at the top-level ANDs (an AND that belongs to a BETWEEN stays).
std::vector<TItems> SplitAtAnd(TItems items) {
  // There is at least one term, empty when there are no items. In "a BETWEEN 1 AND 2 AND b = 3"
  // the BETWEEN raises betweens to 1, the first AND lowers it to 0 and stays in its term, and the
  // second AND starts the next term and is itself dropped.
  std::vector<TItems> terms(1);
  int depth = 0;
  int betweens = 0;
  for (auto& item : items) {
    const auto* sql = dynamic_cast<const TSQLItem*>(item.get());
    if (IsToken(sql, stOpenParen))
      ++depth;
    else if (IsToken(sql, stCloseParen))
      --depth;
    else if (depth == 0 && IsWord(sql, "BETWEEN"))
      ++betweens;
    else if (depth == 0 && IsWord(sql, "AND")) {
      if (betweens > 0) {
        --betweens;
      } else {
        terms.emplace_back();
        continue;
      }
    }
    terms.back().push_back(std::move(item));
  }
  return terms;
}

// Takes away the parentheses that enclose a whole term, as the writer puts them around each of several
// conditions: read back, the term is the condition it wrote, not one more level of parentheses.
void StripEnclosingParens(TItems& items) {
  // The test runs again after each pair taken away, so "((a = 1))" ends as "a = 1".
  while (items.size() >= 2 && IsToken(ItemAt(items, 0), stOpenParen) &&
         IsToken(ItemAt(items, items.size() - 1), stCloseParen)) {
    int depth = 0;
    std::size_t close = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
      const TSQLItem* item = ItemAt(items, i);
      if (IsToken(item, stOpenParen))
        ++depth;
      else if (IsToken(item, stCloseParen) && --depth == 0) {
        close = i;
        break;
      }
    }
    if (close != items.size() - 1)
      return; // "(a) + (b)": the first parenthesis closes before the end
    items.pop_back();
    items.erase(items.begin());
  }
}

// A column reference: c, q.c or s.q.c; Parts gets the raw names.
bool ReadColumnRef(const TItems& items, QStringList& parts) {
  parts.clear();
  // Identifiers must stand at even places and dots at odd ones, so a reference has 1, 3 or 5
  // items: "s.q.c" is five items and three parts. A dot at the end makes the count even and fails
  // the last test.
  for (std::size_t i = 0; i < items.size(); ++i) {
    const TSQLItem* item = ItemAt(items, i);
    if (i % 2 == 0) {
      if (!IsToken(item, stIdentifier))
        return false;
      parts.append(UnquoteIdentifier(item->Value()));
    } else if (!IsToken(item, stDot)) {
      return false;
    }
  }
  return !parts.isEmpty() && parts.size() <= 3 && items.size() % 2 == 1;
}

// The index of the top-level comparison that starts a criterion, or 0 when there is none.
std::size_t ComparisonAt(const TItems& items) {
  static const QStringList operators{"=", "==", "<>", "!=", "<", ">", "<=", ">="};
  // In "a + 1 > 5" the answer is 3, the place of ">". Index 0 is never tested, because a
  // comparison there would have no left side; that leaves 0 free to mean none, and "NOT a" gives
  // 0.
  int depth = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const TSQLItem* item = ItemAt(items, i);
    if (IsToken(item, stOpenParen))
      ++depth;
    else if (IsToken(item, stCloseParen))
      --depth;
    else if (depth == 0 && i > 0 && item) {
      if (item->SQLToken() == stOperator && operators.contains(item->Value()))
        return i;
      for (const char* word : {"IS", "IN", "LIKE", "GLOB", "MATCH", "REGEXP", "BETWEEN", "NOT"})
        if (IsWord(item, word))
          return i;
    }
  }
  return 0;
}

// Decides whether a criterion brings its own operator. "> 5" and "IN (1, 2)" do, "5" does not. The
// leading letters are taken as one whole word, so "island" is not read as IS.
bool StartsWithComparison(const QString& criteria) {
  static const QStringList words{"IS", "IN", "LIKE", "GLOB", "MATCH", "REGEXP", "BETWEEN", "NOT"};
  const QString text = criteria.trimmed();
  if (text.isEmpty())
    return false;
  if (QStringView(u"=<>!").contains(text.at(0)))
    return true;
  qsizetype end = 0;
  while (end < text.size() && text.at(end).isLetter())
    ++end;
  const QString word = text.left(end);
  return std::any_of(words.begin(), words.end(), [&](const QString& w) { return SameTextAscii(w, word); });
}

} // namespace

// ---- Editing -------------------------------------------------------------------------------------

const QStringList& TQueryBuilderQuery::Aggregates() {
  // Rows store an aggregate in this spelling. FromLayout accepts no other, and RowExpression turns
  // it into capitals when it writes.
  static const QStringList list{"Count", "Sum", "Avg", "Min", "Max"};
  return list;
}

void TQueryBuilderQuery::Clear() {
  Sources.clear();
  Joins.clear();
  Rows.clear();
}

// A source gets an alias only when its key is already in use: a second orders becomes orders_1 and
// a third orders_2. The keys have to differ because ColumnRef writes them as qualifiers and
// FindSource looks sources up by them. Answers the index of the new source.
int TQueryBuilderQuery::AddSource(const TQualifiedName& Table, const QStringList& Columns, QPointF Position) {
  TQBSource source{Table, QString(), Columns, Position};
  const auto taken = [this](const QString& key) {
    return std::any_of(Sources.begin(), Sources.end(), [&](const TQBSource& s) { return SameTextAscii(s.Key(), key); });
  };
  for (int n = 1; taken(source.Key()); ++n)
    source.Alias = Table.Name + QStringLiteral("_") + QString::number(n);
  Sources.append(source);
  return static_cast<int>(Sources.size()) - 1;
}

// Joins and rows that use the source go first; only then do the higher indexes move down by one.
// Removing 1 from the joins 0-1 and 0-2 drops the first and turns the second into 0-1. Rows with
// Source -1 belong to no source and stay as they are. An index out of range changes nothing.
void TQueryBuilderQuery::RemoveSource(int Source) {
  if (Source < 0 || Source >= Sources.size())
    return;
  Sources.removeAt(Source);
  Joins.removeIf([Source](const TQBJoin& j) { return j.Left == Source || j.Right == Source; });
  for (TQBJoin& j : Joins) {
    j.Left -= j.Left > Source ? 1 : 0;
    j.Right -= j.Right > Source ? 1 : 0;
  }
  Rows.removeIf([Source](const TQBRow& r) { return r.Source == Source; });
  for (TQBRow& r : Rows)
    r.Source -= r.Source > Source ? 1 : 0;
}

// Only rows with output are looked at, so a hidden row that just carries a criterion does not make
// its column count as checked. Column names must match by exact text.
int TQueryBuilderQuery::FindColumnRow(int Source, const QString& Column) const {
  for (int i = 0; i < Rows.size(); ++i)
    if (Rows[i].Source == Source && Rows[i].Column == Column && Rows[i].Output)
      return i;
  return -1;
}

bool TQueryBuilderQuery::IsColumnOutput(int Source, const QString& Column) const {
  return FindColumnRow(Source, Column) >= 0;
}

// Checking a column that already has an output row does nothing. Unchecking removes the row only
// when it has no criterion, sort or grouping; otherwise the row stays with Output off, so that
// those parts of the query are kept.
void TQueryBuilderQuery::SetColumnOutput(int Source, const QString& Column, bool Output) {
  const int row = FindColumnRow(Source, Column);
  if (Output) {
    if (row >= 0)
      return;
    TQBRow added;
    added.Source = Source;
    added.Column = Column;
    Rows.append(added);
    return;
  }
  if (row < 0)
    return;
  const TQBRow& r = Rows[row];
  if (r.Criteria.isEmpty() && r.SortType == qbsNone && !r.Grouping)
    Rows.removeAt(row);
  else
    Rows[row].Output = false;
}

// Refuses a source joined to itself, an index outside Sources, and a pair of columns already
// joined in either direction: with 0.id = 1.a_id present, 1.a_id = 0.id is a duplicate. Kind is
// not compared, so the join that came first keeps its kind.
bool TQueryBuilderQuery::AddJoin(const TQBJoin& Join) {
  if (Join.Left == Join.Right || Join.Left < 0 || Join.Right < 0 || Join.Left >= Sources.size() ||
      Join.Right >= Sources.size())
    return false;
  const auto same = [&](const TQBJoin& j) {
    return (j.Left == Join.Left && j.LeftColumn == Join.LeftColumn && j.Right == Join.Right &&
            j.RightColumn == Join.RightColumn) ||
           (j.Left == Join.Right && j.LeftColumn == Join.RightColumn && j.Right == Join.Left &&
            j.RightColumn == Join.LeftColumn);
  };
  if (std::any_of(Joins.begin(), Joins.end(), same))
    return false;
  Joins.append(Join);
  return true;
}

void TQueryBuilderQuery::Rearrange() {
  // The step is box width plus gap, 180 + 40 = 220, so the boxes stand in one line at x = 20, 240,
  // 460 and so on, all at y = 20.
  for (int i = 0; i < Sources.size(); ++i)
    Sources[i].Position = QPointF(cMargin + i * (cBoxWidth + cBoxGap), cMargin);
}

// The order of the sources counts, and so do their column lists and positions: moving one box
// makes two queries differ. Joins and rows are not compared.
bool TQueryBuilderQuery::SourcesEqual(const TQueryBuilderQuery& Other) const {
  if (Sources.size() != Other.Sources.size())
    return false;
  for (int i = 0; i < Sources.size(); ++i) {
    const TQBSource& a = Sources[i];
    const TQBSource& b = Other.Sources[i];
    if (a.Table != b.Table || a.Alias != b.Alias || a.Columns != b.Columns || a.Position != b.Position)
      return false;
  }
  return true;
}

// ---- Writing -------------------------------------------------------------------------------------

QString TQueryBuilderQuery::ColumnRef(int Source, const QString& Column, const TQBWriteStyle& Style) const {
  const TQBSource& source = Sources.at(Source);
  QString qualifier = Quoted(source.Key(), Style);
  // In SQL an alias replaces the table's full name and takes no schema, so the schema is put in
  // front only for a source without an alias.
  if (source.Alias.isEmpty() && !source.Table.Schema.isEmpty())
    qualifier = Quoted(source.Table.Schema, Style) + u'.' + qualifier;
  return qualifier + u'.' + Quoted(Column, Style);
}

// A row with a valid source index ignores its Expression text. Free text goes through
// ParseOneExpression, so this throws EQueryBuilderRefused when it is not one expression. An empty
// answer means the row has nothing to write; no aggregate is put around it, and SQL() skips such a
// row.
QString TQueryBuilderQuery::RowExpression(const TQBRow& Row, const TQBWriteStyle& Style, bool WithAggregate) const {
  QString text;
  if (Row.Source >= 0 && Row.Source < Sources.size())
    text = ColumnRef(Row.Source, Row.Column, Style);
  else if (!Row.Expression.trimmed().isEmpty())
    text = ParseOneExpression(Row.Expression)->Text();
  if (WithAggregate && !text.isEmpty() && !Row.Aggregate.isEmpty()) {
    const TSQLKeywordCaseScope keywordCase(Style.KeywordCase);
    text = TSQLBuilder::GetAsFunction(Row.Aggregate.toUpper()) + u'(' + text + u')';
  }
  return text;
}

QString TQueryBuilderQuery::RowCondition(int Row, const TQBWriteStyle& Style) const {
  const TQBRow& row = Rows.at(Row);
  const QString criteria = row.Criteria.trimmed();
  if (criteria.isEmpty())
    return QString();
  // The aggregate is included only for a criterion on groups, because WHERE cannot hold an
  // aggregate function while HAVING can.
  const QString expression = RowExpression(row, Style, row.CriteriaFor == qbcGroups);
  QString text = criteria;
  // For the column a, the criterion "5" becomes "a = 5" and "> 5" becomes "a > 5". Without an
  // expression the criterion is the whole condition, which is how ReadCriterion stores a term that
  // has no comparison.
  if (!expression.isEmpty())
    text = expression + (StartsWithComparison(criteria) ? QStringLiteral(" ") : QStringLiteral(" = ")) + criteria;
  const TSQLKeywordCaseScope keywordCase(Style.KeywordCase);
  // The assembled text is parsed once more as a whole, so a criterion that does not complete an
  // expression throws here instead of ending up in the statement.
  return ParseOneExpression(text)->Text();
}

QString TQueryBuilderQuery::SQL(const TQBWriteStyle& Style) const {
  if (Sources.isEmpty())
    return QString();
  // Stays in force until the function returns, so it covers the words made on the way, such as
  // DESC, as well as the final Text().
  const TSQLKeywordCaseScope keywordCase(Style.KeywordCase);
  auto core = std::make_unique<TSelectCore>();

  for (const TQBRow& row : Rows) {
    if (!row.Output)
      continue;
    const QString expression = RowExpression(row, Style, true);
    if (expression.isEmpty())
      continue;
    auto column = std::make_unique<TResultColumn>();
    column->SetExpr(ExprOf(expression));
    if (!row.Alias.isEmpty()) {
      column->SetColumnAlias(Quoted(row.Alias, Style));
      column->SetUseAs(true);
    }
    core->Columns().Add(std::move(column));
  }
  // Boxes without a single output row give SELECT *, since a SELECT needs at least one result
  // column.
  if (core->Columns().IsEmpty()) {
    auto all = std::make_unique<TResultColumn>();
    all->SetAll(true);
    core->Columns().Add(std::move(all));
  }

  auto from = std::make_unique<TJoinSource>();
  const auto table = [&](int i) {
    auto single = std::make_unique<TSingleSourceTable>();
    const TQBSource& source = Sources[i];
    if (!source.Table.Schema.isEmpty())
      single->SetDatabaseName(Quoted(source.Table.Schema, Style));
    single->SetTableName(Quoted(source.Table.Name, Style));
    if (!source.Alias.isEmpty())
      single->SetTableAlias(Quoted(source.Alias, Style));
    return single;
  };
  from->SetSingleSource(table(0));
  for (int i = 1; i < Sources.size(); ++i) {
    QStringList conditions;
    bool left = false;
    for (const TQBJoin& j : Joins) {
      if (j.Left < 0 || j.Right < 0 || j.Left >= Sources.size() || j.Right >= Sources.size())
        continue;
      // A join is written at the later of its two sources, where both tables stand in FROM. With
      // the joins 0-1, 0-2 and 1-2, source 1 gets one condition and source 2 gets two, connected
      // by AND.
      if (std::max(j.Left, j.Right) != i)
        continue;
      conditions.append(ColumnRef(j.Left, j.LeftColumn, Style) + QStringLiteral(" = ") +
                        ColumnRef(j.Right, j.RightColumn, Style));
      left = left || (j.Kind == qbjLeft && j.Right == i);
    }
    std::unique_ptr<TJoinConstraint> constraint;
    QString op = QStringLiteral(",");
    // A source without a condition follows a comma, which is a cross join. With conditions it is
    // brought in by LEFT JOIN if a left join among them has this source on its right side, else by
    // INNER JOIN.
    if (!conditions.isEmpty()) {
      constraint = std::make_unique<TJoinConstraint>();
      constraint->SetKind(QStringLiteral("ON"));
      constraint->SetExpr(ExprOf(conditions.join(QStringLiteral(" AND "))));
      op = left ? QStringLiteral("LEFT JOIN") : QStringLiteral("INNER JOIN");
    }
    from->Joins().Add(std::make_unique<TJoinItem>(op, table(i), std::move(constraint)));
  }
  core->SetJoinSource(std::move(from));

  // Several conditions are joined by AND; each stands in parentheses so that an OR keeps its place.
  const auto joined = [&](TQBCriteriaFor kind) -> std::unique_ptr<TExpr> {
    QStringList conditions;
    for (int i = 0; i < Rows.size(); ++i)
      if (Rows[i].CriteriaFor == kind) {
        const QString condition = RowCondition(i, Style);
        if (!condition.isEmpty())
          conditions.append(condition);
      }
    if (conditions.isEmpty())
      return nullptr;
    // A single condition needs no parentheses. Two give, for example, "(a = 1 OR a = 2) AND (b >
    // 3)".
    if (conditions.size() > 1)
      for (QString& c : conditions)
        c = u'(' + c + u')';
    return ExprOf(conditions.join(QStringLiteral(" AND ")));
  };
  core->SetWhere(joined(qbcValues));
  core->SetHaving(joined(qbcGroups));

  // Numbered rows first in their order, then the unnumbered ones in row order.
  const auto ordered = [this](auto wanted, auto number) {
    QList<int> rows;
    for (int i = 0; i < Rows.size(); ++i)
      if (wanted(Rows[i]))
        rows.append(i);
    // Order numbers 0, 2, 1 in rows 0, 1, 2 give the sequence 2, 1, 0. Rows without a number count
    // as equal to each other, so the sort has to be stable to keep them in row order.
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
      const int na = number(Rows[a]), nb = number(Rows[b]);
      return (na > 0 && nb > 0) ? na < nb : (na > 0 && nb <= 0);
    });
    return rows;
  };
  // The expression is taken without its aggregate, as GROUP BY accepts no aggregate functions. The
  // ORDER BY loop below takes it with the aggregate, so a result can be sorted by a sum.
  for (int i : ordered([](const TQBRow& r) { return r.Grouping; }, [](const TQBRow& r) { return r.GroupOrder; })) {
    const QString expression = RowExpression(Rows[i], Style, false);
    if (!expression.isEmpty())
      core->GroupByTerms().Add(ExprOf(expression));
  }

  TSelectStmt stmt;
  stmt.SetSelectCore(std::move(core));
  for (int i :
       ordered([](const TQBRow& r) { return r.SortType != qbsNone; }, [](const TQBRow& r) { return r.SortOrder; })) {
    const QString expression = RowExpression(Rows[i], Style, true);
    if (expression.isEmpty())
      continue;
    auto term = std::make_unique<TOrderingTerm>();
    term->SetExpr(ExprOf(expression));
    // Ascending is the default in SQL, so no word is written for it.
    if (Rows[i].SortType == qbsDescending)
      term->SetOrderDir(TSQLBuilder::GetAsKeyword(QStringLiteral("DESC")));
    stmt.OrderingTerms().Add(std::move(term));
  }
  const QString text = stmt.Text();
  TSQLiteParserRef parser = TSQLiteParser::GetParser(text);
  return parser->PostProcessBuilderOutput();
}

// ---- Reading a statement -------------------------------------------------------------------------

namespace {

// Fills Query from the parts of a parsed SELECT. The sources have to be added first, since each
// reference is resolved against them, and RowOf then attaches later clauses to rows that earlier
// ones made. Both members are references, so the query and the lookup must outlive the reader.
struct TReader {
  TQueryBuilderQuery& Query;
  const TQueryBuilderQuery::TColumnLookup& Columns;

  // Does not return. FromSQL fills a local query, so a half-read one never reaches its caller.
  [[noreturn]] static void Refuse(const QString& what) {
    throw EQueryBuilderRefused(Tr("The query builder cannot show this statement: %1.").arg(what));
  }

  void AddSource(const TSingleSource* single) {
    const auto* table = dynamic_cast<const TSingleSourceTable*>(single);
    // Only a plain table becomes a source. The cast gives null for a null pointer too, which is
    // refused in the same way.
    if (!table)
      Refuse(Tr("a subquery or a nested join in FROM"));
    if (!table->IndexedBy().isEmpty() || table->NotIndexed())
      Refuse(Tr("INDEXED BY"));
    TQBSource source;
    source.Table = TQualifiedName::FromSQLParts(table->DatabaseName(), table->TableName());
    source.Alias = UnquoteIdentifier(table->TableAlias());
    // Without a lookup the column list starts empty, and ResolveColumn fills it with the columns
    // the statement names.
    if (Columns)
      source.Columns = Columns(source.Table);
    Query.Sources.append(source);
  }

  // The source a qualifier names: an alias, else a table without alias (schema.table when given).
  int FindSource(const QStringList& qualifier) const {
    // The first match wins and -1 means none. A two-part qualifier passes over sources with an
    // alias, because the alias hides the table's own name from the rest of the statement.
    for (int i = 0; i < Query.Sources.size(); ++i) {
      const TQBSource& s = Query.Sources[i];
      if (qualifier.size() == 1 && SameTextAscii(s.Key(), qualifier[0]))
        return i;
      if (qualifier.size() == 2 && s.Alias.isEmpty() && SameTextAscii(s.Table.Schema, qualifier[0]) &&
          SameTextAscii(s.Table.Name, qualifier[1]))
        return i;
    }
    return -1;
  }

  // The source and column of a reference, or false. An unqualified column needs one source that has it.
  bool ResolveColumn(const TItems& items, int& source, QString& column) {
    QStringList parts;
    if (!ReadColumnRef(items, parts))
      return false;
    column = parts.takeLast();
    // A bare name is searched in all column lists. Found in two sources it is ambiguous and the
    // answer is false, so it is not tied to either of them.
    if (parts.isEmpty()) {
      source = -1;
      for (int i = 0; i < Query.Sources.size(); ++i)
        if (ContainsIdentifier(Query.Sources[i].Columns, column)) {
          if (source >= 0)
            return false;
          source = i;
        }
      // A single source takes the name even when its list is empty or does not contain it.
      if (source < 0 && Query.Sources.size() == 1)
        source = 0;
    } else {
      source = FindSource(parts);
    }
    if (source < 0)
      return false;
    QStringList& known = Query.Sources[source].Columns;
    // The spelling from the list replaces the one in the statement, because FindColumnRow and
    // SameExpression compare column names by exact text. A column the list lacks is added to it,
    // so the source also shows the columns that only the statement knows.
    const auto found =
        std::find_if(known.begin(), known.end(), [&](const QString& c) { return SameIdentifier(c, column); });
    if (found == known.end())
      known.append(column);
    else
      column = *found;
    return true;
  }

  // A row for the expression: a column, an aggregate of one, or the expression as text.
  TQBRow RowFor(TItems items) {
    TQBRow row;
    int source = -1;
    QString column;
    if (ResolveColumn(items, source, column)) {
      row.Source = source;
      row.Column = column;
      return row;
    }
    const TSQLItem* function = ItemAt(items, 0);
    // The shortest call is four items: name, parenthesis, argument, parenthesis. "count(a) +
    // sum(b)" passes this test as well, but what lies between the outer items, "a) + sum(b", is no
    // column reference, so that row ends as text.
    if (items.size() >= 4 && function && (function->SQLToken() == stFunction || function->SQLToken() == stIdentifier) &&
        IsToken(ItemAt(items, 1), stOpenParen) && IsToken(ItemAt(items, items.size() - 1), stCloseParen)) {
      // The row takes the spelling of the list, so "SUM" in the statement is stored as "Sum".
      const auto aggregate = std::find_if(Aggregates().begin(), Aggregates().end(), [&](const QString& a) {
        return SameTextAscii(a, UnquoteIdentifier(function->Value()));
      });
      if (aggregate != Aggregates().end()) {
        TItems argument;
        for (std::size_t i = 2; i + 1 < items.size(); ++i)
          argument.push_back(std::move(items[i]));
        if (ResolveColumn(argument, source, column)) {
          row.Source = source;
          row.Column = column;
          row.Aggregate = *aggregate;
          return row;
        }
        // Put back what was taken, for the text below.
        for (std::size_t i = 2; i + 1 < items.size(); ++i)
          items[i] = std::move(argument[i - 2]);
      }
    }
    row.Expression = TextOf(std::move(items));
    return row;
  }

  static const QStringList& Aggregates() { return TQueryBuilderQuery::Aggregates(); }

  // Rows tied to a source compare by source, column and aggregate, so a and Sum of a are two
  // different rows. Free expressions compare by their text.
  bool SameExpression(const TQBRow& a, const TQBRow& b) {
    if (a.Source >= 0 || b.Source >= 0)
      return a.Source == b.Source && a.Column == b.Column && a.Aggregate == b.Aggregate;
    return a.Expression == b.Expression;
  }

  // The row that already shows this expression (with Pred true), or a new row without output.
  int RowOf(const TQBRow& wanted, const std::function<bool(const TQBRow&)>& free) {
    // The predicate tells whether the place the caller wants to fill is still empty in that row.
    // With a among the outputs, "a > 1 AND a < 9" puts the first criterion into the output row;
    // the second finds it occupied and gets a hidden row of its own.
    for (int i = 0; i < Query.Rows.size(); ++i)
      if (SameExpression(Query.Rows[i], wanted) && free(Query.Rows[i]))
        return i;
    TQBRow row = wanted;
    row.Output = false;
    Query.Rows.append(row);
    return static_cast<int>(Query.Rows.size()) - 1;
  }

  // A join when the term equates columns of two sources.
  bool ReadJoin(TItems& term, TQBJoinKind kind, int joined) {
    // The term must be an equals comparison with a column reference on either side. Its items are
    // moved out for the test and moved back afterwards, so after a false answer ReadCriterion
    // still gets the whole term.
    const std::size_t at = ComparisonAt(term);
    const TSQLItem* op = ItemAt(term, at);
    if (at == 0 || !op || op->SQLToken() != stOperator || (op->Value() != u"=" && op->Value() != u"=="))
      return false;
    TItems left, right;
    for (std::size_t i = 0; i < at; ++i)
      left.push_back(std::move(term[i]));
    for (std::size_t i = at + 1; i < term.size(); ++i)
      right.push_back(std::move(term[i]));
    TQBJoin join;
    join.Kind = kind;
    const bool ok = ResolveColumn(left, join.Left, join.LeftColumn) &&
                    ResolveColumn(right, join.Right, join.RightColumn) && join.Left != join.Right;
    // Put the items back for whoever reads the term next.
    for (std::size_t i = 0; i < at; ++i)
      term[i] = std::move(left[i]);
    for (std::size_t i = at + 1; i < term.size(); ++i)
      term[i] = std::move(right[i - at - 1]);
    if (!ok)
      return false;
    // A LEFT JOIN's right side is the source it brings in.
    if (kind == qbjLeft && join.Left == joined) {
      // In "FROM a LEFT JOIN b ON b.x = a.y" joined is 1 and the left column belongs to source 1.
      // The swap makes b the right side, which SQL() looks at to write LEFT JOIN.
      std::swap(join.Left, join.Right);
      std::swap(join.LeftColumn, join.RightColumn);
    }
    // Neither side belongs to the source being joined, so no line can stand for this condition,
    // and FromSQL then refuses the statement.
    if (kind == qbjLeft && join.Right != joined)
      return false;
    // The result of AddJoin is not looked at: a pair that is already joined is dropped there, and
    // the term still counts as read.
    Query.AddJoin(join);
    return true;
  }

  void ReadCriterion(TItems term, TQBCriteriaFor kind) {
    // "a + 1 > 5" is split before ">" into the row's expression "a + 1" and the criterion "> 5";
    // RowCondition puts the two together again.
    const std::size_t at = ComparisonAt(term);
    if (at > 0) {
      TItems left, rest;
      for (std::size_t i = 0; i < term.size(); ++i)
        (i < at ? left : rest).push_back(std::move(term[i]));
      const TQBRow wanted = RowFor(std::move(left));
      const int row = RowOf(wanted, [](const TQBRow& r) { return r.Criteria.isEmpty(); });
      Query.Rows[row].Criteria = TextOf(std::move(rest));
      Query.Rows[row].CriteriaFor = kind;
      return;
    }
    // There is no comparison at the top level, as in "NOT a". The whole term becomes the criterion
    // of a hidden row without an expression, and RowCondition writes it without adding an
    // operator.
    TQBRow row;
    row.Output = false;
    row.Criteria = TextOf(std::move(term));
    row.CriteriaFor = kind;
    Query.Rows.append(row);
  }
};

// More than one SELECT keyword, or a VALUES or WITH, means a statement inside the statement.
void RefuseNested(const ISQLiteParser& parser) {
  // The tokens are counted because a subquery can sit inside an expression, as in "x IN (SELECT y
  // FROM t)", where the check on the sources in FROM does not see it.
  int selects = 0;
  for (const TTokenInfo& token : parser.GetTokens()) {
    if (SameTextAscii(token.CurrentString, QStringLiteral("SELECT")))
      ++selects;
    if (SameTextAscii(token.CurrentString, QStringLiteral("WITH")))
      TReader::Refuse(Tr("WITH"));
    if (SameTextAscii(token.CurrentString, QStringLiteral("VALUES")))
      TReader::Refuse(Tr("VALUES"));
  }
  if (selects > 1)
    TReader::Refuse(Tr("a subquery or a compound SELECT"));
}

} // namespace

// Blank text gives an empty query; a statement that does not fit throws EQueryBuilderRefused.
// Sources are read first, then the ON conditions, and the output columns before WHERE, GROUP BY,
// HAVING and ORDER BY, so that these four can attach to output rows instead of adding hidden ones.
TQueryBuilderQuery TQueryBuilderQuery::FromSQL(const QString& SQL, const TColumnLookup& Columns) {
  TQueryBuilderQuery query;
  if (SQL.trimmed().isEmpty())
    return query;
  TSQLiteParser parser;
  parser.SetSQL(SQL);
  if (!parser.GetSuccessful())
    throw EQueryBuilderRefused(parser.GetErrorMessage());
  if (parser.GetSQLList().Count() != 1)
    TReader::Refuse(Tr("more than one statement"));
  if (parser.GetSQLList().First()->SQLCommand() == scWith)
    TReader::Refuse(Tr("WITH"));
  auto* select = dynamic_cast<TSelectStmt*>(parser.GetSQLList().First());
  if (!select)
    TReader::Refuse(Tr("not a SELECT"));
  if (!select->CompoundSelectCores().IsEmpty())
    TReader::Refuse(Tr("UNION, INTERSECT or EXCEPT"));
  RefuseNested(parser);
  TSelectCore* core = select->SelectCore();
  if (!core || !core->Values().IsEmpty())
    TReader::Refuse(Tr("VALUES"));
  // The query has no place for LIMIT, DISTINCT or WINDOW. They are refused because reading on
  // would silently drop them from the SQL written afterwards.
  if (!select->Limit().isEmpty())
    TReader::Refuse(Tr("LIMIT"));
  if (core->Distinct())
    TReader::Refuse(Tr("DISTINCT"));
  if (!core->WindowDefns().IsEmpty())
    TReader::Refuse(Tr("WINDOW"));
  if (!core->JoinSource())
    TReader::Refuse(Tr("no table"));

  TReader reader{query, Columns};
  TJoinSource* from = core->JoinSource();
  reader.AddSource(from->SingleSource());
  for (const auto& join : from->Joins()) {
    // Case and spacing are evened out before the search. NATURAL names no columns to draw a line
    // between, and a join is kept as inner or left only, so these operators are refused.
    const QString op = join->JoinOp().simplified().toUpper();
    if (op.contains(QStringLiteral("NATURAL")) || op.contains(QStringLiteral("RIGHT")) ||
        op.contains(QStringLiteral("FULL")))
      TReader::Refuse(op);
    reader.AddSource(join->SingleSource());
  }
  // Join conditions once every source is known: an ON may name a source that comes later.
  for (int n = 0; n < from->Joins().Count(); ++n) {
    TJoinItem* join = from->Joins()[n];
    TJoinConstraint* constraint = join->JoinConstraint();
    if (!constraint)
      continue;
    if (!SameTextAscii(constraint->Kind(), QStringLiteral("ON")) || !constraint->Expr())
      TReader::Refuse(Tr("USING"));
    // "LEFT OUTER JOIN" counts as left too. The first table in FROM is source 0, so join n brought
    // in source n + 1, and that index goes to ReadJoin.
    const TQBJoinKind kind = join->JoinOp().toUpper().contains(QStringLiteral("LEFT")) ? qbjLeft : qbjInner;
    for (TItems& term : SplitAtAnd(TakeFlat(*constraint->Expr())))
      if (!reader.ReadJoin(term, kind, n + 1)) {
        if (kind == qbjLeft)
          TReader::Refuse(Tr("a LEFT JOIN condition other than equal columns"));
        // An inner join's other conditions filter as a WHERE does.
        reader.ReadCriterion(std::move(term), qbcValues);
      }
  }

  for (const auto& column : core->Columns()) {
    if (column->All()) {
      // A plain star adds no row; when there is no output row, SQL() writes the star again.
      if (column->TableName().isEmpty())
        continue;
      const int source =
          reader.FindSource(column->DatabaseName().isEmpty() ? QStringList{UnquoteIdentifier(column->TableName())}
                                                             : QStringList{UnquoteIdentifier(column->DatabaseName()),
                                                                           UnquoteIdentifier(column->TableName())});
      if (source < 0)
        TReader::Refuse(column->Text());
      // A row names a single column, so "t.*" is spelled out: with the known columns a and b it
      // gives two output rows.
      for (const QString& name : query.Sources[source].Columns)
        query.SetColumnOutput(source, name, true);
      continue;
    }
    TItems items;
    if (column->Expr()) {
      items = TakeFlat(*column->Expr());
    } else {
      // A result column without a parsed expression is read again from its own text, so that both
      // cases hand flat items to RowFor.
      auto expr = std::make_unique<TExpr>();
      expr->SetText(column->Text());
      items = TakeFlat(*expr);
    }
    TQBRow row = reader.RowFor(std::move(items));
    row.Alias = UnquoteIdentifier(column->ColumnAlias());
    query.Rows.append(row);
  }

  if (core->Where())
    for (TItems& term : SplitAtAnd(TakeFlat(*core->Where()))) {
      StripEnclosingParens(term);
      // No source is being brought in here, hence -1; ReadJoin looks at that argument only for a
      // left join.
      if (!reader.ReadJoin(term, qbjInner, -1))
        reader.ReadCriterion(std::move(term), qbcValues);
    }

  // Numbers start at 1, since SQL() treats 0 as unnumbered. The counter is set back before ORDER
  // BY because group and sort numbers are counted separately.
  int order = 0;
  for (auto& term : core->GroupByTerms()) {
    const TQBRow wanted = reader.RowFor(TakeFlat(*term));
    const int row = reader.RowOf(wanted, [](const TQBRow& r) { return !r.Grouping; });
    query.Rows[row].Grouping = true;
    query.Rows[row].GroupOrder = ++order;
  }
  if (core->Having())
    for (TItems& term : SplitAtAnd(TakeFlat(*core->Having()))) {
      StripEnclosingParens(term);
      reader.ReadCriterion(std::move(term), qbcGroups);
    }

  order = 0;
  for (const auto& term : select->OrderingTerms()) {
    TItems items = TakeFlat(*term->Expr());
    // A row keeps only a direction and a number for sorting, so a collation would be lost.
    if (!term->Collate().isEmpty())
      TReader::Refuse(Tr("COLLATE in ORDER BY"));
    TQBRow wanted = reader.RowFor(std::move(items));
    // A name alone may be an output's alias.
    int row = -1;
    if (wanted.Source < 0)
      for (int i = 0; i < query.Rows.size() && row < 0; ++i)
        if (query.Rows[i].Output && !query.Rows[i].Alias.isEmpty() &&
            SameIdentifier(QuoteRawIdentifier(query.Rows[i].Alias), wanted.Expression))
          row = i;
    if (row < 0)
      row = reader.RowOf(wanted, [](const TQBRow& r) { return r.SortType == qbsNone; });
    query.Rows[row].SortType = SameTextAscii(term->OrderDir(), QStringLiteral("DESC")) ? qbsDescending : qbsAscending;
    query.Rows[row].SortOrder = ++order;
  }
  // A statement says nothing about positions, so the boxes are lined up in source order.
  query.Rearrange();
  return query;
}

// ---- Layout --------------------------------------------------------------------------------------

namespace {

const QString cRoot = QStringLiteral("QueryBuilderLayout");

QString SortName(TQBSortType t) {
  return t == qbsAscending ? QStringLiteral("asc") : t == qbsDescending ? QStringLiteral("desc") : QString();
}

// XML holds no control character but tab, line feed and carriage return, neither U+FFFE nor U+FFFF,
// and no half of a surrogate pair alone: a text with one of those is written escaped, in an
// attribute of its own ("table" becomes "tableEscaped"), so that every layout written reads back and
// every other text keeps its plain form.
const QString cEscapedSuffix = QStringLiteral("Escaped");

bool XmlCanHold(QStringView Text) {
  for (qsizetype i = 0; i < Text.size(); ++i) {
    const char16_t c = Text[i].unicode();
    if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
      return false;
    if (c == 0xFFFE || c == 0xFFFF)
      return false;
    if (QChar::isHighSurrogate(c) && i + 1 < Text.size() && QChar::isLowSurrogate(Text[i + 1].unicode())) {
      // Steps over the second half of the pair; the loop itself steps over the first. A half
      // without its partner falls through to the test below and fails.
      ++i;
      continue;
    }
    if (QChar::isSurrogate(c))
      return false;
  }
  return true;
}

// "\\" for a backslash, "\\uXXXX" (four hexadecimal digits) for any unit XML cannot hold.
QString EscapeLayoutText(QStringView Text) {
  QString escaped;
  for (qsizetype i = 0; i < Text.size(); ++i) {
    const char16_t c = Text[i].unicode();
    if (c == u'\\') {
      escaped += QStringLiteral("\\\\");
      continue;
    }
    const qsizetype length =
        QChar::isHighSurrogate(c) && i + 1 < Text.size() && QChar::isLowSurrogate(Text[i + 1].unicode()) ? 2 : 1;
    const QStringView unit = Text.mid(i, length);
    if (XmlCanHold(unit)) {
      escaped += unit;
      i += length - 1;
    } else {
      escaped += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
    }
  }
  return escaped;
}

// The text EscapeLayoutText made; false for one it cannot have made.
bool UnescapeLayoutText(QStringView Text, QString& Out) {
  Out.clear();
  for (qsizetype i = 0; i < Text.size(); ++i) {
    if (Text[i] != u'\\') {
      Out += Text[i];
      continue;
    }
    if (i + 1 < Text.size() && Text[i + 1] == u'\\') {
      Out += u'\\';
      ++i;
      continue;
    }
    if (i + 5 >= Text.size() || Text[i + 1] != u'u')
      return false;
    bool ok = false;
    const uint unit = Text.mid(i + 2, 4).toUInt(&ok, 16);
    if (!ok)
      return false;
    Out += QChar(char16_t(unit));
    i += 5;
  }
  return true;
}

void WriteLayoutText(QXmlStreamWriter& Xml, const QString& Name, const QString& Value) {
  // In the plain form backslashes are not doubled. The attribute's name alone tells the reader
  // which form it has, so the two must not be mixed.
  if (XmlCanHold(Value))
    Xml.writeAttribute(Name, Value);
  else
    Xml.writeAttribute(Name + cEscapedSuffix, EscapeLayoutText(Value));
}

// The text of attribute Name, escaped or plain; Ok turns false for an escaped form that does not read.
QString ReadLayoutText(const QXmlStreamAttributes& Attributes, const QString& Name, bool& Ok) {
  const QString escapedName = Name + cEscapedSuffix;
  // The escaped attribute wins when it is there. If neither is present the text is empty and Ok
  // stays as it was, so leaving out an alias is no error.
  if (!Attributes.hasAttribute(escapedName))
    return Attributes.value(Name).toString();
  QString value;
  if (!UnescapeLayoutText(Attributes.value(escapedName), value))
    Ok = false;
  return value;
}

} // namespace

QString TQueryBuilderQuery::ToLayout() const {
  QString text;
  QXmlStreamWriter xml(&text);
  xml.setAutoFormatting(true);
  xml.writeStartDocument();
  xml.writeStartElement(cRoot);
  xml.writeAttribute(QStringLiteral("version"), QString::number(LayoutVersion));
  // Sources have to come before joins and rows, which refer to them by index: FromLayout checks an
  // index against the sources it has read so far and refuses a layout in another order.
  for (const TQBSource& s : Sources) {
    xml.writeStartElement(QStringLiteral("Source"));
    WriteLayoutText(xml, QStringLiteral("schema"), s.Table.Schema);
    WriteLayoutText(xml, QStringLiteral("table"), s.Table.Name);
    WriteLayoutText(xml, QStringLiteral("alias"), s.Alias);
    xml.writeAttribute(QStringLiteral("x"), QString::number(s.Position.x()));
    xml.writeAttribute(QStringLiteral("y"), QString::number(s.Position.y()));
    for (const QString& c : s.Columns) {
      xml.writeStartElement(QStringLiteral("Column"));
      WriteLayoutText(xml, QStringLiteral("name"), c);
      xml.writeEndElement();
    }
    xml.writeEndElement();
  }
  for (const TQBJoin& j : Joins) {
    xml.writeStartElement(QStringLiteral("Join"));
    xml.writeAttribute(QStringLiteral("left"), QString::number(j.Left));
    WriteLayoutText(xml, QStringLiteral("leftColumn"), j.LeftColumn);
    xml.writeAttribute(QStringLiteral("right"), QString::number(j.Right));
    WriteLayoutText(xml, QStringLiteral("rightColumn"), j.RightColumn);
    xml.writeAttribute(QStringLiteral("kind"), j.Kind == qbjLeft ? QStringLiteral("left") : QStringLiteral("inner"));
    xml.writeEndElement();
  }
  for (const TQBRow& r : Rows) {
    xml.writeStartElement(QStringLiteral("Row"));
    xml.writeAttribute(QStringLiteral("output"), r.Output ? QStringLiteral("1") : QStringLiteral("0"));
    xml.writeAttribute(QStringLiteral("source"), QString::number(r.Source));
    WriteLayoutText(xml, QStringLiteral("column"), r.Column);
    WriteLayoutText(xml, QStringLiteral("expression"), r.Expression);
    WriteLayoutText(xml, QStringLiteral("aggregate"), r.Aggregate);
    WriteLayoutText(xml, QStringLiteral("alias"), r.Alias);
    xml.writeAttribute(QStringLiteral("sort"), SortName(r.SortType));
    xml.writeAttribute(QStringLiteral("sortOrder"), QString::number(r.SortOrder));
    xml.writeAttribute(QStringLiteral("grouping"), r.Grouping ? QStringLiteral("1") : QStringLiteral("0"));
    xml.writeAttribute(QStringLiteral("groupOrder"), QString::number(r.GroupOrder));
    xml.writeAttribute(QStringLiteral("criteriaFor"),
                       r.CriteriaFor == qbcGroups ? QStringLiteral("groups") : QStringLiteral("values"));
    WriteLayoutText(xml, QStringLiteral("criteria"), r.Criteria);
    xml.writeEndElement();
  }
  xml.writeEndElement();
  xml.writeEndDocument();
  return text;
}

// Reads into a local query that replaces Query only at the very end, so after a failure Query is
// unchanged and Error holds the reason. Blank text is no failure: it clears Query and answers
// true.
bool TQueryBuilderQuery::FromLayout(const QString& Text, TQueryBuilderQuery& Query, QString& Error) {
  Error.clear();
  if (Text.trimmed().isEmpty()) {
    Query.Clear();
    return true;
  }
  TQueryBuilderQuery read;
  QXmlStreamReader xml(Text);
  const auto fail = [&Error](const QString& why) {
    Error = why;
    return false;
  };
  if (!xml.readNextStartElement() || xml.name() != cRoot)
    return fail(Tr("The text is not a query builder layout."));
  if (xml.attributes().value(QStringLiteral("version")) != QString::number(LayoutVersion))
    return fail(Tr("The layout is of another version (%1).").arg(xml.attributes().value(QStringLiteral("version"))));
  // The flag can only go from true to false here, so one absent or unreadable number is remembered
  // and fails the whole layout after the loop.
  const auto number = [](const QXmlStreamAttributes& a, const char* name, bool& ok) {
    bool good = false;
    const double value = a.value(QLatin1String(name)).toDouble(&good);
    ok = ok && good;
    return value;
  };
  bool ok = true;
  while (ok && xml.readNextStartElement()) {
    const QXmlStreamAttributes a = xml.attributes();
    const auto text = [&a, &ok](const char* name) { return ReadLayoutText(a, QLatin1String(name), ok); };
    if (xml.name() == u"Source") {
      TQBSource s;
      s.Table = TQualifiedName(text("schema"), text("table"));
      s.Alias = text("alias");
      s.Position = QPointF(number(a, "x", ok), number(a, "y", ok));
      // Each child is skipped to its end before the next is read, and children other than Column
      // are passed over without an error.
      while (xml.readNextStartElement()) {
        if (xml.name() == u"Column")
          s.Columns.append(ReadLayoutText(xml.attributes(), QStringLiteral("name"), ok));
        xml.skipCurrentElement();
      }
      ok = ok && !s.Table.Name.isEmpty();
      read.Sources.append(s);
      // The inner loop has already consumed the end of Source. Going on to skipCurrentElement
      // below would swallow the elements that follow it.
      continue;
    }
    if (xml.name() == u"Join") {
      TQBJoin j;
      j.Left = static_cast<int>(number(a, "left", ok));
      j.Right = static_cast<int>(number(a, "right", ok));
      j.LeftColumn = text("leftColumn");
      j.RightColumn = text("rightColumn");
      j.Kind = text("kind") == u"left" ? qbjLeft : qbjInner;
      ok = ok && j.Left >= 0 && j.Right >= 0 && j.Left < read.Sources.size() && j.Right < read.Sources.size();
      read.Joins.append(j);
    } else if (xml.name() == u"Row") {
      TQBRow r;
      r.Output = text("output") == u"1";
      r.Source = static_cast<int>(number(a, "source", ok));
      r.Column = text("column");
      r.Expression = text("expression");
      r.Aggregate = text("aggregate");
      r.Alias = text("alias");
      r.SortType = text("sort") == u"asc" ? qbsAscending : text("sort") == u"desc" ? qbsDescending : qbsNone;
      r.SortOrder = static_cast<int>(number(a, "sortOrder", ok));
      r.Grouping = text("grouping") == u"1";
      r.GroupOrder = static_cast<int>(number(a, "groupOrder", ok));
      r.CriteriaFor = text("criteriaFor") == u"groups" ? qbcGroups : qbcValues;
      r.Criteria = text("criteria");
      // Source -1 stands for a row without a source. The aggregate must be empty or spelled
      // exactly as in Aggregates().
      ok = ok && r.Source >= -1 && r.Source < read.Sources.size() &&
           (r.Aggregate.isEmpty() || Aggregates().contains(r.Aggregate));
      read.Rows.append(r);
    } else {
      // An unknown element at this level makes the layout unreadable, unlike one inside a Source.
      ok = false;
    }
    xml.skipCurrentElement();
  }
  // Text that is cut off or malformed ends the loop too, with ok still true, so the XML reader is
  // asked as well; its own message is preferred when it has one.
  if (!ok || xml.hasError())
    return fail(xml.hasError() ? xml.errorString() : Tr("The layout holds an entry that does not read."));
  Query = std::move(read);
  return true;
}

// ---- Backquotes ----------------------------------------------------------------------------------

QString ConvertBackquotes(const QString& SQL) {
  if (!SQL.contains(u'`'))
    return SQL;
  // Only the quoted names change; everything else (comments and line breaks included) stays in place.
  QString result;
  int done = 0;
  ScanTokens(QStringView(SQL), [&](const TTokenSpan& token) {
    // Other tokens are passed over without being copied. Their text follows later in one stretch,
    // from done up to the next quoted name, together with the spaces between them.
    if (token.Size < 2 || SQL.at(token.Start) != u'`' || SQL.at(token.Start + token.Size - 1) != u'`')
      return;
    result += QStringView(SQL).mid(done, token.Start - done);
    QString name = SQL.mid(token.Start + 1, token.Size - 2);
    // Inside backquotes a doubled backquote stands for one, so `a``b` is the name a`b, which is
    // then quoted anew with brackets.
    name.replace(QStringLiteral("``"), QStringLiteral("`"));
    result += QuoteRawIdentifierWith(name, QStringLiteral("[]"));
    done = token.Start + token.Size;
  });
  // The rest after the last converted name; with no conversion done is 0 and this is the whole
  // text.
  result += QStringView(SQL).mid(done);
  return result;
}
