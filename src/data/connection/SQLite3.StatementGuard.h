#pragma once
// The connection's refusal of a statement begun from inside its own running statement. While the
// engine runs a statement and calls the connection back (progress, the busy wait, the profile), while
// a window of rows is between two steps, and while work reports its progress between statements, a
// handler may not prepare or step another statement on the same connection: the engine is in the
// middle of one, and a statement begun there could close or change what the running one steps on.

#include <QString>

class TDLSQLiteDatabase;

inline const QString cStatementInsideStatement = QStringLiteral(
    "The connection is running a statement: another one cannot start from inside it. Run it after the "
    "running statement has ended or was stopped.");

// Raises the refusal as Database's error, with SQL as its context.
[[noreturn]] void RefuseStatementInsideStatement(const TDLSQLiteDatabase* Database, const QString& SQL);
