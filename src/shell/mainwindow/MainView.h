#pragma once
// The main window's view. TQuenlorMainViewPanel is not a control itself: owned by the main form, it
// builds the window's controls (header bar, schema tree and splitter, the document tabs, the bar
// manager with menu bar, toolbars and popup menus, the status bar) inside a frame that fills the form.
// It never calls the main view model: what it shows arrives through published properties, what the
// user does leaves through published events and announced properties, all bound by name by the main
// view factory (MainViewFactory.h).
//
// While it exists the panel is also the program's progress sink, the provider of the three shared
// popup menus (PopupServices.Intf.h) and the tracker of the focused control and the current data grid.
// See docs/main-window.md.

#include "DataSet.h"
#include "Graphics.h"
#include "PopupServices.Intf.h"
#include "System.NotifyProperty.h"
#include "MenuActions.h"
#include "UI.Progress.h"
#include "UI.TreeViewAdapter.Intf.h"

#include <QMenu>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

class IAsync;
class QLabel;
class QMainWindow;
class QToolBar;
class THeldExceptionReports;
class TDataGrid;
class TDroqPageControl;
class TDroqSplitter;
class TDroqStatusBar;
class TDroqButton;
class TStoppableRun;
class TDroqTabSheet;
class TFontTarget;
class TSchemaTreePanel;
class TThreadTimer;
class TViewForm;

// Applies a settings font (bound by name) to a few widgets.
class TFontTarget : public QObject {
  Q_OBJECT
  Q_PROPERTY(TFont* Font READ Font WRITE SetFont)

public:
  explicit TFontTarget(QObject* Parent) : QObject(Parent) {}
  void AddWidget(QWidget* Widget) { FWidgets.append(Widget); }
  TFont* Font() const { return nullptr; }
  void SetFont(TFont* Value);

private:
  QList<QPointer<QWidget>> FWidgets;
};

// The bar manager of the main window: its icon size is bound to the settings both ways, so a change
// of the size raises OnLargeIconsChange.
class TDroqBarManager : public TBarManager {
  Q_OBJECT
  Q_PROPERTY(bool LargeIcons READ LargeIcons WRITE SetLargeIcons)

public:
  explicit TDroqBarManager(QObject* Parent);

signals:
  void OnLargeIconsChange(QObject* Sender);

protected:
  void LargeIconsChanged() override { emit OnLargeIconsChange(this); }
};

// A popup menu that says when it opens and closes.
class TDroqPopupMenu : public QMenu {
  Q_OBJECT

public:
  explicit TDroqPopupMenu(QWidget* Parent = nullptr);

signals:
  void OnPopup(QObject* Sender);
  void OnCloseUp(QObject* Sender);
};

// The panel answers the popup services and the progress sink through small objects of its own (one
// per interface, since the three popup interfaces share their operations' names).
class TQuenlorTextPopupService;
class TQuenlorDataPopupService;
class TQuenlorMainDataPopupService;

