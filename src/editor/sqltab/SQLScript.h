#pragma once
// Cutting the script of an SQL tab into its pieces: SQL statements and dot-commands. A dot-command is
// a line whose first non-blank character is "." standing where a statement may start: not inside a
// string literal, a quoted name, a comment or an unfinished statement (CREATE TRIGGER bodies
// included). So a multi-line literal whose next line begins with "." stays one statement, as in the
// engine's own shell. And the cheap questions the run asks of every piece, without a grammar parse.

#include "SQLite3.SplitSQL.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

// Fills Pieces with the statements and dot-command lines of Script in text order, each without the
// blanks around it; blank pieces are left out. Statements are cut as SplitSQL cuts them (comments
// kept); a dot-command is its whole line.
void SplitScript(const QString& Script, QStringList& Pieces);
// The same pieces as where they lie in Script: a script of many megabytes is not copied piece by piece
// before it runs.
void SplitScriptRanges(const QString& Script, std::vector<TSQLRange>& Pieces);

// Scanning from the start, the first letter, "_", "*", "-" or "/" makes Piece a statement and a "."
// makes it a dot-command; every other character is passed over. A piece with neither is a statement.
bool IsSQLStatementText(QStringView Piece);

// The first word of Piece after blanks and comments (letters, digits and "_"); empty when there is
// none.
QStringView LeadingWord(QStringView Piece);

// Whether Piece holds the keyword RETURNING outside literals, quoted names and comments.
bool HasReturningWord(QStringView Piece);
