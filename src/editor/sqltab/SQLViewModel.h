#pragma once
// The model of one SQL tab: the script text and what the editor reports of it (selection, caret
// line), the result query shown under the editor, and three status texts. It runs scripts on the main
// thread: a script is cut into statements and dot-commands, statements get their parameters from
// dot-commands, from a per-tab cache of the texts typed before or from a prompt, the last statement
// that returns rows is opened as the tab's result and every other statement is executed. While a
// result is shown it is re-run when the database changes underneath it (auto refresh).
//
// The model never looks at windows: the SQL tab's view factory binds what it must know of them
// (whether the main form or the options form is active, whether a grid cell editor has the focus) to
// MainFormActive, OptionsFormActive and GridEditing, and binds the view's methods to the events.

#include "Binding.Action.h"
#include "DB.Params.h"
#include "DateTimeTypes.h"
#include "SQLite3.Metadata.h"
#include "SQLite3.Query.h"
#include "SQLite3.SplitSQL.h"
#include "System.HiresTimer.h"
#include "TextEncoding.h"
#include "RefreshWatch.h"
#include "UI.ViewModel.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class IAsync;
class TDLSQLiteDatabase;
class TStoppableBusyWait;

// The event that asks the view for SQL: the handler writes the text into *SQL. Bound by name like a
// notify event (registered by SQLViewModelModuleStart).
class TGetSQLEventSourceInfo : public TActionSourceInfo {
  Q_OBJECT

public:
  using TActionSourceInfo::TActionSourceInfo;

public slots:
  void EventHandler(QObject* Sender, QString* SQL) { CallHandlers(Sender, SQL); }
};

const TEventType& GetSQLEventType();

class TQuenlorSQLViewModel : public TViewModel {
  Q_OBJECT
  Q_PROPERTY(QString SQL READ SQL WRITE SetSQL)
  Q_PROPERTY(QString SelectedSQL READ SelectedSQL WRITE SetSelectedSQL)
  Q_PROPERTY(QString CurrentSQLLine READ CurrentSQLLine WRITE SetCurrentSQLLine)
  Q_PROPERTY(bool HasSQL READ HasSQL WRITE SetHasSQL)
  Q_PROPERTY(bool HasSelectedSQL READ HasSelectedSQL WRITE SetHasSelectedSQL)
  Q_PROPERTY(bool HasCurrentSQLLine READ HasCurrentSQLLine WRITE SetHasCurrentSQLLine)
  Q_PROPERTY(TDLSQLiteMetadata* Metadata READ Metadata WRITE SetMetadata)
  Q_PROPERTY(TDLQuery* DataSet READ DataSet)
  Q_PROPERTY(bool ShowImages READ ShowImages WRITE SetShowImages)
  Q_PROPERTY(bool ShowRecordNumbers READ ShowRecordNumbers WRITE SetShowRecordNumbers)
  Q_PROPERTY(bool ShowRecordCount READ ShowRecordCount WRITE SetShowRecordCount)
  Q_PROPERTY(int MaxBlobSize READ MaxBlobSize WRITE SetMaxBlobSize)
  Q_PROPERTY(DateTimeTypes::TNumTimeType NumTimeType READ NumTimeType WRITE SetNumTimeType)
  Q_PROPERTY(QString QueryStatus READ QueryStatus WRITE SetQueryStatus)
  Q_PROPERTY(QString RowsAffectedStatus READ RowsAffectedStatus WRITE SetRowsAffectedStatus)
  Q_PROPERTY(QString RecordNumberStatus READ RecordNumberStatus WRITE SetRecordNumberStatus)
  Q_PROPERTY(bool MainFormActive READ MainFormActive WRITE SetMainFormActive)
  Q_PROPERTY(bool OptionsFormActive READ OptionsFormActive WRITE SetOptionsFormActive)
  Q_PROPERTY(bool GridEditing READ GridEditing WRITE SetGridEditing)
  Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
  Q_PROPERTY(bool Saved READ Saved WRITE SetSaved)
  Q_PROPERTY(QString Encoding READ Encoding)
  Q_PROPERTY(QString FileNameCaption READ FileNameCaption)
  Q_PROPERTY(QString FileNameHint READ FileNameHint)

public:
  Q_INVOKABLE explicit TQuenlorSQLViewModel(QObject* parent = nullptr);
  // The scheduler goes first: the periodic check and a queued refresh never run on a dying model.
  ~TQuenlorSQLViewModel() override;

