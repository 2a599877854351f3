// Rows in from text, against the engine's own shell and Python in the same run.
//
// CSV: a generated file of about 100 MB (integers, texts with commas, doubled quotes and, in 1% of the
// rows, CR LF inside quotes, reals, date texts, unquoted and quoted empty fields, CR LF line ends, a
// UTF-8 byte-order mark, 1% short or long rows). Ours: DetectFields, then SQLImport through one
// prepared INSERT in one transaction; the peer: `sqlite3 FILE ".import --csv CSV t"`. The two tables
// are then compared row by row: equal counts, equal texts, numbers equal as numbers (the shell stores
// text where we type the columns; an unquoted empty field is our NULL and the shell's '').
// The paste's road on the same file (LoadFromDelimitedText, then InsertDataSet) is timed and its peak
// memory printed.
//
// JSON: a 100,000-row JSON DATASET written by the copy; ours: LoadFromJSON + InsertDataSet in one
// transaction; the peer: Python's json.load + executemany in one transaction (Base64 blobs decoded).
//
// Times are wall-clock; the peers' are measured inside the peer (Python) or around its process (the
// shell, whose start is negligible beside the import).
//
//   bench_import [--mb N] [--rows N] [--folder DIR] [--no-paste]

#include "BenchDatabase.h"
#include "BenchProcess.h"
#include "Data.CSVParser.h"
#include "Data.DateTime.h"
#include "Data.ExportToJSON.h"
#include "Data.Fields.h"
#include "Data.ImportFromJSON.h"
#include "Data.MemDataSet.h"
#include "Data.QuoteTools.h"
#include "Data.TextImport.h"
#include "Data.TextToMemData.h"
#include "SQLite3.DataTypes.Storage.h"
#include "SQLite3.Database.h"
#include "SQLite3.Driver.h"
#include "SQLiteRowEditor.h"

#include <QCoreApplication>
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

// Exits with code 2 straight away, so callers treat everything after it as the success path.
[[noreturn]] void Fail(const QString& message) {
  std::fprintf(stderr, "bench_import: %s\n", qPrintable(message));
  std::exit(2);
}

TSQLite3Driver* Driver() { return BenchDriver(); }

// The CSV file; answers the number of data lines.
qint64 MakeCSV(const QString& file, qint64 bytes) {
  QFile out(file);
  if (!out.open(QIODevice::WriteOnly))
    Fail(QStringLiteral("cannot write %1").arg(file));
  // The escape stops before "id" only because i is no hex digit; a first column name starting with
  // a digit or a to f would be swallowed into \xBF.
  QByteArray chunk = "\xEF\xBB\xBFid,name,price,day,opt,quoted,code\r\n";
  const QDate d0(2020, 1, 1);
  qint64 written = 0;
  qint64 i = 0;
  // The size is tested on what is flushed plus what is pending, so the file passes the wanted size
  // by less than one row.
  for (; written + chunk.size() < bytes; ++i) {
    QByteArray name = "name " + QByteArray::number(i) + ", part";
    // The name is written inside quotes, so these doubled quotes read back as "q" with single
    // ones.
    if (i % 10 == 3)
      name += " \"\"q\"\"";
    if (i % 100 == 7)
      name += "\r\nsecond line";
    // Row 7 becomes 7,"name 7, part CR LF second line",1.76,2020-01-08,,"" and then its code C7.
    // The added 0.01 keeps a fraction in each price. Odd rows leave opt empty without quotes,
    // while quoted is the quoted empty text in each row.
    QByteArray line = QByteArray::number(i) + ",\"" + name + "\"," + QByteArray::number(double(i) * 0.25 + 0.01, 'f', 2) +
                      ',' + d0.addDays(i % 3000).toString(Qt::ISODate).toLatin1() + ',' +
                      (i % 2 ? QByteArray() : "v" + QByteArray::number(i)) + ",\"\"";
    // Row 50 of each hundred ends after six values, so its code column is missing altogether.
    if (i % 100 != 50) // 1% short rows
      line += ",C" + QByteArray::number(i % 100000);
    // Row 51 of each hundred has nine values for seven columns.
    if (i % 100 == 51) // 1% long rows
      line += ",extra,more";
    chunk += line + "\r\n";
    // Flushed in pieces of about 1 MiB, which keeps memory flat however large the file is.
    if (chunk.size() > (1 << 20)) {
      out.write(chunk);
      written += chunk.size();
      chunk.clear();
    }
  }
  out.write(chunk);
  // The header went into the chunk before the loop, so i counts data rows only; a line break
  // inside quotes does not add one.
  return i;
}

