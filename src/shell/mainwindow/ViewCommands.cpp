/*
 * Carries out the menu commands by passing them on: tabs are selected through the command context,
 * pages go to ShellOpen, and fonts and options go through the settings services. The options view
 * has state of its own: a form that is made once and kept, and a helper in it that
 * InitSettingsView replaces on each rebuild. acToolsOptionsExecute builds that view when it is
 * missing, attaches the settings and shows the form; UxGuideChanged queues a rebuild.
 */
#include "ViewCommands.h"

#include "AppFolders.h"
#include "BaseSettings.Intf.h"
#include "CommandContext.h"
#include "Graphics.h"
#include "DataViewModel.h"
#include "HelpAboutViewModel.h"
#include "LogViewModel.h"
#include "MetadataList.h"
#include "ObjectEditor.Base.h"
#include "Settings.h"
#include "SQLViewModel.h"
#include "ShellOpen.h"
#include "System.Async.h"
#include "System.Logging.h"
#include "TabViewModels.h"
#include "UI.Settings.Intf.h"
#include "UI.ViewFactory.h"
#include "UpdateInfo.h"

namespace {

const QString cSQLiteHomePage = QStringLiteral("https://www.sqlite.org/");
const QString cSQLiteDocumentation = QStringLiteral("https://www.sqlite.org/docs.html");
const QString cFeedbackAddress = QStringLiteral("mailto:support@varnhollow.example");

} // namespace

// The context is kept by reference, so it must outlive this object.
TQuenlorViewCommands::TQuenlorViewCommands(IQuenlorCommandContext& Context, QObject* Parent)
    : QObject(Parent), FContext(Context) {}

TQuenlorViewCommands::~TQuenlorViewCommands() = default;

// A later InitSettingsView makes the form anew; until then ShowSettingsForm answers false.
void TQuenlorViewCommands::FreeSettingsForm() { FSettingsForm.reset(); }

// ---- Tabs ------------------------------------------------------------------------------------------

void TQuenlorViewCommands::acViewDatabaseTabExecute(QObject* /*Sender*/) {
  // The tab is named by its class through the meta-object, so no view model instance is needed
  // here.
  FContext.SelectTabViewModel(&TQuenlorDbPropertiesViewModel::staticMetaObject);
}

void TQuenlorViewCommands::acViewDataTabExecute(QObject* /*Sender*/) {
  FContext.SelectTabViewModel(&TQuenlorDataViewModel::staticMetaObject);
}

void TQuenlorViewCommands::acViewDDLTabExecute(QObject* /*Sender*/) {
  FContext.SelectTabViewModel(&TQuenlorDDLViewModel::staticMetaObject);
}

void TQuenlorViewCommands::acViewDesignTabExecute(QObject* /*Sender*/) {
  FContext.SelectTabViewModel(&TQuenlorDesignViewModel::staticMetaObject);
}

void TQuenlorViewCommands::acViewSQLTabExecute(QObject* /*Sender*/) {
  FContext.SelectTabViewModel(&TQuenlorSQLViewModel::staticMetaObject);
}

void TQuenlorViewCommands::acViewSchemaTabExecute(QObject* /*Sender*/) {
  FContext.SelectTabViewModel(&TQuenlorSchemaViewModel::staticMetaObject);
}

// The log is made on first opening, so nothing is logged before; it follows the open databases.
void TQuenlorViewCommands::acViewSQLLogExecute(QObject* /*Sender*/) {
  bool found = false;
  for (int i = 0; i < FContext.ViewModels()->Count() && !found; ++i)
    found = qobject_cast<TQuenlorLogViewModel*>(FContext.ViewModels()->Items(i)) != nullptr;
  if (!found) {
    // The unique_ptr frees the log if SetMetadataList throws; release then hands the bare pointer
    // to the list.
    auto log = std::make_unique<TQuenlorLogViewModel>();
    log->SetMetadataList(FContext.MetadataList());
    FContext.ViewModels()->Add(log.release());
  }
  FContext.SelectTabViewModel(&TQuenlorLogViewModel::staticMetaObject);
}

void TQuenlorViewCommands::acViewExtensionsTabExecute(QObject* /*Sender*/) {
  FContext.SelectTabViewModel(&TQuenlorExtensionsViewModel::staticMetaObject);
}

// ---- Options ---------------------------------------------------------------------------------------

void TQuenlorViewCommands::InitSettingsView() {
  const auto logItem = TLogging::BeginProc(QStringLiteral("TQuenlorViewCommands.InitSettingsView"));
  // Counted before the editor check, so calls that build nothing count too.
  ++FSettingsViewBuilds;
  const TObjectEditor* editor = TObjectEditor::EditorClass();
  if (!editor)
    return;
  if (!FSettingsForm)
    FSettingsForm = editor->CreateFormContainer(QStringLiteral("Settings_Editor"));
  // A rebuild (the layout guide changed) keeps the object being edited.
  QObject* source = FSettingsEditorHelper ? FSettingsEditorHelper->Source() : nullptr;
  // The source had to be read before this line, because the assignment drops the pointer to the
  // old helper. The form is reused, so only the view in it is new.
  FSettingsEditorHelper = editor->MakeObjectView(&TQuenlorSettings::staticMetaObject, FSettingsForm.get(), nullptr);
  if (source)
    FSettingsEditorHelper->SetSource(source);
}

