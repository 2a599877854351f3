#pragma once
// Every engine step of an operation that writes, failed in turn: the operation runs once untouched
// (the steps counted, the file read: the whole new), then once per step with that step failing, and
// once more with the step after it failing too. After each run the file, read through a connection
// of the test's own, must hold the whole old or the whole new; the report must say which (an error
// means old unless it begins "Saved; ", no error means new); and no transaction may stay open.
//
// A failure is an I/O error after which the engine has rolled back the transaction of the failing
// statement's connection, as a real one does when it cannot read or write the file, or a busy
// answer that leaves everything as it was.
//
//   SweepEngineFailures(Engine(), [&] { return MakeFixture(); }, [&] { RunTheOperation(); });

#include "EngineStandIn.h"
#include "SQLite3.Database.h"
#include "TestSupport.h"

#include <QStringList>
#include <dlfcn.h>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

// Every schema row and every row of every table of the file, in a stable order.
inline QString FileContent(const QString& Path) {
  QStringList lines = FileColumn(
      Path, QStringLiteral("select type || ' ' || name || ' ' || ifnull(sql, '') from sqlite_master order by 1"));
  const QStringList tables =
      FileColumn(Path, QStringLiteral("select name from sqlite_master where type = 'table' order by name"));
  for (const QString& table : tables) {
    const QString quoted = QStringLiteral("\"%1\"").arg(QString(table).replace(u'"', QStringLiteral("\"\"")));
    const QStringList columns = FileColumn(
        Path, QStringLiteral("select name from pragma_table_info('%1')").arg(QString(table).replace(u'\'', QStringLiteral("''"))));
    if (columns.isEmpty())
      continue;
    QStringList values;
    for (const QString& column : columns)
      values << QStringLiteral("quote(\"%1\")").arg(QString(column).replace(u'"', QStringLiteral("\"\"")));
    lines << table;
    lines << FileColumn(Path, QStringLiteral("select %1 from %2 order by 1").arg(values.join(QStringLiteral(" || '|' || ")), quoted));
  }
  return lines.join(u'\n');
}

struct TSweepFailure {
  int Code;
  // The engine rolls back the transaction of the failing statement's connection first.
  bool EngineRollsBack;
};

inline const TSweepFailure cSweepFailures[] = {{SQLITE_IOERR, true}, {SQLITE_BUSY, false}};

// Prepare makes the fixture afresh (the file and the objects the operation needs) and answers the
// connection the operation writes through; Operation runs it and raises what it reports.
inline void SweepEngineFailures(TSQLite3Driver* Driver, const std::function<TDLSQLiteDatabase*()>& Prepare,
                                const std::function<void()>& Operation) {
  using TDbHandle = sqlite3* (*)(sqlite3_stmt*);
  const auto dbHandle = reinterpret_cast<TDbHandle>(dlsym(Driver->Handle(), "sqlite3_db_handle"));
  ASSERT_NE(dbHandle, nullptr);

  // The untouched run: how many steps, and the file it leaves.
  TDLSQLiteDatabase* db = Prepare();
  const QString old = FileContent(db->GetFileName());
  int steps = 0;
  {
    TEngineStandIn<&TSQLite3Driver::sqlite3_step> count(Driver, [&](sqlite3_stmt*) -> std::optional<int> {
      ++steps;
      return std::nullopt;
    });
    Operation();
  }
  const QString whole = FileContent(db->GetFileName());
  ASSERT_NE(whole, old) << "the operation wrote nothing";
  ASSERT_GT(steps, 0);

  for (const TSweepFailure& failure : cSweepFailures)
    for (const bool second : {false, true})
      for (int at = 1; at <= steps; ++at) {
        SCOPED_TRACE(QStringLiteral("step %1 of %2 fails (%3%4%5)")
                         .arg(at)
                         .arg(steps)
                         .arg(failure.Code)
                         .arg(failure.EngineRollsBack ? QStringLiteral(", rolled back") : QString())
                         .arg(second ? QStringLiteral(", and the next one") : QString())
                         .toStdString());
        // Made before the fixture, so that statements kept prepared are named too.
        TStatementTexts texts(Driver);
        QStringList failedTexts;
        db = Prepare();
        const QString file = db->GetFileName();
        ASSERT_EQ(FileContent(file), old);
        int call = 0;
        int failed = 0;
        QString message;
        bool raised = false;
        {
          TEngineStandIn<&TSQLite3Driver::sqlite3_step> step(Driver, [&](sqlite3_stmt* S) -> std::optional<int> {
            ++call;
            if (call != at && !(second && call == at + 1))
              return std::nullopt;
            ++failed;
            failedTexts << texts.Text(S).left(80);
            sqlite3* handle = dbHandle(S);
            if (failure.EngineRollsBack && Driver->sqlite3_get_autocommit(handle) == 0)
              failedTexts << QStringLiteral("(rolled back: %1)")
                                 .arg(Driver->sqlite3_exec(handle, "rollback", nullptr, nullptr, nullptr));
            return failure.Code;
          });
          try {
            Operation();
          } catch (...) {
            raised = true;
            message = ExceptionMessage(std::current_exception());
          }
        }
        if (failed == 0)
          continue; // this run took another way and ended before that step
        SCOPED_TRACE(("failed: " + failedTexts.join(QStringLiteral(" / "))).toStdString());
        const QString content = FileContent(file);
        const bool isOld = content == old;
        const bool isNew = content == whole;
        EXPECT_TRUE(isOld || isNew) << "a part of the change is in the file\n" << qPrintable(message);
        if (raised && !message.startsWith(QStringLiteral("Saved; ")))
          EXPECT_TRUE(isOld) << "reported failed, but the change is in the file:\n" << qPrintable(message);
        else
          EXPECT_TRUE(isNew) << "reported done, but the change is not in the file:\n" << qPrintable(message);
        EXPECT_FALSE(db->GetInTransaction());
        if (::testing::Test::HasFailure())
          return;
      }
}
