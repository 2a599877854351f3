/*
 * Builds the main window's controls inside a form and turns what happens in them into property
 * announcements and signals for observers. The constructor creates the controls and registers the
 * panel as current panel, progress sink and holder of the Stop button; the first show completes
 * the toolbars and restores the layout, and closing saves it. Focus and tab changes run through
 * SetActiveControl and SetCurrentGrid down to data set, field and editing flag. Progress texts and
 * the query status share the first status panel, and a timer gives it back to the status. The
 * destructor withdraws the shared registrations in a fixed order, because timers, deferred calls
 * and services can outlast single members.
 */
#include "MainView.h"

#include "Binding.Converters.h"
#include "Button.h"
#include "Binding.Properties.h"
#include "DB.DataSource.h"
#include "DataGrid.h"
#include "Graphics.h"
#include "Grid.StoppableWrite.h"
#include "KeyValueSettings.Intf.h"
#include "Localization.h"
#include "PageControl.h"
#include "SchemaTreeView.h"
#include "Splash.h"
#include "Splitter.h"
#include "StatusBar.h"
#include "System.Async.h"
#include "System.Logging.h"
#include "System.ScopeGuard.h"
#include "System.HeldReports.h"
#include "System.ServicesMark.h"
#include "System.SignalGuard.h"
#include "System.ThreadTimer.h"
#include "UI.AlignLayout.h"
#include "UI.Application.h"
#include "UI.Scaling.h"
#include "UI.Tools.h"
#include "UI.UxGuide.Intf.h"
#include "ViewForm.h"
#include "ViewPanel.h"
#include "UISettings.Intf.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleFactory>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QScreen>
#include <QWindow>

namespace {

// Set by the constructor and cleared by the destructor only if it still points to the dying panel,
// so the panel built last wins. The popup service factories and CommandsWindow look here at each
// call.
TQuenlorMainViewPanel* GCurrentPanel = nullptr;

// The main window's least size in the layout guide's base units: about 1080 by 610 pixels at the usual
// font, where the Database tab's button row still fits beside the tree; just below the size the window
// first opens at on a 1366x768 screen.
constexpr int cMinWidthBaseUnits = 108;
// With base units of 10 by 19 pixels, for example, the two constants give 1080 by 608; ApplySizes
// does the multiplication.
constexpr int cMinHeightBaseUnits = 32;

// Casts across from the settings interface to the QObject behind it, which the property bindings
// need. The result is null when the service is missing or is no QObject, so callers test it; the
// raw pointer does not keep the service alive.
QObject* SettingsObjectOf() { return dynamic_cast<QObject*>(TryGetService<IQuenlorUISettings>().get()); }

// TFont* (a settings font) into a QFont property.
class TFontToQFontConverter : public TPropertyConverter {
public:
  bool Handles(const QMetaProperty& Source, const QMetaProperty& Target) const override {
    // Both ends must have exactly these declared types; a property of another pointer type is not
    // taken, even if it holds a font.
    return Source.metaType() == QMetaType::fromType<TFont*>() && Target.metaType() == QMetaType::fromType<QFont>();
  }
  void UpdateProperty(QObject* Source, const QMetaProperty& SourceProperty, QObject* Target,
                      const QMetaProperty& TargetProperty) const override {
    // A null settings font leaves the target's font as it is instead of resetting it to a default.
    auto* font = SourceProperty.read(Source).value<TFont*>();
    if (font)
      TargetProperty.write(Target, font->Font());
  }
};

// The grid that owns Control (its table view or an editor inside it), or null.
TDataGrid* GridOfControl(QObject* Control, bool& OnGridSite) {
  // Walks from the control up through its parents to the nearest table view. OnGridSite tells the
  // caller whether the focus is on the view itself or its viewport (true) or in something inside
  // it such as a cell editor (false); it is set first so that it is defined on every return path.
  OnGridSite = false;
  for (QObject* o = Control; o; o = o->parent()) {
    if (auto* site = qobject_cast<TDroqGridDBTableView*>(o)) {
      OnGridSite = o == Control || Control == site->viewport();
      return site->Grid();
    }
    // Reaching the grid without passing a table view means the control lies in the grid but
    // outside its view, which does not count as being in the grid.
    if (qobject_cast<TDataGrid*>(o))
      return nullptr;
  }
  return nullptr;
}

// The first data grid among Root's children, depth first in creation order, or null.
TDataGrid* FirstGrid(QObject* Root, int Depth = 0) {
  // Views are a few levels deep; the limit only guards against cycles of reparenting mistakes.
  if (!Root || Depth > 64)
    return nullptr;
  // Each child is tested before its own children are searched. If a panel holds a container with
  // grid A and after it a grid B, the container is searched to its end first and A is returned,
  // although B is nearer to the root.
  for (QObject* child : Root->children()) {
    if (auto* grid = qobject_cast<TDataGrid*>(child))
      return grid;
    if (TDataGrid* grid = FirstGrid(child, Depth + 1))
      return grid;
  }
  return nullptr;
}

} // namespace

// ---- Small classes ---------------------------------------------------------------------------------

void TFontTarget::SetFont(TFont* Value) {
  // A null font changes nothing. The widgets are held weakly, so those destroyed since AddWidget
  // are skipped and need no removal.
  if (!Value)
    return;
  const QFont font = Value->Font();
  for (const QPointer<QWidget>& widget : FWidgets)
    if (widget)
      widget->setFont(font);
}

TDroqBarManager::TDroqBarManager(QObject* Parent) : TBarManager(Parent) {}

// Passes Qt's show and hide signals on with the menu as the argument, so one handler can serve
// several menus. OnPopup comes before the menu is visible, which leaves handlers time to change
// its items.
TDroqPopupMenu::TDroqPopupMenu(QWidget* Parent) : QMenu(Parent) {
  connect(this, &QMenu::aboutToShow, this, [this] { emit OnPopup(this); });
  connect(this, &QMenu::aboutToHide, this, [this] { emit OnCloseUp(this); });
}

// Stands between the global progress holder and the panel. The holder shares ownership of the
// sink, so the sink can outlive the window; the weak pointer then makes later reports do nothing.
class TQuenlorMainViewPanel::TProgressSink : public IProgress {
public:
  explicit TProgressSink(TQuenlorMainViewPanel* Panel) : FPanel(Panel) {}
  void DoProgress(const QString& Message, int Value, int Total) override {
    if (FPanel)
      FPanel->DoProgress(Message, Value, Total);
  }

private:
  QPointer<TQuenlorMainViewPanel> FPanel;
};

// The three popup services only forward to the panel. Without a panel, Popup does nothing and
// GetPopupMenu returns null, which callers have to expect.
void TQuenlorTextPopupService::Popup() {
  if (FPanel)
    FPanel->PopupText();
}
void TQuenlorDataPopupService::Popup() {
  if (FPanel)
    FPanel->PopupData();
}
QMenu* TQuenlorDataPopupService::GetPopupMenu() { return FPanel ? FPanel->DataPopupMenu() : nullptr; }
void TQuenlorMainDataPopupService::Popup() {
  if (FPanel)
    FPanel->PopupMainData();
}
QMenu* TQuenlorMainDataPopupService::GetPopupMenu() { return FPanel ? FPanel->MainDataPopupMenu() : nullptr; }

// Hands out the service that the current panel already owns rather than a new one, so repeated
// requests share one object. With no main window the result is null.
std::shared_ptr<TQuenlorTextPopupService> TQuenlorTextPopupServiceFactory::CreateService() const {
  return GCurrentPanel ? GCurrentPanel->FTextPopupService : nullptr;
}
std::shared_ptr<TQuenlorDataPopupService> TQuenlorDataPopupServiceFactory::CreateService() const {
  return GCurrentPanel ? GCurrentPanel->FDataPopupService : nullptr;
}
std::shared_ptr<TQuenlorMainDataPopupService> TQuenlorMainDataPopupServiceFactory::CreateService() const {
  return GCurrentPanel ? GCurrentPanel->FMainDataPopupService : nullptr;
}

