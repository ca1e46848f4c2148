#pragma once

#include "native/vexo_core/camera_effects/camera_effects_service.h"

#include <string>
#include <utility>

namespace orvane::effects {

// One effect attached to one track, shared by the service, the frame handler the bridge holds
// and the deadlines.
struct CameraEffectsService::Attached {
    Attached(std::string track, CameraEffect chosen, std::shared_ptr<CameraEffectProcessor> first)
        : trackId(std::move(track)), effect(chosen), processor(std::move(first)) {}

    std::shared_ptr<CameraEffectProcessor> currentProcessor() {
        std::lock_guard guard(processorLock);
        return processor;
    }
    std::shared_ptr<CameraEffectProcessor>
    replaceProcessor(std::shared_ptr<CameraEffectProcessor> next) {
        std::lock_guard guard(processorLock);
        return std::exchange(processor, std::move(next));
    }

    const std::string trackId;
    CameraEffect effect;
    bool entered = false;
    bool activated = false;
    bool failed = false;
    // The frame time at which the current run of substitutes began.
    std::optional<std::int64_t> substitutionStart;
    std::shared_ptr<CameraTrackAttachment> handle;
    std::shared_ptr<CameraEffectsScheduledWork> applyingDeadline;

private:
    std::mutex processorLock;
    std::shared_ptr<CameraEffectProcessor> processor;
};

// The reply of a setEffect held back until the first frame of its track.
struct CameraEffectsService::Withheld {
    std::shared_ptr<Attached> record;
    std::shared_ptr<CameraEffectsScheduledWork> deadline;
    CameraEffectsCompletion completion;
};

inline void cancelWork(const std::shared_ptr<CameraEffectsScheduledWork>& work) {
    if (work) {
        work->cancel();
    }
}

} // namespace orvane::effects
