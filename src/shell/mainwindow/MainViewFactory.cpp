/*
 * Builds the main window from its view model and keeps the tabs in step with the view model's list
 * of tab view models. Module start creates the shared events object and registers the factories,
 * and it must run first, because Initialize uses that object straight away. Initialize gives the
 * events object the panel, creates the menus, makes tabs for the view models already listed and
 * binds the properties and events. Only after that does it observe the list, so later additions
 * and removals arrive through ViewModelsNotify. Making a tab goes back through the factory
 * registry, where the placeholder factory answers for tab classes that had no factory of their
 * own.
 */
#include "MainViewFactory.h"

#include "CompletionProposal.h"
#include "HelpAboutView.h"
#include "MainView.h"
#include "DatabaseCommands.h"
#include "MainViewModel.h"
#include "ObjectCommands.h"
#include "PageControl.h"
#include "SQLViewModel.h"
#include "System.Logging.h"
#include "System.Rtti.h"
#include "DataViewModel.h"
#include "TabViewModels.h"
#include "UI.AlignLayout.h"
#include "UI.UxGuide.Intf.h"
#include "ViewBinding.h"
#include "ViewForm.h"
#include "ViewPanel.h"
#include "Settings.h"

#include <QMainWindow>
#include <QMenuBar>
#include <memory>

namespace {

// Owned here from module start to module stop. Everything else reaches it through the plain
// pointer from ViewModelEvents(), which is null outside that span and must not be deleted by the
// caller.
std::unique_ptr<TViewModelEvents> GViewModelEvents;


// The selected tab view model of a list as a published, announced property: the list itself announces
// through its notifier only.
class TSelectedViewModelSource : public TNotifyPropertyChanged {
  Q_OBJECT
  Q_PROPERTY(TViewModel* Selected READ Selected)

public:
  // List must not be null, since its notifier is used at once. Parent becomes the Qt owner, so the
  // object needs no delete of its own.
  TSelectedViewModelSource(TViewModelList* List, QObject* Parent) : FList(List) {
    setParent(Parent);
    List->Notifier()->AddObserver(TPropertyChangedEvent(this, &TSelectedViewModelSource::ListChanged));
    // The list can be destroyed before this object does. Clearing FList then keeps Selected() and
    // the destructor from reaching into a dead list.
    connect(List, &QObject::destroyed, this, [this] { FList = nullptr; });
  }
  // Names the same object and method as the constructor did, which identifies the observer to take
  // off. This matters when the list outlives this object.
  ~TSelectedViewModelSource() override {
    if (FList)
      FList->Notifier()->RemoveObserver(TPropertyChangedEvent(this, &TSelectedViewModelSource::ListChanged));
  }
  // Read from the list at each call rather than cached, so it cannot lag behind. It gives null
  // once the list has been destroyed.
  TViewModel* Selected() const { return FList ? FList->Selected() : nullptr; }

private:
  // Passes on just the one property this class publishes; changes to other properties of the list
  // are dropped here.
  void ListChanged(QObject*, const QString& Name) {
    if (Name == QLatin1String("Selected"))
      NotifyPropertyChanged(QStringLiteral("Selected"));
  }
  // Not owned. Null after the list has been destroyed.
  TViewModelList* FList;
};

} // namespace

#include "MainViewFactory.moc"

TViewModelEvents* ViewModelEvents() { return GViewModelEvents.get(); }

// ---- TViewModelEvents ----------------------------------------------------------------------------------

void TViewModelEvents::ViewModelsNotify(QObject*, QObject* Item, TDroqCollectionNotification Action) {
  // The cast also yields null for a null item, and for an object whose TViewModel part has already
  // been destroyed, so a removal has to be announced while the view model is still whole.
  auto* viewModel = qobject_cast<TViewModel*>(Item);
  if (!viewModel)
    return;
  // Both ways of leaving the list end the view. Deleting the container also deletes its Qt
  // children, and a null container makes the delete a no-op.
  if (Action == vnAdded)
    ViewModelAdded(viewModel);
  else if (Action == vnRemoved || Action == vnExtracted)
    delete viewModel->ViewContainer();
}

