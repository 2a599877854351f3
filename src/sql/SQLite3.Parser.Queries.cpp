// The statement analysis queries. They are answered by the analysis layer that builds on this front
// end; until it is in place every query raises, so that no caller takes an empty answer for a real one.

#include "SQLite3.Parser.h"

namespace {

// Puts the query's name at the end of the message, as in "Statement analysis is not available:
// GetOrderBy". Being noreturn, it lets the queries below that promise a value do without a return
// statement.
[[noreturn]] void NotAvailable(const char* query) {
  throw EInvalidOperation(QStringLiteral("Statement analysis is not available: ") + QLatin1String(query));
}

} // namespace

// Each body passes its own name as a literal, so renaming a query means changing its literal by
// hand.
TSQLCommand TSQLiteParser::GetMainSQLCommand() { NotAvailable("GetMainSQLCommand"); }
TSQLStmt* TSQLiteParser::GetMainStmt() { NotAvailable("GetMainStmt"); }
QString TSQLiteParser::GetOrderBy() { NotAvailable("GetOrderBy"); }
bool TSQLiteParser::HasOrderBy() { NotAvailable("HasOrderBy"); }
bool TSQLiteParser::HasExpressionColumns() { NotAvailable("HasExpressionColumns"); }
// No parser state is consulted, so this raises for an empty text just as for a parsed SELECT and
// cannot serve as a test ahead of other queries.
bool TSQLiteParser::IsSelectSQL() { NotAvailable("IsSelectSQL"); }
bool TSQLiteParser::IsRollbackSQL() { NotAvailable("IsRollbackSQL"); }
bool TSQLiteParser::IsAlterSQL() { NotAvailable("IsAlterSQL"); }
bool TSQLiteParser::IsExplainSQL() { NotAvailable("IsExplainSQL"); }
TSQLCommand TSQLiteParser::GetSQLCommand() { NotAvailable("GetSQLCommand"); }
// The raise comes before anything is written, so a caller that catches it finds its list as it
// was.
void TSQLiteParser::GetTableNames(QStringList&) { NotAvailable("GetTableNames"); }
QString TSQLiteParser::GetFirstTableName() { NotAvailable("GetFirstTableName"); }
int TSQLiteParser::GetTableCount() { NotAvailable("GetTableCount"); }
QString TSQLiteParser::GetSavepointName() { NotAvailable("GetSavepointName"); }
QString TSQLiteParser::GetDatabaseName() { NotAvailable("GetDatabaseName"); }
QByteArray TSQLiteParser::GetEncryptionKey() { NotAvailable("GetEncryptionKey"); }
bool TSQLiteParser::IsWithoutRowID() { NotAvailable("IsWithoutRowID"); }
bool TSQLiteParser::IsStrict() { NotAvailable("IsStrict"); }
bool TSQLiteParser::IsLoadExtension() { NotAvailable("IsLoadExtension"); }
bool TSQLiteParser::IsSimpleSelect() { NotAvailable("IsSimpleSelect"); }
void TSQLiteParser::SplitSelectStatement(QString&, QString&) { NotAvailable("SplitSelectStatement"); }
QString TSQLiteParser::PostProcessBuilderOutput() { NotAvailable("PostProcessBuilderOutput"); }
void TSQLiteParser::GetParams(QStringList&) { NotAvailable("GetParams"); }
// Neither record list is cleared first; after the exception both still hold their earlier
// contents.
void TSQLiteParser::GetFieldInfo(TFieldInfoRecs&, TTableInfoRecs&) { NotAvailable("GetFieldInfo"); }
QString TSQLiteParser::GetPrimaryKeyColumns() { NotAvailable("GetPrimaryKeyColumns"); }
void TSQLiteParser::GetExtensionInfo(TExtensionList&) { NotAvailable("GetExtensionInfo"); }
