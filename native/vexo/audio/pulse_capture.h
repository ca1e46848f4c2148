#pragma once

#include "native/vexo_core/audio/sound_server.h"

#include <memory>

namespace orvane {

class PulseLoop;

// A recording stream from a source of the server, in the source's own sample format (float where
// ours has no name for it). It asks for the source's format first, then opens the stream; what
// fails arrives through `callbacks`.
std::unique_ptr<audio::CaptureStream> openPulseCapture(std::shared_ptr<PulseLoop> loop,
                                                       const audio::CaptureRequest& request,
                                                       audio::CaptureCallbacks callbacks);

} // namespace orvane