void MainViewModuleStart() {
  // The converter goes with its module's stop, so every start registers it.
  RegisterPropertyConverter<TFontToQFontConverter>();
  // The factories can be registered before a window exists, because they look up the current panel
  // only when a service is asked for.
  RegisterServiceFactoryOnce<TQuenlorTextPopupServiceFactory>();
  RegisterServiceFactoryOnce<TQuenlorDataPopupServiceFactory>();
  RegisterServiceFactoryOnce<TQuenlorMainDataPopupServiceFactory>();
}

// ---- Construction ----------------------------------------------------------------------------------

TQuenlorMainViewPanel* TQuenlorMainViewPanel::Current() { return GCurrentPanel; }

// The frame while a panel exists, otherwise the application's main form, so commands have a window
// to refer to before and after the panel's life.
QWidget* TQuenlorMainViewPanel::CommandsWindow() {
  if (GCurrentPanel)
    return GCurrentPanel->Frame();
  return ApplicationMainForm();
}

// The panel is a QObject child of the form and goes with it. The controls are made before the
// show, resize and close handlers are attached, since those handlers use them without testing for
// null.
TQuenlorMainViewPanel::TQuenlorMainViewPanel(TViewForm* Form) : QObject(Form), FForm(Form) {
  const auto log = TLogging::BeginProc(QStringLiteral("TQuenlorMainViewPanel.Create"));
  setObjectName(QStringLiteral("MainViewPanel"));
  FAsync = CreateAsync();
  // Milliseconds since the first reading. The clock is monotonic, so a change of the system time
  // does not disturb the limits of 100 and 1000 milliseconds in the progress display;
  // SetTickSource can put another source in its place.
  FTickSource = [] {
    static QElapsedTimer clock;
    if (!clock.isValid())
      clock.start();
    return clock.elapsed();
  };
  std::shared_ptr<IUxGuide> guide = GetUxGuide();
  guide->SetMainForm(Form);
  GCurrentPanel = this;
  FTextPopupService = std::make_shared<TQuenlorTextPopupService>(this);
  FDataPopupService = std::make_shared<TQuenlorDataPopupService>(this);
  FMainDataPopupService = std::make_shared<TQuenlorMainDataPopupService>(this);
  // Every slot of the window runs inside the signal guard: the setters it reaches announce to the view
  // model, whose work may fail.
  FFocusConnection = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* Old, QWidget* Now) {
    RunFromSignal([&] { FocusChanged(Old, Now); });
  });
  // Made before CreateControls, which already subscribes to the tree: an announcement without a
  // notifier is dropped, not kept for later.
  FNotifier = std::make_unique<TNotifyPropertyChanged>();
  guide->AddObserver(TPropertyChangedEvent(this, &TQuenlorMainViewPanel::GuideChanged));

  CreateControls();

  connect(Form, &TDroqForm::OnShow, this, [this](QObject*) {
    // Setup belongs to the first show alone; hiding and showing the form again must not add a
    // second chooser or second recent-files lists. The flag is set before the call, so a show
    // event raised during the setup does not start it again.
    if (!FShown) {
      FShown = true;
      RunFromSignal([this] { FormShow(); });
    }
  });
  Form->installEventFilter(this);
  connect(Form, &TDroqForm::OnClose, this, [this](QObject*, TCloseAction*) {
    // Saved before OnViewClose is emitted, while tree, tabs and bars are still as the user left
    // them, whatever the listeners then take down.
    RunFromSignal([this] { SaveLayout(); });
    emit OnViewClose(this);
  });

  guide->CheckModified();
  ApplySizes();
  // Installed last, because DoProgress writes to the status bar and starts the status timer, and
  // both must exist by then.
  FProgressSink = std::make_shared<TProgressSink>(this);
  SetProgress(FProgressSink);
}

