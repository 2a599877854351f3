// Reading stored CREATE statements into the schema items: each statement is parsed into the SQL
// layer's statement objects, which are copied into the items, together with the indexes and triggers
// the DDL cache attached to the row. Where the text cannot tell something, the connection does.

#include "SQLite3.Metadata.h"

#include "Data.QuoteTools.h"
#include "SQLite3.ParserTools.h"
#include "SQLite3.SQLClasses.Schema.h"
#include "SQLite3.SQLClasses.Table.h"
#include "SysUtils.h"
#include "System.ScopeGuard.h"

#include <QThread>
#include <algorithm>

namespace {

// A name from a statement (SQL text) as the items hold it: exactly the name, quoted only where
// needed. Empty stays empty.
QString ItemName(const QString& Text) {
  if (Text.isEmpty())
    return QString();
  return QuoteRawIdentifierIfNeeded(UnquoteIdentifier(Text));
}

QStringList ItemNames(const QStringList& Texts) {
  QStringList result;
  result.reserve(Texts.size());
  for (const QString& text : Texts)
    result.append(ItemName(text));
  return result;
}

QString ExprText(const TExpr* Expr) { return Expr ? Expr->Text() : QString(); }

QString DefaultText(const QVariant& Value) {
  if (!Value.isValid())
    return QString();
  if (Value.typeId() == QMetaType::Bool)
    return Value.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
  return Value.toString();
}

// The statement read ahead for SQL, else read now; once read, it goes to Spent.
template <class T>
TStatementBin::TPtr<T> ParseAs(const QString& SQL, TParseAhead& Parsed, TStatementBin& Spent) {
  std::unique_ptr<TSQLStmt> statement = Parsed.Take(SQL);
  auto* typed = dynamic_cast<T*>(statement.get());
  if (!typed) {
    Spent.Put(std::move(statement));
    throw EInvalidCast(QStringLiteral("Invalid class typecast"));
  }
  statement.release();
  return TStatementBin::TPtr<T>(typed, TStatementBin::TPut{&Spent});
}

// Inside a catch block: the error passes on with its message set into Format (%1 the object's name,
// %2 the old message).
[[noreturn]] void RethrowNamed(const QString& Format, const QString& Name) {
  try {
    throw;
  } catch (Exception& e) {
    e.SetMessage(Format.arg(Name, e.Message()));
    throw;
  } catch (const std::exception& e) {
    throw Exception(Format.arg(Name, QString::fromUtf8(e.what())));
  }
}

QString CurrentMessage() { return ExceptionMessage(std::current_exception()); }

void FillIndexColumn(TSQLiteIndexFieldInfo* Item, const TIndexColumn* Column) {
  Item->SetExpression(Column->ExprText());
  Item->SetFieldName(ItemName(Column->ColumnName()));
  Item->SetCollate(ItemName(Column->Collation()));
  Item->SetSortOrder(Column->OrderDir());
}

std::unique_ptr<TSQLiteForeignKeyInfo> ForeignKey(const TForeignKeyConstraint* Constraint,
                                                  const QStringList& ChildKey) {
  auto key = std::make_unique<TSQLiteForeignKeyInfo>();
  key->SetConstraintName(ItemName(Constraint->ConstraintName()));
  key->SetChildKey(ChildKey);
  if (const TForeignKeyClause* clause = Constraint->ForeignKeyClause()) {
    // The parent table first: a new parent empties the parent columns.
    key->SetParentTableName(ItemName(clause->ParentTable()));
    key->SetParentKey(ItemNames(clause->ParentColumns()));
    key->SetOnDeleteAction(clause->OnDeleteAction());
    key->SetOnUpdateAction(clause->OnUpdateAction());
    key->SetMatchIdentifier(clause->MatchIdentifier());
    key->SetDeferrable(clause->Deferrable());
    key->SetInitially(clause->Initially());
  }
  return key;
}

std::unique_ptr<TSQLiteCheckConstraintInfo> Check(const TCheckConstraint* Constraint) {
  auto check = std::make_unique<TSQLiteCheckConstraintInfo>();
  check->SetConstraintName(ItemName(Constraint->ConstraintName()));
  // As stored: the engine names a failing unnamed CHECK by its text, which a rewrite would change.
  if (!Constraint->SourceText().isEmpty())
    check->SetExpression(Constraint->SourceText());
  else
    check->SetExpression(Constraint->Expr() ? Constraint->Expr()->Text() : Constraint->ExprText());
  return check;
}

const QString cTableError = QStringLiteral("Error refreshing schema for table \"%1\": %2");
// Fewer texts than this are read on the calling thread alone: the threads would cost more than they
// save. Three workers stay well ahead of the walks, which build items while they parse.
constexpr qsizetype cParseAheadMinimum = 256;
constexpr int cParseAheadThreads = 3;
const QString cViewError = QStringLiteral("Error refreshing schema for view \"%1\": %2");

} // namespace

