#pragma once

#include "native/vexo_core/camera_effects/effects_telemetry.h"
#include "native/vexo_core/camera_effects/frame_path.h"

#include <memory>

// What the camera effects of the process share, each made once on first use.
namespace orvane::effects::CameraEffectHost {

// The factory, present when the person segmenter can work here (the face data is installed).
// Its processors come from the media module, which is opened when the first one is made: the
// image libraries under them are large and only a running camera needs them.
std::shared_ptr<CameraEffectProcessorFactory> processors();
std::shared_ptr<CameraCompositeLog> composites();
std::shared_ptr<CameraMaskLog> masks();

} // namespace orvane::effects::CameraEffectHost
