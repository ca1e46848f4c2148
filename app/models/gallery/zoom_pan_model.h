#pragma once

#include "app/models/gallery/gallery_geometry.h"
#include "vexo/src/anim/animation_controller.h"
#include "vexo/src/anim/simulation.h"
#include "vexo/src/core/emitter.h"
#include "vexo/src/core/timers.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace tovik {

// The zoom and pan of one photo page, without widgets: the picture is laid out fitted and
// centred in the viewport, then shown at scale s (1×..3×, rubber-banded 0.5 beyond either limit
// while pinching) and translation t. One pointer pans, two or more pinch; over-pan past a zoomed
// picture's side edge moves the pager, vertical over-pan drags the page towards dismissal
// (unless two fingers touched while zoomed), and whatever is left shows as a 60 px rubber band.
// On release a spring settles the pose back within its limits. Notifies on every pose change.
class ZoomPanModel : public vexo::Emitter {
public:
    static constexpr double kMaxScale = 3.0;
    static constexpr double kScaleBand = 0.5;
    static constexpr double kPanBand = 60.0;
    static constexpr std::chrono::milliseconds kZoomToDuration{300};
    static vexo::SpringDescription settleSpring() { return {1.0, 80.57, 17.95}; }

    // Where over-pan goes: the pager and the drag-to-dismiss carrier. Each movement answers the
    // distance it really took; an absent one takes nothing.
    struct HandOff {
        std::function<double(double delta)> nudgePager;
        std::function<void(double velocity)> settlePager;
        std::function<double(double delta)> dismissDrag;
        std::function<void(double velocity)> dismissDragEnd;
    };

    explicit ZoomPanModel(QSizeF content);
    ~ZoomPanModel() override;

    HandOff handOff;

    void setContentSize(QSizeF content);
    void setViewport(QSizeF viewport);
    const std::optional<QSizeF>& viewport() const { return _viewport; }
    QSizeF contentSize() const { return _content; }
    QSizeF fittedSize() const;

    double scale() const { return _s; }
    QPointF translation() const { return _t; }
    ZoomPose pose() const { return {_s, _t}; }
    bool isZoomed() const { return _s > 1.0001; }
    bool isAnimating() const;
    // Where a picture point (content pixels) shows in the viewport.
    QPointF toViewport(QPointF contentPoint) const;

    // Raw pointers on the page, for the largest number of fingers down at once.
    void pointerDown(int pointer);
    void pointerUp(int pointer);

    // A pan or pinch: focal point in viewport coordinates, the gesture's scale since its start.
    void start(QPointF focal, int pointerCount, std::chrono::microseconds time);
    void update(QPointF focal, double gestureScale, int pointerCount,
                std::chrono::microseconds time);
    void end();

    // Animates to show `rect` (content pixels) as large as fits, within 1×..3×.
    void zoomTo(const QRectF& rect);
    // A double tap at a viewport point: in on it to exactly 3×, or back out to the whole picture.
    void doubleTap(QPointF at);
    // Adopts a pose written from outside (a page rebuilt with its kept zoom).
    void setPose(ZoomPose pose);

private:
    void captureReferences(QPointF focal, int pointerCount);
    void updatePan(QPointF focal);
    void updatePinch(QPointF focal, double gestureScale);
    bool canForwardToCarrier() const;
    void stopAnimations();
    void runSettle(ZoomPose from, ZoomPose to);
    void commit(ZoomPose pose);

    QSizeF _content;
    std::optional<QSizeF> _viewport;
    double _s = 1.0;
    QPointF _t;

    struct References {
        QPointF translation;
        double scale = 1.0;
        QPointF anchor;
        QPointF focal;
        int pointerCount = 0;
    };
    std::optional<References> _refs;
    double _pagerForwarded = 0;
    bool _pagerEngaged = false;
    double _carrierForwarded = 0;
    bool _carrierEngaged = false;
    QPointF _velocity;
    std::optional<std::chrono::microseconds> _lastTime;
    QPointF _lastFocal;

    std::set<int> _pointers;
    int _maxPointers = 0;

    // The settle spring (progress 0..1 from one pose to another) and the zoom-to animation.
    vexo::TimerPtr _settleFrames;
    std::optional<std::chrono::microseconds> _settleStart;
    ZoomPose _settleFrom;
    ZoomPose _settleTo;
    std::unique_ptr<vexo::AnimationController> _zoomTo;
    ZoomPose _zoomFrom;
    ZoomPose _zoomTarget;
};

// The gallery's zoomed flag (its outer gestures hold back while it is set) is written by the
// central photo page only: a page that is not central never touches it.
void publishZoomState(vexo::ValueEmitter<bool>* flag, bool central, bool zoomed);
// A central page that goes away while zoomed clears the flag.
void withdrawZoomState(vexo::ValueEmitter<bool>* flag, bool central);

} // namespace tovik
