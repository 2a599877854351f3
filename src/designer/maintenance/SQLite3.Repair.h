#pragma once
// Repair by copy: a fresh database with the source's page size, auto-vacuum mode, encoding and key,
// every schema object of the source re-created in it and the rows of every table copied in chunks
// that shrink around rows that cannot be copied. The copy goes to a new file or replaces the source.
// Every step is reported as one line through the callback, which may also stop the run. Qt Core only;
// runs on the caller's thread. How files are named, replaced and cleaned up: docs/repair-and-backup.md.
//
//   TSQLiteRepair repair;
//   repair.FCallback = [&](const QString& line, bool& go) { log(line); go = !stopAsked; };
//   repair.FPreserveRowID = true;
//   repair.SQLiteRepair(driver, "/data/shop.db", "/data/shop_repaired.db", QByteArray(), false);

#include "System.FileTools.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

class TDLSQLiteDatabase;
class TSQLite3Driver;

// Text: one log line; a line starting with "\b" replaces the previous one, and the line " " is a
// placeholder the next line replaces. Continue is true on entry; false asks the run to stop.
using TRepairCallback = std::function<void(const QString& Text, bool& Continue)>;
using TRepairNotify = std::function<void(QObject* Sender)>;

class TSQLiteRepair : public QObject {
  Q_OBJECT

public:
  explicit TSQLiteRepair(QObject* parent = nullptr) : QObject(parent) {}

  TRepairCallback FCallback;
  bool FPreserveRowID = false;
  // A new-file repair may replace an existing destination (the user agreed); without it an existing
  // destination is refused. Either way the destination only ever receives a finished copy.
  bool FReplaceExisting = false;
  // In place: before the source is moved (close every connection to it) and after the swap, whatever
  // its outcome (reopen).
  TRepairNotify FBeforeRepair;
  TRepairNotify FAfterRepair;

  // Raises the errors of opening the source and of creating the copy, and refuses a destination that
  // is the source's file under any spelling; everything else is reported through the callback.
  void SQLiteRepair(TSQLite3Driver* SQLite3Driver, const QString& SourceFileName, const QString& DestFileName,
                    const QByteArray& EncryptionKey, bool InPlace);

  bool Aborted() const { return FAborted; }
  // Schema objects and tables that failed plus rows skipped, in the last run.
  qint64 ErrorCount() const { return FErrors + FSkipped; }

  // Name + Suffix, or Name + Suffix + "_1", "_2", ... for the first name no file has.
  static QString GetUniqueFileName(const QString& FileName, const QString& Suffix);
  // The same file (device and inode) under any spelling, link or symbolic link; false when either is
  // missing.
  static bool SameFile(const QString& A, const QString& B);

private:
  void ReportProgress(const QString& Text);
  void RepairToNewDatabase(const QString& SourceFileName, const QString& DestFileName, const QByteArray& Key,
                           const QString& ShownName);
  void CopySchemaObjects(TDLSQLiteDatabase& Source, TDLSQLiteDatabase& Dest);
  void CopyTableRows(TDLSQLiteDatabase& Source, TDLSQLiteDatabase& Dest, const QString& TableName);
  void CopySequences(TDLSQLiteDatabase& Source, TDLSQLiteDatabase& Dest);
  void RepairInPlace(const QString& SourceFileName, const QByteArray& Key);
  void RepairToNewFile(const QString& SourceFileName, const QString& DestFileName, const QByteArray& Key);
  void ReportFinished();
  void Failed(const QString& Text);

  TSQLite3Driver* FSQLite3Driver = nullptr;
  bool FAborted = false;
  qint64 FErrors = 0;
  qint64 FSkipped = 0;
};

// Gives FileName's content the name SecondName as well (a hard link, else a synced copy), never
// replacing a file of that name; FileName stays as it is.
bool KeepUnderSecondName(const QString& FileName, const QString& SecondName);
