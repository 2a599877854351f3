#pragma once
// What the benches of the data grid and of the schema tree start, and the frame of a peer's C loop.

#include "BenchDatabase.h"
#include "Binding.Action.h"
#include "Binding.ActionHandlers.Forms.h"
#include "Binding.Converters.h"
#include "Binding.Properties.h"
#include "DB.DataSource.h"
#include "Data.Fields.h"
#include "MetadataList.h"
#include "SQLite3.Driver.h"
#include "SQLite3.Metadata.h"
#include "SQLite3.Table.h"
#include "SQLiteDBGrid.h"
#include "System.Async.h"
#include "System.TaskPool.h"
#include "TreeViewAdapter.SQLiteMetadata.h"
#include "UI.TreeViewAdapter.h"
#include "UI.ImageTools.h"
#include "UxGuide.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <functional>

// The grid's modules (fields, the layout guide, pictures, the task pool, deferred calls), started
// with the object; the deferred calls, the task pool and the guide are stopped when it goes.
class TGridBenchModules {
public:
  TGridBenchModules() {
    DataFieldsModuleStart();
    UxGuideModuleStart();
    ImageToolsModuleStart();
    TaskPoolModuleStart();
    AsyncModuleStart();
  }
  ~TGridBenchModules() {
    AsyncModuleStop();
    TaskPoolModuleStop();
    UxGuideModuleStop();
  }
  TGridBenchModules(const TGridBenchModules&) = delete;
  TGridBenchModules& operator=(const TGridBenchModules&) = delete;
};

// The task pool, deferred calls and the bindings of properties and actions.
inline void StartBindingBenchModules() {
  TaskPoolModuleStart();
  AsyncModuleStart();
  PropertyConvertersModuleStart();
  PropertyBindingModuleStart();
  ActionBindingModuleStart();
  ActionHandlersFormsModuleStart();
}

// The tree's modules (those of the bindings, the tree adapter, the schema model and the
// open-database list, pictures) and the system's engine library; ends the program when the library
// does not load.
inline void StartTreeBenchModules() {
  StartBindingBenchModules();
  TreeViewAdapterModuleStart();
  SQLiteMetadataModuleStart();
  MetadataListModuleStart();
  ImageToolsModuleStart();
  TSQLite3Driver* driver = SQLite3DriverList().SQLite3Driver();
  if (!driver->DriverLoaded() && !driver->sqlite3drv_load_library(cSystemSQLiteLibrary)) {
    std::fprintf(stderr, "cannot load %s\n", qPrintable(cSystemSQLiteLibrary));
    std::exit(1);
  }
}

// The table big of Db as the data tab shows it: the table data set in the SQLite grid, 1280x1024,
// shown.
struct TBenchDataTab {
  explicit TBenchDataTab(TDLSQLiteDatabase* Db) {
    Table.SetDatabase(Db);
    Table.SetTableName(QStringLiteral("[big]"));
    Source.SetDataSet(&Table);
    Grid.resize(1280, 1024);
    Grid.SetDataSource(&Source);
  }

  TDLTable Table;
  TDataSource Source;
  TSQLiteDBGrid Grid;
};

// A temporary file with the big table (CreateBigTable) and the Data tab's grid over it; Db is null when
// the table could not be made.
struct TBigTableBench {
  TBigTableBench(const char* Bench, const QString& FileName, qint64 Rows, const QString& NameExpression)
      : File(Dir.filePath(FileName)), Db(CreateBigTable(Bench, File, Rows, NameExpression)) {
    if (Db)
      Tab = std::make_unique<TBenchDataTab>(Db.get());
  }

  QTemporaryDir Dir;
  QString File;
  std::unique_ptr<TDLSQLiteDatabase> Db;
  std::unique_ptr<TBenchDataTab> Tab;
};

// The milliseconds the peer's Loop takes on a connection of its own, read-only, to File (the open
// and the close not counted).
inline double PeerLoopMs(TSQLite3Driver* Driver, const QByteArray& File, const std::function<void(sqlite3*)>& Loop) {
  sqlite3* db = nullptr;
  Driver->sqlite3_open_v2(File.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
  QElapsedTimer timer;
  timer.start();
  Loop(db);
  const double ms = double(timer.nsecsElapsed()) / 1e6;
  Driver->sqlite3_close(db);
  return ms;
}
