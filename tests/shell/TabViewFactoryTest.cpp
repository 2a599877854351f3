// The tab view factories against the real main view model, settings and window: what each factory
// binds to what; a binding that fails midway; settings, commands and scheme changes reaching open tabs; two SQL tabs;
// the failures a factory must raise whole; names that look like SQL.
//
// A new tab's factory joins the binding lists with one row in Factories().

#include "Binding.Action.h"
#include "Binding.Exceptions.h"
#include "Binding.Properties.h"
#include "Button.h"
#include "CommandIds.h"
#include "DDLView.h"
#include "DDLViewModel.h"
#include "DataView.h"
#include "DataViewModel.h"
#include "DatabaseCommands.h"
#include "DbPropertiesDialogs.Intf.h"
#include "DbPropertiesView.h"
#include "DbPropertiesViewModel.h"
#include "DesignViewModel.h"
#include "ExtensionsViewModel.h"
#include "LogViewModel.h"
#include "MainView.h"
#include "MainViewFactory.h"
#include "MainWindowFixtures.h"
#include "MenuActions.h"
#include "MetadataList.h"
#include "ObjectDesignView.h"
#include "PageControl.h"
#include "QueryBuilderViewModel.h"
#include "SQLCommands.h"
#include "SQLEditor.h"
#include "SQLLexer.h"
#include "SQLView.h"
#include "SQLViewModel.h"
#include "SQLite3.DatabaseExt.h"
#include "SchemaView.h"
#include "SchemaViewModel.h"
#include "SyntaxHighlighters.h"
#include "TestSupport.h"
#include "UI.Actions.h"
#include "UI.Settings.Intf.h"
#include "UI.ViewFactory.h"
#include "UISettings.Intf.h"
#include "ViewBinding.h"
#include "ViewCommands.h"
#include "ViewForm.h"
#include "ViewPanel.h"

#include <QAbstractButton>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMetaProperty>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolBar>
#include <dlfcn.h>
#include <memory>

