#pragma once

#include "native/vexo_core/camera_effects/frame_path.h"

#include <functional>
#include <memory>
#include <mutex>

namespace orvane::effects {

// A processor factory that makes the real one the first time a processor is asked for: the
// factory's code (and the image libraries under it) need not be loaded until an effect runs.
// A real factory that cannot be made is asked for again next time; until then makeProcessor
// throws, as a factory that can make no processor does.
class DeferredEffectProcessors final : public CameraEffectProcessorFactory {
public:
    using Maker = std::function<std::shared_ptr<CameraEffectProcessorFactory>()>;

    explicit DeferredEffectProcessors(Maker maker) : _maker(std::move(maker)) {}

    std::shared_ptr<CameraEffectProcessor> makeProcessor(CameraEffect effect) override;

private:
    std::shared_ptr<CameraEffectProcessorFactory> factory();

    Maker _maker;
    std::mutex _lock;
    std::shared_ptr<CameraEffectProcessorFactory> _factory;
};

} // namespace orvane::effects
