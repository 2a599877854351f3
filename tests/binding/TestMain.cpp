// The binding tests need an event loop for destroy notices but no display: a QCoreApplication only.

#include "Binding.ActionHandlers.Data.h"
#include "Binding.ActionHandlers.Forms.h"
#include "Binding.Converters.Interfaces.h"
#include "Binding.Properties.h"
#include "BindingFixtures.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  PropertyConvertersModuleStart();
  PropertyBindingModuleStart();
  ActionBindingModuleStart();
  ActionHandlersFormsModuleStart();
  ActionHandlersDataModuleStart();
  RegisterBindingInterface<IGreeter>();
  const int result = RUN_ALL_TESTS();
  ActionBindingModuleStop();
  PropertyBindingModuleStop();
  PropertyConvertersModuleStop();
  return result;
}
