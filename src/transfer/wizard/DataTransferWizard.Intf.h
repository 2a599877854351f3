#pragma once
// The data transfer wizard as a service: give it the open databases (whose current database is the
// one to export from or import into) and show it. One service object keeps one wizard window with its
// choices between showings; the choices are stored when the last holder lets the service go.
//
//   std::shared_ptr<IDataTransferWizard> wizard = GetService<IDataTransferWizard>();
//   wizard->SetMetadataList(openDatabases);
//   wizard->Execute();

#include "System.Services.h"

class TMetadataList;

class IDataTransferWizard {
public:
  virtual ~IDataTransferWizard() = default;
  virtual TMetadataList* GetMetadataList() = 0;
  // Not owned; must hold a current database before Execute.
  virtual void SetMetadataList(TMetadataList* Value) = 0;
  // Shows the wizard modally and returns when it closes.
  virtual void Execute() = 0;
};
Q_DECLARE_INTERFACE(IDataTransferWizard, "{D0B31B99-9541-4550-8962-D9705C91F4A5}")
