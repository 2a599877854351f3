/*
 * Writes CREATE TABLE and the parts it is made of: type names, indexed columns, REFERENCES
 * clauses, constraints and column definitions. The table's text is built from the top down, with
 * each level asking its parts for their text and adding the separators between them. Constraint
 * objects therefore start without a blank or comma, while the clauses written directly into a
 * column definition bring a leading blank. An empty field generally means that its clause is left
 * out, and the order of the clauses is fixed here rather than taken from the source text.
 */
#include "SQLite3.SQLClasses.Table.h"

#include "SQLite3.SQLClasses.Tools.h"
#include "SQLite3.SplitSQL.h"

#include <algorithm>

using namespace sqlwriting;

namespace {

// " CONSTRAINT name" when the part of a column definition is named.
void AppendColumnConstraintName(TSQLBuilder& sb, const QString& name) {
  // An unnamed part gets no prefix. Callers must write the constraint's own keywords directly
  // after this call, because the name belongs to whatever follows it.
  if (name.isEmpty())
    return;
  sb.AppendKeyword(QStringLiteral(" CONSTRAINT "));
  sb.AppendIdentifier(name);
}

// Takes only the resolution word: IGNORE gives " ON CONFLICT IGNORE", and an empty one writes
// nothing.
void AppendConflictClause(TSQLBuilder& sb, const QString& resolution) {
  if (!resolution.isEmpty())
    sb.AppendKeyword(QStringLiteral(" ON CONFLICT ") + resolution);
}

// Only quotes that open and close with the same character count, so square brackets are not among
// them.
bool IsQuoteChar(QChar c) { return c == u'\'' || c == u'"' || c == u'`'; }

// Characters that make a DEFAULT value more than one plain word or number.
bool IsOperatorChar(QChar c) { return QStringView(u"\"$%&'()*+,-./:;<=>?@`|").contains(c); }

// Trimmed text that opens with "(" whose partner is the final ")".
bool IsOneParenthesisedGroup(const QString& text) {
  const QString trimmed = TrimBlanks(text);
  // The length test comes first because front() and back() must not be called on an empty string.
  if (trimmed.size() < 2 || trimmed.front() != u'(' || trimmed.back() != u')')
    return false;
  // The opening parenthesis is already counted and the last character is left out of the scan. If
  // the depth falls to 0 before the end, the first parenthesis was closed early: in "(1)+(2)" that
  // happens at the third character, so the text is not one group.
  int depth = 1;
  const QStringView inside = QStringView(trimmed).first(trimmed.size() - 1);
  for (qsizetype i = 1; i < inside.size(); ++i) {
    // Parentheses inside quotes or comments must not change the depth. In "(')')" the quoted part
    // is jumped over, and the text still counts as one group.
    const qsizetype after = SkipQuotedOrComment(inside, i);
    if (after > i) {
      // One less than the position after the skipped part, because the loop adds one.
      i = after - 1;
      continue;
    }
    const QChar c = inside.at(i);
    if (c == u'(')
      ++depth;
    else if (c == u')' && --depth == 0)
      return false;
  }
  return true;
}

} // namespace

// Gives a DEFAULT value the parentheses SQLite wants around an expression. 5 and CURRENT_TIMESTAMP
// contain no operator character and stay bare, -1 becomes (-1), (a+b) is already one group and
// stays, and (1)+(2) becomes ((1)+(2)).
QString EncloseInParentheses(const QString& text) {
  if (text.size() >= 2 && IsQuoteChar(text.front()) && text.back() == text.front())
    return text;
  if (std::none_of(text.begin(), text.end(), IsOperatorChar))
    return text;
  if (IsOneParenthesisedGroup(text))
    return text;
  return u'(' + text + u')';
}

// ---- Type, indexed column, REFERENCES ------------------------------------------------------------

QString TTypeName::Name() const { return FNames.join(u' ').trimmed(); }

QString TTypeName::Text() const {
  QStringList words;
  words.reserve(FNames.size());
  // A quoted word stays as it was written: the engine keeps the declared type as text, and quoted
  // again with another pair it reads as another type ("[a b](10, 2)" declares "a b](10, 2").
  for (const QString& word : FNames)
    words.append(IsQuotedIdentifier(word) ? word : QuoteIdentifierIfNeeded(word));
  QString result = words.join(u' ');
  // The scale is written only along with a size: DECIMAL with 10 and 2 gives DECIMAL(10, 2), while
  // a scale alone is ignored.
  if (!FSize.isEmpty()) {
    result += u'(' + FSize;
    if (!FScale.isEmpty())
      result += QStringLiteral(", ") + FScale;
    result += u')';
  }
  return result;
}