// Reached in two ways: directly from Initialize for view models that were listed before the window
// was bound, and through ViewModelsNotify for those added later.
void TViewModelEvents::ViewModelAdded(TViewModel* ViewModel) {
  TLogging::Log(QStringLiteral("TViewModelEvents.ViewModelAdded"), QString::fromLatin1(ViewModel->metaObject()->className()));
  // The panel is held in a QPointer, so this is null before Initialize has set it and again after
  // the panel is destroyed. View models listed before the window exists are caught up by the loop
  // in Initialize.
  if (!FMainViewPanel)
    return;
  // qobject_cast accepts derived classes too, so a subclass of the SQL view model also lands among
  // the SQL tabs.
  TDroqTabSheet* sheet = qobject_cast<TQuenlorSQLViewModel*>(ViewModel)
                             ? FMainViewPanel->CreateViewSubContainer(QStringLiteral("SQL"))
                             : FMainViewPanel->CreateViewContainer();
  // A view that cannot be bound whole leaves no empty tab behind.
  try {
    TViewFactory::InitializeView(ViewModel, sheet);
  } catch (...) {
    delete sheet;
    // Rethrows the original exception, so the caller still sees the failure. During Initialize
    // this ends the setup before any binding is made.
    throw;
  }
}

// ---- TQuenlorMainViewFactory --------------------------------------------------------------------------

const QMetaObject* TQuenlorMainViewFactory::ViewModelClass() const { return &TQuenlorMainViewModel::staticMetaObject; }

QObject* TQuenlorMainViewFactory::CreateViewContainer(TViewModel* ViewModel) const {
  QObject* view = TWidgetViewFactory::CreateViewContainer(ViewModel);
  // Qt hides a visible window when its flags change, so this belongs before the form is first
  // shown. A container that is not a TViewForm is returned as the base class made it.
  if (auto* form = qobject_cast<TViewForm*>(view)) {
    // A main window, not a dialog: on the task bar, with minimise and maximise.
    form->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    form->setSizeGripEnabled(false);
  }
  return view;
}

// The second argument is ignored because the view model being bound here is the main one itself.
void TQuenlorMainViewFactory::BindViewModelToView(TViewModel* ViewModel, TViewModel*, QObject* View) const {
  TLogging::Log(QStringLiteral("TQuenlorMainViewFactory.BindViewModelToView"),
                QString::fromLatin1(ViewModel->metaObject()->className()));
  auto* form = qobject_cast<TViewForm*>(View);
  Assert(form != nullptr, QStringLiteral("The main view needs a form"));
  auto* panel = new TQuenlorMainViewPanel(form);
  Initialize(panel, ViewModel);
}