class TQuenlorMainViewPanel : public QObject, public INotifyPropertyChanged {
  Q_OBJECT
  Q_INTERFACES(INotifyPropertyChanged)
  Q_PROPERTY(QObject* CurrentItem READ CurrentItem WRITE SetCurrentItem)
  Q_PROPERTY(TDroqSelectionList* Selection READ Selection)
  Q_PROPERTY(ITreeViewAdapter* TreeViewAdapter READ TreeViewAdapter WRITE SetTreeViewAdapter)
  Q_PROPERTY(bool ShowObjectDetails READ ShowObjectDetails WRITE SetShowObjectDetails)
  Q_PROPERTY(bool ShowSystemTables READ ShowSystemTables WRITE SetShowSystemTables)
  Q_PROPERTY(bool ShowShadowTables READ ShowShadowTables WRITE SetShowShadowTables)
  Q_PROPERTY(bool GroupObjectsByType READ GroupObjectsByType WRITE SetGroupObjectsByType)
  Q_PROPERTY(bool GroupObjectsByAttached READ GroupObjectsByAttached WRITE SetGroupObjectsByAttached)
  Q_PROPERTY(QString FileDescription READ FileDescription WRITE SetFileDescription)
  Q_PROPERTY(QString DatabaseLabelCaption READ DatabaseLabelCaption WRITE SetDatabaseLabelCaption)
  Q_PROPERTY(QString ItemLabelCaption READ ItemLabelCaption WRITE SetItemLabelCaption)
  Q_PROPERTY(QString DriverLabelCaption READ DriverLabelCaption WRITE SetDriverLabelCaption)
  Q_PROPERTY(QString QueryStatus READ QueryStatus WRITE SetQueryStatus)
  Q_PROPERTY(QString RecordNumberStatus READ RecordNumberStatus WRITE SetRecordNumberStatus)
  Q_PROPERTY(QString RowsAffectedStatus READ RowsAffectedStatus WRITE SetRowsAffectedStatus)
  Q_PROPERTY(QString LookAndFeel READ LookAndFeel WRITE SetLookAndFeel)
  Q_PROPERTY(bool DisableUI READ DisableUI WRITE SetDisableUI)
  Q_PROPERTY(QObject* ActiveControl READ ActiveControl WRITE SetActiveControl)
  Q_PROPERTY(QObject* CurrentGrid READ CurrentGrid WRITE SetCurrentGrid)
  Q_PROPERTY(QObject* CurrentDataSet READ CurrentDataSet WRITE SetCurrentDataSet)
  Q_PROPERTY(TField* CurrentField READ CurrentField WRITE SetCurrentField)
  Q_PROPERTY(bool IsGridEditing READ IsGridEditing WRITE SetIsGridEditing)
  Q_PROPERTY(QObject* LastPopupTab READ LastPopupTab WRITE SetLastPopupTab)
  Q_PROPERTY(QMenu* TreePopupMenu READ TreePopupMenu)
  Q_PROPERTY(QMenu* TextPopupMenu READ TextPopupMenu)
  Q_PROPERTY(QMenu* DataPopupMenu READ DataPopupMenu)
  Q_PROPERTY(QMenu* MainDataPopupMenu READ MainDataPopupMenu)
  Q_PROPERTY(QMenu* SQLTabPopupMenu READ SQLTabPopupMenu)

public:
  // Builds the window's controls on Form (see docs/main-window.md for the order).
  explicit TQuenlorMainViewPanel(TViewForm* Form);
  ~TQuenlorMainViewPanel() override;

  // The panel that exists now, or null.
  static TQuenlorMainViewPanel* Current();
  // The window whose actions the tab views use: the main view's frame, where it built its menus, or
  // the main form.
  static QWidget* CommandsWindow();

  TViewForm* Form() const { return FForm; }
  // The frame filling the form that holds bars, tree, tabs and status bar.
  QMainWindow* Frame() const { return FFrame; }
  TDroqBarManager* BarManager() const { return FBarManager; }
  TDroqStatusBar* StatusBar() const { return FStatusBar; }
  // The Stop of the program's own writes (a paste, Empty Table, a design's Apply), in the status bar:
  // shown while such a write waits for another program's lock or runs long.
  TDroqButton* WriteStopButton() const { return FWriteStopButton; }
  QToolBar* HeaderPanel() const { return FHeaderPanel; }
  QLabel* DatabaseLabel() const { return FDatabaseLabel; }
  QLabel* ItemLabel() const { return FItemLabel; }
  QLabel* FileLabel() const { return FFileLabel; }
  QLabel* DriverLabel() const { return FDriverLabel; }
  TSchemaTreePanel* TreeView() const { return FTreeView; }
  TDroqSplitter* LeftSplitter() const { return FLeftSplitter; }
  TDroqPageControl* PageControl() const { return FPageControl; }
  // The page control inside the "SQL" tab, or null before the first SQL tab.
  TDroqPageControl* SQLPageControl() const;

  // ---- Published -----------------------------------------------------------------------------------

