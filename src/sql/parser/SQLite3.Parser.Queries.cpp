// The statement analysis queries: what kind of statement a text is, which tables a SELECT reads and
// which of its columns come straight from a table, how it splits around FROM, and what the scanned
// tokens hold (parameters, extension calls). Every query answers from what the parse produced and
// never raises for a failed parse.

#include "SQLite3.Parser.Queries.h"

#include "Data.QuoteTools.h"
#include "SQLite3.Extensions.h"
#include "SQLite3.InfoRecs.h"
#include "SQLite3.Parser.h"
#include "SQLite3.ParserTools.h"
#include "SQLite3.SQLClasses.DML.h"
#include "SQLite3.SQLClasses.Misc.h"
#include "SQLite3.SQLClasses.Table.h"
#include "System.Unicode.Tools.h"

#include <functional>

namespace {

// A dynamic_cast of a null pointer is null as well, so the caller has to test the result before
// using it.
const TSQLItem* AsItem(const TSQLBase* object) { return dynamic_cast<const TSQLItem*>(object); }

bool IsItemOf(const TSQLBase* object, std::initializer_list<TSQLToken> tokens) {
  const TSQLItem* item = AsItem(object);
  // A null object, or one that is no TSQLItem, simply matches none of the tokens.
  if (!item)
    return false;
  for (TSQLToken token : tokens)
    if (item->SQLToken() == token)
      return true;
  return false;
}

// A result column that names a table column (or all of them) rather than computing a value.
bool IsPlainColumn(const TResultColumn& column) {
  const TExpr* e = column.Expr();
  // Without an expression the column holds its names, or the star, in its own fields; GetFieldInfo
  // reads them there.
  if (!e)
    return true;
  // Only the kinds of the items are tested, not their order: "t.a" passes as identifier, dot,
  // identifier, while "a + 1" fails at the operator.
  for (const auto& item : e->Items())
    if (!IsItemOf(item.get(), {stIdentifier, stDot, stAll}))
      return false;
  return true;
}

// The tables a SELECT reads, depth first in the order they are written.
class TTableVisitor {
public:
  using TTableFound = std::function<void(const TSingleSourceTable&)>;
  explicit TTableVisitor(TTableFound found) : FFound(std::move(found)) {}

  // The first core comes before the compound parts, which keeps the tables in written order. The
  // walk runs Select, Core, JoinSource, Single and from there back to Select for a sub-select, so
  // nesting of any depth is followed.
  void Select(const TSelectStmt& select) {
    if (select.SelectCore())
      Core(*select.SelectCore());
    for (const auto& part : select.CompoundSelectCores())
      if (part->SelectCore())
        Core(*part->SelectCore());
  }

  // FROM is walked before WHERE, so GetFirstTableName gets a table of the FROM clause when there
  // is one.
  void Core(const TSelectCore& core) {
    if (core.JoinSource())
      JoinSource(*core.JoinSource());
    // Only sub-selects standing directly among the condition's items.
    if (core.Where())
      for (const auto& item : core.Where()->Items())
        if (const auto* select = dynamic_cast<const TSelectStmt*>(item.get()))
          Select(*select);
  }

  void JoinSource(const TJoinSource& source) {
    Single(source.SingleSource());
    for (const auto& join : source.Joins())
      Single(join->SingleSource());
  }

