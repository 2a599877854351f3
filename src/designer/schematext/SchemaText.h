#pragma once
// The schema summary of one open database as plain text: the file and its storage settings, then
// every table, view and virtual table with its columns, constraints, indexes and triggers. Reads the
// schema model and the connection's pragmas; changes nothing. Lines end in CR LF, the last one too.
//
// Names are written from the raw name: an ordinary one in the configured quote pair ([t]); one that
// holds quote characters or merely looks quoted with its closing quote doubled ("[t]", "a""b]"), so
// two different names never print alike. See docs/schema-text.md.
//
// Main thread only.

#include <QString>

class TDLSQLiteMetadata;

// The summary of Metadata; empty without a model or without a connection. A pragma that fails raises
// the engine's error and no text is returned. Progress goes to GetProgress().
QString GetSchemaText(TDLSQLiteMetadata* Metadata);

// The size in bytes of exactly the file FileName (no pattern matching: "*" and "?" are characters
// of the name); 0 for ":memory:", an empty name, a folder or a file that does not exist.
qint64 GetFileSizeByFind(const QString& FileName);
