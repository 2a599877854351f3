// Pasting a large delimited text into a table, beside the import road on the same text in the same
// run. The text: a generated CSV of about 194 MB (integers, texts with commas and doubled quotes,
// reals, date texts, unquoted and quoted empty fields, CR LF line ends).
//
// Import road: DetectFields, then SQLImport through one prepared INSERT in one transaction, reading
// the file. Paste road: the text as the clipboard's plain text (its bytes in memory, as a paste has
// them), pasted by a grid over the empty table: PasteData, exactly as Ctrl+V runs it. Each road's
// time and the growth of this process's peak resident set during it are printed; the paste's peak
// also with the text it pastes counted in. Peer: Python's csv module reading the same file into the
// same table with executemany in one transaction (its own clock, from opening the file to the
// commit). The tables are compared by their row counts.
//
//   bench_paste [--mb N] [--folder DIR]

#include "BenchDatabase.h"
#include "BenchProcess.h"
#include "ClipTools.h"
#include "DB.DataSource.h"
#include "DBGrid.h"
#include "Data.DateTime.h"
#include "Data.Fields.h"
#include "Data.MemDataSet.h"
#include "Data.QuoteTools.h"
#include "Data.TextImport.h"
#include "SQLite3.DataTypes.Storage.h"
#include "SQLite3.Database.h"
#include "SQLite3.Driver.h"
#include "SQLite3.Table.h"
#include "UxGuide.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

[[noreturn]] void Fail(const QString& message) {
  std::fprintf(stderr, "bench_paste: %s\n", qPrintable(message));
  std::exit(2);
}

TSQLite3Driver* Driver() { return BenchDriver(); }

// The content depends only on the row number, so every run with the same size produces the same
// text. The size is checked before each row, counting flushed and pending bytes together, so the
// file passes the wanted size by less than one row.
void MakeCSV(const QString& file, qint64 bytes) {
  QFile out(file);
  if (!out.open(QIODevice::WriteOnly))
    Fail(QStringLiteral("cannot write %1").arg(file));
  QByteArray chunk = "id,name,price,day,opt,quoted,code\r\n";
  const QDate d0(2020, 1, 1);
  qint64 written = 0;
  for (qint64 i = 0; written + chunk.size() < bytes; ++i) {
    // The comma in every name forces the column to be quoted. Row 3 and each tenth row after it
    // also carry doubled quotes, which a reader must turn back into single ones.
    QByteArray name = "name " + QByteArray::number(i) + ", part";
    if (i % 10 == 3)
      name += " \"\"q\"\"";
    // Row 3 becomes 3,"name 3, part ""q""",0.76,2020-01-04,,"",C3. Odd rows leave opt empty
    // without quotes, even rows hold v and the number, and quoted is an empty quoted field in each
    // row.
    chunk += QByteArray::number(i) + ",\"" + name + "\"," + QByteArray::number(double(i) * 0.25 + 0.01, 'f', 2) + ',' +
             d0.addDays(i % 3000).toString(Qt::ISODate).toLatin1() + ',' +
             (i % 2 ? QByteArray() : "v" + QByteArray::number(i)) + ",\"\",C" + QByteArray::number(i % 100000) +
             "\r\n";
    // Flushing just past 1 MiB keeps memory small; written takes over the flushed bytes so that
    // the loop condition still sees the full total.
    if (chunk.size() > (1 << 20)) {
      out.write(chunk);
      written += chunk.size();
      chunk.clear();
    }
  }
  out.write(chunk);
}

// Types without a case of their own, date types among them, are declared as TEXT.
QString DeclaredType(TFieldType type) {
  switch (type) {
  case ftLargeint:
    return QStringLiteral("INTEGER");
  case ftFloat:
    return QStringLiteral("REAL");
  case ftBoolean:
    return QStringLiteral("BOOLEAN");
  case ftBlob:
    return QStringLiteral("BLOB");
  default:
    return QStringLiteral("TEXT");
  }
}

