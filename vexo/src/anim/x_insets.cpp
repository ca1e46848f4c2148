/*
 * Holds the current edge insets and tells listeners when they change, at once or step by step. A
 * mode request only stores a duration; the next metrics change with a new target consumes it, and
 * `tick` then blends from the shown insets to that target. The widget passes each change on as a
 * new layout of its child, and widgets below look the insets up through their ancestors.
 */
#include "vexo/src/anim/x_insets.h"

#include "vexo/src/anim/curves.h"
#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/ui/lifetime.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>

namespace vexo {

EdgeInsets EdgeInsets::lerp(const EdgeInsets& from, const EdgeInsets& to, double t) {
    auto mix = [t](double a, double b) { return a + (b - a) * t; };
    return EdgeInsets{mix(from.left, to.left), mix(from.top, to.top), mix(from.right, to.right),
                      mix(from.bottom, to.bottom)};
}

XInsets& XInsets::instance() {
    // Never deleted, so it stays usable while other objects are torn down at exit.
    static XInsets* insets = new XInsets([] { return EdgeInsets{}; });
    return *insets;
}

XInsets::XInsets(Reader read) : _read(std::move(read)) {
    _insets = _read();
    _target = _insets;
}

XInsets::~XInsets() {
    // The frame callback captures `this`, so it is dropped first.
    _frames.reset();
    dispose();
}

QCoro::Task<void> XInsets::setSystemUiMode(SystemUiMode,
                                           std::optional<std::chrono::milliseconds> animate) {
    // Each request replaces the one before; one without a duration clears a pending animation.
    _pendingAnimate = animate;
    // Desktop windows keep their decorations whatever the mode: the platform answers at once.
    co_return;
}

void XInsets::didChangeMetrics() {
    const EdgeInsets next = _read();
    // Compared with the target rather than the shown insets, so repeated metrics do not restart a
    // running animation.
    if (next == _target) {
        return;
    }
    _target = next;
    const auto pending = std::exchange(_pendingAnimate, std::nullopt);
    if (pending && pending->count() > 0) {
        // Starting from what is shown now lets a target that changes midway continue without a
        // jump.
        _start = _insets;
        _duration = *pending;
        // The clock starts with the next frame, so the first step has progress 0.
        _startTime.reset();
        _animating = true;
        if (!_frames) {
            _frames = frameTicker().everyFrame([this](std::chrono::microseconds t) { tick(t); });
        }
        return;
    }
    _frames.reset();
    _animating = false;
    _insets = next;
    notifyListeners();
}

void XInsets::tick(std::chrono::microseconds frameTime) {
    if (!_animating) {
        _frames.reset();
        return;
    }
    if (!_startTime) {
        _startTime = frameTime;
    }
    // The duration is above zero, since `didChangeMetrics` animates only then. A frame 50 ms into
    // 200 ms gives 0.25.
    const double a = static_cast<double>((frameTime - *_startTime).count()) /
                     static_cast<double>(std::chrono::microseconds(_duration).count());
    _insets = EdgeInsets::lerp(_start, _target, Curves::easeOut(std::clamp(a, 0.0, 1.0)));
    // The state is cleared before listeners are told, so one that triggers a new change can start
    // a fresh animation.
    if (a >= 1.0) {
        _animating = false;
        _startTime.reset();
        _frames.reset();
    }
    notifyListeners();
}

XAnimatedInsets::XAnimatedInsets(QWidget* child, QWidget* parent, XInsets& insets)
    : QWidget(parent), _insets(insets), _child(child) {
    _child->setParent(this);
    disposeBy(subscribe(_insets,
                        [this] {
                            // Everything below lays itself out again with the new insets.
                            _child->updateGeometry();
                            QCoreApplication::postEvent(_child, new QEvent(QEvent::LayoutRequest));
                            update();
                        }),
              lifetimeOf(*this));
}

EdgeInsets XAnimatedInsets::viewPaddingOf(const QWidget* widget) {
    // The search includes the widget itself, and the nearest match wins; a null widget or no match
    // gives zero insets.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* insets = dynamic_cast<const XAnimatedInsets*>(w)) {
            return insets->viewPadding();
        }
    }
    return EdgeInsets{};
}

void XAnimatedInsets::resizeEvent(QResizeEvent*) {
    _child->setGeometry(rect());
}

} // namespace vexo