TIndexColumn::TIndexColumn(std::unique_ptr<TExpr> expr, const QString& columnName, const QString& collation,
                           const QString& orderDir)
    : FCollation(collation), FOrderDir(orderDir), FColumnName(columnName), FExpr(std::move(expr)) {}

TIndexColumn::TIndexColumn(const TIndexColumn& source)
    : TSQLBase(), FCollation(source.FCollation), FOrderDir(source.FOrderDir), FColumnName(source.FColumnName) {
  // The expression has a single owner, so the copy gets its own tree by parsing the source's text
  // again. The base part starts fresh and takes nothing from the source.
  SetExprText(source.ExprText());
}

QString TIndexColumn::ExprText() const { return TextOf(FExpr.get()); }

// Setting the text it already has keeps the present tree, so pointers into it stay valid. Any
// other value frees the tree first, and an empty one leaves no expression, so that Text() falls
// back to the column name.
void TIndexColumn::SetExprText(const QString& value) {
  if (value == ExprText())
    return;
  FExpr.reset();
  if (!value.isEmpty())
    FExpr = ParseExpressionText(value);
}

QString TIndexColumn::Text() const {
  TSQLBuilder sb;
  // The expression wins over the column name when both are set.
  if (FExpr)
    sb.Append(IndentText(FExpr->Text(), 0, false));
  else
    sb.AppendIdentifier(FColumnName);
  // COLLATE has to precede the sort direction in SQLite's grammar, as in "a COLLATE NOCASE DESC".
  if (!FCollation.isEmpty()) {
    sb.AppendKeyword(QStringLiteral(" COLLATE "));
    sb.AppendIdentifier(FCollation);
  }
  if (!FOrderDir.isEmpty()) {
    sb.Append(QStringLiteral(" "));
    sb.AppendKeyword(FOrderDir);
  }
  return sb.ToString();
}

// Merges one rule into the clause, so it can be called once for each rule. A later rule for the
// same event replaces the earlier action, while a rule without a MATCH name keeps the one already
// stored.
void TForeignKeyClause::ProcessRule(const TForeignKeyRule& rule) {
  switch (rule.When) {
  case fkwOnDelete:
    FOnDeleteAction = rule.Action;
    break;
  case fkwOnUpdate:
    FOnUpdateAction = rule.Action;
    break;
  case fkwUnknown:
    break;
  }
  if (!rule.MatchIdentifier.isEmpty())
    FMatchIdentifier = rule.MatchIdentifier;
}

QString TForeignKeyClause::Text() const {
  TSQLBuilder sb;
  sb.AppendKeyword(QStringLiteral("REFERENCES "));
  sb.AppendIdentifier(FParentTable);
  // Without columns the parentheses are left out, and the reference then means the parent's
  // primary key.
  if (!FParentColumns.isEmpty())
    sb.Append(u'(' + JoinIdentifiers(FParentColumns) + u')');
  if (!FOnDeleteAction.isEmpty())
    sb.AppendKeyword(QStringLiteral(" ON DELETE ") + FOnDeleteAction);
  if (!FOnUpdateAction.isEmpty())
    sb.AppendKeyword(QStringLiteral(" ON UPDATE ") + FOnUpdateAction);
  if (!FMatchIdentifier.isEmpty())
    sb.AppendKeyword(QStringLiteral(" MATCH ") + FMatchIdentifier);
  // SQLite reads INITIALLY as a continuation of DEFERRABLE, so these two must stay in this order.
  if (!FDeferrable.isEmpty())
    sb.AppendKeyword(u' ' + FDeferrable);
  if (!FInitially.isEmpty())
    sb.AppendKeyword(QStringLiteral(" INITIALLY ") + FInitially);
  return sb.ToString();
}

// ---- Constraints ---------------------------------------------------------------------------------

QString TConstraint::Text() const {
  if (FConstraintName.isEmpty())
    return QString();
  return TSQLBuilder::GetAsKeyword(QStringLiteral("CONSTRAINT ")) + TSQLBuilder::GetAsIdentifier(FConstraintName);
}

