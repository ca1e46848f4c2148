#pragma once

#include "vexo/src/core/emitter.h"
#include "vexo/src/core/timers.h"

#include <chrono>

namespace tovik {

// The opacity of the day stamps pinned under the stream's top padding: they fade in while the
// user scrolls and fade out `kHideDelay` after the last scroll, over the design's state motion.
class StreamStampFade {
public:
    static constexpr std::chrono::milliseconds kHideDelay{2000};
    static constexpr std::chrono::milliseconds kFadeFrame{16};

    StreamStampFade() = default;
    StreamStampFade(const StreamStampFade&) = delete;
    StreamStampFade& operator=(const StreamStampFade&) = delete;

    vexo::ValueEmitter<double>& opacity() { return _opacity; }
    // A scroll by the user: the stamps show, and hide again once the scrolling rests.
    void userScrolled();
    // No fade runs or starts any more.
    void stop();

private:
    void fadeTo(double target);

    vexo::ValueEmitter<double> _opacity{0.0};
    double _target = 0.0;
    vexo::TimerPtr _fadeTimer;
    vexo::TimerPtr _hideTimer;
};

} // namespace tovik