void TDLSQLiteMetadata::ParseAhead() {
  // The texts the walks will read, in their order: each changed, then each added table (not
  // virtual) with its indexes and triggers, then the views the same way.
  QStringList texts;
  const auto add = [&texts](const QString& SQL) {
    if (!SQL.isEmpty())
      texts.append(SQL);
  };
  for (const QLatin1String kind : {QLatin1String("table"), QLatin1String("view")})
    for (const TDDLItemSet* rows : {&DDLCache().Modified(), &DDLCache().Added()})
      for (const TDDLItem* row : rows->Items()) {
        if (row->IsVirtual || row->ItemType != kind)
          continue;
        add(row->SQL);
        for (const TDDLItem* index : row->Indexes)
          add(index->SQL);
        for (const TDDLItem* trigger : row->Triggers)
          add(trigger->SQL);
      }
  FParsed.Start(texts, std::min(QThread::idealThreadCount() - 1, cParseAheadThreads), cParseAheadMinimum);
}

void TDLSQLiteMetadata::ReadFieldsFromConnection(const QString& Name, TBaseFieldInfoList* Fields) {
  Fields->Clear();
  if (!Database())
    return;
  TFieldRecordArray records;
  Database()->Schema().GetFields(Name, records);
  Fields->BeginUpdate();
  auto endUpdate = ScopeExit([Fields] { Fields->EndUpdate(); });
  for (const TFieldRecord& record : records) {
    std::unique_ptr<TBaseFieldInfo> field = CreateFieldInfo();
    field->SetFieldName(QuoteRawIdentifierIfNeeded(record.FieldName));
    field->SetSQLType(record.SQLType);
    // No size in the declared type is no size, not a size of 0: "TEXT(0)" would be written back.
    field->SetSize(record.Size > 0 ? QString::number(record.Size) : QString());
    field->SetPrecision(record.Precision > 0 ? QString::number(record.Precision) : QString());
    field->SetScale(record.Size > 0 && record.Scale >= 0 ? QString::number(record.Scale) : QString());
    field->SetNotNull(record.Required);
    field->SetDefaultValue(record.DefaultValue);
    Fields->Add(field.release());
  }
}

namespace {

// The lists are filled in one update each: an item added to a list is told its owner, and each such
// notice would otherwise pass up through the table to the model's lists, once per column.
template <std::size_t N> auto UpdateLists(TDroqObjectListBase* const (&Lists)[N]) {
  for (TDroqObjectListBase* list : Lists)
    list->BeginUpdate();
  return ScopeExit([&Lists] {
    for (TDroqObjectListBase* list : Lists)
      list->EndUpdate();
  });
}

} // namespace