  void Single(const TSingleSource* source) {
    // A null source fails all three casts and is passed over, so the callers need no test of their
    // own.
    if (const auto* table = dynamic_cast<const TSingleSourceTable*>(source)) {
      FFound(*table);
    } else if (const auto* sub = dynamic_cast<const TSingleSourceSelect*>(source)) {
      // A join source takes precedence here and the SELECT is read only in its absence;
      // CollectFieldInfoTables looks at both.
      if (sub->JoinSource())
        JoinSource(*sub->JoinSource());
      else if (const auto* select = dynamic_cast<const TSelectStmt*>(sub->SelectStmt()))
        Select(*select);
    } else if (const auto* join = dynamic_cast<const TSingleSourceJoin*>(source)) {
      if (join->JoinSource())
        JoinSource(*join->JoinSource());
    }
  }

private:
  TTableFound FFound;
};

// The tables of the first core's FROM clause, sub-selects included (their first cores only).
void CollectFieldInfoTables(const TJoinSource& source, TTableInfoRecs& tables) {
  // Each table is appended to the one shared list, those of nested sources included. Its position
  // there becomes the TableIndex of the field records, so the order of the visits matters.
  auto single = [&tables](const TSingleSource* s) {
    if (const auto* table = dynamic_cast<const TSingleSourceTable*>(s)) {
      TTableInfoRec rec;
      rec.DatabaseName = QuoteIdentifierIfNeededOrEmpty(table->DatabaseName());
      rec.TableName = QuoteIdentifierIfNeeded(table->TableName());
      // An empty alias stays empty instead of going through the quoting, so FindTableIndex sees
      // that there is none.
      rec.TableAlias = table->TableAlias().isEmpty() ? QString() : QuoteIdentifierIfNeeded(table->TableAlias());
      rec.Table = TQualifiedName::FromSQLParts(table->DatabaseName(), table->TableName());
      tables.push_back(rec);
    } else if (const auto* sub = dynamic_cast<const TSingleSourceSelect*>(s)) {
      const auto* select = dynamic_cast<const TSelectStmt*>(sub->SelectStmt());
      if (select && select->SelectCore() && select->SelectCore()->JoinSource())
        CollectFieldInfoTables(*select->SelectCore()->JoinSource(), tables);
      if (sub->JoinSource())
        CollectFieldInfoTables(*sub->JoinSource(), tables);
    }
  };
  single(source.SingleSource());
  for (const auto& join : source.Joins())
    single(join->SingleSource());
}

int FindTableIndex(const TTableInfoRecs& tables, const QString& schema, const QString& table) {
  // With a single table no name is compared: every column is assigned to it, qualified or not.
  if (tables.size() == 1)
    return 0;
  // Among several tables, an unqualified column cannot be assigned from the text alone.
  if (table.isEmpty())
    return -1;
  if (schema.isEmpty()) {
    // Aliases are searched through the whole list before any table name. In "from a b, b" the
    // qualifier b therefore means index 0, the table with that alias, and not index 1.
    for (size_t i = 0; i < tables.size(); ++i)
      if (SameIdentifier(tables[i].TableAlias, table))
        return static_cast<int>(i);
    for (size_t i = 0; i < tables.size(); ++i)
      if (SameIdentifier(tables[i].TableName, table))
        return static_cast<int>(i);
  }
  // A qualifier with a schema is compared with real table names and never with aliases. With an
  // empty schema this loop finds nothing the loop before it has not found already.
  for (size_t i = 0; i < tables.size(); ++i)
    if (SameIdentifier(tables[i].TableName, table) && SameIdentifier(tables[i].DatabaseName, schema))
      return static_cast<int>(i);
  return -1;
}

// The text of a string literal: enclosing apostrophes removed, doubled ones made single.
QString StringLiteralText(const QString& literal) {
  // Fewer than two characters cannot hold both apostrophes, so such a literal yields an empty
  // text.
  QString inside = literal.size() >= 2 ? literal.mid(1, literal.size() - 2) : QString();
  // The outer apostrophes have to be gone first: 'it''s' becomes it''s and then it's, while '' as
  // a whole literal gives an empty text.
  return inside.replace(QStringLiteral("''"), QStringLiteral("'"));
}

} // namespace

// ---- Command queries -----------------------------------------------------------------------------

TSQLStmt* TSQLiteParser::GetMainStmt() {
  // A failed parse may leave no statement in the list, and First must not be reached then.
  if (IsEmptySQL() || SQLList().IsEmpty())
    return nullptr;
  TSQLStmt* result = SQLList().First();
  // Steps through nested WITH statements to the one they introduce. A WITH that has no main
  // statement is itself the result, so the result is not null once the list holds a statement.
  while (auto* with = dynamic_cast<TWithStmt*>(result)) {
    if (!with->MainStmt())
      break;
    result = with->MainStmt();
  }
  return result;
}

TSQLCommand TSQLiteParser::GetMainSQLCommand() {
  TSQLStmt* main = GetMainStmt();
  return main ? main->SQLCommand() : scUnknown;
}

