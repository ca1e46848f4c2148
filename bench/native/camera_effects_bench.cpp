// Camera background effects on one core: the compositor's frame (1280 x 720 BGRA, crop
// 960 x 720, delivered at 640 x 480) blurred and dimmed behind a mask, one classical
// segmentation of a 256 x 144 input, and the service's own bookkeeping per frame around a
// processor that returns the frame as it came.

#include "native/vexo_core/camera_effects/camera_effects_service.h"
#include "native/vexo_core/camera_effects/classical_segmenter.h"
#include "native/vexo_core/camera_effects/effect_compositor.h"
#include "native/vexo_core/camera_effects/frame_processors.h"
#include "tests/native/vexo_core/camera_effects/drawn_person.h"

#include <opencv2/core/utility.hpp>

#include <benchmark/benchmark.h>

namespace orvane::effects {
namespace {
namespace TOVIK_UNITY_ID {

// Noise in every colour channel. The upper bound of randu is exclusive, so colours span 0 to 255
// and alpha, drawn from 255 up to 256, is always 255. The Mat is a view of the buffer's plane, so
// filling it fills the buffer that is returned.
PixelBufferRef patternedFrame() {
    PixelBufferRef buffer = PixelBuffer::make(PixelFormat::bgra, 1280, 720);
    cv::Mat image = buffer->planeMat(0);
    cv::randu(image, cv::Scalar(0, 0, 0, 255), cv::Scalar(256, 256, 256, 256));
    return buffer;
}

// The body both effects share, so their times differ by the effect alone. The compositor, frame
// and mask are made once, outside the measured time.
void compositeBench(benchmark::State& state, CameraEffect effect) {
    cv::setNumThreads(1);
    CameraEffectCompositor compositor(effect, std::make_shared<PixelBufferPools>(8), false);
    CameraFrame frame;
    frame.pixelBuffer = patternedFrame();
    // Centred: (1280 - 960) / 2 = 160 columns are cut on each side. The 4:3 crop then shrinks by
    // 1.5 both ways to 640 x 480, without distortion.
    frame.crop = {160, 0, 960, 720};
    frame.adaptedWidth = 640;
    frame.adaptedHeight = 480;
    const test::DrawnPerson person = test::drawnPerson();
    PixelBufferRef maskBuffer = PixelBuffer::make(PixelFormat::gray8, 256, 144);
    // The copy has to land in the mask buffer's own memory, so the drawn truth must match it: 256
    // x 144, one 8-bit channel.
    person.truth.copyTo(maskBuffer->planeMat(0));
    const CameraMask mask{maskBuffer, 256, 144, frame.crop, CameraFrameRotation::degrees0, 0};
    for (auto _ : state) {
        auto outcome = compositor.composite(frame, mask);
        benchmark::DoNotOptimize(outcome);
    }
}

void BM_CameraEffectCompositeBlur(benchmark::State& state) {
    compositeBench(state, CameraEffect::blur);
}
BENCHMARK(BM_CameraEffectCompositeBlur)->Unit(benchmark::kMillisecond);

void BM_CameraEffectCompositeDim(benchmark::State& state) {
    compositeBench(state, CameraEffect::dim);
}
BENCHMARK(BM_CameraEffectCompositeDim)->Unit(benchmark::kMillisecond);

// The face search over the whole input and GrabCut on the prior its face box places.
void BM_CameraEffectSegmentation(benchmark::State& state) {
    // Keeps OpenCV from spreading the work over its thread pool, which would hide the cost on one
    // core.
    cv::setNumThreads(1);
    const test::DrawnPerson person = test::drawnPerson();
    FaceLocator faces(frontalFaceCascadePath());
    // Without the cascade file there is no face search to time, so the run is reported as an error
    // instead of a misleadingly short time.
    if (!faces.loaded()) {
        state.SkipWithError("opencv-data is not installed");
        return;
    }
    const MaskRefiner refiner;
    for (auto _ : state) {
        auto found = faces.locate(person.image);
        benchmark::DoNotOptimize(found);
        // Starts from the drawn person's known face, not from `found`, so the refinement does the
        // same work whatever the search returns.
        cv::Mat mask = refiner.refine(person.image, person.face);
        benchmark::DoNotOptimize(mask.data);
    }
}
BENCHMARK(BM_CameraEffectSegmentation)->Unit(benchmark::kMillisecond);

// Hands out a work item but drops the callback, so nothing the service schedules ever runs during
// the measurement.
class NoScheduling final : public CameraEffectsScheduling {
public:
    struct Work final : CameraEffectsScheduledWork {
        void cancel() override {}
    };
    std::shared_ptr<CameraEffectsScheduledWork> schedule(double, std::function<void()>) override {
        return std::make_shared<Work>();
    }
};

// Drops what the service would deliver, so the cost of running it is not measured.
class DropDelivery final : public CameraEffectsDelivering {
public:
    void deliver(std::function<void()>) override {}
};

// Stands in for the camera track: it keeps the frame handler the service attaches, so the
// benchmark can call it directly, as a track would for each frame.
class KeptHandlerBridge final : public CameraTrackBridging {
public:
    struct Handle final : CameraTrackAttachment {
        // Must be the name the effect request below uses, "camera/1".
        std::string trackName() const override { return "camera/1"; }
    };
    std::shared_ptr<CameraTrackAttachment> attach(const std::string&,
                                                  CameraFrameHandler process) override {
        handler = std::move(process);
        return std::make_shared<Handle>();
    }
    CameraTrackDetachOutcome detach(const std::shared_ptr<CameraTrackAttachment>&) override {
        return CameraTrackDetachOutcome::removed;
    }
    void relinquish() override {}
    CameraFrameHandler handler;
};

// Times one call of the attached handler per iteration. With a passthrough processor and a 4 x 4
// frame, next to no pixel work is left in the figure.
void BM_CameraEffectsServiceBookkeeping(benchmark::State& state) {
    auto bridge = std::make_shared<KeptHandlerBridge>();
    auto service = CameraEffectsService::make(
        std::make_shared<PassthroughEffectProcessors>(), std::make_shared<NoScheduling>(),
        std::make_shared<DropDelivery>(), std::make_shared<CameraCompositeLog>(false, 1));
    // The bridge goes in before the effect is requested, and the handler must be attached by the
    // time the loop starts: calling an empty std::function throws.
    service->install(bridge);
    service->reply(SetEffectRequest{"camera/1", CameraEffect::blur, 1},
                   [](const CameraEffectsReply&) {});
    CameraFrame frame;
    frame.pixelBuffer = PixelBuffer::make(PixelFormat::bgra, 4, 4);
    for (auto _ : state) {
        // Moves the clock on by 33 ms, about 30 frames a second, so the service sees rising
        // timestamps as from a live camera and not the same frame again.
        frame.timestampNs += 33'000'000;
        CameraFrame out = bridge->handler(frame);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_CameraEffectsServiceBookkeeping);

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane::effects
