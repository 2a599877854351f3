/*
 * Takes the list of objects from the source's schema and puts the same queries to both files,
 * stepping the two results side by side. CompareDatabaseFiles opens both databases and builds the
 * queries, SameEngineRows steps a pair of statements in lockstep, and SameEngineValue settles one
 * column of the current rows. A difference is printed and the check moves on to the next object,
 * so one run can show several of them.
 */
#pragma once
// The check of the benches that copy a database (through a script, through the transfer): the copy
// holds the same rows, bit for bit and in rowid or key order, the same index columns, the same views and
// triggers (their SQL compared as formatted) and as many schema objects.

#include "BenchDatabase.h"
#include "DataMigration.SQLiteToSQLite.h"
#include "SQLite3.ParserTools.h"
#include "SQLite3.Statement.h"

#include <QStringList>
#include <cstdio>
#include <cstring>
#include <memory>

// The database at File, connected.
inline std::unique_ptr<TDLSQLiteDatabase> OpenBenchDatabase(const QString& File) {
  auto db = std::make_unique<TDLSQLiteDatabase>();
  db->SetSQLite3Driver(BenchDriver());
  db->SetFileName(File);
  db->SetConnected(true);
  return db;
}

// Both statements must stand on a row. The storage class is compared first, so an integer 1 and a
// real 1.0 differ here although SQL calls them equal.
inline bool SameEngineValue(sqlite3_stmt* a, sqlite3_stmt* b, int column) {
  TSQLite3Driver* d = BenchDriver();
  const int type = d->sqlite3_column_type(a, column);
  if (type != d->sqlite3_column_type(b, column))
    return false;
  switch (type) {
  case SQLITE_INTEGER:
    return d->sqlite3_column_int64(a, column) == d->sqlite3_column_int64(b, column);
  case SQLITE_FLOAT: {
    const double x = d->sqlite3_column_double(a, column), y = d->sqlite3_column_double(b, column);
    // Comparing bytes instead of numbers keeps 0.0 and -0.0 apart.
    return std::memcmp(&x, &y, sizeof x) == 0;
  }
  case SQLITE_NULL:
    return true;
  default: {
    const void* x = type == SQLITE_TEXT ? static_cast<const void*>(d->sqlite3_column_text(a, column))
                                        : d->sqlite3_column_blob(a, column);
    // The length is read after the pointer, since fetching text can convert the value and change
    // its byte count. An empty blob comes back as a null pointer, so length 0 must not reach
    // memcmp.
    const int nx = d->sqlite3_column_bytes(a, column);
    const void* y = type == SQLITE_TEXT ? static_cast<const void*>(d->sqlite3_column_text(b, column))
                                        : d->sqlite3_column_blob(b, column);
    const int ny = d->sqlite3_column_bytes(b, column);
    return nx == ny && (nx == 0 || std::memcmp(x, y, size_t(nx)) == 0);
  }
  }
}

// Rows are paired by position alone, so the query needs an order that both files reproduce.
inline bool SameEngineRows(TDLSQLiteDatabase& a, TDLSQLiteDatabase& b, const QString& sql) {
  const TSQLiteStatement x = PrepareEngineStatement(&a, sql);
  const TSQLiteStatement y = PrepareEngineStatement(&b, sql);
  bool same = true;
  qint64 rows = 0;
  for (;;) {
    const int rx = BenchDriver()->sqlite3_step(x), ry = BenchDriver()->sqlite3_step(y);
    // With 3 rows against 5, the fourth step gives SQLITE_DONE on one side and SQLITE_ROW on the
    // other, and the message says 3 rows.
    if (rx != ry) {
      same = false;
      break;
    }
    if (rx != SQLITE_ROW)
      break;
    ++rows;
    for (int c = 0; c < BenchDriver()->sqlite3_column_count(x) && same; ++c)
      same = SameEngineValue(x, y, c);
    if (!same)
      break;
  }
  if (!same)
    std::printf("  differs after %lld rows: %s\n", rows, qPrintable(sql));
  return same;
}

inline QString FormattedOrAsIs(const QString& sql) {
  try {
    return FormatSQLScript(sql);
  } catch (const Exception&) {
    return sql;
  }
}

inline bool CompareDatabaseFiles(const QString& sourceFile, const QString& copyFile) {
  const auto source = OpenBenchDatabase(sourceFile);
  const auto copy = OpenBenchDatabase(copyFile);
  bool equal = true;
  QStringList tables;
  source->GetValues(
      QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name"),
      tables);
  // The name filter above drops this table too, yet it holds the AUTOINCREMENT counters, which a
  // copy has to carry over.
  tables.append(QStringLiteral("sqlite_sequence"));
  for (const QString& table : tables) {
    const QString count = QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table);
    if (source->GetStringValue(count) != copy->GetStringValue(count)) {
      std::printf("  %s: row counts differ\n", qPrintable(table));
      equal = false;
      continue;
    }
    QStringList key;
    source->Schema().GetIndexFields(table, QString(), key);
    const bool withoutRowID = source->Schema().IsWithoutRowID(table);
    // A WITHOUT ROWID table has no rowid to select or sort by, so its key columns, joined as "a,
    // b", give the order.
    const QString order = withoutRowID ? key.join(", ") : QStringLiteral("rowid");
    // The call stands left of the && so that it still runs, and prints, once equal is false.
    equal = SameEngineRows(*source, *copy,
                     QStringLiteral("SELECT %1 * FROM \"%2\" ORDER BY %3")
                         .arg(withoutRowID ? QString() : QStringLiteral("rowid,"), table, order)) &&
            equal;
  }
  QStringList indexes;
  source->GetValues(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' ORDER BY name"), indexes);
  // An index that the copy lacks yields no rows there, so it shows up as a difference after 0
  // rows.
  for (const QString& index : indexes)
    equal = SameEngineRows(*source, *copy, QStringLiteral("SELECT * FROM pragma_index_xinfo('%1')").arg(index)) && equal;
  QStringList objects;
  source->GetValues(QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('view', 'trigger') ORDER BY name"),
                    objects);
  for (const QString& name : objects) {
    const QString sql = QStringLiteral("SELECT sql FROM sqlite_master WHERE name = '%1'").arg(name);
    if (FormattedOrAsIs(source->GetStringValue(sql)) != FormattedOrAsIs(copy->GetStringValue(sql))) {
      std::printf("  %s: SQL differs\n", qPrintable(name));
      equal = false;
    }
  }
  // The loops above follow the source's names only; an extra object in the copy shows up in this
  // count.
  if (source->GetStringValue(QStringLiteral("SELECT count(*) FROM sqlite_master")) !=
      copy->GetStringValue(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
    std::printf("  schema objects differ in number\n");
    equal = false;
  }
  return equal;
}
