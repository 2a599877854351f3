#include "DataMigration.ScriptTransaction.h"

#include "DataMigration.SQLiteScriptToSQLite.h"
#include "DataMigration.ScriptText.h"
#include "SQLScript.h"
#include "SQLite3.Parser.h"
#include "SysUtils.h"
#include "System.TextBuffers.h"

#include <QCoreApplication>
#include <QFile>

namespace {

constexpr qint64 cBlockScanSize = 10485760;

bool IsBegin(const QString& Statement) {
  // Only a statement whose first word is BEGIN can be one: the parser sees no other.
  if (LeadingWord(Statement).compare(QLatin1StringView("BEGIN"), Qt::CaseInsensitive) != 0)
    return false;
  return TSQLiteParser::GetParser(Statement)->GetSQLCommand() == scBegin;
}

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
  QString statement;
  while (reader.Finish(statement))
    if (IsBegin(statement))
      return true;
  return false;
}

bool ScanScriptBlocks(QIODevice* Stream, const TEncoding& Encoding) {
  TStringBuffer text(Stream, ScriptReadEncoding(Stream, Encoding));
  QString buffer(TSQLiteScriptToSQLite::cBlockChars, QChar());
  TScriptStatementReader reader;
  QString statement;
  for (;;) {
    const qsizetype n = text.ReadBuffer(buffer);
    if (n == 0)
      break;
    reader.Append(QStringView(buffer).first(n));
    while (reader.Next(statement))
      if (IsBegin(statement))
        return true;
  }
  while (reader.Finish(statement))
    if (IsBegin(statement))
      return true;
  return false;
}
