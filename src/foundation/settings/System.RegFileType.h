#pragma once
// Associates file extensions with a program for the current user. The desktop keeps such
// associations in the user's data folder: a shared-MIME-info package per extension maps "*.<ext>"
// to the type "application/x-<ProgID>", a package per ProgID describes the type (description and
// icon), a desktop entry per ProgID opens a file of that type with the program, and the user's
// "applications/mimeapps.list" names that entry as the type's default. Every file is written only
// when its content changes; the MIME database is refreshed after a change.

#include <QString>
#include <QStringList>

// <user data folder>/mime/packages/ and <user data folder>/applications/, ending in "/".
QString MimePackagesFolder();
QString DesktopEntriesFolder();

// The file names used for an extension (with or without dots) and for a ProgID.
QString ExtensionPackageFileName(const QString& extension);
QString FileTypePackageFileName(const QString& progID);
QString DesktopEntryFileName(const QString& progID);

// Makes the extension ("db", ".db" and "..db" alike) open with the program. Command is the
// program's path, bare or in double quotation marks; the program gets the file as its one argument.
// An empty ProgID becomes the extension + "_auto_file". Nothing happens when the extension or the
// command is empty. An extension or ProgID that cannot name a file or a type raises
// EArgumentException; a file that cannot be written raises EInOutError.
void RegisterFileType(const QString& extension, const QString& progID, const QString& description, const QString& icon,
                      const QString& command);

// Removes the association this routine made for the extension, and the type's description and
// desktop entry once no extension uses them. Associations made by other programs stay untouched;
// an extension that was never registered is no error.
void UnregisterFileType(const QString& extension);

// The extensions (".db", in lower case, sorted, each once) that the user's MIME packages map to the
// type of ProgID, provided the type's desktop entry of ours opens Command (the program's path, bare or
// in double quotation marks). Unreadable files count as empty; a missing or foreign entry, or a ProgID
// that cannot name a type, gives an empty list.
void GetAssociatedExtensions(QStringList& list, const QString& progID, const QString& command);

// The form an extension is registered under: one leading dot, no other dot, lower case (".db" for
// "db", ".db" and "..DB"); empty when nothing is left.
QString NormalFileExtension(const QString& extension);
// Whether the extension (dots ignored) can name a file and a glob pattern: no path or pattern
// characters, blanks or control characters.
bool IsValidFileExtension(const QString& extension);

// Writes Value (UTF-8) to the file only when the file's content differs, letter case counting;
// makes the file and its folder when missing. Answers whether it wrote.
bool WriteRegStringIfChanged(const QString& fileName, const QString& value);
