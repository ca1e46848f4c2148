/*
 * Runs camera frames through mask production and compositing, and reports each result with what
 * became of the mask. A processor with a producer offers it the frame first, then takes the newest
 * published mask, then composites. The factory picks the processor by stage and gives each one its
 * own compositor, buffer pools and, where needed, producer, while the mask log and the clock are
 * shared.
 */
#include "native/vexo_core/camera_effects/frame_processors.h"

namespace orvane::effects {
namespace {

// A substitute outranks the mask state: its reason is reported even when a mask was at hand. Next
// comes a refused mask, and only then does the presence of a mask decide.
CameraCompositeUse compositeUse(const CompositeOutcome& outcome,
                                const std::optional<CameraMask>& mask) {
    if (const auto* substituted = std::get_if<SubstitutedFrame>(&outcome)) {
        return substituted->reason;
    }
    const auto& composited = std::get<CompositedFrame>(outcome);
    if (composited.maskRejection) {
        return *composited.maskRejection;
    }
    return mask ? maskUsed : maskless;
}

} // namespace

XCameraFrameProcessor::XCameraFrameProcessor(std::unique_ptr<CameraEffectCompositor> compositor,
                                             std::shared_ptr<PersonMaskProducer> producer,
                                             std::unique_ptr<CameraEffectSignposting> signposts)
    : _compositor(std::move(compositor))
    , _producer(std::move(producer))
    , _signposts(std::move(signposts)) {}

CameraFrameOutcome XCameraFrameProcessor::process(const CameraFrame& frame) {
    _producer->consider(frame);
    // Segmentation is queued by `consider`, so this mask may come from an earlier frame, or be
    // absent before the first publication and after a reset.
    std::optional<CameraMask> mask = _producer->mask();
    const std::uint64_t mark = _signposts->compositeBegan();
    CompositeOutcome outcome = _compositor->composite(frame, mask);
    _signposts->compositeEnded(mark);
    // A substitute leaves the last rejection as it was; a composited frame overwrites it, clearing
    // it when no mask was refused.
    if (const auto* composited = std::get_if<CompositedFrame>(&outcome)) {
        std::lock_guard guard(_lock);
        _rejection = composited->maskRejection;
    }
    // Worked out before the return moves `outcome` and `mask` away. `shared_from_this` needs the
    // processor to be owned by a shared_ptr, as it is when the factory makes it.
    CameraCompositeUse use = compositeUse(outcome, mask);
    return {std::move(outcome), shared_from_this(), std::move(mask), std::move(use)};
}

void XCameraFrameProcessor::retire() {
    _producer->reset();
}

std::optional<CameraMaskRejection> XCameraFrameProcessor::lastMaskRejection() const {
    std::lock_guard guard(_lock);
    return _rejection;
}

StagedFrameProcessor::StagedFrameProcessor(std::unique_ptr<CameraEffectCompositor> compositor,
                                           std::shared_ptr<PersonMaskProducer> producer)
    : _compositor(std::move(compositor)), _producer(std::move(producer)) {}

CameraFrameOutcome StagedFrameProcessor::process(const CameraFrame& frame) {
    std::optional<CameraMask> mask;
    if (_producer) {
        _producer->consider(frame);
        mask = _producer->mask();
    }
    // The compositor gets no mask, so the verdict on it is reached separately below with
    // `maskRejection`.
    CompositeOutcome outcome = _compositor->composite(frame, std::nullopt);
    CameraCompositeUse use = maskless;
    if (const auto* substituted = std::get_if<SubstitutedFrame>(&outcome)) {
        use = substituted->reason;
    } else if (mask) {
        const auto rejection = maskRejection(*mask, frame.crop);
        use = rejection ? CameraCompositeUse{*rejection} : maskUsed;
    }
    return {std::move(outcome), shared_from_this(), std::move(mask), std::move(use)};
}

void StagedFrameProcessor::retire() {
    if (_producer) {
        _producer->reset();
    }
}

CameraFrameOutcome PassthroughEffectProcessor::process(const CameraFrame& frame) {
    return {CompositedFrame{frame, std::nullopt, std::nullopt}, shared_from_this(), std::nullopt,
            maskless};
}

std::shared_ptr<CameraEffectProcessor> PassthroughEffectProcessors::makeProcessor(CameraEffect) {
    return std::make_shared<PassthroughEffectProcessor>();
}

XCameraFrameProcessors::XCameraFrameProcessors(SegmenterFactory segmenters,
                                               std::shared_ptr<CameraCompositeLog> composites,
                                               std::shared_ptr<CameraMaskLog> masks,
                                               std::shared_ptr<const CameraEffectsClock> clock)
    : _segmenters(std::move(segmenters))
    , _composites(std::move(composites))
    , _masks(std::move(masks))
    , _clock(std::move(clock)) {}

CameraEffectStage XCameraFrameProcessors::stage() const {
    std::lock_guard guard(_lock);
    return _staged;
}

std::shared_ptr<PersonMaskProducer> XCameraFrameProcessors::makeProducer() const {
    // The pools object lasts only for this call; the producer keeps the one pool made from it.
    PixelBufferPools inputs(PersonMaskProducer::inputBufferCount);
    return PersonMaskProducer::make(_segmenters(), inputs, _clock, _masks);
}

std::shared_ptr<CameraEffectProcessor> XCameraFrameProcessors::makeProcessor(CameraEffect effect) {
    // The compositor measures the background only when someone records it.
    const bool measures = _composites->exposes();
    auto pools = std::make_shared<PixelBufferPools>(compositorPoolThreshold);
    switch (stage()) {
    // With a null producer nothing is segmented, and the mask is reported as absent unless the
    // frame is substituted.
    case CameraEffectStage::passthrough:
        return std::make_shared<StagedFrameProcessor>(
            std::make_unique<CameraEffectCompositor>(CameraEffect::none, pools, measures), nullptr);
    case CameraEffectStage::maskOnly:
        return std::make_shared<StagedFrameProcessor>(
            std::make_unique<CameraEffectCompositor>(CameraEffect::none, pools, measures),
            makeProducer());
    case CameraEffectStage::composite:
        // Leaving the switch here lets the return below serve any other stage value too, so no
        // path ends without a processor.
        break;
    }
    return std::make_shared<XCameraFrameProcessor>(
        std::make_unique<CameraEffectCompositor>(effect, pools, measures), makeProducer(),
        std::make_unique<CameraEffectSignposts>());
}

} // namespace orvane::effects
