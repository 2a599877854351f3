#pragma once
// The owner of a windowed store in the tests and the window benchmark: it serves the rows of a real
// SQLite table through the engine driver, window by window, the way the SQL data sets load theirs (the
// statement with that limit and offset, every row appended as SQLite record data with its storage
// classes). The count it reports is the SQL data sets' estimate: the last row number loaded once the
// end was reached, twice that before.

#include "Data.BufferedData.h"
#include "SQLite3.DataSetData.h"
#include "SQLite3.Driver.h"

#include <QString>
#include <QStringList>
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

class TSQLiteWindowSource : public IBufferedDataOwner {
public:
  // Opens the database read-write; Fields name the columns read, in order.
  TSQLiteWindowSource(const QString& fileName, const QString& table, const TFieldDefs& fields, bool editable = false)
      : FFields(fields) {
    FDriver = SQLite3DriverList().SQLite3Driver();
    if (!FDriver->DriverLoaded() && !FDriver->sqlite3drv_load_library(cSystemSQLiteLibrary))
      throw std::runtime_error(FDriver->LastLoadError().toStdString());
    Check(FDriver->sqlite3_open_v2(fileName.toUtf8().constData(), &FDb, SQLITE_OPEN_READWRITE, nullptr));
    QStringList columns;
    for (const TFieldDef& field : fields)
      columns << Quoted(field.Name);
    const QString sql =
        QStringLiteral("SELECT %1 FROM %2 LIMIT ?1 OFFSET ?2").arg(columns.join(QStringLiteral(", ")), Quoted(table));
    Check(FDriver->sqlite3_prepare_v2(FDb, sql.toUtf8().constData(), -1, &FStatement, nullptr));
    if (editable)
      FStore = std::make_unique<TDLBufferedEditableData>(fields, this);
    else
      FStore = std::make_unique<TDLBufferedReadOnlyData>(fields, this);
    FStore->SetOnLoadRecords([this](TDLBufferedData*, qint64 offset, qint64 limit) { LoadRecords(offset, limit); });
  }

  ~TSQLiteWindowSource() override {
    FStore.reset();
    FDriver->sqlite3_finalize(FStatement);
    FDriver->sqlite3_close(FDb);
  }

  TDLBufferedData& Store() { return *FStore; }

  int UnfilteredCount() override { return int(FAllRead ? FLastRowNo : 2 * FLastRowNo); }
  int RecordCount() override { return UnfilteredCount(); }
  int RecordBufferCount() override { return 1; }
  QString KeyFieldNames() override { return FKeyFieldNames; }
  void SetKeyFieldNames(const QString& value) { FKeyFieldNames = value; }

  // When set, a window that starts where the last one ended is read on from the open statement
  // instead of running it again with the new offset (the engine steps over every skipped row).
  // The open statement keeps a read transaction while the rows are read.
  void SetContinueReading(bool value) { FContinueReading = value; }

  // The windows asked for, in order.
  const std::vector<qint64>& LoadedOffsets() const { return FLoadedOffsets; }
  // The most records the store held at once.
  int PeakHeld() const { return FPeakHeld; }

private:
  static QString Quoted(QString name) { return u'"' + name.replace(u'"', QStringLiteral("\"\"")) + u'"'; }

  void Check(int rc) {
    if (rc != SQLITE_OK)
      throw std::runtime_error(FDriver->sqlite3drv_get_error_msg(FDb, rc).toStdString());
  }

  void LoadRecords(qint64 offset, qint64 limit) {
    FLoadedOffsets.push_back(offset);
    if (!FContinueReading || offset != FNextRow) {
      FDriver->sqlite3_reset(FStatement);
      Check(FDriver->sqlite3_bind_int64(FStatement, 1, FContinueReading ? -1 : limit));
      Check(FDriver->sqlite3_bind_int64(FStatement, 2, offset));
    }
    qint64 rows = 0;
    int rc = SQLITE_DONE;
    while (rows < limit && (rc = FDriver->sqlite3_step(FStatement)) == SQLITE_ROW) {
      std::unique_ptr<TDLRecData> record = FStore->CreateRecData(&CreateRecDataOf<TDLSQLiteRecData>);
      auto* data = static_cast<TDLSQLiteRecData*>(record.get());
      for (int column = 0; column < int(FFields.size()); ++column)
        LoadValue(*data, FFields.at(column), column);
      data->ClearModifiedFlag();
      FStore->Append(std::move(record));
      FPeakHeld = std::max(FPeakHeld, FStore->HeldCount());
      ++rows;
    }
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
      Check(rc);
    // A finished statement would start again from its offset on the next step.
    FNextRow = rc == SQLITE_DONE ? -1 : offset + rows;
    // A window beyond the end only says that the result is shorter.
    if (rows > 0)
      FLastRowNo = std::max(FLastRowNo, offset + rows);
    if (rows < limit && (rows > 0 || offset == 0))
      FAllRead = true;
  }

  void LoadValue(TDLSQLiteRecData& data, const TFieldDef& field, int column) {
    const int type = FDriver->sqlite3_column_type(FStatement, column);
    data.SetStorageClass(field, type);
    switch (type) {
    case SQLITE_INTEGER: {
      const qint64 value = FDriver->sqlite3_column_int64(FStatement, column);
      data.SetData(field, &value, 8);
      break;
    }
    case SQLITE_FLOAT: {
      const double value = FDriver->sqlite3_column_double(FStatement, column);
      data.SetData(field, &value, 8);
      break;
    }
    case SQLITE_TEXT: {
      const void* text = FDriver->sqlite3_column_text16(FStatement, column);
      data.SetData(field, text, FDriver->sqlite3_column_bytes16(FStatement, column));
      break;
    }
    case SQLITE_BLOB: {
      const void* blob = FDriver->sqlite3_column_blob(FStatement, column);
      data.SetData(field, blob, FDriver->sqlite3_column_bytes(FStatement, column));
      break;
    }
    default:
      return; // NULL: no data, no bytes
    }
    data.SetHasData(field, true);
  }

  TFieldDefs FFields;
  TSQLite3Driver* FDriver = nullptr;
  sqlite3* FDb = nullptr;
  sqlite3_stmt* FStatement = nullptr;
  std::unique_ptr<TDLBufferedData> FStore;
  QString FKeyFieldNames;
  qint64 FLastRowNo = 0;
  bool FAllRead = false;
  std::vector<qint64> FLoadedOffsets;
  bool FContinueReading = false;
  qint64 FNextRow = -1;
  int FPeakHeld = 0;
};
