/*
 * Decodes SQL text from a stream, splits it into statements and runs them one at a time against
 * the destination database. Execute settles whether the run gets a transaction of its own, then
 * passes ExecuteScript as a callback to RunSQLiteDestination. ExecuteScript picks whole or block
 * reading by the bytes left, and both ways feed a TScriptStatementReader whose statements go to
 * ExecuteSQL. FAborted is shared by these steps: it is cleared at the start and, once set through
 * DoCheckAbort, ends either loop before the next statement.
 */
#include "DataMigration.SQLiteScriptToSQLite.h"

#include "DataMigration.ScriptText.h"
#include "DataMigration.ScriptTransaction.h"
#include "SQLite3.Database.h"
#include "SysUtils.h"
#include "System.TextBuffers.h"

#include <QIODevice>

namespace {

const TEncoding& ChosenEncoding(const TEncoding* Encoding) { return Encoding ? *Encoding : TEncoding::UTF8(); }

} // namespace

TSQLiteScriptToSQLite::TSQLiteScriptToSQLite(QObject* parent) : TDataMigrationService(parent) { CreateOptions(); }

TSQLiteScriptToSQLite::~TSQLiteScriptToSQLite() = default;

void TSQLiteScriptToSQLite::InitGlobalOptions() { Options()->UseTransaction = true; }

const QMetaObject* TSQLiteScriptToSQLite::SourceClass() const { return &QIODevice::staticMetaObject; }

const QMetaObject* TSQLiteScriptToSQLite::DestClass() const { return &TDLSQLiteDatabase::staticMetaObject; }

TSQLiteScriptToSQLiteOptions* TSQLiteScriptToSQLite::Options() const {
  // The qualified call matters: this Options hides the base's, so an unqualified one would call
  // itself without end.
  auto* options = qobject_cast<TSQLiteScriptToSQLiteOptions*>(TDataMigrationService::Options());
  Assert(options != nullptr, QStringLiteral("Invalid class typecast"));
  return options;
}

QIODevice* TSQLiteScriptToSQLite::SourceStream() const {
  auto* stream = qobject_cast<QIODevice*>(Source());
  Assert(stream != nullptr, QStringLiteral("Invalid class typecast"));
  return stream;
}

TDLSQLiteDatabase* TSQLiteScriptToSQLite::DestDatabase() const {
  auto* database = qobject_cast<TDLSQLiteDatabase*>(Dest());
  Assert(database != nullptr, QStringLiteral("Invalid class typecast"));
  return database;
}

void TSQLiteScriptToSQLite::ExecuteSQL(const QString& SQL) { SQLiteDestination::ExecuteSQL(DestDatabase(), SQL); }

void TSQLiteScriptToSQLite::Execute() {
  FAborted = false;
  TSQLiteScriptToSQLiteOptions* options = Options();
  // A local copy, so a script with its own transactions turns this off for one run and leaves the
  // option as set.
  bool useTransaction = options->UseTransaction;
  if (useTransaction) {
    // A script that begins or ends transactions itself runs as the engine's shell would run it:
    // inside the import's savepoint its COMMIT would commit part of the script and end the import's
    // transaction under it.
    QIODevice* stream = SourceStream();
    // The scan reads the script ahead of the run, which needs a stream that can go back; a
    // sequential one keeps the option's value.
    if (!stream->isSequential()) {
      const qint64 start = stream->pos();
      useTransaction = !StreamUsesTransaction(stream, ChosenEncoding(options->Encoding));
      stream->seek(start);
    }
  }
  RunSQLiteDestination(DestDatabase(), useTransaction, options->HideExceptions, FAborted, [this] { ExecuteScript(); });
}

void TSQLiteScriptToSQLite::ExecuteScript() {
  FAborted = false;
  QIODevice* stream = SourceStream();
  // From position 0, 10,485,759 bytes are read whole and 10,485,760 in blocks.
  if (stream->size() - stream->pos() > cWholeScriptLimit)
    ExecuteScriptInBlocks();
  else
    ExecuteScriptWhole();
}

void TSQLiteScriptToSQLite::ExecuteScriptWhole() {
  QIODevice* stream = SourceStream();
  const TEncoding encoding = ScriptReadEncoding(stream, ChosenEncoding(Options()->Encoding));
  QByteArray bytes = stream->readAll();
  // Left in, the mark would be decoded as part of the first statement.
  if (bytes.startsWith(encoding.GetPreamble()))
    bytes.remove(0, encoding.GetPreamble().size());
  TScriptStatementReader reader;
  reader.Append(encoding.GetString(bytes));
  bytes = QByteArray();
  QStringList statements;
  QString statement;
  // Splitting ends before anything runs, which gives progress its total.
  while (reader.Finish(statement))
    statements.append(statement);
  const int count = int(statements.size());
  for (int i = 0; i < count; ++i) {
    ExecuteSQL(statements[i]);
    statements[i] = QString();
    DoProgress(i + 1, count);
    DoCheckAbort(FAborted);
    if (FAborted)
      break;
  }
}

void TSQLiteScriptToSQLite::ExecuteScriptInBlocks() {
  QIODevice* stream = SourceStream();
  const qint64 size = stream->size();
  TStringBuffer text(stream, ScriptReadEncoding(stream, ChosenEncoding(Options()->Encoding)));
  QString buffer(cBlockChars, QChar());
  TScriptStatementReader reader;
  QString statement;
  qsizetype n = 0;
  do {
    // The pass that reads 0 characters still matters: Finish then yields what is left, such as a
    // last statement without a semicolon.
    n = text.ReadBuffer(buffer);
    if (n > 0)
      reader.Append(QStringView(buffer).first(n));
    // An abort asked for during a statement stops the run after it, not at the end of the block.
    while (!FAborted && (n > 0 ? reader.Next(statement) : reader.Finish(statement))) {
      ExecuteSQL(statement);
      DoCheckAbort(FAborted);
    }
    if (FAborted)
      break;
    if (size > 0)
      DoProgress(int(((stream->pos() + 1) * 1000) / size), 1000);
    DoCheckAbort(FAborted);
  } while (!FAborted && n > 0);
}

void TSQLiteScriptToSQLite::SetSourceStream(QIODevice* Value) { SetSource(Value); }

void TSQLiteScriptToSQLite::SetDestDatabase(TDLSQLiteDatabase* Value) { SetDest(Value); }
