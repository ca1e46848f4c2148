/*
 * Turns everything asynchronous around the service into steps a test takes itself. Scheduled and
 * delivered work is stored until advance or drain runs it, and camera frames enter through push,
 * which passes them to the handler stored by attach. The fakes call out to handlers, hooks and
 * work only after releasing their lock, so such a call may come back into the same fake without
 * deadlock. The bridge logs each attach, detach and relinquish for tests to check.
 */
#pragma once

// A scheduler and a delivery the test runs by hand, processors whose outcomes the test scripts,
// and a bridge that lends named tracks and delivers the frames the test pushes.

#include "native/vexo_core/camera_effects/camera_effects_service.h"

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvane::effects::test {

class ManualScheduler final : public CameraEffectsScheduling {
public:
    struct Item final : CameraEffectsScheduledWork {
        double due = 0;
        std::function<void()> work;
        // Atomic because cancel takes no scheduler lock; ran can be a plain bool, as it is touched
        // only under the lock.
        std::atomic<bool> cancelled{false};
        bool ran = false;
        void cancel() override { cancelled = true; }
    };

    // The due time counts from the manual clock, so work that schedules itself again one second on
    // runs at 1, 2 and 3 during a single advance(3).
    std::shared_ptr<CameraEffectsScheduledWork> schedule(double seconds,
                                                         std::function<void()> work) override {
        auto item = std::make_shared<Item>();
        std::lock_guard guard(_lock);
        item->due = _now + seconds;
        item->work = std::move(work);
        _items.push_back(item);
        return item;
    }

    // Moves time on, running what falls due in the order it falls due.
    void advance(double seconds) {
        double target = 0;
        {
            std::lock_guard guard(_lock);
            target = _now + seconds;
        }
        for (;;) {
            std::shared_ptr<Item> next;
            {
                std::lock_guard guard(_lock);
                // The list is searched afresh for each item because work just run may have
                // scheduled or cancelled others. Among equal times the strict comparison keeps the
                // one scheduled first. The slack of 1e-12 covers sums of fractions: ten steps of
                // 0.1 reach 0.9999999999999999, and work due at 1.0 must still run.
                for (const auto& item : _items) {
                    if (!item->ran && !item->cancelled && item->due <= target + 1e-12 &&
                        (!next || item->due < next->due)) {
                        next = item;
                    }
                }
                if (!next) {
                    _now = target;
                    return;
                }
                // The clock stands at the item's due time while its work runs, and ran is set
                // before the call so a nested advance does not pick the item again. Work that
                // keeps rescheduling itself with zero delay would never let this loop end.
                _now = next->due;
                next->ran = true;
            }
            next->work();
        }
    }

    int live() const {
        std::lock_guard guard(_lock);
        int count = 0;
        for (const auto& item : _items) {
            count += !item->ran && !item->cancelled;
        }
        return count;
    }

private:
    mutable std::mutex _lock;
    double _now = 0;
    std::vector<std::shared_ptr<Item>> _items;
};

class ManualDelivery final : public CameraEffectsDelivering {
public:
    void deliver(std::function<void()> work) override {
        std::lock_guard guard(_lock);
        _work.push_back(std::move(work));
    }
    void drain() {
        for (;;) {
            std::function<void()> next;
            {
                std::lock_guard guard(_lock);
                // Work delivered while draining joins the back of the queue and runs in this same
                // drain.
                if (_work.empty()) {
                    return;
                }
                next = std::move(_work.front());
                _work.pop_front();
            }
            next();
        }
    }

private:
    std::mutex _lock;
    std::deque<std::function<void()>> _work;
};

// Composites or substitutes every frame as told, handing the input frame back.
class ScriptedProcessor final : public CameraEffectProcessor,
                                public std::enable_shared_from_this<ScriptedProcessor> {
public:
    explicit ScriptedProcessor(CameraEffect made) : effect(made) {}

    // shared_from_this throws unless a shared_ptr owns the processor, so create it with
    // make_shared, as the factory does.
    CameraFrameOutcome process(const CameraFrame& frame) override {
        ++processed;
        if (substitute) {
            return {SubstitutedFrame{frame, CameraCompositeSubstitution::renderFailed},
                    shared_from_this(), std::nullopt, CameraCompositeSubstitution::renderFailed};
        }
        return {CompositedFrame{frame, std::nullopt, std::nullopt}, shared_from_this(),
                std::nullopt, maskless};
    }
    void retire() override { ++retired; }

    const CameraEffect effect;
    std::atomic<bool> substitute{false};
    std::atomic<int> processed{0};
    std::atomic<int> retired{0};
};

class ScriptedFactory final : public CameraEffectProcessorFactory {
public:
    std::shared_ptr<CameraEffectProcessor> makeProcessor(CameraEffect effect) override {
        if (fails) {
            throw std::runtime_error("no processor");
        }
        auto processor = std::make_shared<ScriptedProcessor>(effect);
        // Copied once, so changing substituteAll later affects only processors made afterwards; to
        // switch an existing one, set its own substitute.
        processor->substitute = substituteAll;
        std::lock_guard guard(_lock);
        _made.push_back(processor);
        return processor;
    }
    std::shared_ptr<ScriptedProcessor> made(std::size_t index) const {
        std::lock_guard guard(_lock);
        return index < _made.size() ? _made[index] : nullptr;
    }

    bool fails = false;
    bool substituteAll = false;

private:
    mutable std::mutex _lock;
    std::vector<std::shared_ptr<ScriptedProcessor>> _made;
};

class FakeBridge final : public CameraTrackBridging {
public:
    struct Handle final : CameraTrackAttachment {
        explicit Handle(std::string name) : track(std::move(name)) {}
        std::string trackName() const override { return track; }
        const std::string track;
    };
    enum class AttachError { none, unknownTrack, failed, foreign };

    std::shared_ptr<CameraTrackAttachment> attach(const std::string& trackId,
                                                  CameraFrameHandler process) override {
        // Logged before anything can throw, so failed attempts appear in calls too.
        note("attach " + trackId);
        switch (attachError) {
        case AttachError::unknownTrack:
            throw CameraTrackAttachFailure::unknownTrack;
        case AttachError::failed:
            throw CameraTrackAttachFailure::failed;
        case AttachError::foreign:
            throw std::runtime_error("camera unplugged");
        case AttachError::none:
            break;
        }
        if (!tracks.contains(trackId)) {
            throw CameraTrackAttachFailure::unknownTrack;
        }
        // This frame and the hook below come before the handler is stored: a frame can arrive
        // before attach has returned, while push for this track still returns false unless an
        // earlier handler is there.
        if (frameInsideAttach) {
            process(frame(0));
        }
        if (duringAttach) {
            duringAttach();
        }
        std::lock_guard guard(_lock);
        _handlers[trackId] = std::move(process);
        return std::make_shared<Handle>(trackId);
    }

    CameraTrackDetachOutcome
    detach(const std::shared_ptr<CameraTrackAttachment>& attachment) override {
        // A null or foreign attachment casts to null, is logged as ? and reported as alreadyGone,
        // as is a second detach of the same track.
        const auto* handle = dynamic_cast<const Handle*>(attachment.get());
        note("detach " + (handle ? handle->track : std::string("?")));
        if (duringDetach) {
            duringDetach();
        }
        std::lock_guard guard(_lock);
        return handle && _handlers.erase(handle->track) ? CameraTrackDetachOutcome::removed
                                                        : CameraTrackDetachOutcome::alreadyGone;
    }

    void relinquish() override { note("relinquish"); }

    static CameraFrame frame(std::int64_t timestampNs) {
        CameraFrame frame;
        frame.timestampNs = timestampNs;
        frame.adaptedWidth = 4;
        frame.adaptedHeight = 4;
        frame.crop = {0, 0, 4, 4};
        return frame;
    }

    // Hands a frame of the track to its handler; false when nothing is attached to it.
    bool push(const std::string& track, std::int64_t timestampNs) {
        CameraFrameHandler handler;
        {
            std::lock_guard guard(_lock);
            const auto found = _handlers.find(track);
            if (found == _handlers.end()) {
                return false;
            }
            // The copy keeps the handler alive if it is detached while running, so a frame may
            // still be in progress after detach has returned.
            handler = found->second;
        }
        handler(frame(timestampNs));
        return true;
    }

    bool attached(const std::string& track) const {
        std::lock_guard guard(_lock);
        return _handlers.contains(track);
    }

    std::vector<std::string> calls() const {
        std::lock_guard guard(_lock);
        return _calls;
    }

    std::set<std::string> tracks{"camera/1", "camera/2"};
    AttachError attachError = AttachError::none;
    bool frameInsideAttach = false;
    std::function<void()> duringAttach;
    std::function<void()> duringDetach;

private:
    // Takes the lock itself and the mutex is not recursive, so call it before locking.
    void note(std::string call) {
        std::lock_guard guard(_lock);
        _calls.push_back(std::move(call));
    }

    mutable std::mutex _lock;
    std::map<std::string, CameraFrameHandler> _handlers;
    std::vector<std::string> _calls;
};

} // namespace orvane::effects::test
