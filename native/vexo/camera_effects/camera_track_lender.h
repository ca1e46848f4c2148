#pragma once

#include "native/vexo/camera/camera_instance.h"
#include "native/vexo/camera_effects/camera_effects_plugin.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace orvane {

// The camera plug-in's instances as camera tracks for the effects: the track "camera/<handle>"
// is that instance, and an attached effect turns each of its frames before the preview, the
// stills and the recorder see it. A switch of the instance's device keeps the effect; disposing
// the instance ends the track. Any thread.
class CameraTrackLender final : public CameraEffectsBridge {
public:
    static std::string trackName(std::int64_t handle);
    // The handle of a track name; none for any other text.
    static std::optional<std::int64_t> handleOf(const std::string& trackId);

    void lend(const std::shared_ptr<camera::CameraInstance>& instance);

    std::shared_ptr<CameraEffectsAttachment> attach(const std::string& trackId,
                                                    effects::CameraFrameHandler process) override;
    effects::CameraTrackDetachOutcome
    detach(const std::shared_ptr<CameraEffectsAttachment>& attachment) override;
    void relinquish() override {}

private:
    std::shared_ptr<camera::CameraInstance> instance(std::int64_t handle);

    std::mutex _lock;
    std::map<std::int64_t, std::weak_ptr<camera::CameraInstance>> _instances;
    // Which attachment each track's effect slot holds now.
    std::map<std::int64_t, std::weak_ptr<CameraEffectsAttachment>> _attached;
};

} // namespace orvane