// The declared names decide the column affinity in SQLite. SameRows relies on INTEGER and REAL
// here, since it demands those storage classes for id and price. BOOLEAN and DATETIME give numeric
// affinity, under which a date text such as 2020-01-08 stays text.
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
  case ftDateTime:
    return QStringLiteral("DATETIME");
  default:
    return QStringLiteral("TEXT");
  }
}

// The dataset must already have its fields, so callers run DetectFields or a load first. Columns
// keep the field order, and names are quoted because they come from the input file.
void CreateTableOf(TDLSQLiteDatabase& db, const QString& table, TDataSet& ds) {
  QStringList columns;
  for (int i = 0; i < ds.FieldCount(); ++i)
    columns.append(QuoteRawIdentifier(ds.Fields(i)->FieldName()) + u' ' + DeclaredType(ds.Fields(i)->DataType()));
  db.Execute(QStringLiteral("create table %1(%2)").arg(QuoteRawIdentifier(table), columns.join(QStringLiteral(", "))));
}

// One pass of the CSV parser alone, for scale.
double ParseOnly(const QString& csvFile) {
  QElapsedTimer timer;
  timer.start();
  QFile in(csvFile);
  if (!in.open(QIODevice::ReadOnly))
    Fail(QStringLiteral("cannot read %1").arg(csvFile));
  TCSVParser parser(&in, TEncoding::UTF8());
  // One record object serves the whole pass, and nothing is typed, bound or stored, so the time is
  // that of reading and splitting.
  TTextRecord record;
  qint64 values = 0;
  while (!parser.Eof()) {
    parser.ReadRecord(record);
    values += record.Count();
  }
  return double(timer.nsecsElapsed()) / 1e6;
}

// The importer's parameters bound as the engine stores them: texts as UTF-8, which it keeps as they
// are in a UTF-8 database. The texts live in Texts until the statement has run.
void Bind(TSQLite3Driver* driver, sqlite3_stmt* statement, const TParams& params, std::vector<QByteArray>& texts) {
  // Sized before the first bind, because the engine keeps pointers to the texts and no element may
  // go away between its bind and the step.
  texts.resize(size_t(params.Count()));
  for (int i = 0; i < params.Count(); ++i) {
    const TParam& param = params[i];
    int result = SQLITE_OK;
    // NULL is tested before the type, so the branches below have a value to read. Parameters count
    // from 1 in SQLite and from 0 in Params, hence i + 1.
    if (param.IsNull())
      result = driver->sqlite3_bind_null(statement, i + 1);
    else if (param.DataType() == ftLargeint)
      result = driver->sqlite3_bind_int64(statement, i + 1, param.AsLargeInt());
    else if (param.DataType() == ftFloat)
      result = driver->sqlite3_bind_double(statement, i + 1, param.AsFloat());
    else if (param.DataType() == ftBlob) {
      const QByteArray bytes = param.AsBytes();
      // A null pointer would bind SQL NULL instead of an empty blob, so "" with length 0 stands in
      // for it. SQLITE_TRANSIENT makes the engine copy the bytes, which is needed because the
      // array dies at the end of this branch.
      result = driver->sqlite3_bind_blob(statement, i + 1, bytes.isNull() ? "" : bytes.constData(), int(bytes.size()),
                                         SQLITE_TRANSIENT);
    } else {
      QByteArray& text = texts[size_t(i)];
      // This drops the previous row's text while the statement is still bound to it. That is
      // allowed because the statement has been reset and the parameter is bound anew before the
      // next step.
      text = param.Value().toString().toUtf8();
      // SQLITE_STATIC saves a copy per text, at the price that the caller must leave texts alone
      // until the step is over.
      result = driver->sqlite3_bind_text(statement, i + 1, text.constData(), int(text.size()), SQLITE_STATIC);
    }
    if (result != SQLITE_OK)
      Fail(QStringLiteral("bind failed: %1").arg(result));
  }
}