// Unlike GetMainSQLCommand, this asks the first statement itself and does not step into a WITH.
TSQLCommand TSQLiteParser::GetSQLCommand() {
  if (IsEmptySQL() || SQLList().IsEmpty())
    return scUnknown;
  return SQLList().First()->SQLCommand();
}

// These four judge the main statement, so a SELECT introduced by WITH counts as a SELECT here.
bool TSQLiteParser::IsSelectSQL() { return GetMainSQLCommand() == scSelect; }
bool TSQLiteParser::IsRollbackSQL() { return GetMainSQLCommand() == scRollback; }
bool TSQLiteParser::IsAlterSQL() { return GetMainSQLCommand() == scAlterTable; }
bool TSQLiteParser::IsExplainSQL() { return GetMainSQLCommand() == scExplain; }

namespace {

// The first statement of the text as a T, or null when there is none or it is of another type. It
// does not look behind a WITH, and every caller has to test for null.
template <class T> T* FirstAs(TSQLiteParser& parser) {
  if (parser.IsEmptySQL() || parser.GetSQLList().IsEmpty())
    return nullptr;
  return dynamic_cast<T*>(parser.GetSQLList().First());
}

} // namespace

bool TSQLiteParser::IsWithoutRowID() {
  const auto* table = FirstAs<TCreateTableStmt>(*this);
  return table && table->WithoutRowid();
}

bool TSQLiteParser::IsStrict() {
  const auto* table = FirstAs<TCreateTableStmt>(*this);
  return table && table->Strict();
}

QString TSQLiteParser::GetSavepointName() {
  if (const auto* savepoint = FirstAs<TSavepointStmt>(*this))
    return savepoint->SavepointName();
  if (const auto* release = FirstAs<TReleaseStmt>(*this))
    return release->SavepointName();
  if (const auto* rollback = FirstAs<TRollbackStmt>(*this))
    return rollback->SavepointName();
  return QString();
}

QString TSQLiteParser::GetDatabaseName() {
  if (const auto* detach = FirstAs<TDetachStmt>(*this))
    return detach->DatabaseName();
  if (const auto* attach = FirstAs<TAttachStmt>(*this))
    return attach->DatabaseName();
  return QString();
}

QByteArray TSQLiteParser::GetEncryptionKey() {
  // The caller gets the key itself, unmasked; an empty array means no ATTACH or no key.
  const auto* attach = FirstAs<TAttachStmt>(*this);
  return attach ? attach->EncryptionKey() : QByteArray();
}

QString TSQLiteParser::GetPrimaryKeyColumns() {
  const auto* table = FirstAs<TCreateTableStmt>(*this);
  if (!table)
    return QString();
  // A table has at most one primary key, so a key declared on a column settles the answer and the
  // table constraint is not consulted.
  for (const auto& column : table->ColumnDefs())
    if (column->PrimaryKey())
      return column->ColumnName();
  QStringList names;
  // A constraint PRIMARY KEY (a, b) gives "a;b". Without any primary key the list stays empty and
  // so does the result.
  for (const auto& column : table->PrimaryKeyColumns())
    names << QuoteIdentifierIfNeeded(column->ColumnName());
  return names.join(u';');
}

// ---- SELECT queries ------------------------------------------------------------------------------

bool TSQLiteParser::HasOrderBy() {
  if (IsEmptySQL())
    return false;
  // Every statement of the text is examined, whereas GetOrderBy reports the terms of the first one
  // only.
  for (const auto& statement : SQLList())
    if (const auto* select = dynamic_cast<const TSelectStmt*>(statement.get()))
      if (!select->OrderingTerms().IsEmpty())
        return true;
  return false;
}

QString TSQLiteParser::GetOrderBy() {
  const auto* select = FirstAs<TSelectStmt>(*this);
  if (!select)
    return QString();
  QStringList terms;
  for (const auto& term : select->OrderingTerms())
    terms << term->Text();
  return terms.join(QStringLiteral(", "));
}

