/*
 * Writes INSERT, UPDATE and DELETE trees back as SQL text. Text calls nest: a statement puts down
 * its keywords and asks the clauses it owns for their text, which in turn ask their expressions.
 * UPDATE and DELETE write their own heads, then share AppendTail and AppendLimit, called in that
 * order. Clause order follows SQLite's grammar, so the sequence of appends matters as much as
 * their content.
 */
#include "SQLite3.SQLClasses.DML.h"

#include "SQLite3.SQLClasses.Tools.h"

using namespace sqlwriting;

namespace {

// Each item on an indented line of its own, the items after the first preceded by ", ".
template <class T> void AppendIndentedItems(TSQLBuilder& sb, const TSQLObjectList<T>& items) {
  for (int i = 0; i < items.Count(); ++i) {
    if (i > 0)
      sb.Append(QStringLiteral(", "));
    sb.Append(NewIndentedLine() + items[i]->Text());
  }
}

// A clause keyword on a line of its own, the condition on the next line, lined up under its start.
void AppendCondition(TSQLBuilder& sb, const QString& keyword, const TExpr& condition) {
  sb.Append(LineBreak());
  sb.AppendKeyword(keyword);
  sb.Append(NewIndentedLine());
  // The column is read only after the break and indent are in the builder; read earlier, it would
  // align the condition's further lines to the wrong place.
  sb.Append(IndentText(condition.Text(), sb.CurrentCol(), false));
}

} // namespace

QString TUpdateItem::Text() const {
  // The flag decides the form, not the number of columns, so a single column written as (a) keeps
  // its parentheses.
  if (FUseColumnList)
    return u'(' + JoinIdentifiers(FColumns) + QStringLiteral(") = ") + JoinTexts(*FValues, QStringLiteral(", "));
  Assert(FColumns.size() == 1, QStringLiteral("An assignment without a column list names exactly one column"));
  return TSQLBuilder::GetAsIdentifier(FColumns.first()) + QStringLiteral(" = ") +
         (FValues->IsEmpty() ? QString() : FValues->First()->Text());
}

QString TUpsertClause::Text() const {
  TSQLBuilder sb;
  sb.AppendKeyword(QStringLiteral("ON CONFLICT"));
  // A missing target and an empty one give the same text: ON CONFLICT with no parentheses.
  if (FIndexedColumns && !FIndexedColumns->IsEmpty()) {
    sb.Append(NewIndentedLine() + u'(');
    for (int i = 0; i < FIndexedColumns->Count(); ++i) {
      if (i > 0)
        sb.Append(QStringLiteral(", ") + NewIndentedLine());
      sb.Append(FIndexedColumns->Items(i)->Text());
    }
    sb.Append(QStringLiteral(")"));
  }
  if (FConflictWhereExpr)
    AppendCondition(sb, QStringLiteral("WHERE "), *FConflictWhereExpr);
  sb.Append(LineBreak());
  sb.AppendKeyword(QStringLiteral("DO"));
  if (FNothing) {
    sb.AppendKeyword(QStringLiteral(" NOTHING"));
  } else {
    sb.Append(LineBreak());
    sb.AppendKeyword(QStringLiteral("UPDATE SET"));
    if (FUpdateList)
      AppendIndentedItems(sb, *FUpdateList);
  }
  if (FUpdateWhereExpr)
    AppendCondition(sb, QStringLiteral("WHERE"), *FUpdateWhereExpr);
  return sb.ToString();
}

QString TReturningTerm::Text() const {
  // The star wins over an expression or alias that is also set.
  if (FAll)
    return QStringLiteral("*");
  TSQLBuilder sb;
  sb.Append(IndentText(TextOf(FExpr.get()), 0, false));
  if (!FColumnAlias.isEmpty()) {
    sb.Append(QStringLiteral(" "));
    // Matters only with an alias: "x AS y" and "x y" each come back in their own form.
    if (FUseAs)
      sb.AppendKeyword(QStringLiteral("AS "));
    sb.AppendIdentifier(FColumnAlias);
  }
  return sb.ToString();
}

QString TReturningClause::Text() const {
  // The break follows the comma and adds no indent, unlike the SET items, whose comma opens the
  // line.
  return TSQLBuilder::GetAsKeyword(QStringLiteral("RETURNING ")) +
         JoinTexts(*FReturningTerms, QStringLiteral(", ") + LineBreak());
}

