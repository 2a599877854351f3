#pragma once
// The questions the column analysis and the edit statements ask about a table, answered by the
// connection's schema queries in the forms they need here: its columns, its rowid names, its primary
// key, whether it may be edited. The table is a parsed name (the schema empty when the statement
// named none); values are bound, never written into the SQL.

#include "Data.QualifiedName.h"

#include <QString>
#include <QStringList>

class QVariant;
class TDLSQLiteDatabase;
class TParam;

namespace SQLiteRowIdentity {

bool ViewExists(TDLSQLiteDatabase* db, const TQualifiedName& table);
// The result column names of "select * from" the object; raises when it does not prepare.
QStringList ColumnNames(TDLSQLiteDatabase* db, const TQualifiedName& table);
// rowid, _rowid_ and oid, less those a column of the table uses; none for views and WITHOUT ROWID
// tables.
QStringList RowIDFields(TDLSQLiteDatabase* db, const TQualifiedName& table);
QString RowIDFieldName(TDLSQLiteDatabase* db, const TQualifiedName& table);
bool IsRowIDField(TDLSQLiteDatabase* db, const TQualifiedName& table, const QString& fieldName);
// The primary-key columns in key order.
QStringList PrimaryKeyColumns(TDLSQLiteDatabase* db, const TQualifiedName& table);
// The table's ordinary columns (generated ones are not among them).
QStringList DataColumnNames(TDLSQLiteDatabase* db, const TQualifiedName& table);
// Not an internal "sqlite_" table, not a shadow table of a virtual table.
bool CanModifyTable(TDLSQLiteDatabase* db, const TQualifiedName& table);

// A parameter for a value as a row of the engine holds it (qint64, double, QString, QByteArray,
// TStoredUtf8 or null): bound back with the same storage class and bytes.
// A TStoredUtf8 goes as a blob of its bytes, to be read as text where it is compared.
void SetStoredValueParam(TParam& param, const QVariant& value);
// The mark a comparison with the value takes: "cast(? as text)" for a TStoredUtf8, else "?".
QString StoredValueMark(const QVariant& value);

} // namespace SQLiteRowIdentity