  QObject* CurrentItem() const;
  void SetCurrentItem(QObject* Value);
  TDroqSelectionList* Selection() const;
  ITreeViewAdapter* TreeViewAdapter() const;
  void SetTreeViewAdapter(ITreeViewAdapter* Value);
  bool ShowObjectDetails() const;
  void SetShowObjectDetails(bool Value);
  bool ShowSystemTables() const;
  void SetShowSystemTables(bool Value);
  bool ShowShadowTables() const;
  void SetShowShadowTables(bool Value);
  bool GroupObjectsByType() const;
  void SetGroupObjectsByType(bool Value);
  bool GroupObjectsByAttached() const;
  void SetGroupObjectsByAttached(bool Value);

  QString FileDescription() const { return FFileDescription; }
  void SetFileDescription(const QString& Value);
  QString DatabaseLabelCaption() const;
  void SetDatabaseLabelCaption(const QString& Value);
  // The label changes after the current event; several changes run in the order made.
  QString ItemLabelCaption() const;
  void SetItemLabelCaption(const QString& Value);
  QString DriverLabelCaption() const;
  void SetDriverLabelCaption(const QString& Value);
  // The view model's query status; it shows in status panel 0 except while progress texts are shown.
  QString QueryStatus() const;
  void SetQueryStatus(const QString& Value);
  // What status panel 0 shows now.
  QString StatusText() const;
  QString RecordNumberStatus() const;
  void SetRecordNumberStatus(const QString& Value);
  QString RowsAffectedStatus() const;
  void SetRowsAffectedStatus(const QString& Value);
  QString LookAndFeel() const { return FLookAndFeel; }
  void SetLookAndFeel(const QString& Value);
  bool DisableUI() const { return FDisableUI; }
  void SetDisableUI(bool Value);

  // Announced properties: an unchanged value does nothing, a change is stored and announced at once.
  // Held objects drop to none when they are destroyed (announced too).
  QObject* ActiveControl() const { return FActiveControl.data(); }
  void SetActiveControl(QObject* Value);
  QObject* CurrentGrid() const;
  void SetCurrentGrid(QObject* Value);
  QObject* CurrentDataSet() const { return FCurrentDataSet.data(); }
  void SetCurrentDataSet(QObject* Value);
  TField* CurrentField() const { return FCurrentField; }
  void SetCurrentField(TField* Value);
  bool IsGridEditing() const { return FIsGridEditing; }
  void SetIsGridEditing(bool Value);
  QObject* LastPopupTab() const { return FLastPopupTab.data(); }
  void SetLastPopupTab(QObject* Value);

  QMenu* TreePopupMenu() const;
  QMenu* TextPopupMenu() const { return FTextPopupMenu; }
  QMenu* DataPopupMenu() const { return FDataPopupMenu; }
  QMenu* MainDataPopupMenu() const { return FMainDataPopupMenu; }
  QMenu* SQLTabPopupMenu() const { return FSQLTabPopupMenu; }

  // Bound to the view model's OnClose: closes the main form.
  Q_INVOKABLE void ViewModelClose(QObject* Sender);
  // Bound to the view model's OnViewTreePanel: the tree at least 200 pixels wide, focused.
  Q_INVOKABLE void ViewTreePanel(QObject* Sender);
  // Bound to the view model's OnExecute: shows the main form.
  Q_INVOKABLE void Execute(QObject* Sender);

  // ---- Public operations ---------------------------------------------------------------------------

  // A new tab without caption at the end of the main tabs.
  TDroqTabSheet* CreateViewContainer();
  // A new tab inside the main tab captioned MainTitle (letter case ignored; the last one wins), made
  // with its own inner tab strip when missing.
  TDroqTabSheet* CreateViewSubContainer(const QString& MainTitle);
  void RefreshTree();

  // The first show: chooser, recent lists, AfterInitialization, layout, AfterLoadSettings, splash timer.
  // What fails meanwhile is held until the window has been painted (ShowStartupReports).
  void FormShow();
  // The failures of the first show, shown once the window is on the screen (the splash closed first:
  // it stays on top and is no longer redrawn).
  void ShowStartupReports();
  // The failures of the first show are still waiting for the window to be painted.
  bool StartupReportsHeld() const { return FStartupReports != nullptr; }
  void SaveLayout();
  void LoadLayout();
  void AdjustControls();
  void AdjustHeader();
  void AdjustStatusPanels();
  void ApplySizes();
  void ApplyLookAndFeel();
  // The look kind last applied: "Flat", "Standard", "Ultra Flat", "Office", "Native" or a style name.
  QString AppliedLook() const { return FAppliedLook; }

