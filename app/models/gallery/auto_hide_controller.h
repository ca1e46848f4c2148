#pragma once

#include "vexo/src/core/emitter.h"
#include "vexo/src/core/timers.h"

#include <chrono>

namespace tovik {

// Shows the video's controls on demand and hides them after 4 s without input, but only while
// the video plays and no scrub holds them.
class AutoHideController : public vexo::Emitter {
public:
    static constexpr std::chrono::milliseconds kHideDelay{4000};

    ~AutoHideController() override;

    bool visible() const { return _visible; }
    bool suspended() const { return _suspended; }
    bool playing() const { return _playing; }
    bool hideScheduled() const { return static_cast<bool>(_timer); }

    void show();
    void hide();
    // Input: shows the controls and starts the 4 s again.
    void poke();
    void setPlaying(bool playing);
    void suspend();
    void resume();

    void dispose() override;

private:
    void scheduleHide();

    bool _visible = false;
    bool _suspended = false;
    bool _playing = false;
    vexo::TimerPtr _timer;
};

} // namespace tovik