void TDLSQLiteMetadata::ParseTable(TSQLiteTableInfo* TableInfo, const TDDLItem* Row) {
  TDroqObjectListBase* const lists[] = {TableInfo->Fields(), TableInfo->PrimaryKeyColumns(),
                                        TableInfo->CheckConstraints(), TableInfo->UniqueConstraints(),
                                        TableInfo->ForeignKeys()};
  const auto endUpdates = UpdateLists(lists);
  TableInfo->SetPrimaryKeyConflictClause(QString());
  TableInfo->SetPrimaryKeyConstraintName(QString());
  TableInfo->PrimaryKeyColumns()->Clear();
  TableInfo->CheckConstraints()->Clear();
  TableInfo->UniqueConstraints()->Clear();
  TableInfo->ForeignKeys()->Clear();

  const auto statement = ParseAs<TCreateTableStmt>(Row->SQL, FParsed, FSpentStatements);
  TableInfo->SetWithoutRowID(statement->WithoutRowid());
  TableInfo->SetStrict(statement->Strict());
  if (statement->AsSelectStmt())
    throw Exception(QStringLiteral("Could not extract column information"));

  TableInfo->Fields()->Clear();
  for (int i = 0; i < statement->ColumnDefs().Count(); ++i) {
    const TColumnDef* column = statement->ColumnDefs().Items(i);
    std::unique_ptr<TBaseFieldInfo> created = CreateFieldInfo();
    auto* field = qobject_cast<TSQLiteFieldInfo*>(created.get());
    Assert(field != nullptr);
    const QString fieldName = ItemName(column->ColumnName());
    field->SetFieldName(fieldName);
    field->SetSQLType(column->TypeName().Name());
    field->SetSize(column->TypeName().Size());
    field->SetPrecision(column->TypeName().Precision());
    field->SetScale(column->TypeName().Scale());
    field->SetPKDisplay(column->PrimaryKey());
    field->SetFKDisplay(QString());
    field->SetNotNull(column->NotNull());
    field->SetNotNullConstraintName(ItemName(column->NotNullConstraintName()));
    field->SetNotNullConflictClause(column->NotNullConflictClause());
    field->SetUnique(column->Unique());
    field->SetUniqueConstraintName(ItemName(column->UniqueConstraintName()));
    field->SetUniqueConflictClause(column->UniqueConflictClause());
    field->SetCollateConstraintName(ItemName(column->CollateConstraintName()));
    field->SetCollateValue(column->CollateValue());
    field->SetDefaultConstraintName(ItemName(column->DefaultConstraintName()));
    field->SetDefaultValue(DefaultText(column->DefaultValue()));
    field->SetGeneratedConstraintName(ItemName(column->GeneratedConstraintName()));
    field->SetGeneratedExpr(column->GeneratedExpr());
    field->SetGeneratedStorage(column->GeneratedStorage());
    if (column->PrimaryKey()) {
      auto key = std::make_unique<TSQLitePrimaryKeyFieldInfo>();
      key->SetFieldName(fieldName);
      key->SetSortOrder(column->PrimaryKeyOrderDir());
      key->SetAutoincrement(column->PrimaryKeyAutoincrement());
      TableInfo->PrimaryKeyColumns()->Add(key.release());
      TableInfo->SetPrimaryKeyConflictClause(column->PrimaryKeyConflictClause());
      TableInfo->SetPrimaryKeyConstraintName(ItemName(column->PrimaryKeyConstraintName()));
    }
    for (int k = 0; k < column->ForeignKeys().Count(); ++k)
      TableInfo->ForeignKeys()->Add(ForeignKey(column->ForeignKeys().Items(k), {fieldName}).release());
    for (int k = 0; k < column->CheckConstraints().Count(); ++k)
      TableInfo->CheckConstraints()->Add(Check(column->CheckConstraints().Items(k)).release());
    TableInfo->Fields()->Add(created.release());
  }

  if (!statement->PrimaryKeyColumns().IsEmpty()) {
    TableInfo->SetPrimaryKeyConstraintName(ItemName(statement->PrimaryKeyConstraintName()));
    TableInfo->SetPrimaryKeyConflictClause(statement->PrimaryKeyConflictClause());
    const int count = statement->PrimaryKeyColumns().Count();
    for (int i = 0; i < count; ++i) {
      auto key = std::make_unique<TSQLitePrimaryKeyFieldInfo>();
      FillIndexColumn(key.get(), statement->PrimaryKeyColumns().Items(i));
      // PRIMARY KEY (id AUTOINCREMENT): kept, or a rebuild would lose it.
      key->SetAutoincrement(i == count - 1 && statement->PrimaryKeyAutoincrement());
      if (!key->FieldName().isEmpty())
        if (TBaseFieldInfo* field = TableInfo->FieldByName(key->FieldName()))
          field->SetPKDisplay(true);
      TableInfo->PrimaryKeyColumns()->Add(key.release());
    }
  }

  for (int i = 0; i < statement->ForeignKeys().Count(); ++i) {
    const TForeignKeyTableConstraint* constraint = statement->ForeignKeys().Items(i);
    TableInfo->ForeignKeys()->Add(ForeignKey(constraint, ItemNames(constraint->Columns())).release());
  }
  for (int i = 0; i < statement->CheckConstraints().Count(); ++i)
    TableInfo->CheckConstraints()->Add(Check(statement->CheckConstraints().Items(i)).release());
  for (int i = 0; i < statement->UniqueConstraints().Count(); ++i) {
    const TUniqueTableConstraint* constraint = statement->UniqueConstraints().Items(i);
    auto unique = std::make_unique<TSQLiteUniqueConstraintInfo>();
    unique->SetConstraintName(ItemName(constraint->ConstraintName()));
    unique->SetConflictClause(constraint->ConflictClause());
    for (int k = 0; k < constraint->Columns().Count(); ++k) {
      auto column = std::make_unique<TSQLiteIndexFieldInfo>();
      FillIndexColumn(column.get(), constraint->Columns().Items(k));
      unique->Fields()->Add(column.release());
    }
    TableInfo->UniqueConstraints()->Add(unique.release());
  }

  for (int i = 0; i < TableInfo->ForeignKeys()->Count(); ++i) {
    const TSQLiteForeignKeyInfo* key = TableInfo->ForeignKeys()->Items(i);
    const QStringList child = key->ChildKey();
    const QStringList parent = key->ParentKey();
    if (child.size() != parent.size())
      continue;
    for (qsizetype k = 0; k < child.size(); ++k) {
      auto* field = qobject_cast<TSQLiteFieldInfo*>(TableInfo->FieldByName(child.at(k)));
      if (!field)
        continue;
      const QString target =
          QuoteRawQualifiedNameIfNeeded(UnquoteIdentifier(key->ParentTableName()), UnquoteIdentifier(parent.at(k)));
      field->SetFKDisplay(field->FKDisplay().isEmpty() ? target : field->FKDisplay() + QStringLiteral(", ") + target);
    }
  }
}