// Creates the controls in dependency order: the bar manager before the bars it manages, the menu
// font target before the popups that join it. The settings bindings are optional, so the window is
// also built when there is no settings object, just with default fonts and icon size.
void TQuenlorMainViewPanel::CreateControls() {
  QObject* settings = SettingsObjectOf();
  TPropertyBinding* bindings = TPropertyBinding::Instance();

  // The frame gives the bars their docks; it fills the form.
  // A main window always makes itself a window; set back to a child of the form, it is shown with it.
  FFrame = new QMainWindow();
  FFrame->setParent(FForm, Qt::Widget);
  FFrame->setObjectName(QStringLiteral("MainFrame"));
  FFrame->show();
  SetAlign(FFrame, alClient);
  FForm->layout()->setContentsMargins(0, 0, 0, 0);

  // 1: no skin controller of our own: the look is the application style (ApplyLookAndFeel).
  FNativeStyle = QApplication::style() ? QApplication::style()->name() : QString();

  // 2: the bar manager.
  FBarManager = new TDroqBarManager(FFrame);
  FBarManager->setObjectName(QStringLiteral("BarManager"));
  FBarManager->SetImageSizes(SmallIconSize(), LargeIconSize());
  FFontTarget = new TFontTarget(this);
  FFontTarget->AddWidget(FForm);
  if (settings) {
    // Two bindings make this a two-way link: the setting drives the bars, and a switch made on the
    // bar manager is written back. The font below is bound in one direction only.
    bindings->Add(settings, QStringLiteral("LargeToolbarIcons"), FBarManager, QStringLiteral("LargeIcons"));
    bindings->Add(FBarManager, QStringLiteral("LargeIcons"), settings, QStringLiteral("LargeToolbarIcons"),
                  QStringLiteral("OnLargeIconsChange"));
    bindings->Add(settings, QStringLiteral("ApplicationFont"), FFontTarget, QStringLiteral("Font"));
  }

  // 3: the status bar with its three panels.
  FStatusBar = new TDroqStatusBar(FFrame);
  FStatusBar->setObjectName(QStringLiteral("StatusBar"));
  // The panels are addressed by index from here on: 0 holds the query status and progress, 1 the
  // record number, 2 the rows affected. A new panel must go behind them or the accessors must
  // change too.
  for (int i = 0; i < 3; ++i)
    FStatusBar->AddPanel(spsText);
  FFrame->setStatusBar(FStatusBar);
  // The Stop of the program's own writes; the panels make room for it while it shows.
  FWriteStopButton = new TDroqButton(FStatusBar);
  FWriteStopButton->setObjectName(QStringLiteral("WriteStopButton"));
  FWriteStopButton->SetCaption(Localize(QStringLiteral("Stop")));
  FStatusBar->addPermanentWidget(FWriteStopButton);
  // The filter sees the button being shown and hidden, at which point the panels are resized to
  // give or take back its room.
  FWriteStopButton->installEventFilter(this);
  FWriteStop = std::make_unique<TStoppableRun>(FWriteStopButton, TStoppableRun::TLook::Show);
  // The global holder gets a plain pointer while the panel keeps ownership, so the destructor has
  // to withdraw it before FWriteStop is destroyed.
  SetOwnWriteStop(FWriteStop.get());

  // 4, 5: the header bar and its labels.
  FHeaderPanel = new QToolBar(Localize(QStringLiteral("Header panel")), FFrame);
  // LoadLayout knows the header by this object name and keeps it visible whatever the stored list
  // says; a new name must be changed there as well.
  FHeaderPanel->setObjectName(QStringLiteral("HeaderPanel"));
  FHeaderPanel->setMovable(false);
  FHeaderPanel->setFloatable(false);
  FHeaderPanel->setAllowedAreas(Qt::TopToolBarArea);
  // The toggle action is what the frame's toolbar context menu offers for hiding a bar; disabled,
  // it leaves the header on the screen.
  FHeaderPanel->toggleViewAction()->setEnabled(false);
  FDatabaseLabel = new QLabel(FHeaderPanel);
  FDatabaseLabel->setObjectName(QStringLiteral("DatabaseLabel"));
  FItemLabel = new QLabel(FHeaderPanel);
  FItemLabel->setObjectName(QStringLiteral("ItemLabel"));
  FFileLabel = new QLabel(FHeaderPanel);
  FFileLabel->setObjectName(QStringLiteral("FileLabel"));
  FDriverLabel = new QLabel(FHeaderPanel);
  FDriverLabel->setObjectName(QStringLiteral("DriverLabel"));
  for (QLabel* label : {FDatabaseLabel, FItemLabel, FFileLabel, FDriverLabel}) {
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // AdjustHeader reads these margins back when it computes the label widths, so they can be
    // changed here alone.
    label->setContentsMargins(4, 0, 4, 0);
  }
  FHeaderPanel->addWidget(FDatabaseLabel);
  FHeaderPanel->addWidget(FItemLabel);
  FHeaderPanel->addWidget(FFileLabel);
  // An empty expanding widget takes the spare width and pushes the driver label to the right end.
  auto* spring = new QWidget(FHeaderPanel);
  spring->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  FHeaderPanel->addWidget(spring);
  FHeaderPanel->addWidget(FDriverLabel);
  FBarManager->AddBar(FHeaderPanel);
  PlaceHeaderPanel();

  // 6: the tree popup menu.
  FTreePopupMenu = new TDroqPopupMenu(FForm);
  FTreePopupMenu->setObjectName(QStringLiteral("TreePopupMenu"));
  FMenuFontTarget = new TFontTarget(this);
  // The popups made further down join this target too. Its font binding is added after the last of
  // them, since SetFont reaches only widgets already registered.
  FMenuFontTarget->AddWidget(FTreePopupMenu);

  // 7, 8: tree and splitter, then the page control, in the frame's centre.
  auto* centre = new QWidget(FFrame);
  centre->setObjectName(QStringLiteral("ClientPanel"));
  FFrame->setCentralWidget(centre);
  FTreeView = new TSchemaTreePanel(centre);
  FTreeView->setObjectName(QStringLiteral("TreeView"));
  SetAlign(FTreeView, alLeft);
  // A starting width only; LoadLayout replaces it when a stored width can be read.
  SetAlignSize(FTreeView, 250);
  FTreeView->TreeView()->SetPopupMenu(FTreePopupMenu);
  FTreeView->AddObserver(TPropertyChangedEvent(this, &TQuenlorMainViewPanel::TreePropertyChanged));
  connect(FTreeView, &TSchemaTreePanel::OnDropFile, this,
          [this](QObject*, const QString& FileName) { emit OnDropFile(this, FileName); });
  FLeftSplitter = new TDroqSplitter(centre);
  FLeftSplitter->setObjectName(QStringLiteral("LeftSplitter"));
  FLeftSplitter->SetAlign(alLeft);
  FLeftSplitter->SetResizeStyle(rsLine);

  // 9: the main page control.
  FPageControl = MakePageControl(centre);
  FPageControl->setObjectName(QStringLiteral("PageControl"));
  SetAlign(FPageControl, alClient);

  // 11: the shared popup menus.
  const auto makePopup = [this](const char* Name) {
    auto* menu = new TDroqPopupMenu(FForm);
    menu->setObjectName(QString::fromLatin1(Name));
    FMenuFontTarget->AddWidget(menu);
    return menu;
  };
  FTextPopupMenu = makePopup("TextPopupMenu");
  FMainDataPopupMenu = makePopup("MainDataPopupMenu");
  FDataPopupMenu = makePopup("DataPopupMenu");
  FSQLTabPopupMenu = makePopup("SQLTabPopupMenu");
  if (settings)
    bindings->Add(settings, QStringLiteral("MenuFont"), FMenuFontTarget, QStringLiteral("Font"));

  // 12, 13: timers.
  FSplashTimer = std::make_unique<TThreadTimer>();
  // Stays off until the end of FormShow. The handler switches the timer off again, so it ticks
  // once, about a second after the setup.
  FSplashTimer->SetEnabled(false);
  FSplashTimer->SetInterval(1000);
  FSplashTimer->SetOnTimer([this](TThreadTimer*) { SplashTimerTimer(); });
  TLogging::Log(QStringLiteral("CreateSplashTimer"));
  FStatusTimer = std::make_unique<TThreadTimer>();
  // DoProgress turns this timer on and its own handler turns it off. With a tick each 100
  // milliseconds, the query status comes back roughly 1.0 to 1.1 seconds after the last text
  // shown.
  FStatusTimer->SetEnabled(false);
  FStatusTimer->SetInterval(100);
  FStatusTimer->SetOnTimer([this](TThreadTimer*) { StatusTimerTimer(); });

  // 14: the header's font.
  FHeaderFontTarget = new TFontTarget(this);
  FHeaderFontTarget->AddWidget(FHeaderPanel);
  if (settings)
    bindings->Add(settings, QStringLiteral("ApplicationFont"), FHeaderFontTarget, QStringLiteral("Font"));
}

// Used for the main tabs and for the nested ones, so both go through the same check of page
// changes in PageIndexChanged.
TDroqPageControl* TQuenlorMainViewPanel::MakePageControl(QWidget* Parent) {
  auto* pageControl = new TDroqPageControl(Parent);
  pageControl->setMovable(true);
  pageControl->tabBar()->setExpanding(false);
  // -1 stands for no page yet. It must be set before the signal is connected: a missing property
  // would read as 0 and pass for the first page.
  pageControl->setProperty("PreviousIndex", -1);
  connect(pageControl, &QTabWidget::currentChanged, this,
          [this, pageControl](int Index) { RunFromSignal([&] { PageIndexChanged(pageControl, Index); }); });
  return pageControl;
}

// Called at construction and again in FormShow. Toolbars added in between would otherwise share
// the header's row; taking the header out and adding it behind a break puts it below them.
void TQuenlorMainViewPanel::PlaceHeaderPanel() {
  // Toolbars on the first row, the header alone on the second.
  FFrame->removeToolBar(FHeaderPanel);
  FFrame->addToolBarBreak(Qt::TopToolBarArea);
  FFrame->addToolBar(Qt::TopToolBarArea, FHeaderPanel);
  // removeToolBar also hides the bar, so it has to be shown again.
  FHeaderPanel->show();
}

// Takes back what the constructor registered outside the panel. The controls hang in the form's
// widget tree and are not deleted here.
TQuenlorMainViewPanel::~TQuenlorMainViewPanel() {
  const auto log = TLogging::BeginProc(QStringLiteral("TQuenlorMainViewPanel.Destroy"));
  // 1: no deferred call or timer tick reaches a panel that is going.
  FAsync.reset();
  // The tick handlers hold the plain panel pointer and use the status bar and members, so the
  // timers end first. SplashTimerEnabled and StatusTimerEnabled test for null because of this.
  FSplashTimer.reset();
  FStatusTimer.reset();
  // 2: the silent sink again, unless another panel took over meanwhile.
  if (GetProgress() == FProgressSink)
    SetProgress(nullptr);
  // The same check as for the progress sink: if a newer panel has registered its own Stop, that
  // one stays in place.
  if (OwnWriteStop() == FWriteStop.get())
    SetOwnWriteStop(nullptr);
  // Qt would cut this connection only in the QObject base destructor, when the members are gone;
  // until then a focus change would still run FocusChanged on a half-destroyed panel.
  disconnect(FFocusConnection);
  // 4: the settings let go of this window's controls (at the very end of the program the binding
  // engine may be gone already; nothing is bound any more then).
  try {
    if (QObject* settings = SettingsObjectOf())
      TPropertyBinding::Instance()->RemoveBindingsForObject(settings);
  } catch (...) {
  }
  // 5: no popup service from now on.
  if (GCurrentPanel == this)
    GCurrentPanel = nullptr;
  // The guide may already have ended, so it is looked up without insisting on it. The event names
  // the same object and method as the one added in the constructor, which is how the observer is
  // found again.
  if (std::shared_ptr<IUxGuide> guide = TryGetService<IUxGuide>())
    guide->RemoveObserver(TPropertyChangedEvent(this, &TQuenlorMainViewPanel::GuideChanged));
  // 3: the notifier goes last, after every observer was told nothing more.
  FNotifier.reset();
}

