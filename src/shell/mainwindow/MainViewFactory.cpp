#include "MainViewFactory.h"

#include "Binding.Action.h"
#include "Binding.Properties.h"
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
#include "ViewForm.h"
#include "ViewPanel.h"
#include "UISettings.Intf.h"

#include <QMainWindow>
#include <QMenuBar>
#include <memory>

namespace {

std::unique_ptr<TViewModelEvents> GViewModelEvents;

QObject* SettingsObjectOf() { return dynamic_cast<QObject*>(TryGetService<IQuenlorUISettings>().get()); }

// The selected tab view model of a list as a published, announced property: the list itself announces
// through its notifier only.
class TSelectedViewModelSource : public TNotifyPropertyChanged {
  Q_OBJECT
  Q_PROPERTY(TViewModel* Selected READ Selected)

public:
  TSelectedViewModelSource(TViewModelList* List, QObject* Parent) : FList(List) {
    setParent(Parent);
    List->Notifier()->AddObserver(TPropertyChangedEvent(this, &TSelectedViewModelSource::ListChanged));
    connect(List, &QObject::destroyed, this, [this] { FList = nullptr; });
  }
  ~TSelectedViewModelSource() override {
    if (FList)
      FList->Notifier()->RemoveObserver(TPropertyChangedEvent(this, &TSelectedViewModelSource::ListChanged));
  }
  TViewModel* Selected() const { return FList ? FList->Selected() : nullptr; }

private:
  void ListChanged(QObject*, const QString& Name) {
    if (Name == QLatin1String("Selected"))
      NotifyPropertyChanged(QStringLiteral("Selected"));
  }
  TViewModelList* FList;
};

} // namespace

#include "MainViewFactory.moc"

TViewModelEvents* ViewModelEvents() { return GViewModelEvents.get(); }

// ---- TViewModelEvents ----------------------------------------------------------------------------------

void TViewModelEvents::ViewModelsNotify(QObject*, QObject* Item, TDroqCollectionNotification Action) {
  auto* viewModel = qobject_cast<TViewModel*>(Item);
  if (!viewModel)
    return;
  if (Action == vnAdded)
    ViewModelAdded(viewModel);
  else if (Action == vnRemoved || Action == vnExtracted)
    delete viewModel->ViewContainer();
}

void TViewModelEvents::ViewModelAdded(TViewModel* ViewModel) {
  TLogging::Log(QStringLiteral("TViewModelEvents.ViewModelAdded"), QString::fromLatin1(ViewModel->metaObject()->className()));
  if (!FMainViewPanel)
    return;
  TDroqTabSheet* sheet = qobject_cast<TQuenlorSQLViewModel*>(ViewModel)
                             ? FMainViewPanel->CreateViewSubContainer(QStringLiteral("SQL"))
                             : FMainViewPanel->CreateViewContainer();
  // A view that cannot be bound whole leaves no empty tab behind.
  try {
    TViewFactory::InitializeView(ViewModel, sheet);
  } catch (...) {
    delete sheet;
    throw;
  }
}

// ---- TQuenlorMainViewFactory --------------------------------------------------------------------------

const QMetaObject* TQuenlorMainViewFactory::ViewModelClass() const { return &TQuenlorMainViewModel::staticMetaObject; }

QObject* TQuenlorMainViewFactory::CreateViewContainer(TViewModel* ViewModel) const {
  QObject* view = TWidgetViewFactory::CreateViewContainer(ViewModel);
  if (auto* form = qobject_cast<TViewForm*>(view)) {
    // A main window, not a dialog: on the task bar, with minimise and maximise.
    form->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    form->setSizeGripEnabled(false);
  }
  return view;
}

void TQuenlorMainViewFactory::BindViewModelToView(TViewModel* ViewModel, TViewModel*, QObject* View) const {
  TLogging::Log(QStringLiteral("TQuenlorMainViewFactory.BindViewModelToView"),
                QString::fromLatin1(ViewModel->metaObject()->className()));
  auto* form = qobject_cast<TViewForm*>(View);
  Assert(form != nullptr, QStringLiteral("The main view needs a form"));
  auto* panel = new TQuenlorMainViewPanel(form);
  Initialize(panel, ViewModel);
}