namespace {

using ViewBinding::TBindingLog;
using ViewBinding::TLogEntry;

// ---- The binding lists ------------------------------------------------------------------------------

// "Source.P -> Target.P" for each name.
QStringList Same(const QString& Source, const QString& Target, std::initializer_list<const char*> Names) {
  // Works only where source and target share the property's name: Same("VM", "Main",
  // {"QueryStatus"}) gives "VM.QueryStatus -> Main.QueryStatus". Pairs with different names are
  // written out in the lists.
  QStringList lines;
  for (const char* name : Names)
    lines.append(QStringLiteral("%1.%2 -> %3.%2").arg(Source, QLatin1String(name), Target));
  return lines;
}

// What every tab starts with.
QStringList Head() {
  // Selected is bound both ways. The view's value reaches the model when OnSelectedChange fires,
  // and the model's value goes back to the view, so either side can select the tab.
  return {"VM.Title -> Page.Caption", "View.Selected -> VM.Selected (on OnSelectedChange)",
          "VM.Selected -> View.Selected"};
}

// The settings the data and SQL tabs share.
QStringList GridSettings() {
  // Twenty lines in three groups, by who receives the setting: the grid, the view model or the
  // view. ShowRecordCounts stands apart because its target, ShowRecordCount, is spelt differently
  // and Same can't express that.
  return Same("Settings", "View.Grid",
              {"ShowFilter", "CellSelect", "CellAutoHeight", "ImmediateEditor", "ShowCellHints", "ShowImages",
               "ShowEditButtons", "ShowNullValues", "ShowHyperlinks", "HighlightSuspiciousValues", "HorzAlignment",
               "VertAlignment"}) +
         Same("Settings", "VM", {"ShowImages", "NumTimeType", "MaxBlobSize", "ShowRecordNumbers"}) +
         QStringList{"Settings.ShowRecordCounts -> VM.ShowRecordCount"} +
         Same("Settings", "View", {"ShowResults", "MaxTextSize", "EditorFont"});
}

QStringList DataBindings() {
  // The order of the lines is free, because the test sorts both sides before it compares them.
  // What counts is that each binding appears as often as it is made: a missing, extra or doubled
  // one fails.
  return Head() + GridSettings() +
         QStringList{"VM.DataSet -> View.DataSet",
                     "VM.Unreadable -> View.Unreadable",
                     "List.CurrentObject -> VM.CurrentObject",
                     "Main.MetadataList -> View.MetadataList",
                     "Settings.ShowRowid -> VM.DataSet.ShowRowID",
                     "List.OnChange => VM.MetadataChange",
                     "Main.OnTypeMappingsChanged => VM.TypeMappingsChanged",
                     "View.OnGridDblClick => Main.GridDblClick",
                     "View.RefreshButton.OnClick => VM.Refresh",
                     "Main.IsGridEditing -> VM.GridEditing"};
}

QStringList DDLBindings() {
  // Font and editing options go straight to the editor inside the view. The schema tab differs
  // here, since its font is bound to the view itself.
  return Head() +
         QStringList{"View.ShowFormatted -> VM.ShowFormatted (on OnFormatSQLChange)", "VM.DDL -> View.Text",
                     "Settings.EditorFont -> View.SQLEditor.Font"} +
         Same("Settings", "View.SQLEditor", {"WordWrap", "TabWidth", "SmartTabs"}) +
         QStringList{"List.CurrentObject -> VM.CurrentObject", "List.CurrentMetadata -> VM.CurrentMetadata",
                     "List.AfterRefresh => VM.MetadataAfterRefresh",
                     "Highlighters.OnChange => View.HighlightersChange"};
}

QStringList SchemaBindings() {
  return Head() + QStringList{"VM.Schema -> View.Text", "Settings.EditorFont -> View.Font",
                              "List.CurrentMetadata -> VM.CurrentMetadata",
                              "List.AfterRefresh => VM.MetadataAfterRefresh"};
}

QStringList SQLBindings() {
  // Text flows in both directions here. The editor's OnChange pushes the three Has... flags to the
  // model, and two of them go on to the main view model. The text itself is fetched only on
  // demand, through the model's OnGet... events, which the view answers. VM.OnQueryStarted appears
  // twice because both the main view model and the view listen to it.
  return Head() + GridSettings() +
         QStringList{"VM.SQL -> View.SQL",
                     "View.HasSQL -> VM.HasSQL (on OnChange)",
                     "View.HasSelectedSQL -> VM.HasSelectedSQL (on OnChange)",
                     "View.HasCurrentSQLLine -> VM.HasCurrentSQLLine (on OnChange)",
                     "View.OnSQLChange => VM.EditorSQLChange",
                     "VM.OnGetSQL => View.GetSQL",
                     "VM.OnGetSelectedSQL => View.GetSelectedSQL",
                     "VM.OnGetCurrentSQLLine => View.GetCurrentSQLLine",
                     "VM.DataSet -> View.DataSet",
                     "VM.FileNameCaption -> View.FileNameCaption",
                     "VM.FileNameHint -> View.FileNameHint",
                     "View.ExecuteButton ~ acExecuteSQL",
                     "List.CurrentMetadata -> VM.Metadata",
                     "Main.MetadataList -> View.MetadataList"} +
         Same("VM", "Main",
              {"HasSelectedSQL", "HasCurrentSQLLine", "QueryStatus", "RecordNumberStatus", "RowsAffectedStatus"}) +
         Same("Settings", "View.SQLEditor", {"WordWrap", "TabWidth", "SmartTabs"}) +
         QStringList{"List.OnChange => VM.MetadataChange",
                     "View.OnDropFile => VM.DropFile",
                     "Main.OnTypeMappingsChanged => VM.TypeMappingsChanged",
                     "VM.OnGetCurrentSQLStatement => View.GetCurrentSQLStatement",
                     "View.OnGridDblClick => Main.GridDblClick",
                     "View.OnOpenRecentSQLScript => Main.OpenRecentSQLScript",
                     "VM.OnShowSQLResults => View.ShowSQLResults",
                     "Highlighters.OnChange => View.HighlightersChange",
                     "VM.OnQueryStarted => Main.QueryStarted",
                     "VM.OnQueryStarted => View.QueryStarted",
                     "VM.OnQueryStopped => View.QueryStopped",
                     "View.OnQueryAborted => VM.QueryAborted",
                     "VM.OnRefreshStarted => View.RefreshStarted",
                     "VM.OnRefreshStopped => View.RefreshStopped",
                     "Settings.MenuFont -> View.SQLPopupMenu.Font",
                     "Main.IsGridEditing -> VM.GridEditing"};
}
QStringList DbPropertiesBindings() {
  // This array and the buttons below run in parallel: entry i of one belongs to entry i of the
  // other. A new command needs an entry in both, in the same place, and a higher bound in the loop
  // that pairs them.
  const std::pair<TCommandId, const char*> commands[] = {
      {Cmd::acIntegrityCheck, "IntegrityCheck"}, {Cmd::acVacuum, "Vacuum"},
      {Cmd::acReindexAllTables, "Reindex"},      {Cmd::acDatabaseRefresh, "Refresh"},
      {Cmd::acApplyDbProperties, "Apply"},       {Cmd::acCancelDbProperties, "Cancel"}};
  const char* buttons[] = {"IntegrityCheckButton", "VacuumButton", "ReindexButton",
                           "RefreshButton",        "ApplyButton",  "CancelButton"};
  QStringList lines = Head() + QStringList{"View.OnEditDbProperties => VM.EditDbProperties",
                                           "View.OnEditLibProperties => VM.EditLibProperties",
                                           "List.CurrentMetadata -> VM.Metadata", "List.OnChange => VM.MetadataChange"};
  for (int i = 0; i < 6; ++i)
    lines.append(QStringLiteral("View.%1 ~ %2").arg(QLatin1String(buttons[i]), QLatin1String(commands[i].first)));
  // Just these two commands follow the model's Modified flag. The other four have no binding for
  // their enabled state in this list.
  lines += {"VM.Modified -> acApplyDbProperties.Enabled", "VM.Modified -> acCancelDbProperties.Enabled"};
  for (const auto& [action, method] : commands)
    lines.append(QStringLiteral("%1.OnExecute => VM.%2").arg(QLatin1String(action), QLatin1String(method)));
  return lines + QStringList{"List.AfterExecute => VM.AfterExecuteSQL", "View.OnBackup => VM.Backup",
                             "View.OnRepair => VM.Repair", "VM.CanMaintain -> View.MaintenanceEnabled",
                             "VM.OnLongWorkStopped => View.LongWorkStopped", "View.OnWorkAborted => VM.WorkAborted"};
}

QStringList ExtensionsBindings() {
  // CurrentExtension is the one value this tab passes up to the main view model; the data sets and
  // the notice go from the model down to the view.
  return Head() + Same("VM", "View", {"ExtensionsDataSet", "FunctionsDataSet", "CollationsDataSet", "Notice"}) +
         QStringList{"VM.CurrentExtension -> Main.CurrentExtension", "List.CurrentMetadata -> VM.Metadata",
                     "Settings.MenuFont -> View.ExtensionPopupMenu.Font"};
}

QStringList LogBindings() {
  // No line names Main or List, which is why this factory's row says that it does not use the main
  // view model.
  return Head() + QStringList{"VM.DataSet -> View.DataSet", "Settings.ShowCellHints -> View.Grid.ShowCellHints",
                              "View.OnClear => VM.Clear"};
}

QStringList QueryBuilderBindings() {
  // Layout is bound both ways, while SQL goes only from the view to the model. CurrentMetadata has
  // two lines because the model and the view each receive it.
  return Head() + QStringList{"View.SQL -> VM.SQL (on OnSQLChange)",
                              "VM.Layout -> View.Layout",
                              "View.Layout -> VM.Layout (on OnLayoutChange)",
                              "Main.OnLoadIntoSQLBuilder => View.LoadIntoSQLBuilder",
                              "List.CurrentMetadata -> VM.CurrentMetadata",
                              "List.CurrentMetadata -> View.CurrentMetadata",
                              "Settings.ApplicationFont -> View.QueryBuilder.GridFont",
                              "Settings.ApplicationFont -> View.QueryBuilder.TreeFont",
                              "Settings.ApplicationFont -> View.QueryBuilder.TableFont",
                              "Settings.QuoteChars -> View.QuoteChars",
                              "Settings.Capitalization -> View.Capitalization",
                              "List.AfterRefresh => View.MetadataAfterRefresh"};
}

// The Design tab and its three designers, whose panels the list names by their identifiers.
QStringList DesignBindings() {
  // Three lines of Head, two here, twelve for each of three designers and two at the end make 43
  // bindings.
  QStringList lines =
      Head() + QStringList{"List.CurrentObject -> VM.CurrentObject", "VM.Modified -> Main.DesignModified"};
  const std::pair<QString, QString> designers[] = {{"TableDesign", "VM.TableDesignViewModel"},
                                                   {"ViewDesign", "VM.ViewDesignViewModel"},
                                                   {"VirtualTableDesign", "VM.VirtualTableDesignViewModel"}};
  for (const auto& [identifier, model] : designers) {
    const QString panel = QStringLiteral("View.") + identifier;
    // In these templates %1 is the designer's panel and %2 its view model. They are filled in with
    // replace and not with arg, because some lines have no %2 and arg complains about a missing
    // place marker.
    for (const QString& line :
         {"%1.Selected -> %2.Selected (on OnSelectedChange)", "%2.Selected -> %1.Selected", "%2.Source -> %1.Source",
          "%1.Target -> %2.Target (on OnChange)", "%2.Visible -> %1.Visible",
          "%1.BeforeApplyChanges => List.EditorBeforeApplyChanges", "%1.OnApplyChanges => %2.EditorApply",
          "%1.AfterApplyChanges => List.EditorAfterApplyChanges", "List.CurrentMetadata -> %2.CurrentMetadata",
          "%2.OnResetTab => %1.ResetTab", "%2.OnCloseForm => %1.CloseForm",
          "%1.OnCancelChanges => VM.CancelChanges"})
      lines.append(QString(line).replace(QLatin1String("%1"), panel).replace(QLatin1String("%2"), model));
  }
  // The editor context has no role name and does not sit inside the view, so TNames::Of falls back
  // to its class name and the list has to use that name too.
  return lines + QStringList{"List.CurrentMetadata -> TSQLiteTableEditorContext.CurrentMetadata",
                             "Settings.ShowConstraintNames -> View.TableDesign.ShowConstraintNames"};
}

// The list is held as a function and not as a finished value, so it is built when a test asks for
// it. A row serves three tests: the comparison of bindings, the failure at each position and the
// cast of the main view model.
struct TFactoryRow {
  const QMetaObject* ViewModelClass;
  QStringList (*Bindings)();
  // Whether the factory casts the main view model (and so refuses another class).
  bool UsesMain;
};

// Every tab view factory of the shell.
const std::vector<TFactoryRow>& Factories() {
  // A row left out here goes unnoticed, because the tests walk this table and not the registered
  // factories.
  static const std::vector<TFactoryRow> rows = {
      {&TQuenlorDataViewModel::staticMetaObject, DataBindings, true},
      {&TQuenlorDDLViewModel::staticMetaObject, DDLBindings, true},
      {&TQuenlorSchemaViewModel::staticMetaObject, SchemaBindings, true},
      {&TQuenlorSQLViewModel::staticMetaObject, SQLBindings, true},
      {&TQuenlorDbPropertiesViewModel::staticMetaObject, DbPropertiesBindings, true},
      {&TQuenlorExtensionsViewModel::staticMetaObject, ExtensionsBindings, true},
      {&TQuenlorLogViewModel::staticMetaObject, LogBindings, false},
      {&TQuenlorQueryBuilderViewModel::staticMetaObject, QueryBuilderBindings, true},
      {&TQuenlorDesignViewModel::staticMetaObject, DesignBindings, true},
  };
  return rows;
}

// The objects of the lists by the names the lists give them: the roles, the published objects of
// VM and View ("View.SQLEditor"), controls inside View by object name, commands by name.
class TNames {
public:
  // Replaces a name the object already has, whereas AddPublished keeps it. Objects are known by
  // address, so the names hold only while the objects live.
  void Add(const QObject* Object, const QString& Name) { FNames.insert(Object, Name); }
  void AddPublished(const QObject* Owner, const QString& OwnerName) {
    const QMetaObject* meta = Owner->metaObject();
    // Starting at QObject's own property count skips objectName. The properties of the classes in
    // between are included, since the index runs over inherited ones as well.
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
      const QMetaProperty property = meta->property(i);
      if (!(property.metaType().flags() & QMetaType::PointerToQObject))
        continue;
      // The first name wins. Once bound, VM.DataSet and View.DataSet can be the same object, and
      // because the model is added before the view it is called "VM.DataSet" in both places.
      if (QObject* object = qvariant_cast<QObject*>(property.read(Owner)); object && !FNames.contains(object))
        FNames.insert(object, OwnerName + QLatin1Char('.') + QLatin1String(property.name()));
    }
  }
  // Goes from the most definite name to the vaguest: a name that was added, a command's name, an
  // action's object name, a place inside the view, and at last the class name. Changing the order
  // would rename objects that fit more than one of these.
  QString Of(const QObject* Object, const QString& ClassName) const {
    if (FNames.contains(Object))
      return FNames.value(Object);
    if (const auto* action = qobject_cast<const TDroqAction*>(Object))
      return action->Name();
    if (const auto* action = qobject_cast<const QAction*>(Object))
      return action->objectName();
    // Climbs through the parents until it meets the view, so a control nested in layouts or panels
    // is still called "View." and its object name. Its depth does not show in the lists.
    for (const QObject* parent = Object ? Object->parent() : nullptr; parent; parent = parent->parent())
      if (FNames.value(parent) == QLatin1String("View"))
        return QStringLiteral("View.") + Object->objectName();
    return ClassName;
  }
  // Defines the notation of the lists: "->" copies a property, with "(on X)" when the event X
  // triggers the copy, "=>" ties an event to a method, and "~" links a button to a command. A
  // change here has to be made in the expected lists as well.
  QString Line(const TLogEntry& Entry) const {
    const QString source = Of(Entry.Source, Entry.SourceClass);
    const QString target = Of(Entry.Target, Entry.TargetClass);
    switch (Entry.Kind) {
    case TLogEntry::lkProperty:
      return QStringLiteral("%1.%2 -> %3.%4").arg(source, Entry.SourceName, target, Entry.TargetName) +
             (Entry.ChangeEvent.isEmpty() ? QString() : QStringLiteral(" (on %1)").arg(Entry.ChangeEvent));
    case TLogEntry::lkEvent:
      return QStringLiteral("%1.%2 => %3.%4").arg(source, Entry.SourceName, target, Entry.TargetName);
    case TLogEntry::lkButton:
      return QStringLiteral("%1 ~ %2").arg(source, Entry.TargetName);
    case TLogEntry::lkHandler:
      // A command's handler is written with the command's name, which the entry keeps in
      // SourceName. The source object found above is not used for this kind.
      return QStringLiteral("%1.OnExecute => %2.%3").arg(Entry.SourceName, target, Entry.TargetName);
    }
    return QString();
  }

private:
  QHash<const QObject*, QString> FNames;
};

