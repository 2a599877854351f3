#pragma once
// The model of the data tab: one table data set that shows the table, view or virtual table chosen in
// the schema tree and follows every change of it. Another tab's SQL, another program writing the
// file, a schema change, new type mappings or a display option reopen it; each reopen keeps the
// current record (by its key values) and the column sort. Row changes only re-read the rows; a schema
// change, new type mappings or the record-number column rebuild the fields.
//
// The model looks at no window: the data tab's view factory binds whether the main window is the
// active one to MainFormActive and whether a grid cell editor has the focus to GridEditing.

#include "DateTimeTypes.h"
#include "RefreshWatch.h"
#include "SQLite3.Database.h"
#include "SQLite3.Table.h"
#include "UI.ViewModel.h"

#include <QPointer>
#include <QString>
#include <memory>

class IAsync;
class TDLSQLiteDatabase;
class TDLSQLiteMetadata;

class TQuenlorDataViewModel : public TViewModel {
  Q_OBJECT
  Q_PROPERTY(TDLTable* DataSet READ DataSet)
  Q_PROPERTY(QObject* CurrentObject READ CurrentObject WRITE SetCurrentObject)
  Q_PROPERTY(bool ShowImages READ ShowImages WRITE SetShowImages)
  Q_PROPERTY(int MaxBlobSize READ MaxBlobSize WRITE SetMaxBlobSize)
  Q_PROPERTY(bool ShowRecordNumbers READ ShowRecordNumbers WRITE SetShowRecordNumbers)
  Q_PROPERTY(bool ShowRecordCount READ ShowRecordCount WRITE SetShowRecordCount)
  Q_PROPERTY(DateTimeTypes::TNumTimeType NumTimeType READ NumTimeType WRITE SetNumTimeType)
  Q_PROPERTY(bool MainFormActive READ MainFormActive WRITE SetMainFormActive)
  Q_PROPERTY(bool GridEditing READ GridEditing WRITE SetGridEditing)
  Q_PROPERTY(QString Unreadable READ Unreadable)

public:
  Q_INVOKABLE explicit TQuenlorDataViewModel(QObject* parent = nullptr);
  // The scheduler goes first: neither the periodic check nor a queued reopen runs on a dying model.
  ~TQuenlorDataViewModel() override;

  // ---- Published properties ----------------------------------------------------------------------
  // Every setter stores and notifies only on a change. "Reopens" below: when the data set is open in
  // browse state and AutoRefreshData is on, a reopen is scheduled.

  TDLTable* DataSet() const { return FDataSet.get(); }
  // The schema item shown (table, view or virtual table); not owned. A change points the data set at
  // the item's connection and table, closed, and schedules its opening when AutoRefreshData is on.
  QObject* CurrentObject() const { return FCurrentObject.data(); }
  void SetCurrentObject(QObject* Value);
  // Also the data set's blob caching; reopens.
  bool ShowImages() const { return FShowImages; }
  void SetShowImages(bool Value);
  // A copy of the process-wide limit (the main view model writes the limit itself); reopens.
  int MaxBlobSize() const { return FMaxBlobSize; }
  void SetMaxBlobSize(int Value);
  // The record-number column first; the next reopen rebuilds the fields.
  bool ShowRecordNumbers() const { return FShowRecordNumbers; }
  void SetShowRecordNumbers(bool Value);
  // The data set's record counting, read and written through.
  bool ShowRecordCount() const;
  void SetShowRecordCount(bool Value);
  DateTimeTypes::TNumTimeType NumTimeType() const { return FNumTimeType; }
  void SetNumTimeType(DateTimeTypes::TNumTimeType Value);
  // What the view factory tells of the windows. Both start false: nothing reopens by itself until
  // they are bound. A reopen due while another window is active runs once this turns true.
  bool MainFormActive() const { return FMainFormActive; }
  void SetMainFormActive(bool Value);
  bool GridEditing() const { return FGridEditing; }
  void SetGridEditing(bool Value);
  // Why no rows are shown, where another program's lock keeps the table from being read now (the
  // table is read again meanwhile); empty otherwise.
  QString Unreadable() const { return FUnreadable; }

  // ---- Published methods (bound by name) ---------------------------------------------------------

  // The open-database list's change event: a change of the shown table's database is checked at once.
  Q_INVOKABLE void MetadataChange(QObject* Sender);
  // The main view model's event: the next reopen rebuilds the fields.
  Q_INVOKABLE void TypeMappingsChanged(QObject* Sender);
  // The tab's Refresh button: reopens now. An error the fields cannot recover from is shown.
  Q_INVOKABLE void Refresh();
  // The same, as the button's click event is bound by name.
  Q_INVOKABLE void Refresh(QObject* Sender) {
    (void)Sender;
    Refresh();
  }

  // ---- Operations --------------------------------------------------------------------------------

  void OpenCurrentObject();
  // The fields from the column cache's list for this alias and table (a list that no longer fits
  // the table is dropped from the cache), the key columns always among them. Opens the data set.
  void RebuildFields();
  // Marks a reopen as pending and queues Reopen once.
  void ScheduleReopen();
  // Re-reads the rows (or, after a schema change, new type mappings or a change of
  // ShowRecordNumbers, rebuilds the fields), then goes back to the record that was current. An error
  // closes the data set; it is written to the diagnostic log, once while it repeats.
  void Reopen();
  // Every 100 ms: schedules a reopen when the connection saw a change since the last (re)open.
  void CheckRefresh();
  bool IsGridEditing() const { return FGridEditing; }
  bool RefreshPending() const { return FRefreshPending; }

private:
  using TVersions = TRefreshWatch::TVersions;
  static TDLSQLiteMetadata* MetadataOf(QObject* Item);
  bool AutoRefreshData() const;
  void ReopenIfBrowsing();
  void DoReopen(bool ShowErrors);
  // The change checks run while the main window is active and rows are open (FWatch).
  void WatchDatabase();
  bool MayCheck() const { return FMainFormActive && FDataSet->Active(); }

  std::unique_ptr<TDLTable> FDataSet;
  QPointer<QObject> FCurrentObject;
  bool FShowImages = false;
  bool FRefreshPending = false;
  bool FShowRecordNumbers = false;
  int FMaxBlobSize = 0;
  DateTimeTypes::TNumTimeType FNumTimeType = DateTimeTypes::ntJulianDay;
  bool FTypeMappingsChanged = false;
  bool FShowRecordNumbersChanged = false;
  bool FMainFormActive = false;
  bool FGridEditing = false;
  bool FReopening = false;
  // The error of the last failed reopen, so that a repeating one is logged once.
  QString FLastError;
  QString FUnreadable;
  void SetUnreadable(const QString& Value);
  std::shared_ptr<IAsync> FAsync;
  // Last: it goes first, so no check runs on a half-freed model.
  TRefreshWatch FWatch;
};
