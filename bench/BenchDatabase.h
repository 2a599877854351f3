#pragma once
// The engine and a fresh database file for the benchmark programs that write rows.

#include "SQLite3.Database.h"
#include "SQLite3.Driver.h"

#include <QFile>
#include <cstdio>
#include <QString>
#include <memory>

inline TSQLite3Driver* BenchDriver() { return SQLite3DriverList().SQLite3Driver(); }

// A new UTF-8 database at File (an old one is removed first), connected.
inline std::unique_ptr<TDLSQLiteDatabase> CreateBenchDatabase(const QString& File) {
  QFile::remove(File);
  auto db = std::make_unique<TDLSQLiteDatabase>();
  db->SetSQLite3Driver(BenchDriver());
  db->SetFileName(File);
  db->CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
  return db;
}

// The table big(id integer primary key, name text, qty integer) of Rows rows in a new database at
// File, its name from NameExpression (of the row number i), read once so that both sides of a bench
// find the file in the page cache; none when the engine does not load (Bench names the program in
// the message).
inline std::unique_ptr<TDLSQLiteDatabase> CreateBigTable(const char* Bench, const QString& File, qint64 Rows,
                                                         const QString& NameExpression) {
  TSQLite3Driver* driver = BenchDriver();
  if (!driver->DriverLoaded() && !driver->sqlite3drv_load_library(cSystemSQLiteLibrary)) {
    std::fprintf(stderr, "%s: no engine library\n", Bench);
    return nullptr;
  }
  std::unique_ptr<TDLSQLiteDatabase> db = CreateBenchDatabase(File);
  db->Execute(QStringLiteral("create table big(id integer primary key, name text, qty integer)"));
  db->Execute(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                             "insert into big select i, %2, i % 1000 from n")
                  .arg(Rows)
                  .arg(NameExpression));
  db->GetStringValue(QStringLiteral("select sum(length(name)) from big"));
  return db;
}