// The names of the lists for a tab bound on Page: its model, its view and the objects they publish,
// the shared objects, and the designers' panels by their identifiers.
TNames NamesFor(TViewModel* VM, QWidget* Page, TViewPanel* View) {
  // Call this after the factory has run and while its objects are alive. The roles are added
  // before the published objects because AddPublished keeps existing names. The list that Main
  // publishes and View.MetadataList refers to therefore stays "List", and the settings object
  // stays "Settings".
  TNames names;
  auto* main = qobject_cast<TQuenlorMainViewModel*>(TViewFactory::MainViewModel());
  names.Add(VM, QStringLiteral("VM"));
  names.Add(main, QStringLiteral("Main"));
  names.Add(main->MetadataList(), QStringLiteral("List"));
  names.Add(ViewBinding::SettingsObject(), QStringLiteral("Settings"));
  names.Add(Page, QStringLiteral("Page"));
  names.Add(SharedHighlighters(), QStringLiteral("Highlighters"));
  names.Add(View, QStringLiteral("View"));
  // The designers get their names from Identifier(), giving "View.TableDesign" and the like. Only
  // direct children are taken, so a design view nested deeper would not be named here.
  for (auto* panel : View->findChildren<TQuenlorObjectDesignView*>(QString(), Qt::FindDirectChildrenOnly))
    names.Add(panel, QStringLiteral("View.") + panel->Identifier());
  names.AddPublished(VM, QStringLiteral("VM"));
  names.AddPublished(View, QStringLiteral("View"));
  return names;
}

