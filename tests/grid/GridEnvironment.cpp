// The modules the grid tests need, started once for the test program.

#include "Data.Fields.h"
#include "EncodingDetectorCharset.h"
#include "UI.ImageTools.h"
#include "UI.ImageTools.Intf.h"
#include "UxGuide.h"

#include <gtest/gtest.h>

namespace {

class TGridEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    UxGuideModuleStart();
    ImageToolsModuleStart();
    DataFieldsModuleStart();
    // The charset detector judges text of unknown encoding, as in the program.
    EncodingCharsetModuleStart();
  }
  void TearDown() override {
    ImageToolsIntfModuleStop();
    UxGuideModuleStop();
  }
};

[[maybe_unused]] const auto* const GEnvironment = ::testing::AddGlobalTestEnvironment(new TGridEnvironment);

} // namespace