  // Whether the page control may show page NewIndex now (refused while DisableUI, unless the page is
  // marked as a design tab: dynamic property "Tag" = 1).
  bool PageControlPageChanging(TDroqPageControl* PageControl, int NewIndex) const;
  // The active page changed: select its view and take its grid as current.
  void PageControlChange(TDroqPageControl* PageControl);
  // A mouse press on the SQL tab strip at Pos (tab bar coordinates).
  void SQLTabsMouseDown(Qt::MouseButton Button, const QPoint& Pos);

  // The progress sink: Text, or Text + " <Position>", or Text + " <Position> of <Max>, <percent>%".
  // Reports with a maximum come at most every 100 ms; they and the others go to status panel 0.
  void DoProgress(const QString& Text, int Position, int Max);
  // After more than a second without a report status panel 0 shows the query status again; then the
  // timer stops.
  void StatusTimerTimer();
  bool StatusTimerEnabled() const;
  // The millisecond clock the progress sink reads; tests set their own.
  void SetTickSource(std::function<qint64()> Source);
  void SplashTimerTimer();
  bool SplashTimerEnabled() const;

  // The popup services: each menu at the mouse cursor.
  void PopupText();
  void PopupData();
  void PopupMainData();

  // INotifyPropertyChanged: notices carry the panel as sender.
  void NotifyPropertyChanged(QObject* Sender, const QString& PropertyName) override;
  void AddObserver(const TPropertyChangedEvent& Event) override;
  void RemoveObserver(const TPropertyChangedEvent& Event) override;

signals:
  void AfterInitialization(QObject* Sender);
  void AfterLoadSettings(QObject* Sender);
  void OnDropFile(QObject* Sender, const QString& FileName);
  void OnViewClose(QObject* Sender);
  void OnOpenRecentDatabase(QObject* Sender, const QString& FileName);
  void OnOpenRecentSQLScript(QObject* Sender, const QString& FileName);

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  class TProgressSink;

  void CreateControls();
  void PlaceHeaderPanel();
  TDroqPageControl* MakePageControl(QWidget* Parent);
  void PageIndexChanged(TDroqPageControl* PageControl, int Index);
  void FocusChanged(QWidget* Old, QWidget* Now);
  void GuideChanged(QObject* Sender, const QString& PropertyName);
  void TreePropertyChanged(QObject* Sender, const QString& PropertyName);
  void SetLabelCaption(QLabel* Label, const QString& Value);
  void RecentDatabaseClick(const QString& FileName);
  void RecentSQLScriptClick(const QString& FileName);
  void Announce(const QString& PropertyName);
  qint64 Ticks() const;

