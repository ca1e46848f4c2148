#pragma once

#include "vexo/src/core/emitter.h"
#include "vexo/src/core/timers.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

namespace vexo {

// Insets of a view in logical pixels.
struct EdgeInsets {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;

    bool operator==(const EdgeInsets&) const = default;
    static EdgeInsets lerp(const EdgeInsets& from, const EdgeInsets& to, double t);
};

enum class SystemUiMode {
    edgeToEdge,      // content under the system bars
    immersiveSticky, // system bars hidden until swiped in
};

// The system insets of the application's main view (the parts covered by system bars and
// cut-outs), published to the widgets, optionally gliding to a new value instead of jumping.
// The caller that is about to change the system UI mode arms the animation with
// `setSystemUiMode`; the next change of the insets, whenever it comes, consumes it.
//
// Desktop windows have no system bars over them, so the process-wide instance reads zero
// insets; `didChangeMetrics` is where a host would report a change.
class XInsets : public Emitter {
public:
    using Reader = std::function<EdgeInsets()>;

    // The process-wide instance, created on first use and never disposed.
    static XInsets& instance();

    // Reads the current insets with `read` (in logical pixels).
    explicit XInsets(Reader read);
    ~XInsets() override;

    // The published insets, possibly in mid-animation.
    const EdgeInsets& insets() const { return _insets; }
    bool animating() const { return _animating; }

    // Arms the animation of the next change of the insets (an unset or zero `animate` disarms
    // it) and switches the system UI mode, completing when the platform has answered.
    QCoro::Task<void> setSystemUiMode(SystemUiMode mode,
                                      std::optional<std::chrono::milliseconds> animate = {});

    // The view's metrics changed: reads the insets again.
    void didChangeMetrics();

private:
    void tick(std::chrono::microseconds frameTime);

    Reader _read;
    EdgeInsets _insets;
    EdgeInsets _target;
    EdgeInsets _start;
    std::optional<std::chrono::microseconds> _startTime;
    bool _animating = false;
    std::optional<std::chrono::milliseconds> _pendingAnimate;
    std::chrono::milliseconds _duration{0};
    TimerPtr _frames;
};

// Hands the animated insets to the widgets below it in place of the raw ones: it lays its child
// over its whole area and re-lays it out whenever the insets change; widgets read them with
// `viewPaddingOf`.
class XAnimatedInsets : public QWidget {
public:
    explicit XAnimatedInsets(QWidget* child, QWidget* parent = nullptr,
                             XInsets& insets = XInsets::instance());

    const EdgeInsets& viewPadding() const { return _insets.insets(); }
    // The insets of the nearest XAnimatedInsets around `widget`; zero without one.
    static EdgeInsets viewPaddingOf(const QWidget* widget);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    XInsets& _insets;
    QWidget* _child;
};

} // namespace vexo
