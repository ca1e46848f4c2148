#pragma once

// The frame processors a camera effect runs each frame through and the factory that makes them.

#include "native/vexo_core/camera_effects/effect_compositor.h"
#include "native/vexo_core/camera_effects/effects_telemetry.h"
#include "native/vexo_core/camera_effects/person_mask_producer.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace orvane::effects {

// The effect itself: segments at a limited rate, composites every frame with the newest mask.
class XCameraFrameProcessor final : public CameraEffectProcessor,
                                    public std::enable_shared_from_this<XCameraFrameProcessor> {
public:
    XCameraFrameProcessor(std::unique_ptr<CameraEffectCompositor> compositor,
                          std::shared_ptr<PersonMaskProducer> producer,
                          std::unique_ptr<CameraEffectSignposting> signposts);

    CameraFrameOutcome process(const CameraFrame& frame) override;
    void retire() override;
    // The mask rejection of the last composited frame.
    std::optional<CameraMaskRejection> lastMaskRejection() const;

private:
    std::unique_ptr<CameraEffectCompositor> _compositor;
    std::shared_ptr<PersonMaskProducer> _producer;
    std::unique_ptr<CameraEffectSignposting> _signposts;
    mutable std::mutex _lock;
    std::optional<CameraMaskRejection> _rejection;
};

// Crops and scales only, and, with a producer, reports whether each mask would have been usable.
class StagedFrameProcessor final : public CameraEffectProcessor,
                                   public std::enable_shared_from_this<StagedFrameProcessor> {
public:
    StagedFrameProcessor(std::unique_ptr<CameraEffectCompositor> compositor,
                         std::shared_ptr<PersonMaskProducer> producer);

    CameraFrameOutcome process(const CameraFrame& frame) override;
    void retire() override;

private:
    std::unique_ptr<CameraEffectCompositor> _compositor;
    std::shared_ptr<PersonMaskProducer> _producer;
};

// Returns every frame as it came.
class PassthroughEffectProcessor final
    : public CameraEffectProcessor,
      public std::enable_shared_from_this<PassthroughEffectProcessor> {
public:
    CameraFrameOutcome process(const CameraFrame& frame) override;
    void retire() override {}
};

class PassthroughEffectProcessors final : public CameraEffectProcessorFactory {
public:
    std::shared_ptr<CameraEffectProcessor> makeProcessor(CameraEffect effect) override;
};

// Makes processors of its stage (always composite here), each with objects of its own.
class XCameraFrameProcessors final : public CameraEffectProcessorFactory {
public:
    using SegmenterFactory = std::function<std::shared_ptr<PersonSegmenting>()>;
    static constexpr int compositorPoolThreshold = PixelBufferPool::defaultAllocationThreshold;

    XCameraFrameProcessors(SegmenterFactory segmenters,
                           std::shared_ptr<CameraCompositeLog> composites,
                           std::shared_ptr<CameraMaskLog> masks,
                           std::shared_ptr<const CameraEffectsClock> clock);

    std::shared_ptr<CameraEffectProcessor> makeProcessor(CameraEffect effect) override;
    CameraEffectStage stage() const;

private:
    std::shared_ptr<PersonMaskProducer> makeProducer() const;

    SegmenterFactory _segmenters;
    std::shared_ptr<CameraCompositeLog> _composites;
    std::shared_ptr<CameraMaskLog> _masks;
    std::shared_ptr<const CameraEffectsClock> _clock;
    mutable std::mutex _lock;
    CameraEffectStage _staged = CameraEffectStage::composite;
};

} // namespace orvane::effects
