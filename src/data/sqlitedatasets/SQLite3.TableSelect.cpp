/*
 * Turns a table's facts and a data set's settings into SELECT text through pure functions that
 * share no state. BuildTableSelect picks one of two bases, then appends the WHERE terms, the order
 * and the LIMIT in the sequence SQL grammar demands. Column names are quoted on the way in, but
 * the filter, the order clause and the parameter names are inserted verbatim, so the caller must
 * supply them as valid SQL.
 */
#include "SQLite3.TableSelect.h"

#include "Data.QuoteTools.h"

namespace {

// Names are matched regardless of case: fields a, b with descending B sort by a, then by b DESC.
QString OrderItems(const QStringList& fields, const QStringList& descending) {
  QStringList items;
  for (const QString& field : fields)
    items << QuoteRawIdentifier(field) +
                 (descending.contains(field, Qt::CaseInsensitive) ? QStringLiteral(" DESC") : QString());
  return items.join(QStringLiteral(", "));
}

QString OrderBy(const TTableFacts& facts, const TTableSelectSettings& settings) {
  if (!settings.IndexFieldNames.isEmpty())
    return OrderItems(FieldListItems(settings.IndexFieldNames), FieldListItems(settings.DescFields));
  if (!settings.IndexName.isEmpty()) {
    for (const TIndexDef& def : facts.Indexes)
      if (def.Name == settings.IndexName)
        return OrderItems(FieldListItems(def.Fields), {});
    // A name that matches no definition leaves the rows unordered; the primary index does not step
    // in.
    return QString();
  }
  if (settings.DefaultIndex)
    return OrderItems(FieldListItems(PrimaryIndexFields(facts.Indexes)), {});
  return QString();
}

} // namespace

QStringList FieldListItems(const QString& text) {
  QStringList result;
  qsizetype pos = 0;
  while (pos < text.size()) {
    const QString item = NextListItem(text, pos, u';');
    if (!item.isEmpty())
      result << item;
  }
  return result;
}

QString PrimaryIndexFields(const TIndexDefs& indexes) {
  QString fields;
  for (const TIndexDef& def : indexes)
    if (def.Options & ixPrimary)
      fields = def.Fields;
  return fields;
}

QString TableSelectBase(const TQualifiedName& table, const TTableFacts& facts, const QStringList& columns) {
  QStringList chosen;
  for (const QString& column : columns)
    if (!facts.RowIDs.contains(column, Qt::CaseInsensitive))
      chosen << column;
  // Columns holding nothing but row-id names also end up here as "*".
  QString list = chosen.isEmpty() ? QStringLiteral("*") : JoinRawIdentifierList(chosen, true);
  // The alias fixes the result column's name, which SQLite does not guarantee without AS.
  if (!facts.RowIDs.isEmpty())
    list = facts.RowIDs.first() + QStringLiteral(" as ") + facts.RowIDs.first() + QStringLiteral(", ") + list;
  return QStringLiteral("select ") + list + QStringLiteral(" from ") + table.Quoted();
}

QString FullTextSelectBase(const TQualifiedName& table) {
  return QStringLiteral("select docid from ") + table.Quoted() + QStringLiteral(" where ") +
         QuoteRawIdentifier(table.Name) + QStringLiteral(" match '%'");
}

QString BuildTableSelect(const TQualifiedName& table, const TTableFacts& facts, const TTableSelectSettings& settings) {
  QString sql = settings.FullTextForm ? FullTextSelectBase(table) : TableSelectBase(table, facts, settings.Columns);
  QString where;
  for (qsizetype i = 0; i < settings.MasterTerms.size(); ++i) {
    const TTableSelectTerm& term = settings.MasterTerms.at(i);
    where += i == 0 ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ");
    const QString column = QuoteRawIdentifier(term.Column);
    // In SQL "= NULL" is never true, so a NULL master value needs its own test.
    if (term.Param.isEmpty())
      where += u'(' + column + QStringLiteral(" IS NULL ") + u')';
    else
      where += u'(' + column + QStringLiteral(" = ") + term.Param + u')';
  }
  if (!settings.Filter.isEmpty()) {
    // After master terms the filter needs parentheses, since AND binds tighter than OR: without
    // them "x = 1 or y = 2" would let in rows of other masters.
    if (where.isEmpty())
      where = QStringLiteral("\r\n WHERE ") + settings.Filter;
    else
      where += QStringLiteral("\r\n AND (") + settings.Filter + u')';
  }
  sql += where;
  if (settings.Ordering && !settings.OrderClause.isEmpty()) {
    sql += QStringLiteral("\r\n ") + settings.OrderClause;
  } else if (settings.Ordering) {
    const QString order = OrderBy(facts, settings);
    if (!order.isEmpty())
      sql += QStringLiteral("\r\n ORDER BY ") + order;
  }
  // SQLite takes the offset first, and a negative count means no limit: Offset 5 with Limit -1
  // gives "LIMIT 5, -1".
  if (settings.Limit >= 0 || settings.Offset > 0)
    sql += QStringLiteral("\r\n LIMIT ") + QString::number(settings.Offset) + QStringLiteral(", ") +
           QString::number(settings.Limit) + u' ';
  return sql;
}
