#pragma once

#include "native/vexo_core/camera_effects/frame_path.h"

#include <memory>
#include <mutex>
#include <opencv2/core/mat.hpp>
#include <optional>

namespace orvane::effects {

// Why `mask` cannot be applied to a frame with `crop`: a size below 1, another crop, or not one
// non-zero byte. None when it can.
std::optional<CameraMaskRejection> maskRejection(const CameraMask& mask, const FrameRect& crop);

// Renders each frame of an effect into a buffer of its own: the frame's crop at the frame's
// adapted size, its background blurred or dimmed and the person, where a usable mask says where,
// left sharp. A frame it cannot render gets a substitute: the last good output, or opaque black.
// One frame at a time; callers on other threads wait.
class CameraEffectCompositor {
public:
    // The blur's standard deviation in pixels of the camera image.
    static constexpr double blurRadius = 18.0;
    static constexpr double dimFactor = 0.5;

    CameraEffectCompositor(CameraEffect effect, std::shared_ptr<CameraEffectBufferPools> pools,
                           bool measures);

    CompositeOutcome composite(const CameraFrame& frame, const std::optional<CameraMask>& mask);

private:
    struct Geometry {
        int width = 0;
        int height = 0;
        friend bool operator==(const Geometry&, const Geometry&) = default;
    };

    void adoptGeometry(Geometry geometry);
    // The crop with the effect behind the person, at the output size, into `output`.
    void render(const CameraFrame& frame, const cv::Mat& aligned, cv::Mat& output) const;
    cv::Mat effectImage(const cv::Mat& crop, cv::Size size, const cv::Mat& sharp) const;
    std::optional<CameraBackgroundGrid> measureBackground(const cv::Mat& aligned) const;
    CompositeOutcome substitute(const CameraFrame& frame, CameraCompositeSubstitution reason);

    const CameraEffect _effect;
    const std::shared_ptr<CameraEffectBufferPools> _pools;
    const bool _measures;

    std::mutex _lock;
    std::optional<Geometry> _geometry;
    std::shared_ptr<CameraEffectBufferPool> _pool;
    PixelBufferRef _lastGood;
    PixelBufferRef _black;
};

} // namespace orvane::effects