// DetectFields + SQLImport through one prepared statement in one transaction.
double OurCSV(const QString& csvFile, const QString& dbFile) {
  // The clock covers creating the database, detection, creating the table, the import and the
  // commit.
  QElapsedTimer timer;
  timer.start();
  auto db = CreateBenchDatabase(dbFile);
  QFile in(csvFile);
  if (!in.open(QIODevice::ReadOnly))
    Fail(QStringLiteral("cannot read %1").arg(csvFile));
  TDLMemDataSet fields;
  TTextImporter importer;
  importer.DetectFields(&fields, &in, true, u',', u'.', TEncoding::UTF8(), true);
  const double detectMs = double(timer.nsecsElapsed()) / 1e6;
  CreateTableOf(*db, QStringLiteral("t"), fields);
  std::unique_ptr<TSQLiteSQLHandle> insert;
  TSQLite3Driver* driver = Driver();
  qint64 stepNs = 0;
  qint64 bindNs = 0;
  // Declared outside the callback so that the bound texts outlive Bind and are still there when
  // the statement steps.
  std::vector<QByteArray> texts;
  importer.SetOnSQLCallback([&](const QString& SQL, TParams& Params) {
    // The statement is prepared on the first row and used again as long as the importer hands over
    // the same SQL; another text replaces it.
    if (!insert || insert->SQL() != SQL) {
      insert = db->CreateSQLHandle(SQL);
      db->Prepare(insert.get());
    }
    const qint64 b0 = timer.nsecsElapsed();
    Bind(driver, insert->Statement(), Params, texts);
    const qint64 t0 = timer.nsecsElapsed();
    bindNs += t0 - b0;
    const int result = driver->sqlite3_step(insert->Statement());
    // Without the reset, binding the next row would fail with SQLITE_MISUSE. The result of the
    // step is kept in a variable first and judged only after the clock is read, so error handling
    // stays out of the step time.
    driver->sqlite3_reset(insert->Statement());
    stepNs += timer.nsecsElapsed() - t0;
    if (result != SQLITE_DONE)
      db->CheckError(result, SQL, &Params);
  });
  // Without an explicit transaction each INSERT would commit by itself, and the commits would
  // swamp the import.
  db->Execute(QStringLiteral("begin"));
  importer.SQLImport(&fields, &in, TQualifiedName(QString(), QStringLiteral("t")), u',', u'.', TEncoding::UTF8(),
                     true);
  // This releases the handle, unlike the sqlite3_reset above, so the statement is gone before the
  // commit.
  insert.reset();
  db->Execute(QStringLiteral("commit"));
  const double ms = double(timer.nsecsElapsed()) / 1e6;
  // The SQLImport figure is all that follows detection, so it also holds creating the table and
  // the commit; binding and steps are parts of it.
  std::printf("csv: of which DetectFields %9.1f ms, SQLImport %9.1f ms (binding %9.1f ms, engine steps %9.1f ms)\n",
              detectMs, ms - detectMs, double(bindNs) / 1e6, double(stepNs) / 1e6);
  return ms;
}

double ShellCSV(const QString& csvFile, const QString& dbFile) {
  // An old file could already hold a table t, and .import would then add to it instead of creating
  // it from the header.
  QFile::remove(dbFile);
  QElapsedTimer timer;
  timer.start();
  QProcess shell;
  shell.start(QStringLiteral("sqlite3"), {dbFile, QStringLiteral(".import --csv %1 t").arg(csvFile)});
  // No time limit, as a large file may take long. The wait also fails when the program cannot be
  // started. The message is cut to 500 bytes because the shell can write a warning for each row of
  // the wrong length.
  if (!shell.waitForFinished(-1) || shell.exitCode() != 0)
    Fail(QStringLiteral("sqlite3 failed: %1").arg(QString::fromLocal8Bit(shell.readAllStandardError().left(500))));
  return double(timer.nsecsElapsed()) / 1e6;
}