// Needs fields already detected, since an empty set would give a column list SQLite rejects. The
// column order follows the fields, and the Python insert relies on it because it names no columns.
void CreateTableOf(TDLSQLiteDatabase& db, TDataSet& ds) {
  QStringList columns;
  for (int i = 0; i < ds.FieldCount(); ++i)
    columns.append(QuoteRawIdentifier(ds.Fields(i)->FieldName()) + u' ' + DeclaredType(ds.Fields(i)->DataType()));
  db.Execute(QStringLiteral("create table t(%1)").arg(columns.join(QStringLiteral(", "))));
}

// The importer's parameters bound as the engine stores them; the texts live in Texts until the
// statement has run.
void Bind(sqlite3_stmt* statement, const TParams& params, std::vector<QByteArray>& texts) {
  TSQLite3Driver* driver = Driver();
  // One buffer per parameter, so that texts bound in the same row never share storage.
  texts.resize(size_t(params.Count()));
  for (int i = 0; i < params.Count(); ++i) {
    const TParam& param = params[i];
    // Null is tested before the type, so a missing value of any type is bound as NULL. SQLite
    // numbers parameters from 1, hence i + 1.
    if (param.IsNull())
      driver->sqlite3_bind_null(statement, i + 1);
    else if (param.DataType() == ftLargeint)
      driver->sqlite3_bind_int64(statement, i + 1, param.AsLargeInt());
    else if (param.DataType() == ftFloat)
      driver->sqlite3_bind_double(statement, i + 1, param.AsFloat());
    else if (param.DataType() == ftBlob) {
      const QByteArray bytes = param.AsBytes();
      // SQLite turns a null blob pointer into NULL, so a null array passes an empty literal and
      // stays a zero-length blob. SQLITE_TRANSIENT makes the engine copy the bytes, which die at
      // the end of this block.
      driver->sqlite3_bind_blob(statement, i + 1, bytes.isNull() ? "" : bytes.constData(), int(bytes.size()),
                                SQLITE_TRANSIENT);
    } else {
      QByteArray& text = texts[size_t(i)];
      text = param.Value().toString().toUtf8();
      // SQLITE_STATIC means the engine keeps the pointer without copying, so this buffer must stay
      // untouched until the step is done.
      driver->sqlite3_bind_text(statement, i + 1, text.constData(), int(text.size()), SQLITE_STATIC);
    }
  }
}

// PythonRoad leaves PeakGrowthMb at 0, because the memory figures cover this process and not a
// child.
struct TFigures {
  double Ms = 0;
  long PeakGrowthMb = 0;
  qint64 Rows = 0;
};

// The peak is reset first, so that it is this road's alone.
long Baseline() {
  ResetPeak();
  // The starting point is the current resident size, so memory already held before a road does not
  // count as its growth.
  return long(StatusKiB("VmRSS:") / 1024);
}

// Also fills fields, from which the other two roads create their tables, so it has to run first.
// The clock covers creating the database, detection and the commit, but not the final count.
TFigures ImportRoad(const QString& csvFile, const QString& dbFile, TDLMemDataSet& fields) {
  TFigures figures;
  const long before = Baseline();
  QElapsedTimer timer;
  timer.start();
  auto db = CreateBenchDatabase(dbFile);
  QFile in(csvFile);
  if (!in.open(QIODevice::ReadOnly))
    Fail(QStringLiteral("cannot read %1").arg(csvFile));
  TTextImporter importer;
  importer.DetectFields(&fields, &in, true, u',', u'.', TEncoding::UTF8(), true);
  CreateTableOf(*db, fields);
  std::unique_ptr<TSQLiteSQLHandle> insert;
  std::vector<QByteArray> texts;
  importer.SetOnSQLCallback([&](const QString& SQL, TParams& Params) {
    // The statement is prepared again only when the SQL text changes; otherwise one handle serves
    // every row.
    if (!insert || insert->SQL() != SQL) {
      insert = db->CreateSQLHandle(SQL);
      db->Prepare(insert.get());
    }
    Bind(insert->Statement(), Params, texts);
    const int result = Driver()->sqlite3_step(insert->Statement());
    // The reset comes before the result is checked, so the statement can take new bindings
    // whatever the step returned.
    Driver()->sqlite3_reset(insert->Statement());
    if (result != SQLITE_DONE)
      db->CheckError(result, SQL, &Params);
  });
  db->Execute(QStringLiteral("begin"));
  importer.SQLImport(&fields, &in, TQualifiedName(QString(), QStringLiteral("t")), u',', u'.', TEncoding::UTF8(),
                     true);
  // The handle may still point into texts, which is declared later and would be destroyed first,
  // so it is released here.
  insert.reset();
  db->Execute(QStringLiteral("commit"));
  figures.Ms = double(timer.nsecsElapsed()) / 1e6;
  figures.PeakGrowthMb = PeakMb() - before;
  figures.Rows = db->GetStringValue(QStringLiteral("select count(*) from t")).toLongLong();
  return figures;
}

