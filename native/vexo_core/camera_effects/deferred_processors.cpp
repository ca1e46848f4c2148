/*
 * Holds the lock while the maker runs, so simultaneous first calls share one factory; the
 * processor itself is made after the lock is released, so slow construction blocks no other
 * caller.
 */
#include "native/vexo_core/camera_effects/deferred_processors.h"

#include <stdexcept>

namespace orvane::effects {

std::shared_ptr<CameraEffectProcessorFactory> DeferredEffectProcessors::factory() {
    std::lock_guard guard(_lock);
    if (!_factory) {
        _factory = _maker();
    }
    return _factory;
}

std::shared_ptr<CameraEffectProcessor>
DeferredEffectProcessors::makeProcessor(CameraEffect effect) {
    const auto made = factory();
    if (!made) {
        throw std::runtime_error("the camera effects' code could not be loaded");
    }
    return made->makeProcessor(effect);
}

} // namespace orvane::effects
