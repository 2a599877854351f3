#include "TreeFixtures.h"

#include "Binding.Action.h"
#include "Binding.ActionHandlers.Forms.h"
#include "Binding.Converters.h"
#include "Binding.Properties.h"
#include "Data.QuoteTools.h"
#include "System.Async.h"
#include "System.TaskPool.h"
#include "TestEngine.h"
#include "UI.ImageTools.h"

namespace {

TQuenlorBaseSettings* GSettings = nullptr;

class TTestSettingsFactory
    : public TServiceFactoryOf<TQuenlorBaseSettings, IQuenlorBaseSettings, IKeyValueSettings, IPersistedProperties> {
public:
  std::shared_ptr<TQuenlorBaseSettings> CreateService() const override { return Singleton(GSettings); }
};

} // namespace

void StartTreeModules() {
  static bool started = false;
  if (started)
    return;
  started = true;
  TaskPoolModuleStart();
  AsyncModuleStart();
  PropertyConvertersModuleStart();
  PropertyBindingModuleStart();
  ActionBindingModuleStart();
  ActionHandlersFormsModuleStart();
  TreeViewAdapterModuleStart();
  SQLiteMetadataModuleStart();
  MetadataListModuleStart();
  ImageToolsModuleStart();
  RegisterServiceFactory<TTestSettingsFactory>();
}

void TreeTest::SetUp() {
  StartTreeModules();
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
  if (!Script.isEmpty())
    maker.Execute(Script);
  return Dir.filePath(Name);
}

TDLSQLiteMetadata* TreeTest::Open(const QString& Name, const QString& Script, const QString& Alias) {
  List->OpenDatabase(Create(Name, Script), Alias, false, QByteArray());
  return List->FindAlias(Alias);
}

TMetadataBaseItem* TreeTest::Object(TDLSQLiteMetadata* Metadata, const QString& Name) const {
  TMetadataBaseItem* item = nullptr;
  return Metadata->FindObject(Name, item) ? item : nullptr;
}

QStringList TreeTest::ChildTexts(QObject* Item) const {
  QStringList texts;
  for (int i = 0; i < Adapter->GetItemCount(Item); ++i)
    texts.append(Adapter->GetText(Adapter->GetItem(Item, i)));
  return texts;
}
