#pragma once
// Parsing one statement or a whole script with a fresh front-end parser (never a pooled one), the
// script formatter, and the semicolon routines of the script writers.

#include "SQLite3.SQLClasses.h"

#include <QString>
#include <memory>

// The one statement of Text, owned by the caller, or null; ErrorText is then the parser's whole
// listing (empty when the text parsed into no or several statements).
std::unique_ptr<TSQLStmt> TryParseStatement(const QString& text, QString& errorText);
std::unique_ptr<TSQLStmt> TryParseStatement(const QString& text);
// As TryParseStatement; raises "Parsing unsuccessful: " and the error text instead of answering null.
std::unique_ptr<TSQLStmt> ParseStatement(const QString& text);

// Index is 1-based: whether the character there is ";".
bool IsSemicolonAt(const QString& text, int index);
// Text with ";" appended unless it already ends with one; nothing is trimmed first.
QString AddSemicolon(const QString& text);

// Every statement of Text in the house style, each followed by ";" and two line breaks. Raises the
// parser's listing when the text does not parse.
QString FormatSQLScript(const QString& text);
