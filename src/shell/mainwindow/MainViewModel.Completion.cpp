/*
 * Feeds the completion popup and ties it to the user's settings. Lookups ask for the current
 * database through a callback each time, so they follow a change of database, and named property
 * bindings join the settings to the popup and the template expander. The callback holds the model
 * itself, so the popup's events must be cleared before the model is destroyed.
 */
#include "MainViewModel.h"

#include "AutoComplete.h"
#include "BaseSettings.Intf.h"
#include "Binding.Properties.h"
#include "CompletionLookups.h"
#include "CompletionProposal.h"
#include "SQLite3.Metadata.h"
#include "System.Logging.h"
#include "System.Rtti.h"

void TQuenlorMainViewModel::InitCodeCompletion() {
  const auto log = TLogging::BeginProc(QStringLiteral("TQuenlorMainViewModel.InitCodeCompletion"));
  TCompletionProposal* proposal = GetCompletionProposal();
  ConnectCompletionLookups(proposal, [this]() -> TDLSQLiteDatabase* {
    TDLSQLiteMetadata* metadata = CurrentMetadata();
    return metadata ? metadata->Database() : nullptr;
  });
  // The binding needs a QObject, which the interface pointer is not; a missing service also casts
  // to null, so one check covers both and the lookups stay connected without bindings.
  auto* settings = dynamic_cast<QObject*>(TryGetService<IQuenlorBaseSettings>().get());
  if (!settings)
    return;
  TPropertyBinding* bindings = TPropertyBinding::Instance();
  bindings->Add(settings, QStringLiteral("CodeCompletionEnabled"), proposal, QStringLiteral("Enabled"));
  bindings->Add(settings, QStringLiteral("CodeCompletionAutoInvoke"), proposal, QStringLiteral("AutoInvoke"));
  bindings->Add(settings, QStringLiteral("CodeCompletionDelay"), proposal, QStringLiteral("TimerInterval"));
  bindings->Add(settings, QStringLiteral("CodeTemplateEnabled"), GetAutoComplete(), QStringLiteral("Enabled"));
  bindings->Add(settings, QStringLiteral("CodeTemplates"), GetAutoComplete(), QStringLiteral("Text"));
}

void TQuenlorMainViewModel::DoneCodeCompletion() {
  // From here on every lookup adds nothing: the handlers would reach a model that is going.
  if (TCompletionProposal* proposal = CompletionProposalIfAny())
    proposal->ClearEvents();
}