bool TSQLiteParser::HasExpressionColumns() {
  if (IsEmptySQL())
    return false;
  for (const auto& statement : SQLList()) {
    const auto* select = dynamic_cast<const TSelectStmt*>(statement.get());
    if (!select || !select->SelectCore())
      continue;
    // Only the first core's columns are tested; the further parts of a compound SELECT are not
    // looked at.
    for (const auto& column : select->SelectCore()->Columns())
      if (!IsPlainColumn(*column))
        return true;
  }
  return false;
}

bool TSQLiteParser::IsSimpleSelect() {
  // The command is tested first, so the token scan below works on a text whose first statement is
  // a SELECT.
  if (IsEmptySQL() || GetSQLCommand() != scSelect || HasExpressionColumns())
    return false;
  for (size_t i = 0; i < FTokens.size(); ++i) {
    const int symbol = FTokens[i].InputSymbol;
    // Tokens carry no nesting level, so one of these keywords inside a sub-select rules the
    // statement out as well.
    if (symbol == UnionSymbol() || symbol == DistinctSymbol() || symbol == GroupSymbol() ||
        symbol == IntersectSymbol() || symbol == ExceptSymbol())
      return false;
    // Index 0 is the statement's own SELECT. Any later one, as in "select a from t where b in
    // (select c from u)", means a sub-select or a further statement.
    if (i > 0 && symbol == SelectSymbol())
      return false;
  }
  return true;
}

void TSQLiteParser::SplitSelectStatement(QString& selectClause, QString& sqlTail) {
  // Both results are cleared before the first return, so a text that is no SELECT leaves them
  // empty and not with old contents.
  selectClause.clear();
  sqlTail.clear();
  if (GetSQLCommand() != scSelect)
    return;
  for (const TTokenInfo& token : FTokens)
    if (token.InputSymbol == FromSymbol()) {
      // Token positions are offsets into FPreprocessedSQL, so that text has to be cut and not the
      // SQL as it was set. "select a from t" has FROM at 9 and splits into "select a " and "from
      // t"; joined again, the two parts give the whole text.
      selectClause = FPreprocessedSQL.left(token.Position);
      sqlTail = FPreprocessedSQL.mid(token.Position);
      return;
    }
  // A SELECT without FROM is all select clause, with an empty tail.
  selectClause = FPreprocessedSQL;
}

void TSQLiteParser::GetTableNames(QStringList& list) {
  if (IsEmptySQL())
    return;
  // Names are appended: the list is not cleared, and a table read twice appears twice.
  // GetTableCount therefore returns 2 for "from t a, t b".
  TTableVisitor visitor([&list](const TSingleSourceTable& table) {
    list << QuoteQualifiedNameIfNeeded(table.DatabaseName(), table.TableName());
  });
  for (const auto& statement : SQLList())
    if (const auto* select = dynamic_cast<const TSelectStmt*>(statement.get()))
      visitor.Select(*select);
}

QString TSQLiteParser::GetFirstTableName() {
  QStringList names;
  GetTableNames(names);
  // value(0) returns an empty string for an empty list, where at(0) would be out of range.
  return names.value(0);
}

int TSQLiteParser::GetTableCount() {
  QStringList names;
  GetTableNames(names);
  return static_cast<int>(names.size());
}

