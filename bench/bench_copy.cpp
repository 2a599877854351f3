// Copying rows to the clipboard: 100,000 rows x 10 columns (integers, texts, floats, dates, date-times,
// a 1 KB blob every 100th row) in memory, copied whole in every form (UTF-8 TSV, the three CSV forms
// in UTF-16LE, JSON DATASET), against Python's csv and json modules writing the same forms from the
// same values in the same run. Times are processor times, best of three on each side. Memory: the
// growth of this process's peak resident set during one copy against the bytes placed on the
// clipboard.
//
// Paste: six of the columns copied as CSV BINARY QUOTED (the only form left on the clipboard) and
// pasted by a grid into an empty table of a database file, against Python reading the same bytes with
// csv and inserting them with executemany in one transaction. Delete: 10,000 rows selected in a grid
// and deleted, beside one DELETE ... WHERE rowid IN (...) of the same rows on a copy of the file.
// Processor times of one run each.
//
//   bench_copy [rows]

#include "BenchProcess.h"
#include "ClipData.h"
#include "ClipTools.h"
#include "DB.DataSource.h"
#include "DBGrid.h"
#include "Data.DateTime.h"
#include "Data.Fields.h"
#include "Data.MemDataSet.h"
#include "SQLite3.DataTypes.Storage.h"
#include "SQLite3.Database.h"
#include "SQLite3.Driver.h"
#include "SQLite3.Table.h"
#include "UxGuide.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QMimeData>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

// Fills a memory data set with generated rows, times copying it to the clipboard, and hands the
// same set to a second stage that pastes, then deletes, through a grid bound to real database
// files. Each Python peer runs as a child process that regenerates or reads the same values and
// prints two numbers, milliseconds and a size or row count, which are split at the space. The
// clipboard is shared state: main sums the bytes placed on it before RunPaste replaces its
// contents. Figures are printed only after both stages succeed, and a failure ends the run with
// exit code 1.
double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// The values of row i, the same formulas as the Python side's.
QString Name(int i) { return QStringLiteral("name %1").arg(i); }
// Every seventh row, starting at 0, holds a comma and double quotes, so a CSV writer has to quote
// the field and double the inner quotes; the other rows need neither. The wording must stay the
// same as in the Python script, or the two sides would write different text.
QString Note(int i) {
  return i % 7 == 0 ? QStringLiteral("note, with \"quotes\" %1").arg(i) : QStringLiteral("plain note %1").arg(i);
}
double Price(int i) { return i * 0.37; }
// The divisor is i + 1 so that row 0 gives 1.0 instead of dividing by zero.
double Ratio(int i) { return 1.0 / (i + 1); }
// Byte k is the low eight bits of i + k, so each blob runs through all 256 byte values four times.
// For row 100 the first byte is 100, and the sequence wraps to 0 at k = 156.
QByteArray Blob(int i) {
  QByteArray bytes(1024, '\0');
  for (int k = 0; k < 1024; ++k)
    bytes[k] = char((i + k) & 0xFF);
  return bytes;
}

// Builds the rows outside the timed part, then writes all the forms inside run(). Of the three CSV
// modes, mode 0 puts the word (BLOB) in place of the bytes, modes 1 and 2 write them as x'HEX',
// and mode 2 also quotes every field. JSON leaves out null values. The single output line is the
// best time and the total size of the encoded forms, in the order main reads them.
const char* cPython = R"PY(
import base64, csv, io, json, sys, time, datetime
n = int(sys.argv[1])
d0 = datetime.date(2000, 1, 1)
rows = []
for i in range(n):
    note = ('note, with "quotes" %d' % i) if i % 7 == 0 else ('plain note %d' % i)
    day = d0 + datetime.timedelta(days=i % 9000)
    at = '%s %02d:%02d:%02d.000' % (day.isoformat(), i % 24, i % 60, (i * 7) % 60)
    blob = bytes((i + k) & 0xFF for k in range(1024)) if i % 100 == 0 else None
    rows.append([i, 'name %d' % i, note, i * 0.37, i * 7919 % 100000, day.isoformat(), at, 'text %d' % (i * 3), 1.0 / (i + 1), blob])
