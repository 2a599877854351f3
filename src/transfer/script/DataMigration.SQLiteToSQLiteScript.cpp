#include "DataMigration.SQLiteToSQLiteScript.h"

#include "Data.BinaryTools.h"
#include "Data.QuoteTools.h"
#include "DataMigration.ScriptText.h"
#include "SQLite3.Database.h"
#include "SQLite3.Metadata.h"
#include "SQLite3.SQLGen.h"
#include "SQLite3.SplitSQL.h"
#include "SysUtils.h"
#include "TextEncoding.h"

#include <QCoreApplication>
#include <QIODevice>
#include <charconv>
#include <cmath>
#include <string_view>

namespace {

const char* const cContext = "TSQLiteToSQLiteScript";
// The buffer goes to the stream when it grows past this.
constexpr qsizetype cFlushSize = 1 << 20;

QString Label(const char* Text) { return QCoreApplication::translate(cContext, Text); }

// Line breaks outside literals and quoted names become CR LF; those inside keep their bytes, so a
// value or name holding a line feed reads back the same.
void AppendWithCRLF(QString& Out, const QString& Text) {
  const qsizetype n = Text.size();
  for (qsizetype i = 0; i < n;) {
    const QChar c = Text[i];
    if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
      const qsizetype after = SkipQuotedOrComment(Text, i);
      Out += QStringView(Text).mid(i, after - i);
      i = after;
      continue;
    }
    if (c == u'\r' || c == u'\n') {
      Out += QLatin1StringView("\r\n");
      i += (c == u'\r' && i + 1 < n && Text[i + 1] == u'\n') ? 2 : 1;
      continue;
    }
    if (c == u'-' && i + 1 < n && Text[i + 1] == u'-') {
      // A line comment runs to its line feed: a carriage return inside it is no line end of the
      // engine's, and written as one it would bring the rest of the comment to life.
      const qsizetype after = SkipQuotedOrComment(Text, i);
      Out += QStringView(Text).mid(i, after - i);
      i = after;
      continue;
    }
    if (c == u'/' && i + 1 < n && Text[i + 1] == u'*') {
      // Within a comment a quote is only a character; its line breaks are ours to write.
      const qsizetype after = SkipQuotedOrComment(Text, i);
      for (qsizetype k = i; k < after; ++k) {
        const QChar d = Text[k];
        if (d == u'\r' || d == u'\n') {
          Out += QLatin1StringView("\r\n");
          if (d == u'\r' && k + 1 < after && Text[k + 1] == u'\n')
            ++k;
        } else {
          Out += d;
        }
      }
      i = after;
      continue;
    }
    Out += c;
    ++i;
  }
}

void AppendDouble(QByteArray& Text, double Value) {
  const std::string literal = FloatSQLLiteral(Value);
  Text.append(literal.data(), qsizetype(literal.size()));
}

void AppendQuoted(QByteArray& Text, std::string_view Value) {
  Text += '\'';
  std::size_t from = 0;
  for (std::size_t quote = Value.find('\''); quote != std::string_view::npos; quote = Value.find('\'', from)) {
    Text.append(Value.data() + from, qsizetype(quote + 1 - from));
    Text += '\'';
    from = quote + 1;
  }
  Text.append(Value.data() + from, qsizetype(Value.size() - from));
  Text += '\'';
}

// A carriage return goes as char(13) and a NUL as char(0) between the quoted parts: line readers (the
// engine's own shell among them) drop a carriage return that stands before a line feed, and a NUL
// ends the text of a statement, for the engine and its shell as for the script reader.
void AppendTextLiteral(QByteArray& Text, std::string_view Value) {
  constexpr std::string_view cSpelled("\r\0", 2);
  std::size_t special = Value.find_first_of(cSpelled);
  if (special == std::string_view::npos) {
    AppendQuoted(Text, Value);
    return;
  }
  bool first = true;
  auto separate = [&] {
    if (!first)
      Text += " || ";
    first = false;
  };
  std::size_t from = 0;
  for (; special != std::string_view::npos; special = Value.find_first_of(cSpelled, from)) {
    if (special > from) {
      separate();
      AppendQuoted(Text, Value.substr(from, special - from));
    }
    separate();
    Text += Value[special] == '\r' ? "char(13)" : "char(0)";
    from = special + 1;
  }
  if (from < Value.size()) {
    separate();
    AppendQuoted(Text, Value.substr(from));
  }
}

} // namespace