// ---- Notifier ----------------------------------------------------------------------------------------

void TQuenlorMainViewPanel::NotifyPropertyChanged(QObject*, const QString& PropertyName) { Announce(PropertyName); }

void TQuenlorMainViewPanel::AddObserver(const TPropertyChangedEvent& Event) {
  // Without a notifier, before it is made or after it is reset, the call is ignored.
  if (FNotifier)
    FNotifier->AddObserver(Event);
}

void TQuenlorMainViewPanel::RemoveObserver(const TPropertyChangedEvent& Event) {
  if (FNotifier)
    FNotifier->RemoveObserver(Event);
}

// The single way out for property changes, always with the panel as the sender, even when the
// change came from the tree. Once the notifier is gone, late setters stay silent.
void TQuenlorMainViewPanel::Announce(const QString& PropertyName) {
  if (FNotifier)
    FNotifier->NotifyPropertyChanged(this, PropertyName);
}

void TQuenlorMainViewPanel::TreePropertyChanged(QObject*, const QString& PropertyName) {
  // The tree announces its CurrentItem and Selection after the current event; the panel passes them on.
  Announce(PropertyName);
}

// ---- Tree properties --------------------------------------------------------------------------------

QObject* TQuenlorMainViewPanel::CurrentItem() const { return FTreeView->CurrentItem(); }
// The tree holds this state and the panel keeps no copy. The same goes for the show and group
// switches below, so a change made directly in the tree is seen here at once.
void TQuenlorMainViewPanel::SetCurrentItem(QObject* Value) { FTreeView->SetCurrentItem(Value); }
TDroqSelectionList* TQuenlorMainViewPanel::Selection() const { return FTreeView->Selection(); }
ITreeViewAdapter* TQuenlorMainViewPanel::TreeViewAdapter() const { return FTreeView->TreeViewAdapter(); }
void TQuenlorMainViewPanel::SetTreeViewAdapter(ITreeViewAdapter* Value) { FTreeView->SetTreeViewAdapter(Value); }
bool TQuenlorMainViewPanel::ShowObjectDetails() const { return FTreeView->ShowObjectDetails(); }
void TQuenlorMainViewPanel::SetShowObjectDetails(bool Value) { FTreeView->SetShowObjectDetails(Value); }
bool TQuenlorMainViewPanel::ShowSystemTables() const { return FTreeView->ShowSystemTables(); }
void TQuenlorMainViewPanel::SetShowSystemTables(bool Value) { FTreeView->SetShowSystemTables(Value); }
bool TQuenlorMainViewPanel::ShowShadowTables() const { return FTreeView->ShowShadowTables(); }
void TQuenlorMainViewPanel::SetShowShadowTables(bool Value) { FTreeView->SetShowShadowTables(Value); }
bool TQuenlorMainViewPanel::GroupObjectsByType() const { return FTreeView->GroupObjectsByType(); }
void TQuenlorMainViewPanel::SetGroupObjectsByType(bool Value) { FTreeView->SetGroupObjectsByType(Value); }
bool TQuenlorMainViewPanel::GroupObjectsByAttached() const { return FTreeView->GroupObjectsByAttached(); }
void TQuenlorMainViewPanel::SetGroupObjectsByAttached(bool Value) { FTreeView->SetGroupObjectsByAttached(Value); }
void TQuenlorMainViewPanel::RefreshTree() { FTreeView->RefreshTree(); }
QMenu* TQuenlorMainViewPanel::TreePopupMenu() const { return FTreePopupMenu; }

// ---- Header and status ------------------------------------------------------------------------------

void TQuenlorMainViewPanel::SetFileDescription(const QString& Value) {
  // Compared with the stored full text rather than the label's, which may hold only a shortened
  // path. The full text is also what each resize shortens anew.
  if (FFileDescription == Value)
    return;
  FFileDescription = Value;
  AdjustHeader();
}

QString TQuenlorMainViewPanel::DatabaseLabelCaption() const { return FDatabaseLabel->text(); }
void TQuenlorMainViewPanel::SetDatabaseLabelCaption(const QString& Value) { SetLabelCaption(FDatabaseLabel, Value); }
QString TQuenlorMainViewPanel::DriverLabelCaption() const { return FDriverLabel->text(); }
void TQuenlorMainViewPanel::SetDriverLabelCaption(const QString& Value) { SetLabelCaption(FDriverLabel, Value); }
QString TQuenlorMainViewPanel::ItemLabelCaption() const { return FItemLabel->text(); }

void TQuenlorMainViewPanel::SetLabelCaption(QLabel* Label, const QString& Value) {
  // An unchanged caption skips the new layout of the whole header.
  if (Label->text() == Value)
    return;
  Label->setText(Value);
  AdjustHeader();
}

void TQuenlorMainViewPanel::SetItemLabelCaption(const QString& Value) {
  TLogging::Log(QStringLiteral("TQuenlorMainViewPanel.SetItemLabelCaption"));
  if (FItemLabel->text() == Value || !FAsync)
    return;
  // Every change is its own call, so the last one made is the text that stays.
  QPointer<TQuenlorMainViewPanel> self(this);
  // The call may come up after the window is gone; the weak pointer then ends it without touching
  // the label.
  FAsync->DoLater([self, Value] {
    if (!self)
      return;
    self->SetLabelCaption(self->FItemLabel, Value);
  });
}

QString TQuenlorMainViewPanel::QueryStatus() const { return FQueryStatus; }

void TQuenlorMainViewPanel::SetQueryStatus(const QString& Value) {
  // Kept apart from the panel's text, because progress messages overwrite the panel and
  // StatusTimerTimer needs the status to restore it.
  FQueryStatus = Value;
  FStatusBar->Panel(0)->SetText(Value);
}

// Returns what the panel shows at the moment, which is a progress text while a report is running;
// QueryStatus returns the stored status.
QString TQuenlorMainViewPanel::StatusText() const { return FStatusBar->Panel(0)->Text(); }
QString TQuenlorMainViewPanel::RecordNumberStatus() const { return FStatusBar->Panel(1)->Text(); }
void TQuenlorMainViewPanel::SetRecordNumberStatus(const QString& Value) { FStatusBar->Panel(1)->SetText(Value); }
QString TQuenlorMainViewPanel::RowsAffectedStatus() const { return FStatusBar->Panel(2)->Text(); }
void TQuenlorMainViewPanel::SetRowsAffectedStatus(const QString& Value) { FStatusBar->Panel(2)->SetText(Value); }

void TQuenlorMainViewPanel::AdjustControls() {
  TLogging::Log(QStringLiteral("TQuenlorMainViewPanel.AdjustControls"));
  AdjustHeader();
  AdjustStatusPanels();
}

