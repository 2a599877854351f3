#pragma once
// Declared column types and field types. SQLite columns carry a free declared type text (VARCHAR(40),
// NUMERIC(10,2) or none); the data sets need a field type with a size and a scale, and the statement
// generators need the reverse. A table of mappings answers both, with SQLite's affinity rules as the
// fall-back for declared types the table lacks.
//
// The order of a table matters: the first mapping of a field type is that type's declared type of
// last resort. Declared types are unique in a table, compared with A-Z folded.

#include "DB.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TDLTypeMapping {
public:
  TDLTypeMapping(const QString& ADeclaredType, TFieldType ADataType)
      : FDeclaredType(ADeclaredType), FDataType(ADataType) {}

  QString FDeclaredType;
  TFieldType FDataType;
};

class TDLTypeMappings {
public:
  TDLTypeMappings() = default;
  TDLTypeMappings(const TDLTypeMappings&) = delete;
  TDLTypeMappings& operator=(const TDLTypeMappings&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  const TDLTypeMapping& Items(int Index) const { return *FItems.at(Index); }
  void Clear() { FItems.clear(); }

  // The first mapping of that declared type, any letter case; null when none.
  const TDLTypeMapping* FindDeclaredType(const QString& DeclaredType) const;
  // The first mapping of that field type; null when none.
  const TDLTypeMapping* FindDataType(TFieldType DataType) const;
  // Adds the declared type upper-cased; it must not be present yet (assertion).
  void AddTypeMapping(const QString& DeclaredType, TFieldType DataType);
  // A copy of every mapping of Source, in its order.
  void Assign(const TDLTypeMappings& Source);
  void GetDeclaredTypes(QStringList& List) const;
  // One bit per field-type ordinal that some mapping yields.
  quint64 GetDataTypes() const;
  // A memo type counts as supported when its string type is mapped.
  bool SupportsDataType(TFieldType DataType) const;

  // The built-in name of a field type ("CHAR" for the unusual ones).
  static QString DefaultDataTypeToSQLStr(TFieldType DataType);
  // The declared type to write for a field type; "UNKNOWN" when nothing fits.
  QString DataTypeToSQLStr(TFieldType DataType) const;
  // The same with the size and scale behind it: NAME(size) or NAME(size,scale) when Size > 0.
  QString DataTypeToSQLStr(TFieldType DataType, int Size, int Scale) const;

  // Splits a declared type into its name and the texts of its size and scale (empty when absent):
  // NUMERIC(10,2) gives NUMERIC, "10", "2". Words after the parenthesised group (DECIMAL(10,2)
  // UNSIGNED) are not part of the name. Raises "Error reading field size" for a group without its
  // closing parenthesis or one followed by more parentheses.
  static void SQLStrToDataType(const QString& DeclaredType, QString& TypeName, QString& Size, QString& Scale);
  // The field type of a declared type. When neither the name nor its fall-back entry is in the table,
  // DataType keeps what the caller put there. Strings longer than 8000 become memos (size cleared);
  // every text type comes out wide.
  void SQLStrToDataType(const QString& DeclaredType, TFieldType& DataType, QString& Size, QString& Scale) const;
  // The same with the size and scale as numbers: 0 and -1 when absent. A size or scale that is not a
  // whole number raises EConvertError.
  void SQLStrToDataType(const QString& DeclaredType, TFieldType& DataType, int& Size, int& Scale) const;

private:
  std::vector<std::unique_ptr<TDLTypeMapping>> FItems;
};

// The default table: every new connection starts from a copy of it and the settings take it as their
// default. Made and filled on first use.
TDLTypeMappings& SQLiteDefaultTypeMappings();
// Fills a table with the default rows, in their order.
void FillSQLiteDefaultTypeMappings(TDLTypeMappings& Mappings);
