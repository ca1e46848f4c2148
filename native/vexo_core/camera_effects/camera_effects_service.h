#pragma once

#include "native/vexo_core/camera_effects/effects_telemetry.h"
#include "native/vexo_core/camera_effects/frame_path.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

namespace orvane::effects {

class CameraEffectsScheduledWork {
public:
    virtual ~CameraEffectsScheduledWork() = default;
    // The work will not run if it has not started.
    virtual void cancel() = 0;
};

class CameraEffectsScheduling {
public:
    virtual ~CameraEffectsScheduling() = default;
    // Runs `work` once after `seconds`. Any thread; never blocks.
    virtual std::shared_ptr<CameraEffectsScheduledWork> schedule(double seconds,
                                                                 std::function<void()> work) = 0;
};

class CameraEffectsDelivering {
public:
    virtual ~CameraEffectsDelivering() = default;
    // Runs `work` later, never inside the call, in the order of the calls.
    virtual void deliver(std::function<void()> work) = 0;
};

using CameraEffectsCompletion = std::function<void(const CameraEffectsReply&)>;
using CameraEffectStatusObserver = std::function<void(const CameraEffectStatus&)>;

// The state machine behind the camera effects channel. It runs setEffect and clear one at a time,
// attaches a frame processor to a camera track through the installed bridge, watches the first
// frames against two deadlines, decides from the frame outcomes when the effect is active or has
// failed, and announces the statuses listeners should see. Every operation may come from any
// thread; the bridge, the factory, processors, completions and the observer are never called
// with the service's lock held, so a bridge may run the frame handler inside attach or detach.
class CameraEffectsService : public std::enable_shared_from_this<CameraEffectsService> {
public:
    // Both deadlines, and how long substitutes after activation may run, in frame time.
    static constexpr double deadlineSeconds = 0.75;
    static constexpr std::int64_t failingSubstitutionNs = 750'000'000;

    static std::shared_ptr<CameraEffectsService>
    make(std::shared_ptr<CameraEffectProcessorFactory> processors,
         std::shared_ptr<CameraEffectsScheduling> scheduler,
         std::shared_ptr<CameraEffectsDelivering> delivery,
         std::shared_ptr<CameraCompositeLog> composites);

    ~CameraEffectsService();

    bool isBridgeInstalled() const;
    // Drops an effect attached through an earlier bridge; the status stays.
    void install(std::shared_ptr<CameraTrackBridging> bridge);
    // A waiting setEffect fails, an attached effect turns failed.
    void uninstall();
    CameraEffectStatus currentStatus() const;
    void setStatusObserver(CameraEffectStatusObserver observer);
    // Answers through `completion`, always through the delivery.
    void reply(const CameraEffectsRequest& request, CameraEffectsCompletion completion);
    // Forgets the observer, the attached effect and the commands waiting; each waiting command
    // is answered integration_unavailable.
    void teardown();

private:
    struct Attached;
    struct Withheld;
    using Command = std::variant<SetEffectRequest, ClearRequest>;
    struct Pending {
        Command command;
        CameraEffectsCompletion completion;
    };
    struct Announcement {
        CameraEffectStatusObserver observer;
        CameraEffectStatus status;
    };
    // An attachment taken out of the service, with what letting it go needs.
    struct Dropped {
        std::shared_ptr<Attached> record;
        std::shared_ptr<CameraTrackAttachment> handle;
        std::shared_ptr<CameraEffectsScheduledWork> deadline;
    };

    CameraEffectsService(std::shared_ptr<CameraEffectProcessorFactory> processors,
                         std::shared_ptr<CameraEffectsScheduling> scheduler,
                         std::shared_ptr<CameraEffectsDelivering> delivery,
                         std::shared_ptr<CameraCompositeLog> composites);

    void submit(Command command, CameraEffectsCompletion completion);
    void run(const Command& command, CameraEffectsCompletion completion);
    void deliver(CameraEffectsReply reply, const CameraEffectsCompletion& completion);
    void applyEffect(const SetEffectRequest& request, CameraEffectsCompletion completion);
    void attachNewTrack(const std::shared_ptr<Attached>& record,
                        const std::shared_ptr<CameraTrackBridging>& bridge);
    void clearEffect(std::int64_t generation, const CameraEffectsCompletion& completion);
    void armDeadline(const std::shared_ptr<Attached>& record);
    void deadlineExpired(const std::shared_ptr<Attached>& record);
    CameraFrame processFrame(const std::shared_ptr<Attached>& record, const CameraFrame& frame);
    void frameEntered(const std::shared_ptr<Attached>& record);
    void recordOutcome(const std::shared_ptr<Attached>& record, const CameraFrameOutcome& outcome);
    void activationExpired(const std::shared_ptr<Attached>& record,
                           const std::shared_ptr<CameraEffectProcessor>& processor);
    void attachFailed(const std::shared_ptr<Attached>& record, CameraEffectsFailure failure);
    // The reply withheld for `record`, taken back with the record dropped and the status made
    // idle (`idle` says so); null when no reply of `record` is withheld. Under the lock.
    std::unique_ptr<Withheld> takeWithheld(const std::shared_ptr<Attached>& record,
                                           Announcement& idle);

    // Takes the attached effect out, if any. Under the lock.
    Dropped dropAttached();
    // Without the lock: cancels its activation deadline, detaches it from `bridge` when both
    // exist, then `afterDetach`, and retires its processor.
    static void letGo(const Dropped& dropped, const std::shared_ptr<CameraTrackBridging>& bridge,
                      const std::function<void()>& afterDetach = {});
    // Stores the status and takes the observer of the moment. Under the lock.
    Announcement setStatus(CameraEffectStatus status);
    CameraEffectStatus idleStatus() const;
    void announce(Announcement announcement);

    const std::shared_ptr<CameraEffectProcessorFactory> _processors;
    const std::shared_ptr<CameraEffectsScheduling> _scheduler;
    const std::shared_ptr<CameraEffectsDelivering> _delivery;
    const std::shared_ptr<CameraCompositeLog> _composites;

    mutable std::mutex _lock;
    std::shared_ptr<CameraTrackBridging> _bridge;
    std::shared_ptr<Attached> _attached;
    std::unique_ptr<Withheld> _withheld;
    CameraEffectStatusObserver _observer;
    CameraEffectStatus _status;
    std::int64_t _lastGeneration = 0;
    bool _serving = false;
    std::deque<Pending> _queued;
};

} // namespace orvane::effects
