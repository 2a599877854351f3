#pragma once
// The engine libraries the options offer: those the system's loader finds under the usual names, the
// engines installed in the system's library folders, and the engine-named libraries beside the
// executable. Loading a library runs its code, so only files named as an engine (and the library the
// settings name already) are ever loaded to probe them.

#include <QString>
#include <QStringList>

// The system's library names tried: "libsqlite3.so.0" and "libsqlcipher.so.0". Tests replace them.
QStringList& SystemEngineLibraryNames();
// The system's library folders searched for further engines (/usr/local/lib, the platform's own
// library folder, /usr/lib). Tests replace them.
QStringList& SystemEngineLibraryFolders();
// Whether a file name in a library folder names an engine library: "lib...sqlite...so.N" or
// "lib...sqlcipher...so.N" (the library's versioned name, so that its links are not listed twice).
bool IsEngineLibraryFileName(const QString& FileName);

// Names (as the SQLiteLibrary setting takes them) and their descriptions, in the same order: the
// system's libraries that load as the engine, then the other engines of the system's library folders
// (by full path), then those beside the executable, then Named when it loads and is not listed yet.
// Each name once, and each library file once.
void GetEngineLibraries(const QString& Named, QStringList& Names, QStringList& Descriptions);