void TQuenlorMainViewFactory::Initialize(TQuenlorMainViewPanel* Panel, TViewModel* MainViewModel) {
  const auto log = TLogging::BeginProc(QStringLiteral("TQuenlorMainViewFactory.Initialize"));
  auto* vm = qobject_cast<TQuenlorMainViewModel*>(MainViewModel);
  Assert(vm != nullptr, QStringLiteral("The main view binds the main view model"));
  TViewModelEvents* events = ViewModelEvents();
  events->SetMainViewPanel(Panel);
  TViewForm* form = Panel->Form();
  QWidget* frame = Panel->Frame();

  {
    const auto step = TLogging::BeginProc(QStringLiteral("TQuenlorMainViewFactory.Initialize.InitializeMainView"));
    CreateMainMenu(vm->Actions(), vm->MainMenu(), vm->ToolbarMenu(), frame);
    InitPopupMenu(vm->Actions(), vm->TreePopupMenu(), Panel->TreePopupMenu(), frame);
  }

  for (int i = 0; i < vm->ViewModels()->Count(); ++i)
    events->ViewModelAdded(vm->ViewModels()->Items(i));

  {
    const auto step = TLogging::BeginProc(QStringLiteral("TQuenlorMainViewFactory.Initialize.BindMainView"));
    TActionBinding* actions = TActionBinding::Instance();
    TPropertyBinding* properties = TPropertyBinding::Instance();
    QObject* settings = SettingsObjectOf();
    QObject* list = vm->MetadataList();
    const auto event = [&](QObject* Source, const char* Event, QObject* Target, const char* Method) {
      actions->Add(Source, QLatin1String(Event), Target, QLatin1String(Method));
    };
    const auto property = [&](QObject* Source, const char* SourceProperty, QObject* Target,
                              const char* TargetProperty) {
      if (Source && Target)
        properties->Add(Source, QLatin1String(SourceProperty), Target, QLatin1String(TargetProperty));
    };

    // The form's own Execute takes no sender, so the panel passes the view model's event on.
    event(vm, "OnExecute", Panel, "Execute");
    event(form, "OnCloseQuery", vm, "ViewCloseQuery");
    event(Panel, "OnViewClose", vm, "ViewClose");
    event(vm, "OnClose", Panel, "ViewModelClose");
    event(vm, "OnViewTreePanel", Panel, "ViewTreePanel");
    property(new TSelectedViewModelSource(vm->ViewModels(), Panel), "Selected", vm, "SelectedViewModel");
    property(vm, "TreeViewAdapter", Panel, "TreeViewAdapter");
    event(list, "AfterExecute", vm->ObjectCommands(), "AfterExecuteSQL");
    event(Panel, "AfterInitialization", vm, "MainViewAfterInitialization");
    event(Panel, "AfterLoadSettings", vm, "MainViewAfterLoadSettings");
    event(Panel, "OnDropFile", vm, "DropFile");
    event(Panel->TreePopupMenu(), "OnPopup", vm, "TreePopupMenuPopup");
    event(Panel->TreePopupMenu(), "OnCloseUp", vm, "TreePopupMenuCloseUp");
    event(Panel, "OnOpenRecentDatabase", vm->DatabaseCommands(), "OpenRecentDatabase");
    event(Panel, "OnOpenRecentSQLScript", vm, "OpenRecentSQLScript");
    property(Panel, "CurrentDataSet", vm, "CurrentDataSet");
    property(vm, "Title", form, "Caption");
    property(vm, "QueryStatus", Panel, "QueryStatus");
    property(vm, "RecordNumberStatus", Panel, "RecordNumberStatus");
    property(vm, "RowsAffectedStatus", Panel, "RowsAffectedStatus");
    property(vm, "DatabaseDescription", Panel, "DatabaseLabelCaption");
    property(vm, "ItemDescription", Panel, "ItemLabelCaption");
    property(vm, "DriverDescription", Panel, "DriverLabelCaption");
    property(vm, "FileDescription", Panel, "FileDescription");
    property(vm, "DesignModified", Panel, "DisableUI");
    property(settings, "LookAndFeel", Panel, "LookAndFeel");
    property(settings, "QuoteChars", vm, "QuoteChars");
    property(settings, "Capitalization", vm, "Capitalization");
    property(list, "CurrentItem", Panel, "CurrentItem");
    property(Panel, "CurrentItem", list, "CurrentItem");
    property(Panel, "CurrentField", vm, "CurrentField");
    property(Panel, "CurrentGrid", vm, "CurrentGrid");
    property(Panel, "IsGridEditing", vm, "IsGridEditing");
    property(Panel, "Selection", vm, "Selection");
    property(Panel, "ActiveControl", vm, "ActiveControl");
    property(Panel, "LastPopupTab", vm, "LastPopupTab");
    property(settings, "MenuFont", form->findChild<QMenuBar*>(QStringLiteral("bar_MainMenu")), "Font");
    property(settings, "CellSelect", vm, "CellSelect");
    property(vm, "CellSelect", settings, "CellSelect");
    property(settings, "SQLiteLibrary", vm, "SQLiteLibrary");
    property(settings, "EditorFont", GetCompletionProposal(), "Font");
    property(settings, "DblClickOpensRecordEditor", vm, "DblClickOpensRecordEditor");
    property(settings, "ShowImages", vm, "ShowImages");
    property(settings, "ThumbTracking", vm, "ThumbTracking");
    property(settings, "TabWidth", vm, "TabWidth");
    property(settings, "MaxBlobSize", vm, "MaxBlobSize");
    property(settings, "HorzAlignment", vm, "HorzAlignment");
    property(settings, "VertAlignment", vm, "VertAlignment");
    property(settings, "TimeType", vm, "TimeType");
    property(settings, "NumTimeType", vm, "NumTimeType");
    property(settings, "GuidType", vm, "GuidType");
    property(settings, "TypeMappings", vm, "TypeMappings");
    property(settings, "SortDatabases", vm, "SortDatabases");

    vm->ViewModels()->AddObserver(TDroqCollectionNotifyEvent(events, &TViewModelEvents::ViewModelsNotify));
    InitPopupMenu(vm->Actions(), vm->TextPopupMenu(), Panel->TextPopupMenu(), frame);
    InitPopupMenu(vm->Actions(), vm->MainDataPopupMenu(), Panel->MainDataPopupMenu(), frame);
    InitPopupMenu(vm->Actions(), vm->DataPopupMenu(), Panel->DataPopupMenu(), frame);
    InitPopupMenu(vm->Actions(), vm->SQLTabPopupMenu(), Panel->SQLTabPopupMenu(), frame);
  }
  Panel->RefreshTree();
}

