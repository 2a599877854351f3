#pragma once
// The SQLite-to-SQLite transfer written as an SQL script into a stream: every statement on a line of
// its own, each section opened by a blank line and, with IncludeComments, a comment naming it.
//
// Values keep their storage class whatever a column declares: integers as digits, REAL as the
// shortest text that reads back to the same double (1e999 and -1e999 for the infinities), texts
// quoted as stored (a carriage return as char(13) and a NUL as char(0), joined with ||), blobs as
// X'..' (X'' when empty), NULL as null. Every line the writer makes ends with CR LF; line breaks
// inside a literal or a quoted name keep their bytes. A character the chosen encoding cannot hold
// stops the export with an error naming the object, never a "?".
//
// A table whose rows are copied gets its indexes after its rows (a section of their own), and every
// trigger comes after all rows.

#include "DataMigration.SQLiteToSQLite.h"

#include <QByteArray>

class QIODevice;
class TEncoding;

class TSQLiteToSQLiteScriptOptions : public TSQLiteToSQLiteOptions {
  Q_OBJECT
  Q_PROPERTY(bool WriteEncodingPreamble MEMBER WriteEncodingPreamble)
  Q_PROPERTY(bool IncludeComments MEMBER IncludeComments)
  Q_PROPERTY(bool IncludeColumnList MEMBER IncludeColumnList)

public:
  Q_INVOKABLE explicit TSQLiteToSQLiteScriptOptions(QObject* parent = nullptr) : TSQLiteToSQLiteOptions(parent) {}

  bool WriteEncodingPreamble = true;
  bool IncludeComments = false;
  // Not owned; must be set before Execute (ScriptEncodings lists the ones offered).
  const TEncoding* Encoding = nullptr;
  bool IncludeColumnList = false;
};

class TSQLiteToSQLiteScript : public TSQLiteToSQLite {
  Q_OBJECT

public:
  Q_INVOKABLE explicit TSQLiteToSQLiteScript(QObject* parent = nullptr);
  ~TSQLiteToSQLiteScript() override;

  const QMetaObject* OptionsClass() const override { return &TSQLiteToSQLiteScriptOptions::staticMetaObject; }
  const QMetaObject* DestClass() const override;
  // Writes the script at the stream's position; never seeks, flushes or closes the stream.
  void Execute() override;

  TSQLiteToSQLiteScriptOptions* Options() const;
  QIODevice* DestStream() const;
  void SetDestStream(QIODevice* Value);

protected:
  void WritePreamble();
  // Text in Options.Encoding; nothing for an empty text.
  void Write(const QString& Text);
  // Text (its own line breaks made CR LF outside literals and quoted names), then CR LF.
  void WriteLine(const QString& Text);
  // "/* Text */" on a line, only with IncludeComments.
  void WriteComment(const QString& Text);

  void ExecuteSQL(const QString& SQL) override;
  void InsertRecord(const TSourceRow& Row, const TQualifiedName& Table, const QStringList& Columns) override;
  void FinishInserts() override;

  void CopyDatabaseProperties() override;
  void EmptyTable(TSQLiteTableInfo* Item) override;
  void DropTable(TSQLiteTableInfo* Item) override;
  void CreateTable(TSQLiteTableInfo* Item, bool DeferIndexes) override;
  void CreatePendingIndexes(TSQLiteTableInfo* Item) override;
  void CreateTableTriggers(TSQLiteTableInfo* Item, bool IncludeStructure) override;
  void DropView(TSQLiteViewInfo* Item) override;
  void CreateView(TSQLiteViewInfo* Item) override;
  void CreateViewTriggers(TSQLiteViewInfo* Item, bool IncludeStructure) override;
  void EmptyVirtualTable(TSQLiteVirtualTableInfo* Item) override;
  void DropVirtualTable(TSQLiteVirtualTableInfo* Item) override;
  void CreateVirtualTable(TSQLiteVirtualTableInfo* Item) override;
  void CopyData(const QString& SourceName, const QString& DestName, bool Autoincrement) override;

private:
  // A blank line, then the comment "Label Name" (Name quoted, possibly schema-qualified); Name also
  // becomes the object an encoding error names.
  void Section(const char* Label, const QString& ItemName, const QString& Suffix = QString());
  void Flush();

  QByteArray FBuffer;
  QString FLine;
  QString FObjectName;
  QByteArray FInsertPrefix;
  QByteArray FRow;
  bool FNeedsColumnList = false;
};

// The SQL literal of a stored value, appended to Text in UTF-8 (see the class comment for the forms).
void AppendValueLiteral(QByteArray& Text, TSQLite3Driver* Driver, sqlite3_value* Value);