// Row by row: counts, texts, numbers as numbers; our NULL where the shell has ''.
bool SameRows(const QString& ourFile, const QString& shellFile, qint64& rows) {
  TDLSQLiteDatabase db;
  db.SetSQLite3Driver(Driver());
  db.SetFileName(ourFile);
  db.SetConnected(true);
  // Our file is the main database, so a plain t is our table and s.t the shell's.
  db.Execute(QStringLiteral("attach database ? as s"), {shellFile});
  rows = db.GetStringValue(QStringLiteral("select count(*) from t")).toLongLong();
  const qint64 shellRows = db.GetStringValue(QStringLiteral("select count(*) from s.t")).toLongLong();
  // For opt this gives (a.opt is b.opt or (a.opt is null and b.opt = '')). With "is", two NULLs
  // are equal, as in the code of a short row, and the test never yields NULL, which "where not"
  // would skip. The allowance goes one way: a NULL of the shell against our '' counts as
  // different.
  const auto same = [](const char* column, const char* shellForm) {
    return QStringLiteral("(a.%1 is %2 or (a.%1 is null and b.%1 = ''))").arg(QLatin1String(column), QLatin1String(shellForm));
  };
  // Rows pair up by rowid because both sides fill a new table in file order. The join drops rows
  // without a partner, so the two counts must be compared as well.
  const QString differ =
      QStringLiteral("select count(*) from t a join s.t b on a.rowid = b.rowid where not (%1 and %2 and %3 and %4 and "
                     "%5 and %6 and %7 and typeof(a.id) = 'integer' and typeof(a.price) = 'real')")
          .arg(same("id", "cast(b.id as integer)"), same("name", "b.name"), same("price", "cast(b.price as real)"),
               same("day", "b.day"), same("opt", "b.opt"), same("quoted", "b.quoted"), same("code", "b.code"));
  const qint64 different = db.GetStringValue(differ).toLongLong();
  if (different != 0 || rows != shellRows)
    std::printf("csv rows: ours %lld, shell %lld, %lld differ\n", static_cast<long long>(rows),
                static_cast<long long>(shellRows), static_cast<long long>(different));
  return different == 0 && rows == shellRows;
}

void PasteRoad(const QString& csvFile, const QString& dbFile) {
  // Starts the peak afresh, so that the growth printed below belongs to this road and not to the
  // imports before it.
  ResetPeak();
  const long before = long(StatusKiB("VmRSS:") / 1024);
  QElapsedTimer timer;
  timer.start();
  QFile in(csvFile);
  if (!in.open(QIODevice::ReadOnly))
    Fail(QStringLiteral("cannot read %1").arg(csvFile));
  TDLMemDataSet ds;
  // The whole file becomes rows in memory before the first one is inserted, which is what the
  // printed peak shows.
  LoadFromDelimitedText(ds, &in, TEncoding::UTF8(), u',', u'.');
  const double loaded = double(timer.nsecsElapsed()) / 1e6;
  auto db = CreateBenchDatabase(dbFile);
  CreateTableOf(*db, QStringLiteral("t"), ds);
  db->Execute(QStringLiteral("begin"));
  TSQLiteRowEditor(db.get()).InsertDataSet(&ds, QStringLiteral("t"), false);
  db->Execute(QStringLiteral("commit"));
  const double total = double(timer.nsecsElapsed()) / 1e6;
  // The second time runs from the start and includes the load; it is not the insert alone.
  std::printf("paste road: LoadFromDelimitedText %9.1f ms, + InsertDataSet %9.1f ms, %d rows, peak growth %ld MB\n",
              loaded, total, ds.RecordCount(), long(StatusKiB("VmHWM:") / 1024) - before);
}