names = ['id', 'name', 'note', 'price', 'qty', 'day', 'at', 'label', 'ratio', 'data']
def run():
    out = []
    s = io.StringIO(); w = csv.writer(s, delimiter='\t', lineterminator='\r\n', quoting=csv.QUOTE_NONE, escapechar='\\')
    w.writerow(names)
    for r in rows: w.writerow([('[BLOB_DATA]' if k == 9 else ('' if v is None else v)) for k, v in enumerate(r)])
    out.append(s.getvalue().encode('utf-8'))
    for mode in range(3):
        s = io.StringIO(); w = csv.writer(s, lineterminator='\r\n', quoting=csv.QUOTE_ALL if mode == 2 else csv.QUOTE_MINIMAL)
        w.writerow(names)
        for r in rows:
            b = r[9]
            r2 = r[:9] + ['' if b is None else ("x'" + b.hex().upper() + "'" if mode else '(BLOB)')]
            w.writerow(r2)
        out.append(s.getvalue().encode('utf-16'))
    cols = [{'name': x, 'type': t, 'size': 0} for x, t in zip(names, ['integer', 'text', 'text', 'float', 'integer', 'date', 'datetime', 'text', 'float', 'blob'])]
    jrows = []
    for r in rows:
        o = {}
        for k, v in enumerate(r):
            if v is None: continue
            o[names[k]] = base64.encodebytes(v).decode('ascii').replace('\n', '\r\n').rstrip() if k == 9 else v
        jrows.append(o)
    out.append(json.dumps({'columns': cols, 'rows': jrows}, separators=(',', ':'), ensure_ascii=True).encode('ascii'))
    return sum(len(x) for x in out)
best = None
for _ in range(3):
    t = time.process_time(); size = run(); t = time.process_time() - t
    best = t if best is None else min(best, t)
print('%.3f %d' % (best * 1000, size))
)PY";

// Takes the CSV file and a new database's path. Reading the file and creating the table come
// before the clock starts. The rows are a generator, so parsing and converting happen while
// executemany pulls them and count in the time. With isolation_level=None the module opens no
// transaction of its own, so the explicit begin and commit enclose all inserts. An empty field
// becomes None, and the slice [2:-1] strips x' and the closing quote from a blob.
const char* cPythonPaste = R"PY(
import csv, io, sqlite3, sys, time
data = open(sys.argv[1], 'rb').read()
db = sqlite3.connect(sys.argv[2], isolation_level=None)
db.execute('create table t(id integer, name text, note text, price real, day date, data blob)')
t = time.process_time()
reader = csv.reader(io.StringIO(data.decode('utf-16'), newline=''))
next(reader)
def value(k, v):
    if v == '': return None
    if k == 0: return int(v)
    if k == 3: return float(v)
    if k == 5 and v.startswith("x'"): return bytes.fromhex(v[2:-1])
    return v
rows = ([value(k, v) for k, v in enumerate(r)] for r in reader)
db.execute('begin')
db.executemany('insert into t values (?, ?, ?, ?, ?, ?)', rows)
db.execute('commit')
t = time.process_time() - t
print('%.3f %d' % (t * 1000, db.execute('select count(*) from t').fetchone()[0]))
)PY";

// Times are in milliseconds of processor time; the other members are row counts, printed so that a
// run which moved too few rows shows.
struct TPasteFigures {
  double Paste = 0, PythonPaste = 0, Delete = 0, DeleteStatement = 0;
  qint64 Pasted = 0, PythonPasted = 0;
  int Deleted = 0;
};

