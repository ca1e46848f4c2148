#pragma once

// What the service, the frame processors, the person mask producer, the compositor and the
// telemetry exchange about one frame: processors and their factory, the outcome of a frame, the
// person mask, the background grid and the effects clock.

#include "native/vexo_core/camera_effects/camera_effects_model.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvane::effects {

// Which processor kind a factory builds.
enum class CameraEffectStage { passthrough, maskOnly, composite };
std::string_view rawText(CameraEffectStage stage);
std::optional<CameraEffectStage> cameraEffectStageFromText(std::string_view text);

// Why an available mask was not applied to a frame.
enum class CameraMaskRejection { empty, zeroDimensioned, sourceRectMismatch };
// Why the compositor delivered a substitute frame.
enum class CameraCompositeSubstitution { malformedFrame, poolUnavailable, renderFailed };
std::string_view rawText(CameraMaskRejection rejection);
std::string_view rawText(CameraCompositeSubstitution substitution);

// The share of background in each of 16 x 16 cells of a frame (0 all person, 1 all
// background), row-major.
class CameraBackgroundGrid {
public:
    static constexpr int size = 16;
    static constexpr int cells = size * size;

    // The first pixel of band `index` when `extent` pixels are cut into 16 bands.
    static constexpr int edge(int index, int over) { return index * over / size; }

    // None unless `fractions` holds exactly 256 values.
    static std::optional<CameraBackgroundGrid> from(const std::vector<float>& fractions);
    static CameraBackgroundGrid repeating(float fraction);

    // Column and row 0 to 15; others read as 0.
    float fraction(int column, int row) const;
    const std::array<float, cells>& fractions() const { return _fractions; }

    friend bool operator==(const CameraBackgroundGrid&, const CameraBackgroundGrid&) = default;

private:
    std::array<float, cells> _fractions{};
};

struct CompositedFrame {
    CameraFrame frame;
    std::optional<CameraBackgroundGrid> background;
    // Set when a mask was offered and refused.
    std::optional<CameraMaskRejection> maskRejection;
};
struct SubstitutedFrame {
    // The last good output, or black.
    CameraFrame frame;
    CameraCompositeSubstitution reason = CameraCompositeSubstitution::renderFailed;
};
using CompositeOutcome = std::variant<CompositedFrame, SubstitutedFrame>;
const CameraFrame& frameOf(const CompositeOutcome& outcome);
// The grid of a composited frame; none for a substitute.
std::optional<CameraBackgroundGrid> backgroundOf(const CompositeOutcome& outcome);

// What became of the person mask for one frame.
struct MaskUsed {
    friend bool operator==(const MaskUsed&, const MaskUsed&) = default;
};
struct MaskAbsent {
    friend bool operator==(const MaskAbsent&, const MaskAbsent&) = default;
};
using CameraCompositeUse =
    std::variant<CameraMaskRejection, CameraCompositeSubstitution, MaskUsed, MaskAbsent>;
inline const CameraCompositeUse maskUsed{MaskUsed{}};
// No mask was available.
inline const CameraCompositeUse maskless{MaskAbsent{}};

// The person mask the producer publishes: one 8-bit component per pixel, in the upright
// orientation of the frame it was made from, which `sourceRect` (that frame's crop) and
// `rotation` describe.
struct CameraMask {
    PixelBufferRef pixelBuffer;
    int width = 0;
    int height = 0;
    FrameRect sourceRect;
    CameraFrameRotation rotation = CameraFrameRotation::degrees0;
    std::int64_t sourceTimestampNs = 0;
};

class CameraEffectProcessor;

// The result of processing one frame.
struct CameraFrameOutcome {
    CompositeOutcome outcome;
    // Who produced it: the service ignores outcomes of a processor it no longer holds.
    std::shared_ptr<CameraEffectProcessor> processor;
    // The latest published mask considered for the frame.
    std::optional<CameraMask> mask;
    CameraCompositeUse use = maskless;

    // The frame to deliver: composited or substitute.
    const CameraFrame& frame() const { return frameOf(outcome); }
};

class CameraEffectProcessor {
public:
    virtual ~CameraEffectProcessor() = default;
    // One frame in, its outcome out, on the caller's thread; never throws.
    virtual CameraFrameOutcome process(const CameraFrame& frame) = 0;
    // Detached: work in flight is discarded and no mask survives.
    virtual void retire() = 0;
};

class CameraEffectProcessorFactory {
public:
    virtual ~CameraEffectProcessorFactory() = default;
    // Throws when no processor can be made.
    virtual std::shared_ptr<CameraEffectProcessor> makeProcessor(CameraEffect effect) = 0;
};

// Why the producer did not admit a frame.
enum class CameraMaskRefusal { inFlight, cadence };

// How an admitted segmentation ended without a mask.
struct MaskInferenceFailure {
    std::string description;
    friend bool operator==(const MaskInferenceFailure&, const MaskInferenceFailure&) = default;
};
struct MaskInputFailure {
    friend bool operator==(const MaskInputFailure&, const MaskInputFailure&) = default;
};
struct MaskRetired {
    friend bool operator==(const MaskRetired&, const MaskRetired&) = default;
};
using CameraMaskFailure = std::variant<MaskInferenceFailure, MaskInputFailure, MaskRetired>;

// Seconds on a monotonic clock.
class CameraEffectsClock {
public:
    virtual ~CameraEffectsClock() = default;
    virtual double now() const = 0;
};

// The steady clock, which does not move during suspend.
class UptimeClock final : public CameraEffectsClock {
public:
    double now() const override;
};

} // namespace orvane::effects
