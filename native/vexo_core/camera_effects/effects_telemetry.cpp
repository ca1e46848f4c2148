/*
 * Keeps two bounded, mutex-guarded histories of the camera effect path and writes debug lines
 * around each composite. One history appends finished composite records; the other opens an entry
 * per admitted segmentation with `claim` and fills it in through the sequence that call returned.
 * Running totals sit beside the segmentation entries, so they go on counting after old entries are
 * dropped. Readers get copies taken under the lock.
 */
#include "native/vexo_core/camera_effects/effects_telemetry.h"

#include <QLoggingCategory>

#include <algorithm>

namespace orvane::effects {
namespace {

Q_LOGGING_CATEGORY(cameraEffectMarks, "vexo.camera_effects", QtWarningMsg)

} // namespace

// Capacity is raised to at least 1, because `record` drops the front entry once the size reaches
// the capacity, and with 0 that would pop an empty deque.
CameraCompositeLog::CameraCompositeLog(bool exposes, int capacity)
    : _exposes(exposes), _capacity(std::size_t(std::max(1, capacity))) {}

void CameraCompositeLog::record(CameraCompositeRecord record) {
    if (!_exposes) {
        return;
    }
    std::lock_guard guard(_lock);
    if (_entries.size() >= _capacity) {
        _entries.pop_front();
    }
    _entries.push_back(std::move(record));
}

std::vector<CameraCompositeRecord> CameraCompositeLog::records() const {
    std::lock_guard guard(_lock);
    return {_entries.begin(), _entries.end()};
}

CameraMaskLog::CameraMaskLog(bool exposes, int capacity)
    : _exposes(exposes), _capacity(std::size_t(std::max(1, capacity))) {}

void CameraMaskLog::noteConsidered(double at) {
    if (!_exposes) {
        return;
    }
    std::lock_guard guard(_lock);
    ++_counters.considered;
    _counters.lastConsideredAt = at;
}

void CameraMaskLog::noteRefusal(CameraMaskRefusal refusal) {
    if (!_exposes) {
        return;
    }
    std::lock_guard guard(_lock);
    ++(refusal == CameraMaskRefusal::inFlight ? _counters.refusedInFlight
                                              : _counters.refusedCadence);
}

// Sequences rise by one per call and entries leave only at the front, so the held ones are
// consecutive, which `find` depends on.
std::int64_t CameraMaskLog::claim(std::int64_t frameTimestampNs, double interval, double at) {
    if (!_exposes) {
        return -1;
    }
    std::lock_guard guard(_lock);
    const std::int64_t sequence = _next++;
    if (_entries.size() >= _capacity) {
        _entries.pop_front();
    }
    CameraMaskSubmission entry;
    entry.sequence = sequence;
    entry.frameTimestampNs = frameTimestampNs;
    entry.interval = interval;
    entry.claimedAt = at;
    _entries.push_back(entry);
    return sequence;
}

CameraMaskSubmission* CameraMaskLog::find(std::int64_t sequence) {
    if (_entries.empty() || sequence < 0) {
        return nullptr;
    }
    // After 300 claims at capacity 256 the deque holds 44 to 299, so sequence 50 gives index 6,
    // while 10 gives -34 and has been dropped.
    const std::int64_t index = sequence - _entries.front().sequence;
    if (index < 0 || index >= std::int64_t(_entries.size())) {
        return nullptr;
    }
    return &_entries[std::size_t(index)];
}

void CameraMaskLog::markSubmitted(std::int64_t sequence, double at) {
    if (!_exposes) {
        return;
    }
    std::lock_guard guard(_lock);
    if (auto* entry = find(sequence)) {
        entry->submittedAt = at;
    }
}

void CameraMaskLog::markEntered(std::int64_t sequence, double at) {
    if (!_exposes) {
        return;
    }
    std::lock_guard guard(_lock);
    if (auto* entry = find(sequence)) {
        entry->enteredAt = at;
    }
}

// A retired segmentation ends its entry but adds to neither failure counter.
void CameraMaskLog::close(std::int64_t sequence, const CameraMaskFailure& failure, double at) {
    if (!_exposes) {
        return;
    }
    std::lock_guard guard(_lock);
    if (std::holds_alternative<MaskInputFailure>(failure)) {
        ++_counters.inputFailures;
    } else if (std::holds_alternative<MaskInferenceFailure>(failure)) {
        ++_counters.inferenceFailures;
    }
    if (auto* entry = find(sequence)) {
        entry->closedAt = at;
        entry->failure = failure;
    }
}

void CameraMaskLog::publish(std::int64_t sequence, double at) {
    if (!_exposes) {
        return;
    }
    std::lock_guard guard(_lock);
    ++_counters.publications;
    if (auto* entry = find(sequence)) {
        entry->closedAt = at;
        entry->publishedAt = at;
    }
}

// The stored counters never hold submissions; the entries are added to the copy. A log that does
// not record returns zero counts with only `readAt` filled.
CameraMaskTelemetry CameraMaskLog::telemetry(double at) const {
    std::lock_guard guard(_lock);
    CameraMaskTelemetry snapshot = _counters;
    snapshot.submissions.assign(_entries.begin(), _entries.end());
    snapshot.readAt = at;
    return snapshot;
}

std::uint64_t CameraEffectSignposts::compositeBegan() {
    // Relaxed order is enough, since the id only has to be unique.
    const std::uint64_t id = _next.fetch_add(1, std::memory_order_relaxed);
    qCDebug(cameraEffectMarks) << "composite began" << id;
    return id;
}

void CameraEffectSignposts::compositeEnded(std::uint64_t id) {
    qCDebug(cameraEffectMarks) << "composite ended" << id;
}

} // namespace orvane::effects
