#include "SQLite3.Repair.h"

#include "Data.QuoteTools.h"
#include "SQLite3.Database.h"
#include "SQLite3.Driver.h"
#include "SysUtils.h"
#include "System.FileTools.h"
#include "System.ScopeGuard.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <limits>
#include <memory>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int cMaxChunk = 4096;
constexpr int cReportEvery = 100;
constexpr int cGrowAfterGoodChunks = 5;

// A statement prepared on a connection's handle, finalized when it goes.
class TStatement {
public:
  TStatement(const TSQLite3Driver* Driver, sqlite3* DB, const QString& SQL) : FDriver(Driver), FDB(DB), FStmt(Driver) {
    const QByteArray utf8 = SQL.toUtf8();
    if (FDriver->sqlite3_prepare_v2(FDB, utf8.constData(), static_cast<int>(utf8.size()), FStmt.Receive(), nullptr) !=
        SQLITE_OK)
      throw Exception(ErrorText());
  }

  sqlite3_stmt* get() const { return FStmt; }
  int Step() { return FDriver->sqlite3_step(FStmt); }
  void Reset() { FDriver->sqlite3_reset(FStmt); }
  QString ErrorText() const { return QString::fromUtf8(FDriver->sqlite3_errmsg(FDB)); }
  QString Text(int Column) const {
    return QString::fromUtf8(reinterpret_cast<const char*>(FDriver->sqlite3_column_text(FStmt, Column)));
  }
  qint64 Int(int Column) const { return FDriver->sqlite3_column_int64(FStmt, Column); }

private:
  const TSQLite3Driver* FDriver;
  sqlite3* FDB;
  TSQLiteStatement FStmt;
};

void Exec(const TSQLite3Driver* Driver, sqlite3* DB, const QString& SQL) {
  char* error = nullptr;
  if (Driver->sqlite3_exec(DB, SQL.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
    const QString text = error ? QString::fromUtf8(error) : QString::fromUtf8(Driver->sqlite3_errmsg(DB));
    if (error)
      Driver->sqlite3_free(error);
    throw Exception(text);
  }
}

// One value read from the source, kept past the statement's next step (a key to page from).
struct TKeyValue {
  int Type = SQLITE_NULL;
  qint64 Int = 0;
  double Float = 0;
  QByteArray Bytes;

  void Read(const TSQLite3Driver* D, sqlite3_stmt* S, int Column) {
    Type = D->sqlite3_column_type(S, Column);
    switch (Type) {
    case SQLITE_INTEGER:
      Int = D->sqlite3_column_int64(S, Column);
      break;
    case SQLITE_FLOAT:
      Float = D->sqlite3_column_double(S, Column);
      break;
    case SQLITE_TEXT:
      Bytes = QByteArray(reinterpret_cast<const char*>(D->sqlite3_column_text(S, Column)),
                         D->sqlite3_column_bytes(S, Column));
      break;
    case SQLITE_BLOB:
      Bytes = QByteArray(static_cast<const char*>(D->sqlite3_column_blob(S, Column)), D->sqlite3_column_bytes(S, Column));
      break;
    default:
      break;
    }
  }
  // The engine's result: a value it could not take (out of memory) leaves the parameter NULL.
  int Bind(const TSQLite3Driver* D, sqlite3_stmt* S, int Index) const {
    switch (Type) {
    case SQLITE_INTEGER:
      return D->sqlite3_bind_int64(S, Index, Int);
    case SQLITE_FLOAT:
      return D->sqlite3_bind_double(S, Index, Float);
    case SQLITE_TEXT:
      return D->sqlite3_bind_text(S, Index, Bytes.constData(), static_cast<int>(Bytes.size()), SQLITE_TRANSIENT);
    case SQLITE_BLOB:
      return D->sqlite3_bind_blob(S, Index, Bytes.constData(), static_cast<int>(Bytes.size()), SQLITE_TRANSIENT);
    default:
      return D->sqlite3_bind_null(S, Index);
    }
  }
};

bool StartsWithSQLitePrefix(const QString& Name) {
  return Name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive);
}

