/*
 * Turns text into statement objects or a formatted script, with a parser made for each call. The
 * single-statement functions all end in the two-argument TryParseStatement, which reports failure
 * as null; ParseStatement turns that null into an exception.
 */
#include "SQLite3.ParserTools.h"

#include "SQLite3.Parser.h"

std::unique_ptr<TSQLStmt> TryParseStatement(const QString& text, QString& errorText) {
  errorText.clear();
  TSQLiteParser parser;
  parser.SetSQL(text);
  // Extract takes the statement out of the parser's list, so it outlives the local parser.
  if (parser.GetSuccessful() && parser.GetSQLList().Count() == 1)
    return parser.GetSQLList().Extract(0);
  errorText = parser.GetErrorMessage();
  return nullptr;
}

std::unique_ptr<TSQLStmt> TryParseStatement(const QString& text) {
  QString errorText;
  return TryParseStatement(text, errorText);
}

std::unique_ptr<TSQLStmt> ParseStatement(const QString& text) {
  QString errorText;
  std::unique_ptr<TSQLStmt> result = TryParseStatement(text, errorText);
  if (!result)
    throw Exception(QStringLiteral("Parsing unsuccessful: ") + errorText);
  return result;
}

bool IsSemicolonAt(const QString& text, int index) {
  // Position 1 is the first character, so for an empty text AddSemicolon passes 0, gets false and
  // returns ";".
  if (index < 1 || index > text.size())
    return false;
  return text.at(index - 1) == u';';
}

QString AddSemicolon(const QString& text) {
  return IsSemicolonAt(text, static_cast<int>(text.size())) ? text : text + u';';
}

QString FormatSQLScript(const QString& text) {
  TSQLiteParser parser;
  parser.SetSQL(text);
  if (!parser.GetSuccessful())
    throw Exception(parser.GetErrorMessage());
  TSQLBuilder sb;
  for (const auto& statement : parser.GetSQLList())
    sb.Append(statement->Text() + QStringLiteral(";\n\n"));
  return sb.ToString();
}
