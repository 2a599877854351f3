/*
 * Supplies two small alias dialogs, one with free text and one with a fixed list. For each, a
 * context builds the view model for its own model class and validates the text against the Aliases
 * its caller filled in. The first rejects names already taken, the second rejects names not
 * offered.
 */
#include "PickAlias.h"

#include "Data.QuoteTools.h"
#include "Localization.h"
#include "PickListProperty.h"
#include "StringProperty.h"
#include "System.Rtti.h"

#include <algorithm>

void TPickAlias::SetAlias(const QString& Value) {
  if (FAlias == Value)
    return;
  FAlias = Value;
  NotifyPropertyChanged(QStringLiteral("Alias"));
}

std::unique_ptr<TObjectViewModel> TPickAliasContext::CreateViewModel(const QMetaObject* SourceClass) {
  // The class must match exactly; a class derived from TPickAlias also gets null.
  if (SourceClass != &TPickAlias::staticMetaObject)
    return nullptr;
  auto viewModel = std::make_unique<TPickAliasViewModel>();
  viewModel->Title = Localize(QStringLiteral("Select Alias"));
  viewModel->ShowApplyButton = false;
  viewModel->Add<TStringProperty>(QStringLiteral("Alias"), QStringLiteral("Label=") + Localize(QStringLiteral("Alias")));
  return viewModel;
}

void TPickAliasContext::Validate(QObject* Source, QStringList& Errors) {
  // Earlier messages are discarded, and a Source of another class leaves the list empty, which
  // reads as valid.
  Errors.clear();
  auto* model = qobject_cast<TPickAlias*>(Source);
  if (!model)
    return;
  const QString alias = model->Alias();
  // Trimming serves the blank test only; the comparisons below use the alias as typed. With
  // DefaultAlias "sales" and Aliases "main" and "sales", "SALES" passes as the unchanged name
  // while "Main" is refused.
  if (alias.trimmed().isEmpty())
    Errors.append(Localize(QStringLiteral("Alias is blank")));
  else if (!SameIdentifier(alias, DefaultAlias) && ContainsIdentifier(Aliases, alias))
    Errors.append(Localize(QStringLiteral("Alias already exists")));
}

void TSelectAttachedDatabase::SetAlias(const QString& Value) {
  if (FAlias == Value)
    return;
  FAlias = Value;
  NotifyPropertyChanged(QStringLiteral("Alias"));
}

std::unique_ptr<TObjectViewModel> TSelectAttachedDatabaseContext::CreateViewModel(const QMetaObject* SourceClass) {
  if (SourceClass != &TSelectAttachedDatabase::staticMetaObject)
    return nullptr;
  auto viewModel = std::make_unique<TSelectAttachedDatabaseViewModel>();
  viewModel->Title = Localize(QStringLiteral("Select Attached Database"));
  viewModel->ShowApplyButton = false;
  auto* alias = viewModel->Add<TPickListProperty>(QStringLiteral("Alias"), QStringLiteral("Label=") + Localize(QStringLiteral("Alias")));
  // The same list feeds the drop-down and Validate, so what is offered and what is accepted agree.
  alias->SetItems(Aliases);
  alias->SetEditorType(TPickListProperty::plDropDownList);
  return viewModel;
}

// Unlike the check for a new alias, this match is case-sensitive: "Sales" fails when the list
// holds "sales".
void TSelectAttachedDatabaseContext::Validate(QObject* Source, QStringList& Errors) {
  Errors.clear();
  auto* model = qobject_cast<TSelectAttachedDatabase*>(Source);
  // Exactly one of the offered names: a name typed or kept from elsewhere must not reach DETACH.
  if (model && !Aliases.contains(model->Alias()))
    Errors.append(Localize(QStringLiteral("Select an attached database")));
}

void PickAliasModuleStart() {
  RegisterClass<TPickAlias>();
  RegisterClass<TSelectAttachedDatabase>();
  // A view model already registered for the class is left in place, so a repeated start does not
  // register a second one.
  if (!FindObjectViewModelClass(&TPickAlias::staticMetaObject))
    RegisterObjectViewModel<TPickAliasViewModel>();
  if (!FindObjectViewModelClass(&TSelectAttachedDatabase::staticMetaObject))
    RegisterObjectViewModel<TSelectAttachedDatabaseViewModel>();
}