// Another process holds one of the engine's locks on the file (the lock bytes at 1 GiB).
bool LockedByAnotherProcess(const QString& FileName) {
  const int fd = ::open(QFile::encodeName(FileName).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  auto close = ScopeExit([fd] { ::close(fd); });
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0x40000000;
  lock.l_len = 512;
  if (::fcntl(fd, F_GETLK, &lock) != 0)
    return false;
  return lock.l_type != F_UNLCK;
}

bool HasJournal(const QString& FileName) {
  return FileOrLinkExists(FileName + QLatin1String("-wal")) || FileOrLinkExists(FileName + QLatin1String("-journal"));
}

// The copy is never more open than the source (its owner may still write it): a private database does
// not become readable by others while it is repaired.
void RestrictLikeSource(const QString& SourceFileName, const QString& CopyFileName) {
  struct stat source {};
  struct stat copy {};
  const QByteArray to = QFile::encodeName(CopyFileName);
  if (::stat(QFile::encodeName(SourceFileName).constData(), &source) != 0 || ::stat(to.constData(), &copy) != 0)
    return;
  const mode_t mode = (copy.st_mode & 0777) & ((source.st_mode & 0777) | S_IRUSR | S_IWUSR);
  if (mode != (copy.st_mode & 0777))
    ::chmod(to.constData(), mode);
}

// The replacement takes the original's mode, and its owner and group where the system allows it.
bool TakeOwnerAndMode(const QString& SourceFileName, const QString& CopyFileName) {
  struct stat source {};
  const QByteArray to = QFile::encodeName(CopyFileName);
  if (::stat(QFile::encodeName(SourceFileName).constData(), &source) != 0)
    return false;
  // Before the mode: a change of owner may clear the set-id bits.
  if (::chown(to.constData(), source.st_uid, source.st_gid) != 0)
    if (::chown(to.constData(), static_cast<uid_t>(-1), source.st_gid) != 0) {
      // Neither: the copy stays the user's own, which the user can read and write.
    }
  return ::chmod(to.constData(), source.st_mode & 07777) == 0;
}

// Replacing the file needs it, and its folder, writable; a file nobody may write (mode 444, say) is
// read-only also for the system's administrator, whom the system would let write it.
bool WritableInPlace(const QString& FileName) {
  const QByteArray file = QFile::encodeName(FileName);
  struct stat status {};
  return ::stat(file.constData(), &status) == 0 && (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 &&
         ::access(file.constData(), W_OK) == 0 &&
         ::access(QFile::encodeName(QFileInfo(FileName).absolutePath()).constData(), W_OK) == 0;
}

void RemoveWithJournal(const QString& FileName) {
  QFile::remove(FileName);
  QFile::remove(FileName + QLatin1String("-journal"));
}

} // namespace

bool KeepUnderSecondName(const QString& FileName, const QString& SecondName) {
  const QByteArray from = QFile::encodeName(FileName);
  const QByteArray to = QFile::encodeName(SecondName);
  if (::link(from.constData(), to.constData()) == 0)
    return true;
  if (errno == EEXIST)
    return false;
  // A file system without hard links: a whole copy, written out before the original is replaced.
  if (!QFile::copy(FileName, SecondName))
    return false;
  const int fd = ::open(to.constData(), O_RDONLY | O_CLOEXEC);
  const bool synced = fd >= 0 && ::fsync(fd) == 0;
  if (fd >= 0)
    ::close(fd);
  if (!synced)
    QFile::remove(SecondName);
  return synced;
}

QString TSQLiteRepair::GetUniqueFileName(const QString& FileName, const QString& Suffix) {
  return UniqueFileName(FileName, Suffix);
}

bool TSQLiteRepair::SameFile(const QString& A, const QString& B) {
  struct stat a {};
  struct stat b {};
  if (::stat(QFile::encodeName(A).constData(), &a) != 0 || ::stat(QFile::encodeName(B).constData(), &b) != 0)
    return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void TSQLiteRepair::ReportProgress(const QString& Text) {
  if (!FCallback)
    return;
  bool go = true;
  FCallback(Text, go);
  if (!go)
    FAborted = true;
}

void TSQLiteRepair::Failed(const QString& Text) {
  ++FErrors;
  ReportProgress(Text);
}

void TSQLiteRepair::ReportFinished() {
  if (FAborted)
    ReportProgress(QStringLiteral("Repair aborted!"));
  else if (ErrorCount() > 0)
    ReportProgress(QStringLiteral("Repair finished with %1 errors").arg(ErrorCount()));
  else
    ReportProgress(QStringLiteral("Repair successful!"));
}

void TSQLiteRepair::SQLiteRepair(TSQLite3Driver* SQLite3Driver, const QString& SourceFileName,
                                 const QString& DestFileName, const QByteArray& EncryptionKey, bool InPlace) {
  FAborted = false;
  FErrors = 0;
  FSkipped = 0;
  FSQLite3Driver = SQLite3Driver;
  if (InPlace)
    RepairInPlace(SourceFileName, EncryptionKey);
  else
    RepairToNewFile(SourceFileName, DestFileName, EncryptionKey);
}

void TSQLiteRepair::RepairToNewFile(const QString& SourceFileName, const QString& DestFileName,
                                    const QByteArray& Key) {
  if (DestFileName.isEmpty())
    throw Exception(QStringLiteral("File name is required"));
  if (SameFile(SourceFileName, DestFileName))
    throw Exception(QStringLiteral("The destination is the database being repaired: %1").arg(DestFileName));
  const bool replace = FileOrLinkExists(DestFileName);
  if (replace && !FReplaceExisting)
    throw Exception(QStringLiteral("File %1 already exists").arg(DestFileName));
  // The engine would play an old journal into the new file.
  if (replace && HasJournal(DestFileName))
    throw Exception(QStringLiteral("File %1 has a \"-wal\" or \"-journal\" file beside it and cannot be replaced")
                        .arg(DestFileName));

  const QString temp = GetUniqueFileName(DestFileName, QStringLiteral(".repairing"));
  bool keep = false;
  auto cleanUp = ScopeExit([&] {
    if (!keep)
      RemoveWithJournal(temp);
  });
  RepairToNewDatabase(SourceFileName, temp, Key, DestFileName);
  if (FAborted) {
    ReportFinished();
    return;
  }
  const bool moved = replace ? ::rename(QFile::encodeName(temp).constData(), QFile::encodeName(DestFileName).constData()) == 0
                             : MoveFileNoReplace(temp, DestFileName);
  if (!moved) {
    keep = true;
    Failed(QStringLiteral("Error saving the repaired database as \"%1\".").arg(DestFileName));
    ReportProgress(QStringLiteral("The repaired database has been saved to ") + temp);
  }
  ReportFinished();
}

void TSQLiteRepair::RepairInPlace(const QString& SourceFileName, const QByteArray& Key) {
  if (!WritableInPlace(SourceFileName))
    throw Exception(QStringLiteral("The database %1 is read-only: \"Same file\" cannot replace it. Repair it into a "
                                   "new file.")
                        .arg(SourceFileName));
  const QString temp = GetUniqueFileName(SourceFileName, QStringLiteral(".repaired"));
  const QString backup = GetUniqueFileName(SourceFileName, QStringLiteral(".bak"));
  const auto bare = [](const QString& name) { return QFileInfo(name).fileName(); };
  bool keep = false;
  auto cleanUp = ScopeExit([&] {
    if (!keep)
      RemoveWithJournal(temp);
  });
  RepairToNewDatabase(SourceFileName, temp, Key, temp);
  if (FAborted) {
    ReportFinished();
    return;
  }

  ReportProgress(QStringLiteral("Closing source database"));
  if (FBeforeRepair)
    FBeforeRepair(this);
  [&] {
    auto after = ScopeExit([this] {
      if (FAfterRepair)
        FAfterRepair(this);
    });
    const auto keepCopy = [&] {
      keep = true;
      ReportProgress(QStringLiteral("The repaired database has been saved to ") + temp);
    };
    if (HasJournal(SourceFileName)) {
      Failed(QStringLiteral("The source database has a \"-wal\" or \"-journal\" file and was not replaced."));
      keepCopy();
      return;
    }
    if (LockedByAnotherProcess(SourceFileName)) {
      Failed(QStringLiteral("The source database is in use by another program and was not replaced."));
      keepCopy();
      return;
    }
    // The database's path names a whole database at every moment: the original gets its second
    // name first, then the copy replaces it in one rename.
    ReportProgress(QStringLiteral("Renaming source database \"%1\" to \"%2\"").arg(bare(SourceFileName), bare(backup)));
    if (!KeepUnderSecondName(SourceFileName, backup)) {
      Failed(QStringLiteral("Error renaming source database."));
      ReportProgress(QStringLiteral("The source database might be locked."));
      keepCopy();
      return;
    }
    if (!TakeOwnerAndMode(SourceFileName, temp)) {
      Failed(QStringLiteral("Error giving the repaired database the permissions of the source."));
      ReportProgress(QStringLiteral("The source database has been put back."));
      QFile::remove(backup);
      keepCopy();
      return;
    }
    ReportProgress(QStringLiteral("Renaming temporary database \"%1\" to \"%2\"").arg(bare(temp), bare(SourceFileName)));
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(SourceFileName).constData()) != 0) {
      Failed(QStringLiteral("Error renaming repaired database."));
      ReportProgress(QStringLiteral("The source database has been put back."));
      QFile::remove(backup);
      keepCopy();
      return;
    }
    keep = true;
    if (ErrorCount() == 0) {
      ReportProgress(QStringLiteral("Deleting old database \"%1\"").arg(bare(backup)));
      if (!QFile::remove(backup))
        Failed(QStringLiteral("Error deleting old database."));
    } else {
      ReportProgress(QStringLiteral("The source database has been kept as ") + backup);
    }
  }();
  ReportFinished();
}