// Gives the database, item and driver labels the width of their texts and leaves the file label
// what remains, with the path shortened to fit. It needs a new run whenever a caption, the path or
// the form's width changes.
void TQuenlorMainViewPanel::AdjustHeader() {
  FBarManager->BeginUpdate();
  // Ends the update on every way out, an exception included, so the bar manager is not left in its
  // update state.
  auto endUpdate = ScopeExit([this] { FBarManager->EndUpdate(); });
  const QFontMetrics metrics(FHeaderPanel->font());
  int used = 0;
  for (QLabel* label : {FDatabaseLabel, FItemLabel, FDriverLabel}) {
    const QMargins indent = label->contentsMargins();
    const int width = metrics.boundingRect(QRect(0, 0, 1000, 200), Qt::TextSingleLine, label->text()).width() +
                      indent.left() + indent.right() + 5;
    label->setFixedWidth(width);
    used += width;
  }
  const QMargins indent = FFileLabel->contentsMargins();
  // With a form 1000 wide, the three labels using 450 and margins of 4, the room is 1000 - 450 - 4
  // - 32 - 4 - 5 = 505, and the label gets 505 + 8 = 513. In a narrow window the sum turns
  // negative and is raised to 0.
  const int room = std::max(0, FForm->width() - used - indent.left() - 32 - indent.right() - 5);
  FFileLabel->setText(MinimizePath(FFileDescription, room, FForm->font()));
  // The tooltip keeps the whole path readable when the label shows only part of it.
  FFileLabel->setToolTip(FFileDescription);
  FFileLabel->setFixedWidth(room + indent.left() + indent.right());
}

void TQuenlorMainViewPanel::AdjustStatusPanels() {
  const int count = FStatusBar->PanelCount();
  // Also keeps the division below from dividing by zero.
  if (count == 0)
    return;
  // isVisibleTo asks whether the button would show inside the bar, so the answer also holds while
  // the window itself is still hidden. With a button of 90 and a spacing of 6 in a frame of 1000,
  // each of three panels gets (1000 - 96) / 3 = 301.
  const int stop = FWriteStopButton && FWriteStopButton->isVisibleTo(FStatusBar)
                       ? FWriteStopButton->sizeHint().width() + (FStatusBar->layout() ? FStatusBar->layout()->spacing() : 0)
                       : 0;
  // The window's width, not the bar's: the panels' fixed widths would otherwise keep the bar as wide as
  // they made it, and the Stop beside them would sit past the window's edge.
  const int width = std::max(0, FFrame->width() - stop) / count;
  for (int i = 0; i < count; ++i)
    FStatusBar->Panel(i)->SetWidth(width);
}

// Runs at construction, at the first show and on every change of the guide, so it must bear
// repetition. The style chooser exists only from FormShow on, hence the test for it and the second
// run there.
void TQuenlorMainViewPanel::ApplySizes() {
  std::shared_ptr<IUxGuide> guide = TryGetService<IUxGuide>();
  if (!guide)
    return;
  FStatusBar->setFixedHeight(guide->GetTextLabelHeight() + 2 * guide->GetSpacingSmallestSpaceBetweenControlsVert());
  // The least size at which every tab still shows its buttons and captions whole; it follows the font.
  // On a small screen it is no more than the size the window first opens at there.
  QSize least(cMinWidthBaseUnits * guide->GetHorzBaseUnits(), cMinHeightBaseUnits * guide->GetVertBaseUnits());
  // Limits width and height separately to four fifths of the usable screen. On a usable area of
  // 1280 by 720 the cap is 1024 by 576, so a least size of 1080 by 608 shrinks to that; on a
  // larger screen it stays.
  if (const QScreen* screen = FForm->screen())
    least = least.boundedTo(screen->availableGeometry().size() * 4 / 5);
  FForm->setMinimumSize(least);
  SetAlignSize(FLeftSplitter, guide->GetDefaultSplitterWidth());
  if (FStylesCombo) {
    // Measures a fixed long sample instead of the listed names, so the chooser's width depends on
    // the font and not on which styles are installed. The scroll bar extent leaves room for the
    // drop-down arrow.
    const int width = QFontMetrics(FForm->font()).horizontalAdvance(QStringLiteral("VisualStudio2013Light_")) +
                      FForm->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    FStylesCombo->setFixedWidth(width);
  }
}

// The property name is ignored: any change of the guide recomputes all sizes.
void TQuenlorMainViewPanel::GuideChanged(QObject*, const QString&) { ApplySizes(); }

// ---- Look and feel ------------------------------------------------------------------------------------

void TQuenlorMainViewPanel::SetLookAndFeel(const QString& Value) {
  // Stored first because the deferred call reads the member when it runs; after two quick changes
  // the newer look is the one applied.
  FLookAndFeel = Value;
  if (!FSkinApplied)
    ApplyLookAndFeel();
  else if (FAsync) {
    // The first look is applied at once. Later ones wait until the caller has returned, so the
    // style is not exchanged while a control such as the chooser is still handling its own signal.
    QPointer<TQuenlorMainViewPanel> self(this);
    FAsync->DoLater(
        [self] {
          if (self)
            self->ApplyLookAndFeel();
        },
        toIfNotQueued);
  }
  FSkinApplied = true;
}

void TQuenlorMainViewPanel::ApplyLookAndFeel() {
  // Maps the stored name to an application style: Native means the style found at construction,
  // the four kinds mean Fusion, and a name known to the style factory means itself. An empty name
  // ends the method, and an unknown one leaves the style as it is.
  const QString name = FLookAndFeel;
  if (name.isEmpty())
    return;
  static const QStringList kinds = {QStringLiteral("Flat"), QStringLiteral("Standard"), QStringLiteral("Ultra Flat"),
                                    QStringLiteral("Office")};
  if (name == QLatin1String("Native")) {
    // The current style is compared first, here and in the other branches, because setting a style
    // makes Qt restyle every widget even if it is the same one.
    if (QApplication::style()->name().compare(FNativeStyle, Qt::CaseInsensitive) != 0 && !FNativeStyle.isEmpty())
      QApplication::setStyle(FNativeStyle);
  } else if (kinds.contains(name)) {
    // The four kinds are drawn by the one style that draws the same on every platform.
    if (QApplication::style()->name().compare(QStringLiteral("fusion"), Qt::CaseInsensitive) != 0)
      QApplication::setStyle(QStringLiteral("Fusion"));
  } else if (QStyleFactory::keys().contains(name, Qt::CaseInsensitive)) {
    if (QApplication::style()->name().compare(name, Qt::CaseInsensitive) != 0)
      QApplication::setStyle(name);
  }
  FAppliedLook = name;
  if (auto* combo = qobject_cast<QComboBox*>(FStylesCombo.data())) {
    // Blocked so that showing the name in the chooser does not write it to the settings as if the
    // user had picked it. A name not in the list gives index -1 and an empty choice.
    const QSignalBlocker blocker(combo);
    combo->setCurrentIndex(combo->findText(name));
  }
}

// ---- First show and layout ----------------------------------------------------------------------------