  // ---- Published properties ----------------------------------------------------------------------
  // Every setter stores and notifies only when the value changed.

  // The three texts are asked of the editor when read (OnGetSQL and its kin), so that typing copies
  // no text; a model without an editor keeps what it was given.
  QString SQL() const;
  void SetSQL(const QString& Value);
  // The editor's selection, or its whole text when nothing is selected.
  QString SelectedSQL() const;
  void SetSelectedSQL(const QString& Value);
  QString CurrentSQLLine() const;
  void SetCurrentSQLLine(const QString& Value);
  // Whether each of the three holds more than blanks: what the commands' states follow on every key.
  bool HasSQL() const { return FHasSQL; }
  void SetHasSQL(bool Value);
  bool HasSelectedSQL() const { return FHasSelectedSQL; }
  void SetHasSelectedSQL(bool Value);
  bool HasCurrentSQLLine() const { return FHasCurrentSQLLine; }
  void SetHasCurrentSQLLine(bool Value);
  // The schema model of the database the tab works on; not owned. Setting it records the
  // connection's versions as last seen and clears the status texts.
  TDLSQLiteMetadata* Metadata() const { return FMetadata.data(); }
  void SetMetadata(TDLSQLiteMetadata* Value);
  TDLQuery* DataSet() const { return FQuery.get(); }
  // Also the result's blob caching; a result open in browse state is re-run at once (auto refresh on).
  bool ShowImages() const { return FShowImages; }
  void SetShowImages(bool Value);
  bool ShowRecordNumbers() const { return FShowRecordNumbers; }
  void SetShowRecordNumbers(bool Value);
  // The result query's record counting.
  bool ShowRecordCount() const;
  void SetShowRecordCount(bool Value);
  int MaxBlobSize() const { return FMaxBlobSize; }
  void SetMaxBlobSize(int Value);
  DateTimeTypes::TNumTimeType NumTimeType() const { return FNumTimeType; }
  void SetNumTimeType(DateTimeTypes::TNumTimeType Value);
  QString QueryStatus() const { return FQueryStatus; }
  void SetQueryStatus(const QString& Value);
  QString RowsAffectedStatus() const { return FRowsAffectedStatus; }
  void SetRowsAffectedStatus(const QString& Value);
  QString RecordNumberStatus() const { return FRecordNumberStatus; }
  void SetRecordNumberStatus(const QString& Value);
  // What the view factory tells of the windows.
  bool MainFormActive() const { return FMainFormActive; }
  void SetMainFormActive(bool Value);
  bool OptionsFormActive() const { return FOptionsFormActive; }
  void SetOptionsFormActive(bool Value);
  bool GridEditing() const { return FGridEditing; }
  void SetGridEditing(bool Value);

  // ---- Operations --------------------------------------------------------------------------------

  // Run SelectedSQL, CurrentSQLLine, the statement under the caret.
  Q_INVOKABLE void ExecuteSQL();
  Q_INVOKABLE void ExecuteSQLCurrentLine();
  Q_INVOKABLE void ExecuteSQLCurrentStatement();
  // What the OnGetCurrentSQLStatement handlers write; empty when none is bound.
  Q_INVOKABLE QString GetCurrentSQLStatement();
  // SQL formatted as a script; the parser's error passes and the text stays.
  Q_INVOKABLE void FormatSQL();
  Q_INVOKABLE void ShowSQLResults();
  // The view's Stop: no later piece of the run starts.
  Q_INVOKABLE void QueryAborted(QObject* Sender);
  Q_INVOKABLE void TypeMappingsChanged(QObject* Sender);
  // The open-database list's OnChange: a change of the result's own database is checked at once, also
  // while the tab is not selected.
  Q_INVOKABLE void MetadataChange(QObject* Sender);
  // The status texts stay: they are the last run's until the next run.
  void SetSelected(bool Value) override;

  // Runs a script: see docs/sql-tab.md. An engine error, "Extended syntax error" or an error of the
  // prompt ends the run and passes on after the end status is set and OnQueryStopped is raised; what
  // ran before stays done.
  void RunScript(const QString& Script);

  // ---- The script file (SQLViewModel.Files.cpp) --------------------------------------------------