void TSQLiteRepair::RepairToNewDatabase(const QString& SourceFileName, const QString& DestFileName,
                                        const QByteArray& Key, const QString& ShownName) {
  TDLSQLiteDatabase source;
  source.SetSQLite3Driver(FSQLite3Driver);
  source.SetFileName(SourceFileName);
  source.SetOpenReadOnly(true);
  if (!Key.isEmpty())
    source.SetEncryptionKeys(QStringLiteral("main"), Key);
  source.SetConnected(true);

  TDLSQLiteDatabase dest;
  dest.SetSQLite3Driver(FSQLite3Driver);
  dest.SetFileName(DestFileName);
  ReportProgress(QStringLiteral("Creating database ") + ShownName);
  TSQLiteDatabaseParams& params = source.Pragmas().DatabaseParams();
  dest.CreateDatabase(params.GetAutoVacuum(), params.GetPageSize(), params.GetEncoding(), Key);
  RestrictLikeSource(SourceFileName, DestFileName);

  const TSQLite3Driver* d = FSQLite3Driver;
  sqlite3* db = dest.Handle();
  // The copy is written under a name of its own and discarded unless it completes, so the journal
  // may stay in memory; it still serves the rollback of a chunk.
  Exec(d, db, QStringLiteral("PRAGMA journal_mode=MEMORY"));
  Exec(d, db, QStringLiteral("PRAGMA cache_size=-65536"));
  // The chunks' savepoints journal in memory; their pages are few, but on disk that journal made the
  // copy of a table slower than its size once the cache spilled. Indexes are built after the rows,
  // with temporary files on disk again (see CopySchemaObjects).
  Exec(d, db, QStringLiteral("PRAGMA temp_store=MEMORY"));
  ReportProgress(QStringLiteral("Opening transaction"));
  Exec(d, db, QStringLiteral("PRAGMA foreign_keys=OFF;"));
  Exec(d, db, QStringLiteral("BEGIN TRANSACTION"));
  try {
    CopySchemaObjects(source, dest);
  } catch (...) {
    ReportProgress(QStringLiteral("Closing transaction"));
    Exec(d, db, QStringLiteral("COMMIT TRANSACTION"));
    throw;
  }
  ReportProgress(QStringLiteral("Closing transaction"));
  Exec(d, db, QStringLiteral("COMMIT TRANSACTION"));
}