void TQuenlorMainViewPanel::FormShow() {
  // Completes the window at its first show in a fixed order: chooser and recent-files lists,
  // header row, listeners, stored layout, then the splash timer and sizes. Exception reports are
  // held back from the start and released once the window is exposed.
  const auto log = TLogging::BeginProc(QStringLiteral("TQuenlorMainViewPanel.FormShow"));
  // A message box shown now would come before the window is on the screen, under the splash.
  FStartupReports = std::make_unique<THeldExceptionReports>();
  QObject* settings = SettingsObjectOf();
  // 1: the look-and-feel chooser at the end of the last toolbar.
  QToolBar* lastBar = nullptr;
  // Each match replaces the one before, so the last toolbar that is not the header remains.
  // Without any toolbar there is no chooser.
  for (QWidget* bar : FBarManager->Bars())
    if (auto* toolBar = qobject_cast<QToolBar*>(bar); toolBar && toolBar != FHeaderPanel)
      lastBar = toolBar;
  if (lastBar) {
    auto* combo = new QComboBox(lastBar);
    combo->setObjectName(QStringLiteral("StylesCombo"));
    combo->setToolTip(Localize(QStringLiteral("Look and Feel")));
    QStringList names;
    GetLookAndFeelNames(names);
    combo->addItems(names);
    combo->setMaxVisibleItems(16);
    // Selected before the signal is connected, so the starting choice is not written back to the
    // settings.
    combo->setCurrentIndex(combo->findText(FLookAndFeel));
    auto* spring = new QWidget(lastBar);
    spring->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    lastBar->addWidget(spring);
    lastBar->addWidget(combo);
    FStylesCombo = combo;
    connect(combo, &QComboBox::currentTextChanged, this, [](const QString& Text) {
      RunFromSignal([&] {
        // The chooser only changes the setting and does not touch the style itself.
        if (std::shared_ptr<IQuenlorUISettings> ui = TryGetService<IQuenlorUISettings>())
          ui->SetLookAndFeel(Text);
      });
    });
  }
  // 2: the recent-files lists.
  if (settings) {
    // Recent databases appear both in the bars and in the tree's popup, and recent scripts in the
    // bars and in the SQL tab popup. All four lists end in the two handlers that emit the open
    // signals.
    AddRecentFilesLists(FBarManager, QStringLiteral("_miFileReopen"),
                        TFileNameProc(this, &TQuenlorMainViewPanel::RecentDatabaseClick), settings,
                        QStringLiteral("RecentDatabases"));
    AddRecentFilesLists(FTreePopupMenu, QStringLiteral("_miFileReopen"),
                        TFileNameProc(this, &TQuenlorMainViewPanel::RecentDatabaseClick), settings,
                        QStringLiteral("RecentDatabases"));
    AddRecentFilesLists(FBarManager, QStringLiteral("_miOpenRecentSQLScript"),
                        TFileNameProc(this, &TQuenlorMainViewPanel::RecentSQLScriptClick), settings,
                        QStringLiteral("RecentSQLScripts"));
    AddRecentFilesLists(FSQLTabPopupMenu, QStringLiteral("_miOpenRecentSQLScript"),
                        TFileNameProc(this, &TQuenlorMainViewPanel::RecentSQLScriptClick), settings,
                        QStringLiteral("RecentSQLScripts"));
  }
  // 3 to 9.
  PlaceHeaderPanel();
  // Emitted before LoadLayout, so that tabs and tree nodes added by listeners are there when the
  // selected tab and the expanded nodes are restored. AfterLoadSettings follows when that is done.
  emit AfterInitialization(this);
  LoadLayout();
  emit AfterLoadSettings(this);
  FSplashTimer->SetEnabled(true);
  AdjustControls();
  ApplySizes();
  QWindow* window = FForm->windowHandle();
  // If the native window is not exposed yet, the event filter waits for the expose event and shows
  // the reports then. If it is exposed already, or there is no native window to watch, no such
  // event can be waited for and they are shown now.
  if (window && !window->isExposed())
    window->installEventFilter(this);
  else
    ShowStartupReports();
}

void TQuenlorMainViewPanel::ShowStartupReports() {
  // The holder exists once per window, so a further call finds nothing and returns.
  if (!FStartupReports)
    return;
  // Moved out of the member before anything is shown: a call that comes in while a message is open
  // finds the member empty and does not release the same reports twice.
  const std::unique_ptr<THeldExceptionReports> reports = std::move(FStartupReports);
  // The splash would cover the messages, so it closes early, but only when there is something to
  // show; otherwise its timer does it.
  if (!reports->Empty())
    CloseSplash(QStringLiteral("TQuenlorMainViewPanel.ShowStartupReports"));
  reports->Release();
}

void TQuenlorMainViewPanel::RecentDatabaseClick(const QString& FileName) { emit OnOpenRecentDatabase(this, FileName); }
void TQuenlorMainViewPanel::RecentSQLScriptClick(const QString& FileName) {
  emit OnOpenRecentSQLScript(this, FileName);
}

void TQuenlorMainViewPanel::SplashTimerTimer() {
  // Switched off before the splash closes, so no second tick follows.
  FSplashTimer->SetEnabled(false);
  CloseSplash(QStringLiteral("TQuenlorMainViewPanel.SplashTimerTimer"));
}

bool TQuenlorMainViewPanel::SplashTimerEnabled() const { return FSplashTimer && FSplashTimer->Enabled(); }

// Stores the layout that LoadLayout reads back under the same keys. Both services are required: if
// either is missing, nothing is saved rather than half of it.
void TQuenlorMainViewPanel::SaveLayout() {
  std::shared_ptr<IKeyValueSettings> values = TryGetService<IKeyValueSettings>();
  std::shared_ptr<IQuenlorUISettings> ui = TryGetService<IQuenlorUISettings>();
  if (!values || !ui)
    return;
  QStringList expanded;
  FTreeView->SaveExpanded(nullptr, expanded);
  ui->SetExpandedNodes(expanded);
  values->SetValues(QStringLiteral("SelectedNode"), FTreeView->NodePath(FTreeView->CurrentNode()));
  values->SetValues(QStringLiteral("TreeWidth"), QString::number(FTreeView->width()));
  // With no tabs this stores -1, which LoadLayout brings back into range.
  values->SetValues(QStringLiteral("SelectedTab"), QString::number(FPageControl->currentIndex()));
  QStringList hidden;
  // isHidden is true only for bars hidden explicitly, whereas testing isVisible would list every
  // bar if the form itself were not showing. Bars are stored by object name, so those names must
  // stay the same between runs.
  for (QWidget* bar : FBarManager->Bars())
    if (bar->isHidden())
      hidden.append(bar->objectName());
  ui->SetHiddenToolbars(hidden);
}

void TQuenlorMainViewPanel::LoadLayout() {
  std::shared_ptr<IKeyValueSettings> values = TryGetService<IKeyValueSettings>();
  std::shared_ptr<IQuenlorUISettings> ui = TryGetService<IQuenlorUISettings>();
  if (!values || !ui)
    return;
  if (FTreeView->TopLevelCount() > 0)
    FTreeView->TreeView()->scrollTo(FTreeView->IndexOf(FTreeView->TopLevelNode(0)));
  FTreeView->LoadExpanded(nullptr, ui->ExpandedNodes(), values->GetValues(QStringLiteral("SelectedNode")));
  bool ok = false;
  // Text that is missing or not a number leaves ok false, and the tree keeps its starting width.
  const int width = values->GetValues(QStringLiteral("TreeWidth")).trimmed().toInt(&ok);
  if (ok) {
    SetAlignSize(FTreeView, width);
    FTreeView->resize(width, FTreeView->height());
  }
  const int tab = values->GetValues(QStringLiteral("SelectedTab")).trimmed().toInt(&ok);
  const int count = FPageControl->count();
  // toInt has set ok anew for the tab by now. With three tabs, a stored 7 becomes 2, while -1 or
  // unreadable text becomes 0. No tabs at all are handled apart, since std::clamp requires an
  // upper bound not below the lower one.
  FPageControl->setCurrentIndex(count == 0 ? -1 : std::clamp(ok ? tab : 0, 0, count - 1));
  const QStringList hidden = ui->HiddenToolbars();
  for (QWidget* bar : FBarManager->Bars()) {
    const QString name = bar->objectName();
    // The main menu and the header are shown even if the stored list names them, so a damaged or
    // old list cannot take the menu away.
    const bool always = name == QLatin1String("bar_MainMenu") || name == QLatin1String("HeaderPanel");
    bar->setVisible(always || !hidden.contains(name, Qt::CaseInsensitive));
  }
}

// ---- Window commands ------------------------------------------------------------------------------------

void TQuenlorMainViewPanel::ViewModelClose(QObject*) { FForm->close(); }

void TQuenlorMainViewPanel::ViewTreePanel(QObject*) {
  // Brings the tree back at a usable width: a panel squeezed to 40 pixels returns at 200, and one
  // of 320 keeps its width.
  const int width = std::max(200, FTreeView->width());
  SetAlignSize(FTreeView, width);
  FTreeView->resize(width, FTreeView->height());
  FTreeView->setVisible(true);
  FLeftSplitter->setVisible(true);
  FTreeView->TreeView()->setFocus();
}

