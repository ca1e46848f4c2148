#include "app/widgets/top_loading_line.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_motion.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/time_context.h"

#include <QPainter>

#include <algorithm>

namespace tovik {
namespace {

// A curve that runs only between two points of the cycle: 0 before, 1 after.
double interval(double t, double beginMs, double endMs, const CubicCurve& curve) {
    const double cycle = static_cast<double>(TopLoadingLine::kCycle.count());
    const double begin = beginMs / cycle;
    const double end = endMs / cycle;
    if (t <= begin) {
        return 0;
    }
    if (t >= end) {
        return 1;
    }
    return curve((t - begin) / (end - begin));
}

constexpr CubicCurve kLine1Head{0.2, 0.0, 0.8, 1.0};
constexpr CubicCurve kLine1Tail{0.4, 0.0, 1.0, 1.0};
constexpr CubicCurve kLine2Head{0.0, 0.0, 0.65, 1.0};
constexpr CubicCurve kLine2Tail{0.10, 0.0, 0.45, 1.0};

} // namespace

std::pair<LoadingSegment, LoadingSegment> loadingLineSegments(double phase) {
    const double t = std::clamp(phase, 0.0, 1.0);
    const LoadingSegment first{interval(t, 333, 333 + 750, kLine1Tail),
                               interval(t, 0, 750, kLine1Head)};
    const LoadingSegment second{interval(t, 1267, 1267 + 533, kLine2Tail),
                                interval(t, 1000, 1000 + 567, kLine2Head)};
    return {first, second};
}

TopLoadingLine::TopLoadingLine(bool active, QWidget* parent)
    : QWidget(parent), _active(active), _controller(motion().state.duration(), active ? 1.0 : 0.0) {
    setAttribute(Qt::WA_NoSystemBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    subscribe(_controller, [this] { update(); });
    subscribe(_controller.statusChanges(), [this] { followStatus(); });
    followStatus();
}

void TopLoadingLine::setActive(bool active) {
    if (active == _active) {
        return;
    }
    _active = active;
    _controller.setDuration(motion().state.duration());
    if (active) {
        _controller.forward();
    } else {
        _controller.reverse();
    }
    followStatus();
}

double TopLoadingLine::opacity() const {
    return motion().state.curve(_controller.value());
}

bool TopLoadingLine::isHiddenAtRest() const {
    return _controller.status() == vexo::AnimationStatus::dismissed;
}

void TopLoadingLine::followStatus() {
    const bool hidden = isHiddenAtRest();
    const int height = hidden ? 0 : static_cast<int>(kHeight);
    if (maximumHeight() != height || minimumHeight() != height) {
        setFixedHeight(height);
        updateGeometry();
    }
    if (hidden) {
        _frames.reset();
    } else if (!_frames) {
        _cycleStart = vexo::clock().monotonic();
        _phase = 0;
        _frames = vexo::frameTicker().everyFrame(
            [this](std::chrono::microseconds frameTime) { tick(frameTime); });
    }
    update();
}

void TopLoadingLine::tick(std::chrono::microseconds frameTime) {
    const auto cycle = std::chrono::duration_cast<std::chrono::microseconds>(kCycle);
    const auto elapsed = std::max(std::chrono::microseconds{0}, frameTime - _cycleStart);
    _phase =
        static_cast<double>(elapsed.count() % cycle.count()) / static_cast<double>(cycle.count());
    update();
}

QSize TopLoadingLine::sizeHint() const {
    return {0, isHiddenAtRest() ? 0 : static_cast<int>(kHeight)};
}

void TopLoadingLine::paintEvent(QPaintEvent*) {
    if (isHiddenAtRest()) {
        return;
    }
    QPainter painter(this);
    painter.setOpacity(opacity());
    const QColor brand = designColors().palette().brand;
    const double w = width();
    const double h = height();
    painter.fillRect(QRectF(0, 0, w, h), withAlpha(brand, brand.alphaF() * 0.15));
    const auto [first, second] = loadingLineSegments(_phase);
    for (const LoadingSegment& segment : {first, second}) {
        if (segment.end > segment.start) {
            painter.fillRect(QRectF(segment.start * w, 0, (segment.end - segment.start) * w, h),
                             brand);
        }
    }
}

} // namespace tovik