void AppendValueLiteral(QByteArray& Text, TSQLite3Driver* Driver, sqlite3_value* Value) {
  switch (Driver->sqlite3_value_type(Value)) {
  case SQLITE_INTEGER: {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, Driver->sqlite3_value_int64(Value));
    Text.append(digits, result.ptr - digits);
    break;
  }
  case SQLITE_FLOAT:
    AppendDouble(Text, Driver->sqlite3_value_double(Value));
    break;
  case SQLITE_TEXT: {
    const auto* chars = reinterpret_cast<const char*>(Driver->sqlite3_value_text(Value));
    const int n = Driver->sqlite3_value_bytes(Value);
    AppendTextLiteral(Text, std::string_view(chars, std::size_t(n)));
    break;
  }
  case SQLITE_BLOB: {
    static const char hex[] = "0123456789ABCDEF";
    const auto* bytes = static_cast<const unsigned char*>(Driver->sqlite3_value_blob(Value));
    const qsizetype n = Driver->sqlite3_value_bytes(Value);
    const qsizetype at = Text.size();
    Text.resize(at + 3 + 2 * n);
    char* out = Text.data() + at;
    *out++ = 'X';
    *out++ = '\'';
    for (qsizetype i = 0; i < n; ++i) {
      *out++ = hex[bytes[i] >> 4];
      *out++ = hex[bytes[i] & 15];
    }
    *out = '\'';
    break;
  }
  default:
    Text += "null";
    break;
  }
}

// ---- TSQLiteToSQLiteScript ----------------------------------------------------------------------

TSQLiteToSQLiteScript::TSQLiteToSQLiteScript(QObject* parent) : TSQLiteToSQLite(parent) { CreateOptions(); }

TSQLiteToSQLiteScript::~TSQLiteToSQLiteScript() = default;

const QMetaObject* TSQLiteToSQLiteScript::DestClass() const { return &QIODevice::staticMetaObject; }

TSQLiteToSQLiteScriptOptions* TSQLiteToSQLiteScript::Options() const {
  auto* options = qobject_cast<TSQLiteToSQLiteScriptOptions*>(TDataMigrationService::Options());
  Assert(options != nullptr, QStringLiteral("Invalid class typecast"));
  return options;
}

QIODevice* TSQLiteToSQLiteScript::DestStream() const {
  auto* stream = qobject_cast<QIODevice*>(Dest());
  Assert(stream != nullptr, QStringLiteral("Invalid class typecast"));
  return stream;
}

void TSQLiteToSQLiteScript::Flush() {
  if (FBuffer.isEmpty())
    return;
  QIODevice* stream = DestStream();
  const bool written = stream->write(FBuffer.constData(), FBuffer.size()) == FBuffer.size();
  FBuffer.resize(0); // keeps its capacity for the next megabyte
  if (!written)
    throw Exception(
        Label(QT_TRANSLATE_NOOP("TSQLiteToSQLiteScript", "Error writing the script: %1")).arg(stream->errorString()));
}

void TSQLiteToSQLiteScript::WritePreamble() { FBuffer += Options()->Encoding->GetPreamble(); }

void TSQLiteToSQLiteScript::Write(const QString& Text) {
  if (Text.isEmpty())
    return;
  const TEncoding& encoding = *Options()->Encoding;
  if (!AppendEncodedText(encoding, Text, FBuffer))
    throw Exception(
        Label(QT_TRANSLATE_NOOP("TSQLiteToSQLiteScript", "The encoding %1 cannot hold a character of %2"))
            .arg(encoding.EncodingName(), FObjectName.isEmpty() ? QStringLiteral("the script") : FObjectName));
  if (FBuffer.size() >= cFlushSize)
    Flush();
}

void TSQLiteToSQLiteScript::WriteLine(const QString& Text) {
  FLine.clear();
  AppendWithCRLF(FLine, Text);
  FLine += QLatin1StringView("\r\n");
  Write(FLine);
}

void TSQLiteToSQLiteScript::WriteComment(const QString& Text) {
  // A name holding "*/" would end the comment and leave the rest of it to run as SQL.
  if (Options()->IncludeComments)
    WriteLine(QStringLiteral("/* ") + QString(Text).replace(QStringLiteral("*/"), QStringLiteral("* /")) +
              QStringLiteral(" */"));
}

void TSQLiteToSQLiteScript::ExecuteSQL(const QString& SQL) { WriteLine(SQL.endsWith(u';') ? SQL : SQL + u';'); }

