#include "SQLite3.Editor.Table.h"

#include "Data.QualifiedName.h"
#include "Data.QuoteTools.h"
#include "SQLite3.Database.h"
#include "SQLite3.Keywords.h"
#include "SQLite3.Metadata.h"
#include "SQLite3.SQLClasses.Tools.h"
#include "System.Rtti.h"
#include "SQLite3.Driver.h"

#include <QVersionNumber>

namespace {

const QString cSavepoint = QStringLiteral("quenlor_apply_design_transaction");
const QString cTempTablePrefix = QStringLiteral("_quenlor_temp_table_");
const QString cRowCountCheck = QStringLiteral("Check: the new table holds as many rows as the old one");
const QString cForeignKeyCheck =
    QStringLiteral("Check: no foreign-key violation in the table or in the tables that reference it");
const QString cDroppedColumnCheck = QStringLiteral("Check: nothing of the schema still names a deleted column");

// Names compare as the engine compares them: A to Z folded, nothing else.
QString AsciiFolded(const QString& Name) {
  QString result = Name;
  for (QChar& c : result)
    if (c >= u'A' && c <= u'Z')
      c = QChar(c.unicode() + 32);
  return result;
}

// A fixed raw name (a system table, a column of a pragma's result) as the writer quotes raw names,
// quoted always where it is a keyword.
void AppendFixedName(TSQLBuilder& sb, const QString& Name) {
  if (IsKeyword(Name))
    sb.Append(QuoteRawIdentifier(Name));
  else
    sb.AppendRawIdentifier(Name);
}

// The schema a table lives in: temp for a temporary table, else the schema of its name or main.
QString SchemaOf(const TSQLiteTableInfo* Table, const TQualifiedName& Name) {
  return Table->IsTemporary() ? QStringLiteral("temp") : Name.SchemaOrMain();
}

QStringList ColumnNames(const TSQLiteTableInfo* Table) {
  QStringList names;
  const TBaseFieldInfoList* fields = Table->Fields();
  for (int i = 0; i < fields->Count(); ++i)
    names.append(fields->Items(i)->FieldName());
  return names;
}

// The first of rowid, _rowid_ and oid that names none of the columns; empty when all three do.
QString RowIDAliasOf(const QStringList& Columns) {
  for (const QString& alias : {QStringLiteral("rowid"), QStringLiteral("_rowid_"), QStringLiteral("oid")}) {
    bool taken = false;
    for (const QString& column : Columns)
      taken = taken || AsciiFolded(UnquoteIdentifier(column)) == alias;
    if (!taken)
      return alias;
  }
  return QString();
}

qsizetype IndexOfName(const QStringList& Names, const QString& Name) {
  for (qsizetype i = 0; i < Names.size(); ++i)
    if (SameIdentifier(Names.at(i), Name))
      return i;
  return -1;
}

QString QuotedName(const QString& Name) { return QuoteRawIdentifier(UnquoteIdentifier(Name)); }

// A column name as stored: parsed SQL holds one name token, a name typed in is already raw.
QString StoredName(const QString& Name) {
  return sqlwriting::IsSingleNameToken(Name) ? UnquoteIdentifier(Name) : Name;
}

// The first _quenlor_temp_column_N (or another pattern) that names no column of either table nor any of Taken.
QString FreeColumnName(const TSQLiteTableInfo* Source, const TSQLiteTableInfo* Dest, const QStringList& Taken,
                       const QString& Pattern = QStringLiteral("_quenlor_temp_column_%1")) {
  for (int n = 1;; ++n) {
    const QString candidate = Pattern.arg(n);
    if ((!Source || !Source->FieldByName(candidate)) && !Dest->FieldByName(candidate) &&
        IndexOfName(Taken, candidate) < 0)
      return candidate;
  }
}


// A foreign key as a message names it: by its name, else by its table and child columns.
QString KeyDescription(const QString& TableName, const TSQLiteForeignKeyInfo* Key) {
  QString schema, table;
  SplitQualifiedName(TableName, schema, table);
  if (!Key->ConstraintName().isEmpty())
    return QStringLiteral("The foreign key %1 of table %2").arg(QuotedName(Key->ConstraintName()), QuoteRawIdentifier(table));
  QStringList columns;
  for (const QString& column : Key->ChildKey())
    columns.append(QuotedName(column));
  return QStringLiteral("The foreign key (%1) of table %2").arg(columns.join(QStringLiteral(", ")), QuoteRawIdentifier(table));
}

[[noreturn]] void RefuseKeyColumn(const QString& TableName, const TSQLiteForeignKeyInfo* Key, const QString& Column) {
  throw EInvalidOperation(QStringLiteral("%1 refers to column %2, which the table no longer has. Remove or change "
                                         "that key first.")
                              .arg(KeyDescription(TableName, Key), QuotedName(Column)));
}

// Two columns of one name: the engine refuses such a table, and no order of column renames could
// reach it. Typed one name after the other (a swap), the state passes; it is refused as it stands.
void RequireDistinctColumnNames(const TSQLiteTableInfo* Table) {
  const TBaseFieldInfoList* fields = Table->Fields();
  for (int i = 0; i < fields->Count(); ++i)
    for (int j = i + 1; j < fields->Count(); ++j)
      if (SameIdentifier(fields->Items(i)->FieldName(), fields->Items(j)->FieldName()))
        throw EInvalidOperation(QStringLiteral("Columns %1 and %2 are both named %3. Each column needs a name of "
                                               "its own.")
                                    .arg(i + 1)
                                    .arg(j + 1)
                                    .arg(QuotedName(fields->Items(i)->FieldName())));
}

bool EngineAtLeast(const TSQLiteTableInfo* Source, const QVersionNumber& Needed, QString* Version = nullptr) {
  const auto* model = Source ? qobject_cast<TDLSQLiteMetadata*>(Source->Owner()) : nullptr;
  const TSQLite3Driver* driver = model && model->Database() ? model->Database()->GetSQLite3Driver() : nullptr;
  const QString version = driver ? driver->sqlite3drv_libversion() : QString();
  if (Version)
    *Version = version;
  return version.isEmpty() || QVersionNumber::fromString(version) >= Needed;
}

bool HasAutoincrement(const TSQLiteTableInfo* Table) {
  const TSQLitePrimaryKeyFieldInfoList* keys = Table->PrimaryKeyColumns();
  for (int i = 0; i < keys->Count(); ++i)
    if (keys->Items(i)->Autoincrement())
      return true;
  return false;
}

// Answers a row, the new table's count and the old one's, when the copy holds fewer rows than the
// old table: a conflict clause (IGNORE, REPLACE) of the new constraints drops rows without an error.
QString RowCountCheckSQL(const TQualifiedName& Old, const TQualifiedName& New) {
  TSQLBuilder sb;
  const auto appendCount = [&sb](const TQualifiedName& Table, const QString& Alias) {
    sb.AppendKeyword(QStringLiteral("(SELECT "));
    sb.Append(TSQLBuilder::GetAsFunction(QStringLiteral("count")));
    sb.AppendKeyword(QStringLiteral("(*) FROM "));
    sb.AppendRawObject(Table.Schema, Table.Name);
    sb.AppendKeyword(QStringLiteral(") AS "));
    AppendFixedName(sb, Alias);
  };
  sb.AppendKeyword(QStringLiteral("SELECT * FROM (SELECT "));
  appendCount(New, QStringLiteral("new_rows"));
  sb.Append(QStringLiteral(", "));
  appendCount(Old, QStringLiteral("old_rows"));
  sb.AppendKeyword(QStringLiteral(") WHERE "));
  AppendFixedName(sb, QStringLiteral("new_rows"));
  sb.Append(QStringLiteral(" <> "));
  AppendFixedName(sb, QStringLiteral("old_rows"));
  return sb.ToString();
}

// Answers the foreign-key violations of the table (Own) and of the tables that reference it
// (Children); the engine raises when one of their keys names no parent key ("foreign key
// mismatch"). Only those tables are looked at: a broken key elsewhere in the schema is none of this
// change's business.
QString ForeignKeyCheckSQL(const TQualifiedName& Table, bool Own, bool Children) {
  const QString schema = sqlwriting::StringLiteral(Table.Schema);
  const QString name = sqlwriting::StringLiteral(Table.Name);
  const auto appendPragma = [&](TSQLBuilder& sb, const QString& Pragma, const QString& Alias) {
    sb.Append(TSQLBuilder::GetAsFunction(Pragma) + u'(');
    AppendFixedName(sb, QStringLiteral("m"));
    sb.Append(QStringLiteral("."));
    AppendFixedName(sb, QStringLiteral("name"));
    sb.Append(QStringLiteral(", ") + schema + u')');
    sb.AppendKeyword(QStringLiteral(" AS "));
    AppendFixedName(sb, Alias);
  };
  const auto appendColumn = [](TSQLBuilder& sb, const QString& Alias, const QString& Column) {
    AppendFixedName(sb, Alias);
    sb.Append(QStringLiteral("."));
    AppendFixedName(sb, Column);
  };
  TSQLBuilder sb;
  sb.AppendKeyword(QStringLiteral("SELECT "));
  AppendFixedName(sb, QStringLiteral("k"));
  sb.AppendKeyword(QStringLiteral(".* FROM "));
  sb.AppendRawObject(Table.Schema, QStringLiteral("sqlite_master"));
  sb.AppendKeyword(QStringLiteral(" AS "));
  AppendFixedName(sb, QStringLiteral("m"));
  sb.Append(QStringLiteral(", "));
  appendPragma(sb, QStringLiteral("pragma_foreign_key_check"), QStringLiteral("k"));
  sb.AppendKeyword(QStringLiteral(" WHERE "));
  appendColumn(sb, QStringLiteral("m"), QStringLiteral("type"));
  sb.Append(QStringLiteral(" = 'table'"));
  sb.AppendKeyword(QStringLiteral(" AND ("));
  if (Own) {
    appendColumn(sb, QStringLiteral("m"), QStringLiteral("name"));
    sb.Append(QStringLiteral(" = ") + name);
    sb.AppendKeyword(QStringLiteral(" COLLATE NOCASE"));
  }
  if (Own && Children)
    sb.AppendKeyword(QStringLiteral(" OR "));
  if (Children) {
    sb.AppendKeyword(QStringLiteral("EXISTS (SELECT 1 FROM "));
    appendPragma(sb, QStringLiteral("pragma_foreign_key_list"), QStringLiteral("f"));
    sb.AppendKeyword(QStringLiteral(" WHERE "));
    appendColumn(sb, QStringLiteral("f"), QStringLiteral("table"));
    sb.Append(QStringLiteral(" = ") + name);
    sb.AppendKeyword(QStringLiteral(" COLLATE NOCASE)"));
  }
  sb.Append(QStringLiteral(")"));
  return sb.ToString();
}

// Answers a row for every object of the schema whose text still names one of the dropped columns,
// each moved to its marker name first (Markers: marker to the column's own name): the engine's
// RENAME COLUMN has put the marker wherever the column was meant, a double-quoted name included.
// The table itself names each once in its own column list; more is a CHECK or a generated column.
QString DroppedColumnCheckSQL(const TQualifiedName& Table, const std::vector<std::pair<QString, QString>>& Markers) {
  const auto column = [](TSQLBuilder& sb, const QString& Alias, const QString& Name) {
    AppendFixedName(sb, Alias);
    sb.Append(QStringLiteral("."));
    AppendFixedName(sb, Name);
  };
  const auto occurrences = [&column](TSQLBuilder& sb) {
    sb.Append(u'(' + TSQLBuilder::GetAsFunction(QStringLiteral("length")) + u'(');
    column(sb, QStringLiteral("m"), QStringLiteral("sql"));
    sb.Append(QStringLiteral(") - ") + TSQLBuilder::GetAsFunction(QStringLiteral("length")) + u'(' +
              TSQLBuilder::GetAsFunction(QStringLiteral("replace")) + u'(');
    column(sb, QStringLiteral("m"), QStringLiteral("sql"));
    sb.Append(QStringLiteral(", "));
    column(sb, QStringLiteral("d"), QStringLiteral("marker"));
    sb.Append(QStringLiteral(", ''))) / ") + TSQLBuilder::GetAsFunction(QStringLiteral("length")) + u'(');
    column(sb, QStringLiteral("d"), QStringLiteral("marker"));
    sb.Append(QStringLiteral(")"));
  };
  TSQLBuilder self;
  column(self, QStringLiteral("m"), QStringLiteral("type"));
  self.Append(QStringLiteral(" = 'table'"));
  self.AppendKeyword(QStringLiteral(" AND "));
  column(self, QStringLiteral("m"), QStringLiteral("name"));
  self.Append(QStringLiteral(" = ") + sqlwriting::StringLiteral(Table.Name));
  self.AppendKeyword(QStringLiteral(" COLLATE NOCASE"));

  TSQLBuilder sb;
  sb.AppendKeyword(QStringLiteral("SELECT "));
  column(sb, QStringLiteral("d"), QStringLiteral("name"));
  sb.Append(QStringLiteral(", "));
  column(sb, QStringLiteral("m"), QStringLiteral("type"));
  sb.Append(QStringLiteral(", "));
  column(sb, QStringLiteral("m"), QStringLiteral("name"));
  sb.Append(QStringLiteral(", ") + self.ToString());
  sb.AppendKeyword(QStringLiteral(" FROM "));
  sb.AppendRawObject(Table.Schema, QStringLiteral("sqlite_master"));
  sb.AppendKeyword(QStringLiteral(" AS "));
  AppendFixedName(sb, QStringLiteral("m"));
  sb.AppendKeyword(QStringLiteral(", ("));
  for (size_t i = 0; i < Markers.size(); ++i) {
    if (i > 0)
      sb.AppendKeyword(QStringLiteral(" UNION ALL "));
    sb.AppendKeyword(QStringLiteral("SELECT "));
    sb.Append(sqlwriting::StringLiteral(Markers[i].first));
    sb.AppendKeyword(QStringLiteral(" AS "));
    AppendFixedName(sb, QStringLiteral("marker"));
    sb.Append(QStringLiteral(", ") + sqlwriting::StringLiteral(Markers[i].second));
    sb.AppendKeyword(QStringLiteral(" AS "));
    AppendFixedName(sb, QStringLiteral("name"));
  }
  sb.AppendKeyword(QStringLiteral(") AS "));
  AppendFixedName(sb, QStringLiteral("d"));
  sb.AppendKeyword(QStringLiteral(" WHERE "));
  occurrences(sb);
  sb.Append(QStringLiteral(" > "));
  sb.AppendKeyword(QStringLiteral("CASE WHEN "));
  sb.Append(self.ToString());
  sb.AppendKeyword(QStringLiteral(" THEN 1 ELSE 0 END"));
  return sb.ToString();
}

// The two statements that carry the old table's AUTOINCREMENT high-water mark to the new table:
// raise the new table's counter to it, or add the counter when the copy made none.
QStringList CarrySequenceSQL(const TQualifiedName& Old, const TQualifiedName& New) {
  const TQualifiedName newSequence(New.Schema, QStringLiteral("sqlite_sequence"));
  const TQualifiedName oldSequence(Old.Schema, QStringLiteral("sqlite_sequence"));
  const auto appendNameIs = [](TSQLBuilder& sb, const QString& Name) {
    AppendFixedName(sb, QStringLiteral("name"));
    sb.Append(QStringLiteral(" = ") + sqlwriting::StringLiteral(Name));
  };
  TSQLBuilder update;
  update.AppendKeyword(QStringLiteral("UPDATE "));
  update.AppendRawObject(newSequence.Schema, newSequence.Name);
  update.AppendKeyword(QStringLiteral(" SET "));
  AppendFixedName(update, QStringLiteral("seq"));
  update.Append(QStringLiteral(" = ") + TSQLBuilder::GetAsFunction(QStringLiteral("max")) + u'(');
  AppendFixedName(update, QStringLiteral("seq"));
  update.Append(QStringLiteral(", ") + TSQLBuilder::GetAsFunction(QStringLiteral("coalesce")) + u'(');
  update.AppendKeyword(QStringLiteral("(SELECT "));
  update.Append(TSQLBuilder::GetAsFunction(QStringLiteral("max")) + u'(');
  AppendFixedName(update, QStringLiteral("seq"));
  update.AppendKeyword(QStringLiteral(") FROM "));
  update.AppendRawObject(oldSequence.Schema, oldSequence.Name);
  update.AppendKeyword(QStringLiteral(" WHERE "));
  appendNameIs(update, Old.Name);
  update.Append(QStringLiteral("), 0))"));
  update.AppendKeyword(QStringLiteral(" WHERE "));
  appendNameIs(update, New.Name);

  TSQLBuilder insert;
  insert.AppendKeyword(QStringLiteral("INSERT INTO "));
  insert.AppendRawObject(newSequence.Schema, newSequence.Name);
  insert.Append(QStringLiteral("("));
  AppendFixedName(insert, QStringLiteral("name"));
  insert.Append(QStringLiteral(", "));
  AppendFixedName(insert, QStringLiteral("seq"));
  insert.Append(QStringLiteral(")"));
  insert.Append(sqlwriting::LineBreak());
  insert.AppendKeyword(QStringLiteral("SELECT "));
  insert.Append(sqlwriting::StringLiteral(New.Name) + QStringLiteral(", "));
  AppendFixedName(insert, QStringLiteral("seq"));
  insert.AppendKeyword(QStringLiteral(" FROM "));
  insert.AppendRawObject(oldSequence.Schema, oldSequence.Name);
  insert.AppendKeyword(QStringLiteral(" WHERE "));
  appendNameIs(insert, Old.Name);
  insert.AppendKeyword(QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM "));
  insert.AppendRawObject(newSequence.Schema, newSequence.Name);
  insert.AppendKeyword(QStringLiteral(" WHERE "));
  appendNameIs(insert, New.Name);
  insert.Append(QStringLiteral(")"));
  return {update.ToString(), insert.ToString()};
}

} // namespace

// ---- Life --------------------------------------------------------------------------------------

TSQLiteTableEditor::TSQLiteTableEditor(QObject* parent)
    : TSQLiteBaseEditor(parent), FColumnMapping(std::make_unique<TColumnMappingList>()) {}

TSQLiteTableEditor::~TSQLiteTableEditor() { Detach(); }

// A destination that died is null here (the destroy observer forgot it), so it is never touched.
void TSQLiteTableEditor::Detach() {
  if (!FDestTableInfo)
    return;
  FDestTableInfo->OnFieldRename = TRenameEvent();
  FDestTableInfo->OnFieldDelete = TDeleteEvent();
}

void TSQLiteTableEditor::SetSourceTableInfo(TSQLiteTableInfo* Value) {
  SetSourceItem(FSourceTableInfo, Value, QStringLiteral("SourceTableInfo"));
}

void TSQLiteTableEditor::SetDestTableInfo(TSQLiteTableInfo* Value) {
  if (FDestTableInfo != Value)
    Detach();
  SetDestItem(FDestTableInfo, Value, FSourceTableInfo, QStringLiteral("DestTableInfo"), [this] {
    if (!FDestTableInfo)
      return;
    FDestTableInfo->OnFieldRename = TRenameEvent(this, &TSQLiteTableEditor::DestFieldRenamed);
    FDestTableInfo->OnFieldDelete = TDeleteEvent(this, &TSQLiteTableEditor::DestFieldDeleted);
    UpdateColumnMapping();
  });
}

void TSQLiteTableEditor::SetScriptError(const QString& Value) {
  if (FScriptError == Value)
    return;
  FScriptError = Value;
  NotifyPropertyChanged(QStringLiteral("ScriptError"));
}

// ---- Column mapping ----------------------------------------------------------------------------

QString TSQLiteTableEditor::GetRowIDAlias(const TSQLiteTableInfo* Table) {
  if (!Table || Table->WithoutRowID())
    return QString();
  return RowIDAliasOf(ColumnNames(Table));
}

void TSQLiteTableEditor::UpdateColumnMapping() {
  FColumnMapping->Clear();
  FMappedColumns.clear();
  if (!FSourceTableInfo || !FDestTableInfo)
    return;
  const auto add = [this](const QString& Source, const QString& Dest, bool IsRowID, TBaseFieldInfo* Field) {
    auto mapping = std::make_unique<TColumnMapping>();
    mapping->SourceField = Source;
    mapping->DestField = Dest;
    mapping->IsRowID = IsRowID;
    FColumnMapping->Add(mapping.release());
    FMappedColumns.push_back({Field != nullptr, Field});
  };
  const QString sourceAlias = GetRowIDAlias(FSourceTableInfo);
  const QString destAlias = GetRowIDAlias(FDestTableInfo);
  if (!sourceAlias.isEmpty() && !destAlias.isEmpty())
    add(sourceAlias, destAlias, true, nullptr);
  // The copy's column of each source column is the one of its name now, while the copy is fresh.
  const TBaseFieldInfoList* fields = FSourceTableInfo->Fields();
  for (int i = 0; i < fields->Count(); ++i)
    add(fields->Items(i)->FieldName(), fields->Items(i)->FieldName(), false,
        FDestTableInfo->FieldByName(fields->Items(i)->FieldName()));
}

TColumnMappingList* TSQLiteTableEditor::ColumnMapping() const {
  SyncColumnMapping();
  return FColumnMapping.get();
}

void TSQLiteTableEditor::SyncColumnMapping() const {
  for (int i = FColumnMapping->Count() - 1; i >= 0 && i < static_cast<int>(FMappedColumns.size()); --i) {
    const TMappedColumn& column = FMappedColumns[static_cast<size_t>(i)];
    if (!column.Tracked)
      continue;
    // A column deleted from the copy is told while still in its list: it counts as gone once its
    // list no longer holds it.
    if (!column.Field || !FDestTableInfo || FDestTableInfo->Fields()->IndexOf(column.Field.data()) < 0) {
      FColumnMapping->Delete(i);
      FMappedColumns.erase(FMappedColumns.begin() + i);
      continue;
    }
    FColumnMapping->Items(i)->DestField = column.Field->FieldName();
  }
}

// The rowid entry names no column: a column's rename or deletion never moves or removes it. Entries
// that follow a column take its name; the others follow by name.
void TSQLiteTableEditor::DestFieldRenamed(QObject*, const QString& OldName, const QString& NewName) {
  if (FDestTableInfo && !FDestTableInfo->FieldByName(OldName))
    for (int i = 0; i < FColumnMapping->Count() && i < static_cast<int>(FMappedColumns.size()); ++i) {
      TColumnMapping* mapping = FColumnMapping->Items(i);
      if (!mapping->IsRowID && !FMappedColumns[static_cast<size_t>(i)].Tracked &&
          SameIdentifier(mapping->DestField, OldName))
        mapping->DestField = NewName;
    }
  SyncColumnMapping();
}

void TSQLiteTableEditor::DestFieldDeleted(QObject*, const QString& FieldName) {
  for (int i = std::min(FColumnMapping->Count(), static_cast<int>(FMappedColumns.size())) - 1; i >= 0; --i) {
    const TColumnMapping* mapping = FColumnMapping->Items(i);
    if (!mapping->IsRowID && !FMappedColumns[static_cast<size_t>(i)].Tracked &&
        SameIdentifier(mapping->DestField, FieldName)) {
      FColumnMapping->Delete(i);
      FMappedColumns.erase(FMappedColumns.begin() + i);
    }
  }
}

// ---- Changes and script ------------------------------------------------------------------------

TTableChanges TSQLiteTableEditor::GetTableChanges() const {
  if (!FDestTableInfo)
    return {};
  if (!FSourceTableInfo)
    return tcNew;
  QStringList names;
  GetChangedProperties(FSourceTableInfo, FDestTableInfo, names);
  static const QStringList structure = {QStringLiteral("IsTemporary"),
                                        QStringLiteral("WithoutRowID"),
                                        QStringLiteral("Strict"),
                                        QStringLiteral("Fields"),
                                        QStringLiteral("PrimaryKeyColumns"),
                                        QStringLiteral("PrimaryKeyConstraintName"),
                                        QStringLiteral("PrimaryKeyConflictClause"),
                                        QStringLiteral("ForeignKeys"),
                                        QStringLiteral("UniqueConstraints"),
                                        QStringLiteral("CheckConstraints")};
  TTableChanges result;
  for (const QString& name : names) {
    if (name == QLatin1String("TableName"))
      result |= tcRename;
    else if (name == QLatin1String("Indexes"))
      result |= tcIndexes;
    else if (name == QLatin1String("Triggers"))
      result |= tcTriggers;
    else if (structure.contains(name))
      result |= tcStructure;
  }
  return result;
}

QString TSQLiteTableEditor::TempTableName(const QString& Schema) const {
  const auto* model = FSourceTableInfo ? qobject_cast<TDLSQLiteMetadata*>(FSourceTableInfo->Owner()) : nullptr;
  if (model && model->Database())
    return model->Database()->Schema().GetUniqueTableName(Schema, cTempTablePrefix);
  return cTempTablePrefix + u'1';
}

bool TSQLiteTableEditor::ReferencedKeysMayChange(const QList<TSQLiteForeignKeyInfo*>& Keys) const {
  const TSQLiteTableInfo* source = FSourceTableInfo;
  const TSQLiteTableInfo* dest = FDestTableInfo;
  // What makes a parent key: the primary key, the UNIQUE constraints and indexes, the rowid.
  if (source->WithoutRowID() != dest->WithoutRowID() ||
      !SameObjectProperties(source->PrimaryKeyColumns(), dest->PrimaryKeyColumns()) ||
      !SameObjectProperties(source->UniqueConstraints(), dest->UniqueConstraints()) ||
      !SameObjectProperties(source->Indexes(), dest->Indexes()))
    return true;
  QStringList columns;
  for (const TSQLiteForeignKeyInfo* key : Keys) {
    columns += key->ParentKey();
    if (key->ParentKey().isEmpty())
      for (int i = 0; i < source->PrimaryKeyColumns()->Count(); ++i)
        columns.append(source->PrimaryKeyColumns()->Items(i)->FieldName());
  }
  // Each column a key names keeps its name and its whole definition (type, collation, ...).
  for (const QString& column : columns) {
    const TBaseFieldInfo* before = source->FieldByName(column);
    const TBaseFieldInfo* after = nullptr;
    for (int i = 0; i < FColumnMapping->Count() && i < static_cast<int>(FMappedColumns.size()); ++i)
      if (!FColumnMapping->Items(i)->IsRowID && SameIdentifier(FColumnMapping->Items(i)->SourceField, column))
        after = FMappedColumns[static_cast<size_t>(i)].Tracked ? FMappedColumns[static_cast<size_t>(i)].Field.data()
                                                               : dest->FieldByName(FColumnMapping->Items(i)->DestField);
    if (!before || !after || !SameObjectProperties(before, after))
      return true;
  }
  return false;
}

void TSQLiteTableEditor::RequireRenameColumn() const {
  QString version;
  if (EngineAtLeast(FSourceTableInfo, QVersionNumber(3, 25, 0), &version))
    return;
  throw EInvalidOperation(QStringLiteral("The SQLite library in use (%1) cannot rename a column so that the views, "
                                         "triggers, CHECK constraints and indexes that name it follow; renaming a "
                                         "column needs SQLite 3.25.0 or later.")
                              .arg(version));
}

std::vector<TChangeStep> TSQLiteTableEditor::GetScript() const {
  std::vector<TChangeStep> steps;
  if (!FDestTableInfo)
    return steps;
  const TTableChanges changes = GetTableChanges();
  if (!changes)
    return steps;
  const TSQLiteTableInfo* dest = FDestTableInfo;
  const TSQLiteTableInfo* source = FSourceTableInfo;
  RequireDistinctColumnNames(dest);
  const auto statement = [&steps](const QString& SQL) { steps.push_back({TChangeStepKind::Statement, SQL}); };
  const TQualifiedName destName = TQualifiedName::Parse(dest->TableName());
  const TQualifiedName newTable(SchemaOf(dest, destName), destName.Name);
  const QString& schema = newTable.Schema;

  // Renames the source (its name now Current) to the destination's name in the source's schema;
  // a change of letter case only goes through a temporary name, which the engine requires.
  const auto appendRename = [&](const TQualifiedName& Current) {
    if (Current.Name == destName.Name)
      return;
    if (AsciiFolded(Current.Name) != AsciiFolded(destName.Name)) {
      statement(GetRenameTableSQL(Current.Quoted(), QuoteRawIdentifier(destName.Name)));
      return;
    }
    const TQualifiedName temp(Current.Schema, TempTableName(Current.Schema));
    statement(GetRenameTableSQL(Current.Quoted(), QuoteRawIdentifier(temp.Name)));
    statement(GetRenameTableSQL(temp.Quoted(), QuoteRawIdentifier(destName.Name)));
  };

  if (changes == tcRename) {
    const TQualifiedName sourceName = TQualifiedName::Parse(source->TableName());
    // Off, the engine carries the new name into views, triggers and other tables' foreign keys.
    statement(GetPragmaSQL(schema, QStringLiteral("legacy_alter_table"), QStringLiteral("off")));
    statement(GetSavepointSQL(cSavepoint));
    appendRename(TQualifiedName(SchemaOf(source, sourceName), sourceName.Name));
    statement(GetReleaseSQL(cSavepoint));
    statement(GetPragmaSQL(schema, QStringLiteral("legacy_alter_table"), QStringLiteral("off")));
    return steps;
  }

  // A trigger without a body would be left out of the CREATE script: the rebuild would drop it.
  const TBaseTriggerInfoList* destTriggers = dest->Triggers();
  for (int i = 0; i < destTriggers->Count(); ++i) {
    const auto* trigger = qobject_cast<const TSQLiteTriggerInfo*>(destTriggers->Items(i));
    if (trigger && sqlwriting::TrimBlanks(trigger->TriggerBody()).isEmpty())
      throw EInvalidOperation(
          QStringLiteral("Trigger %1 has no body").arg(QuoteRawIdentifier(UnquoteIdentifier(trigger->TriggerName()))));
  }
  if (source)
    source->CheckComplete();

  SyncColumnMapping();
  // The columns of the source that foreign keys name must stay, under their names or new ones: the
  // keys of other tables are not rebuilt, and the copy's keys to itself name its own columns.
  QStringList children;
  QList<TSQLiteForeignKeyInfo*> keys;
  if (source)
    if (auto* model = qobject_cast<TDLSQLiteMetadata*>(source->Owner())) {
      model->GetReferences(const_cast<TSQLiteTableInfo*>(source), QString(), children, &keys);
      for (qsizetype k = 0; k < keys.size(); ++k)
        for (const QString& column : keys.at(k)->ParentKey()) {
          bool mapped = false;
          for (int i = 0; i < FColumnMapping->Count() && !mapped; ++i)
            mapped = !FColumnMapping->Items(i)->IsRowID && SameIdentifier(FColumnMapping->Items(i)->SourceField, column);
          if (!mapped && !dest->FieldByName(column))
            RefuseKeyColumn(children.at(k), keys.at(k), column);
        }
    }
  const TSQLiteForeignKeyInfoList* destKeys = dest->ForeignKeys();
  for (int k = 0; k < destKeys->Count(); ++k) {
    const TSQLiteForeignKeyInfo* key = destKeys->Items(k);
    if (!SameIdentifier(key->ParentTableName(), destName.Name))
      continue;
    for (const QString& column : key->ParentKey())
      if (!dest->FieldByName(column))
        RefuseKeyColumn(dest->TableName(), key, column);
  }

  // Renamed columns: the new table is first made with each kept column under its old name, so that
  // every text the copy took from the stored table (CHECKs, generated columns, partial indexes,
  // trigger bodies) still names it, as do views, other tables' triggers and foreign keys; the
  // engine's RENAME COLUMN then carries each new name into all of them.
  const TBaseFieldInfoList* destFields = dest->Fields();
  QStringList stageNames;                   // per column of the copy: its name while the rows are copied
  std::vector<bool> kept(static_cast<size_t>(destFields->Count()), false); // holds a source column's rows
  for (int i = 0; i < destFields->Count(); ++i)
    stageNames.append(destFields->Items(i)->FieldName());
  std::vector<std::pair<QString, QString>> renames; // stage name, final name
  // The source columns no column of the copy keeps. The new table is made with them too, and the
  // engine drops them once everything else stands: it refuses while a generated column, a CHECK, an
  // index, a view or a trigger still names one, where a copy without them would quietly change what
  // those mean (a double-quoted name the engine no longer finds reads as a string).
  QStringList dropped;
  std::unique_ptr<QObject> stageObject;
  const TSQLiteTableInfo* build = dest;
  if (source) {
    for (int i = 0; i < FColumnMapping->Count(); ++i) {
      const TColumnMapping* entry = FColumnMapping->Items(i);
      if (entry->IsRowID)
        continue;
      const TMappedColumn* tracked = i < static_cast<int>(FMappedColumns.size()) ? &FMappedColumns[static_cast<size_t>(i)] : nullptr;
      const TBaseFieldInfo* field = tracked && tracked->Tracked ? tracked->Field.data() : dest->FieldByName(entry->DestField);
      const int position = field ? destFields->IndexOf(field) : -1;
      if (position < 0)
        continue;
      stageNames[position] = entry->SourceField;
      kept[static_cast<size_t>(position)] = true;
    }
    // DROP COLUMN needs SQLite 3.35.0; an older engine leaves them out of the new table unchecked.
    if (EngineAtLeast(source, QVersionNumber(3, 35, 0))) {
      const TBaseFieldInfoList* sourceFields = source->Fields();
      for (int i = 0; i < sourceFields->Count(); ++i) {
        const QString name = sourceFields->Items(i)->FieldName();
        bool keptHere = false;
        for (int j = 0; j < destFields->Count() && !keptHere; ++j)
          keptHere = kept[static_cast<size_t>(j)] && SameIdentifier(stageNames.at(j), name);
        if (!keptHere)
          dropped.append(name);
      }
    }
    // A column added under the old name of a renamed or dropped one waits under a free name.
    for (int i = 0; i < destFields->Count(); ++i) {
      if (kept[static_cast<size_t>(i)])
        continue;
      bool taken = IndexOfName(dropped, stageNames.at(i)) >= 0;
      for (int j = 0; j < destFields->Count(); ++j)
        taken = taken || (j != i && kept[static_cast<size_t>(j)] && SameIdentifier(stageNames.at(j), stageNames.at(i)));
      if (taken)
        stageNames[i] = FreeColumnName(source, dest, stageNames + dropped);
    }
    for (int i = 0; i < destFields->Count(); ++i)
      if (StoredName(stageNames.at(i)) != StoredName(destFields->Items(i)->FieldName()))
        renames.emplace_back(stageNames.at(i), destFields->Items(i)->FieldName());
  }
  if (!renames.empty() || !dropped.isEmpty()) {
    if (!renames.empty())
      RequireRenameColumn();
    stageObject = CloneObject(dest);
    auto* stage = qobject_cast<TSQLiteTableInfo*>(stageObject.get());
    Assert(stage != nullptr, QStringLiteral("The copy of a table is a table"));
    // Through names no column has, so that a swap never leaves two columns of one name on the way:
    // the copy's keys, indexes and trigger columns follow each column.
    QList<int> moved;
    for (int i = 0; i < destFields->Count(); ++i)
      if (StoredName(stageNames.at(i)) != StoredName(destFields->Items(i)->FieldName())) {
        QStringList taken = stageNames;
        for (int j = 0; j < destFields->Count(); ++j)
          taken.append(stage->Fields()->Items(j)->FieldName());
        stage->Fields()->Items(i)->SetFieldName(FreeColumnName(source, dest, taken));
        moved.append(i);
      }
    for (int i : moved)
      stage->Fields()->Items(i)->SetFieldName(stageNames.at(i));
    // Plain columns: no key, index or constraint of their own keeps the engine from dropping them.
    for (const QString& name : dropped) {
      std::unique_ptr<TBaseFieldInfo> field = stage->CreateFieldInfo();
      field->SetFieldName(name);
      if (dest->Strict())
        field->SetSQLType(QStringLiteral("ANY"));
      stage->Fields()->Add(field.release());
    }
    build = stage;
  }
  // The renames in an order that never meets a name still held; a cycle (a swap, a rotation) goes
  // through a free name.
  const auto appendColumnRenames = [&](const TQualifiedName& Table) {
    std::vector<std::pair<QString, QString>> pending = renames;
    QStringList names = stageNames;
    // Each pass renames one column, or breaks one cycle; the final names are distinct, so this ends.
    size_t passes = 0;
    const size_t maxPasses = 2 * pending.size() + 1;
    while (!pending.empty()) {
      Assert(++passes <= maxPasses, QStringLiteral("The column renames find an order"));
      size_t pick = pending.size();
      for (size_t i = 0; i < pending.size() && pick == pending.size(); ++i) {
        bool held = false;
        for (size_t j = 0; j < pending.size(); ++j)
          held = held || (j != i && SameIdentifier(pending[j].first, pending[i].second));
        if (!held)
          pick = i;
      }
      if (pick == pending.size()) {
        const QString free = FreeColumnName(source, dest, names);
        names.append(free);
        statement(GetRenameColumnSQL(Table.Quoted(), pending.front().first, free));
        pending.front().first = free;
        continue;
      }
      statement(GetRenameColumnSQL(Table.Quoted(), pending[pick].first, pending[pick].second));
      pending.erase(pending.begin() + static_cast<qsizetype>(pick));
    }
  };

  statement(GetPragmaSQL(schema, QStringLiteral("legacy_alter_table"), QStringLiteral("on")));
  statement(GetPragmaSQL(schema, QStringLiteral("foreign_keys"), QStringLiteral("off")));
  statement(GetSavepointSQL(cSavepoint));

  TQualifiedName oldTable;
  if (source) {
    const TBaseIndexInfoList* indexes = source->Indexes();
    for (int i = 0; i < indexes->Count(); ++i)
      statement(GetDropIndexSQL(source, indexes->Items(i)));
    const TBaseTriggerInfoList* triggers = source->Triggers();
    for (int i = 0; i < triggers->Count(); ++i)
      statement(GetDropTableTriggerSQL(source, triggers->Items(i)));
    const TQualifiedName sourceName = TQualifiedName::Parse(source->TableName());
    TQualifiedName current(SchemaOf(source, sourceName), sourceName.Name);
    if (changes.testFlag(tcRename) && current.Name != destName.Name) {
      // Renamed first with the engine's rewriting on, so that views, other tables' triggers and
      // foreign keys follow to the new name; the move aside below leaves them pointing at it.
      statement(GetPragmaSQL(schema, QStringLiteral("legacy_alter_table"), QStringLiteral("off")));
      appendRename(current);
      statement(GetPragmaSQL(schema, QStringLiteral("legacy_alter_table"), QStringLiteral("on")));
      current.Name = destName.Name;
    }
    oldTable = TQualifiedName(current.Schema, TempTableName(current.Schema));
    statement(GetRenameTableSQL(current.Quoted(), QuoteRawIdentifier(oldTable.Name)));
  }

  statement(GetCreateTableSQL(build, false));

  if (source) {
    TColumnMappingList mapping;
    for (int i = 0; i < FColumnMapping->Count(); ++i) {
      const TColumnMapping* entry = FColumnMapping->Items(i);
      QString sourceField = entry->SourceField;
      QString destField = entry->DestField;
      if (entry->IsRowID) {
        // The aliases as the tables stand now: a column added or renamed since may have taken the name.
        sourceField = source->WithoutRowID() ? QString() : GetRowIDAlias(source);
        destField = GetRowIDAlias(build);
        if (sourceField.isEmpty() || destField.isEmpty())
          continue;
      } else {
        const TMappedColumn* tracked =
            i < static_cast<int>(FMappedColumns.size()) ? &FMappedColumns[static_cast<size_t>(i)] : nullptr;
        const TBaseFieldInfo* field =
            tracked && tracked->Tracked ? tracked->Field.data() : dest->FieldByName(entry->DestField);
        const int position = field ? destFields->IndexOf(field) : -1;
        if (position < 0)
          continue;
        const auto* built = qobject_cast<const TSQLiteFieldInfo*>(build->Fields()->Items(position));
        if (built && !built->GeneratedExpr().isEmpty())
          continue;
        destField = build->Fields()->Items(position)->FieldName();
      }
      auto copy = std::make_unique<TColumnMapping>();
      copy->SourceField = sourceField;
      copy->DestField = destField;
      copy->IsRowID = entry->IsRowID;
      mapping.Add(copy.release());
    }
    if (mapping.Count() > 0) {
      statement(GetInsertSelectSQL(oldTable.Quoted(), newTable.Quoted(), mapping));
      steps.push_back({TChangeStepKind::RowCountCheck, RowCountCheckSQL(oldTable, newTable)});
    }
    if (HasAutoincrement(source) && HasAutoincrement(dest))
      for (const QString& sql : CarrySequenceSQL(oldTable, newTable))
        statement(sql);
    statement(GetDropTableSQL(oldTable.Schema, oldTable.Name));
  }

  const TBaseIndexInfoList* indexes = build->Indexes();
  for (int i = 0; i < indexes->Count(); ++i)
    statement(GetCreateIndexSQL(build, qobject_cast<const TSQLiteIndexInfo*>(indexes->Items(i))));
  const TBaseTriggerInfoList* buildTriggers = build->Triggers();
  for (int i = 0; i < buildTriggers->Count(); ++i)
    statement(GetTableTriggerSQL(build, qobject_cast<const TSQLiteTriggerInfo*>(buildTriggers->Items(i))));
  if (!dropped.isEmpty()) {
    // Each dropped column first takes a name of its own through the engine, which carries it into
    // every text that means the column; whatever still holds that name stops the apply. Off, the
    // engine rewrites and tests views and triggers too; on, it looks at the table alone.
    statement(GetPragmaSQL(schema, QStringLiteral("legacy_alter_table"), QStringLiteral("off")));
    std::vector<std::pair<QString, QString>> markers; // marker, the column's name
    QStringList taken = stageNames + dropped;
    for (const QString& column : dropped) {
      // Closed at both ends, so that no marker is part of another name of the script.
      const QString marker = FreeColumnName(source, dest, taken, QStringLiteral("_quenlor_dropped_column_%1_"));
      taken.append(marker);
      markers.emplace_back(marker, StoredName(column));
      statement(GetRenameColumnSQL(newTable.Quoted(), column, marker));
    }
    steps.push_back({TChangeStepKind::DroppedColumnCheck, DroppedColumnCheckSQL(newTable, markers)});
    for (const auto& marker : markers)
      statement(GetDropColumnSQL(newTable.Quoted(), marker.first));
    statement(GetPragmaSQL(schema, QStringLiteral("legacy_alter_table"), QStringLiteral("on")));
  }
  appendColumnRenames(newTable);

  // The keys are checked where the edit can break them: the copy's own keys (its rows are copied
  // anew), and the keys of other tables only when what they point at changed. The table that is not
  // checked keeps every row it had, under the same keys, with the same values.
  if (source) {
    const bool own = dest->ForeignKeys()->Count() > 0;
    const bool others = !keys.isEmpty() && ReferencedKeysMayChange(keys);
    if (own || others)
      steps.push_back({TChangeStepKind::ForeignKeyCheck, ForeignKeyCheckSQL(newTable, own, others)});
  }
  statement(GetReleaseSQL(cSavepoint));
  statement(GetPragmaSQL(schema, QStringLiteral("foreign_keys"), QStringLiteral("on")));
  statement(GetPragmaSQL(schema, QStringLiteral("legacy_alter_table"), QStringLiteral("off")));
  return steps;
}

void TSQLiteTableEditor::GetSQL(QStringList& List) {
  for (const TChangeStep& step : GetScript()) {
    switch (step.Kind) {
    case TChangeStepKind::Statement:
      List.append(step.SQL + u';' + sqlwriting::LineBreak());
      break;
    case TChangeStepKind::RowCountCheck:
      List.append(QStringLiteral("-- ") + cRowCountCheck + sqlwriting::LineBreak());
      break;
    case TChangeStepKind::ForeignKeyCheck:
      List.append(QStringLiteral("-- ") + cForeignKeyCheck + sqlwriting::LineBreak());
      break;
    case TChangeStepKind::DroppedColumnCheck:
      List.append(QStringLiteral("-- ") + cDroppedColumnCheck + sqlwriting::LineBreak());
      break;
    case TChangeStepKind::CopyRows:
      break;
    }
  }
}

void TSQLiteTableEditor::UpdateChangeScript() {
  if (FDestTableInfo) {
    QString error;
    FDestTableInfo->SetChangeScript(ChangeScriptText(GetSQLOrError(error)));
    SetScriptError(error);
  }
  SetModified(!SameObjectProperties(FSourceTableInfo, FDestTableInfo));
}
