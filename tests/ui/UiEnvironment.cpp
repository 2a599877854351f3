// The modules that the user-interface tests need, started once for the test program.

#include "UI.UxGuide.Vcl.h"

#include <gtest/gtest.h>

namespace {

class TUiEnvironment : public ::testing::Environment {
public:
  void SetUp() override { UxGuideModuleStart(); }
  void TearDown() override { UxGuideModuleStop(); }
};

[[maybe_unused]] const auto* const GEnvironment = ::testing::AddGlobalTestEnvironment(new TUiEnvironment);

} // namespace
