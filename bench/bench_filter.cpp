// Filters 1,000,000 records of a list store with the filter language and compares the time with the
// engine's own count over the same rows in an in-memory database.

#include "Data.Conversions.h"
#include "Data.DataSetData.h"
#include "Data.Expr.h"
#include "Data.ListData.h"

#include <QElapsedTimer>
#include <QHash>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <limits>
#include <sqlite3.h>
#include <stdexcept>
#include <time.h>

namespace {
// Builds one set of random rows and puts it through two counters, the filter language over a list
// store and a SQLite library loaded at run time. The rows are appended to the store and later
// inserted into an in-memory table, so both sides see the same data. Each side repeats its count,
// keeps its lowest processor time and leaves its number of matches. The two numbers must agree:
// they decide the exit code, and the times are printed as a ratio.
constexpr int cRecords = 1000000;
constexpr int cRuns = 5;
// The engine's SELECT spells out this same condition by hand, so a change here must be made there
// too or the match counts part.
const QString cFilter = QStringLiteral("Name LIKE 'A%' AND Value > 10");

class TNumberBookmarkData : public TBookmarkData {
public:
  using TBookmarkData::TBookmarkData;
  const void* GetBookmarkPtr() override { return &FNumber; }
  void GetBookmarkData(void* data) override { std::memcpy(data, &FNumber, 4); }
  void SetBookmarkData(const void* data) override { std::memcpy(&FNumber, data, 4); }
  QByteArray GetBookmark() override { return IntToBytes(FNumber); }
  void SetBookmark(const QByteArray& value) override { FNumber = BytesToInt32(value); }
  int GetBookmarkSize() override { return 4; }

private:
  qint32 FNumber = 0;
};

class TBenchStore : public TDLListData {
public:
  using TDLListData::TDLListData;
  // The caller picks the record class through the factory it passes; the store adds itself and the
  // factory for 4-byte number bookmarks.
  std::unique_ptr<TDLRecData> CreateRecData(TDLRecDataClass recDataClass) override {
    return recDataClass(this, &CreateBookmarkDataOf<TNumberBookmarkData>);
  }
  int GetBookmarkIndex(const QByteArray&) override { return -1; }
  bool AllRecordsLoaded() override { return true; }
  int GetBookmarkSize() override { return 4; }
  bool BookmarkValid(const QByteArray&) override { return false; }
  int CompareBookmarks(const QByteArray&, const QByteArray&) override { return 0; }
};

struct TRow {
  QString Name;
  qint64 Value;
};

std::vector<TRow> MakeRows() {
  // The fixed seed gives the same rows on every run, which keeps figures from different runs
  // comparable.
  QRandomGenerator random(42);
  std::vector<TRow> rows;
  rows.reserve(cRecords);
  for (int i = 0; i < cRecords; ++i) {
    QString name;
    // bounded(10) yields 0 to 9, so names have 3 to 12 characters and fit the field size of 20.
    const int length = 3 + random.bounded(10);
    // The first letter is a capital and the rest are shifted by 32 into lower case.
    for (int k = 0; k < length; ++k)
      name += QChar(u'A' + random.bounded(26) + (k ? 32 : 0));
    // Values run from 0 to 99, so 89 of 100 pass "Value > 10". With one name in 26 starting with
    // A, about 34,000 of the million rows should match.
    rows.push_back({name, random.bounded(100)});
  }
  return rows;
}

// The engine, loaded at run time.
struct TEngine {
  void* Lib = nullptr;
  // decltype takes only the signature from the header, so these members create no link-time need
  // for the library.
  decltype(&sqlite3_open_v2) Open;
  decltype(&sqlite3_close) Close;
  decltype(&sqlite3_exec) Exec;
  decltype(&sqlite3_prepare_v2) Prepare;
  decltype(&sqlite3_bind_text16) BindText16;
  decltype(&sqlite3_bind_int64) BindInt64;
  decltype(&sqlite3_step) Step;
  decltype(&sqlite3_reset) Reset;
  decltype(&sqlite3_column_int64) ColumnInt64;
  decltype(&sqlite3_finalize) Finalize;

  TEngine() {
    Lib = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!Lib)
      throw std::runtime_error("libsqlite3.so.0 cannot be loaded");
    Bind(Open, "sqlite3_open_v2");
    Bind(Close, "sqlite3_close");
    Bind(Exec, "sqlite3_exec");
    Bind(Prepare, "sqlite3_prepare_v2");
    Bind(BindText16, "sqlite3_bind_text16");
    Bind(BindInt64, "sqlite3_bind_int64");
    Bind(Step, "sqlite3_step");
    Bind(Reset, "sqlite3_reset");
    Bind(ColumnInt64, "sqlite3_column_int64");
    Bind(Finalize, "sqlite3_finalize");
  }
  ~TEngine() { dlclose(Lib); }

  template <typename F> void Bind(F& f, const char* name) {
    f = reinterpret_cast<F>(dlsym(Lib, name));
    if (!f)
      throw std::runtime_error(std::string("missing entry point ") + name);
  }
};

// The thread's processor time in microseconds: on a busy machine it varies far less than the clock.
qint64 CpuMicroseconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return qint64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Accepts the success codes of all its callers: OK from open, exec and prepare, DONE from a
// finished insert, ROW from the count.
void Check(int rc, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
    throw std::runtime_error(std::string(what) + " failed");
}
} // namespace

