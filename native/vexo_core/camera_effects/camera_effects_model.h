#pragma once

// The vocabulary of camera background effects shared by the service, the frame path and the
// channel: effects, statuses, failures, requests and replies, and the camera frames and tracks
// that a camera-track bridge lends. Plain values; no Qt.

#include "native/vexo_core/camera_effects/pixel_buffer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace orvane::effects {

enum class CameraEffect { none, blur, dim };
enum class CameraEffectPhase { idle, applying, active, failed };

std::string_view rawText(CameraEffect effect);
std::string_view rawText(CameraEffectPhase phase);
// Exact raw texts only; any other text gives none.
std::optional<CameraEffect> cameraEffectFromText(std::string_view text);
std::optional<CameraEffectPhase> cameraEffectPhaseFromText(std::string_view text);

// What listeners are told. `effect` is none whenever the phase is idle; `code` is set only with
// failed. `generation` echoes the caller's last started command.
struct CameraEffectStatus {
    CameraEffectPhase phase = CameraEffectPhase::idle;
    CameraEffect effect = CameraEffect::none;
    std::int64_t generation = 0;
    std::optional<std::string> code;

    friend bool operator==(const CameraEffectStatus&, const CameraEffectStatus&) = default;
};

namespace CameraEffectStatusCode {
inline constexpr std::string_view processingFailed = "processing_failed";
inline constexpr std::string_view integrationUnavailable = "integration_unavailable";
} // namespace CameraEffectStatusCode

// An answer's error: an absent message and an empty one differ.
struct CameraEffectsFailure {
    std::string code;
    std::optional<std::string> message;

    friend bool operator==(const CameraEffectsFailure&, const CameraEffectsFailure&) = default;

    // "unsupported" with the text of what this machine lacks for effects.
    static const CameraEffectsFailure& unsupported();
    static CameraEffectsFailure invalid(std::string message);
    static CameraEffectsFailure integrationUnavailable();
    static CameraEffectsFailure initializationFailed();
    static CameraEffectsFailure trackNotFound();
    static CameraEffectsFailure trackNotProcessable();
};

struct SetEffectRequest {
    std::string trackId;
    CameraEffect effect = CameraEffect::blur;
    std::int64_t generation = 0;
    friend bool operator==(const SetEffectRequest&, const SetEffectRequest&) = default;
};
struct ClearRequest {
    std::int64_t generation = 0;
    friend bool operator==(const ClearRequest&, const ClearRequest&) = default;
};
struct AvailableRequest {
    friend bool operator==(const AvailableRequest&, const AvailableRequest&) = default;
};
using CameraEffectsRequest = std::variant<SetEffectRequest, ClearRequest, AvailableRequest>;

// The command succeeded; the channel answers null.
struct CameraEffectsDone {
    friend bool operator==(const CameraEffectsDone&, const CameraEffectsDone&) = default;
};
// A flag (the answer to available), a failure, or done.
using CameraEffectsReply = std::variant<bool, CameraEffectsFailure, CameraEffectsDone>;

struct UnknownMethod {
    friend bool operator==(const UnknownMethod&, const UnknownMethod&) = default;
};
// A request to run, arguments refused with a failure, or a method the channel does not have.
using CameraEffectsDecoding =
    std::variant<CameraEffectsRequest, CameraEffectsFailure, UnknownMethod>;

// How a frame is turned for display; the raw value is the case's index times 90.
enum class CameraFrameRotation { degrees0 = 0, degrees90 = 90, degrees180 = 180, degrees270 = 270 };
std::optional<CameraFrameRotation> cameraFrameRotationFromDegrees(int degrees);

// A rectangle in pixels, origin top left.
struct FrameRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    friend bool operator==(const FrameRect&, const FrameRect&) = default;
};

// One camera frame on its way through a track: the image (shared, never copied to pass it on),
// the part of it the track delivers and the size it delivers that part at.
struct CameraFrame {
    PixelBufferRef pixelBuffer;
    FrameRect crop;
    std::int64_t adaptedWidth = 0;
    std::int64_t adaptedHeight = 0;
    CameraFrameRotation rotation = CameraFrameRotation::degrees0;
    std::int64_t timestampNs = 0;
    std::int32_t timestamp90kHz = 0;
};

enum class CameraTrackDetachOutcome { removed, alreadyGone, trackReplaced };

// What a bridge throws from attach; anything else it throws counts as `failed`.
enum class CameraTrackAttachFailure { unknownTrack, failed };

// One attachment's handle, opaque to the service.
class CameraTrackAttachment {
public:
    virtual ~CameraTrackAttachment() = default;
    // The track the attachment is on; nothing in the service reads it.
    virtual std::string trackName() const = 0;
};

using CameraFrameHandler = std::function<CameraFrame(const CameraFrame&)>;

// What lends camera tracks to the service. The bridge calls the frame handler for every frame of
// an attached track, on a thread of its choosing, and delivers the frame it returns.
class CameraTrackBridging {
public:
    virtual ~CameraTrackBridging() = default;
    // Throws CameraTrackAttachFailure or anything else.
    virtual std::shared_ptr<CameraTrackAttachment> attach(const std::string& trackId,
                                                          CameraFrameHandler process) = 0;
    virtual CameraTrackDetachOutcome
    detach(const std::shared_ptr<CameraTrackAttachment>& attachment) = 0;
    // The service lets go of the bridge while an effect was attached.
    virtual void relinquish() = 0;
};

} // namespace orvane::effects