// The order of steps matters: panel, menus, existing tabs, bindings, list observer, tree.
// MainViewModel must be a TQuenlorMainViewModel whose actions and menus have already been created,
// as they are read here.
void TQuenlorMainViewFactory::Initialize(TQuenlorMainViewPanel* Panel, TViewModel* MainViewModel) {
  const auto log = TLogging::BeginProc(QStringLiteral("TQuenlorMainViewFactory.Initialize"));
  auto* vm = qobject_cast<TQuenlorMainViewModel*>(MainViewModel);
  Assert(vm != nullptr, QStringLiteral("The main view binds the main view model"));
  TViewModelEvents* events = ViewModelEvents();
  // Has to come before the loop below: without a panel, ViewModelAdded returns without making a
  // tab.
  events->SetMainViewPanel(Panel);
  TViewForm* form = Panel->Form();
  QWidget* frame = Panel->Frame();

  {
    const auto step = TLogging::BeginProc(QStringLiteral("TQuenlorMainViewFactory.Initialize.InitializeMainView"));
    CreateMainMenu(vm->Actions(), vm->MainMenu(), vm->ToolbarMenu(), frame);
    InitPopupMenu(vm->Actions(), vm->TreePopupMenu(), Panel->TreePopupMenu(), frame);
  }

  // These view models joined the list before the observer below is attached, so no notification
  // will bring them; each gets its tab here.
  for (int i = 0; i < vm->ViewModels()->Count(); ++i)
    events->ViewModelAdded(vm->ViewModels()->Items(i));

  {
    const auto step = TLogging::BeginProc(QStringLiteral("TQuenlorMainViewFactory.Initialize.BindMainView"));
    TQuenlorSettings* settings = ViewBinding::Settings();
    TMetadataList* list = vm->MetadataList();
    TViewBinder bind;

    // The form's own Execute takes no sender, so the panel passes the view model's event on.
    bind.Event(vm, &TQuenlorMainViewModel::OnExecute, DROQ_METHOD(Panel, Execute));
    bind.Event(form, &TViewForm::OnCloseQuery, DROQ_METHOD(vm, ViewCloseQuery));
    bind.Event(Panel, &TQuenlorMainViewPanel::OnViewClose, DROQ_METHOD(vm, ViewClose));
    // The way out for the Exit command: acFileExitExecute only emits OnClose, and the closing is
    // left to the panel.
    bind.Event(vm, &TQuenlorMainViewModel::OnClose, DROQ_METHOD(Panel, ViewModelClose));
    bind.Event(vm, &TQuenlorMainViewModel::OnViewTreePanel, DROQ_METHOD(Panel, ViewTreePanel));
    // Parented to the panel, so it lives as long as the panel does.
    auto* selected = new TSelectedViewModelSource(vm->ViewModels(), Panel);
    // The first property is the source and the second the target; Selected has no setter, so it
    // could not stand on the other side. A two-way link takes two calls with the sides swapped, as
    // for CurrentItem below.
    bind.Property(DROQ_PROPERTY(selected, Selected), DROQ_PROPERTY(vm, SelectedViewModel));
    bind.Property(DROQ_PROPERTY(vm, TreeViewAdapter), DROQ_PROPERTY(Panel, TreeViewAdapter));
    bind.Event(list, &TMetadataList::AfterExecute, DROQ_METHOD(vm->ObjectCommands(), AfterExecuteSQL));
    bind.Event(Panel, &TQuenlorMainViewPanel::AfterInitialization, DROQ_METHOD(vm, MainViewAfterInitialization));
    bind.Event(Panel, &TQuenlorMainViewPanel::AfterLoadSettings, DROQ_METHOD(vm, MainViewAfterLoadSettings));
    bind.Event(Panel, &TQuenlorMainViewPanel::OnDropFile, DROQ_METHOD(vm, DropFile));
    auto* treeMenu = ViewBinding::Cast<TDroqPopupMenu>(Panel->TreePopupMenu());
    bind.Event(treeMenu, &TDroqPopupMenu::OnPopup, DROQ_METHOD(vm, TreePopupMenuPopup));
    bind.Event(treeMenu, &TDroqPopupMenu::OnCloseUp, DROQ_METHOD(vm, TreePopupMenuCloseUp));
    bind.Event(Panel, &TQuenlorMainViewPanel::OnOpenRecentDatabase,
               DROQ_METHOD(vm->DatabaseCommands(), OpenRecentDatabase));
    bind.Event(Panel, &TQuenlorMainViewPanel::OnOpenRecentSQLScript, DROQ_METHOD(vm, OpenRecentSQLScript));
    bind.Property(DROQ_PROPERTY(Panel, CurrentDataSet), DROQ_PROPERTY(vm, CurrentDataSet));
    bind.Property(DROQ_PROPERTY(vm, Title), DROQ_PROPERTY(form, Caption));
    bind.Property(DROQ_PROPERTY(vm, QueryStatus), DROQ_PROPERTY(Panel, QueryStatus));
    bind.Property(DROQ_PROPERTY(vm, RecordNumberStatus), DROQ_PROPERTY(Panel, RecordNumberStatus));
    bind.Property(DROQ_PROPERTY(vm, RowsAffectedStatus), DROQ_PROPERTY(Panel, RowsAffectedStatus));
    bind.Property(DROQ_PROPERTY(vm, DatabaseDescription), DROQ_PROPERTY(Panel, DatabaseLabelCaption));
    bind.Property(DROQ_PROPERTY(vm, ItemDescription), DROQ_PROPERTY(Panel, ItemLabelCaption));
    bind.Property(DROQ_PROPERTY(vm, DriverDescription), DROQ_PROPERTY(Panel, DriverLabelCaption));
    bind.Property(DROQ_PROPERTY(vm, FileDescription), DROQ_PROPERTY(Panel, FileDescription));
    // Sheets whose "Tag" is 1 are meant to stay reachable while this is set;
    // TTabPlaceholderViewFactory puts that mark on the DDL and design tabs.
    bind.Property(DROQ_PROPERTY(vm, DesignModified), DROQ_PROPERTY(Panel, DisableUI));
    bind.Property(DROQ_PROPERTY(list, CurrentItem), DROQ_PROPERTY(Panel, CurrentItem));
    bind.Property(DROQ_PROPERTY(Panel, CurrentItem), DROQ_PROPERTY(list, CurrentItem));
    bind.Property(DROQ_PROPERTY(Panel, CurrentField), DROQ_PROPERTY(vm, CurrentField));
    bind.Property(DROQ_PROPERTY(Panel, CurrentGrid), DROQ_PROPERTY(vm, CurrentGrid));
    bind.Property(DROQ_PROPERTY(Panel, IsGridEditing), DROQ_PROPERTY(vm, IsGridEditing));
    bind.Property(DROQ_PROPERTY(Panel, Selection), DROQ_PROPERTY(vm, Selection));
    bind.Property(DROQ_PROPERTY(Panel, ActiveControl), DROQ_PROPERTY(vm, ActiveControl));
    bind.Property(DROQ_PROPERTY(Panel, LastPopupTab), DROQ_PROPERTY(vm, LastPopupTab));
    // A main window made without the settings service (a test's) has no settings to follow.
    if (settings) {
      bind.Property(DROQ_PROPERTY(settings, LookAndFeel), DROQ_PROPERTY(Panel, LookAndFeel));
      bind.Property(DROQ_PROPERTY(settings, QuoteChars), DROQ_PROPERTY(vm, QuoteChars));
      bind.Property(DROQ_PROPERTY(settings, Capitalization), DROQ_PROPERTY(vm, Capitalization));
      // The font binding is skipped when the form has no menu bar of this name, so renaming the
      // bar would silently stop it from following MenuFont.
      if (auto* menuBar = form->findChild<QMenuBar*>(QStringLiteral("bar_MainMenu")))
        bind.Property(DROQ_PROPERTY(settings, MenuFont), ViewBinding::QtProperty(menuBar, "Font", &QWidget::setFont));
      bind.Property(DROQ_PROPERTY(settings, CellSelect), DROQ_PROPERTY(vm, CellSelect));
      // CellSelect is the one setting here that also flows back, so a change made in the view
      // model reaches the settings. The others go one way, out of the settings.
      bind.Property(DROQ_PROPERTY(vm, CellSelect), DROQ_PROPERTY(settings, CellSelect));
      bind.Property(DROQ_PROPERTY(settings, SQLiteLibrary), DROQ_PROPERTY(vm, SQLiteLibrary));
      bind.Property(DROQ_PROPERTY(settings, EditorFont), DROQ_PROPERTY(GetCompletionProposal(), Font));
      bind.Property(DROQ_PROPERTY(settings, DblClickOpensRecordEditor), DROQ_PROPERTY(vm, DblClickOpensRecordEditor));
      bind.Property(DROQ_PROPERTY(settings, ShowImages), DROQ_PROPERTY(vm, ShowImages));
      bind.Property(DROQ_PROPERTY(settings, ThumbTracking), DROQ_PROPERTY(vm, ThumbTracking));
      bind.Property(DROQ_PROPERTY(settings, TabWidth), DROQ_PROPERTY(vm, TabWidth));
      bind.Property(DROQ_PROPERTY(settings, MaxBlobSize), DROQ_PROPERTY(vm, MaxBlobSize));
      bind.Property(DROQ_PROPERTY(settings, HorzAlignment), DROQ_PROPERTY(vm, HorzAlignment));
      bind.Property(DROQ_PROPERTY(settings, VertAlignment), DROQ_PROPERTY(vm, VertAlignment));
      bind.Property(DROQ_PROPERTY(settings, TimeType), DROQ_PROPERTY(vm, TimeType));
      bind.Property(DROQ_PROPERTY(settings, NumTimeType), DROQ_PROPERTY(vm, NumTimeType));
      bind.Property(DROQ_PROPERTY(settings, GuidType), DROQ_PROPERTY(vm, GuidType));
      bind.Property(DROQ_PROPERTY(settings, TypeMappings), DROQ_PROPERTY(vm, TypeMappings));
      bind.Property(DROQ_PROPERTY(settings, SortDatabases), DROQ_PROPERTY(vm, SortDatabases));
    }
    bind.Done();

    // Attached after the loop over existing view models, so none of them is given a second tab.
    vm->ViewModels()->AddObserver(TDroqCollectionNotifyEvent(events, &TViewModelEvents::ViewModelsNotify));
    InitPopupMenu(vm->Actions(), vm->TextPopupMenu(), Panel->TextPopupMenu(), frame);
    InitPopupMenu(vm->Actions(), vm->MainDataPopupMenu(), Panel->MainDataPopupMenu(), frame);
    InitPopupMenu(vm->Actions(), vm->DataPopupMenu(), Panel->DataPopupMenu(), frame);
    InitPopupMenu(vm->Actions(), vm->SQLTabPopupMenu(), Panel->SQLTabPopupMenu(), frame);
  }
  // Comes last, when the tree adapter and the current item are already bound to the panel.
  Panel->RefreshTree();
}

