#pragma once
// The visible part of an SQL tab: the SQL editor on top, a row with the result's navigator, Execute,
// Stop Query and the file name, and under a splitter the result pane (the data grid, or the rows as a
// read-only text table: the pane it shares with the data tab, ResultPane.h). The SQL tab's view
// factory binds it by name to the tab's view model, the main view model and the settings.
//
// While a statement runs on the main thread the view's stoppable run (Grid.StoppableRun.h) watches the
// connection's progress: from three seconds into the run, at most every 10 ms, the Stop button gets
// its input (and only it: typing waits until the run ends, and the program's timers and deferred
// calls run after it).

#include "Button.h"
#include "DB.DataSource.h"
#include "MetadataList.h"
#include "SQLiteDBGrid.h"
#include "SQLEditor.h"
#include "UI.Settings.Intf.h"
#include "ViewPanel.h"

#include <QMenu>

#include <QElapsedTimer>
#include <QFont>
#include <QPointer>
#include <QString>
#include <memory>

class TDataSet;
class TDragDrop;
class TDroqDBNavigator;
class QLabel;
class TDroqRichEdit;
class TDroqSplitter;
class TResultPane;
class TFont;
class TDLSQLiteDatabase;
class TDLSQLDataSet;
class TStoppableRun;

class TQuenlorSQLView : public TViewPanel {
  Q_OBJECT
  Q_PROPERTY(QString SQL READ SQL WRITE SetSQL)
  // Read from the editor when asked: a keystroke copies no text. What must follow every key (whether
  // there is anything to run) is carried by the Has* flags, announced by OnChange.
  Q_PROPERTY(QString SelectedSQL READ SelectedSQL)
  Q_PROPERTY(QString CurrentSQLLine READ CurrentSQLLine)
  Q_PROPERTY(bool HasSQL READ HasSQL)
  Q_PROPERTY(bool HasSelectedSQL READ HasSelectedSQL)
  Q_PROPERTY(bool HasCurrentSQLLine READ HasCurrentSQLLine)
  Q_PROPERTY(QString FileNameCaption READ FileNameCaption WRITE SetFileNameCaption)
  Q_PROPERTY(QString FileNameHint READ FileNameHint WRITE SetFileNameHint)
  Q_PROPERTY(UISettingsTypes::TShowResults ShowResults READ ShowResults WRITE SetShowResults)
  Q_PROPERTY(int MaxTextSize READ MaxTextSize WRITE SetMaxTextSize)
  Q_PROPERTY(TFont* EditorFont READ EditorFont WRITE SetEditorFont)
  Q_PROPERTY(TMetadataList* MetadataList READ MetadataList WRITE SetMetadataList)
  // The data source's data set (the model's result); data sets are QObjects only as their classes.
  Q_PROPERTY(QObject* DataSet READ DataSetObject WRITE SetDataSetObject)
  Q_PROPERTY(TDataSource* DataSource READ DataSource)
  Q_PROPERTY(TSQLiteDBGrid* Grid READ Grid)
  Q_PROPERTY(TDroqSQLEditor* SQLEditor READ SQLEditor)
  Q_PROPERTY(TDroqButton* ExecuteButton READ ExecuteButton)
  Q_PROPERTY(QMenu* SQLPopupMenu READ SQLPopupMenu)

public:
  Q_INVOKABLE explicit TQuenlorSQLView(QWidget* Owner = nullptr);
  ~TQuenlorSQLView() override;

  QString SQL() const;
  void SetSQL(const QString& Value);
  QString SelectedSQL() const { return GetSelectedText(); }
  QString CurrentSQLLine() const;
  // Whether the text, the selection (the text when nothing is selected) and the caret line hold more
  // than blanks; each looks only as far as the first character that is not one.
  bool HasSQL() const { return FHasSQL; }
  bool HasSelectedSQL() const { return FHasSelectedSQL; }
  bool HasCurrentSQLLine() const { return FHasCurrentSQLLine; }
  QString FileNameCaption() const { return FFileNameCaption; }
  void SetFileNameCaption(const QString& Value);
  QString FileNameHint() const { return FFileNameHint; }
  void SetFileNameHint(const QString& Value);
  TShowResults ShowResults() const;
  void SetShowResults(TShowResults Value);
  int MaxTextSize() const;
  void SetMaxTextSize(int Value);
  // Setting it sets the font of the text pane, of the editor and of its gutter; reading it gives the
  // text pane's.
  TFont* EditorFont() const;
  void SetEditorFont(TFont* Value);
  // The font the editor shows for the configured one: the system's fixed-pitch font, at the
  // configured size and style, when this system lacks the configured family.
  static QFont ShownEditorFont(const QFont& Configured);

  TMetadataList* MetadataList() const { return FMetadataList; }
  // The result grid reads the foreign keys of the result's table from it too.
  void SetMetadataList(TMetadataList* Value);