// With isolation_level=None the module opens no transaction of its own, leaving begin and commit
// to the script. The header row is taken off first and only sets the number of placeholders. The
// reader yields strings, so conversion is left to the column types.
const char* cPythonImport = R"PY(
import csv, sqlite3, sys, time
db = sqlite3.connect(sys.argv[2], isolation_level=None)
t = time.perf_counter()
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    reader = csv.reader(f)
    header = next(reader)
    db.execute('begin')
    db.executemany('insert into t values (%s)' % ', '.join('?' * len(header)), reader)
    db.execute('commit')
t = time.perf_counter() - t
print('%.3f %d' % (t * 1000, db.execute('select count(*) from t').fetchone()[0]))
)PY";

TFigures PythonRoad(const QString& csv, const QString& dbFile, TDLMemDataSet& fields) {
  {
    // The inner scope destroys this database object before the other process opens the same file.
    auto db = CreateBenchDatabase(dbFile);
    CreateTableOf(*db, fields);
  }
  QProcess python;
  python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(cPythonImport), csv, dbFile});
  // A timeout of -1 waits without limit, as a large import can outlast Qt's default of 30 seconds.
  if (!python.waitForFinished(-1) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
    Fail(QStringLiteral("python3 failed: %1").arg(QString::fromLocal8Bit(python.readAllStandardError())));
  // The script prints milliseconds and row count separated by one space; value() yields an empty
  // array for a missing part, which converts to 0.
  const QList<QByteArray> figures = python.readAllStandardOutput().trimmed().split(' ');
  TFigures result;
  result.Ms = figures.value(0).toDouble();
  result.Rows = figures.value(1).toLongLong();
  return result;
}

// The database, open table, grid and clipboard are all ready before the clock starts, so only
// PasteData is timed.
TFigures PasteRoad(const QByteArray& text, const QString& dbFile, TDLMemDataSet& fields) {
  TFigures figures;
  auto db = CreateBenchDatabase(dbFile);
  CreateTableOf(*db, fields);
  TDLTable table;
  table.SetDatabase(db.get());
  table.SetTableName(QStringLiteral("t"));
  table.Open();
  TDataSource source;
  source.SetDataSet(&table);
  TDroqDBGrid grid;
  grid.SetDataSource(&source);
  // Set before Baseline, so memory the clipboard already holds is part of the starting point; main
  // adds the text's size back for the second figure.
  SetClipboardBytes(cfText, text);
  const long before = Baseline();
  QElapsedTimer timer;
  timer.start();
  grid.PasteData(0, false);
  figures.Ms = double(timer.nsecsElapsed()) / 1e6;
  figures.PeakGrowthMb = PeakMb() - before;
  // The grid lets go of the source before the table closes, so it does not follow the closing.
  grid.SetDataSource(nullptr);
  table.Close();
  figures.Rows = db->GetStringValue(QStringLiteral("select count(*) from t")).toLongLong();
  return figures;
}

} // namespace

