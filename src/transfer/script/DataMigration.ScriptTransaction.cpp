#include "DataMigration.ScriptTransaction.h"

#include "DataMigration.SQLiteScriptToSQLite.h"
#include "DataMigration.ScriptText.h"
#include "SQLScript.h"
#include "SQLite3.Database.h"
#include "SQLite3.Parser.h"
#include "SysUtils.h"
#include "System.TextBuffers.h"

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <iterator>

namespace {

constexpr qint64 cBlockScanSize = 10485760;

// The savepoints a script opened so far, by name as the engine compares them.
class TScriptTransactionScan {
public:
  // True for a statement that begins, ends or reaches into a transaction the script did not open
  // itself: BEGIN, COMMIT, END, a plain ROLLBACK, and RELEASE or ROLLBACK TO of a savepoint the
  // script has not opened. Inside an import's own savepoint any of them would end or undo it.
  bool ControlsTransaction(const QString& Statement) {
    // Only a statement that starts with one of these words can be one: the parser sees no other.
    const QStringView word = LeadingWord(Statement);
    static const QLatin1StringView cWords[] = {QLatin1StringView("BEGIN"),    QLatin1StringView("COMMIT"),
                                               QLatin1StringView("END"),      QLatin1StringView("ROLLBACK"),
                                               QLatin1StringView("RELEASE"),  QLatin1StringView("SAVEPOINT")};
    if (std::none_of(std::begin(cWords), std::end(cWords),
                     [&word](QLatin1StringView w) { return word.compare(w, Qt::CaseInsensitive) == 0; }))
      return false;
    const auto parser = TSQLiteParser::GetParser(Statement);
    switch (parser->GetSQLCommand()) {
    case scBegin:
    case scCommit:
    case scEnd:
      return true;
    case scSavepoint:
      FSavepoints.Savepoint(parser->GetSavepointName());
      return false;
    case scRelease:
    case scRollback: {
      const QString name = parser->GetSavepointName();
      if (name.isEmpty())
        return true;
      if (FSavepoints.IndexOfSavepoint(name) < 0)
        return true;
      if (parser->GetSQLCommand() == scRelease)
        FSavepoints.Release(name);
      else
        FSavepoints.Rollback(name);
      return false;
    }
    default:
      return false;
    }
  }

private:
  TSavepointList FSavepoints;
};

} // namespace

bool ScriptUsesTransaction(const QString& FileName, const TEncoding& Encoding) {
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly))
    throw Exception(QCoreApplication::translate("ScriptUsesTransaction", "Cannot open file \"%1\". %2")
                        .arg(FileName, file.errorString()));
  return StreamUsesTransaction(&file, Encoding);
}

bool StreamUsesTransaction(QIODevice* Stream, const TEncoding& Encoding) {
  if (Stream->size() - Stream->pos() >= cBlockScanSize)
    return ScanScriptBlocks(Stream, Encoding);
  return ScanScriptText(Stream, Encoding);
}

bool ScanScriptText(QIODevice* Stream, const TEncoding& Encoding) {
  const TEncoding encoding = ScriptReadEncoding(Stream, Encoding);
  QByteArray bytes = Stream->readAll();
  if (bytes.startsWith(encoding.GetPreamble()))
    bytes.remove(0, encoding.GetPreamble().size());
  TScriptStatementReader reader;
  reader.Append(encoding.GetString(bytes));
  TScriptTransactionScan scan;
  QString statement;
  while (reader.Finish(statement))
    if (scan.ControlsTransaction(statement))
      return true;
  return false;
}

bool ScanScriptBlocks(QIODevice* Stream, const TEncoding& Encoding) {
  TStringBuffer text(Stream, ScriptReadEncoding(Stream, Encoding));
  QString buffer(TSQLiteScriptToSQLite::cBlockChars, QChar());
  TScriptStatementReader reader;
  TScriptTransactionScan scan;
  QString statement;
  for (;;) {
    const qsizetype n = text.ReadBuffer(buffer);
    if (n == 0)
      break;
    reader.Append(QStringView(buffer).first(n));
    while (reader.Next(statement))
      if (scan.ControlsTransaction(statement))
        return true;
  }
  while (reader.Finish(statement))
    if (scan.ControlsTransaction(statement))
      return true;
  return false;
}
