// Find benchmark. A table of a million rows of ten text columns in a temporary folder: searching every
// field of "select * from t" for a text that is absent, plainly and as a regular expression, record by
// record through the data set (as Find does), against the sqlite3 shell counting the rows where any
// column is LIKE '%text%' on the same file; then the peak resident memory. Second, "Yes to all" over
// 100,000 occurrences in a 10 MB script in the code editor, against Python's re.sub on the same text,
// and a check that one undo restores the script. Wall-clock, best of three on each side.
//
//   bench_find [rows]

#include "BenchProcess.h"
#include "Binding.Action.h"
#include "DataSearch.h"
#include "Data.Fields.h"
#include "SQLite3.Database.h"
#include "SQLite3.Driver.h"
#include "SQLite3.SQLDataSet.h"
#include "SearchDialogs.h"
#include "SQLEditor.h"
#include "EditorSearch.h"
#include "UxGuide.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int cRuns = 3;

// Answers every modal dialog as it shows: "Yes to all" in the replace question, else closes it.
class TAnswerer : public QObject {
protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    auto* dialog = qobject_cast<QDialog*>(Watched);
    if (Event->type() == QEvent::Show && dialog && dialog->isModal())
      QTimer::singleShot(0, dialog, [dialog] {
        if (auto* all = dialog->findChild<QAbstractButton*>(QStringLiteral("FReplaceAllButton")))
          all->click();
        else
          dialog->reject();
      });
    return false;
  }
};

double BestOfOne(const std::function<void()>& Run) {
  QElapsedTimer timer;
  timer.start();
  Run();
  return double(timer.nsecsElapsed()) / 1e6;
}

double BestOf(const std::function<void()>& Run) {
  double best = 1e300;
  for (int i = 0; i < cRuns; ++i) {
    QElapsedTimer timer;
    timer.start();
    Run();
    best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
  }
  return best;
}

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int rows = argc > 1 ? atoi(argv[1]) : 1000000;
  DataFieldsModuleStart();
  UxGuideModuleStart();
  ActionBindingModuleStart();
  DataSearchModuleStart();
  TAnswerer answerer;
  app.installEventFilter(&answerer);

  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("find.db"));
  TSQLite3Driver* driver = SQLite3DriverList().SQLite3Driver();
  if (!driver->DriverLoaded() && !driver->sqlite3drv_load_library(cSystemSQLiteLibrary)) {
    std::fprintf(stderr, "no engine library\n");
    return 1;
  }
  TDLSQLiteDatabase db;
  db.SetSQLite3Driver(driver);
  db.SetFileName(file);
  db.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
  QStringList columns, values, likes;
  for (int c = 1; c <= 10; ++c) {
    columns << QStringLiteral("c%1 text").arg(c);
    values << QStringLiteral("'value ' || (i * %1 % 99991) || ' of column %1'").arg(c);
    likes << QStringLiteral("c%1 like '%zzqq%'").arg(c);
  }
  db.Execute(QStringLiteral("create table t(%1); with recursive n(i) as (select 1 union all select i + 1 from n "
                            "where i < %2) insert into t select %3 from n;")
                 .arg(columns.join(QStringLiteral(", ")))
                 .arg(rows)
                 .arg(values.join(QStringLiteral(", "))));

  const QString peerSql = QStringLiteral("select count(*) from t where %1;").arg(likes.join(QStringLiteral(" or ")));
  const double shell = BestOf([&] {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {file, peerSql});
    p.waitForFinished(-1);
  });

  TDLSQLDataSet ds;
  ds.SetDatabase(&db);
  ds.SetSQLStr(QStringLiteral("select * from t"));
  ds.Open();
  TDataSearch search;
  search.SearchOptions.gsSearchText = QStringLiteral("zzqq");
  const double plain = BestOf([&] { search.RunSearch(&ds, nullptr, nullptr, QString(), false, false); });
  search.SearchOptions.gsSearchText = QStringLiteral("zz[q]q");
  search.SearchOptions.gbSearchRegex = true;
  const double regex = BestOf([&] { search.RunSearch(&ds, nullptr, nullptr, QString(), false, false); });
  const qint64 peak = StatusKiB("VmHWM:");
  std::printf("grid search, %d rows x 10 columns, absent text\n", rows);
  std::printf("  sqlite3 shell LIKE count: %10.1f ms\n", shell);
  std::printf("  plain:                    %10.1f ms\n", plain);
  std::printf("  regular expression:       %10.1f ms\n", regex);
  std::printf("  peak resident memory:     %10.1f MB\n", double(peak) / 1024);

  // A 10 MB script with 100,000 occurrences.
  QString script;
  const QString line = QStringLiteral("select column_%1, other_column from some_table where name = 'needle' "
                                      "and value > %1 order by 1;\n");
  for (int i = 0; i < 100000; ++i)
    script += line.arg(i % 1000, 3, 10, QLatin1Char('0'));
  const QString textFile = dir.filePath(QStringLiteral("script.sql"));
  {
    QFile out(textFile);
    if (!out.open(QIODevice::WriteOnly))
      return 1;
    out.write(script.toUtf8());
  }
  QProcess python;
  python.start(QStringLiteral("python3"),
               {QStringLiteral("-c"),
                QStringLiteral("import re, sys, time\n"
                               "s = open(sys.argv[1], encoding='utf-8').read()\n"
                               "best = 1e300\n"
                               "for i in range(%1):\n"
                               "    t = time.perf_counter(); r = re.sub('needle', 'pin', s); "
                               "best = min(best, time.perf_counter() - t)\n"
                               "print(best * 1000)\n")
                    .arg(cRuns),
                textFile});
  python.waitForFinished(-1);
  const double peer = python.readAllStandardOutput().trimmed().toDouble();

  TDroqSQLEditor memo;
  memo.resize(800, 600);
  memo.show();
  TEditorSearch editorSearch;
  editorSearch.SearchOptions.gsSearchText = QStringLiteral("needle");
  editorSearch.SearchOptions.gsReplaceText = QStringLiteral("pin");
  bool oneUndo = true;
  int replaced = 0;
  // Loading the script into the editor is not part of the run.
  double replaceAll = 1e300;
  for (int i = 0; i < cRuns; ++i) {
    memo.SetText(script);
    memo.SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    memo.SetCaretPos(0);
    replaceAll = std::min(replaceAll, BestOfOne([&] { replaced = editorSearch.DoSearchReplaceText(&memo, true, false); }));
  }
  memo.undo();
  oneUndo = memo.Text() == script && !memo.isUndoAvailable();
  std::printf("replace all, %d occurrences in %.1f MB\n", replaced, double(script.toUtf8().size()) / 1e6);
  std::printf("  python re.sub:            %10.1f ms\n", peer);
  std::printf("  Yes to all:               %10.1f ms (one undo step: %s)\n", replaceAll, oneUndo ? "yes" : "NO");

  std::printf("bench_find: grid plain ratio %.2f (goal 3), grid regex ratio %.2f (goal 5), replace-all ratio %.2f "
              "(goal 10)\n",
              plain / shell, regex / shell, replaceAll / peer);
  ds.Close();
  ActionBindingModuleStop();
  UxGuideModuleStop();
  return 0;
}