void TSQLiteToSQLiteScript::InsertRecord(const TSourceRow& Row, const TQualifiedName& Table,
                                         const QStringList& Columns) {
  TSQLiteToSQLiteScriptOptions* options = Options();
  // The same table and columns until FinishInserts, which ends every table's rows.
  if (FInsertPrefix.isEmpty()) {
    QString prefix = QStringLiteral("INSERT INTO ") + QuoteRawIdentifier(Table.Name);
    if (Table.SchemaOrMain().compare(QStringLiteral("main"), Qt::CaseInsensitive) != 0)
      prefix = QStringLiteral("INSERT INTO ") + Table.Quoted();
    if (options->PreserveRowID || options->IncludeColumnList || FNeedsColumnList) {
      QStringList names;
      for (const QString& column : Columns)
        names.append(QuoteRawIdentifier(column));
      prefix += u'(' + names.join(QStringLiteral(", ")) + u')';
    }
    prefix += QStringLiteral(" VALUES(");
    FInsertPrefix = prefix.toUtf8();
  }
  // A row is made in UTF-8, the engine's own form of its texts, straight in the buffer when that is
  // the script's encoding. It holds no line break of ours.
  const bool utf8 = options->Encoding->Kind() == TEncoding::TKind::Utf8;
  QByteArray& row = utf8 ? FBuffer : FRow;
  if (!utf8)
    row.resize(0);
  row += FInsertPrefix;
  for (int i = 0; i < Row.ColumnCount; ++i) {
    if (i > 0)
      row += ", ";
    AppendValueLiteral(row, Row.Driver, Row.Value(i));
  }
  row += ");\r\n";
  if (!utf8)
    Write(QString::fromUtf8(row));
  else if (FBuffer.size() >= cFlushSize)
    Flush();
}

void TSQLiteToSQLiteScript::FinishInserts() { FInsertPrefix.clear(); }

void TSQLiteToSQLiteScript::Section(const char* LabelText, const QString& ItemName, const QString& Suffix) {
  FObjectName = ItemName.isEmpty() ? QString() : NormalizeQualifiedName(ItemName);
  WriteLine(QString());
  QString text = Label(LabelText);
  if (!FObjectName.isEmpty())
    text += u' ' + FObjectName;
  WriteComment(text + Suffix);
}

void TSQLiteToSQLiteScript::CopyDatabaseProperties() {
  Section(QT_TRANSLATE_NOOP("TSQLiteToSQLiteScript", "Database properties"), QString());
  TSQLiteToSQLite::CopyDatabaseProperties();
}

void TSQLiteToSQLiteScript::EmptyTable(TSQLiteTableInfo* Item) {
  Section(QT_TRANSLATE_NOOP("TSQLiteToSQLiteScript", "Empty table"), Item->TableName());
  TSQLiteToSQLite::EmptyTable(Item);
}

void TSQLiteToSQLiteScript::DropTable(TSQLiteTableInfo* Item) {
  Section(QT_TRANSLATE_NOOP("TSQLiteToSQLiteScript", "Drop table"), Item->TableName());
  TSQLiteToSQLite::DropTable(Item);
}

void TSQLiteToSQLiteScript::CreateTable(TSQLiteTableInfo* Item, bool DeferIndexes) {
  Section(QT_TRANSLATE_NOOP("TSQLiteToSQLiteScript", "Table structure"), Item->TableName());
  // Deferred, a table's indexes follow its rows in a section of their own: whoever runs the script
  // then sorts each index once instead of inserting into it row by row.
  TSQLiteToSQLite::CreateTable(Item, DeferIndexes);
}

void TSQLiteToSQLiteScript::CreatePendingIndexes(TSQLiteTableInfo* Item) {
  if (HasPendingIndexes(Item))
    Section(QT_TRANSLATE_NOOP("TSQLiteToSQLiteScript", "Table indexes"), Item->TableName());
  TSQLiteToSQLite::CreatePendingIndexes(Item);
}

void TSQLiteToSQLiteScript::CreateTableTriggers(TSQLiteTableInfo* Item, bool IncludeStructure) {
  if (Item->Triggers()->Count() > 0)
    Section(QT_TRANSLATE_NOOP("TSQLiteToSQLiteScript", "Table triggers"), Item->TableName());
  TSQLiteToSQLite::CreateTableTriggers(Item, IncludeStructure);
}

void TSQLiteToSQLiteScript::DropView(TSQLiteViewInfo* Item) {
  Section(QT_TRANSLATE_NOOP("TSQLiteToSQLiteScript", "Drop view"), Item->ViewName());
  TSQLiteToSQLite::DropView(Item);
}

void TSQLiteToSQLiteScript::CreateView(TSQLiteViewInfo* Item) {
  Section(QT_TRANSLATE_NOOP("TSQLiteToSQLiteScript", "View structure"), Item->ViewName());
  TSQLiteToSQLite::CreateView(Item);
}