void TQuenlorMainViewPanel::Execute(QObject*) {
  FForm->show();
  FForm->raise();
}

// Serves four watched objects: the form, its native window, the Stop button and the SQL tab bar.
// It only listens; the events go on to their receivers.
bool TQuenlorMainViewPanel::eventFilter(QObject* Watched, QEvent* Event) {
  // Comparing the handle with Watched comes first and also rules out a null handle before
  // isExposed is called on it.
  if (Event->type() == QEvent::Expose && FForm->windowHandle() == Watched && FForm->windowHandle()->isExposed()) {
    // The window paints itself while it handles this event: the reports come right after.
    Watched->removeEventFilter(this);
    QTimer::singleShot(0, this, [this] { RunFromSignal([this] { ShowStartupReports(); }); });
  }
  // These two events report a change relative to the parent, so they also arrive while the window
  // itself is hidden, in line with the isVisibleTo test in AdjustStatusPanels.
  if (Watched == FWriteStopButton && (Event->type() == QEvent::ShowToParent || Event->type() == QEvent::HideToParent))
    AdjustStatusPanels();
  if (Watched == FForm && Event->type() == QEvent::Resize) {
    TLogging::Log(QStringLiteral("TQuenlorMainViewPanel.FormResize"));
    AdjustControls();
  }
  if (Event->type() == QEvent::MouseButtonPress) {
    // Looked up at each press, because the SQL page control is created only when the first sub tab
    // is asked for.
    TDroqPageControl* sql = SQLPageControl();
    if (sql && Watched == sql->tabBar()) {
      auto* mouse = static_cast<QMouseEvent*>(Event);
      // The press records the tab under the mouse before the context menu opens, so the menu's
      // commands can find the tab they are meant for in LastPopupTab.
      SQLTabsMouseDown(mouse->button(), mouse->position().toPoint());
    }
  }
  return QObject::eventFilter(Watched, Event);
}

// ---- Tabs ------------------------------------------------------------------------------------------------

TDroqTabSheet* TQuenlorMainViewPanel::CreateViewContainer() { return FPageControl->AddTab(QString()); }

// Finds the nested page control by the caption SQL, from the last tab backwards, and needs it as a
// direct child of the page. A different caption on that tab would make this return null, and
// clicks on the inner tabs would no longer be recorded.
TDroqPageControl* TQuenlorMainViewPanel::SQLPageControl() const {
  for (int i = FPageControl->count() - 1; i >= 0; --i)
    if (FPageControl->tabText(i).compare(QStringLiteral("SQL"), Qt::CaseInsensitive) == 0)
      if (auto* inner = FPageControl->widget(i)->findChild<TDroqPageControl*>(QString(), Qt::FindDirectChildrenOnly))
        return inner;
  return nullptr;
}

// Adds a sub tab below the main tab with the given title, compared without regard to case. The
// main tab and its inner page control are made on first use and shared by later calls.
TDroqTabSheet* TQuenlorMainViewPanel::CreateViewSubContainer(const QString& MainTitle) {
  TDroqTabSheet* main = nullptr;
  for (int i = 0; i < FPageControl->count(); ++i)
    if (FPageControl->tabText(i).compare(MainTitle, Qt::CaseInsensitive) == 0)
      main = qobject_cast<TDroqTabSheet*>(FPageControl->widget(i));
  TDroqPageControl* inner = main ? main->findChild<TDroqPageControl*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
  // A tab with the right title but no page control inside cannot take sub tabs, so a new main tab
  // is added for it too.
  if (!main || !inner) {
    main = FPageControl->AddTab(MainTitle);
    inner = MakePageControl(main);
    inner->setObjectName(QStringLiteral("SQLPageControl"));
    SetAlign(inner, alClient);
    // The filter records the clicked tab, and the custom menu policy below makes the tab bar ask
    // for the shared popup.
    inner->tabBar()->installEventFilter(this);
    inner->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(inner->tabBar(), &QWidget::customContextMenuRequested, this, [this, inner](const QPoint& Pos) {
      FSQLTabPopupMenu->popup(inner->tabBar()->mapToGlobal(Pos));
    });
  }
  return inner->AddTab(QString());
}

// Decides without changing anything. While the UI is disabled, only a page whose Tag property is 1
// may be entered; an index without a page is refused.
bool TQuenlorMainViewPanel::PageControlPageChanging(TDroqPageControl* PageControl, int NewIndex) const {
  if (!FDisableUI)
    return true;
  QWidget* page = PageControl->widget(NewIndex);
  return page && page->property("Tag").toInt() == 1;
}

void TQuenlorMainViewPanel::PageIndexChanged(TDroqPageControl* PageControl, int Index) {
  const int previous = PageControl->property("PreviousIndex").toInt();
  // A change can be refused only if there is a valid page to go back to, so the first page ever
  // shown is accepted, as is a change after the previous page's index has dropped out of range.
  if (Index >= 0 && previous >= 0 && previous < PageControl->count() && !PageControlPageChanging(PageControl, Index)) {
    // A tab strip cannot refuse a change, so the refused page gives way to the one before at once.
    const QSignalBlocker blocker(PageControl);
    // With the UI disabled on page 0, a click on an untagged page 2 returns to 0. PreviousIndex
    // stays 0, and the blocked signal keeps this step from being checked as a new change.
    PageControl->setCurrentIndex(previous);
    return;
  }
  PageControl->setProperty("PreviousIndex", Index);
  PageControlChange(PageControl);
}

// Selects the view on the current page and makes its first grid the current one. Only the page's
// first direct child counts; if that is a nested page control, as on the SQL tab, the same is done
// for its current page.
void TQuenlorMainViewPanel::PageControlChange(TDroqPageControl* PageControl) {
  QWidget* page = PageControl->currentWidget();
  if (!page)
    return;
  const QList<QWidget*> controls = page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
  if (controls.isEmpty())
    return;
  QWidget* first = controls.first();
  if (auto* panel = qobject_cast<TViewPanel*>(first)) {
    panel->SetSelected(true);
    // A view without a grid passes null, which clears the current grid, data set and field.
    SetCurrentGrid(FirstGrid(panel));
  } else if (auto* inner = qobject_cast<TDroqPageControl*>(first)) {
    PageControlChange(inner);
  }
}

void TQuenlorMainViewPanel::SQLTabsMouseDown(Qt::MouseButton, const QPoint& Pos) {
  TDroqPageControl* inner = SQLPageControl();
  if (!inner)
    return;
  const int index = inner->tabBar()->tabAt(Pos);
  // A press beside the tabs gives index -1 and stores null, so an older tab is not mistaken for
  // the clicked one. The button plays no part.
  SetLastPopupTab(index >= 0 ? inner->widget(index) : nullptr);
}

void TQuenlorMainViewPanel::SetDisableUI(bool Value) {
  if (FDisableUI == Value)
    return;
  FDisableUI = Value;
  // Only the tree is disabled as a control. The tabs stay enabled, and PageControlPageChanging
  // turns page changes down instead.
  FTreeView->setEnabled(!Value);
}

// ---- Focus and grid -----------------------------------------------------------------------------------------

void TQuenlorMainViewPanel::FocusChanged(QWidget*, QWidget* Now) {
  // Focus inside other windows (dialogs) says nothing about this window's grid.
  if (Now && Now->window() != FForm)
    return;
  // A null widget, when nothing in the program has the focus, gets here too. It clears the active
  // control and ends grid editing, but the current grid stays.
  SetActiveControl(Now);
}

