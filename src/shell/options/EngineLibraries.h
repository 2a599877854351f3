#pragma once
// The engine libraries the options offer: those the system's loader finds under the usual names, and
// the engine-named libraries beside the executable. Loading a library runs its code, so only files
// named as an engine (and the library the settings name already) are ever loaded to probe them.

#include <QString>
#include <QStringList>

// The system's library names tried: "libsqlite3.so.0" and "libsqlcipher.so.0". Tests replace them.
QStringList& SystemEngineLibraryNames();

// Names (as the SQLiteLibrary setting takes them) and their descriptions, in the same order: the
// system's libraries that load as the engine, then those beside the executable, then Named when it
// loads and is not listed yet. Each name once.
void GetEngineLibraries(const QString& Named, QStringList& Names, QStringList& Descriptions);
