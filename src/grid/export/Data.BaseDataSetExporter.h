#pragma once
// The settings every row writer shares: which data set, which records (by record number, by
// bookmark, or all), which fields, where notes go and who hears of progress. The writing itself is
// TDataSetExporter's and its subclasses'.

#include "DataSet.h"

#include <QList>
#include <QStringList>
#include <functional>

// Bookmarks of records to write, in the order they are written.
using TBookmarkArray = QList<TBookmark>;

class TBaseDataSetExporter;
// Count: the records written so far.
using TExportProgressEvent = std::function<void(TBaseDataSetExporter* Sender, qint64 Count)>;

class TBaseDataSetExporter {
public:
  TBaseDataSetExporter() = default;
  virtual ~TBaseDataSetExporter() = default;
  TBaseDataSetExporter(const TBaseDataSetExporter&) = delete;
  TBaseDataSetExporter& operator=(const TBaseDataSetExporter&) = delete;

  // Not owned.
  TDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TDataSet* Value) { FDataSet = Value; }
  // Record numbers (RecNo) to write in this order; empty: not used.
  const QList<qint32>& RecordNumbers() const { return FRecordNumbers; }
  void SetRecordNumbers(const QList<qint32>& Value) { FRecordNumbers = Value; }
  // Used only when there are no record numbers; empty: every record.
  const TBookmarkArray& Bookmarks() const { return FBookmarks; }
  void SetBookmarks(const TBookmarkArray& Value) { FBookmarks = Value; }
  // Empty: every visible data field, in field order (filled in by the first export).
  const QStringList& FieldNames() const { return FFieldNames; }
  void SetFieldNames(const QStringList& Value) { FFieldNames = Value; }
  // Not owned; may be null.
  QStringList* ErrorLog() const { return FErrorLog; }
  void SetErrorLog(QStringList* Value) { FErrorLog = Value; }
  const TExportProgressEvent& OnProgress() const { return FOnProgress; }
  void SetOnProgress(TExportProgressEvent Value) { FOnProgress = std::move(Value); }

protected:
  TDataSet* FDataSet = nullptr;
  QList<qint32> FRecordNumbers;
  QStringList FFieldNames;
  TBookmarkArray FBookmarks;
  QStringList* FErrorLog = nullptr;
  TExportProgressEvent FOnProgress;
};
