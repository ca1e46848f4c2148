#pragma once

// What the camera effect path can tell about itself: a bounded log of what each frame was
// composited with, a bounded log of the person-mask segmentations with running counters, and
// marks around each composite. Logs made with `exposes` false record nothing and cost one flag
// test per call.

#include "native/vexo_core/camera_effects/frame_path.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace orvane::effects {

struct CameraCompositeRecord {
    std::int64_t generation = 0;
    std::int64_t frameTimestampNs = 0;
    std::optional<std::int64_t> maskFrameTimestampNs;
    CameraCompositeUse use = maskless;
    std::optional<CameraBackgroundGrid> background;

    friend bool operator==(const CameraCompositeRecord&, const CameraCompositeRecord&) = default;
};

class CameraCompositeLog {
public:
    static constexpr int defaultCapacity = 512;

    CameraCompositeLog(bool exposes, int capacity);

    bool exposes() const { return _exposes; }
    void record(CameraCompositeRecord record);
    std::vector<CameraCompositeRecord> records() const;

private:
    const bool _exposes;
    const std::size_t _capacity;
    mutable std::mutex _lock;
    std::deque<CameraCompositeRecord> _entries;
};

// One admitted segmentation; times are seconds of the effects clock.
struct CameraMaskSubmission {
    std::int64_t sequence = 0;
    std::int64_t frameTimestampNs = 0;
    double interval = 0;
    double claimedAt = 0;
    std::optional<double> submittedAt;
    std::optional<double> enteredAt;
    std::optional<double> closedAt;
    std::optional<double> publishedAt;
    std::optional<CameraMaskFailure> failure;

    friend bool operator==(const CameraMaskSubmission&, const CameraMaskSubmission&) = default;
};

struct CameraMaskTelemetry {
    std::vector<CameraMaskSubmission> submissions;
    std::int64_t considered = 0;
    std::int64_t refusedInFlight = 0;
    std::int64_t refusedCadence = 0;
    std::int64_t inputFailures = 0;
    std::int64_t inferenceFailures = 0;
    std::int64_t publications = 0;
    std::optional<double> lastConsideredAt;
    double readAt = 0;

    friend bool operator==(const CameraMaskTelemetry&, const CameraMaskTelemetry&) = default;
};

class CameraMaskLog {
public:
    static constexpr int defaultCapacity = 256;

    CameraMaskLog(bool exposes, int capacity);

    void noteConsidered(double at);
    void noteRefusal(CameraMaskRefusal refusal);
    // Opens an entry and answers its sequence; -1 when the log does not record.
    std::int64_t claim(std::int64_t frameTimestampNs, double interval, double at);
    void markSubmitted(std::int64_t sequence, double at);
    void markEntered(std::int64_t sequence, double at);
    // The failure counts even when the entry itself was already dropped.
    void close(std::int64_t sequence, const CameraMaskFailure& failure, double at);
    void publish(std::int64_t sequence, double at);
    CameraMaskTelemetry telemetry(double at) const;

private:
    // The entry of `sequence`, if still held. Under the lock.
    CameraMaskSubmission* find(std::int64_t sequence);

    const bool _exposes;
    const std::size_t _capacity;
    mutable std::mutex _lock;
    std::deque<CameraMaskSubmission> _entries;
    std::int64_t _next = 0;
    CameraMaskTelemetry _counters;
};

// Marks around each composite, for looking at the frame path's timing.
class CameraEffectSignposting {
public:
    virtual ~CameraEffectSignposting() = default;
    virtual std::uint64_t compositeBegan() = 0;
    virtual void compositeEnded(std::uint64_t id) = 0;
};

// The marks as debug lines of the logging category "vexo.camera_effects" (off unless enabled).
class CameraEffectSignposts final : public CameraEffectSignposting {
public:
    std::uint64_t compositeBegan() override;
    void compositeEnded(std::uint64_t id) override;

private:
    std::atomic<std::uint64_t> _next{1};
};

} // namespace orvane::effects
