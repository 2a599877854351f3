#pragma once
// What the database commands' files share and nobody else needs: the in-memory name, the engine's
// "a key could help" answer, and the files attached to a connection with their keys.

#include "SQLite3.DatabaseExt.h"
#include "SQLite3.Types.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <exception>

namespace DatabaseCommandsDetail {

inline const QString cMemory = QStringLiteral(":memory:");

inline bool IsMemory(const QString& FileName) { return FileName.compare(cMemory, Qt::CaseInsensitive) == 0; }

// SQLITE_NOTADB: the file is encrypted or not a database (or the stored key no longer fits); only
// then can a key help.
inline bool NeedsKey(const std::exception_ptr& Error) {
  constexpr int cNotADatabase = 26;
  try {
    std::rethrow_exception(Error);
  } catch (const ESQLiteException& e) {
    bool ok = false;
    const int code = e.GetParam(QStringLiteral("ErrorCode")).toInt(&ok);
    return ok && code == cNotADatabase;
  } catch (...) {
    return false;
  }
}

struct TAttachedFile {
  QString Schema;
  QString FileName;
  QByteArray Key;
};

// The files attached to Database (neither main nor temp, nor an attached in-memory database), each
// with its key: what a reconnect or an engine switch attaches again.
inline QList<TAttachedFile> AttachedFiles(const TDLSQLiteDatabaseExt* Database) {
  QList<TAttachedFile> attached;
  QStringList lines;
  Database->GetDatabases(lines);
  for (const QString& line : std::as_const(lines)) {
    const QString schema = line.section(QLatin1Char('='), 0, 0);
    const QString file = line.section(QLatin1Char('='), 1);
    if (file.isEmpty() || schema.compare(QLatin1String("main"), Qt::CaseInsensitive) == 0 ||
        schema.compare(QLatin1String("temp"), Qt::CaseInsensitive) == 0)
      continue;
    attached.append({schema, file, Database->GetEncryptionKeys(schema)});
  }
  return attached;
}

} // namespace DatabaseCommandsDetail
