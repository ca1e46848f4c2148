/*
 * Decisions on _attached, _withheld and the record's flags are taken under _lock; replies,
 * announcements, detaching and retiring follow once it is released. A frame passes frameEntered,
 * which answers the held reply and arms a second deadline, then the processor, then recordOutcome,
 * where the first frame that is not a substitute turns the effect active and stops that deadline.
 * Whoever moves _withheld out under the lock owns the reply, so a deadline that fires late finds
 * nothing to answer.
 */
#include "native/vexo_core/camera_effects/camera_effects_attachment.h"

// What the frames and the deadlines of an attached effect decide: the reply held back until the
// first frame, the effect turning active or failed, and what gives up when no frame comes.

namespace orvane::effects {

// Weak pointers keep a pending timer from holding the service, the record or the processor alive.
// The current processor is captured too, so that activationExpired can ignore a timer armed for
// one that has since been replaced.
void CameraEffectsService::armDeadline(const std::shared_ptr<Attached>& record) {
    cancelWork(record->applyingDeadline);
    std::weak_ptr<CameraEffectsService> weakSelf = weak_from_this();
    std::weak_ptr<Attached> weakRecord = record;
    std::weak_ptr<CameraEffectProcessor> weakProcessor = record->currentProcessor();
    record->applyingDeadline =
        _scheduler->schedule(deadlineSeconds, [weakSelf, weakRecord, weakProcessor] {
            const auto self = weakSelf.lock();
            const auto held = weakRecord.lock();
            const auto processor = weakProcessor.lock();
            if (self && held && processor) {
                self->activationExpired(held, processor);
            }
        });
}

void CameraEffectsService::deadlineExpired(const std::shared_ptr<Attached>& record) {
    std::unique_ptr<Withheld> withheld;
    std::shared_ptr<CameraTrackBridging> bridge;
    std::shared_ptr<CameraTrackAttachment> handle;
    Announcement idle;
    {
        std::lock_guard guard(_lock);
        // Null means the reply was already taken, for instance by the first frame, and the expiry
        // has no effect.
        withheld = takeWithheld(record, idle);
        if (!withheld) {
            return;
        }
        bridge = _bridge;
        handle = record->handle;
    }
    if (bridge && handle) {
        bridge->detach(handle);
    }
    record->currentProcessor()->retire();
    announce(std::move(idle));
    deliver(CameraEffectsFailure::trackNotProcessable(), withheld->completion);
}

CameraFrame CameraEffectsService::processFrame(const std::shared_ptr<Attached>& record,
                                               const CameraFrame& frame) {
    frameEntered(record);
    // Rendering runs without _lock, so the record may be detached or its processor replaced
    // meanwhile. recordOutcome checks both again, and the rendered frame is returned whatever it
    // finds.
    const CameraFrameOutcome outcome = record->currentProcessor()->process(frame);
    recordOutcome(record, outcome);
    return outcome.frame();
}

void CameraEffectsService::frameEntered(const std::shared_ptr<Attached>& record) {
    std::unique_ptr<Withheld> answered;
    {
        std::lock_guard guard(_lock);
        if (_attached != record || record->entered) {
            return;
        }
        // Set once per record, so later frames neither answer nor rearm the deadline. The reply
        // therefore says that a frame arrived, not that the effect is showing.
        record->entered = true;
        if (_withheld && _withheld->record == record) {
            answered = std::move(_withheld);
        }
        armDeadline(record);
    }
    if (answered) {
        cancelWork(answered->deadline);
        deliver(CameraEffectsDone{}, answered->completion);
    }
}

void CameraEffectsService::recordOutcome(const std::shared_ptr<Attached>& record,
                                         const CameraFrameOutcome& outcome) {
    std::unique_lock guard(_lock);
    if (_attached != record || outcome.processor != record->currentProcessor()) {
        return;
    }
    const std::int64_t timestamp = outcome.frame().timestampNs;
    // Recorded before the rules below, so substituted frames are logged as well as composited
    // ones.
    _composites->record(
        {_lastGeneration, timestamp,
         outcome.mask ? std::optional(outcome.mask->sourceTimestampNs) : std::nullopt, outcome.use,
         backgroundOf(outcome.outcome)});
    if (std::holds_alternative<SubstitutedFrame>(outcome.outcome)) {
        bool shortRun = true;
        if (!record->substitutionStart) {
            record->substitutionStart = timestamp;
        } else {
            // Measured in frame timestamps from the first substitute of the run. A frame exactly
            // failingSubstitutionNs after that start is no longer short and can fail the effect.
            shortRun = timestamp - *record->substitutionStart < failingSubstitutionNs;
        }
        // Before activation a long run of substitutes does not fail the effect: activationExpired
        // ends that case. The failed flag keeps the announcement from repeating on each further
        // substitute.
        if (!record->activated || shortRun || record->failed) {
            return;
        }
        record->failed = true;
        Announcement failed = setStatus({CameraEffectPhase::failed, record->effect, _lastGeneration,
                                         std::string(CameraEffectStatusCode::processingFailed)});
        guard.unlock();
        announce(std::move(failed));
        return;
    }
    record->substitutionStart.reset();
    if (record->activated) {
        return;
    }
    record->activated = true;
    // Taken out under the lock and cancelled after it. If the timer is already firing, the
    // activated flag set above makes activationExpired return.
    auto deadline = std::exchange(record->applyingDeadline, nullptr);
    Announcement active =
        setStatus({CameraEffectPhase::active, record->effect, _lastGeneration, std::nullopt});
    guard.unlock();
    cancelWork(deadline);
    announce(std::move(active));
}

void CameraEffectsService::activationExpired(
    const std::shared_ptr<Attached>& record,
    const std::shared_ptr<CameraEffectProcessor>& processor) {
    std::shared_ptr<CameraTrackAttachment> handle;
    std::shared_ptr<CameraTrackBridging> bridge;
    Announcement idle;
    {
        std::lock_guard guard(_lock);
        if (_attached != record || record->currentProcessor() != processor || record->activated) {
            return;
        }
        _attached.reset();
        // Emptying the record's handle in the same locked step leaves this call as the one that
        // detaches it.
        handle = std::exchange(record->handle, nullptr);
        idle = setStatus(idleStatus());
        bridge = _bridge;
    }
    if (handle && bridge) {
        bridge->detach(handle);
    }
    processor->retire();
    // No reply: the setEffect was answered when the first frame entered.
    announce(std::move(idle));
}

// Call with _lock held and announce `idle` after releasing it; `idle` is written only when a reply
// is returned. _attached is cleared only if it is this record, so another attached effect stays in
// place.
std::unique_ptr<CameraEffectsService::Withheld>
CameraEffectsService::takeWithheld(const std::shared_ptr<Attached>& record, Announcement& idle) {
    if (!_withheld || _withheld->record != record) {
        return nullptr;
    }
    if (_attached == record) {
        _attached.reset();
    }
    idle = setStatus(idleStatus());
    return std::move(_withheld);
}

void CameraEffectsService::attachFailed(const std::shared_ptr<Attached>& record,
                                        CameraEffectsFailure failure) {
    std::unique_ptr<Withheld> withheld;
    Announcement idle;
    {
        std::lock_guard guard(_lock);
        withheld = takeWithheld(record, idle);
        if (!withheld) {
            return;
        }
    }
    // The failure came before the deadline, so the timer is still to be stopped.
    cancelWork(withheld->deadline);
    record->currentProcessor()->retire();
    announce(std::move(idle));
    deliver(std::move(failure), withheld->completion);
}

} // namespace orvane::effects
