#pragma once
// The data transfer wizard service: one wizard window per service object, made with the object and
// shown by every Execute with the choices, objects and log of the last showing. The window (and with
// it the store of the wizard's state in the settings) ends when the last holder lets the service go.

#include "DataTransferWizard.Intf.h"

#include <QObject>
#include <memory>

class TDataTransferWizardForm;

class TDataTransferWizard : public QObject,
                            public IDataTransferWizard,
                            public std::enable_shared_from_this<TDataTransferWizard> {
  Q_OBJECT
  Q_INTERFACES(IDataTransferWizard)

public:
  TDataTransferWizard();
  ~TDataTransferWizard() override;

  TMetadataList* GetMetadataList() override;
  void SetMetadataList(TMetadataList* Value) override;
  // Shows the window modally from its first page; the service lives at least until it closes. A call
  // while the window is shown does nothing.
  void Execute() override;

  TDataTransferWizardForm* WizardForm() const { return FWizardForm.get(); }

private:
  std::unique_ptr<TDataTransferWizardForm> FWizardForm;
};

class TDataTransferWizardFactory : public TServiceFactoryOf<TDataTransferWizard, IDataTransferWizard> {
public:
  std::shared_ptr<TDataTransferWizard> CreateService() const override;
};

// Registers the service factory, once.
void DataTransferWizardModuleStart();