// ---- Placeholder tab views ---------------------------------------------------------------------------------

void TTabPlaceholderViewFactory::BindViewModelToView(TViewModel* ViewModel, TViewModel*, QObject* View) const {
  // A view that is not a tab sheet is passed over silently, whereas the main factory asserts on a
  // wrong view.
  auto* sheet = qobject_cast<TDroqTabSheet*>(View);
  if (!sheet)
    return;
  auto* panel = new TViewPanel(sheet);
  // The name is built from the class, so a TQuenlorDataViewModel gives
  // "TQuenlorDataViewModelView". Two tabs of one class therefore share a name.
  panel->setObjectName(QString::fromLatin1(ViewModel->metaObject()->className()) + QStringLiteral("View"));
  SetAlign(panel, alClient);
  if (FMarkDesignTab)
    sheet->setProperty("Tag", 1);
  TViewBinder bind;
  bind.Property(DROQ_PROPERTY(ViewModel, Title), DROQ_PROPERTY(sheet, Caption));
  // The third argument names the signal that reports the panel's change. Together with the next
  // binding it keeps Selected equal on both sides.
  bind.Property(DROQ_PROPERTY(panel, Selected), DROQ_PROPERTY(ViewModel, Selected), &TViewPanel::OnSelectedChange);
  bind.Property(DROQ_PROPERTY(ViewModel, Selected), DROQ_PROPERTY(panel, Selected));
  bind.Done();
}

