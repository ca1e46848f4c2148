#pragma once

#include <string>

namespace orvane::effects {

// The frontal-face cascade that opencv-data installs. The program asks for it before it loads
// the effects' image code, so it lives apart from the segmenter that reads it.
std::string frontalFaceCascadePath();

} // namespace orvane::effects
