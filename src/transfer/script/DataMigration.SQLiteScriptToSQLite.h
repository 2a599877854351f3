#pragma once
// Runs an SQL script, read from a stream in a given encoding (a byte-order mark wins), statement by
// statement against an open SQLite database, inside the run frame of a SQLite destination.
//
// Scripts up to 10,485,759 bytes are read whole; larger ones in blocks of 262,144 characters, with
// only the unfinished statement carried from one block to the next: memory stays bounded by the
// longest statement, whatever the script's size.

#include "DataMigration.h"

class QIODevice;
class TEncoding;
class TDLSQLiteDatabase;

class TSQLiteScriptToSQLiteOptions : public TDataMigrationOptions {
  Q_OBJECT
  Q_PROPERTY(bool UseTransaction MEMBER UseTransaction)
  Q_PROPERTY(bool HideExceptions MEMBER HideExceptions)

public:
  Q_INVOKABLE explicit TSQLiteScriptToSQLiteOptions(QObject* parent = nullptr) : TDataMigrationOptions(parent) {}

  bool UseTransaction = false;
  bool HideExceptions = false;
  // Not owned; UTF-8 when not set.
  const TEncoding* Encoding = nullptr;
};

class TSQLiteScriptToSQLite : public TDataMigrationService {
  Q_OBJECT

public:
  // Scripts of more bytes than this are read in blocks.
  static constexpr qint64 cWholeScriptLimit = 0x9FFFFF;
  static constexpr qsizetype cBlockChars = 0x40000;

  Q_INVOKABLE explicit TSQLiteScriptToSQLite(QObject* parent = nullptr);
  ~TSQLiteScriptToSQLite() override;

  const QMetaObject* OptionsClass() const override { return &TSQLiteScriptToSQLiteOptions::staticMetaObject; }
  // UseTransaction on.
  void InitGlobalOptions() override;
  void Execute() override;
  const QMetaObject* SourceClass() const override;
  const QMetaObject* DestClass() const override;

  TSQLiteScriptToSQLiteOptions* Options() const;
  // Read from its current position to its end; not closed.
  QIODevice* SourceStream() const;
  void SetSourceStream(QIODevice* Value);
  TDLSQLiteDatabase* DestDatabase() const;
  void SetDestDatabase(TDLSQLiteDatabase* Value);

protected:
  void ExecuteSQL(const QString& SQL);
  void ExecuteScript();
  // Progress per statement, out of the statement count.
  void ExecuteScriptWhole();
  // Progress in thousandths of the stream's size.
  void ExecuteScriptInBlocks();

  bool FAborted = false;
};
