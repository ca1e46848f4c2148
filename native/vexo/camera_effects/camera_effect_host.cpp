/*
 * Holds the process-wide logs and processor factory as function-local statics, which the language
 * initialises once even when threads race. The same two logs are handed to the media engine's
 * processors.
 */
#include "native/vexo/camera_effects/camera_effect_host.h"

#include "native/vexo/media_engine.h"
#include "native/vexo_core/camera_effects/deferred_processors.h"
#include "native/vexo_core/camera_effects/face_cascade.h"

#include <filesystem>

namespace orvane::effects::CameraEffectHost {

std::shared_ptr<CameraCompositeLog> composites() {
    static const auto log =
        std::make_shared<CameraCompositeLog>(false, CameraCompositeLog::defaultCapacity);
    return log;
}

std::shared_ptr<CameraMaskLog> masks() {
    static const auto log = std::make_shared<CameraMaskLog>(false, CameraMaskLog::defaultCapacity);
    return log;
}

std::shared_ptr<CameraEffectProcessorFactory> processors() {
    static const std::shared_ptr<CameraEffectProcessorFactory> factory =
        []() -> std::shared_ptr<CameraEffectProcessorFactory> {
        std::error_code error;
        // The error-code form does not throw, and a failed check counts as absent. The answer is
        // kept for the life of the process, so face data installed later is not noticed.
        if (!std::filesystem::exists(frontalFaceCascadePath(), error)) {
            return nullptr;
        }
        return std::make_shared<DeferredEffectProcessors>(
            []() -> std::shared_ptr<CameraEffectProcessorFactory> {
                // The engine is asked for inside the deferred function, not when processors() is
                // called; without an engine the result is null.
                MediaEngine* engine = mediaEngine();
                return engine ? engine->makeCameraEffectProcessors(composites(), masks()) : nullptr;
            });
    }();
    return factory;
}

} // namespace orvane::effects::CameraEffectHost
