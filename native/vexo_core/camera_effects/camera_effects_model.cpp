/*
 * Maps camera effects and phases to their wire texts and back, builds the failures the service
 * answers with, and turns a rotation in degrees into its enum. Both directions read the same
 * table, so a text that can be written can also be parsed. The two lookup templates serve both
 * enums, and the four public text functions only choose the table.
 */
#include "native/vexo_core/camera_effects/camera_effects_model.h"

#include <array>
#include <utility>

namespace orvane::effects {
namespace {

// The array size must match the rows. With a size of 4 and three rows, the spare row would be
// value-initialised to none with an empty text, and an empty string would then parse as none.
constexpr std::array<std::pair<CameraEffect, std::string_view>, 3> kCameraEffectTexts{{
    {CameraEffect::none, "none"},
    {CameraEffect::blur, "blur"},
    {CameraEffect::dim, "dim"},
}};
constexpr std::array<std::pair<CameraEffectPhase, std::string_view>, 4> kCameraEffectPhaseTexts{{
    {CameraEffectPhase::idle, "idle"},
    {CameraEffectPhase::applying, "applying"},
    {CameraEffectPhase::active, "active"},
    {CameraEffectPhase::failed, "failed"},
}};

// Scans the table in order. A value outside it, such as one cast from an integer, gives an empty
// view; the views point at string literals, so they stay valid for the whole run.
template <typename Enum, std::size_t N>
std::string_view effectsTextOf(const std::array<std::pair<Enum, std::string_view>, N>& table,
                               Enum value) {
    for (const auto& [candidate, text] : table) {
        if (candidate == value) {
            return text;
        }
    }
    return {};
}

// Compares whole texts with case: "blur" gives blur, while "Blur" or "blur " gives nothing.
template <typename Enum, std::size_t N>
std::optional<Enum> effectsValueOf(const std::array<std::pair<Enum, std::string_view>, N>& table,
                                   std::string_view text) {
    for (const auto& [value, candidate] : table) {
        if (candidate == text) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace

std::string_view rawText(CameraEffect effect) {
    return effectsTextOf(kCameraEffectTexts, effect);
}

std::string_view rawText(CameraEffectPhase phase) {
    return effectsTextOf(kCameraEffectPhaseTexts, phase);
}

std::optional<CameraEffect> cameraEffectFromText(std::string_view text) {
    return effectsValueOf(kCameraEffectTexts, text);
}

std::optional<CameraEffectPhase> cameraEffectPhaseFromText(std::string_view text) {
    return effectsValueOf(kCameraEffectPhaseTexts, text);
}

// Returns a reference to a local static that is built on the first call, so callers may hold it; a
// reply takes its own copy.
const CameraEffectsFailure& CameraEffectsFailure::unsupported() {
    // What this machine lacks for effects: the face data the person segmenter needs.
    static const CameraEffectsFailure failure{"unsupported",
                                              "face detection data is missing (opencv-data)"};
    return failure;
}

CameraEffectsFailure CameraEffectsFailure::invalid(std::string message) {
    return {"invalid_response", std::move(message)};
}

CameraEffectsFailure CameraEffectsFailure::integrationUnavailable() {
    return {"integration_unavailable", "no camera bridge installed"};
}

CameraEffectsFailure CameraEffectsFailure::initializationFailed() {
    return {"initialization_failed", "the processor did not start"};
}

CameraEffectsFailure CameraEffectsFailure::trackNotFound() {
    return {"track_not_found", "the bridge holds no such track"};
}

CameraEffectsFailure CameraEffectsFailure::trackNotProcessable() {
    return {"track_not_processable", "no frame reached the processor before the attach deadline"};
}

// Accepts the four exact values without wrapping: 270 gives degrees270, but 360 and -90 give
// nothing.
std::optional<CameraFrameRotation> cameraFrameRotationFromDegrees(int degrees) {
    switch (degrees) {
    case 0:
        return CameraFrameRotation::degrees0;
    case 90:
        return CameraFrameRotation::degrees90;
    case 180:
        return CameraFrameRotation::degrees180;
    case 270:
        return CameraFrameRotation::degrees270;
    default:
        return std::nullopt;
    }
}

} // namespace orvane::effects