void TSQLiteRepair::CopySchemaObjects(TDLSQLiteDatabase& Source, TDLSQLiteDatabase& Dest) {
  const TSQLite3Driver* d = FSQLite3Driver;
  struct TObject {
    QString Type, Name, TableName, SQL;
  };
  std::vector<TObject> objects;
  {
    TStatement master(d, Source.Handle(), QStringLiteral("select type, name, tbl_name, sql from main.sqlite_master"));
    int result;
    while ((result = master.Step()) == SQLITE_ROW)
      objects.push_back({master.Text(0), master.Text(1), master.Text(2), master.Text(3)});
    if (result != SQLITE_DONE)
      throw Exception(master.ErrorText());
  }

  // The tables a virtual table keeps its data in: they come with the virtual table, and its rows
  // bring their content.
  QSet<QString> shadows;
  try {
    TStatement list(d, Source.Handle(),
                    QStringLiteral("select name from pragma_table_list where schema = 'main' and type = 'shadow'"));
    int result;
    while ((result = list.Step()) == SQLITE_ROW)
      shadows.insert(list.Text(0).toLower());
    if (result != SQLITE_DONE)
      throw Exception(list.ErrorText());
  } catch (const Exception&) {
    // An engine without the table list: a table named after a virtual table and "_" is taken as one
    // of its own.
    for (const TObject& object : objects)
      if (object.Type == QLatin1String("table") && object.SQL.startsWith(QLatin1String("CREATE VIRTUAL"), Qt::CaseInsensitive))
        for (const TObject& other : objects)
          if (other.Type == QLatin1String("table") &&
              other.Name.startsWith(object.Name + QLatin1Char('_'), Qt::CaseInsensitive))
            shadows.insert(other.Name.toLower());
  }

  const auto copied = [&](const TObject& object) {
    return !StartsWithSQLitePrefix(object.TableName) && !shadows.contains(object.TableName.toLower()) &&
           !object.SQL.isEmpty();
  };
  const auto failed = [this](const TObject& object, const Exception& E) {
    Failed(QStringLiteral("Error creating %1 %2: %3").arg(object.Type, object.Name, E.Message()));
  };
  // Tables and their rows first, then indexes, views and triggers, each in the source's order:
  // indexes are built once over all rows, and no trigger fires while rows are copied.
  for (const TObject& object : objects) {
    if (object.Type != QLatin1String("table") || !copied(object))
      continue;
    try {
      Exec(d, Dest.Handle(), object.SQL);
    } catch (const Exception& E) {
      failed(object, E);
      continue;
    }
    CopyTableRows(Source, Dest, object.TableName);
  }
  CopySequences(Source, Dest);
  // Sorting for an index may need far more room than the chunks: the file is discarded unless
  // complete, so a second transaction costs no safety.
  Exec(d, Dest.Handle(), QStringLiteral("COMMIT TRANSACTION"));
  Exec(d, Dest.Handle(), QStringLiteral("PRAGMA temp_store=DEFAULT"));
  Exec(d, Dest.Handle(), QStringLiteral("BEGIN TRANSACTION"));
  // An object that needs one listed after it (a view over a later view) gets a second try.
  std::vector<const TObject*> retry;
  for (const TObject& object : objects)
    if (object.Type != QLatin1String("table") && copied(object)) {
      try {
        Exec(d, Dest.Handle(), object.SQL);
      } catch (const Exception&) {
        retry.push_back(&object);
      }
    }
  for (const TObject* object : retry) {
    try {
      Exec(d, Dest.Handle(), object->SQL);
    } catch (const Exception& E) {
      failed(*object, E);
    }
  }
}

