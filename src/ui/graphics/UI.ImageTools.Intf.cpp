/*
 * Owns the one shared image tools object; storing another destroys the one held before.
 */
#include "UI.ImageTools.Intf.h"

namespace {
std::unique_ptr<IImageTools> GImageTools;
} // namespace

IImageTools* ImageTools() { return GImageTools.get(); }

void SetImageTools(std::unique_ptr<IImageTools> Value) { GImageTools = std::move(Value); }

void ImageToolsIntfModuleStop() { GImageTools.reset(); }
