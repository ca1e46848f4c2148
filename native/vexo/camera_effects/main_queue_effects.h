#pragma once

// The camera effects service's scheduler and delivery on the main thread.

#include "native/vexo_core/camera_effects/camera_effects_service.h"

namespace orvane {

class MainQueueScheduler final : public effects::CameraEffectsScheduling {
public:
    std::shared_ptr<effects::CameraEffectsScheduledWork>
    schedule(double seconds, std::function<void()> work) override;
};

// Runs each work on the main thread, in the order given.
class MainQueueDelivery final : public effects::CameraEffectsDelivering {
public:
    void deliver(std::function<void()> work) override;
};

} // namespace orvane