void TSQLiteRepair::CopySequences(TDLSQLiteDatabase& Source, TDLSQLiteDatabase& Dest) {
  const TSQLite3Driver* d = FSQLite3Driver;
  std::vector<std::pair<QString, qint64>> sequences;
  std::unique_ptr<TStatement> read;
  try {
    read = std::make_unique<TStatement>(d, Source.Handle(), QStringLiteral("select name, seq from main.sqlite_sequence"));
  } catch (const Exception&) {
    return; // no table with AUTOINCREMENT
  }
  try {
    int result;
    while ((result = read->Step()) == SQLITE_ROW)
      sequences.emplace_back(read->Text(0), read->Int(1));
    if (result != SQLITE_DONE)
      throw Exception(read->ErrorText());
    read.reset();
    if (sequences.empty())
      return;
    TStatement update(d, Dest.Handle(), QStringLiteral("update main.sqlite_sequence set seq = ?2 where name = ?1"));
    TStatement insert(d, Dest.Handle(), QStringLiteral("insert into main.sqlite_sequence(name, seq) values (?1, ?2)"));
    for (const auto& [name, seq] : sequences) {
      const QByteArray utf8 = name.toUtf8();
      for (TStatement* s : {&update, &insert})
        if (d->sqlite3_bind_text(s->get(), 1, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT) !=
                SQLITE_OK ||
            d->sqlite3_bind_int64(s->get(), 2, seq) != SQLITE_OK)
          throw Exception(s->ErrorText());
      if (update.Step() != SQLITE_DONE)
        throw Exception(update.ErrorText());
      update.Reset();
      if (d->sqlite3_changes(Dest.Handle()) == 0) {
        if (insert.Step() != SQLITE_DONE)
          throw Exception(insert.ErrorText());
        insert.Reset();
      }
    }
  } catch (const Exception& E) {
    Failed(QStringLiteral("Error copying sqlite_sequence: ") + E.Message());
  }
}

