/*
 * Keeps lists of per-frame and one-shot callbacks and drives them from a periodic timer. Asking
 * for a frame starts the timer if it is idle; each tick runs one frame, then cancels the timer
 * once nobody wants another. Handles and the list share entries through an active flag, which is
 * how cancelling takes effect in the middle of a frame.
 */
#include "vexo/src/core/frame_ticker.h"

#include "vexo/src/core/clock.h"

#include <algorithm>

namespace vexo {

class FrameCallbacks::Handle final : public Timer {
public:
    explicit Handle(std::weak_ptr<Entry> entry) : _entry(std::move(entry)) {}
    ~Handle() override { cancel(); }

    // Only clears the flag; the entry leaves the list at the next prune, so cancelling during a
    // frame does not disturb the loop.
    void cancel() override {
        if (auto entry = _entry.lock()) {
            entry->active = false;
        }
    }

    bool isActive() const override {
        auto entry = _entry.lock();
        return entry && entry->active;
    }

private:
    std::weak_ptr<Entry> _entry;
};

TimerPtr FrameCallbacks::add(FrameTicker::FrameCallback callback) {
    auto entry = std::make_shared<Entry>(Entry{std::move(callback)});
    _entries.push_back(entry);
    return std::make_unique<Handle>(entry);
}

void FrameCallbacks::addAfterFrame(std::function<void()> callback) {
    _afterFrame.push_back(std::move(callback));
}

bool FrameCallbacks::wantsFrames() const {
    return !_afterFrame.empty() ||
           std::any_of(_entries.begin(), _entries.end(), [](const auto& e) { return e->active; });
}

void FrameCallbacks::runFrame(std::chrono::microseconds frameTime) {
    // Iterating over a copy lets callbacks register others, which would otherwise invalidate the
    // loop.
    const auto entries = _entries;
    // Emptying the queue first makes callbacks queued during this frame wait for the next one.
    auto afterFrame = std::exchange(_afterFrame, {});
    for (const auto& entry : entries) {
        // Checked just before the call: if the first callback cancels the second, the second is
        // skipped.
        if (entry->active) {
            entry->callback(frameTime);
        }
    }
    for (auto& callback : afterFrame) {
        callback();
    }
    prune();
}

void FrameCallbacks::prune() {
    std::erase_if(_entries, [](const auto& e) { return !e->active; });
}

QtFrameTicker::QtFrameTicker(Timers& timers, const Clock& clock) : _timers(timers), _clock(clock) {}

QtFrameTicker::~QtFrameTicker() = default;

TimerPtr QtFrameTicker::everyFrame(FrameCallback callback) {
    auto handle = _callbacks.add(std::move(callback));
    ensureTicking();
    return handle;
}

void QtFrameTicker::afterNextFrame(std::function<void()> callback) {
    _callbacks.addAfterFrame(std::move(callback));
    ensureTicking();
}

void QtFrameTicker::ensureTicking() {
    if (!_ticker || !_ticker->isActive()) {
        _ticker = _timers.periodic(std::chrono::milliseconds(16), [this] { tick(); });
    }
}

void QtFrameTicker::tick() {
    _callbacks.runFrame(_clock.monotonic());
    // Asked after the frame, so requests made by its callbacks keep the ticker going.
    if (!_callbacks.wantsFrames()) {
        _ticker->cancel(); // not reset: we are inside the ticker's own callback
    }
}

} // namespace vexo