void TDLSQLiteMetadata::RefreshTableIndexes(TSQLiteTableInfo* TableInfo, const TDDLItem* Row, QStringList& Failures) {
  TDroqObjectListBase* const lists[] = {TableInfo->Indexes()};
  const auto endUpdates = UpdateLists(lists);
  TableInfo->Indexes()->Clear();
  for (const TDDLItem* indexRow : Row->Indexes) {
    if (indexRow->SQL.isEmpty())
      continue;
    try {
      auto index = std::make_unique<TSQLiteIndexInfo>();
      index->SetIndexName(indexRow->Name);
      index->SetSQL(indexRow->SQL);
      const auto statement = ParseAs<TCreateIndexStmt>(indexRow->SQL, FParsed, FSpentStatements);
      if (statement->Unique())
        index->SetUnique(true);
      index->SetWhere(ExprText(statement->Where()));
      for (int k = 0; k < statement->Columns().Count(); ++k) {
        auto column = std::make_unique<TSQLiteIndexFieldInfo>();
        FillIndexColumn(column.get(), statement->Columns().Items(k));
        index->IndexFields()->Add(column.release());
      }
      TableInfo->Indexes()->Add(index.release());
    } catch (...) {
      // The other indexes are still read; the table says it is incomplete.
      Failures.append(QStringLiteral("index %1: %2").arg(indexRow->Name, CurrentMessage()));
    }
  }
}

