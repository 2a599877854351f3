#pragma once
// The tables, columns and indexes of an ODBC data source (SQLTables, SQLColumns, SQLStatistics,
// SQLPrimaryKeys) in the database-neutral schema model, with column types translated into the
// declared types of the destination's type mappings. Views are not read.
//
// Item names follow the model's rule: SQL text, quoted only where needed (a table named a"b] is held
// as "a""b]"); TableSchema is the raw schema name.

#include "OdbcDatabase.h"
#include "DbCommon.BaseMetadata.h"

#include <QStringList>
#include <vector>

class TDLTypeMappings;
class TOdbcMetadata;

// Names of the source compared exactly: a source may hold tables whose names differ only in case.
bool SameOdbcName(const QString& A, const QString& B);

// The tables a data source lists, as raw (schema, name) pairs.
class TOdbcList {
public:
  struct TOdbcItem {
    QString Schema;
    QString Name;
    bool System = false; // listed as SYSTEM TABLE
  };
  void Clear() { FItems.clear(); }
  void AddItem(const QString& Schema, const QString& Name, bool System = false) {
    FItems.push_back({Schema, Name, System});
  }
  // The first item whose schema and name equal the given ones, letter case aside; null when none.
  const TOdbcItem* FindItem(const QString& Schema, const QString& Name) const;
  int Count() const { return int(FItems.size()); }
  const TOdbcItem& Items(int Index) const { return FItems.at(size_t(Index)); }

private:
  std::vector<TOdbcItem> FItems;
};

class TOdbcIndexInfo : public TBaseIndexInfo {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TOdbcIndexInfo(QObject* parent = nullptr) : TBaseIndexInfo(parent) {}
};

class TOdbcTableInfo : public TBaseTableInfo {
  Q_OBJECT
  Q_PROPERTY(QString TableSchema READ TableSchema WRITE SetTableSchema)

public:
  Q_INVOKABLE explicit TOdbcTableInfo(QObject* parent = nullptr) : TBaseTableInfo(parent) {}

  // The raw schema name; empty when the source has none.
  QString TableSchema() const { return FTableSchema; }
  void SetTableSchema(const QString& Value) { FTableSchema = Value; }
  TOdbcMetadata* Metadata() const { return FMetadata; }
  void SetMetadata(TOdbcMetadata* Value) { FMetadata = Value; }
  // The source table as a value: raw schema and raw name.
  TQualifiedName SourceName() const;

  std::unique_ptr<TBaseIndexInfo> CreateIndexInfo() const override;
  // RefreshFields, then RefreshIndexes.
  void RefreshSchema();
  void RefreshFields();
  void RefreshIndexes();

private:
  QString FTableSchema;
  TOdbcMetadata* FMetadata = nullptr;
};

class TOdbcMetadata : public TBaseMetadata {
  Q_OBJECT

public:
  Q_INVOKABLE explicit TOdbcMetadata(QObject* AOwner = nullptr) : TBaseMetadata(AOwner) {}

  TOdbcDatabase* Database() const { return FDatabase; }
  // Another database: Disconnect first.
  void SetDatabase(TOdbcDatabase* Value);
  // The caller's mappings (the destination connection's); not owned.
  const TDLTypeMappings* TypeMappings() const { return FTypeMappings; }
  void SetTypeMappings(const TDLTypeMappings* Value) { FTypeMappings = Value; }
  // Empties Tables and Views and disconnects the database.
  void Disconnect();

  // Lists the tables (TABLE, and SYSTEM TABLE with IncludeSystemTables; tables of the
  // information_schema and pg_catalog schemas and sqlite_ tables count as system tables), drops the items of tables
  // no longer listed, refreshes the others and adds the new ones, in the source's order.
  void RefreshTables(QStringList& Errors) override;
  std::unique_ptr<TBaseTableInfo> CreateTableInfo() override;

  // The tables the last refresh listed.
  const TOdbcList& OdbcTables() const { return FList; }

private:
  void ListOdbcTables();

  const TDLTypeMappings* FTypeMappings = nullptr;
  TOdbcDatabase* FDatabase = nullptr;
  TOdbcList FList;
};

// The declared type of a source column for a SQLite destination, from its ODBC type, precision and
// scale. A DECIMAL or NUMERIC of more than 15 digits (or of unknown precision) is declared TEXT: the
// engine's numeric affinity would round the exact text such a value arrives as.
QString OdbcColumnSQLType(const TDLTypeMappings& Mappings, int SQLType, int Precision, int Scale);