QString MakeDatabase(const QTemporaryDir& Dir, const QString& Name, const QString& Script) {
  // The script runs in a temporary database, which is then copied while its maker still exists.
  // QFile::copy does not overwrite, so a second call with the same name in the same directory
  // would give back the first file with its old content.
  const QString file = Dir.filePath(Name);
  TTempDatabase maker;
  maker.Exec(Script);
  QFile::copy(maker.FileName(), file);
  return file;
}

// Answers the Database tab's questions: a typed value, and no message boxes.
class TAnsweringDialogs : public IDbPropertiesDialogs {
public:
  void ShowInformation(const QString&) override {}
  void ShowMemo(const QString&, const QString&, const QString&) override {}
  bool TextInput(const QString&, const QString&, const QStringList&, QString& Value) override {
    // Behaves like a user who types Answer and confirms. A test therefore sets Answer before it
    // raises the event that asks.
    Value = Answer;
    return true;
  }
  void Backup(TDLSQLiteDatabase*) override {}
  void Repair(TDLSQLiteDatabase*, const TRepairNotify&, const TRepairNotify&) override {}
  QString Answer;
};

// The engine's statement trace, reached in the loaded library itself.
struct TTrace {
  using TTraceV2 = int (*)(sqlite3*, unsigned, int (*)(unsigned, void*, void*, void*), void*);
  // Context is the TTrace passed to Start, and for statement events the last argument is the
  // statement's SQL text. It is copied into a QString at once, as the engine's buffer need not
  // outlive the call.
  static int Callback(unsigned, void* Context, void*, void* Text) {
    static_cast<TTrace*>(Context)->Statements.append(QString::fromUtf8(static_cast<const char*>(Text)));
    return 0;
  }
  bool Start(sqlite3* Db) {
    // RTLD_NOLOAD returns a handle only if the library is already in the process. The trace is
    // thus set in the copy of the engine that the program is using, and no second copy is loaded.
    void* library = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_NOLOAD);
    Set = library ? reinterpret_cast<TTraceV2>(dlsym(library, "sqlite3_trace_v2")) : nullptr;
    Handle = Db;
    // True only if the function was found and accepted the callback. The engine keeps the address
    // of this object, so it must not be copied or moved while the trace runs.
    return Set && Set(Db, 1 /* statements */, &TTrace::Callback, this) == 0;
  }
  // Takes the callback away before the object it points to is gone. The connection has to be open
  // still, so the trace must end before the database is closed.
  ~TTrace() {
    if (Set)
      Set(Handle, 0, nullptr, nullptr);
  }
  // How many traced statements were exactly SQL; forgets them.
  int Take(const QString& SQL) {
    // Compares whole statements, including case. Clearing the list means that each call counts
    // only what ran since the previous one.
    const int count = int(Statements.count(SQL));
    Statements.clear();
    return count;
  }
  TTraceV2 Set = nullptr;
  sqlite3* Handle = nullptr;
  QStringList Statements;
};

// Goes from the view model to its page and from there to the first view of type T. The result is
// null if the model is null, has no page yet or has no such view, so callers check it before use.
template <class T> T* ViewOf(TViewModel* ViewModel) {
  auto* page = qobject_cast<QWidget*>(ViewModel ? ViewModel->ViewContainer() : nullptr);
  return page ? page->findChild<T*>() : nullptr;
}

QAction* MenuEntry(QMenuBar* Bar, const QString& Menu, const QString& Entry) {
  // Compares the texts exactly and looks one level deep, so an entry in a submenu is not found.
  // The first match wins, and without one the result is null.
  for (QAction* top : Bar->actions())
    if (top->text() == Menu && top->menu())
      for (QAction* action : top->menu()->actions())
        if (action->text() == Entry)
          return action;
  return nullptr;
}

// A factory with a misspelt name in its list, after it took a window command.
class TMisspeltViewModel : public TViewModel {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TMisspeltViewModel(QObject* parent = nullptr) : TViewModel(parent) {}
  Q_INVOKABLE void Run(QObject*) { ++Runs; }
  // Stays at 0 as long as the command does not reach this model. The test reads it to see whether
  // the handler taken during the failed binding was given back.
  int Runs = 0;
};

class TMisspeltViewFactory : public TViewFactory {
public:
  const QMetaObject* ViewModelClass() const override { return &TMisspeltViewModel::staticMetaObject; }
  QObject* CreateViewContainer(TViewModel*) const override { return nullptr; }
  void BindViewModelToView(TViewModel* ViewModel, TViewModel* MainViewModel, QObject* View) const override {
    // The bindings before the faulty one are the point of this factory: two properties, a view
    // owned by the binder and a command handler. Each is a different thing that has to be undone
    // when the last property fails.
    auto* vm = ViewBinding::Cast<TMisspeltViewModel>(ViewModel);
    TViewBinder bind;
    bind.Property(vm, "Title", View, "Caption");
    // The binder owns the new view until Done. If a later binding throws, the view goes with the
    // binder, and the page is left without a child.
    auto* view = bind.Own(new TViewPanel(qobject_cast<QWidget*>(View)));
    bind.Property(view, "Selected", vm, "Selected", "OnSelectedChange");
    bind.Handler(ViewBinding::Cast<TQuenlorMainViewModel>(MainViewModel)->Actions(),
                 TQuenlorMainViewPanel::CommandsWindow(), Cmd::acVacuum, vm, "Run",
                 TNotifyEvent(vm, &TMisspeltViewModel::Run));
    // The misspelling is deliberate. It raises EBindingException here, so Done below is not
    // reached and the binder undoes what was bound before.
    bind.Property(vm, "Selcted", view, "Selected");
    bind.Done();
  }
};