// ---- Placeholder tab views ---------------------------------------------------------------------------------

void TTabPlaceholderViewFactory::BindViewModelToView(TViewModel* ViewModel, TViewModel*, QObject* View) const {
  auto* sheet = qobject_cast<TDroqTabSheet*>(View);
  if (!sheet)
    return;
  auto* panel = new TViewPanel(sheet);
  panel->setObjectName(QString::fromLatin1(ViewModel->metaObject()->className()) + QStringLiteral("View"));
  SetAlign(panel, alClient);
  if (FMarkDesignTab)
    sheet->setProperty("Tag", 1);
  TPropertyBinding* properties = TPropertyBinding::Instance();
  properties->Add(ViewModel, QStringLiteral("Title"), sheet, QStringLiteral("Caption"));
  properties->Add(panel, QStringLiteral("Selected"), ViewModel, QStringLiteral("Selected"),
                  QStringLiteral("OnSelectedChange"));
  properties->Add(ViewModel, QStringLiteral("Selected"), panel, QStringLiteral("Selected"));
}

// ---- Module ------------------------------------------------------------------------------------------------

void MainViewFactoryModuleStart() {
  MainViewModuleStart();
  HelpAboutViewModuleStart();
  if (!GViewModelEvents)
    GViewModelEvents = std::make_unique<TViewModelEvents>();
  if (!TViewFactory::GetViewFactoryClass(&TQuenlorMainViewModel::staticMetaObject))
    TViewFactory::RegisterViewFactoryClass<TQuenlorMainViewFactory>();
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

void MainViewFactoryModuleStop() { GViewModelEvents.reset(); }