  TDataSet* DataSet() const;
  void SetDataSet(TDataSet* Value);
  QObject* DataSetObject() const { return dynamic_cast<QObject*>(DataSet()); }
  void SetDataSetObject(QObject* Value) { SetDataSet(dynamic_cast<TDataSet*>(Value)); }
  TDataSource* DataSource() const { return FDataSource; }
  TDroqSQLEditor* SQLEditor() const { return FSQLEditor; }
  TDroqButton* ExecuteButton() const { return FExecuteButton; }
  TDroqButton* StopButton() const { return FStopButton; }
  QMenu* SQLPopupMenu() const { return FSQLPopupMenu; }
  TSQLiteDBGrid* Grid() const { return FGrid; }
  TDroqDBNavigator* Navigator() const { return FNavigator; }
  TDroqRichEdit* TextResults() const { return FTextResults; }
  QLabel* FileNameLabel() const { return FFileNameLabel; }
  QWidget* BottomPanel() const { return FBottomPanel; }
  QWidget* TopPanel() const { return FTopPanel; }
  QWidget* SQLEditorPanel() const { return FSQLEditorPanel; }
  bool QueryInProgress() const;
  TStoppableRun* StoppableRun() const { return FStop.get(); }

  // The editor's whole text when nothing is selected, else the selected characters.
  QString GetSelectedText() const;

  // The methods the factory binds to the model's events.
  Q_INVOKABLE void GetCurrentSQLStatement(QObject* Sender, QString* SQL);
  Q_INVOKABLE void GetSQL(QObject* Sender, QString* SQL);
  Q_INVOKABLE void GetSelectedSQL(QObject* Sender, QString* SQL);
  Q_INVOKABLE void GetCurrentSQLLine(QObject* Sender, QString* SQL);
  Q_INVOKABLE void QueryStarted(QObject* Sender);
  Q_INVOKABLE void QueryStopped(QObject* Sender);
  // A refresh re-runs the result on its own connection: Stop is offered as for a run, and the focus
  // and the result pane stay as they are.
  Q_INVOKABLE void RefreshStarted(QObject* Sender);
  Q_INVOKABLE void RefreshStopped(QObject* Sender);
  Q_INVOKABLE void ShowSQLResults(QObject* Sender);
  Q_INVOKABLE void HighlightersChange(QObject* Sender);

  // The statement under the caret Position (an index into Text): see docs/sql-tab.md.
  static QString CurrentStatementAt(const QString& Text, qsizetype Position);

  void ApplyShowResults();
  void ShowTextResults();
  // Called by the factory when all bindings are made.
  void AfterBinding();
  void LayoutControls();
  void FirstLayout();

  QWidget* GetDefaultControl() override;
  void DisplayChanged() override;

signals:
  // One of the Has* flags changed.
  void OnChange(QObject* Sender);
  // The text changed (typed, pasted, set).
  void OnSQLChange(QObject* Sender);
  void OnDropFile(QObject* Sender, const QString& FileName);
  void OnGridDblClick(QObject* Sender);
  void OnQueryAborted(QObject* Sender);
  void OnOpenRecentSQLScript(QObject* Sender, const QString& FileName);

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

private:
  void BuildControls();
  void EditorChanged();
  // Reads the Has* flags again and announces them when one changed.
  void UpdateEditorState();
  bool AnyNonBlank(long From, long To) const;
  void GuideChanged(QObject* Sender, const QString& PropertyName);
  TDLSQLiteDatabase* CurrentConnection() const;
  void FilesDropped(QObject* Sender, const QPoint& Point, const QStringList& Files);
  void RecentScriptChosen(const QString& FileName);
  // The caption, elided to the label's width.
  void UpdateFileNameLabel();

  QWidget* FMainPanel = nullptr;
  QWidget* FSQLEditorPanel = nullptr;
  TDroqSQLEditor* FSQLEditor = nullptr;
  TDroqSplitter* FSplitter = nullptr;
  QWidget* FButtonsPanel = nullptr;
  QWidget* FBottomPanel = nullptr;
  QWidget* FTopPanel = nullptr;
  // Makes the grid, the navigator, the text pane and the data source below, and keeps the results
  // mode, the text limit and the text font.
  std::unique_ptr<TResultPane> FResults;
  TDataSource* FDataSource = nullptr;
  TSQLiteDBGrid* FGrid = nullptr;
  TDroqDBNavigator* FNavigator = nullptr;
  TDroqButton* FExecuteButton = nullptr;
  TDroqButton* FStopButton = nullptr;
  QLabel* FFileNameLabel = nullptr;
  QMenu* FSQLPopupMenu = nullptr;
  QString FFileNameHint;
  QString FFileNameCaption;
  TDroqRichEdit* FTextResults = nullptr;
  bool FHasSQL = false;
  bool FHasSelectedSQL = false;
  bool FHasCurrentSQLLine = false;
  TDragDrop* FFileDragDrop = nullptr;
  bool FInitialized = false;
  QPointer<TMetadataList> FMetadataList;
  // Stop for a run, a refresh and the result's own long work (a sort, a filter, a window of rows).
  std::unique_ptr<TStoppableRun> FStop;
};

void SQLViewModuleStart();