class TabViewFactoryTest : public MainWindowTest {
protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // The window is started with "-ns", so no splash lies over it during these tests.
    StartWindow({QStringLiteral("plurn"), QStringLiteral("-ns")});
  }
  // Opens a database of a table t with two rows (and Script) under Alias.
  TDLSQLiteMetadata* Open(const QString& Script = QString(), const QString& Alias = QStringLiteral("shop")) {
    // Script is appended to the statements that make t, so it can rely on the table and its two
    // rows. The file name is fixed and the directory belongs to the test, which makes this good
    // for one database in each test.
    ViewModel->DatabaseCommands()->OpenDatabase(MakeDatabase(FDir, QStringLiteral("shop.db"),
                                         QStringLiteral("create table t(a integer primary key, b text);"
                                                        "insert into t values (1, 'one'), (2, 'two');") +
                                             Script),
                            Alias);
    return ViewModel->MetadataList()->CurrentMetadata();
  }
  // Gives the view model of a tab class that is open once. SQL tabs can be open several times, so
  // the tests get those from SQLTabs.
  template <class T> T* Tab() { return qobject_cast<T*>(ViewModel->GetViewModel(&T::staticMetaObject)); }
  QList<TQuenlorSQLViewModel*> SQLTabs() const {
    QList<TQuenlorSQLViewModel*> tabs;
    // Keeps the order of the main view model's list, so that with two SQL tabs the one listed
    // first is at index 0.
    for (int i = 0; i < ViewModel->ViewModels()->Count(); ++i)
      if (auto* tab = qobject_cast<TQuenlorSQLViewModel*>(ViewModel->ViewModels()->Items(i)))
        tabs.append(tab);
    return tabs;
  }

  // Has to outlast the window's use of the databases and scripts in it, so it is a member of the
  // fixture and not a local of Open.
  QTemporaryDir FDir;
};

// ---- The lists ----------------------------------------------------------------------------------

TEST_F(TabViewFactoryTest, EveryFactoryMakesItsBindings) {
  ASSERT_TRUE(ViewModel);
  for (const TFactoryRow& row : Factories()) {
    SCOPED_TRACE(row.ViewModelClass->className());
    // newInstance works through the meta-object and needs a constructor marked Q_INVOKABLE.
    // Without one it returns null, which the assertion below reports.
    std::unique_ptr<TViewModel> vm(qobject_cast<TViewModel*>(row.ViewModelClass->newInstance()));
    ASSERT_TRUE(vm);
    TDroqTabSheet* page = Panel->CreateViewContainer();
    // The log has to exist before InitializeView, because it records the bindings made during its
    // lifetime.
    TBindingLog log;
    TViewFactory::InitializeView(vm.get(), page);

    auto* view = page->findChild<TViewPanel*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(view, nullptr);
    // Made after the factory has run, since the view and the objects it publishes do not exist
    // earlier.
    const TNames names = NamesFor(vm.get(), page, view);
    QStringList made;
    for (const TLogEntry& entry : std::as_const(log.Entries))
      made.append(names.Line(entry));
    QStringList expected = row.Bindings();
    // Sorting makes the comparison independent of the order in which a factory binds. Doubled
    // lines stay doubled, so a binding made twice is still noticed.
    made.sort();
    expected.sort();
    EXPECT_TRUE(made == expected) << "made:\n"
                                  << made.join(QLatin1Char('\n')).toStdString() << "\nexpected:\n"
                                  << expected.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(page->Caption(), vm->Title());
    // The page goes first, and its view with it; the view model follows when the unique_ptr ends
    // with this pass of the loop.
    delete page;
  }
}

// Whichever binding fails, the factory raises and leaves nothing: no view, no binding, every command
// with its own handler, and the page's caption no longer follows the model.
TEST_F(TabViewFactoryTest, ABindingThatFailsMidwayLeavesNothingBound) {
  ASSERT_TRUE(ViewModel);
  TDroqActionList* commands = ViewModel->Actions();
  // Takes a snapshot of the handler of each command. Comparing two snapshots shows whether a
  // failed factory left its own handler in a command it had taken over.
  const auto handlers = [commands] {
    QList<TNotifyEvent> result;
    for (int i = 0; i < commands->Count(); ++i)
      result.append(commands->Items(i)->OnExecute());
    return result;
  };
  const QList<TNotifyEvent> before = handlers();
  for (const TFactoryRow& row : Factories()) {
    SCOPED_TRACE(row.ViewModelClass->className());
    // The length of the expected list sets how many positions are tried. The schema tab has 3 + 4
    // = 7 bindings, so it fails once at each of 0 to 6. A list that is too short would leave the
    // last positions untried.
    const qsizetype count = row.Bindings().size();
    for (int failAt = 0; failAt < count; ++failAt) {
      SCOPED_TRACE(failAt);
      std::unique_ptr<TViewModel> vm(qobject_cast<TViewModel*>(row.ViewModelClass->newInstance()));
      vm->SetTitle(QStringLiteral("Before"));
      // The page is declared after the view model and is therefore destroyed before it.
      TDroqTabSheet page;
      // The property bindings belong to one shared instance that also holds those of the open
      // window. The test compares with the count from before the attempt and not with zero.
      const int properties = TPropertyBinding::Instance()->Count();
      TBindingLog log;
      log.FailAt = failAt;
      EXPECT_THROW(TViewFactory::InitializeView(vm.get(), &page), EBindingException);
      // The log holds the bindings made before the failing one: with FailAt 3 those are 0, 1 and
      // 2. This proves that the failure came where it was asked for.
      EXPECT_EQ(log.Entries.size(), failAt);
      EXPECT_TRUE(page.findChildren<TViewPanel*>().isEmpty());
      EXPECT_EQ(TPropertyBinding::Instance()->Count(), properties);
      // Entries whose source or target is gone by now are passed over. The view was deleted with
      // the failed attempt, so only bindings between surviving objects could remain, for example
      // from the list to the view model.
      for (const TLogEntry& entry : std::as_const(log.Entries))
        if (entry.Kind == TLogEntry::lkEvent && entry.Source && entry.Target)
          EXPECT_FALSE(TActionBinding::Instance()->Has(const_cast<QObject*>(entry.Source.data()), entry.SourceName,
                                                       const_cast<QObject*>(entry.Target.data()), entry.TargetName))
              << entry.SourceName.toStdString() << " => " << entry.TargetName.toStdString();
      EXPECT_TRUE(handlers() == before);
      // The title is changed after the failure because a leftover binding shows only when its
      // source changes. The caption may have received "Before" during the attempt, so the check is
      // just that "After" does not arrive.
      vm->SetTitle(QStringLiteral("After"));
      EXPECT_NE(page.Caption(), QStringLiteral("After"));
    }
  }
}

// ---- Settings, commands and schemes reach the open tabs ----------------------------------------------

