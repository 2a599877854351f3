#pragma once
// The grid filter rewrite that goes with the statement analysis queries of TSQLiteParser.

#include <QString>
#include <QStringList>

// A filter expression of the data grid made fit for the engine: TRUE and FALSE become "(not 0)" and
// "0", "= NULL" and "<> NULL" become "IS NULL" and "IS NOT NULL". Empty when the expression names one
// of Identifiers, which the caller keeps out of rewriting.
QString RewriteFilterExpression(const QString& expression, const QStringList& identifiers);
