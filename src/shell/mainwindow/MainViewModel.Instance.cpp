// The main view model's part in one running instance: the component, made before anything shows.

#include "MainViewModel.h"
#include "OneInstance.h"
#include "Splash.h"
#include "StartupSettings.Intf.h"
#include "System.Services.h"

void TQuenlorMainViewModel::InitOneInstance() {
  const auto settings = TryGetService<IQuenlorStartupSettings>();
  if (settings && settings->SingleInstance()) {
    FOneInstance = std::make_unique<TOneInstance>();
    FOneInstance->SetOnInstanceStarted(TOnInstanceStarted(this, &TQuenlorMainViewModel::InstanceStarted));
    // A start that handed over ends here, before any window shows.
    FOneInstance->SetUseHaltToExit(true);
    FOneInstance->Init();
  }
  ShowSplash();
}
