// The modules that the user-interface tests need, started once for the test program.

#include "Binding.Action.h"
#include "Binding.ActionHandlers.Forms.h"
#include "UxGuide.h"

#include <gtest/gtest.h>

namespace {

class TUiEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    UxGuideModuleStart();
    ActionBindingModuleStart();
    ActionHandlersFormsModuleStart();
  }
  void TearDown() override {
    ActionBindingModuleStop();
    UxGuideModuleStop();
  }
};

[[maybe_unused]] const auto* const GEnvironment = ::testing::AddGlobalTestEnvironment(new TUiEnvironment);

} // namespace