void TSQLiteParser::GetFieldInfo(TFieldInfoRecs& fieldInfoRecs, TTableInfoRecs& tableInfoRecs) {
  // Cleared before any return, so a text that cannot be analysed leaves no records of an earlier
  // call.
  fieldInfoRecs.clear();
  tableInfoRecs.clear();
  if (IsEmptySQL() || SQLList().Count() != 1)
    return;
  const auto* select = dynamic_cast<const TSelectStmt*>(SQLList().First());
  if (!select || !select->SelectCore())
    return;
  const TSelectCore& core = *select->SelectCore();
  // The tables must be collected before the columns are read, since every field record looks up
  // its index in the finished list.
  if (core.JoinSource())
    CollectFieldInfoTables(*core.JoinSource(), tableInfoRecs);

  for (const auto& column : core.Columns()) {
    QString schema, table, name;
    if (const TExpr* e = column->Expr()) {
      const TSQLBaseItemList& items = e->Items();
      // Dereferences the cast without a test, so it may be called only for an item that isName or
      // isNameOrStar has accepted.
      auto text = [&items](int i) { return AsItem(items[i])->Value(); };
      auto isName = [&items](int i) { return IsItemOf(items[i], {stIdentifier}); };
      auto isNameOrStar = [&items](int i) { return IsItemOf(items[i], {stIdentifier, stAll}); };
      auto isDot = [&items](int i) { return IsItemOf(items[i], {stDot}); };
      // The item count tells the forms apart: 1 for "a", 3 for "t.a", 5 for "main.t.a", with the
      // dots at the odd indexes. A star is accepted only in the last place.
      switch (items.Count()) {
      case 1:
        if (!isNameOrStar(0))
          continue;
        name = text(0);
        break;
      case 3:
        if (!isName(0) || !isDot(1) || !isNameOrStar(2))
          continue;
        table = text(0);
        name = text(2);
        break;
      case 5:
        if (!isName(0) || !isDot(1) || !isName(2) || !isDot(3) || !isNameOrStar(4))
          continue;
        schema = text(0);
        table = text(2);
        name = text(4);
        break;
      default:
        // A computed column: a record without names keeps the column count right.
        break;
      }
    } else {
      name = column->All() ? QStringLiteral("*") : column->ColumnName();
      table = column->TableName();
      schema = column->DatabaseName();
    }
    // The reference is taken after the list has grown and is used only until the next record is
    // added, which may move the elements.
    TFieldInfoRec& rec = fieldInfoRecs[AddFieldInfoRec(fieldInfoRecs)];
    rec.FieldName = UnquoteIdentifier(name);
    rec.FieldAlias = UnquoteIdentifier(column->ColumnAlias());
    rec.TableIndex = FindTableIndex(tableInfoRecs, schema, table);
  }
}

// ---- Token queries -------------------------------------------------------------------------------

void TSQLiteParser::GetParams(QStringList& params) {
  if (IsEmptySQL())
    return;
  // Every occurrence is listed in the order of the text, so a parameter used twice appears twice.
  for (const TTokenInfo& token : FTokens)
    if (token.InputSymbol == BindParamSymbol())
      params << token.CurrentString;
}

namespace {

bool IsLoadExtensionToken(const TTokenInfo& token) {
  // The symbol is compared as well as the text, so only an identifier counts. Letter case does not
  // matter, as with SQL function names in general.
  return token.InputSymbol == TSQLiteBaseParser::IdentSymbol() &&
         SameTextAscii(token.CurrentString, QStringLiteral("load_extension"));
}

} // namespace

bool TSQLiteParser::IsLoadExtension() {
  // The bare name is enough here; GetExtensionInfo also wants the parenthesis and a literal file
  // name.
  for (const TTokenInfo& token : FTokens)
    if (IsLoadExtensionToken(token))
      return true;
  return false;
}

void TSQLiteParser::GetExtensionInfo(TExtensionList& extensions) {
  const size_t count = FTokens.size();
  // Both tests check the index before they read, so looking five tokens ahead near the end just
  // fails to match.
  auto isText = [&](size_t i, const char16_t* text) { return i < count && FTokens[i].CurrentString == text; };
  auto isLiteral = [&](size_t i) { return i < count && FTokens[i].InputSymbol == StringLiteralSymbol(); };
  for (size_t i = 0; i < count; ++i) {
    // A file name given as a parameter or an expression is not known from the text, so such a call
    // is passed over.
    if (!IsLoadExtensionToken(FTokens[i]) || !isText(i + 1, u"(") || !isLiteral(i + 2))
      continue;
    auto extension = std::make_unique<TSQLiteExtension>();
    extension->SetFileName(StringLiteralText(FTokens[i + 2].CurrentString));
    // For load_extension('x', 'y') the tokens from i on are the name, "(", 'x', ",", 'y' and ")".
    // The entry point is taken only when this whole shape matches; otherwise the record has just
    // its file name.
    if (isText(i + 3, u",") && isLiteral(i + 4) && isText(i + 5, u")"))
      extension->SetEntryPoint(StringLiteralText(FTokens[i + 4].CurrentString));
    // A call the list already holds leaves the record with us.
    if (extensions.Add(extension.get()) >= 0)
      (void)extension.release();
  }
}

