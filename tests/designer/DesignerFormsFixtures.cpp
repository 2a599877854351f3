/*
 * Starts the modules the designers' forms need and puts a test's own settings object behind the
 * settings services. The scope's constructor publishes its member through a file-wide pointer and
 * then registers the factory, which reads that pointer each time a service is created. The modules
 * start once per process, whichever suite asks first.
 */
#include "DesignerFormsFixtures.h"

#include "Binding.Action.h"
#include "Binding.ActionHandlers.Forms.h"
#include "Binding.Converters.h"
#include "Binding.Properties.h"
#include "DBGrid.ListGrid.h"
#include "Data.Fields.h"
#include "Dialogs.h"
#include "EditorThemes.h"
#include "ObjectDesignView.h"
#include "ObjectEditorWidgetsModules.h"
#include "SQLite3.Driver.h"
#include "SQLite3.Metadata.h"
#include "SQLiteViewModels.h"
#include "System.Async.h"
#include "System.Services.h"
#include "System.TaskPool.h"
#include "UxGuide.h"

#include <gtest/gtest.h>

namespace {

TQuenlorBaseSettings* GSettings = nullptr;

class TDesignerSettingsFactory
    : public TServiceFactoryOf<TQuenlorBaseSettings, IQuenlorBaseSettings, IKeyValueSettings, IPersistedProperties> {
public:
  std::shared_ptr<TQuenlorBaseSettings> CreateService() const override { return Singleton(GSettings); }
};

} // namespace

void StartDesignerFormModules() {
  static bool started = false;
  if (std::exchange(started, true))
    return;
  TaskPoolModuleStart();
  AsyncModuleStart();
  DataFieldsModuleStart();
  SQLiteMetadataModuleStart();
  UxGuideModuleStart();
  PropertyConvertersModuleStart();
  PropertyBindingModuleStart();
  ActionBindingModuleStart();
  ActionHandlersFormsModuleStart();
  ObjectEditorModulesStart();
  ObjectEditorWidgetsModulesStart();
  DialogsModuleStart();
  DBGridModuleStart();
  EditorThemesModuleStart();
  SQLiteViewModelsModuleStart();
  ObjectDesignViewModuleStart();
}

TDesignerTestSettings::TDesignerTestSettings() {
  GSettings = &Settings;
  RegisterServiceFactory<TDesignerSettingsFactory>();
}

// Settings is destroyed before FServices, which is declared ahead of it, so the pointer is cleared
// first; the factory would otherwise still lead to a dead object.
TDesignerTestSettings::~TDesignerTestSettings() { GSettings = nullptr; }