void TDLSQLiteMetadata::RefreshTriggers(TDroqObjectListBase* Triggers, const TDDLItem* Row, QStringList& Failures) {
  TDroqObjectListBase* const lists[] = {Triggers};
  const auto endUpdates = UpdateLists(lists);
  Triggers->Clear();
  for (const TDDLItem* triggerRow : Row->Triggers) {
    try {
      auto trigger = std::make_unique<TSQLiteTriggerInfo>();
      trigger->SetTriggerName(triggerRow->ShortName);
      // The trigger's own schema says whether it is temporary, whatever its owner's schema.
      trigger->SetIsTemporary(SameIdentifier(triggerRow->DatabaseName, QStringLiteral("temp")));
      trigger->SetSQL(triggerRow->SQL);
      if (!triggerRow->SQL.isEmpty()) {
        const auto statement = ParseAs<TCreateTriggerStmt>(triggerRow->SQL, FParsed, FSpentStatements);
        trigger->SetColumns(statement->Columns());
        trigger->SetTriggerBody(statement->TriggerBody());
        trigger->SetWhenClause(statement->WhenClause());
        trigger->SetDatabaseEvent(statement->DatabaseEvent());
        trigger->SetTriggerAction(statement->TriggerAction());
        trigger->SetWhenExpression(ExprText(statement->WhenExpression()));
      }
      Triggers->Add(trigger.release());
    } catch (...) {
      Failures.append(QStringLiteral("trigger %1: %2").arg(triggerRow->Name, CurrentMessage()));
    }
  }
}

void TDLSQLiteMetadata::RefreshTable(TSQLiteTableInfo* TableInfo, const TDDLItem* Row) {
  Assert(TableInfo != nullptr);
  TableInfo->BeginUpdate();
  auto endUpdate = ScopeExit([TableInfo] { TableInfo->EndUpdate(); });
  try {
    TableInfo->SetTableName(Row->ShortName);
    TableInfo->SetSQL(Row->SQL);
    TableInfo->SetIsShadow(Row->IsFtsShadow || Row->IsRtreeShadow);
    TableInfo->SetIsTemporary(SameIdentifier(Row->DatabaseName, QStringLiteral("temp")));
    TableInfo->SetIsSystemTable(Row->IsSystem);
    QStringList failures;
    try {
      ParseTable(TableInfo, Row);
    } catch (...) {
      // The columns still come from the engine; the constraints the text held are lost.
      failures.append(CurrentMessage());
      try {
        ReadFieldsFromConnection(TableInfo->TableName(), TableInfo->Fields());
      } catch (...) {
        failures.append(CurrentMessage());
      }
    }
    RefreshTableIndexes(TableInfo, Row, failures);
    RefreshTriggers(TableInfo->Triggers(), Row, failures);
    TableInfo->SetIncomplete(!failures.isEmpty());
    TableInfo->RefreshDDL();
    if (!failures.isEmpty())
      throw Exception(failures.join(QStringLiteral("; ")));
  } catch (...) {
    RethrowNamed(cTableError, TableInfo->TableName());
  }
}