TEST_F(TabViewFactoryTest, SettingsReachEveryOpenTabAtOnce) {
  ASSERT_TRUE(Open());
  ViewModel->Actions()->GetItemByName(Cmd::acNewSQLTab)->Execute();
  ViewModel->Actions()->GetItemByName(Cmd::acViewSchemaTab)->Execute();
  const QList<TQuenlorSQLViewModel*> sqlTabs = SQLTabs();
  // One SQL tab is there once the database is open, and the command above adds the second.
  ASSERT_EQ(sqlTabs.size(), 2);
  auto* data = Tab<TQuenlorDataViewModel>();
  auto* dataView = ViewOf<TQuenlorDataView>(data);
  auto* ddlView = ViewOf<TQuenlorDDLView>(Tab<TQuenlorDDLViewModel>());
  auto* schemaView = ViewOf<TQuenlorSchemaView>(Tab<TQuenlorSchemaViewModel>());
  ASSERT_TRUE(dataView && ddlView && schemaView);

  std::shared_ptr<IUISettings> settings = TryGetService<IUISettings>();
  // Works on a copy of the font, so that the new size reaches the tabs only through SetEditorFont.
  // Adding 5 makes sure that the size differs from the one in use.
  TFont font;
  font.Assign(settings->EditorFont());
  font.SetSize(font.Size() + 5);
  settings->SetEditorFont(&font);
  EXPECT_EQ(dataView->EditorFont()->Size(), font.Size());
  EXPECT_EQ(ddlView->SQLEditor()->Font().pointSize(), font.Size());
  EXPECT_EQ(schemaView->SQLEditor()->Font().pointSize(), font.Size());
  for (TQuenlorSQLViewModel* tab : sqlTabs)
    EXPECT_EQ(ViewOf<TQuenlorSQLView>(tab)->SQLEditor()->Font().pointSize(), font.Size());

  const bool counts = GetAppUISettings()->ShowRecordCounts();
  // Runs through the opposite value first and then the original one. Both changes have to arrive,
  // and the setting ends as it began.
  for (const bool value : {!counts, counts}) {
    GetAppUISettings()->SetShowRecordCounts(value);
    EXPECT_EQ(data->ShowRecordCount(), value);
    for (TQuenlorSQLViewModel* tab : sqlTabs)
      EXPECT_EQ(tab->ShowRecordCount(), value);
  }
}

TEST_F(TabViewFactoryTest, TheDatabaseCommandsWorkFromEveryPlace) {
  TDLSQLiteMetadata* metadata = Open();
  ASSERT_TRUE(metadata);
  auto* page = Tab<TQuenlorDbPropertiesViewModel>();
  auto* view = ViewOf<TQuenlorDbPropertiesView>(page);
  ASSERT_TRUE(page && view);
  auto dialogs = std::make_shared<TAnsweringDialogs>();
  // Set before the edit below, so that its question goes to the stub and no dialog waits for a
  // user.
  page->SetDialogs(dialogs);
  ViewModel->ViewCommands()->acViewDatabaseTabExecute(nullptr);
  // The properties may not be there right after the command, so the test waits until the data set
  // has records.
  ASSERT_TRUE(WaitFor([&] { return page->DbPropertiesDataSet()->RecordCount() > 0; }));

  // Editing user_version: Apply and Cancel come on for the command, the window's action and the buttons.
  const auto states = [&](TCommandId Name, QAbstractButton* Button) {
    return QList<bool>{ViewModel->Actions()->GetItemByName(Name)->Enabled(), WindowAction(Name)->isEnabled(),
                       Button->isEnabled()};
  };
  const QList<bool> on{true, true, true}, off{false, false, false};
  EXPECT_EQ(states(Cmd::acApplyDbProperties, view->ApplyButton()), off);
  EXPECT_EQ(states(Cmd::acCancelDbProperties, view->CancelButton()), off);
  bool found = false;
  // Records are numbered from 1. The loop stops at user_version and leaves it the current record,
  // which the edit below needs.
  for (int i = 1; i <= page->DbPropertiesDataSet()->RecordCount() && !found; ++i) {
    page->DbPropertiesDataSet()->SetRecNo(i);
    found = page->DbPropertiesDataSet()->CurrentItem()->Name() == QLatin1String("user_version");
  }
  ASSERT_TRUE(found);
  dialogs->Answer = QStringLiteral("7");
  // Raises the view's event directly, in place of a user's edit in the grid. The question it leads
  // to is answered with "7".
  emit view->OnEditDbProperties(view);
  EXPECT_TRUE(page->Modified());
  EXPECT_EQ(states(Cmd::acApplyDbProperties, view->ApplyButton()), on);
  EXPECT_EQ(states(Cmd::acCancelDbProperties, view->CancelButton()), on);
  view->ApplyButton()->click();
  EXPECT_EQ(states(Cmd::acApplyDbProperties, view->ApplyButton()), off);
  EXPECT_EQ(states(Cmd::acCancelDbProperties, view->CancelButton()), off);
  // Reads the value back from the database and not from the tab, so it shows that Apply really
  // wrote it.
  EXPECT_EQ(metadata->Database()->GetStringValue(QStringLiteral("pragma user_version")), QStringLiteral("7"));

  // Vacuum runs once from the menu, the toolbar and the button.
  QAction* menu = MenuEntry(Panel->Form()->findChild<QMenuBar*>(QStringLiteral("bar_MainMenu")),
                            QStringLiteral("Database"), QStringLiteral("Vacuum"));
  auto* toolbar = Panel->Frame()->findChild<QToolBar*>(QStringLiteral("bar_miDatabase"));
  ASSERT_TRUE(menu && toolbar);
  QAbstractButton* tool = nullptr;
  for (QAction* action : toolbar->actions())
    if (action->text() == QLatin1String("Vacuum"))
      tool = qobject_cast<QAbstractButton*>(toolbar->widgetForAction(action));
  ASSERT_NE(tool, nullptr);
  ASSERT_TRUE(menu->isEnabled() && tool->isEnabled() && view->VacuumButton()->isEnabled());
  // Declared after the database was opened and destroyed at the end of the test, while the
  // connection is still open, as its destructor requires.
  TTrace trace;
  ASSERT_TRUE(trace.Start(metadata->Database()->Handle()));
  menu->trigger();
  // Exactly 1 is expected because the menu entry, the tool button and the tab's button lead to one
  // command. A path bound twice would give 2. Take empties the list, so each place is counted by
  // itself.
  EXPECT_EQ(trace.Take(QStringLiteral("VACUUM")), 1) << "menu";
  tool->click();
  EXPECT_EQ(trace.Take(QStringLiteral("VACUUM")), 1) << "toolbar";
  view->VacuumButton()->click();
  EXPECT_EQ(trace.Take(QStringLiteral("VACUUM")), 1) << "button";
}

