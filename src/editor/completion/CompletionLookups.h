#pragma once
// The completion's eight name lookups answered from a connection: the one the caller names at the
// moment of each lookup (none, or not connected: the lists stay empty).

#include <QString>
#include <QStringList>
#include <functional>

class TCompletionProposal;
class TDLSQLiteDatabase;

using TCurrentDatabaseFunc = std::function<TDLSQLiteDatabase*()>;

void ConnectCompletionLookups(TCompletionProposal* Proposal, const TCurrentDatabaseFunc& CurrentDatabase);

// The column names of the table or view TableName (SQL text), read from a statement that is prepared
// and never run. A name that would make the statement more than one raises.
void GetCompletionFieldNames(TDLSQLiteDatabase* Database, const QString& TableName, QStringList& FieldNames);