void MakeJSON(const QString& file, int rows) {
  TDLMemDataSet ds;
  TField* id = ds.CreateField(ftLargeint, QStringLiteral("id"));
  TField* name = ds.CreateField(ftWideString, QStringLiteral("name"), 40);
  TField* price = ds.CreateField(ftFloat, QStringLiteral("price"));
  TField* at = ds.CreateField(ftDateTime, QStringLiteral("at"));
  TField* flag = ds.CreateField(ftBoolean, QStringLiteral("flag"));
  TField* data = ds.CreateField(ftBlob, QStringLiteral("data"));
  ds.Open();
  const QDate d0(2020, 1, 1);
  for (int i = 0; i < rows; ++i) {
    ds.Append();
    // Widened before multiplying: row 99,999 gives 99,999,299,997, far beyond 32 bits.
    id->SetAsLargeInt(qint64(i) * 1000003);
    // Each fifth name has a non-ASCII letter and quotes, so both sides must handle UTF-8 and
    // escapes.
    name->SetAsString(i % 5 ? QStringLiteral("name %1").arg(i) : QStringLiteral("caf\u00E9 \"%1\"").arg(i));
    price->SetAsFloat(i * 0.37);
    static_cast<TDateTimeField*>(at)->SetAsDateTime(EncodeDateTime(d0.addDays(i % 3000), QTime(i % 24, i % 60, 0)));
    flag->SetAsBoolean(i % 3 == 0);
    // The other 99 of each hundred rows never set the blob.
    if (i % 100 == 0) {
      QByteArray bytes(64, '\0');
      for (int k = 0; k < bytes.size(); ++k)
        bytes[k] = char(i + k);
      data->SetAsBytes(bytes);
    }
    ds.Post();
  }
  TJSONExporter json;
  json.SetDataSet(&ds);
  QByteArray bytes;
  json.Export(bytes);
  QFile out(file);
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
    Fail(QStringLiteral("cannot write %1").arg(file));
}

double OurJSON(const QString& jsonFile, const QString& dbFile, qint64& rows) {
  QElapsedTimer timer;
  timer.start();
  QFile in(jsonFile);
  if (!in.open(QIODevice::ReadOnly))
    Fail(QStringLiteral("cannot read %1").arg(jsonFile));
  TDLMemDataSet ds;
  LoadFromJSON(ds, &in);
  const double loadMs = double(timer.nsecsElapsed()) / 1e6;
  auto db = CreateBenchDatabase(dbFile);
  // The column types are those the load gave the fields, so this cannot come before LoadFromJSON.
  CreateTableOf(*db, QStringLiteral("t"), ds);
  db->Execute(QStringLiteral("begin"));
  TSQLiteRowEditor(db.get()).InsertDataSet(&ds, QStringLiteral("t"), true);
  db->Execute(QStringLiteral("commit"));
  const double ms = double(timer.nsecsElapsed()) / 1e6;
  std::printf("json: of which LoadFromJSON %9.1f ms, InsertDataSet %9.1f ms\n", loadMs, ms - loadMs);
  // Counted after the time is taken, so the query costs our side nothing.
  rows = db->GetStringValue(QStringLiteral("select count(*) from t")).toLongLong();
  return ms;
}

// The clock starts after the imports and the removal of an old file, so the start of Python is not
// counted. A key absent from a row becomes None, hence NULL. The sqlite3 module opens the
// transaction itself before the first insert. The output is one line of total time, row count and
// load time, which main splits at the spaces.
const char* cPython = R"PY(
import base64, json, os, sqlite3, sys, time
path, db = sys.argv[1], sys.argv[2]
if os.path.exists(db): os.remove(db)
t = time.perf_counter()
with open(path, encoding='utf-8') as f:
    doc = json.load(f)
load = (time.perf_counter() - t) * 1000
cols = doc['columns']
names = [c['name'] for c in cols]
blobs = [c['type'] in ('blob', 'graphic') for c in cols]
con = sqlite3.connect(db)
con.execute('create table t(%s)' % ', '.join('"%s"' % n for n in names))
def rows():
    for r in doc['rows']:
        yield [(base64.b64decode(r[n]) if b and n in r else r.get(n)) for n, b in zip(names, blobs)]
