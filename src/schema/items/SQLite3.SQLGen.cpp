/*
 * Builds the text of single SQLite statements from schema items and loose names. Most routines
 * follow one path: names are turned into SQL text, the item's properties are copied into a
 * statement object, and its Text() gives the result. Names take one of two routes: SqlName for a
 * name that an item holds as SQL text, and SplitName or RawToSql for a qualified name that is
 * first split into raw parts. The routines for a whole table or view join the single statements in
 * an order that can be run. No state is kept between calls, so none depends on an earlier one.
 */
#include "SQLite3.SQLGen.h"

#include "Data.QualifiedName.h"
#include "Data.QuoteTools.h"
#include "SQLite3.Keywords.h"
#include "SQLite3.ParserTools.h"
#include "SQLite3.SQLClasses.DML.h"
#include "SQLite3.SQLClasses.Misc.h"
#include "SQLite3.SQLClasses.Schema.h"
#include "SQLite3.SQLClasses.Table.h"
#include "SQLite3.SQLClasses.Tools.h"
#include "SQLite3.TinyParser.h"

#include <vector>

namespace {

// A name of SQL text as a statement object takes it: one well-formed name token stays as it is;
// anything else is a raw name that must not reach the statement as SQL, so it goes in quoted.
QString SqlName(const QString& Name) {
  // An empty name stays empty, so an unset constraint name or collation does not turn into a
  // quoted empty identifier. A name held as "my col" with its quotes is one token and passes
  // through, while the two bare words my col come back quoted.
  if (Name.isEmpty() || sqlwriting::IsSingleNameToken(Name))
    return Name;
  return QuoteRawIdentifier(Name);
}

// Keeps order and count, with an empty name staying as an empty entry. Child and parent columns of
// a foreign key are paired by position, so dropping an entry would shift the pairs.
QStringList SqlNames(const QStringList& Names) {
  QStringList result;
  result.reserve(Names.size());
  for (const QString& name : Names)
    result.append(SqlName(name));
  return result;
}

// A raw name (a part of a split name) as SQL text: bare when it can stand bare, else quoted.
QString RawToSql(const QString& Name) {
  // Expects a name without its quotes; text that is already quoted would have the quote marks
  // taken as part of the name. A word such as order has the shape of an identifier but would be
  // read as a keyword, hence the second test.
  if (IsPlainIdentifier(Name) && !IsKeyword(Name))
    return Name;
  return QuoteRawIdentifier(Name);
}

// Both parts are finished SQL text for the statement setters. Sending them through RawToSql again
// would quote a quoted name a second time.
struct TSplitName {
  QString Schema; // SQL text; empty when the name had none
  QString Name;   // SQL text
};

// Splits a name held by an item; with WithMain an empty schema becomes main.
TSplitName SplitName(const QString& FullName, bool WithMain) {
  QString schema, name;
  SplitQualifiedName(FullName, schema, name);
  if (WithMain)
    schema = SchemaOrMain(schema);
  // The empty test keeps an absent schema away from RawToSql, which, unlike SqlName, has no early
  // return for empty text. With WithMain a plain t gives main and t; without it, an empty schema
  // and t.
  return {schema.isEmpty() ? QString() : RawToSql(schema), RawToSql(name)};
}

// The words of a declared type, each one name token of SQL text.
QStringList TypeWords(const QString& SQLType) {
  // UNSIGNED BIG INT gives three words. Each token goes through SqlName by itself, so one that is
  // not a name is quoted instead of reaching the statement as SQL.
  QStringList words;
  ScanTokens(QStringView(SQLType),
             [&](const TTokenSpan& Span) { words.append(SqlName(SQLType.mid(Span.Start, Span.Size))); });
  return words;
}

// Lines of a text, a final line break adding no empty line.
QStringList LinesOf(const QString& Text) {
  QString text = Text;
  // The pairs must go before the lone carriage returns, or each pair would become two line breaks
  // and add an empty line.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(u'\r', u'\n');
  QStringList lines = text.split(u'\n');
  // Removes one empty entry at most: a text ending in two line breaks keeps one empty line. An
  // empty text splits into a single empty entry and so ends as an empty list.
  if (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast();
  return lines;
}

// Raises for an item of another class, and for a null item too, since qobject_cast answers null
// for both. Callers can therefore use the result without a test when they read SQLite items out of
// the base lists.
template <class T, class S> const T* CastItem(const S* Item) {
  const T* result = qobject_cast<const T*>(Item);
  if (!result)
    throw EInvalidCast(QStringLiteral("Invalid class typecast"));
  return result;
}

// Shared by primary keys, unique constraints and indexes, so all three carry name, collation, sort
// order and expression alike. The expression is SQL rather than a name and is passed on unchanged.
std::unique_ptr<TIndexColumn> IndexColumnOf(const TSQLiteIndexFieldInfo* Column) {
  auto result = std::make_unique<TIndexColumn>(nullptr, SqlName(Column->FieldName()), SqlName(Column->Collate()),
                                               Column->SortOrder());
  result->SetExprText(Column->Expression());
  return result;
}

// Builds the part that a column constraint and a table constraint have in common. The child
// columns are not in it: a column constraint belongs to its column, and the table form lists them
// itself. The parent name is not split, because REFERENCES takes no schema in SQLite.
std::unique_ptr<TForeignKeyClause> ForeignKeyClauseOf(const TSQLiteForeignKeyInfo* Key) {
  auto clause = std::make_unique<TForeignKeyClause>();
  clause->ParentColumns() = SqlNames(Key->ParentKey());
  clause->SetParentTable(SqlName(Key->ParentTableName()));
  clause->SetOnDeleteAction(Key->OnDeleteAction());
  clause->SetOnUpdateAction(Key->OnUpdateAction());
  clause->SetMatchIdentifier(Key->MatchIdentifier());
  clause->SetDeferrable(Key->Deferrable());
  clause->SetInitially(Key->Initially());
  return clause;
}

void FillTypeName(TTypeName& TypeName, const TBaseFieldInfo* Field) {
  TypeName.Names() = TypeWords(Field->SQLType());
  TypeName.SetSize(Field->Size());
  TypeName.SetPrecision(Field->Precision());
  TypeName.SetScale(Field->Scale());
}

const QString AutoincrementError = QStringLiteral("AUTOINCREMENT is only allowed on an INTEGER PRIMARY KEY");

} // namespace

// ---- CREATE TABLE ------------------------------------------------------------------------------

QString GetBaseCreateTableSQL(const TBaseTableInfo* TableInfo, bool ColumnsOnly, const QString& NewTableName) {
  TCreateTableStmt stmt;
  stmt.SetTemporary(TableInfo->IsTemporary());
  // The name is treated as one identifier and no schema is set, unlike in GetCreateTableSQL, which
  // splits a qualified name.
  stmt.SetTableName(SqlName(NewTableName.isEmpty() ? TableInfo->TableName() : NewTableName));
  const TBaseFieldInfoList* fields = TableInfo->Fields();
  for (int i = 0; i < fields->Count(); ++i) {
    const TBaseFieldInfo* field = fields->Items(i);
    auto column = std::make_unique<TColumnDef>();
    column->SetColumnName(SqlName(field->FieldName()));
    FillTypeName(column->TypeName(), field);
    if (!ColumnsOnly)
      column->SetNotNull(field->NotNull());
    // The statement takes over the column here; the local pointer is empty afterwards, so
    // everything must be set before this line.
    stmt.ColumnDefs().Add(std::move(column));
  }
  // The primary key is the table's in any case: a key is what keeps rows apart, not a column detail.
  const TBaseIndexInfoList* indexes = TableInfo->Indexes();
  for (int i = 0; i < indexes->Count(); ++i) {
    const TBaseIndexInfo* index = indexes->Items(i);
    // The first primary index that has columns supplies the key and ends the search, as a table
    // can have only one primary key. A primary index without columns is passed over and the search
    // goes on.
    if (!index->Options().testFlag(ixPrimary) || index->IndexFields()->Count() == 0)
      continue;
    const TBaseIndexFieldInfoList* columns = index->IndexFields();
    for (int j = 0; j < columns->Count(); ++j)
      stmt.PrimaryKeyColumns().Add(std::make_unique<TIndexColumn>(nullptr, SqlName(columns->Items(j)->FieldName()),
                                                                  QString(), columns->Items(j)->SortOrder()));
    break;
  }
  return stmt.Text();
}

// Works in three steps: it picks the column that can carry the primary key, writes the columns
// while noting which foreign keys were placed on them, then writes what is left as table
// constraints. A key on id alone goes on the column id; a key on (a, b) becomes a table
// constraint. ColumnsOnly leaves after the second step.
QString GetCreateTableSQL(const TSQLiteTableInfo* TableInfo, bool ColumnsOnly) {
  TCreateTableStmt stmt;
  stmt.SetTemporary(TableInfo->IsTemporary());
  stmt.SetWithoutRowid(TableInfo->WithoutRowID());
  stmt.SetStrict(TableInfo->Strict());
  // A temporary table does not get main filled in: SQLite refuses CREATE TEMP TABLE with any
  // schema other than temp. A schema already in the name is kept.
  const TSplitName name = SplitName(TableInfo->FullTableName(), !TableInfo->IsTemporary());
  stmt.SetDatabaseName(name.Schema);
  stmt.SetTableName(name.Name);

  const TBaseFieldInfoList* fields = TableInfo->Fields();
  const TSQLitePrimaryKeyFieldInfoList* keyColumns = TableInfo->PrimaryKeyColumns();
  const TSQLiteForeignKeyInfoList* foreignKeys = TableInfo->ForeignKeys();

  // The column that carries the primary key inline: a single key column without collation that
  // names a column. Any other key is a table constraint, so that no key is lost.
  int inlineKeyField = -1;
  // An inline PRIMARY KEY has no place for a collation, so a key with one must take the table
  // form. With ColumnsOnly the index stays -1 and no column is given the key.
  if (!ColumnsOnly && keyColumns->Count() == 1 && keyColumns->Items(0)->Collate().isEmpty()) {
    const QString keyName = keyColumns->Items(0)->FieldName();
    // Stops at the first matching column. An empty key name, as a key part without a column would
    // have, is never matched against the fields.
    for (int i = 0; i < fields->Count() && inlineKeyField < 0 && !keyName.isEmpty(); ++i)
      if (SameIdentifier(fields->Items(i)->FieldName(), keyName))
        inlineKeyField = i;
  }
  // The table form is filled by IndexColumnOf, which does not carry the autoincrement flag, so the
  // flag would be lost there without notice. For a key on (a, b) with the flag on b this raises
  // before any column is built. ColumnsOnly writes no key and therefore does not raise.
  if (!ColumnsOnly && inlineKeyField < 0)
    for (int i = 0; i < keyColumns->Count(); ++i)
      if (keyColumns->Items(i)->Autoincrement())
        throw EInvalidOperation(AutoincrementError);

  // Runs parallel to foreignKeys: entry k is set once key k stands on a column. It keeps the key
  // from being written again as a table constraint, or on a second column of the same name.
  std::vector<bool> keyWritten(foreignKeys->Count(), false);
  for (int i = 0; i < fields->Count(); ++i) {
    const auto* field = CastItem<TSQLiteFieldInfo>(fields->Items(i));
    auto column = std::make_unique<TColumnDef>();
    column->SetColumnName(SqlName(field->FieldName()));
    FillTypeName(column->TypeName(), field);
    if (!ColumnsOnly) {
      if (i == inlineKeyField) {
        const TSQLitePrimaryKeyFieldInfo* key = keyColumns->Items(0);
        column->SetPrimaryKey(true);
        column->SetPrimaryKeyConstraintName(SqlName(TableInfo->PrimaryKeyConstraintName()));
        column->SetPrimaryKeyOrderDir(key->SortOrder());
        column->SetPrimaryKeyConflictClause(TableInfo->PrimaryKeyConflictClause());
        // Written whenever it is set: on a type other than INTEGER the engine names the problem,
        // which is better than a rebuild that silently loses it.
        column->SetPrimaryKeyAutoincrement(key->Autoincrement());
      }
      column->SetNotNull(field->NotNull());
      // Constraint names go through SqlName, where an unset one stays empty. The default value and
      // the generated expression are SQL and are passed as the item holds them.
      column->SetNotNullConstraintName(SqlName(field->NotNullConstraintName()));
      column->SetNotNullConflictClause(field->NotNullConflictClause());
      column->SetUnique(field->Unique());
      column->SetUniqueConstraintName(SqlName(field->UniqueConstraintName()));
      column->SetUniqueConflictClause(field->UniqueConflictClause());
      column->SetCollateConstraintName(SqlName(field->CollateConstraintName()));
      column->SetCollateValue(field->CollateValue());
      column->SetDefaultConstraintName(SqlName(field->DefaultConstraintName()));
      // Empty text means that the column has no default. A default written as two single quotes is
      // not empty and is passed on.
      if (!field->DefaultValue().isEmpty())
        column->SetDefaultValue(field->DefaultValue());
      column->SetGeneratedConstraintName(SqlName(field->GeneratedConstraintName()));
      column->SetGeneratedExpr(field->GeneratedExpr());
      column->SetGeneratedStorage(field->GeneratedStorage());
      for (int k = 0; k < foreignKeys->Count(); ++k) {
        const TSQLiteForeignKeyInfo* key = foreignKeys->Items(k);
        // The size test must come before first(), which needs a non-empty list. A key on (a) is
        // placed on column a, while one on (a, b) is left for the table constraints. One column
        // can take several keys.
        if (keyWritten[k] || key->ChildKey().size() != 1 ||
            !SameIdentifier(key->ChildKey().first(), field->FieldName()))
          continue;
        auto constraint = std::make_unique<TForeignKeyColumnConstraint>(SqlName(key->ConstraintName()));
        constraint->SetForeignKeyClause(ForeignKeyClauseOf(key));
        column->ForeignKeys().Add(std::move(constraint));
        keyWritten[k] = true;
      }
    }
    stmt.ColumnDefs().Add(std::move(column));
  }
  // No foreign key has been marked as written at this point, so going on would write every one of
  // them, and the primary key too, as table constraints.
  if (ColumnsOnly)
    return stmt.Text();

  // Only for a key that no column carries. Writing it in both places would give the table two
  // primary keys, which SQLite refuses.
  if (inlineKeyField < 0 && keyColumns->Count() > 0) {
    stmt.SetPrimaryKeyConstraintName(SqlName(TableInfo->PrimaryKeyConstraintName()));
    stmt.SetPrimaryKeyConflictClause(TableInfo->PrimaryKeyConflictClause());
    for (int i = 0; i < keyColumns->Count(); ++i)
      stmt.PrimaryKeyColumns().Add(IndexColumnOf(keyColumns->Items(i)));
  }
  const TSQLiteCheckConstraintInfoList* checks = TableInfo->CheckConstraints();
  for (int i = 0; i < checks->Count(); ++i) {
    auto check = std::make_unique<TCheckConstraint>(SqlName(checks->Items(i)->ConstraintName()));
    check->SetExprText(checks->Items(i)->Expression());
    stmt.CheckConstraints().Add(std::move(check));
  }
  const TSQLiteUniqueConstraintInfoList* uniques = TableInfo->UniqueConstraints();
  for (int i = 0; i < uniques->Count(); ++i) {
    // These are the constraints held by the table, apart from the Unique flag already written on a
    // column. Going through IndexColumnOf lets each of their columns keep its own collation and
    // sort order.
    const TSQLiteUniqueConstraintInfo* unique = uniques->Items(i);
    auto constraint = std::make_unique<TUniqueTableConstraint>(SqlName(unique->ConstraintName()));
    constraint->SetConflictClause(unique->ConflictClause());
    for (int j = 0; j < unique->Fields()->Count(); ++j)
      constraint->Columns().Add(IndexColumnOf(unique->Fields()->Items(j)));
    stmt.UniqueConstraints().Add(std::move(constraint));
  }
  // Every foreign key not written on its column, including one whose single child column names no
  // column of the table: the engine then reports the mistake instead of the key vanishing.
  for (int k = 0; k < foreignKeys->Count(); ++k) {
    if (keyWritten[k])
      continue;
    const TSQLiteForeignKeyInfo* key = foreignKeys->Items(k);
    auto constraint = std::make_unique<TForeignKeyTableConstraint>(SqlName(key->ConstraintName()));
    constraint->Columns() = SqlNames(key->ChildKey());
    constraint->SetForeignKeyClause(ForeignKeyClauseOf(key));
    stmt.ForeignKeys().Add(std::move(constraint));
  }
  return stmt.Text();
}

// ---- CREATE INDEX ------------------------------------------------------------------------------

QString GetBaseCreateIndexSQL(const TBaseTableInfo* TableInfo, const TBaseIndexInfo* IndexInfo,
                              const QString& NewTableName) {
  TCreateIndexStmt stmt;
  stmt.SetIndexName(SqlName(IndexInfo->IndexName()));
  // Only ixUnique is read. An index marked ixPrimary is not left out, although
  // GetBaseCreateTableSQL already writes its key, so the caller chooses which indexes to pass.
  stmt.SetUnique(IndexInfo->Options().testFlag(ixUnique));
  stmt.SetTableName(SqlName(NewTableName.isEmpty() ? TableInfo->TableName() : NewTableName));
  const TBaseIndexFieldInfoList* columns = IndexInfo->IndexFields();
  for (int i = 0; i < columns->Count(); ++i)
    stmt.Columns().Add(std::make_unique<TIndexColumn>(nullptr, SqlName(columns->Items(i)->FieldName()), QString(),
                                                      columns->Items(i)->SortOrder()));
  return stmt.Text();
}

QString GetCreateIndexSQL(const TSQLiteTableInfo* TableInfo, const TSQLiteIndexInfo* IndexInfo) {
  TCreateIndexStmt stmt;
  stmt.SetIndexName(SqlName(IndexInfo->IndexName()));
  stmt.SetUnique(IndexInfo->Unique());
  if (!IndexInfo->Where().isEmpty())
    stmt.Where()->SetText(IndexInfo->Where());
  // SQLite puts the schema on the index name and allows none on the table after ON. For an index i
  // on other.t the statement is CREATE INDEX other.i ON t, so the table's schema becomes the
  // statement's database name.
  const TSplitName table = SplitName(TableInfo->TableName(), true);
  stmt.SetDatabaseName(table.Schema);
  stmt.SetTableName(table.Name);
  const TBaseIndexFieldInfoList* columns = IndexInfo->IndexFields();
  for (int i = 0; i < columns->Count(); ++i)
    stmt.Columns().Add(IndexColumnOf(CastItem<TSQLiteIndexFieldInfo>(columns->Items(i))));
  return stmt.Text();
}

// ---- CREATE TRIGGER ----------------------------------------------------------------------------

QString GetCreateTriggerSQL(const QString& OwnerName, const TSQLiteTriggerInfo* TriggerInfo) {
  // SQLite needs at least one statement between BEGIN and END, so a blank body gives no statement
  // at all. Callers have to expect the empty text.
  if (sqlwriting::TrimBlanks(TriggerInfo->TriggerBody()).isEmpty())
    return QString();
  TCreateTriggerStmt stmt;
  stmt.SetTemporary(TriggerInfo->IsTemporary());
  stmt.SetTriggerName(SqlName(TriggerInfo->TriggerName()));
  const TSplitName owner = SplitName(OwnerName, true);
  stmt.SetDatabaseName(owner.Schema);
  stmt.SetTableName(owner.Name);
  stmt.Columns() = SqlNames(TriggerInfo->Columns());
  stmt.SetWhenClause(TriggerInfo->WhenClause());
  stmt.SetDatabaseEvent(TriggerInfo->DatabaseEvent());
  stmt.SetTriggerAction(TriggerInfo->TriggerAction());
  if (!TriggerInfo->WhenExpression().isEmpty())
    stmt.WhenExpression()->SetText(TriggerInfo->WhenExpression());
  stmt.SetTriggerBody(TriggerInfo->TriggerBody());
  return stmt.Text();
}

QString GetTableTriggerSQL(const TBaseTableInfo* TableInfo, const TSQLiteTriggerInfo* TriggerInfo) {
  return GetCreateTriggerSQL(TableInfo->TableName(), TriggerInfo);
}

QString GetViewTriggerSQL(const TBaseViewInfo* ViewInfo, const TSQLiteTriggerInfo* TriggerInfo) {
  return GetCreateTriggerSQL(ViewInfo->ViewName(), TriggerInfo);
}

// The table comes first because the indexes and triggers name it. An item of the wrong class, or
// an AUTOINCREMENT that cannot be written, raises from within, so no partial script is returned.
QString GetTableGeneratedSQL(const TSQLiteTableInfo* TableInfo) {
  QString result = GetCreateTableSQL(TableInfo, false) + u';';
  const TBaseIndexInfoList* indexes = TableInfo->Indexes();
  for (int i = 0; i < indexes->Count(); ++i)
    result +=
        QStringLiteral("\n\n") + GetCreateIndexSQL(TableInfo, CastItem<TSQLiteIndexInfo>(indexes->Items(i))) + u';';
  const TBaseTriggerInfoList* triggers = TableInfo->Triggers();
  for (int i = 0; i < triggers->Count(); ++i)
    result +=
        QStringLiteral("\n\n") + GetTableTriggerSQL(TableInfo, CastItem<TSQLiteTriggerInfo>(triggers->Items(i))) + u';';
  return result;
}

// ---- CREATE VIEW and VIRTUAL TABLE -------------------------------------------------------------

QString GetCreateViewSQL(const TSQLiteViewInfo* ViewInfo) {
  TCreateViewStmt stmt;
  stmt.SetTemporary(ViewInfo->IsTemporary());
  // As with tables, a temporary view does not get main filled in.
  const TSplitName name = SplitName(ViewInfo->ViewName(), !ViewInfo->IsTemporary());
  stmt.SetDatabaseName(name.Schema);
  stmt.SetViewName(name.Name);
  stmt.SetColumns(SqlNames(ViewInfo->Columns()));
  std::unique_ptr<TSQLStmt> select = TryParseStatement(ViewInfo->AsClause());
  // Only a parsed SELECT or WITH is handed over as a statement. Text that parses as another
  // command takes the same path as text that does not parse.
  if (select && (select->SQLCommand() == scSelect || select->SQLCommand() == scWith)) {
    stmt.SetSelectStmt(std::move(select));
    return stmt.Text();
  }
  // A query the parser cannot read is written exactly as it is: the statement writer ends a query
  // held as text with a line break and an indentation, which would stay in the view's stored text.
  stmt.SetSelectSQL(ViewInfo->AsClause());
  QString text = stmt.Text();
  const QString tail = sqlwriting::NewIndentedLine();
  // The ending is compared before it is cut, and cut once, so a text without it loses nothing.
  if (text.endsWith(tail))
    text.chop(tail.size());
  return text;
}

// The view must exist before its triggers. There is no index step, since SQLite cannot index a
// view.
QString GetViewGeneratedSQL(const TSQLiteViewInfo* ViewInfo) {
  QString result = GetCreateViewSQL(ViewInfo) + u';';
  const TSQLiteTriggerInfoList* triggers = ViewInfo->Triggers();
  for (int i = 0; i < triggers->Count(); ++i)
    result += QStringLiteral("\n\n") + GetViewTriggerSQL(ViewInfo, triggers->Items(i)) + u';';
  return result;
}

QString GetCreateVirtualTableSQL(const TSQLiteVirtualTableInfo* TableInfo) {
  TCreateVirtualTableStmt stmt;
  const TSplitName name = SplitName(TableInfo->TableName(), true);
  stmt.SetDatabaseName(name.Schema);
  stmt.SetTableName(name.Name);
  stmt.SetModuleName(SqlName(TableInfo->ModuleName()));
  // Each line becomes one argument; commas do not separate here. The lines "a, b" and "c" give two
  // arguments, not three. They are not quoted as names, because their meaning is up to the module.
  stmt.Arguments() = LinesOf(TableInfo->ModuleArguments());
  return stmt.Text();
}

// ---- DELETE, DROP, RENAME ----------------------------------------------------------------------

QString GetDeleteSQL(const QString& Schema, const QString& TableName) {
  // No condition is set, so the statement removes all rows of the table. Schema and name are raw
  // parts and go through RawToSql: SqlName would let a raw name that contains its own quote marks
  // pass as a quoted name, and so address another table.
  TDeleteStmt stmt;
  auto target = std::make_unique<TQualifiedTableName>();
  target->SetDatabaseName(RawToSql(SchemaOrMain(Schema)));
  target->SetTableName(RawToSql(TableName));
  stmt.SetQualifiedTableName(std::move(target));
  return stmt.Text();
}

namespace {

// GetDeleteSQL wants raw parts. Given main.t as its table name, it would quote the whole as a
// single name.
QString DeleteOf(const QString& FullName) {
  QString schema, name;
  SplitQualifiedName(FullName, schema, name);
  return GetDeleteSQL(schema, name);
}

QString DropTableOf(const QString& FullName) {
  QString schema, name;
  SplitQualifiedName(FullName, schema, name);
  return GetDropTableSQL(schema, name);
}

} // namespace

QString GetDeleteTableSQL(const TBaseTableInfo* TableInfo) { return DeleteOf(TableInfo->TableName()); }
QString GetDeleteVirtualTableSQL(const TSQLiteVirtualTableInfo* TableInfo) { return DeleteOf(TableInfo->TableName()); }

QString GetDropTableSQL(const QString& Schema, const QString& TableName) {
  TDropTableStmt stmt;
  // Dropping a table that is already gone is no error. The index and trigger statements below do
  // not set this, so there a missing object makes the statement fail.
  stmt.SetIfExists(true);
  stmt.SetDatabaseName(RawToSql(SchemaOrMain(Schema)));
  stmt.SetTableName(RawToSql(TableName));
  return stmt.Text();
}

QString GetDropTableItemSQL(const TBaseTableInfo* TableInfo) { return DropTableOf(TableInfo->TableName()); }
QString GetDropVirtualTableSQL(const TSQLiteVirtualTableInfo* TableInfo) { return DropTableOf(TableInfo->TableName()); }

// An index lives in the schema of its table, so the schema is taken from the table's name and the
// index name is used as the item holds it.
QString GetDropIndexSQL(const TBaseTableInfo* TableInfo, const TBaseIndexInfo* IndexInfo) {
  TDropIndexStmt stmt;
  stmt.SetDatabaseName(SplitName(TableInfo->TableName(), true).Schema);
  stmt.SetIndexName(SqlName(IndexInfo->IndexName()));
  return stmt.Text();
}

// The two names differ in form: Schema is raw, while the trigger's name is SQL text from the item.
QString GetDropTriggerSQL(const QString& Schema, const TBaseTriggerInfo* TriggerInfo) {
  TDropTriggerStmt stmt;
  stmt.SetDatabaseName(RawToSql(SchemaOrMain(Schema)));
  stmt.SetTriggerName(SqlName(TriggerInfo->TriggerName()));
  return stmt.Text();
}

QString GetDropTableTriggerSQL(const TBaseTableInfo* TableInfo, const TBaseTriggerInfo* TriggerInfo) {
  QString schema, name;
  // Splits by hand instead of calling SplitName, because GetDropTriggerSQL wants a raw schema.
  // SplitName would give a schema such as my db already quoted, and it would then be quoted again.
  SplitQualifiedName(TableInfo->TableName(), schema, name);
  return GetDropTriggerSQL(schema, TriggerInfo);
}

QString GetDropViewSQL(const TBaseViewInfo* ViewInfo) {
  TDropViewStmt stmt;
  stmt.SetIfExists(true);
  const TSplitName name = SplitName(ViewInfo->ViewName(), true);
  stmt.SetDatabaseName(name.Schema);
  stmt.SetViewName(name.Name);
  return stmt.Text();
}

// Takes raw parts, whereas the overload above takes the qualified name from the item and splits
// it.
QString GetDropViewSQL(const QString& Schema, const QString& ViewName) {
  TDropViewStmt stmt;
  stmt.SetIfExists(true);
  stmt.SetDatabaseName(RawToSql(SchemaOrMain(Schema)));
  stmt.SetViewName(RawToSql(ViewName));
  return stmt.Text();
}

QString GetRenameTableSQL(const QString& OldFullName, const QString& NewName) {
  TAlterTableStmt stmt;
  stmt.SetIsRename(true);
  const TSplitName oldName = SplitName(OldFullName, true);
  stmt.SetDatabaseName(oldName.Schema);
  stmt.SetTableName(oldName.Name);
  // RENAME TO accepts only a bare name, and the table stays in its schema. Renaming main.a to
  // other.b therefore gives main.a the new name b.
  stmt.SetNewTableName(SplitName(NewName, false).Name);
  return stmt.Text();
}

QString GetRenameColumnSQL(const QString& TableFullName, const QString& OldName, const QString& NewName) {
  TAlterTableStmt stmt;
  stmt.SetIsRename(true);
  // Together with the rename flag this selects RENAME COLUMN; the rename flag alone, as in
  // GetRenameTableSQL, renames the table.
  stmt.SetUseColumn(true);
  const TSplitName table = SplitName(TableFullName, true);
  stmt.SetDatabaseName(table.Schema);
  stmt.SetTableName(table.Name);
  // Column names are not split at a dot: a.b is one column name and goes in quoted.
  stmt.SetOldColumnName(SqlName(OldName));
  stmt.SetNewColumnName(SqlName(NewName));
  return stmt.Text();
}

QString GetDropColumnSQL(const QString& TableFullName, const QString& ColumnName) {
  const TQualifiedName table = TQualifiedName::Parse(TableFullName);
  TSQLBuilder sb;
  sb.AppendKeyword(QStringLiteral("ALTER TABLE "));
  sb.AppendRawObject(table.Schema, table.Name);
  sb.AppendKeyword(QStringLiteral(" DROP COLUMN "));
  // The builder takes a raw name here, so a held name is unquoted first, or its quote marks would
  // become part of the name. The quoted token "my col" and the bare text my col both arrive as my
  // col.
  sb.AppendRawIdentifier(sqlwriting::IsSingleNameToken(ColumnName) ? UnquoteIdentifier(ColumnName) : ColumnName);
  return sb.ToString();
}

QString GetRenameTableItemSQL(const TBaseTableInfo* TableInfo, const QString& NewName) {
  return GetRenameTableSQL(TableInfo->TableName(), NewName);
}

QString GetRenameVirtualTableSQL(const TSQLiteVirtualTableInfo* TableInfo, const QString& NewName) {
  return GetRenameTableSQL(TableInfo->TableName(), NewName);
}

// ---- Transactions, copying, pragmas ------------------------------------------------------------

QString GetBeginSQL() { return TBeginStmt().Text(); }
QString GetCommitSQL() { return TCommitStmt().Text(); }

// The rollback and release for a savepoint must be given the same name; all three pass it through
// SqlName, so it is spelled alike in each.
QString GetSavepointSQL(const QString& Name) {
  TSavepointStmt stmt;
  stmt.SetSavepointName(SqlName(Name));
  return stmt.Text();
}

// A savepoint name turns the rollback into ROLLBACK TO. That undoes the changes made since the
// savepoint but leaves it open, so GetReleaseSQL is still needed to end it.
QString GetRollbackToSQL(const QString& Name) {
  TRollbackStmt stmt;
  stmt.SetSavepointName(SqlName(Name));
  return stmt.Text();
}

// Ends the savepoint and any opened after it while keeping their changes. When it is the outermost
// one and no BEGIN came before, the release commits.
QString GetReleaseSQL(const QString& Name) {
  TReleaseStmt stmt;
  stmt.SetSavepointName(SqlName(Name));
  return stmt.Text();
}

// Both column lists come from one walk order over Mappings, which is what pairs source with
// destination. The pairs a to x and b to y give INSERT INTO main.d(x, y), then SELECT a, b, then
// FROM main.s. Mappings must hold at least one pair: this is not checked, and both lists would
// come out blank.
QString GetInsertSelectSQL(const QString& SourceTable, const QString& DestTable, const TColumnMappingList& Mappings) {
  TSQLBuilder sb;
  const auto appendTable = [&sb](const QString& FullName) {
    QString schema, name;
    SplitQualifiedName(FullName, schema, name);
    // Takes the raw parts of the split, with main for an absent schema, so both tables are named
    // in full.
    sb.AppendRawObject(SchemaOrMain(schema), name);
  };
  const auto appendFields = [&sb, &Mappings](bool Dest) {
    for (int i = 0; i < Mappings.Count(); ++i) {
      if (i > 0)
        sb.AppendKeyword(QStringLiteral(", "));
      const TColumnMapping* mapping = Mappings.Items(i);
      // Fields are SQL text from items, hence SqlName and the append for ready identifiers rather
      // than the raw one used for the tables.
      sb.AppendIdentifier(SqlName(Dest ? mapping->DestField : mapping->SourceField));
    }
  };
  sb.AppendKeyword(QStringLiteral("INSERT INTO "));
  appendTable(DestTable);
  sb.AppendKeyword(QStringLiteral("("));
  appendFields(true);
  sb.AppendKeyword(QStringLiteral(")"));
  sb.Append(sqlwriting::LineBreak());
  sb.AppendKeyword(QStringLiteral("SELECT "));
  appendFields(false);
  sb.Append(sqlwriting::LineBreak());
  sb.AppendKeyword(QStringLiteral("FROM "));
  appendTable(SourceTable);
  return sb.ToString();
}

QString GetPragmaSQL(const QString& Schema, const QString& PragmaName, const QString& Value) {
  TPragmaStmt stmt;
  stmt.SetDatabaseName(SqlName(Schema));
  stmt.SetPragmaName(PragmaName);
  stmt.SetValue(Value);
  return stmt.Text();
}

QString GetIntPragmaSQL(const QString& Schema, const QString& PragmaName, int Value) {
  return GetPragmaSQL(Schema, PragmaName, QString::number(Value));
}