QString TConstraint::NamePart() const {
  // The qualified call bypasses the virtual one. A plain Text() would run the derived method,
  // which calls NamePart() again and would never end.
  const QString name = TConstraint::Text();
  return name.isEmpty() ? name : name + u' ';
}

QString TCheckConstraint::Text() const {
  TSQLBuilder sb;
  sb.Append(NamePart());
  sb.AppendKeyword(QStringLiteral("CHECK("));
  // A parsed expression is preferred; the stored text is used only when there is none.
  if (FExpr)
    sb.Append(IndentText(FExpr->Text(), sb.CurrentCol(), false));
  else
    sb.Append(TrimBlanks(FExprText));
  sb.Append(QStringLiteral(")"));
  return sb.ToString();
}

// At column level the constraint goes straight to REFERENCES. The table-level form below first
// names the child columns after FOREIGN KEY.
QString TForeignKeyColumnConstraint::Text() const { return NamePart() + TextOf(ForeignKeyClause()); }

QString TUniqueTableConstraint::Text() const {
  TSQLBuilder sb;
  sb.Append(NamePart());
  sb.AppendKeyword(QStringLiteral("UNIQUE"));
  if (!FColumns->IsEmpty())
    sb.Append(u'(' + JoinTexts(*FColumns, QStringLiteral(", ")) + u')');
  AppendConflictClause(sb, FConflictClause);
  return sb.ToString();
}

QString TForeignKeyTableConstraint::Text() const {
  TSQLBuilder sb;
  sb.Append(NamePart());
  sb.AppendKeyword(QStringLiteral("FOREIGN KEY"));
  if (!FColumns.isEmpty())
    sb.Append(u'(' + JoinIdentifiers(FColumns) + u')');
  sb.Append(u' ' + TextOf(ForeignKeyClause()));
  return sb.ToString();
}

// ---- Column definition and table -----------------------------------------------------------------

