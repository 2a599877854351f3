#pragma once
// Opening a file in another program. Open hands the file to the desktop's default application;
// Open with offers the applications whose desktop entries take the file's MIME type and starts the
// chosen one directly, its arguments as a list (never through a shell).
//
//   ShowOpenWithDialog(fileName, /*OpenWith=*/true);

#include <QString>
#include <QStringList>
#include <QList>

// An application as its desktop entry describes it.
struct TDesktopApplication {
  QString Id;       // the entry's file name, "org.example.Viewer.desktop"
  QString Name;     // Name=
  QString Icon;     // Icon=
  QString Exec;     // Exec=, unescaped
  QStringList MimeTypes;
};

// The "applications" folders of the data folders, in order of precedence ($XDG_DATA_HOME, then
// $XDG_DATA_DIRS).
QStringList ApplicationFolders();
// The applications of the folders (earlier folders hide entries of the same id in later ones) that
// take the MIME type or one it inherits from; hidden and no-display entries, entries of another type
// and entries whose TryExec program is missing are left out. Sorted by name.
QList<TDesktopApplication> ApplicationsForMimeType(const QString& MimeType, const QStringList& Folders);
// Reads one desktop entry; false when it is no application entry.
bool ReadDesktopEntry(const QString& FileName, TDesktopApplication& Application);
// The program and its arguments for opening FileName with an entry's Exec line: quoted arguments
// unquoted, field codes replaced (%f %F %u %U by the file, %c by the name, %% by "%", the rest
// dropped), the file appended when the line names none. Empty when the line does not parse.
QStringList DesktopExecArguments(const QString& Exec, const QString& FileName, const QString& Name = QString());

// Opens the file: with OpenWith false in the desktop's default application, else through the
// application chooser. Raises Exception when nothing could be started.
void ShowOpenWithDialog(const QString& FileName, bool OpenWith);