// Creates the database file and runs SQL in it. The caller owns the returned object; RunPaste puts
// each one in a unique_ptr.
TDLSQLiteDatabase* NewDatabase(TSQLite3Driver* Driver, const QString& FileName, const QString& SQL) {
  auto* db = new TDLSQLiteDatabase();
  db->SetSQLite3Driver(Driver);
  db->SetFileName(FileName);
  db->CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
  db->Execute(SQL);
  return db;
}

// The six columns as CSV BINARY QUOTED, pasted into an empty table; then 10,000 rows deleted.
bool RunPaste(TDataSet* Rows, TPasteFigures& f) {
  // The driver comes from the shared list, so the library is loaded only if nothing has loaded it
  // yet.
  TSQLite3Driver* driver = SQLite3DriverList().SQLite3Driver();
  if (!driver->DriverLoaded() && !driver->sqlite3drv_load_library(cSystemSQLiteLibrary)) {
    std::fprintf(stderr, "bench_copy: %s\n", qPrintable(driver->LastLoadError()));
    return false;
  }
  // Declared before the databases, so it is destroyed after them and the folder is removed only
  // once they are gone.
  QTemporaryDir dir;
  CopyDataSetToClipboard(Rows, {}, {"id", "name", "note", "price", "day", "data"});
  QByteArray csv;
  // The copy above places several forms. The bytes of this one are taken out, the clipboard is
  // emptied and they are put back alone, which leaves the paste no other form to choose.
  GetClipboardBytes(CSVBinaryQuotedClipboardFormat(), csv);
  QGuiApplication::clipboard()->clear();
  SetClipboardBytes(CSVBinaryQuotedClipboardFormat(), csv);
  // Python gets exactly the bytes the grid will paste. The file is closed before the child starts,
  // so that everything written has reached it.
  QFile file(dir.filePath(QStringLiteral("rows.csv")));
  if (!file.open(QIODevice::WriteOnly) || file.write(csv) != csv.size())
    return false;
  file.close();

  std::unique_ptr<TDLSQLiteDatabase> db(
      NewDatabase(driver, dir.filePath(QStringLiteral("paste.db")),
                  QStringLiteral("create table t(id integer, name text, note text, price real, day date, data blob)")));
  // The grid reaches the rows through the data source and the open table; this chain is complete
  // before the clock starts.
  TDLTable table;
  table.SetDatabase(db.get());
  table.SetTableName(QStringLiteral("t"));
  table.Open();
  TDataSource source;
  source.SetDataSet(&table);
  TDroqDBGrid grid;
  grid.SetDataSource(&source);
  double t0 = CpuMs();
  grid.PasteData(0, false);
  f.Paste = CpuMs() - t0;
  // The rows are counted by a query on the database, not taken from the grid, so the figure shows
  // what was really stored.
  f.Pasted = db->GetStringValue(QStringLiteral("select count(*) from t")).toLongLong();
  // The grid lets go of the source before the table closes; both are used again for the deletion
  // below.
  grid.SetDataSource(nullptr);
  table.Close();

  QProcess python;
  python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(cPythonPaste), file.fileName(),
                                            dir.filePath(QStringLiteral("python.db"))});
  // -1 waits without a limit; the default of 30 seconds could cut off a long run.
  if (!python.waitForFinished(-1) || python.exitCode() != 0) {
    std::fprintf(stderr, "bench_copy: python3 failed: %s\n", python.readAllStandardError().constData());
    return false;
  }
  // The line looks like "812.500 100000". value() yields an empty array for a missing part, which
  // converts to 0 instead of failing.
  const QList<QByteArray> peer = python.readAllStandardOutput().trimmed().split(' ');
  f.PythonPaste = peer.value(0).toDouble();
  f.PythonPasted = peer.value(1).toLongLong();

  // Deleting 10,000 selected rows, and the one statement on a copy of the same file.
  const QString rowsSQL = QStringLiteral(
      "create table t(id integer primary key, v text); with recursive n(i) as (select 1 union all select i + 1 "
      "from n where i < 10000) insert into t select i, 'value ' || i from n");
  // Two databases are built from the same SQL, so each deletion works on its own identical 10,000
  // rows. The id is an integer primary key and thus the rowid, with values 1 to 10000.
  std::unique_ptr<TDLSQLiteDatabase> del(NewDatabase(driver, dir.filePath(QStringLiteral("delete.db")), rowsSQL));
  std::unique_ptr<TDLSQLiteDatabase> peerDb(NewDatabase(driver, dir.filePath(QStringLiteral("peer.db")), rowsSQL));
  table.SetDatabase(del.get());
  table.Open();
  grid.SetDataSource(&source);
  // Selecting happens before the clock starts, so only the deletion is measured.
  grid.SelectAllRows();
  t0 = CpuMs();
  grid.DeleteSelectedRows();
  f.Delete = CpuMs() - t0;
  // Rows deleted are the 10,000 inserted less those still in the table; 0 left gives 10000.
  f.Deleted = 10000 - del->GetStringValue(QStringLiteral("select count(*) from t")).toInt();
  // The list names the rowids 1 to 10000, every row of the table. It is built before the clock
  // starts, while parsing the long statement counts as part of Execute.
  QStringList ids;
  for (int i = 1; i <= 10000; ++i)
    ids << QString::number(i);
  const QString statement = QStringLiteral("delete from t where rowid in (%1)").arg(ids.join(QLatin1Char(',')));
  t0 = CpuMs();
  peerDb->Execute(statement);
  f.DeleteStatement = CpuMs() - t0;
  grid.SetDataSource(nullptr);
  table.Close();
  return true;
}

} // namespace