void TSQLiteToSQLiteScript::CreateViewTriggers(TSQLiteViewInfo* Item, bool IncludeStructure) {
  if (Item->Triggers()->Count() > 0)
    Section(QT_TRANSLATE_NOOP("TSQLiteToSQLiteScript", "View triggers"), Item->ViewName());
  TSQLiteToSQLite::CreateViewTriggers(Item, IncludeStructure);
}

void TSQLiteToSQLiteScript::EmptyVirtualTable(TSQLiteVirtualTableInfo* Item) {
  Section(QT_TRANSLATE_NOOP("TSQLiteToSQLiteScript", "Empty virtual table"), Item->TableName());
  TSQLiteToSQLite::EmptyVirtualTable(Item);
}

void TSQLiteToSQLiteScript::DropVirtualTable(TSQLiteVirtualTableInfo* Item) {
  Section(QT_TRANSLATE_NOOP("TSQLiteToSQLiteScript", "Drop virtual table"), Item->TableName());
  TSQLiteToSQLite::DropVirtualTable(Item);
}

void TSQLiteToSQLiteScript::CreateVirtualTable(TSQLiteVirtualTableInfo* Item) {
  Section(QT_TRANSLATE_NOOP("TSQLiteToSQLiteScript", "Virtual table structure"), Item->TableName());
  TSQLiteToSQLite::CreateVirtualTable(Item);
}

void TSQLiteToSQLiteScript::CopyData(const QString& SourceName, const QString& DestName, bool Autoincrement) {
  QString count;
  if (Options()->IncludeComments) {
    const QString n = SourceDatabase()->GetStringValue(QStringLiteral("SELECT count(*) FROM ") +
                                                       ItemQualifiedName(SourceName).Quoted());
    count = u' ' + Label(QT_TRANSLATE_NOOP("TSQLiteToSQLiteScript", "Record count")) + QStringLiteral(": ") +
            QString::number(n.toLongLong());
  }
  Section(QT_TRANSLATE_NOOP("TSQLiteToSQLiteScript", "Table data"), DestName, count);
  // Generated columns take no values: without a column list the values would not fit the table.
  const TTableFacts facts = SourceDatabase()->Snapshot().GetTableFacts(ItemQualifiedName(SourceName));
  FNeedsColumnList = facts.Columns.size() != facts.SelectColumns.size();
  TSQLiteToSQLite::CopyData(SourceName, DestName, Autoincrement);
}

void TSQLiteToSQLiteScript::Execute() {
  TSQLiteToSQLiteScriptOptions* options = Options();
  Assert(options->Encoding != nullptr, QStringLiteral("The script's encoding is not set"));
  DestStream();
  const bool settled = SortObjectOptions();
  FAborted = false;
  FBuffer.clear();
  FObjectName.clear();
  try {
    if (options->WriteEncodingPreamble)
      WritePreamble();
    WriteComment(Label(QT_TRANSLATE_NOOP("TSQLiteToSQLiteScript", "Disable foreign keys")));
    ExecuteSQL(GetPragmaSQL(QString(), QStringLiteral("foreign_keys"), QStringLiteral("off")));
    auto closeForeignKeys = [&] {
      FObjectName.clear();
      WriteLine(QString());
      WriteComment(Label(QT_TRANSLATE_NOOP("TSQLiteToSQLiteScript", "Enable foreign keys")));
      ExecuteSQL(GetPragmaSQL(QString(), QStringLiteral("foreign_keys"), QStringLiteral("on")));
      Flush();
    };
    try {
      if (options->UseTransaction) {
        WriteLine(QString());
        WriteComment(Label(QT_TRANSLATE_NOOP("TSQLiteToSQLiteScript", "Begin transaction")));
        ExecuteSQL(GetBeginSQL());
      }
      TransferObjects(settled);
      if (options->UseTransaction) {
        FObjectName.clear();
        WriteLine(QString());
        WriteComment(Label(QT_TRANSLATE_NOOP("TSQLiteToSQLiteScript", "Commit transaction")));
        ExecuteSQL(GetCommitSQL());
      }
    } catch (...) {
      closeForeignKeys();
      throw;
    }
    closeForeignKeys();
    DoTransferComplete();
  } catch (...) {
    // What could not be written stays unwritten; what was, stays in the stream.
    FBuffer.clear();
    DoTransferError(ExceptionMessage(std::current_exception()));
    if (!options->HideExceptions)
      throw;
  }
}

void TSQLiteToSQLiteScript::SetDestStream(QIODevice* Value) { SetDest(Value); }