  // The tab's file, empty for an untitled tab. Setting it or Saved updates the caption.
  QString FileName() const { return FFileName; }
  void SetFileName(const QString& Value);
  // The text equals what was last read or written.
  bool Saved() const { return FSaved; }
  void SetSaved(bool Value);
  // The name of the encoding of the file the text came from; empty for a tab never loaded from a file.
  QString Encoding() const { return FEncoding ? FEncoding->EncodingName() : QString(); }
  const std::optional<TEncoding>& TextEncoding() const { return FEncoding; }
  void SetTextEncoding(const std::optional<TEncoding>& Value);
  // "report.sql" or "<Untitled>", with "*" in front while not saved; the tab's Title too.
  QString FileNameCaption() const { return FFileNameCaption; }
  // The full path ("*" in front while not saved), or empty.
  QString FileNameHint() const { return FFileNameHint; }
  void UpdateFileNameCaption();

  // Loads a script in its detected encoding; an empty name asks for one. A tab with unsaved text asks
  // "Save SQL script?" first; a cancelled question or dialog changes nothing. A file of a settings
  // folder opens untitled and stays out of the recent list.
  Q_INVOKABLE void Open(const QString& FileName = QString());
  // SaveAs with FileName.
  Q_INVOKABLE bool Save();
  // Writes the script in its encoding (UTF-8 with its mark when none) through a temporary file that
  // replaces the target only when complete; an empty name asks for one. Answers Saved afterwards.
  // A text the 8-bit encoding cannot hold is written as UTF-8 with a mark only when the user agrees;
  // with MayAsk false it is refused with an error instead.
  Q_INVOKABLE bool SaveAs(const QString& FileName = QString(), bool MayAsk = true);
  Q_INVOKABLE void DropFile(QObject* Sender, const QString& FileName);
  // The editor's text changed: the copy held here is out of date and the tab is no longer saved.
  Q_INVOKABLE void EditorSQLChange(QObject* Sender);
  // True when the tab may close: saved, or the user answered the question (Yes saves).
  Q_INVOKABLE bool CanClose();
  // The file dialog; true with the chosen name in FileName.
  virtual bool PromptSQLFileName(QString& FileName, bool SaveMode);
  // A file directly inside the common or the user data folder's "Settings" folder.
  static bool IsSettingsFolderFile(const QString& FileName);
  // The file an untitled tab is kept in between runs; empty until its owner gives it one.
  QString GeneratedFileName() const { return FGeneratedFileName; }
  void SetGeneratedFileName(const QString& Value) { FGeneratedFileName = Value; }

  // ---- Auto refresh ------------------------------------------------------------------------------

  // Schedules a refresh when the result is due one; see docs/sql-tab.md.
  void CheckRefresh();
  // Marks a refresh as pending and queues RefreshResult once.
  void ScheduleRefresh();
  // Re-runs the result, keeping its order and current row. A statement that no longer prepares closes
  // it; another connection's lock leaves the rows as they are, says so and is retried at a later check.
  void RefreshResult();
  bool RefreshPending() const { return FRefreshPending; }

  // "%d ms".
  static QString FormatMilliseconds(qint64 Milliseconds);

signals:
  // TGetSQLEvent: asks the view for the statement under the caret.
  void OnGetCurrentSQLStatement(QObject* Sender, QString* SQL);
  // TGetSQLEvent: ask the editor for its text, its selection (or text) and its caret line.
  void OnGetSQL(QObject* Sender, QString* SQL);
  void OnGetSelectedSQL(QObject* Sender, QString* SQL);
  void OnGetCurrentSQLLine(QObject* Sender, QString* SQL);
  // At the start and the end of every run, the empty ones included.
  void OnQueryStarted(QObject* Sender);
  void OnQueryStopped(QObject* Sender);
  // Asks the view to show the result pane.
  void OnShowSQLResults(QObject* Sender);
  // Around a refresh's re-run of the result: the view offers Stop while the window waits for it.
  void OnRefreshStarted(QObject* Sender);
  void OnRefreshStopped(QObject* Sender);

private:
  using TVersions = TRefreshWatch::TVersions;