void TDLSQLiteMetadata::RefreshView(TSQLiteViewInfo* ViewInfo, const TDDLItem* Row) {
  Assert(ViewInfo != nullptr);
  ViewInfo->BeginUpdate();
  auto endUpdate = ScopeExit([ViewInfo] { ViewInfo->EndUpdate(); });
  try {
    ViewInfo->SetViewName(Row->ShortName);
    ViewInfo->SetSQL(Row->SQL);
    ViewInfo->SetIsTemporary(SameIdentifier(Row->DatabaseName, QStringLiteral("temp")));
    try {
      ReadFieldsFromConnection(ViewInfo->ViewName(), ViewInfo->Fields());
    } catch (const Exception&) {
      // A view over a table that is gone cannot report its columns; it is still a view the user can
      // see, open in the designer and drop, so it stays with an empty column list.
      ViewInfo->Fields()->Clear();
    }
    QStringList failures;
    RefreshTriggers(ViewInfo->Triggers(), Row, failures);
    try {
      const auto statement = ParseAs<TCreateViewStmt>(Row->SQL, FParsed, FSpentStatements);
      ViewInfo->SetAsClause(statement->SelectStmt() ? statement->SelectStmt()->Text() : statement->SelectSQL());
      ViewInfo->SetColumns(statement->Columns());
    } catch (...) {
      // Not what an earlier text said: the item shows nothing it could not read.
      failures.append(CurrentMessage());
      ViewInfo->SetAsClause(QString());
      ViewInfo->SetColumns(QStringList());
    }
    ViewInfo->SetIncomplete(!failures.isEmpty());
    ViewInfo->RefreshDDL();
    if (!failures.isEmpty())
      throw Exception(failures.join(QStringLiteral("; ")));
  } catch (...) {
    RethrowNamed(cViewError, ViewInfo->ViewName());
  }
}

void TDLSQLiteMetadata::RefreshVirtualTable(TSQLiteVirtualTableInfo* VirtualTableInfo, const TDDLItem* Row) {
  Assert(VirtualTableInfo != nullptr);
  VirtualTableInfo->BeginUpdate();
  auto endUpdate = ScopeExit([VirtualTableInfo] { VirtualTableInfo->EndUpdate(); });
  try {
    VirtualTableInfo->SetTableName(Row->ShortName);
    VirtualTableInfo->SetSQL(Row->SQL);
    VirtualTableInfo->RefreshDDL();
    VirtualTableInfo->SetModuleName(Row->ModuleName);
    VirtualTableInfo->SetModuleArguments(Row->ModuleArguments);
    // The snapshot marks a row virtual only when its text parsed as CREATE VIRTUAL TABLE.
    Assert(Row->IsVirtual);
    try {
      ReadFieldsFromConnection(VirtualTableInfo->TableName(), VirtualTableInfo->Fields());
      VirtualTableInfo->SetIncomplete(false);
    } catch (...) {
      // A module that is not loaded cannot list the columns: the table stays, marked.
      VirtualTableInfo->SetIncomplete(true);
      throw;
    }
  } catch (...) {
    RethrowNamed(cTableError, VirtualTableInfo->TableName());
  }
}

void TDLSQLiteMetadata::CompleteForeignKeyParentKeys() {
  BuildNameIndex();
  QList<TSQLiteTableInfo*> tables;
  for (int i = 0; i < Tables()->Count(); ++i)
    if (auto* table = qobject_cast<TSQLiteTableInfo*>(Tables()->Items(i)))
      tables.append(table);
  CompleteForeignKeyParentKeys(tables);
}

void TDLSQLiteMetadata::CompleteForeignKeyParentKeys(const QList<TSQLiteTableInfo*>& Tables) {
  for (TSQLiteTableInfo* table : Tables) {
    // The parent of a foreign key lives in its child's schema.
    const QString schema = TQualifiedName::Parse(table->TableName()).SchemaOrMain();
    for (int k = 0; k < table->ForeignKeys()->Count(); ++k) {
      TSQLiteForeignKeyInfo* key = table->ForeignKeys()->Items(k);
      if (!key->ParentKey().isEmpty())
        continue;
      auto* parent =
          qobject_cast<TSQLiteTableInfo*>(IndexedTable(TQualifiedName(schema, UnquoteIdentifier(key->ParentTableName()))));
      if (!parent)
        continue;
      QStringList columns;
      for (int c = 0; c < parent->PrimaryKeyColumns()->Count(); ++c)
        columns.append(parent->PrimaryKeyColumns()->Items(c)->FieldName());
      key->SetParentKey(columns);
    }
  }
}