void TQuenlorViewCommands::acToolsOptionsExecute(QObject* /*Sender*/) {
  const auto logItem = TLogging::BeginProc(QStringLiteral("TQuenlorViewCommands.acToolsOptionsExecute"));
  auto settings = TryGetService<IQuenlorBaseSettings>();
  // The options view takes a QObject as its source, so a settings service that is not one ends the
  // command here.
  QObject* settingsObject = dynamic_cast<QObject*>(settings.get());
  if (!settings || !settingsObject)
    return;
  if (!FSettingsEditorHelper)
    InitSettingsView();
  // Checked again because InitSettingsView leaves the helper null when there is no object editor.
  if (!FSettingsEditorHelper)
    return;
  // Runs before the settings are attached, so the working copy made below already holds the
  // refreshed associations.
  settings->FileAssociations()->Refresh();
  // Detached first: the working copy is made again from the settings as they are now.
  FSettingsEditorHelper->SetSource(nullptr);
  FSettingsEditorHelper->SetSource(settingsObject);
  // The answer is not used: nothing here depends on whether the user chose OK.
  ShowSettingsForm();
}

bool TQuenlorViewCommands::ShowSettingsForm() {
  const TObjectEditor* editor = TObjectEditor::EditorClass();
  return editor && FSettingsForm && editor->ShowFormContainer(FSettingsForm.get());
}

void TQuenlorViewCommands::UxGuideChanged(QObject* /*Sender*/, const QString& /*PropertyName*/) {
  // Does not ask whether the options were ever opened, so a change before that builds the form and
  // view as well. Without an Async the view stays as it is.
  if (FContext.Async())
    FContext.Async()->DoLater(TThreadMethod(this, &TQuenlorViewCommands::InitSettingsView), toIfNotQueued);
}

// ---- Fonts and help --------------------------------------------------------------------------------

void TQuenlorViewCommands::ChangeFontSizes(int Step) {
  auto settings = TryGetService<IUISettings>();
  if (!settings)
    return;
  using TGetter = TFont* (IUISettings::*)() const;
  using TSetter = void (IUISettings::*)(TFont*);
  // Each row pairs the getter and setter of one font; a further font needs only its own row.
  const std::pair<TGetter, TSetter> fonts[] = {{&IUISettings::ApplicationFont, &IUISettings::SetApplicationFont},
                                               {&IUISettings::MenuFont, &IUISettings::SetMenuFont},
                                               {&IUISettings::EditorFont, &IUISettings::SetEditorFont}};
  for (const auto& [getter, setter] : fonts) {
    TFont* stored = (settings.get()->*getter)();
    if (!stored)
      continue;
    const int size = stored->Size();
    // Tests the size before the step, which keeps the range only for steps of one: 29 goes up to
    // 30 and stops there, 5 goes down to 4 and stops. Each font is judged alone, so one at its
    // limit stays while the others still move.
    if (Step > 0 ? size >= 30 : size <= 4)
      continue;
    // The stored font is left untouched and the new size goes in through the setter. The copy dies
    // at the end of this pass, so a setter must not keep the pointer.
    TFont copy;
    copy.Assign(stored);
    copy.SetSize(size + Step);
    (settings.get()->*setter)(&copy);
  }
}

void TQuenlorViewCommands::acIncreaseFontSizeExecute(QObject* /*Sender*/) { ChangeFontSizes(1); }

void TQuenlorViewCommands::acDecreaseFontSizeExecute(QObject* /*Sender*/) { ChangeFontSizes(-1); }

void TQuenlorViewCommands::acHelpContentsExecute(QObject* /*Sender*/) {
  // Joined without a separator, so the folder has to end in one.
  ShellOpen(ApplicationExeFolder() + QStringLiteral("Quenlor.chm"), QStringLiteral("open"));
}

void TQuenlorViewCommands::acQuenlorHomepageExecute(QObject* /*Sender*/) { ShellOpen(cHomePage); }

void TQuenlorViewCommands::acSQLiteOnlineHelpExecute(QObject* /*Sender*/) { ShellOpen(cSQLiteDocumentation); }

void TQuenlorViewCommands::acSQLiteHomepageExecute(QObject* /*Sender*/) { ShellOpen(cSQLiteHomePage); }

void TQuenlorViewCommands::acSendFeedbackExecute(QObject* /*Sender*/) { ShellOpen(cFeedbackAddress); }

void TQuenlorViewCommands::acHelpAboutExecute(QObject* /*Sender*/) {
  auto* about = new TQuenlorHelpAboutViewModel();
  QObject* view = nullptr;
  try {
    TViewFactory::CreateView(about, view);
  } catch (...) {
    // Without a view nothing would ever close and free the view model, so it is deleted here.
    // Execute stays outside the try: by then the object frees itself, and a delete could hit it
    // twice. For the same reason it must not be touched after Execute.
    delete about;
    throw;
  }
  // Runs the modal window; the about view model frees itself when its view closes.
  about->Execute();
}