  // Emits Which for the editor to fill Text; false when no editor listens.
  template <typename Signal>
  bool AskEditor(Signal Which, QString& Text) const;
  // The index of the piece opened as the result, -1 for none: the last statement whose prepared form
  // has result columns.
  qsizetype FindResultPiece(const QString& Script, const std::vector<TSQLRange>& Pieces, TDLSQLiteDatabase* Database);
  bool MayReturnRows(QStringView Piece, TDLSQLiteDatabase* Database);
  void RunDotCommand(const QString& Piece, TParams& ScriptParams);
  // Runs the statements of SQL in turn (the result piece: opens it as the result).
  void RunStatement(const QString& SQL, const TParams& ScriptParams, bool IsResult);
  // Between two statements of a run, at most every PumpIntervalMs: the connection's progress event,
  // as the engine raises it inside a long statement. False when the run is to stop.
  bool PumpBetweenStatements(TDLSQLiteDatabase* Database);
  static constexpr qint64 PumpIntervalMs = 10;
  // Asks for the value of every parameter still without one; false when the user cancelled.
  bool AskParamValues(TParams& Params);
  void SetRunStatus(qint64 Milliseconds, bool Aborted);
  // Runs a check of the run's end (the schema model's, the connection's change notices): its
  // failure is logged, never shown; after a failed run (Failing) it does not wait for locks.
  void EndOfRunCheck(TDLSQLiteDatabase* Database, const std::function<void()>& Check);
  // Opens the result query on its first row, its fields rebuilt.
  void OpenResult();
  void RebuildResultFields();
  // The result is open in browse state, one statement, read-only and row-returning: the kind of result
  // that auto refresh may re-run.
  bool ResultRefreshable() const;
  bool AutoRefreshData() const;
  // The change checks run while the tab is selected, the main window active and a result open that
  // auto refresh may re-run (FWatch).
  void WatchDatabase();
  bool MayCheck() const { return Selected() && FMainFormActive && ResultRefreshable(); }
  // The engine's answer to a stop: the statement interrupted, or its wait for a lock given up.
  static bool IsStopAnswer(const ESQLiteException& E);

  std::unique_ptr<TDLQuery> FQuery;
  mutable QString FSQL;
  QPointer<TDLSQLiteMetadata> FMetadata;
  bool FShowImages = false;
  bool FRefreshPending = false;
  QString FSelectedSQL;
  QString FCurrentSQLLine;
  // FSQL is older than the editor's text.
  mutable bool FSQLStale = false;
  bool FHasSQL = false;
  bool FHasSelectedSQL = false;
  bool FHasCurrentSQLLine = false;
  THiresTimer FTimer;
  // Since the run's last look between statements.
  QElapsedTimer FSincePump;
  QString FQueryStatus;
  // The last text typed for each parameter name; lives as long as the tab.
  QHash<QString, QString> FParamCache;
  bool FShowRecordNumbers = false;
  QString FRowsAffectedStatus;
  QString FRecordNumberStatus;
  bool FQueryAborted = false;
  int FMaxBlobSize = 0;
  DateTimeTypes::TNumTimeType FNumTimeType = DateTimeTypes::ntJulianDay;
  bool FMainFormActive = false;
  bool FOptionsFormActive = false;
  bool FGridEditing = false;
  // A run is in progress (a prompt's event loop may run the periodic check meanwhile).
  bool FRunning = false;
  // A parameter prompt of the current run was cancelled.
  bool FRunCancelled = false;
  // The last run ended with an error: its status stays until the next run.
  bool FRunFailed = false;
  // A transaction was open when the run's current statement began.
  bool FInTransactionBefore = false;
  // The run's wait for another program's lock, told where each of the user's statements begins.
  TStoppableBusyWait* FLockWait = nullptr;
  // The open result may be re-run by auto refresh (decided when it was opened; never after the
  // user stopped its loading).
  bool FResultReadOnly = false;
  // The status text of a postponed refresh, replaced when the refresh succeeds.
  QString FPostponedStatus;
  QString FFileName;
  bool FSaved = true;
  std::optional<TEncoding> FEncoding;
  QString FFileNameCaption;
  QString FFileNameHint;
  QString FGeneratedFileName;
  std::shared_ptr<IAsync> FAsync;
  // Last: it goes first, so no check runs on a half-freed model. Its Last() are the versions when the
  // result was opened or last refreshed.
  TRefreshWatch FWatch;
};

// Registers TGetSQLEvent with the action binding (after ActionBindingModuleStart) and the class.
void SQLViewModelModuleStart();