QString TColumnDef::Text() const {
  TSQLBuilder sb;
  sb.AppendIdentifier(FColumnName);
  // Tests the name rather than the full text, so a column without type words gets no type even if
  // a size is set.
  if (!FTypeName->Name().isEmpty())
    sb.Append(u' ' + FTypeName->Text());
  if (FPrimaryKey) {
    AppendColumnConstraintName(sb, FPrimaryKeyConstraintName);
    sb.AppendKeyword(QStringLiteral(" PRIMARY KEY"));
    if (!FPrimaryKeyOrderDir.isEmpty())
      sb.Append(u' ' + FPrimaryKeyOrderDir);
    // The conflict clause has to stand between the sort direction and AUTOINCREMENT, as SQLite's
    // grammar demands.
    AppendConflictClause(sb, FPrimaryKeyConflictClause);
    if (FPrimaryKeyAutoincrement)
      sb.AppendKeyword(QStringLiteral(" AUTOINCREMENT"));
  }
  // NULL wins if both flags are set. The two share one constraint name and one conflict clause.
  if (FNull || FNotNull) {
    AppendColumnConstraintName(sb, FNotNullConstraintName);
    sb.AppendKeyword(FNull ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL"));
    AppendConflictClause(sb, FNotNullConflictClause);
  }
  if (FUnique) {
    AppendColumnConstraintName(sb, FUniqueConstraintName);
    sb.AppendKeyword(QStringLiteral(" UNIQUE"));
    AppendConflictClause(sb, FUniqueConflictClause);
  }
  // The value is SQL text, so an empty string means no default, and an empty text default must be
  // held as two quotes. A Boolean false still passes, since it converts to "false".
  if (FDefaultValue.isValid() && !FDefaultValue.toString().isEmpty()) {
    AppendColumnConstraintName(sb, FDefaultConstraintName);
    sb.AppendKeyword(QStringLiteral(" DEFAULT "));
    if (FDefaultValue.typeId() == QMetaType::Bool)
      sb.AppendKeyword(FDefaultValue.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
    else
      sb.Append(EncloseInParentheses(FDefaultValue.toString()));
  }
  if (!FCollateValue.isEmpty()) {
    AppendColumnConstraintName(sb, FCollateConstraintName);
    sb.AppendKeyword(QStringLiteral(" COLLATE "));
    AppendStoredName(sb, FCollateValue);
  }
  if (!FGeneratedExpr.isEmpty()) {
    AppendColumnConstraintName(sb, FGeneratedConstraintName);
    // Both parentheses are written here, so the expression is held without them: a*2 gives
    // "GENERATED ALWAYS AS (a*2)".
    sb.AppendKeyword(QStringLiteral(" GENERATED ALWAYS AS ("));
    sb.Append(FGeneratedExpr + u')');
    if (!FGeneratedStorage.isEmpty())
      sb.AppendKeyword(u' ' + FGeneratedStorage);
  }
  // These objects write their own CONSTRAINT name through NamePart(), so only the separating blank
  // is added.
  for (const auto& foreignKey : *FForeignKeys)
    sb.Append(u' ' + foreignKey->Text());
  for (const auto& check : *FCheckConstraints)
    sb.Append(u' ' + check->Text());
  return sb.ToString();
}

QString TCreateTableStmt::Text() const {
  TSQLBuilder sb;
  QString head = QStringLiteral("CREATE ");
  if (FTemporary)
    head += QStringLiteral("TEMPORARY ");
  else if (FTemp)
    head += QStringLiteral("TEMP ");
  head += QStringLiteral("TABLE ");
  if (FIfNotExists)
    head += QStringLiteral("IF NOT EXISTS ");
  sb.AppendKeyword(head);
  AppendQualifier(sb, FDatabaseName);
  sb.AppendIdentifier(FTableName);
  // SQLite allows no column list, constraints or table options with AS SELECT, so the text ends
  // here and those fields are ignored.
  if (FAsSelectStmt) {
    sb.AppendKeyword(QStringLiteral(" AS "));
    sb.Append(FAsSelectStmt->Text());
    return sb.ToString();
  }

  sb.Append(QStringLiteral("("));
  // A single column stays on the line of the opening parenthesis; several columns each start a new
  // indented line.
  if (FColumnDefs->Count() == 1) {
    sb.Append(FColumnDefs->First()->Text());
  } else {
    for (int i = 0; i < FColumnDefs->Count(); ++i) {
      if (i > 0)
        sb.Append(QStringLiteral(", "));
      sb.Append(NewIndentedLine() + FColumnDefs->Items(i)->Text());
    }
  }
  // Starts with a comma, so it relies on at least one column having been written before it.
  const QString nextConstraint = QStringLiteral(", ") + NewIndentedLine();
  if (!FPrimaryKeyColumns->IsEmpty()) {
    sb.Append(nextConstraint);
    if (!FPrimaryKeyConstraintName.isEmpty()) {
      sb.AppendKeyword(QStringLiteral("CONSTRAINT "));
      sb.AppendIdentifier(FPrimaryKeyConstraintName);
      sb.Append(QStringLiteral(" "));
    }
    sb.AppendKeyword(QStringLiteral("PRIMARY KEY"));
    sb.Append(u'(' + JoinTexts(*FPrimaryKeyColumns, QStringLiteral(", ")));
    // In a table constraint AUTOINCREMENT belongs inside the parentheses, after the last column,
    // and the conflict clause outside: "PRIMARY KEY(id AUTOINCREMENT) ON CONFLICT FAIL".
    if (FPrimaryKeyAutoincrement)
      sb.AppendKeyword(QStringLiteral(" AUTOINCREMENT"));
    sb.Append(QStringLiteral(")"));
    AppendConflictClause(sb, FPrimaryKeyConflictClause);
  }
  for (const auto& foreignKey : *FForeignKeys)
    sb.Append(nextConstraint + foreignKey->Text());
  for (const auto& check : *FCheckConstraints)
    sb.Append(nextConstraint + check->Text());
  for (const auto& unique : *FUniqueConstraints)
    sb.Append(nextConstraint + unique->Text());
  sb.Append(QStringLiteral(")"));
  if (FStrict)
    sb.AppendKeyword(QStringLiteral(" STRICT"));
  if (FWithoutRowid) {
    // Table options are separated by commas, so both together read ") STRICT, WITHOUT ROWID".
    if (FStrict)
      sb.Append(QStringLiteral(","));
    sb.AppendKeyword(QStringLiteral(" WITHOUT ROWID"));
  }
  return sb.ToString();
}
