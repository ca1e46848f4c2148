#pragma once

#include "native/vexo_core/camera_effects/effects_telemetry.h"
#include "native/vexo_core/camera_effects/frame_path.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>

namespace orvane::effects {

enum class PersonMaskQuality { fast, balanced, accurate };

// Turns a small upright-able input image into a person mask: one 8-bit component per pixel in
// the picture's upright orientation, white where the person is.
class PersonSegmenting {
public:
    // The mask, or why there is none.
    using Result = std::variant<PixelBufferRef, std::string>;
    using Completion = std::function<void(Result)>;

    virtual ~PersonSegmenting() = default;
    virtual PersonMaskQuality quality() const = 0;
    // `rotation` says how the input is turned for display. Calls `completion` exactly once.
    virtual void submit(PixelBufferRef input, CameraFrameRotation rotation,
                        Completion completion) = 0;
};

// Where segmentations run, one after the other.
class MaskWorkQueue {
public:
    virtual ~MaskWorkQueue() = default;
    virtual void post(std::function<void()> work) = 0;
};

// A thread of its own that runs posted work in order; work still queued when it goes is dropped
// after the piece running finishes.
class MaskWorkThread final : public MaskWorkQueue {
public:
    explicit MaskWorkThread(std::string label);
    ~MaskWorkThread() override;
    MaskWorkThread(const MaskWorkThread&) = delete;
    MaskWorkThread& operator=(const MaskWorkThread&) = delete;

    const std::string& label() const { return _label; }
    void post(std::function<void()> work) override;

private:
    // Shared with the thread, which may outlive this object when its own work lets go of it.
    struct Line {
        std::mutex lock;
        std::condition_variable wake;
        std::deque<std::function<void()>> work;
        bool ending = false;
    };
    static void run(const std::shared_ptr<Line>& line);

    std::string _label;
    std::shared_ptr<Line> _line;
    std::thread _thread;
};

// Offered every frame of an effect, admits at most one segmentation at a time and at most 15 a
// second (fewer when one segmentation takes longer), shrinks the admitted frame's crop to
// 256 x 144 and segments it on its queue. The newest mask is published until a newer one or a
// reset replaces it; whether it fits a frame is the compositor's call.
class PersonMaskProducer : public std::enable_shared_from_this<PersonMaskProducer> {
public:
    static constexpr int inputWidth = 256;
    static constexpr int inputHeight = 144;
    static constexpr int inputBufferCount = 2;
    static constexpr double targetSubmissionsPerSecond = 15.0;
    static constexpr double targetSubmissionInterval = 1.0 / targetSubmissionsPerSecond;
    static inline const std::string queueLabel = "vexo.person-mask";

    // `queue` none: a thread of the producer's own.
    static std::shared_ptr<PersonMaskProducer> make(std::shared_ptr<PersonSegmenting> segmenter,
                                                    CameraEffectBufferPools& pools,
                                                    std::shared_ptr<const CameraEffectsClock> clock,
                                                    std::shared_ptr<CameraMaskLog> log,
                                                    std::shared_ptr<MaskWorkQueue> queue = nullptr);

    // Returns once the frame is refused, its input failed, or its segmentation is queued.
    void consider(const CameraFrame& frame);
    std::optional<CameraMask> mask() const;
    // Drops the published mask and all work in flight.
    void reset();

    // The current minimum time between submissions, seconds.
    double interval() const;

private:
    struct Admission {
        std::int64_t generation = 0;
        std::int64_t sequence = -1;
    };
    struct Job {
        std::int64_t generation = 0;
        std::int64_t sequence = -1;
        FrameRect crop;
        CameraFrameRotation rotation = CameraFrameRotation::degrees0;
        std::int64_t timestampNs = 0;
    };

    PersonMaskProducer(std::shared_ptr<PersonSegmenting> segmenter,
                       std::shared_ptr<CameraEffectBufferPool> pool,
                       std::shared_ptr<const CameraEffectsClock> clock,
                       std::shared_ptr<CameraMaskLog> log, std::shared_ptr<MaskWorkQueue> queue);

    std::optional<Admission> admit(const CameraFrame& frame);
    PixelBufferRef prepareInput(const CameraFrame& frame) const;
    void inputFailed(const Admission& admission);
    std::optional<Job> begin(const Admission& admission, const CameraFrame& frame);
    void dispatch(Job job, PixelBufferRef input);
    void complete(const Job& job, PersonSegmenting::Result result);

    const std::shared_ptr<PersonSegmenting> _segmenter;
    const std::shared_ptr<CameraEffectBufferPool> _pool;
    const std::shared_ptr<const CameraEffectsClock> _clock;
    const std::shared_ptr<CameraMaskLog> _log;
    const std::shared_ptr<MaskWorkQueue> _queue;

    mutable std::mutex _lock;
    std::optional<CameraMask> _published;
    bool _inFlight = false;
    std::int64_t _generation = 0;
    double _submittedAt = 0;
    std::optional<double> _lastSubmissionAt;
    double _interval = targetSubmissionInterval;
    std::int64_t _publications = 0;
};

} // namespace orvane::effects
