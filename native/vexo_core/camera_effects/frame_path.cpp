/*
 * Turns the effect path's enums into text, finds a stage from its text, and holds the small
 * accessors for background grids, frame outcomes and the clock. Input out of range gives an empty
 * view, no value or 0 instead of an exception.
 */
#include "native/vexo_core/camera_effects/frame_path.h"

#include <chrono>

namespace orvane::effects {

std::string_view rawText(CameraEffectStage stage) {
    switch (stage) {
    case CameraEffectStage::passthrough:
        return "passthrough";
    case CameraEffectStage::maskOnly:
        return "mask-only";
    case CameraEffectStage::composite:
        return "composite";
    }
    return {};
}

// Compares with `rawText`, so both directions share one spelling; the match is exact, and a new
// stage must join this list to be found.
std::optional<CameraEffectStage> cameraEffectStageFromText(std::string_view text) {
    for (const auto stage : {CameraEffectStage::passthrough, CameraEffectStage::maskOnly,
                             CameraEffectStage::composite}) {
        if (rawText(stage) == text) {
            return stage;
        }
    }
    return std::nullopt;
}

std::string_view rawText(CameraMaskRejection rejection) {
    switch (rejection) {
    case CameraMaskRejection::empty:
        return "empty";
    case CameraMaskRejection::zeroDimensioned:
        return "zeroDimensioned";
    case CameraMaskRejection::sourceRectMismatch:
        return "sourceRectMismatch";
    }
    return {};
}

std::string_view rawText(CameraCompositeSubstitution substitution) {
    switch (substitution) {
    case CameraCompositeSubstitution::malformedFrame:
        return "malformedFrame";
    case CameraCompositeSubstitution::poolUnavailable:
        return "poolUnavailable";
    case CameraCompositeSubstitution::renderFailed:
        return "renderFailed";
    }
    return {};
}

std::optional<CameraBackgroundGrid>
CameraBackgroundGrid::from(const std::vector<float>& fractions) {
    if (fractions.size() != std::size_t(cells)) {
        return std::nullopt;
    }
    CameraBackgroundGrid grid;
    std::copy(fractions.begin(), fractions.end(), grid._fractions.begin());
    return grid;
}

CameraBackgroundGrid CameraBackgroundGrid::repeating(float fraction) {
    CameraBackgroundGrid grid;
    grid._fractions.fill(fraction);
    return grid;
}

// Both coordinates are checked separately because the flat index alone would let column 16 of row
// 0 read the first cell of row 1. Column 3, row 2 is index 3 + 2 * 16 = 35.
float CameraBackgroundGrid::fraction(int column, int row) const {
    if (column < 0 || column >= size || row < 0 || row >= size) {
        return 0;
    }
    return _fractions[std::size_t(column + row * size)];
}

// The explicit return type keeps this a reference into `outcome`, valid only as long as that
// object lives.
const CameraFrame& frameOf(const CompositeOutcome& outcome) {
    return std::visit([](const auto& result) -> const CameraFrame& { return result.frame; },
                      outcome);
}

std::optional<CameraBackgroundGrid> backgroundOf(const CompositeOutcome& outcome) {
    const auto* composited = std::get_if<CompositedFrame>(&outcome);
    return composited ? composited->background : std::nullopt;
}

// The epoch is unspecified, so only differences between readings mean anything.
double UptimeClock::now() const {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count()) / 1e9;
}

} // namespace orvane::effects