int main(int argc, char** argv) {
  // Must precede QApplication, which picks its platform while being constructed. A platform set by
  // the caller is kept.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QString folder = QDir::tempPath();
  qint64 megabytes = 194;
  const QStringList args = app.arguments();
  for (qsizetype i = 1; i < args.size(); ++i) {
    // Each option takes a value, so this check keeps the ++i below within the list. A size that is
    // zero, negative or not a number becomes 1.
    if (i + 1 >= args.size())
      Fail(QStringLiteral("option %1 needs a value").arg(args[i]));
    if (args[i] == QLatin1String("--folder"))
      folder = args[++i];
    else if (args[i] == QLatin1String("--mb"))
      megabytes = std::max(1, args[++i].toInt());
    else
      Fail(QStringLiteral("unknown option %1").arg(args[i]));
  }
  DataFieldsModuleStart();
  UxGuideModuleStart();
  InitDateTimeFieldClasses();
  ClipToolsModuleStart();
  if (!Driver()->DriverLoaded() && !Driver()->sqlite3drv_load_library(cSystemSQLiteLibrary))
    Fail(QStringLiteral("cannot load the engine: %1").arg(Driver()->LastLoadError()));
  QTemporaryDir dir(folder + QStringLiteral("/bench_paste-XXXXXX"));
  if (!dir.isValid())
    Fail(QStringLiteral("no temporary folder in %1").arg(folder));

  const QString csv = dir.filePath(QStringLiteral("rows.csv"));
  MakeCSV(csv, megabytes * 1000 * 1000);
  TDLMemDataSet fields;
  const TFigures import = ImportRoad(csv, dir.filePath(QStringLiteral("import.db")), fields);
  const TFigures python = PythonRoad(csv, dir.filePath(QStringLiteral("python.db")), fields);

  // Read only after the other two roads, so the text is not resident while the import's peak is
  // measured.
  QByteArray text;
  {
    QFile in(csv);
    if (!in.open(QIODevice::ReadOnly))
      Fail(QStringLiteral("cannot read %1").arg(csv));
    text = in.readAll();
  }
  // The paste works from memory, so the file's disk space is freed before the third database
  // grows.
  QFile::remove(csv);
  // This counts units of 1024 * 1024 bytes while the file size is set in millions: 194,000,000
  // bytes give 185 here but print as 194.0 MB below.
  const long textMb = long(text.size() / (1024 * 1024));
  const TFigures paste = PasteRoad(text, dir.filePath(QStringLiteral("paste.db")), fields);

  std::printf("text %.1f MB, rows: import road %lld, paste %lld\n", double(text.size()) / 1e6,
              static_cast<long long>(import.Rows), static_cast<long long>(paste.Rows));
  std::printf("import road (DetectFields + SQLImport from the file): %9.1f ms, peak growth %5ld MB\n", import.Ms,
              import.PeakGrowthMb);
  std::printf("paste (PasteData of the clipboard's text):          %9.1f ms, peak growth %5ld MB, with the text %5ld MB\n",
              paste.Ms, paste.PeakGrowthMb, paste.PeakGrowthMb + textMb);
  std::printf("python csv + executemany (same file, same table):      %9.1f ms\n", python.Ms);
  // The lower bounds avoid division by zero, and by a negative growth. A ratio under 1 means the
  // paste needed less: 3000 ms against Python's 2000 ms prints 1.50. The rows count as the same
  // only if all three tables agree.
  std::printf("bench_paste ratios: paste/python time %.2f (goal at most 1.5), paste/import time %.2f, peak growth "
              "%.2f; paste peak with the text %ld MB for a %ld MB text (goal under 300 MB for 194 MB), same rows %s\n",
              paste.Ms / std::max(0.001, python.Ms), paste.Ms / std::max(0.001, import.Ms),
              double(paste.PeakGrowthMb) / double(std::max(1L, import.PeakGrowthMb)), paste.PeakGrowthMb + textMb,
              textMb, import.Rows == paste.Rows && python.Rows == paste.Rows ? "yes" : "no");
  return 0;
}
