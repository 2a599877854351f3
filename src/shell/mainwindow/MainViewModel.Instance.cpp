// The main view model's part in one running instance: the component, made before anything shows.

#include "MainViewModel.h"

#include "DatabaseCommands.h"
#include "OneInstance.h"
#include "Settings.h"
#include "Splash.h"
#include "StartupSettings.Intf.h"
#include "System.NotifyProperty.h"
#include "System.Services.h"

void TQuenlorMainViewModel::InitOneInstance() {
  const auto settings = TryGetService<IQuenlorStartupSettings>();
  if (settings && settings->SingleInstance()) {
    FOneInstance = std::make_unique<TOneInstance>();
    FOneInstance->SetOnInstanceStarted(TOnInstanceStarted(FDatabaseCommands.get(), &TQuenlorDatabaseCommands::InstanceStarted));
    // A start that handed over ends here, before any window shows.
    FOneInstance->SetUseHaltToExit(true);
    FOneInstance->Init();
  }
  if (auto* observable = dynamic_cast<TNotifyPropertyChanged*>(settings.get()))
    observable->AddObserver(TPropertyChangedEvent(this, &TQuenlorMainViewModel::StartupSettingsChanged));
  ShowSplash();
}

void TQuenlorMainViewModel::StartupSettingsChanged(QObject* /*Sender*/, const QString& PropertyName) {
  if (!PropertyName.isEmpty() && PropertyName != QLatin1String("SingleInstance"))
    return;
  const auto settings = TryGetService<IQuenlorStartupSettings>();
  const bool wanted = settings && settings->SingleInstance();
  if (wanted == (FOneInstance != nullptr))
    return;
  if (wanted) {
    auto one = std::make_unique<TOneInstance>();
    one->SetOnInstanceStarted(TOnInstanceStarted(FDatabaseCommands.get(), &TQuenlorDatabaseCommands::InstanceStarted));
    // This instance runs already: it takes the receiving role when it is free and never hands over.
    one->InitReceiver();
    FOneInstance = std::move(one);
  } else {
    FOneInstance.reset();
  }
  SaveSettings();
}
