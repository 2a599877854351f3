#pragma once
// The files a database comes from: the extension and the filter of the database file dialogs, the
// tests that tell a dropped file's kind, the empty file "New Database" starts from, the recent list,
// and the alias a newly opened file gets.

#include "DatabaseFileFilter.Intf.h"

#include <QString>
#include <QStringList>

// ".db3".
QString GetDefaultDatabaseExtension();

// The extensions registered to this program (GetAssociatedExtensions of System.RegFileType.h, with
// the running executable).
QStringList GetAssociatedExtensions();

// "SQLite database files (*.db *.DB ...);;All files (*)": the associated extensions, then those of
// Defaults not among them, sorted, each once whatever its letter case, each pattern in lower and upper
// case (this system's names are case-sensitive). The second form reads the registration and the
// setting DefaultDBExtensions.
QString BuildDatabaseFileFilter(const QStringList& Associated, const QStringList& Defaults);
QString BuildDatabaseFileFilter();

// The last extension is ".sql", in any letter case.
bool IsSQLScriptFile(const QString& FileName);
// The extension is ".db3", ".db", ".sqlite" or an associated one (any letter case), or the file
// begins with the header of an SQLite 3 database.
bool IsDatabaseFile(const QString& FileName);

// Creates FileName as a new file of zero bytes. The file must not exist: one that appears in the
// meantime is never truncated; it raises EInOutError "File already exists: <name>", and any other
// failure EInOutError with the system's reason.
void CreateEmptyFile(const QString& FileName);

// Puts Item at the head of List: an entry naming the same file (SameFileName) goes first, and entries
// beyond the tenth are dropped. An empty Item does nothing.
void AddRecentItem(const QString& Item, QStringList& List);
inline constexpr int cMaxRecentItems = 10;

// The file name without folder and last extension ("memory" for ":memory:"), made unique among
// UsedNames (compared as identifiers) as "%s(%d)" with the first free number from 1.
QString MakeDefaultAlias(const QString& FileName, const QStringList& UsedNames);

// The warning "File not found:" with the name, for a file the user picked that is gone.
void ShowFileNotFound(const QString& FileName);

// IDatabaseFileFilter for the layers below the shell.
class TDatabaseFileFilter : public IDatabaseFileFilter {
public:
  QString GetDefaultDatabaseExtension() override { return ::GetDefaultDatabaseExtension(); }
  QString BuildDatabaseFileFilter() override { return ::BuildDatabaseFileFilter(); }
};

// Registers the service factory of IDatabaseFileFilter.
void DatabaseFilesModuleStart();
