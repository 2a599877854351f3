// The binding tests need an event loop for destroy notices but no display: a QCoreApplication only.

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
  RegisterBindingInterface<IGreeter>();
  const int result = RUN_ALL_TESTS();
  PropertyBindingModuleStop();
  PropertyConvertersModuleStop();
  return result;
}