QString TInsertStmt::Text() const {
  TSQLBuilder sb;
  // The kind holds every word before INTO, such as INSERT OR IGNORE, so it must not contain INTO
  // itself.
  sb.AppendKeyword(FInsertKind);
  sb.AppendKeyword(QStringLiteral(" INTO "));
  AppendQualifier(sb, FDatabaseName);
  sb.AppendIdentifier(FTableName);
  if (!FAlias.isEmpty()) {
    sb.AppendKeyword(QStringLiteral(" AS "));
    sb.AppendIdentifier(FAlias);
  }
  // DEFAULT VALUES takes precedence: a column list or row source that is also set is not written.
  if (FDefaultValues) {
    sb.Append(NewIndentedLine());
    sb.AppendKeyword(QStringLiteral("DEFAULT VALUES"));
  } else {
    if (!FColumns.isEmpty()) {
      sb.Append(NewIndentedLine());
      AppendColumnNames(sb, FColumns);
    }
    if (FSelectStmt)
      sb.Append(NewIndentedLine() + FSelectStmt->Text());
  }
  // List order is kept because SQLite tries the ON CONFLICT clauses in turn.
  for (const auto& upsert : *FUpsertClauses)
    sb.Append(LineBreak() + upsert->Text());
  if (FReturningClause)
    sb.Append(LineBreak() + FReturningClause->Text());
  return sb.ToString();
}

void TRowChangeStmt::AppendTail(TSQLBuilder& sb) const {
  if (FWhereExpression) {
    sb.Append(LineBreak());
    sb.AppendKeyword(QStringLiteral("WHERE"));
    sb.Append(NewIndentedLine() + FWhereExpression->Text());
  }
  // SQLite's grammar for UPDATE and DELETE puts RETURNING before ORDER BY, so these two blocks
  // cannot be swapped.
  if (FReturningClause)
    sb.Append(LineBreak() + FReturningClause->Text());
  if (!FOrderingTerms->IsEmpty()) {
    sb.Append(LineBreak());
    sb.AppendKeyword(QStringLiteral("ORDER BY"));
    if (FOrderingTerms->Count() == 1)
      sb.Append(u' ' + FOrderingTerms->First()->Text());
    else
      AppendIndentedItems(sb, *FOrderingTerms);
  }
}

void TRowChangeStmt::AppendLimit(TSQLBuilder& sb, bool sameLineOffset) const {
  // The stored keywords, not the expressions, decide whether anything is written.
  if (FLimit.isEmpty() && FOffset.isEmpty())
    return;
  sb.Append(LineBreak() + FLimit + u' ');
  sb.Append(IndentText(TextOf(FLimitExpr.get()), sb.CurrentCol(), false));
  if (FOffset.isEmpty())
    return;
  // UPDATE gives "LIMIT 5" and "OFFSET 10" on two lines, DELETE gives "LIMIT 5 OFFSET 10". With a
  // comma SQLite reads the first number as the offset, so both values stay in written order.
  sb.Append((sameLineOffset ? QStringLiteral(" ") : LineBreak()) + FOffset + u' ');
  sb.Append(IndentText(TextOf(FOffsetExpr.get()), sb.CurrentCol(), false));
}

QString TUpdateStmt::Text() const {
  TSQLBuilder sb;
  sb.AppendKeyword(FUpdateKind);
  sb.Append(NewIndentedLine() + TextOf(QualifiedTableName()));
  sb.Append(LineBreak());
  sb.AppendKeyword(QStringLiteral("SET"));
  AppendIndentedItems(sb, *FUpdateList);
  // FROM has to stand between the assignments and the WHERE that AppendTail writes.
  if (FJoinSource) {
    sb.Append(LineBreak());
    sb.AppendKeyword(QStringLiteral("FROM"));
    sb.Append(NewIndentedLine() + FJoinSource->Text());
  }
  AppendTail(sb);
  AppendLimit(sb, false);
  return sb.ToString();
}

QString TDeleteStmt::Text() const {
  TSQLBuilder sb;
  sb.AppendKeyword(QStringLiteral("DELETE FROM") + NewIndentedLine());
  sb.Append(TextOf(QualifiedTableName()));
  AppendTail(sb);
  AppendLimit(sb, true);
  return sb.ToString();
}