TEST_F(TabViewFactoryTest, EachSQLTabHasItsOwnViewAndClosingOneLeavesTheOther) {
  ASSERT_TRUE(Open());
  ViewModel->Actions()->GetItemByName(Cmd::acNewSQLTab)->Execute();
  QList<TQuenlorSQLViewModel*> tabs = SQLTabs();
  ASSERT_EQ(tabs.size(), 2);
  // QPointers, because the first tab and its view are destroyed during the test and their ends are
  // checked below.
  QPointer<TQuenlorSQLViewModel> first = tabs[0], second = tabs[1];
  QPointer<TQuenlorSQLView> firstView = ViewOf<TQuenlorSQLView>(first), secondView = ViewOf<TQuenlorSQLView>(second);
  ASSERT_TRUE(firstView && secondView);
  ASSERT_NE(firstView, secondView);

  // Each pushes whether there is anything to run and its status texts to the main view model, which
  // reads the selected tab's texts from its editor.
  const auto pushes = [this](TQuenlorSQLViewModel* Tab, TQuenlorSQLView* View, const QString& SQL) {
    // The main view model takes its texts from the selected tab, so the tab has to be selected
    // before the text is changed.
    Tab->SetSelected(true);
    // Emptied first, so that HasSelectedSQL is seen to go from false to true and can't be left
    // over from the other tab.
    View->SQLEditor()->setText(QString());
    EXPECT_FALSE(ViewModel->HasSelectedSQL());
    View->SQLEditor()->setText(SQL);
    View->SQLEditor()->setCursorPosition(1, 3);
    // Lines and columns count from 0, so this selects the first six characters of the second line,
    // which is "select" in each text passed in.
    View->SQLEditor()->setSelection(1, 0, 1, 6);
    // The part between the first and second line breaks: for "-- first\nselect a from t" it is
    // "select a from t", the line the selection is on.
    const QString line = SQL.section(QLatin1Char('\n'), 1, 1);
    EXPECT_TRUE(ViewModel->HasSelectedSQL());
    EXPECT_TRUE(ViewModel->HasCurrentSQLLine());
    EXPECT_EQ(ViewModel->SQL(), SQL);
    EXPECT_EQ(ViewModel->SelectedSQL(), QStringLiteral("select"));
    EXPECT_EQ(ViewModel->CurrentSQLLine(), line);
  };
  pushes(first, firstView, QStringLiteral("-- first\nselect a from t"));
  pushes(second, secondView, QStringLiteral("-- second\nselect b from t"));
  second->SetSelected(true);
  // Moving the cursor drops the selection that pushes left behind, so the command does not run the
  // lone word "select".
  secondView->SQLEditor()->setCursorPosition(0, 0);
  ViewModel->Actions()->GetItemByName(Cmd::acExecuteSQL)->Execute();
  // The query may end after Execute has returned, so the test waits for the status text that
  // reports the end.
  ASSERT_TRUE(WaitFor([&] { return second->QueryStatus().startsWith(QStringLiteral("Query executed in ")); }));
  EXPECT_EQ(ViewModel->QueryStatus(), second->QueryStatus());
  EXPECT_EQ(ViewModel->RecordNumberStatus(), second->RecordNumberStatus());

  // Closing the first frees its view; the second goes on with all its bindings.
  firstView->SQLEditor()->setText(QString());
  // The close command works on the selected tab, and until here that was the second one.
  first->SetSelected(true);
  ViewModel->Actions()->GetItemByName(Cmd::acCloseSQLTab)->Execute();
  // The tab and its view may be freed only after the command has returned, so the test waits for
  // both pointers to turn null.
  ASSERT_TRUE(WaitFor([&] { return first.isNull() && firstView.isNull(); }));
  ASSERT_TRUE(second && secondView);
  // The same checks again, to show that closing the first tab took none of the second one's
  // bindings with it.
  pushes(second, secondView, QStringLiteral("-- still\nselect 1"));
  std::shared_ptr<IUISettings> settings = TryGetService<IUISettings>();
  TFont font;
  font.Assign(settings->EditorFont());
  font.SetSize(font.Size() + 1);
  settings->SetEditorFont(&font);
  const bool counts = GetAppUISettings()->ShowRecordCounts();
  GetAppUISettings()->SetShowRecordCounts(!counts);
  EXPECT_EQ(second->ShowRecordCount(), !counts);
  // Puts the setting back, as the settings object is shared and not made anew for this test alone.
  GetAppUISettings()->SetShowRecordCounts(counts);
  EXPECT_EQ(secondView->SQLEditor()->Font().pointSize(), font.Size());
}

TEST_F(TabViewFactoryTest, ASchemeChangeReachesTheSQLAndDDLMemos) {
  ASSERT_TRUE(Open());
  TDroqSQLEditor* memos[] = {ViewOf<TQuenlorSQLView>(SQLTabs().value(0))->SQLEditor(),
                           ViewOf<TQuenlorDDLView>(Tab<TQuenlorDDLViewModel>())->SQLEditor()};
  const auto keywordColour = [](TDroqSQLEditor* Memo) {
    // -1 stands for an editor whose lexer is of another class. It differs from the test colour, so
    // such an editor fails the later comparison and does not crash the test.
    auto* lexer = qobject_cast<TDroqSQLLexer*>(Memo->lexer());
    return lexer ? lexer->Highlighter()->GetDefaultAttribute(2)->Foreground() : -1;
  };
  const TColor colour = 0x123456;
  // If a memo already had this colour, the check after the change would prove nothing.
  for (TDroqSQLEditor* memo : memos)
    ASSERT_NE(keywordColour(memo), colour);

  TDroqSyntaxHighlighterList schemes;
  // The colours are changed in a copy. Changing the shared list's attributes directly would not
  // show whether Assign tells the open editors.
  schemes.Assign(SharedHighlighters());
  for (int i = 0; i < schemes.Count(); ++i)
    schemes.Items(i)->GetDefaultAttribute(2)->SetForeground(colour);
  // Kept to put the shared highlighters back at the end, which also shows that a second change
  // arrives.
  TDroqSyntaxHighlighterList before;
  before.Assign(SharedHighlighters());
  // Fills the shared list in place instead of replacing the object. The tabs are bound to its
  // OnChange event and hold on to this one instance.
  SharedHighlighters()->Assign(&schemes);
  for (TDroqSQLEditor* memo : memos)
    EXPECT_EQ(keywordColour(memo), colour);
  SharedHighlighters()->Assign(&before);
  for (TDroqSQLEditor* memo : memos)
    EXPECT_NE(keywordColour(memo), colour);
}

// ---- Failures --------------------------------------------------------------------------------------

TEST_F(TabViewFactoryTest, AMainViewModelOfAnotherClassIsAnInvalidCast) {
  // Any view model of the wrong class would do. The log's also serves below as the wrong model for
  // the SQL factory.
  TQuenlorLogViewModel other;
  for (const TFactoryRow& row : Factories()) {
    if (!row.UsesMain)
      continue;
    SCOPED_TRACE(row.ViewModelClass->className());
    std::unique_ptr<TViewModel> vm(qobject_cast<TViewModel*>(row.ViewModelClass->newInstance()));
    QWidget page;
    const TViewFactory* factory = TViewFactory::GetViewFactoryClass(row.ViewModelClass);
    ASSERT_NE(factory, nullptr);
    // The factory is called directly and not through InitializeView, which would pass the real
    // main view model.
    EXPECT_THROW(factory->BindViewModelToView(vm.get(), &other, &page), EInvalidCast);
    // The failed cast must leave no view on the page, whether it comes before the view is made or
    // the view is taken back.
    EXPECT_TRUE(page.children().isEmpty());
  }
  // And an SQL factory given another tab's view model.
  QWidget page;
  EXPECT_THROW(TViewFactory::GetViewFactoryClass(&TQuenlorSQLViewModel::staticMetaObject)
                   ->BindViewModelToView(&other, ViewModel, &page),
               EInvalidCast);
}