// ---- Module ------------------------------------------------------------------------------------------------

void MainViewFactoryModuleStart() {
  MainViewModuleStart();
  HelpAboutViewModuleStart();
  // The checks from here on let a repeated start keep the existing events object, with the panel
  // it holds, and the factories already registered.
  if (!GViewModelEvents)
    GViewModelEvents = std::make_unique<TViewModelEvents>();
  if (!TViewFactory::GetViewFactoryClass(&TQuenlorMainViewModel::staticMetaObject))
    TViewFactory::RegisterViewFactoryClass<TQuenlorMainViewFactory>();
  // Each entry pairs a view model class with its MarkDesignTab flag, which is true for the DDL and
  // design tabs. One factory type serves all of these classes, since the class is handed to its
  // constructor.
  const std::pair<const QMetaObject*, bool> tabs[] = {
      {&TQuenlorDbPropertiesViewModel::staticMetaObject, false},
      {&TQuenlorDataViewModel::staticMetaObject, false},
      {&TQuenlorDDLViewModel::staticMetaObject, true},
      {&TQuenlorDesignViewModel::staticMetaObject, true},
      {&TQuenlorSQLViewModel::staticMetaObject, false},
  };
  for (const auto& [meta, mark] : tabs)
    if (!TViewFactory::GetViewFactoryClass(meta))
      TViewFactory::RegisterViewFactoryClass(std::make_unique<TTabPlaceholderViewFactory>(meta, mark));
}

// Factories stay registered. A later start makes a fresh events object, which has no panel until
// Initialize runs again.
void MainViewFactoryModuleStop() { GViewModelEvents.reset(); }