int main() {
  const std::vector<TRow> rows = MakeRows();
  const TFieldDef name{QStringLiteral("Name"), ftWideString, 20};
  const TFieldDef value{QStringLiteral("Value"), ftLargeint};
  TBenchStore store({name, value});

  QElapsedTimer timer;
  timer.start();
  for (const TRow& row : rows) {
    auto rec = store.CreateRecData(&CreateRecDataOf<TDLRecData>);
    rec->SetField(name, row.Name.utf16());
    rec->SetField(value, &row.Value);
    // Ownership of the record moves to the store, so rec must not be used afterwards.
    store.Append(std::move(rec));
  }
  const qint64 loadMs = timer.elapsed();

  // The identifier lookup as a data set answers it: the named field of the record under test.
  const QHash<QString, const TFieldDef*> fields = {{name.Name, &name}, {value.Name, &value}};
  // The lookup below captures this by reference, so it must point at a record before Execute runs.
  TDLRecData* current = nullptr;
  TDLExpr expr;
  expr.OnGetIdentifier = [&](const QString& ident, QVariant& result) {
    const TFieldDef* field = fields.value(ident);
    if (!field)
      throw std::runtime_error("unknown field");
    // A field without data leaves the result as it was handed in.
    if (!current->GetHasData(*field))
      return;
    if (field->DataType == ftLargeint)
      result = BytesToInt64(current->GetRawData(*field));
    else
      result = current->GetAsString(*field);
  };
  // Each side runs several times and keeps its best processor time: the machine may be busy.
  int matches = 0;
  qint64 filterUs = std::numeric_limits<qint64>::max();
  for (int run = 0; run < cRuns; ++run) {
    const qint64 start = CpuMicroseconds();
    // Reset for each run, so the final figure is the count of one pass and not the sum of five.
    matches = 0;
    for (int i = 0; i < store.Count(); ++i) {
      current = store.Items(i);
      // Set anew for every record, so its cost is part of the measured time.
      expr.SetExpression(cFilter);
      expr.Execute();
      matches += expr.Value() == QVariant(true);
    }
    filterUs = std::min(filterUs, CpuMicroseconds() - start);
  }

  TEngine engine;
  sqlite3* db = nullptr;
  Check(engine.Open(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), "open");
  // The transaction stays open until the COMMIT below, which spares a separate commit for each
  // insert.
  Check(engine.Exec(db, "CREATE TABLE t(Name TEXT, Value INTEGER); BEGIN", nullptr, nullptr, nullptr), "create");
  sqlite3_stmt* insert = nullptr;
  Check(engine.Prepare(db, "INSERT INTO t VALUES (?, ?)", -1, &insert, nullptr), "prepare");
  for (const TRow& row : rows) {
    // The length is in bytes, two per UTF-16 unit: a 5-letter name passes 10. SQLITE_TRANSIENT
    // makes the engine take its own copy.
    engine.BindText16(insert, 1, row.Name.utf16(), int(row.Name.size() * 2), SQLITE_TRANSIENT);
    engine.BindInt64(insert, 2, row.Value);
    Check(engine.Step(insert), "insert");
    // A stepped statement must be reset before new values can be bound to it.
    engine.Reset(insert);
  }
  engine.Finalize(insert);
  Check(engine.Exec(db, "COMMIT", nullptr, nullptr, nullptr), "commit");
  sqlite3_stmt* count = nullptr;
  qint64 engineMatches = 0;
  qint64 engineUs = std::numeric_limits<qint64>::max();
  for (int run = 0; run < cRuns; ++run) {
    const qint64 start = CpuMicroseconds();
    // Preparing is inside the timed span, as setting the expression is on the other side.
    Check(engine.Prepare(db, "SELECT count(*) FROM t WHERE Name LIKE 'A%' AND Value > 10", -1, &count, nullptr),
          "prepare");
    Check(engine.Step(count), "count");
    engineMatches = engine.ColumnInt64(count, 0);
    engineUs = std::min(engineUs, CpuMicroseconds() - start);
    // The last run's statement is left for the call after the loop, so each one is finalized
    // exactly once and none is open when the database closes.
    if (run + 1 < cRuns)
      engine.Finalize(count);
  }
  engine.Finalize(count);
  engine.Close(db);

  std::printf("records: %d, loaded into the list store in %lld ms\n", cRecords, static_cast<long long>(loadMs));
  std::printf("filter: %s\n", qPrintable(cFilter));
  // Whole milliseconds are for display only, 2,999 us showing as 2; the ratio uses the
  // microseconds, with the divisor kept at 1 or more.
  const qint64 filterMs = filterUs / 1000, engineMs = engineUs / 1000;
  std::printf("list store + filter language: %d matches in %lld ms\n", matches, static_cast<long long>(filterMs));
  std::printf("engine, in-memory SELECT count(*): %lld matches in %lld ms\n", static_cast<long long>(engineMatches),
              static_cast<long long>(engineMs));
  std::printf("bench_filter: %lld ms (filter language) vs %lld ms (engine) on %d records, processor time, best of %d: "
              "ratio %.1fx%s\n",
              static_cast<long long>(filterMs), static_cast<long long>(engineMs), cRecords, cRuns,
              double(filterUs) / double(std::max<qint64>(engineUs, 1)),
              matches == engineMatches ? "" : " -- MATCH COUNTS DIFFER");
  return matches == engineMatches ? 0 : 1;
}
