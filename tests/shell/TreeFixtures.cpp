/*
 * Starts the services the schema tree tests need and gives each test a fresh tree model over real
 * database files. The start functions build on one another and put every module into the caller's
 * scope. The modules start once per suite, while the settings, the database list and the adapter
 * over it are rebuilt for each test. A file-level pointer lends the current settings to the
 * registered factory, so it has to be set and cleared together with them.
 */
#include "TreeFixtures.h"

#include "Binding.Action.h"
#include "Binding.ActionHandlers.Forms.h"
#include "Binding.Converters.h"
#include "Binding.Properties.h"
#include "Data.QuoteTools.h"
#include "MainViewModel.h"
#include "ObjectEditor.Base.h"
#include "SQLViewModel.h"
#include "System.Async.h"
#include "System.TaskPool.h"
#include "TestEngine.h"
#include "UI.ImageTools.h"
#include "UI.ImageTools.Intf.h"

namespace {

// Borrowed from the running test's Settings, and null between tests.
TQuenlorBaseSettings* GSettings = nullptr;

class TTestSettingsFactory
    : public TServiceFactoryOf<TQuenlorBaseSettings, IQuenlorBaseSettings, IKeyValueSettings, IPersistedProperties> {
public:
  // Reads the pointer at the moment of the call, so one registration per suite can serve each
  // test's own settings.
  std::shared_ptr<TQuenlorBaseSettings> CreateService() const override { return Singleton(GSettings); }
};

} // namespace

void StartBindingModules(TServiceScope& Scope) {
  Scope.Start(TaskPoolModuleStart, TaskPoolModuleStop);
  Scope.Start(AsyncModuleStart, AsyncModuleStop);
  Scope.Start(PropertyConvertersModuleStart, PropertyConvertersModuleStop);
  Scope.Start(PropertyBindingModuleStart, PropertyBindingModuleStop);
  // The event handlers go with the action binding.
  Scope.Start(ActionBindingModuleStart, ActionBindingModuleStop);
  Scope.Start(ActionHandlersFormsModuleStart, [] {});
  Scope.Start(SQLiteMetadataModuleStart, [] {});
  Scope.Start(MetadataListModuleStart, [] {});
}

void StartMainViewModelModules(TServiceScope& Scope) {
  StartBindingModules(Scope);
  Scope.Start(SQLViewModelModuleStart, [] {});
  // The main view model's dialogs register their object view models: the registry comes first, and
  // its stop takes them.
  Scope.Start(ObjectEditorModulesStart, ObjectEditorModulesStop);
  Scope.Start(MainViewModelModuleStart, [] {});
}

void StartTreeModules(TServiceScope& Scope) {
  StartBindingModules(Scope);
  Scope.Start(TreeViewAdapterModuleStart, [] {});
  Scope.Start(ImageToolsModuleStart, ImageToolsIntfModuleStop);
  RegisterServiceFactory<TTestSettingsFactory>();
}

void TreeTest::SetUpTestSuite() {
  Modules.emplace();
  StartTreeModules(*Modules);
}

void TreeTest::TearDownTestSuite() {
  Modules.reset();
  // The tests loaded the process's engine; a window suite after them chooses its own.
  SQLite3DriverModuleStop();
}

void TreeTest::SetUp() {
  // A failed assertion here skips the test body, but TearDown still runs; its resets accept
  // pointers that are still null.
  ASSERT_TRUE(Dir.isValid());
  ASSERT_TRUE(ProcessEngine()->DriverLoaded());
  SetQuoteChars(qcBrackets);
  Settings = std::make_unique<TQuenlorBaseSettings>();
  GSettings = Settings.get();
  List = std::make_unique<TMetadataList>();
  Adapter = std::make_unique<TTreeViewAdapterSQLiteMetadata>();
  Adapter->SetMetadataList(List.get());
}

void TreeTest::TearDown() {
  // Undoes SetUp backwards: the adapter goes before the list it was given, and the pointer is
  // cleared before the settings it refers to are freed.
  Adapter.reset();
  List.reset();
  GSettings = nullptr;
  Settings.reset();
  SetQuoteChars(qcBrackets);
}

QString TreeTest::Create(const QString& Name, const QString& Script) {
  TDLSQLiteDatabase maker;
  maker.SetSQLite3Driver(SQLite3DriverList().SQLite3Driver());
  maker.SetFileName(Dir.filePath(Name));
  maker.CreateDatabase(0, 4096, QStringLiteral("UTF-8"), QByteArray());
  // An empty script leaves the database as CreateDatabase made it.
  if (!Script.isEmpty())
    maker.Execute(Script);
  return Dir.filePath(Name);
}

TDLSQLiteMetadata* TreeTest::Open(const QString& Name, const QString& Script, const QString& Alias) {
  // Create has returned by the time the list opens the file, so its own database object is already
  // destroyed.
  List->OpenDatabase(Create(Name, Script), Alias, false, QByteArray());
  return List->FindAlias(Alias);
}

TMetadataBaseItem* TreeTest::Object(TDLSQLiteMetadata* Metadata, const QString& Name) const {
  TMetadataBaseItem* item = nullptr;
  // The out parameter counts only when the lookup succeeds; otherwise the caller gets null.
  return Metadata->FindObject(Name, item) ? item : nullptr;
}

QStringList TreeTest::ChildTexts(QObject* Item) const {
  QStringList texts;
  for (int i = 0; i < Adapter->GetItemCount(Item); ++i)
    texts.append(Adapter->GetText(Adapter->GetItem(Item, i)));
  return texts;
}
