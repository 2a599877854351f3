// A table's facts in one call, gathered from the connection's table questions. They are asked inside
// one schema-answer scope, so each is read once and the engine has taken up other connections'
// schema changes first.

#include "SQLite3.Database.h"

#include "System.ScopeGuard.h"

TTableFacts TDLSQLiteDatabase::GetTableFacts(const TQualifiedName& Table) {
  CheckConnected();
  BeginSchemaAnswers();
  auto endAnswers = ScopeExit([this] { EndSchemaAnswers(); });
  TTableFacts facts;
  facts.Table = TQualifiedName(Table.SchemaOrMain(), Table.Name);
  facts.Exists = TableExists(Table);
  facts.IsView = !facts.Exists && ViewExists(Table);
  if (!facts.Exists && !facts.IsView)
    return facts;
  facts.IsVirtual = facts.Exists && IsVirtualTableRaw(facts.Table.Schema, Table.Name, nullptr);
  facts.WithoutRowID = IsWithoutRowID(Table);
  facts.Strict = IsStrict(Table);
  GetDataFieldNamesFromTable(Table, facts.Columns);
  GetRowIDFields(Table, facts.RowIDs);
  GetIndexFields(Table, QString(), facts.PrimaryKey);
  UpdateIndexDefs(Table, facts.Indexes);
  return facts;
}
