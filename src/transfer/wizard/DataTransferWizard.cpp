/*
 * Puts the wizard's window behind a service object, which owns the form from construction on and
 * passes the metadata list straight through to it. Execute centres the form on the main window,
 * restarts it and runs it modally.
 */
#include "DataTransferWizard.h"

#include "DataTransferWizard.Form.h"
#include "System.ServicesMark.h"
#include "UI.UxGuide.Intf.h"

TDataTransferWizard::TDataTransferWizard() : FWizardForm(std::make_unique<TDataTransferWizardForm>()) {}

TDataTransferWizard::~TDataTransferWizard() = default;

TMetadataList* TDataTransferWizard::GetMetadataList() { return FWizardForm->MetadataList(); }

void TDataTransferWizard::SetMetadataList(TMetadataList* Value) { FWizardForm->SetMetadataList(Value); }

void TDataTransferWizard::Execute() {
  if (FWizardForm->isVisible())
    return;
  // A holder that lets go while the window is shown does not end it.
  const std::shared_ptr<TDataTransferWizard> keep = weak_from_this().lock();
  // Centre minus half the form's size gives its top left corner: a main window centred at (960,
  // 540) and an 800 by 600 form give (561, 241).
  if (const std::shared_ptr<IUxGuide> guide = TryGetService<IUxGuide>())
    if (QWidget* main = guide->GetMainForm(); main && main->isVisible())
      FWizardForm->move(main->frameGeometry().center() - FWizardForm->rect().center());
  FWizardForm->restart();
  FWizardForm->exec();
}

std::shared_ptr<TDataTransferWizard> TDataTransferWizardFactory::CreateService() const {
  return std::make_shared<TDataTransferWizard>();
}

void DataTransferWizardModuleStart() { RegisterServiceFactoryOnce<TDataTransferWizardFactory>(); }