void TSQLiteRepair::CopyTableRows(TDLSQLiteDatabase& Source, TDLSQLiteDatabase& Dest, const QString& TableName) {
  ReportProgress(QStringLiteral("Copying table ") + TableName);
  if (FAborted)
    return;
  const TSQLite3Driver* d = FSQLite3Driver;
  sqlite3* src = Source.Handle();
  sqlite3* dst = Dest.Handle();
  const QString table = QStringLiteral("main.") + QuoteRawIdentifier(TableName);

  qint64 copied = 0;
  qint64 skipped = 0;
  auto summary = ScopeExit([&] {
    FSkipped += skipped;
    ReportProgress(QStringLiteral("Records copied: %1, skipped: %2").arg(copied).arg(skipped));
  });

  // The columns a row is written with (generated and hidden ones are the engine's), and the primary
  // key's, in key order.
  QStringList columns;
  QStringList allNames;
  std::vector<std::pair<int, int>> keyOrder; // (position in the key, column index)
  {
    const QByteArray name = TableName.toUtf8();
    std::unique_ptr<TStatement> info;
    try {
      info = std::make_unique<TStatement>(d, src, QStringLiteral("select name, pk, hidden from pragma_table_xinfo(?1, 'main')"));
    } catch (const Exception&) {
      // An engine before generated columns.
      info = std::make_unique<TStatement>(d, src, QStringLiteral("select name, pk, 0 from pragma_table_info(?1, 'main')"));
    }
    if (d->sqlite3_bind_text(info->get(), 1, name.constData(), static_cast<int>(name.size()), SQLITE_TRANSIENT) != SQLITE_OK)
      throw Exception(info->ErrorText());
    int result;
    while ((result = info->Step()) == SQLITE_ROW) {
      allNames.append(info->Text(0).toLower());
      if (info->Int(2) != 0)
        continue;
      if (info->Int(1) > 0)
        keyOrder.emplace_back(static_cast<int>(info->Int(1)), static_cast<int>(columns.size()));
      columns.append(info->Text(0));
    }
    if (result != SQLITE_DONE)
      throw Exception(info->ErrorText());
  }
  if (columns.isEmpty()) {
    Failed(QStringLiteral("Error reading the columns of table ") + TableName);
    return;
  }
  std::sort(keyOrder.begin(), keyOrder.end());

  // Rows are read in key order from where the last chunk ended: by rowid, else (WITHOUT ROWID) by the
  // primary key; an offset only when neither can be named.
  QString rowid;
  for (const char* candidate : {"rowid", "_rowid_", "oid"})
    if (!allNames.contains(QLatin1String(candidate))) {
      try {
        TStatement probe(d, src, QStringLiteral("select %1 from %2 limit 0").arg(QLatin1String(candidate), table));
        rowid = QLatin1String(candidate);
      } catch (const Exception&) {
      }
      break;
    }
  enum { kmRowID, kmPrimaryKey, kmOffset } mode = !rowid.isEmpty() ? kmRowID : !keyOrder.empty() ? kmPrimaryKey : kmOffset;

  QStringList quoted;
  for (const QString& column : columns)
    quoted.append(QuoteRawIdentifier(column));
  const bool withRowID = mode == kmRowID;
  const QString selectList = (withRowID ? rowid + QStringLiteral(", ") : QString()) + quoted.join(QStringLiteral(", "));
  QString keyList;
  QString keyParams;
  for (const auto& [position, column] : keyOrder) {
    keyList += (keyList.isEmpty() ? QString() : QStringLiteral(", ")) + quoted[column];
    keyParams += (keyParams.isEmpty() ? QString() : QStringLiteral(", ")) + QStringLiteral("?");
  }
  QString firstSQL;
  QString nextSQL;
  switch (mode) {
  case kmRowID:
    firstSQL = QStringLiteral("select %1 from %2 order by %3 limit ?").arg(selectList, table, rowid);
    nextSQL = QStringLiteral("select %1 from %2 where %3 > ? order by %3 limit ?").arg(selectList, table, rowid);
    break;
  case kmPrimaryKey:
    firstSQL = QStringLiteral("select %1 from %2 order by %3 limit ?").arg(selectList, table, keyList);
    nextSQL = QStringLiteral("select %1 from %2 where (%3) > (%4) order by %3 limit ?")
                  .arg(selectList, table, keyList, keyParams);
    break;
  case kmOffset:
    firstSQL = nextSQL = QStringLiteral("select %1 from %2 limit ? offset ?").arg(selectList, table);
    break;
  }
  const bool insertRowID = withRowID && FPreserveRowID;
  const int firstValue = withRowID ? 1 : 0;
  QString insertSQL = QStringLiteral("insert into %1(").arg(table);
  if (insertRowID)
    insertSQL += rowid + QStringLiteral(", ");
  insertSQL += quoted.join(QStringLiteral(", ")) + QStringLiteral(") values (");
  const int valueCount = static_cast<int>(columns.size()) + (insertRowID ? 1 : 0);
  for (int i = 0; i < valueCount; ++i)
    insertSQL += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
  insertSQL += QLatin1Char(')');

  TStatement first(d, src, firstSQL);
  TStatement next(d, src, nextSQL);
  TStatement insert(d, dst, insertSQL);
  const int keyCount = mode == kmRowID ? 1 : mode == kmPrimaryKey ? static_cast<int>(keyOrder.size()) : 0;

  // The key of the last row taken (copied or skipped); the next chunk starts after it.
  std::vector<TKeyValue> key(keyCount);
  bool haveKey = false;
  qint64 offset = 0;
  const auto readKey = [&](sqlite3_stmt* row, std::vector<TKeyValue>& into) {
    if (mode == kmRowID)
      into[0].Read(d, row, 0);
    else if (mode == kmPrimaryKey)
      for (int i = 0; i < keyCount; ++i)
        into[i].Read(d, row, firstValue + keyOrder[i].second);
  };

  // A scan over a damaged page may answer keys that go backwards, or fail: the copy only moves on.
  // Probes "the first row after From": a damaged page answers with an error or a key out of order.
  std::unique_ptr<TStatement> probe;
  const auto firstAfter = [&](qint64 From, qint64& Found) -> int {
    if (!probe)
      probe = std::make_unique<TStatement>(
          d, src, QStringLiteral("select %1 from %2 where %1 > ? order by %1 limit 1").arg(rowid, table));
    probe->Reset();
    if (d->sqlite3_bind_int64(probe->get(), 1, From) != SQLITE_OK)
      return SQLITE_ERROR;
    const int result = probe->Step();
    if (result == SQLITE_ROW) {
      Found = probe->Int(0);
      probe->Reset();
      return Found > From ? SQLITE_ROW : SQLITE_CORRUPT;
    }
    probe->Reset();
    return result;
  };
  // The first row after After that reads in order: probed ever further until a probe answers sanely,
  // then back to the nearest such start, so no readable row past the damage is passed over.
  const auto nextReadable = [&](qint64 After, qint64& Found) -> bool {
    qint64 goodKey = 0;
    const int first = firstAfter(After, goodKey);
    if (first == SQLITE_DONE)
      return false;
    if (first == SQLITE_ROW) {
      Found = goodKey;
      return true;
    }
    qint64 bad = After;
    qint64 step = 1;
    qint64 good = 0;
    for (;;) {
      if (bad > std::numeric_limits<qint64>::max() - step)
        return false;
      const qint64 from = bad + step;
      const int result = firstAfter(from, goodKey);
      if (result == SQLITE_DONE)
        return false;
      if (result == SQLITE_ROW) {
        good = from;
        break;
      }
      bad = from;
      step = step > std::numeric_limits<qint64>::max() / 2 ? std::numeric_limits<qint64>::max() : step * 2;
    }
    while (static_cast<__int128>(good) - bad > 1) {
      const auto middle = static_cast<qint64>((static_cast<__int128>(bad) + good) / 2);
      qint64 key = 0;
      const int result = firstAfter(middle, key);
      if (result == SQLITE_ROW) {
        good = middle;
        goodKey = key;
      } else {
        bad = middle;
      }
    }
    Found = goodKey;
    return true;
  };

  int chunk = cMaxChunk;
  int good = 0;
  ReportProgress(QStringLiteral(" "));
  while (!FAborted) {
    const std::vector<TKeyValue> startKey = key;
    const bool startHaveKey = haveKey;
    TStatement& read = haveKey || mode == kmOffset ? next : first;
    read.Reset();
    // A key that could not be bound would read as NULL, and "after NULL" as the end of the table.
    int bound = SQLITE_OK;
    const auto bind = [&bound](int Result) {
      if (bound == SQLITE_OK)
        bound = Result;
    };
    if (mode == kmOffset) {
      bind(d->sqlite3_bind_int(read.get(), 1, chunk));
      bind(d->sqlite3_bind_int64(read.get(), 2, offset));
    } else {
      int index = 1;
      if (haveKey)
        for (const TKeyValue& value : key)
          bind(value.Bind(d, read.get(), index++));
      bind(d->sqlite3_bind_int(read.get(), index, chunk));
    }
    if (bound != SQLITE_OK) {
      Failed(QStringLiteral("Error reading table %1: %2").arg(TableName, d->sqlite3drv_get_error_msg(src, bound)));
      break;
    }

    Exec(d, dst, QStringLiteral("SAVEPOINT repair_chunk"));
    int rows = 0;
    int stepped = 0;
    bool outOfOrder = false;
    QString readError;
    QString writeError;
    std::vector<TKeyValue> failedKey(keyCount);
    for (;;) {
      const int result = read.Step();
      if (result == SQLITE_DONE)
        break;
      if (result != SQLITE_ROW) {
        readError = d->sqlite3drv_get_error_msg(src, result);
        break;
      }
      ++stepped;
      sqlite3_stmt* row = read.get();
      // A key at or below one already taken comes from a damaged page: passed over, never copied twice.
      if (mode == kmRowID && haveKey && d->sqlite3_column_int64(row, 0) <= key[0].Int) {
        outOfOrder = true;
        continue;
      }
      const int from = insertRowID ? 0 : firstValue;
      // A value the engine could not take (out of memory) would leave its parameter NULL: the row
      // is not written, and counts as one that failed.
      int written = SQLITE_OK;
      for (int i = 0; i < valueCount && written == SQLITE_OK; ++i)
        written = d->sqlite3_bind_value(insert.get(), i + 1, d->sqlite3_column_value(row, from + i));
      if (written == SQLITE_OK)
        written = insert.Step();
      insert.Reset();
      if (written != SQLITE_DONE) {
        writeError = d->sqlite3drv_get_error_msg(dst, written);
        readKey(row, failedKey);
        break;
      }
      readKey(row, key);
      haveKey = true;
      ++rows;
      ++offset;
      ++copied;
      if (copied % cReportEvery == 0) {
        ReportProgress(QStringLiteral("\bCopied %1 records.").arg(copied));
        if (FAborted)
          break;
      }
    }
    read.Reset();

    if (!writeError.isEmpty()) {
      // Again with a quarter of the rows, down to the failing row alone, which is skipped.
      Exec(d, dst, QStringLiteral("ROLLBACK TO repair_chunk"));
      Exec(d, dst, QStringLiteral("RELEASE repair_chunk"));
      copied -= rows;
      offset -= rows;
      key = startKey;
      haveKey = startHaveKey;
      good = 0;
      if (chunk >= 4) {
        chunk /= 4;
        continue;
      }
      ++skipped;
      ++offset;
      key = failedKey;
      haveKey = true;
      ReportProgress(QStringLiteral("Skipped record %1").arg(copied + skipped));
      ReportProgress(QStringLiteral(" "));
      continue;
    }
    Exec(d, dst, QStringLiteral("RELEASE repair_chunk"));
    if (outOfOrder)
      Failed(QStringLiteral("Error reading table %1: rows out of order after rowid %2 (a damaged page) were passed over")
                 .arg(TableName)
                 .arg(key[0].Int));
    const bool stuck = outOfOrder && rows == 0 && readError.isEmpty() && stepped == chunk;
    if (!readError.isEmpty() || (stuck && chunk >= cMaxChunk)) {
      // What was read before stays copied. The rows that cannot be read are passed over from the first
      // row after them that reads in order; a table without rowids ends here.
      if (!readError.isEmpty())
        Failed(QStringLiteral("Error reading table %1: %2").arg(TableName, readError));
      good = 0;
      chunk = cMaxChunk;
      if (mode != kmRowID)
        break;
      const qint64 after = haveKey ? key[0].Int : std::numeric_limits<qint64>::min();
      qint64 found = 0;
      if (!readError.isEmpty()) {
        // A row whose key reads in order but whose values do not is passed over alone.
        const int next = firstAfter(after, found);
        if (next == SQLITE_DONE)
          break;
        if (next == SQLITE_ROW) {
          key[0].Type = SQLITE_INTEGER;
          key[0].Int = found;
          haveKey = true;
          ++skipped;
          ++offset;
          ReportProgress(QStringLiteral("Skipped record %1").arg(copied + skipped));
          ReportProgress(QStringLiteral(" "));
          continue;
        }
      }
      if (!nextReadable(after, found))
        break;
      Failed(QStringLiteral("Records after rowid %1 up to rowid %2 could not be read and were skipped")
                 .arg(haveKey ? QString::number(after) : QStringLiteral("-"))
                 .arg(found));
      key[0].Type = SQLITE_INTEGER;
      key[0].Int = found - 1;
      haveKey = true;
      ReportProgress(QStringLiteral(" "));
      continue;
    }
    if (stuck) {
      // The damaged page holds more rows than the chunk: the next read goes past it.
      chunk *= 4;
      continue;
    }
    if (stepped < chunk)
      break; // the end of the table
    if (++good >= cGrowAfterGoodChunks && chunk < cMaxChunk)
      chunk *= 4;
  }
}