QString TSQLiteParser::PostProcessBuilderOutput() {
  if (GetSQLCommand() == scSelect) {
    for (;;) {
      // schema.table.* is no result column the engine takes: the schema goes.
      bool removed = false;
      // The bound leaves room for the five tokens read through t.
      for (size_t i = 0; i + 4 < FTokens.size(); ++i) {
        const TTokenInfo* t = &FTokens[i];
        if (t[0].InputSymbol == IdentSymbol() && t[1].InputSymbol == PointSymbol() &&
            t[2].InputSymbol == IdentSymbol() && t[3].InputSymbol == PointSymbol() &&
            t[4].InputSymbol == StarSymbol()) {
          QString text = FPreprocessedSQL;
          // In "select main.t.* from t" the tokens main and t stand at 7 and 12, so five
          // characters, "main.", are removed and "t.*" remains.
          text.remove(t[0].Position, t[2].Position - t[0].Position);
          // SetSQL parses the new text and renews the tokens, so t and all positions are stale
          // from here on. That is why the scan stops and starts over; each round removes one
          // schema, so the loop comes to an end.
          SetSQL(text);
          removed = true;
          break;
        }
      }
      if (!removed)
        break;
    }
  }
  return FormatSQLScript(GetSQL());
}

// ---- Filter rewrite ------------------------------------------------------------------------------

QString RewriteFilterExpression(const QString& expression, const QStringList& identifiers) {
  // The parser takes whole statements, so the bare condition is made the WHERE clause of a made-up
  // SELECT.
  static const QString prefix = QStringLiteral("select * from mytable where ");
  TSQLiteParser parser;
  parser.SetSQL(prefix + expression);
  // The edits go into a copy of the preprocessed text, because the token positions refer to that
  // text.
  QString result = parser.GetPreprocessedSQL();
  const TTokenInfos& tokens = parser.GetTokens();
  // The words replacing a comparison get blanks where they would touch their operands ("a=NULL").
  auto replace = [&result](const TTokenInfo& token, const QString& words) {
    // Position and length still fit although text further right may have changed, since the tokens
    // are visited backwards. "a=NULL" becomes "a IS NULL" with both blanks added; "a = NULL" needs
    // neither.
    const int end = token.Position + token.Len;
    QString text = words;
    if (token.Position > 0 && !result.at(token.Position - 1).isSpace())
      text.prepend(u' ');
    if (end < result.size() && !result.at(end).isSpace())
      text.append(u' ');
    result.replace(token.Position, token.Len, text);
  };
  // From the last token to the first, so that an edit never moves a token still to be visited.
  for (size_t n = tokens.size(); n-- > 0;) {
    const TTokenInfo& token = tokens[n];
    // Read from the token list, which the edits leave alone, so the neighbour is still the
    // original one.
    const bool nullFollows = n + 1 < tokens.size() && tokens[n + 1].InputSymbol == TSQLiteParser::NullSymbol();
    // One listed identifier rejects the whole expression: the edits made so far are dropped and
    // the caller gets an empty string.
    if (token.InputSymbol == TSQLiteParser::IdentSymbol() && ContainsQualifiedName(identifiers, token.CurrentString))
      return QString();
    // The parentheses matter, because NOT binds more weakly than a comparison: "true = a" without
    // them would become "not 0 = a", which reads as not (0 = a).
    if (SameTextAscii(token.CurrentString, QStringLiteral("TRUE")))
      result.replace(token.Position, token.Len, QStringLiteral("(not 0)"));
    else if (SameTextAscii(token.CurrentString, QStringLiteral("FALSE")))
      result.replace(token.Position, token.Len, QStringLiteral("0"));
    else if (token.InputSymbol == TSQLiteParser::EqualSymbol() && nullFollows)
      replace(token, QStringLiteral("IS"));
    else if (token.InputSymbol == TSQLiteParser::LessGreaterSymbol() && nullFollows)
      replace(token, QStringLiteral("IS NOT"));
  }
  // None of the prefix's own words is among those replaced, so its length still marks where the
  // expression begins.
  return result.mid(prefix.size());
}
