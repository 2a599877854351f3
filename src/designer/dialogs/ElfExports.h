#pragma once
// The names a shared library exports, read from its ELF dynamic symbol table without loading it, so
// none of the library's code runs (a library's constructors run at load time).

#include <QSet>
#include <QString>

// Defined functions and objects of global or weak binding. False, with Names empty, for a file that
// is no readable ELF file or has no dynamic symbol table.
bool ReadElfExports(const QString& FileName, QSet<QByteArray>& Names);
