#pragma once
// Cutting an SQL script into the texts of its statements, with a process-wide cache of the last 64
// scripts of up to 1 Mi characters, and the compact one-line form of a text. Main thread only: the
// cache takes no lock.

#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

// Fills List with the statements of Text, each exactly as it stands in the script. A script that
// mentions both CREATE and TRIGGER is split by tokens so that trigger bodies stay whole; any other
// by characters. An empty text gives an empty list.
void SplitSQL(const QString& Text, QStringList& List);

// Where SplitSQL would cut Text: the pieces as start and length in Text, in order, found by the same
// splitter, without the cache and without copying a piece. For running scripts of many megabytes.
struct TSQLRange {
  qsizetype Start;
  qsizetype Length;
};
void SplitSQLRanges(const QString& Text, std::vector<TSQLRange>& Ranges);

// The cache entry of Text (made, empty, when there is none; the oldest entry goes when there are
// more than 64). The reference is valid until the next lookup.
QStringList& SplitCacheLookup(const QString& Text);

// Splits at every ";" outside quotes, quoted names and comments; the pieces together give back the
// whole text.
void SplitSQLByChars(const QString& Text, QStringList& List);

// Splits at the ";" tokens outside CREATE TRIGGER ... BEGIN ... END bodies. The text between two
// statements belongs to no piece, except before the first one and after the last one.
void SplitSQLByTokens(const QString& Text, QStringList& List);

// Text as its tokens joined by single blanks (none around dots), comments dropped, with a line
// break after every 21 tokens.
QString CompactSQL(const QString& Text);

// The one skipper of quoted texts and comments for the character-level readers of SQL text (the
// splitter, the writer's re-indentation, the writer's own helpers): the index just after the string
// literal, quoted name or comment that starts at Index, or Index itself when none starts there; the
// end of the text when it is not closed. A quoted form ends at its closing character ("]" for "[",
// else the opening one; a doubled one closes and reopens it, which comes to the same), a line comment
// before its line feed (a carriage return alone does not end it, as in the engine), a block comment
// after "*/".
// The tokenizer and the grammar scanner keep rules of their own on purpose: they make tokens, not
// skips, so an unclosed quote there is only the start of a word (the tokenizer) or no symbol at all
// (the scanner, which reads exactly as the engine does).
// From, when given, is where the search for the closing may start: a reader of text that arrives in
// blocks passes the end of the text it already searched, so a long literal is searched once.
qsizetype SkipQuotedOrComment(QStringView Text, qsizetype Index, qsizetype From = 0);