TEST_F(TabViewFactoryTest, AMisspeltNameFailsWholeAndNamesIt) {
  // The registration lasts as long as the process, so a repeated run of the test finds the factory
  // there and must not add it again.
  if (!TViewFactory::GetViewFactoryClass(&TMisspeltViewModel::staticMetaObject))
    TViewFactory::RegisterViewFactoryClass<TMisspeltViewFactory>();
  TMisspeltViewModel vm;
  vm.SetTitle(QStringLiteral("Before"));
  const int tabs = Panel->PageControl()->count();
  const int properties = TPropertyBinding::Instance()->Count();
  try {
    // Goes the way a new tab takes through the main window, so the window has to remove the page
    // it may have made. The second part of the test calls InitializeView on a page of its own.
    ViewModelEvents()->ViewModelAdded(&vm);
    // Reached only if nothing was thrown. EXPECT_THROW would not give access to the message, hence
    // the try block.
    ADD_FAILURE() << "no error";
  } catch (const EBindingException& e) {
    // The message has to name both the misspelt property and the class it was looked for in.
    // Together they lead to the faulty line of a factory.
    EXPECT_TRUE(e.Message().contains(QStringLiteral("Selcted"))) << e.Message().toStdString();
    EXPECT_TRUE(e.Message().contains(QStringLiteral("TMisspeltViewModel"))) << e.Message().toStdString();
  }
  // No tab, no view and no binding are left of it, and the command runs what it ran before.
  EXPECT_EQ(Panel->PageControl()->count(), tabs);
  EXPECT_EQ(vm.ViewContainer(), nullptr);
  EXPECT_EQ(TPropertyBinding::Instance()->Count(), properties);
  // The command and the window's action are both triggered, since a handler left behind in either
  // would raise Runs.
  ViewModel->Actions()->GetItemByName(Cmd::acVacuum)->Execute();
  WindowAction(Cmd::acVacuum)->trigger();
  EXPECT_EQ(vm.Runs, 0);

  // The same on a page of its own: the page stays empty and its caption no longer follows.
  TDroqTabSheet sheet;
  EXPECT_THROW(TViewFactory::InitializeView(&vm, &sheet), EBindingException);
  EXPECT_TRUE(sheet.findChildren<TViewPanel*>().isEmpty());
  vm.SetTitle(QStringLiteral("After"));
  EXPECT_NE(sheet.Caption(), QStringLiteral("After"));

  // Single bindings are as loud, for a property, an event, a method and a command.
  EXPECT_THROW(ViewBinding::Property(&vm, "Titel", &sheet, "Caption"), EBindingException);
  EXPECT_THROW(ViewBinding::Event(ViewModel->MetadataList(), "OnChang", &vm, "Refresh"), EBindingException);
  // Here the event exists, but the model has no method Refresh that could be bound; in the line
  // before it is the event's name that is wrong. Both sides of a binding are looked up by name,
  // and either can fail.
  EXPECT_THROW(ViewBinding::Event(ViewModel->MetadataList(), "OnChange", &vm, "Refresh"), EBindingException);
  QPushButton button;
  EXPECT_THROW(ViewBinding::LinkButton(&button, Panel->Frame(), "NoSuchCommand"), EBindingException);
}

// ---- Names that look like SQL ------------------------------------------------------------------------

TEST_F(TabViewFactoryTest, NamesThatLookLikeSQLShowAsText) {
  // The table's name itself contains quotes, a statement and a comment mark. It also becomes a
  // file name below, so it may not contain a slash.
  const QString hostile = QStringLiteral("\"x\" = 0; DELETE FROM t; --\"");
  // Contains a double quote and a closing bracket, two characters that end a quoted name in
  // SQLite, so an alias pasted into a statement without escaping would break it.
  const QString alias = QStringLiteral("a\"b]");
  TDLSQLiteMetadata* metadata = Open(
      QStringLiteral("create table \"\"\"x\"\" = 0; DELETE FROM t; --\"\"\"(z); insert into t values (3, 'three');"),
      alias);
  ASSERT_TRUE(metadata);
  TBaseTableInfo* table = nullptr;
  QStringList names;
  // The names are collected first, so that the failure message can list them if no table matches.
  for (int i = 0; i < metadata->Tables()->Count(); ++i)
    names.append(metadata->Tables()->Items(i)->TableName());
  for (const QString& name : std::as_const(names))
    if (name.contains(QStringLiteral("DELETE FROM t")))
      metadata->FindTable(name, table);
  ASSERT_NE(table, nullptr) << names.join(u'|').toStdString();
  // Made current before the tabs are shown, so that both the data tab and the DDL tab have to load
  // this table.
  ViewModel->MetadataList()->SetCurrentItem(table);
  ViewModel->ViewCommands()->acViewDataTabExecute(nullptr);
  ViewModel->ViewCommands()->acViewDDLTabExecute(nullptr);
  // The captions may follow the selection with some delay, so the test waits for both and prints
  // them if they don't come.
  EXPECT_TRUE(WaitFor([&] {
    return Panel->DatabaseLabelCaption().contains(alias) &&
           Panel->ItemLabelCaption().contains(QStringLiteral("\"x\" = 0; DELETE FROM t; --"));
  })) << Panel->DatabaseLabelCaption().toStdString()
      << " / " << Panel->ItemLabelCaption().toStdString();
  EXPECT_TRUE(ViewOf<TQuenlorDDLView>(Tab<TQuenlorDDLViewModel>())->Text().contains(QStringLiteral("DELETE FROM t")));

  // An SQL script of that name: the tab's caption is the name.
  const QString script = FDir.filePath(hostile + QStringLiteral(".sql"));
  QFile file(script);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("select count(*) from t;");
  file.close();
  ViewModel->SQLCommands()->OpenSQLScript(script);
  QStringList captions;
  for (TQuenlorSQLViewModel* tab : SQLTabs())
    captions.append(qobject_cast<TDroqTabSheet*>(tab->ViewContainer())->Caption());
  EXPECT_TRUE(captions.contains(hostile + QStringLiteral(".sql"))) << captions.join(u',').toStdString();
  // Two rows from Open and one from the script make 3. Had the DELETE in the name been run as a
  // statement at any point, t would be empty.
  EXPECT_EQ(metadata->Database()->GetStringValue(QStringLiteral("select count(*) from t")), QStringLiteral("3"));
}

} // namespace

#include "TabViewFactoryTest.moc"