con.executemany('insert into t values(%s)' % ', '.join('?' * len(names)), rows())
con.commit()
ms = (time.perf_counter() - t) * 1000
print('%.3f %d %.3f' % (ms, con.execute('select count(*) from t').fetchone()[0], load))
)PY";

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QString folder = QDir::tempPath();
  qint64 megabytes = 100;
  int jsonRows = 100000;
  bool paste = true;
  const QStringList args = app.arguments();
  for (qsizetype i = 1; i < args.size(); ++i) {
    // Handled before the check for a following value, because this option takes none.
    if (args[i] == QLatin1String("--no-paste")) {
      paste = false;
      continue;
    }
    if (i + 1 >= args.size())
      Fail(QStringLiteral("option %1 needs a value").arg(args[i]));
    if (args[i] == QLatin1String("--folder"))
      folder = args[++i];
    else if (args[i] == QLatin1String("--mb"))
      megabytes = std::max(1, args[++i].toInt());
    else if (args[i] == QLatin1String("--rows"))
      jsonRows = std::max(1, args[++i].toInt());
    else
      Fail(QStringLiteral("unknown option %1").arg(args[i]));
  }
  // The field classes and the engine library are set up before the first dataset or database is
  // made.
  DataFieldsModuleStart();
  InitDateTimeFieldClasses();
  if (!Driver()->sqlite3drv_load_library(cSystemSQLiteLibrary))
    Fail(QStringLiteral("cannot load the engine: %1").arg(Driver()->LastLoadError()));
  QTemporaryDir dir(folder + QStringLiteral("/bench_import-XXXXXX"));
  if (!dir.isValid())
    Fail(QStringLiteral("no temporary folder in %1").arg(folder));

  const QString csv = dir.filePath(QStringLiteral("rows.csv"));
  // Decimal megabytes, multiplied in 64 bits, so 3000 gives 3,000,000,000 without overflow.
  const qint64 lines = MakeCSV(csv, megabytes * 1000 * 1000);
  const double shellMs = ShellCSV(csv, dir.filePath(QStringLiteral("shell.db")));
  const double ourMs = OurCSV(csv, dir.filePath(QStringLiteral("ours.db")));
  std::printf("csv: one pass of the parser alone %9.1f ms\n", ParseOnly(csv));
  qint64 rows = 0;
  // Both files are complete by now: the shell has exited and OurCSV has committed.
  const bool same = SameRows(dir.filePath(QStringLiteral("ours.db")), dir.filePath(QStringLiteral("shell.db")), rows);
  std::printf("csv %.1f MB, %lld lines\n", double(QFile(csv).size()) / 1e6, static_cast<long long>(lines));
  std::printf("csv: DetectFields + SQLImport %9.1f ms   sqlite3 .import --csv %9.1f ms   rows %lld, same %s\n", ourMs,
              shellMs, static_cast<long long>(rows), same ? "yes" : "no");
  // Printed for information; it enters neither the ratios nor the verdict on equal rows.
  if (paste)
    PasteRoad(csv, dir.filePath(QStringLiteral("paste.db")));
  // Gives the disk space back before the JSON half.
  QFile::remove(csv);

  const QString json = dir.filePath(QStringLiteral("rows.json"));
  MakeJSON(json, jsonRows);
  qint64 ourJsonRows = 0;
  const double ourJsonMs = OurJSON(json, dir.filePath(QStringLiteral("json.db")), ourJsonRows);
  QProcess python;
  python.start(QStringLiteral("python3"),
               {QStringLiteral("-c"), QString::fromLatin1(cPython), json, dir.filePath(QStringLiteral("py.db"))});
  if (!python.waitForFinished(-1) || python.exitCode() != 0)
    Fail(QStringLiteral("python3 failed: %1").arg(QString::fromLocal8Bit(python.readAllStandardError().left(500))));
  // A missing part reads as 0, so incomplete output shows up as unequal row counts below.
  const QList<QByteArray> peer = python.readAllStandardOutput().trimmed().split(' ');
  const double peerMs = peer.value(0).toDouble();
  const qint64 peerRows = peer.value(1).toLongLong();
  std::printf("json: python json.load alone %9.1f ms\n", peer.value(2).toDouble());
  std::printf("json %.1f MB, %d rows: LoadFromJSON + InsertDataSet %9.1f ms   python json.load + executemany %9.1f ms\n",
              double(QFile(json).size()) / 1e6, jsonRows, ourJsonMs, peerMs);
  // For JSON only the counts are compared, with each other and with the number asked for; the
  // contents are compared for CSV alone.
  const bool jsonSame = ourJsonRows == peerRows && ourJsonRows == jsonRows;
  // Ratios are our time over the peer's: 300 ms against 200 ms prints 1.50. The floor of 0.001
  // prevents a division by zero.
  std::printf("bench_import ratios: csv %.2f (goal 1.5), json %.2f (goal 1.5), same rows %s\n",
              ourMs / std::max(0.001, shellMs), ourJsonMs / std::max(0.001, peerMs),
              same && jsonSame ? "yes" : "no");
  return 0;
}
