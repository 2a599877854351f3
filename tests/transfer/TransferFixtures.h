#pragma once
// Two database files for transfer tests: a source opened with its schema model and a destination
// connection, each made from a script, plus a recorder of a service's events and of the statements
// the destination runs.

#include "DataMigration.SQLiteToSQLiteDb.h"
#include "SQLite3.Database.h"
#include "SQLite3.DatabaseExt.h"
#include "SQLite3.Metadata.h"
#include "TestEngine.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

inline void PrintTo(const QString& value, std::ostream* os) { *os << '"' << value.toStdString() << '"'; }
inline void PrintTo(const QStringList& value, std::ostream* os) {
  *os << "{";
  for (const QString& item : value)
    *os << "\n  \"" << item.toStdString() << '"';
  *os << "\n}";
}

// The events of one service, in order, as lines: "log: ...", "progress: p/m", "table: name r/t",
// "error: ...", "complete".
class TEventRecorder : public QObject {
  Q_OBJECT

public:
  explicit TEventRecorder(TDataMigrationService* Service);

  QStringList Lines;
  // Answer "abort" at the AbortAt-th check (from 1); 0 never.
  int AbortAt = 0;
  int Checks = 0;

  QStringList Matching(const QString& Prefix) const;

private:
  void Log(QObject*, const QString& Msg) { Lines.append(QStringLiteral("log: ") + Msg); }
  void Progress(QObject*, int Position, int Max) { Lines.append(QStringLiteral("progress: %1/%2").arg(Position).arg(Max)); }
  void Table(QObject*, const QString& Name, qint64 Records, qint64 Total) {
    Lines.append(QStringLiteral("table: %1 %2/%3").arg(Name).arg(Records).arg(Total));
  }
  void Error(QObject*, const QString& Msg) { Lines.append(QStringLiteral("error: ") + Msg); }
  void Complete(QObject*) { Lines.append(QStringLiteral("complete")); }
  void CheckAbort(QObject*, bool& Aborted) {
    ++Checks;
    if (AbortAt > 0 && Checks >= AbortAt)
      Aborted = true;
  }
};

class TransferTest : public ::testing::Test {
protected:
  static void SetUpTestSuite();
  void SetUp() override { ASSERT_TRUE(FDir.isValid()); }

  QString Path(const QString& Name) const { return FDir.filePath(Name); }
  // A new file made by Script; empty Script gives an empty file.
  void MakeFile(const QString& Name, const QString& Script);
  // The source file from Script, opened with its model.
  void OpenSource(const QString& Script);
  // The destination file from Script, opened; its statements are recorded in DestStatements.
  void OpenDest(const QString& Script);

  // A service into Dest over the source model, with InitGlobalOptions applied and IncludeDBProperties
  // off; Names picks source objects by their qualified names as the model holds them.
  std::unique_ptr<TSQLiteToSQLiteDb> MakeService(const QStringList& Names);
  QObject* SourceItem(const QString& Name);

  // A connection of its own to a file of the test's folder, to read back what a run saved.
  std::unique_ptr<TDLSQLiteDatabase> OpenSecond(const QString& Name = QStringLiteral("dest.db"));

  // The first column of every row of SQL (a query joins its columns itself).
  static QStringList Rows(TDLSQLiteDatabase* Database, const QString& SQL);
  // type, name and tbl_name of every schema-table row of a schema, by type and name.
  static QStringList Catalog(TDLSQLiteDatabase* Database, const QString& Schema = QStringLiteral("main"));

  QTemporaryDir FDir;
  std::unique_ptr<TDLSQLiteDatabaseExt> Source;
  std::unique_ptr<TDLSQLiteMetadata> Model;
  // Declared before the destination: closing it (a rollback of an open transaction) still records.
  QStringList DestStatements;
  std::unique_ptr<TDLSQLiteDatabase> Dest;
};

template <class F> QString RaisedMessage(F&& Call) {
  try {
    Call();
  } catch (const Exception& e) {
    return e.Message();
  }
  ADD_FAILURE() << "no exception";
  return QString();
}
