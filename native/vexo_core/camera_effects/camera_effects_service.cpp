/*
 * Carries out effect commands in turn while holding one attached effect, its bridge and its status
 * under one lock. A command goes from reply through submit and run to applyEffect or clearEffect,
 * and finishes in deliver, which posts the answer and starts the next command waiting. State is
 * taken out under the lock, and the bridge and processors are then called with the lock released.
 * install, uninstall and teardown skip the queue and may cut into a running command, which is why
 * applyEffect and attachNewTrack look at the state again after their unlocked calls.
 */
#include "native/vexo_core/camera_effects/camera_effects_service.h"

#include "native/vexo_core/camera_effects/camera_effects_attachment.h"

namespace orvane::effects {

// The constructor is private, so std::make_shared cannot reach it. The object must be owned by a
// shared_ptr, because deadlines and frame handlers take weak_from_this, which would be empty
// otherwise.
std::shared_ptr<CameraEffectsService>
CameraEffectsService::make(std::shared_ptr<CameraEffectProcessorFactory> processors,
                           std::shared_ptr<CameraEffectsScheduling> scheduler,
                           std::shared_ptr<CameraEffectsDelivering> delivery,
                           std::shared_ptr<CameraCompositeLog> composites) {
    return std::shared_ptr<CameraEffectsService>(new CameraEffectsService(
        std::move(processors), std::move(scheduler), std::move(delivery), std::move(composites)));
}

CameraEffectsService::CameraEffectsService(std::shared_ptr<CameraEffectProcessorFactory> processors,
                                           std::shared_ptr<CameraEffectsScheduling> scheduler,
                                           std::shared_ptr<CameraEffectsDelivering> delivery,
                                           std::shared_ptr<CameraCompositeLog> composites)
    : _processors(std::move(processors))
    , _scheduler(std::move(scheduler))
    , _delivery(std::move(delivery))
    , _composites(std::move(composites)) {}

// Defined here because Attached and Withheld are incomplete in the header, and destroying the
// unique_ptr to Withheld needs the full type.
CameraEffectsService::~CameraEffectsService() = default;

bool CameraEffectsService::isBridgeInstalled() const {
    std::lock_guard guard(_lock);
    return _bridge != nullptr;
}

CameraEffectStatus CameraEffectsService::currentStatus() const {
    std::lock_guard guard(_lock);
    return _status;
}

// An announcement already posted carries its own copy of the former observer and still reaches it.
// The new observer is not told the present status.
void CameraEffectsService::setStatusObserver(CameraEffectStatusObserver observer) {
    std::lock_guard guard(_lock);
    _observer = std::move(observer);
}

// Empties the handle and deadline of the record as well as _attached, so nobody else can detach or
// cancel them a second time. The record itself may live on in a frame handler.
CameraEffectsService::Dropped CameraEffectsService::dropAttached() {
    Dropped dropped{std::move(_attached), nullptr, nullptr};
    if (dropped.record) {
        dropped.handle = std::exchange(dropped.record->handle, nullptr);
        dropped.deadline = std::exchange(dropped.record->applyingDeadline, nullptr);
    }
    return dropped;
}

void CameraEffectsService::letGo(const Dropped& dropped,
                                 const std::shared_ptr<CameraTrackBridging>& bridge,
                                 const std::function<void()>& afterDetach) {
    if (!dropped.record) {
        return;
    }
    cancelWork(dropped.deadline);
    // The handle is null while attach is still running; attachNewTrack then finds its record
    // dropped and detaches the handle itself.
    if (dropped.handle && bridge) {
        bridge->detach(dropped.handle);
    }
    if (afterDetach) {
        afterDetach();
    }
    // Retired last, after the bridge has been told to stop sending frames to it.
    dropped.record->currentProcessor()->retire();
}

CameraEffectsService::Announcement CameraEffectsService::setStatus(CameraEffectStatus status) {
    _status = std::move(status);
    // The observer is copied under the same lock as the status, so announce can run later without
    // the lock and still use a matching pair.
    return {_observer, _status};
}

CameraEffectStatus CameraEffectsService::idleStatus() const {
    return {CameraEffectPhase::idle, CameraEffect::none, _lastGeneration, std::nullopt};
}

void CameraEffectsService::announce(Announcement announcement) {
    if (announcement.observer) {
        _delivery->deliver([announcement = std::move(announcement)] {
            announcement.observer(announcement.status);
        });
    }
}

void CameraEffectsService::reply(const CameraEffectsRequest& request,
                                 CameraEffectsCompletion completion) {
    if (const auto* set = std::get_if<SetEffectRequest>(&request)) {
        submit(*set, std::move(completion));
    } else if (const auto* clear = std::get_if<ClearRequest>(&request)) {
        submit(*clear, std::move(completion));
    } else {
        // Answered outside the command queue, so it does not wait for a withheld setEffect. The
        // flag is the state at the time of the call, not at delivery.
        bool flag = false;
        {
            std::lock_guard guard(_lock);
            flag = _bridge && _processors;
        }
        _delivery->deliver([completion = std::move(completion), flag] { completion(flag); });
    }
}

void CameraEffectsService::submit(Command command, CameraEffectsCompletion completion) {
    {
        std::lock_guard guard(_lock);
        // _serving stays true from the moment a command is accepted until deliver finds the queue
        // empty, including the time a setEffect reply is withheld.
        if (_serving) {
            _queued.push_back({std::move(command), std::move(completion)});
            return;
        }
        _serving = true;
    }
    run(command, std::move(completion));
}

void CameraEffectsService::run(const Command& command, CameraEffectsCompletion completion) {
    if (const auto* set = std::get_if<SetEffectRequest>(&command)) {
        applyEffect(*set, std::move(completion));
    } else {
        clearEffect(std::get<ClearRequest>(command).generation, completion);
    }
}

// Ends the running command, so it must be called once for each one. With A running and B and C
// queued, A's call posts A's answer and runs B on this thread, B's call runs C, and C's call
// clears _serving.
void CameraEffectsService::deliver(CameraEffectsReply reply,
                                   const CameraEffectsCompletion& completion) {
    _delivery->deliver([completion, reply = std::move(reply)] { completion(reply); });
    Pending next;
    {
        std::lock_guard guard(_lock);
        if (_queued.empty()) {
            // Cleared under the same lock as the check for an empty queue; otherwise a submit in
            // between could queue a command that nothing would start.
            _serving = false;
            return;
        }
        next = std::move(_queued.front());
        _queued.pop_front();
    }
    run(next.command, std::move(next.completion));
}

void CameraEffectsService::applyEffect(const SetEffectRequest& request,
                                       CameraEffectsCompletion completion) {
    std::shared_ptr<CameraTrackBridging> bridge;
    {
        std::lock_guard guard(_lock);
        // Recorded before any check, so even a refused request sets the generation that later idle
        // statuses carry.
        _lastGeneration = request.generation;
        bridge = _bridge;
    }
    if (!_processors) {
        deliver(CameraEffectsFailure::unsupported(), completion);
        return;
    }
    if (!bridge) {
        deliver(CameraEffectsFailure::integrationUnavailable(), completion);
        return;
    }
    std::shared_ptr<CameraEffectProcessor> processor;
    // A factory that throws is treated like one that returns null: processor stays empty and the
    // caller gets initialization_failed.
    try {
        processor = _processors->makeProcessor(request.effect);
    } catch (...) {
    }
    if (!processor) {
        deliver(CameraEffectsFailure::initializationFailed(), completion);
        return;
    }

    // The processor was made without the lock, so the bridge may have been uninstalled or replaced
    // meanwhile. The copy taken earlier is stale, and an unused processor has to be retired here.
    std::unique_lock guard(_lock);
    if (!_bridge) {
        guard.unlock();
        processor->retire();
        deliver(CameraEffectsFailure::integrationUnavailable(), completion);
        return;
    }
    bridge = _bridge;
    Announcement applying =
        setStatus({CameraEffectPhase::applying, request.effect, request.generation, std::nullopt});

    if (_attached && _attached->trackId == request.trackId) {
        // The same track: the new processor takes over in place; the bridge is not called.
        Attached& same = *_attached;
        // The frame handler is bound to the record, not to a processor, so the existing attachment
        // keeps working. Activation starts over for the new effect, and the reply is not withheld.
        same.effect = request.effect;
        same.activated = false;
        same.failed = false;
        same.substitutionStart.reset();
        auto old = same.replaceProcessor(std::move(processor));
        armDeadline(_attached);
        guard.unlock();
        // Retired only after the lock is released. The announcement is posted before the answer,
        // and since delivery keeps call order, the observer hears of applying before the caller
        // hears of success.
        old->retire();
        announce(std::move(applying));
        deliver(CameraEffectsDone{}, completion);
        return;
    }

    // Another track, or none so far: the old attachment is taken out and the new record put in
    // place within one locked stretch, so no other thread sees a state between them.
    std::shared_ptr<Attached> old = std::move(_attached);
    std::shared_ptr<CameraEffectsScheduledWork> oldDeadline =
        old ? std::exchange(old->applyingDeadline, nullptr) : nullptr;
    auto record = std::make_shared<Attached>(request.trackId, request.effect, std::move(processor));
    _attached = record;
    // Weak pointers keep a pending deadline from extending the life of the service or the record;
    // if either is gone, the deadline does nothing.
    std::weak_ptr<CameraEffectsService> weakSelf = weak_from_this();
    std::weak_ptr<Attached> weakRecord = record;
    auto deadline = _scheduler->schedule(deadlineSeconds, [weakSelf, weakRecord] {
        const auto self = weakSelf.lock();
        const auto held = weakRecord.lock();
        if (self && held) {
            self->deadlineExpired(held);
        }
    });
    // Stored before the lock is released, because the bridge may run the frame handler inside
    // attach and the reply must already be there to find. Until it is answered, later commands
    // wait in the queue.
    _withheld = std::make_unique<Withheld>(Withheld{record, deadline, std::move(completion)});
    guard.unlock();
    announce(std::move(applying));

    // The former track is detached and its processor retired before the new track is attached.
    if (old) {
        cancelWork(oldDeadline);
        if (old->handle) {
            bridge->detach(old->handle);
        }
        old->currentProcessor()->retire();
    }
    attachNewTrack(record, bridge);
}

void CameraEffectsService::attachNewTrack(const std::shared_ptr<Attached>& record,
                                          const std::shared_ptr<CameraTrackBridging>& bridge) {
    std::weak_ptr<CameraEffectsService> weakSelf = weak_from_this();
    std::shared_ptr<CameraTrackAttachment> handle;
    try {
        // The handler owns the record, so the record lives as long as the bridge keeps the
        // handler. The service is held weakly, since a bridge it owns would otherwise keep it
        // alive in a cycle.
        handle = bridge->attach(record->trackId, [weakSelf, record](const CameraFrame& frame) {
            if (const auto self = weakSelf.lock()) {
                return self->processFrame(record, frame);
            }
            // The service is gone: the frame is still processed, only the bookkeeping is not.
            return CameraFrame(record->currentProcessor()->process(frame).frame());
        });
    } catch (const CameraTrackAttachFailure& failure) {
        attachFailed(record, failure == CameraTrackAttachFailure::unknownTrack
                                 ? CameraEffectsFailure::trackNotFound()
                                 : CameraEffectsFailure::initializationFailed());
        return;
    } catch (...) {
        attachFailed(record, CameraEffectsFailure::initializationFailed());
        return;
    }
    bool current = false;
    {
        std::lock_guard guard(_lock);
        // Compares the record itself, not the track id, because the same track may have been
        // attached again under a newer record.
        current = _attached == record;
        if (current) {
            record->handle = handle;
        }
    }
    if (!current && handle) {
        // The record was dropped while attach ran (a deadline, uninstall, install or teardown on
        // another thread): nobody else would ever detach this handle, and the effect would go on
        // while the status says otherwise.
        bridge->detach(handle);
    }
}

void CameraEffectsService::clearEffect(std::int64_t generation,
                                       const CameraEffectsCompletion& completion) {
    Dropped dropped;
    std::shared_ptr<CameraTrackBridging> bridge;
    {
        std::lock_guard guard(_lock);
        // Must come before idleStatus, which copies it: a clear with generation 7 leaves the
        // status idle with generation 7.
        _lastGeneration = generation;
        dropped = dropAttached();
        // A clear is not announced: the next listener, or the next status, tells of it.
        _status = idleStatus();
        bridge = _bridge;
    }
    letGo(dropped, bridge);
    deliver(CameraEffectsDone{}, completion);
}

void CameraEffectsService::install(std::shared_ptr<CameraTrackBridging> bridge) {
    std::shared_ptr<CameraTrackBridging> old;
    Dropped dropped;
    {
        std::lock_guard guard(_lock);
        // The handle came from the former bridge, so that bridge does the detaching, and the new
        // one is stored only afterwards.
        old = _bridge;
        dropped = dropAttached();
    }
    letGo(dropped, old);
    std::lock_guard guard(_lock);
    _bridge = std::move(bridge);
}

void CameraEffectsService::uninstall() {
    std::shared_ptr<CameraTrackBridging> bridge;
    Dropped dropped;
    std::unique_ptr<Withheld> withheld;
    std::optional<Announcement> changed;
    {
        std::lock_guard guard(_lock);
        bridge = std::move(_bridge);
        dropped = dropAttached();
        withheld = std::move(_withheld);
        // A caller still waiting learns of the loss from its reply, so the status only returns to
        // idle. If setEffect was already answered, the status must tell it: blur with generation 5
        // becomes failed, blur, 5, integration_unavailable. With nothing attached, no status is
        // announced.
        if (withheld) {
            changed = setStatus(idleStatus());
        } else if (dropped.record) {
            changed = setStatus({CameraEffectPhase::failed, dropped.record->effect, _lastGeneration,
                                 std::string(CameraEffectStatusCode::integrationUnavailable)});
        }
    }
    if (withheld) {
        cancelWork(withheld->deadline);
    }
    // letGo runs this only when an effect was attached, after the detach and before the processor
    // is retired.
    letGo(dropped, bridge, [&bridge] {
        if (bridge) {
            bridge->relinquish();
        }
    });
    if (changed) {
        announce(std::move(*changed));
    }
    if (withheld) {
        // Goes through deliver because the withheld setEffect is the running command: this
        // completes it and starts the next. Queued setEffects then fail for want of a bridge,
        // while queued clears still succeed.
        deliver(CameraEffectsFailure::integrationUnavailable(), withheld->completion);
    }
}

void CameraEffectsService::teardown() {
    Dropped dropped;
    std::unique_ptr<Withheld> withheld;
    std::deque<Pending> queued;
    std::shared_ptr<CameraTrackBridging> bridge;
    {
        std::lock_guard guard(_lock);
        // Statuses set from here on have no observer and are not announced. The bridge and the
        // stored status stay as they are.
        _observer = nullptr;
        dropped = dropAttached();
        withheld = std::move(_withheld);
        queued = std::exchange(_queued, {});
        _serving = false;
        bridge = _bridge;
    }
    if (withheld) {
        cancelWork(withheld->deadline);
    }
    letGo(dropped, bridge);
    // Nothing will run the waiting commands any more: each caller still gets its answer.
    const CameraEffectsReply gone = CameraEffectsFailure::integrationUnavailable();
    // Posted straight to the delivery, since deliver would also try to run the next command. The
    // withheld reply goes first, then the queued ones in the order they arrived.
    if (withheld) {
        _delivery->deliver(
            [completion = std::move(withheld->completion), gone] { completion(gone); });
    }
    for (Pending& pending : queued) {
        _delivery->deliver(
            [completion = std::move(pending.completion), gone] { completion(gone); });
    }
}

} // namespace orvane::effects
