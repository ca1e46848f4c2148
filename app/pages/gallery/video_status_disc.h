#pragma once

#include "app/models/gallery/gallery_video_controls.h"
#include "vexo/src/anim/animation_controller.h"
#include "vexo/src/core/timers.h"

#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

namespace tovik {

// The 50 px disc in the middle of a video page: play, pause, the spinning ring while the
// download's length is unknown, its progress ring once it is known. A change of state
// cross-fades over 200 ms while the content blurs towards hidden. Takes no input itself.
class VideoStatusDisc final : public QWidget {
public:
    static constexpr double kSize = 50;
    static constexpr std::chrono::milliseconds kFade{200};

    explicit VideoStatusDisc(QWidget* parent);
    ~VideoStatusDisc() override;

    void setStatus(CenterStatusState state, std::optional<double> progress);
    CenterStatusState status() const { return _state; }
    // What the whole disc fades with (the gallery's flight); none: fully shown.
    std::function<double()> opacity;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintState(QPainter& painter, CenterStatusState state) const;
    void syncSpin();

    CenterStatusState _state = CenterStatusState::hidden;
    CenterStatusState _previous = CenterStatusState::hidden;
    std::optional<double> _progress;
    vexo::AnimationController _fade{kFade, 1.0};
    vexo::AnimationController _blur{kFade, 1.0};
    double _spin = 0;
    vexo::TimerPtr _spinTicker;
    std::chrono::microseconds _spinStart{0};
};

} // namespace tovik