void TQuenlorMainViewPanel::SetActiveControl(QObject* Value) {
  if (FActiveControl == Value)
    return;
  // The old control's destroyed signal must no longer announce anything once another control is
  // active.
  disconnect(FActiveControlConnection);
  FActiveControl = Value;
  if (Value)
    FActiveControlConnection =
        connect(Value, &QObject::destroyed, this,
                [this] { RunFromSignal([this] { Announce(QStringLiteral("ActiveControl")); }); });
  // Announced before the grid and the editing flag are brought up to date, so an observer that
  // reads CurrentGrid at this point still gets the previous one.
  Announce(QStringLiteral("ActiveControl"));
  bool onSite = false;
  if (TDataGrid* grid = GridOfControl(Value, onSite)) {
    SetCurrentGrid(grid);
    // Focus on the view or its viewport means moving about in the grid; focus in anything inside
    // the view counts as editing.
    SetIsGridEditing(!onSite);
  } else {
    // A cell editor or filter row that lost the focus to another control no longer edits: the shared
    // keys go back to the commands.
    SetIsGridEditing(false);
  }
}

QObject* TQuenlorMainViewPanel::CurrentGrid() const { return HeldGrid(); }

TDataGrid* TQuenlorMainViewPanel::HeldGrid() const { return qobject_cast<TDataGrid*>(FCurrentGrid.data()); }

// Takes any object, but one that is not a data grid counts as null. Data set and field follow the
// new grid before CurrentGrid is announced, so its observers find all three matching.
void TQuenlorMainViewPanel::SetCurrentGrid(QObject* Value) {
  auto* grid = qobject_cast<TDataGrid*>(Value);
  if (FCurrentGrid.data() == grid && (grid || FCurrentGrid.isNull()))
    return;
  // Both connections belong to the grid being left; kept, they would let it change the field or
  // clear the state of its successor.
  disconnect(FGridFieldConnection);
  disconnect(FGridDestroyedConnection);
  FCurrentGrid = grid;
  if (grid) {
    FGridFieldConnection = connect(grid, &TDataGrid::OnSelectedFieldChange, this, [this](QObject*) {
      RunFromSignal([this] {
        // Asks for the held grid when the signal arrives instead of keeping a pointer to it in the
        // closure.
        if (TDataGrid* held = HeldGrid())
          SetCurrentField(held->SelectedField());
      });
    });
    FGridDestroyedConnection = connect(grid, &QObject::destroyed, this, [this] {
      // The held grid died: grid, data set and field drop to none.
      RunFromSignal([this] {
        // From the inside out: field, then data set, then the grid's announcement, so no observer
        // hears of a missing grid while the old field is still set.
        SetCurrentField(nullptr);
        SetCurrentDataSet(nullptr);
        Announce(QStringLiteral("CurrentGrid"));
      });
    });
  }
  TDataSource* source = grid ? grid->DataSource() : nullptr;
  TDataSet* dataSet = source ? source->DataSet() : nullptr;
  SetCurrentDataSet(dynamic_cast<QObject*>(dataSet));
  // Without a data set there is no field to offer, whatever the grid has selected.
  SetCurrentField(grid && dataSet ? grid->SelectedField() : nullptr);
  // The policy doubles as a mark: after the first visit it is no longer the default, so the popup
  // is connected once per grid however often the grid becomes current. A grid with another policy
  // is left alone.
  if (grid && grid->View()->contextMenuPolicy() == Qt::DefaultContextMenu) {
    // A grid without a menu of its own shows the data popup menu.
    grid->View()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid->View(), &QWidget::customContextMenuRequested, this, &TQuenlorMainViewPanel::PopupData);
  }
  Announce(QStringLiteral("CurrentGrid"));
}

void TQuenlorMainViewPanel::SetCurrentDataSet(QObject* Value) {
  if (FCurrentDataSet == Value && (Value || FCurrentDataSet.isNull()))
    return;
  disconnect(FDataSetDestroyedConnection);
  FCurrentDataSet = Value;
  if (Value)
    FDataSetDestroyedConnection = connect(Value, &QObject::destroyed, this, [this] {
      // The field is dropped first, since it must not stay current after its data set is gone.
      RunFromSignal([this] {
        SetCurrentField(nullptr);
        Announce(QStringLiteral("CurrentDataSet"));
      });
    });
  Announce(QStringLiteral("CurrentDataSet"));
}

void TQuenlorMainViewPanel::SetCurrentField(TField* Value) {
  if (FCurrentField == Value)
    return;
  FCurrentField = Value;
  Announce(QStringLiteral("CurrentField"));
}

void TQuenlorMainViewPanel::SetIsGridEditing(bool Value) {
  if (FIsGridEditing == Value)
    return;
  FIsGridEditing = Value;
  Announce(QStringLiteral("IsGridEditing"));
}

void TQuenlorMainViewPanel::SetLastPopupTab(QObject* Value) {
  if (FLastPopupTab == Value && (Value || FLastPopupTab.isNull()))
    return;
  FLastPopupTab = Value;
  Announce(QStringLiteral("LastPopupTab"));
}

// ---- Progress ------------------------------------------------------------------------------------------------

void TQuenlorMainViewPanel::SetTickSource(std::function<qint64()> Source) { FTickSource = std::move(Source); }
qint64 TQuenlorMainViewPanel::Ticks() const { return FTickSource(); }

void TQuenlorMainViewPanel::DoProgress(const QString& Text, int Position, int Max) {
  // A report with a total is shown at most about every 100 milliseconds, so a fast loop does not
  // spend its time on painting. One without a total is shown each time.
  const qint64 now = Ticks();
  if (Max == 0 || now - FLastProgressUpdate > 100) {
    QString status = Text;
    // "Copying" with 50 of 200 becomes "Copying 50 of 200, 25.00%", with the locale's decimal
    // sign. Without a total, position 7 gives "Copying 7" and position 0 the bare text. The
    // message is put in front rather than passed through arg, so a percent sign in it is left as
    // it is.
    if (Max != 0)
      status += QStringLiteral(" %1 of %2, %3%")
                    .arg(Position)
                    .arg(Max)
                    .arg(QLocale().toString(100.0 * Position / Max, 'f', 2));
    else if (Position != 0)
      status += QStringLiteral(" %1").arg(Position);
    FStatusBar->Panel(0)->SetText(status);
    // Painted at once, because the work that reports may hold up the event loop and an ordinary
    // update would wait until it ends.
    FStatusBar->Panel(0)->repaint();
    FLastProgressUpdate = now;
  }
  // Turned on for skipped reports as well, so every run of reports ends with the query status back
  // in the panel.
  FStatusTimer->SetEnabled(true);
}

void TQuenlorMainViewPanel::StatusTimerTimer() {
  // A second of silence ends the reports: the panel goes back to the query status at once, in one
  // change, rather than through an interim text that only delays the window's last repaint.
  if (Ticks() - FLastProgressUpdate > 1000) {
    // After a last text at 5000, a tick at 6000 is exactly 1000 later and changes nothing; the one
    // at 6100 restores the status, including one set in the meantime, and stops the timer.
    FStatusBar->Panel(0)->SetText(FQueryStatus);
    FStatusTimer->SetEnabled(false);
  }
}

bool TQuenlorMainViewPanel::StatusTimerEnabled() const { return FStatusTimer && FStatusTimer->Enabled(); }

// ---- Popups ----------------------------------------------------------------------------------------------------

void TQuenlorMainViewPanel::PopupText() { FTextPopupMenu->popup(QCursor::pos()); }
// Also the slot for the context menu requests of grids without a menu of their own. It leaves out
// the requested position and opens at the mouse pointer; popup returns at once, without waiting
// for a choice.
void TQuenlorMainViewPanel::PopupData() { FDataPopupMenu->popup(QCursor::pos()); }
void TQuenlorMainViewPanel::PopupMainData() { FMainDataPopupMenu->popup(QCursor::pos()); }
