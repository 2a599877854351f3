#pragma once
// Loading and saving whole text files with a byte-order mark, and the size of a file.

#include "TextEncoding.h"

#include <QString>
#include <QStringList>

class QIODevice;
class QSaveFile;

// The size in bytes of the file; 0 when there is none. Never raises.
qint64 FileSizeByName(const QString& fileName);

// The path as this system names the file: links and ".." resolved when the file exists, else the
// absolute, cleaned path. ":memory:" (any letter case) and empty names stay as they are. Two names
// are the same file when these are equal, letter case counting.
QString CanonicalFileName(const QString& fileName);
bool SameFileName(const QString& fileName1, const QString& fileName2);

// A file or a link of that name exists (a dangling link too).
bool FileOrLinkExists(const QString& fileName);
// fileName + suffix, then fileName + suffix + "_1", "_2" ...: the first name no file or link bears.
QString UniqueFileName(const QString& fileName, const QString& suffix);
// Moves from to to only while no file has the name to: never replaces a file that appeared meanwhile.
bool MoveFileNoReplace(const QString& from, const QString& to);

// Writes the text in the encoding (UTF-8 when none is given), after the encoding's byte-order mark.
// A text that encodes to no bytes writes nothing at all, not even the mark.
void SaveTextToStream(const QString& text, QIODevice* stream, const TEncoding* encoding = nullptr);
// Creates or overwrites the file and writes as SaveTextToStream.
void SaveTextToFile(const QString& text, const QString& fileName, const TEncoding* encoding = nullptr);

// Ends a save through QSaveFile. The buffered bytes are flushed before the commit: commit alone
// renames a short file over the old one when the last buffered write fails (a full disk). On any
// failure the temporary file is dropped, the old file stays as it was, and EInOutError names the file.
void CommitSaveFile(QSaveFile& file);
// Replaces the file with the bytes through a temporary file beside it (CommitSaveFile).
void SaveBytesToFile(const QByteArray& bytes, const QString& fileName);

// The text from the stream's position to its end. Without an encoding, a byte-order mark of UTF-8,
// UTF-16 LE or UTF-16 BE chooses one, else the system's encoding. A mark of the encoding at the start is
// skipped.
QString LoadTextFromStream(QIODevice* stream, const TEncoding* encoding = nullptr);
// The text of the file. Without an encoding, the registered detector decides it (DetectFileEncoding).
QString LoadTextFromFile(const QString& fileName, const TEncoding* encoding = nullptr);
void LoadStringsFromFile(QStringList& strings, const QString& fileName);
