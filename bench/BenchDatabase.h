#pragma once
// The engine and a fresh database file for the benchmark programs that write rows.

#include "SQLite3.Database.h"
#include "SQLite3.Driver.h"

#include <QFile>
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
