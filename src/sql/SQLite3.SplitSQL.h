#pragma once
// Cutting an SQL script into the texts of its statements, with a process-wide cache of the last 64
// scripts, and the compact one-line form of a text. Main thread only: the cache takes no lock.

#include <QString>
#include <QStringList>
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
