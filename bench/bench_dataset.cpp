// Data-set benchmarks, one named section each; every section prints its figures beside a peer's on
// the same rows and the ratio in a closing line.
//
// Section "memory data set": 100,000 rows appended to a memory data set, then every row selected by
// its bookmark and deleted; the deletion must take about as long as building the rows (linear, not
// quadratic, in the number of rows).

#include "Data.Fields.h"
#include "Data.MemDataSet.h"

#include <QElapsedTimer>
#include <QList>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace {

void MemoryDataSetSection() {
  constexpr int cRows = 100000;
  TDLMemDataSet ds;
  TField* id = ds.CreateField(ftInteger, QStringLiteral("ID"));
  TField* name = ds.CreateField(ftWideString, QStringLiteral("Name"), 30);
  ds.Open();

  QElapsedTimer timer;
  timer.start();
  ds.DisableControls();
  for (int i = 0; i < cRows; ++i) {
    ds.Append();
    id->SetValue(i);
    name->SetValue(QStringLiteral("row %1").arg(i));
    ds.Post();
  }
  ds.EnableControls();
  const qint64 buildMs = timer.elapsed();

  timer.restart();
  QList<TBookmark> selection;
  selection.reserve(cRows);
  ds.DisableControls();
  for (ds.First(); !ds.Eof(); ds.Next())
    selection.append(ds.GetBookmark());
  for (auto it = selection.cbegin(); it != selection.cend(); ++it) {
    const TBookmark& bookmark = *it;
    ds.GotoBookmark(bookmark);
    ds.Delete();
  }
  ds.EnableControls();
  const qint64 deleteMs = timer.elapsed();

  std::printf("memory data set: %d rows\n", cRows);
  std::printf("  build (append and post):        %6lld ms\n", static_cast<long long>(buildMs));
  std::printf("  select all by bookmark, delete:  %6lld ms (rows left: %d)\n", static_cast<long long>(deleteMs),
              ds.RecordCount());
  std::printf("  ratio delete / build: %.2f\n", buildMs > 0 ? double(deleteMs) / double(buildMs) : 0.0);
}

const std::vector<std::pair<const char*, std::function<void()>>> cSections = {
    {"memory data set", MemoryDataSetSection},
};

} // namespace

// With arguments, only the sections named by them run.
int main(int argc, char** argv) {
  DataFieldsModuleStart();
  for (const auto& [name, run] : cSections) {
    bool wanted = argc < 2;
    for (int i = 1; i < argc; ++i)
      wanted = wanted || std::strcmp(argv[i], name) == 0;
    if (wanted)
      run();
  }
  return 0;
}
