#pragma once
// Helpers shared by the connection's schema, table-structure and field-definition files.

#include "SQLite3.Driver.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace SQLiteSchemaDetail {

// A column of the current row as text; a null value gives a null string.
QString ColumnString(const TSQLite3Driver* Driver, sqlite3_stmt* Statement, int Column);

// The master table of a raw schema name: sqlite_temp_master for temp, else "schema".sqlite_master.
QString MasterTable(const QString& Schema);

// "pragma "schema".kind("name")" of raw names: an empty schema means main. A pragma cannot take a
// bound name, so both go in raw-quoted.
QString PragmaSQL(const QString& Kind, const QString& Schema, const QString& Name);

// The columns of table_info rows.
enum { tiName = 1, tiType = 2, tiNotNull = 3, tiDefault = 4, tiPk = 5 };

// Names compare as the engine compares them: only the letters A to Z without case.
bool SameName(const QString& A, const QString& B);
// The name with A-Z lower-cased: a hash key that matches SameName.
QString NameKey(const QString& Name);

struct TNameEntry {
  QString Text; // as handed out
  QString Name; // raw, the sort key
  bool Mark = false;
};
// Unmarked before marked; then by the locale without case, ties by the exact name and text.
void SortNameEntries(std::vector<TNameEntry>& Entries);
void SortNames(QStringList& Names);

} // namespace SQLiteSchemaDetail
