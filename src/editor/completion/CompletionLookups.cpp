/*
 * Answers the completion's name lookups from a database connection and reads a table's columns
 * through a select on it. Connecting sets one handler per lookup on the proposal; each handler
 * fetches the connection, tests it and only then reads. Column reading is also callable by itself
 * and can raise.
 */
#include "CompletionLookups.h"

#include "CompletionProposal.h"
#include "SQLite3.Database.h"
#include "SQLite3.TinyParser.h"
#include "SysUtils.h"

void GetCompletionFieldNames(TDLSQLiteDatabase* Database, const QString& TableName, QStringList& FieldNames) {
  FieldNames.clear();
  // TableName goes in as SQL text, so a name that needs quotes must already carry them.
  const QString sql = QStringLiteral("select * from ") + TableName;
  // The name comes from the editor's text: whatever it holds, exactly one statement is prepared.
  bool tail = false;
  // One semicolon token anywhere in the text is enough to refuse the name before anything is
  // prepared.
  ScanTokens(sql, [&](const TTokenSpan& token) { tail = tail || token.Kind == ttSemicolon; });
  if (tail)
    throw EArgumentException(QStringLiteral("Not a table name"));
  Database->Schema().GetFieldNamesFromSQL(sql, FieldNames);
}

void ConnectCompletionLookups(TCompletionProposal* Proposal, const TCurrentDatabaseFunc& CurrentDatabase) {
  // Each handler asks for the connection when it runs: the current database changes meanwhile.
  auto names = [CurrentDatabase](std::function<void(TDLSQLiteDatabase*, QStringList&)> Read) {
    // Both functions are captured by value, because the handlers run long after this call has
    // returned.
    return [CurrentDatabase, Read](QObject*, QStringList& List) {
      TDLSQLiteDatabase* database = CurrentDatabase ? CurrentDatabase() : nullptr;
      // Without an open connection List is left as it came in.
      if (database && database->GetConnected())
        Read(database, List);
    };
  };
  Proposal->OnGetDatabases = names([](TDLSQLiteDatabase* db, QStringList& list) { db->GetDatabaseNames(list); });
  Proposal->OnGetSavepoints = names([](TDLSQLiteDatabase* db, QStringList& list) {
    list.clear();
    for (int i = 0; i < db->SavepointCount(); ++i)
      list.append(db->GetSavepoint(i));
  });
  Proposal->OnGetCollations = names([](TDLSQLiteDatabase* db, QStringList& list) { db->Pragmas().GetCollationNames(list); });
  Proposal->OnGetTableNames = names([](TDLSQLiteDatabase* db, QStringList& list) { db->Schema().GetTableNames(list, false); });
  Proposal->OnGetViewNames = names([](TDLSQLiteDatabase* db, QStringList& list) { db->Schema().GetViewNames(list); });
  Proposal->OnGetIndexNames = names([](TDLSQLiteDatabase* db, QStringList& list) { db->Schema().GetIndexNames(list, false); });
  Proposal->OnGetTriggerNames = names([](TDLSQLiteDatabase* db, QStringList& list) { db->Schema().GetTriggerNames(list); });
  // This lookup also takes a table name, so it cannot use the shared wrapper and repeats its
  // connection test. What GetCompletionFieldNames raises passes on to the caller.
  Proposal->OnGetFieldNames = [CurrentDatabase](QObject*, const QString& TableName, QStringList& List) {
    TDLSQLiteDatabase* database = CurrentDatabase ? CurrentDatabase() : nullptr;
    if (database && database->GetConnected())
      GetCompletionFieldNames(database, TableName, List);
  };
}