  TViewForm* FForm;
  QMainWindow* FFrame = nullptr;
  TDroqStatusBar* FStatusBar = nullptr;
  TDroqButton* FWriteStopButton = nullptr;
  std::unique_ptr<TStoppableRun> FWriteStop;
  QToolBar* FHeaderPanel = nullptr;
  QLabel* FDatabaseLabel = nullptr;
  QLabel* FItemLabel = nullptr;
  QLabel* FFileLabel = nullptr;
  QLabel* FDriverLabel = nullptr;
  TSchemaTreePanel* FTreeView = nullptr;
  TDroqSplitter* FLeftSplitter = nullptr;
  TDroqPageControl* FPageControl = nullptr;
  QString FFileDescription;
  TDroqBarManager* FBarManager = nullptr;
  TDroqPopupMenu* FTreePopupMenu = nullptr;
  QPointer<QObject> FActiveControl;
  std::unique_ptr<TNotifyPropertyChanged> FNotifier;
  // Held as an object: a grid's last signals (the focus leaving it) come while its widget base is
  // destroyed, when it is no grid any more; HeldGrid() then gives none.
  QPointer<QObject> FCurrentGrid;
  TDataGrid* HeldGrid() const;
  QMetaObject::Connection FGridFieldConnection;
  QMetaObject::Connection FGridDestroyedConnection;
  QMetaObject::Connection FDataSetDestroyedConnection;
  QMetaObject::Connection FActiveControlConnection;
  QPointer<QObject> FCurrentDataSet;
  TField* FCurrentField = nullptr;
  TDroqPopupMenu* FTextPopupMenu = nullptr;
  TDroqPopupMenu* FDataPopupMenu = nullptr;
  TDroqPopupMenu* FMainDataPopupMenu = nullptr;
  TDroqPopupMenu* FSQLTabPopupMenu = nullptr;
  QString FQueryStatus;
  QString FLookAndFeel;
  QString FAppliedLook;
  QString FNativeStyle;
  bool FSkinApplied = false;
  std::unique_ptr<TThreadTimer> FSplashTimer;
  std::unique_ptr<THeldExceptionReports> FStartupReports;
  std::unique_ptr<TThreadTimer> FStatusTimer;
  // Far in the past: the first report always shows.
  qint64 FLastProgressUpdate = -1000000;
  std::function<qint64()> FTickSource;
  bool FDisableUI = false;
  QPointer<QWidget> FStylesCombo;
  std::shared_ptr<IAsync> FAsync;
  bool FIsGridEditing = false;
  QPointer<QObject> FLastPopupTab;
  std::shared_ptr<TProgressSink> FProgressSink;
  std::shared_ptr<TQuenlorTextPopupService> FTextPopupService;
  std::shared_ptr<TQuenlorDataPopupService> FDataPopupService;
  std::shared_ptr<TQuenlorMainDataPopupService> FMainDataPopupService;
  friend class TQuenlorTextPopupServiceFactory;
  friend class TQuenlorDataPopupServiceFactory;
  friend class TQuenlorMainDataPopupServiceFactory;
  TFontTarget* FFontTarget = nullptr;
  TFontTarget* FMenuFontTarget = nullptr;
  TFontTarget* FHeaderFontTarget = nullptr;
  QMetaObject::Connection FFocusConnection;
  bool FShown = false;
};

// The popup services of the panel that exists at the moment of asking (none without a panel). A
// service kept beyond the panel's life does nothing.
class TQuenlorTextPopupService : public IQuenlorTextPopup {
public:
  explicit TQuenlorTextPopupService(TQuenlorMainViewPanel* Panel) : FPanel(Panel) {}
  void Popup() override;

private:
  QPointer<TQuenlorMainViewPanel> FPanel;
};
class TQuenlorDataPopupService : public IQuenlorDataPopup {
public:
  explicit TQuenlorDataPopupService(TQuenlorMainViewPanel* Panel) : FPanel(Panel) {}
  void Popup() override;
  QMenu* GetPopupMenu() override;

private:
  QPointer<TQuenlorMainViewPanel> FPanel;
};
class TQuenlorMainDataPopupService : public IQuenlorMainDataPopup {
public:
  explicit TQuenlorMainDataPopupService(TQuenlorMainViewPanel* Panel) : FPanel(Panel) {}
  void Popup() override;
  QMenu* GetPopupMenu() override;

private:
  QPointer<TQuenlorMainViewPanel> FPanel;
};
class TQuenlorTextPopupServiceFactory : public TServiceFactoryOf<TQuenlorTextPopupService, IQuenlorTextPopup> {
public:
  std::shared_ptr<TQuenlorTextPopupService> CreateService() const override;
};
class TQuenlorDataPopupServiceFactory : public TServiceFactoryOf<TQuenlorDataPopupService, IQuenlorDataPopup> {
public:
  std::shared_ptr<TQuenlorDataPopupService> CreateService() const override;
};
class TQuenlorMainDataPopupServiceFactory
    : public TServiceFactoryOf<TQuenlorMainDataPopupService, IQuenlorMainDataPopup> {
public:
  std::shared_ptr<TQuenlorMainDataPopupService> CreateService() const override;
};

// Registers the popup services' factories and the font converter; once per process.
void MainViewModuleStart();
