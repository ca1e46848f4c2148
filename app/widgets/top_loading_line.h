#pragma once

#include "vexo/src/anim/animation_controller.h"
#include "vexo/src/core/timers.h"

#include <QWidget>

#include <chrono>

namespace tovik {

// One bar of the indeterminate progress line, as fractions of the line's width.
struct LoadingSegment {
    double start = 0;
    double end = 0;
    bool operator==(const LoadingSegment&) const = default;
};

// The two bars of the indeterminate progress line at `phase` (0 to 1 of its 1800 ms cycle): a
// long bar that runs across, then a shorter, faster one.
std::pair<LoadingSegment, LoadingSegment> loadingLineSegments(double phase);

// A thin indeterminate progress line at the top of a page that fades in and out with `active`
// over the `state` motion token. Inactive and at rest it takes no room.
class TopLoadingLine final : public QWidget {
    Q_OBJECT

public:
    static constexpr double kHeight = 2;
    static constexpr std::chrono::milliseconds kCycle{1800};

    explicit TopLoadingLine(bool active, QWidget* parent = nullptr);

    bool isActive() const { return _active; }
    void setActive(bool active);
    // The opacity now: the fade along the `state` curve.
    double opacity() const;
    // Hidden: at rest at 0.
    bool isHiddenAtRest() const;
    double phase() const { return _phase; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void followStatus();
    void tick(std::chrono::microseconds frameTime);

    bool _active;
    vexo::AnimationController _controller;
    vexo::TimerPtr _frames;
    std::chrono::microseconds _cycleStart{0};
    double _phase = 0;
};

} // namespace tovik