int main(int argc, char** argv) {
  // Qt reads this variable when QApplication is constructed, so it is set first. A value already
  // in the environment wins; otherwise the program needs no display.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // Text that is not a number becomes 0 in atoi and is raised to 1, so there is at least one row.
  const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
  DataFieldsModuleStart();
  UxGuideModuleStart();
  InitDateTimeFieldClasses();
  ClipToolsModuleStart();

  TDLMemDataSet ds;
  // The fields are created in the order of the names list in the Python script. The text size of
  // 50 is enough: the longest note has 20 characters before its number.
  TField* id = ds.CreateField(ftLargeint, QStringLiteral("id"));
  TField* name = ds.CreateField(ftWideString, QStringLiteral("name"), 50);
  TField* note = ds.CreateField(ftWideString, QStringLiteral("note"), 50);
  TField* price = ds.CreateField(ftFloat, QStringLiteral("price"));
  TField* qty = ds.CreateField(ftLargeint, QStringLiteral("qty"));
  TField* day = ds.CreateField(ftDate, QStringLiteral("day"));
  TField* at = ds.CreateField(ftDateTime, QStringLiteral("at"));
  TField* label = ds.CreateField(ftWideString, QStringLiteral("label"), 50);
  TField* ratio = ds.CreateField(ftFloat, QStringLiteral("ratio"));
  TField* data = ds.CreateField(ftBlob, QStringLiteral("data"));
  ds.Open();
  const QDate d0(2000, 1, 1);
  for (int i = 0; i < rows; ++i) {
    ds.Append();
    id->SetAsLargeInt(i);
    name->SetAsString(Name(i));
    note->SetAsString(Note(i));
    price->SetAsFloat(Price(i));
    // Widened before multiplying, since i * 7919 exceeds a 32-bit int from row 271,182 on, while
    // Python's integers do not overflow. Row 100 gives 791900 % 100000 = 91900.
    qty->SetAsLargeInt(qint64(i) * 7919 % 100000);
    // Dates repeat after 9,000 rows. Row 100 falls on 2000-04-10, and its date-time is 04:40:40,
    // from 100 % 24, 100 % 60 and 700 % 60.
    const QDate date = d0.addDays(i % 9000);
    // The cast is unchecked, so it relies on CreateField having made a TDateTimeField for both
    // ftDate and ftDateTime.
    static_cast<TDateTimeField*>(day)->SetAsDateTime(EncodeDateTime(date, QTime(0, 0)));
    static_cast<TDateTimeField*>(at)->SetAsDateTime(EncodeDateTime(date, QTime(i % 24, i % 60, (i * 7) % 60)));
    label->SetAsString(QStringLiteral("text %1").arg(i * 3));
    ratio->SetAsFloat(Ratio(i));
    if (i % 100 == 0)
      data->SetAsBytes(Blob(i));
    ds.Post();
  }

  // Larger than any real time, so the first run replaces it.
  double best = 1e300;
  for (int run = 0; run < 3; ++run) {
    // Emptied before the clock starts, so that dropping the previous copy is not charged to this
    // one.
    QGuiApplication::clipboard()->clear();
    const double t0 = CpuMs();
    CopyDataSetToClipboard(&ds, {}, {});
    best = std::min(best, CpuMs() - t0);
  }
  // Memory of one copy, the previous copy's data gone first.
  QGuiApplication::clipboard()->clear();
  // VmHWM is a high-water mark that would otherwise still reflect the timed copies, hence the
  // reset just before this copy. The growth is that peak less the resident size read here.
  const qint64 before = StatusKiB("VmRSS:");
  ResetPeak();
  CopyDataSetToClipboard(&ds, {}, {});
  const qint64 growthKiB = StatusKiB("VmHWM:") - before;
  // Adds up every format the clipboard offers; this is the divisor of the memory ratio.
  qint64 placed = 0;
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  for (const QString& format : mime->formats())
    placed += mime->data(format).size();

  QProcess python;
  python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(cPython), QString::number(rows)});
  if (!python.waitForFinished(-1) || python.exitCode() != 0) {
    std::fprintf(stderr, "bench_copy: python3 failed: %s\n", python.readAllStandardError().constData());
    return 1;
  }
  const QList<QByteArray> peer = python.readAllStandardOutput().trimmed().split(' ');
  const double peerMs = peer.value(0).toDouble();
  const qint64 peerBytes = peer.value(1).toLongLong();

  TPasteFigures paste;
  if (!RunPaste(&ds, paste))
    return 1;

  // Converts KiB to bytes first: a growth of 2,048 KiB for 1,048,576 bytes placed gives 2.00. The
  // lower bound of 1 avoids dividing by zero when nothing was placed.
  const double memory = double(growthKiB) * 1024.0 / double(std::max<qint64>(1, placed));
  std::printf("rows %d, 10 columns\n", rows);
  std::printf("copy, every form      %9.1f ms   python csv+json %9.1f ms\n", best, peerMs);
  std::printf("bytes placed          %9lld      python           %9lld\n", static_cast<long long>(placed),
              static_cast<long long>(peerBytes));
  std::printf("peak growth           %9lld KiB\n", static_cast<long long>(growthKiB));
  std::printf("paste, CSV BINARY QUOTED, 6 columns\n");
  std::printf("paste                 %9.1f ms   python csv+executemany %9.1f ms   (rows %lld / %lld)\n", paste.Paste,
              paste.PythonPaste, static_cast<long long>(paste.Pasted), static_cast<long long>(paste.PythonPasted));
  std::printf("delete 10,000 selected %8.1f ms   one DELETE ... WHERE rowid IN (...) %9.1f ms   (rows %d)\n",
              paste.Delete, paste.DeleteStatement, paste.Deleted);
  // The goals are only printed text: nothing compares the ratios with them, and the exit code is 0
  // even when one is missed. The floor of 0.001 ms keeps a peer time of 0 from dividing by zero.
  std::printf("bench_copy ratios: copy %.2f (goal 1.5), memory %.2f (goal 3), paste %.2f (goal 2)\n",
              best / std::max(0.001, peerMs), memory, paste.Paste / std::max(0.001, paste.PythonPaste));
  return 0;
}
